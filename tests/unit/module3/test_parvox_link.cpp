// Flow control, the MAC link check and the multispeed optical module on simulated functions.
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_i2c.h"
#include "shared/parvox_link.h"
#include "shared/parvox_registers.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

// The tests run the shared code's link check, pause setup and multispeed fibre setup against a
// simulated function, then compare returned values, `hw` fields and device registers. StartWith
// has to come first in a test: it starts the function with the given faults and then puts the
// generic link check into `hw`. A test next changes `hw`, a knob or a register and calls the
// operation. Multispeed swaps some operations for stubs that log the speeds asked for, so the
// order of the tries can be checked.
class ParvoxLink : public ParvoxTest {
protected:
    void StartWith(uint16_t device, uint32_t macType, const nlohmann::json& faults = nlohmann::json::object()) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = macType;
        spec.extra = {{"faults", faults}};
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.mac.ops.check_link = parvox_check_mac_link_generic;
        // Counted in steps of 100 ms, so 90 allows a link 9 seconds to come up.
        hw.mac.max_link_up_time = 90;
    }
};

// LINKS as the function's link knob makes it, read through the generic link check.
TEST_F(ParvoxLink, LinkCheckReadsTheLinkRegister) {
    // In `link`, 1 keeps the link down; the other values are the speed bit the link comes up with.
    struct Case {
        uint16_t device;
        uint32_t macType;
        int64_t link;
        bool up;
        uint32_t speed;
    };
    const Case cases[] = {
        {0x10FB, 2, 0x80, true, 0x80},   {0x10FB, 2, 0x20, true, 0x20}, {0x1563, 6, 0x400, true, 0x400},
        {0x1563, 6, 0x800, true, 0x800}, {0x1563, 6, 0x8, true, 0x8},   {0x1563, 6, 1, false, 0},
    };
    // 0 matches no device, so the first row starts a function. Later rows restart it only when the
    // device changes; the MAC type is not compared, so rows of one device must share it.
    uint16_t started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.macType << std::hex << " link 0x" << c.link);
        if (started != c.device) {
            Stop();
            ASSERT_NO_FATAL_FAILURE(StartWith(c.device, c.macType));
            started = c.device;
        }
        SetKnob("link", c.link);
        uint32_t speed = 0xFFFF;
        // Starts as the opposite of the expected answer, so a check that never writes it fails.
        bool up = !c.up;
        ASSERT_EQ(parvox_check_link(&hw, &speed, &up, false), PARVOX_SUCCESS);
        EXPECT_EQ(up, c.up);
        if (c.up) {
            EXPECT_EQ(speed, c.speed);
        }
    }
}

// With wait, a link that stays down is read every 100 ms up to the link-up limit.
TEST_F(ParvoxLink, WaitForLinkUpToTheLimit) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x1563, 6, {{"link", 1}}));
    const uint64_t before = NowUs();
    uint32_t speed = 0;
    bool up = true;
    // Success only says that the check ran; a link still down after the wait shows in `up` alone.
    ASSERT_EQ(parvox_check_link(&hw, &speed, &up, true), PARVOX_SUCCESS);
    EXPECT_FALSE(up);
    EXPECT_GE(NowUs() - before, 90u * 100000u);
}

// The cross-talk rule: an empty cage means no link, whatever the link register says.
TEST_F(ParvoxLink, EmptyCageHasNoLink) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2, {{"module", 1}}));
    // The cage is looked at under this flag on fibre media, so both fields are set before the
    // check.
    hw.need_crosstalk_fix = 1;
    hw.phy.media_type = PARVOX_MEDIA_FIBER;
    // Both outputs start at values the check must overwrite: an empty cage has to write speed 0
    // and false.
    uint32_t speed = 0xFF;
    bool up = true;
    ASSERT_EQ(parvox_check_link(&hw, &speed, &up, false), PARVOX_SUCCESS);
    EXPECT_FALSE(up);
    EXPECT_EQ(speed, 0u);
    SetKnob("module", 2);
    ASSERT_EQ(parvox_check_link(&hw, &speed, &up, false), PARVOX_SUCCESS);
    EXPECT_TRUE(up);
}

// Two refused settings come first, then an accepted one whose registers are read back. Class 0 has
// water marks and class 1 has none, which shows both ways the thresholds are filled.
TEST_F(ParvoxLink, PauseProgramming) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2));
    hw.fc.fc_autoneg_off = 1;
    hw.fc.requested_mode = PARVOX_FC_TX_PAUSE;
    hw.fc.pause_time = 0;
    // Drops the accesses made while starting, so the count below covers this one call.
    ResetCounts();
    EXPECT_EQ(parvox_fc_enable(&hw), PARVOX_ERR_INVALID_LINK_SETTINGS);
    EXPECT_EQ(counts().writes, 0u) << "pause time 0 writes nothing";
    hw.fc.pause_time = 0x680;
    hw.fc.current_mode = PARVOX_FC_TX_PAUSE;
    hw.fc.high_water[0] = 100;
    hw.fc.low_water[0] = 100;
    EXPECT_EQ(parvox_fc_enable(&hw), PARVOX_ERR_INVALID_LINK_SETTINGS) << "low mark not below the high";
    hw.fc.low_water[0] = 80;
    SetReg(PARVOX_RX_PB_SIZE + 4, 0x80000);
    ASSERT_EQ(parvox_fc_enable(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_TX_PAUSE) << "no negotiation: the requested mode";
    // Marks are in kilobytes and the register in bytes: 80 << 10 is 0x14000, and the high mark of
    // 100 gives 0x19000.
    EXPECT_EQ(Reg(PARVOX_FC_LOW_THRESHOLD), (80u << 10) | PARVOX_FC_THRESHOLD_ENABLE);
    EXPECT_EQ(Reg(PARVOX_FC_HIGH_THRESHOLD), (100u << 10) | PARVOX_FC_THRESHOLD_ENABLE);
    EXPECT_EQ(Reg(PARVOX_FC_LOW_THRESHOLD + 4), 0u);
    // Without marks, class 1 gets its packet buffer size less 0x6000: 0x80000 becomes 0x7A000,
    // with no enable bit.
    EXPECT_EQ(Reg(PARVOX_FC_HIGH_THRESHOLD + 4), 0x80000u - 0x6000u);
    EXPECT_EQ(Reg(PARVOX_MAC_FC) & 0xFFE, PARVOX_MAC_FC_ALWAYS);
    EXPECT_EQ(Reg(PARVOX_FC_CONFIG) & 0x18, PARVOX_FC_CONFIG_TX_PAUSE);
    // One register holds the time for two classes, so 0x680 appears in both halves as 0x06800680.
    EXPECT_EQ(Reg(PARVOX_PAUSE_TIMER + 12), 0x680u * 0x10001u);
    // The refresh value is half the pause time: 0x680 / 2 = 0x340.
    EXPECT_EQ(Reg(PARVOX_PAUSE_REFRESH), 0x340u);
}

// Fibre at 1 Gb/s negotiates pause from the 1G PCS words; at 10 Gb/s the requested mode holds.
TEST_F(ParvoxLink, FiberNegotiationAtOneGigabit) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2, {{"link", 0x20}}));
    hw.phy.media_type = PARVOX_MEDIA_FIBER;
    hw.fc.fc_autoneg_off = 0;
    hw.fc.requested_mode = PARVOX_FC_FULL;
    ASSERT_EQ(parvox_setup_fc(&hw), PARVOX_SUCCESS);
    // Bit 7 is symmetric and bit 8 asymmetric pause; full flow control advertises both.
    EXPECT_EQ(Reg(PARVOX_PCS1G_ADVERTISEMENT) & 0x180, 0x180u);
    SetReg(PARVOX_PCS1G_STATUS, PARVOX_PCS1G_STATUS_AN_COMPLETE);
    SetReg(PARVOX_PCS1G_PARTNER, 0x100);
    parvox_fc_autoneg(&hw);
    EXPECT_EQ(hw.fc.fc_from_autoneg, 1);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_RX_PAUSE) << "local both, partner asymmetric only";
    // A timeout outweighs the complete bit: the partner's word is ignored and the requested mode,
    // full, comes back.
    SetReg(PARVOX_PCS1G_STATUS, PARVOX_PCS1G_STATUS_AN_COMPLETE | PARVOX_PCS1G_STATUS_AN_TIMED_OUT);
    parvox_fc_autoneg(&hw);
    EXPECT_EQ(hw.fc.fc_from_autoneg, 0);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_FULL);
    hw.fc.strict_pause_rules = 1;
    hw.fc.requested_mode = PARVOX_FC_RX_PAUSE;
    EXPECT_EQ(parvox_setup_fc(&hw), PARVOX_ERR_INVALID_LINK_SETTINGS);
    // Strict rules go off again so that the next refusal comes from the mode value 5 itself.
    hw.fc.strict_pause_rules = 0;
    hw.fc.requested_mode = 5;
    EXPECT_EQ(parvox_setup_fc(&hw), PARVOX_ERR_CONFIG);
}

// A multispeed module: 10 Gb/s first; without link, 1 Gb/s; without link there either, the
// 10 Gb/s procedure once more. The rate select bytes follow each try.
class Multispeed : public ParvoxLink {
protected:
    static int Capabilities(parvox_hw*, uint32_t* speed, bool* autoneg) {
        *speed = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        return PARVOX_SUCCESS;
    }
    static int SetupMacLink(parvox_hw*, uint32_t speed, bool) {
        tried.push_back(speed);
        return PARVOX_SUCCESS;
    }
    // Static because the operations are plain function pointers with no access to the fixture; it
    // therefore outlives a test, and SetUp empties it.
    static inline std::vector<uint32_t> tried;
    void SetUp() override {
        ParvoxLink::SetUp();
        tried.clear();
    }
    // Call after StartWith, which starts the function these operations replace. The rate select
    // stays the real one, so its bytes reach the simulated module over I2C.
    void Prepare() {
        hw.mac.ops.get_link_capabilities = Capabilities;
        hw.mac.ops.setup_mac_link = SetupMacLink;
        hw.mac.ops.set_rate_select_speed = parvox_set_soft_rate_select_speed;
        hw.phy.media_type = PARVOX_MEDIA_FIBER;
        hw.phy.phy_sync_mask = PARVOX_SWFW_PHY0;
    }
};

TEST_F(Multispeed, FallsBackAndTriesTenAgain) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2, {{"module", 8}, {"link", 1}}));
    Prepare();
    // 0xA0 asks for 0x80 and 0x20 together. The link never comes up, yet the procedure answers
    // success.
    ASSERT_EQ(parvox_setup_mac_link_multispeed_fiber(&hw, 0xA0, false), PARVOX_SUCCESS);
    EXPECT_EQ(tried, (std::vector<uint32_t>{0x80, 0x20, 0x80}));
    EXPECT_EQ(hw.phy.autoneg_advertised, 0x80u) << "the last procedure asked 10 Gb/s only";
    uint8_t rs0 = 0;
    // Byte 110 at address 0xA2 carries the soft rate select in bit 3; byte 118 has the second one.
    ASSERT_EQ(parvox_read_i2c_byte(&hw, 110, 0xA2, &rs0), PARVOX_SUCCESS);
    EXPECT_NE(rs0 & 0x08, 0) << "rate select left at 10 Gb/s";
}

TEST_F(Multispeed, LinksAtOneGigabit) {
    ASSERT_NO_FATAL_FAILURE(StartWith(0x10FB, 2, {{"module", 8}, {"link", 1}}));
    Prepare();
    // The link comes up once 1 Gb/s is set up.
    hw.mac.ops.setup_mac_link = [](parvox_hw*, uint32_t speed, bool) {
        tried.push_back(speed);
        return PARVOX_SUCCESS;
    };
    // Link is up only if the last speed set up was 1 Gb/s, so 0x80 fails and 0x20 ends the
    // procedure. `tried.back()` needs a setup before the first check.
    hw.mac.ops.check_link = [](parvox_hw*, uint32_t* speed, bool* up, bool) {
        *up = tried.back() == PARVOX_LINK_SPEED_1GB_FULL;
        *speed = tried.back();
        return PARVOX_SUCCESS;
    };
    ASSERT_EQ(parvox_setup_mac_link_multispeed_fiber(&hw, 0xA0, false), PARVOX_SUCCESS);
    EXPECT_EQ(tried, (std::vector<uint32_t>{0x80, 0x20}));
    // Both requested speeds stay recorded here, as no final 10 Gb/s retry replaces them.
    EXPECT_EQ(hw.phy.autoneg_advertised, 0xA0u);
    uint8_t rs1 = 0xFF;
    ASSERT_EQ(parvox_read_i2c_byte(&hw, 118, 0xA2, &rs1), PARVOX_SUCCESS);
    EXPECT_EQ(rs1 & 0x08, 0) << "rate select at 1 Gb/s";
    // An invalid speed for the rate select touches no I2C.
    ResetCounts();
    // The call returns no status, so the write count is what shows that 0x800 was turned down.
    parvox_set_soft_rate_select_speed(&hw, 0x800);
    EXPECT_EQ(counts().writes, 0u);
}

}  // namespace
}  // namespace parvoxtest
