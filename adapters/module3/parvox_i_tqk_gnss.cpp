// The GNSS receiver of the time-synchronisation Tqk boards, reached over I2C through the
// firmware: presence, the frame checksum, writing frames in I2C-sized pieces with the
// acknowledge, reading what the receiver has waiting, its version, the state of its RF
// blocks and configuration frames. What the receiver sends is outside input: lengths are
// checked against what was read and against the caller's buffer.
#include <cstring>

#include "parvox_i_internal.h"
#include "parvox_i_tqk_diag.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_cgu.h"
#include "shared/parvox_aci_topology.h"

namespace {

constexpr uint32_t kTraceGps = KOR_PARVOX_TRACE_ACI;

// Frames.
constexpr uint8_t kSync1 = 0xB5;
constexpr uint8_t kSync2 = 0x62;
constexpr uint32_t kHeaderBytes = 6;  // sync, class, id, length
constexpr uint32_t kChecksumBytes = 2;
constexpr uint8_t kClassMonitor = 0x0A;
constexpr uint8_t kIdVersion = 0x04;
constexpr uint8_t kIdRf = 0x38;
constexpr uint8_t kClassConfig = 0x06;
constexpr uint8_t kIdValueSet = 0x8A;
constexpr uint32_t kRfMonitorKey = 0x20910359;
constexpr uint32_t kValueSetFrameBytes = 17;
constexpr uint8_t kAckId = 0x01;
constexpr uint32_t kRfHeaderBytes = 4;
constexpr uint32_t kRfBlockCountAt = 1;
// Where a 24-byte RF block keeps what the caller gets (placeholders: the layout is the
// receiver's).
constexpr uint32_t kRfAntennaStatusAt = 2;
constexpr uint32_t kRfAntennaPowerAt = 3;
constexpr uint32_t kRfNoiseAt = 12;

// Registers and transfer sizes.
constexpr uint16_t kRegCount = 0xFD;
constexpr uint16_t kRegStream = 0xFF;
constexpr uint8_t kCountParams = 0x82;
constexpr uint32_t kReadPiece = 15;
constexpr uint32_t kWritePiece = 5;  // the register byte and four data bytes
constexpr uint8_t kExpanderAbsentBit = 0x10;

// Waits.
constexpr uint32_t kAckSearchReads = 4095;
constexpr uint32_t kAckTailBytes = 9;
constexpr uint32_t kCountTries = 255;
constexpr uint32_t kCountDelayMs = 10;
constexpr uint32_t kInfoRounds = 10;
constexpr uint32_t kInfoReadsPerRound = 2000;
constexpr uint32_t kRfReadTries = 10;
constexpr uint32_t kRfReadBuffer = 1024;

struct Gps {
    KOR_PARVOX_ADAPTER_INTERFACE* context;
    parvox_topo_addr node;
};

bool _KorTqkGpsNode(KOR_PARVOX_ADAPTER_INTERFACE* context, Gps* gps) {
    uint16_t handle = 0;
    if (parvox_find_netlist_node(&context->Hw, PARVOX_TOPO_NODE_GNSS, PARVOX_GNSS_PART_NUMBER, &handle) !=
        PARVOX_SUCCESS) {
        KorDebugPrint(kTraceGps, "ERROR: Failed to obtain GPS handle\n");
        return false;
    }
    gps->context = context;
    gps->node = {};
    gps->node.node_type = PARVOX_TOPO_NODE_GNSS;
    gps->node.handle = handle;
    return true;
}

int _KorTqkGpsRead(Gps& gps, uint16_t reg, uint8_t params, uint8_t* data) {
    return parvox_aci_read_i2c(&gps.context->Hw, &gps.node, reg, PARVOX_GNSS_RECEIVER_ADDRESS, params, data);
}

// The receiver is present: its node is in the topology and the expander says it is fitted.
KOR_STATUS _KorTqkGpsPresence(KOR_PARVOX_ADAPTER_INTERFACE* context, bool* present) {
    *present = false;
    if (!parvox_is_gps_present(&context->Hw)) {
        KorDebugPrint(kTraceGps, "GPS not found in netlist\n");
        return KOR_SUCCESS;
    }
    uint8_t pins = 0;
    if (parvox_read_gps_i2c_byte(&context->Hw, PARVOX_GNSS_EXPANDER_ADDRESS, &pins) != PARVOX_SUCCESS) {
        KorDebugPrint(kTraceGps, "ERROR: Failed to read state of SW expander pins\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    *present = (pins & kExpanderAbsentBit) == 0;
    return KOR_SUCCESS;
}

// Presence for the operations that need the receiver: 0 when it is there.
KOR_STATUS _KorTqkGpsRequire(KOR_PARVOX_ADAPTER_INTERFACE* context) {
    bool present = false;
    if (_KorTqkGpsPresence(context, &present) != KOR_SUCCESS) {
        KorDebugPrint(kTraceGps, "ERROR: Could not determine GPS presence\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    if (!present) {
        KorDebugPrint(kTraceGps, "GPS module not present\n");
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    return KOR_SUCCESS;
}

// Writes a whole frame and, when asked, waits for the receiver's acknowledge.
KOR_STATUS _KorTqkGpsWrite(KOR_PARVOX_ADAPTER_INTERFACE* context, const uint8_t* frame, uint32_t length, bool readAck) {
    Gps gps;
    if (!_KorTqkGpsNode(context, &gps)) {
        return KOR_AQ_COMMAND_FAILED;
    }
    uint32_t at = 0;
    while (at < length) {
        const uint32_t left = length - at;
        // A single byte cannot go alone (it would carry no data): the last two pieces are
        // then 4 and 2 bytes instead of 5 and 1.
        const uint32_t piece = left == kWritePiece + 1 ? kWritePiece - 1 : (left < kWritePiece ? left : kWritePiece);
        const uint8_t dataBytes = (uint8_t)(piece - 1);
        if (parvox_aci_write_i2c(&context->Hw, &gps.node, frame[at], PARVOX_GNSS_RECEIVER_ADDRESS, dataBytes,
                                 frame + at + 1) != PARVOX_SUCCESS) {
            KorDebugPrint(kTraceGps, "ERROR: Failed to write data to GPS module over I2C\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        at += piece;
    }
    if (!readAck) {
        KorDebugPrint(kTraceGps, "Skipping ACK read\n");
        return KOR_SUCCESS;
    }
    bool synced = false;
    for (uint32_t i = 0; i < kAckSearchReads && !synced; i++) {
        uint8_t byte = 0;
        if (_KorTqkGpsRead(gps, kRegStream, 1, &byte) != PARVOX_SUCCESS) {
            KorDebugPrint(kTraceGps, "ERROR: Failed to read ACK message from GPS module\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        synced = byte == kSync1;
    }
    if (synced) {
        KorDebugPrint(kTraceGps, "Detected ACK message from GPS module\n");
        uint8_t tail[kAckTailBytes] = {};
        if (_KorTqkGpsRead(gps, kRegStream, kAckTailBytes, tail) != PARVOX_SUCCESS) {
            KorDebugPrint(kTraceGps, "ERROR: Failed to read ACK message from GPS module\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        if (tail[2] == kAckId) {
            KorDebugPrint(kTraceGps, "Successfully read ACK message from GPS module\n");
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(kTraceGps, "ERROR: Failed to obtain ACK from GPS module\n");
    return KOR_IO_FAILURE;
}

KOR_STATUS _KorTqkGpsReadWaiting(KOR_PARVOX_ADAPTER_INTERFACE* context, uint8_t* buffer, uint32_t* length) {
    Gps gps;
    if (!_KorTqkGpsNode(context, &gps)) {
        return KOR_AQ_COMMAND_FAILED;
    }
    uint32_t waiting = 0;
    for (uint32_t attempt = 0; attempt < kCountTries; attempt++) {
        uint8_t count[2] = {};
        if (_KorTqkGpsRead(gps, kRegCount, kCountParams, count) != PARVOX_SUCCESS) {
            KorDebugPrint(kTraceGps, "ERROR: Failed to read data length from GPS module\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        waiting = (uint32_t)count[0] << 8 | count[1];
        if (waiting != 0 && waiting != 0xFFFF) {
            break;
        }
        if (attempt + 1 < kCountTries) {
            KorDelayMilliseconds(kCountDelayMs);
        }
    }
    if (waiting == 0xFFFF) {
        waiting = 0;  // the receiver's "nothing ready", not a byte count
    }
    const uint32_t wanted = waiting < *length ? waiting : *length;
    uint32_t got = 0;
    while (got < wanted) {
        const uint32_t piece = wanted - got < kReadPiece ? wanted - got : kReadPiece;
        if (_KorTqkGpsRead(gps, kRegStream, (uint8_t)piece, buffer + got) != PARVOX_SUCCESS) {
            KorDebugPrint(kTraceGps, "ERROR: Failed to read data from GPS module\n");
            *length = got;
            return KOR_AQ_COMMAND_FAILED;
        }
        got += piece;
    }
    *length = got;
    return KOR_SUCCESS;
}

void _KorTqkChecksumInto(uint8_t* frame, uint32_t length) {
    uint8_t a = 0, b = 0;
    (void)_KorTqkCalcUbxMessageChecksum(frame, length, &a, &b);
    frame[length - 2] = a;
    frame[length - 1] = b;
}

void _KorTqkValueSetFrame(uint8_t* frame, uint8_t value) {
    const uint8_t bytes[kValueSetFrameBytes] = {kSync1,
                                                kSync2,
                                                kClassConfig,
                                                kIdValueSet,
                                                9,
                                                0,
                                                0,     // version
                                                0x01,  // layers
                                                0,
                                                0,
                                                (uint8_t)kRfMonitorKey,
                                                (uint8_t)(kRfMonitorKey >> 8),
                                                (uint8_t)(kRfMonitorKey >> 16),
                                                (uint8_t)(kRfMonitorKey >> 24),
                                                value,
                                                0,
                                                0};
    memcpy(frame, bytes, kValueSetFrameBytes);
    _KorTqkChecksumInto(frame, kValueSetFrameBytes);
}

KOR_PARVOX_ADAPTER_INTERFACE* _KorTqkGpsContext(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(kTraceGps, "ERROR: Invalid adapter handle\n");
    }
    return context;
}

}  // namespace

KOR_STATUS _KorTqkCalcUbxMessageChecksum(const uint8_t* frame, uint32_t length, uint8_t* ckA, uint8_t* ckB) {
    if (frame == nullptr || ckA == nullptr || ckB == nullptr || length == 0) {
        KorDebugPrint(kTraceGps, "ERROR: Either UbxMessage/CrcA/CrcB is NULL or UbxMessageSize is 0\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t a = 0, b = 0;
    if (length >= 5) {
        for (uint32_t i = 2; i <= length - 3; i++) {
            a = (uint8_t)(a + frame[i]);
            b = (uint8_t)(b + a);
        }
    }
    *ckA = a;
    *ckB = b;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkParseUbxRfFrame(const uint8_t* answer, uint32_t got, uint32_t block,
                                  KOR_PARVOX_GPS_RF_BLOCK_STATE* state, uint32_t* blockCount) {
    // The frame is taken only as far as it was read: its length, block count and the block
    // asked for must all lie inside what arrived.
    const uint32_t payload = got >= kHeaderBytes ? (answer[4] | (uint32_t)answer[5] << 8) : 0;
    const bool whole = got >= kHeaderBytes && kHeaderBytes + payload <= got && payload >= kRfHeaderBytes;
    if (!whole || answer[0] != kSync1 || answer[1] != kSync2 || answer[2] != kClassMonitor || answer[3] != kIdRf) {
        KorDebugPrint(kTraceGps, "ERROR: Received invalid UBX-MON-RF message\n");
        return KOR_IO_FAILURE;
    }
    KorDebugPrint(kTraceGps, "Received valid UBX-MON-RF message\n");
    const uint8_t* body = answer + kHeaderBytes;
    const uint32_t count = body[kRfBlockCountAt];
    const uint32_t held = (payload - kRfHeaderBytes) / KOR_PARVOX_UBX_RF_BLOCK_SIZE;
    if (count > held) {
        KorDebugPrint(kTraceGps, "ERROR: Received invalid UBX-MON-RF message\n");
        return KOR_IO_FAILURE;
    }
    if (block >= count) {
        KorDebugPrint(kTraceGps, "ERROR: Invalid RF block index\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t* rf = body + kRfHeaderBytes + block * KOR_PARVOX_UBX_RF_BLOCK_SIZE;
    state->AntennaStatus = rf[kRfAntennaStatusAt];
    state->AntennaPower = rf[kRfAntennaPowerAt];
    state->NoiseLevel = (uint16_t)(rf[kRfNoiseAt] | rf[kRfNoiseAt + 1] << 8);
    if (blockCount != nullptr) {
        *blockCount = count;
    }
    KorDebugPrint(kTraceGps, "Block: %d", (int)block);
    KorDebugPrint(kTraceGps, "\tAntenna status: %d", state->AntennaStatus);
    KorDebugPrint(kTraceGps, "\tAntenna power: %d", state->AntennaPower);
    KorDebugPrint(kTraceGps, "\tNoise level: %d\n", state->NoiseLevel);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkIsGpsPresent(KOR_ADAPTER_HANDLE handle, uint8_t* present) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorTqkGpsContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (present == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        KorDebugPrint(kTraceGps, "ERROR: Could not acquire Tools ACI\n");
        return tools.Status();
    }
    bool found = false;
    const KOR_STATUS status = _KorTqkGpsPresence(context, &found);
    *present = found ? 1 : 0;
    return status;
}

KOR_STATUS _KorTqkGpsWriteData(KOR_ADAPTER_HANDLE handle, const uint8_t* frame, uint32_t length, bool readAck) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorTqkGpsContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (frame == nullptr || length < 2) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    return _KorTqkGpsWrite(context, frame, length, readAck);
}

KOR_STATUS _KorTqkGpsReadData(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorTqkGpsContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    return _KorTqkGpsReadWaiting(context, buffer, length);
}

KOR_STATUS _KorTqkGpsGetInfo(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorTqkGpsContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (*length < KOR_PARVOX_GPS_INFO_MIN) {
        KorDebugPrint(kTraceGps, "ERROR: Buffer for GPS info is too small\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    KOR_STATUS status = _KorTqkGpsRequire(context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    Gps gps;
    if (!_KorTqkGpsNode(context, &gps)) {
        return KOR_AQ_COMMAND_FAILED;
    }
    uint8_t poll[kHeaderBytes + kChecksumBytes] = {kSync1, kSync2, kClassMonitor, kIdVersion, 0, 0, 0, 0};
    _KorTqkChecksumInto(poll, sizeof(poll));
    if (_KorTqkGpsWrite(context, poll, sizeof(poll), false) != KOR_SUCCESS) {
        KorDebugPrint(kTraceGps, "ERROR: Failed to poll for GPS FW version\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    bool synced = false;
    for (uint32_t i = 0; i < kInfoRounds * kInfoReadsPerRound && !synced; i++) {
        uint8_t byte = 0;
        if (_KorTqkGpsRead(gps, kRegStream, 1, &byte) != PARVOX_SUCCESS) {
            return KOR_AQ_COMMAND_FAILED;
        }
        synced = byte == kSync1;
    }
    const uint32_t room = *length;
    *length = 0;
    if (!synced) {
        return KOR_SUCCESS;  // no frame came: nothing to give
    }
    uint8_t header[kHeaderBytes] = {kSync1};
    if (_KorTqkGpsRead(gps, kRegStream, kHeaderBytes - 1, header + 1) != PARVOX_SUCCESS) {
        return KOR_AQ_COMMAND_FAILED;
    }
    const uint32_t payload = header[4] | (uint32_t)header[5] << 8;
    // The whole frame goes to the caller, header and checksum included: it must fit.
    const uint32_t frameBytes = kHeaderBytes + payload + kChecksumBytes;
    if (header[1] != kSync2 || frameBytes > room) {
        KorDebugPrint(kTraceGps, "ERROR: Buffer for GPS info is too small\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(buffer, header, kHeaderBytes);
    for (uint32_t got = kHeaderBytes; got < frameBytes;) {
        const uint32_t piece = frameBytes - got < kReadPiece ? frameBytes - got : kReadPiece;
        if (_KorTqkGpsRead(gps, kRegStream, (uint8_t)piece, buffer + got) != PARVOX_SUCCESS) {
            return KOR_AQ_COMMAND_FAILED;
        }
        got += piece;
    }
    *length = frameBytes;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGpsGetRfBlockState(KOR_ADAPTER_HANDLE handle, uint32_t block, KOR_PARVOX_GPS_RF_BLOCK_STATE* state,
                                     uint32_t* blockCount) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorTqkGpsContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (state == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    KOR_STATUS status = _KorTqkGpsRequire(context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t* frame = static_cast<uint8_t*>(KOR_ALLOCATE(kValueSetFrameBytes));
    uint8_t* answer = static_cast<uint8_t*>(KOR_ALLOCATE(kRfReadBuffer));
    if (frame == nullptr || answer == nullptr) {
        KorDebugPrint(kTraceGps, "ERROR: Failed to allocate buffer for UBX-CFG-VALSET message\n");
        if (frame != nullptr) {
            KOR_FREE(frame);
        }
        if (answer != nullptr) {
            KOR_FREE(answer);
        }
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    _KorTqkValueSetFrame(frame, 1);
    status = _KorTqkGpsWrite(context, frame, kValueSetFrameBytes, true);
    uint32_t got = 0;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kTraceGps, "ERROR: Failed to enable GPS monitoring\n");
    } else {
        for (uint32_t attempt = 0; attempt < kRfReadTries; attempt++) {
            got = kRfReadBuffer;
            if (_KorTqkGpsReadWaiting(context, answer, &got) != KOR_SUCCESS) {
                KorDebugPrint(kTraceGps, "ERROR: Failed to read GPS monitoring message\n");
                got = 0;
                break;
            }
            if (got >= 2 && answer[0] == kSync1 && answer[1] == kSync2) {
                break;
            }
            got = 0;
        }
        _KorTqkValueSetFrame(frame, 0);
        (void)_KorTqkGpsWrite(context, frame, kValueSetFrameBytes, true);
        status = _KorTqkParseUbxRfFrame(answer, got, block, state, blockCount);
    }
    KOR_FREE(frame);
    KOR_FREE(answer);
    return status;
}

KOR_STATUS _KorTqkGpsSendConfig(KOR_ADAPTER_HANDLE handle, uint8_t messageId, const uint8_t* payload, uint16_t length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorTqkGpsContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (payload == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    KOR_STATUS status = _KorTqkGpsRequire(context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t frameBytes = kHeaderBytes + length + kChecksumBytes;
    uint8_t* frame = static_cast<uint8_t*>(KOR_ALLOCATE(frameBytes));
    if (frame == nullptr) {
        KorDebugPrint(kTraceGps, "ERROR: Failed to allocate UBX message buffer\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    frame[0] = kSync1;
    frame[1] = kSync2;
    frame[2] = kClassConfig;
    frame[3] = messageId;
    frame[4] = (uint8_t)length;
    frame[5] = (uint8_t)(length >> 8);
    memcpy(frame + kHeaderBytes, payload, length);
    _KorTqkChecksumInto(frame, frameBytes);
    KorDebugPrint(kTraceGps, "UBX message: ");
    for (uint32_t i = 0; i < frameBytes; i++) {
        KorDebugPrint(kTraceGps, "0x%02x ", frame[i]);
    }
    KorDebugPrint(kTraceGps, "\n");
    status = _KorTqkGpsWrite(context, frame, frameBytes, true);
    KorDebugPrint(kTraceGps, status == KOR_SUCCESS ? "GPS config data successfully written"
                                                   : "ERROR: Failed to write GPS config data");
    KOR_FREE(frame);
    return status;
}
