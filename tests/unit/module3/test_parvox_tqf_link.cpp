// The link hardware of the embedded generations on simulated functions: the MAC reset and the
// PHY it sets up, the TQF_x SFP board's retimer reset through the port expander and the
// scratch register both ports share, the module check of these ports, the SFP link set-up
// (retimer slices and the iXFI internal link), the internal PHY's KR, KX4 and SFI set-ups
// through the sideband, and the token that guards the copper PHY's registers.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/parvox/parvox_model.h"
#include "shared/parvox_api.h"
#include "shared/parvox_generations.h"
#include "shared/parvox_host_interface.h"
#include "shared/parvox_sfp.h"
#include "shared/parvox_tqf_link.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace tqf_link {
namespace {

constexpr uint32_t kCtrl = 0x0;
constexpr uint32_t kCtrlLinkReset = 0x8;
constexpr uint32_t kCtrlDeviceReset = 0x04000000;
constexpr uint32_t kTqfXSync = 0x10160;
constexpr uint32_t kTqfASync = 0x15F78;
// The internal PHY's registers (port 0).
constexpr uint32_t kLinkStatus1 = 0x4200;
constexpr uint32_t kLinkControl1 = 0x420C;
constexpr uint32_t kRxTrain = 0x4B00;
constexpr uint32_t kTxEqualiser4 = 0x4634;
constexpr uint32_t kFlexMask = 0x5054;
constexpr uint32_t kTxCoefficient = 0x5520;
constexpr uint32_t kKx4Control = 0x4C;
constexpr uint16_t kDeviceCaps = 0x2C;

class ParvoxTqfLink : public ParvoxTest {
protected:
    void StartDevice(uint16_t deviceId, uint32_t macType) {
        FunctionSpec spec;
        spec.deviceId = deviceId;
        spec.macType = macType;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.mac.type = 0;
        ASSERT_EQ(parvox_init_shared_code(&hw), PARVOX_SUCCESS);
        ASSERT_EQ(hw.mac.type, macType);
        ResetCounts();
    }
    // The device capabilities word: bit 0 lets modules of any vendor through (the simulated
    // modules are not the maker's).
    void AllowAnyModule(bool allow) {
        SetEepromWord(kDeviceCaps, allow ? EepromWord(kDeviceCaps) | 1 : EepromWord(kDeviceCaps) & ~1);
    }
    hostsim::parvox::ParvoxModel& Model() { return dynamic_cast<hostsim::parvox::ParvoxModel&>(function().model()); }
    uint32_t Phy(uint32_t reg, uint32_t target = 0) { return Model().sideband()->phyRegister(target, reg); }
    uint16_t Retimer(uint16_t reg) { return Model().retimer()->retimerRegister(reg); }
    // No software bit of SW/FW sync is left held (the look takes REGSMP, given back here).
    void ExpectReleased(uint32_t syncRegister) {
        const uint32_t sync = Reg(syncRegister);
        SetReg(syncRegister, sync & 0x7FFFFFFF);
        EXPECT_EQ(sync & 0x1C0F, 0u) << "SW/FW sync software bits";
    }
};

TEST_F(ParvoxTqfLink, ResetChoosesLinkOrDeviceResetAndSetsUpTheKrPhy) {
    const struct {
        const char* name;
        int64_t link;  // the link knob: 0 up, 1 down
        bool forceFull;
        int64_t resetStuck;
        uint32_t bit;
        int status;
    } cases[] = {
        {"link up: device reset", 0, false, 0, kCtrlDeviceReset, PARVOX_SUCCESS},
        {"link down: link reset", 1, false, 0, kCtrlLinkReset, PARVOX_SUCCESS},
        {"full reset asked: link reset", 0, true, 0, kCtrlLinkReset, PARVOX_SUCCESS},
        {"reset bit never clears", 0, false, 1, kCtrlDeviceReset, PARVOX_ERR_RESET_FAILED},
    };
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15AB, PARVOX_MAC_TQF_X));
    EXPECT_EQ(hw.mac.ops.reset_hw, parvox_reset_hw_Tqf);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetKnob("link", c.link);
        SetKnob("reset_stuck", c.resetStuck);
        hw.force_full_reset = c.forceFull;
        hw.mac.rar_count = 0;
        memset(hw.mac.perm_addr, 0, sizeof(hw.mac.perm_addr));
        ResetCounts();
        counts().logged = kCtrl;
        EXPECT_EQ(parvox_reset_hw(&hw), c.status);
        uint32_t resets = 0;
        for (uint32_t v : counts().log) {
            if ((v & (kCtrlLinkReset | kCtrlDeviceReset)) != 0) {
                EXPECT_EQ(v & (kCtrlLinkReset | kCtrlDeviceReset), c.bit);
                ++resets;
            }
        }
        EXPECT_EQ(resets, 1u);
        // The reset goes on after a failed poll: the addresses are read again.
        EXPECT_EQ(hw.mac.rar_count, 128u);
        EXPECT_NE(hw.mac.perm_addr[0] | hw.mac.perm_addr[5], 0);
        ExpectReleased(kTqfXSync);
    }
    // The PHY initialiser ran: the internal KR PHY, its set-up, no MDIO registers.
    EXPECT_EQ(hw.phy.type, (uint32_t)PARVOX_PHY_INTERNAL_KR);
    EXPECT_EQ(hw.phy.ops.setup_link, parvox_setup_kr_tqf);
    uint16_t value = 0;
    EXPECT_EQ(parvox_read_phy_reg(&hw, 1, 1, &value), PARVOX_NOT_IMPLEMENTED);
    // The KR set-up through the PHY slot: autonegotiation with KR and KX advertised.
    hw.phy.autoneg_advertised = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;
    ASSERT_EQ(parvox_setup_phy_link(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(Phy(kLinkControl1) & 0xA0050000u, 0x20050000u) << "enable, KR and KX, restart done";
    EXPECT_NE(Phy(kLinkStatus1) & (1u << 28), 0u) << "negotiation complete";
    ExpectReleased(kTqfXSync);
}

TEST_F(ParvoxTqfLink, RetimerIsResetOnceThroughTheExpanderAndItsScratchTellsTheOtherPort) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15AC, PARVOX_MAC_TQF_X));
    SetKnob("module", 2);  // 10GBASE-SR
    AllowAnyModule(true);
    hostsim::parvox::RetimerBoard& board = *Model().retimer();
    const uint64_t before = VirtualUs();
    ASSERT_EQ(parvox_init_phy_ops_Tqf(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(board.resets(), 1u);
    EXPECT_EQ(Retimer(0x0002), 0x5AA5) << "reset complete";
    EXPECT_EQ(board.expanderRegister(3) & 0x2, 0u) << "reset pin made an output";
    EXPECT_EQ(board.expanderRegister(1) & 0x2, 0x2) << "and let high again";
    EXPECT_GE(VirtualUs() - before, 450'000u);
    EXPECT_EQ(hw.phy.phy_sync_mask, 0x1806u);
    EXPECT_EQ(hw.phy.sfp_type, PARVOX_SFP_SRLR_CORE0);
    EXPECT_EQ(hw.mac.ops.setup_mac_link, parvox_setup_mac_link_sfp_tqf);
    EXPECT_EQ(hw.phy.ops.reset, nullptr) << "a module kind is known";
    ExpectReleased(kTqfXSync);

    // The second port (or a second start) finds the mark and leaves the retimer alone.
    const uint64_t again = VirtualUs();
    parvox_check_cs4227(&hw);
    EXPECT_EQ(board.resets(), 1u);
    EXPECT_LT(VirtualUs() - again, 100'000u);

    // A retimer whose EEPROM does not load: the reset is tried and the mark is not set.
    ASSERT_EQ(parvox_write_cs4227(&hw, 0x0002, 0), PARVOX_SUCCESS);
    SetKnob("retimer_eeprom_bad", 1);
    parvox_check_cs4227(&hw);
    EXPECT_EQ(board.resets(), 2u);
    EXPECT_NE(Retimer(0x0002), 0x5AA5);
    ExpectReleased(kTqfXSync);
}

TEST_F(ParvoxTqfLink, ModulesOfTheTqfPortsByKind) {
    const struct {
        int64_t module;
        int status;
        uint32_t sfpType;
        bool linear;
    } cases[] = {
        {2, PARVOX_SUCCESS, PARVOX_SFP_SRLR_CORE0, false},                  // 10GBASE-SR
        {3, PARVOX_SUCCESS, PARVOX_SFP_SRLR_CORE0, false},                  // 10GBASE-LR
        {4, PARVOX_SUCCESS, PARVOX_SFP_DA_CU_CORE0, true},                  // passive cable
        {5, PARVOX_SUCCESS, PARVOX_SFP_DA_ACT_LMT_CORE0, false},            // active limiting cable
        {6, PARVOX_SUCCESS, PARVOX_SFP_1G_SX_CORE0, false},                 // 1000BASE-SX
        {7, PARVOX_ERR_SFP_NOT_SUPPORTED, PARVOX_SFP_1G_CU_CORE0, false},   // 1000BASE-T: not here
        {9, PARVOX_ERR_SFP_NOT_SUPPORTED, PARVOX_SFP_TYPE_UNKNOWN, false},  // untested: unsupported
        {1, PARVOX_ERR_SFP_NOT_PRESENT, PARVOX_SFP_TYPE_NOT_PRESENT, false},
    };
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15AC, PARVOX_MAC_TQF_X));
    AllowAnyModule(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "module " << c.module);
        SetKnob("module", c.module);
        hw.phy.sfp_type = PARVOX_SFP_TYPE_UNKNOWN;
        EXPECT_EQ(parvox_identify_sfp_module_Tqf(&hw), c.status);
        EXPECT_EQ(hw.phy.sfp_type, c.sfpType);
        bool linear = !c.linear;
        if (c.status == PARVOX_SUCCESS) {
            ASSERT_EQ(parvox_supported_sfp_modules_Tqf(&hw, &linear), PARVOX_SUCCESS);
            EXPECT_EQ(linear, c.linear);
        }
    }
    // Without the capability a module of another vendor is untested: refused even with the
    // bring-up's preset that lets unsupported modules pass with a warning.
    AllowAnyModule(false);
    hw.allow_unsupported_sfp = 1;
    SetKnob("module", 2);
    EXPECT_EQ(parvox_identify_sfp_module_Tqf(&hw), PARVOX_ERR_SFP_NOT_SUPPORTED);
    EXPECT_EQ(hw.phy.type, (uint32_t)PARVOX_PHY_SFP_UNSUPPORTED);
    // Core 1's kinds are those of core 0 one up.
    parvox_hw record = {};
    bool linear = false;
    record.phy.sfp_type = PARVOX_SFP_DA_CU_CORE0 + 1;
    EXPECT_EQ(parvox_supported_sfp_modules_Tqf(&record, &linear), PARVOX_SUCCESS);
    EXPECT_TRUE(linear);
    record.phy.sfp_type = PARVOX_SFP_ER_CORE0;
    EXPECT_EQ(parvox_supported_sfp_modules_Tqf(&record, &linear), PARVOX_ERR_SFP_NOT_SUPPORTED);
}

TEST_F(ParvoxTqfLink, SfpLinkSetUpProgramsTheRetimerSliceAndTheIxfiLink) {
    const struct {
        const char* name;
        int64_t module;
        uint32_t speed;
        int status;
        uint16_t hostSpeed, hostMode;  // retimer host side (0xFFFF: untouched)
        uint32_t forced;               // link control 1 forced speed field
    } cases[] = {
        {"SR at 10 Gb/s", 2, PARVOX_LINK_SPEED_10GB_FULL, PARVOX_SUCCESS, 0x0000, 0x9, 4},
        {"passive cable: linear", 4, PARVOX_LINK_SPEED_10GB_FULL, PARVOX_SUCCESS, 0x0000, 0x5, 4},
        {"SX at 1 Gb/s", 6, PARVOX_LINK_SPEED_1GB_FULL, PARVOX_SUCCESS, 0x8000, 0x9, 2},
        {"two speeds cannot be forced", 2, PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL,
         PARVOX_ERR_LINK_SETUP, 0x0000, 0x9, 0xFF},
        {"empty cage: nothing to do", 1, PARVOX_LINK_SPEED_10GB_FULL, PARVOX_SUCCESS, 0xFFFF, 0xFFFF, 0xFF},
    };
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15AC, PARVOX_MAC_TQF_X));
    SetKnob("module", 2);
    AllowAnyModule(true);
    ASSERT_EQ(parvox_init_phy_ops_Tqf(&hw), PARVOX_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetKnob("module", c.module);
        (void)parvox_identify_sfp_module_Tqf(&hw);
        // Clear what an earlier case left: the retimer's slice and the internal PHY.
        for (uint16_t reg : {0x12AD, 0x12B0, 0x1AAD, 0x1AB0}) {
            ASSERT_EQ(parvox_write_cs4227(&hw, reg, 0xFFFF), PARVOX_SUCCESS);
        }
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kLinkControl1, 0, 0x20000000), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kRxTrain, 0, 0), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kTxEqualiser4, 0, 0x18040), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kTxCoefficient, 0, 0), PARVOX_SUCCESS);

        EXPECT_EQ(parvox_setup_mac_link(&hw, c.speed, false), c.status);
        EXPECT_EQ(Retimer(0x1AAD), c.hostSpeed);
        EXPECT_EQ(Retimer(0x1AB0), c.hostMode);
        if (c.hostMode != 0xFFFF) {
            EXPECT_EQ(Retimer(0x12AD), 0u) << "line side at 10 Gb/s";
            EXPECT_EQ(Retimer(0x12B0), 0x9u) << "line side optical";
        }
        if (c.forced == 0xFF) {
            EXPECT_EQ(Phy(kLinkControl1), 0x20000000u) << "internal link untouched";
            continue;
        }
        EXPECT_EQ(Phy(kLinkControl1) >> 8 & 0x7, c.forced);
        EXPECT_EQ(Phy(kLinkControl1) & (1u << 29), 0u) << "no negotiation on iXFI";
        EXPECT_EQ(Phy(kRxTrain), 0x10u);
        EXPECT_EQ(Phy(kTxEqualiser4), 0u);
        EXPECT_EQ(Phy(kTxCoefficient), 0x8000000Eu);
        ExpectReleased(kTqfXSync);
    }
}

TEST_F(ParvoxTqfLink, InternalPhySetUpsThroughTheSideband) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15C2, PARVOX_MAC_TQF_A));
    // KR on TQF_a: the flex mask negotiates too; port 1's registers lie 0x4000 up.
    for (uint8_t port : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "port " << (int)port);
        hw.bus.lan_id = port;
        const uint32_t at = port != 0 ? 0x4000 : 0;
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kFlexMask + at, 0, 0x76000000), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_setup_kr_speed_tqf(&hw, PARVOX_LINK_SPEED_1GB_FULL), PARVOX_SUCCESS);
        EXPECT_EQ(Phy(kLinkControl1 + at) & 0xA0050000u, 0x20010000u) << "enable and KX only";
        EXPECT_EQ(Phy(kFlexMask + at), 0x48000000u) << "negotiated speed, autonegotiation";
        EXPECT_NE(Phy(kLinkStatus1 + at) & (1u << 28), 0u);
        ExpectReleased(kTqfASync);
    }
    hw.bus.lan_id = 0;
    // SFI: the flex mask's speed, or -8 for what it cannot force; iXFI belongs to TQF_x.
    const struct {
        uint32_t speed;
        int status;
        uint32_t flexSpeed;
    } sfi[] = {{PARVOX_LINK_SPEED_10GB_FULL, PARVOX_SUCCESS, 3},
               {PARVOX_LINK_SPEED_1GB_FULL, PARVOX_SUCCESS, 2},
               {PARVOX_LINK_SPEED_2_5GB_FULL, PARVOX_ERR_LINK_SETUP, 2}};  // left as it was
    for (const auto& c : sfi) {
        SCOPED_TRACE(testing::Message() << "SFI speed " << std::hex << c.speed);
        EXPECT_EQ(parvox_setup_sfi_tqg(&hw, c.speed), c.status);
        EXPECT_EQ(Phy(kFlexMask) >> 28 & 0x7, c.flexSpeed);
    }
    EXPECT_EQ(parvox_setup_ixfi_tqf(&hw, PARVOX_LINK_SPEED_10GB_FULL), PARVOX_ERR_LINK_SETUP);

    // KX4: exactly 2.5 Gb/s is forced without negotiation, else KX4/KX advertised and restarted.
    const struct {
        uint32_t advertised;
        uint32_t bits;  // of bits 8..10, 16, 17, 29, 30, 31 after the write
    } kx4[] = {{PARVOX_LINK_SPEED_2_5GB_FULL, 0x40000700},
               {PARVOX_LINK_SPEED_10GB_FULL, 0x20020000},
               {PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL, 0x20030000}};
    for (const auto& c : kx4) {
        SCOPED_TRACE(testing::Message() << "KX4 " << std::hex << c.advertised);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kKx4Control, 2, 0), PARVOX_SUCCESS);
        hw.phy.autoneg_advertised = c.advertised;
        ASSERT_EQ(parvox_setup_kx4_tqf(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(Phy(kKx4Control, 2) & 0xE0030700u, c.bits);
    }
    ExpectReleased(kTqfASync);
}

TEST_F(ParvoxTqfLink, TqfABackplanePauseIsAdvertisedThenResolvedFromTheNegotiatedPages) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15C2, PARVOX_MAC_TQF_A));
    EXPECT_EQ(hw.mac.ops.setup_fc, parvox_setup_fc_backplane_tqf_a);
    EXPECT_EQ(hw.mac.ops.fc_autoneg, parvox_fc_autoneg_backplane_tqf_a);
    constexpr uint32_t kSym = 1u << 28;
    constexpr uint32_t kAsym = 1u << 29;
    constexpr uint32_t kAnControl1 = 0x422C;
    // The partner (the simulated PHY's) advertises both pause bits.
    const struct {
        uint32_t mode;
        bool strict;
        int64_t link;  // 1: down
        int status;
        uint32_t pause;     // advertised after the set-up
        uint32_t resolved;  // the mode in force after the resolution
        bool negotiated;
    } cases[] = {
        {PARVOX_FC_NONE, false, 0, PARVOX_SUCCESS, 0, PARVOX_FC_NONE, true},
        {PARVOX_FC_TX_PAUSE, false, 0, PARVOX_SUCCESS, kAsym, PARVOX_FC_TX_PAUSE, true},
        {PARVOX_FC_RX_PAUSE, false, 0, PARVOX_SUCCESS, kSym | kAsym, PARVOX_FC_RX_PAUSE, true},
        {PARVOX_FC_DEFAULT, false, 0, PARVOX_SUCCESS, kSym | kAsym, PARVOX_FC_FULL, true},
        {PARVOX_FC_FULL, false, 1, PARVOX_SUCCESS, kSym | kAsym, PARVOX_FC_FULL, false},  // link down
        {PARVOX_FC_RX_PAUSE, true, 0, PARVOX_ERR_INVALID_LINK_SETTINGS, kSym, PARVOX_FC_RX_PAUSE, true},
        {4, false, 0, PARVOX_ERR_CONFIG, kSym, 4, false},
    };
    // Negotiation enabled, as the KR set-up leaves it.
    ASSERT_EQ(parvox_setup_kr_speed_tqf(&hw, PARVOX_LINK_SPEED_10GB_FULL), PARVOX_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.strict ? " strict" : ""));
        SetKnob("link", c.link);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kAnControl1, 0, kSym | 0x5), PARVOX_SUCCESS);
        hw.fc.requested_mode = c.mode;
        hw.fc.strict_pause_rules = c.strict;
        hw.fc.fc_autoneg_off = 0;
        hw.fc.fc_from_autoneg = !c.negotiated;
        hw.fc.current_mode = 0xFF;
        EXPECT_EQ(parvox_setup_fc(&hw), c.status);
        EXPECT_EQ(Phy(kAnControl1), c.pause | 0x5) << "other bits kept";
        if (c.status != PARVOX_SUCCESS) {
            continue;
        }
        hw.mac.ops.fc_autoneg(&hw);
        EXPECT_EQ(hw.fc.current_mode, c.resolved);
        EXPECT_EQ(hw.fc.fc_from_autoneg, c.negotiated);
        ExpectReleased(kTqfASync);
    }
    // Negotiation switched off: the requested mode stands, not negotiated.
    SetKnob("link", 0);
    hw.fc.fc_autoneg_off = 1;
    hw.fc.requested_mode = PARVOX_FC_TX_PAUSE;
    hw.fc.fc_from_autoneg = 1;
    hw.mac.ops.fc_autoneg(&hw);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_TX_PAUSE);
    EXPECT_EQ(hw.fc.fc_from_autoneg, 0);
}

int gMdiReads = 0;
int CountingMdiRead(parvox_hw*, uint32_t, uint32_t, uint16_t* value) {
    ++gMdiReads;
    *value = 0x1234;
    return PARVOX_SUCCESS;
}

TEST_F(ParvoxTqfLink, TheTokenGuardsTheCopperPhyRegisters) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15C2, PARVOX_MAC_TQF_A));
    hw.phy.ops.read_reg_mdi = CountingMdiRead;
    hw.phy.phy_sync_mask = 0x2;
    gMdiReads = 0;
    uint16_t value = 0;
    ASSERT_EQ(parvox_read_phy_reg_tqg(&hw, 0x0001, 7, &value), PARVOX_SUCCESS);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(gMdiReads, 1);
    // The token went back with the PHY bit.
    ASSERT_EQ(parvox_get_phy_token(&hw), PARVOX_SUCCESS);
    ASSERT_EQ(parvox_put_phy_token(&hw), PARVOX_SUCCESS);
    ExpectReleased(kTqfASync);
    // The firmware refuses it (here with an answer that is neither granted nor busy; the
    // host-interface tests run the busy answers): -16 without touching the PHY, and the PHY
    // bit given back.
    SetKnob("hi_status", 5);
    EXPECT_EQ(parvox_read_phy_reg_tqg(&hw, 0x0001, 7, &value), PARVOX_ERR_SWFW_SYNC);
    EXPECT_EQ(gMdiReads, 1);
    ExpectReleased(kTqfASync);
}

TEST_F(ParvoxTqfLink, TheFirmwareDrivenPhyIsIdentifiedAndSetUpThroughItsActivities) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15C2, PARVOX_MAC_TQF_A));
    auto commands = [&] { return counts().writesOf[PARVOX_HICR]; };
    hw.bus.lan_id = 1;
    hw.phy.autoneg_advertised = 0;
    ASSERT_EQ(parvox_identify_phy_fw(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.phy.type, (uint32_t)PARVOX_PHY_FW);
    EXPECT_EQ(hw.phy.phy_sync_mask, 0x4u) << "port 1's PHY";
    // The firmware's speed bits 0x2C: 10, 2.5 and 1 Gb/s; an empty advertisement takes them.
    const uint32_t speeds = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_2_5GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;
    EXPECT_EQ(hw.phy.speeds_supported, speeds);
    EXPECT_EQ(hw.phy.autoneg_advertised, speeds);
    EXPECT_EQ(hw.phy.id, 0x0141DD00u);
    EXPECT_EQ(hw.phy.revision, 1u);

    // Link set-up: refused in strict IEEE mode with receive pause, skipped while resets are
    // disabled, else one activity.
    hw.fc.strict_pause_rules = 1;
    hw.fc.requested_mode = PARVOX_FC_RX_PAUSE;
    ResetCounts();
    EXPECT_EQ(parvox_setup_fw_link(&hw), PARVOX_ERR_INVALID_LINK_SETTINGS);
    hw.phy.reset_disable = 1;
    EXPECT_EQ(parvox_setup_fw_link(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(commands(), 0u);
    hw.phy.reset_disable = 0;
    hw.fc.strict_pause_rules = 0;
    EXPECT_EQ(parvox_setup_fw_link(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(commands(), 1u);
    // A reset is the software reset, the PHY start and the link set-up again.
    ResetCounts();
    EXPECT_EQ(parvox_reset_phy_fw(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(commands(), 3u);
    EXPECT_EQ(parvox_check_overtemp_fw(&hw), PARVOX_SUCCESS);

    // The pause resolution from the firmware's link information: negotiated, neither side
    // advertising pause.
    hw.fc.requested_mode = PARVOX_FC_FULL;
    hw.fc.fc_autoneg_off = 0;
    hw.fc.fc_from_autoneg = 0;
    parvox_fc_autoneg_sgmii_tqf_a(&hw);
    EXPECT_EQ(hw.fc.fc_from_autoneg, 1);
    EXPECT_EQ(hw.fc.current_mode, (uint32_t)PARVOX_FC_NONE);
    ExpectReleased(kTqfASync);
}

// A copper PHY of the test's own behind the PHY slots (registers by MDIO device and register)
// and a MAC link set-up that records what it was asked.
std::map<std::pair<uint32_t, uint32_t>, uint16_t> gCopperPhy;
std::vector<uint32_t> gSetUpSpeeds;
int FakePhyRead(parvox_hw*, uint32_t reg, uint32_t device, uint16_t* value) {
    *value = gCopperPhy[{device, reg}];
    return PARVOX_SUCCESS;
}
int FakePhyWrite(parvox_hw*, uint32_t reg, uint32_t device, uint16_t value) {
    gCopperPhy[{device, reg}] = value;
    return PARVOX_SUCCESS;
}
int RecordingSetUp(parvox_hw* hw, uint32_t speed, bool) {
    gSetUpSpeeds.push_back(speed);
    hw->phy.autoneg_advertised = speed;
    return PARVOX_SUCCESS;
}

TEST_F(ParvoxTqfLink, LowPowerLinkUpTakesTheLowestCommonSpeedOrPowersThePhyOff) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15AB, PARVOX_MAC_TQF_X));
    hw.phy.ops.read_reg = FakePhyRead;
    hw.phy.ops.write_reg = FakePhyWrite;
    hw.mac.ops.setup_link = RecordingSetUp;
    hw.wol_enabled = 1;
    constexpr uint16_t kPowerDown = 0x800;  // vendor device 30, register 0
    constexpr uint16_t kEnabled = 1u << 3;
    constexpr uint16_t kNoSpeedPort0 = 1u << 6;
    const struct {
        const char* name;
        uint16_t word0x38;
        bool linkUp;
        bool partner1000BaseT;
        uint16_t vendorStatus;  // bits 2:1 the current speed: 2 1 Gb/s, 3 10 Gb/s
        uint32_t fuse;
        uint32_t setUp;  // the speed set up (0: none)
        bool poweredOff;
    } cases[] = {
        {"partner at 1000BASE-T: 1 Gb/s", kEnabled, true, true, 0x6, 0, PARVOX_LINK_SPEED_1GB_FULL, false},
        {"already at the common speed", kEnabled, true, true, 0x4, 0, 0, false},
        {"10 Gb/s the lowest in common", kEnabled, true, false, 0x4, 0, PARVOX_LINK_SPEED_10GB_FULL, false},
        {"no speed allowed on port 0", kEnabled | kNoSpeedPort0, true, false, 0x6, 0, 0, true},
        {"link down", kEnabled, false, true, 0x6, 0, 0, true},
        {"not enabled in the NVM", 0, true, true, 0x6, 0, 0, true},
        {"later silicon: nothing", kEnabled, false, true, 0x6, 1u << 6, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gCopperPhy.clear();
        gSetUpSpeeds.clear();
        SetEepromWord(0x38, c.word0x38);
        SetReg(0x11158, c.fuse);
        gCopperPhy[{7, 0x0001}] = c.linkUp ? 0x4 : 0;
        gCopperPhy[{7, 0xE820}] = c.partner1000BaseT ? 0x8000 : 0;
        gCopperPhy[{7, 0xC800}] = c.vendorStatus;
        hw.phy.autoneg_advertised = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;
        EXPECT_EQ(parvox_enter_lplu_t_tqf(&hw), PARVOX_SUCCESS);
        if (c.setUp != 0) {
            EXPECT_EQ(gSetUpSpeeds, std::vector<uint32_t>{c.setUp});
        } else {
            EXPECT_TRUE(gSetUpSpeeds.empty());
        }
        EXPECT_EQ(hw.phy.autoneg_advertised, PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL)
            << "the advertisement is kept";
        EXPECT_EQ((gCopperPhy[{30, 0}] & kPowerDown) != 0, c.poweredOff);
    }
}

TEST_F(ParvoxTqfLink, LoopbackForces10GAndLoopsTheInternalPhyOnItself) {
    ASSERT_NO_FATAL_FAILURE(StartDevice(0x15AB, PARVOX_MAC_TQF_X));
    for (uint8_t port : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "port " << (int)port);
        hw.bus.lan_id = port;
        const uint32_t at = port != 0 ? 0x4000 : 0;
        // Autonegotiation on at 1 Gb/s before; the other bits stay.
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kLinkControl1 + at, 0, 0x20000201), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, 0x4010 + at, 0, 0x1), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, 0x4E00 + at, 0, 0x1), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_write_qrhb_sb_reg(&hw, kRxTrain + at, 0, 0x1), PARVOX_SUCCESS);
        ASSERT_EQ(parvox_setup_phy_loopback_tqf(&hw), PARVOX_SUCCESS);
        EXPECT_EQ(Phy(kLinkControl1 + at) & 0xA00007FFu, 0x401u);
        EXPECT_EQ(Phy(0x4010 + at), 0xA01u);
        EXPECT_EQ(Phy(0x4E00 + at), 0x30001u);
        EXPECT_EQ(Phy(kRxTrain + at), 0x5u);
        ExpectReleased(kTqfXSync);
    }
}

}  // namespace
}  // namespace tqf_link
}  // namespace parvoxtest
