// The payload echo test: frames whose payload counts up from byte 14 go to the broadcast
// address, and each one that comes back must carry that count over the length its own header
// gives. The far end (a loopback or a peer that echoes) hands them back unchanged.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint64_t BRUN_ECHO_FORMAT = 0xFF010000;  // payload-only frame, counting payload
constexpr uint32_t BRUN_ECHO_HEADER_LENGTH = 14;   // the payload starts after the length field
constexpr uint32_t BRUN_ECHO_LENGTH_OFFSET = 12;   // big-endian payload length
constexpr uint32_t BRUN_ECHO_BYTES_PER_LINE = 8;
constexpr uint8_t BRUN_BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint32_t BRUN_ECHO_TX_OPTIONS = 1;

// The received payload, eight bytes a line.
void _BrunLogEchoedPayload(const uint8_t* frame, uint32_t length) {
    for (uint32_t i = 0; i < length; i++) {
        if (i % BRUN_ECHO_BYTES_PER_LINE == 0) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n    ");
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "%02X ", frame[BRUN_ECHO_HEADER_LENGTH + i]);
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "\n-- END OF RX PACKET DATA---\n");
}

// The frame length its header claims: the payload length plus the header (0 for a frame too
// short to carry one).
uint32_t _BrunEchoedFrameLength(const uint8_t* frame, uint32_t received) {
    if (received < BRUN_ECHO_HEADER_LENGTH) {
        return 0;
    }
    const uint32_t payload =
        ((uint32_t)frame[BRUN_ECHO_LENGTH_OFFSET] << 8) | (uint32_t)frame[BRUN_ECHO_LENGTH_OFFSET + 1];
    return payload + BRUN_ECHO_HEADER_LENGTH;
}

// Every attempt counts towards a packet limit, so that a transmitter that refuses every frame
// ends a limited run too.
bool _BrunEchoLimitReached(const BRUN_TXRX_PARAMETERS* parameters, uint64_t attempts) {
    const uint64_t limit = parameters->PacketsToSend;
    return limit != 0 && limit != BRUN_NO_PACKET_LIMIT && attempts >= limit;
}

}  // namespace

KOR_STATUS _BrunGenericTestPayloadEcho(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, void* destination,
                                       volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (KorStartAdapter(handle) != KOR_SUCCESS) {
        return KOR_INVALID_PARAMETER;
    }
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
    if (!_BrunPollForValidLinkState(node, stop, 0, parameters->IgnoreLinkStatus)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestPayloadEcho: Quitting because no link.\n");
        return BRUN_STATUS_ADAPTER_HAS_NO_LINK;
    }
    uint8_t* packet = (uint8_t*)KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE);
    uint8_t* received = (uint8_t*)KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE);
    uint8_t* reference = (uint8_t*)KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE);
    if (packet == nullptr || received == nullptr || reference == nullptr) {
        KOR_FREE(packet);
        KOR_FREE(received);
        KOR_FREE(reference);
        return KOR_NOT_ENOUGH_SPACE;
    }
    parameters->GenerateRandomPacketSize = 1;
    parameters->PacketFormat = BRUN_ECHO_FORMAT;
    uint8_t broadcast[6];
    memcpy(broadcast, BRUN_BROADCAST, sizeof(broadcast));
    uint8_t* target = destination != nullptr ? static_cast<uint8_t*>(destination) : broadcast;
    memcpy(target, BRUN_BROADCAST, sizeof(BRUN_BROADCAST));
    memset(reference, 0, BRUN_PACKET_BUFFER_SIZE);
    for (uint32_t i = 0; i + BRUN_ECHO_HEADER_LENGTH < BRUN_PACKET_BUFFER_SIZE; i++) {
        reference[BRUN_ECHO_HEADER_LENGTH + i] = (uint8_t)i;
    }
    _BrunDetermineAndRunTxRxCallback(node);
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    // A pass whose frame failed to go out or never came back fails the run at its end, whatever
    // came later; a frame that comes back changed ends it at once.
    KOR_STATUS failure = KOR_SUCCESS;
    KOR_STATUS status = KOR_SUCCESS;
    for (uint64_t attempts = 0; *stop != BRUN_STOP && !_BrunEchoLimitReached(parameters, attempts); attempts++) {
        memset(received, 0, BRUN_PACKET_BUFFER_SIZE);
        const uint32_t length = _BrunBuildTestFrame(node, parameters, target, 0, nullptr, packet);
        _BrunSelectTestQueue(node, parameters, 1);
        const uint32_t txQueue = KorGetCurrentTxQueue(handle);
        KOR_STATUS pass = _BrunSendOnePacket(node, parameters, txQueue, packet, length, &BRUN_ECHO_TX_OPTIONS);
        if (pass != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", txQueue,
                          pass, KorGetStatusCodeText(pass));
        } else {
            _BrunSelectTestQueue(node, parameters, 0);
            const uint32_t rxQueue = KorGetCurrentRxQueue(handle);
            uint32_t size = BRUN_PACKET_BUFFER_SIZE;
            uint32_t receiveStatus = 0;
            if (_BrunPollForReceiveResources(node, rxQueue, BRUN_RECEIVE_POLL_MS) == 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "_BrunGenericTestPayloadEcho: no frame came back\n");
                pass = BRUN_STATUS_PACKET_NOT_RECEIVED;
            } else if ((pass = KorReceiveDataOnQueue(handle, rxQueue, received, &size, &receiveStatus)) ==
                       KOR_SUCCESS) {
                node->TestStatistics.PacketsReceived++;
                // The echo must claim the length that went out and carry it; its payload is then
                // compared over that length. A frame whose header claims more than arrived is
                // logged over what arrived only.
                const uint32_t claimed = _BrunEchoedFrameLength(received, size);
                const uint32_t logged = claimed < size ? claimed : size;
                if (claimed != length || size < length ||
                    !_BrunValidatePacketData(node, reference, BRUN_PACKET_BUFFER_SIZE, received, length, 100)) {
                    KorDebugPrint(BRUN_DEBUG_ERROR, "Echoed frame claims %u bytes, carries %u, %u sent\n", claimed,
                                  size, length);
                    _BrunLogEchoedPayload(received,
                                          logged > BRUN_ECHO_HEADER_LENGTH ? logged - BRUN_ECHO_HEADER_LENGTH : 0);
                    if (claimed != length || size < length) {
                        node->TestStatistics.DataVerifyErrors++;
                    }
                    status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                    break;
                }
            }
        }
        if (failure == KOR_SUCCESS) {
            failure = pass;
        }
        _BrunDetermineAndRunTxRxCallback(node);
    }
    KOR_FREE(packet);
    KOR_FREE(received);
    KOR_FREE(reference);
    return status != KOR_SUCCESS ? status : failure;
}
