// Bit reversal of the low bits of a word.
#include <gtest/gtest.h>

#include <ios>

#include "kor_debug.h"

namespace {

TEST(ReverseBits, LowBitsAreMirroredAndHigherBitsDropped) {
    struct Case {
        uint32_t value, count, reversed;
    };
    const Case cases[] = {
        {0b0011, 4, 0b1100},      {0xF3, 4, 0b1100},  // only the low four bits count
        {0b10110, 5, 0b01101},    {0x1, 1, 0x1},         {0x1, 8, 0x80},
        {0xFFFFFFFF, 0, 0},       {0x1, 32, 0x80000000}, {0x12345678, 32, 0x1E6A2C48},
        {0x12345678, 16, 0x1E6A}, {0x1, 40, 0x80000000},  // counts above 32 act as 32
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KorReverseBits(c.value, c.count), c.reversed) << std::hex << c.value << " " << std::dec << c.count;
    }
}

}  // namespace
