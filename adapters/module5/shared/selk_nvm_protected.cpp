// Selecting, sizing, reading and merging the protected blocks of the shadow RAM.
#include "selk_nvm_protected.h"

#include "selk_nvm.h"
#include "selk_nvm_layout.h"
#include "selk_osdep.h"

const selk_protected_block selk_protected_blocks_table[SELK_PROTECTED_BLOCK_COUNT] = {
    {0x17, SELK_PROTECTED_KIND_BOOT_CONFIG, true, 0, 0, 0xFFFF, nullptr},
    {0x30, SELK_PROTECTED_KIND_SETTINGS, true, 0, 0, 0xFFFF, nullptr},
    {0x31, SELK_PROTECTED_KIND_SETTINGS, true, 0, 0, 0xFFFF, nullptr},
    {0x33, SELK_PROTECTED_KIND_SETTINGS, false, 0, 1, 0xFFFF, nullptr},
    {0x37, SELK_PROTECTED_KIND_ALT, true, 0, 0, 0xFFFF, nullptr},
};

namespace {

// A word from the image (which must hold it) or the device.
selk_status _selk_protected_word(selk_hw* hw, uint32_t offset, uint16_t* word, const uint16_t* image,
                                 uint32_t image_words) {
    if (image != nullptr) {
        if (offset >= image_words) {
            return SELK_ERR_PARAM;
        }
        *word = image[offset];
        return SELK_SUCCESS;
    }
    if (offset > 0xFFFF) {
        return SELK_ERR_PARAM;
    }
    return selk_read_nvm_word(hw, (uint16_t)offset, word);
}

bool _selk_buffers_present(const selk_protected_block* blocks, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i].data == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

selk_status selk_get_protected_blocks_from_table(selk_hw* hw, const selk_protected_block* table, uint32_t table_count,
                                                 selk_protected_block* blocks, uint32_t* count, uint32_t module_mask,
                                                 const uint16_t* image, uint32_t image_words) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    if (count == nullptr || (table == nullptr && table_count != 0)) {
        return SELK_ERR_PARAM;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < table_count; ++i) {
        const selk_protected_block& entry = table[i];
        if ((entry.kind & module_mask) == 0) {
            continue;
        }
        if (entry.is_pointer) {
            uint16_t pointer = 0;
            const selk_status status = selk_read_nvm_word(hw, (uint16_t)entry.word_offset, &pointer);
            if (status != SELK_SUCCESS) {
                return status;
            }
            if (pointer == 0xFFFF) {
                continue;
            }
        }
        if (blocks != nullptr) {
            if (n >= *count) {
                return SELK_ERR_BUF_TOO_SHORT;
            }
            blocks[n] = entry;
            const selk_status status = selk_get_protected_block_size(hw, &blocks[n], image, image_words);
            if (status != SELK_SUCCESS) {
                return status;
            }
        }
        ++n;
    }
    *count = n;
    return SELK_SUCCESS;
}

selk_status selk_get_protected_blocks(selk_hw* hw, selk_protected_block* blocks, uint32_t* count, uint32_t module_mask,
                                      const uint16_t* image, uint32_t image_words) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    return selk_get_protected_blocks_from_table(hw, selk_protected_blocks_table, SELK_PROTECTED_BLOCK_COUNT, blocks,
                                                count, module_mask, image, image_words);
}

selk_status selk_get_protected_block_size(selk_hw* hw, selk_protected_block* block, const uint16_t* image,
                                          uint32_t image_words) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    if (block == nullptr) {
        return SELK_ERR_PARAM;
    }
    if (block->size != 0 || !block->is_pointer) {
        return SELK_SUCCESS;
    }
    uint16_t pointer = 0;
    selk_status status = _selk_protected_word(hw, block->word_offset, &pointer, image, image_words);
    if (status != SELK_SUCCESS) {
        return status;
    }
    if (selk_nvm_pointer_absent(pointer)) {
        block->size = 0;
        return SELK_SUCCESS;
    }
    uint32_t length_at = pointer;
    if (block->kind == SELK_PROTECTED_KIND_BOOT_CONFIG) {
        length_at = (uint32_t)pointer + 1;
    } else if (block->kind != SELK_PROTECTED_KIND_SETTINGS && block->kind != SELK_PROTECTED_KIND_ALT) {
        return SELK_ERR_PARAM;
    }
    uint16_t length = 0;
    status = _selk_protected_word(hw, length_at, &length, image, image_words);
    if (status != SELK_SUCCESS) {
        return status;
    }
    block->size = block->kind == SELK_PROTECTED_KIND_BOOT_CONFIG ? length / 2u : (uint32_t)length + 1;
    return SELK_SUCCESS;
}

selk_status selk_read_protected_block(selk_hw* hw, selk_protected_block* block, const uint16_t* image,
                                      uint32_t image_words) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    if (block == nullptr || block->data == nullptr) {
        return SELK_ERR_PARAM;
    }
    uint32_t start = block->word_offset;
    if (block->is_pointer) {
        uint16_t pointer = 0;
        const selk_status status = _selk_protected_word(hw, block->word_offset, &pointer, image, image_words);
        if (status != SELK_SUCCESS) {
            return status;
        }
        start = (uint32_t)pointer + block->block_offset;
    }
    if (image != nullptr) {
        if ((uint64_t)start + block->size > image_words) {
            return SELK_ERR_PARAM;
        }
        for (uint32_t i = 0; i < block->size; ++i) {
            block->data[i] = image[start + i];
        }
        return SELK_SUCCESS;
    }
    if (start + block->size > 0x10000 || block->size > 0xFFFF) {
        return SELK_ERR_PARAM;
    }
    uint16_t words = (uint16_t)block->size;
    return words == 0 ? SELK_SUCCESS : selk_read_nvm_buffer(hw, (uint16_t)start, &words, block->data);
}

selk_status selk_read_protected_blocks(selk_hw* hw, selk_protected_block* blocks, uint32_t count, const uint16_t* image,
                                       uint32_t image_words) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    if (count == 0) {
        return SELK_SUCCESS;
    }
    if (blocks == nullptr || !_selk_buffers_present(blocks, count)) {
        return SELK_ERR_PARAM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const selk_status status = selk_read_protected_block(hw, &blocks[i], image, image_words);
        if (status != SELK_SUCCESS) {
            return status;
        }
    }
    return SELK_SUCCESS;
}

selk_status selk_write_protected_block(selk_hw* hw, selk_protected_block* block, uint16_t* image,
                                       uint32_t image_words) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    if (block == nullptr || block->data == nullptr) {
        return SELK_ERR_PARAM;
    }
    uint32_t start = block->word_offset;
    if (block->is_pointer) {
        uint16_t pointer = 0;
        const selk_status status = _selk_protected_word(hw, block->word_offset, &pointer, image, image_words);
        if (status != SELK_SUCCESS) {
            return status;
        }
        if (pointer == 0xFFFF) {
            selk_debug(hw, SELK_DEBUG_AQ, "%s: Error. Cannot merge record %d", __func__, (int)block->word_offset);
            return SELK_ERR_CONFIG;
        }
        start = (uint32_t)pointer + block->block_offset;
    }
    if (image != nullptr && (uint64_t)start + block->size > image_words) {
        return SELK_ERR_PARAM;
    }
    for (uint32_t i = 0; i < block->size; ++i) {
        const uint32_t at = start + i;
        if (at > 0xFFFF) {
            return SELK_ERR_PARAM;
        }
        uint16_t current = 0;
        selk_status status = selk_read_nvm_word(hw, (uint16_t)at, &current);
        if (status != SELK_SUCCESS) {
            return status;
        }
        const uint16_t merged = (uint16_t)((current & ~block->mask) | (block->mask & block->data[i]));
        if (image != nullptr) {
            image[at] = merged;
        } else {
            status = __selk_write_nvm_word(hw, at, &merged);
            if (status != SELK_SUCCESS) {
                return status;
            }
        }
    }
    return SELK_SUCCESS;
}

selk_status selk_write_protected_blocks(selk_hw* hw, selk_protected_block* blocks, uint32_t count, uint16_t* image,
                                        uint32_t image_words) {
    selk_debug(hw, SELK_DEBUG_AQ, "Entering %s\n", __func__);
    if (count == 0) {
        return SELK_SUCCESS;
    }
    if (blocks == nullptr || !_selk_buffers_present(blocks, count)) {
        return SELK_ERR_PARAM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const selk_status status = selk_write_protected_block(hw, &blocks[i], image, image_words);
        if (status != SELK_SUCCESS) {
            return status;
        }
    }
    return SELK_SUCCESS;
}
