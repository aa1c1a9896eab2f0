// Bit reversal of the low bits of a word.
#include "kor_debug.h"

uint32_t KorReverseBits(uint32_t value, uint32_t bitCount) {
    if (bitCount > 32) {
        bitCount = 32;
    }
    uint32_t reversed = 0;
    for (uint32_t i = 0; i < bitCount; ++i) {
        if ((value >> i) & 1u) {
            reversed |= 1u << (bitCount - 1 - i);
        }
    }
    return reversed;
}
