// NVM admin commands of the 100-gigabit shared code (the 0x07xx group and the two security
// commands beside it) and the flat NVM access built on them: reads cut at 4 KB borders,
// shadow-RAM word and buffer reads and writes, bank reads of the NVM, Option ROM and netlist
// modules, the NVM initialisation, the software shadow-RAM checksum, the PFA TLV search,
// the minimum security revisions and the register-access handler.
#pragma once

#include <cstdint>

#include "vexa_type.h"

// ---- Opcodes ------------------------------------------------------------------------------------
constexpr uint16_t VEXA_AQC_NVM_READ = 0x0701;
constexpr uint16_t VEXA_AQC_NVM_ERASE = 0x0702;
constexpr uint16_t VEXA_AQC_NVM_UPDATE = 0x0703;
constexpr uint16_t VEXA_AQC_NVM_CFG_READ = 0x0704;
constexpr uint16_t VEXA_AQC_NVM_CFG_WRITE = 0x0705;
constexpr uint16_t VEXA_AQC_NVM_CHECKSUM = 0x0706;
constexpr uint16_t VEXA_AQC_NVM_ACTIVATE = 0x0707;
constexpr uint16_t VEXA_AQC_NVM_SAVE_FACTORY = 0x0708;
constexpr uint16_t VEXA_AQC_NVM_UPDATE_EMPR = 0x0709;
constexpr uint16_t VEXA_AQC_NVM_PKG_DATA = 0x070A;
constexpr uint16_t VEXA_AQC_NVM_PASS_COMP_TBL = 0x070B;
constexpr uint16_t VEXA_AQC_NVM_SANITIZE = 0x070C;
constexpr uint16_t VEXA_AQC_GET_DISTRIBUTION_URL = 0xDD02;
constexpr uint16_t VEXA_AQC_PROGRAM_SPDM_CERT = 0xDD03;

// ---- Command parameters -----------------------------------------------------------------------
constexpr uint8_t VEXA_NVM_LAST_CMD = 0x01;
constexpr uint8_t VEXA_NVM_FLASH_ONLY = 0x80;       // read the flash itself, not the shadow RAM
constexpr uint8_t VEXA_NVM_MINSREV_WRITE = 0x40;    // command flags of the minimum-revision write
constexpr uint32_t VEXA_NVM_MAX_OFFSET = 0xFFFFFF;  // offsets are 24-bit
constexpr uint16_t VEXA_NVM_MODULE_FLAT = 0;
constexpr uint16_t VEXA_NVM_MODULE_MINSREV = 0x130;
constexpr uint32_t VEXA_NVM_SECTOR_BYTES = 4096;  // reads are cut at these borders
constexpr uint32_t VEXA_SR_SECTOR_WORDS = 2048;   // a shadow-RAM write stays inside one
constexpr uint16_t VEXA_SR_CHECKSUM_TARGET = 0xBABA;
constexpr uint8_t VEXA_CHECKSUM_VERIFY = 1;
constexpr uint8_t VEXA_CHECKSUM_RECALC = 2;

// Shadow-RAM words the shared code reads.
constexpr uint32_t VEXA_SR_CONTROL_WORD = 0x00;
constexpr uint32_t VEXA_SR_DEV_STARTER_WORD = 0x18;
constexpr uint32_t VEXA_SR_ETRACK_LO_WORD = 0x2D;
constexpr uint32_t VEXA_SR_ETRACK_HI_WORD = 0x2E;
constexpr uint32_t VEXA_SR_VPD_PTR_WORD = 0x2F;
constexpr uint32_t VEXA_SR_ALT_AUTOLOAD_PTR_WORD = 0x3E;
constexpr uint32_t VEXA_SR_CHECKSUM_WORD = 0x3F;
constexpr uint32_t VEXA_SR_PFA_PTR_WORD = 0x40;
constexpr uint32_t VEXA_SR_NVM_PTR_WORD = 0x42;
constexpr uint32_t VEXA_SR_OROM_PTR_WORD = 0x44;
constexpr uint32_t VEXA_SR_NETLIST_PTR_WORD = 0x46;
constexpr uint32_t VEXA_SR_POINTER_AREA_WORDS = 512;  // VPD and alternate auto-load areas

constexpr uint16_t VEXA_PFA_TLV_PBA = 0x16;
constexpr uint16_t VEXA_NETLIST_MODULE_ID = 0x011B;
constexpr uint32_t VEXA_NETLIST_MIN_WORDS = 48;
constexpr uint32_t VEXA_NETLIST_ID_BLOCK_BYTES = 96;
constexpr uint32_t VEXA_CIVD_BYTES = 74;
constexpr uint32_t VEXA_CIVD_STEP = 512;

// Search range of the flash-size probe (the largest flash the commands address).
constexpr uint32_t VEXA_FLASH_SIZE_LIMIT = 0x1000000;
constexpr uint32_t VEXA_NVM_LOCK_TIMEOUT_MS = 180000;
constexpr uint32_t VEXA_NVM_LOCK_TIMEOUT_SLOW_MS = 360000;  // platform type 4
// Firmware return code of a read past the end of the flash.
constexpr uint32_t VEXA_AQ_RC_ERANGE = 14;

// Bank selection of the bank reads.
constexpr uint32_t VEXA_ACTIVE_FLASH_BANK = 0;
constexpr uint32_t VEXA_INACTIVE_FLASH_BANK = 1;

// Minimum security revision area (module 0x130, 12 bytes).
constexpr uint32_t VEXA_MINSREV_AREA_BYTES = 12;
constexpr uint16_t VEXA_MINSREV_NVM_VALID = 0x1;
constexpr uint16_t VEXA_MINSREV_OROM_VALID = 0x2;
struct vexa_minsrev_info {
    uint16_t validity;  // VEXA_MINSREV_*_VALID
    uint32_t nvm;
    uint32_t orom;
};

// Register-access request (four 32-bit words).
constexpr uint32_t VEXA_NVM_ACCESS_READ = 11;
constexpr uint32_t VEXA_NVM_ACCESS_WRITE = 12;
struct vexa_nvm_access_request {
    uint32_t command;
    uint32_t config;  // bits 7:0 module, 11:8 flags, 15:12 zero, 31:16 PCI device id
    uint32_t offset;
    uint32_t data_size;
};

// ---- Command builders ------------------------------------------------------------------------
int vexa_aq_read_nvm(vexa_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                     bool read_shadow_ram);
int vexa_aq_erase_nvm(vexa_hw* hw, uint16_t module);
int vexa_aq_update_nvm(vexa_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                       uint8_t command_flags);
int vexa_aq_read_nvm_cfg(vexa_hw* hw, uint8_t command_flags, uint16_t field_id, void* data, uint16_t size,
                         uint16_t* element_count);
int vexa_aq_write_nvm_cfg(vexa_hw* hw, uint8_t command_flags, void* data, uint16_t size, uint16_t element_count);
int vexa_aq_nvm_verify_checksum(vexa_hw* hw);
int vexa_aq_nvm_recalc_checksum(vexa_hw* hw);
int vexa_aq_nvm_write_activate(vexa_hw* hw, uint16_t activation_flags, uint8_t* response_flags);
int vexa_nvm_save_factory_settings(vexa_hw* hw);
int vexa_aq_nvm_update_empr(vexa_hw* hw);
int vexa_nvm_set_pkg_data(vexa_hw* hw, bool last, void* data, uint16_t size);
int vexa_nvm_pass_component_tbl(vexa_hw* hw, void* data, uint16_t size, uint8_t transfer_flag,
                                uint8_t* component_response, uint8_t* response_code);
int vexa_aq_nvm_sanitize(vexa_hw* hw, uint8_t operation, uint8_t* status);
int vexa_get_distribution_point_url(vexa_hw* hw, uint8_t slot, void* data, uint16_t size, uint16_t* length);
int vexa_program_spdm_cert_slot(vexa_hw* hw, uint8_t slot, uint16_t first, uint16_t second, void* data, uint16_t size);

// ---- Access ---------------------------------------------------------------------------------
int vexa_acquire_nvm(vexa_hw* hw, uint16_t access);
void vexa_release_nvm(vexa_hw* hw);
// Reads `*length` bytes in pieces that end at 4 KB borders; `*length` becomes the bytes read.
int vexa_read_flat_nvm(vexa_hw* hw, uint32_t offset, uint32_t* length, void* data, bool read_shadow_ram);
int vexa_read_sr_word_aq(vexa_hw* hw, uint32_t word_offset, uint16_t* word);
// Reads `*words` shadow-RAM words; `*words` becomes the count read.
int vexa_read_sr_buf_aq(vexa_hw* hw, uint32_t word_offset, uint32_t* words, uint16_t* data);
int vexa_read_sr_word_locked(vexa_hw* hw, uint32_t word_offset, uint16_t* word);
int vexa_read_sr_buf_locked(vexa_hw* hw, uint32_t word_offset, uint32_t* words, uint16_t* data);
// `data` holds the words in the order the firmware takes them (little-endian bytes).
int vexa_write_sr_aq(vexa_hw* hw, uint32_t word_offset, uint32_t count, const void* data, bool last);
int __vexa_write_sr_word(vexa_hw* hw, uint32_t word_offset, uint16_t word);
int __vexa_write_sr_buf(vexa_hw* hw, uint32_t word_offset, uint32_t count, const uint16_t* words);

int vexa_read_flash_module(vexa_hw* hw, uint32_t bank, uint32_t module_ptr_word, uint32_t offset, void* data,
                           uint32_t length);
int vexa_read_nvm_header_length(vexa_hw* hw, uint32_t bank, uint32_t* words);
int vexa_read_nvm_module_word(vexa_hw* hw, uint32_t bank, uint32_t word_offset, uint16_t* word);
int vexa_read_nvm_bank_info(vexa_hw* hw, uint32_t bank, vexa_nvm_info* info);
int vexa_read_orom_bank_info(vexa_hw* hw, uint32_t bank, vexa_orom_info* info);
int vexa_read_netlist_bank_info(vexa_hw* hw, uint32_t bank, vexa_netlist_info* info);
int vexa_read_inactive_nvm_info(vexa_hw* hw, vexa_nvm_info* info);
int vexa_read_inactive_orom_info(vexa_hw* hw, vexa_orom_info* info);
int vexa_read_active_netlist_info(vexa_hw* hw, vexa_netlist_info* info);
int vexa_read_inactive_netlist_info(vexa_hw* hw, vexa_netlist_info* info);

// A locked shadow-RAM pointer word as a byte offset (bit 15: 4 KB units, else words).
int vexa_read_sr_pointer(vexa_hw* hw, uint32_t word_offset, uint32_t* bytes);
int vexa_find_pfa_tlv(vexa_hw* hw, uint16_t* word_offset, uint16_t* length, uint16_t tlv_type);
int vexa_read_pba_string(vexa_hw* hw, uint8_t* buffer, uint32_t size);

int vexa_discover_flash_size(vexa_hw* hw);
int vexa_init_nvm(vexa_hw* hw);

int vexa_calc_sr_checksum(vexa_hw* hw, uint16_t* checksum);
int vexa_update_sr_checksum(vexa_hw* hw);
int vexa_validate_sr_checksum(vexa_hw* hw, uint16_t* checksum);

int vexa_get_nvm_minsrevs(vexa_hw* hw, vexa_minsrev_info* minsrevs);
int vexa_update_nvm_minsrevs(vexa_hw* hw, const vexa_minsrev_info* minsrevs);
int vexa_nvm_sanitize(vexa_hw* hw);

int vexa_handle_nvm_access(vexa_hw* hw, const vexa_nvm_access_request* request, uint8_t* data);
int vexa_nvm_access_read(vexa_hw* hw, const vexa_nvm_access_request* request, uint8_t* data);
int vexa_nvm_access_write(vexa_hw* hw, const vexa_nvm_access_request* request, const uint8_t* data);
int vexa_nvm_access_features(const vexa_nvm_access_request* request, uint8_t* data);
int vexa_nvm_access_check_reg(const vexa_nvm_access_request* request);
