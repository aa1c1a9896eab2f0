// The periodic callback of the energy-efficient Ethernet test: it counts the test's time and
// ends the test when the adapter reports the low-power idle state, or fails it after 30 s.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint64_t BRUN_EEE_TIME_LIMIT_MS = 30000;
constexpr uint32_t BRUN_EEE_LPI_ACHIEVED = 0;

}  // namespace

void BrunEeeTestCallback(void* argument) {
    BRUN_EEE_CALLBACK_RECORD* record = static_cast<BRUN_EEE_CALLBACK_RECORD*>(argument);
    if (record == nullptr || record->Node == nullptr) {
        return;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunEeeTestCallback: Running the EEE test callback.\n");
    record->ElapsedMs += record->Node->TxRxCallbackInterval;
    if (record->ElapsedMs > BRUN_EEE_TIME_LIMIT_MS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunEeeTestCallback: Error, test took too much time.\n");
        if (record->Stop != nullptr) {
            *record->Stop = BRUN_STOP;
        }
        if (record->Status != nullptr) {
            *record->Status = BRUN_STATUS_LPI_NOT_ACHIEVED;
        }
        record->Done = 1;
    }
    // Only an answer the adapter gave counts: a state that cannot be read is not idle.
    uint32_t lpi = 1;
    if (KorGetEeeLpiStatus(record->Node->AdapterHandle, BRUN_EEE_STATUS_LPI, &lpi) == KOR_SUCCESS &&
        lpi == BRUN_EEE_LPI_ACHIEVED) {
        if (record->Stop != nullptr) {
            *record->Stop = BRUN_STOP;
        }
        record->Done = 1;
    }
}
