// The engine's traffic tests in the 10-gigabit table (parvox_diag_traffic.h).
#include "parvox_diag_traffic.h"

namespace {

template <typename F>
BRUN_DIAGNOSTIC_SLOT _Slot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

}  // namespace

void _BrunParvoxInstallTrafficTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncTransmitAndReceiveSamePacket = _Slot(_BrunGenericTransmitAndReceiveSamePacket);
    slots.BrunFuncTransmitSamePacket = _Slot(_BrunGenericTransmitSamePacket);
    // The custom blast and the transmit test that loads it (the module's custom blast load).
    slots.BrunFuncCustomBlastTransmit = _Slot(_BrunCustomBlastTransmit);
    slots.BrunFuncTestTransmitEx = _Slot(_BrunGenericTestTransmit);
    slots.BrunFuncTestLink = _Slot(_BrunGenericTestLink);
    slots.BrunFuncTestTransmit = _Slot(_BrunGenericTestTransmitBasic);
    slots.BrunFuncTestReceive = _Slot(_BrunGenericTestReceive);
    slots.BrunFuncTestTransmitAndConfirm = _Slot(_BrunGenericTestTransmitAndConfirm);
    slots.BrunFuncTestReceiveCount = _Slot(_BrunGenericTestReceiveCount);
    slots.BrunFuncTestTransmitAndReceive = _Slot(_BrunGenericTestTransmitAndReceive);
    slots.BrunFuncTestSender = _Slot(_BrunGenericTestSender);
    slots.BrunFuncTestTransmitAndReceiveLockStep = _Slot(_BrunGenericTestTransmitAndReceiveLockStep);
    slots.BrunFuncTestTransmitReceiveWithPayload = _Slot(_BrunGenericTestPayloadEcho);
    // The throughput of a running test, from the byte counts of slots 78 and 79.
    slots.BrunFuncUpdateThroughput = _Slot(_BrunUpdateThroughput);
}
