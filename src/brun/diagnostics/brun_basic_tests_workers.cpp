// The transmit and receive workers of the threaded transmit/receive tests: the transmit worker
// lets the hardware send batches from the ring the caller loaded, the receive worker takes and
// checks what arrives. The OS layer runs a worker to its end inside its start call, so each
// worker also ends by itself: at its packet count, or (receive) through the periodic callback.
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t BRUN_WORKER_IDLE_WAIT_US = 5;  // nothing arrived: the receive poll's step

bool _BrunIsLimit(uint64_t count) { return count != 0 && count != BRUN_NO_PACKET_LIMIT; }

// The queue's worker context when the node has them: the counts the run sums at its end.
BRUN_WORKER_CONTEXT* _BrunQueueContext(BRUN_ADAPTER_NODE* node, uint32_t queue) {
    BRUN_WORKER_CONTEXT* contexts = static_cast<BRUN_WORKER_CONTEXT*>(node->WorkerContexts);
    return contexts != nullptr && queue < _BrunGetWorkerContextCount(node) ? &contexts[queue] : nullptr;
}

// The worker's record when it names a node and parameters (a worker without them does nothing).
BRUN_WORKER_RECORD* _BrunUsableWorkerRecord(void* argument) {
    BRUN_WORKER_RECORD* record = static_cast<BRUN_WORKER_RECORD*>(argument);
    return record != nullptr && record->Node != nullptr && record->Parameters != nullptr ? record : nullptr;
}

}  // namespace

BRUN_TRANSMIT_WORKER_ARGUMENTS* _BrunTransmitWorkerArguments(BRUN_WORKER_RECORD* record) {
    return reinterpret_cast<BRUN_TRANSMIT_WORKER_ARGUMENTS*>(record->Arguments);
}

BRUN_RECEIVE_WORKER_ARGUMENTS* _BrunReceiveWorkerArguments(BRUN_WORKER_RECORD* record) {
    return reinterpret_cast<BRUN_RECEIVE_WORKER_ARGUMENTS*>(record->Arguments);
}

uint32_t _BrunTransmitWorker(void* argument) {
    BRUN_WORKER_RECORD* record = _BrunUsableWorkerRecord(argument);
    if (record == nullptr) {
        return 0;
    }
    BRUN_TRANSMIT_WORKER_ARGUMENTS* a = _BrunTransmitWorkerArguments(record);
    volatile uint32_t own = 0;
    volatile uint32_t* stop = a->Stop != nullptr ? a->Stop : &own;
    BRUN_ADAPTER_NODE* node = record->Node;
    BRUN_TXRX_PARAMETERS* p = record->Parameters;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint32_t queue = KorGetCurrentTxQueue(handle);
    KOR_STATUS last = KOR_INVALID_PARAMETER;
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "_BrunTransmitWorker");
    // A batch of 0 sends nothing, and a limited run whose packets are used up has nothing left:
    // either would hold the worker for ever.
    while (*stop != BRUN_STOP && a->BatchSize != 0 && a->Remaining != 0) {
        if (p->TxQueueNumber == BRUN_ROTATE_QUEUES) {
            _BrunSelectTestQueue(node, p, 1);
            queue = KorGetCurrentTxQueue(handle);
        }
        const uint32_t asked =
            a->Remaining != BRUN_NO_PACKET_LIMIT && a->Remaining < a->BatchSize ? (uint32_t)a->Remaining : a->BatchSize;
        uint32_t sent = asked;
        last = KorTransmitPackets(handle, queue, 0, 0, 0, &sent);
        if (last != KOR_SUCCESS) {
            sent = 0;
        }
        // Every attempt uses up its share, so that a transmitter that refuses each batch ends a
        // limited run instead of holding it.
        if (a->Remaining != BRUN_NO_PACKET_LIMIT) {
            a->Remaining -= asked;
        }
        if (p->UseBrunHardwareStats) {
            (void)_BrunCountSentPacket(node, p);
        } else {
            node->TestStatistics.PacketsSent += sent;
            if (BRUN_WORKER_CONTEXT* context = _BrunQueueContext(node, queue)) {
                context->PacketsSent += sent;
            }
        }
        if (p->PacketPacingMicrosecondValue != 0) {
            KorDelayMicroseconds(p->PacketPacingMicrosecondValue);
        }
        if (_BrunIsLimit(p->PacketsToSend) && node->TestStatistics.PacketsSent >= p->PacketsToSend) {
            break;
        }
    }
    if (last == KOR_SUCCESS || last == KOR_RESOURCE_UNAVAILABLE) {
        a->Result = 0;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Exiting %s\n", "_BrunTransmitWorker");
    return 0;
}

uint32_t _BrunReceiveWorker(void* argument) {
    BRUN_WORKER_RECORD* record = _BrunUsableWorkerRecord(argument);
    if (record == nullptr) {
        return 0;
    }
    BRUN_RECEIVE_WORKER_ARGUMENTS* a = _BrunReceiveWorkerArguments(record);
    volatile uint32_t own = 0;
    volatile uint32_t* stop = a->Stop != nullptr ? a->Stop : &own;
    BRUN_ADAPTER_NODE* node = record->Node;
    BRUN_TXRX_PARAMETERS* p = record->Parameters;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (p->VerifyReceiveData && a->Buffer == nullptr) {
        return 0;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "_BrunReceiveWorker");
    uint64_t taken = 0;
    while (*stop != BRUN_STOP && !(_BrunIsLimit(p->PacketsToReceive) && taken >= p->PacketsToReceive)) {
        KOR_STATUS status;
        if (p->VerifyReceiveData) {
            uint32_t length = BRUN_PACKET_BUFFER_SIZE;
            uint32_t receiveStatus = 0;
            status = KorReceiveData(handle, a->Buffer, &length, &receiveStatus);
            // The expected length is 0: the data are not compared, only the frame's CRC word
            // can fail it.
            if (status == KOR_SUCCESS && !_BrunCheckReceivedPacket(node, p, a->Buffer, length, a->Expected, 0) &&
                !p->ContinueAfterVerifyError) {
                a->Result = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                if (BRUN_WORKER_CONTEXT* context = _BrunQueueContext(node, KorGetCurrentRxQueue(handle))) {
                    context->PacketsReceived++;
                }
                break;
            }
        } else {
            status = KorReceiveData(handle, nullptr, nullptr, nullptr);
            if (status == KOR_SUCCESS) {
                node->TestStatistics.PacketsValid++;
            }
        }
        if (status == KOR_SUCCESS) {
            taken++;
            if (BRUN_WORKER_CONTEXT* context = _BrunQueueContext(node, KorGetCurrentRxQueue(handle))) {
                context->PacketsReceived++;
            }
        } else {
            KorDelayMicroseconds(BRUN_WORKER_IDLE_WAIT_US);
        }
        _BrunDetermineAndRunTxRxCallback(node);
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Exiting %s\n", "_BrunReceiveWorker");
    return 0;
}
