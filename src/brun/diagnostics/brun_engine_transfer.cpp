// The engine's packet movement: the choice of the next transmit
// and receive queue, sending one packet and counting it, waiting for receive resources,
// deciding whether a received packet is addressed to the test, and receiving one packet.
#include <cstring>

#include "brun_family_traits.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t BRUN_DEFAULT_TX_PAUSE_US = 2;
constexpr uint32_t BRUN_RECEIVE_POLL_STEP_US = 5;
// What the fast loops wait between two loads of the ring when the caller does not pace them.
constexpr uint32_t BRUN_RING_RELOAD_WAIT_US = 200;
constexpr uint32_t BRUN_TX_UNIT = 128;
constexpr uint8_t BRUN_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The process-wide queue rotation counters, shared by every node.
uint32_t g_txQueueCounter = 0;
uint32_t g_rxQueueCounter = 0;

typedef KOR_STATUS (*BRUN_PACKET_HOOK_SLOT)(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters);

BRUN_WORKER_CONTEXT* _BrunContexts(BRUN_ADAPTER_NODE* node) {
    return static_cast<BRUN_WORKER_CONTEXT*>(node->WorkerContexts);
}

// The worker context of a queue, or NULL when there is none for it.
BRUN_WORKER_CONTEXT* _BrunQueueContext(BRUN_ADAPTER_NODE* node, uint32_t queue) {
    return node->WorkerContexts != nullptr && queue < _BrunGetWorkerContextCount(node) ? &_BrunContexts(node)[queue]
                                                                                       : nullptr;
}

uint32_t _BrunNextRotation(uint32_t counter, uint32_t count) { return counter < count - 1 ? counter + 1 : 0; }

uint32_t _BrunRoundTransmitLength(BRUN_ADAPTER_NODE* node, uint32_t length) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(node->AdapterHandle);
    if (adapter == nullptr ||
        !(adapter->PciRevision == 0 &&
          _BrunMacTypeHasTrait(KorGetMacType(node->AdapterHandle), BRUN_MAC_TRAIT_TX_128_BYTE_UNITS_AT_REV0))) {
        return length;
    }
    return length < BRUN_TX_UNIT ? BRUN_TX_UNIT : length - length % BRUN_TX_UNIT;
}

void _BrunLogAddresses(const uint8_t* packet, const uint8_t* mac) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS,
                  "Dest Address: 0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x Source Address: "
                  "0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x\n",
                  packet[0], packet[1], packet[2], packet[3], packet[4], packet[5], packet[6], packet[7], packet[8],
                  packet[9], packet[10], packet[11]);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Expected    Packet header: 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", mac[0],
                  mac[1], mac[2], mac[3], mac[4], mac[5]);
}

}  // namespace

// ---- Queues -------------------------------------------------------------------------------------

void _BrunResetQueueRotation() {
    g_txQueueCounter = 0;
    g_rxQueueCounter = 0;
}

void _BrunSelectTestQueue(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint8_t transmit) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (transmit) {
        const uint32_t current = KorGetCurrentTxQueue(handle);
        const uint32_t count = KorGetTransmitQueueCount(handle);
        if (parameters->TxQueueNumber != BRUN_ROTATE_QUEUES) {
            if (parameters->TxQueueNumber != current) {
                (void)KorSetCurrentTxQueue(handle, parameters->TxQueueNumber);
            }
            return;
        }
        if (count == 0) {
            g_txQueueCounter = 0;
            return;
        }
        g_txQueueCounter = _BrunNextRotation(g_txQueueCounter, count);
        (void)KorSetCurrentTxQueue(handle, g_txQueueCounter);
        return;
    }
    const uint32_t count = KorGetReceiveQueueCount(handle);
    if (parameters->RxQueueNumber != BRUN_ROTATE_QUEUES) {
        (void)KorSetCurrentRxQueue(handle, parameters->RxQueueNumber);
        return;
    }
    if (g_rxQueueCounter >= count) {
        return;
    }
    const uint32_t tries = count - g_rxQueueCounter;
    for (uint32_t i = 0; i < tries; i++) {
        g_rxQueueCounter = _BrunNextRotation(g_rxQueueCounter, count);
        if (KorGetQueueEnableStatus(handle, g_rxQueueCounter, 0)) {
            (void)KorSetCurrentRxQueue(handle, g_rxQueueCounter);
            return;
        }
    }
}

// ---- Sending --------------------------------------------------------------------------------------

KOR_STATUS _BrunCountSentPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters) {
    auto hook = reinterpret_cast<BRUN_PACKET_HOOK_SLOT>(node->Diagnostics.BrunFuncPacketHook);
    if (parameters->UseBrunHardwareStats && hook != nullptr) {
        const KOR_STATUS status = hook(node, parameters);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    if (node->WorkerContexts != nullptr) {
        _BrunContexts(node)[0].PacketsSent++;
    }
    node->TestStatistics.PacketsSent++;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSendOnePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t queue,
                              uint8_t* packet, uint32_t length, const uint32_t* options) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint32_t word = options != nullptr ? *options : 1;
    length = _BrunRoundTransmitLength(node, length);
    KOR_STATUS status;
    if (parameters->UseTxDescriptor) {
        if (parameters->TxContextDescriptor[0] != 0 || parameters->TxContextDescriptor[1] != 0) {
            (void)KorTransmitDescriptorOnQueue(handle, queue, parameters->TxContextDescriptor);
        }
        if (parameters->TxDataDescriptor[1] != 0) {
            const uint32_t given = (uint32_t)(parameters->TxDataDescriptor[1] & 0xFFFF);
            if (given != 0) {
                length = _BrunRoundTransmitLength(node, given);
                parameters->TxDataDescriptor[1] = (parameters->TxDataDescriptor[1] & ~0xFFFFull) | (length & 0xFFFF);
            }
        }
        status = parameters->ConfirmEveryTransmit
                     ? KorTransmitDataAndDescriptorAndConfirmOnQueue(
                           handle, queue, packet, length, KOR_DEFAULT_CONFIRM_WAIT, &word, parameters->TxDataDescriptor)
                     : KorTransmitDataAndDescriptorOnQueue(handle, queue, packet, length, &word,
                                                           parameters->TxDataDescriptor);
    } else {
        status = parameters->ConfirmEveryTransmit
                     ? KorTransmitDataAndConfirmOnQueue(handle, queue, packet, length, KOR_DEFAULT_CONFIRM_WAIT, &word)
                     : KorTransmitDataOnQueue(handle, queue, packet, length, &word);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    (void)_BrunCountSentPacket(node, parameters);
    if (node->WorkerContexts != nullptr) {
        _BrunSelectTestQueue(node, parameters, 1);
    }
    if (!parameters->TxPacketPacingDisabled) {
        KorDelayMicroseconds(parameters->PacketPacingMicrosecondValue != 0 ? parameters->PacketPacingMicrosecondValue
                                                                           : BRUN_DEFAULT_TX_PAUSE_US);
    }
    return KOR_SUCCESS;
}

void _BrunWaitBeforeRingReload(const BRUN_TXRX_PARAMETERS* parameters, uint64_t reload) {
    if (reload != 0 && parameters->PacketPacingMicrosecondValue == 0) {
        KorDelayMicroseconds(BRUN_RING_RELOAD_WAIT_US);
    }
}

// ---- Receiving ------------------------------------------------------------------------------------

uint32_t _BrunPollForReceiveResources(BRUN_ADAPTER_NODE* node, uint32_t queue, uint32_t milliseconds) {
    const uint32_t polls = milliseconds * 1000 / BRUN_RECEIVE_POLL_STEP_US;
    uint32_t count = 0;
    for (uint32_t i = 0; i < polls; i++) {
        count = 0;
        (void)KorGetReceiveResourceCountOnQueue(node->AdapterHandle, queue, &count);
        if (count != 0) {
            return count;
        }
        if (queue == 0) {
            _BrunDetermineAndRunTxRxCallback(node);
        }
        KorDelayMicroseconds(BRUN_RECEIVE_POLL_STEP_US);
    }
    return count;
}

uint32_t _BrunTakeFrameForNode(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t queue,
                               uint32_t milliseconds, uint8_t* rx, void* statusWord, void* descriptor) {
    const uint32_t waiting = _BrunPollForReceiveResources(node, queue, milliseconds);
    for (uint32_t k = 0; k < waiting; ++k) {
        uint32_t length = BRUN_PACKET_BUFFER_SIZE;
        memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
        if (KorReceiveDataAndDescriptorOnQueue(node->AdapterHandle, queue, rx, &length, statusWord, descriptor) ==
                KOR_SUCCESS &&
            _BrunCheckPacketAddresses(node, rx, parameters, queue)) {
            return length;
        }
    }
    return 0;
}

bool _BrunCheckPacketAddresses(BRUN_ADAPTER_NODE* node, const uint8_t* packet, const BRUN_TXRX_PARAMETERS* parameters,
                               uint32_t queue) {
    bool accepted = memcmp(packet, node->MacAddress, 6) == 0;
    if (!accepted && _BrunQueueContext(node, queue) != nullptr) {
        accepted = memcmp(packet, _BrunQueueContext(node, queue)->DestinationAddress, 6) == 0;
    }
    if (!accepted && parameters->AcceptBroadcastPackets) {
        accepted = memcmp(packet, BRUN_BROADCAST, 6) == 0;
        if (!accepted) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Allow broadcast is true, packet is not broadcast.\n");
        }
    }
    if (!accepted) {
        accepted = KorFindReceiveAddressEntry(node->AdapterHandle, packet, queue) != 0;
    }
    if (!accepted) {
        _BrunLogAddresses(packet, node->MacAddress);
        return false;
    }
    if (!parameters->RestrictToExpectedSource) {
        return true;
    }
    static constexpr uint8_t kAnySource[6] = {};
    const uint8_t* expected = parameters->ExpectedSourceAddress;
    if (memcmp(expected, kAnySource, 6) == 0 || memcmp(expected, packet + 6, 6) == 0) {
        return true;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Packet rejected because from an unknown source\n");
    KorDebugPrint(BRUN_DEBUG_PROGRESS,
                  "Source Address: 0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x Expected Address: "
                  "0x%02x-0x%02x-0x%02x-0x%02x-0x%02x-0x%02x\n",
                  packet[6], packet[7], packet[8], packet[9], packet[10], packet[11], expected[0], expected[1],
                  expected[2], expected[3], expected[4], expected[5]);
    return false;
}

bool _BrunCheckPacketAddressesQueue0(BRUN_ADAPTER_NODE* node, const uint8_t* packet,
                                     const BRUN_TXRX_PARAMETERS* parameters) {
    return _BrunCheckPacketAddresses(node, packet, parameters, 0);
}

KOR_STATUS _BrunPollForAndReceivePacket(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* parameters, uint32_t queue,
                                        uint8_t* buffer, uint32_t* length, void* /*unused*/, uint32_t* receiveStatus) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (_BrunPollForReceiveResources(node, queue, BRUN_RECEIVE_POLL_MS) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "_BrunPollForAndReceivePacket on Queue %X: RxResources = 0, receive timed out\n", queue);
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    const uint32_t room = *length;
    KOR_STATUS lastFailure = BRUN_STATUS_PACKET_NOT_RECEIVED;
    bool rejected = false;
    bool retried = false;
    for (;;) {
        uint32_t waiting = 0;
        (void)KorGetReceiveResourceCountOnQueue(handle, queue, &waiting);
        if (waiting == 0) {
            return rejected ? BRUN_STATUS_PACKET_FAILED_VALIDATION : lastFailure;
        }
        memset(buffer, 0, room);
        uint32_t received = room;
        uint32_t statusWord = 0;
        const KOR_STATUS status = KorReceiveDataOnQueue(handle, queue, buffer, &received, &statusWord);
        if (receiveStatus != nullptr) {
            *receiveStatus = statusWord;
        }
        if (status != KOR_SUCCESS) {
            if (status == KOR_RESOURCE_UNAVAILABLE && !retried) {
                retried = true;
                lastFailure = KOR_RESOURCE_UNAVAILABLE;
                KorDelayMicroseconds(1);
                continue;
            }
            return BRUN_STATUS_PACKET_NOT_RECEIVED;
        }
        if (!_BrunCheckPacketAddresses(node, buffer, parameters, queue)) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Packet is not destined for me or header is corrupted.  Queue = %X\n",
                          queue);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Dest: %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n", buffer[0], buffer[1],
                          buffer[2], buffer[3], buffer[4], buffer[5]);
            if (_BrunQueueContext(node, queue) != nullptr) {
                const uint8_t* d = _BrunQueueContext(node, queue)->DestinationAddress;
                KorDebugPrint(BRUN_DEBUG_PROGRESS, "Expected: %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n", d[0], d[1], d[2],
                              d[3], d[4], d[5]);
            }
            rejected = true;
            continue;
        }
        if (node->WorkerContexts != nullptr) {
            if (_BrunQueueContext(node, queue) != nullptr) {
                _BrunQueueContext(node, queue)->PacketsReceived++;
            }
        } else {
            node->TestStatistics.PacketsReceived++;
        }
        if (received < *length) {
            *length = received;
        }
        return KOR_SUCCESS;
    }
}
