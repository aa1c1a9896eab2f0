// The iNVM record walkers on fixed record layouts: the word lookup across the record kinds
// (data dwords are never taken for records, the end record stops the walk, the walk stays
// inside the 64 dwords) and the version and image-type decoding from the block area.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/gemlo_invm.h"
#include "shared/gemlo_type.h"

namespace {

struct Layout {
    uint32_t dwords[GEMLO_INVM_DWORDS];
};

Layout Make(std::initializer_list<uint32_t> head) {
    Layout l = {};
    uint32_t i = 0;
    for (uint32_t d : head) {
        l.dwords[i++] = d;
    }
    return l;
}

TEST(GemloInvmTest, WordLookupWalksTheRecordKinds) {
    // A data dword that looks like a word record for 0x05 must not be taken for one.
    const uint32_t fake5 = gemlo_invm_word_record(0x05, 0xDEAD);
    struct Case {
        const char* name;
        Layout layout;
        uint16_t address;
        int32_t status;
        uint16_t value;
    } cases[] = {
        {"first word record", Make({gemlo_invm_word_record(0x00, 0x1234), gemlo_invm_word_record(0x01, 0x5678)}), 0x01,
         GEMLO_STATUS_SUCCESS, 0x5678},
        {"the first of two records wins",
         Make({gemlo_invm_word_record(0x0A, 0x1111), gemlo_invm_word_record(0x0A, 0x2222)}), 0x0A, GEMLO_STATUS_SUCCESS,
         0x1111},
        {"1-dword block skipped", Make({GEMLO_INVM_RECORD_ONE_DWORD, fake5, gemlo_invm_word_record(0x05, 0xBEEF)}),
         0x05, GEMLO_STATUS_SUCCESS, 0xBEEF},
        {"8-dword block skipped",
         Make({GEMLO_INVM_RECORD_EIGHT_DWORDS, fake5, fake5, fake5, fake5, fake5, fake5, fake5, fake5,
               gemlo_invm_word_record(0x05, 0x0F0F)}),
         0x05, GEMLO_STATUS_SUCCESS, 0x0F0F},
        {"other kinds are single dwords", Make({0x3, 0x7, gemlo_invm_word_record(0x1C, 0x0184)}), 0x1C,
         GEMLO_STATUS_SUCCESS, 0x0184},
        {"end record stops the walk", Make({gemlo_invm_word_record(0x00, 1), 0, gemlo_invm_word_record(0x02, 2)}), 0x02,
         GEMLO_STATUS_INVM_NOT_FOUND, 0},
        {"absent word", Make({gemlo_invm_word_record(0x00, 1)}), 0x13, GEMLO_STATUS_INVM_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        uint16_t value = 0;
        EXPECT_EQ(gemlo_invm_find_word(c.layout.dwords, c.address, &value), c.status) << c.name;
        if (c.status == GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }
}

TEST(GemloInvmTest, ABlockRecordAtTheLastDwordsDoesNotLeadPastTheArea) {
    // Every dword a word record but the last ones an 8-dword block: the walk ends at dword 63.
    Layout l = {};
    for (uint32_t i = 0; i < GEMLO_INVM_DWORDS; i++) {
        l.dwords[i] = gemlo_invm_word_record(0x30, 0);
    }
    l.dwords[60] = GEMLO_INVM_RECORD_EIGHT_DWORDS;
    uint16_t value = 0;
    EXPECT_EQ(gemlo_invm_find_word(l.dwords, 0x31, &value), GEMLO_STATUS_INVM_NOT_FOUND);
}

TEST(GemloInvmTest, VersionAndImageTypeFromTheBlockArea) {
    // version = major << 4 | minor, placed in bits 3-12 (first field) or 13-22 (second).
    auto first = [](uint32_t v) { return v << 3; };
    auto second = [](uint32_t v) { return v << 13; };
    auto type = [](uint32_t t) { return t << 23; };
    struct Case {
        const char* name;
        uint32_t d60, d61, d62;
        int32_t status;
        uint8_t major, minor, image_type;
    } cases[] = {
        {"dword 61 first field clear: version 0.0", 0, 0, 0, GEMLO_STATUS_SUCCESS, 0, 0, 0},
        {"dword 61 second field clear: its first field; the type from below", 0, first(0x23) | type(5) | 1, 0,
         GEMLO_STATUS_SUCCESS, 2, 3, 5},
        {"both fields of dword 61 set, dword 60 clear: dword 61's second field", 0,
         first(0x11) | second(0x47) | type(9) | 2, second(0x12), GEMLO_STATUS_SUCCESS, 4, 7, 9},
        {"dword 60 with low bits set: dword 61's second field", first(1) | second(1) | 1,
         first(0x11) | second(0x3F5) | type(0x2A), 0, GEMLO_STATUS_SUCCESS, 0x3F, 5, 0x2A},
    };
    for (const Case& c : cases) {
        Layout l = {};
        l.dwords[60] = c.d60;
        l.dwords[61] = c.d61;
        l.dwords[62] = c.d62;
        gemlo_invm_version v = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(gemlo_invm_decode_version(l.dwords, &v), c.status) << c.name;
        EXPECT_EQ(v.major, c.major) << c.name;
        EXPECT_EQ(v.minor, c.minor) << c.name;
        EXPECT_EQ(v.image_type, c.image_type) << c.name;
    }
}

TEST(GemloInvmTest, NoVersionFoundLeavesTheFieldsAndSaysSo) {
    // Every record dword of the block area has both version fields and the type set, with
    // its low bits clear: no rule matches.
    Layout l = {};
    for (uint32_t i = 0; i < GEMLO_INVM_DWORDS; i++) {
        l.dwords[i] = (0x3FFu << 3) | (0x3FFu << 13) | (0x3Fu << 23) | 4;
    }
    gemlo_invm_version v = {7, 8, 9};
    EXPECT_EQ(gemlo_invm_decode_version(l.dwords, &v), GEMLO_STATUS_INVM_NOT_FOUND);
    EXPECT_EQ(v.major, 7);
    EXPECT_EQ(v.minor, 8);
    EXPECT_EQ(v.image_type, 9);
}

}  // namespace
