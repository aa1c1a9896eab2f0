// Protected NVM blocks: the per-generation tables of device settings that an image write
// carries over, the walker that collects and sizes the blocks present, and the readers and
// writers that save them from the device or an image and merge them back under a keep mask.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

constexpr uint32_t GEMLO_PROTECTED_OROM = 0x0080;          // length: word (pointer + 1) >> 1
constexpr uint32_t GEMLO_PROTECTED_VLAN = 0x1000;          // length: word (pointer + 1) >> 9; signed
constexpr uint32_t GEMLO_PROTECTED_GQAI_FLAGGED = 0x2000;  // pointer carries a flag in bit 15
constexpr uint16_t GEMLO_PROTECTED_VLAN_SIGNATURE = 0x4C56;
constexpr uint16_t GEMLO_PROTECTED_POINTER_UNSET = 0xFFFF;
// The gqai flagged block must end this many words before the end of an image.
constexpr uint32_t GEMLO_PROTECTED_GQAI_RESERVE = 128;

// Fills the slots 9, 11 and 12 (slot 10 is the generation's own).
void gemlo_init_nvm_ops_protected(gemlo_hw* hw);

int32_t gemlo_get_protected_block_size_generic(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                               uint32_t image_words);
int32_t gemlo_get_protected_blocks_from_table(gemlo_hw* hw, gemlo_protected_block* table, uint16_t rows,
                                              gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                              uint16_t* image, uint32_t image_words);
int32_t gemlo_validate_protected_block(gemlo_hw* hw, const gemlo_protected_block* block, uint16_t* image,
                                       uint32_t image_words, bool* skip);
int32_t gemlo_read_protected_block_generic(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                           uint32_t image_words);
int32_t gemlo_read_protected_blocks_generic(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t count,
                                            uint16_t* image, uint32_t image_words);
int32_t gemlo_write_protected_block_generic(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                            uint32_t image_words);
int32_t gemlo_write_protected_blocks_generic(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t count,
                                             uint16_t* image, uint32_t image_words);
int32_t gemlo_read_protected_block_gqai(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                        uint32_t image_words);
int32_t gemlo_write_protected_block_gqai(gemlo_hw* hw, gemlo_protected_block* block, uint16_t* image,
                                         uint32_t image_words);

int32_t gemlo_get_protected_blocks_gqn(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                       uint16_t* image, uint32_t image_words);
int32_t gemlo_get_protected_blocks_gqs(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                       uint16_t* image, uint32_t image_words);
int32_t gemlo_get_protected_blocks_gqai(gemlo_hw* hw, gemlo_protected_block* blocks, uint16_t* count, uint32_t mask,
                                        uint16_t* image, uint32_t image_words);
