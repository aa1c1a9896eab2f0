// gqag on the simulated function: the initialisers (NVM geometry, the yqg PHY and its
// identifier mask), EEE, the flash update through the firmware, and without valid firmware the
// erase-and-copy through FLSW into the sector that is not valid with the signature last (a cut
// sweep sample leaves the whole old or the whole new NVM), the blocked flash, the FLSW command
// failures and burst limit, and the bounded SW/FW release.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqab.h"
#include "shared/gemlo_gqag.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_phy_ids.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint16_t kGqag = 0x15F2;
constexpr uint32_t kWords = hostsim::vosk::kBankWords;

class GemloGqagTest : public gemlotest::GemloTest {
protected:
    void Open(nlohmann::json faults = nlohmann::json::object()) {
        gemlotest::FunctionSpec spec;
        spec.deviceId = kGqag;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }

    std::vector<uint16_t> Shadow() {
        std::vector<uint16_t> v(kWords);
        for (uint32_t i = 0; i < kWords; i++) {
            v[i] = EepromWord(i);
        }
        return v;
    }

    std::vector<uint16_t> Bank(uint32_t bank) {
        std::vector<uint16_t> v(kWords);
        for (uint32_t i = 0; i < kWords; i++) {
            v[i] = model().flashNvm()->bankWord(bank, i);
        }
        return v;
    }

    // Changes a word of the shadow RAM through the NVM write and fixes the checksum there.
    std::vector<uint16_t> NewShadow(uint16_t value) {
        uint16_t word = value;
        EXPECT_EQ(hw.nvm.ops.write(&hw, 0x21, 1, &word), GEMLO_STATUS_SUCCESS);
        uint16_t sum = 0;
        for (uint32_t i = 0; i < 0x3F; i++) {
            sum = (uint16_t)(sum + EepromWord(i));
        }
        uint16_t checksum = (uint16_t)(0xBABA - sum);
        EXPECT_EQ(hw.nvm.ops.write(&hw, 0x3F, 1, &checksum), GEMLO_STATUS_SUCCESS);
        return Shadow();
    }
};

TEST_F(GemloGqagTest, TheInitialisersSetTheGenerationsParameters) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(hw.nvm.type, GEMLO_NVM_FLASH_HW);
    EXPECT_EQ(hw.nvm.word_size, 2048);
    EXPECT_EQ(hw.nvm.address_bits, 16);
    EXPECT_EQ(hw.nvm.page_size, 32);
    EXPECT_EQ(hw.nvm.ops.read, gemlo_read_nvm_srrd_gqag);
    EXPECT_EQ(hw.mac.rar_count, 16);
    EXPECT_EQ(hw.dev_spec.gqag.clear_semaphore_once, 1);
    EXPECT_EQ(hw.mac.ops.release_swfw_sync, gemlo_release_swfw_sync_gqag);

    // The PHY answers 0x67C9DC03: its revision bits are masked off.
    EXPECT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.phy.id, GEMLO_PHY_ID_2P5G);
    EXPECT_EQ(hw.phy.type, GEMLO_PHY_YQG);
    EXPECT_EQ(hw.phy.ops.set_d0_lplu_state, gemlo_set_d0_lplu_state_gqag);
    Stop();

    // Another PHY: type left unset, 2 after 100 ms.
    ASSERT_NO_FATAL_FAILURE(Open({{"phy_id", 0x01410C00}}));
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_PHY_ID_MISMATCH);
    EXPECT_GE(NowUs() - before, 100000u);
    EXPECT_EQ(hw.phy.type, GEMLO_PHY_UNKNOWN);
}

// The LED default the NVM table gives: the stored word 4, or the generation's default when
// the word is blank (0x0000 or 0xFFFF).
TEST_F(GemloGqagTest, TheLedDefaultIsTheStoredWordUnlessBlank) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        uint16_t stored;
        uint16_t expected;
    } cases[] = {{0x1234, 0x1234}, {0x0001, 0x0001}, {0xFFFE, 0xFFFE}, {0x0000, 0x0819}, {0xFFFF, 0x0819}};
    for (const auto& c : cases) {
        SetEepromWord(4, c.stored);
        uint16_t led = 0;
        EXPECT_EQ(hw.nvm.ops.valid_led_default(&hw, &led), GEMLO_STATUS_SUCCESS) << std::hex << c.stored;
        EXPECT_EQ(led, c.expected) << std::hex << c.stored;
    }
}

TEST_F(GemloGqagTest, EeeAdvertisesEachSpeedByItsBit) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case {
        bool disabled, adv2_5g, adv1g, adv100m;
        uint32_t ipcnfg, eeer;
    } cases[] = {
        {false, true, true, true, 0x1C, 0x70000},   {false, true, false, false, 0x10, 0x70000},
        {false, false, true, false, 0x08, 0x70000}, {false, false, false, true, 0x04, 0x70000},
        {true, true, true, true, 0x00, 0x00000},
    };
    for (const Case& c : cases) {
        SetReg(GEMLO_EEE_IPCNFG, 0x1C | 0x3);  // bits outside 2-4 kept
        SetReg(GEMLO_EEE_EEER, 0x70000 | 0x100);
        hw.dev_spec.gqag.eee_disable = c.disabled ? 1 : 0;
        EXPECT_EQ(gemlo_set_eee_gqag(&hw, c.adv2_5g, c.adv1g, c.adv100m), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(Reg(GEMLO_EEE_IPCNFG), c.ipcnfg | 0x3);
        EXPECT_EQ(Reg(GEMLO_EEE_EEER), c.eeer | 0x100);
    }
}

TEST_F(GemloGqagTest, WithFirmwareTheChecksumUpdateCommitsThroughIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint16_t> old = Bank(0);
    uint16_t word = 0x4321;
    ASSERT_EQ(hw.nvm.ops.write(&hw, 0x22, 1, &word), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(model().flashNvm()->validBank(), 1);
    EXPECT_EQ(Bank(1), Shadow());
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqag(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_NE(Bank(1), old);
}

TEST_F(GemloGqagTest, WithoutFirmwareTheSectorNotValidIsErasedAndFilledSignatureLast) {
    ASSERT_NO_FATAL_FAILURE(Open({{"fw_invalid", 1}}));
    std::vector<uint32_t> commands;
    hooks().write = [&](uint32_t offset, uint32_t value) {
        if (offset == GEMLO_FLSWCTL) {
            commands.push_back(value);
        }
        return false;
    };
    for (uint32_t round = 0; round < 2; round++) {
        commands.clear();
        const uint32_t target = round == 0 ? 1 : 0;
        const std::vector<uint16_t> image = NewShadow((uint16_t)(0x1000 + round));
        ASSERT_EQ(gemlo_update_flash_gqag(&hw), GEMLO_STATUS_SUCCESS) << round;
        EXPECT_EQ(model().flashNvm()->validBank(), (int)target) << round;
        EXPECT_EQ(Bank(target), image) << round;
        EXPECT_EQ(Bank(1 - target)[GEMLO_NVM_SIGNATURE_WORD] & GEMLO_NVM_SIGNATURE_MASK, 0) << round;
        // The erase of the target, a write per word at its own address, the signature last
        // but for the old sector's clearing.
        ASSERT_EQ(commands.size(), 1u + kWords + 1u) << round;
        EXPECT_EQ(commands[0], GEMLO_FLSWCTL_CMD_ERASE_SECTOR | target * 0x1000) << round;
        EXPECT_EQ(commands[1], GEMLO_FLSWCTL_CMD_WRITE | target * 0x1000) << round;
        EXPECT_EQ(commands[kWords], GEMLO_FLSWCTL_CMD_WRITE | (target * 0x1000 + 2 * GEMLO_NVM_SIGNATURE_WORD))
            << round;
        EXPECT_EQ(commands[kWords + 1],
                  GEMLO_FLSWCTL_CMD_WRITE | ((1 - target) * 0x1000 + 2 * GEMLO_NVM_SIGNATURE_WORD))
            << round;
        // EECD names the new valid sector from the next power-on.
        model().powerCycle();
        EXPECT_EQ(Shadow(), image) << round;
        EXPECT_EQ((Reg(GEMLO_EECD) & GEMLO_EECD_SEC1VAL_GQAB) != 0, target == 1) << round;
    }
}

TEST_F(GemloGqagTest, ACutAtAFlashCycleLeavesTheWholeOldOrTheWholeNewNvm) {
    // A sample of the data words programmed before the cut: none (after the erase), the first,
    // one in the middle, all but the signature, the signature without the old one's clearing,
    // and all. The whole sweep is bench/bench_gemlo_gqab.
    struct Case {
        uint32_t dataWrites;
        bool newImage;
    } cases[] = {{0, false}, {1, false}, {1000, false}, {kWords - 1, false}, {kWords, false}, {kWords + 1, true}};
    ASSERT_NO_FATAL_FAILURE(Open({{"fw_invalid", 1}}));
    for (const Case& c : cases) {
        // Each case starts from what the one before left after its power-on.
        const std::vector<uint16_t> old = Shadow();
        const std::vector<uint16_t> image = NewShadow((uint16_t)(0x7000 + c.dataWrites));
        uint32_t written = 0;
        bool cut = false;
        // After the cut the device takes no write and every read finds 0: the copy ends at its
        // next command.
        hooks().read = [&](uint32_t, uint32_t* value) {
            *value = 0;
            return cut;
        };
        hooks().write = [&](uint32_t offset, uint32_t) {
            if (cut) {
                return true;
            }
            // The erase (no data word yet) or the c.dataWrites-th data word is the last to land.
            if ((offset == GEMLO_FLSWCTL && c.dataWrites == 0) ||
                (offset == GEMLO_FLSWDATA && ++written == c.dataWrites && c.dataWrites <= kWords)) {
                cut = true;
            }
            return false;
        };
        (void)gemlo_update_flash_gqag(&hw);
        hooks() = {};
        model().powerCycle();
        EXPECT_EQ(Shadow(), c.newImage ? image : old) << c.dataWrites;
        EXPECT_GE(model().flashNvm()->validBank(), 0) << c.dataWrites;
    }
}

TEST_F(GemloGqagTest, ABlockedFlashFailsWithoutWriting) {
    ASSERT_NO_FATAL_FAILURE(Open({{"fw_invalid", 1}, {"flash_sw_writes_blocked", 1}}));
    const std::vector<uint16_t> bank0 = Bank(0);
    const std::vector<uint16_t> bank1 = Bank(1);
    (void)NewShadow(0x2222);
    EXPECT_EQ(gemlo_update_flash_gqag(&hw), GEMLO_STATUS_FLASH_WRITE_BLOCKED);
    EXPECT_EQ(counts().writesOf[GEMLO_FLSWCTL], 0u);
    EXPECT_EQ(Bank(0), bank0);
    EXPECT_EQ(Bank(1), bank1);
}

TEST_F(GemloGqagTest, FlswCommandFailuresAndTheBurstLimit) {
    ASSERT_NO_FATAL_FAILURE(Open({{"fw_invalid", 1}}));
    EXPECT_EQ(gemlo_set_flsw_flash_burst_counter_gqag(&hw, 4096), GEMLO_STATUS_FLASH_CMD_ERROR);
    EXPECT_EQ(counts().writesOf[GEMLO_FLSWCNT], 0u);
    EXPECT_EQ(gemlo_set_flsw_flash_burst_counter_gqag(&hw, 4095), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_FLSWCNT), 4095u);
    const std::vector<uint16_t> bank1 = Bank(1);

    SetKnob("flsw_reject", 1);
    EXPECT_EQ(gemlo_write_erase_flash_command_gqag(&hw, GEMLO_FLSWCTL_CMD_ERASE_SECTOR, 0x1000),
              GEMLO_STATUS_FLASH_CMD_ERROR);
    EXPECT_EQ(gemlo_update_flash_gqag(&hw), GEMLO_STATUS_FLASH_CMD_ERROR);  // the erase refused: no word
    EXPECT_EQ(counts().writesOf[GEMLO_FLSWDATA], 0u);
    SetKnob("flsw_reject", 0);

    SetKnob("flsw_never_ready", 1);
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_write_erase_flash_command_gqag(&hw, GEMLO_FLSWCTL_CMD_WRITE, 0x1000), GEMLO_STATUS_NVM_ERROR);
    EXPECT_GE(NowUs() - before, 1000u * 5u);
    EXPECT_EQ(Bank(1), bank1);
}

TEST_F(GemloGqagTest, TheSwFwReleaseRetriesAFailedSemaphoreAndGivesUpBounded) {
    ASSERT_NO_FATAL_FAILURE(Open());
    hw.dev_spec.gqag.clear_semaphore_once = 0;
    ASSERT_EQ(gemlo_acquire_swfw_sync_gqag(&hw, GEMLO_SWFW_NVM_SM), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(Reg(GEMLO_SW_FW_SYNC) & GEMLO_SWFW_NVM_SM, GEMLO_SWFW_NVM_SM);
    // One semaphore try fails (another agent holds SMBI for its 2000 polls): the next one frees
    // the bit.
    uint32_t held = 2000;
    hooks().read = [&](uint32_t offset, uint32_t* value) {
        if (offset != GEMLO_SWSM || held == 0) {
            return false;
        }
        held--;
        *value = GEMLO_SWSM_SMBI;
        return true;
    };
    gemlo_release_swfw_sync_gqag(&hw, GEMLO_SWFW_NVM_SM);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(Reg(GEMLO_SW_FW_SYNC) & GEMLO_SWFW_NVM_SM, 0u);

    // A semaphore never granted: the release ends after its bounded tries, the bit reported.
    ASSERT_EQ(gemlo_acquire_swfw_sync_gqag(&hw, GEMLO_SWFW_NVM_SM), GEMLO_STATUS_SUCCESS);
    SetKnob("swesmbi_refused", 1);
    const uint64_t virtualBefore = VirtualUs();
    gemlo_release_swfw_sync_gqag(&hw, GEMLO_SWFW_NVM_SM);
    EXPECT_LE(VirtualUs() - virtualBefore, (uint64_t)GEMLO_SWFW_RELEASE_ATTEMPTS * 2 * 2000 * 50 + 100000);
    EXPECT_EQ(Reg(GEMLO_SW_FW_SYNC) & GEMLO_SWFW_NVM_SM, GEMLO_SWFW_NVM_SM);
}

}  // namespace
