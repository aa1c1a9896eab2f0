// LLDP and DCB commands without a caller in this system.
#include "selk_commands_lldp.h"

#include "selk_adminq.h"
#include "selk_osdep.h"

namespace {

constexpr uint8_t SELK_LLDP_BRIDGE_SHIFT = 2;
constexpr uint8_t SELK_LLDP_TYPE_MASK = 0x3;
constexpr uint16_t SELK_DCB_PARAMS_VALID = 0x0101;

uint8_t _selk_bridge_byte(uint8_t bridge_type) {
    return (uint8_t)((bridge_type & SELK_LLDP_TYPE_MASK) << SELK_LLDP_BRIDGE_SHIFT);
}

void _selk_flags(selk_aq_desc* desc, uint16_t size, bool to_firmware) {
    desc->flags |= SELK_AQ_FLAG_BUF;
    if (to_firmware) {
        desc->flags |= SELK_AQ_FLAG_RD;
    }
    if (size > SELK_AQ_LARGE_BUF) {
        desc->flags |= SELK_AQ_FLAG_LB;
    }
}

selk_status _selk_tlv(selk_hw* hw, uint16_t opcode, uint8_t bridge_type, void* buffer, uint16_t size, uint16_t tlv_len,
                      uint16_t new_len, uint16_t offset, uint16_t* mib_len, selk_asq_cmd_details* details) {
    if (buffer == nullptr || size == 0 || tlv_len == 0) {
        return SELK_ERR_PARAM;
    }
    if (opcode == SELK_AQC_LLDP_UPDATE_TLV && (new_len == 0 || offset == 0)) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    _selk_flags(&desc, size, true);
    selk_desc_put8(&desc, 16, _selk_bridge_byte(bridge_type));
    selk_desc_put16(&desc, 18, tlv_len);
    if (opcode == SELK_AQC_LLDP_UPDATE_TLV) {
        selk_desc_put16(&desc, 20, new_len);
        selk_desc_put16(&desc, 22, offset);
    }
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, buffer, size, details);
    if (status == SELK_SUCCESS && mib_len != nullptr) {
        *mib_len = desc.datalen;
    }
    return status;
}

}  // namespace

selk_status selk_aq_set_dcb_parameters(selk_hw* hw, bool valid, selk_asq_cmd_details* details) {
    if ((hw->flags & SELK_HW_FLAG_DCB_PARAMS) == 0) {
        return SELK_ERR_DEVICE_NOT_SUPPORTED;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_DCB_PARAMETERS);
    if (valid) {
        selk_desc_put16(&desc, 16, SELK_DCB_PARAMS_VALID);
    }
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_get_lldp_mib(selk_hw* hw, uint8_t bridge_type, uint8_t mib_type, void* buffer, uint16_t size,
                                 uint16_t* local_len, uint16_t* remote_len, selk_asq_cmd_details* details) {
    if (buffer == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LLDP_GET_MIB);
    _selk_flags(&desc, size, false);
    selk_desc_put8(&desc, 16, (uint8_t)(_selk_bridge_byte(bridge_type) | (mib_type & SELK_LLDP_TYPE_MASK)));
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, buffer, size, details);
    if (status == SELK_SUCCESS) {
        if (local_len != nullptr) {
            *local_len = selk_desc_get16(&desc, 18);
        }
        if (remote_len != nullptr) {
            *remote_len = selk_desc_get16(&desc, 20);
        }
    }
    return status;
}

selk_status selk_aq_cfg_lldp_mib_change_event(selk_hw* hw, bool enable_update, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LLDP_MIB_CHANGE_EVENT);
    if (!enable_update) {
        selk_desc_put8(&desc, 16, 0x1);
    }
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_add_lldp_tlv(selk_hw* hw, uint8_t bridge_type, void* buffer, uint16_t size, uint16_t tlv_len,
                                 uint16_t* mib_len, selk_asq_cmd_details* details) {
    return _selk_tlv(hw, SELK_AQC_LLDP_ADD_TLV, bridge_type, buffer, size, tlv_len, 0, 0, mib_len, details);
}

selk_status selk_aq_update_lldp_tlv(selk_hw* hw, uint8_t bridge_type, void* buffer, uint16_t size, uint16_t old_len,
                                    uint16_t new_len, uint16_t offset, uint16_t* mib_len,
                                    selk_asq_cmd_details* details) {
    return _selk_tlv(hw, SELK_AQC_LLDP_UPDATE_TLV, bridge_type, buffer, size, old_len, new_len, offset, mib_len,
                     details);
}

selk_status selk_aq_delete_lldp_tlv(selk_hw* hw, uint8_t bridge_type, void* buffer, uint16_t size, uint16_t tlv_len,
                                    uint16_t* mib_len, selk_asq_cmd_details* details) {
    return _selk_tlv(hw, SELK_AQC_LLDP_DELETE_TLV, bridge_type, buffer, size, tlv_len, 0, 0, mib_len, details);
}

selk_status selk_aq_start_lldp(selk_hw* hw, bool persist, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LLDP_START);
    uint8_t command = 0x1;
    if (persist) {
        if (hw->flags & SELK_HW_FLAG_LLDP_PERSISTENT) {
            command = 0x3;
        } else {
            selk_debug(hw, SELK_DEBUG_AQ, "Persistent Start LLDP not supported by current FW version.\n");
        }
    }
    selk_desc_put8(&desc, 16, command);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_get_cee_dcb_config(selk_hw* hw, void* buffer, uint16_t size, selk_asq_cmd_details* details) {
    if (buffer == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_CEE_DCB_CONFIG);
    desc.flags |= SELK_AQ_FLAG_BUF;
    return selk_osdep_send_aq_cmd(hw, &desc, buffer, size, details);
}

selk_status selk_aq_set_lldp_mib(selk_hw* hw, uint8_t mib_type, void* buffer, uint16_t size,
                                 selk_asq_cmd_details* details) {
    if (buffer == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LLDP_SET_LOCAL_MIB);
    _selk_flags(&desc, size, true);
    selk_desc_put8(&desc, 16, mib_type);
    selk_desc_put16(&desc, 18, size);
    return selk_osdep_send_aq_cmd(hw, &desc, buffer, size, details);
}

selk_status selk_aq_start_stop_dcbx(selk_hw* hw, bool start_agent, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LLDP_STOP_START_DCBX);
    if (start_agent) {
        selk_desc_put8(&desc, 16, 0x1);
    }
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_restore_lldp(selk_hw* hw, uint8_t* setting, bool restore, selk_asq_cmd_details* details) {
    if ((hw->flags & SELK_HW_FLAG_LLDP_PERSISTENT) == 0) {
        selk_debug(hw, SELK_DEBUG_AQ, "Restore LLDP not supported by current FW version.\n");
        return SELK_ERR_DEVICE_NOT_SUPPORTED;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_LLDP_RESTORE);
    if (restore) {
        selk_desc_put8(&desc, 16, 0x1);
    }
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS && setting != nullptr) {
        *setting = selk_desc_get8(&desc, 16) & 0x1;
    }
    return status;
}
