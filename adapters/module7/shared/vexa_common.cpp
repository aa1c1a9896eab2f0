// Admin-queue dispatch and firmware resources.
#include "vexa_common.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {
bool _vexa_is_retried_opcode(uint16_t opcode) {
    switch (opcode) {
    case 0x0680:
    case 0x0681:
    case 0x0682:
    case 0x0683:
    case 0x0684:
    case 0x0686:
    case 0x0687:
    case 0x06E0:
    case 0x0904:
    case 0x0A05:
    case 0x0A06:
    case 0x0A0A: return true;
    default: return false;
    }
}

// Emulation platforms answer some commands without the firmware; true when handled, with
// the answer's result in `result`. A buffer too short for the fixed answer is refused with
// -52 rather than left unfilled under a success.
bool _vexa_emulation_answer(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t size, int* result) {
    if (hw->platform_type != 4 && hw->platform_type != 6) {
        return false;
    }
    uint8_t* b = static_cast<uint8_t*>(buffer);
    *result = VEXA_SUCCESS;
    switch (desc->opcode) {
    case 0x0600:
        if (b != nullptr && size < 37) {
            *result = VEXA_ERR_BUF_TOO_SHORT;
        } else if (b != nullptr) {
            vexa_put_le64(b, 0x4000);
            vexa_put_le64(b + 8, 0);
            vexa_put_le32(b + 16, 8);
            vexa_put_le16(b + 20, 0);
            vexa_put_le16(b + 34, 0);
            b[36] = 0;
        }
        break;
    case 0x0607:
        if (b != nullptr && size < 32) {
            *result = VEXA_ERR_BUF_TOO_SHORT;
        } else if (b != nullptr) {
            vexa_put_le64(b, 0x2600000001410000ull);
            vexa_put_le32(b + 8, 0x00200000);
            vexa_put_le64(b + 16, 0x4000);
            vexa_put_le64(b + 24, 0);
        }
        break;
    case 0x0601:
    case 0x0603:
    case 0x0605:
    case 0x0613: break;
    case 0x06E0: memset(vexa_desc_bytes(desc) + 20, 0, 3); break;
    case 0x06E1: memset(vexa_desc_bytes(desc) + 20, 0, 2); break;
    default: return false;
    }
    vexa_trace(hw, "platform 0x%X AQC opcode 0x%X workaround.\n", hw->platform_type, desc->opcode);
    return true;
}
}  // namespace

int vexa_aq_send_cmd(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t size, vexa_aq_desc* out_desc) {
    // A code left from an earlier command must not make a failure before any send look busy.
    hw->adminq.last_fw_status = 0;
    int emulated = VEXA_SUCCESS;
    if (_vexa_emulation_answer(hw, desc, buffer, size, &emulated)) {
        return emulated;
    }
    if (!_vexa_is_retried_opcode(desc->opcode)) {
        return vexa_sq_send_cmd(hw, &hw->adminq, desc, buffer, size, out_desc);
    }
    uint8_t* saved_buffer = nullptr;
    if (buffer != nullptr && size != 0) {
        saved_buffer = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
        if (saved_buffer == nullptr) {
            return VEXA_ERR_NO_MEMORY;
        }
        memcpy(saved_buffer, buffer, size);
    }
    const vexa_aq_desc saved_desc = *desc;
    int status = VEXA_SUCCESS;
    for (uint32_t attempt = 0; attempt < VEXA_DISPATCH_BUSY_TRIES; ++attempt) {
        status = vexa_sq_send_cmd(hw, &hw->adminq, desc, buffer, size, out_desc);
        if (status == VEXA_SUCCESS || hw->adminq.last_fw_status != VEXA_AQ_RC_EBUSY) {
            break;
        }
        if (saved_buffer != nullptr) {
            memcpy(buffer, saved_buffer, size);
        }
        *desc = saved_desc;
        vexa_delay_ms(VEXA_DISPATCH_BUSY_DELAY_MS);
    }
    vexa_heap_free(hw, saved_buffer);
    return status;
}

// ---- Resources --------------------------------------------------------------------------------
int vexa_aq_req_res(vexa_hw* hw, uint16_t res, uint16_t access, uint32_t* timeout) {
    if (timeout == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_REQ_RES);
    vexa_desc_put16(&desc, 16, res);
    vexa_desc_put16(&desc, 18, access);
    vexa_desc_put32(&desc, 20, *timeout);
    *timeout = 0;
    int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    const uint32_t fw_timeout = vexa_desc_get32(&desc, 20);
    // The lock's status is read from the firmware's answer, whatever return code came with it;
    // a send that brought no answer back (the transport failed) has no status to read.
    const bool answered = status == VEXA_SUCCESS || hw->adminq.last_fw_status != 0;
    if (res == VEXA_RES_GLOBAL_CFG_LOCK && !answered) {
        return status;
    }
    if (res == VEXA_RES_GLOBAL_CFG_LOCK) {
        switch (vexa_desc_get16(&desc, 28)) {
        case 0: *timeout = fw_timeout; return VEXA_SUCCESS;
        case 1: *timeout = fw_timeout; return VEXA_ERR_AQ_ERROR;
        case 2: return VEXA_ERR_AQ_NO_WORK;
        default: return VEXA_ERR_AQ_ERROR;
        }
    }
    if (res == VEXA_RES_NVM) {
        *timeout = fw_timeout;
        return status == VEXA_SUCCESS ? VEXA_SUCCESS : VEXA_ERR_AQ_ERROR;
    }
    if (status == VEXA_SUCCESS || hw->adminq.last_fw_status == VEXA_AQ_RC_EBUSY) {
        *timeout = fw_timeout;
    }
    return status;
}

int vexa_aq_release_res(vexa_hw* hw, uint16_t res) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_RELEASE_RES);
    vexa_desc_put16(&desc, 16, res);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_acquire_res(vexa_hw* hw, uint16_t res, uint16_t access, uint32_t timeout_ms) {
    vexa_trace(hw, "Entering %s\n", __func__);
    uint32_t timeout = timeout_ms;
    int status = vexa_aq_req_res(hw, res, access, &timeout);
    if (status == VEXA_ERR_AQ_NO_WORK) {
        vexa_trace(hw, access == VEXA_RES_WRITE ? "resource indicates no work to do.\n"
                                                : "Warning: VEXA_ERR_AQ_NO_WORK not expected\n");
        return status;
    }
    if (status == VEXA_SUCCESS) {
        return VEXA_SUCCESS;
    }
    vexa_trace(hw, "resource %d acquire type %d failed.\n", res, access);
    uint32_t remaining = timeout;
    while (status != VEXA_SUCCESS && remaining != 0) {
        if (timeout == 0) {
            break;
        }
        vexa_delay_ms(10);
        remaining = remaining > 10 ? remaining - 10 : 0;
        status = vexa_aq_req_res(hw, res, access, &timeout);
        if (status == VEXA_ERR_AQ_NO_WORK) {
            vexa_trace(hw, access == VEXA_RES_WRITE ? "resource indicates no work to do.\n"
                                                    : "Warning: VEXA_ERR_AQ_NO_WORK not expected\n");
            return status;
        }
    }
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "resource acquire timed out.\n");
    }
    return status;
}

void vexa_release_res(vexa_hw* hw, uint16_t res) {
    vexa_trace(hw, "Entering %s\n", __func__);
    int status = vexa_aq_release_res(hw, res);
    for (uint32_t retries = 0; status == VEXA_ERR_AQ_TIMEOUT && retries < hw->adminq.send_poll_limit; ++retries) {
        vexa_delay_ms(1);
        status = vexa_aq_release_res(hw, res);
    }
}

int vexa_aq_alloc_free_res(vexa_hw* hw, uint16_t num_entries, void* buffer, uint16_t size, uint16_t opcode) {
    if (buffer == nullptr || size < 2u * num_entries) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_desc_put16(&desc, 16, num_entries);
    return vexa_osdep_send_aq_cmd(hw, &desc, buffer, size, nullptr);
}

int vexa_alloc_resources(vexa_hw* hw, uint16_t type, uint16_t count, bool shared, uint16_t* ids) {
    if (ids == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t size = 4u + 2u * count;
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_put_le16(buf, (uint16_t)(type | (shared ? 0x3000 : 0x2000)));
    vexa_put_le16(buf + 2, count);
    int status = vexa_aq_alloc_free_res(hw, 1, buf, (uint16_t)size, VEXA_AQC_ALLOC_RES);
    if (status == VEXA_SUCCESS) {
        for (uint16_t i = 0; i < count; ++i) {
            ids[i] = vexa_le16(buf + 4 + 2 * i);
        }
    }
    vexa_heap_free(hw, buf);
    return status;
}

int vexa_free_resources(vexa_hw* hw, uint16_t type, uint16_t count, const uint16_t* ids) {
    if (ids == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t size = 4u + 2u * count;
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, size));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    vexa_put_le16(buf, type);
    vexa_put_le16(buf + 2, count);
    for (uint16_t i = 0; i < count; ++i) {
        vexa_put_le16(buf + 4 + 2 * i, ids[i]);
    }
    int status = vexa_aq_alloc_free_res(hw, count, buf, (uint16_t)size, VEXA_AQC_FREE_RES);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "CQ CMD Buffer:\n");
        vexa_trace_hex(hw, hw->debug_mask, 16, 1, buf, size);
    }
    vexa_heap_free(hw, buf);
    return status;
}

int vexa_aq_set_pf_context(vexa_hw* hw, uint8_t pf) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_PF_CONTEXT);
    vexa_desc_put8(&desc, 16, pf);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_update_oem_rot_revocation(vexa_hw* hw, void* buffer, uint16_t size) {
    if (buffer == nullptr || size != VEXA_OEM_ROT_REVOCATION_SIZE) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_OEM_ROT_REVOCATION);
    desc.flags |= VEXA_AQ_FLAG_RD;
    return vexa_osdep_send_aq_cmd(hw, &desc, buffer, size, nullptr);
}

int vexa_aq_manage_rot_revocation(vexa_hw* hw, uint8_t operation, void* buffer, uint16_t size) {
    if (buffer == nullptr || size != VEXA_MANAGE_ROT_REVOCATION_SIZE) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_MANAGE_ROT_REVOCATION);
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_desc_put8(&desc, 16, operation);
    return vexa_osdep_send_aq_cmd(hw, &desc, buffer, size, nullptr);
}
