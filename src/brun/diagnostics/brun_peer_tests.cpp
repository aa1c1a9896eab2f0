// The sender side of the sender/responder pair: the search for a responder with probe packets,
// the sender's passes to it, the peer lock-step, and the peer count pair in which the
// receiving side tells the sending side how many packets to send.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint8_t BRUN_PEER_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint32_t BRUN_PROBE_PACKETS_PER_ATTEMPT = 8;
constexpr uint32_t BRUN_PROBE_RESTART_ATTEMPT = 4;
constexpr uint32_t BRUN_PROBE_RETRY_WAIT_MS = 100;
constexpr uint32_t BRUN_PROBE_PACKET_SIZE = 1008;
constexpr uint32_t BRUN_SENDER_PASSES = 2;
constexpr uint32_t BRUN_PEER_STATISTICS_WAIT_MS = 1000;
constexpr uint32_t BRUN_PEER_STOP_WAIT_MS = 3000;
constexpr uint32_t BRUN_PEER_IDLE_US = 100;
constexpr uint32_t BRUN_PEER_COUNT_FIELD = 3;  // the statistics record's fourth 64-bit counter

bool _BrunPeerCountAcceptable(uint64_t count) { return count != 0 && count <= BRUN_PEER_PACKET_COUNT_LIMIT; }

uint8_t* _BrunPeerBuffer() {
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer != nullptr) {
        memset(buffer, 0, BRUN_PACKET_BUFFER_SIZE);
    }
    return buffer;
}

// Receives the packets waiting and counts those that carry the probe signature.
void _BrunTakeAnswers(BRUN_ADAPTER_NODE* node, uint8_t* receive, uint32_t waiting) {
    for (uint32_t i = 0; i < waiting; i++) {
        uint32_t size = BRUN_PACKET_BUFFER_SIZE;
        if (KorReceiveData(node->AdapterHandle, receive, &size, nullptr) == KOR_SUCCESS &&
            _BrunIsDiagnosticFrame(receive)) {
            node->TestStatistics.PacketsReceived++;
        }
    }
}

// One pass of the sender: receive what came back, send one packet, until the count is sent.
KOR_STATUS _BrunSenderPass(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint8_t* packet, uint32_t length,
                           uint8_t* receive, volatile uint32_t* stop, bool* stopped) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    for (;;) {
        uint32_t waiting = 0;
        const KOR_STATUS counts = _BrunReadReceiveCounts(node, &waiting, stop);
        if (counts != KOR_SUCCESS) {
            return counts;
        }
        _BrunTakeAnswers(node, receive, waiting);
        const uint32_t options = 1;
        const uint32_t queue = KorGetCurrentTxQueue(handle);
        const KOR_STATUS sent = _BrunSendOnePacket(node, p, queue, packet, length, &options);
        if (sent != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue, sent,
                          KorGetStatusCodeText(sent));
        }
        if (node->TestStatistics.PacketsSent >= p->PacketsToSend && p->PacketsToSend != BRUN_NO_PACKET_LIMIT) {
            return KOR_SUCCESS;
        }
        _BrunDetermineAndRunTxRxCallback(node);
        if (*stop == BRUN_STOP) {
            *stopped = true;
            return KOR_SUCCESS;
        }
    }
}

// The answers to the last packets of a pass may still be on their way: collect them.
void _BrunCollectLateAnswers(BRUN_ADAPTER_NODE* node, uint8_t* receive) {
    uint32_t waiting = 0;
    while ((waiting = _BrunPollForReceiveResources(node, 0, BRUN_RECEIVE_POLL_MS)) != 0) {
        _BrunTakeAnswers(node, receive, waiting);
    }
}

// Starts the adapter with both units on and searches for the responder.
KOR_STATUS _BrunStartAndFindResponder(BRUN_ADAPTER_NODE* node, uint8_t* responder, KOR_LINK_SETTINGS* linkSettings,
                                      volatile uint32_t* stop) {
    (void)KorStartAdapter(node->AdapterHandle);
    (void)KorSetTransmitUnit(node->AdapterHandle, 1);
    (void)KorSetReceiveUnit(node->AdapterHandle, 1);
    node->TestState = BRUN_STATE_PROBING;
    return _BrunFindResponder(node, responder, linkSettings, stop);
}

}  // namespace

KOR_STATUS _BrunFindResponder(BRUN_ADAPTER_NODE* node, uint8_t* responder, KOR_LINK_SETTINGS* linkSettings,
                              volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS p = {};
    (void)BrunResetStatistics(node);
    node->TestState = BRUN_STATE_LINK_TEST;
    if (!_BrunPollForValidLinkState(node, stop, 0, 0)) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunFindResponder - Adapter didnt link. Resetting and retrying..\n");
        (void)KorResetAdapter(handle);
        (void)KorResetLink(handle, linkSettings, nullptr);
        (void)KorSetTransmitUnit(handle, 1);
        (void)KorSetReceiveUnit(handle, 1);
        if (!_BrunPollForValidLinkState(node, stop, 0, 0)) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunFindResponder - *Invalid* link state!\n");
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "%d attempts to find responder\n", 1);
            return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunFindResponder - Adapter has valid link state!\n");
    node->TestState = BRUN_STATE_PROBING;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.PacketSize = BRUN_PROBE_PACKET_SIZE;
    node->TestStatistics.PacketsReceived = 0;
    KOR_STATUS status = BRUN_STATUS_RESPONDER_NOT_FOUND;
    uint32_t attempt = 1;
    for (; attempt <= BRUN_FIND_RESPONDER_ATTEMPTS && *stop != BRUN_STOP; attempt++) {
        p.PacketsToSend = (uint64_t)BRUN_PROBE_PACKETS_PER_ATTEMPT * attempt;
        status = _BrunProbeForResponder(node, &p, BRUN_PEER_BROADCAST, responder, stop);
        if (status == BRUN_STATUS_RESPONDER_FOUND) {
            node->TestState = BRUN_STATE_LOCK_STEP;
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Responder Found!\n");
            status = KOR_SUCCESS;
            break;
        }
        if (attempt == BRUN_PROBE_RESTART_ATTEMPT) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Responder not found first try, resetting and trying again\n");
            (void)_BrunStartAdapterForTest(node, nullptr, linkSettings, 1);
            (void)_BrunPollForValidLinkState(node, stop, 0, 0);
        }
        KorDelayMilliseconds(BRUN_PROBE_RETRY_WAIT_MS);
        if (node->TestStatistics.PacketsReceived != 0) {
            break;
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%d attempts to find responder\n", attempt);
    return status;
}

KOR_STATUS BrunFindResponder(BRUN_ADAPTER_NODE* node, uint8_t* responder, KOR_LINK_SETTINGS* linkSettings,
                             volatile uint32_t* stop) {
    if (node == nullptr || responder == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    volatile uint32_t own = 0;
    (void)_BrunStartAdapterForTest(node, nullptr, nullptr, 1);
    return _BrunFindResponder(node, responder, linkSettings, stop != nullptr ? stop : &own);
}

KOR_STATUS _BrunTransmitToResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* responder,
                                    uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid adapter node\n");
        return KOR_INVALID_PARAMETER;
    }
    if (stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid event pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* receive = _BrunPeerBuffer();
    uint8_t* packet = _BrunPeerBuffer();
    KOR_STATUS status = KOR_SUCCESS;
    BRUN_TXRX_PARAMETERS* p = parameters;
    if (receive == nullptr || packet == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTransmitToResponder could not allocate Rx/Tx resources\n");
        status = KOR_NOT_ENOUGH_SPACE;
    } else if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTransmitToResponder: No Link!\n");
        p->TxPacketPacingDisabled = 1;
        status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    } else {
        p->TxPacketPacingDisabled = 1;
        uint32_t length = 0;
        for (uint32_t pass = 0; pass < BRUN_SENDER_PASSES; pass++) {
            (void)BrunResetStatistics(node);
            status = BrunResetStatistics(node);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "Adapter statistics can not be zeroed\n");
                break;
            }
            p->PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
            if (pass == 0 || p->GenerateRandomPacketData || p->GenerateRandomPayloadData) {
                (void)_BruNsetIpSec(node, p, pass);
                length = _BrunBuildTestFrame(node, p, responder, payloadLength, payload, packet);
            }
            _BrunDetermineAndRunTxRxCallback(node);
            if (*stop == BRUN_STOP || length == 0) {
                status = length == 0 ? BRUN_STATUS_PACKET_NOT_SENT : KOR_SUCCESS;
                break;
            }
            bool stopped = false;
            status = _BrunSenderPass(node, p, packet, length, receive, stop, &stopped);
            if (status != KOR_SUCCESS || stopped) {
                break;
            }
            _BrunCollectLateAnswers(node, receive);
            status = _BrunDetermineSenderResults(node);
            if (status == KOR_SUCCESS) {
                break;
            }
            p->TxPacketPacingDisabled = 0;
        }
    }
    KOR_FREE(receive);
    KOR_FREE(packet);
    return status;
}

KOR_STATUS _BrunGenericTestSender(BRUN_ADAPTER_NODE* node, uint32_t packets, KOR_LINK_SETTINGS* linkSettings,
                                  uint16_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t responder[6] = {};
    const KOR_STATUS found = _BrunStartAndFindResponder(node, responder, linkSettings, stop);
    if (found != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestSender: Responder Not Found\n");
        return found;
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.PacketSize = BRUN_PROBE_PACKET_SIZE;
    p.PacketsToSend = packets;
    node->TestState = BRUN_STATE_BLAST;
    return _BrunTransmitToResponder(node, &p, responder, payloadLength, payload, stop);
}

KOR_STATUS _BrunPeerTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, uint32_t packets,
                                                   KOR_LINK_SETTINGS* linkSettings, uint16_t payloadLength,
                                                   const uint8_t* payload, uint32_t packetFormat,
                                                   volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t responder[6] = {};
    if (_BrunStartAndFindResponder(node, responder, linkSettings, stop) == KOR_SUCCESS) {
        node->TestState = BRUN_STATE_LOCK_STEP;
    }
    return _BrunQuickTestTransmitAndReceiveLockStep(node, packets, payloadLength, payload, packetFormat, responder,
                                                    stop);
}

KOR_STATUS _BrunReceiveFromPeer(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop, void* statistics) {
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint64_t wanted = parameters->PacketsToReceive;
    if (!_BrunPeerCountAcceptable(wanted)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Refusing to ask the peer for %llu packets (1 to %llu)\n",
                      (unsigned long long)wanted, (unsigned long long)BRUN_PEER_PACKET_COUNT_LIMIT);
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* receive = _BrunPeerBuffer();
    if (receive == nullptr) {
        return KOR_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = KOR_SUCCESS;
    (void)_BrunStartAdapterForTest(node, parameters, linkSettings, 1);
    (void)BrunResetStatistics(node);
    *stop = BRUN_STOP_WAITING_FOR_LINK;
    if (!BrunWaitForValidLink(node, stop, 0)) {
        *stop = BRUN_STOP;
        status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    } else {
        *stop = BRUN_STOP_RUNNING;
        uint64_t count = wanted;
        status = _BrunSendCommandPacket(node, BRUN_PEER_BROADCAST, BRUN_COMMAND_PACKETS_TO_SEND, &count, sizeof(count));
        uint64_t received = 0;
        while (status == KOR_SUCCESS && *stop != BRUN_STOP) {
            uint32_t waiting = 0;
            (void)KorGetReceiveResourceCount(handle, &waiting);
            for (uint32_t i = 0; i < waiting && *stop != BRUN_STOP; i++) {
                uint32_t size = BRUN_PACKET_BUFFER_SIZE;
                status = KorReceiveData(handle, receive, &size, nullptr);
                if (status != KOR_SUCCESS) {
                    continue;
                }
                received++;
                node->TestStatistics.PacketsReceived++;
                if (_BrunGetCommandPacketCode(receive, size) == BRUN_COMMAND_STOP || received >= wanted) {
                    *stop = BRUN_STOP;
                }
            }
            if (waiting == 0) {
                _BrunDetermineAndRunTxRxCallback(node);
                KorDelayMicroseconds(BRUN_PEER_IDLE_US);
            }
        }
    }
    if (statistics != nullptr) {
        (void)BrunGetIeeeStatistics(node, statistics);
        KorDelayMilliseconds(BRUN_PEER_STATISTICS_WAIT_MS);
        (void)BrunGetIeeeStatistics(node, statistics);
        static_cast<uint64_t*>(statistics)[BRUN_PEER_COUNT_FIELD] = wanted;
    }
    KOR_FREE(receive);
    (void)KorStopAdapter(handle);
    return status;
}

KOR_STATUS _BrunTransmitToPeer(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                               BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    volatile uint32_t own = 0;
    if (stop == nullptr) {
        stop = &own;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    (void)_BrunStartAdapterForTest(node, p, linkSettings, 1);
    (void)BrunResetStatistics(node);
    *stop = BRUN_STOP_WAITING_FOR_LINK;
    if (!BrunWaitForValidLink(node, stop, 0)) {
        *stop = BRUN_STOP;
        (void)KorStopAdapter(handle);
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    *stop = BRUN_STOP_RUNNING;
    uint8_t* buffer = _BrunPeerBuffer();
    if (buffer == nullptr) {
        (void)KorStopAdapter(handle);
        return KOR_SUCCESS;
    }
    bool asked = false;
    while (!asked && *stop != BRUN_STOP) {
        uint32_t length = BRUN_PACKET_BUFFER_SIZE;
        if (_BrunPollForAndReceivePacket(node, p, 0, buffer, &length, nullptr, nullptr) == KOR_SUCCESS &&
            _BrunGetCommandPacketCode(buffer, length) == BRUN_COMMAND_PACKETS_TO_SEND) {
            uint64_t count = 0;
            memcpy(&count, buffer + BRUN_COMMAND_DATA_OFFSET, sizeof(count));
            p->PacketsToSend = count;
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Packets To Send = (UINT32)%d\n", (uint32_t)count);
            asked = true;
        }
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (asked && !_BrunPeerCountAcceptable(p->PacketsToSend)) {
        // A count of 0 would underflow into an almost endless send; a huge one is no test.
        KorDebugPrint(BRUN_DEBUG_ERROR, "The peer asked for %llu packets; refused (1 to %llu)\n",
                      (unsigned long long)p->PacketsToSend, (unsigned long long)BRUN_PEER_PACKET_COUNT_LIMIT);
        status = KOR_INVALID_PARAMETER;
    } else if (asked) {
        (void)BrunResetStatistics(node);
        const uint64_t packets = p->PacketsToSend - 1;
        for (uint64_t i = 0; i < packets && *stop != BRUN_STOP; i++) {
            const uint32_t length = BrunBuildPacket(node, p, BRUN_PEER_BROADCAST, 0, nullptr, buffer);
            const KOR_STATUS sent = _BrunSendOnePacket(node, p, 0, buffer, length, nullptr);
            if (sent != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm Failed code %x - %s\n", sent,
                              KorGetStatusCodeText(sent));
                status = sent;
                break;
            }
        }
    }
    KOR_FREE(buffer);
    (void)_BrunSendCommandPacket(node, BRUN_PEER_BROADCAST, BRUN_COMMAND_STOP, nullptr, 0);
    KorDelayMilliseconds(BRUN_PEER_STOP_WAIT_MS);
    (void)KorStopAdapter(handle);
    return status;
}
