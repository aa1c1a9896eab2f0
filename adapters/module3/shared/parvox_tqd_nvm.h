// The Tqd NVM operations: its flash behind a shadow RAM, the checksum rule that skips the two
// module pointers, the copy of the shadow RAM to the flash (the flash update) and the table of
// blocks an image write keeps from the device.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// EEPROM/flash control (register-map entry 0) bits of the flash update.
constexpr uint32_t PARVOX_EEC_FLASH_UPDATE = 0x00800000;       // bit 23: copy the shadow RAM to the flash
constexpr uint32_t PARVOX_EEC_SECTOR1_VALID = 0x02000000;      // bit 25: the second 4-KB bank is the valid one
constexpr uint32_t PARVOX_EEC_FLASH_UPDATE_DONE = 0x04000000;  // bit 26
constexpr uint32_t PARVOX_FLASH_UPDATE_POLLS = 20000;
constexpr uint32_t PARVOX_FLASH_UPDATE_POLL_MS = 5;
constexpr uint32_t PARVOX_FLASH_UPDATE_POLL_MS_SPECIAL = 150;
constexpr uint16_t PARVOX_EEPROM_CHECKSUM_WORD = 0x3F;
constexpr uint16_t PARVOX_EEPROM_CHECKSUM_BASE = 0xBABA;
constexpr uint32_t PARVOX_TQD_PROTECTED_BLOCKS = 20;

int parvox_calc_eeprom_checksum_Tqd(parvox_hw* hw);
int parvox_validate_eeprom_checksum_Tqd(parvox_hw* hw, uint16_t* checksum);
int parvox_update_eeprom_checksum_Tqd(parvox_hw* hw);
int parvox_get_protected_blocks_Tqd(parvox_hw* hw, parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                    const uint16_t* image, uint32_t image_words);
// 0 once the control register shows the update done, -1 after 20000 polls.
int parvox_poll_flash_update_done_Tqd(parvox_hw* hw);
int parvox_update_flash_Tqd(parvox_hw* hw);
