// gqab on the simulated function: the NVM initialiser by flash presence, the chunked shadow-RAM
// read and write under their own locks, the checksum update that commits, the commit and its
// time-outs (a cut leaving the old bank), the hardware semaphore with T = word size + 1 and the
// one forced clear, and on the flash-less parts the iNVM word map, the version and the refused
// write, and the PLL workaround.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqab.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_invm.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_nvm_content.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint16_t kGqabFlash = 0x1533;
constexpr uint16_t kGqabNoFlash = 0x157B;
constexpr uint16_t kGqac = 0x1532;

class GemloGqabTest : public gemlotest::GemloTest {
protected:
    void Open(uint16_t deviceId, nlohmann::json faults = nlohmann::json::object()) {
        gemlotest::FunctionSpec spec;
        spec.deviceId = deviceId;
        spec.faults = faults;
        ASSERT_NO_FATAL_FAILURE(Start(spec));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        ResetCounts();
    }

    std::vector<uint16_t> Shadow(uint32_t words = 2048) {
        std::vector<uint16_t> v(words);
        for (uint32_t i = 0; i < words; i++) {
            v[i] = EepromWord(i);
        }
        return v;
    }

    std::vector<uint16_t> Bank(uint32_t bank) {
        std::vector<uint16_t> v(hostsim::vosk::kBankWords);
        for (uint32_t i = 0; i < v.size(); i++) {
            v[i] = model().flashNvm()->bankWord(bank, i);
        }
        return v;
    }
};

TEST_F(GemloGqabTest, TheNvmInitialiserFollowsTheFlash) {
    struct Case {
        uint16_t deviceId;
        gemlo_nvm_type type;
        int32_t (*read)(gemlo_hw*, uint16_t, uint16_t, uint16_t*);
    } cases[] = {
        {kGqabFlash, GEMLO_NVM_FLASH_HW, gemlo_read_nvm_srrd_gqab},
        {kGqabNoFlash, GEMLO_NVM_INVM, gemlo_read_invm_gqab},
        {kGqac, GEMLO_NVM_INVM, gemlo_read_invm_gqab},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(c.deviceId));
        EXPECT_TRUE(gemlo_has_installer(hw.mac.type)) << std::hex << c.deviceId;
        EXPECT_EQ(hw.nvm.type, c.type) << std::hex << c.deviceId;
        EXPECT_EQ(hw.nvm.ops.read, c.read) << std::hex << c.deviceId;
        EXPECT_EQ(hw.nvm.word_size, 2048) << std::hex << c.deviceId;
        EXPECT_EQ(hw.mac.ops.acquire_swfw_sync, gemlo_acquire_swfw_sync_gqab);
        EXPECT_EQ(hw.mac.ops.init_hw, gemlo_init_hw_gqab);
        Stop();
    }
}

TEST_F(GemloGqabTest, EveryShadowRamGenerationOpensInBothModes) {
    // gqab with and without flash, gqac and gqag: the whole set-up (MAC, NVM, PHY, mailbox)
    // through the base driver and through the tool driver, and the first word read back.
    for (bool toolDriver : {false, true}) {
        for (uint16_t id : {kGqabFlash, kGqabNoFlash, kGqac, (uint16_t)0x15F2}) {
            gemlotest::FunctionSpec spec;
            spec.deviceId = id;
            ASSERT_NO_FATAL_FAILURE(Start(spec, toolDriver));
            EXPECT_EQ(gemlo_setup_init_funcs(&hw, true), GEMLO_STATUS_SUCCESS) << std::hex << id << toolDriver;
            uint16_t word = 0;
            EXPECT_EQ(hw.nvm.ops.read(&hw, 0, 1, &word), GEMLO_STATUS_SUCCESS) << std::hex << id << toolDriver;
            EXPECT_EQ(word, EepromWord(0) & 0xFFFF) << std::hex << id;
            EXPECT_NE(hw.phy.id, 0u) << std::hex << id;
            Stop();
        }
    }
}

TEST_F(GemloGqabTest, ChunkedReadAndWriteTakeTheLockPerChunk) {
    ASSERT_NO_FATAL_FAILURE(Open(kGqabFlash));
    // The trace of lock takes (SW_FW_SYNC writes with bit 0 set) and word accesses.
    std::vector<std::pair<char, uint32_t>> trace;
    hooks().write = [&](uint32_t offset, uint32_t value) {
        if (offset == GEMLO_SW_FW_SYNC && (value & GEMLO_SWFW_NVM_SM) != 0) {
            trace.emplace_back('L', 0);
        } else if (offset == GEMLO_EERD || offset == GEMLO_SRWR) {
            trace.emplace_back('W', (value >> 2) & 0x3FFF);
        }
        return false;
    };
    auto chunksOf = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> chunks;  // first word, words
        for (const auto& [kind, word] : trace) {
            if (kind == 'L') {
                chunks.emplace_back(0, 0);
            } else if (!chunks.empty()) {
                if (chunks.back().second++ == 0) {
                    chunks.back().first = word;
                }
            }
        }
        return chunks;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{100, 512}, {612, 512}, {1124, 176}};

    std::vector<uint16_t> words(1200, 0);
    ASSERT_EQ(hw.nvm.ops.read(&hw, 100, 1200, words.data()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(chunksOf(), expected);
    for (uint32_t i = 0; i < words.size(); i++) {
        ASSERT_EQ(words[i], EepromWord(100 + i)) << i;
    }

    trace.clear();
    for (uint32_t i = 0; i < words.size(); i++) {
        words[i] = (uint16_t)(0xA000 + i);
    }
    ASSERT_EQ(hw.nvm.ops.write(&hw, 100, 1200, words.data()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(chunksOf(), expected);
    for (uint32_t i = 0; i < words.size(); i++) {
        ASSERT_EQ(EepromWord(100 + i), words[i]) << i;
    }
    // Out of bounds: nothing written.
    EXPECT_EQ(gemlo_write_nvm_srwr(&hw, 2040, 9, words.data()), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gemlo_write_nvm_srwr(&hw, 0, 0, words.data()), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(EepromWord(2040), 0xFFFF);
}

TEST_F(GemloGqabTest, ALockNotGrantedEndsTheReadWithThirteen) {
    ASSERT_NO_FATAL_FAILURE(Open(kGqabFlash, {{"fw_sync_mask", 1}}));
    uint16_t word = 0;
    EXPECT_EQ(hw.nvm.ops.read(&hw, 0, 1, &word), GEMLO_STATUS_I2C_SYNC_BUSY);
    EXPECT_EQ(counts().writesOf[GEMLO_EERD], 0u);
}

TEST_F(GemloGqabTest, TheChecksumUpdateCommitsIntoTheOtherBank) {
    ASSERT_NO_FATAL_FAILURE(Open(kGqabFlash));
    ASSERT_EQ(model().flashNvm()->validBank(), 0);
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqab(&hw), GEMLO_STATUS_SUCCESS);
    uint16_t word = 0x1234;
    ASSERT_EQ(hw.nvm.ops.write(&hw, 0x20, 1, &word), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqab(&hw), GEMLO_STATUS_NVM_ERROR);
    const std::vector<uint16_t> old = Bank(0);

    ASSERT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqab(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(model().flashNvm()->validBank(), 1);
    EXPECT_NE(Reg(GEMLO_EECD) & GEMLO_EECD_SEC1VAL_GQAB, 0u);
    std::vector<uint16_t> committed = Shadow(hostsim::vosk::kBankWords);
    EXPECT_EQ(Bank(1), committed);
    EXPECT_EQ(Bank(0)[0x12] & 0xC000, 0x0000);  // the old bank marked invalid
    // Power on: the shadow RAM comes from the bank just written.
    SetEepromWord(0x20, 0);
    model().powerCycle();
    EXPECT_EQ(Shadow(hostsim::vosk::kBankWords), committed);
    EXPECT_NE(old, committed);
}

TEST_F(GemloGqabTest, ACommitThatDoesNotEndTimesOutAndACutKeepsTheOldBank) {
    for (const char* knob : {"flash_commit_never", "flash_commit_slow"}) {
        ASSERT_NO_FATAL_FAILURE(Open(kGqabFlash, {{knob, 1}}));
        const std::vector<uint16_t> old = Shadow(hostsim::vosk::kBankWords);
        uint16_t word = 0x5555;
        ASSERT_EQ(hw.nvm.ops.write(&hw, 0x30, 1, &word), GEMLO_STATUS_SUCCESS);
        const uint64_t before = NowUs();
        EXPECT_EQ(hw.nvm.ops.update(&hw), GEMLO_STATUS_NVM_ERROR) << knob;
        EXPECT_GE(NowUs() - before, 100000u) << knob;  // 20000 polls 5 us apart
        EXPECT_EQ(Reg(GEMLO_EECD) & GEMLO_EECD_FLUDONE_GQAB, 0u) << knob;
        model().powerCycle();
        EXPECT_EQ(model().flashNvm()->validBank(), 0) << knob;
        EXPECT_EQ(Shadow(hostsim::vosk::kBankWords), old) << knob;
        Stop();
    }
}

TEST_F(GemloGqabTest, AStuckSemaphoreIsForcedFreeOnceAfterWordSizePlusOnePolls) {
    ASSERT_NO_FATAL_FAILURE(Open(kGqabFlash));
    ASSERT_EQ(hw.dev_spec.gqm.clear_semaphore_once, 1);
    const uint64_t pollsUs = (2048u + 1u) * 50u;
    // An agent that took SMBI and vanished.
    (void)Reg(GEMLO_SWSM);
    uint64_t before = NowUs();
    uint64_t virtualBefore = VirtualUs();
    EXPECT_EQ(gemlo_get_hw_semaphore_gqab(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_GE(NowUs() - before, pollsUs);
    EXPECT_LT(VirtualUs() - virtualBefore, 2 * pollsUs);
    EXPECT_EQ(hw.dev_spec.gqm.clear_semaphore_once, 0);
    gemlo_put_hw_semaphore_generic(&hw);

    (void)Reg(GEMLO_SWSM);
    before = NowUs();
    EXPECT_EQ(gemlo_get_hw_semaphore_gqab(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_GE(NowUs() - before, pollsUs);
    EXPECT_NE(Reg(GEMLO_SWSM) & GEMLO_SWSM_SMBI, 0u);  // not forced a second time
}

TEST_F(GemloGqabTest, TheFlashLessPartsMapTheirWordsFromTheInvm) {
    for (uint16_t id : {kGqabNoFlash, kGqac}) {
        ASSERT_NO_FATAL_FAILURE(Open(id));
        hw.subsystem_vendor_id = 0x1E6C;
        hw.subsystem_device_id = 0x0001;
        std::vector<uint16_t> w(0x21, 0);
        ASSERT_EQ(hw.nvm.ops.read(&hw, 0, 0x21, w.data()), GEMLO_STATUS_SUCCESS);
        const std::array<uint32_t, 64> dwords = model().flashNvm()->invm().dwords();
        for (uint16_t i = 0; i < 3; i++) {
            EXPECT_EQ(w[i], (uint16_t)(dwords[i] >> 16)) << i;  // the factory MAC records
        }
        EXPECT_EQ(w[0x04], 0xFFFF);
        EXPECT_EQ(w[0x0B], 0x0001);
        EXPECT_EQ(w[0x0C], 0x1E6C);
        EXPECT_EQ(w[0x0D], id);
        EXPECT_EQ(w[0x0E], KOR_MAKER_VENDOR_ID);
        EXPECT_EQ(w[0x0F], 0x7243);
        EXPECT_EQ(w[0x13], 0x00C1);
        EXPECT_EQ(w[0x1C], 0x0184);
        EXPECT_EQ(w[0x1F], 0x200C);
        EXPECT_EQ(w[0x20], 0xFFFF);  // not mapped
        EXPECT_EQ(w[0x0A], 0xFFFF);  // present in the iNVM, but not a mapped NVM word

        gemlo_nvm_version_info info = {};
        EXPECT_EQ(gemlo_read_invm_version(&hw, &info), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(info.invm_major, 1);
        EXPECT_EQ(info.invm_minor, 2);
        EXPECT_EQ(info.invm_image_type, 3);
        gemlo_get_fw_version(&hw, &info);
        EXPECT_EQ(info.invm_major, 1);

        // The OTP takes no word through the NVM routines, and says so.
        uint16_t word = 0;
        EXPECT_EQ(hw.nvm.ops.write(&hw, 0x20, 1, &word), GEMLO_STATUS_NVM_NOT_WRITABLE);
        EXPECT_EQ(model().flashNvm()->invm().dwords(), dwords);
        Stop();
    }
}

TEST_F(GemloGqabTest, AMacAddressMissingFromTheInvmFailsTheRead) {
    ASSERT_NO_FATAL_FAILURE(Open(kGqabNoFlash));
    // An iNVM with word 1 only.
    hooks().read = [](uint32_t offset, uint32_t* value) {
        if (offset < GEMLO_INVM_DATA || offset >= GEMLO_INVM_DATA + 4 * GEMLO_INVM_DWORDS) {
            return false;
        }
        *value = offset == GEMLO_INVM_DATA ? gemlo_invm_word_record(1, 0x2233) : 0;
        return true;
    };
    uint16_t w[3] = {};
    EXPECT_EQ(hw.nvm.ops.read(&hw, 1, 1, w), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(w[0], 0x2233);
    EXPECT_EQ(hw.nvm.ops.read(&hw, 0, 3, w), GEMLO_STATUS_INVM_NOT_FOUND);
    EXPECT_EQ(hw.nvm.ops.read(&hw, 2, 1, w), GEMLO_STATUS_INVM_NOT_FOUND);
}

TEST_F(GemloGqabTest, ThePllWorkaroundRetriesFiveRoundsAndRestoresMdicnfg) {
    struct Case {
        int64_t unconfigured;
        int32_t status;
        size_t overrides;  // writes of the autoload override (two a round)
    } cases[] = {{0, GEMLO_STATUS_SUCCESS, 0}, {2, GEMLO_STATUS_SUCCESS, 4}, {5, GEMLO_STATUS_PHY_ERROR, 10}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Open(kGqabNoFlash, {{"pll_unconfigured", c.unconfigured}}));
        hw.phy.addr = 1;
        SetReg(GEMLO_MDICNFG, GEMLO_MDICNFG_EXT_MDIO | 0x5);
        SetReg(GEMLO_WUC, 0x12);
        counts().logged = GEMLO_AUTOLOAD_OVERRIDE;
        EXPECT_EQ(gemlo_pll_workaround_gqab(&hw), c.status) << c.unconfigured;
        EXPECT_EQ(Reg(GEMLO_MDICNFG), GEMLO_MDICNFG_EXT_MDIO | 0x5) << c.unconfigured;
        EXPECT_EQ(Reg(GEMLO_WUC), 0x12u) << c.unconfigured;
        ASSERT_EQ(counts().log.size(), c.overrides) << c.unconfigured;
        if (c.overrides > 0) {
            // The factory autoload word with the integrity bit, then without.
            const uint32_t word = hostsim::vosk::kFactoryAutoload;
            EXPECT_EQ(counts().log[0], ((word | 0x10) << 16) | 0xA0);
            EXPECT_EQ(counts().log[1], (word << 16) | 0xA0);
        }
        Stop();
    }
}

}  // namespace
