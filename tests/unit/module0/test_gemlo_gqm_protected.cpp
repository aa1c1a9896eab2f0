// Protected NVM blocks on the simulated gqai and on images: collection per generation and
// mask, unset pointers, the signed VLAN block and the option-ROM block sizes, gqai's flagged
// block and its reserve, keep-mask merges into the device and into an image of another
// layout, and bounds against the NVM and the image.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_nvm.h"
#include "shared/gemlo_nvm_protected.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

class GemloGqmProtectedTest : public gemlotest::GemloTest {
protected:
    void StartGqm(gemlo_mac_type type = GEMLO_MAC_GQAI) {
        ASSERT_NO_FATAL_FAILURE(Start());
        UseEerd(4096);
        hw.mac.type = type;
        hw.nvm.ops.write = gemlo_write_nvm_spi;
        hw.nvm.ops.get_protected_blocks = type == GEMLO_MAC_GQN    ? gemlo_get_protected_blocks_gqn
                                          : type == GEMLO_MAC_GQAI ? gemlo_get_protected_blocks_gqai
                                                                   : gemlo_get_protected_blocks_gqs;
        // Pointer words as a factory image sets them: alternate MAC at 0x200, option ROM at
        // 0x300 (length word 0x0040: 32 words), VLAN block at 0x400 (signed, 0x0600 >> 9 = 3
        // words), gqai's flagged block at 0x500.
        SetEepromWord(0x37, 0x0200);
        SetEepromWord(0x3D, 0x0300);
        SetEepromWord(0x301, 0x0040);
        SetEepromWord(0x3C, 0x0400);
        SetEepromWord(0x400, 0x4C56);
        SetEepromWord(0x401, 0x0600);
        SetEepromWord(0x2F, 0x8500);
    }

    std::vector<gemlo_protected_block> Collect(uint32_t mask, uint16_t* image = nullptr, uint32_t words = 0) {
        uint16_t count = 0;
        EXPECT_EQ(gemlo_get_protected_blocks(&hw, nullptr, &count, mask, image, words), GEMLO_STATUS_SUCCESS);
        std::vector<gemlo_protected_block> blocks(count);
        uint16_t capacity = count;
        EXPECT_EQ(gemlo_get_protected_blocks(&hw, blocks.data(), &capacity, mask, image, words), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(capacity, count);
        return blocks;
    }
};

TEST_F(GemloGqmProtectedTest, CollectionFollowsTheGenerationAndTheMask) {
    struct Case {
        gemlo_mac_type type;
        uint32_t mask;
        std::vector<std::pair<uint32_t, uint32_t>> blocks;  // word, size
    };
    const Case cases[] = {
        {GEMLO_MAC_GQAI, 0x0040, {{0x30, 3}, {0x34, 3}, {0x38, 4}}},
        {GEMLO_MAC_GQS, 0x0040, {{0x30, 7}, {0x38, 4}}},
        {GEMLO_MAC_GQN, 0x0001 | 0x0002, {{0x00, 3}, {0x37, 3}}},
        {GEMLO_MAC_GQS, 0x0002, {{0x37, 12}}},
        {GEMLO_MAC_GQAI, 0x0080 | 0x1000, {{0x3D, 32}, {0x3C, 3}}},
        {GEMLO_MAC_GQAI, 0x2000 | 0x4000, {{0x25, 1}, {0x2F, 128}}},
        {GEMLO_MAC_GQN, 0x0100, {{0x14, 1}, {0x24, 1}, {0x0F, 1}}},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(StartGqm(c.type));
        const std::vector<gemlo_protected_block> blocks = Collect(c.mask);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.type << " mask 0x" << std::hex << c.mask;
        for (size_t i = 0; i < blocks.size(); i++) {
            EXPECT_EQ(blocks[i].word, c.blocks[i].first) << i;
            EXPECT_EQ(blocks[i].size, c.blocks[i].second) << i;
        }
        Stop();
    }
}

TEST_F(GemloGqmProtectedTest, UnsetPointersAndUnsignedVlanBlocksAreLeftOut) {
    ASSERT_NO_FATAL_FAILURE(StartGqm());
    const uint32_t pointerKinds = 0x0002 | 0x0080 | 0x1000 | 0x2000;
    EXPECT_EQ(Collect(pointerKinds).size(), 4u);
    SetEepromWord(0x37, 0xFFFF);
    SetEepromWord(0x400, 0x4C57);  // signature spoilt
    const std::vector<gemlo_protected_block> blocks = Collect(pointerKinds);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].word, 0x2Fu);
    EXPECT_EQ(blocks[1].word, 0x3Du);

    // A caller's array that is too small: -17, the rows so far kept.
    gemlo_protected_block one[1] = {};
    uint16_t capacity = 1;
    EXPECT_EQ(gemlo_get_protected_blocks(&hw, one, &capacity, pointerKinds, nullptr, 0), GEMLO_STATUS_NO_SPACE);
    EXPECT_EQ(one[0].word, 0x2Fu);
    EXPECT_EQ(gemlo_get_protected_blocks(&hw, one, nullptr, pointerKinds, nullptr, 0), GEMLO_STATUS_BAD_ARGUMENT);
}

TEST_F(GemloGqmProtectedTest, KeepMaskMergesIntoTheDeviceAndLeavesOtherBits) {
    ASSERT_NO_FATAL_FAILURE(StartGqm(GEMLO_MAC_GQN));
    SetEepromWord(0x14, 0xFFFF);
    uint16_t saved = 0x0000;
    gemlo_protected_block block = {0x14, 0x0008, 0, 0, 1, 0x0480, &saved};
    EXPECT_EQ(gemlo_write_protected_blocks(&hw, &block, 1, nullptr, 0), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(EepromWord(0x14), 0xFB7F);

    // Save the alternate-MAC block, change the device, merge it back.
    std::vector<uint16_t> buffer(3);
    gemlo_protected_block mac = {0x37, 0x0002, 1, 0, 3, 0xFFFF, buffer.data()};
    for (uint32_t i = 0; i < 3; i++) {
        SetEepromWord(0x200 + i, (uint16_t)(0x1110 + i));
    }
    ASSERT_EQ(gemlo_read_protected_blocks(&hw, &mac, 1, nullptr, 0), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(buffer, (std::vector<uint16_t>{0x1110, 0x1111, 0x1112}));
    SetEepromWord(0x201, 0xFFFF);
    ASSERT_EQ(gemlo_write_protected_blocks(&hw, &mac, 1, nullptr, 0), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(EepromWord(0x201), 0x1111);

    // A record without a buffer: nothing read or written.
    gemlo_protected_block two[2] = {mac, mac};
    two[1].buffer = nullptr;
    ResetCounts();
    EXPECT_EQ(gemlo_read_protected_blocks(&hw, two, 2, nullptr, 0), GEMLO_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(gemlo_write_protected_blocks(&hw, two, 2, nullptr, 0), GEMLO_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(counts().calls(), 0u);

    // An unset pointer cannot be merged.
    SetEepromWord(0x37, 0xFFFF);
    EXPECT_EQ(gemlo_write_protected_blocks(&hw, &mac, 1, nullptr, 0), GEMLO_STATUS_NVM_ERROR);
}

TEST_F(GemloGqmProtectedTest, AnImageOfAnotherLayoutTakesTheBlocksWhereItsOwnPointersSay) {
    ASSERT_NO_FATAL_FAILURE(StartGqm());
    for (uint32_t i = 0; i < 3; i++) {
        SetEepromWord(0x200 + i, (uint16_t)(0xA0A0 + i));
    }
    std::vector<uint16_t> saved(3);
    gemlo_protected_block mac = {0x37, 0x0002, 1, 0, 3, 0xFFFF, saved.data()};
    ASSERT_EQ(gemlo_read_protected_blocks(&hw, &mac, 1, nullptr, 0), GEMLO_STATUS_SUCCESS);

    // The new image puts the alternate MAC at 0x600 and its word 0x24 differs from the device.
    std::vector<uint16_t> image(2048, 0x5555);
    image[0x37] = 0x0600;
    const uint16_t deviceWord = EepromWord(0x0200);
    ASSERT_EQ(gemlo_write_protected_blocks(&hw, &mac, 1, image.data(), (uint32_t)image.size()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(image[0x600], 0xA0A0);
    EXPECT_EQ(image[0x602], 0xA0A2);
    EXPECT_EQ(image[0x200], 0x5555);  // the device's place is not the image's
    EXPECT_EQ(EepromWord(0x0200), deviceWord);

    // Non-kept bits come from the image, not from the device.
    uint16_t config = 0x0000;
    SetEepromWord(0x24, 0xFFFF);
    image[0x24] = 0x1234;
    gemlo_protected_block cfg = {0x24, 0x0008, 0, 0, 1, 0x0480, &config};
    ASSERT_EQ(gemlo_write_protected_blocks(&hw, &cfg, 1, image.data(), (uint32_t)image.size()), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(image[0x24], 0x1234 & ~0x0480);

    // Collecting against the image uses the image's pointers and signature.
    image[0x3C] = 0x0700;
    image[0x700] = 0x4C56;
    image[0x701] = 0x0A00;  // 5 words
    image[0x3D] = 0xFFFF;
    image[0x2F] = 0xFFFF;
    const std::vector<gemlo_protected_block> vlan =
        Collect(0x1000 | 0x0080 | 0x2000, image.data(), (uint32_t)image.size());
    ASSERT_EQ(vlan.size(), 1u);
    EXPECT_EQ(vlan[0].size, 5u);
}

TEST_F(GemloGqmProtectedTest, BlocksPastTheImageOrTheNvmAreRefused) {
    ASSERT_NO_FATAL_FAILURE(StartGqm());
    std::vector<uint16_t> buffer(128);
    std::vector<uint16_t> image(2048, 0);
    struct Case {
        uint32_t word;
        uint32_t type;
        uint8_t pointer;
        uint32_t size;
        uint16_t imagePointer;  // at image[word] when a pointer block
        bool useImage;
        int32_t status;
    };
    const Case cases[] = {
        {0x2F, 0x2000, 1, 128, 0x8701, true, GEMLO_STATUS_NO_SPACE},  // ends in the last 128 words
        {0x2F, 0x2000, 1, 128, 0x0701, true, GEMLO_STATUS_NO_SPACE},  // the flag bit plays no part
        {0x2F, 0x2000, 1, 128, 0x8700, true, GEMLO_STATUS_SUCCESS},   // ends exactly at the reserve
        {0x2F, 0x2000, 1, 128, 0x0680, true, GEMLO_STATUS_SUCCESS},
        {0x37, 0x0002, 1, 12, 0x07F8, true, GEMLO_STATUS_BAD_ARGUMENT},  // past the image
        {0x37, 0x0002, 1, 12, 0x07F4, true, GEMLO_STATUS_SUCCESS},
        {0x07FE, 0x0040, 0, 4, 0, true, GEMLO_STATUS_BAD_ARGUMENT},
        {0x0900, 0x0002, 1, 3, 0, true, GEMLO_STATUS_BAD_ARGUMENT},   // pointer word outside
        {0x0FFE, 0x0040, 0, 4, 0, false, GEMLO_STATUS_BAD_ARGUMENT},  // past the 4096-word NVM
    };
    for (const Case& c : cases) {
        gemlo_protected_block block = {c.word, c.type, c.pointer, 0, c.size, 0xFFFF, buffer.data()};
        if (c.pointer != 0 && c.word < image.size()) {
            image[c.word] = c.imagePointer;
        }
        uint16_t* target = c.useImage ? image.data() : nullptr;
        const uint32_t words = c.useImage ? (uint32_t)image.size() : 0;
        ResetCounts();
        EXPECT_EQ(gemlo_read_protected_blocks(&hw, &block, 1, target, words), c.status)
            << std::hex << c.word << " " << c.imagePointer;
        EXPECT_EQ(gemlo_write_protected_blocks(&hw, &block, 1, target, words), c.status);
        if (c.status != GEMLO_STATUS_SUCCESS) {
            EXPECT_EQ(counts().writes, 0u);
        }
    }
}

TEST_F(GemloGqmProtectedTest, RandomImagesNeverTakeTheWalkerOutsideTheImage) {
    ASSERT_NO_FATAL_FAILURE(StartGqm());
    std::mt19937 random(39);
    for (int round = 0; round < 200; round++) {
        const uint32_t words = 64 + random() % 2048;
        std::vector<uint16_t> image(words);
        for (uint16_t& w : image) {
            w = (uint16_t)random();
        }
        // Point some of the pointer words inside the image to reach the sizing and copies.
        for (uint32_t p : {0x2Fu, 0x37u, 0x3Cu, 0x3Du}) {
            if (p < words && random() % 2 == 0) {
                image[p] = (uint16_t)(random() % words);
            }
        }
        uint16_t count = 0;
        const int32_t status = gemlo_get_protected_blocks(&hw, nullptr, &count, 0xFFFFFFFF, image.data(), words);
        if (status != GEMLO_STATUS_SUCCESS) {
            continue;
        }
        std::vector<gemlo_protected_block> blocks(count);
        uint16_t capacity = count;
        if (gemlo_get_protected_blocks(&hw, blocks.data(), &capacity, 0xFFFFFFFF, image.data(), words) != 0) {
            continue;
        }
        std::vector<std::vector<uint16_t>> buffers;
        for (gemlo_protected_block& b : blocks) {
            buffers.emplace_back(b.size + 1);
            b.buffer = buffers.back().data();
        }
        if (gemlo_read_protected_blocks(&hw, blocks.data(), count, image.data(), words) == GEMLO_STATUS_SUCCESS) {
            std::vector<uint16_t> copy = image;
            EXPECT_EQ(gemlo_write_protected_blocks(&hw, blocks.data(), count, copy.data(), words),
                      GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(copy, image);  // saved from this image, merged into it: unchanged
        }
    }
}

}  // namespace
