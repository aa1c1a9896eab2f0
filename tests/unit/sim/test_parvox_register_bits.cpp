// The bits a host write keeps in the simulated 10-gigabit registers the register tests reach,
// by generation, and a register beside them that keeps all 32.
#include <gtest/gtest.h>

#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::Write;

namespace parvox_register_bits_test {

constexpr const char* kTqa = "0000:3a:00.0";
constexpr const char* kTqb = "0000:3d:00.0";
constexpr const char* kTqd = "0000:3e:00.0";
constexpr const char* kTqk = "0000:41:00.0";
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kBaseLow = 0xFFFFFF80u;
constexpr uint32_t kThreshold = 0x000FFC00u;

TEST(ParvoxRegisterBits, AWriteOfAllOnesKeepsTheRegistersBits) {
    parvoxtest::Host host({{kTqa, "0x10C8"}, {kTqb, "0x10FB"}, {kTqd, "0x1528"}, {kTqk, "0x57B0"}});
    const struct {
        const char* location;
        uint32_t offset;
        uint32_t kept;
    } cases[] = {
        {kTqa, 0x200, 0xCFCFCFEFu},
        {kTqa, 0x5008, 0x00034FFFu},
        {kTqa, 0x11010, 0xF800000Fu},
        {kTqb, 0x11010, 0xF80000FFu},
        {kTqk, 0x11010, 0xF80000FFu},
        // The transmit and receive base-low registers, first and last queue.
        {kTqa, 0x6000, kBaseLow},
        {kTqa, 0x6000 + 0x40 * 127, kBaseLow},
        {kTqk, 0x1000, kBaseLow},
        {kTqk, 0x1000 + 0x40 * 63, kBaseLow},
        {kTqd, 0xD000 + 0x40 * 5, kBaseLow},
        {kTqk, 0xD000 + 0x40 * 63, kBaseLow},
        // The flow control thresholds.
        {kTqb, 0x3C00, kThreshold},
        {kTqk, 0x3C00 + 4 * 7, kThreshold},
        {kTqd, 0xCC00 + 4 * 3, kThreshold},
        // Beside them: every bit sticks.
        {kTqb, 0x200, kAll},
        {kTqb, 0x5008, kAll},
        {kTqk, 0x3C00 + 4 * 8, kAll},
        {kTqk, 0xCC00 - 4, kAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.location << " 0x" << std::hex << c.offset);
        hostsim::Function* f = host.at(c.location);
        Write(f, c.offset, kAll);
        EXPECT_EQ(Read(f, c.offset), c.kept);
        Write(f, c.offset, 0);
        EXPECT_EQ(Read(f, c.offset), 0u);
    }
}

}  // namespace parvox_register_bits_test
