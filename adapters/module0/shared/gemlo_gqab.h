// gqab and gqac (MAC types 36 and 37): the gqm-class MACs whose NVM is a shadow RAM committed
// to a flash behind the MAC, or, without flash, the integrated OTP (iNVM) with a few mapped
// words; the hardware semaphore with its one forced clear, the chunked shadow-RAM access,
// the commit and the PLL workaround of the flash-less parts. gqag shares the shadow-RAM
// registers and the commit bits.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

// EEPROM control bits of the flash parts.
constexpr uint32_t GEMLO_EECD_FLASH_DETECTED_GQAB = 0x00080000;  // bit 19: a flash sits behind the MAC
constexpr uint32_t GEMLO_EECD_FLUPD_GQAB = 0x00800000;           // bit 23: start the commit to flash
constexpr uint32_t GEMLO_EECD_SEC1VAL_GQAB = 0x02000000;         // bit 25: the valid sector is sector 1
constexpr uint32_t GEMLO_EECD_FLUDONE_GQAB = 0x04000000;         // bit 26: commit done (clear while one runs)
constexpr uint32_t GEMLO_FLUDONE_ATTEMPTS_GQAB = 20000;          // 5 us apart: 0.1 s

// The shadow-RAM write register: bits 2-15 the word, 16-31 the data, bit 0 start, bit 1 done.
constexpr uint32_t GEMLO_SRWR = 0x12018;
constexpr uint32_t GEMLO_SRWR_ATTEMPTS = 100000;  // 5 us apart
// Reads and writes go in chunks of at most this many words, each under its own NVM lock.
constexpr uint16_t GEMLO_SR_CHUNK_WORDS = 512;

// The autoload override register and the wake-up control register of the PLL workaround.
constexpr uint32_t GEMLO_AUTOLOAD_OVERRIDE = 0x12024;
constexpr uint32_t GEMLO_WUC = 0x05800;

// iNVM words the flash-less parts map (all others read 0xFFFF).
constexpr uint16_t GEMLO_INVM_AUTOLOAD_WORD = 0x000A;
constexpr uint16_t GEMLO_INVM_AUTOLOAD_DEFAULT = 0x202F;

void gemlo_init_function_pointers_gqab(gemlo_hw* hw);
int32_t gemlo_init_nvm_params_gqab(gemlo_hw* hw);
bool gemlo_get_flash_presence_gqab(gemlo_hw* hw);
int32_t gemlo_acquire_nvm_gqab(gemlo_hw* hw);
void gemlo_release_nvm_gqab(gemlo_hw* hw);
int32_t gemlo_acquire_swfw_sync_gqab(gemlo_hw* hw, uint16_t mask);
void gemlo_release_swfw_sync_gqab(gemlo_hw* hw, uint16_t mask);
int32_t gemlo_get_hw_semaphore_gqab(gemlo_hw* hw);
int32_t gemlo_read_nvm_srrd_gqab(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_srwr_gqab(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_write_nvm_srwr(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int32_t gemlo_read_invm_word_gqab(gemlo_hw* hw, uint8_t address, uint16_t* data);
int32_t gemlo_read_invm_gqab(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
// The NVM `write` slot of the iNVM-only parts: the OTP takes no word from the NVM routines,
// and saying so keeps an update from reporting success with nothing written.
int32_t gemlo_write_nvm_invm_gqab(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
struct gemlo_nvm_version_info;
int32_t gemlo_read_invm_version(gemlo_hw* hw, gemlo_nvm_version_info* info);
// The checksum of the shadow-RAM parts (gqab, gqag): validated by EERD reads under the NVM lock;
// computed the same way and written through SRWR (the caller then commits it to the flash).
int32_t gemlo_validate_nvm_checksum_eerd(gemlo_hw* hw);
int32_t gemlo_write_nvm_checksum_srwr(gemlo_hw* hw, const char* name);
int32_t gemlo_validate_nvm_checksum_gqab(gemlo_hw* hw);
int32_t gemlo_update_nvm_checksum_gqab(gemlo_hw* hw);
int32_t gemlo_update_flash_gqab(gemlo_hw* hw);
int32_t gemlo_pool_flash_update_done_gqab(gemlo_hw* hw);
int32_t gemlo_valid_led_default_gqab(gemlo_hw* hw, uint16_t* data);
int32_t gemlo_get_cfg_done_gqab(gemlo_hw* hw);
int32_t gemlo_init_hw_gqab(gemlo_hw* hw);
int32_t gemlo_pll_workaround_gqab(gemlo_hw* hw);

// Shared with gqag: the hardware semaphore of these classes with `polls` tries per phase and
// the forced clear governed by `clear_once`; `stuck_lines` are the messages of a stuck SMBI.
int32_t gemlo_get_hw_semaphore_polled(gemlo_hw* hw, uint32_t polls, uint8_t* clear_once, const char* const* stuck_lines,
                                      uint32_t stuck_count, const char* caller);
// The chunked shadow-RAM read or write of gqab and gqag around `transfer`.
int32_t gemlo_chunked_nvm_access(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data,
                                 int32_t (*transfer)(gemlo_hw*, uint16_t, uint16_t, uint16_t*));
// The commit of the shadow RAM: wait for done, start, wait for done again.
int32_t gemlo_commit_shadow_ram(gemlo_hw* hw, int32_t (*wait_done)(gemlo_hw*), const char* caller);
