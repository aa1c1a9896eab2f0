// The gigabit family's time-sync test slots. The module installs its clock operations only on
// the generations that have the clock; an adapter whose transmit time-stamp check is not
// implemented gets no time-sync slot (its tests answer "Not Implemented"). The secondary loop
// also needs the clock to be stepped.
#include "tremix_diag_time_sync.h"

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"

namespace {

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunTremixTimeSyncSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

}  // namespace

void _BrunTremixInstallTimeSyncTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr || (node->InitFlags & BRUN_INIT_FLAG_TX_RX) == 0) {
        return;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (KorCheckTxTimestamp(handle) == KOR_NOT_IMPLEMENTED) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncTestTimesyncPrimaryMode = _BrunTremixTimeSyncSlot(_BrunGenericTestTimesyncPrimaryMode);
    slots.BrunFuncTestTimeSyncOffload = _BrunTremixTimeSyncSlot(_BrunGenericTestTimesyncSupport);
    if (KorAdjustSystemTime(handle, 0) != KOR_NOT_IMPLEMENTED) {
        slots.BrunFuncTestTimesyncSecondaryMode = _BrunTremixTimeSyncSlot(_BrunGenericTestTimesyncSecondaryMode);
    }
}
