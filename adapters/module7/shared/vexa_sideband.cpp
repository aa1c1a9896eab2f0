// Sideband register access, driver version and the manageability error-code response.
#include "vexa_sideband.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

// Register requests are laid out as a small message and sent on the sideband or admin queue, and a
// read's answer comes back in that same message buffer. The message builder clears the full 16
// bytes even for a read, so its caller must supply that much room. The driver version and the
// manageability query go through the common admin wrapper instead, and they write nothing to the
// caller's outputs unless the command succeeds.
uint16_t vexa_sbq_build_msg(const vexa_sbq_request* request, uint8_t* msg) {
    memset(msg, 0, VEXA_SBQ_MSG_WRITE_LEN);
    msg[0] = request->dest_dev;
    msg[2] = request->opcode;
    msg[3] = VEXA_SBQ_MSG_FLAGS;
    msg[4] = VEXA_SBQ_MSG_SBE_FBE;
    vexa_put_le16(msg + 6, request->addr_low);
    vexa_put_le32(msg + 8, request->addr_high);
    if (request->opcode != 0) {
        vexa_put_le32(msg + 12, request->data);
        return VEXA_SBQ_MSG_WRITE_LEN;
    }
    return VEXA_SBQ_MSG_READ_LEN;
}

int vexa_sbq_access_reg(vexa_hw* hw, vexa_sbq_request* request, uint16_t flags, bool lock) {
    if (hw == nullptr || request == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t msg[VEXA_SBQ_MSG_WRITE_LEN];
    const uint16_t length = vexa_sbq_build_msg(request, msg);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SBQ_MSG);
    // The caller's flags replace those set by the default fill and are not merged with them, so
    // the caller must pass every flag the message needs.
    desc.flags = flags;
    // The descriptor carries the message length as well, 12 for a read and 16 for a write.
    vexa_desc_put16(&desc, 16, length);
    vexa_ctl_q_info* cq = vexa_is_sideband_queue_supported(hw) ? &hw->sbq : &hw->adminq;
    const int status = lock ? vexa_sq_send_cmd(hw, cq, &desc, msg, length, nullptr)
                            : vexa_sq_send_cmd_nolock(hw, cq, &desc, msg, length, nullptr);
    if (status == VEXA_SUCCESS && request->opcode == 0) {
        // The answer sits in the same 12-byte buffer, data at bytes 4-7.
        request->data = vexa_le32(msg + 4);
    }
    return status;
}

int vexa_sbq_access_reg_locked(vexa_hw* hw, vexa_sbq_request* request, uint16_t flags) {
    return vexa_sbq_access_reg(hw, request, flags, true);
}

int vexa_aq_set_driver_version(vexa_hw* hw, const vexa_driver_ver* version) {
    if (version == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_DRIVER_VERSION);
    vexa_desc_put8(&desc, 16, version->major_ver);
    vexa_desc_put8(&desc, 17, version->minor_ver);
    vexa_desc_put8(&desc, 18, version->build_ver);
    vexa_desc_put8(&desc, 19, version->subbuild_ver);
    // The text ends before the first zero or non-ASCII byte.
    uint16_t length = 0;
    // The length test comes first so that a text filling all 32 bytes without a terminator is not
    // read past its end. For example, the bytes '1', '.', '2', 0xE9 give a length of 3.
    while (length < VEXA_DRIVER_STRING_MAX && version->driver_string[length] != 0 &&
           version->driver_string[length] <= 0x7F) {
        ++length;
    }
    // The string always goes as the buffer: an empty one is a zero-length buffer, which the
    // transport refuses as a bad argument before anything reaches the firmware.
    uint8_t text[VEXA_DRIVER_STRING_MAX] = {};
    memcpy(text, version->driver_string, length);
    // The text travels from host to firmware, which the RD flag tells the transport.
    desc.flags |= VEXA_AQ_FLAG_RD;
    return vexa_osdep_send_aq_cmd(hw, &desc, text, length, nullptr);
}

int vexa_aq_get_mgblty_error_code_resp(vexa_hw* hw, uint8_t selector, uint64_t* first, uint64_t* second) {
    // Both outputs are required, unlike the optional ones of other commands, and they are checked
    // before anything is sent.
    if (first == nullptr || second == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_MGBLTY_ERROR_CODE);
    vexa_desc_put8(&desc, 0x10, selector);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS) {
        *first = vexa_le64(vexa_desc_bytes(&desc) + 0x10);
        *second = vexa_le64(vexa_desc_bytes(&desc) + 0x18);
    }
    return status;
}
