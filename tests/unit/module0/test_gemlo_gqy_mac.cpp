// The chipset-hub MAC and PHY operations on the simulated 0x10BD (type 20), 0x1502 (type 23)
// and 0x15B7 (type 25): receive-address writes under the software flag and the firmware's lock field, the reset
// with and without the PHY reset allowed, the PHY bring-up through the LANPHYPC power cycle,
// and the PHY configuration the NVM's extended area, the SMBus strap and the OEM bits give,
// and the whole bring-up (PHY parameters, reset, hardware initialisation) on both layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint16_t kOlder = 0x1502;
constexpr uint16_t kNewer = 0x15B7;
constexpr uint8_t kAddress[6] = {0x02, 0x00, 0x18, 0x00, 0x00, 0x07};
constexpr uint32_t kLow = 0x00180002;
constexpr uint32_t kHigh = 0x80000700;

class GemloGqyMacTest : public gemlotest::GemloTest {
protected:
    void StartHub(uint16_t deviceId, nlohmann::json faults = nlohmann::json::object()) {
        gemlotest::FunctionSpec spec;
        spec.deviceId = deviceId;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        if (deviceId != kNewer) {
            hw.flash_base = hw.reg_base + hostsim::vosk::kRegisterWindow;
        }
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
    // The PHY operations of types 22 to 30 without running their bring-up.
    void UseHubPhyOps() {
        hw.phy.ops.acquire = gemlo_acquire_swflag_gqy;
        hw.phy.ops.release = gemlo_release_swflag_gqy;
        hw.phy.ops.check_reset_block = gemlo_check_reset_block_gqy;
        hw.phy.ops.read_reg = gemlo_yqh_read_phy_reg;
        hw.phy.ops.write_reg = gemlo_yqh_write_phy_reg;
        hw.phy.ops.read_reg_locked = gemlo_yqh_read_phy_reg_lock_held;
        hw.phy.ops.write_reg_locked = gemlo_yqh_write_phy_reg_lock_held;
    }
    // The writes the test bus saw, as (address, register, value).
    std::vector<gemlotest::MdioTransaction> Writes() {
        std::vector<gemlotest::MdioTransaction> writes;
        for (const auto& t : bus().log) {
            if (t.write) {
                writes.push_back(t);
            }
        }
        return writes;
    }
};

TEST_F(GemloGqyMacTest, ReceiveAddressesUnderTheFirmwareLockField) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kNewer));
    ASSERT_EQ(hw.mac.rar_count, 12);
    ASSERT_EQ(hw.mac.ops.rar_set, gemlo_rar_set_gqhb_gqhl);
    struct Row {
        uint32_t lock;  // FWSM bits 9..7
        uint32_t firstRefused;
    };
    // 0: every entry; 1: none from 1; n: entries 1 to n.
    for (const Row& r : {Row{0, 12}, Row{1, 1}, Row{3, 4}, Row{7, 8}}) {
        SCOPED_TRACE(r.lock);
        SetReg(GEMLO_FWSM, r.lock << 7);
        for (uint32_t index = 1; index < 12; ++index) {
            SetReg(GEMLO_RAL_BASE + 8 * index, 0);
            SetReg(GEMLO_RAL_BASE + 8 * index + 4, 0);
            const bool allowed = index < r.firstRefused;
            EXPECT_EQ(hw.mac.ops.rar_set(&hw, kAddress, index), allowed ? 0 : GEMLO_STATUS_CONFIG_ERROR) << index;
            EXPECT_EQ(Reg(GEMLO_RAL_BASE + 8 * index), allowed ? kLow : 0u) << index;
            EXPECT_EQ(Reg(GEMLO_RAL_BASE + 8 * index + 4), allowed ? kHigh : 0u) << index;
        }
        EXPECT_EQ(hw.mac.ops.rar_set(&hw, kAddress, 12), GEMLO_STATUS_CONFIG_ERROR) << "past the table";
    }
    EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u) << "every flag given back";
}

TEST_F(GemloGqyMacTest, SharedReceiveAddressesNeedTheFlagEntryZeroDoesNot) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kOlder, {{"hub_swflag_held", 1}}));
    ASSERT_EQ(hw.mac.ops.rar_set, gemlo_rar_set_gqhb2lan);
    ASSERT_EQ(hw.mac.rar_count, 5);
    // Entry 0 takes no flag: it is written while the platform firmware holds it.
    EXPECT_EQ(hw.mac.ops.rar_set(&hw, kAddress, 0), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_RAL_BASE), kLow);
    EXPECT_EQ(Reg(GEMLO_RAL_BASE + 4), kHigh);
    // A shared entry without the flag is not written.
    EXPECT_EQ(hw.mac.ops.rar_set(&hw, kAddress, 1), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_EQ(Reg(GEMLO_SHRA_BASE + 8), 0u);
    SetKnob("hub_swflag_held", 0);
    EXPECT_EQ(hw.mac.ops.rar_set(&hw, kAddress, 1), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_SHRA_BASE + 8), kLow);
    EXPECT_EQ(Reg(GEMLO_SHRA_BASE + 8 + 4), kHigh);
    // A zero address goes in without the valid bit.
    const uint8_t zero[6] = {};
    EXPECT_EQ(hw.mac.ops.rar_set(&hw, zero, 2), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_SHRA_BASE + 16 + 4), 0u);
    EXPECT_EQ(hw.mac.ops.rar_set(&hw, kAddress, 5), GEMLO_STATUS_CONFIG_ERROR);
}

TEST_F(GemloGqyMacTest, ResetAssertsThePhyResetOnlyWhenAllowed) {
    struct Row {
        const char* name;
        bool blocked;
        bool emulation;
    };
    for (const Row& r : {Row{"allowed", false, false}, Row{"blocked", true, false}, Row{"emulation", true, true}}) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(
            StartHub(kNewer, r.blocked ? nlohmann::json{{"phy_reset_blocked", 1}} : nlohmann::json::object()));
        UseHubPhyOps();
        hw.phy.ops.get_cfg_done = gemlo_get_cfg_done_gqy;
        hw.mac.emulation_platform = r.emulation ? 1 : 0;
        bus().enabled = true;
        counts().logged = GEMLO_CTRL;
        EXPECT_EQ(gemlo_reset_hw_gqy(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_FALSE(counts().log.empty());
        const uint32_t reset = counts().log.front();
        EXPECT_NE(reset & GEMLO_CTRL_RST, 0u);
        EXPECT_EQ((reset & GEMLO_CTRL_PHY_RST) != 0, !r.blocked);
        EXPECT_EQ(Reg(0x3004) & 0x00050000u, r.emulation ? 0u : 0x00050000u);
        EXPECT_EQ(Reg(GEMLO_IMC), 0xFFFFFFFFu);
        Stop();
    }
}

// The sequence the adapter module runs: the PHY parameters (with the PHY's bring-up), the MAC
// reset and the hardware initialisation, through the operations the class installed, on the
// older layout's type 23 (PHY kind 10, five receive addresses of which 1 to 4 are shared) and
// the newer layout's type 25 (PHY kind 12, twelve receive addresses under the lock field).
TEST_F(GemloGqyMacTest, ResetAndInitialisationLeaveTheDeviceReady) {
    struct Row {
        uint16_t deviceId;
        uint16_t rarCount;
        uint32_t secondaryBase;  // where entries 1 and up live (entry i at base + 8 i)
        uint32_t phyId;
        bool ctrlBit19;
    };
    const Row rows[] = {{kOlder, 5, GEMLO_SHRA_BASE, 0x01540050, false},
                        {kNewer, 12, GEMLO_RAL_BASE, 0x015400A0, true}};
    constexpr uint32_t kStale = 0xDEADBEEF;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deviceId);
        ASSERT_NO_FATAL_FAILURE(StartHub(r.deviceId));
        EXPECT_EQ(hw.mac.rar_count, r.rarCount);
        EXPECT_EQ(hw.mac.mc_table_size, 32u);
        EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_COPPER);
        EXPECT_EQ(hw.mac.adaptive_ifs, 1);
        EXPECT_EQ(hw.mac.fw_semaphore_present, 1);
        EXPECT_EQ(hw.mac.mng_subsystem_present, 0);
        EXPECT_EQ(hw.mac.mng_firmware_present, 1);
        ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.phy.id, r.phyId);

        // What a driver before us left in the tables.
        for (uint32_t i = 1; i < r.rarCount; ++i) {
            SetReg(r.secondaryBase + 8 * i, kStale);
            SetReg(r.secondaryBase + 8 * i + 4, kStale);
        }
        for (uint32_t i = 0; i < 32; ++i) {
            SetReg(GEMLO_MTA + 4 * i, kStale);
        }
        SetReg(GEMLO_CTRL, GEMLO_CTRL_FRCSPD | GEMLO_CTRL_FRCDPX);

        uint64_t start = NowUs();
        ASSERT_EQ(hw.mac.ops.reset_hw(&hw), GEMLO_STATUS_SUCCESS);
        // 10 ms after masking, 20 ms after the reset, 10 ms before the post-reset steps.
        EXPECT_GE(NowUs() - start, 40u * 1000u);
        const uint32_t status = Reg(GEMLO_STATUS);
        EXPECT_EQ(status & GEMLO_STATUS_LAN_INIT_DONE, 0u) << "LAN initialisation seen and cleared";
        EXPECT_EQ(status & GEMLO_STATUS_PHYRA, 0u) << "PHY reset asserted seen and cleared";
        EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_GATE_PHY_CFG, 0u) << "PHY configuration ungated";
        EXPECT_EQ(Reg(0x3004) & 0x00050000u, 0x00050000u);

        const uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        std::copy(std::begin(address), std::end(address), hw.mac.addr);
        hw.mac.autoneg = 1;
        hw.fc.requested_mode = GEMLO_FC_DEFAULT;
        hw.fc.pause_time = 0x0680;
        hw.fc.refresh_time = 0x0400;
        start = NowUs();
        ASSERT_EQ(hw.mac.ops.init_hw(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_LT(NowUs() - start, 1000u * 1000u) << "on the virtual clock, well under a second";

        // Entry 0 holds the address, valid; every other entry and the multicast table are clear.
        EXPECT_EQ(Reg(GEMLO_RAL_BASE), 0x33221102u);
        EXPECT_EQ(Reg(GEMLO_RAL_BASE + 4), 0x80005544u);
        for (uint32_t i = 1; i < r.rarCount; ++i) {
            EXPECT_EQ(Reg(r.secondaryBase + 8 * i), 0u) << i;
            EXPECT_EQ(Reg(r.secondaryBase + 8 * i + 4), 0u) << i;
        }
        for (uint32_t i = 0; i < 32; ++i) {
            EXPECT_EQ(Reg(GEMLO_MTA + 4 * i), 0u) << i;
        }
        EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u) << "the flag given back";

        // Flow control: the default becomes full, its timers reach the MAC and the PHY.
        EXPECT_EQ(hw.fc.requested_mode, GEMLO_FC_FULL);
        EXPECT_EQ(Reg(GEMLO_FCTTV), 0x0680u);
        EXPECT_EQ(Reg(0x5F40), 0x0400u);
        uint16_t value = 0;
        ASSERT_EQ(hw.phy.ops.read_reg(&hw, gemlo_phy_reg(769, 27), &value), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(value, 0x0680);

        // The PHY negotiates every speed of its kind with both pause bits.
        ASSERT_EQ(hw.phy.ops.read_reg(&hw, 0, &value), GEMLO_STATUS_SUCCESS);
        EXPECT_NE(value & 0x1000, 0) << "auto-negotiation on";
        EXPECT_EQ(value & 0x0800, 0) << "not powered down";
        ASSERT_EQ(hw.phy.ops.read_reg(&hw, 4, &value), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(value & 0x0DE0, 0x0DE0) << "10/100 half and full, symmetric and asymmetric pause";
        ASSERT_EQ(hw.phy.ops.read_reg(&hw, 9, &value), GEMLO_STATUS_SUCCESS);
        EXPECT_NE(value & 0x0200, 0) << "1000 full";

        // The copper link: set link up, nothing forced.
        const uint32_t ctrl = Reg(GEMLO_CTRL);
        EXPECT_NE(ctrl & GEMLO_CTRL_SLU, 0u);
        EXPECT_EQ(ctrl & (GEMLO_CTRL_FRCSPD | GEMLO_CTRL_FRCDPX), 0u);
        EXPECT_EQ((ctrl & 0x00080000u) != 0, r.ctrlBit19);

        // The register settings after the link set-up.
        EXPECT_EQ(Reg(GEMLO_CTRL_EXT) & 0x00520000u, 0x00520000u);
        for (uint32_t reg : {0x3828u, 0x3928u}) {
            EXPECT_EQ(Reg(reg) & 0x017F003Fu, 0x0141001Fu) << std::hex << reg;
        }
        Stop();
    }
}

TEST_F(GemloGqyMacTest, HardwareBitsByGeneration) {
    struct Row {
        gemlo_mac_type type;
        uint32_t ctrlExt, tarc0, rfctl, pbeccsts, ctrl;
    };
    // From cleared registers, TCTL bit 28 clear (so TARC1 gets bit 28 set).
    const Row rows[] = {
        {19, 0x00400000, 0x3D800000, 0x000300C0, 0, 0},
        {21, 0x00400000, 0x0D800000, 0x000000C0, 0, 0},
        {23, 0x00500000, 0x0D800000, 0x000000C0, 0, 0},
        {24, 0x00500000, 0x0D800000, 0x000000C0, 0x00010000, 0x00080000},
    };
    ASSERT_NO_FATAL_FAILURE(StartHub(kNewer));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        for (uint32_t reg :
             {GEMLO_CTRL, GEMLO_CTRL_EXT, 0x3828u, 0x3928u, 0x3840u, 0x3940u, 0x5008u, 0x100Cu, GEMLO_TCTL}) {
            SetReg(reg, 0);
        }
        hw.mac.type = r.type;
        gemlo_initialize_hw_bits_gqy(&hw);
        EXPECT_EQ(Reg(GEMLO_CTRL_EXT), r.ctrlExt);
        EXPECT_EQ(Reg(0x3828), 0x00400000u);
        EXPECT_EQ(Reg(0x3928), 0x00400000u);
        EXPECT_EQ(Reg(0x3840), r.tarc0);
        EXPECT_EQ(Reg(0x3940), 0x55000000u);
        EXPECT_EQ(Reg(0x5008), r.rfctl);
        EXPECT_EQ(Reg(0x100C), r.pbeccsts);
        EXPECT_EQ(Reg(GEMLO_CTRL) & 0x00080000u, r.ctrl);
    }
    // TCTL bit 28 set clears TARC1 bit 28.
    SetReg(GEMLO_TCTL, 0x10000000);
    SetReg(0x3940, 0x10000000);
    gemlo_initialize_hw_bits_gqy(&hw);
    EXPECT_EQ(Reg(0x3940), 0x45000000u);
}

TEST_F(GemloGqyMacTest, PhyBringUpPowerCyclesAnUnansweringPhy) {
    struct Row {
        const char* name;
        nlohmann::json faults;
        int32_t status;
        bool toggled;
    };
    const Row rows[] = {
        {"answering", nlohmann::json::object(), GEMLO_STATUS_SUCCESS, false},
        {"silent until LANPHYPC", {{"hub_phy_inaccessible", 1}, {"hub_fw_invalid", 1}}, GEMLO_STATUS_SUCCESS, true},
        {"toggle blocked", {{"hub_phy_inaccessible", 1}, {"phy_reset_blocked", 1}}, GEMLO_STATUS_PHY_ERROR, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(StartHub(kNewer, r.faults));
        EXPECT_EQ(gemlo_init_phy_params(&hw), r.status);
        EXPECT_EQ(model().chipset()->lanPhyPcToggled(), r.toggled);
        if (r.status == GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(hw.phy.id, 0x015400A0u);
            EXPECT_EQ(hw.phy.type, GEMLO_PHY_HUB_C);
            EXPECT_EQ(hw.phy.ops.acquire, gemlo_acquire_swflag_gqy);
        }
        EXPECT_EQ(Reg(GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_SWFLAG, 0u) << "the flag given back";
        Stop();
    }
}

TEST_F(GemloGqyMacTest, OldestPhyParametersFindTheYqpPhy) {
    ASSERT_NO_FATAL_FAILURE(StartHub(0x10BD));
    ASSERT_EQ(hw.phy.ops.init_params, gemlo_init_phy_params_gqy);
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.phy.id, 0x02A80390u);
    EXPECT_EQ(hw.phy.type, GEMLO_PHY_YQP_THIRD);
    EXPECT_EQ(hw.phy.ops.read_reg_locked, gemlo_yqp_read_phy_reg_lock_held);
    EXPECT_EQ(hw.phy.ops.set_d0_lplu_state, gemlo_set_d0_lplu_state_gqy);
    // An identifier of no kind the class knows fails the parameters.
    Stop();
    ASSERT_NO_FATAL_FAILURE(StartHub(0x10BD, {{"phy_id", 0x01540050}}));
    EXPECT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_PHY_ERROR);
}

TEST_F(GemloGqyMacTest, LowPowerLinkUpBitsOfTheOldestGenerations) {
    ASSERT_NO_FATAL_FAILURE(StartHub(0x10BD));
    hw.phy.type = GEMLO_PHY_YQF;  // no PHY register of its own in these steps
    struct Row {
        bool d3;
        bool on;
        uint16_t advertised;
        uint32_t before, after;
    };
    const Row rows[] = {
        {true, true, 0x002F, 0x00, 0x04},  {true, true, 0x000F, 0x00, 0x04},  {true, true, 0x0003, 0x00, 0x04},
        {true, true, 0x0023, 0x00, 0x00},  // not a set that allows the low-power link-up
        {true, false, 0x002F, 0x06, 0x02}, {false, true, 0x002F, 0x00, 0x00},  // kind 7: D0 untouched
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.d3 << r.on << std::hex << r.advertised);
        SetReg(GEMLO_PHY_CTRL, r.before);
        hw.phy.autoneg_advertised = r.advertised;
        EXPECT_EQ(r.d3 ? gemlo_set_d3_lplu_state_gqy(&hw, r.on) : gemlo_set_d0_lplu_state_gqy(&hw, r.on),
                  GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(GEMLO_PHY_CTRL), r.after);
    }
    // The MAC-PHY lock-loss workaround belongs to type 19 alone.
    gemlo_set_ostl_lock_loss_workaround_gqy(&hw, true);
    EXPECT_FALSE(gemlo_get_ostl_lock_loss_workaround_gqy(&hw));
    hw.mac.type = GEMLO_MAC_GQY;
    gemlo_set_ostl_lock_loss_workaround_gqy(&hw, true);
    EXPECT_TRUE(gemlo_get_ostl_lock_loss_workaround_gqy(&hw));
}

TEST_F(GemloGqyMacTest, LcdConfigurationFromTheExtendedArea) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kNewer));
    UseHubPhyOps();
    hw.phy.type = GEMLO_PHY_HUB_C;
    bus().enabled = true;
    // Three pairs at word 0x100: a page change to 769, then two registers of that page.
    const uint16_t area[] = {769 << 5, 0x1F, 0x1234, 0x11, 0x5678, 0x19};
    ASSERT_EQ(hw.nvm.ops.write(&hw, 0x100, 6, const_cast<uint16_t*>(area)), GEMLO_STATUS_SUCCESS);
    SetReg(GEMLO_FEXTNVM, 0x08000000);
    SetReg(GEMLO_EXTCNF_CTRL, (0x100 / 2) << 16);
    SetReg(GEMLO_STRAP, 0x15u << 17 | 2u << 12);  // SMBus address 0x15, frequency code 2
    SetReg(GEMLO_EXTCNF_SIZE, 3 << 16);
    SetReg(GEMLO_LEDCTL, 0x0489);
    ASSERT_EQ(gemlo_sw_lcd_config_gqy(&hw), GEMLO_STATUS_SUCCESS);
    const auto writes = Writes();
    // The SMBus address and frequency (768/26), the LED word (768/30), then 769/17 and 769/25.
    auto wrote = [&](uint32_t reg, uint16_t value) {
        for (const auto& w : writes) {
            if (w.reg == reg && w.value == value) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(wrote(26, 0x15 | 0x0280 | 0x0100)) << "address, bits 9 and 7, frequency code 2 - 1 in bits 12/8";
    EXPECT_TRUE(wrote(30, 0x0489));
    EXPECT_TRUE(wrote(30, 0x1234) || wrote(17, 0x1234)) << "769/17 through the debug port";
    EXPECT_TRUE(wrote(30, 0x5678) || wrote(25, 0x5678));

    // A size of 0 writes nothing; an area past the NVM is refused before it is read.
    bus().log.clear();
    SetReg(GEMLO_EXTCNF_SIZE, 0);
    EXPECT_EQ(gemlo_sw_lcd_config_gqy(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(Writes().empty());
    SetReg(GEMLO_EXTCNF_SIZE, 0x80 << 16);
    SetReg(GEMLO_EXTCNF_CTRL, 0x3F8u << 16);  // word 0x7F0, 128 pairs
    EXPECT_EQ(gemlo_sw_lcd_config_gqy(&hw), GEMLO_STATUS_CONFIG_ERROR);
    EXPECT_TRUE(Writes().empty());
    // Without the FEXTNVM bit nothing is configured.
    SetReg(GEMLO_FEXTNVM, 0);
    EXPECT_EQ(gemlo_sw_lcd_config_gqy(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(GemloGqyMacTest, SmbusFrequencyAndOemBits) {
    ASSERT_NO_FATAL_FAILURE(StartHub(kNewer));
    UseHubPhyOps();
    hw.phy.type = GEMLO_PHY_HUB_C;
    bus().enabled = true;
    struct Strap {
        uint32_t frequency;
        uint16_t bits;  // bits 12 and 8 of 768/26
    };
    for (const Strap& s : {Strap{0, 0x0000}, Strap{1, 0x0000}, Strap{2, 0x0100}, Strap{3, 0x1000}}) {
        SCOPED_TRACE(s.frequency);
        bus().log.clear();
        SetReg(GEMLO_STRAP, 0x7Fu << 17 | s.frequency << 12);
        ASSERT_EQ(gemlo_write_smbus_addr(&hw), GEMLO_STATUS_SUCCESS);
        const auto writes = Writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back().value & 0x13FF, 0x7F | 0x0280 | s.bits);
    }
    // OEM bits: the D0 form takes 0x0F10 bits 6 and 1, the other D3 bits 6/3 and 2/1.
    SetReg(GEMLO_FEXTNVM, 0x08000000);
    struct Oem {
        bool d0;
        uint32_t phyCtrl;
        uint16_t bits;  // bits 6 and 2 of 768/25
    };
    for (const Oem& o : {Oem{true, 0x02, 0x0004}, Oem{true, 0x44, 0x0040}, Oem{false, 0x08, 0x0040},
                         Oem{false, 0x04, 0x0004}, Oem{true, 0x0C, 0x0000}}) {
        SCOPED_TRACE(o.phyCtrl);
        bus().log.clear();
        SetReg(GEMLO_PHY_CTRL, o.phyCtrl);
        ASSERT_EQ(gemlo_oem_bits_config_gqy(&hw, o.d0), GEMLO_STATUS_SUCCESS);
        const auto writes = Writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back().value & 0x0444, o.bits | 0x0400) << "with the autonegotiation restart";
    }
}

}  // namespace
