// The generic EEPROM access of the 10-gigabit family: parameter detection, word access
// through the EEPROM read/write registers and by bit-banging the serial EEPROM, the software
// semaphore and the SW/FW sync bits, the checksum, the part number (PBA), the protected
// blocks an image write carries over, and the NVM version words.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// EEPROM word map.
constexpr uint16_t PARVOX_EEPROM_CHECKSUM = 0x3F;
constexpr uint16_t PARVOX_EEPROM_SUM = 0xBABA;
constexpr uint16_t PARVOX_EEPROM_POINTER_FIRST = 0x03;
constexpr uint16_t PARVOX_EEPROM_POINTER_LAST = 0x0E;
constexpr uint16_t PARVOX_PBA_BLOCK_POINTER = 0x15;  // 0xFAFA here: string form, 0x16 points at the block
constexpr uint16_t PARVOX_PBA_STRING_MARKER = 0xFAFA;
constexpr uint16_t PARVOX_OEM_PTR = 0x17;
constexpr uint16_t PARVOX_NVM_VERSION_WORD = 0x18;
constexpr uint16_t PARVOX_NVM_VERSION2_WORD = 0x19;
constexpr uint16_t PARVOX_OROM_PTR = 0x1B;
constexpr uint16_t PARVOX_THERMAL_PTR = 0x26;
constexpr uint16_t PARVOX_ALT_MAC_ADDR_PTR = 0x27;
constexpr uint16_t PARVOX_SAN_MAC_ADDR_PTR = 0x28;
constexpr uint16_t PARVOX_VERSION_WORD_29 = 0x29;
constexpr uint16_t PARVOX_VERSION_WORD_2A = 0x2A;
constexpr uint16_t PARVOX_DEVICE_CAPS = 0x2C;
constexpr uint16_t PARVOX_ETRACK_LOW = 0x2D;
constexpr uint16_t PARVOX_ETRACK_HIGH = 0x2E;
constexpr uint16_t PARVOX_ETRACK_SWAP_BIT = 0x8000;
constexpr uint16_t PARVOX_ISCSI_FCOE_BOOT = 0x33;
constexpr uint16_t PARVOX_PBA_IMAGE_MIN_WORDS = 23;
constexpr uint16_t PARVOX_PROTECTED_SIGNATURE = 0x4C56;  // first word of a valid kind-4096 block

// Serial EEPROM opcodes and limits.
constexpr uint8_t PARVOX_SPI_READ = 0x03;
constexpr uint8_t PARVOX_SPI_WRITE = 0x02;
constexpr uint8_t PARVOX_SPI_HIGH_ADDRESS_BIT = 0x08;  // ninth address bit of an 8-bit-address part
constexpr uint8_t PARVOX_SPI_WRITE_ENABLE = 0x06;
constexpr uint8_t PARVOX_SPI_READ_STATUS = 0x05;
constexpr uint8_t PARVOX_SPI_STATUS_BUSY = 0x01;
constexpr uint32_t PARVOX_SPI_OPCODE_BITS = 8;
constexpr uint32_t PARVOX_BIT_BANG_READ_PIECE = 256;  // words per bit-banged piece
constexpr uint32_t PARVOX_BIT_BANG_WRITE_PIECE = 256;
constexpr uint32_t PARVOX_EEPROM_PAGE_SIZE_MAX = 128;
constexpr uint32_t PARVOX_EEPROM_WRITE_WAIT_MS = 10;  // after each page
constexpr uint32_t PARVOX_EEPROM_SEMAPHORE_DELAY_MS = 10;

// Polling limits.
constexpr uint32_t PARVOX_EEPROM_DONE_POLLS = 100000;  // 5 us apart
constexpr uint32_t PARVOX_SEMAPHORE_POLLS = 2000;      // 50 us apart
constexpr uint32_t PARVOX_SWFW_SYNC_ROUNDS = 200;      // 5 ms apart
constexpr uint32_t PARVOX_EEPROM_GRANT_POLLS = 1000;   // 5 us apart
constexpr uint32_t PARVOX_SPI_READY_ATTEMPTS = 1000;   // 5 us apart

// ---- Parameters and register interface ---------------------------------------------------------------
int parvox_init_eeprom_params_generic(parvox_hw* hw);
int parvox_poll_eerd_eewr_done(parvox_hw* hw, uint32_t which);  // 0 read, 1 write
int parvox_read_eerd_buffer_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_read_eerd_generic(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_write_eewr_buffer_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_write_eewr_generic(parvox_hw* hw, uint16_t offset, uint16_t data);

// ---- Semaphores -----------------------------------------------------------------------------------------------
int parvox_get_eeprom_semaphore(parvox_hw* hw);
void parvox_release_eeprom_semaphore(parvox_hw* hw);
int parvox_acquire_swfw_sync(parvox_hw* hw, uint32_t mask);
void parvox_release_swfw_sync(parvox_hw* hw, uint32_t mask);

// ---- Serial EEPROM by bit-bang -----------------------------------------------------------------------------
int parvox_acquire_eeprom(parvox_hw* hw);
void parvox_release_eeprom(parvox_hw* hw);
int parvox_ready_eeprom(parvox_hw* hw);
void parvox_standby_eeprom(parvox_hw* hw);
void parvox_raise_eeprom_clk(parvox_hw* hw, uint32_t* eec);
void parvox_lower_eeprom_clk(parvox_hw* hw, uint32_t* eec);
void parvox_shift_out_eeprom_bits(parvox_hw* hw, uint16_t data, uint16_t count);
uint16_t parvox_shift_in_eeprom_bits(parvox_hw* hw, uint16_t count);
int parvox_read_eeprom_buffer_bit_bang(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_write_eeprom_buffer_bit_bang(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_read_eeprom_bit_bang_generic(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_read_eeprom_buffer_bit_bang_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_write_eeprom_generic(parvox_hw* hw, uint16_t offset, uint16_t data);
int parvox_write_eeprom_buffer_bit_bang_generic(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data);
int parvox_detect_eeprom_page_size_generic(parvox_hw* hw, uint16_t offset);

// ---- Checksum ---------------------------------------------------------------------------------------------------
int parvox_calc_eeprom_checksum_generic(parvox_hw* hw);  // 0..0xFFFF, or -1
int parvox_validate_eeprom_checksum_generic(parvox_hw* hw, uint16_t* checksum);
int parvox_update_eeprom_checksum_generic(parvox_hw* hw);

// ---- Part number ------------------------------------------------------------------------------------------------
int parvox_read_pba_string_generic(parvox_hw* hw, uint8_t* text, uint32_t size);
int parvox_read_pba_num_generic(parvox_hw* hw, uint32_t* pba_num);
int parvox_get_pba_block_size(parvox_hw* hw, const uint16_t* image, uint32_t image_words, uint16_t* size);

// ---- Protected blocks -------------------------------------------------------------------------------------------
int parvox_get_protected_block_size_generic(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                            uint32_t image_words);
int parvox_read_eeprom_protected_block_generic(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                               uint32_t image_words);
int parvox_read_protected_blocks_generic(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count,
                                         const uint16_t* image, uint32_t image_words);
int parvox_write_eeprom_protected_block_generic(parvox_hw* hw, parvox_protected_block* block, uint16_t* image,
                                                uint32_t image_words);
int parvox_write_protected_blocks_generic(parvox_hw* hw, parvox_protected_block* blocks, uint16_t count,
                                          uint16_t* image, uint32_t image_words);
int parvox_validate_protected_block(parvox_hw* hw, parvox_protected_block* block, const uint16_t* image,
                                    uint32_t image_words, bool* invalid);
int parvox_get_protected_blocks_from_table(parvox_hw* hw, const parvox_protected_block* table, uint16_t entries,
                                           parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                           const uint16_t* image, uint32_t image_words);

// ---- NVM version ------------------------------------------------------------------------------------------------
void parvox_get_nvm_version(parvox_hw* hw, parvox_nvm_version* version);
void parvox_get_oem_version(parvox_hw* hw, parvox_nvm_version* version);
void parvox_get_orom_version(parvox_hw* hw, parvox_nvm_version* version);
void parvox_get_etrack_id(parvox_hw* hw, parvox_nvm_version* version);
