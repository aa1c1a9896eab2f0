// The gqd and gqe generations on their simulated functions: opening with the PHY behind the
// management pins (gqd) or MDIC (gqe), the frames the pins carry, the range check, the PHY
// reset line, the reset (reported as not done where only the I/O-port window carries it),
// initialisation, the VLAN-filter and LED quirks, the MAC set from the PHY, and the TBI state
// and statistics correction.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqd.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

class GemloGqdTest : public gemlotest::GemloTest {
protected:
    void Open(uint16_t deviceId, bool toolDriver = false, nlohmann::json faults = nlohmann::json::object()) {
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = deviceId, .faults = faults}, toolDriver));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
    // The bits the host shifted out on the data pin: the data level at each rising clock
    // edge while the pin is an output, from the logged control-register writes.
    static std::vector<int> ShiftedOut(const std::vector<uint32_t>& writes) {
        std::vector<int> bits;
        bool clock = false;
        for (uint32_t v : writes) {
            const bool high = (v & GEMLO_CTRL_MDC) != 0;
            if (high && !clock && (v & GEMLO_CTRL_MDIO_DIR) != 0) {
                bits.push_back((v & GEMLO_CTRL_MDIO) != 0 ? 1 : 0);
            }
            clock = high;
        }
        return bits;
    }
    static std::vector<int> Bits(uint64_t value, int count) {
        std::vector<int> bits;
        for (int i = count - 1; i >= 0; i--) {
            bits.push_back((int)((value >> i) & 1));
        }
        return bits;
    }
};

TEST_F(GemloGqdTest, EveryPartOpensInBothModesWithItsPhyAndEeprom) {
    struct Case {
        uint16_t id;
        uint32_t media;
        gemlo_phy_type phy;
        uint32_t phyId;
    };
    const Case cases[] = {
        {0x1004, GEMLO_MEDIA_COPPER, GEMLO_PHY_M88, GEMLO_GQD_PHY_ID},
        {0x1001, GEMLO_MEDIA_FIBER, GEMLO_PHY_NONE, 0},
        {0x1008, GEMLO_MEDIA_COPPER, GEMLO_PHY_M88, GEMLO_GQE_PHY_ID},
    };
    for (bool toolDriver : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.id << (toolDriver ? " tool driver" : " base driver"));
            ASSERT_NO_FATAL_FAILURE(Open(c.id, toolDriver));
            EXPECT_EQ(hw.phy.media_type, c.media);
            EXPECT_EQ(hw.phy.type, c.phy);
            EXPECT_EQ(hw.phy.id, c.phyId);
            EXPECT_EQ(hw.nvm.word_size, 64);
            EXPECT_EQ(hw.nvm.type, GEMLO_NVM_EEPROM_MICROWIRE);
            EXPECT_EQ(hw.phy.ops.read_reg == gemlo_read_phy_reg_gqd, c.id == 0x1004);
            std::vector<uint16_t> words(64);
            ASSERT_EQ(gemlo_read_nvm(&hw, 0, 64, words.data()), GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(words[0x3F], EepromWord(0x3F));
            EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
            Stop();
        }
    }
}

TEST_F(GemloGqdTest, FramesOnTheManagementPins) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1004));
    // A read of register 2 at address 1: 32 ones, then the 14 bits 0x1822; the PHY answers.
    counts().logged = GEMLO_CTRL;
    uint64_t before = NowUs();
    uint16_t value = 0;
    ASSERT_EQ(gemlo_read_phy_reg(&hw, 2, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, (46u * 3 + 18u * 2) * 10);  // a wait after every set-up and edge
    EXPECT_EQ(value, GEMLO_GQD_PHY_ID >> 16);
    std::vector<int> expected = Bits(0xFFFFFFFF, 32);
    for (int b : Bits(0x1822, 14)) {
        expected.push_back(b);
    }
    EXPECT_EQ(ShiftedOut(counts().log), expected);
    // A write of 0x1234 to register 4: 32 ones, then 0x50921234; the PHY holds it.
    ResetCounts();
    counts().logged = GEMLO_CTRL;
    before = NowUs();
    ASSERT_EQ(gemlo_write_phy_reg(&hw, 4, 0x1234), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 64u * 3 * 10);
    expected = Bits(0xFFFFFFFF, 32);
    for (int b : Bits(0x50921234, 32)) {
        expected.push_back(b);
    }
    EXPECT_EQ(ShiftedOut(counts().log), expected);
    ASSERT_EQ(gemlo_read_phy_reg(&hw, 4, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, 0x1234);
    // Register 32 and above: -4, and the control register is not touched.
    ResetCounts();
    EXPECT_EQ(gemlo_read_phy_reg_gqd(&hw, 32, &value), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(gemlo_write_phy_reg_gqd(&hw, 40, 1), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(counts().calls(), 0u);
}

TEST_F(GemloGqdTest, PinsReadingAllOnesGiveAnUnexpectedPhy) {
    ASSERT_NO_FATAL_FAILURE(Start({.deviceId = 0x1004, .faults = {{"mdio_all_ones", 1}}}));
    EXPECT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_PHY_ERROR);
    EXPECT_EQ(hw.phy.id & 0xFFFF0000u, 0xFFFF0000u);
}

TEST_F(GemloGqdTest, PhyResetThroughTheExtendedControlPins) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1004));
    uint16_t powerOn = 0;
    ASSERT_EQ(gemlo_read_phy_reg(&hw, 4, &powerOn), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_write_phy_reg(&hw, 4, 0x0DE1), GEMLO_STATUS_SUCCESS);
    SetReg(GEMLO_CTRL_EXT, 0x00000010);
    counts().logged = GEMLO_CTRL_EXT;
    const uint64_t before = NowUs();
    ASSERT_EQ(gemlo_phy_hw_reset(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, 10150u);
    EXPECT_EQ(counts().log, (std::vector<uint32_t>{0x00000100, 0x00000110}));
    uint16_t value = 0;
    ASSERT_EQ(gemlo_read_phy_reg(&hw, 4, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, powerOn);  // the PHY came back with its power-on registers
    // With the reset at initialisation switched off, the PHY keeps its registers.
    ASSERT_EQ(gemlo_write_phy_reg(&hw, 4, 0x0DE1), GEMLO_STATUS_SUCCESS);
    gemlo_disable_init_phy_gqd(&hw, true);
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_read_phy_reg(&hw, 4, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, 0x0DE1);
}

TEST_F(GemloGqdTest, ResetOnGqdAndTheIoWindowCaseOnGqe) {
    // A register only a MAC reset returns to its power-on value (the NVM reload that both
    // resets end with does not touch it).
    const uint32_t kMarker = GEMLO_MTA + 4 * 2;
    ASSERT_NO_FATAL_FAILURE(Open(0x1004));
    SetReg(kMarker, 0x11111111);
    counts().logged = GEMLO_CTRL;
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(counts().log.size(), 1u);
    EXPECT_NE(counts().log[0] & GEMLO_CTRL_RST, 0u);
    EXPECT_EQ(Reg(kMarker), 0u);
    Stop();
    ASSERT_NO_FATAL_FAILURE(Open(0x1008));
    SetReg(kMarker, 0x11111111);
    counts().logged = GEMLO_CTRL;
    EXPECT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_IO_RESET_UNREACHED);
    EXPECT_TRUE(counts().log.empty());
    EXPECT_EQ(Reg(kMarker), 0x11111111u);
    EXPECT_EQ(counts().writesOf[GEMLO_CTRL_EXT], 1u);  // the NVM reload still ran
    EXPECT_EQ(counts().readsOf[GEMLO_ICR], 1u);
}

TEST_F(GemloGqdTest, InitialisationClearsTablesAndTheCountersWithoutManagement) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1004));
    SetReg(GEMLO_MTA + 4 * 5, 0xFFFFFFFF);
    SetReg(GEMLO_VET, 0x8100);
    ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_MTA + 4 * 5), 0u);
    EXPECT_EQ(Reg(GEMLO_VET), 0u);
    EXPECT_EQ(counts().readsOf[0x040FC], 1u);
    EXPECT_EQ(counts().readsOf[0x040B4], 0u);
}

TEST_F(GemloGqdTest, VlanFilterAndLedQuirksOfGqe) {
    struct Case {
        uint16_t id;
        uint32_t entry;
        bool evenRewritten;
    };
    const Case cases[] = {{0x1008, 5, true}, {0x1008, 4, false}, {0x1004, 5, false}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(c.id));
        SetReg(GEMLO_VFTA + 4 * (c.entry - 1), 0xAAAA5555);
        counts().logged = GEMLO_VFTA + 4 * (c.entry & ~1u);
        gemlo_write_vfta(&hw, c.entry, 0x12345678);
        EXPECT_EQ(Reg(GEMLO_VFTA + 4 * c.entry), 0x12345678u);
        if (c.evenRewritten) {
            EXPECT_EQ(counts().log, (std::vector<uint32_t>{0xAAAA5555}));
        } else if ((c.entry & 1) != 0) {
            EXPECT_TRUE(counts().log.empty());
        }
        EXPECT_EQ(Reg(GEMLO_VFTA + 4 * (c.entry - 1)), 0xAAAA5555u);
        // LEDs: on sets pin 0 and its direction; gqe's copper port has them swapped.
        SetReg(GEMLO_CTRL, 0);
        ASSERT_EQ(gemlo_led_on(&hw), GEMLO_STATUS_SUCCESS);
        const uint32_t on = Reg(GEMLO_CTRL) & 0x00440000;
        EXPECT_EQ(on, c.id == 0x1008 ? 0x00400000u : 0x00440000u) << std::hex << c.id;
        Stop();
    }
}

TEST_F(GemloGqdTest, MacSpeedAndDuplexFromThePhyStatus) {
    struct Case {
        uint16_t status17;
        uint32_t expected;  // CTRL bits 0x1BA1
    };
    const Case cases[] = {
        {0xA000, 0x1800 | 0x0200 | 0x0001},  // 1000 full
        {0x4000, 0x1800 | 0x0100},           // 100 half
        {0x2000, 0x1800 | 0x0001},           // 10 full
        {0xC000, 0x1800},                    // reserved speed: none set
    };
    ASSERT_NO_FATAL_FAILURE(Open(0x1008));
    bus().enabled = true;
    for (const Case& c : cases) {
        bus().registers[1 << 16 | 17] = c.status17;
        SetReg(GEMLO_CTRL, 0x00000381);
        ASSERT_EQ(gemlo_config_mac_to_phy_gqd(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(GEMLO_CTRL) & 0x1BA1u, c.expected) << std::hex << c.status17;
    }
    bus().failAt = {(uint32_t)bus().log.size() + 1};
    EXPECT_NE(gemlo_config_mac_to_phy_gqd(&hw), GEMLO_STATUS_SUCCESS);
}

TEST_F(GemloGqdTest, TbiStateAndStatisticsCorrection) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1001));
    EXPECT_FALSE(gemlo_tbi_compatibility_enabled_gqd(&hw));  // cleared at initialisation
    gemlo_set_tbi_sbp_gqd(&hw, true);
    EXPECT_FALSE(gemlo_tbi_sbp_enabled_gqd(&hw));  // only with compatibility on
    gemlo_set_tbi_compatibility_gqd(&hw, true);
    gemlo_set_tbi_sbp_gqd(&hw, true);
    EXPECT_TRUE(gemlo_tbi_sbp_enabled_gqd(&hw));
    // The reset turns store-bad-packets off.
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_FALSE(gemlo_tbi_sbp_enabled_gqd(&hw));
    EXPECT_TRUE(gemlo_tbi_compatibility_enabled_gqd(&hw));
    gemlo_set_tbi_sbp_gqd(&hw, true);

    struct Case {
        uint32_t length;
        uint8_t first[2];
        gemlo_gqd_tbi_stats after;
    };
    const gemlo_gqd_tbi_stats start = {5, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
    const Case cases[] = {
        {65, {0xFF, 0xFF}, {4, 1, 64, 1, 0, 1, 2, 0, 1, 1, 1, 1}},      // 64 bytes, broadcast
        {128, {0x01, 0x00}, {4, 1, 127, 0, 1, 1, 1, 2, 0, 1, 1, 1}},    // 127 bytes, multicast
        {1519, {0x00, 0x00}, {4, 1, 1518, 0, 0, 0, 1, 1, 1, 1, 1, 1}},  // the maximum: oversize less one
        {1523, {0x02, 0x00}, {4, 1, 1522, 0, 0, 1, 1, 1, 1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        gemlo_gqd_tbi_stats s = start;
        const uint8_t addr[6] = {c.first[0], c.first[1], 0, 0, 0, 0};
        gemlo_tbi_adjust_stats_gqd(&hw, &s, c.length, addr, 1518);
        EXPECT_EQ(0, memcmp(&s, &c.after, sizeof(s))) << c.length;
    }
    // Without store-bad-packets nothing changes.
    gemlo_set_tbi_sbp_gqd(&hw, false);
    gemlo_gqd_tbi_stats s = start;
    const uint8_t addr[6] = {0xFF, 0xFF, 0, 0, 0, 0};
    gemlo_tbi_adjust_stats_gqd(&hw, &s, 65, addr, 1518);
    EXPECT_EQ(0, memcmp(&s, &start, sizeof(s)));
    // On gqe the TBI routines do nothing.
    hw.mac.type = GEMLO_MAC_GQE;
    gemlo_set_tbi_compatibility_gqd(&hw, true);
    EXPECT_FALSE(gemlo_tbi_compatibility_enabled_gqd(&hw));
}

}  // namespace
