// The link slots of the gqc and gqm-class generations on their simulated boards: the whole
// parameter set-up, then the hardware initialisation bringing the link up on a copper, SerDes
// and fibre partner, and the link checks after it.
#include <gtest/gtest.h>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

using gemlotest::FunctionSpec;

constexpr uint32_t kPause = GEMLO_CTRL_RFCE | GEMLO_CTRL_TFCE;

class GemloLinkGenerationsTest : public gemlotest::GemloTest {
protected:
    void StartInitialised(const FunctionSpec& spec) {
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS);
        hw.fc.requested_mode = GEMLO_FC_DEFAULT;
        hw.mac.autoneg = 1;
        hw.phy.autoneg_advertised = hw.phy.autoneg_mask;
    }
    // The flow-control mode the function's NVM asks for.
    uint32_t NvmMode(uint16_t word) {
        switch ((EepromWord(word) >> 12) & 3) {
        case 0: return GEMLO_FC_NONE;
        case 2: return GEMLO_FC_TX_PAUSE;
        default: return GEMLO_FC_FULL;
        }
    }
};

TEST_F(GemloLinkGenerationsTest, GqaiCopperLinkComesUpAfterInitialisation) {
    ASSERT_NO_FATAL_FAILURE(StartInitialised({.faults = {{"autoneg_ms", 800}}}));
    EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_COPPER);
    EXPECT_EQ(hw.mac.ops.setup_physical_link, gemlo_setup_copper_link_gqm);
    EXPECT_EQ(hw.phy.ops.get_cable_length, gemlo_get_cable_length_gqo);
    ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS);
    // The set-up restarted the negotiation and did not wait for it.
    EXPECT_EQ(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u);
    EXPECT_EQ(hw.mac.get_link_status, 1);
    EXPECT_EQ(hw.fc.requested_mode, NvmMode(0x0F));
    gemlo_delay_ms(800);
    ASSERT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.get_link_status, 0);
    EXPECT_NE(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u);
    // The partner offers both pause bits: the mode the NVM asked for.
    EXPECT_EQ(hw.fc.current_mode, hw.fc.requested_mode);
    const uint32_t pause = hw.fc.current_mode == GEMLO_FC_FULL       ? kPause
                           : hw.fc.current_mode == GEMLO_FC_TX_PAUSE ? GEMLO_CTRL_TFCE
                                                                     : 0u;
    EXPECT_EQ(Reg(GEMLO_CTRL) & kPause, pause);
    // The PHY's facts of the running link.
    EXPECT_EQ(gemlo_get_phy_info(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.phy.cable_length, 5);
    EXPECT_EQ(hw.phy.local_rx, 1u);
}

TEST_F(GemloLinkGenerationsTest, GqaiSerdesNegotiatesThroughThePcs) {
    ASSERT_NO_FATAL_FAILURE(
        StartInitialised({.faults = {{"link_mode", 4}, {"autoneg_ms", 300}, {"partner_pause", 2}}}));
    EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_SERDES);
    EXPECT_EQ(hw.phy.type, GEMLO_PHY_NONE);
    EXPECT_EQ(hw.mac.ops.setup_physical_link, gemlo_setup_serdes_link_gqm);
    hw.fc.requested_mode = GEMLO_FC_FULL;
    ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_PCS_ANADV) & (GEMLO_PCS_SYM_PAUSE | GEMLO_PCS_ASM_PAUSE),
              GEMLO_PCS_SYM_PAUSE | GEMLO_PCS_ASM_PAUSE);
    ASSERT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.get_link_status, 1);  // not negotiated yet
    gemlo_delay_ms(300);
    ASSERT_EQ(gemlo_check_for_link(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mac.serdes_link_up, 1);
    EXPECT_EQ(hw.mac.get_link_status, 0);
    EXPECT_EQ(hw.fc.current_mode, GEMLO_FC_FULL);  // symmetric pause on both ends
    EXPECT_EQ(Reg(GEMLO_CTRL) & kPause, kPause);
    uint16_t speed = 0;
    uint16_t duplex = 0;
    EXPECT_EQ(gemlo_get_speed_and_duplex(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(duplex, GEMLO_FULL_DUPLEX);
}

TEST_F(GemloLinkGenerationsTest, GqcFibreLinkWithAndWithoutANegotiatingPartner) {
    struct Case {
        const char* name;
        nlohmann::json faults;
        uint32_t txcw;  // autonegotiation on, or off for the forced link
    } cases[] = {
        {"negotiating partner", {{"autoneg_ms", 100}}, 0x800001A0},
        {"partner sending no /C/", {{"partner_forced", 1}}, 0x000001A0},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(StartInitialised({.deviceId = 0x1000, .faults = c.faults}));
        EXPECT_EQ(hw.mac.ops.check_for_link, gemlo_check_for_fiber_link_generic) << c.name;
        SetEepromWord(0x0F, (uint16_t)(EepromWord(0x0F) | 0x3000));  // full flow control by default
        ASSERT_EQ(gemlo_init_hw(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        // gqc sends no pause frames: the full default becomes receive-only.
        EXPECT_EQ(hw.fc.current_mode, GEMLO_FC_RX_PAUSE) << c.name;
        EXPECT_EQ(Reg(GEMLO_TXCW), c.txcw) << c.name;
        EXPECT_NE(Reg(GEMLO_STATUS) & GEMLO_STATUS_LU, 0u) << c.name;
        uint16_t speed = 0;
        uint16_t duplex = 0;
        EXPECT_EQ(gemlo_get_speed_and_duplex(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(speed, 1000) << c.name;
        Stop();
    }
}

}  // namespace
