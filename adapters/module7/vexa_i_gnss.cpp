// The GNSS receiver of the board, reached over I2C through the firmware: UBX frames out in
// writes of a register byte and up to four data bytes, its output read back from the data
// stream with the count of waiting bytes, and the operations built on them.
#include <cstring>

#include "kor_os.h"
#include "shared/vexa_alternate.h"
#include "shared/vexa_gnss_ubx.h"
#include "vexa_i_clock_unit.h"
#include "vexa_i_gnss.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

constexpr uint8_t kTopoContext = 0x50;
constexpr uint8_t kTopoIndex = 2;
constexpr uint16_t kBusAddress = 0x42;
constexpr uint16_t kRegCount = 0xFD;
constexpr uint16_t kRegData = 0xFF;
constexpr uint8_t kCountParams = 0x82;  // two bytes
constexpr uint32_t kWriteGroup = 5;     // a register byte and four data bytes
constexpr uint32_t kReadPiece = 15;
constexpr uint32_t kAckSearchReads = 4095;
constexpr uint32_t kAckTail = 9;
constexpr uint32_t kCountPolls = 255;
constexpr uint32_t kCountPollDelayMs = 10;
constexpr uint32_t kInfoRounds = 10;
constexpr uint32_t kInfoSyncReads = 2000;
constexpr uint32_t kRfReads = 10;
constexpr uint32_t kMonitorKey = 0x20910359;
constexpr uint32_t kValsetLength = 17;

vexa_i2c_topo_addr _KorVexaGnssAddress() {
    vexa_i2c_topo_addr topo = {};
    topo.node_type_ctx = kTopoContext;
    topo.node_index = kTopoIndex;
    return topo;
}

int _KorVexaGnssWrite(KOR_VEXA_ADAPTER_INTERFACE* context, const uint8_t* bytes, uint32_t count) {
    const vexa_i2c_topo_addr topo = _KorVexaGnssAddress();
    return vexa_aq_write_i2c(&context->Hw, &topo, kBusAddress, bytes[0], (uint8_t)(count - 1), bytes + 1);
}

int _KorVexaGnssRead(KOR_VEXA_ADAPTER_INTERFACE* context, uint16_t reg, uint8_t params, uint8_t* out) {
    const vexa_i2c_topo_addr topo = _KorVexaGnssAddress();
    return vexa_aq_read_i2c(&context->Hw, &topo, kBusAddress, reg, params, out);
}

// Reads `count` bytes of the data stream in pieces; false on a failed piece.
bool _KorVexaGnssReadStream(KOR_VEXA_ADAPTER_INTERFACE* context, uint8_t* out, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
        const uint32_t piece = count - done < kReadPiece ? count - done : kReadPiece;
        if (_KorVexaGnssRead(context, kRegData, (uint8_t)piece, out + done) != VEXA_SUCCESS) {
            return false;
        }
        done += piece;
    }
    return true;
}

KOR_STATUS _KorVexaGnssPresence(KOR_ADAPTER_HANDLE handle) {
    bool present = false;
    if (_KorVexaIsGpsPresent(handle, &present) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Could not determine GPS presence\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    if (!present) {
        KorDebugPrint(kError, "GPS module not present\n");
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    return KOR_SUCCESS;
}

// Waits for a frame's sync byte and reads the frame into `frame` (room bytes); its length, or 0.
uint32_t _KorVexaGnssReadFrame(KOR_VEXA_ADAPTER_INTERFACE* context, uint8_t* frame, uint32_t room) {
    for (uint32_t round = 0; round < kInfoRounds; ++round) {
        uint8_t byte = 0;
        bool synced = false;
        for (uint32_t i = 0; i < kInfoSyncReads && !synced; ++i) {
            synced = _KorVexaGnssRead(context, kRegData, 1, &byte) == VEXA_SUCCESS && byte == VEXA_UBX_SYNC1;
        }
        if (!synced) {
            continue;
        }
        frame[0] = byte;
        if (!_KorVexaGnssReadStream(context, frame + 1, VEXA_UBX_HEADER - 1)) {
            continue;
        }
        const uint32_t whole = ((uint32_t)frame[4] | (uint32_t)frame[5] << 8) + VEXA_UBX_OVERHEAD;
        if (whole > room) {
            return whole;  // the caller sees it does not fit
        }
        if (!_KorVexaGnssReadStream(context, frame + VEXA_UBX_HEADER, whole - VEXA_UBX_HEADER)) {
            continue;
        }
        uint32_t start = 0, length = 0;
        if (vexa_ubx_find_frame(frame, whole, &start, &length) && start == 0) {
            return whole;
        }
    }
    return 0;
}

// A frame of class 0x06 (configuration): header, payload, checksum.
KOR_STATUS _KorVexaUbxFrame(uint8_t id, const uint8_t* payload, uint16_t length, uint8_t* frame) {
    frame[0] = VEXA_UBX_SYNC1;
    frame[1] = VEXA_UBX_SYNC2;
    frame[2] = VEXA_UBX_CLASS_CFG;
    frame[3] = id;
    frame[4] = (uint8_t)length;
    frame[5] = (uint8_t)(length >> 8);
    memcpy(frame + VEXA_UBX_HEADER, payload, length);
    const uint32_t whole = (uint32_t)length + VEXA_UBX_OVERHEAD;
    if (_KorVexaCalcUbxMessageChecksum(frame, whole, &frame[whole - 2], &frame[whole - 1]) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to calculate UBX message checksum\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaCalcUbxMessageChecksum(const uint8_t* message, uint32_t size, uint8_t* ckA, uint8_t* ckB) {
    if (!vexa_ubx_checksum(message, size, ckA, ckB)) {
        KorDebugPrint(kError, "ERROR: Either UbxMessage/CrcA/CrcB is NULL or UbxMessageSize is 0\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGpsWriteData(KOR_ADAPTER_HANDLE handle, const uint8_t* message, uint32_t length, bool waitAck) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (message == nullptr || length < 2) {
        KorDebugPrint(kError, "ERROR: Data is NULL or DataSize is to small\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Could not acquire Tools Q\n");
        return status;
    }
    // Groups of five; a lone last byte borrows one from the group before it.
    const uint32_t rest = length % kWriteGroup;
    uint32_t groups = length / kWriteGroup;
    const bool split = rest == 1 && length > 4;
    if (split) {
        --groups;
    }
    uint32_t at = 0;
    for (uint32_t g = 0; g < groups && status == KOR_SUCCESS; ++g, at += kWriteGroup) {
        status =
            _KorVexaGnssWrite(context, message + at, kWriteGroup) == VEXA_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
    }
    if (status == KOR_SUCCESS && split) {
        status = _KorVexaGnssWrite(context, message + at, 4) == VEXA_SUCCESS &&
                         _KorVexaGnssWrite(context, message + at + 4, 2) == VEXA_SUCCESS
                     ? KOR_SUCCESS
                     : KOR_AQ_COMMAND_FAILED;
    } else if (status == KOR_SUCCESS && rest > 1) {
        status = _KorVexaGnssWrite(context, message + at, rest) == VEXA_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to write data to GPS module over I2C\n");
    } else if (!waitAck) {
        KorDebugPrint(kTrace, "Skipping ACK read\n");
    } else {
        uint8_t byte = 0;
        bool found = false;
        for (uint32_t i = 0; i < kAckSearchReads && !found && status == KOR_SUCCESS; ++i) {
            if (_KorVexaGnssRead(context, kRegData, 1, &byte) != VEXA_SUCCESS) {
                status = KOR_AQ_COMMAND_FAILED;
            }
            found = byte == VEXA_UBX_SYNC1;
        }
        uint8_t tail[kAckTail] = {};
        if (found) {
            KorDebugPrint(kTrace, "Detected ACK message from GPS module\n");
            if (_KorVexaGnssRead(context, kRegData, kAckTail, tail) != VEXA_SUCCESS) {
                status = KOR_AQ_COMMAND_FAILED;
            }
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to read ACK message from GPS module\n");
        } else if (found && tail[1] == VEXA_UBX_CLASS_ACK && tail[2] == VEXA_UBX_ID_ACK) {
            KorDebugPrint(kTrace, "Successfully read ACK message from GPS module\n");
        } else {
            KorDebugPrint(kError, "ERROR: Failed to obtain ACK from GPS module\n");
            status = KOR_IO_FAILURE;
        }
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaGpsReadData(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        KorDebugPrint(kError, "ERROR: Either Data is NULL or DataSize is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The count of waiting bytes; 0 and 0xFFFF mean none, and none is read then.
    uint32_t count = 0;
    for (uint32_t poll = 0; poll < kCountPolls; ++poll) {
        uint8_t raw[2] = {};
        if (_KorVexaGnssRead(context, kRegCount, kCountParams, raw) != VEXA_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to read data length from GPS module\n");
            status = KOR_AQ_COMMAND_FAILED;
            break;
        }
        const uint32_t value = (uint32_t)raw[0] << 8 | raw[1];
        if (value != 0 && value != 0xFFFF) {
            count = value;
            break;
        }
        KorDelayMilliseconds(kCountPollDelayMs);
    }
    const uint32_t room = *length;
    uint32_t done = 0;
    while (status == KOR_SUCCESS && done < count && done < room) {
        uint32_t piece = count - done < room - done ? count - done : room - done;
        piece = piece < kReadPiece ? piece : kReadPiece;
        if (_KorVexaGnssRead(context, kRegData, (uint8_t)piece, buffer + done) != VEXA_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to read data from GPS module\n");
            status = KOR_AQ_COMMAND_FAILED;
            break;
        }
        done += piece;
    }
    *length = done;
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaGpsGetInfo(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || size == nullptr) {
        KorDebugPrint(kError, "ERROR: GpsInfo or GpsInfoSize is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    if (*size < KOR_VEXA_GPS_INFO_MIN) {
        KorDebugPrint(kError, "ERROR: GpsInfoSize is too small\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaGnssPresence(handle);
    uint8_t poll[VEXA_UBX_OVERHEAD] = {VEXA_UBX_SYNC1, VEXA_UBX_SYNC2, VEXA_UBX_CLASS_MON, VEXA_UBX_ID_VER, 0, 0, 0, 0};
    if (status == KOR_SUCCESS &&
        _KorVexaCalcUbxMessageChecksum(poll, sizeof(poll), &poll[6], &poll[7]) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to calculate UBX message checksum\n");
        status = KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS && _KorVexaGpsWriteData(handle, poll, sizeof(poll), false) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to poll for GPS FW version\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    if (status == KOR_SUCCESS) {
        // The whole frame goes to the caller: it is read into the caller's buffer, which the
        // frame must fit.
        const uint32_t whole = _KorVexaGnssReadFrame(context, buffer, *size);
        if (whole > *size) {
            KorDebugPrint(kError, "ERROR: GpsInfo buffer is too small\n");
            status = KOR_NOT_ENOUGH_SPACE;
        } else {
            *size = whole;
        }
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}

KOR_STATUS _KorVexaGpsGetRfBlockState(KOR_ADAPTER_HANDLE handle, uint32_t block, KOR_VEXA_GPS_RF_BLOCK_STATE* state,
                                      uint32_t* blockCount) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (state == nullptr) {
        KorDebugPrint(kError, "ERROR: BlockState is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaGnssPresence(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t* message = static_cast<uint8_t*>(KOR_ALLOCATE(kValsetLength));
    uint8_t* output = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_VEXA_GPS_READ_MAX));
    if (message == nullptr || output == nullptr) {
        KorDebugPrint(kError, "ERROR: Failed to allocate buffer for UBX-CFG-VALSET message\n");
        KOR_FREE(message);
        KOR_FREE(output);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    uint8_t payload[kValsetLength - VEXA_UBX_OVERHEAD] = {0, 1, 0, 0, 0, 0, 0, 0, 1};
    vexa_put_le32(payload + 4, kMonitorKey);
    status = _KorVexaUbxFrame(VEXA_UBX_ID_VALSET, payload, sizeof(payload), message);
    if (status == KOR_SUCCESS && _KorVexaGpsWriteData(handle, message, kValsetLength, true) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to enable GPS monitoring\n");
        status = KOR_IO_FAILURE;
    }
    uint32_t got = 0;
    uint32_t start = 0, whole = 0;
    for (uint32_t i = 0; status == KOR_SUCCESS && i < kRfReads; ++i) {
        uint32_t length = KOR_VEXA_GPS_READ_MAX - got;  // every read may fill what is left
        if (_KorVexaGpsReadData(handle, output + got, &length) != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to read GPS monitoring message\n");
            break;
        }
        got += length;
        if (vexa_ubx_find_frame(output, got, &start, &whole)) {
            break;
        }
    }
    if (status == KOR_SUCCESS) {
        // Monitoring goes off again whatever came.
        payload[8] = 0;
        if (_KorVexaUbxFrame(VEXA_UBX_ID_VALSET, payload, sizeof(payload), message) != KOR_SUCCESS ||
            _KorVexaGpsWriteData(handle, message, kValsetLength, true) != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Failed to enable GPS monitoring\n");
            status = KOR_IO_FAILURE;
        }
    }
    if (status == KOR_SUCCESS) {
        vexa_ubx_rf_block state40 = {};
        uint32_t count = 0;
        const int rc = vexa_ubx_rf_block_of(output, got, block, &state40, &count);
        if (rc == -1) {
            KorDebugPrint(kError, "ERROR: Received invalid UBX-MON-RF message\n");
            status = KOR_IO_FAILURE;
        } else {
            KorDebugPrint(kTrace, "Received valid UBX-MON-RF message\n");
            if (blockCount != nullptr) {
                *blockCount = count;
            }
            if (rc == -2) {
                KorDebugPrint(kError, "ERROR: Invalid RF block index\n");
                status = KOR_INVALID_PARAMETER;
            } else {
                state->AntennaStatus = state40.antenna_status;
                state->AntennaPower = state40.antenna_power;
                state->NoiseLevel = state40.noise;
                KorDebugPrint(kTrace, "Block: %d", (int)block);
                KorDebugPrint(kTrace, "\tAntenna status: %d", (int)state->AntennaStatus);
                KorDebugPrint(kTrace, "\tAntenna power: %d", (int)state->AntennaPower);
                KorDebugPrint(kTrace, "\tNoise level: %d\n", (int)state->NoiseLevel);
            }
        }
    }
    KOR_FREE(output);
    KOR_FREE(message);
    return status;
}

KOR_STATUS _KorVexaGpsSendConfig(KOR_ADAPTER_HANDLE handle, uint8_t messageId, const uint8_t* payload,
                                 uint16_t length) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (payload == nullptr || length == 0) {
        KorDebugPrint(kError, "ERROR: Payload is NULL or PayloadLength is 0\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaGnssPresence(handle);
    const uint32_t whole = (uint32_t)length + VEXA_UBX_OVERHEAD;
    uint8_t* frame = status == KOR_SUCCESS ? static_cast<uint8_t*>(KOR_ALLOCATE(whole)) : nullptr;
    if (status == KOR_SUCCESS && frame == nullptr) {
        KorDebugPrint(kError, "ERROR: Failed to allocate UBX message buffer\n");
        status = KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaUbxFrame(messageId, payload, length, frame);
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(kTrace, "UBX message: ");
        for (uint32_t i = 0; i < whole; ++i) {
            KorDebugPrint(kTrace, "0x%02x ", frame[i]);
        }
        KorDebugPrint(kTrace, "\n");
        status = _KorVexaGpsWriteData(handle, frame, whole, true);
        KorDebugPrint(status == KOR_SUCCESS ? kTrace : kError, "%s",
                      status == KOR_SUCCESS ? "GPS config data successfully written"
                                            : "ERROR: Failed to write GPS config data");
    }
    KOR_FREE(frame);
    _KorVexaReleaseToolsAq(handle);
    return status;
}

// ---- Slots --------------------------------------------------------------------------------------

namespace {

KOR_STATUS _SlotGpsGetInfo(KOR_ADAPTER_HANDLE h, void* buffer, uint32_t* size) {
    return _KorVexaGpsGetInfo(h, static_cast<uint8_t*>(buffer), size);
}

// The slot's word holds the antenna status in bits 7:0, the power in 15:8, the noise in 31:16.
KOR_STATUS _SlotGpsGetRfBlockState(KOR_ADAPTER_HANDLE h, uint32_t block, uint32_t* word) {
    KOR_VEXA_GPS_RF_BLOCK_STATE s = {};
    const KOR_STATUS status = _KorVexaGpsGetRfBlockState(h, block, word == nullptr ? nullptr : &s, nullptr);
    if (status == KOR_SUCCESS) {
        *word = (uint32_t)s.AntennaStatus | (uint32_t)s.AntennaPower << 8 | (uint32_t)s.NoiseLevel << 16;
    }
    return status;
}

// The message: its id byte, then the payload (at most 65535 bytes).
KOR_STATUS _SlotGpsSendConfig(KOR_ADAPTER_HANDLE h, const uint8_t* message, uint32_t length) {
    const bool usable = message != nullptr && length >= 2 && length <= 0x10000u;
    return usable ? _KorVexaGpsSendConfig(h, message[0], message + 1, (uint16_t)(length - 1)) : KOR_INVALID_PARAMETER;
}

}  // namespace

void _KorVexaInstallGnssOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.GpsGetInfo = _SlotGpsGetInfo;
    ops.GpsReadData = _KorVexaGpsReadData;
    ops.GpsGetRfBlockState = _SlotGpsGetRfBlockState;
    ops.GpsSendConfig = _SlotGpsSendConfig;
}
