// The transmit-topology scheduler capability: whether the firmware reports the scheduler's
// compatibility mode among the device capabilities (capability 133), asked afresh under the
// tools admin queue.
#include "kor_debug.h"
#include "shared/vexa_common.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"
#include "vexa_i_tx_topology.h"

KOR_STATUS _KorVexaIsTxTopoSchedEnabled(KOR_ADAPTER_HANDLE handle, bool* enabled) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorVexaIsInRecoveryMode(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Recovery mode detected. Feature not available in recovery.\n");
        return KOR_SUCCESS;
    }
    if (enabled == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "NULL pointer in topology flag. Aborting function.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    context->Hw.dev_caps.common_cap.cap_133_flag = 0;
    if (vexa_discover_dev_caps(&context->Hw) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Can't get device capabilities \n");
        status = KOR_AQ_COMMAND_FAILED;
    } else if (context->Hw.dev_caps.common_cap.cap_133_flag != 0) {
        *enabled = true;  // never written false: the caller's value stands
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
    _KorVexaReleaseToolsAq(handle);
    return status;
}
