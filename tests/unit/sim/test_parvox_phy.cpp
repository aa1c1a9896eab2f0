// The MDIO interface of the simulated 10-gigabit adapter and the PHY behind it: clause-45
// cycles with their busy bit, the identifiers of the generations' PHYs, the PHY's registers
// with their self-clearing and latched bits, and the PHY knobs.
#include <gtest/gtest.h>

#include "model/parvox/parvox_phy.h"
#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::SetKnob;
using parvoxtest::Write;

namespace {

constexpr const char* kTqa = "0000:3c:00.0";
constexpr const char* kTqb = "0000:3d:00.0";
constexpr const char* kTqbCopper = "0000:3d:00.1";
constexpr const char* kTqd = "0000:3e:00.0";
constexpr const char* kTqe = "0000:3b:00.0";
constexpr const char* kTqfX = "0000:3f:00.0";
constexpr const char* kTqfA = "0000:40:00.0";

parvoxtest::Host MakeHost() {
    return parvoxtest::Host({{kTqa, "0x10C8"},
                             {kTqb, "0x10FB"},
                             {kTqbCopper, "0x151C"},
                             {kTqd, "0x1528"},
                             {kTqe, "0x1563"},
                             {kTqfX, "0x15AB"},
                             {kTqfA, "0x15C2"}});
}

// The shared code's MDIO cycles; `polls` counts the command reads of the last cycle.
struct Mdio {
    hostsim::Function* f;
    uint32_t address = 0;
    int polls = 0;

    bool cycle(uint32_t command) {
        Write(f, 0x425C, command);
        for (polls = 1; polls <= 100; ++polls) {
            if ((Read(f, 0x425C) & 0x40000000u) == 0) {
                return true;
            }
        }
        return false;
    }
    uint32_t bits(uint32_t reg, uint32_t device) const { return reg | device << 16 | address << 21; }
    // 0x10000 | value, or 0 when a cycle did not complete.
    uint32_t read(uint32_t device, uint32_t reg) {
        if (!cycle(bits(reg, device) | 0x40000000u) || !cycle(bits(reg, device) | 0x4C000000u)) {
            return 0;
        }
        return 0x10000 | Read(f, 0x4260) >> 16;
    }
    bool write(uint32_t device, uint32_t reg, uint16_t value) {
        Write(f, 0x4260, value);
        return cycle(bits(reg, device) | 0x40000000u) && cycle(bits(reg, device) | 0x44000000u);
    }
    uint32_t id() { return (read(1, 2) & 0xFFFF) << 16 | (read(1, 3) & 0xFFFF); }
};

}  // namespace

TEST(ParvoxPhy, EachGenerationHasItsPhyOrNone) {
    auto h = MakeHost();
    struct Row {
        const char* location;
        uint32_t id;  // 0xFFFFFFFF: no PHY answers
    } rows[] = {{kTqa, 0x00A19410},       {kTqd, 0x01540200},  {kTqe, 0x01540220}, {kTqb, 0xFFFFFFFF},
                {kTqbCopper, 0x00A19410}, {kTqfX, 0xFFFFFFFF}, {kTqfA, 0xFFFFFFFF}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        Mdio mdio{h.at(row.location)};
        EXPECT_EQ(mdio.id(), row.id);
        mdio.address = 31;
        EXPECT_EQ(mdio.id(), 0xFFFFFFFFu) << "nothing at another address";
    }
}

TEST(ParvoxPhy, TheKnobsMoveReplaceOrRemoveThePhy) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqe);
    Mdio mdio{f};
    SetKnob(f, "phy_addr", 5);
    EXPECT_EQ(mdio.id(), 0xFFFFFFFFu);
    mdio.address = 5;
    EXPECT_EQ(mdio.id(), 0x01540220u);
    SetKnob(f, "phy_id", 0x01540223);
    EXPECT_EQ(mdio.id(), 0x01540223u) << "the revision in the low nibble";
    SetKnob(f, "phy_absent", 1);
    EXPECT_EQ(mdio.id(), 0xFFFFFFFFu);
    // A PHY on a part that has none.
    Mdio backplane{h.at(kTqfX)};
    SetKnob(h.at(kTqfX), "phy_id", 0x01540240);
    EXPECT_EQ(backplane.id(), 0x01540240u);
}

TEST(ParvoxPhy, BusyClearsAfterItsPollsUnlessTheCommandIsStuck) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqd);
    Mdio mdio{f};
    EXPECT_EQ(mdio.read(1, 2), 0x10154u);
    EXPECT_EQ(mdio.polls, (int)hostsim::parvox::kMdioBusyReads + 1);
    SetKnob(f, "mdio_stuck", 1);
    EXPECT_EQ(mdio.read(1, 2), 0u) << "the address cycle never completes";
    EXPECT_EQ(mdio.polls, 101);
    EXPECT_EQ(mdio.read(1, 3), 0x10200u) << "the next command works";
    EXPECT_EQ(parvoxtest::Knob(f, "mdio_stuck"), 0);
}

TEST(ParvoxPhy, RegistersWithTheirOwnBehaviour) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqe);
    Mdio mdio{f};
    EXPECT_EQ(mdio.read(1, 4), 0x10031u) << "10 Gb/s, 1 Gb/s, 100 Mb/s";
    EXPECT_EQ(mdio.read(1, 11), 0x10024u) << "10GBASE-T and 1000BASE-T";
    EXPECT_EQ(mdio.read(1, 0x9005) & 0x8, 0u) << "no over-temperature";
    EXPECT_NE(mdio.read(30, 0x20) & 0xFFFF, 0u) << "firmware version";
    EXPECT_NE(mdio.read(30, 0x0B) & 0xFFFF, 0u);
    // 7.1 bit 2 is latched low: down at power-on, read once as down.
    EXPECT_EQ(mdio.read(7, 1) & 0x4, 0u);
    EXPECT_EQ(mdio.read(7, 1) & 0x24, 0x24u) << "link up, autonegotiation complete";
    SetKnob(f, "link", 1);
    EXPECT_EQ(mdio.read(7, 1) & 0x24, 0u);
    SetKnob(f, "link", 0x20);
    EXPECT_EQ(mdio.read(7, 1) & 0x4, 0u) << "the drop is still latched";
    EXPECT_EQ(mdio.read(7, 1) & 0x4, 0x4u);
    EXPECT_EQ(mdio.read(30, 1) & 0x18, 0x18u) << "link up at 1 Gb/s";
    // Advertisement registers keep what is written; 7.0 bit 9 (restart) clears itself.
    ASSERT_TRUE(mdio.write(7, 0x20, 0x0000));
    ASSERT_TRUE(mdio.write(7, 0xC400, 0x8C00));
    EXPECT_EQ(mdio.read(7, 0xC400), 0x18C00u);
    ASSERT_TRUE(mdio.write(7, 0, 0x3200));
    EXPECT_EQ(mdio.read(7, 0), 0x13000u);
    // 4.0 bit 15: the PHY resets, the bit reads set for its reads and the registers are back.
    ASSERT_TRUE(mdio.write(4, 0, 0x8000));
    for (uint32_t i = 0; i < hostsim::parvox::kPhyResetReads; ++i) {
        EXPECT_EQ(mdio.read(4, 0) & 0x8000, 0x8000u);
    }
    EXPECT_EQ(mdio.read(4, 0) & 0x8000, 0u);
    EXPECT_EQ(mdio.read(7, 0x20), 0x11000u);
    EXPECT_EQ(mdio.read(7, 0xC400), 0x18000u);
    EXPECT_EQ(mdio.id(), 0x01540220u) << "the identifier stays";
}
