// The 10-gigabit family's queue tests (parvox_diag_queue_tests.h).
#include "parvox_diag_queue_tests.h"

#include "brun_diagnostics.h"
#include "kor_ops_logic.h"
#include "public/parvox_mac_types.h"

namespace {

constexpr uint32_t kReceiveQueuesPerClass = 16;

uint32_t _ReceiveQueue(uint32_t tclass, uint32_t /*classes*/) { return kReceiveQueuesPerClass * tclass; }

const BRUN_DCE_QUEUE_LAYOUT kLayout = {_BrunParvoxDceTransmitQueue, _ReceiveQueue};

}  // namespace

uint32_t _BrunParvoxDceTransmitQueue(uint32_t tclass) {
    if (tclass < 2) {
        return 32 * tclass;
    }
    return tclass < 4 ? 16 * tclass + 32 : 8 * tclass + 64;
}

KOR_STATUS _BrunParvoxTestDceArbiters(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    return _BrunTestDceArbitersOnQueues(node, parameters, linkSettings, stop, &kLayout);
}

void _BrunParvoxInstallQueueTests(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    const bool tqa = KorGetMacType(node->AdapterHandle) == KOR_MAC_TYPE_PARVOX_TQA;
    slots.BrunFuncTestDceArbiters = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(
        tqa ? _BrunGenericTestDceArbiters : _BrunParvoxTestDceArbiters);
    // The engine's VMDq test over the receive pools (ConfigureReceiveQueueMode).
    slots.BrunFuncSetupVmdqForTest = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericSetupVmdqForTest);
    slots.BrunFuncTestVmdq = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestVmdq);
}
