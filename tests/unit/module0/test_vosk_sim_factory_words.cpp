// The factory images of the simulated server generations carry what the NVM code works on:
// gqs and gqai every protected block of their tables (the pointed blocks resolve to their
// sizes, the VLAN block is signed, gqai's 128-word block sits behind a flagged pointer and its
// thermal block behind word 0x3E), gqi the configuration words of its bit rule and gqk the
// words that ask for the flash repair.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqi.h"
#include "test_gemlo_fixture.h"

namespace {

class VoskSimFactoryWords : public gemlotest::GemloTest {};

TEST_F(VoskSimFactoryWords, ServerImagesCarryEveryProtectedBlock) {
    struct Row {
        uint16_t device;
        std::map<uint32_t, uint32_t> pointedSizes;  // block kind, words
    };
    const Row rows[] = {
        {0x150E, {{0x0002, 12}, {0x0080, 8}, {0x1000, 8}}},
        {0x1521, {{0x0002, 12}, {0x0080, 8}, {0x1000, 8}, {0x2000, 128}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.device);
        ASSERT_NO_FATAL_FAILURE(Start({r.device}));
        ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
        ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
        uint16_t count = 0;
        ASSERT_EQ(gemlo_get_protected_blocks(&hw, nullptr, &count, 0xFFFF, nullptr, 0), GEMLO_STATUS_SUCCESS);
        std::vector<gemlo_protected_block> blocks(count);
        ASSERT_EQ(gemlo_get_protected_blocks(&hw, blocks.data(), &count, 0xFFFF, nullptr, 0), GEMLO_STATUS_SUCCESS);
        std::vector<std::vector<uint16_t>> buffers;
        std::map<uint32_t, uint32_t> pointed;
        for (gemlo_protected_block& b : blocks) {
            buffers.emplace_back(b.size, 0);
            b.buffer = buffers.back().data();
            if (b.is_pointer != 0) {
                pointed[b.type] = b.size;
            }
        }
        EXPECT_EQ(pointed, r.pointedSizes) << "every pointer set and sized";
        ASSERT_EQ(gemlo_read_protected_blocks(&hw, blocks.data(), count, nullptr, 0), GEMLO_STATUS_SUCCESS);
        for (size_t i = 0; i < blocks.size(); i++) {
            if (blocks[i].type == 0x1000) {
                EXPECT_EQ(buffers[i][0], 0x4C56);
            }
            if (blocks[i].type == 0x2000) {
                EXPECT_EQ(buffers[i][0] & 0xFF, 0x82) << "the block opens with the VPD's identifier tag";
                EXPECT_EQ(buffers[i][127], 0x2F7F);
            }
            if (blocks[i].type == 0x0040) {
                EXPECT_EQ(buffers[i][0] & 0xFF00, 0x3000) << "setup words set";
            }
        }
        EXPECT_EQ(EepromWord(0x24) & 0x0480, 0x0480);
        EXPECT_EQ(EepromWord(0x24) & 0x000C, 0) << "MDIO configuration bits left alone";
        if (r.device == 0x1521) {
            // The thermal block: two sensors, delta 5; sensor words with location and limit.
            const uint16_t pointer = EepromWord(0x3E);
            ASSERT_NE(pointer, 0xFFFF);
            EXPECT_EQ(EepromWord(pointer) & 0x7, 2);
            EXPECT_EQ(EepromWord(pointer + 1) & 0xFF, 90);
            EXPECT_EQ(EepromWord(pointer + 2) >> 10 & 0xF, 2);
            EXPECT_EQ(EepromWord(0x25) & 0x1, 1);
        }
        Stop();
    }
}

TEST_F(VoskSimFactoryWords, GqiClassImagesCarryTheirConfigurationWords) {
    ASSERT_NO_FATAL_FAILURE(Start({0x105E}));
    EXPECT_EQ(EepromWord(0x19) & 0x1000, 0x1000);
    EXPECT_EQ(EepromWord(0x1B) & 0x03C0, 0);
    EXPECT_EQ(EepromWord(0x4A) & 0x0020, 0x0020);
    Stop();

    // gqk: the flash asks for the word-0x23 repair, which validation defers to the next write.
    ASSERT_NO_FATAL_FAILURE(Start({0x108C}));
    ASSERT_EQ(gemlo_init_mac_params(&hw), GEMLO_STATUS_SUCCESS);
    ASSERT_EQ(gemlo_init_nvm_params(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(EepromWord(0x10) & 0x0010, 0);
    EXPECT_EQ(EepromWord(0x23) & 0x8000, 0);
    EXPECT_EQ(gemlo_validate_nvm_checksum(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.dev_spec.gqi.repair_pending, 1);
}

}  // namespace
