// The gqm class's NVM on the simulated gqai: the software/firmware synchronisation (held by the
// firmware, a refused semaphore, other agents' bits), the class's NVM parameters from the
// EEPROM control register, the NVM acquire and its release on a failed grant, the LED default
// and the per-port checksum areas of gqai and gqs.
#include <gtest/gtest.h>

#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_nvm_content.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

class GemloGqmNvmTest : public gemlotest::GemloTest {
protected:
    // SW_FW_SYNC as the test's firmware keeps it; `fwHoldUntilUs` lets the firmware clear its
    // bits at that virtual time.
    uint32_t swfw = 0;
    uint64_t fwHoldUntilUs = 0;

    void ModelSwFwSync() {
        hooks().read = [this](uint32_t offset, uint32_t* value) {
            if (offset != GEMLO_SW_FW_SYNC) {
                return false;
            }
            if (fwHoldUntilUs != 0 && NowUs() >= fwHoldUntilUs) {
                swfw &= 0xFFFF;
            }
            *value = swfw;
            return true;
        };
        hooks().write = [this](uint32_t offset, uint32_t value) {
            if (offset != GEMLO_SW_FW_SYNC) {
                return false;
            }
            swfw = value;
            return true;
        };
    }

    void UseGqmNvm(uint16_t words = 4096) {
        UseEerd(words);
        hw.nvm.ops.acquire = gemlo_acquire_nvm_gqm;
        hw.nvm.ops.release = gemlo_release_nvm_gqm;
        hw.nvm.ops.write = gemlo_write_nvm_spi;
    }

    uint16_t AreaSum(uint16_t start) {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < 64; i++) {
            sum = (uint16_t)(sum + EepromWord(start + i));
        }
        return sum;
    }
};

TEST_F(GemloGqmNvmTest, SwFwSyncTakesOnlyFreeResourcesAndLeavesOtherAgentsBits) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSwFwSync();
    swfw = 0x00400042;  // another port's driver holds 0x2 and 0x40, firmware holds 0x40
    EXPECT_EQ(gemlo_acquire_swfw_sync_gqm(&hw, GEMLO_SWFW_PHY2_SM), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(swfw, 0x00400062u);
    // The release finds the hardware semaphore given back (else it could not clear the bit).
    gemlo_release_swfw_sync_gqm(&hw, GEMLO_SWFW_PHY2_SM);
    EXPECT_EQ(swfw, 0x00400042u);

    // Our own software bit already set (a second taker) is as busy as the firmware bit.
    swfw = 0x00000001;
    fwHoldUntilUs = 0;
    const uint64_t before = NowUs();
    EXPECT_EQ(gemlo_acquire_swfw_sync_gqm(&hw, GEMLO_SWFW_NVM_SM), GEMLO_STATUS_SYNC_TIMEOUT);
    EXPECT_GE(NowUs() - before, 200u * 5000u);
    EXPECT_EQ(swfw, 0x00000001u);
}

TEST_F(GemloGqmNvmTest, SwFwSyncWaitsForTheFirmwareTwoHundredTimesFiveMsApart) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSwFwSync();
    swfw = 0x00010000;  // the firmware holds the NVM for ever
    uint64_t before = NowUs();
    EXPECT_EQ(gemlo_acquire_swfw_sync_gqm(&hw, GEMLO_SWFW_NVM_SM), GEMLO_STATUS_SYNC_TIMEOUT);
    EXPECT_GE(NowUs() - before, 200u * 5000u);
    EXPECT_EQ(counts().readsOf[GEMLO_SW_FW_SYNC], 200u);
    EXPECT_EQ(counts().writesOf[GEMLO_SW_FW_SYNC], 0u);
    EXPECT_EQ(swfw, 0x00010000u);

    // The firmware lets go after 12 ms: the acquire takes it on the next attempt.
    ResetCounts();
    before = NowUs();
    const uint64_t virtualBefore = VirtualUs();
    fwHoldUntilUs = before + 12000;
    EXPECT_EQ(gemlo_acquire_swfw_sync_gqm(&hw, GEMLO_SWFW_NVM_SM), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(swfw, 0x00000001u);
    EXPECT_GE(NowUs() - before, 12000u);
    // Attempts 5 ms apart: the one after the firmware let go (at 15 ms at the latest, less
    // when the machine's real time ran some of the 12 ms) takes it.
    EXPECT_LE(VirtualUs() - virtualBefore, 15000u);
    EXPECT_LE(counts().readsOf[GEMLO_SW_FW_SYNC], 5u);
}

TEST_F(GemloGqmNvmTest, RefusedSemaphoreFailsAtOnceAndTheReleaseGivesUpWithoutTouchingTheRegister) {
    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"swesmbi_refused", 1}}}));
    ModelSwFwSync();
    const uint64_t before = VirtualUs();
    EXPECT_EQ(gemlo_acquire_swfw_sync_gqm(&hw, GEMLO_SWFW_NVM_SM), GEMLO_STATUS_SYNC_TIMEOUT);
    // One semaphore attempt (2000 x 50 us), not 200 of them. The waits' virtual time is
    // exact; the host's clock would add the real time a loaded machine spends on the polls.
    EXPECT_GE(VirtualUs() - before, 2000u * 50u);
    EXPECT_LT(VirtualUs() - before, 2u * 2000u * 50u);
    EXPECT_EQ(counts().readsOf[GEMLO_SW_FW_SYNC], 0u);

    // A release without the semaphore is bounded and leaves SW_FW_SYNC as it is.
    swfw = 0x00020001;
    gemlo_release_swfw_sync_gqm(&hw, GEMLO_SWFW_NVM_SM);
    EXPECT_EQ(swfw, 0x00020001u);
    EXPECT_EQ(counts().writesOf[GEMLO_SW_FW_SYNC], 0u);
}

TEST_F(GemloGqmNvmTest, NvmParametersFollowTheEepromControlRegister) {
    struct Case {
        gemlo_mac_type type;
        uint32_t eecd;
        uint32_t override;
        uint16_t words;
        uint16_t page;
        uint16_t addressBits;
        bool spiRead;
        gemlo_nvm_type nvmType;
    };
    const Case cases[] = {
        {GEMLO_MAC_GQAI, 6u << 11 | 0x400, 0, 4096, 32, 16, false, GEMLO_NVM_EEPROM_SPI},
        {GEMLO_MAC_GQAI, 6u << 11, 0, 4096, 8, 8, false, GEMLO_NVM_EEPROM_SPI},
        {GEMLO_MAC_GQAI, 6u << 11 | 0x400, 1, 4096, 8, 8, false, GEMLO_NVM_EEPROM_SPI},
        {GEMLO_MAC_GQN, 6u << 11, 2, 4096, 32, 16, false, GEMLO_NVM_EEPROM_SPI},
        {GEMLO_MAC_GQS, 8u << 11 | 0x400, 0, 16384, 32, 16, false, GEMLO_NVM_EEPROM_SPI},
        {GEMLO_MAC_GQS, 9u << 11 | 0x400, 0, 32768, 128, 16, true, GEMLO_NVM_EEPROM_SPI},
        {GEMLO_MAC_GQM, 15u << 11, 0, 32768, 128, 8, true, GEMLO_NVM_EEPROM_SPI},  // exponent capped at 15
        {GEMLO_MAC_GQAB, 4u << 11, 0, 1024, 0, 0, false, GEMLO_NVM_FLASH_HW},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    uint32_t eecd = 0;
    hooks().read = [&eecd](uint32_t offset, uint32_t* value) {
        if (offset != GEMLO_EECD) {
            return false;
        }
        *value = eecd;
        return true;
    };
    for (const Case& c : cases) {
        hw.nvm = {};
        gemlo_init_nvm_ops_generic(&hw);
        hw.mac.type = c.type;
        hw.nvm.override = c.override;
        eecd = c.eecd;
        ASSERT_EQ(gemlo_init_nvm_params_gqm(&hw), GEMLO_STATUS_SUCCESS);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " eecd 0x" << std::hex << c.eecd);
        EXPECT_EQ(hw.nvm.word_size, c.words);
        EXPECT_EQ(hw.nvm.type, c.nvmType);
        EXPECT_EQ(hw.nvm.ops.read == gemlo_read_nvm_spi, c.spiRead);
        EXPECT_EQ(hw.nvm.ops.read == gemlo_read_nvm_eerd, !c.spiRead);
        EXPECT_EQ(hw.nvm.ops.acquire == gemlo_acquire_nvm_gqm, true);
        EXPECT_EQ(hw.nvm.ops.valid_led_default == gemlo_valid_led_default_gqm, true);
        if (c.nvmType == GEMLO_NVM_EEPROM_SPI) {
            EXPECT_EQ(hw.nvm.page_size, c.page);
            EXPECT_EQ(hw.nvm.address_bits, c.addressBits);
            EXPECT_EQ(hw.nvm.opcode_bits, 8);
        }
        EXPECT_EQ(hw.nvm.ops.write == gemlo_write_nvm_gqai, c.type == GEMLO_MAC_GQAI);
        EXPECT_EQ(hw.nvm.ops.validate == gemlo_validate_nvm_checksum_gqai, c.type == GEMLO_MAC_GQAI);
        EXPECT_EQ(hw.nvm.ops.validate == gemlo_validate_nvm_checksum_gqs, c.type == GEMLO_MAC_GQS);
    }
}

TEST_F(GemloGqmNvmTest, NvmAcquireClearsAccessErrorsAndGivesTheResourceBackWhenNoGrantComes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSwFwSync();
    UseGqmNvm();
    hw.mac.type = GEMLO_MAC_GQAI;
    // An access error latched in EECD bit 17 until bit 18 is written.
    bool latched = true;
    std::vector<uint32_t> eecdWrites;
    auto swfwRead = hooks().read;
    auto swfwWrite = hooks().write;
    hooks().read = [&, swfwRead](uint32_t offset, uint32_t* value) {
        if (offset == GEMLO_EECD && latched) {
            *value = 0x00020000;
            return true;
        }
        return swfwRead(offset, value);
    };
    hooks().write = [&, swfwWrite](uint32_t offset, uint32_t value) {
        if (offset == GEMLO_EECD && latched) {
            eecdWrites.push_back(value);
            if ((value & GEMLO_EECD_WRITE_ERROR_CLEAR) != 0) {
                latched = false;
            }
            return true;
        }
        return swfwWrite(offset, value);
    };
    ASSERT_EQ(gemlo_acquire_nvm_gqm(&hw), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(eecdWrites.size(), 1u);
    EXPECT_EQ(eecdWrites[0] & GEMLO_EECD_WRITE_ERROR_CLEAR, GEMLO_EECD_WRITE_ERROR_CLEAR);
    EXPECT_EQ(swfw, 0x00000001u);
    uint16_t word = 0;
    gemlo_release_nvm_gqm(&hw);
    EXPECT_EQ(swfw, 0u);
    EXPECT_EQ(gemlo_read_nvm(&hw, 0, 1, &word), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(word, EepromWord(0));
    Stop();

    ASSERT_NO_FATAL_FAILURE(Start({.faults = {{"eecd_grant_never", 1}}}));
    ModelSwFwSync();
    UseGqmNvm();
    hw.mac.type = GEMLO_MAC_GQAI;
    EXPECT_NE(gemlo_acquire_nvm_gqm(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(swfw, 0u);  // the synchronisation is not left held
    EXPECT_EQ(counts().writesOf[GEMLO_SW_FW_SYNC], 2u);
}

// A read slot that always fails, to see what the LED default leaves behind.
int32_t FailingRead(gemlo_hw*, uint16_t, uint16_t, uint16_t*) { return GEMLO_STATUS_NVM_ERROR; }

TEST_F(GemloGqmNvmTest, LedDefaultFromWordFourOrTheMediaDefault) {
    struct Case {
        uint16_t word4;
        uint32_t media;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x1234, GEMLO_MEDIA_COPPER, 0x1234}, {0xFFFF, GEMLO_MEDIA_COPPER, 0x8911},
        {0x0000, GEMLO_MEDIA_COPPER, 0x8911}, {0xFFFF, GEMLO_MEDIA_SERDES, 0x1118},
        {0x0000, GEMLO_MEDIA_FIBER, 0x8911},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSwFwSync();
    UseGqmNvm();
    for (const Case& c : cases) {
        SetEepromWord(4, c.word4);
        hw.phy.media_type = c.media;
        uint16_t led = 0xAAAA;
        EXPECT_EQ(gemlo_valid_led_default_gqm(&hw, &led), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(led, c.expected) << std::hex << c.word4 << " " << c.media;
    }
    hw.nvm.ops.read = FailingRead;
    hw.phy.media_type = GEMLO_MEDIA_SERDES;
    uint16_t led = 0;
    EXPECT_EQ(gemlo_valid_led_default_gqm(&hw, &led), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(led, 0x1118);
}

TEST_F(GemloGqmNvmTest, GqaiChecksumAreasAreWalkedInOrderAndTheFirstBadOneEndsIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSwFwSync();
    UseGqmNvm();
    hw.mac.type = GEMLO_MAC_GQAI;
    const uint16_t starts[] = {0x000, 0x080, 0x0C0, 0x100};
    for (uint16_t port = 0; port < 4; port++) {
        EXPECT_EQ(gemlo_nvm_area_start(port), starts[port]);
        EXPECT_EQ(AreaSum(starts[port]), 0xBABA) << "factory area " << port;
    }
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqai(&hw), GEMLO_STATUS_SUCCESS);

    // Spoil areas 0x0C0 and 0x100: the walk stops at 0x0C0.
    SetEepromWord(0x0C5, (uint16_t)(EepromWord(0x0C5) ^ 0x0101));
    SetEepromWord(0x105, (uint16_t)(EepromWord(0x105) ^ 0x0101));
    ResetCounts();
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqai(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(counts().writesOf[GEMLO_EERD], 3u * 64u);
    // An area at 0x040 plays no part.
    SetEepromWord(0x045, (uint16_t)(EepromWord(0x045) ^ 0x0101));

    EXPECT_EQ(gemlo_update_nvm_checksum_gqai(&hw), GEMLO_STATUS_SUCCESS);
    for (uint16_t start : starts) {
        EXPECT_EQ(AreaSum(start), 0xBABA) << start;
    }
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqai(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(swfw, 0u);
}

TEST_F(GemloGqmNvmTest, GqsChecksumsCoverOneAreaUntilWordThreeBitFifteenIsSet) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ModelSwFwSync();
    UseGqmNvm();
    hw.mac.type = GEMLO_MAC_GQS;
    // Word 3 with bit 15 clear and a balanced first area; area 0x080 is spoilt.
    const uint16_t word3 = EepromWord(3);
    SetEepromWord(3, (uint16_t)(word3 & 0x7FFF));
    SetEepromWord(0x3F, (uint16_t)(EepromWord(0x3F) + (word3 & 0x8000)));
    ASSERT_EQ(AreaSum(0), 0xBABA);
    SetEepromWord(0x085, (uint16_t)(EepromWord(0x085) + 1));
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqs(&hw), GEMLO_STATUS_SUCCESS);

    const uint16_t oldBf = EepromWord(0x0BF);
    EXPECT_EQ(gemlo_update_nvm_checksum_gqs(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(EepromWord(3) & 0x8000, 0x8000);
    EXPECT_EQ(EepromWord(0x0BF), (uint16_t)(oldBf - 1));  // area 0x080 balances in word 0x0BF
    for (uint16_t port = 0; port < 4; port++) {
        EXPECT_EQ(AreaSum(gemlo_nvm_area_start(port)), 0xBABA) << port;
    }
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqs(&hw), GEMLO_STATUS_SUCCESS);
    // With bit 15 set a bad later area is found.
    SetEepromWord(0x105, (uint16_t)(EepromWord(0x105) + 1));
    EXPECT_EQ(gemlo_validate_nvm_checksum_gqs(&hw), GEMLO_STATUS_NVM_ERROR);
}

}  // namespace
