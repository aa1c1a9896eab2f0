// The receive-side scaling hash (frame_hash.h).
#include "wire/frame_hash.h"

namespace hostsim::wire {

uint32_t toeplitzHash(const uint8_t* key, size_t keyLength, const uint8_t* input, size_t length) {
    auto keyBit = [&](size_t bit) { return bit / 8 < keyLength ? (key[bit / 8] >> (7 - bit % 8)) & 1u : 0u; };
    // The 32 key bits that start at the input bit's position, slid one bit at a time.
    uint32_t window = 0;
    for (size_t i = 0; i < 32; ++i) {
        window = window << 1 | keyBit(i);
    }
    uint32_t hash = 0;
    for (size_t bit = 0; bit < length * 8; ++bit) {
        if ((input[bit / 8] >> (7 - bit % 8) & 1u) != 0) {
            hash ^= window;
        }
        window = window << 1 | keyBit(bit + 32);
    }
    return hash;
}

}  // namespace hostsim::wire
