// The decision tables of the shared code that need no device: pause negotiation, LINKS
// speeds, multicast vectors, PHY kinds, the bypass read check and the I2C checksum.
#include <gtest/gtest.h>

#include "shared/parvox_filters.h"
#include "shared/parvox_i2c.h"
#include "shared/parvox_link.h"
#include "shared/parvox_mac.h"
#include "shared/parvox_phy.h"

namespace {

// Checks helpers of the shared code against fixed inputs and expected results, with no fixture or
// simulated registers. Apart from the checksum test, each test walks a table, and a row that needs
// a parvox_hw gets a fresh zeroed one, so no row depends on another. The pause and multicast tests
// then call the function that stores its result in the parvox_hw and check the stored fields. The
// checks use EXPECT, so a failing row is reported and the remaining rows still run.
TEST(ParvoxPause, NegotiationTable) {
    struct Case {
        // The symmetric and asymmetric pause bits, first the local pair, then the partner's.
        bool ls, la, ps, pa;
        uint32_t requested;
        uint32_t mode;
    };
    const Case cases[] = {
        {true, true, true, false, PARVOX_FC_FULL, PARVOX_FC_FULL},  // both symmetric, full asked
        {true, false, true, true, PARVOX_FC_FULL, PARVOX_FC_FULL},
        {true, true, true, true, PARVOX_FC_RX_PAUSE, PARVOX_FC_RX_PAUSE},  // both symmetric, full not asked
        {true, false, true, false, PARVOX_FC_TX_PAUSE, PARVOX_FC_RX_PAUSE},
        {false, true, true, true, PARVOX_FC_FULL, PARVOX_FC_TX_PAUSE},  // local asymmetric only
        {true, true, false, true, PARVOX_FC_FULL, PARVOX_FC_RX_PAUSE},  // partner asymmetric only
        {false, true, false, true, PARVOX_FC_FULL, PARVOX_FC_NONE},
        {false, true, true, false, PARVOX_FC_FULL, PARVOX_FC_NONE},
        {true, false, false, true, PARVOX_FC_FULL, PARVOX_FC_NONE},
        {false, false, true, true, PARVOX_FC_FULL, PARVOX_FC_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parvox_pause_resolution(c.ls, c.la, c.ps, c.pa, c.requested), c.mode)
            << c.ls << c.la << c.ps << c.pa << " requested " << c.requested;
    }
    // The negotiation itself: advertisements as the 1G PCS carries them, and NULL ones.
    parvox_hw hw = {};
    hw.fc.requested_mode = PARVOX_FC_FULL;
    // After the local and partner words come the masks for the symmetric and asymmetric bits, one
    // pair per side. Here 0x180 and 0x80 both contain 0x80, so both sides are symmetric and the
    // requested full mode stands.
    EXPECT_EQ(parvox_negotiate_fc(&hw, 0x180, 0x80, 0x80, 0x100, 0x80, 0x100), PARVOX_SUCCESS);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_FULL);
    EXPECT_EQ(parvox_negotiate_fc(&hw, 0x100, 0x180, 0x80, 0x100, 0x80, 0x100), PARVOX_SUCCESS);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_TX_PAUSE);
    EXPECT_EQ(parvox_negotiate_fc(&hw, 0x180, 0x100, 0x80, 0x100, 0x80, 0x100), PARVOX_SUCCESS);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_RX_PAUSE);
    // A local word of 0 advertises no pause at all. The mode expected below is the one stored by
    // the call before, so the order of these calls matters.
    EXPECT_EQ(parvox_negotiate_fc(&hw, 0, 0x180, 0x80, 0x100, 0x80, 0x100), PARVOX_ERR_FC_NOT_NEGOTIATED);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_RX_PAUSE) << "a refused negotiation leaves the mode";
}

TEST(ParvoxLinks, SpeedsByTypeAndDevice) {
    struct Case {
        uint32_t type;
        uint16_t device;
        uint32_t links;
        uint32_t speed;
    };
    // Bits 28 and 29 select the speed and bit 27 changes it on later types: 0x38000000 gives 0x80
    // on type 2 but 0x400 on type 6. The device id counts too, as the two type 8 rows share a zero
    // word and differ in result.
    const Case cases[] = {
        {2, 0x10FB, 0x30000000, 0x80},  {2, 0x10FB, 0x38000000, 0x80},  // bit 27 ignored up to type 5
        {6, 0x1563, 0x38000000, 0x400}, {12, 0x57B0, 0x38000000, 0x400}, {6, 0x1563, 0x20000000, 0x20},
        {2, 0x10FB, 0x10000000, 0x8},   {6, 0x1563, 0x18000000, 0x800},  {14, 0x126F, 0x18000000, 0x800},
        {7, 0x15AB, 0x18000000, 0x8},   {8, 0x15E4, 0x00000000, 0x2},    {8, 0x15C2, 0x00000000, 0},
    };
    for (const Case& c : cases) {
        parvox_hw hw = {};
        hw.mac.type = c.type;
        hw.device_id = c.device;
        EXPECT_EQ(parvox_links_speed(&hw, c.links | 0x40000000), c.speed)
            << "type " << c.type << std::hex << " links 0x" << c.links;
    }
}

TEST(ParvoxMulticast, VectorBySelectMode) {
    const uint8_t addr[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
    const uint8_t other[6] = {0x01, 0x00, 0x5E, 0x00, 0xA5, 0x3C};
    struct Case {
        uint32_t mode;
        const uint8_t* addr;
        uint32_t vector;
    };
    // The vector is 12 bits cut from the last two address bytes, and the mode moves the cut. For
    // A5 3C, mode 0 gives 0xA | 0x3C0 = 0x3CA, while mode 3 gives 0x3CA5 masked to 0xCA5. Mode 4
    // is out of range and yields 0.
    const Case cases[] = {
        {0, addr, 0xFB0},
        {0, other, 0x3CA},
        {1, other, (0xA5 >> 3 | 0x3C << 5) & 0xFFF},
        {2, other, (0xA5 >> 2 | 0x3C << 6) & 0xFFF},
        {3, other, 0xCA5},
        {4, other, 0},
    };
    for (const Case& c : cases) {
        parvox_hw hw = {};
        hw.mac.mc_select_mode = c.mode;
        EXPECT_EQ(parvox_mta_vector(&hw, c.addr), c.vector) << "mode " << c.mode;
    }
    parvox_hw hw = {};
    // The zeroed structure means mode 0, so the vector is 0xFB0. Its upper seven bits choose the
    // word and its lower five the bit.
    parvox_set_mta(&hw, addr);
    EXPECT_EQ(hw.mac.mc_table_copy[0x7D], 1u << 16) << "bit 0xFB0: word 0x7D, bit 16";
    EXPECT_EQ(hw.addr_filter.mta_in_use, 1u);
}

TEST(ParvoxPhyKinds, ExactIdentifiersOnly) {
    struct Case {
        uint32_t id;
        uint32_t kind;
    };
    // The whole identifier must match, low digits included: 0x01540220 is kind 3, but 0x01540223
    // is unknown and gives 0.
    const Case cases[] = {
        {0x00A19410, 2}, {0x01540200, 3}, {0x01540220, 3}, {0x03A1B420, 3},  {0x01540240, 7},
        {0x01540250, 7}, {0x01410DD0, 8}, {0x01410EA0, 8}, {0x0043A400, 10}, {0x03429050, 12},
        {0x01540223, 0}, {0, 0},          {0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parvox_phy_kind_of_id(c.id), c.kind) << std::hex << c.id;
    }
}

TEST(ParvoxBypass, ReadCheckByCommand) {
    struct Case {
        uint32_t in, out;
        bool valid;
    };
    // The top two bits are the page and must agree between command and reply. Page 1 also refuses
    // a reply that lacks the command's bit 0, whereas pages 2 and 3 accept replies whose low bits
    // differ.
    const Case cases[] = {
        {0x00000000, 0x00000004, true},  {0x00000000, 0x00000000, false},  // page 0 needs bits 2-3
        {0x00000010, 0x00000004, false}, {0x40000000, 0x40000000, true},  {0x40000001, 0x40000000, false},
        {0x80000000, 0x80FFFFFF, true},  {0xC0000000, 0xC0000001, true},  {0x40000000, 0x80000000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parvox_bypass_valid_rd(c.in, c.out), c.valid) << std::hex << c.in << " " << c.out;
    }
}

TEST(ParvoxI2cChecksum, IsInvertedOnesComplementSum) {
    const uint8_t combined[2] = {0x25, 0x34};
    // 0x25 + 0x34 = 0x59, and its inverse is 0xA6.
    EXPECT_EQ(parvox_i2c_checksum(combined, 2), 0xA6);
    const uint8_t carry[2] = {0xFF, 0x02};  // 0x101: the carry comes back in as 1 -> 0x02
    // The cast is needed because ~ works on int and would otherwise give a negative number instead
    // of 0xFD.
    EXPECT_EQ(parvox_i2c_checksum(carry, 2), (uint8_t)~0x02);
    EXPECT_EQ(parvox_i2c_checksum(nullptr, 0), 0xFF);
}

}  // namespace
