// UBX frames of the GNSS receiver: sync bytes 0xB5 0x62, class, id, a 16-bit little-endian
// payload length, the payload and the two checksum bytes (an 8-bit Fletcher sum over class,
// id, length and payload). Frames come from outside: every length is checked before use.
#pragma once

#include <cstdint>

constexpr uint8_t VEXA_UBX_SYNC1 = 0xB5;
constexpr uint8_t VEXA_UBX_SYNC2 = 0x62;
constexpr uint32_t VEXA_UBX_HEADER = 6;
constexpr uint32_t VEXA_UBX_OVERHEAD = 8;  // header and checksum
constexpr uint8_t VEXA_UBX_CLASS_ACK = 0x05;
constexpr uint8_t VEXA_UBX_ID_ACK = 0x01;
constexpr uint8_t VEXA_UBX_CLASS_CFG = 0x06;
constexpr uint8_t VEXA_UBX_ID_VALSET = 0x8A;
constexpr uint8_t VEXA_UBX_CLASS_MON = 0x0A;
constexpr uint8_t VEXA_UBX_ID_VER = 0x04;
constexpr uint8_t VEXA_UBX_ID_RF = 0x38;
constexpr uint32_t VEXA_UBX_RF_BLOCK = 24;
constexpr uint32_t VEXA_UBX_RF_FIRST_BLOCK = 4;

// The checksum over frame bytes 2 .. size - 3 (class to the end of the payload); frames of 1
// to 4 bytes give 0, 0. False for a missing frame or output or a size of 0.
bool vexa_ubx_checksum(const uint8_t* frame, uint32_t size, uint8_t* ck_a, uint8_t* ck_b);

// The first whole UBX frame in `data`: its start and length (payload + 8), its checksum
// right. False when `data` holds none.
bool vexa_ubx_find_frame(const uint8_t* data, uint32_t length, uint32_t* start, uint32_t* frame_length);

struct vexa_ubx_rf_block {
    uint8_t antenna_status;
    uint8_t antenna_power;
    uint16_t noise;
};
// Block `block` of a monitor (RF) frame: 0; -1 when the frame is not a whole monitor frame
// whose blocks its payload holds; -2 for a block beyond its count (the count is given then).
int vexa_ubx_rf_block_of(const uint8_t* frame, uint32_t length, uint32_t block, vexa_ubx_rf_block* state,
                         uint32_t* count);
