// A 10-gigabit virtual function's register offsets translated into its physical function's
// register space: the named registers by the function's index, its four queues into the
// physical queues 4v to 4v + 3 (receive queues from 64 on in the upper block), the whole
// 16-word message buffer, and everything else unchanged.
#include <gtest/gtest.h>

#include "shared/parvox_vf.h"

namespace {

TEST(ParvoxVfTranslation, OffsetsLandWhereThePhysicalFunctionKeepsThem) {
    const struct {
        uint32_t offset;
        uint32_t index;
        uint32_t expected;
    } cases[] = {
        {0x0000, 5, 0x0314},                    // control
        {0x0010, 9, 0x42A4},                    // link status, one register for all
        {0x010C, 2, 0x0E08},                    // interrupt mask clear
        {0x02FC, 3, 0x4C0C},                    // mailbox control
        {0x0200, 3, 0x130C0},                   // message buffer, first word
        {0x023C, 3, 0x130FC},                   // and its last (16th) word
        {0x0300, 1, 0xEA04},                    //
        {0x1000, 17, 0xD100},                   // receive queue 0 of VF 17: physical queue 68, upper block
        {0x1014, 16, 0xD014},                   // physical queue 64: the first of the upper block
        {0x1000 + 2 * 64 + 0x28, 1, 0x11A8},    // receive queue 2 of VF 1: queue 6's control
        {0x2000, 17, 0x7100},                   // transmit queue 0 of VF 17: physical queue 68
        {0x2000 + 64 + 0x38, 2, 0x6278},        // transmit queue 1 of VF 2: queue 9's write-back low
        {0x101C, 2, 0x109C},                    // good packets received
        {0x1034, 2, 0xD09C},                    // multicast packets received
        {0x201C, 2, 0x8308},                    // good packets transmitted
        {0x2020, 3, 0x8418},                    // good octets transmitted, 8 bytes a function
        {0x0008, 7, 0x0008},                    // not named: unchanged
        {0x101C + 64, 1, 0x101C + 64},          // the counters have no per-queue copies
        {0x1000 + 4 * 64, 1, 0x1000 + 4 * 64},  // a fifth queue is none of the function's
        {0x0240, 3, 0x0240},                    // past the buffer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parvox_translate_vf_register(c.offset, c.index), c.expected)
            << std::hex << "offset 0x" << c.offset << " index " << std::dec << c.index;
    }
}

}  // namespace
