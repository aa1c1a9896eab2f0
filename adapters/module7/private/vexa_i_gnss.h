// The GNSS receiver on the board's I2C bus: UBX frames written to it and read from it, its
// firmware version, the state of its RF blocks and configuration messages.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr uint32_t KOR_VEXA_GPS_INFO_MIN = 48;
constexpr uint32_t KOR_VEXA_GPS_READ_MAX = 65535;

struct KOR_VEXA_GPS_RF_BLOCK_STATE {
    uint8_t AntennaStatus;
    uint8_t AntennaPower;
    uint16_t NoiseLevel;
};

// 0, or 1 for a missing frame or output or a size of 0.
KOR_STATUS _KorVexaCalcUbxMessageChecksum(const uint8_t* message, uint32_t size, uint8_t* ckA, uint8_t* ckB);
KOR_STATUS _KorVexaGpsWriteData(KOR_ADAPTER_HANDLE handle, const uint8_t* message, uint32_t length, bool waitAck);
// `length` in: the buffer size, out: the bytes read.
KOR_STATUS _KorVexaGpsReadData(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length);
// The receiver's version frame, whole (header, payload and checksum); `size` in: the buffer
// size, out: the frame's length (0 when no answer came).
KOR_STATUS _KorVexaGpsGetInfo(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size);
KOR_STATUS _KorVexaGpsGetRfBlockState(KOR_ADAPTER_HANDLE handle, uint32_t block, KOR_VEXA_GPS_RF_BLOCK_STATE* state,
                                      uint32_t* blockCount);
KOR_STATUS _KorVexaGpsSendConfig(KOR_ADAPTER_HANDLE handle, uint8_t messageId, const uint8_t* payload, uint16_t length);

// Installs these operations' slots.
void _KorVexaInstallGnssOperations(KorAdapter* adapter);
