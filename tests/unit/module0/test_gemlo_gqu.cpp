// gqu on the simulated 0x1096 (copper, gqgg PHY) and 0x1098 (SerDes): the software/firmware
// synchronisation per resource with the simulated firmware holding some, the bounded release
// that clears only its own bits, the gqgg PHY's page registers with and without the read-back
// check, the MAC-PHY interface under the MAC CSR resource, the initialisers, configuration done
// per port, cable length and the NVM bit rule.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_gqu.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint16_t kCopper = 0x1096;
constexpr uint16_t kSerdes = 0x1098;

class GemloGquTest : public gemlotest::GemloTest {
protected:
    void StartGqu(uint16_t deviceId = kCopper, nlohmann::json faults = nlohmann::json::object()) {
        gemlotest::FunctionSpec spec;
        spec.deviceId = deviceId;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }
};

TEST_F(GemloGquTest, EachResourceWaitsOnlyForItsOwnFirmwareBit) {
    struct Row {
        const char* name;
        int64_t firmwareMask;
        uint16_t func;
        bool phyFree;
        bool nvmFree;
        bool csrFree;
    };
    const Row rows[] = {
        {"nothing held", 0, 0, true, true, true},
        {"PHY 1 held, function 0", 0x4, 0, true, true, true},
        {"PHY 1 held, function 1", 0x4, 1, false, true, true},
        {"PHY 0 held, function 0", 0x2, 0, false, true, true},
        {"EEPROM held", 0x1, 0, true, false, true},
        {"MAC CSR held", 0x8, 0, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        nlohmann::json faults = nlohmann::json::object();
        if (r.firmwareMask != 0) {
            faults["fw_sync_mask"] = r.firmwareMask;
        }
        ASSERT_NO_FATAL_FAILURE(StartGqu(kCopper, faults));
        hw.bus.func = r.func;
        const auto expect = [](bool free) { return free ? GEMLO_STATUS_SUCCESS : GEMLO_STATUS_SYNC_TIMEOUT; };
        uint64_t before = NowUs();
        EXPECT_EQ(gemlo_acquire_phy_gqu(&hw), expect(r.phyFree));
        if (r.phyFree) {
            EXPECT_NE(Reg(GEMLO_SW_FW_SYNC) & (r.func == 0 ? 0x2u : 0x4u), 0u);
            gemlo_release_phy_gqu(&hw);
        } else {
            EXPECT_GE(NowUs() - before, 50u * 5000u) << "50 tries 5 ms apart";
        }
        EXPECT_EQ(gemlo_acquire_nvm_gqu(&hw), expect(r.nvmFree));
        if (r.nvmFree) {
            gemlo_release_nvm_gqu(&hw);
        }
        uint16_t value = 0;
        EXPECT_EQ(gemlo_read_ostl_reg_gqu(&hw, 9, &value), expect(r.csrFree));
        EXPECT_EQ(Reg(GEMLO_SW_FW_SYNC) & 0xFFFFu, 0u) << "every software bit given back";
        Stop();
    }
}

TEST_F(GemloGquTest, ReleaseClearsOnlyItsBitsAndGivesUpWhenTheSemaphoreNeverComes) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    uint32_t swfw = 0x00080006;  // another agent holds 0x4, we hold 0x2, firmware 0x8
    bool smbiHeld = false;       // another agent holds the hardware semaphore for good
    hooks().read = [&swfw, &smbiHeld](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_SWSM && smbiHeld) {
            *value = GEMLO_SWSM_SMBI;
            return true;
        }
        if (offset != GEMLO_SW_FW_SYNC) {
            return false;
        }
        *value = swfw;
        return true;
    };
    hooks().write = [&swfw](uint32_t offset, uint32_t value) {
        if (offset != GEMLO_SW_FW_SYNC) {
            return false;
        }
        swfw = value;
        return true;
    };
    gemlo_release_swfw_sync_gqu(&hw, 0x2);
    EXPECT_EQ(swfw, 0x00080004u);

    // A semaphore never granted: the release gives up after its bounded tries and leaves the
    // register as it was rather than writing it without the semaphore.
    swfw = 0x00080006;
    smbiHeld = true;
    ResetCounts();
    gemlo_release_swfw_sync_gqu(&hw, 0x2);
    EXPECT_EQ(swfw, 0x00080006u);
    EXPECT_EQ(counts().writesOf[GEMLO_SW_FW_SYNC], 0u);
    // A refused semaphore fails an acquire at once.
    const uint64_t virtualBefore = VirtualUs();
    EXPECT_EQ(gemlo_acquire_swfw_sync_gqu(&hw, 0x1), GEMLO_STATUS_SYNC_TIMEOUT);
    EXPECT_LT(VirtualUs() - virtualBefore, 2u * 2000u * 50u) << "one semaphore attempt, not 50";
    EXPECT_EQ(counts().readsOf[GEMLO_SW_FW_SYNC], 0u);
}

TEST_F(GemloGquTest, GqggPagesSelectThroughTheirRegisterAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.phy.id, GEMLO_PHY_ID_GQGG);
    EXPECT_EQ(hw.phy.type, GEMLO_PHY_GQGG);
    struct Row {
        uint32_t offset;
        uint32_t select;
        uint32_t page;
    };
    // Register 30 of page 3 selects through 29; register 29 of page 3 through 22.
    const Row rows[] = {{3u << 5 | 30, 29, 3}, {3u << 5 | 29, 22, 3}, {193u << 5 | 16, 22, 193}, {2u << 5 | 31, 29, 2}};
    for (const bool verify : {false, true}) {
        hw.dev_spec.gqu.verify_page_select = verify ? 1 : 0;
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << verify << " " << r.offset);
            bus() = {};
            bus().enabled = true;
            const uint16_t value = (uint16_t)(0x1200 + r.offset);
            ASSERT_EQ(gemlo_write_phy_reg_gqgg_gqu(&hw, r.offset, value), GEMLO_STATUS_SUCCESS);
            std::vector<gemlotest::MdioTransaction> expected = {{1, r.select, true, (uint16_t)r.page}};
            if (verify) {
                expected.push_back({1, r.select, false, 0});
            }
            expected.push_back({1, r.offset & 0x1F, true, value});
            EXPECT_EQ(bus().log, expected);
            EXPECT_EQ(Reg(GEMLO_SW_FW_SYNC) & 0xFFFFu, 0u) << "PHY given back";
        }
    }
    // On the simulated PHY the value lands on its page and reads back.
    bus() = {};
    hw.dev_spec.gqu.verify_page_select = 1;
    ASSERT_EQ(gemlo_write_phy_reg_gqgg_gqu(&hw, 5u << 5 | 26, 0x0ABC), GEMLO_STATUS_SUCCESS);
    uint16_t back = 0;
    ASSERT_EQ(gemlo_read_phy_reg_gqgg_gqu(&hw, 5u << 5 | 26, &back), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(back, 0x0ABC);
    EXPECT_EQ(model().phy()->paged(5, 26), 0x0ABC);
}

TEST_F(GemloGquTest, PageReadBackMismatchFailsWithoutTouchingTheTarget) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    hw.dev_spec.gqu.verify_page_select = 1;
    bus() = {};
    bus().enabled = true;
    // The page register answers another page than the one written.
    hooks().read = [this](uint32_t offset, uint32_t* value) {
        if (offset != GEMLO_MDIC || bus().log.empty() || bus().log.back().write || bus().log.back().reg != 22) {
            return false;
        }
        *value = (bus().mdic & ~0xFFFFu) | 0x7;
        return true;
    };
    EXPECT_EQ(gemlo_write_phy_reg_gqgg_gqu(&hw, 3u << 5 | 16, 0x5555), GEMLO_STATUS_PHY_ERROR);
    ASSERT_EQ(bus().log.size(), 2u) << "select and read-back only";
    EXPECT_EQ(Reg(GEMLO_SW_FW_SYNC) & 0xFFFFu, 0u);
}

TEST_F(GemloGquTest, MacPhyInterfaceUnderTheMacCsrResource) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    counts().logged = GEMLO_SW_FW_SYNC;
    ASSERT_EQ(gemlo_write_ostl_reg_gqu(&hw, 9, 0x0203), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(model().macPhyRegister(9), 0x0203);
    uint16_t value = 0;
    ASSERT_EQ(gemlo_read_ostl_reg_gqu(&hw, 31 | 0x20, &value), GEMLO_STATUS_SUCCESS);  // offset masked to 31
    EXPECT_EQ(value, model().macPhyRegister(31));
    ASSERT_EQ(gemlo_read_ostl_reg_gqu(&hw, 9, &value), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(value, 0x0203);
    // Each access takes 0x8 and gives it back.
    ASSERT_GE(counts().log.size(), 2u);
    EXPECT_EQ(counts().log[0] & 0xFFFFu, 0x8u);
    EXPECT_EQ(counts().log[1] & 0xFFFFu, 0x0u);
}

TEST_F(GemloGquTest, InitialisersByDeviceId) {
    ASSERT_NO_FATAL_FAILURE(StartGqu(kSerdes));
    EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_SERDES);
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.phy.type, GEMLO_PHY_NONE);
    Stop();

    ASSERT_NO_FATAL_FAILURE(StartGqu(kCopper));
    EXPECT_EQ(hw.phy.media_type, GEMLO_MEDIA_COPPER);
    EXPECT_EQ(hw.mac.rar_count, 15u);
    EXPECT_EQ(hw.nvm.type, GEMLO_NVM_EEPROM_SPI);
    EXPECT_EQ(hw.nvm.word_size, 4096u);
    EXPECT_EQ(hw.nvm.address_bits, 16u);
    EXPECT_EQ(hw.nvm.ops.acquire, gemlo_acquire_nvm_gqu);
    Stop();

    ASSERT_NO_FATAL_FAILURE(StartGqu(kCopper, {{"phy_id", 0x01410CC0}}));
    EXPECT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_PHY_ERROR);
}

TEST_F(GemloGquTest, ConfigurationDoneBitFollowsTheFunction) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    for (const uint16_t func : {0, 1}) {
        SCOPED_TRACE(func);
        hw.bus.func = func;
        SetReg(GEMLO_EEMNGCTL, func == 0 ? 0x00080000 : 0x00040000);  // the other port's bit
        const uint64_t before = NowUs();
        EXPECT_EQ(gemlo_get_cfg_done_gqu(&hw), GEMLO_STATUS_CYCLE_TIMEOUT);
        EXPECT_GE(NowUs() - before, 100u * 1000u);
        SetReg(GEMLO_EEMNGCTL, func == 0 ? 0x00040000 : 0x00080000);
        EXPECT_EQ(gemlo_get_cfg_done_gqu(&hw), GEMLO_STATUS_SUCCESS);
    }
}

TEST_F(GemloGquTest, CableLengthFromTheTableAndAnIndexOutOfIt) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    const struct {
        uint16_t index;
        int32_t status;
        uint16_t min, max;
    } rows[] = {{0, 0, 0, 60}, {2, 0, 115, 150}, {5, 0, 60, 255}, {6, GEMLO_STATUS_PHY_ERROR, 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        hw.phy.cable_length_min = hw.phy.cable_length_max = 0;
        ASSERT_EQ(gemlo_write_phy_reg_gqgg_gqu(&hw, 0xBA, (uint16_t)(0xFFF8 | r.index)), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlo_get_cable_length_gqu(&hw), r.status);
        if (r.status == 0) {
            EXPECT_EQ(hw.phy.cable_length_min, r.min);
            EXPECT_EQ(hw.phy.cable_length_max, r.max);
            EXPECT_EQ(hw.phy.cable_length, (uint16_t)((r.min + r.max) / 2));
        }
    }
}

TEST_F(GemloGquTest, NvmWriteAppliesTheBitRuleUnderTheEepromResource) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    uint16_t words[] = {0x0000, 0x0000, 0x0000, 0xFFFF};  // 0x18..0x1B
    ASSERT_EQ(gemlo_write_nvm(&hw, 0x18, 4, words), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(words[1], 0x1000);
    EXPECT_EQ(words[3], 0xFC3F);
    EXPECT_EQ(EepromWord(0x18), 0x0000);
    EXPECT_EQ(EepromWord(0x19), 0x1000);
    EXPECT_EQ(EepromWord(0x1B), 0xFC3F);
    EXPECT_EQ(Reg(GEMLO_SW_FW_SYNC) & 0xFFFFu, 0u);
    // With the firmware holding the EEPROM the write fails and nothing changes.
    SetKnob("fw_sync_mask", 0x1);
    uint16_t word = 0x1111;
    EXPECT_EQ(gemlo_write_nvm(&hw, 0x30, 1, &word), GEMLO_STATUS_SYNC_TIMEOUT);
    EXPECT_NE(EepromWord(0x30), 0x1111);
}

TEST_F(GemloGquTest, ResetDisablesFarEndLoopbackAndInitialisationSetsThePageCheck) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    counts().logged = GEMLO_CTRL;
    ASSERT_EQ(gemlo_reset_hw(&hw), GEMLO_STATUS_SUCCESS);
    bool reset = false;
    for (uint32_t v : counts().log) {
        reset = reset || (v & GEMLO_CTRL_RST) != 0;
    }
    EXPECT_TRUE(reset);
    EXPECT_NE(model().macPhyRegister(9) & 0x0200, 0);
    // The interface's register 31 in mode 0x4 turns the page check off; otherwise it stays on.
    for (const uint16_t mode : {0x0004, 0x0008}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(gemlo_write_ostl_reg_gqu(&hw, 31, mode), GEMLO_STATUS_SUCCESS);
        (void)gemlo_init_hw(&hw);
        EXPECT_EQ(hw.dev_spec.gqu.verify_page_select, mode == 0x0004 ? 0 : 1);
    }
}

}  // namespace

namespace {

class GemloGquLinkTest : public GemloGquTest {};

TEST_F(GemloGquLinkTest, AfterLinkUpTheInterfaceFollowsSpeedAndDuplex) {
    ASSERT_NO_FATAL_FAILURE(StartGqu());
    ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    hw.dev_spec.gqu.verify_page_select = 0;
    // The simulated port is up at 1000 Mb/s full duplex.
    ASSERT_EQ(gemlo_write_phy_reg_gqgg_gqu(&hw, 0x1830, 0x0FFF), GEMLO_STATUS_SUCCESS);
    SetReg(0x0410, 0x3FF);
    uint16_t speed = 0, duplex = 0;
    ASSERT_EQ(hw.mac.ops.get_link_up_info(&hw, &speed, &duplex), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(speed, 1000);
    EXPECT_EQ(model().macPhyRegister(16), 0x0000);
    EXPECT_EQ(Reg(0x0410) & 0x3FF, 8u);
    uint16_t diag = 0;
    ASSERT_EQ(gemlo_read_phy_reg_gqgg_gqu(&hw, 0x1830, &diag), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(diag, 0x07FF);
    // 10/100 half duplex.
    ASSERT_EQ(gemlo_cfg_ostl_10_100_gqu(&hw, 1), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(model().macPhyRegister(16), 0x0004);
    EXPECT_EQ(Reg(0x0410) & 0x3FF, 9u);
    ASSERT_EQ(gemlo_read_phy_reg_gqgg_gqu(&hw, 0x1830, &diag), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(diag, 0x0FFF);
}

TEST_F(GemloGquLinkTest, ForcedSpeedSetsTheInterfaceModeInRegister0x55) {
    for (const uint8_t forced : {0x01, 0x08}) {  // 10 half, 100 full
        SCOPED_TRACE(forced);
        ASSERT_NO_FATAL_FAILURE(StartGqu());
        ASSERT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
        hw.mac.forced_speed_duplex = forced;
        ASSERT_EQ(gemlo_write_phy_reg_gqgg_gqu(&hw, 0x55, 0xFF07), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_phy_force_speed_duplex_gqu(&hw), GEMLO_STATUS_SUCCESS);
        uint16_t mode = 0;
        ASSERT_EQ(gemlo_read_phy_reg_gqgg_gqu(&hw, 0x55, &mode), GEMLO_STATUS_SUCCESS);
        // The forced write resets the simulated PHY (its paged registers too), so only the mode
        // bits the routine sets afterwards are left: bit 4 and 4 (10 Mb/s) or 5.
        EXPECT_EQ(mode & 0x17, forced == 0x01 ? 0x14 : 0x15);
        Stop();
    }
}

}  // namespace
