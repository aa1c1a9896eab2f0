// Protected blocks of the 40-gigabit shadow RAM: the areas behind five fixed words that belong
// to the device and survive an image write. Each routine takes an optional shadow-RAM image
// (its words and length): with it, pointers and lengths come from the image and merges go into
// it; without it, from and to the device NVM.
#pragma once

#include <cstdint>

#include "selk_type.h"

// Kinds, which are also the module bits that select a block.
constexpr uint32_t SELK_PROTECTED_KIND_BOOT_CONFIG = 0x80;  // length in bytes at pointer + 1
constexpr uint32_t SELK_PROTECTED_KIND_SETTINGS = 0x40;     // length in words at the pointer
constexpr uint32_t SELK_PROTECTED_KIND_ALT = 0x1000;        // likewise

struct selk_protected_block {
    uint32_t word_offset;   // the block's word, or its pointer word
    uint32_t kind;          // SELK_PROTECTED_KIND_*
    bool is_pointer;        // the word holds the block's start
    uint16_t block_offset;  // added to the pointer value
    uint32_t size;          // in words; 0 until computed
    uint16_t mask;          // bits that come from the saved contents
    uint16_t* data;         // saved contents, `size` words, supplied by the caller
};

// The built-in table (five entries).
constexpr uint32_t SELK_PROTECTED_BLOCK_COUNT = 5;
extern const selk_protected_block selk_protected_blocks_table[SELK_PROTECTED_BLOCK_COUNT];

// The applicable blocks for `module_mask`: without `blocks` only the count; -55 when the
// caller's array is too small; -5 without `count`.
selk_status selk_get_protected_blocks(selk_hw* hw, selk_protected_block* blocks, uint32_t* count, uint32_t module_mask,
                                      const uint16_t* image, uint32_t image_words);
selk_status selk_get_protected_blocks_from_table(selk_hw* hw, const selk_protected_block* table, uint32_t table_count,
                                                 selk_protected_block* blocks, uint32_t* count, uint32_t module_mask,
                                                 const uint16_t* image, uint32_t image_words);
selk_status selk_get_protected_block_size(selk_hw* hw, selk_protected_block* block, const uint16_t* image,
                                          uint32_t image_words);
selk_status selk_read_protected_block(selk_hw* hw, selk_protected_block* block, const uint16_t* image,
                                      uint32_t image_words);
selk_status selk_read_protected_blocks(selk_hw* hw, selk_protected_block* blocks, uint32_t count, const uint16_t* image,
                                       uint32_t image_words);
// Merges the saved data under the mask: new = (current device word AND NOT mask) OR (mask AND
// saved), into the image or to the device.
selk_status selk_write_protected_block(selk_hw* hw, selk_protected_block* block, uint16_t* image, uint32_t image_words);
selk_status selk_write_protected_blocks(selk_hw* hw, selk_protected_block* blocks, uint32_t count, uint16_t* image,
                                        uint32_t image_words);
