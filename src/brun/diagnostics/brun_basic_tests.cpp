// The generic basic tests the families install in their slots: the link test, the repeated
// same-packet blast, the receive test, transmit with confirmation, the receive count, transmit
// and receive, the responder probe cycle and the wait for a bridge frame.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint8_t BRUN_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t BRUN_EXPECTED_DESTINATION[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
constexpr uint8_t BRUN_BRIDGE_GROUP[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
constexpr uint32_t BRUN_CONFIRM_WAIT_MS = 1000;
constexpr uint32_t BRUN_SETTLE_MS = 5000;
constexpr uint32_t BRUN_BRIDGE_BUFFER = 2048;
constexpr uint32_t BRUN_BRIDGE_DEFAULT_MS = 90000;

uint8_t* _BrunAllocateBuffer(uint32_t size) {
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer != nullptr) {
        memset(buffer, 0, size);
    }
    return buffer;
}

bool _BrunIsLimit(uint64_t count) { return count != BRUN_NO_PACKET_LIMIT; }

}  // namespace

// Packets waiting and receive descriptors allocated; 0 or the failure of the receive count test.
KOR_STATUS _BrunReadReceiveCounts(BRUN_ADAPTER_NODE* node, uint32_t* waiting, volatile uint32_t* stop) {
    uint32_t allocated = 0;
    if (KorGetReceiveResourceCount(node->AdapterHandle, waiting) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "KorGetReceiveResourceCount failed\n");
        *stop = BRUN_STOP;
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    if (KorGetRxResourceAllocationAmount(node->AdapterHandle, &allocated) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "KorGetRxResourceAllocationAmount failed\n");
        *stop = BRUN_STOP;
        return BRUN_STATUS_PACKET_NOT_RECEIVED;
    }
    if (*waiting > allocated) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Too large number of Rx packets\n");
        *stop = BRUN_STOP;
        return BRUN_STATUS_UNEXPECTED_PACKET;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunGenericTestLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)KorStartAdapter(node->AdapterHandle);
    node->TestState = BRUN_STATE_LINK_TEST;
    return _BrunPollForValidLinkState(node, stop, 0, 0) ? KOR_SUCCESS : BRUN_STATUS_LINK_TEST_FAILED;
}

KOR_STATUS _BrunGenericTransmitSamePacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          const uint8_t* destination, uint32_t payloadLength, const uint8_t* payload,
                                          volatile uint32_t* stop) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", "_BrunGenericTransmitSamePacket");
    if (destination == nullptr || node == nullptr || parameters == nullptr || stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Error: %s received invalid parameter.\n", "_BrunGenericTransmitSamePacket");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PARAMETERS, "Entering _BrunGenericTransmitSamePacket\n");
    (void)KorSetCurrentTxQueue(handle, parameters->TxQueueNumber);
    if (!_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTransmitSamePacket: Quitting because no link.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    uint8_t* packet = _BrunAllocateBuffer(BRUN_PACKET_BUFFER_SIZE);
    if (packet == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t length = _BrunBuildTestFrame(node, parameters, destination, payloadLength, payload, packet);
    KOR_STATUS status = KOR_SUCCESS;
    if (length == 0) {
        status = BRUN_STATUS_PACKET_NOT_SENT;
    } else {
        uint32_t ring = 0;
        (void)KorGetTransmitDescriptorCount(handle, &ring);
        const uint64_t toSend = parameters->PacketsToSend;
        const uint32_t batch = toSend > ring ? 0xFFFFFFFF : (uint32_t)toSend;
        const uint32_t queue = KorGetCurrentTxQueue(handle);
        uint32_t loaded = batch;
        (void)KorLoadPackets(handle, queue, packet, length, length, &loaded);
        KorDebugPrint(BRUN_DEBUG_PARAMETERS, "KorLoadPackets added %d packets\n", loaded);
        _BrunDetermineAndRunTxRxCallback(node);
        BRUN_TEST_STATISTICS& s = node->TestStatistics;
        const uint64_t start = s.PacketsSent;
        uint64_t remaining = toSend;
        for (uint64_t reload = 0; *stop != BRUN_STOP; reload++) {
            _BrunWaitBeforeRingReload(parameters, reload);
            uint32_t count = batch;
            if (_BrunIsLimit(toSend) && ring >= remaining) {
                count = (uint32_t)remaining;
            }
            if (KorTransmitPackets(handle, queue, 0, 0, 0, &count) != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunTransmitSamePacket: Quitting because of transmit failure.\n");
                status = BRUN_STATUS_TRANSMIT_FAILURE;
                break;
            }
            if (parameters->UseBrunHardwareStats) {
                (void)_BrunCountSentPacket(node, parameters);
            } else {
                s.PacketsSent += count;
            }
            remaining = start + toSend - s.PacketsSent;
            if (parameters->PacketPacingMicrosecondValue != 0) {
                KorDelayMicroseconds(parameters->PacketPacingMicrosecondValue);
            }
            _BrunDetermineAndRunTxRxCallback(node);
            if (_BrunIsLimit(toSend) && s.PacketsSent - start >= toSend) {
                break;
            }
        }
    }
    KOR_FREE(packet);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Exiting %s with status %X\n", "_BrunGenericTransmitSamePacket", status);
    return status;
}

KOR_STATUS _BrunGenericTestReceive(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, void* /*unused*/,
                                   uint32_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorStartAdapter(handle);
    (void)KorSetReceiveUnit(handle, 1);
    (void)KorSetOffloadMode(handle, (uint32_t)parameters->EnableOffloads);
    node->TestState = BRUN_STATE_RECEIVING;
    return _BrunReceive(node, parameters, payloadLength, payload, stop);
}

KOR_STATUS _BrunReceive(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, uint32_t payloadLength,
                        const uint8_t* payload, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunReceive: Quitting because no link.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    uint8_t* buffer = _BrunAllocateBuffer(BRUN_PACKET_BUFFER_SIZE);
    uint8_t* expected = parameters->VerifyReceiveData ? _BrunAllocateBuffer(BRUN_PACKET_BUFFER_SIZE) : nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    if (buffer == nullptr || (parameters->VerifyReceiveData && expected == nullptr)) {
        status = KOR_NOT_ENOUGH_SPACE;
    } else {
        const uint32_t expectedLength =
            expected != nullptr
                ? _BrunBuildTestFrame(node, parameters, BRUN_EXPECTED_DESTINATION, payloadLength, payload, expected)
                : 0;
        _BrunDetermineAndRunTxRxCallback(node);
        while (*stop != BRUN_STOP) {
            _BrunSelectTestQueue(node, parameters, 0);
            uint32_t length = BRUN_PACKET_BUFFER_SIZE;
            uint32_t word = 0;
            if (KorReceiveData(node->AdapterHandle, buffer, &length, &word) == KOR_SUCCESS) {
                const uint32_t received = length < BRUN_PACKET_BUFFER_SIZE ? length : BRUN_PACKET_BUFFER_SIZE;
                if (!_BrunCheckReceivedPacket(node, parameters, buffer, received, expected, expectedLength) &&
                    parameters->VerifyReceiveData && !parameters->ContinueAfterVerifyError) {
                    status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                    break;
                }
            }
            _BrunDetermineAndRunTxRxCallback(node);
        }
    }
    KOR_FREE(buffer);
    KOR_FREE(expected);
    return status;
}

KOR_STATUS _BrunGenericTestTransmitAndConfirm(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                              BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorStartAdapter(handle);
    (void)BrunResetStatistics(node);
    (void)KorResetLink(handle, linkSettings, nullptr);
    (void)KorSetTransmitUnit(handle, 1);
    *stop = BRUN_STOP_WAITING_FOR_LINK;
    KOR_STATUS status = KOR_SUCCESS;
    if (!BrunWaitForValidLink(node, stop, 0)) {
        *stop = BRUN_STOP;
        KorDelayMilliseconds(BRUN_SETTLE_MS);
        status = BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    } else {
        *stop = BRUN_STOP_RUNNING;
        uint8_t* packet = _BrunAllocateBuffer(BRUN_PACKET_BUFFER_SIZE);
        KorDelayMilliseconds(BRUN_SETTLE_MS);
        for (uint64_t i = 0; packet != nullptr && i < parameters->PacketsToSend && *stop != BRUN_STOP; i++) {
            (void)BrunBuildPacket(node, parameters, BRUN_BROADCAST, 0, nullptr, packet);
            for (uint32_t tries = 0; tries < 10; tries++) {
                uint32_t free = 0;
                if (KorGetTransmitResourceCount(handle, &free) == KOR_SUCCESS && free > 2) {
                    break;
                }
                KorDelayMilliseconds(2);
            }
            const KOR_STATUS sent =
                KorTransmitDataAndConfirm(handle, packet, parameters->PacketSize, BRUN_CONFIRM_WAIT_MS, nullptr);
            if (sent != KOR_SUCCESS) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm Failed code %x - %s\n", sent,
                              KorGetStatusCodeText(sent));
                status = sent;
                break;
            }
            (void)_BrunCountSentPacket(node, parameters);
            KorDelayMicroseconds(parameters->PacketPacingMicrosecondValue);
        }
        KOR_FREE(packet);
    }
    KorDelayMilliseconds(1000);
    (void)KorStopAdapter(handle);
    return status;
}

KOR_STATUS _BrunGenericTestReceiveCount(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                        BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid adapter node\n");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid adapter handle\n");
        return KOR_INVALID_PARAMETER;
    }
    if (stop == nullptr || parameters == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid event pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if (KorStartAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adapter can not be started\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    const KOR_STATUS reset = BrunResetStatistics(node);
    if (reset != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adapter statistics can not be zeroed\n");
        return reset;
    }
    if (KorResetLink(handle, linkSettings, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adapter link can not be reset\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    if (KorSetReceiveUnit(handle, 1) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adapter receive unit can not be set\n");
        return BRUN_STATUS_HW_CONFIGURATION_FAILURE;
    }
    *stop = BRUN_STOP_RUNNING;
    uint64_t received = 0;
    for (;;) {
        uint32_t waiting = 0;
        const KOR_STATUS counts = _BrunReadReceiveCounts(node, &waiting, stop);
        if (counts != KOR_SUCCESS) {
            return counts;
        }
        for (uint32_t i = 0; i < waiting; i++) {
            if (KorReceiveData(handle, nullptr, nullptr, nullptr) != KOR_SUCCESS) {
                continue;
            }
            node->TestStatistics.PacketsReceived++;
            received++;
            if (received >= parameters->PacketsToReceive) {
                *stop = BRUN_STOP;
                return KOR_SUCCESS;
            }
        }
        if (*stop == BRUN_STOP) {
            return KOR_SUCCESS;
        }
        if (waiting == 0) {
            KorDelayMicroseconds(5);
        }
    }
}

KOR_STATUS _BrunGenericTestTransmitAndReceive(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                              KOR_LINK_SETTINGS* /*linkSettings*/, const uint8_t* destination,
                                              uint32_t payloadLength, const uint8_t* payload, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    return _BrunTransmitAndReceiveSamePacket(node, parameters, destination != nullptr ? destination : BRUN_BROADCAST,
                                             payloadLength, payload, stop);
}

KOR_STATUS _BrunProbeForResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, const uint8_t* destination,
                                  uint8_t* responder, volatile uint32_t* stop) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid adapter node\n");
        return KOR_INVALID_PARAMETER;
    }
    if (stop == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid event pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if (destination == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Null MAC address pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if (parameters == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Invalid pointer to TX/RX parameters structure\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* receive = _BrunAllocateBuffer(BRUN_PACKET_BUFFER_SIZE);
    uint8_t* frame = _BrunAllocateBuffer(BRUN_PACKET_BUFFER_SIZE);
    KOR_STATUS status = BRUN_STATUS_RESPONDER_NOT_FOUND;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (receive == nullptr || frame == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Not enough memory for buffers\n");
        status = KOR_NOT_ENOUGH_SPACE;
    } else {
        node->TestState = BRUN_STATE_PROBING;
        parameters->TxPacketPacingDisabled = 1;
        const KOR_STATUS reset = BrunResetStatistics(node);
        parameters->PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        const uint32_t length =
            reset == KOR_SUCCESS ? _BrunBuildTestFrame(node, parameters, destination, 0, nullptr, frame) : 0;
        if (reset != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adapter statistics can not be zeroed\n");
            status = reset;
        } else if (length == 0) {
            status = BRUN_STATUS_PACKET_NOT_SENT;
        } else {
            _BrunDetermineAndRunTxRxCallback(node);
            bool done = *stop == BRUN_STOP;
            while (!done) {
                uint32_t options = 1;
                if (KorTransmitDataAndConfirm(handle, frame, length, KOR_DEFAULT_CONFIRM_WAIT, &options) !=
                    KOR_SUCCESS) {
                    KorDebugPrint(BRUN_DEBUG_PROGRESS, "KorTransmitDataAndConfirm failed\n");
                    *stop = BRUN_STOP;
                    status = BRUN_STATUS_TRANSMITTER_NOT_READY;
                    break;
                }
                const KOR_STATUS counted = _BrunCountSentPacket(node, parameters);
                if (counted != KOR_SUCCESS) {
                    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adapter statistics can not be updated\n");
                    *stop = BRUN_STOP;
                    status = counted;
                    break;
                }
                KorDelayMilliseconds(5);
                // The caller's periodic callback may serve the far end between probe and look.
                _BrunDetermineAndRunTxRxCallback(node);
                uint32_t waiting = 0;
                const KOR_STATUS counts = _BrunReadReceiveCounts(node, &waiting, stop);
                if (counts != KOR_SUCCESS) {
                    status = counts;
                    break;
                }
                for (uint32_t i = 0; i < waiting && !done; i++) {
                    uint32_t size = BRUN_PACKET_BUFFER_SIZE;
                    if (KorReceiveData(handle, receive, &size, nullptr) != KOR_SUCCESS) {
                        continue;
                    }
                    if (_BrunCheckPacketAddressesQueue0(node, receive, parameters) && _BrunIsDiagnosticFrame(receive)) {
                        if (responder != nullptr) {
                            memcpy(responder, receive + 6, 6);
                            status = BRUN_STATUS_RESPONDER_FOUND;
                            done = true;
                        } else {
                            node->TestStatistics.PacketsReceived++;
                        }
                    }
                }
                if (done) {
                    break;
                }
                _BrunDetermineAndRunTxRxCallback(node);
                done = (_BrunIsLimit(parameters->PacketsToSend) &&
                        node->TestStatistics.PacketsSent >= parameters->PacketsToSend) ||
                       *stop == BRUN_STOP;
            }
        }
    }
    KOR_FREE(receive);
    KOR_FREE(frame);
    return status;
}

KOR_STATUS _BrunWaitForBridgeFrame(BRUN_ADAPTER_NODE* node, uint32_t timeoutMs, uint8_t* found,
                                   volatile uint32_t* stop) {
    if (node == nullptr || found == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *stop = 0;
    *found = 0;
    uint8_t* buffer = _BrunAllocateBuffer(BRUN_BRIDGE_BUFFER);
    if (buffer == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS status = KOR_SUCCESS;
    if (KorResetAdapter(handle) != KOR_SUCCESS || KorSetReceiveUnit(handle, 1) != KOR_SUCCESS) {
        status = BRUN_STATUS_ADAPTER_NOT_READY;
    } else {
        const uint64_t limit =
            (uint64_t)(timeoutMs != 0 ? timeoutMs : BRUN_BRIDGE_DEFAULT_MS) * KorGetTimeStampsPerMillisecond();
        const uint64_t start = KorGetTimeStamp();
        while (*stop != BRUN_STOP && limit != 0 && KorGetTimeStamp() - start < limit) {
            uint32_t size = BRUN_BRIDGE_BUFFER;
            if (KorReceiveData(handle, buffer, &size, nullptr) == KOR_SUCCESS && size >= 6 &&
                memcmp(buffer, BRUN_BRIDGE_GROUP, 6) == 0) {
                *found = 1;
                break;
            }
            KorDelayMicroseconds(5);
        }
    }
    KOR_FREE(buffer);
    return status;
}

KOR_STATUS BrunWaitForBridgeFrame(BRUN_ADAPTER_NODE* node, uint32_t timeoutMs, uint8_t* found,
                                  volatile uint32_t* stop) {
    return _BrunWaitForBridgeFrame(node, timeoutMs, found, stop);
}
