// What the EEPROM words mean: checksum with pointer blocks, the part number in both forms,
// protected blocks and the ETrack id, on a simulated tqb function (register-interface reads,
// bit-banged writes).
#include <cstring>
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "test_parvox_fixture.h"

namespace parvoxtest {
namespace {

class ParvoxEepromContent : public ParvoxTest {
protected:
    void SetUp() override {
        ParvoxTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    // The checksum the words call for, summed here independently of the code under test.
    uint16_t Expected() {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < 0x3F; ++i) {
            sum = (uint16_t)(sum + EepromWord(i));
        }
        for (uint32_t p = 3; p <= 0xE; ++p) {
            const uint32_t pointer = EepromWord(p);
            if (pointer == 0 || pointer == 0xFFFF) {
                continue;
            }
            const uint32_t length = EepromWord(pointer);
            if (length == 0 || length == 0xFFFF) {
                continue;
            }
            for (uint32_t i = pointer + 1; i <= pointer + length; ++i) {
                sum = (uint16_t)(sum + EepromWord(i));
            }
        }
        return (uint16_t)(0xBABA - sum);
    }
};

TEST_F(ParvoxEepromContent, FactoryChecksumValidatesAndUpdates) {
    uint16_t checksum = 0;
    ASSERT_EQ(parvox_validate_eeprom_checksum(&hw, &checksum), PARVOX_SUCCESS);
    EXPECT_EQ(checksum, EepromWord(0x3F));
    bool hasBlock = false;
    for (uint32_t p = 3; p <= 0xE; ++p) {
        hasBlock |= EepromWord(p) != 0 && EepromWord(p) != 0xFFFF;
    }
    EXPECT_TRUE(hasBlock) << "the factory image has pointer blocks to sum";
    SetEepromWord(0x20, (uint16_t)(EepromWord(0x20) + 1));
    EXPECT_EQ(parvox_validate_eeprom_checksum(&hw, &checksum), PARVOX_ERR_EEPROM_CHECKSUM);
    ASSERT_EQ(parvox_update_eeprom_checksum(&hw), PARVOX_SUCCESS);
    EXPECT_EQ(EepromWord(0x3F), Expected());
    EXPECT_EQ(parvox_validate_eeprom_checksum(&hw, nullptr), PARVOX_SUCCESS);
}

// Pointer and length words: 0 and 0xFFFF name no block; a block is summed whole.
TEST_F(ParvoxEepromContent, ChecksumPointerBlocks) {
    struct Case {
        uint16_t pointer;
        uint16_t length;
        const char* what;
    };
    const Case cases[] = {
        {0x0000, 3, "no pointer"},     {0xFFFF, 3, "no pointer"}, {0x0100, 0xFFFF, "no length"},
        {0x0100, 0x0000, "no length"}, {0x0100, 4, "four words"}, {0x0005, 0xFFFF, "pointer at itself"},
    };
    for (uint32_t i = 0; i < 0x3F; ++i) {
        SetEepromWord(i, 0);
    }
    EXPECT_EQ(parvox_calc_eeprom_checksum_generic(&hw), 0xBABA) << "all zero";
    for (uint32_t i = 0; i < 8; ++i) {
        SetEepromWord(0x101 + i, (uint16_t)(0x1000 + i));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEepromWord(5, c.pointer);
        if (c.pointer != 0 && c.pointer != 0xFFFF) {
            SetEepromWord(c.pointer, c.length);
        }
        EXPECT_EQ(parvox_calc_eeprom_checksum_generic(&hw), Expected());
    }
    // A block that runs past the EEPROM's end is a failed read, not a wrap.
    SetEepromWord(5, 0x1FF0);
    SetEepromWord(0x1FF0, 0x20);
    EXPECT_EQ(parvox_calc_eeprom_checksum_generic(&hw), PARVOX_ERR_EEPROM);
}

TEST_F(ParvoxEepromContent, PartNumberInBothForms) {
    uint8_t text[32] = {};
    SetEepromWord(0x15, 0x1234);
    SetEepromWord(0x16, 0x5678);
    ASSERT_EQ(parvox_read_pba_string(&hw, text, sizeof(text)), PARVOX_SUCCESS);
    EXPECT_STREQ((const char*)text, "123456-078");
    uint32_t number = 0;
    ASSERT_EQ(parvox_read_pba_num(&hw, &number), PARVOX_SUCCESS);
    EXPECT_EQ(number, 0x12345678u);
    EXPECT_EQ(parvox_read_pba_string(&hw, text, 10), PARVOX_ERR_NO_SPACE);

    // String form: 0xFAFA, a pointer, a block whose first word is its length.
    SetEepromWord(0x15, 0xFAFA);
    SetEepromWord(0x16, 0x0020);
    SetEepromWord(0x20, 6);
    const char* part = "G12345-001";
    for (uint32_t i = 0; i < 5; ++i) {
        SetEepromWord(0x21 + i, (uint16_t)((part[2 * i] << 8) | part[2 * i + 1]));
    }
    ASSERT_EQ(parvox_read_pba_string(&hw, text, 11), PARVOX_SUCCESS);
    EXPECT_STREQ((const char*)text, part);
    EXPECT_EQ(parvox_read_pba_string(&hw, text, 10), PARVOX_ERR_NO_SPACE) << "2 x 6 - 1 = 11 bytes needed";
    EXPECT_EQ(parvox_read_pba_num(&hw, &number), PARVOX_NOT_IMPLEMENTED);
    EXPECT_EQ(parvox_read_pba_string(&hw, nullptr, 11), PARVOX_ERR_INVALID_ARGUMENT);
    uint16_t size = 0;
    ASSERT_EQ(parvox_get_pba_block_size(&hw, nullptr, 0, &size), PARVOX_SUCCESS);
    EXPECT_EQ(size, 6);

    // Lengths that are outside input: none, erased, past the EEPROM.
    const uint16_t lengths[] = {0, 0xFFFF, 0x2001, 0x1FF0};
    for (uint16_t length : lengths) {
        SetEepromWord(0x20, length);
        EXPECT_EQ(parvox_read_pba_string(&hw, text, sizeof(text)), PARVOX_ERR_PBA_SECTION) << length;
    }
    SetEepromWord(0x16, 0x1FFF);  // pointer at the last word, length 2 runs past the end
    SetEepromWord(0x1FFF, 2);
    EXPECT_EQ(parvox_read_pba_string(&hw, text, sizeof(text)), PARVOX_ERR_PBA_SECTION);
}

TEST_F(ParvoxEepromContent, EtrackHalvesByTheSwapBit) {
    struct Case {
        uint16_t low, high;
        uint32_t id;
    };
    const Case cases[] = {{0x1234, 0x8001, 0x80011234}, {0x8000, 0x1234, 0x80001234}, {0xFFFF, 0xFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SetEepromWord(0x2D, c.low);
        SetEepromWord(0x2E, c.high);
        parvox_nvm_version version = {};
        parvox_get_nvm_version(&hw, &version);
        EXPECT_EQ(version.etrack_id, c.id) << std::hex << c.low << " " << c.high;
    }
}

// Protected blocks: sizes by kind, reading, merging by mask, and the 0x4C56 signature.
TEST_F(ParvoxEepromContent, ProtectedBlocksSizeReadMergeAndSelect) {
    SetEepromWord(0x30, 0x0400);  // pointer to a 512-kind block
    SetEepromWord(0x400, 3);      // its length word: 3 + 1 words
    SetEepromWord(0x31, 0x0500);  // pointer to a 4096-kind block
    SetEepromWord(0x500, 0x4C56);
    SetEepromWord(0x501, 4 << 9);  // 4 words
    SetEepromWord(0x32, 0xFFFF);   // no block
    SetEepromWord(0x33, 0x0600);   // a 4096-kind block without its signature
    SetEepromWord(0x600, 0x1111);
    SetEepromWord(0x601, 2 << 9);
    for (uint32_t i = 1; i < 4; ++i) {
        SetEepromWord(0x400 + i, (uint16_t)(0xA0A0 + i));
    }
    const parvox_protected_block table[] = {
        {0x30, 512, 1, 0, 0, 0xFFFF, nullptr},  {0x31, 4096, 1, 0, 0, 0xFFFF, nullptr},
        {0x32, 512, 1, 0, 0, 0xFFFF, nullptr},  {0x33, 4096, 1, 0, 0, 0xFFFF, nullptr},
        {0x100, 128, 0, 0, 0, 0xFFFF, nullptr},
    };
    uint16_t count = 0;
    ASSERT_EQ(parvox_get_protected_blocks_from_table(&hw, table, 5, nullptr, &count, 512 | 4096, nullptr, 0),
              PARVOX_SUCCESS);
    EXPECT_EQ(count, 2) << "the absent and the unsigned block are skipped, the 128 kind not asked";
    uint16_t saved0[8] = {};
    uint16_t saved1[8] = {};
    parvox_protected_block blocks[2] = {};
    blocks[0].buffer = saved0;
    blocks[1].buffer = saved1;
    uint16_t room = 1;
    EXPECT_EQ(parvox_get_protected_blocks_from_table(&hw, table, 5, blocks, &room, 512 | 4096, nullptr, 0),
              PARVOX_ERR_NO_SPACE);
    room = 2;
    ASSERT_EQ(parvox_get_protected_blocks_from_table(&hw, table, 5, blocks, &room, 512 | 4096, nullptr, 0),
              PARVOX_SUCCESS);
    EXPECT_EQ(blocks[0].word_count, 4u);
    EXPECT_EQ(blocks[1].word_count, 4u);
    ASSERT_EQ(parvox_read_protected_blocks(&hw, blocks, 2, nullptr, 0), PARVOX_SUCCESS);
    EXPECT_EQ(saved0[1], 0xA0A1);

    // Merge into an image: only the mask's bits come from the saved block.
    std::vector<uint16_t> image(0x2000, 0);
    for (uint32_t i = 0; i < 0x2000; ++i) {
        image[i] = EepromWord(i);
    }
    saved0[1] = 0x1234;
    blocks[0].merge_mask = 0x00FF;
    ASSERT_EQ(parvox_write_protected_blocks(&hw, blocks, 1, image.data(), (uint32_t)image.size()), PARVOX_SUCCESS);
    EXPECT_EQ(image[0x401], (uint16_t)((0xA0A1 & 0xFF00) | 0x34));
    EXPECT_EQ(EepromWord(0x401), 0xA0A1) << "with an image the device is not written";
    // Bad descriptors: no buffer, a range past the image, an unknown kind.
    parvox_protected_block bad = {0x30, 512, 1, 0, 0, 0xFFFF, nullptr};
    EXPECT_EQ(parvox_read_protected_blocks(&hw, &bad, 1, nullptr, 0), PARVOX_ERR_INVALID_ARGUMENT);
    bad.buffer = saved0;
    bad.word_count = 4;
    EXPECT_EQ(parvox_read_protected_blocks(&hw, &bad, 1, image.data(), 0x401), PARVOX_ERR_INVALID_ARGUMENT);
    parvox_protected_block odd = {0x30, 256, 1, 0, 0, 0xFFFF, saved0};
    EXPECT_EQ(parvox_get_protected_block_size(&hw, &odd, nullptr, 0), PARVOX_ERR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace parvoxtest
