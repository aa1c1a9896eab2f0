// The manageability CRCs and checksums on in-memory images and on a simulated gqai EEPROM:
// the CRC-8 itself, blocks through pointer words (update fixes, verify only compares),
// pointers and lengths from outside that point past the image, the ASF areas, firmware
// sections, the gqai set over its factory firmware module, and the ASF1 block that a pointer
// word names.
#include <gtest/gtest.h>

#include <vector>

#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint32_t kImageWords = 0x400;

class TremixCrc : public TremixHost {
protected:
    void SetUp() override {
        TremixHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x1521)}));
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    }
    // An image with a 4-word block at 0x300 behind pointer word 0x50.
    std::vector<uint16_t> BlockImage() {
        std::vector<uint16_t> image(kImageWords, 0);
        image[0x50] = 0x300;
        image[0x300] = 0x0004;
        image[0x301] = 0x0201;
        image[0x302] = 0x0403;
        image[0x303] = 0x0605;
        return image;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
};

TEST(TremixCrc8, OneWordLowByteFirst) {
    EXPECT_EQ(_KorCrc8(_KorCrc8(0, 0x01), 0x02), 0x1B);
    EXPECT_EQ(_KorCrc8(0, 0x00), 0x00);
}

TEST_F(TremixCrc, BlockCrcIsFixedInUpdateModeAndOnlyComparedInVerifyMode) {
    std::vector<uint16_t> image = BlockImage();
    const std::vector<uint16_t> original = image;
    EXPECT_EQ(_KorGenericVerifyEepromBlockCrc8(handle, image.data(), kImageWords, 0x50, false),
              KOR_TREMIX_BLOCK_CRC_FAILED);
    EXPECT_TRUE(image == original) << "verify never writes";
    ASSERT_EQ(_KorGenericVerifyEepromBlockCrc8(handle, image.data(), kImageWords, 0x50, true), KOR_SUCCESS);
    EXPECT_EQ(image[0x300] & 0xFF, 0x04) << "the length byte is kept";
    EXPECT_NE(image[0x300] >> 8, 0);
    EXPECT_EQ(_KorGenericVerifyEepromBlockCrc8(handle, image.data(), kImageWords, 0x50, false), KOR_SUCCESS);
    // A changed data word is found again.
    image[0x302] ^= 1;
    EXPECT_EQ(_KorGenericVerifyEepromBlockCrc8(handle, image.data(), kImageWords, 0x50, false),
              KOR_TREMIX_BLOCK_CRC_FAILED);
}

TEST_F(TremixCrc, PointersAndLengthsFromTheImageNeverReachPastIt) {
    struct Row {
        const char* name;
        uint32_t pointerWord;
        uint16_t pointer;
        uint16_t head;  // word at the pointer, when the pointer is inside
        KOR_STATUS verify;
    };
    const Row rows[] = {
        {"no block", 0x50, 0x0000, 0, KOR_SUCCESS},
        {"blank pointer", 0x50, 0xFFFF, 0, KOR_EEPROM_READ_FAILED},
        {"pointer past the image", 0x50, 0x7000, 0, KOR_CHECKSUM_CALCULATION_FAILED},
        {"length past the image", 0x50, 0x3FE, 0x00FF, KOR_CHECKSUM_CALCULATION_FAILED},
        {"length 0 gives CRC 0", 0x50, 0x300, 0x0000, KOR_SUCCESS},
        {"pointer word past the image", kImageWords + 5, 0, 0, KOR_CHECKSUM_CALCULATION_FAILED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<uint16_t> image(kImageWords, 0);
        if (r.pointerWord < kImageWords) {
            image[r.pointerWord] = r.pointer;
            if (r.pointer < kImageWords) {
                image[r.pointer] = r.head;
            }
        }
        EXPECT_EQ(_KorGenericVerifyEepromBlockCrc8(handle, image.data(), kImageWords, r.pointerWord, false), r.verify);
    }
    // The 0xFFFF pointer is tolerated by the tolerant steps only: gqai's flexible filters.
    std::vector<uint16_t> image(kImageWords, 0);
    image[KOR_TREMIX_WORD_FIRMWARE_MODULE] = 0x100;
    image[0x100 + 12] = 0xFFFF;  // no support modules
    image[0x100 + 7] = 0xFFFF;
    EXPECT_EQ(_KorGqaiEvaluateEepromAsfCrc(handle, image.data(), kImageWords, false), KOR_SUCCESS);
    image[0x100 + 3] = 0xFFFF;  // common parameters are not tolerant
    EXPECT_EQ(_KorGqaiEvaluateEepromAsfCrc(handle, image.data(), kImageWords, false), KOR_EEPROM_READ_FAILED);
    // Inconsistent image and count.
    uint8_t crc = 0;
    uint32_t start = 0;
    EXPECT_EQ(_KorGenericCalculateEepromBlockCrc8(handle, image.data(), 0, 0x50, &crc, &start), KOR_INVALID_PARAMETER);
}

TEST_F(TremixCrc, FirmwareSectionsSidebandBlocksAndAsfAreas) {
    std::vector<uint16_t> image(kImageWords, 0);
    image[0x200] = 3;  // section of three words, CRC in the high byte of word 0x203
    image[0x201] = 0x1111;
    image[0x202] = 0x2222;
    ASSERT_EQ(_KorGenericVerifyEepromFwCrc(handle, image.data(), kImageWords, 0x200, true), KOR_SUCCESS);
    EXPECT_EQ(image[0x203] & 0xFF, 0);
    EXPECT_EQ(_KorGenericVerifyEepromFwCrc(handle, image.data(), kImageWords, 0x200, false), KOR_SUCCESS);
    uint8_t crc = 0;
    uint32_t end = 0;
    image[0x3F0] = 0x20;  // the end would lie past the image
    EXPECT_EQ(_KorCalculateEepromFwCrc(handle, image.data(), kImageWords, 0x3F0, &crc, &end), KOR_EEPROM_IMAGE_BAD);
    EXPECT_EQ(_KorCalculateEepromFwCrc(handle, image.data(), kImageWords, kImageWords, &crc, &end),
              KOR_INVALID_PARAMETER);

    // Sideband: length, CRC word, data.
    image[0x60] = 0x280;
    image[0x280] = 2;
    image[0x282] = 0x0201;
    image[0x283] = 0x0000;
    ASSERT_EQ(_KorGenericVerifyEepromSidebandCrc(handle, image.data(), kImageWords, 0x60, true), KOR_SUCCESS);
    EXPECT_EQ(_KorGenericVerifyEepromSidebandCrc(handle, image.data(), kImageWords, 0x60, false), KOR_SUCCESS);
    image[0x280] = 0x7FFF;  // a length past the image
    EXPECT_EQ(_KorGenericVerifyEepromSidebandCrc(handle, image.data(), kImageWords, 0x60, false),
              KOR_CHECKSUM_CALCULATION_FAILED);

    // The ASF areas of the older generations: ASF1 184 words at 0x40, its CRC in word 0xF7's
    // high byte.
    std::vector<uint16_t> asf1(0x200, 0);
    for (uint32_t i = 0x40; i < 0xF7; ++i) {
        asf1[i] = (uint16_t)(i * 0x0101);
    }
    asf1[0xF7] = 0x00AB;
    ASSERT_EQ(_KorGenericVerifyEepromAsf1Crc(handle, asf1.data(), 0x200, 0xF7, 0x80, true), KOR_SUCCESS);
    EXPECT_EQ(asf1[0xF7] & 0xFF, 0xAB) << "only the high byte holds the CRC";
    EXPECT_EQ(_KorGenericVerifyEepromAsf1Crc(handle, asf1.data(), 0x200, 0xF7, 0x80, false), KOR_SUCCESS);
    // The low byte of the CRC word is inside the CRC.
    asf1[0xF7] ^= 0x0001;
    EXPECT_EQ(_KorGenericVerifyEepromAsf1Crc(handle, asf1.data(), 0x200, 0xF7, 0x80, false),
              KOR_TREMIX_ASF1_CRC_FAILED);

    // ASF2: word 0xF8 = 0x0002 puts the area at 0x200; its checksum lands byte-swapped at 0x25C.
    std::vector<uint16_t> asf2(kImageWords, 0);
    asf2[0xF8] = 0x0002;
    asf2[0x120] = 0x0100;
    asf2[0x210] = 0x0200;
    ASSERT_EQ(_KorGenericVerifyEepromAsf2Checksum(handle, asf2.data(), kImageWords, true), KOR_SUCCESS);
    EXPECT_EQ(asf2[0x25C], 0xFDFF);  // -(0x0001 + 0x0002), byte-swapped
    EXPECT_EQ(_KorGenericVerifyEepromAsf2Checksum(handle, asf2.data(), kImageWords, false), KOR_SUCCESS);
    asf2[0xF8] = 0xFF03;  // the area would end past the image
    EXPECT_EQ(_KorGenericVerifyEepromAsf2Checksum(handle, asf2.data(), kImageWords, false), KOR_EEPROM_INDEX_BAD);
}

TEST_F(TremixCrc, TheFactoryFirmwareModuleVerifiesAndADamagedBlockIsFoundWithoutAWrite) {
    EXPECT_EQ(_KorTremixUpdateManageabilityCrcs(handle, nullptr, 0, false), KOR_SUCCESS);
    uint16_t module = 0;
    ASSERT_EQ(KorReadEeprom16(handle, KOR_TREMIX_WORD_FIRMWARE_MODULE, &module), KOR_SUCCESS);
    ASSERT_NE(module, 0xFFFF) << "the factory image carries the firmware module";
    uint16_t common = 0;
    ASSERT_EQ(KorReadEeprom16(handle, module + 3u, &common), KOR_SUCCESS);
    uint16_t word = 0;
    ASSERT_EQ(KorReadEeprom16(handle, common + 2u, &word), KOR_SUCCESS);
    ASSERT_EQ(KorWriteEeprom16(handle, common + 2u, (uint16_t)(word ^ 0x10)), KOR_SUCCESS);
    uint16_t head = 0;
    ASSERT_EQ(KorReadEeprom16(handle, common, &head), KOR_SUCCESS);
    EXPECT_EQ(_KorTremixUpdateManageabilityCrcs(handle, nullptr, 0, false), KOR_TREMIX_BLOCK_CRC_FAILED);
    uint16_t still = 0;
    ASSERT_EQ(KorReadEeprom16(handle, common, &still), KOR_SUCCESS);
    EXPECT_EQ(still, head) << "verify mode wrote nothing";
    // The combined call of the access layer repairs it.
    ASSERT_EQ(KorUpdateEepromChecksumAndCrc(handle), KOR_SUCCESS);
    EXPECT_EQ(_KorTremixUpdateManageabilityCrcs(handle, nullptr, 0, false), KOR_SUCCESS);
}

// The ASF1 block of MAC type 40 (pointer word 0x44, mode word 0x13) and 63 to 65 (0x56, 0x54)
// starts at the word the pointer names: the CRC over its 367 bytes goes into the high byte of
// its 184th word, the low byte kept, and nothing else in the image changes. A pointer of 0, or
// the pass-through mode, leaves that word alone.
struct Asf1Case {
    const char* name;
    uint16_t deviceId;
    uint32_t modeWord;
    uint32_t pointerWord;
    uint16_t pointer;
    uint16_t mode;
    bool updated;
};

void PrintTo(const Asf1Case& c, std::ostream* out) { *out << c.name; }

class TremixAsf1Block : public TremixHost, public ::testing::WithParamInterface<Asf1Case> {};

TEST_P(TremixAsf1Block, TheCrcOfTheBlockThePointerNamesIsStoredInItsLastWord) {
    const Asf1Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, c.deviceId)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    // Two candidate blocks with different data: only the one the pointer names counts.
    std::vector<uint16_t> image(kImageWords, 0);
    for (uint32_t w = 0; w < 184; w++) {
        image[0x0E0 + w] = (uint16_t)(0x1357 * (w + 1));
        image[0x1A0 + w] = (uint16_t)(0x2468 * (w + 3));
    }
    image[c.modeWord] = c.mode;
    image[c.pointerWord] = c.pointer;
    const std::vector<uint16_t> before = image;
    ASSERT_EQ(KorUpdateManageabilityCrcs(handle, image.data(), kImageWords), KOR_SUCCESS);
    std::vector<uint16_t> expected = before;
    if (c.updated) {
        uint8_t crc = 0;
        for (uint32_t byte = 0; byte < 367; byte++) {
            const uint16_t word = before[c.pointer + byte / 2];
            crc = _KorCrc8(crc, (uint8_t)(byte % 2 == 0 ? word : word >> 8));
        }
        const uint32_t crcWord = c.pointer + 183u;
        expected[crcWord] = (uint16_t)((before[crcWord] & 0x00FF) | crc << 8);
    }
    if (c.mode == 0) {
        EXPECT_EQ(image, expected);
    } else {
        // Pass-through mode takes the pointer word as a block pointer (the block's first word
        // gets that CRC); the ASF1 CRC word stays as it was.
        EXPECT_EQ(image[c.pointer + 183u], before[c.pointer + 183u]);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, TremixAsf1Block,
                         ::testing::Values(Asf1Case{"type40", 0x1096, 0x13, 0x44, 0x1A0, 0, true},
                                           Asf1Case{"type63", 0x10A7, 0x54, 0x56, 0x0E0, 0, true},
                                           Asf1Case{"type63NoBlock", 0x10A7, 0x54, 0x56, 0, 0, false},
                                           Asf1Case{"type63PassThrough", 0x10A7, 0x54, 0x56, 0x0E0, 0x0200, false}),
                         [](const ::testing::TestParamInfo<Asf1Case>& info) { return std::string(info.param.name); });

}  // namespace
