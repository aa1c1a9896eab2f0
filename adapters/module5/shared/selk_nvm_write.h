// The NVM write side of the 40-gigabit shared code beside the NVM commands: the completion
// event of an NVM update chunk and the renewal rule of the NVM semaphore, whose expiry is
// recorded from the hold time of each grant.
#pragma once

#include <cstdint>

#include "selk_type.h"

// Rearrangement directions (byte 16 of the update command without data).
constexpr uint8_t SELK_NVM_REARRANGE_TO_FLAT = 0x20;
constexpr uint8_t SELK_NVM_REARRANGE_TO_STRUCT = 0x40;
// The whole area in one erase.
constexpr uint16_t SELK_NVM_ERASE_WHOLE_MODULE = 0xFFFF;
// Firmware return code of an update-in-process start under lockdown.
constexpr uint16_t SELK_FW_RC_LOCKDOWN = 10;
// One update command carries at most one admin-queue buffer.
constexpr uint32_t SELK_NVM_UPDATE_MAX_BYTES = 4096;
// The NVM semaphore is renewed once less than this is left of its hold time (microseconds).
constexpr uint32_t SELK_NVM_SEMAPHORE_RENEW_US = 80000000;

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
