// NVM commands over the admin command interface (read, erase, update, configuration records,
// checksum, activation, package steps, sanitize, minimum security revisions) and the NVM
// resource; and the flash layout built on them: shadow-RAM access, flat and bank reads, the
// flash size, the active banks and the NVM and netlist information (`parvox_init_nvm`).
#pragma once

#include <cstdint>

#include "parvox_aci.h"

// Declares the command layer and, below it, the flash-layout layer, together with the constants
// they share. Functions that return int give PARVOX_SUCCESS or an error code and hand results back
// through pointers. For the raw read, erase and update commands the caller brackets the work with
// parvox_acquire_nvm and parvox_release_nvm, whereas the minimum-revision functions do that
// themselves. Mind the units: command offsets and lengths are in bytes, while the shadow-RAM
// positions named as words count 16-bit words.
constexpr uint32_t PARVOX_NVM_MAX_OFFSET = 0xFFFFFF;
constexpr uint32_t PARVOX_NVM_RESOURCE_HOLD_MS = 360000;
constexpr uint16_t PARVOX_NVM_MINSREV_MODULE = 0x130;
// Must equal the size of the record structure in the source file, which asserts it at compile
// time.
constexpr uint32_t PARVOX_NVM_MINSREV_SIZE = 12;
constexpr uint8_t PARVOX_NVM_LAST_CMD = 0x01;
// Shares the flags byte with PARVOX_NVM_LAST_CMD, so the two may be combined as 0x81.
constexpr uint8_t PARVOX_NVM_FLASH_ONLY = 0x80;
constexpr uint8_t PARVOX_NVM_MINSREV_WRITE_FLAGS = 0x40;
constexpr uint16_t PARVOX_NVM_CHECKSUM_CORRECT = 0xBABA;
// A 16-bit value for parvox_nvm_write_activate, which sends the high byte and the low byte in
// separate fields; it does not fit the 8-bit command flags of the update.
constexpr uint16_t PARVOX_NVM_ACTIVATE_SR = 0x0100;
constexpr uint8_t PARVOX_MINSREV_NVM_VALID = 0x1;
constexpr uint8_t PARVOX_MINSREV_OROM_VALID = 0x2;

// Each revision counts only when its own flag is set. The getter sets flags but does not clear
// them, so start from a zeroed structure; the update needs at least one flag set.
struct parvox_minsrev_info {
    uint32_t nvm;
    uint32_t orom;
    uint8_t nvm_valid : 1;
    uint8_t orom_valid : 1;
};

// Succeeds without taking anything when the NVM is blank. Call release after a success only.
int parvox_acquire_nvm(parvox_hw* hw, uint16_t access);
void parvox_release_nvm(parvox_hw* hw);

int parvox_aci_read_nvm(parvox_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                        bool read_shadow_ram);
// Looks up the module's length in the shadow RAM before erasing, so it sends two commands and can
// fail on either.
int parvox_aci_erase_nvm(parvox_hw* hw, uint16_t module);
int parvox_aci_update_nvm(parvox_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                          uint8_t command_flags);
int parvox_aci_read_nvm_cfg(parvox_hw* hw, uint8_t command_flags, uint16_t field_id, void* data, uint16_t size,
                            uint16_t* elements);
int parvox_aci_write_nvm_cfg(parvox_hw* hw, uint8_t command_flags, void* data, uint16_t size, uint16_t elements);
// Returns PARVOX_ERR_NVM_CHECKSUM when the command works but the checksum is wrong; other errors
// come from the command itself.
int parvox_nvm_validate_checksum(parvox_hw* hw);
int parvox_nvm_recalc_checksum(parvox_hw* hw);
int parvox_nvm_write_activate(parvox_hw* hw, uint16_t flags, uint8_t* response);
int parvox_nvm_save_factory_settings(parvox_hw* hw);
int parvox_aci_nvm_update_empr(parvox_hw* hw);
int parvox_nvm_set_pkg_data(parvox_hw* hw, bool del_pkg_data, void* data, uint16_t length);
int parvox_nvm_pass_component_tbl(parvox_hw* hw, void* data, uint16_t length, uint8_t transfer_flag,
                                  uint8_t* comp_response, uint8_t* comp_response_code);
int parvox_aci_nvm_sanitize(parvox_hw* hw, uint8_t command, uint8_t* status);
// Succeeds only if at least one sanitize step has started and each started step is done.
int parvox_nvm_check_sanitize_status(parvox_hw* hw);
int parvox_get_nvm_minsrevs(parvox_hw* hw, parvox_minsrev_info* minsrevs);
int parvox_update_nvm_minsrevs(parvox_hw* hw, const parvox_minsrev_info* minsrevs);

// ---- Flash layout and shadow RAM ----------------------------------------------------------------
constexpr uint32_t PARVOX_SR_SECTOR_WORDS = 2048;
// 2048 words of two bytes each; keep it in step with PARVOX_SR_SECTOR_WORDS.
constexpr uint32_t PARVOX_SR_SECTOR_BYTES = 4096;
constexpr uint32_t PARVOX_SR_BASE_WORDS = 512;
constexpr uint16_t PARVOX_SR_CONTROL_WORD = 0x00;
constexpr uint16_t PARVOX_SR_CHECKSUM_AREA_A = 0x2F;
constexpr uint16_t PARVOX_SR_CHECKSUM_AREA_B = 0x3E;
constexpr uint32_t PARVOX_SR_CHECKSUM_AREA_WORDS = 512;
constexpr uint16_t PARVOX_SR_CHECKSUM_WORD = 0x3F;
constexpr uint16_t PARVOX_SR_PFA_PTR = 0x40;
// Here and in the next two pairs the size word directly follows the pointer word: 0x42 and 0x43,
// 0x44 and 0x45, 0x46 and 0x47. parvox_aci_erase_nvm relies on that layout when it reads the word
// after a module's entry.
constexpr uint16_t PARVOX_SR_NVM_BANK_PTR = 0x42;
constexpr uint16_t PARVOX_SR_NVM_BANK_SIZE = 0x43;
constexpr uint16_t PARVOX_SR_OROM_BANK_PTR = 0x44;
constexpr uint16_t PARVOX_SR_OROM_BANK_SIZE = 0x45;
constexpr uint16_t PARVOX_SR_NETLIST_BANK_PTR = 0x46;
constexpr uint16_t PARVOX_SR_NETLIST_BANK_SIZE = 0x47;
constexpr uint16_t PARVOX_SR_CTRL_VALID_MASK = 0xC0;
// A value of the two-bit field under the mask 0xC0: bit 6 set and bit 7 clear. 0xC0 and 0x00 under
// the mask are different values.
constexpr uint16_t PARVOX_SR_CTRL_VALID = 0x40;
// This bit and the next two are separate, one for each of the NVM, netlist and OROM banks, so the
// three selections are independent.
constexpr uint16_t PARVOX_SR_CTRL_NVM_BANK2 = 0x20;
constexpr uint16_t PARVOX_SR_CTRL_NETLIST_BANK2 = 0x10;
constexpr uint16_t PARVOX_SR_CTRL_OROM_BANK2 = 0x08;
constexpr uint16_t PARVOX_SR_POINTER_4K = 0x8000;
// One past PARVOX_NVM_MAX_OFFSET, the highest offset a read command accepts.
constexpr uint32_t PARVOX_FLASH_SEARCH_LIMIT = 0x1000000;  // 16 MiB
constexpr uint16_t PARVOX_NVM_BANK_SR_DEV_STARTER = 0x18;
constexpr uint16_t PARVOX_NVM_BANK_SR_EETRACK_LO = 0x2D;
constexpr uint16_t PARVOX_NVM_BANK_SR_EETRACK_HI = 0x2E;
constexpr uint32_t PARVOX_NVM_BANK_SREV_LO = 40;
constexpr uint32_t PARVOX_NVM_BANK_SREV_HI = 42;
constexpr uint16_t PARVOX_NETLIST_MODULE_ID = 0x011B;
constexpr uint32_t PARVOX_NETLIST_MIN_LENGTH = 48;
constexpr uint32_t PARVOX_NETLIST_ID_BLOCK_SIZE = 96;
// Keeps the low ten bits, so a masked count is at most 1023.
constexpr uint32_t PARVOX_NETLIST_NODE_COUNT_MASK = 0x3FF;

// Bank selectors.
constexpr uint32_t PARVOX_ACTIVE_FLASH_BANK = 0;
constexpr uint32_t PARVOX_INACTIVE_FLASH_BANK = 1;

// The shadow-RAM size in words that register 0xB6100 gives.
uint32_t parvox_sr_size_in_words(parvox_hw* hw);
int parvox_check_sr_access_params(parvox_hw* hw, uint32_t offset, uint16_t words);
int parvox_read_flat_nvm(parvox_hw* hw, uint32_t offset, uint32_t* length, uint8_t* data, bool read_shadow_ram);
int parvox_read_sr_word_aci(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_read_sr_buf_aci(parvox_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data);
int parvox_write_sr_word_aci(parvox_hw* hw, uint32_t offset, const uint16_t* data);
int parvox_write_sr_buf_aci(parvox_hw* hw, uint32_t offset, uint16_t words, const uint16_t* data);
int parvox_read_sr_pointer(parvox_hw* hw, uint16_t word, uint32_t* pointer);
int parvox_read_flash_module(parvox_hw* hw, uint32_t bank, uint16_t module, uint32_t offset, uint8_t* data,
                             uint32_t length);
int parvox_read_nvm_bank_sr_word(parvox_hw* hw, uint32_t bank, uint32_t index, uint16_t* data);
int parvox_get_nvm_ver_info(parvox_hw* hw, uint32_t bank, parvox_nvm_info* info);
int parvox_get_nvm_ver_active(parvox_hw* hw, void* info);  // the MAC `get_nvm_version` slot
int parvox_get_nvm_ver_inactive(parvox_hw* hw, parvox_nvm_info* info);
int parvox_get_netlist_info(parvox_hw* hw, uint32_t bank, parvox_netlist_info* info);
int parvox_get_netlist_info_inactive(parvox_hw* hw, parvox_netlist_info* info);
int parvox_init_nvm(parvox_hw* hw);

// EEPROM operations of the generation.
int parvox_init_eeprom_params_Tqk(parvox_hw* hw);
int parvox_read_ee_aci_Tqk(parvox_hw* hw, uint16_t offset, uint16_t* data);
int parvox_read_ee_aci_buffer_Tqk(parvox_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int parvox_write_ee_aci_Tqk(parvox_hw* hw, uint16_t offset, uint16_t data);
int parvox_write_ee_aci_buffer_Tqk(parvox_hw* hw, uint16_t offset, uint16_t words, uint16_t* data);
int parvox_validate_eeprom_checksum_Tqk(parvox_hw* hw, uint16_t* checksum);
int parvox_update_eeprom_checksum_Tqk(parvox_hw* hw);
int parvox_calc_eeprom_checksum_Tqk(parvox_hw* hw);
