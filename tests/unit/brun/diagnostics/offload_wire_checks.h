// The checksums a test's wire computes on its own when it plays an adapter's offloads: CRC-32C
// (SCTP), the ones' complement sum (IPv4, TCP, UDP), and big-endian fields of a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace offload_wire {

inline uint32_t Crc32c(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int b = 0; b < 8; b++) {
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The ones' complement of the ones' complement sum of `data` (big-endian words) added to `sum`.
inline uint16_t OnesComplement(const uint8_t* data, size_t length, uint32_t sum) {
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += (uint32_t)(data[i] << 8 | data[i + 1]);
    }
    if (length % 2 != 0) {
        sum += (uint32_t)data[length - 1] << 8;
    }
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return (uint16_t)~sum;
}

inline uint16_t Be16(const std::vector<uint8_t>& f, size_t at) { return (uint16_t)(f[at] << 8 | f[at + 1]); }

inline void PutBe16(std::vector<uint8_t>& f, size_t at, uint16_t value) {
    f[at] = (uint8_t)(value >> 8);
    f[at + 1] = (uint8_t)value;
}

}  // namespace offload_wire
