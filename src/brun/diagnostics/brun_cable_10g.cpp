// The TDR of the 10-gigabit family's external copper PHY (shared-code PHY type 2): the run
// through the PHY's vendor registers and the verdicts of its result register.
#include "brun_cable_10g.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr uint32_t kVendorDevice = 30;
constexpr uint32_t kRegControl = 0;
constexpr uint32_t kRegVerdicts = 17;
constexpr uint32_t kRegFirstLength = 18;
constexpr uint16_t kTdrStart = 0x1000;
constexpr uint16_t kFaultBits = 0x2222;
constexpr uint16_t kNibbleFault = 0x2;
constexpr uint16_t kNibbleShort = 0x1;
constexpr uint32_t kDecimetresPerMetre = 10;
constexpr uint32_t kRuns = 5;
constexpr uint32_t kPolls = 130;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kStartMs = 10;
constexpr uint32_t kResetSettleMs = 500;
const char kPairLetters[] = "ABCD";

uint16_t _Read(KOR_ADAPTER_HANDLE h, uint32_t reg) {
    uint16_t value = 0;
    (void)KorReadPhyRegister16Ex(h, kVendorDevice, reg, &value);
    return value;
}

}  // namespace

void _BrunCableRecordFault(uint32_t pair, uint32_t status, uint32_t metres, int32_t* quality,
                           BRUN_CABLE_DETAILS* details) {
    details->Pair[pair].PairStatus = status;
    details->Pair[pair].PairLength = metres;
    details->FaultCount++;
    // The first fault is kept whatever its distance, then any nearer one.
    if (details->FaultCount == 1 || metres < details->Distance) {
        details->Distance = metres;
        details->Status = status;
    }
    *quality = BRUN_CABLE_QUALITY_FAULT;
}

bool _Brun10GigabitPerformTdrCheck(BRUN_ADAPTER_NODE* node, uint16_t lengths[BRUN_CABLE_PAIRS], bool* good) {
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    memset(lengths, 0, BRUN_CABLE_PAIRS * sizeof(uint16_t));
    *good = false;
    (void)KorWritePhyRegister16Ex(h, kVendorDevice, kRegControl, kTdrStart);
    KorDelayMilliseconds(kStartMs);
    bool completed = false;
    for (uint32_t i = 0; i < kPolls; i++) {
        uint16_t control = 0;
        if (KorReadPhyRegister16Ex(h, kVendorDevice, kRegControl, &control) == KOR_SUCCESS &&
            (control & kTdrStart) == 0) {
            completed = true;
            break;
        }
        KorDelayMilliseconds(kPollMs);
    }
    if (!completed) {
        return false;
    }
    for (uint32_t i = 0; i < BRUN_CABLE_PAIRS; i++) {
        lengths[i] = _Read(h, kRegFirstLength + i);
        KorDebugPrint(kDebug, "TDR Pair %c cable length - %04X\n", kPairLetters[i], lengths[i]);
    }
    *good = (_Read(h, kRegVerdicts) & kFaultBits) == 0;
    return true;
}

KOR_STATUS _Brun10GigabitGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    KorDebugPrint(kDebug, "Entering function _Brun10GigabitGetCableQuality ...\n");
    if (node == nullptr || quality == nullptr || details == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    memset(details, 0, sizeof(*details));
    details->Distance = BRUN_CABLE_NO_DISTANCE;
    (void)KorResetAdapter(h);
    KorDelayMilliseconds(kResetSettleMs);
    uint16_t lengths[BRUN_CABLE_PAIRS] = {};
    bool good = false;
    bool completed = false;
    for (uint32_t run = 0; run < kRuns; run++) {
        completed = _Brun10GigabitPerformTdrCheck(node, lengths, &good);
        if (completed && good) {
            break;
        }
    }
    if (!completed) {
        // The PHY is given back to normal operation here too: the run left it measuring.
        (void)KorResetPhy(h);
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    if (good) {
        KorDebugPrint(kDebug, "Final Result: Channel Good\n");
        _BrunCableChannelGood(quality, details);
        (void)KorResetPhy(h);
        return KOR_SUCCESS;
    }
    KorDebugPrint(kDebug, "TDR results indicate bad cable\n");
    const uint16_t verdicts = _Read(h, kRegVerdicts);
    for (uint32_t i = 0; i < BRUN_CABLE_PAIRS; i++) {
        const uint16_t nibble = (uint16_t)((verdicts >> (4 * i)) & 0xF);
        const uint32_t metres = lengths[i] / kDecimetresPerMetre;
        if ((nibble & kNibbleFault) == 0) {
            details->Pair[i] = {BRUN_CABLE_GOOD, metres};
        } else {
            const uint32_t status = (nibble & kNibbleShort) != 0 ? BRUN_CABLE_SHORT : BRUN_CABLE_OPEN;
            _BrunCableRecordFault(i, status, metres, quality, details);
        }
    }
    (void)KorResetPhy(h);
    return KOR_SUCCESS;
}
