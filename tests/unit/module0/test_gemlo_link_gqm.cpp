// The gqm class's PHY initialiser and link: the operations installed per PHY identifier on the
// simulated gqai, the media-swap link check of a dual-media PHY, the SerDes/PCS set-up per link
// mode and flow-control mode, the M88 initialisation sequences and the low-power link-up.
#include <gtest/gtest.h>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"
#include "test_gemlo_link_fixture.h"

namespace {

using gemlotest::FunctionSpec;
using namespace gemlolinktest;

// Every test brings up a simulated function with Start and then calls the gqm routines directly.
// The identifier, SGMII and dual-media tests run gemlo_setup_init_funcs against the simulated PHY
// and look at the slots it installed. The media-swap, SerDes and M88 tests call UseFakes after
// Start, so PHY accesses land in the global gPhy while MAC registers still go to the simulated
// function. Tables that need a new board or clean registers pair Start with Stop inside the loop.
class GemloLinkGqmTest : public gemlotest::GemloTest {};

TEST_F(GemloLinkGqmTest, PhyOperationsPerIdentifier) {
    // A nullptr in d0 means the slot is not checked for that row, not that it has to be empty. In
    // the last row the status is a failure, so its type and cable entries are never compared.
    struct Case {
        uint32_t id;
        int32_t status;
        uint32_t type;
        int32_t (*cable)(gemlo_hw*);
        int32_t (*d0)(gemlo_hw*, bool);
    } cases[] = {
        {0x015403A0, 0, GEMLO_PHY_HUB_D, gemlo_get_cable_length_gqo, gemlo_set_d0_lplu_state_gqs},
        {0x01410C00, 0, GEMLO_PHY_M88_INTEGRATED, gemlo_get_cable_length_m88_gen2, gemlo_set_d0_lplu_state_gqs},
        {0x01410CC0, 0, GEMLO_PHY_M88, gemlo_get_cable_length_m88, nullptr},
        {0x01410C90, 0, GEMLO_PHY_M88, gemlo_get_cable_length_m88_gen2, nullptr},
        {0x02A80390, 0, GEMLO_PHY_YQP_THIRD, gemlo_get_cable_length_yqp_2, gemlo_set_d0_lplu_state_gqm},
        {0x01410C20, GEMLO_STATUS_PHY_ERROR, 0, nullptr, nullptr},  // an M88 the class does not know
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"phy_id", c.id}}}));
        EXPECT_EQ(gemlo_setup_init_funcs(&hw, true), c.status) << std::hex << c.id;
        // Checked for the rejected identifier as well: the id is stored even when no operations
        // can be chosen for it.
        EXPECT_EQ(hw.phy.id, c.id) << std::hex << c.id;
        if (c.status == GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(hw.phy.type, c.type) << std::hex << c.id;
            EXPECT_EQ(hw.phy.ops.get_cable_length, c.cable) << std::hex << c.id;
            if (c.d0 != nullptr) {
                EXPECT_EQ(hw.phy.ops.set_d0_lplu_state, c.d0) << std::hex << c.id;
            }
            EXPECT_EQ(hw.phy.ops.hw_reset, gemlo_phy_hw_reset_generic);
            EXPECT_EQ(hw.phy.reset_delay_us, 100u);
            // 0x2F is bits 0-3 and 5, so bit 4 is not among the modes that may be advertised.
            EXPECT_EQ(hw.phy.autoneg_mask, 0x2F);
            EXPECT_EQ(hw.mac.ops.check_for_link, gemlo_check_for_link_gqm) << std::hex << c.id;
        }
        Stop();
    }
}

TEST_F(GemloLinkGqmTest, SgmiiScanGivesUpAfterTheLastAddress) {
    // SGMII without MDIO and no PHY behind the I2C command register.
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"link_mode", 3}}}));
    const uint64_t before = NowUs();
    // Set-up fails, yet the SGMII accessors and reset checked below are already in their slots,
    // because they are chosen before the scan looks for a PHY.
    EXPECT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_PHY_ERROR);
    EXPECT_EQ(hw.dev_spec.gqm.sgmii_active, 1);
    EXPECT_EQ(hw.phy.ops.read_reg, gemlo_read_phy_reg_sgmii_gqm);
    EXPECT_EQ(hw.phy.ops.hw_reset, gemlo_phy_hw_reset_sgmii_gqm);
    EXPECT_EQ(hw.phy.addr, 0u);
    // The scan has to spend at least 300 ms on the clock before it reports the failure.
    EXPECT_GE(NowUs() - before, 300'000u);
    // The I2C interface stays enabled for the SGMII PHY; the register number is bounded.
    EXPECT_NE(Reg(GEMLO_CTRL_EXT) & GEMLO_CTRL_EXT_I2C_ENABLE, 0u);
    uint16_t value = 0;
    // 256 is the first number that no longer fits in eight bits; it is refused with a parameter
    // error, not truncated to register 0.
    EXPECT_EQ(gemlo_read_phy_reg_sgmii_gqm(&hw, 256, &value), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(gemlo_write_phy_reg_sgmii_gqm(&hw, 300, 1), GEMLO_STATUS_PARAM_ERROR);
}

TEST_F(GemloLinkGqmTest, DualMediaPhyGetsTheMediaSwapCheck) {
    // Page 2 register 16 bits 7-9: 2 or 3 let the PHY choose the medium itself.
    for (uint16_t mode : {1, 2, 3}) {
        ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"phy_id", 0x01410C90}}}));
        hostsim::vosk::Phy* phy = model().phy();
        // Register 22 selects the page, so the order matters: select page 2, write its register
        // 16, then return to page 0. Mode 2 is written as 0x100 and mode 3 as 0x180. All of it has
        // to precede the set-up below, which picks the link check from this mode.
        phy->write(22, 2);
        phy->write(16, (uint16_t)(mode << 7));
        phy->write(22, 0);
        ASSERT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS) << mode;
        // Comparing two booleans covers both directions: modes 2 and 3 must install the swap
        // check, and mode 1 must not.
        EXPECT_EQ(hw.mac.ops.check_for_link == gemlo_check_for_link_media_swap, mode != 1) << mode;
        Stop();
    }
}

TEST_F(GemloLinkGqmTest, MediaSwapCheck) {
    // Port 1 is copper and port 2 fibre; 0x0004 is the link-status bit of PHY register 1. The
    // changed flag reports a move between ports, not a link: fibre found while the port is already
    // 2 leaves it 0.
    struct Case {
        const char* name;
        uint16_t copper;  // register 1 on page 0
        uint16_t fiber;   // on page 1
        uint8_t portBefore;
        uint8_t port;
        uint8_t changed;
    } cases[] = {
        {"fibre link", 0, 0x0004, 1, 2, 1},
        {"fibre again", 0, 0x0004, 2, 2, 0},
        {"copper link", 0x0004, 0, 2, 1, 1},
        {"both: fibre wins", 0x0004, 0x0004, 1, 2, 1},
        {"neither: the check still runs", 0, 0, 1, 1, 0},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    UseFakes(hw);
    hw.phy.media_type = GEMLO_MEDIA_COPPER;
    hw.mac.get_link_status = 0;
    for (const Case& c : cases) {
        // Also forgets the page the previous case selected, since the page is just register 22 in
        // the map.
        gPhy = {};
        // The fake PHY has one register 1: answer by the page last selected.
        hw.phy.ops.read_reg = [](gemlo_hw*, uint32_t offset, uint16_t* data) {
            // The page comes from the last write to register 22, which FakePhyWrite stored. With
            // page 1 selected, a read of register 1 is answered from key 0x101, otherwise from
            // 0x001, so one map can hold a copper and a fibre status. The lambda captures nothing
            // because the slot is a plain function pointer.
            const uint16_t page = gPhy.reg(22);
            *data = offset == 1 ? gPhy.reg(page == 1 ? 0x101 : 0x001) : gPhy.reg(offset);
            gPhy.log.push_back({offset, false, *data});
            return GEMLO_STATUS_SUCCESS;
        };
        gPhy.registers[0x001] = c.copper;
        gPhy.registers[0x101] = c.fiber;
        hw.dev_spec.gqm.media_port = c.portBefore;
        // Cleared for each case, so a 1 afterwards can only come from the call under test.
        hw.dev_spec.gqm.media_changed = 0;
        EXPECT_EQ(gemlo_check_for_link_media_swap(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(hw.dev_spec.gqm.media_port, c.port) << c.name;
        EXPECT_EQ(hw.dev_spec.gqm.media_changed, c.changed) << c.name;
        // Guards the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(gPhy.writes().empty());
        EXPECT_EQ(gPhy.writes().back(), (PhyAccess{22, true, 0})) << c.name << ": ends on page 0";
    }
    // A failing page select returns at once.
    hw.phy.ops.read_reg = FakePhyRead;
    gPhy = {};
    gPhy.failAt = {1};
    EXPECT_EQ(gemlo_check_for_link_media_swap(&hw), GEMLO_STATUS_PHY_ERROR);
    // The fake logs an access before failing it, so a log of one entry is the failed page select
    // itself with nothing after it.
    EXPECT_EQ(gPhy.log.size(), 1u);
}

TEST_F(GemloLinkGqmTest, SerdesSetupPerLinkModeAndPauseMode) {
    // The link mode outranks autoneg in two rows: KX is forced although autoneg is 1, and SGMII
    // negotiates although it is 0. Only in the SerDes mode does autoneg decide. The SGMII value
    // 0x00030000 still contains the restart bit 0x00020000, which the SerDes rows have lost by the
    // time they are read.
    struct Case {
        const char* name;
        uint32_t linkMode;  // CTRL_EXT bits 23-22
        uint8_t autoneg;
        uint32_t requested;
        uint32_t lctl;   // PCS_LCTL as it reads back (the PCS clears its restart bit; SGMII keeps it here)
        uint32_t anadv;  // the advertisement's pause bits (0xFFFFFFFF: not written)
        uint32_t ctrl;   // CTRL bits of 0x1A41
    } cases[] = {
        {"KX: forced", GEMLO_CTRL_EXT_LINK_MODE_KX, 1, GEMLO_FC_FULL, 0x0000009C, 0xFFFFFFFF, 0x1A41},
        {"SGMII: negotiated", GEMLO_CTRL_EXT_LINK_MODE_SGMII, 0, GEMLO_FC_TX_PAUSE, 0x00030000, 0x100, 0x0040},
        {"SerDes negotiated, full", GEMLO_CTRL_EXT_LINK_MODE_SERDES, 1, GEMLO_FC_FULL, 0x0001000C, 0x180, 0x1A41},
        {"SerDes negotiated, none", GEMLO_CTRL_EXT_LINK_MODE_SERDES, 1, GEMLO_FC_NONE, 0x0001000C, 0x000, 0x1A41},
        {"SerDes forced", GEMLO_CTRL_EXT_LINK_MODE_SERDES, 0, GEMLO_FC_FULL, 0x0000009C, 0xFFFFFFFF, 0x1A41},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start());
        UseFakes(hw);
        // gemlo_setup_init_funcs is not run here, so the fields the routine depends on are filled
        // in by hand; sgmii_active has to agree with the link mode put in CTRL_EXT.
        hw.mac.type = GEMLO_MAC_GQAI;
        hw.phy.media_type = GEMLO_MEDIA_SERDES;
        hw.dev_spec.gqm.sgmii_active = c.linkMode == GEMLO_CTRL_EXT_LINK_MODE_SGMII;
        hw.mac.autoneg = c.autoneg;
        hw.fc.requested_mode = c.requested;
        // Requested and current mode are kept equal, so the expected pause bits hold whichever of
        // them is consulted.
        hw.fc.current_mode = c.requested;
        // SDP3 starts out set so that the check for 0 further down proves the routine cleared it.
        SetReg(GEMLO_CTRL_EXT, c.linkMode | GEMLO_CTRL_EXT_SDP3_DATA);
        SetReg(GEMLO_CTRL, 0);
        SetReg(GEMLO_PCS_LCTL, 0);
        // All ones serves as a marker: a forced link must leave it intact, while the "none" row
        // must actively clear both pause bits (0x180 to 0x000).
        SetReg(GEMLO_PCS_ANADV, 0xFFFFFFFF);
        EXPECT_EQ(gemlo_setup_serdes_link_gqm(&hw), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(Reg(GEMLO_PCS_LCTL), c.lctl) << c.name;
        if (c.anadv == 0xFFFFFFFF) {
            EXPECT_EQ(Reg(GEMLO_PCS_ANADV), 0xFFFFFFFFu) << c.name;
        } else {
            EXPECT_EQ(Reg(GEMLO_PCS_ANADV) & 0x180u, c.anadv) << c.name;
        }
        EXPECT_EQ(Reg(GEMLO_CTRL) & 0x1A41u, c.ctrl) << c.name;
        EXPECT_EQ(Reg(GEMLO_CTRL_EXT) & GEMLO_CTRL_EXT_SDP3_DATA, 0u) << c.name;
        // Forced without SGMII: the MAC's flow control forced from the mode.
        EXPECT_EQ((Reg(GEMLO_CTRL) & (GEMLO_CTRL_RFCE | GEMLO_CTRL_TFCE)) != 0, c.lctl == 0x9C) << c.name;
        Stop();
    }
    // Copper without SGMII: nothing to do.
    ASSERT_NO_FATAL_FAILURE(Start());
    hw.phy.media_type = GEMLO_MEDIA_COPPER;
    // An arbitrary non-zero value, so that any write to the register would show.
    SetReg(GEMLO_PCS_LCTL, 0x1234);
    EXPECT_EQ(gemlo_setup_serdes_link_gqm(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_PCS_LCTL), 0x1234u);
}

TEST_F(GemloLinkGqmTest, M88InitialisationSequences) {
    // The seventh column is the value expected in register 7, which is the eleventh write (index
    // 10). The last row gives a routine the other PHY's identifier: it must succeed without
    // writing anything.
    struct Case {
        uint32_t id;
        int32_t (*init)(gemlo_hw*);
        size_t writes;  // the sequence and the commit's write of register 0
        uint16_t seventh;
    } cases[] = {
        {0x01410DD0, gemlo_initialize_M88E1512_phy, 14 + 1, 0x000D},
        {0x01410EA0, gemlo_initialize_M88E1543_phy, 16 + 1, 0xC00D},
        {0x01410EA0, gemlo_initialize_M88E1512_phy, 0, 0},  // each only for its own identifier
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    UseFakes(hw);
    // UseFakes leaves this slot alone, and the commit at the end of each sequence goes through it;
    // its write of register 0 is the extra one in the counts.
    hw.phy.ops.sw_reset = gemlo_phy_sw_reset_generic;
    for (const Case& c : cases) {
        gPhy = {};
        hw.phy.id = c.id;
        const uint64_t before = NowUs();
        EXPECT_EQ(c.init(&hw), GEMLO_STATUS_SUCCESS);
        const std::vector<PhyAccess> writes = gPhy.writes();
        ASSERT_EQ(writes.size(), c.writes) << std::hex << c.id;
        // With zero writes, c.writes - 2 would wrap round to a huge index.
        if (c.writes != 0) {
            EXPECT_EQ(writes[10], (PhyAccess{7, true, c.seventh}));
            EXPECT_EQ(writes[c.writes - 2], (PhyAccess{22, true, 0}));
            EXPECT_EQ(writes.back().offset, 0u) << "committed";
            EXPECT_GE(NowUs() - before, 1'000'000u);
        }
    }
    // A failed write stops the sequence with its status.
    gPhy = {};
    // The third access fails. The log stopping at three entries shows that neither the rest of the
    // sequence nor the commit was attempted.
    gPhy.failAt = {3};
    hw.phy.id = 0x01410DD0;
    EXPECT_EQ(gemlo_initialize_M88E1512_phy(&hw), GEMLO_STATUS_PHY_ERROR);
    EXPECT_EQ(gPhy.log.size(), 3u);
}

TEST_F(GemloLinkGqmTest, LowPowerLinkUpInThePowerManagementRegister) {
    // As the rows show, bit 0 is SmartSpeed, bit 1 low-power link-up in D0 and bit 2 the same for
    // D3. Turning low power on also clears SmartSpeed (0x1 becomes 0x2 or 0x4). Turning it off
    // sets SmartSpeed for setting 1, clears it for 2 and leaves it as found for 0, so 0x3 becomes
    // 0x1, 0x0 and 0x1 respectively.
    struct Case {
        const char* name;
        int32_t (*set)(gemlo_hw*, bool);
        bool active;
        uint32_t smartSpeed;
        uint16_t advertised;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {"D0 on", gemlo_set_d0_lplu_state_gqs, true, 0, 0x2F, 0x1, 0x2},
        {"D0 off, SmartSpeed on", gemlo_set_d0_lplu_state_gqs, false, 1, 0x2F, 0x2, 0x1},
        {"D0 off, SmartSpeed off", gemlo_set_d0_lplu_state_gqs, false, 2, 0x2F, 0x3, 0x0},
        {"D0 off, default", gemlo_set_d0_lplu_state_gqs, false, 0, 0x2F, 0x3, 0x1},
        {"D3 on", gemlo_set_d3_lplu_state_gqs, true, 0, 0x0F, 0x1, 0x4},
        {"D3 on, 1000 only: unchanged", gemlo_set_d3_lplu_state_gqs, true, 0, 0x20, 0x1, 0x1},
        {"D3 off, SmartSpeed on", gemlo_set_d3_lplu_state_gqs, false, 1, 0x2F, 0x4, 0x1},
        {"D3 off, default", gemlo_set_d3_lplu_state_gqs, false, 0, 0x2F, 0x5, 0x1},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const Case& c : cases) {
        // The extra 0x100 must survive, which proves that the routines modify the register instead
        // of overwriting it. Rewriting the whole register for each case is why a single Start is
        // enough.
        SetReg(0x0E14, 0x100 | c.before);
        hw.phy.smart_speed = c.smartSpeed;
        hw.phy.autoneg_advertised = c.advertised;
        EXPECT_EQ(c.set(&hw, c.active), GEMLO_STATUS_SUCCESS) << c.name;
        EXPECT_EQ(Reg(0x0E14), 0x100 | c.after) << c.name;
    }
}

}  // namespace
