// Checksum, part number and version words over an NVM held in a word array: the vectors the
// family documents, and NVM contents that point past the NVM or fail to read.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_nvm_content.h"

namespace {

// Runs the shared checksum, part number and version code against a 256-word array instead of a
// device. The fixture puts two array-backed functions into the read and write slots of hw, so the
// words a test stores in gWords are what the shared code reads back, and what it writes shows up
// there. Because these functions get no test object, the array, the set of failing words and the
// read counter are shared at file level and must be reset before each test. Tests then plant
// words, call the shared code and check status, output and, in places, the number of words read.
std::vector<uint16_t> gWords;
std::set<uint32_t> gFailing;  // words whose read fails
uint32_t gReads = 0;

// Counts a word before deciding whether it fails, so gReads includes refused words. Words ahead of
// a failing one have already been copied into data when the error is returned.
int32_t _ArrayRead(gemlo_hw*, uint16_t offset, uint16_t words, uint16_t* data) {
    for (uint32_t i = 0; i < words; i++) {
        // The sum is held in 32 bits so that offset 0xFFFF plus 1 becomes 0x10000 and is refused,
        // rather than wrapping to word 0.
        const uint32_t at = (uint32_t)offset + i;
        gReads++;
        if (at >= gWords.size() || gFailing.count(at) != 0) {
            return GEMLO_STATUS_NVM_ERROR;
        }
        data[i] = gWords[at];
    }
    return GEMLO_STATUS_SUCCESS;
}

// gFailing is not consulted here: only the end of the array makes a write fail, and words before
// that point stay written.
int32_t _ArrayWrite(gemlo_hw*, uint16_t offset, uint16_t words, uint16_t* data) {
    for (uint32_t i = 0; i < words; i++) {
        if ((uint32_t)offset + i >= gWords.size()) {
            return GEMLO_STATUS_NVM_ERROR;
        }
        gWords[offset + i] = data[i];
    }
    return GEMLO_STATUS_SUCCESS;
}

class GemloNvmContent : public ::testing::Test {
protected:
    void SetUp() override {
        gWords.assign(256, 0);
        gFailing.clear();
        gReads = 0;
        hw.nvm.ops.read = _ArrayRead;
        hw.nvm.ops.write = _ArrayWrite;
        // Must equal the length given to gWords, so that bounds taken from word_size and those of
        // the array agree.
        hw.nvm.word_size = 256;
    }
    gemlo_hw hw = {};
};

TEST_F(GemloNvmContent, UpdateBalancesTheFirstSixtyFourWords) {
    gWords[0] = 0x1000;
    gWords[0x3E] = 0x0234;  // sum 0x1234
    gWords[0x3F] = 0x5555;
    EXPECT_EQ(gemlo_validate_nvm_checksum_generic(&hw), GEMLO_STATUS_NVM_ERROR);
    ASSERT_EQ(gemlo_update_nvm_checksum_generic(&hw), GEMLO_STATUS_SUCCESS);
    // Words 0 to 0x3F must add up to 0xBABA in 16 bits: 0xBABA - 0x1234 = 0xA886. The old 0x5555
    // in the checksum word takes no part in the new sum.
    EXPECT_EQ(gWords[0x3F], 0xA886);
    EXPECT_EQ(gemlo_validate_nvm_checksum_generic(&hw), GEMLO_STATUS_SUCCESS);
    gWords[0x40] = 0x7777;  // outside the covered words
    EXPECT_EQ(gemlo_validate_nvm_checksum_generic(&hw), GEMLO_STATUS_SUCCESS);
    // Word 0x20 lies inside the covered range, so the update cannot form a sum and must leave the
    // stored checksum as it was.
    gFailing = {0x20};
    EXPECT_EQ(gemlo_validate_nvm_checksum_generic(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gemlo_update_nvm_checksum_generic(&hw), GEMLO_STATUS_NVM_ERROR);
    EXPECT_EQ(gWords[0x3F], 0xA886);
}

TEST_F(GemloNvmContent, PackedPartNumbers) {
    struct Case {
        uint16_t w8, w9;
        const char* text;
        uint32_t number;
    };
    // The digits of word 8 and the high byte of word 9 come first, then a dash, a 0 and the low
    // byte of word 9: 0x1234, 0x5678 gives 123456-078. The number is simply word 8 above word 9.
    const Case cases[] = {{0x1234, 0x5678, "123456-078", 0x12345678}, {0xE123, 0x4503, "E12345-003", 0xE1234503}};
    for (const Case& c : cases) {
        gWords[8] = c.w8;
        gWords[9] = c.w9;
        char text[16];
        // With the buffer full of x, the string comparison holds only if the call writes its own
        // terminator.
        memset(text, 'x', sizeof(text));
        ASSERT_EQ(gemlo_read_pba_string(&hw, (uint8_t*)text, sizeof(text)), GEMLO_STATUS_SUCCESS);
        EXPECT_STREQ(text, c.text);
        uint32_t size = 0;
        gReads = 0;
        ASSERT_EQ(gemlo_read_pba_length(&hw, &size), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(size, 11u);
        EXPECT_EQ(gReads, 2u);  // the pointer word names no block here
        uint32_t number = 0;
        ASSERT_EQ(gemlo_read_pba_num(&hw, &number), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(number, c.number);
    }
    // Ten characters and the terminator need exactly 11 bytes, so 10 and 11 test both sides of the
    // limit.
    char small[11];
    EXPECT_EQ(gemlo_read_pba_string(&hw, (uint8_t*)small, 10), GEMLO_STATUS_PBA_BUFFER_TOO_SMALL);  // positive 17
    EXPECT_EQ(gemlo_read_pba_string(&hw, (uint8_t*)small, 11), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_read_pba_string(&hw, nullptr, 11), GEMLO_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(gemlo_read_pba_length(&hw, nullptr), GEMLO_STATUS_BAD_ARGUMENT);
}

TEST_F(GemloNvmContent, StringPartNumbersAndBlocksFromOutside) {
    // 0xFAFA in word 8 marks the string form, and word 9 is then the pointer to the block.
    gWords[8] = 0xFAFA;
    gWords[9] = 0x80;
    // The first word is the block's length in words, itself included. The other five hold two
    // characters each, high byte first (0x4731 is G then 1), so the size is (6 - 1) * 2 + 1 = 11
    // with the terminator.
    const uint16_t block[] = {6, 0x4731, 0x3233, 0x3435, 0x362D, 0x3030};  // "G123456-00"
    std::copy(std::begin(block), std::end(block), gWords.begin() + 0x80);
    char text[11];
    ASSERT_EQ(gemlo_read_pba_string(&hw, (uint8_t*)text, 11), GEMLO_STATUS_SUCCESS);
    EXPECT_STREQ(text, "G123456-00");
    EXPECT_EQ(gemlo_read_pba_string(&hw, (uint8_t*)text, 10), GEMLO_STATUS_NO_SPACE);  // negative 17
    uint32_t size = 0;
    ASSERT_EQ(gemlo_read_pba_length(&hw, &size), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(gemlo_read_pba_num(&hw, &size), GEMLO_STATUS_NVM_NOT_SUPPORTED);
    uint16_t length = 0;
    ASSERT_EQ(gemlo_get_pba_block_size(&hw, nullptr, 0, &length), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(length, 6);

    // What the NVM says is outside input: lengths and pointers that reach past it.
    struct Case {
        uint16_t pointer;
        uint16_t length;
        int32_t status;
    };
    // A block at 0xFC of 6 words would end at 0x101, past 0xFF. For 0xFFFE the end is 0x10004,
    // which 16-bit arithmetic would turn into a harmless-looking 4.
    const Case cases[] = {
        {0x80, 0, GEMLO_STATUS_PBA_SECTION_ERROR},   {0x80, 0xFFFF, GEMLO_STATUS_PBA_SECTION_ERROR},
        {0xFC, 6, GEMLO_STATUS_PBA_SECTION_ERROR},   // block runs past word 255
        {0x100, 6, GEMLO_STATUS_PBA_SECTION_ERROR},  // pointer past the NVM
        {0xFFFE, 6, GEMLO_STATUS_PBA_SECTION_ERROR}, {0x80, 0x7FFF, GEMLO_STATUS_PBA_SECTION_ERROR},
    };
    for (const Case& c : cases) {
        gWords[9] = c.pointer;
        // Pointers past the array have no place to store a length; there the pointer alone must
        // cause the error.
        if (c.pointer < gWords.size()) {
            gWords[c.pointer] = c.length;
        }
        char big[64];
        EXPECT_EQ(gemlo_read_pba_string(&hw, (uint8_t*)big, sizeof(big)), c.status) << std::hex << c.pointer;
        EXPECT_EQ(gemlo_read_pba_length(&hw, &size), c.status) << std::hex << c.pointer;
    }
    // An image buffer: the pointer must lie inside it.
    std::vector<uint16_t> image(0x90, 0);
    image[8] = 0xFAFA;
    image[9] = 0x88;
    image[0x88] = 3;
    ASSERT_EQ(gemlo_get_pba_block_size(&hw, image.data(), (uint32_t)image.size(), &length), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(length, 3);
    // 0x90 is the image's size, hence the first index outside it. The next call claims only 9
    // words, so word 9, the pointer itself, is already out of reach.
    image[9] = 0x90;
    EXPECT_EQ(gemlo_get_pba_block_size(&hw, image.data(), (uint32_t)image.size(), &length), GEMLO_STATUS_PARAM_ERROR);
    EXPECT_EQ(gemlo_get_pba_block_size(&hw, image.data(), 9, &length), GEMLO_STATUS_PARAM_ERROR);
    uint16_t copy[4] = {};
    gemlo_pba_words_record record = {{0, 0}, copy};
    // The block would fill words 0x8D to 0x8F, ending on the image's last word, and is refused; at
    // 0x88 the same 3 words end at 0x8A and are accepted.
    image[9] = 0x8D;
    image[0x8D] = 3;
    EXPECT_EQ(gemlo_read_pba_words(&hw, image.data(), (uint32_t)image.size(), 4, &record), GEMLO_STATUS_PARAM_ERROR);
    image[9] = 0x88;
    ASSERT_EQ(gemlo_read_pba_words(&hw, image.data(), (uint32_t)image.size(), 4, &record), GEMLO_STATUS_SUCCESS);
    // The copy starts with the length word, so the limit passed in must cover it too: 4 is enough
    // for this block of 3, 2 is not.
    EXPECT_EQ(copy[0], 3);
    EXPECT_EQ(gemlo_read_pba_words(&hw, image.data(), (uint32_t)image.size(), 2, &record), GEMLO_STATUS_PARAM_ERROR);
}

TEST_F(GemloNvmContent, VersionWordsByGeneration) {
    struct Case {
        gemlo_mac_type type;
        uint16_t w5, w42, w43, w3d;
        uint32_t etrack;
        uint16_t major, minor, build;
        uint8_t oromValid;
        uint16_t oromMajor, oromBuild, oromPatch;
    };
    // Bit 15 of word 0x43 selects the ETrack order: 0x8012 is the high word, 0x1234 the low one.
    // Decimal minors read hex digits as decimal, so bits 11..4 of 0x1230 are 0x23 and give 23.
    const Case cases[] = {
        // gqn, ETrack high word first: decimal minor from bits 11..4.
        {GEMLO_MAC_GQN, 0x1230, 0x4567, 0x8012, 0, 0x80124567, 1, 23, 0, 0, 0, 0, 0},
        // gqn, low word first: minor taken as it is, build from bits 3..0.
        {GEMLO_MAC_GQN, 0x2345, 0x4567, 0x1234, 0, 0x45671234, 2, 0x34, 5, 0, 0, 0, 0},
        // gqai: decimal minor from bits 7..0 when 11..8 are clear; option-ROM words.
        {GEMLO_MAC_GQAI, 0x1019, 0x0042, 0x8000, 0x60, 0x80000042, 1, 19, 0, 1, 1, 0x0203, 4},
        // Outside the gqm to gqag range the record stays clear.
        {GEMLO_MAC_GQC, 0x1234, 0x4567, 0x8012, 0x60, 0, 0, 0, 0, 0, 0, 0, 0},
        {GEMLO_MAC_GQU, 0x1234, 0x4567, 0x8012, 0x60, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Called again by hand so that words planted for one case do not leak into the next.
        SetUp();
        hw.mac.type = c.type;
        gWords[5] = c.w5;
        gWords[0x42] = c.w42;
        gWords[0x43] = c.w43;
        gWords[0x3D] = c.w3d;
        // With word 0x3D at 0x60 the option-ROM words are 0xE3 and 0xE4. From 0x0102 and 0x0304
        // the major is the first byte, 1, the build the middle two, 0x0203, and the patch the
        // last, 4.
        gWords[0x60 + 0x83] = 0x0102;
        gWords[0x60 + 0x84] = 0x0304;
        gemlo_nvm_version_info info;
        // The 0xA5 fill makes a field the call fails to set stand out, including in the cases that
        // expect a clear record.
        memset(&info, 0xA5, sizeof(info));
        gemlo_get_fw_version(&hw, &info);
        EXPECT_EQ(info.etrack, c.etrack) << c.type;
        EXPECT_EQ(info.nvm_major, c.major) << c.type;
        EXPECT_EQ(info.nvm_minor, c.minor) << c.type;
        EXPECT_EQ(info.nvm_build, c.build) << c.type;
        EXPECT_EQ(info.option_rom_valid, c.oromValid) << c.type;
        EXPECT_EQ(info.option_rom_major, c.oromMajor) << c.type;
        EXPECT_EQ(info.option_rom_build, c.oromBuild) << c.type;
        EXPECT_EQ(info.option_rom_patch, c.oromPatch) << c.type;
    }
}

TEST_F(GemloNvmContent, VersionReadsThatFailLeaveDefinedValues) {
    hw.mac.type = GEMLO_MAC_GQAI;
    // 0xFFF0 + 0x83 is 0x10073, beyond what a 16-bit offset can hold, so the option-ROM version
    // must be reported as not valid.
    gWords[0x3D] = 0xFFF0;  // option-ROM words would lie past the 16-bit word space
    gFailing = {5, 0x42, 0x43};
    gemlo_nvm_version_info info;
    memset(&info, 0xA5, sizeof(info));
    gemlo_get_fw_version(&hw, &info);
    EXPECT_EQ(info.etrack, 0u);  // word 0x43 taken as 0: low word first, both 0
    EXPECT_EQ(info.nvm_major, 0);
    EXPECT_EQ(info.nvm_minor, 0);
    EXPECT_EQ(info.option_rom_valid, 0);
}

}  // namespace
