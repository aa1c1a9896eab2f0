// The frame check sequence of the simulated wire's frames.
#include "wire/wire_frame.h"

#include <array>

namespace hostsim::wire {

namespace {

std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[i] = c;
    }
    return t;
}

void putFcs(uint8_t* at, uint32_t fcs) {
    for (size_t i = 0; i < kFcsBytes; ++i) {
        at[i] = (uint8_t)(fcs >> (8 * i));
    }
}

}  // namespace

uint32_t frameCheckSequence(const uint8_t* data, size_t length) {
    static const std::array<uint32_t, 256> table = crcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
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
