// The responder side of the sender/responder pair: the in-band command packet, the responder
// loop that echoes ordinary packets and executes the commands of its peer, and the responder
// that only keeps the PHY's line loopback on.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint8_t BRUN_COMMAND_SIGNATURE[12] = {'B', 'R', 'U', 'N', ' ', 'C', 'O', 'M', 'M', 'A', 'N', 'D'};
constexpr uint32_t BRUN_COMMAND_LENGTH_OFFSET = 12;
constexpr uint32_t BRUN_COMMAND_SIGNATURE_OFFSET = 14;
constexpr uint32_t BRUN_DEBUG_COMMAND = 32;
constexpr uint32_t BRUN_RESPONDER_OFFLOAD = 0x4000;  // the offload a responder may run with
constexpr uint32_t BRUN_LINE_LOOPBACK_POLL_MS = 250;
// An idle responder waits this long before it looks at its receive queue again.
constexpr uint32_t BRUN_RESPONDER_IDLE_US = 100;
constexpr uint32_t BRUN_IEEE_STATISTICS_ROOM = 512;
// Bytes of the receive descriptor that make up the fabric tag.
constexpr uint32_t BRUN_FABRIC_WORD_A = 14;
constexpr uint32_t BRUN_FABRIC_WORD_B = 16;
constexpr uint32_t BRUN_RECEIVE_DESCRIPTOR_SIZE = 32;

// Whether the command comes from the responder's peer. The first probe the responder answers
// names its peer when the parameters do not.
bool _BrunIsFromPeer(const BRUN_RESPONDER* r, const uint8_t* frame) {
    return r->PeerKnown && memcmp(frame + 6, r->Peer, 6) == 0;
}

void _BrunLearnPeer(BRUN_RESPONDER* r, const uint8_t* frame) {
    if (!r->PeerKnown && _BrunIsDiagnosticFrame(frame)) {
        memcpy(r->Peer, frame + 6, 6);
        r->PeerKnown = 1;
    }
}

// Executes a command; true when the frame is consumed (not echoed).
bool _BrunExecuteCommand(BRUN_RESPONDER* r, uint32_t command, const uint8_t* frame) {
    BRUN_ADAPTER_NODE* node = r->Node;
    const bool actsOnResponder = command == BRUN_COMMAND_RESET_ADAPTER || command == BRUN_COMMAND_STOP ||
                                 command == BRUN_COMMAND_CLEAR_STATISTICS ||
                                 command == BRUN_COMMAND_GET_IEEE_STATISTICS;
    if (actsOnResponder && !_BrunIsFromPeer(r, frame)) {
        KorDebugPrint(BRUN_DEBUG_FAILURE,
                      "Responder ignored command 0x%x from %02X-%02X-%02X-%02X-%02X-%02X: not its peer\n", command,
                      frame[6], frame[7], frame[8], frame[9], frame[10], frame[11]);
        r->IgnoredCommands++;
        return true;
    }
    switch (command) {
    case BRUN_COMMAND_NONE: return false;
    case BRUN_COMMAND_RESET_ADAPTER:
        KorDebugPrint(BRUN_DEBUG_COMMAND, "Responder received reset adapter command\n");
        (void)KorResetAdapter(node->AdapterHandle);
        return true;
    case BRUN_COMMAND_STOP:
        KorDebugPrint(BRUN_DEBUG_COMMAND, "Responder received stop command\n");
        *r->Stop = BRUN_STOP;
        return true;
    case BRUN_COMMAND_CLEAR_STATISTICS:
        KorDebugPrint(BRUN_DEBUG_COMMAND, "Responder received clear stats command\n");
        (void)BrunResetStatistics(node);
        return true;
    case BRUN_COMMAND_GET_IEEE_STATISTICS: {
        KorDebugPrint(BRUN_DEBUG_COMMAND, "Responder received get IEEE stats command\n");
        uint64_t record[BRUN_IEEE_STATISTICS_ROOM / sizeof(uint64_t)] = {};
        (void)BrunGetIeeeStatistics(node, record);
        record[0]--;
        (void)_BrunSendCommandPacket(node, frame + 6, BRUN_COMMAND_GET_IEEE_STATISTICS, record,
                                     BRUN_IEEE_STATISTICS_REPLY_SIZE);
        return true;
    }
    default: KorDebugPrint(BRUN_DEBUG_COMMAND, "Responder received unhandled command 0x%x\n", command); return false;
    }
}

void _BrunEcho(BRUN_RESPONDER* r, uint8_t* frame, uint32_t length, const uint8_t* descriptor) {
    BRUN_ADAPTER_NODE* node = r->Node;
    BRUN_TXRX_PARAMETERS* p = r->Parameters;
    if (!p->SmartEchoDisabled) {
        memmove(frame, frame + 6, 6);
        memcpy(frame + 6, node->MacAddress, 6);
    }
    node->TestStatistics.PacketsReceived++;
    uint8_t* out = frame;
    if (p->AddFabricTag) {
        out = frame - BRUN_FABRIC_TAG_SIZE;
        memset(out, 0, BRUN_FABRIC_TAG_SIZE);
        out[2] = descriptor[BRUN_FABRIC_WORD_A + 1];
        out[3] = descriptor[BRUN_FABRIC_WORD_A];
        out[4] = descriptor[BRUN_FABRIC_WORD_B + 1];
        out[5] = descriptor[BRUN_FABRIC_WORD_B];
        length += BRUN_FABRIC_TAG_SIZE;
    }
    KorSetDiagnosticsByte(node->AdapterHandle, p->AddFabricTag ? 1 : 0);
    const uint32_t options = 1;
    const uint32_t queue = KorGetCurrentTxQueue(node->AdapterHandle);
    const KOR_STATUS sent = _BrunSendOnePacket(node, p, queue, out, length, &options);
    if (sent != KOR_SUCCESS) {
        node->TestStatistics.TransmitErrors++;
        KorDebugPrint(BRUN_DEBUG_FAILURE, "KorTransmitDataAndConfirm on queue %d failed code %08x, %s\n", queue, sent,
                      KorGetStatusCodeText(sent));
    } else {
        r->Echoed++;
    }
}

}  // namespace

KOR_STATUS _BrunSendCommandPacket(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t command,
                                  const void* data, uint32_t size) {
    auto* packet = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_COMMAND_PACKET_SIZE));
    if (packet == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memset(packet, 0, BRUN_COMMAND_PACKET_SIZE);
    memcpy(packet, destination, 6);
    memcpy(packet + 6, node->MacAddress, 6);
    packet[BRUN_COMMAND_LENGTH_OFFSET] = (uint8_t)BRUN_COMMAND_PACKET_SIZE;
    memcpy(packet + BRUN_COMMAND_SIGNATURE_OFFSET, BRUN_COMMAND_SIGNATURE, sizeof(BRUN_COMMAND_SIGNATURE));
    for (uint32_t i = 0; i < 4; i++) {
        packet[BRUN_COMMAND_CODE_OFFSET + i] = (uint8_t)(command >> (8 * i));
    }
    if (data != nullptr) {
        KorDebugPrint(BRUN_DEBUG_COMMAND, "Data not null. Copying %d bytes\n", size);
        memcpy(packet + BRUN_COMMAND_DATA_OFFSET, data, size < BRUN_COMMAND_DATA_SIZE ? size : BRUN_COMMAND_DATA_SIZE);
    }
    const KOR_STATUS status = KorTransmitDataAndConfirmOnQueue(node->AdapterHandle, 0, packet, BRUN_COMMAND_PACKET_SIZE,
                                                               KOR_DEFAULT_CONFIRM_WAIT, nullptr);
    KOR_FREE(packet);
    return status;
}

KOR_STATUS BrunSendCommandPacket(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t command,
                                 const void* data, uint32_t size) {
    if (node == nullptr || destination == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _BrunSendCommandPacket(node, destination, command, data, size);
}

KOR_STATUS _BrunResponderStart(BRUN_RESPONDER* r, BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                               volatile uint32_t* stop) {
    if (r == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memset(r, 0, sizeof(*r));
    r->Buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_RESPONDER_BUFFER_SIZE));
    if (node == nullptr || parameters == nullptr || stop == nullptr || r->Buffer == nullptr) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "ERROR: Invalid parameters\n");
        KOR_FREE(r->Buffer);
        r->Buffer = nullptr;
        return KOR_INVALID_PARAMETER;
    }
    r->Node = node;
    r->Parameters = parameters;
    r->Stop = stop;
    if (parameters->RestrictToExpectedSource) {
        memcpy(r->Peer, parameters->ExpectedSourceAddress, 6);
        r->PeerKnown = 1;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)BrunResetStatistics(node);
    _BrunDetermineAndRunTxRxCallback(node);
    if (parameters->DropBadPackets) {
        (void)KorSetStoreBadPackets(handle, 0);
    }
    if ((parameters->EnableOffloads & BRUN_RESPONDER_OFFLOAD) != 0 &&
        KorIsOffloadSupported(handle, BRUN_RESPONDER_OFFLOAD, nullptr)) {
        (void)KorSetTxDescriptorType(handle, 1);
        (void)KorSetRxDescriptorType(handle, 1);
        (void)KorSetOffloadMode(handle, BRUN_RESPONDER_OFFLOAD);
    }
    if (*stop == BRUN_STOP) {
        (void)_BrunResponderFinish(r);
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunResponderServe(BRUN_RESPONDER* r) {
    BRUN_ADAPTER_NODE* node = r->Node;
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (KorHasLinkChanged(handle)) {
        KorDebugPrint(BRUN_DEBUG_LINK, "Link changed interrupt - querying\n");
        (void)KorGetLinkState(handle, reinterpret_cast<uint32_t*>(node->LinkState));
    }
    uint32_t pending = 0;
    uint32_t allocated = 0;
    if (KorGetReceiveResourceCount(handle, &pending) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "ERROR: Failed to get receive resource count\n");
        return BRUN_STATUS_TRANSMIT_FAILURE;
    }
    if (KorGetRxResourceAllocationAmount(handle, &allocated) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "ERROR: Failed to get receive resource allocation amount\n");
        return BRUN_STATUS_TRANSMIT_FAILURE;
    }
    if (pending > allocated) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "ERROR: Incorrect number of recieve resources to process\n");
        return BRUN_STATUS_TRANSMIT_FAILURE;
    }
    const uint32_t room = BRUN_RESPONDER_BUFFER_SIZE - BRUN_FABRIC_TAG_SIZE;
    for (uint32_t i = 0; i < pending; i++) {
        // The frame sits behind room for a fabric tag, so the tag can be put in front of it.
        uint8_t* frame = r->Buffer + BRUN_FABRIC_TAG_SIZE;
        uint32_t length = room;
        uint8_t descriptor[BRUN_RECEIVE_DESCRIPTOR_SIZE] = {};
        if (KorReceiveDataAndDescriptor(handle, frame, &length, descriptor, nullptr) != KOR_SUCCESS) {
            node->TestStatistics.ReceiveErrors++;
            continue;
        }
        const KOR_LINK_STATE* link = reinterpret_cast<const KOR_LINK_STATE*>(node->LinkState);
        if (!link->LinkUp) {
            KorDebugPrint(BRUN_DEBUG_LINK, "Link changed rx packet - querying\n");
            (void)KorGetLinkState(handle, reinterpret_cast<uint32_t*>(node->LinkState));
        }
        if (length > room) {
            length = room;
        }
        _BrunLearnPeer(r, frame);
        const uint32_t command = _BrunGetCommandPacketCode(frame, length);
        if (!_BrunExecuteCommand(r, command, frame)) {
            _BrunEcho(r, frame, length, descriptor);
        }
    }
    if (pending == 0) {
        KorDelayMicroseconds(BRUN_RESPONDER_IDLE_US);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunResponderFinish(BRUN_RESPONDER* r) {
    if (r == nullptr || r->Node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _BrunDetermineSenderResults(r->Node);
    (void)KorSetOffloadMode(r->Node->AdapterHandle, 0);
    KOR_FREE(r->Buffer);
    r->Buffer = nullptr;
    return status;
}

KOR_STATUS _BrunResponderLoop(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, volatile uint32_t* stop) {
    BRUN_RESPONDER responder;
    if (_BrunResponderStart(&responder, node, parameters, stop) != KOR_SUCCESS) {
        return KOR_INVALID_PARAMETER;
    }
    while (*stop != BRUN_STOP) {
        const KOR_STATUS served = _BrunResponderServe(&responder);
        if (served != KOR_SUCCESS) {
            KOR_FREE(responder.Buffer);
            (void)KorSetOffloadMode(node->AdapterHandle, 0);
            return served;
        }
        _BrunDetermineAndRunTxRxCallback(node);
    }
    return _BrunResponderFinish(&responder);
}

KOR_STATUS _BrunGenericTestResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                     KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_BrunStartAdapterForTest(node, parameters, linkSettings, 1);
    const KOR_STATUS status = _BrunResponderLoop(node, parameters, stop);
    (void)KorStopAdapter(node->AdapterHandle);
    return status;
}

KOR_STATUS _BrunLineLoopbackResponder(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings,
                                      volatile uint32_t* stop) {
    if (node == nullptr || stop == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _BrunStartAdapterForTest(node, nullptr, linkSettings, 1);
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    _BrunDetermineAndRunTxRxCallback(node);
    while (*stop != BRUN_STOP) {
        if (KorHasLinkChanged(handle)) {
            KorDebugPrint(BRUN_DEBUG_LINK, "Link changed interrupt - querying\n");
            (void)KorGetLinkState(handle, reinterpret_cast<uint32_t*>(node->LinkState));
            status = KorSetLineLoopback(handle, true);
            if (status == KOR_NOT_IMPLEMENTED) {
                break;
            }
        }
        KorDelayMilliseconds(BRUN_LINE_LOOPBACK_POLL_MS);
        _BrunDetermineAndRunTxRxCallback(node);
    }
    (void)KorSetLineLoopback(handle, false);
    (void)KorStopAdapter(handle);
    return status;
}
