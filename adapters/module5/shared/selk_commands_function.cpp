// Function-level commands without a caller in this system.
#include "selk_commands_function.h"

#include <cstring>

#include "selk_adminq.h"
#include "selk_osdep.h"

namespace {
constexpr uint16_t SELK_WOL_SET_FILTER = 0xA000;
constexpr uint16_t SELK_WOL_NO_TCO = 0x4000;
constexpr uint16_t SELK_WOL_ACTION_VALID = 0x8000;
constexpr uint16_t SELK_WOL_NO_TCO_VALID = 0x4000;
constexpr uint8_t SELK_LINK_RESTART_ENABLE = 6;
constexpr uint8_t SELK_LINK_RESTART = 2;

selk_status _selk_read_advertisement(selk_hw* hw, uint16_t opcode, uint64_t* value, selk_asq_cmd_details* details) {
    if (value == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS) {
        *value = ((uint64_t)selk_desc_get16(&desc, 20) << 32) | selk_desc_get32(&desc, 16);
    }
    return status;
}
}  // namespace

selk_status selk_aq_send_driver_version(selk_hw* hw, const selk_driver_version* version,
                                        selk_asq_cmd_details* details) {
    if (version == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_DRIVER_VERSION);
    desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    selk_desc_put8(&desc, 16, version->major);
    selk_desc_put8(&desc, 17, version->minor);
    selk_desc_put8(&desc, 18, version->build);
    selk_desc_put8(&desc, 19, version->subbuild);
    uint16_t length = 0;
    while (length < SELK_DRIVER_STRING_SIZE && version->text[length] != 0 && version->text[length] < 0x80) {
        ++length;
    }
    uint8_t text[SELK_DRIVER_STRING_SIZE] = {};
    memcpy(text, version->text, length);
    return selk_osdep_send_aq_cmd(hw, &desc, text, length, details);
}

selk_status selk_aq_mac_address_write(selk_hw* hw, uint16_t flags, const uint8_t* mac, selk_asq_cmd_details* details) {
    if (mac == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_MAC_ADDRESS_WRITE);
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 18, (uint16_t)((mac[0] << 8) | mac[1]));
    selk_desc_put32(&desc, 20, ((uint32_t)mac[2] << 24) | ((uint32_t)mac[3] << 16) | ((uint32_t)mac[4] << 8) | mac[5]);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_set_wol_filter(selk_hw* hw, uint16_t index, const uint8_t* filter, bool set_filter, bool no_tco,
                                   bool filter_valid, bool no_tco_valid, selk_asq_cmd_details* details) {
    if (index >= SELK_WOL_FILTER_COUNT || (set_filter && filter == nullptr)) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_WOL_FILTER);
    selk_desc_put16(&desc, 16, index);
    uint16_t command = set_filter ? SELK_WOL_SET_FILTER : 0;
    command |= no_tco ? SELK_WOL_NO_TCO : 0;
    selk_desc_put16(&desc, 18, command);
    uint16_t valid = filter_valid ? SELK_WOL_ACTION_VALID : 0;
    valid |= no_tco_valid ? SELK_WOL_NO_TCO_VALID : 0;
    selk_desc_put16(&desc, 20, valid);
    uint8_t copy[SELK_WOL_FILTER_SIZE] = {};
    uint16_t size = 0;
    if (filter != nullptr) {
        memcpy(copy, filter, sizeof(copy));
        size = SELK_WOL_FILTER_SIZE;
        desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    }
    return selk_osdep_send_aq_cmd(hw, &desc, size != 0 ? copy : nullptr, size, details);
}

selk_status selk_aq_get_wake_event_reason(selk_hw* hw, uint16_t* reason, selk_asq_cmd_details* details) {
    if (reason == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_WAKE_REASON);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS) {
        *reason = selk_desc_get16(&desc, 18);
    }
    return status;
}

selk_status selk_aq_set_link_restart_an(selk_hw* hw, bool enable_link, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LINK_RESTART);
    selk_desc_put8(&desc, 16, enable_link ? SELK_LINK_RESTART_ENABLE : SELK_LINK_RESTART);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_get_local_advertisement(selk_hw* hw, uint64_t* value, selk_asq_cmd_details* details) {
    return _selk_read_advertisement(hw, SELK_AQC_LOCAL_ADVERTISEMENT, value, details);
}

selk_status selk_aq_set_local_advertisement(selk_hw* hw, uint64_t value, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LOCAL_ADVERTISEMENT);
    selk_desc_put32(&desc, 16, (uint32_t)value);
    selk_desc_put16(&desc, 20, (uint16_t)(value >> 32));
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_get_partner_advertisement(selk_hw* hw, uint64_t* value, selk_asq_cmd_details* details) {
    return _selk_read_advertisement(hw, SELK_AQC_GET_PARTNER_ADVERTISEMENT, value, details);
}

selk_status selk_aq_send_msg_to_vf(selk_hw* hw, uint16_t vf_id, uint32_t v_opcode, uint32_t v_retval, void* message,
                                   uint16_t length, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SEND_MSG_TO_VF);
    selk_desc_put32(&desc, 16, vf_id);
    desc.cookie_high = v_opcode;
    desc.cookie_low = v_retval;
    if (message != nullptr && length != 0) {
        desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
        if (length > SELK_AQ_LARGE_BUF) {
            desc.flags |= SELK_AQ_FLAG_LB;
        }
        return selk_osdep_send_aq_cmd(hw, &desc, message, length, details);
    }
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}
