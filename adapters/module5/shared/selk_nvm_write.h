// The NVM write side of the 40-gigabit shared code: the firmware's NVM erase, update,
// rearrangement, update-in-process, progress, minimal-revision and OEM post-update commands,
// shadow-RAM range writes, the completion event of an NVM update, and the renewal rule of the
// NVM semaphore.
#pragma once

#include <cstdint>

#include "selk_type.h"

constexpr uint16_t SELK_AQC_NVM_ERASE = 0x0702;
constexpr uint16_t SELK_AQC_NVM_UPDATE = 0x0703;
constexpr uint16_t SELK_AQC_NVM_UPDATE_IN_PROCESS = 0x0706;  // also the progress query
constexpr uint16_t SELK_AQC_NVM_UPDATE_MIN_SREV = 0x0707;
constexpr uint16_t SELK_AQC_OEM_POST_UPDATE = 0x0720;

// Byte 16 of the NVM commands.
constexpr uint8_t SELK_NVM_LAST_COMMAND = 0x01;
// On the NVM-by-admin MAC type the update's preservation selector goes into byte 16 too.
constexpr uint8_t SELK_NVM_PRESERVE_SELECTED = 0x06;  // selector 1
constexpr uint8_t SELK_NVM_PRESERVE_ALL = 0x02;       // selector 2
// Rearrangement directions (byte 16 of the update command).
constexpr uint8_t SELK_NVM_REARRANGE_TO_FLAT = 0x20;
constexpr uint8_t SELK_NVM_REARRANGE_TO_STRUCT = 0x40;
constexpr uint8_t SELK_NVM_REARRANGE_MASK = 0x60;
// The whole area in one erase.
constexpr uint16_t SELK_NVM_ERASE_WHOLE_MODULE = 0xFFFF;
// Firmware return code of the update-in-process start under lockdown, and of an OEM
// post-update that has nothing to run.
constexpr uint16_t SELK_FW_RC_LOCKDOWN = 10;
constexpr uint16_t SELK_FW_RC_OEM_NONE = 3;

// One update command carries at most one admin-queue buffer.
constexpr uint16_t SELK_NVM_UPDATE_MAX_BYTES = 4096;
// The NVM semaphore is renewed once less than this is left of its hold time (microseconds).
constexpr uint32_t SELK_NVM_SEMAPHORE_RENEW_US = 80000000;

// 0x0702: byte offset above 0xFFFFFF: -5.
selk_status selk_aq_erase_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t length,
                              bool last_command, selk_asq_cmd_details* details);
// 0x0703 with data: preservation selector 0 nothing, 1 the selected fields, 2 everything (only
// the NVM-by-admin MAC type carries it); byte offset above 0xFFFFFF, no data, no length or more
// than 4096 bytes: -5.
selk_status selk_aq_update_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t byte_length,
                               const void* data, bool last_command, uint8_t preservation,
                               selk_asq_cmd_details* details);
// 0x0703 without data: the flash rearrangement; a direction outside 0x60 is -5.
selk_status selk_aq_rearrange_nvm(selk_hw* hw, uint8_t structure, selk_asq_cmd_details* details);
// 0x0706 with byte 16 = 1 (an update flow starts) or 0 (it ends).
selk_status selk_aq_nvm_update_in_process(selk_hw* hw, bool starting, selk_asq_cmd_details* details);
// 0x0706 as a query: byte 16 of the answer is the rearrangement progress in percent.
selk_status selk_aq_nvm_progress(selk_hw* hw, uint8_t* progress, selk_asq_cmd_details* details);
// 0x0707: raises the minimal security revisions to the running modules'.
selk_status selk_aq_update_min_srev(selk_hw* hw, uint8_t a, uint8_t b, uint32_t value, selk_asq_cmd_details* details);
// 0x0720: an answer of 3 gives -60 (not implemented).
selk_status selk_aq_oem_post_update(selk_hw* hw, selk_asq_cmd_details* details);

// Shadow-RAM range writes (module pointer 0 for the shadow RAM); the caller holds the NVM
// resource for writing. Beyond the shadow RAM, above 2048 words or across a 4 KB sector: -1.
selk_status selk_write_nvm_aq(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words, const void* data,
                              bool last_command);
selk_status __selk_write_nvm_word(selk_hw* hw, uint32_t offset, const void* data);
selk_status __selk_write_nvm_buffer(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words,
                                    const void* data);

// The completion event of one NVM update chunk (event 0x0703), as read from its descriptor.
struct selk_nvm_update_event {
    uint8_t reset_indicator;  // 0 power-on reset needed, 1 PCIe reset, other none
    uint8_t module_pointer;
    uint16_t length;
    uint32_t offset;
};
void selk_parse_nvm_update_event(const selk_aq_desc* desc, selk_nvm_update_event* event);

// Records the expiry of a grant of the NVM resource from the hold time it reported (ms) and
// the device timer when it was granted (microseconds, 32-bit counter).
void selk_nvm_record_grant(selk_hw* hw, uint32_t timer_now, uint64_t hold_ms);
// True when less than SELK_NVM_SEMAPHORE_RENEW_US is left before the recorded expiry at device
// timer `timer_now` (also when it has passed); false when no grant was recorded.
bool selk_nvm_semaphore_needs_renewal(const selk_hw* hw, uint32_t timer_now);
