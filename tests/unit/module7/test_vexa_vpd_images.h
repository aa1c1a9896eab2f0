// VPD images for the tests of the 100-gigabit module's VPD engine: built from their bytes,
// turned into the words the engine loads, and checked through their RV checksum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexavpdtest {

// A VPD image from its bytes, as words with the low byte first.
inline std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> w((bytes.size() + 1) / 2, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        w[i / 2] |= (uint16_t)(i % 2 == 0 ? bytes[i] : bytes[i] << 8);
    return w;
}

inline void Put(std::vector<uint8_t>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Identifier of `idLength` bytes, a read-only section with PN, SN (serial) and an RV of
// `rvLength`, the end tag; the RV byte makes everything through it sum to 0.
inline std::vector<uint8_t> Vpd(uint16_t idLength, const std::string& serial, uint8_t rvLength = 1,
                                const std::string& key = "SN") {
    std::vector<uint8_t> b = {0x82, (uint8_t)idLength, (uint8_t)(idLength >> 8)};
    for (uint16_t i = 0; i < idLength; ++i)
        b.push_back(i < 4 ? (uint8_t) "Card"[i] : 0);
    const uint16_t ro = (uint16_t)(3 + 4 + 3 + serial.size() + 3 + rvLength);
    b.insert(b.end(), {0x90, (uint8_t)ro, (uint8_t)(ro >> 8)});
    b.insert(b.end(), {'P', 'N', 4});
    Put(b, "A123");
    b.insert(b.end(), {(uint8_t)key[0], (uint8_t)key[1], (uint8_t)serial.size()});
    Put(b, serial);
    b.insert(b.end(), {'R', 'V', rvLength});
    uint8_t sum = 0;
    for (uint8_t x : b)
        sum = (uint8_t)(sum + x);
    b.push_back((uint8_t)(0x100 - sum));
    for (uint8_t i = 1; i < rvLength; ++i)
        b.push_back(0);
    b.push_back(0x78);
    return b;
}

// Every byte from the start through the RV checksum byte sums to 0.
inline uint8_t SumThroughChecksum(const std::vector<uint8_t>& b) {
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] == 'R' && b[i + 1] == 'V') {
            uint8_t sum = 0;
            for (size_t k = 0; k <= i + 3; ++k)
                sum = (uint8_t)(sum + b[k]);
            return sum;
        }
    }
    return 0xEE;
}

}  // namespace vexavpdtest
