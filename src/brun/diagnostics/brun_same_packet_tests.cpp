// The generic transmit-only test and the transmit-and-receive-same-packet test, each with a fast
// path for a fixed packet (the ring is loaded once and sent again and again) and a packet-by-packet
// path for packets that change.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint8_t BRUN_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint32_t BRUN_FORMAT_LOW_MASK = 0xFFFF;
constexpr uint32_t BRUN_FORMAT_LOW_RANDOM = 1;  // low 16 bits of the format: random data
constexpr uint32_t BRUN_FORMAT_LOW_RING = 2;    // low 16 bits of the format: the prepared ring
constexpr uint64_t BRUN_FORMAT_RANDOM_FRAME = 0xFF010001;
constexpr uint32_t BRUN_OFFLOAD_SAME_PACKET_BITS = 0x70000000;
constexpr uint32_t BRUN_LOAD_ALL = 0xFFFFFFFF;
constexpr uint32_t BRUN_TRANSMIT_SETTLE_MS = 2;
constexpr uint32_t BRUN_SEND_OPTIONS = 1;
constexpr KOR_STATUS BRUN_STATUS_SENDER_TEST_FAILED = 0xC86B8008;

typedef KOR_STATUS (*BRUN_TRANSMIT_SAME_PACKET_SLOT)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, const uint8_t*,
                                                     uint32_t, const uint8_t*, volatile uint32_t*);

uint8_t* _BrunAllocateZeroed() {
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (buffer != nullptr) {
        memset(buffer, 0, BRUN_PACKET_BUFFER_SIZE);
    }
    return buffer;
}

bool _BrunHasLimit(uint64_t count) { return count != BRUN_NO_PACKET_LIMIT; }

bool _BrunAnyRandomFlag(const BRUN_TXRX_PARAMETERS* p) {
    return p->GenerateRandomPacketData || p->GenerateRandomPayloadData || p->GenerateRandomPacketSize ||
           p->GenerateRandomPayloadSize;
}

uint32_t _BrunFormatLow(const BRUN_TXRX_PARAMETERS* p) { return (uint32_t)(p->PacketFormat & BRUN_FORMAT_LOW_MASK); }

// The packet of index `index`: its IPsec association chosen, then built; its length (0: none).
uint32_t _BrunBuildIndexed(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint32_t index, const uint8_t* destination,
                           uint32_t payloadLength, const uint8_t* payload, uint8_t* packet) {
    (void)_BruNsetIpSec(node, p, index);
    return _BrunBuildTestFrame(node, p, destination, payloadLength, payload, packet);
}

// Destination `i` of a cycle: the base with i added to its third byte.
void _BrunPutDestination(const uint8_t* base, uint32_t i, uint8_t* packet) {
    memcpy(packet, base, 6);
    packet[2] = (uint8_t)(base[2] + i);
}

// Takes every pending packet: with a receive buffer judged against the reference, else counted.
// False when a bad packet ends the test.
bool _BrunTakePending(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, uint8_t* receive, const uint8_t* reference,
                      uint32_t length, uint64_t* received) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint32_t pending = 0;
    (void)KorGetReceiveResourceCount(handle, &pending);
    for (uint32_t i = 0; i < pending; i++) {
        if (receive == nullptr) {
            if (KorReceiveData(handle, nullptr, nullptr, nullptr) == KOR_SUCCESS) {
                node->TestStatistics.PacketsReceived++;
                (*received)++;
            }
            continue;
        }
        uint32_t size = BRUN_PACKET_BUFFER_SIZE;
        uint32_t word = 0;
        if (KorReceiveData(handle, receive, &size, &word) != KOR_SUCCESS) {
            continue;
        }
        (*received)++;
        const uint32_t got = size < BRUN_PACKET_BUFFER_SIZE ? size : BRUN_PACKET_BUFFER_SIZE;
        if (!_BrunCheckReceivedPacket(node, p, receive, got, reference, length) && !p->ContinueAfterVerifyError) {
            return false;
        }
    }
    return true;
}

}  // namespace

KOR_STATUS _BrunTransmit(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const uint8_t* destination,
                         uint32_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    if (node == nullptr || p == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunTransmit. Polling for link\n");
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTransmit: Quitting because no link.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Adapter has link\n");
    if (p->ClearStatsCounts) {
        (void)BrunResetStatistics(node);
    }
    uint8_t* packet = _BrunAllocateZeroed();
    _BrunDetermineAndRunTxRxCallback(node);
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Starting tx loop\n");
    uint64_t attempts = 0;
    uint64_t sent = 0;
    uint32_t index = 0;
    uint32_t length = 0;
    if (packet != nullptr && *stop != BRUN_STOP) {
        length = _BrunBuildIndexed(node, p, index++, destination, payloadLength, payload, packet);
    }
    while (packet != nullptr && *stop != BRUN_STOP) {
        _BrunSelectTestQueue(node, p, 1);
        const uint32_t queue = KorGetCurrentTxQueue(handle);
        const uint32_t options = BRUN_SEND_OPTIONS;
        const KOR_STATUS status = _BrunSendOnePacket(node, p, queue, packet, length, &options);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue,
                          status, KorGetStatusCodeText(status));
        } else {
            sent++;
        }
        // Every attempt counts towards the limit: a transmitter that refuses every packet ends
        // the run instead of holding it for ever.
        if (_BrunHasLimit(p->PacketsToSend) && ++attempts >= p->PacketsToSend) {
            break;
        }
        _BrunDetermineAndRunTxRxCallback(node);
        if (*stop == BRUN_STOP) {
            break;
        }
        if (_BrunAnyRandomFlag(p)) {
            length = _BrunBuildIndexed(node, p, index++, destination, payloadLength, payload, packet);
        }
    }
    KOR_FREE(packet);
    // A run in which not one packet went out is a failed transmit, not a pass.
    return attempts != 0 && sent == 0 ? BRUN_STATUS_TRANSMIT_FAILURE : KOR_SUCCESS;
}

KOR_STATUS _BrunGenericTestTransmitBasic(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p,
                                         KOR_LINK_SETTINGS* /*unused*/, void* destination, uint16_t payloadLength,
                                         void* payload, volatile uint32_t* stop) {
    if (node == nullptr || p == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "_BrunGenericTestTransmit: starting the adapter\n");
    (void)KorStartAdapter(handle);
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "_BrunGenericTestTransmit: enabling the transmitter\n");
    (void)KorSetTransmitUnit(handle, 1);
    const uint8_t* to = destination != nullptr ? static_cast<const uint8_t*>(destination) : BRUN_BROADCAST;
    const auto* data = static_cast<const uint8_t*>(payload);
    (void)KorSetOffloadMode(handle, (uint32_t)p->EnableOffloads);
    if (p->PacketFormat == BRUN_FORMAT_RANDOM_FRAME || p->PacketFormat == BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1) {
        p->GenerateRandomPacketData = 1;
    }
    node->TestState = BRUN_STATE_BLAST;
    const uint32_t offloads = (uint32_t)p->EnableOffloads;
    KOR_STATUS status = KOR_SUCCESS;
    bool fast = true;
    if (_BrunFormatLow(p) == BRUN_FORMAT_LOW_RING) {
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Using _BrunTransmitSamePacket for speed. Fast Random.\n");
    } else if (p->GenerateRandomPacketData || p->GenerateRandomPacketSize || KorGetTxDescriptorType(handle) != 0 ||
               p->UseTxDescriptor || (offloads != 0 && (offloads & BRUN_OFFLOAD_SAME_PACKET_BITS) == 0)) {
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Random packet or Random size. Using _BrunTransmit\n");
        fast = false;
    } else {
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Using _BrunTransmitSamePacket for speed.\n");
    }
    if (!fast) {
        status = _BrunTransmit(node, p, to, payloadLength, data, stop);
    } else if (node->Diagnostics.BrunFuncTransmitSamePacket == nullptr) {
        status = KOR_NOT_IMPLEMENTED;
    } else {
        status = reinterpret_cast<BRUN_TRANSMIT_SAME_PACKET_SLOT>(node->Diagnostics.BrunFuncTransmitSamePacket)(
            node, p, to, payloadLength, data, stop);
    }
    KorDelayMilliseconds(BRUN_TRANSMIT_SETTLE_MS);
    return status;
}

KOR_STATUS _BrunTransmitAndReceiveEachPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p,
                                             const uint8_t* destination, uint32_t payloadLength, const uint8_t* payload,
                                             volatile uint32_t* stop) {
    if (node == nullptr || p == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (_BrunFormatLow(p) == BRUN_FORMAT_LOW_RANDOM) {
        p->GenerateRandomPayloadData = 1;
    }
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    if (p->ClearStatsCounts) {
        (void)BrunResetStatistics(node);
    }
    uint8_t* receive = _BrunAllocateZeroed();
    uint8_t* packet = _BrunAllocateZeroed();
    uint8_t* reference = p->VerifyReceiveData ? _BrunAllocateZeroed() : nullptr;
    KOR_STATUS result = KOR_SUCCESS;
    const uint64_t receivedBefore = node->TestStatistics.PacketsReceived;
    if (receive == nullptr || packet == nullptr || (p->VerifyReceiveData && reference == nullptr)) {
        result = KOR_NOT_ENOUGH_SPACE;
    } else {
        const uint32_t destinations = p->NumberOfDestinationAddresses > 1 ? p->NumberOfDestinationAddresses : 1;
        _BrunDetermineAndRunTxRxCallback(node);
        node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
        uint64_t attempts = 0;
        uint64_t sent = 0;
        uint32_t index = 0;
        uint32_t cycle = 0;
        uint32_t length = _BrunBuildIndexed(node, p, index++, destination, payloadLength, payload, packet);
        while (*stop != BRUN_STOP) {
            _BrunSelectTestQueue(node, p, 1);
            if (destinations > 1) {
                _BrunPutDestination(destination, cycle, packet);
                cycle = (cycle + 1) % destinations;
            }
            // The reference is the packet as it went out, destination and all.
            if (reference != nullptr) {
                memcpy(reference, packet, length);
            }
            const KOR_STATUS status =
                _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), packet, length, nullptr);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunSendOnePacket failed code %08x, %s\n", status,
                              KorGetStatusCodeText(status));
            } else {
                sent++;
            }
            _BrunSelectTestQueue(node, p, 0);
            uint32_t size = BRUN_PACKET_BUFFER_SIZE;
            uint32_t word = 0;
            if (KorReceiveData(handle, receive, &size, &word) == KOR_SUCCESS) {
                const uint32_t got = size < BRUN_PACKET_BUFFER_SIZE ? size : BRUN_PACKET_BUFFER_SIZE;
                if (!_BrunCheckReceivedPacket(node, p, receive, got, reference, length) && p->VerifyReceiveData &&
                    !p->ContinueAfterVerifyError) {
                    result = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                    break;
                }
            }
            if (_BrunHasLimit(p->PacketsToSend) && ++attempts >= p->PacketsToSend) {
                result = sent == 0 ? BRUN_STATUS_TRANSMIT_FAILURE : KOR_SUCCESS;
                break;
            }
            _BrunDetermineAndRunTxRxCallback(node);
            if (_BrunAnyRandomFlag(p)) {
                length = _BrunBuildIndexed(node, p, index++, destination, payloadLength, payload, packet);
            }
        }
    }
    // With verification on, a run in which nothing came back is no pass.
    if (result == KOR_SUCCESS && p->VerifyReceiveData && node->TestStatistics.PacketsReceived == receivedBefore) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No packet was received\n");
        result = BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    KOR_FREE(receive);
    KOR_FREE(packet);
    KOR_FREE(reference);
    return result;
}

KOR_STATUS _BrunGenericTransmitAndReceiveSamePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p,
                                                    const uint8_t* destination, uint16_t payloadLength,
                                                    const uint8_t* payload, volatile uint32_t* stop) {
    static const char* const kName = "_BrunGenericTransmitAndReceiveSamePacket";
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", kName);
    if (node == nullptr || p == nullptr || destination == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error: %s received invalid parameter.\n", kName);
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorSetOffloadMode(handle, (uint32_t)p->EnableOffloads);
    if (_BrunFormatLow(p) != BRUN_FORMAT_LOW_RING &&
        (p->GenerateRandomPacketSize || _BrunFormatLow(p) == BRUN_FORMAT_LOW_RANDOM ||
         KorGetTxDescriptorType(handle) != 0 || p->UseTxDescriptor || p->EnableOffloads != 0)) {
        return _BrunTransmitAndReceiveEachPacket(node, p, destination, payloadLength, payload, stop);
    }
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunGenericTransmitAndReceiveSamePacket\n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "This routine is used when one packet can be generated and\n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "transmitted over again - data pattern and size are fixed\n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "not random. The packet is built and the adapter's resources\n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "are filled with this packet. Then the adapter is told to\n");
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "keep transmitting as fast as possible (move tail to head - 1).\n");
    _BrunSelectTestQueue(node, p, 1);
    if (!_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTransmitAndReceive: Quitting because no link.\n");
        return *stop == BRUN_STOP ? KOR_SUCCESS : BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    uint8_t* packet = _BrunAllocateZeroed();
    uint8_t* receive = p->VerifyReceiveData ? _BrunAllocateZeroed() : nullptr;
    uint8_t* reference = p->VerifyReceiveData ? _BrunAllocateZeroed() : nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    const uint32_t length =
        packet != nullptr ? _BrunBuildTestFrame(node, p, destination, payloadLength, payload, packet) : 0;
    if (packet == nullptr || length == 0 || (p->VerifyReceiveData && (receive == nullptr || reference == nullptr))) {
        status = KOR_NOT_ENOUGH_SPACE;
    } else if (*stop == BRUN_STOP) {
        status = BRUN_STATUS_SENDER_TEST_FAILED;
    } else {
        if (reference != nullptr) {
            memcpy(reference, packet, length);
        }
        uint32_t ring = 0;
        (void)KorGetTransmitDescriptorCount(handle, &ring);
        const uint64_t toSend = p->PacketsToSend;
        const bool limited = _BrunHasLimit(toSend);
        const uint32_t perCall = limited && toSend < ring ? (uint32_t)toSend : BRUN_LOAD_ALL;
        const bool everyQueue = p->TxQueueNumber == BRUN_ROTATE_QUEUES;
        const uint32_t queues = everyQueue ? KorGetTransmitQueueCount(handle) : 1;
        const uint32_t first = KorGetCurrentTxQueue(handle);
        for (uint32_t q = 0; q < queues; q++) {
            const uint32_t queue = everyQueue ? q : first;
            (void)KorSetCurrentTxQueue(handle, queue);
            uint32_t loaded = perCall;
            (void)KorLoadPackets(handle, queue, packet, length, length, &loaded);
            KorDebugPrint(BRUN_DEBUG_PARAMETERS, "KorLoadPackets added %d packets\n", loaded);
        }
        _BrunDetermineAndRunTxRxCallback(node);
        uint32_t queue = everyQueue ? 0 : first;
        BRUN_TEST_STATISTICS& s = node->TestStatistics;
        const uint64_t baseline = s.PacketsSent;
        uint64_t remaining = toSend;
        uint64_t received = 0;
        for (uint64_t reload = 0;; reload++) {
            _BrunWaitBeforeRingReload(p, reload);
            if (everyQueue) {
                queue = (queue + 1) % (queues != 0 ? queues : 1);
            }
            uint32_t count = limited && remaining < perCall ? (uint32_t)remaining : perCall;
            if (limited && perCall == BRUN_LOAD_ALL && remaining < ring) {
                count = (uint32_t)remaining;
            }
            const KOR_STATUS sent = KorTransmitPackets(handle, queue, 0, 0, 0, &count);
            if (sent == KOR_RESOURCE_UNAVAILABLE) {
                break;
            }
            if (sent != KOR_SUCCESS) {
                status = BRUN_STATUS_SENDER_TEST_FAILED;
                break;
            }
            if (limited) {
                remaining = remaining > count ? remaining - count : 0;
            }
            if (p->UseBrunHardwareStats) {
                (void)_BrunCountSentPacket(node, p);
            } else {
                s.PacketsSent += count;
            }
            if (p->PacketPacingMicrosecondValue != 0) {
                KorDelayMicroseconds(p->PacketPacingMicrosecondValue);
            }
            const bool bad = !_BrunTakePending(node, p, receive, reference, length, &received);
            if (bad) {
                status = BRUN_STATUS_SENDER_TEST_FAILED;
                break;
            }
            if (limited && (s.PacketsSent - baseline >= toSend || count == 0)) {
                break;
            }
            _BrunDetermineAndRunTxRxCallback(node);
            if (*stop == BRUN_STOP) {
                break;
            }
        }
        // Frames still on their way back when the last transmit call returned.
        if (status == KOR_SUCCESS &&
            _BrunPollForReceiveResources(node, KorGetCurrentRxQueue(handle), BRUN_RECEIVE_POLL_MS) != 0 &&
            !_BrunTakePending(node, p, receive, reference, length, &received)) {
            status = BRUN_STATUS_SENDER_TEST_FAILED;
        }
        if (status == KOR_SUCCESS && p->VerifyReceiveData && received == 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "No packet was received\n");
            status = BRUN_STATUS_PACKET_NOT_RECEIVED;
        }
    }
    KOR_FREE(packet);
    KOR_FREE(receive);
    KOR_FREE(reference);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Exiting %s with status %X\n", kName, status);
    return status;
}

KOR_STATUS _BrunRunDmacTransfer(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t watchdog,
                                bool noStart) {
    constexpr uint64_t kDmacPacketFormat = 0xFF010000;
    constexpr uint32_t kDmacPacingUnitUs = 64;
    BRUN_TXRX_PARAMETERS parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.PacketsToSend = BRUN_DMAC_PACKETS;
    parameters.PacketFormat = kDmacPacketFormat;
    parameters.PacketPacingMicrosecondValue = watchdog * kDmacPacingUnitUs;
    parameters.IgnoreLinkStatus = 1;
    // A reset would take coalescing down again before the first frame.
    parameters.DontResetAdapter = 1;
    parameters.DontStartAdapter = noStart ? 1 : 0;
    volatile uint32_t stop = 0;
    return BrunTestTransmit(node, linkSettings, nullptr, 0, nullptr, &stop, parameters);
}
