// The 40-gigabit module's NVM reads on a simulated function, in base-driver and tool-driver
// mode: shadow-RAM words and ranges with their limits, the software checksum, the NVM version
// text and the ETrack id, module offsets by the one pointer rule, flash reads, module reads
// and the firmware version read from module 21.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;

class SelkNvmReads : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
    }
};

TEST_P(SelkNvmReads, ShadowRamWordsRangesAndLimits) {
    uint32_t size = 0;
    ASSERT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, hostsim::selk::kShadowRamWords);
    for (uint32_t i = 0; i < 64; ++i) {
        Sr()[0x7FC0 + i] = (uint16_t)(0xA500 + i);
    }
    uint16_t word = 0;
    ASSERT_EQ(KorReadEeprom16(handle_, 0x18, &word), KOR_SUCCESS);
    EXPECT_EQ(word, hostsim::selk::kFactoryNvmVersion);
    ASSERT_EQ(KorReadEeprom16(handle_, 0x7FFF, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0xA53F);
    EXPECT_EQ(KorReadEeprom16(handle_, 0x8000, &word), KOR_INVALID_PARAMETER);

    std::vector<uint16_t> words(64, 0);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0x7FC0, 64, words.data()), KOR_SUCCESS);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(words[i], 0xA500 + i) << i;
    }
    EXPECT_EQ(KorReadEepromBuffer16(handle_, 0x7FC1, 64, words.data()), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadEepromBuffer16(handle_, 0, 0, words.data()), KOR_INVALID_PARAMETER);

    // The whole shadow RAM in one call (more words than one shared-code count holds).
    std::vector<uint16_t> all(size, 0);
    ASSERT_EQ(KorReadEepromBuffer16(handle_, 0, size, all.data()), KOR_SUCCESS);
    EXPECT_EQ(0, memcmp(all.data(), Sr(), size * 2));
}

// The factory checksum is valid; a counted word changed breaks it (0xC86A202A); a word of the
// VPD area or the checksum's own changes nothing; the calculation gives the stored value.
TEST_P(SelkNvmReads, ChecksumValidation) {
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    uint16_t computed = 0;
    ASSERT_EQ(KorCalculateShadowRamSwChecksum(handle_, &computed), KOR_SUCCESS);
    EXPECT_EQ(computed, Sr()[hostsim::selk::kWordChecksum]);

    Sr()[hostsim::selk::kFactoryVpdBlock + 5] ^= 0x1111;
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    Sr()[0x7000] ^= 0x0100;
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SELK_CHECKSUM_FAILED);
    FixChecksum();
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
}

TEST_P(SelkNvmReads, NvmVersionTextAndETrack) {
    struct Case {
        uint16_t version, map, extMinor, extMajor;
        const char* text;
    };
    const Case cases[] = {
        {0x2007, 0x1234, 0, 0, "2.07 MAP1.34"},
        {0x8050, 0xFAFA, 0x0005, 0x0002, "8.50 MAP2.05"},
        {0x1001, 0xFAFA, 0x0123, 0x0001, "1.01 MAP1.123"},
    };
    for (const Case& c : cases) {
        Sr()[0x18] = c.version;
        Sr()[0x29] = c.map;
        Sr()[0x21] = c.extMinor;
        Sr()[0x22] = c.extMajor;
        char text[KOR_SELK_NVM_VERSION_TEXT_SIZE] = {};
        ASSERT_EQ(KorGetNvmVersion(handle_, text), KOR_SUCCESS);
        EXPECT_STREQ(text, c.text);
    }
    Sr()[0x2D] = 0x1234;
    Sr()[0x2E] = 0x8765;
    uint32_t etrack = 0;
    ASSERT_EQ(KorReadETrackId(handle_, &etrack), KOR_SUCCESS);
    EXPECT_EQ(etrack, 0x87651234u);
}

// One pointer rule for every module: bit 15 counts 4 KB sectors, else words (x 2); a missing
// pointer and a flash with neither bank valid are failures, not an unchanged output.
TEST_P(SelkNvmReads, ModuleOffsetsFollowThePointerRule) {
    struct Case {
        uint16_t pointer;
        KOR_STATUS status;
        uint32_t offset;
    };
    const Case cases[] = {{0x8123, KOR_SUCCESS, 0x123000},
                          {0x0123, KOR_SUCCESS, 0x246},
                          {0xFFFF, KOR_FLASH_INDEX_BAD, 0},
                          {0x7FFF, KOR_FLASH_INDEX_BAD, 0}};
    for (const Case& c : cases) {
        Sr()[0x0B] = c.pointer;
        uint32_t offset = 0xEEEEEEEE;
        EXPECT_EQ(KorGetFlashModuleOffset(handle_, SELK_NVM_MODULE_EMP_IMAGE, &offset), c.status) << c.pointer;
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(offset, c.offset) << c.pointer;
        }
    }
    uint32_t offset = 0xEEEEEEEE;
    ASSERT_EQ(KorGetFlashModuleOffset(handle_, SELK_NVM_MODULE_SHADOW_RAM, &offset), KOR_SUCCESS);
    EXPECT_EQ(offset, 0u);
    uint32_t pointer = 0;
    EXPECT_EQ(KorGetFlashModulePointerOffset(handle_, SELK_NVM_MODULE_SHADOW_RAM, &pointer), KOR_INVALID_PARAMETER);
    ASSERT_EQ(KorGetFlashModulePointerOffset(handle_, SELK_NVM_MODULE_EMP_IMAGE, &pointer), KOR_SUCCESS);
    EXPECT_EQ(pointer, 0x0Bu);

    // Neither bank valid (bank 0 marked 10, bank 1 erased).
    Sr()[0] = 0x80;
    SetFlash(0, {0x80, 0x00});
    offset = 0xEEEEEEEE;
    EXPECT_EQ(KorGetFlashModuleOffset(handle_, SELK_NVM_MODULE_SHADOW_RAM, &offset), KOR_FLASH_INDEX_BAD);
    EXPECT_EQ(offset, 0xEEEEEEEEu);
}

// Module 21 read in pieces that end on 4 KB boundaries; the firmware version at 0x3C8 with its
// halves swapped; a read past the module's end is refused.
TEST_P(SelkNvmReads, ModuleReadAndFirmwareVersionFromFlash) {
    constexpr uint32_t kModule = 0x200000;
    Sr()[0x0B] = (uint16_t)(0x8000 | (kModule / 4096));
    std::vector<uint8_t> pattern(0x3000);
    for (size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] = (uint8_t)(i * 13 + 1);
    }
    pattern[0x3C8] = 0x09;  // major 9, minor 0x21: halves swapped in the flash
    pattern[0x3C9] = 0x00;
    pattern[0x3CA] = 0x21;
    pattern[0x3CB] = 0x00;
    SetFlash(kModule, pattern);

    std::vector<uint8_t> read(0x1300, 0);
    ASSERT_EQ(KorReadFlashModule(handle_, SELK_NVM_MODULE_EMP_IMAGE, 0xF80, read.data(), (uint32_t)read.size()),
              KOR_SUCCESS);
    EXPECT_EQ(0, memcmp(read.data(), pattern.data() + 0xF80, read.size()));

    uint32_t version = 0;
    ASSERT_EQ(_KorSelkReadFwVersionFromFlash(adapter_, &version), KOR_SUCCESS);
    EXPECT_EQ(version, 0x90021u);

    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashModuleSize(handle_, SELK_NVM_MODULE_EMP_IMAGE, &size), KOR_SUCCESS);
    EXPECT_EQ(KorReadFlashModule(handle_, SELK_NVM_MODULE_EMP_IMAGE, size - 4, read.data(), 8), KOR_INVALID_PARAMETER);
}

// Flash bytes, words and dwords in the flash's little-endian order, from either bank.
TEST_P(SelkNvmReads, FlashReads) {
    SetFlash(0x10000, {0x11, 0x22, 0x33, 0x44});
    SetFlash(0x300000, {0xA1, 0xB2, 0xC3, 0xD4});
    uint8_t byte = 0;
    uint16_t half = 0;
    uint32_t dword = 0;
    ASSERT_EQ(KorReadFlash8(handle_, 0x300001, &byte), KOR_SUCCESS);
    EXPECT_EQ(byte, 0xB2);
    ASSERT_EQ(KorReadFlash16(handle_, 0x10000, &half), KOR_SUCCESS);
    EXPECT_EQ(half, 0x2211);
    ASSERT_EQ(KorReadFlash32(handle_, 0x300000, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0xD4C3B2A1u);
    ASSERT_EQ(KorReadFlash16(handle_, 0, &half), KOR_SUCCESS);
    EXPECT_EQ(half, Sr()[0]);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, Model().flash().size());
}

INSTANTIATE_TEST_SUITE_P(BothModes, SelkNvmReads, ::testing::Bool(), ModeName);

}  // namespace
