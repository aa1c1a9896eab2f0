// The legacy generations' own link routines on their simulated functions, with a PHY and NVM
// of the test's own where the exact accesses matter: gqa's copper and fibre set-ups, gqd's
// link entry, copper and fibre link checks and forced 10 Mb/s sequence, gqb's link check,
// duplex after a downshift and TTL workaround, and the slots each generation installs.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqa.h"
#include "shared/gemlo_gqb.h"
#include "shared/gemlo_gqd.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"
#include "test_gemlo_link_fixture.h"

namespace {

using gemlolinktest::gPhy;
using gemlolinktest::PhyAccess;

class GemloLegacyLinkTest : public gemlotest::GemloTest {
protected:
    void Open(uint16_t deviceId) {
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = deviceId}));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
};

TEST_F(GemloLegacyLinkTest, EachGenerationInstallsItsLinkAndPhyRoutines) {
    struct Case {
        uint16_t id;
        int32_t (*check)(gemlo_hw*);
        int32_t (*physical)(gemlo_hw*);
        int32_t (*setup)(gemlo_hw*);
        int32_t (*cable)(gemlo_hw*);
    };
    const Case cases[] = {
        {0x100E, gemlo_check_for_copper_link_generic, gemlo_setup_copper_link_gqa, gemlo_setup_link_generic,
         gemlo_get_cable_length_m88},
        {0x107A, gemlo_check_for_fiber_link_generic, gemlo_setup_fiber_serdes_link_gqa, gemlo_setup_link_generic,
         nullptr},
        {0x107B, gemlo_check_for_serdes_link_generic, gemlo_setup_fiber_serdes_link_gqa, gemlo_setup_link_generic,
         nullptr},
        {0x1076, gemlo_check_for_link_gqb, gemlo_setup_copper_link_gqb, gemlo_setup_link_generic,
         gemlo_get_cable_length_yqp_gqb},
        {0x1004, gemlo_check_for_copper_link_gqd, gemlo_setup_copper_link_gqd, gemlo_setup_link_gqd,
         gemlo_get_cable_length_m88},
        {0x1001, gemlo_check_for_fiber_link_gqd, gemlo_setup_fiber_link_gqd, gemlo_setup_link_gqd, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(c.id));
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        EXPECT_EQ(hw.mac.ops.check_for_link, c.check);
        EXPECT_EQ(hw.mac.ops.setup_physical_link, c.physical);
        EXPECT_EQ(hw.mac.ops.setup_link, c.setup);
        if (c.cable != nullptr) {
            EXPECT_EQ(hw.phy.ops.get_cable_length, c.cable);
        }
        Stop();
    }
}

TEST_F(GemloLegacyLinkTest, GqaCopperSetUpForcesNothingAndAssertsCarrierSenseOnGqf) {
    for (gemlo_mac_type type : {4u, 8u}) {
        ASSERT_NO_FATAL_FAILURE(Open(0x1079));
        hw.mac.type = type;
        gemlolinktest::UseFakes(hw);
        SetReg(GEMLO_CTRL, 0x00001800);
        gPhy.failAt = {type == 8 ? 3u : 1u};  // stop right after the steps of interest
        EXPECT_NE(gemlo_setup_copper_link_gqa(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(GEMLO_CTRL) & 0x00001840u, 0x00000040u) << type;
        const std::vector<PhyAccess> carrierSense = {{16, true, 0x0008}};
        if (type == 8) {
            EXPECT_EQ(gPhy.writes(), carrierSense);
        } else {
            EXPECT_TRUE(gPhy.writes().empty());
        }
        Stop();
    }
}

TEST_F(GemloLegacyLinkTest, GqdLinkEntryTakesThePinsFromNvmWordFifteen) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1004));
    gemlolinktest::UseFakes(hw);
    gemlolinktest::gNvm[0x0F] = 0x00A5;
    counts().logged = GEMLO_CTRL_EXT;
    (void)gemlo_setup_link(&hw);
    ASSERT_FALSE(counts().log.empty());
    EXPECT_EQ(counts().log[0], (0x00A5u << 4) & 0x0F00);
    gemlolinktest::gNvmStatus = GEMLO_STATUS_NVM_ERROR;
    EXPECT_EQ(gemlo_setup_link(&hw), GEMLO_STATUS_NVM_ERROR);
}

TEST_F(GemloLegacyLinkTest, GqdCopperCheckWithAutonegotiationOff) {
    struct Case {
        uint8_t forced;
        bool sequence;
    };
    const Case cases[] = {{0x08, false}, {0x02, true}};  // 100 full: -3 at once; 10 full: the sequence
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(0x1004));
        gemlolinktest::UseFakes(hw);
        gPhy.registers[1] = 0x0004;  // link up; nothing else set
        hw.mac.get_link_status = 1;
        hw.mac.autoneg = 0;
        hw.mac.forced_speed_duplex = c.forced;
        EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_CONFIG_ERROR);
        EXPECT_EQ(hw.mac.get_link_status, 0);
        bool wrote29 = false;
        for (const PhyAccess& a : gPhy.writes()) {
            wrote29 = wrote29 || (a.offset == 29 && a.value == 0x0019);
        }
        EXPECT_EQ(wrote29, c.sequence) << (int)c.forced;
        Stop();
    }
    // Nothing pending: nothing read.
    ASSERT_NO_FATAL_FAILURE(Open(0x1004));
    gemlolinktest::UseFakes(hw);
    hw.mac.get_link_status = 0;
    EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(gPhy.log.empty());
}

TEST_F(GemloLegacyLinkTest, GqdFibreCheckForcesLinkOnTheSecondMissOfConfigurationSymbols) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1001));
    SetKnob("partner_forced", 0x20);  // a partner that sends no configuration symbols
    SetKnob("fibre_no_signal", 1);    // and first no signal at all
    hw.mac.tx_config_word = 0x800001A0;
    // No signal and no forced link: nothing changes.
    counts().logged = GEMLO_CTRL;
    EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.autoneg_failed, 0);
    EXPECT_TRUE(counts().log.empty());
    // A signal but neither link nor /C/: the first check marks it, the second forces the link.
    SetKnob("fibre_no_signal", 0);
    SetReg(GEMLO_CTRL, Reg(GEMLO_CTRL) & ~0x00000041u);
    ASSERT_EQ(Reg(GEMLO_CTRL) & 0x00080000u, 0u);
    ASSERT_EQ(Reg(GEMLO_RXCW) & 0x20000000u, 0u);
    ASSERT_EQ(Reg(GEMLO_STATUS) & 0x2u, 0u);
    EXPECT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.autoneg_failed, 1);
    EXPECT_EQ(counts().writesOf[GEMLO_TXCW], 0u);
    (void)gemlo_check_for_link(&hw);
    EXPECT_EQ(counts().writesOf[GEMLO_TXCW], 1u);
    EXPECT_EQ(Reg(GEMLO_CTRL) & 0x00000041u, 0x00000041u);
}

TEST_F(GemloLegacyLinkTest, GqbLinkCheckAndDownshiftedDuplex) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    gemlolinktest::UseFakes(hw);
    gPhy.registers[1] = 0x0004;
    hw.mac.get_link_status = 1;
    hw.mac.autoneg = 0;
    EXPECT_EQ(gemlo_check_for_link_gqb(&hw), GEMLO_STATUS_CONFIG_ERROR);
    // No link: the link-down DSP path runs (here: DSP activated goes back to enabled).
    gPhy = {};
    hw.mac.get_link_status = 1;
    hw.dev_spec.gqb.dsp_config_state = GEMLO_GQB_DSP_ACTIVATED;
    EXPECT_EQ(gemlo_check_for_link_gqb(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.dev_spec.gqb.dsp_config_state, GEMLO_GQB_DSP_ENABLED);
}

TEST_F(GemloLegacyLinkTest, GqbTtlWorkaroundTogglesAfterAParallelDetectionFault) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1076));
    gemlolinktest::UseFakes(hw);
    hw.mac.type = 9;
    gemlo_set_ttl_workaround_state_gqb(&hw, true);
    gPhy.registers[6] = 0x0010;  // parallel-detection fault, no link
    std::vector<uint16_t> written;
    for (int i = 0; i < 12; i++) {
        gPhy.log.clear();
        ASSERT_EQ(gemlo_yqp_ttl_workaround_gqh(&hw), GEMLO_STATUS_SUCCESS);
        for (const PhyAccess& a : gPhy.writes()) {
            if (a.offset == GEMLO_GQB_TTL) {
                written.push_back(a.value);
            }
        }
    }
    EXPECT_EQ(written, (std::vector<uint16_t>{2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 2}));
    // Link up resets it.
    gPhy.registers[1] = 0x0004;
    gPhy.log.clear();
    ASSERT_EQ(gemlo_yqp_ttl_workaround_gqh(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gPhy.writes(), (std::vector<PhyAccess>{{GEMLO_GQB_TTL, true, 0}}));
    EXPECT_EQ(hw.dev_spec.gqb.ttl_counter, 0);
}

// After a downshift, gqb's link facts take the duplex from the partner's abilities: half
// unless the partner negotiates and offers full duplex at the speed the link runs. The speed
// comes from the device status of the simulated wire (two pairs: 100; a 10-only partner: 10),
// the PHY registers from the test's own PHY.
TEST_F(GemloLegacyLinkTest, GqbDuplexAfterADownshift) {
    struct Case {
        const char* name;
        nlohmann::json knobs;
        uint16_t downshift;  // register 19
        uint16_t expansion;  // register 6
        uint16_t partner;    // register 5
        uint16_t speed;
        uint16_t duplex;
    } cases[] = {
        {"no downshift: as the device status says", {{"cable_two_pairs", 1}}, 0, 0, 0, 100, GEMLO_FULL_DUPLEX},
        {"partner does not negotiate", {{"cable_two_pairs", 1}}, 0x8000, 0, 0x0100, 100, GEMLO_HALF_DUPLEX},
        {"partner offers 100 full", {{"cable_two_pairs", 1}}, 0x8000, 1, 0x0100, 100, GEMLO_FULL_DUPLEX},
        {"partner offers 10 full only", {{"cable_two_pairs", 1}}, 0x8000, 1, 0x0040, 100, GEMLO_HALF_DUPLEX},
        {"at 10: partner offers 10 full", {{"partner_speeds", 0x03}}, 0x8000, 1, 0x0040, 10, GEMLO_FULL_DUPLEX},
        {"at 10: partner offers 100 full only", {{"partner_speeds", 0x03}}, 0x8000, 1, 0x0100, 10, GEMLO_HALF_DUPLEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start({.deviceId = 0x1076, .faults = c.knobs}));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        gPhy = {};
        hw.phy.ops.read_reg = gemlolinktest::FakePhyRead;
        hw.phy.ops.write_reg = gemlolinktest::FakePhyWrite;
        gPhy.registers[GEMLO_PHY_STATUS] = GEMLO_MII_SR_LINK_STATUS;
        gPhy.registers[19] = c.downshift;
        gPhy.registers[6] = c.expansion;
        gPhy.registers[GEMLO_PHY_LP_ABILITY] = c.partner;
        hw.mac.get_link_status = 1;
        (void)gemlo_check_for_link(&hw);
        uint16_t speed = 0;
        uint16_t duplex = 0;
        ASSERT_EQ(gemlo_get_speed_and_duplex(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(speed, c.speed);
        EXPECT_EQ(duplex, c.duplex);
        Stop();
    }
}

}  // namespace
