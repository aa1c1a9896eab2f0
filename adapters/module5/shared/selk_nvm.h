// NVM access of the 40-gigabit adapter: NVM set-up, the firmware's NVM resource, shadow-RAM
// word reads on both paths (the SRCTL registers and admin command 0x0701), the part-number
// string and the NVM admin commands used by bring-up.
#pragma once

#include <cstdint>

#include "selk_type.h"

// Shadow RAM words read here.
constexpr uint16_t SELK_SR_PBA_FLAGS = 0x15;  // 0xFAFA when the part-number block is present
constexpr uint16_t SELK_SR_PBA_BLOCK_PTR = 0x16;
constexpr uint16_t SELK_SR_BOOT_CONFIG_PTR = 0x17;
constexpr uint16_t SELK_SR_NVM_VERSION = 0x18;
constexpr uint16_t SELK_SR_ETRACK_LO = 0x2D;
constexpr uint16_t SELK_SR_ETRACK_HI = 0x2E;
constexpr uint16_t SELK_SR_OEM_VERSION_HI = 0x83;  // from the boot-configuration pointer
constexpr uint16_t SELK_SR_OEM_VERSION_LO = 0x84;
constexpr uint16_t SELK_PBA_FLAG_PRESENT = 0xFAFA;
constexpr uint32_t SELK_SR_SECTOR_WORDS = 2048;  // 4 KB: no admin read crosses or exceeds it

// The NVM resource.
constexpr uint16_t SELK_NVM_RESOURCE_ID = 1;
constexpr uint32_t SELK_NVM_RESOURCE_NUMBER = 0;
constexpr uint16_t SELK_RESOURCE_READ = 1;
constexpr uint16_t SELK_RESOURCE_WRITE = 2;
constexpr uint32_t SELK_NVM_ACQUIRE_STEP_MS = 10;
constexpr uint64_t SELK_NVM_ACQUIRE_LIMIT_US = 18000000;  // 18 s

// SRCTL polls.
constexpr uint32_t SELK_SRCTL_POLLS = 100000;
constexpr uint32_t SELK_SRCTL_POLL_US = 5;

constexpr uint16_t SELK_AQC_NVM_READ = 0x0701;
constexpr uint32_t SELK_NVM_MAX_BYTE_OFFSET = 0xFFFFFF;

selk_status selk_init_nvm(selk_hw* hw);

// 0x0008: timeout_out (optional) receives the hold time granted, or the owner's remaining
// time when the firmware answers 12 (busy, -63); an answer of 10 gives -67.
selk_status selk_aq_request_resource(selk_hw* hw, uint16_t resource, uint16_t access, uint32_t number,
                                     uint64_t* timeout_out, selk_asq_cmd_details* details);
selk_status selk_aq_release_resource(selk_hw* hw, uint16_t resource, uint32_t number, selk_asq_cmd_details* details);
selk_status selk_acquire_nvm(selk_hw* hw, uint16_t access);
void selk_release_nvm(selk_hw* hw);

// One word by the SRCTL registers, by admin command, or by the path capability bit 0 selects
// (no resource taken).
selk_status selk_read_nvm_word_srctl(selk_hw* hw, uint16_t offset, uint16_t* word);
selk_status selk_read_nvm_word_aq(selk_hw* hw, uint16_t offset, uint16_t* word);
selk_status __selk_read_nvm_word(selk_hw* hw, uint16_t offset, uint16_t* word);
selk_status selk_read_nvm_word(selk_hw* hw, uint16_t offset, uint16_t* word);
// One admin read with range and sector checks (-1).
selk_status selk_read_nvm_aq(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words, void* data,
                             bool last_command);
// 0x0701: byte offset above 0xFFFFFF: -5.
selk_status selk_aq_read_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t byte_length,
                             void* data, bool last_command, selk_asq_cmd_details* details);

// The part-number string, zero-terminated. A block length word of 0 is refused (-5): it would
// put the terminator before the buffer.
selk_status selk_read_pba_string(selk_hw* hw, uint8_t* text, uint32_t size);
