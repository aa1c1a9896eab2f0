// The adapter list's cable check on the 10-gigabit copper PHYs: start the TDR in the PHY's
// vendor control register, wait for its busy bit to clear, then read the four reflection
// distances and the per-pair verdicts.
#include "brun_cable_tdr_check.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr uint32_t kRegControl = 0xC470;
constexpr uint16_t kControlRun = 0x10;
constexpr uint32_t kRegLastDistance = 0xC807;  // distance 0; distance i at 0xC807 - 2i
constexpr uint32_t kResetSettleMs = 50;
constexpr uint32_t kStartMs = 10;
constexpr uint32_t kPolls = 200;
constexpr uint32_t kPollMs = 100;
// The PHY's pair names in the order it logs them, with the distance each one is.
constexpr struct {
    char letter;
    uint32_t distance;
} kPairs[] = {{'A', 3}, {'B', 2}, {'C', 1}, {'D', 0}};

}  // namespace

bool _BrunPerformTdrCheck(BRUN_ADAPTER_NODE* node, uint32_t distances[BRUN_CABLE_PAIRS], uint8_t* cableGood) {
    if (node == nullptr || distances == nullptr || cableGood == nullptr) {
        return false;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    *cableGood = 0;
    memset(distances, 0, BRUN_CABLE_PAIRS * sizeof(uint32_t));
    (void)KorResetAdapter(h);
    KorDelayMilliseconds(kResetSettleMs);
    (void)KorWritePhyRegister16Ex(h, BRUN_TDR_CHECK_VENDOR_DEVICE, kRegControl, kControlRun);
    KorDelayMilliseconds(kStartMs);
    for (uint32_t poll = 0; poll < kPolls; poll++) {
        uint16_t control = 0;
        if (KorReadPhyRegister16Ex(h, BRUN_TDR_CHECK_VENDOR_DEVICE, kRegControl, &control) == KOR_SUCCESS &&
            (control & kControlRun) == 0) {
            for (uint32_t i = 0; i < BRUN_CABLE_PAIRS; i++) {
                uint16_t metres = 0;
                (void)KorReadPhyRegister16Ex(h, BRUN_TDR_CHECK_VENDOR_DEVICE, kRegLastDistance - 2 * i, &metres);
                distances[i] = metres;
            }
            for (const auto& pair : kPairs) {
                KorDebugPrint(kDebug, "Distance for Pair %c worst Reflection - %d meters\n", pair.letter,
                              (int)distances[pair.distance]);
            }
            uint16_t status = 0;
            (void)KorReadPhyRegister16Ex(h, BRUN_TDR_CHECK_VENDOR_DEVICE, BRUN_TDR_CHECK_STATUS_REGISTER, &status);
            if ((status & BRUN_TDR_CHECK_FAULT_BITS) != 0) {
                KorDebugPrint(kDebug, "TDR results indicate bad cable\n");
            } else {
                *cableGood = 1;
            }
            return true;
        }
        KorDelayMilliseconds(kPollMs);
    }
    KorDebugPrint(kDebug, "TDR function did not complete in 20 sec.\n");
    return false;
}
