// The flow-control frames (PAUSE, priority flow control, congestion notification) and the
// small routines of the sender/responder protocol.
#include <cstring>

#include "brun_packet_internal.h"

namespace {

const uint8_t BROADCAST[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The 64 output bytes zeroed, the addresses, the type and the first word behind it written.
void _Start(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint16_t type, uint16_t word, uint8_t* frame) {
    memset(frame, 0, 64);
    memcpy(frame, destination != nullptr ? destination : BROADCAST, 6);
    if (node != nullptr) {
        memcpy(frame + 6, node->MacAddress, 6);
    }
    BrunSetBe16(frame + 12, type);
    BrunSetBe16(frame + 14, word);
}

}  // namespace

uint32_t _BrunBuildPauseFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, const uint16_t* pauseTime,
                              uint8_t* frame) {
    if (frame == nullptr) {
        return 0;
    }
    _Start(node, destination, 0x8808, 0x0001, frame);
    BrunSetBe16(frame + 16, pauseTime != nullptr ? *pauseTime : 0);
    return BRUN_FLOW_CONTROL_FRAME_LENGTH;
}

uint32_t _BrunBuildPfcFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, const uint16_t* values,
                            uint8_t* frame) {
    if (frame == nullptr) {
        return 0;
    }
    _Start(node, destination, 0x8808, 0x0101, frame);
    if (values != nullptr) {
        BrunSetBe16(frame + 16, values[0]);
        for (uint32_t i = 0; i < 8; i++) {
            BrunSetBe16(frame + 18 + 2 * i, values[1 + i]);
        }
    }
    return BRUN_FLOW_CONTROL_FRAME_LENGTH;
}

uint32_t _BrunBuildBcnFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint8_t* frame) {
    if (frame == nullptr) {
        return 0;
    }
    _Start(node, destination, 0x8100, 0x0000, frame);
    BrunSetBe16(frame + 16, 0x8886);
    BrunSetBe16(frame + 32, 0x8886);
    return BRUN_FLOW_CONTROL_FRAME_LENGTH;
}

uint32_t _BrunBuildFlowControlFrame(BRUN_ADAPTER_NODE* node, const uint8_t* destination, uint32_t type,
                                    const uint16_t* values, uint8_t* frame) {
    switch (type) {
    case BRUN_FLOW_CONTROL_PAUSE: return _BrunBuildPauseFrame(node, destination, values, frame);
    case BRUN_FLOW_CONTROL_PFC: return _BrunBuildPfcFrame(node, destination, values, frame);
    case BRUN_FLOW_CONTROL_BCN: return _BrunBuildBcnFrame(node, destination, frame);
    default: return _BrunBuildPauseFrame(node, destination, nullptr, frame);
    }
}

uint32_t _BrunGetCommandPacketCode(const uint8_t* frame, uint32_t length) {
    const uint32_t signature = (uint32_t)strlen(BRUN_COMMAND_PACKET_SIGNATURE);
    if (frame == nullptr || length < 14 + signature + 4 ||
        memcmp(frame + 14, BRUN_COMMAND_PACKET_SIGNATURE, signature) != 0) {
        return 0;
    }
    return BrunGet32(frame + 14 + signature);
}

KOR_STATUS _BrunCopyMacAddress(const uint8_t* source, uint8_t* destination) {
    if (source != nullptr && destination != nullptr) {
        memcpy(destination, source, 6);
    }
    return 0;
}
