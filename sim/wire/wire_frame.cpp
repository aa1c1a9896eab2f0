// The frame check sequence of the simulated wire's frames.
#include "wire/wire_frame.h"

#include <cstddef>

#include "wire/frame_bytes.h"

namespace hostsim::wire {

namespace {

// The CRC-32 tables for eight bytes a step: table 0 is the byte-wise one, table k the CRC of a
// byte followed by k zero bytes. Plain arrays: the sanitizer build calls a standard array's
// element access out of line, which in this loop costs more than the CRC itself.
struct CrcTables {
    uint32_t t[8][256];
};

CrcTables crcTables() {
    CrcTables tables{};
    uint32_t (&t)[8][256] = tables.t;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
    return tables;
}

void putFcs(uint8_t* at, uint32_t fcs) {
    for (size_t i = 0; i < kFcsBytes; ++i) {
        at[i] = (uint8_t)(fcs >> (8 * i));
    }
}

}  // namespace

uint32_t frameCheckSequence(const uint8_t* data, size_t length) {
    // Every frame of a traffic test is checked on both ends: eight bytes a table step.
    static const CrcTables tables = crcTables();
    const uint32_t (&t)[8][256] = tables.t;
    uint32_t c = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint32_t low = le32(data + i) ^ c;
        const uint32_t high = le32(data + i + 4);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
            t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; i < length; ++i) {
        c = t[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

Frame Frame::withFcs(const uint8_t* data, size_t length) {
    Frame f;
    f.bytes.resize(length + kFcsBytes);
    std::copy(data, data + length, f.bytes.begin());
    putFcs(f.bytes.data() + length, frameCheckSequence(data, length));
    return f;
}

bool Frame::fcsGood() const {
    if (bytes.size() < kFcsBytes) {
        return false;
    }
    const size_t n = dataLength();
    uint32_t stored = 0;
    for (size_t i = 0; i < kFcsBytes; ++i) {
        stored |= (uint32_t)bytes[n + i] << (8 * i);
    }
    return stored == frameCheckSequence(bytes.data(), n);
}

void Frame::refreshFcs() {
    if (bytes.size() >= kFcsBytes) {
        putFcs(bytes.data() + dataLength(), frameCheckSequence(bytes.data(), dataLength()));
    }
}

}  // namespace hostsim::wire
