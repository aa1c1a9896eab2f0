// NVM set-up, the firmware's NVM resource, shadow-RAM word and buffer reads on both paths,
// range writes, the software checksum, the part-number string and the NVM admin commands.
#include "selk_nvm.h"

#include <cstring>

#include "selk_adminq.h"
#include "selk_commands.h"
#include "selk_nvm_layout.h"
#include "selk_nvm_write.h"
#include "selk_osdep.h"
#include "selk_registers.h"

namespace {
constexpr uint32_t SELK_SR_BASE_WORDS = 512;
constexpr uint32_t SELK_SR_SIZE_SHIFT = 5;
constexpr uint32_t SELK_TIMER_WRAP = 0xFFFFFFFF;
constexpr uint32_t SELK_RELEASE_RETRY_MS = 1;

// Polls GLNVM_SRCTL until its done bit is set.
selk_status _selk_poll_sr_srctl_done_bit(selk_hw* hw) {
    for (uint32_t i = 0; i < SELK_SRCTL_POLLS; ++i) {
        if (selk_rd32(hw, GLNVM_SRCTL) & SELK_SRCTL_DONE) {
            return SELK_SUCCESS;
        }
        selk_usec_delay(SELK_SRCTL_POLL_US);
    }
    selk_debug(hw, SELK_DEBUG_AQ, "Done bit in GLNVM_SRCTL not set");
    return SELK_ERR_TIMEOUT;
}
}  // namespace

selk_status selk_init_nvm(selk_hw* hw) {
    const uint32_t n = (selk_rd32(hw, SELK_REG_NVM_SIZE) & 0xFF) >> SELK_SR_SIZE_SHIFT;
    hw->nvm.sr_size = SELK_SR_BASE_WORDS << n;
    if (selk_rd32(hw, SELK_REG_FLASH_CTL) & SELK_FLASH_NORMAL_MODE) {
        hw->nvm.blank_nvm_mode = false;
        return SELK_SUCCESS;
    }
    hw->nvm.blank_nvm_mode = true;
    selk_debug(hw, SELK_DEBUG_AQ, "NVM init error: unsupported blank mode.\n");
    return SELK_ERR_NVM_BLANK_MODE;
}

// ---- The NVM resource --------------------------------------------------------------------------
selk_status selk_aq_request_resource(selk_hw* hw, uint16_t resource, uint16_t access, uint32_t number,
                                     uint64_t* timeout_out, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_REQUEST_RESOURCE);
    selk_desc_put16(&desc, 16, resource);
    selk_desc_put16(&desc, 18, access);
    selk_desc_put32(&desc, 24, number);
    selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    const uint16_t code = desc.retval & 0xFF;
    // The hold time granted, or the owner's remaining time while it is busy.
    if (timeout_out != nullptr && (status == SELK_SUCCESS || code == SELK_FW_RC_BUSY)) {
        *timeout_out = selk_desc_get32(&desc, 20);
    }
    if (status != SELK_SUCCESS && code == SELK_FW_RC_REFUSED) {
        status = SELK_ERR_ACCESS_REFUSED;
    }
    return status;
}

selk_status selk_aq_release_resource(selk_hw* hw, uint16_t resource, uint32_t number, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_RELEASE_RESOURCE);
    selk_desc_put16(&desc, 16, resource);
    selk_desc_put32(&desc, 24, number);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

namespace {

// After a first request that was not granted: the owner's remaining time is waited out, a
// request every 10 ms, until `limit_us` of device time has passed since `previous` or an
// answer carries no remaining time.
selk_status _selk_wait_for_nvm(selk_hw* hw, uint16_t access, uint64_t limit_us, uint32_t previous, uint64_t time_left,
                               selk_status status) {
    selk_debug(hw, SELK_DEBUG_AQ, "NVM acquire type %d failed time_left=%llu ret=%d aq_err=%d\n", (int)access,
               (unsigned long long)time_left, status, (int)hw->aq.asq_last_status);
    if (time_left == 0) {
        return status;
    }
    uint64_t elapsed = 0;
    while (elapsed < limit_us && time_left != 0) {
        selk_msec_delay(SELK_NVM_ACQUIRE_STEP_MS);
        const uint32_t now = selk_rd32(hw, SELK_REG_DEVICE_TIMER);
        // The device timer is a 32-bit counter: a reading below the previous one has wrapped.
        elapsed += now >= previous ? (uint64_t)(now - previous) : (uint64_t)(SELK_TIMER_WRAP - previous) + now;
        previous = now;
        time_left = 0;
        status =
            selk_aq_request_resource(hw, SELK_NVM_RESOURCE_ID, access, SELK_NVM_RESOURCE_NUMBER, &time_left, nullptr);
        if (status == SELK_SUCCESS) {
            selk_nvm_record_grant(hw, now, time_left);
            return SELK_SUCCESS;
        }
    }
    selk_debug(hw, SELK_DEBUG_AQ, "NVM acquire timed out, wait %llu ms before trying again. status=%d aq_err=%d\n",
               (unsigned long long)time_left, status, (int)hw->aq.asq_last_status);
    return status;
}

// The first request and the device time it was answered at.
selk_status _selk_request_nvm(selk_hw* hw, uint16_t access, uint64_t* time_left, uint32_t* answered) {
    *time_left = 0;
    const selk_status status =
        selk_aq_request_resource(hw, SELK_NVM_RESOURCE_ID, access, SELK_NVM_RESOURCE_NUMBER, time_left, nullptr);
    *answered = selk_rd32(hw, SELK_REG_DEVICE_TIMER);
    return status;
}

}  // namespace

selk_status selk_acquire_nvm(selk_hw* hw, uint16_t access) {
    if (hw->nvm.blank_nvm_mode) {
        return SELK_SUCCESS;
    }
    uint64_t time_left = 0;
    uint32_t previous = 0;
    selk_status status = _selk_request_nvm(hw, access, &time_left, &previous);
    if (status == SELK_ERR_ACCESS_REFUSED) {
        // Typically this function still holds it: give it back and ask once more.
        selk_release_nvm(hw);
        selk_msec_delay(SELK_NVM_ACQUIRE_STEP_MS);
        time_left = 0;
        status =
            selk_aq_request_resource(hw, SELK_NVM_RESOURCE_ID, access, SELK_NVM_RESOURCE_NUMBER, &time_left, nullptr);
    }
    if (status == SELK_SUCCESS) {
        selk_nvm_record_grant(hw, previous, time_left);
        return SELK_SUCCESS;
    }
    return _selk_wait_for_nvm(hw, access, SELK_NVM_ACQUIRE_LIMIT_US, previous, time_left, status);
}

selk_status selk_acquire_nvm_ex(selk_hw* hw, uint16_t access, uint32_t wait_ms) {
    if (hw->nvm.blank_nvm_mode) {
        return SELK_SUCCESS;
    }
    uint64_t time_left = 0;
    uint32_t previous = 0;
    const selk_status status = _selk_request_nvm(hw, access, &time_left, &previous);
    if (status == SELK_SUCCESS) {
        selk_nvm_record_grant(hw, previous, time_left);
        return SELK_SUCCESS;
    }
    return _selk_wait_for_nvm(hw, access, (uint64_t)wait_ms * 1000, previous, time_left, status);
}

void selk_release_nvm(selk_hw* hw) {
    if (hw->nvm.blank_nvm_mode) {
        return;
    }
    selk_status status = selk_aq_release_resource(hw, SELK_NVM_RESOURCE_ID, SELK_NVM_RESOURCE_NUMBER, nullptr);
    for (uint32_t i = 0; status == SELK_ERR_AQ_TIMEOUT && i < hw->aq.asq_timeout_us; ++i) {
        selk_msec_delay(SELK_RELEASE_RETRY_MS);
        status = selk_aq_release_resource(hw, SELK_NVM_RESOURCE_ID, SELK_NVM_RESOURCE_NUMBER, nullptr);
    }
}

// ---- Word reads ------------------------------------------------------------------------------------
selk_status selk_read_nvm_word_srctl(selk_hw* hw, uint16_t offset, uint16_t* word) {
    if (word == nullptr) {
        return SELK_ERR_PARAM;
    }
    if (offset >= hw->nvm.sr_size) {
        selk_debug(hw, SELK_DEBUG_AQ, "NVM read error: Offset %d beyond Shadow RAM limit %d\n", (int)offset,
                   (int)hw->nvm.sr_size);
        return SELK_ERR_PARAM;
    }
    selk_status status = _selk_poll_sr_srctl_done_bit(hw);
    if (status == SELK_SUCCESS) {
        selk_wr32(hw, GLNVM_SRCTL, ((uint32_t)offset << SELK_SRCTL_ADDR_SHIFT) | SELK_SRCTL_START);
        status = _selk_poll_sr_srctl_done_bit(hw);
    }
    if (status != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_AQ, "NVM read error: Couldn't access Shadow RAM address: 0x%x\n", (unsigned)offset);
        return SELK_ERR_TIMEOUT;
    }
    *word = (uint16_t)(selk_rd32(hw, SELK_REG_SR_DATA) >> 16);
    return SELK_SUCCESS;
}

selk_status selk_aq_read_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t byte_length,
                             void* data, bool last_command, selk_asq_cmd_details* details) {
    if (data == nullptr || byte_length == 0 || byte_offset > SELK_NVM_MAX_BYTE_OFFSET) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_READ);
    desc.flags |= SELK_AQ_FLAG_BUF;
    if (byte_length > SELK_AQ_LARGE_BUF) {
        desc.flags |= SELK_AQ_FLAG_LB;
    }
    selk_desc_put8(&desc, 16, last_command ? 1 : 0);
    selk_desc_put8(&desc, 17, module_pointer);
    selk_desc_put16(&desc, 18, byte_length);
    selk_desc_put32(&desc, 20, byte_offset);
    return selk_osdep_send_aq_cmd(hw, &desc, data, byte_length, details);
}

selk_status selk_read_nvm_aq(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words, void* data,
                             bool last_command) {
    if ((uint64_t)offset + words > hw->nvm.sr_size) {
        selk_debug(hw, SELK_DEBUG_AQ, "NVM read error: offset %d beyond Shadow RAM limit %d\n", (int)(offset + words),
                   (int)hw->nvm.sr_size);
        return SELK_ERR_NVM;
    }
    if (words > SELK_SR_SECTOR_WORDS) {
        selk_debug(hw, SELK_DEBUG_AQ, "NVM read fail error: tried to read %d words, limit is %d.\n", (int)words,
                   (int)SELK_SR_SECTOR_WORDS);
        return SELK_ERR_NVM;
    }
    if (words == 0 || ((offset + words - 1) / SELK_SR_SECTOR_WORDS) != (offset / SELK_SR_SECTOR_WORDS)) {
        selk_debug(hw, SELK_DEBUG_AQ,
                   "NVM read error: cannot spread over two sectors in a single read offset=%d words=%d\n", (int)offset,
                   (int)words);
        return SELK_ERR_NVM;
    }
    return selk_aq_read_nvm(hw, module_pointer, offset * 2, (uint16_t)(words * 2), data, last_command, nullptr);
}

selk_status selk_read_nvm_word_aq(selk_hw* hw, uint16_t offset, uint16_t* word) {
    if (word == nullptr) {
        return SELK_ERR_PARAM;
    }
    uint8_t bytes[2] = {};
    const selk_status status = selk_read_nvm_aq(hw, 0, offset, 1, bytes, true);
    if (status == SELK_SUCCESS) {
        *word = selk_le16(bytes);
    }
    return status;
}

selk_status __selk_read_nvm_word(selk_hw* hw, uint16_t offset, uint16_t* word) {
    if (hw->flags & SELK_HW_FLAG_NVM_BY_AQ) {
        return selk_read_nvm_word_aq(hw, offset, word);
    }
    return selk_read_nvm_word_srctl(hw, offset, word);
}

selk_status selk_read_nvm_word(selk_hw* hw, uint16_t offset, uint16_t* word) {
    return __selk_read_nvm_word(hw, offset, word);
}

selk_status selk_read_nvm_word_nolock(selk_hw* hw, uint16_t offset, uint16_t* word) {
    return __selk_read_nvm_word(hw, offset, word);
}

// ---- Buffer reads -------------------------------------------------------------------------------------
selk_status selk_read_nvm_buffer_srctl(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data) {
    if (words == nullptr || data == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_status status = SELK_SUCCESS;
    uint16_t i = 0;
    for (; i < *words; ++i) {
        status = selk_read_nvm_word_srctl(hw, (uint16_t)(offset + i), &data[i]);
        if (status != SELK_SUCCESS) {
            break;
        }
    }
    *words = i;
    return status;
}

selk_status selk_read_nvm_buffer_aq(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data) {
    if (words == nullptr || data == nullptr) {
        return SELK_ERR_PARAM;
    }
    const uint32_t total = *words;
    uint32_t done = 0;
    selk_status status = SELK_SUCCESS;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(data);
    while (done < total) {
        const uint32_t at = (uint32_t)offset + done;
        uint32_t chunk = SELK_SR_SECTOR_WORDS - at % SELK_SR_SECTOR_WORDS;
        if (chunk > total - done) {
            chunk = total - done;
        }
        const bool last = done + chunk == total;
        status = selk_read_nvm_aq(hw, 0, at, (uint16_t)chunk, bytes + done * 2, last);
        if (status != SELK_SUCCESS) {
            break;
        }
        done += chunk;
    }
    // The words arrive in the flash's little-endian order.
    for (uint32_t i = 0; i < done; ++i) {
        data[i] = selk_le16(bytes + i * 2);
    }
    *words = (uint16_t)done;
    return status;
}

selk_status __selk_read_nvm_buffer(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data) {
    if (hw->flags & SELK_HW_FLAG_NVM_BY_AQ) {
        return selk_read_nvm_buffer_aq(hw, offset, words, data);
    }
    return selk_read_nvm_buffer_srctl(hw, offset, words, data);
}

selk_status selk_read_nvm_buffer(selk_hw* hw, uint16_t offset, uint16_t* words, uint16_t* data) {
    if ((hw->flags & SELK_HW_FLAG_NVM_BY_AQ) == 0) {
        return selk_read_nvm_buffer_srctl(hw, offset, words, data);
    }
    selk_status status = selk_acquire_nvm(hw, SELK_RESOURCE_READ);
    if (status != SELK_SUCCESS) {
        return status;
    }
    status = selk_read_nvm_buffer_aq(hw, offset, words, data);
    selk_release_nvm(hw);
    return status;
}

// ---- Range writes ---------------------------------------------------------------------------------------
selk_status selk_write_nvm_aq(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words, const void* data,
                              bool last_command) {
    if ((uint64_t)offset + words > hw->nvm.sr_size) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: NVM write error: offset beyond Shadow RAM limit.\n", __func__);
        return SELK_ERR_NVM;
    }
    if (words > SELK_SR_SECTOR_WORDS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: NVM write fail error: cannot write more than 4KB in a single write.\n",
                   __func__);
        return SELK_ERR_NVM;
    }
    if (words == 0 || ((offset + words - 1) / SELK_SR_SECTOR_WORDS) != (offset / SELK_SR_SECTOR_WORDS)) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: NVM write error: cannot spread over two sectors in a single write.\n",
                   __func__);
        return SELK_ERR_NVM;
    }
    return selk_aq_update_nvm(hw, module_pointer, offset * 2, (uint16_t)(words * 2), data, last_command, 0, nullptr);
}

selk_status __selk_write_nvm_word(selk_hw* hw, uint32_t offset, const uint16_t* data) {
    if (data == nullptr) {
        return SELK_ERR_PARAM;
    }
    uint8_t bytes[2] = {(uint8_t)*data, (uint8_t)(*data >> 8)};
    return selk_write_nvm_aq(hw, 0, offset, 1, bytes, false);
}

selk_status __selk_write_nvm_buffer(selk_hw* hw, uint8_t module_pointer, uint32_t offset, uint16_t words,
                                    const uint16_t* data) {
    if (data == nullptr || words > SELK_SR_SECTOR_WORDS) {
        return SELK_ERR_PARAM;
    }
    // The firmware takes the words in the flash's little-endian order.
    uint8_t bytes[SELK_SR_SECTOR_WORDS * 2];
    for (uint32_t i = 0; i < words; ++i) {
        bytes[2 * i] = (uint8_t)data[i];
        bytes[2 * i + 1] = (uint8_t)(data[i] >> 8);
    }
    return selk_write_nvm_aq(hw, module_pointer, offset, words, bytes, false);
}

// ---- Software checksum ------------------------------------------------------------------------------------
selk_status selk_calc_nvm_checksum(selk_hw* hw, uint16_t* checksum) {
    if (checksum == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_virt_mem mem = {};
    if (selk_allocate_virtual_memory(hw, &mem, SELK_SR_SECTOR_WORDS * 2) != SELK_SUCCESS) {
        return SELK_ERR_NO_MEMORY;
    }
    uint16_t* buffer = static_cast<uint16_t*>(mem.va);
    uint16_t vpd = 0;
    uint16_t alt = 0;
    selk_status status = SELK_SUCCESS;
    if (__selk_read_nvm_word(hw, SELK_SR_VPD_PTR, &vpd) != SELK_SUCCESS ||
        __selk_read_nvm_word(hw, SELK_SR_ALT_AUTOLOAD_PTR, &alt) != SELK_SUCCESS) {
        status = SELK_ERR_NVM_CHECKSUM;
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; status == SELK_SUCCESS && i < hw->nvm.sr_size; ++i) {
        if (i % SELK_SR_SECTOR_WORDS == 0) {
            uint16_t words = (uint16_t)SELK_SR_SECTOR_WORDS;
            if (__selk_read_nvm_buffer(hw, (uint16_t)i, &words, buffer) != SELK_SUCCESS) {
                status = SELK_ERR_NVM_CHECKSUM;
                break;
            }
        }
        if (i == SELK_SR_SW_CHECKSUM || (i >= vpd && i < (uint32_t)vpd + SELK_SR_CHECKSUM_SKIPPED_AREA) ||
            (i >= alt && i < (uint32_t)alt + SELK_SR_CHECKSUM_SKIPPED_AREA)) {
            continue;
        }
        sum = (uint16_t)(sum + buffer[i % SELK_SR_SECTOR_WORDS]);
    }
    selk_free_virtual_memory(hw, &mem);
    if (status == SELK_SUCCESS) {
        *checksum = (uint16_t)(SELK_SR_CHECKSUM_BASE - sum);
    }
    return status;
}

selk_status selk_update_nvm_checksum(selk_hw* hw) {
    uint16_t checksum = 0;
    selk_status status = selk_calc_nvm_checksum(hw, &checksum);
    if (status != SELK_SUCCESS) {
        return status;
    }
    uint8_t bytes[2] = {(uint8_t)checksum, (uint8_t)(checksum >> 8)};
    return selk_write_nvm_aq(hw, 0, SELK_SR_SW_CHECKSUM, 1, bytes, true);
}

selk_status selk_validate_nvm_checksum(selk_hw* hw, uint16_t* checksum) {
    uint16_t computed = 0;
    selk_status status = selk_calc_nvm_checksum(hw, &computed);
    uint16_t stored = 0;
    if (status == SELK_SUCCESS && __selk_read_nvm_word(hw, SELK_SR_SW_CHECKSUM, &stored) != SELK_SUCCESS) {
        status = SELK_ERR_NVM_CHECKSUM;
    }
    if (status != SELK_SUCCESS) {
        return status;
    }
    if (checksum != nullptr) {
        *checksum = computed;
    }
    return computed == stored ? SELK_SUCCESS : SELK_ERR_NVM_CHECKSUM;
}

selk_status selk_read_nvm_module_data(selk_hw* hw, uint8_t module_pointer_word, uint16_t module_offset,
                                      uint16_t data_offset, uint16_t words, uint16_t* data) {
    uint16_t q = 0;
    if (module_pointer_word != 0) {
        const selk_status status = selk_read_nvm_word(hw, module_pointer_word, &q);
        if (status != SELK_SUCCESS) {
            selk_debug(hw, SELK_DEBUG_AQ, "Reading nvm word failed.Error code: %d.\n", status);
            return SELK_ERR_NVM;
        }
    }
    if ((q & SELK_NVM_POINTER_VALUE) == SELK_NVM_POINTER_VALUE) {
        selk_debug(hw, SELK_DEBUG_AQ, "Pointer not initialized.\n");
        return SELK_ERR_BAD_PTR;
    }
    if (q & SELK_NVM_POINTER_SECTORS) {
        selk_debug(hw, SELK_DEBUG_AQ,
                   "Reading nvm data failed. Pointer points outside of the Shared RAM mapped area.\n");
        return SELK_ERR_PARAM;
    }
    uint16_t s = 0;
    selk_status status = selk_read_nvm_word(hw, (uint16_t)(q + module_offset), &s);
    if (status != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_AQ, "Reading nvm word failed.Error code: %d.\n", status);
        return SELK_ERR_NVM;
    }
    uint16_t count = words;
    status = selk_read_nvm_buffer(hw, (uint16_t)(q + module_offset + s + data_offset), &count, data);
    if (status != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_AQ, "Reading nvm buffer failed.Error code: %d.\n", status);
    }
    return status;
}

// ---- NVM admin commands --------------------------------------------------------------------------------------
namespace {
void _selk_nvm_desc(selk_aq_desc* desc, uint16_t opcode, uint8_t byte16, uint8_t module_pointer, uint16_t length,
                    uint32_t offset) {
    selk_fill_default_direct_desc(desc, opcode);
    selk_desc_put8(desc, 16, byte16);
    selk_desc_put8(desc, 17, module_pointer);
    selk_desc_put16(desc, 18, length);
    selk_desc_put32(desc, 20, offset);
}

void _selk_buffer_flags(selk_aq_desc* desc, uint16_t length, bool to_firmware) {
    desc->flags |= SELK_AQ_FLAG_BUF;
    if (to_firmware) {
        desc->flags |= SELK_AQ_FLAG_RD;
    }
    if (length > SELK_AQ_LARGE_BUF) {
        desc->flags |= SELK_AQ_FLAG_LB;
    }
}
}  // namespace

selk_status selk_aq_erase_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t length,
                              bool last_command, selk_asq_cmd_details* details) {
    if (byte_offset > SELK_NVM_MAX_BYTE_OFFSET) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    _selk_nvm_desc(&desc, SELK_AQC_NVM_ERASE, last_command ? SELK_NVM_LAST_COMMAND : 0, module_pointer, length,
                   byte_offset);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_update_nvm(selk_hw* hw, uint8_t module_pointer, uint32_t byte_offset, uint16_t byte_length,
                               const void* data, bool last_command, uint8_t preservation,
                               selk_asq_cmd_details* details) {
    if (data == nullptr || byte_length == 0 || byte_offset > SELK_NVM_MAX_BYTE_OFFSET) {
        return SELK_ERR_PARAM;
    }
    uint8_t byte16 = last_command ? SELK_NVM_LAST_COMMAND : 0;
    if (hw->mac_type == SELK_MAC_PF_AQ_NVM) {
        if (preservation == 1) {
            byte16 |= SELK_NVM_PRESERVE_SELECTOR_1;
        } else if (preservation == 2) {
            byte16 |= SELK_NVM_PRESERVE_SELECTOR_2;
        }
    }
    selk_aq_desc desc;
    _selk_nvm_desc(&desc, SELK_AQC_NVM_UPDATE, byte16, module_pointer, byte_length, byte_offset);
    _selk_buffer_flags(&desc, byte_length, true);
    return selk_osdep_send_aq_cmd(hw, &desc, const_cast<void*>(data), byte_length, details);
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

selk_status selk_aq_read_nvm_config(selk_hw* hw, uint16_t flags, uint32_t field_id, void* data, uint16_t size,
                                    uint16_t* count, selk_asq_cmd_details* details) {
    if (data == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_CONFIG_READ);
    _selk_buffer_flags(&desc, size, false);
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 20, (uint16_t)field_id);
    selk_desc_put16(&desc, 22, (flags & SELK_NVM_CONFIG_IMMEDIATE) ? (uint16_t)(field_id >> 16) : 0);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, data, size, details);
    if (status == SELK_SUCCESS && count != nullptr) {
        *count = selk_desc_get16(&desc, 18);
    }
    return status;
}

selk_status selk_aq_write_nvm_config(selk_hw* hw, uint16_t flags, const void* data, uint16_t size, uint16_t count,
                                     selk_asq_cmd_details* details) {
    if (data == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_CONFIG_WRITE);
    _selk_buffer_flags(&desc, size, true);
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 18, count);
    return selk_osdep_send_aq_cmd(hw, &desc, const_cast<void*>(data), size, details);
}

selk_status selk_aq_nvm_update_in_process(selk_hw* hw, bool starting, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_UPDATE_IN_PROCESS);
    selk_desc_put8(&desc, 16, starting ? 1 : 0);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_nvm_progress(selk_hw* hw, uint8_t* progress, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_NVM_UPDATE_IN_PROCESS);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS && progress != nullptr) {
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
    if (status != SELK_SUCCESS && (desc.retval & 0xFF) == SELK_FW_RC_NOT_IMPLEMENTED) {
        return SELK_ERR_NOT_IMPLEMENTED;
    }
    return status;
}

// ---- Part-number string -------------------------------------------------------------------------------
selk_status selk_read_pba_string(selk_hw* hw, uint8_t* text, uint32_t size) {
    if (text == nullptr) {
        return SELK_ERR_PARAM;
    }
    uint16_t flags = 0;
    selk_status status = selk_read_nvm_word(hw, SELK_SR_PBA_FLAGS, &flags);
    if (status != SELK_SUCCESS || flags != SELK_PBA_FLAG_PRESENT) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: Failed to read PBA flags or flag is invalid.\n", __func__);
        return status != SELK_SUCCESS ? status : SELK_ERR_NVM;
    }
    uint16_t pointer = 0;
    status = selk_read_nvm_word(hw, SELK_SR_PBA_BLOCK_PTR, &pointer);
    if (status != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: Failed to read PBA Block pointer.\n", __func__);
        return status;
    }
    uint16_t length = 0;
    status = selk_read_nvm_word(hw, pointer, &length);
    if (status != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: Failed to read PBA Block size.\n", __func__);
        return status;
    }
    // The length counts itself: 0 would put the terminator before the buffer.
    if (length == 0) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: PBA Block size is 0.\n", __func__);
        return SELK_ERR_PARAM;
    }
    const uint32_t characters = ((uint32_t)length - 1) * 2;
    if (size < characters + 1) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: Buffer to small for PBA data.\n", __func__);
        return SELK_ERR_PARAM;
    }
    for (uint32_t i = 0; i + 1 < length; ++i) {
        uint16_t word = 0;
        status = selk_read_nvm_word(hw, (uint16_t)(pointer + 1 + i), &word);
        if (status != SELK_SUCCESS) {
            selk_debug(hw, SELK_DEBUG_AQ, "%s: Failed to read PBA Block word %d.\n", __func__, (int)i);
            return status;
        }
        text[2 * i] = (uint8_t)(word >> 8);
        text[2 * i + 1] = (uint8_t)word;
    }
    text[characters] = 0;
    return SELK_SUCCESS;
}
