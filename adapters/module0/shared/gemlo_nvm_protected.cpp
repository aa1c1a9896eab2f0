// Protected NVM blocks: the gqn, gqs/gqaj and gqai tables, the walker, the sizes, and the
// block readers and writers (generic, and gqai's with its flagged pointer).
//
// Every block is bounded before it is touched: a pointer or block past the NVM (its word
// count) or past the image is refused with -16, so no access leaves the device or a buffer.
// When an image is given, pointers are taken from the image and a merged word takes its
// non-kept bits from the image: the image is the layout being written, and its pointers may
// place the blocks elsewhere than the device's.
#include "gemlo_nvm_protected.h"

#include "gemlo_api.h"
#include "gemlo_osdep.h"

namespace {

constexpr gemlo_protected_block Row(uint32_t word, uint32_t type, bool pointer, uint32_t size, uint16_t mask) {
    return {word, type, (uint8_t)(pointer ? 1 : 0), 0, size, mask, nullptr};
}

constexpr gemlo_protected_block kGqnBlocks[] = {
    Row(0x0000, 0x0001, false, 3, 0xFFFF), Row(0x0014, 0x0008, false, 1, 0x0480), Row(0x0024, 0x0008, false, 1, 0x0480),
    Row(0x0030, 0x0040, false, 7, 0xFFFF), Row(0x0038, 0x0040, false, 4, 0xFFFF), Row(0x0037, 0x0002, true, 3, 0xFFFF),
    Row(0x003D, 0x0080, true, 0, 0xFFFF),  Row(0x0014, 0x0100, false, 1, 0x2000), Row(0x0024, 0x0100, false, 1, 0x2000),
    Row(0x000F, 0x0100, false, 1, 0x0700), Row(0x003C, 0x1000, true, 0, 0xFFFF),
};

constexpr gemlo_protected_block kGqsBlocks[] = {
    Row(0x0000, 0x0001, false, 3, 0xFFFF), Row(0x0080, 0x0001, false, 3, 0xFFFF), Row(0x00C0, 0x0001, false, 3, 0xFFFF),
    Row(0x0100, 0x0001, false, 3, 0xFFFF), Row(0x0024, 0x0008, false, 1, 0x0480), Row(0x00A4, 0x0008, false, 1, 0x0480),
    Row(0x00E4, 0x0008, false, 1, 0x0480), Row(0x0124, 0x0008, false, 1, 0x0480), Row(0x0030, 0x0040, false, 7, 0xFFFF),
    Row(0x0038, 0x0040, false, 4, 0xFFFF), Row(0x0037, 0x0002, true, 12, 0xFFFF), Row(0x003D, 0x0080, true, 0, 0xFFFF),
    Row(0x000F, 0x0100, false, 1, 0x0720), Row(0x003C, 0x1000, true, 0, 0xFFFF),
};

constexpr gemlo_protected_block kGqaiBlocks[] = {
    Row(0x0000, 0x0001, false, 3, 0xFFFF), Row(0x0080, 0x0001, false, 3, 0xFFFF),
    Row(0x00C0, 0x0001, false, 3, 0xFFFF), Row(0x0100, 0x0001, false, 3, 0xFFFF),
    Row(0x0025, 0x4000, false, 1, 0x0001), Row(0x002F, 0x2000, true, 128, 0xFFFF),
    Row(0x0024, 0x0008, false, 1, 0x0480), Row(0x00A4, 0x0008, false, 1, 0x0480),
    Row(0x00E4, 0x0008, false, 1, 0x0480), Row(0x0124, 0x0008, false, 1, 0x0480),
    Row(0x0030, 0x0040, false, 3, 0xFFFF), Row(0x0034, 0x0040, false, 3, 0xFFFF),
    Row(0x0038, 0x0040, false, 4, 0xFFFF), Row(0x0037, 0x0002, true, 12, 0xFFFF),
    Row(0x003D, 0x0080, true, 0, 0xFFFF),  Row(0x000F, 0x0100, false, 1, 0x0720),
    Row(0x003C, 0x1000, true, 0, 0xFFFF),
};

template <size_t N>
int32_t collect(gemlo_hw* hw, const gemlo_protected_block (&table)[N], gemlo_protected_block* blocks, uint16_t* count,
                uint32_t mask, uint16_t* image, uint32_t image_words) {
    if (count == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    gemlo_protected_block copy[N];
    for (size_t i = 0; i < N; i++) {
        copy[i] = table[i];
    }
    return gemlo_get_protected_blocks_from_table(hw, copy, (uint16_t)N, blocks, count, mask, image, image_words);
}

// One word of the image or the device, bounded by the image or the NVM.
int32_t read_word(gemlo_hw* hw, uint32_t word, uint16_t* image, uint32_t image_words, uint16_t* value) {
    if (image != nullptr) {
        if (word >= image_words) {
            return GEMLO_STATUS_BAD_ARGUMENT;
        }
        *value = image[word];
        return GEMLO_STATUS_SUCCESS;
    }
    if (word >= hw->nvm.word_size) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    return gemlo_read_nvm(hw, (uint16_t)word, 1, value);
}

// The first word of a block and a check that it fits in the image or the NVM. `flagged`:
// the gqai form, whose pointer counts its low 15 bits and whose block keeps clear of the
// image's last words.
int32_t block_start(gemlo_hw* hw, const gemlo_protected_block* block, uint16_t* image, uint32_t image_words,
                    bool flagged, uint32_t* start) {
    uint32_t first = block->word;
    if (block->is_pointer != 0) {
        uint16_t pointer = 0;
        const int32_t status = read_word(hw, block->word, image, image_words, &pointer);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (pointer == GEMLO_PROTECTED_POINTER_UNSET) {
            return GEMLO_STATUS_NVM_ERROR;
        }
        if (flagged) {
            pointer &= 0x7FFF;
        }
        first = pointer + block->pointer_offset;
    }
    const uint64_t end = (uint64_t)first + block->size;
    if (flagged && image != nullptr &&
        (image_words < GEMLO_PROTECTED_GQAI_RESERVE || end > image_words - GEMLO_PROTECTED_GQAI_RESERVE)) {
        return GEMLO_STATUS_NO_SPACE;
    }
    const uint32_t limit = image != nullptr ? image_words : hw->nvm.word_size;
    if (end > limit) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    *start = first;
    return GEMLO_STATUS_SUCCESS;
}

bool is_flagged(const gemlo_hw* hw, const gemlo_protected_block* block) {
    return hw->mac.type == GEMLO_MAC_GQAI && block->type == GEMLO_PROTECTED_GQAI_FLAGGED;
}

int32_t read_block(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image, uint32_t image_words, bool flagged,
                   const char* name) {
    if (block == nullptr || block->buffer == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    uint32_t start = 0;
    const int32_t status = block_start(hw, block, image, image_words, flagged, &start);
    if (status == GEMLO_STATUS_NVM_ERROR) {
        gemlo_debug("%s: Error. Pointer is invalid from address %d", name, (int)block->word);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (block->size == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    if (image != nullptr) {
        for (uint32_t i = 0; i < block->size; i++) {
            block->buffer[i] = image[start + i];
        }
        return GEMLO_STATUS_SUCCESS;
    }
    return gemlo_read_nvm(hw, (uint16_t)start, (uint16_t)block->size, block->buffer);
}

int32_t write_block(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image, uint32_t image_words, bool flagged,
                    const char* name) {
    if (block == nullptr || block->buffer == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    uint32_t start = 0;
    int32_t status = block_start(hw, block, image, image_words, flagged, &start);
    if (status == GEMLO_STATUS_NVM_ERROR) {
        gemlo_debug("%s: Error. Cannot merge record %d", name, (int)block->word);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < block->size; i++) {
        const uint32_t w = start + i;
        uint16_t target = 0;
        if (image != nullptr) {
            target = image[w];
        } else {
            status = gemlo_read_nvm(hw, (uint16_t)w, 1, &target);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
        uint16_t merged = (uint16_t)((target & ~block->keep_mask) | (block->buffer[i] & block->keep_mask));
        if (image != nullptr) {
            image[w] = merged;
        } else {
            status = gemlo_write_nvm(hw, (uint16_t)w, 1, &merged);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t check_array(gemlo_protected_block* blocks, uint16_t count, bool* none) {
    *none = false;
    if (blocks == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    if (count == 0) {
        *none = true;
        return GEMLO_STATUS_SUCCESS;
    }
    for (uint16_t i = 0; i < count; i++) {
        if (blocks[i].buffer == nullptr) {
            return GEMLO_STATUS_BAD_ARGUMENT;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

}  // namespace

void gemlo_init_nvm_ops_protected(gemlo_hw* hw) {
    hw->nvm.ops.get_protected_block_size = gemlo_get_protected_block_size_generic;
    hw->nvm.ops.read_protected_blocks = gemlo_read_protected_blocks_generic;
    hw->nvm.ops.write_protected_blocks = gemlo_write_protected_blocks_generic;
}

int32_t gemlo_get_protected_block_size_generic(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                               uint32_t image_words) {
    gemlo_trace_entry("gemlo_get_protected_block_size_generic");
    if (block == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    if (block->size != 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t pointer = GEMLO_PROTECTED_POINTER_UNSET;
    if (block->is_pointer != 0) {
        const int32_t status = read_word(hw, block->word, image, image_words, &pointer);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (pointer == GEMLO_PROTECTED_POINTER_UNSET) {
            block->size = 0;
            return GEMLO_STATUS_SUCCESS;
        }
    }
    if (block->is_pointer == 0 || (block->type != GEMLO_PROTECTED_OROM && block->type != GEMLO_PROTECTED_VLAN)) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    uint16_t length = 0;
    const int32_t status = read_word(hw, (uint32_t)pointer + 1, image, image_words, &length);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    block->size = block->type == GEMLO_PROTECTED_OROM ? (uint32_t)(length >> 1) : (uint32_t)(length >> 9);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_validate_protected_block(gemlo_hw* hw, const gemlo_protected_block* block, uint16_t* image,
                                       uint32_t image_words, bool* skip) {
    gemlo_trace_entry("gemlo_validate_protected_block");
    *skip = false;
    if (block->type != GEMLO_PROTECTED_VLAN) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t first = 0;
    gemlo_protected_block probe = *block;
    probe.size = 1;
    probe.buffer = &first;
    const int32_t status = gemlo_read_protected_blocks(hw, &probe, 1, image, image_words);
    if (status == GEMLO_STATUS_SUCCESS) {
        *skip = first != GEMLO_PROTECTED_VLAN_SIGNATURE;
    }
    return status;
}

int32_t gemlo_get_protected_blocks_from_table(gemlo_hw* hw, gemlo_protected_block* table, uint16_t rows,
                                              gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                              uint16_t* image, uint32_t image_words) {
    gemlo_trace_entry("gemlo_get_protected_blocks_from_table");
    if (table == nullptr || count == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    uint16_t n = 0;
    for (uint16_t r = 0; r < rows; r++) {
        gemlo_protected_block& row = table[r];
        if ((row.type & mask) == 0) {
            continue;
        }
        if (row.is_pointer != 0) {
            uint16_t pointer = 0;
            const int32_t status = read_word(hw, row.word, image, image_words, &pointer);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
            if (pointer == GEMLO_PROTECTED_POINTER_UNSET) {
                continue;
            }
        }
        bool skip = false;
        int32_t status = gemlo_validate_protected_block(hw, &row, image, image_words, &skip);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (skip) {
            continue;
        }
        if (blocks != nullptr) {
            if (n >= *count) {
                return GEMLO_STATUS_NO_SPACE;
            }
            status = gemlo_get_protected_block_size(hw, &row, image, image_words);
            blocks[n] = row;
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
        n++;
    }
    if (blocks == nullptr) {
        *count = n;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_read_protected_block_generic(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                           uint32_t image_words) {
    gemlo_trace_entry("gemlo_read_protected_block_generic");
    return read_block(hw, block, image, image_words, false, "gemlo_read_protected_block_generic");
}

int32_t gemlo_write_protected_block_generic(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                            uint32_t image_words) {
    gemlo_trace_entry("gemlo_write_protected_block_generic");
    return write_block(hw, block, image, image_words, false, "gemlo_write_protected_block_generic");
}

int32_t gemlo_read_protected_block_gqai(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                        uint32_t image_words) {
    gemlo_trace_entry("gemlo_read_protected_block_gqai");
    if (block == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    return read_block(hw, block, image, image_words, is_flagged(hw, block), "gemlo_read_protected_block_gqai");
}

int32_t gemlo_write_protected_block_gqai(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                         uint32_t image_words) {
    gemlo_trace_entry("gemlo_write_protected_block_gqai");
    if (block == nullptr) {
        return GEMLO_STATUS_BAD_ARGUMENT;
    }
    return write_block(hw, block, image, image_words, is_flagged(hw, block), "gemlo_write_protected_block_gqai");
}

int32_t gemlo_read_protected_blocks_generic(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t count,
                                            uint16_t* image, uint32_t image_words) {
    gemlo_trace_entry("gemlo_read_protected_blocks_generic");
    bool none = false;
    const int32_t checked = check_array(blocks, count, &none);
    if (checked != GEMLO_STATUS_SUCCESS || none) {
        return checked;
    }
    for (uint16_t i = 0; i < count; i++) {
        const int32_t status = hw->mac.type == GEMLO_MAC_GQAI
                                   ? gemlo_read_protected_block_gqai(hw, &blocks[i], image, image_words)
                                   : gemlo_read_protected_block_generic(hw, &blocks[i], image, image_words);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_protected_blocks_generic(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t count,
                                             uint16_t* image, uint32_t image_words) {
    gemlo_trace_entry("gemlo_write_protected_blocks_generic");
    bool none = false;
    const int32_t checked = check_array(blocks, count, &none);
    if (checked != GEMLO_STATUS_SUCCESS || none) {
        return checked;
    }
    for (uint16_t i = 0; i < count; i++) {
        const int32_t status = hw->mac.type == GEMLO_MAC_GQAI
                                   ? gemlo_write_protected_block_gqai(hw, &blocks[i], image, image_words)
                                   : gemlo_write_protected_block_generic(hw, &blocks[i], image, image_words);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_protected_blocks_gqn(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                       uint16_t* image, uint32_t image_words) {
    gemlo_trace_entry("gemlo_get_protected_blocks_gqn");
    return collect(hw, kGqnBlocks, blocks, count, mask, image, image_words);
}

int32_t gemlo_get_protected_blocks_gqs(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                       uint16_t* image, uint32_t image_words) {
    gemlo_trace_entry("gemlo_get_protected_blocks_gqs");
    return collect(hw, kGqsBlocks, blocks, count, mask, image, image_words);
}

int32_t gemlo_get_protected_blocks_gqai(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                        uint16_t* image, uint32_t image_words) {
    gemlo_trace_entry("gemlo_get_protected_blocks_gqai");
    return collect(hw, kGqaiBlocks, blocks, count, mask, image, image_words);
}
