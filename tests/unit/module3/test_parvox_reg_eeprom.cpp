// EEPROM detection and checked word access of the register-access 10-gigabit generations.
#include <gtest/gtest.h>

#include "test_parvox_reg_eeprom_fixture.h"

namespace {

using parvoxregtest::BlankEeprom;
using parvoxregtest::Memory;

class RegEepromDetection : public parvoxregtest::RegisterEeprom {};

// A valid checksum makes the stored settings good: no trial write, the parameters' size.
TEST_F(RegEepromDetection, StoredSettingsThatValidateAreKeptWithoutATrial) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(BlankEeprom(0x2000)));
    uint32_t size = 0;
    ASSERT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x2000u);
    EXPECT_EQ(Memory().writes, 0);
    EXPECT_EQ(Adapter(handle_)->EepromInfo.Type, KOR_PARVOX_EEPROM_SPI);
    EXPECT_EQ(Adapter(handle_)->EepromInfo.Flags[0], 1);
    EXPECT_EQ(Context(handle_)->Hw.eeprom.semaphore_delay, 10u);
}

// A checksum that only holds at the other width leaves the switched width in place.
TEST_F(RegEepromDetection, ChecksumValidAfterTheWidthSwitchKeepsTheNewWidth) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(BlankEeprom(0x100)));
    Memory().initBits = 16;
    Memory().acceptedBits = 0;
    // The memory reads the same at both widths, so make the first validation fail once.
    Memory().failReadAt = 1;
    uint32_t size = 0;
    ASSERT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->EepromAddressBits, 8);
    EXPECT_EQ(Context(handle_)->Hw.eeprom.address_bits, 8);
    EXPECT_EQ(Memory().writes, 0);
}

// A bad checksum sends tqb to manual detection: the width that takes writes wins, the size
// comes from the address wrap-around, and no trial leaves the test word behind.
TEST_F(RegEepromDetection, ManualDetectionFindsWidthAndSizeAndRestoresTrialWords) {
    struct Case {
        uint16_t acceptedBits;
        uint32_t words;
    };
    for (const Case c : {Case{16, 0x2000}, Case{16, 0x800}, Case{8, 0x100}}) {
        SCOPED_TRACE(testing::Message() << c.acceptedBits << " bits, " << c.words << " words");
        std::vector<uint16_t> words = BlankEeprom(c.words, false);
        words.back() = 0x1234;
        ASSERT_NO_FATAL_FAILURE(OpenWith(words));
        Memory().acceptedBits = c.acceptedBits;
        Memory().initBits = c.acceptedBits == 16 ? 8 : 16;  // the parameters guess wrong
        uint32_t size = 0;
        ASSERT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
        EXPECT_EQ(size, c.words);
        EXPECT_EQ(Context(handle_)->EepromAddressBits, c.acceptedBits);
        EXPECT_EQ(Context(handle_)->EepromDetected, 1);
        EXPECT_EQ(CountOf(KOR_PARVOX_EEPROM_TEST_WORD), 0);
        EXPECT_EQ(Memory().words.back(), 0x1234);
        TearDown();
    }
}

// A trial whose read-back fails has already written the test word: it is restored, at both
// widths, and the detection fails.
TEST_F(RegEepromDetection, FailedTrialRestoresTheLastWord) {
    std::vector<uint16_t> words = BlankEeprom(0x2000, false);
    words.back() = 0x5A5A;
    ASSERT_NO_FATAL_FAILURE(OpenWith(words));
    Memory().failReadOfTestWord = true;
    uint32_t size = 0;
    EXPECT_EQ(KorGetEepromSize(handle_, &size), KOR_EEPROM_IMAGE_BAD);
    EXPECT_EQ(Memory().words.back(), 0x5A5A);
    EXPECT_EQ(CountOf(KOR_PARVOX_EEPROM_TEST_WORD), 0);
}

TEST_F(RegEepromDetection, NoWorkingWidthLeavesTheEepromUnusable) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(BlankEeprom(0x2000, false)));
    Memory().acceptedBits = 12;  // neither width takes writes
    uint32_t size = 0;
    EXPECT_EQ(KorGetEepromSize(handle_, &size), KOR_EEPROM_IMAGE_BAD);
    EXPECT_EQ(Context(handle_)->EepromDetected, 0);
    EXPECT_EQ(CountOf(KOR_PARVOX_EEPROM_TEST_WORD), 0);
}

TEST_F(RegEepromDetection, WithoutTheEepromFlagTheSizeIsZeroAndNothingIsRead) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(BlankEeprom(0x2000), parvoxitest::kTqb, 0x40000000));
    uint32_t size = 7;
    EXPECT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Memory().reads, 0);
}

class RegEepromAccess : public parvoxregtest::RegisterEeprom {};

TEST_F(RegEepromAccess, RangesAndSharedCodeResults) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(BlankEeprom(0x100)));
    uint16_t word = 0;
    uint16_t buffer[0x100] = {};
    EXPECT_EQ(KorReadEeprom16(handle_, 0xFF, &word), KOR_SUCCESS);
    EXPECT_EQ(KorReadEeprom16(handle_, 0x100, &word), KOR_EEPROM_INDEX_BAD);
    EXPECT_EQ(KorWriteEeprom16(handle_, 0x100, 1), KOR_EEPROM_INDEX_BAD);
    EXPECT_EQ(KorReadEepromBuffer16(handle_, 0xF0, 0x10, buffer), KOR_SUCCESS);  // ends on the last word
    EXPECT_EQ(KorReadEepromBuffer16(handle_, 0xF0, 0x11, buffer), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorReadEepromBuffer16(handle_, 0, 0, buffer), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorWriteShadowRamBuffer16(handle_, 0xF0, 0x11, buffer), KOR_INVALID_PARAMETER);

    Memory().failReadAt = Memory().reads + 1;
    EXPECT_EQ(KorReadEeprom16(handle_, 1, &word), KOR_EEPROM_READ_FAILED);
    Memory().failReadAt = Memory().reads + 1;
    EXPECT_EQ(KorReadEepromBuffer16(handle_, 0, 4, buffer), KOR_EEPROM_READ_FAILED);
    Memory().failWriteAt = Memory().writes + 1;
    EXPECT_EQ(KorWriteEeprom16(handle_, 1, 2), KOR_EEPROM_WRITE_FAILURE);

    Memory().bufferWriteResult = -37;
    EXPECT_EQ(KorWriteShadowRamBuffer16(handle_, 0, 4, buffer), KOR_SUCCESS);
    Memory().bufferWriteResult = PARVOX_NOT_IMPLEMENTED;
    EXPECT_EQ(KorWriteShadowRamBuffer16(handle_, 0, 4, buffer), KOR_NOT_IMPLEMENTED);
    Memory().bufferWriteResult = PARVOX_ERR_EEPROM;
    EXPECT_EQ(KorWriteShadowRamBuffer16(handle_, 0, 4, buffer), KOR_EEPROM_WRITE_FAILURE);
}

TEST_F(RegEepromAccess, ChecksumOperations) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(BlankEeprom(0x100, false)));
    uint16_t computed = 0;
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_EEPROM_READ_FAILED);
    EXPECT_EQ(KorCalculateShadowRamSwChecksum(handle_, &computed), KOR_EEPROM_IMAGE_BAD);
    EXPECT_EQ(KorUpdateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_EQ(KorCalculateShadowRamSwChecksum(handle_, &computed), KOR_SUCCESS);
    EXPECT_EQ(computed, Memory().words[0x3F]);
}

// The size word: code log2(words) - 6 in bits 8-11, the rest of word 0 kept.
TEST_F(RegEepromAccess, SizeWordFromTheDeviceOrTheImage) {
    struct Case {
        uint32_t words;
        uint16_t word0;
        uint16_t expected;
    };
    for (const Case c : {Case{0x8000, 0x0000, 0x0900}, Case{0x100, 0xFFFF, 0xF2FF}, Case{0x2000, 0x1234, 0x1734}}) {
        SCOPED_TRACE(c.words);
        std::vector<uint16_t> words = BlankEeprom(c.words);
        words[0] = c.word0;
        words[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return words[i]; }, c.words);
        ASSERT_NO_FATAL_FAILURE(OpenWith(words));
        uint16_t sizeWord = 0;
        ASSERT_EQ(KorCalculateEepromSizeWord(handle_, &sizeWord), KOR_SUCCESS);
        EXPECT_EQ(sizeWord, c.expected);
        EXPECT_EQ(KorVerifyEepromSizeWord(handle_), c.word0 == c.expected ? KOR_SUCCESS : KOR_EEPROM_SIZE_INCORRECT);

        uint16_t image[4] = {c.word0, 1, 2, 3};
        bool changed = false;
        ASSERT_EQ(_KorParvoxUpdateEepromSizeWord(handle_, image, true, &changed), KOR_SUCCESS);
        EXPECT_EQ(image[0], c.expected);
        EXPECT_EQ(changed, c.word0 != c.expected);
        EXPECT_EQ(Memory().words[0], c.word0);  // the image path leaves the device alone

        ASSERT_EQ(_KorParvoxUpdateEepromSizeWord(handle_, nullptr, false, &changed), KOR_SUCCESS);
        EXPECT_EQ(Memory().words[0], c.expected);
        EXPECT_EQ(KorVerifyEepromSizeWord(handle_), KOR_SUCCESS);
        TearDown();
    }
}

TEST_F(RegEepromAccess, SizeWordChecksAreSkippedOnAShadowRam) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(BlankEeprom(0x100)));
    uint32_t size = 0;
    ASSERT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
    Adapter(handle_)->EepromInfo.Type = KOR_PARVOX_EEPROM_SHADOW_RAM;
    Memory().words[0] = 0xABCD;
    const int reads = Memory().reads;
    EXPECT_EQ(KorVerifyEepromSizeWord(handle_), KOR_SUCCESS);
    EXPECT_EQ(Memory().reads, reads);
}

TEST_F(RegEepromAccess, ETrackWordsAndFlashSize) {
    std::vector<uint16_t> words = BlankEeprom(0x100);
    words[0x06] = 0x80;  // PCI section (8 words, in the checksum); its word 7 carries the flash-size bits
    words[0x80] = 8;
    words[0x87] = 0x0300;
    words[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return words[i]; }, 0x100);
    ASSERT_NO_FATAL_FAILURE(OpenWith(words));
    // tqb: 0x10000 << 3, less 0x20000 without bit 13.
    EXPECT_EQ(KorGetEepromFlashSize(handle_), 0x60000u);
    Memory().words[0x87] = 0x2300;
    EXPECT_EQ(KorGetEepromFlashSize(handle_), 0x10000u);  // the checksum no longer holds
    Memory().words[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return Memory().words[i]; }, 0x100);
    EXPECT_EQ(KorGetEepromFlashSize(handle_), 0x80000u);

    EXPECT_EQ(KorWriteETrackId(handle_, 0x80001234), KOR_SUCCESS);
    EXPECT_EQ(Memory().words[0x2D], 0x1234);
    EXPECT_EQ(Memory().words[0x2E], 0x8000);
    Memory().failWriteAt = Memory().writes + 1;
    EXPECT_EQ(KorWriteETrackId(handle_, 0x90005678), KOR_SUCCESS);
    EXPECT_EQ(Memory().words[0x2D], 0x1234);
    EXPECT_EQ(Memory().words[0x2E], 0x8000);  // untouched after the low word failed
}

}  // namespace
