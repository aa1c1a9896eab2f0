// EEPROM image writes and manageability CRCs of the register-access 10-gigabit generations.
#include <gtest/gtest.h>

#include <cstring>

#include "test_parvox_reg_eeprom_fixture.h"

namespace {

using parvoxregtest::BlankEeprom;
using parvoxregtest::Memory;

constexpr uint32_t kWords = 0x400;

// A device EEPROM with LAN sections, a PCI section with a serial MAC, a SAN block and an
// alternate-MAC block, every word of them telling the device apart from an image.
std::vector<uint16_t> DeviceWords(uint16_t tag) {
    std::vector<uint16_t> w = BlankEeprom(kWords);
    w[0x00] = 0x0400;  // the size word of 0x400 words
    w[0x06] = 0x100;   // PCI section
    w[0x100] = 0x20;
    w[0x09] = 0x140;  // LAN 0
    w[0x140] = 4;
    w[0x0A] = 0x150;  // LAN 1
    w[0x150] = 4;
    w[0x28] = 0x180;  // SAN MAC
    w[0x37] = 0x190;  // alternate MACs
    for (uint16_t i = 0; i < 0x40; ++i) {
        w[0x100 + i] = (uint16_t)(tag | i);
        w[0x140 + 1 + i % 3] = (uint16_t)(tag | 0x10 | i % 3);
        w[0x150 + 1 + i % 3] = (uint16_t)(tag | 0x20 | i % 3);
    }
    for (uint16_t i = 0; i < 6; ++i) {
        w[0x180 + i] = (uint16_t)(tag | 0x30 | i);
        w[0x190 + i] = (uint16_t)(tag | 0x40 | i);
    }
    w[0x100] = 0x20;
    w[0x140] = 4;
    w[0x150] = 4;
    w[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return w[i]; }, kWords);
    return w;
}

// The same layout, shifted by 0x100 words and tagged otherwise: an image from another board.
std::vector<uint16_t> ImageWords() {
    std::vector<uint16_t> w = DeviceWords(0xB000);
    std::vector<uint16_t> image(kWords, 0xEEEE);
    for (uint32_t i = 0; i < 0x40; ++i) {
        image[i] = w[i];
    }
    for (uint32_t i = 0x100; i < 0x1A0; ++i) {
        image[i + 0x100] = w[i];
    }
    for (uint16_t p : {0x06, 0x09, 0x0A, 0x28, 0x37}) {
        image[p] = (uint16_t)(w[p] + 0x100);
    }
    return image;
}

class RegEepromImage : public parvoxregtest::RegisterEeprom {};

TEST_F(RegEepromImage, PreparationKeepsTheDevicesAddresses) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(DeviceWords(0xA000)));
    std::vector<uint16_t> image = ImageWords();
    ASSERT_EQ(_KorParvoxPrepareEepromImage(handle_, image.data(), kWords), KOR_SUCCESS);
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(image[0x240 + i], Memory().words[0x140 + i]) << "LAN 0 word " << i;
        EXPECT_EQ(image[0x250 + i], Memory().words[0x150 + i]) << "LAN 1 word " << i;
    }
    EXPECT_EQ(image[0x240], 4);  // the section's length word is the image's
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(image[0x200 + 17 + i], Memory().words[0x100 + 17 + i]) << "serial MAC word " << i;
    }
    EXPECT_EQ(image[0x200 + 16], 0xB000 | 16);  // the rest of the PCI section is the image's
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(image[0x280 + i], Memory().words[0x180 + i]) << "SAN word " << i;
        EXPECT_EQ(image[0x290 + i], 0xFFFF) << "alternate MAC word " << i;
    }
}

// An image of exactly 10 words reaches only pointer word 9.
TEST_F(RegEepromImage, ATenWordImageTakesOnlyTheFirstLanSection) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(DeviceWords(0xA000)));
    std::vector<uint16_t> image(10, 0);
    image[0x09] = 6;
    ASSERT_EQ(_KorParvoxPrepareEepromImage(handle_, image.data(), 10), KOR_SUCCESS);
    EXPECT_EQ(image[7], Memory().words[0x141]);
    EXPECT_EQ(image[8], Memory().words[0x142]);
    EXPECT_EQ(image[9], Memory().words[0x143]);
}

TEST_F(RegEepromImage, BufferedWriteThenChecksum) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(DeviceWords(0xA000)));
    std::vector<uint16_t> image = ImageWords();
    ASSERT_EQ(KorWriteEepromImage(handle_, image.data(), kWords, 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Memory().bufferWrites, 1);
    EXPECT_EQ(Memory().words[0x2FF], image[0x2FF]);
    EXPECT_EQ(Memory().words[0x241], image[0x241]);  // the prepared image, kept MAC included
    EXPECT_EQ(KorValidateEepromChecksum(handle_), KOR_SUCCESS);
}

// A refused buffered write falls back to single words, skipping the words the previous image
// already holds; a failed word ends the write with its failure, not with the checksum's.
TEST_F(RegEepromImage, WordPathSkipsUnchangedWordsAndReportsAFailedWord) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(DeviceWords(0xA000)));
    const std::vector<uint16_t> previous = Memory().words;
    std::vector<uint16_t> same = previous;
    Memory().bufferWriteResult = PARVOX_ERR_EEPROM;
    uint32_t size = 0;
    ASSERT_EQ(KorGetEepromSize(handle_, &size), KOR_SUCCESS);
    const int before = Memory().writes;
    ASSERT_EQ(KorWriteEepromImage(handle_, same.data(), kWords, 1, const_cast<uint16_t*>(previous.data())),
              KOR_SUCCESS);
    EXPECT_EQ(Memory().writes, before + 1);  // no image word differs: only the checksum update writes
    EXPECT_EQ(Memory().words, previous);

    std::vector<uint16_t> image = ImageWords();
    Memory().failWriteAt = Memory().writes + 5;
    EXPECT_EQ(KorWriteEepromImage(handle_, image.data(), kWords, 1, const_cast<uint16_t*>(previous.data())),
              KOR_EEPROM_WRITE_FAILURE);
    EXPECT_EQ(Memory().words[0x3F], previous[0x3F]);  // no checksum over a half-written image
}

// Keep-config: the device's blocks go into the new image; a block the new image lacks is
// dropped; with the write flag clear only the caller's image changes.
TEST_F(RegEepromImage, KeepConfigMergesTheDevicesBlocks) {
    ASSERT_NO_FATAL_FAILURE(OpenWith(DeviceWords(0xA000)));
    std::vector<uint16_t> image = ImageWords();
    image[0x37] = 0xFFFF;  // the new image has no alternate-MAC block
    const int64_t allocations = OutstandingAllocations();
    const std::vector<uint16_t> device = Memory().words;
    const int writes = Memory().writes;
    ASSERT_EQ(
        KorParvoxWriteEepromImageKeepConfig(handle_, image.data(), kWords, false, nullptr, 0xFFFFFFFF, nullptr, 0),
        KOR_SUCCESS);
    EXPECT_EQ(Memory().writes, writes);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(image[0x280 + i], device[0x180 + i]) << "SAN word " << i;
    }
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(image[0x240 + i], device[0x140 + i]) << "LAN 0 word " << i;
    }
    EXPECT_EQ(image[0x37], 0xFFFF);
    EXPECT_EQ(Memory().words, device);

    ASSERT_EQ(KorParvoxWriteEepromImageKeepConfig(handle_, image.data(), kWords, true, nullptr, 0xFFFFFFFF, nullptr, 0),
              KOR_SUCCESS);
    EXPECT_EQ(Memory().words[0x280], device[0x180]);
    EXPECT_EQ(Memory().words[0x2FF], image[0x2FF]);
    EXPECT_EQ(OutstandingAllocations(), allocations);  // every buffer freed
}

TEST_F(RegEepromImage, Crc8OfWordsLowByteFirst) {
    const uint16_t one[] = {0x0201};
    EXPECT_EQ(_KorParvoxCrc8Words(one, 1), 0x1B);
    const uint16_t three[] = {0x0102, 0x0304, 0x0506};
    const uint16_t swapped[] = {0x0201, 0x0403, 0x0605};
    EXPECT_NE(_KorParvoxCrc8Words(three, 3), _KorParvoxCrc8Words(swapped, 3));
    EXPECT_EQ(_KorParvoxCrc8Words(nullptr, 0), 0);
}

// Manageability sections behind word 0x0F: each a pointer to a block whose first word holds
// its length (low byte) and CRC (high byte).
TEST_F(RegEepromImage, ManageabilityCrcsAreVerifiedAndRewritten) {
    std::vector<uint16_t> w = BlankEeprom(kWords);
    w[0x0F] = 0x300;
    for (uint16_t s = 0; s <= 10; ++s) {
        w[0x300 + s] = 0;  // sections without a block
    }
    w[0x305] = 0x320;  // section 5: three words
    w[0x320] = 0x0003;
    w[0x321] = 0x1111;
    w[0x322] = 0x2222;
    w[0x3F] = hostsim::parvox::eepromChecksum([&](uint32_t i) { return w[i]; }, kWords);
    ASSERT_NO_FATAL_FAILURE(OpenWith(w));
    const uint16_t block[] = {0x0003, 0x1111, 0x2222};
    const uint8_t crc = _KorParvoxCrc8Words(block, 3);

    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, nullptr, 0, false), KOR_PARVOX_MANAGEABILITY_CRC_BAD);
    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, nullptr, 0, true), KOR_SUCCESS);
    EXPECT_EQ(Memory().words[0x320], (uint16_t)(crc << 8 | 3));
    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, nullptr, 0, false), KOR_SUCCESS);

    // The same on an image, the device untouched.
    std::vector<uint16_t> image = w;
    image[0x321] = 0x3333;
    ASSERT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, image.data(), kWords, true), KOR_SUCCESS);
    const uint16_t changed[] = {0x0003, 0x3333, 0x2222};
    EXPECT_EQ(image[0x320] >> 8, _KorParvoxCrc8Words(changed, 3));
    EXPECT_EQ(Memory().words[0x321], 0x1111);

    // Broken blocks: a blank pointer, a zero length, a block past the end.
    struct Case {
        uint16_t pointer;
        uint16_t first;
        KOR_STATUS expected;
    };
    for (const Case c : {Case{0xFFFF, 0, KOR_EEPROM_READ_FAILED}, Case{0x320, 0x0000, KOR_CHECKSUM_CALCULATION_FAILED},
                         Case{0x3FE, 0x0010, KOR_CHECKSUM_CALCULATION_FAILED}}) {
        std::vector<uint16_t> bad = image;
        bad[0x305] = c.pointer;
        if (c.pointer != 0xFFFF) {
            bad[c.pointer] = c.first;
        }
        EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, bad.data(), kWords, true), c.expected) << c.pointer;
    }
    // No manageability module: nothing to do.
    image[0x0F] = 0xFFFF;
    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, image.data(), kWords, false), KOR_SUCCESS);
}

}  // namespace

namespace {

// The later layouts: module CRCs at pointer-table entries relative to word 0x0F's base. With
// an image given, the table is the image's own; the device's table plays no part.
TEST_F(RegEepromImage, ModuleCrcTablesOfAnImageComeFromTheImage) {
    std::vector<uint16_t> device = BlankEeprom(kWords);
    device[0x0F] = 0x100;
    device[0x101] = 0x60;  // the device's module 1 lies elsewhere
    ASSERT_NO_FATAL_FAILURE(OpenWith(device, parvoxitest::kTqe));
    std::vector<uint16_t> image(kWords, 0xFFFF);
    image[0x0F] = 0x100;
    image[0x100] = 0;     // entry 0: an empty section at the base
    image[0x101] = 0x20;  // entry 1: module at base + 1 + 0x20
    for (uint32_t e = 2; e < 8; ++e) {
        image[0x100 + e] = 0xFFFF;
    }
    const uint16_t section[] = {3, 0x1111, 0x2222};
    for (uint32_t i = 0; i < 3; ++i) {
        image[0x121 + i] = section[i];
    }
    image[0x124] = 0;
    image[0x161] = 0x0002;  // where the device's table would point
    ASSERT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, image.data(), kWords, true), KOR_SUCCESS);
    EXPECT_EQ(image[0x124], (uint16_t)(_KorParvoxCrc8Words(section, 3) << 8));
    EXPECT_EQ(image[0x163], 0xFFFF);
    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, image.data(), kWords, false), KOR_SUCCESS);
    image[0x122] ^= 1;
    EXPECT_EQ(_KorParvoxUpdateManageabilityCrcs(handle_, image.data(), kWords, false), (KOR_STATUS)0xC86A2042);
}

}  // namespace
