// The NVM write commands of the 40-gigabit shared code, shadow-RAM range writes, the NVM
// update completion event and the NVM semaphore's expiry.
#include "selk_nvm_write.h"

#include <cstring>

#include "selk_adminq.h"
#include "selk_nvm.h"
#include "selk_osdep.h"

namespace {
constexpr uint32_t SELK_US_PER_MS = 1000;

// The shared range and sector checks of the shadow-RAM writes (the words are counted from
// `offset`, which is a word offset).
bool _selk_write_range_ok(selk_hw* hw, uint32_t offset, uint16_t words) {
    if ((uint64_t)offset + words > hw->nvm.sr_size) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: NVM write error: offset beyond Shadow RAM limit.\n", __func__);
        return false;
    }
    if (words > SELK_SR_SECTOR_WORDS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: NVM write fail error: cannot write more than 4KB in a single write.\n",
                   __func__);
        return false;
    }
    if (words == 0 || (offset + words - 1) / SELK_SR_SECTOR_WORDS != offset / SELK_SR_SECTOR_WORDS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: NVM write error: cannot spread over two sectors in a single write.\n",
                   __func__);
        return false;
    }
    return true;
}
}  // namespace

selk_status selk_aq_erase_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t length,
                              bool last_command, selk_asq_cmd_details* details) {
    if (byte_offset > SELK_NVM_MAX_BYTE_OFFSET) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_ERASE);
    selk_desc_put8(&desc, 16, last_command ? SELK_NVM_LAST_COMMAND : 0);
    selk_desc_put8(&desc, 17, module_pointer);
    selk_desc_put16(&desc, 18, length);
    selk_desc_put32(&desc, 20, byte_offset);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_update_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t byte_length,
                               const void* data, bool last_command, uint8_t preservation,
                               selk_asq_cmd_details* details) {
    if (data == nullptr || byte_length == 0 || byte_length > SELK_NVM_UPDATE_MAX_BYTES ||
        byte_offset > SELK_NVM_MAX_BYTE_OFFSET) {
        return SELK_ERR_PARAM;
    }
    // The send path copies its DMA buffer back into the caller's after completion: the data
    // goes through a copy of our own so that a caller's image is never written.
    uint8_t copy[SELK_NVM_UPDATE_MAX_BYTES];
    memcpy(copy, data, byte_length);
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_UPDATE);
    desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    if (byte_length > SELK_AQ_LARGE_BUF) {
        desc.flags |= SELK_AQ_FLAG_LB;
    }
    uint8_t control = last_command ? SELK_NVM_LAST_COMMAND : 0;
    if (hw->mac_type == SELK_MAC_PF_AQ_NVM) {
        if (preservation == 1) {
            control |= SELK_NVM_PRESERVE_SELECTED;
        } else if (preservation == 2) {
            control |= SELK_NVM_PRESERVE_ALL;
        }
    }
    selk_desc_put8(&desc, 16, control);
    selk_desc_put8(&desc, 17, module_pointer);
    selk_desc_put16(&desc, 18, byte_length);
    selk_desc_put32(&desc, 20, byte_offset);
    return selk_osdep_send_aq_cmd(hw, &desc, copy, byte_length, details);
}

selk_status selk_aq_rearrange_nvm(selk_hw* hw, uint8_t structure, selk_asq_cmd_details* details) {
    const uint8_t direction = structure & SELK_NVM_REARRANGE_MASK;
    if (direction == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_UPDATE);
    selk_desc_put8(&desc, 16, direction);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_nvm_update_in_process(selk_hw* hw, bool starting, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_UPDATE_IN_PROCESS);
    selk_desc_put8(&desc, 16, starting ? 1 : 0);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_nvm_progress(selk_hw* hw, uint8_t* progress, selk_asq_cmd_details* details) {
    if (progress == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_UPDATE_IN_PROCESS);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS) {
        *progress = selk_desc_get8(&desc, 16);
    }
    return status;
}

selk_status selk_aq_update_min_srev(selk_hw* hw, uint8_t a, uint8_t b, uint32_t value, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_UPDATE_MIN_SREV);
    selk_desc_put8(&desc, 16, a);
    selk_desc_put8(&desc, 17, b);
    selk_desc_put32(&desc, 20, value);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_oem_post_update(selk_hw* hw, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_OEM_POST_UPDATE);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status != SELK_SUCCESS && (desc.retval & 0xFF) == SELK_FW_RC_OEM_NONE) {
        return SELK_ERR_NOT_IMPLEMENTED;
    }
    return status;
}

selk_status selk_write_nvm_aq(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words, const void* data,
                              bool last_command) {
    if (!_selk_write_range_ok(hw, offset, words)) {
        return SELK_ERR_NVM;
    }
    return selk_aq_update_nvm(hw, module_pointer, offset * 2, (uint16_t)(words * 2), data, last_command, 0, nullptr);
}

selk_status __selk_write_nvm_word(selk_hw* hw, uint32_t offset, const void* data) {
    return selk_write_nvm_aq(hw, 0, offset, 1, data, false);
}

selk_status __selk_write_nvm_buffer(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words,
                                    const void* data) {
    return selk_write_nvm_aq(hw, module_pointer, offset, words, data, false);
}

void selk_parse_nvm_update_event(const selk_aq_desc* desc, selk_nvm_update_event* event) {
    event->reset_indicator = selk_desc_get8(desc, 16);
    event->module_pointer = selk_desc_get8(desc, 17);
    event->length = selk_desc_get16(desc, 18);
    event->offset = selk_desc_get32(desc, 20);
}

void selk_nvm_record_grant(selk_hw* hw, uint32_t timer_now, uint64_t hold_ms) {
    // The timer counts microseconds in 32 bits; a hold time beyond half its range is kept at
    // that half so that the signed distance below stays meaningful.
    const uint64_t limit = 0x7FFFFFFFu;
    const uint64_t hold_us = hold_ms * SELK_US_PER_MS;
    hw->nvm.semaphore_expiry = timer_now + (uint32_t)(hold_us < limit ? hold_us : limit);
    hw->nvm.semaphore_recorded = true;
}

bool selk_nvm_semaphore_needs_renewal(const selk_hw* hw, uint32_t timer_now) {
    if (!hw->nvm.semaphore_recorded) {
        return false;
    }
    // Signed distance: an expiry already passed is negative, not four thousand seconds away.
    const int64_t left = (int32_t)(hw->nvm.semaphore_expiry - timer_now);
    return left < (int64_t)SELK_NVM_SEMAPHORE_RENEW_US;
}
