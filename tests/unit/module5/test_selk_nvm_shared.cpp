// NVM buffer reads, range writes, the software checksum and the protected blocks of the
// 40-gigabit shared code, on the fake function: the admin path's sector chunks and
// last-command flag, the write checks, the checksum's skipped words, and the selection,
// sizing, reading and merging of the protected blocks from the device and from an image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/selk_nvm_layout.h"
#include "shared/selk_nvm_protected.h"
#include "test_selk_shared_fixture.h"

namespace {

using namespace selktest;

class SelkNvmShared : public SelkShared {
protected:
    void SetUp() override {
        SelkShared::SetUp();
        ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
        hw.flags |= SELK_HW_FLAG_NVM_BY_AQ;
        device.commands.clear();
        device.buffers.clear();
        device.resourceRequests = 0;
        device.resourceReleases = 0;
    }
    std::vector<selk_aq_desc> Commands(uint16_t opcode) const {
        std::vector<selk_aq_desc> out;
        for (const auto& d : device.commands) {
            if (d.opcode == opcode) {
                out.push_back(d);
            }
        }
        return out;
    }
};

// The admin path reads in chunks that end on sector boundaries; only the chunk that completes
// the count is the last command; the words come in the flash's order. The SRCTL path gives
// the same words.
TEST_F(SelkNvmShared, BufferReadsInSectorChunks) {
    for (uint32_t i = 0; i < device.sr.size(); ++i) {
        device.sr[i] = (uint16_t)(i * 7 + 3);
    }
    std::vector<uint16_t> words(3000, 0);
    uint16_t count = 3000;
    ASSERT_EQ(selk_read_nvm_buffer(&hw, 100, &count, words.data()), SELK_SUCCESS);
    EXPECT_EQ(count, 3000);
    const auto reads = Commands(SELK_AQC_NVM_READ);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(selk_desc_get16(&reads[0], 18), 1948 * 2);
    EXPECT_EQ(selk_desc_get32(&reads[0], 20), 200u);
    EXPECT_EQ(selk_desc_get8(&reads[0], 16), 0);
    EXPECT_EQ(selk_desc_get16(&reads[1], 18), 1052 * 2);
    EXPECT_EQ(selk_desc_get32(&reads[1], 20), 2048u * 2);
    EXPECT_EQ(selk_desc_get8(&reads[1], 16), SELK_NVM_LAST_COMMAND);
    for (uint32_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(words[i], device.sr[100 + i]) << i;
    }
    // The resource is held for the whole read and given back.
    EXPECT_EQ(device.resourceRequests, 1u);
    EXPECT_EQ(device.resourceReleases, 1u);

    hw.flags &= ~SELK_HW_FLAG_NVM_BY_AQ;
    std::vector<uint16_t> srctl(10, 0);
    count = 10;
    ASSERT_EQ(selk_read_nvm_buffer(&hw, 0x7FF6, &count, srctl.data()), SELK_SUCCESS);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(srctl[9], device.sr[0x7FFF]);
    // One word beyond the shadow RAM: the SRCTL path stops there and reports what it read.
    count = 10;
    EXPECT_NE(selk_read_nvm_buffer(&hw, 0x7FF7, &count, srctl.data()), SELK_SUCCESS);
    EXPECT_EQ(count, 9);
}

// A failing chunk stops the admin read and reports the words read before it.
TEST_F(SelkNvmShared, BufferReadStopsAtAFailedChunk) {
    uint32_t reads = 0;
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == SELK_AQC_NVM_READ && ++reads == 2) {
            d.flags |= SELK_AQ_FLAG_ERR;
            d.retval = 5;
            return true;
        }
        return device.DefaultAnswer(d, data);
    };
    std::vector<uint16_t> words(4096, 0);
    uint16_t count = 4096;
    EXPECT_NE(__selk_read_nvm_buffer(&hw, 0, &count, words.data()), SELK_SUCCESS);
    EXPECT_EQ(count, 2048);
}

// Range writes are refused before anything is sent: beyond the shadow RAM, above 2048 words,
// across a sector. A good one is one 0x0703 with the words in the flash's order.
TEST_F(SelkNvmShared, RangeWriteChecks) {
    std::vector<uint16_t> data(2049, 0x1234);
    struct Case {
        uint32_t offset;
        uint16_t words;
        selk_status expected;
    };
    const Case cases[] = {{0x7FFF, 2, SELK_ERR_NVM}, {0, 2049, SELK_ERR_NVM}, {2047, 2, SELK_ERR_NVM}};
    for (const Case& c : cases) {
        EXPECT_EQ(selk_write_nvm_aq(&hw, 0, c.offset, c.words, data.data(), false), c.expected) << c.offset;
    }
    EXPECT_TRUE(Commands(SELK_AQC_NVM_UPDATE).empty());
    const uint16_t words[2] = {0xA1B2, 0xC3D4};
    ASSERT_EQ(__selk_write_nvm_buffer(&hw, 0x0B, 2046, 2, words), SELK_SUCCESS);
    const auto updates = Commands(SELK_AQC_NVM_UPDATE);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(selk_desc_get8(&updates[0], 17), 0x0B);
    EXPECT_EQ(selk_desc_get32(&updates[0], 20), 2046u * 2);
    EXPECT_EQ(selk_desc_get16(&updates[0], 18), 4);
    const std::vector<uint8_t>& sent = device.buffers.back();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], 0xB2);
    EXPECT_EQ(sent[1], 0xA1);
    EXPECT_EQ(sent[3], 0xC3);
}

// The update command's preservation selector exists only on MAC type 3.
TEST_F(SelkNvmShared, UpdatePreservationSelector) {
    const uint8_t byte = 0;
    for (uint32_t macType : {SELK_MAC_PF, SELK_MAC_PF_AQ_NVM}) {
        hw.mac_type = macType;
        for (uint8_t preservation : {0, 1, 2, 3}) {
            device.commands.clear();
            ASSERT_EQ(selk_aq_update_nvm(&hw, 5, 0, 1, &byte, true, preservation, nullptr), SELK_SUCCESS);
            const uint8_t expected = macType != SELK_MAC_PF_AQ_NVM ? 1
                                     : preservation == 1           ? 0x07
                                     : preservation == 2           ? 0x03
                                                                   : 1;
            EXPECT_EQ(selk_desc_get8(&device.commands.back(), 16), expected) << macType << " " << (int)preservation;
        }
    }
    EXPECT_EQ(selk_aq_rearrange_nvm(&hw, 0x1F, nullptr), SELK_ERR_PARAM);
}

// The checksum: 0xBABA minus the sum; word 0x3F and the 512-word areas behind words 0x2F and
// 0x3E never count; a stored word that differs fails the validation with -2.
TEST_F(SelkNvmShared, Checksum) {
    std::fill(device.sr.begin(), device.sr.end(), 0);
    uint16_t checksum = 0;
    device.sr[SELK_SR_VPD_PTR] = 0;
    device.sr[SELK_SR_ALT_AUTOLOAD_PTR] = 0;
    ASSERT_EQ(selk_calc_nvm_checksum(&hw, &checksum), SELK_SUCCESS);
    EXPECT_EQ(checksum, 0xBABA);  // both areas start at 0 and hold the pointer words

    device.sr[SELK_SR_VPD_PTR] = 0x1000;
    device.sr[SELK_SR_ALT_AUTOLOAD_PTR] = 0x2000;
    device.sr[0x100] = 0x10;
    ASSERT_EQ(selk_calc_nvm_checksum(&hw, &checksum), SELK_SUCCESS);
    const uint16_t base = checksum;
    EXPECT_EQ(base, (uint16_t)(0xBABA - 0x10 - 0x1000 - 0x2000));
    for (uint32_t skipped : {0x3Fu, 0x1000u, 0x11FFu, 0x2000u, 0x21FFu}) {
        device.sr[skipped] = 0x5555;
        ASSERT_EQ(selk_calc_nvm_checksum(&hw, &checksum), SELK_SUCCESS);
        EXPECT_EQ(checksum, base) << skipped;
    }
    device.sr[0x1200] = 1;  // just past the VPD area: counted
    ASSERT_EQ(selk_calc_nvm_checksum(&hw, &checksum), SELK_SUCCESS);
    EXPECT_EQ(checksum, (uint16_t)(base - 1));

    device.sr[SELK_SR_SW_CHECKSUM] = checksum;
    EXPECT_EQ(selk_validate_nvm_checksum(&hw, nullptr), SELK_SUCCESS);
    device.sr[SELK_SR_SW_CHECKSUM] = (uint16_t)(checksum + 1);
    uint16_t computed = 0;
    EXPECT_EQ(selk_validate_nvm_checksum(&hw, &computed), SELK_ERR_NVM_CHECKSUM);
    EXPECT_EQ(computed, checksum);

    // A read that fails turns into -2.
    device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == SELK_AQC_NVM_READ && selk_desc_get32(&d, 20) >= 0x8000) {
            d.flags |= SELK_AQ_FLAG_ERR;
            d.retval = 5;
            return true;
        }
        return device.DefaultAnswer(d, data);
    };
    EXPECT_EQ(selk_calc_nvm_checksum(&hw, &checksum), SELK_ERR_NVM_CHECKSUM);
}

// A shadow RAM with the five protected words set up: boot configuration (kind 0x80, length in
// bytes at P + 1), two settings blocks and the alternate block (length in words at P), and
// the plain word 0x33.
class SelkProtectedBlocks : public SelkNvmShared {
protected:
    void SetUp() override {
        SelkNvmShared::SetUp();
        std::fill(device.sr.begin(), device.sr.end(), 0);
        device.sr[0x17] = 0x200;
        device.sr[0x201] = 20;  // bytes: 10 words
        device.sr[0x30] = 0x300;
        device.sr[0x300] = 3;  // 4 words with the length word
        device.sr[0x31] = 0x400;
        device.sr[0x400] = 1;
        device.sr[0x33] = 0xABCD;
        device.sr[0x37] = 0x500;
        device.sr[0x500] = 2;
        for (uint32_t i = 0; i < 16; ++i) {
            device.sr[0x200 + i] = (uint16_t)(0x2000 + i);
            device.sr[0x300 + i] = (uint16_t)(0x3000 + i);
        }
        device.sr[0x201] = 20;
        device.sr[0x300] = 3;
    }
};

TEST_F(SelkProtectedBlocks, SelectionByModuleMask) {
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {0x40, {0x30, 0x31, 0x33}}, {0x10C0, {0x17, 0x30, 0x31, 0x33, 0x37}}, {0x80, {0x17}}, {0x2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        uint32_t count = 0;
        ASSERT_EQ(selk_get_protected_blocks(&hw, nullptr, &count, c.mask, nullptr, 0), SELK_SUCCESS);
        ASSERT_EQ(count, c.words.size());
        std::vector<selk_protected_block> blocks(count + 1);
        ASSERT_EQ(selk_get_protected_blocks(&hw, blocks.data(), &count, c.mask, nullptr, 0), SELK_SUCCESS);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(blocks[i].word_offset, c.words[i]);
        }
    }
    // Sizes: 20 bytes -> 10 words; length words + 1; the plain word 1.
    uint32_t count = 5;
    selk_protected_block blocks[5];
    ASSERT_EQ(selk_get_protected_blocks(&hw, blocks, &count, 0x10C0, nullptr, 0), SELK_SUCCESS);
    EXPECT_EQ(blocks[0].size, 10u);
    EXPECT_EQ(blocks[1].size, 4u);
    EXPECT_EQ(blocks[2].size, 2u);
    EXPECT_EQ(blocks[3].size, 1u);
    EXPECT_EQ(blocks[4].size, 3u);
    // An array too small: -55.
    count = 2;
    EXPECT_EQ(selk_get_protected_blocks(&hw, blocks, &count, 0x10C0, nullptr, 0), SELK_ERR_BUF_TOO_SHORT);
    EXPECT_EQ(selk_get_protected_blocks(&hw, blocks, nullptr, 0x10C0, nullptr, 0), SELK_ERR_PARAM);

    // 0xFFFF drops the block from the selection; 0x7FFF keeps it with size 0.
    device.sr[0x30] = 0xFFFF;
    device.sr[0x31] = 0x7FFF;
    count = 5;
    ASSERT_EQ(selk_get_protected_blocks(&hw, blocks, &count, 0x40, nullptr, 0), SELK_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(blocks[0].word_offset, 0x31u);
    EXPECT_EQ(blocks[0].size, 0u);
}

// Saved from the device, merged into an image under the mask; image bounds refuse a block that
// does not fit (-5), a pointer of 0xFFFF cannot be merged (-4), a missing buffer is -5.
TEST_F(SelkProtectedBlocks, ReadAndMergeIntoAnImage) {
    uint32_t count = 2;
    selk_protected_block blocks[2];
    ASSERT_EQ(selk_get_protected_blocks(&hw, blocks, &count, 0x80, nullptr, 0), SELK_SUCCESS);
    ASSERT_EQ(count, 1u);
    std::vector<uint16_t> saved(blocks[0].size, 0);
    blocks[0].data = saved.data();
    ASSERT_EQ(selk_read_protected_blocks(&hw, blocks, 1, nullptr, 0), SELK_SUCCESS);
    EXPECT_EQ(saved[0], 0x2000);
    EXPECT_EQ(saved[1], 20);
    EXPECT_EQ(saved[9], 0x2009);

    std::vector<uint16_t> image(0x8000, 0x1111);
    image[0x17] = 0x200;
    // Full mask: the saved words unchanged; a partial mask keeps the other bits of the device.
    ASSERT_EQ(selk_write_protected_blocks(&hw, blocks, 1, image.data(), (uint32_t)image.size()), SELK_SUCCESS);
    for (uint32_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(image[0x200 + i], saved[i]) << i;
    }
    blocks[0].mask = 0x00FF;
    saved[2] = 0x77AA;
    ASSERT_EQ(selk_write_protected_block(&hw, &blocks[0], image.data(), (uint32_t)image.size()), SELK_SUCCESS);
    EXPECT_EQ(image[0x202], (uint16_t)((device.sr[0x202] & 0xFF00) | 0xAA));

    std::vector<uint16_t> small(0x205, 0);
    small[0x17] = 0x200;
    EXPECT_EQ(selk_write_protected_block(&hw, &blocks[0], small.data(), (uint32_t)small.size()), SELK_ERR_PARAM);
    EXPECT_EQ(selk_read_protected_block(&hw, &blocks[0], small.data(), (uint32_t)small.size()), SELK_ERR_PARAM);
    image[0x17] = 0xFFFF;
    EXPECT_EQ(selk_write_protected_block(&hw, &blocks[0], image.data(), (uint32_t)image.size()), SELK_ERR_CONFIG);
    blocks[0].data = nullptr;
    EXPECT_EQ(selk_read_protected_blocks(&hw, blocks, 1, nullptr, 0), SELK_ERR_PARAM);
    EXPECT_EQ(selk_read_protected_blocks(&hw, blocks, 0, nullptr, 0), SELK_SUCCESS);
}

// Merging into the device writes each merged word with a 0x0703 of one word.
TEST_F(SelkProtectedBlocks, MergeIntoTheDevice) {
    selk_protected_block block = selk_protected_blocks_table[3];  // word 0x33, one word
    uint16_t saved = 0x1234;
    block.data = &saved;
    block.mask = 0xF0F0;
    ASSERT_EQ(selk_write_protected_block(&hw, &block, nullptr, 0), SELK_SUCCESS);
    const auto updates = Commands(SELK_AQC_NVM_UPDATE);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(selk_desc_get32(&updates[0], 20), 0x33u * 2);
    const uint16_t merged = (uint16_t)((0xABCD & 0x0F0F) | (0x1234 & 0xF0F0));
    EXPECT_EQ(device.buffers.back()[0], (uint8_t)merged);
    EXPECT_EQ(device.buffers.back()[1], (uint8_t)(merged >> 8));
}

}  // namespace
