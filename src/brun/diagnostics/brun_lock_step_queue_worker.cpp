// The lock-step loop as a worker for one receive/transmit queue pair of the threaded mode: it
// sends one packet on its queue, waits for it on the same queue, checks it and counts it in
// its queue's worker context before it sends the next.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr const char* BRUN_QUEUE_WORKER_NAME = "_BrunGenericTransmitReceiveThread";
// Loopback modes of the link state in which the adapter hands its own frames back.
constexpr uint32_t BRUN_FIRST_SELF_LOOPBACK = 1;
constexpr uint32_t BRUN_LAST_SELF_LOOPBACK = 4;

bool _BrunIsQueueWorkerLimit(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

// The queue's own address into the context: derived from the context's destination in a
// loopback mode, else from the node's address; the packet goes to it.
KOR_STATUS _BrunSetQueueAddress(BRUN_ADAPTER_NODE* node, BRUN_WORKER_CONTEXT* context, uint32_t queue) {
    KOR_LINK_STATE state = {};
    state.Size = sizeof(state);
    (void)KorGetLinkState(node->AdapterHandle, &state.Size);
    const bool loopback = state.Loopback >= BRUN_FIRST_SELF_LOOPBACK && state.Loopback <= BRUN_LAST_SELF_LOOPBACK;
    uint8_t base[6];
    memcpy(base, loopback ? context->DestinationAddress : node->MacAddress, sizeof(base));
    return _BrunDeriveMacAddress(base, queue, context->DestinationAddress);
}

KOR_STATUS _BrunRunQueueWorker(BRUN_WORKER_RECORD* record, BRUN_LOCK_STEP_WORKER_ARGUMENTS* a) {
    BRUN_ADAPTER_NODE* node = record->Node;
    BRUN_TXRX_PARAMETERS* p = record->Parameters;
    if (node == nullptr || p == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Adapter is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t queue = a->Queue;
    if (node->WorkerContexts == nullptr || queue >= _BrunGetWorkerContextCount(node)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Adapter->PerQueueThreadData is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    volatile uint32_t own = 0;
    volatile uint32_t* stop = a->Stop != nullptr ? a->Stop : &own;
    BRUN_WORKER_CONTEXT& context = static_cast<BRUN_WORKER_CONTEXT*>(node->WorkerContexts)[queue];
    if (context.TransmitBuffer == nullptr || context.ReceiveBuffer == nullptr ||
        _BrunSetQueueAddress(node, &context, queue) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Adapter->PerQueueThreadData is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_LOCK_STEP_RUN run = {node, p, context.TransmitBuffer, 0, context.ReceiveBuffer, 1, 0, queue, false};
    const uint64_t R = p->PacketsToReceive;
    const uint64_t T = p->PacketsToSend;
    bool receiveDone = !_BrunIsQueueWorkerLimit(R);
    bool sendDone = false;
    KOR_STATUS firstFailure = KOR_SUCCESS;
    for (uint64_t cycle = 0;; cycle++) {
        if (queue == 0) {
            _BrunDetermineAndRunTxRxCallback(node);
        }
        if (cycle == 0 || p->GenerateRandomPacketData || p->GenerateRandomPayloadData || p->GenerateRandomPacketSize) {
            run.PacketLength = _BrunBuildTestFrame(node, p, context.DestinationAddress, a->PayloadLength, a->Payload,
                                                   context.TransmitBuffer);
            if (run.PacketLength == 0) {
                return BRUN_STATUS_PACKET_NOT_SENT;
            }
        }
        (void)_BrunSetNextVlanId(node, p, &run.Options, &run.VlanId);
        (void)KorDrainReceiveQueue(handle, queue);
        const KOR_STATUS sent =
            _BrunSendOnePacket(node, p, queue, context.TransmitBuffer, run.PacketLength, &run.Options);
        if (sent != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunSendOnePacket failed code %08x\n", sent);
            return cycle == 0 ? KOR_INVALID_PARAMETER : sent;
        }
        // The engine counts every transmit in queue 0's context; the other queues count their own.
        if (queue != 0) {
            context.PacketsSent++;
        }
        bool missing = false;
        const KOR_STATUS status = _BrunLockStepReceive(run, stop, &missing);
        if (missing && !p->ContinueOnMissingPacket) {
            return status;
        }
        if (status == BRUN_STATUS_PACKET_FAILED_VALIDATION || status == BRUN_STATUS_VLAN_VALIDATION_FAILED) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Breaking due to corrupted packet\n");
            if (!p->ContinueAfterVerifyError) {
                return status;
            }
        }
        // A cycle that failed under a continue flag still fails the run at its end.
        if (firstFailure == KOR_SUCCESS) {
            firstFailure = status;
        }
        if (!receiveDone && context.PacketsReceived >= R) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "RxDone - PacketsSent = %llu / %llu\n",
                          (unsigned long long)context.PacketsReceived, (unsigned long long)R);
            receiveDone = true;
        }
        bool done = false;
        if (_BrunIsQueueWorkerLimit(T)) {
            sendDone = sendDone || context.PacketsSent >= T;
            done = sendDone && receiveDone;
        }
        if (done || *stop == BRUN_STOP) {
            return firstFailure;
        }
    }
}

}  // namespace

BRUN_LOCK_STEP_WORKER_ARGUMENTS* _BrunLockStepWorkerArguments(BRUN_WORKER_RECORD* record) {
    return reinterpret_cast<BRUN_LOCK_STEP_WORKER_ARGUMENTS*>(record->Arguments);
}

uint32_t _BrunGenericTransmitReceiveThread(void* context) {
    auto* record = static_cast<BRUN_WORKER_RECORD*>(context);
    if (record == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Thread Context is NULL\n");
        return 0;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Starting Thread.  Context ptr => %p\n", context);
    BRUN_LOCK_STEP_WORKER_ARGUMENTS* a = _BrunLockStepWorkerArguments(record);
    a->Result = _BrunRunQueueWorker(record, a);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s on queue %u returning 0x%08x - %s\n", BRUN_QUEUE_WORKER_NAME, a->Queue,
                  a->Result, KorGetStatusCodeText(a->Result));
    return 0;
}
