// The time-sync test's entry point: on an adapter with both time-sync offloads it hands the
// clock settings to the adapter, starts it with both units on and runs the family's primary
// (Mode 0) or secondary loop until the caller stops it.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

// The time-sync offload and its time-stamp offload, both needed.
constexpr uint32_t BRUN_TIME_SYNC_OFFLOADS = 0x8010000;
constexpr uint32_t BRUN_TIME_SYNC_PRIMARY = 0;
constexpr uint64_t BRUN_TIME_DIFFERENCE_VALUE = 1;

typedef KOR_STATUS (*BRUN_TIME_SYNC_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TIMESYNC_PARAMETERS*, volatile uint32_t*);

}  // namespace

KOR_STATUS BrunTestTimeSync(BRUN_ADAPTER_NODE* node, BRUN_TIMESYNC_PARAMETERS* record, volatile uint32_t* stop) {
    if (node == nullptr || record == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!KorIsOffloadSupported(handle, BRUN_TIME_SYNC_OFFLOADS, nullptr)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "BrunTestTimeSync: the adapter has no time-sync offload\n");
        return BRUN_STATUS_TEST_NOT_SUPPORTED;
    }
    *stop = 0;
    (void)KorSetCurrentTxQueue(handle, record->TxRx.TxQueueNumber);
    (void)KorSetCurrentRxQueue(handle, record->TxRx.RxQueueNumber);
    (void)KorSetDiagnosticParameter(handle, record->Mode);
    const uint64_t pair[2] = {record->IncrementValue, record->IncrementUnit};
    (void)KorSetDiagnosticParameterPair(handle, pair);
    if (record->DumpRegisters && KorCheckTimeDifference(handle, record->CheckTimeA, (int32_t)record->CheckTimeB,
                                                        BRUN_TIME_DIFFERENCE_VALUE) == KOR_SUCCESS) {
        record->DumpRegisters = 0;
    }
    (void)_BrunStartAdapterForTest(node, &record->TxRx, nullptr, 1);
    const BRUN_DIAGNOSTIC_SLOT slot = record->Mode == BRUN_TIME_SYNC_PRIMARY
                                          ? node->Diagnostics.BrunFuncTestTimesyncPrimaryMode
                                          : node->Diagnostics.BrunFuncTestTimesyncSecondaryMode;
    if (slot == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    node->TestState = BRUN_STATE_BUSY;
    const KOR_STATUS status = reinterpret_cast<BRUN_TIME_SYNC_SLOT>(slot)(node, record, stop);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}
