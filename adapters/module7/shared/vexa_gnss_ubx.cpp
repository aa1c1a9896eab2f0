// The UBX frame reader and checksum.
#include "vexa_gnss_ubx.h"

// Checks and reads UBX frames held in a byte buffer. The block reader asks the frame finder for
// the first whole frame, and the finder accepts a candidate only when the checksum routine's two
// bytes match the frame's last two. No state is kept between calls.
bool vexa_ubx_checksum(const uint8_t* frame, uint32_t size, uint8_t* ck_a, uint8_t* ck_b) {
    if (frame == nullptr || ck_a == nullptr || ck_b == nullptr || size == 0) {
        return false;
    }
    uint8_t a = 0, b = 0;
    if (size > 4) {
        for (uint32_t i = 2; i < size - 2; ++i) {
            a = (uint8_t)(a + frame[i]);
            b = (uint8_t)(b + a);
        }
    }
    *ck_a = a;
    *ck_b = b;
    return true;
}

bool vexa_ubx_find_frame(const uint8_t* data, uint32_t length, uint32_t* start, uint32_t* frame_length) {
    if (data == nullptr || start == nullptr || frame_length == nullptr) {
        return false;
    }
    // Testing the length first keeps the unsigned subtraction from wrapping when fewer than 8
    // bytes are given.
    for (uint32_t at = 0; length >= VEXA_UBX_OVERHEAD && at <= length - VEXA_UBX_OVERHEAD; ++at) {
        if (data[at] != VEXA_UBX_SYNC1 || data[at + 1] != VEXA_UBX_SYNC2) {
            continue;
        }
        const uint32_t payload = (uint32_t)data[at + 4] | (uint32_t)data[at + 5] << 8;
        const uint32_t whole = payload + VEXA_UBX_OVERHEAD;
        // Subtracting on the right avoids overflow; passing this test also keeps both checksum
        // bytes inside the data.
        if (whole > length - at) {
            continue;  // cut off: perhaps a later sync pair starts a whole one
        }
        uint8_t a = 0, b = 0;
        vexa_ubx_checksum(data + at, whole, &a, &b);
        if (a == data[at + whole - 2] && b == data[at + whole - 1]) {
            *start = at;
            *frame_length = whole;
            return true;
        }
    }
    return false;
}

int vexa_ubx_rf_block_of(const uint8_t* frame, uint32_t length, uint32_t block, vexa_ubx_rf_block* state,
                         uint32_t* count) {
    uint32_t start = 0, whole = 0;
    if (state == nullptr || !vexa_ubx_find_frame(frame, length, &start, &whole)) {
        return -1;
    }
    const uint8_t* f = frame + start;
    const uint32_t payload = whole - VEXA_UBX_OVERHEAD;
    if (f[2] != VEXA_UBX_CLASS_MON || f[3] != VEXA_UBX_ID_RF || payload < VEXA_UBX_RF_FIRST_BLOCK) {
        return -1;
    }
    const uint8_t* p = f + VEXA_UBX_HEADER;
    const uint32_t blocks = p[1];
    // With 2 blocks the payload must hold at least 4 + 24 * 2 = 52 bytes; longer is accepted.
    if (VEXA_UBX_RF_FIRST_BLOCK + (uint64_t)VEXA_UBX_RF_BLOCK * blocks > payload) {
        return -1;
    }
    // Written before the range test, so a caller getting -2 still learns how many blocks exist.
    if (count != nullptr) {
        *count = blocks;
    }
    if (block >= blocks) {
        return -2;
    }
    const uint8_t* b = p + VEXA_UBX_RF_FIRST_BLOCK + VEXA_UBX_RF_BLOCK * block;
    state->antenna_status = b[2];
    state->antenna_power = b[3];
    state->noise = (uint16_t)(b[12] | b[13] << 8);
    return 0;
}
