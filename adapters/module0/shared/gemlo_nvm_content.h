// What the gigabit NVM holds beyond its transport: the checksum of the first 64 words, the
// part number (packed or as a string block) and the version words.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// The two part-number words and the block buffer of the raw part-number routines.
struct gemlo_pba_words_record {
    uint16_t word[2];
    uint16_t* pba_block;
};

struct gemlo_nvm_version_info {
    uint32_t etrack;
    uint16_t nvm_major;
    uint16_t nvm_minor;
    uint16_t nvm_build;
    uint8_t invm_major;
    uint8_t invm_minor;
    uint8_t invm_image_type;
    uint8_t option_rom_valid;
    uint16_t option_rom_major;
    uint16_t option_rom_build;
    uint16_t option_rom_patch;
};

int32_t gemlo_validate_nvm_checksum_generic(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_generic(gemlo_hw* hw);
int32_t gemlo_read_pba_string_generic(gemlo_hw* hw, uint8_t* pba, uint32_t pba_size);
int32_t gemlo_read_pba_length_generic(gemlo_hw* hw, uint32_t* pba_size);
int32_t gemlo_read_pba_num_generic(gemlo_hw* hw, uint32_t* pba_num);
int32_t gemlo_get_pba_block_size(gemlo_hw* hw, const uint16_t* image, uint32_t image_words, uint16_t* block_size);
int32_t gemlo_read_pba_words(gemlo_hw* hw, const uint16_t* image, uint32_t image_words, uint16_t max_block_size,
                             gemlo_pba_words_record* record);
int32_t gemlo_write_pba_words(gemlo_hw* hw, uint16_t* image, uint32_t image_words, gemlo_pba_words_record* record);
void gemlo_get_fw_version(gemlo_hw* hw, gemlo_nvm_version_info* info);
