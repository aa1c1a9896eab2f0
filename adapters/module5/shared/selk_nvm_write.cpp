// The NVM update completion event and the NVM semaphore's expiry.
#include "selk_nvm_write.h"

namespace {
constexpr uint32_t SELK_US_PER_MS = 1000;
// A hold time beyond half the timer's range is kept at that half so that the signed distance
// of the renewal check stays meaningful.
constexpr uint64_t SELK_TIMER_HALF_RANGE = 0x7FFFFFFF;
}  // namespace

void selk_parse_nvm_update_event(const selk_aq_desc* desc, selk_nvm_update_event* event) {
    event->reset_indicator = selk_desc_get8(desc, 16);
    event->module_pointer = selk_desc_get8(desc, 17);
    event->length = selk_desc_get16(desc, 18);
    event->offset = selk_desc_get32(desc, 20);
}

void selk_nvm_record_grant(selk_hw* hw, uint32_t timer_now, uint64_t hold_ms) {
    const uint64_t hold_us = hold_ms * SELK_US_PER_MS;
    hw->nvm.semaphore_expiry =
        timer_now + (uint32_t)(hold_us < SELK_TIMER_HALF_RANGE ? hold_us : SELK_TIMER_HALF_RANGE);
    hw->nvm.semaphore_recorded = true;
}

bool selk_nvm_semaphore_needs_renewal(const selk_hw* hw, uint32_t timer_now) {
    if (!hw->nvm.semaphore_recorded) {
        return false;
    }
    // Signed distance: an expiry already passed is negative, not an hour away.
    const int64_t left = (int32_t)(hw->nvm.semaphore_expiry - timer_now);
    return left < (int64_t)SELK_NVM_SEMAPHORE_RENEW_US;
}
