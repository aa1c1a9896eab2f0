// The link side of tqa and tqb on simulated functions: tqa flow control and physical-layer
// flags, the module EEPROM read through the NL PHY, tqb smart speed on backplanes, the link
// start that waits for backplane autonegotiation, the start of revision 0, the shared QSFP
// I2C bus, and the copper set-up each generation installs.
#include <string>

#include "shared/parvox_api.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqa.h"
#include "shared/parvox_tqb.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

uint32_t LinkLms(uint32_t mode) { return mode << PARVOX_AUTOC_LMS_SHIFT; }

constexpr int64_t kLinkDown = 1;
constexpr int64_t kLinkUp1G = 0x20;
constexpr int64_t kLinkUp10G = 0x80;
constexpr uint32_t kFctrlDiscardPause = 0x2000;
constexpr uint32_t kFctrlPriorityPause = 0x4000;
constexpr uint32_t kFctrlRxPause = 0x8000;
constexpr uint32_t kTxEnables = 0x03D00;
constexpr uint32_t kTx8023x = 0x8;
constexpr uint32_t kLowWater0 = 0x03220;
constexpr uint32_t kHighWater0 = 0x03260;
constexpr uint32_t kPauseTime0 = 0x03200;
constexpr uint32_t kRefreshThreshold = 0x032A0;

class ParvoxTqabLink : public ParvoxTest {
protected:
    void StartTqa(uint16_t device = 0x10C8) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = 1;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.revision_id = 1;
        ASSERT_EQ(parvox_init_ops_tqa(&hw), PARVOX_SUCCESS);
    }
    void StartTqb(uint16_t device, uint8_t revision = 1) {
        FunctionSpec spec;
        spec.deviceId = device;
        spec.macType = 2;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        hw.revision_id = revision;
        ASSERT_EQ(parvox_init_ops_tqb(&hw), PARVOX_SUCCESS);
        hw.eeprom.type = PARVOX_EEPROM_SPI;
        hw.eeprom.word_size = 0x2000;
        SetReg(PARVOX_PARTNER_ABILITY1, 0x00010000);  // the pipeline reset is answered at once
    }
};

// Flow control of tqa: the checks before anything is written, the 1 Gb/s rule on the
// requested mode, and the registers each mode sets.
TEST_F(ParvoxTqabLink, TqaFlowControlByMode) {
    struct Case {
        const char* name;
        uint16_t pause;
        uint32_t requested;
        uint32_t low;  // class 0's marks (the others have none)
        uint32_t high;
        int64_t link;
        int status;
        uint32_t requestedAfter;
        bool rxPause;
        bool txPause;
    };
    const Case cases[] = {
        {"pause time 0", 0, PARVOX_FC_FULL, 0x40, 0x80, kLinkUp10G, PARVOX_ERR_INVALID_LINK_SETTINGS, PARVOX_FC_FULL,
         false, false},
        {"low mark not below the high", 0x680, PARVOX_FC_FULL, 0x80, 0x80, kLinkUp10G, PARVOX_ERR_INVALID_LINK_SETTINGS,
         PARVOX_FC_FULL, false, false},
        {"full at 10 Gb/s", 0x680, PARVOX_FC_FULL, 0x40, 0x80, kLinkUp10G, PARVOX_SUCCESS, PARVOX_FC_FULL, true, true},
        {"full at 1 Gb/s keeps transmit pause", 0x680, PARVOX_FC_FULL, 0x40, 0x80, kLinkUp1G, PARVOX_SUCCESS,
         PARVOX_FC_TX_PAUSE, false, true},
        {"receive pause at 1 Gb/s is none", 0x680, PARVOX_FC_RX_PAUSE, 0x40, 0x80, kLinkUp1G, PARVOX_SUCCESS,
         PARVOX_FC_NONE, false, false},
        {"receive pause with the link down", 0x680, PARVOX_FC_RX_PAUSE, 0x40, 0x80, kLinkDown, PARVOX_SUCCESS,
         PARVOX_FC_RX_PAUSE, true, false},
        {"a mode outside the four", 0x680, PARVOX_FC_DEFAULT, 0x40, 0x80, kLinkUp10G, PARVOX_ERR_CONFIG,
         PARVOX_FC_DEFAULT, false, false},
    };
    ASSERT_NO_FATAL_FAILURE(StartTqa());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetKnob("link", c.link);
        const uint32_t fctrlBefore = kFctrlPriorityPause | 0x1;
        SetReg(PARVOX_FILTER_CONTROL, fctrlBefore);
        SetReg(kTxEnables, 0x10);
        SetReg(kLowWater0, 0xDEAD);
        hw.fc = {};
        hw.fc.fc_autoneg_off = 1;  // the current mode is the requested one
        hw.fc.pause_time = c.pause;
        hw.fc.requested_mode = c.requested;
        hw.fc.current_mode = c.requested;
        hw.fc.low_water[0] = c.low;
        hw.fc.high_water[0] = c.high;
        EXPECT_EQ(parvox_fc_enable_tqa(&hw), c.status);
        EXPECT_EQ(hw.fc.requested_mode, c.requestedAfter);
        if (c.status != PARVOX_SUCCESS) {
            EXPECT_EQ(Reg(PARVOX_FILTER_CONTROL), fctrlBefore) << "nothing written";
            EXPECT_EQ(Reg(kLowWater0), 0xDEADu);
            continue;
        }
        const uint32_t fctrl = Reg(PARVOX_FILTER_CONTROL);
        EXPECT_EQ((fctrl & kFctrlRxPause) != 0, c.rxPause);
        EXPECT_EQ(fctrl & (kFctrlPriorityPause | kFctrlDiscardPause | 0x1), kFctrlDiscardPause | 0x1u);
        EXPECT_EQ((Reg(kTxEnables) & kTx8023x) != 0, c.txPause);
        EXPECT_EQ(Reg(kTxEnables) & 0x10, 0u);
        EXPECT_EQ(Reg(kLowWater0), c.txPause ? (c.low << 10 | 0x80000000u) : 0u);
        EXPECT_EQ(Reg(kHighWater0), c.txPause ? (c.high << 10 | 0x80000000u) : 0u);
        EXPECT_EQ(Reg(kLowWater0 + 8), 0u);  // a class without marks sends no pause
        for (uint32_t n = 0; n < 4; ++n) {
            EXPECT_EQ(Reg(kPauseTime0 + 4 * n), (uint32_t)c.pause | (uint32_t)c.pause << 16);
        }
        EXPECT_EQ(Reg(kRefreshThreshold), c.pause / 2u);
    }
}

TEST_F(ParvoxTqabLink, TqaPhysicalLayerByLinkModeAndDevice) {
    struct Case {
        uint16_t device;
        uint32_t autoc;
        uint64_t layer;
    };
    const Case cases[] = {
        {0x10DD, LinkLms(1) | 2u << 7, 0x100},  // CX4
        {0x10DD, LinkLms(1) | 1u << 7, 0x80},   // KX4
        {0x10DD, LinkLms(1), 0},
        {0x10B6, LinkLms(4) | 0xC0000000, 0x280},  // KX and KX4 advertised
        {0x10B6, LinkLms(6) | 0x40000000, 0x200},
        {0x10B6, LinkLms(3), 0},
        {0x10B6, LinkLms(7), 0},
        {0x10B6, LinkLms(0) | PARVOX_AUTOC_1G_PMA_KX, 0x200},
        {0x10B6, LinkLms(2), 0x400},              // BX
        {0x10F4, LinkLms(4) | 0xC0000000, 0x10},  // the device id decides last
        {0x10F1, LinkLms(1), 0x8},
        {0x10C6, LinkLms(1), 0x40},
    };
    ASSERT_NO_FATAL_FAILURE(StartTqa());
    EXPECT_EQ(hw.mac.ops.get_supported_physical_layer, parvox_get_supported_physical_layer_tqa);
    EXPECT_EQ(hw.mac.ops.fc_enable, parvox_fc_enable_tqa);
    for (const Case& c : cases) {
        hw.device_id = c.device;
        hw.phy.type = PARVOX_PHY_NONE;  // known: no identification runs
        SetReg(PARVOX_AUTOC, c.autoc);
        EXPECT_EQ(parvox_get_supported_physical_layer_tqa(&hw), c.layer) << std::hex << c.device << " " << c.autoc;
    }
}

// The module EEPROM goes through the NL PHY alone; the port's PHY resource is taken first and
// given back on every path.
TEST_F(ParvoxTqabLink, TqaModuleReadNeedsTheNlPhyAndThePortsResource) {
    ASSERT_NO_FATAL_FAILURE(StartTqa());
    EXPECT_EQ(hw.phy.ops.read_i2c_eeprom, parvox_read_i2c_eeprom_tqa);
    EXPECT_EQ(hw.phy.ops.read_i2c_sff8472, parvox_read_i2c_sff8472_tqa);
    hw.phy.type = PARVOX_PHY_TNX;
    uint8_t value = 0x5A;
    EXPECT_EQ(parvox_read_i2c_eeprom_tqa(&hw, 0, &value), PARVOX_ERR_PHY);
    EXPECT_EQ(value, 0x5A);
    // Given back: a second take succeeds as far as the PHY kind allows.
    EXPECT_EQ(parvox_read_i2c_sff8472_tqa(&hw, 0, &value), PARVOX_ERR_PHY);
    EXPECT_EQ(hw.mac.ops.acquire_swfw_sync(&hw, PARVOX_SWFW_PHY0), PARVOX_SUCCESS);
    hw.mac.ops.release_swfw_sync(&hw, PARVOX_SWFW_PHY0);
    // The firmware holds PHY 0's resource: refused before the PHY is asked.
    SetKnob("swfw_fw_held", 0x40);
    hw.phy.type = PARVOX_PHY_NL;
    EXPECT_EQ(parvox_read_i2c_eeprom_tqa(&hw, 0, &value), PARVOX_ERR_SWFW_SYNC);
}

// Smart speed: three rounds with every speed, then one without KR where the port offers it
// beside KX/KX4, then back; a link found in the first round ends it at once.
TEST_F(ParvoxTqabLink, TqbSmartSpeedRoundsOnABackplane) {
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x10F8));
    hw.phy.smart_speed = 0;
    parvox_init_mac_link_ops_tqb(&hw);
    EXPECT_EQ(hw.mac.ops.setup_link, parvox_setup_mac_link_smartspeed);
    hw.phy.smart_speed = 2;  // off
    parvox_init_mac_link_ops_tqb(&hw);
    EXPECT_EQ(hw.mac.ops.setup_link, parvox_setup_mac_link_tqb);

    struct Case {
        const char* name;
        uint32_t autoc;
        int64_t link;
        uint64_t atLeastUs;
        uint64_t belowUs;
    };
    const uint32_t kr = PARVOX_AUTOC_KR_SUPP;
    const uint32_t kx4 = PARVOX_AUTOC_KX4_SUPP;
    const Case cases[] = {
        {"link at the first check", LinkLms(4) | kr | kx4, kLinkUp10G, 100000, 400000},
        {"no link, KR beside KX4: the extra round", LinkLms(4) | kr | kx4, kLinkDown, 2100000, 3000000},
        {"no link, KR alone: three rounds", LinkLms(4) | kr, kLinkDown, 1500000, 2000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetKnob("link", c.link);
        SetReg(PARVOX_AUTOC, c.autoc);
        hw.mac.link_settings_saved = 0;
        hw.phy.smart_speed_active = 1;
        const uint64_t start = NowUs();
        const uint64_t virtualStart = VirtualUs();
        EXPECT_EQ(
            parvox_setup_mac_link_smartspeed(&hw, PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL, false),
            PARVOX_SUCCESS);
        EXPECT_GE(NowUs() - start, c.atLeastUs);
        EXPECT_LT(VirtualUs() - virtualStart, c.belowUs);
        EXPECT_EQ(hw.phy.smart_speed_active, 0) << "left off after the search";
        EXPECT_EQ(hw.phy.autoneg_advertised, PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL);
    }
    // A speed the port cannot run fails the first set-up.
    SetReg(PARVOX_AUTOC, LinkLms(4) | kr);
    EXPECT_EQ(parvox_setup_mac_link_smartspeed(&hw, PARVOX_LINK_SPEED_100_FULL, false), PARVOX_ERR_LINK_SETUP);
}

TEST_F(ParvoxTqabLink, TqbLinkStartWaitsForBackplaneAutonegotiation) {
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x10F8));
    SetKnob("link", kLinkDown);
    struct Case {
        uint32_t autoc;
        bool wait;
        int status;
        uint64_t atLeastUs;
        uint64_t belowUs;
    };
    for (const Case c : {Case{LinkLms(4), true, PARVOX_ERR_AUTONEG_NOT_COMPLETE, 4550000, 4700000},
                         Case{LinkLms(4), false, PARVOX_SUCCESS, 50000, 150000},
                         Case{LinkLms(3), true, PARVOX_SUCCESS, 50000, 150000}}) {
        SetReg(PARVOX_AUTOC, c.autoc);
        const uint64_t start = NowUs();
        const uint64_t virtualStart = VirtualUs();
        EXPECT_EQ(parvox_start_mac_link_tqb(&hw, c.wait), c.status) << std::hex << c.autoc;
        EXPECT_GE(NowUs() - start, c.atLeastUs);
        EXPECT_LT(VirtualUs() - virtualStart, c.belowUs);
        EXPECT_NE(Reg(PARVOX_AUTOC) & PARVOX_AUTOC_AN_RESTART, 0u) << "the pipeline was restarted";
    }
}

TEST_F(ParvoxTqabLink, TqbRevisionZeroStart) {
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x10FB, 0));
    EXPECT_EQ(hw.mac.ops.start_hw, parvox_start_hw_rev_0_tqb);
    hw.adapter_stopped = 1;
    SetReg(0x02F08, 0xFFFFFFFF);
    SetReg(PARVOX_TX_RATE_LIMITER, 0x1234);
    counts().logged = PARVOX_TX_QUEUE_SELECT;
    counts().log.clear();
    ASSERT_EQ(hw.mac.ops.start_hw(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.adapter_stopped, 0);
    EXPECT_EQ(hw.phy.media_type, (uint32_t)PARVOX_MEDIA_FIBER);
    EXPECT_NE(Reg(PARVOX_CTRL_EXT) & PARVOX_CTRL_EXT_STARTED, 0u);
    EXPECT_EQ(Reg(0x02F08), 0u);
    EXPECT_EQ(Reg(PARVOX_TX_RATE_LIMITER), 0u);
    ASSERT_EQ(counts().log.size(), hw.mac.tx_queue_count) << "every transmit queue selected";
    EXPECT_EQ(counts().log.back(), hw.mac.tx_queue_count - 1);
    Stop();
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x10FB, 1));
    EXPECT_EQ(hw.mac.ops.start_hw, parvox_start_hw_tqb);
}

// The QSFP port shares its I2C bus with the other port: an access waits for the grant and gives
// the request back whatever happened.
TEST_F(ParvoxTqabLink, TqbSharedQsfpBusWaitsForTheGrant) {
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x1558));
    (void)parvox_init_phy_ops_tqb(&hw);
    ASSERT_EQ(hw.phy.qsfp_i2c_shared, 1);
    EXPECT_EQ(hw.phy.ops.read_i2c_byte, parvox_read_i2c_byte_tqb);
    EXPECT_EQ(hw.phy.ops.write_i2c_byte, parvox_write_i2c_byte_tqb);
    uint8_t value = 0;
    SetReg(PARVOX_SDP_CONTROL, 0);  // the other port holds the bus
    const uint64_t start = NowUs();
    EXPECT_EQ(parvox_read_i2c_byte_tqb(&hw, 0, 0xA0, &value), PARVOX_ERR_I2C);
    EXPECT_GE(NowUs() - start, 1000000u);
    EXPECT_EQ(parvox_write_i2c_byte_tqb(&hw, 0x7F, 0xA2, 0), PARVOX_ERR_I2C);
    EXPECT_EQ(Reg(PARVOX_SDP_CONTROL) & 0x1, 0u) << "the request is given back";
    // Granted: the access runs, and the request is given back after it.
    SetReg(PARVOX_SDP_CONTROL, 0x2);
    const int granted = parvox_read_i2c_byte_tqb(&hw, 0, 0xA0, &value);
    EXPECT_NE(granted, PARVOX_ERR_I2C);
    EXPECT_EQ(Reg(PARVOX_SDP_CONTROL) & 0x1, 0u);
    // Without the shared bus the grant is never asked for.
    hw.phy.qsfp_i2c_shared = 0;
    SetReg(PARVOX_SDP_CONTROL, 0);
    const uint64_t virtualStart = VirtualUs();
    EXPECT_EQ(parvox_read_i2c_byte_tqb(&hw, 0, 0xA0, &value), granted);
    EXPECT_LT(VirtualUs() - virtualStart, 1000000u);
}

TEST_F(ParvoxTqabLink, CopperPortsTakeTheirGenerationsCopperSetUp) {
    ASSERT_NO_FATAL_FAILURE(StartTqa(0x10C8));
    hw.phy.type = PARVOX_PHY_TNX;
    ASSERT_EQ(parvox_init_phy_ops_tqa(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(hw.mac.ops.setup_link, parvox_setup_copper_link_tqa);
    Stop();
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x151C));
    hw.phy.type = PARVOX_PHY_TNX;
    (void)parvox_init_phy_ops_tqb(&hw);
    EXPECT_EQ(hw.mac.ops.setup_link, parvox_setup_copper_link_tqb);
    // The copper set-up asks the PHY for the speeds and restarts the MAC link.
    hw.phy.ops.setup_link_speed = [](parvox_hw*, uint32_t, bool) { return PARVOX_ERR_PHY; };
    SetReg(PARVOX_AUTOC, LinkLms(3));
    EXPECT_EQ(parvox_setup_copper_link_tqb(&hw, PARVOX_LINK_SPEED_10GB_FULL, false), PARVOX_ERR_PHY);
    EXPECT_NE(Reg(PARVOX_AUTOC) & PARVOX_AUTOC_AN_RESTART, 0u);
}

// With the link-mode firmware enabled (word 0x0F's module, its parameters pointer at +2, bit 15
// of the word after it) the link control register is read and written under the MAC-CSR
// resource; a write while the PHY reset is blocked writes nothing but still gives back a lock
// handed in.
TEST_F(ParvoxTqabLink, TqbProtectedLinkModeAccess) {
    ASSERT_NO_FATAL_FAILURE(StartTqb(0x10FB));
    const uint16_t module = EepromWord(0x0F);
    ASSERT_NE(module, 0);
    ASSERT_NE(module, 0xFFFF);
    EXPECT_FALSE(parvox_verify_lesm_fw_enabled_tqb(&hw)) << "the factory EEPROM has no link-mode firmware";
    constexpr uint16_t kParameters = 0x1F00;
    SetEepromWord(module + 2, kParameters);
    SetEepromWord(kParameters + 1, 0x8000);
    ASSERT_TRUE(parvox_verify_lesm_fw_enabled_tqb(&hw));
    const uint32_t swfw = parvox_map(&hw, PARVOX_MAP_SW_FW_SYNC);
    auto held = [&] { return (Reg(swfw) & PARVOX_SWFW_LINK_CONTROL) != 0; };

    SetReg(PARVOX_AUTOC, LinkLms(3));
    bool locked = false;
    uint32_t value = 0;
    ASSERT_EQ(parvox_prot_autoc_read_tqb(&hw, &locked, &value), PARVOX_SUCCESS);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(held());
    EXPECT_EQ(value, LinkLms(3));
    EXPECT_EQ(parvox_prot_autoc_write_tqb(&hw, LinkLms(2), locked), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_autoc_lms(Reg(PARVOX_AUTOC)), 2u);
    EXPECT_FALSE(held()) << "the lock handed in is given back";

    // The PHY reset blocked: nothing written, the lock still given back.
    ASSERT_EQ(parvox_prot_autoc_read_tqb(&hw, &locked, &value), PARVOX_SUCCESS);
    SetReg(PARVOX_MNG_VETO, PARVOX_MNG_VETO_BIT);
    EXPECT_EQ(parvox_prot_autoc_write_tqb(&hw, LinkLms(3), locked), PARVOX_SUCCESS);
    EXPECT_EQ(parvox_autoc_lms(Reg(PARVOX_AUTOC)), 2u);
    EXPECT_FALSE(held());
    SetReg(PARVOX_MNG_VETO, 0);

    // The firmware holds the resource: both refuse, the register untouched.
    SetKnob("swfw_fw_held", 0x100);
    EXPECT_EQ(parvox_prot_autoc_read_tqb(&hw, &locked, &value), PARVOX_ERR_SWFW_SYNC);
    EXPECT_FALSE(locked);
    EXPECT_EQ(parvox_prot_autoc_write_tqb(&hw, LinkLms(3), false), PARVOX_ERR_SWFW_SYNC);
    EXPECT_EQ(parvox_autoc_lms(Reg(PARVOX_AUTOC)), 2u);
}

}  // namespace
}  // namespace parvoxtest
