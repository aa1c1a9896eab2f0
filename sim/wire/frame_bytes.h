// Byte order of frames and descriptors as the models read and write them in host memory, and
// the size classes of the MACs' frame-size statistics.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::wire {

// In line in every build: the sanitizer build inlines nothing it is not told to, and these run
// a few times for every four bytes of a frame.
[[gnu::always_inline]] inline uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
[[gnu::always_inline]] inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}
[[gnu::always_inline]] inline uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }
[[gnu::always_inline]] inline uint32_t be32(const uint8_t* p) { return (uint32_t)be16(p) << 16 | be16(p + 2); }
[[gnu::always_inline]] inline void putBe16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
[[gnu::always_inline]] inline void putBe32(uint8_t* p, uint32_t v) {
    putBe16(p, (uint16_t)(v >> 16));
    putBe16(p + 2, (uint16_t)v);
}

// The size class of a frame of `bytes` bytes: 64 or less, 65-127, 128-255, 256-511, 512-1023,
// 1024 and more.
inline uint32_t sizeBucket(size_t bytes) {
    return bytes <= 64 ? 0 : bytes <= 127 ? 1 : bytes <= 255 ? 2 : bytes <= 511 ? 3 : bytes <= 1023 ? 4 : 5;
}

}  // namespace hostsim::wire
