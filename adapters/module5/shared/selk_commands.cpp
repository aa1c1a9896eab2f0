// The admin command wrappers of the 40-gigabit shared code: build the descriptor, send it
// through the module's send entry and copy the answer fields out.
#include "selk_commands.h"

#include <cstring>

#include "selk_adminq.h"
#include "selk_osdep.h"
#include "selk_registers.h"

namespace {

constexpr uint16_t SELK_SEID_VALID = 0x8000;
constexpr uint16_t SELK_PROMISC_UNICAST = 0x0001;
constexpr uint16_t SELK_PROMISC_MULTICAST = 0x0002;
constexpr uint16_t SELK_PROMISC_BROADCAST = 0x0004;
constexpr uint16_t SELK_PROMISC_RX_ONLY = 0x8000;
constexpr uint8_t SELK_VEB_FLOATING = 0x01;
constexpr uint8_t SELK_VEB_DEFAULT_PORT = 0x02;
constexpr uint8_t SELK_VEB_DATA_PORT = 0x04;
constexpr uint8_t SELK_VEB_NO_STATS = 0x10;
constexpr uint8_t SELK_MAC_CONFIG_CRC = 0x04;
constexpr uint8_t SELK_MAC_CONFIG_DROP = 0x80;
constexpr uint16_t SELK_MAC_CONFIG_PAUSE_QUANTA = 0x7FFF;
constexpr uint8_t SELK_PHY_REG_NO_PAGE_CHANGE = 0x01;
constexpr uint8_t SELK_PHY_REG_SET_MDIO = 0x02;
constexpr uint8_t SELK_PXE_CLEAR = 2;
constexpr uint32_t SELK_ALT_LARGE_DWORDS = 128;
constexpr uint16_t SELK_RSS_VSI_MASK = 0x3FF;
constexpr uint16_t SELK_TUNNEL_TYPE_SHIFTED = 2;

// Buffer flags of a command: BUF, RD when the buffer goes to the firmware, LB above 512 bytes.
void _selk_buffer_flags(selk_aq_desc* desc, uint32_t size, bool to_firmware, bool allow_large = true) {
    desc->flags |= SELK_AQ_FLAG_BUF;
    if (to_firmware) {
        desc->flags |= SELK_AQ_FLAG_RD;
    }
    if (allow_large && size > SELK_AQ_LARGE_BUF) {
        desc->flags |= SELK_AQ_FLAG_LB;
    }
}

bool _selk_api_at_least(const selk_hw* hw, uint16_t major, uint16_t minor) {
    return hw->aq.api_major > major || (hw->aq.api_major == major && hw->aq.api_minor >= minor);
}

selk_status _selk_send(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t size, selk_asq_cmd_details* details) {
    return selk_osdep_send_aq_cmd(hw, desc, buffer, size, details);
}

selk_status _selk_promiscuous(selk_hw* hw, uint16_t seid, uint16_t flags, uint16_t valid,
                              selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_VSI_PROMISCUOUS);
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 18, valid);
    selk_desc_put16(&desc, 20, seid);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status _selk_mac_vlan(selk_hw* hw, uint16_t opcode, uint16_t vsi_seid, selk_macvlan_element* elements,
                           uint16_t count, selk_asq_cmd_details* details) {
    if (hw == nullptr || elements == nullptr || count == 0) {
        return SELK_ERR_PARAM;
    }
    const uint32_t size = (uint32_t)count * sizeof(selk_macvlan_element);
    if (size > UINT16_MAX) {
        return SELK_ERR_PARAM;
    }
    if (opcode == SELK_AQC_ADD_MAC_VLAN) {
        for (uint16_t i = 0; i < count; ++i) {
            if (elements[i].mac_addr[0] & 0x01) {
                elements[i].flags |= SELK_MACVLAN_FLAG_SHARED_MAC;
            }
        }
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    selk_desc_put16(&desc, 16, count);
    selk_desc_put16(&desc, 18, (uint16_t)(vsi_seid | SELK_SEID_VALID));
    selk_desc_put32(&desc, 20, 0);
    _selk_buffer_flags(&desc, size, true);
    return _selk_send(hw, &desc, elements, (uint16_t)size, details);
}

selk_status _selk_cloud_filters(selk_hw* hw, uint16_t opcode, uint16_t seid, selk_cloud_filter_element* filters,
                                uint8_t count) {
    if (filters == nullptr || count == 0) {
        return SELK_ERR_PARAM;
    }
    selk_fix_up_tenant_ids(filters, count);
    const uint16_t size = (uint16_t)(count * SELK_CLOUD_FILTER_SIZE);
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    selk_desc_put8(&desc, 16, count);
    selk_desc_put16(&desc, 18, seid);
    _selk_buffer_flags(&desc, size, true, false);
    return _selk_send(hw, &desc, filters, size, nullptr);
}

void _selk_phy_register_desc(selk_hw* hw, selk_aq_desc* desc, uint16_t opcode, uint8_t phy_select, uint8_t dev_addr,
                             bool page_change, bool set_mdio, uint8_t mdio_num, uint32_t reg_addr) {
    selk_fill_default_direct_desc(desc, opcode);
    selk_desc_put8(desc, 16, phy_select);
    selk_desc_put8(desc, 17, dev_addr);
    uint8_t cmd_flags = page_change ? 0 : SELK_PHY_REG_NO_PAGE_CHANGE;
    if (phy_select == 1 && set_mdio) {
        if (hw->flags & SELK_HW_FLAG_MDIO_SELECT) {
            cmd_flags |= (uint8_t)(((mdio_num << 2) & 0x0C) | SELK_PHY_REG_SET_MDIO);
        } else {
            selk_debug(hw, SELK_DEBUG_AQ, "MDIO I/F number selection not supported by current FW version.\n");
        }
    }
    selk_desc_put8(desc, 18, cmd_flags);
    selk_desc_put32(desc, 20, reg_addr);
}

selk_status _selk_alternate_indirect(selk_hw* hw, uint16_t opcode, uint32_t address, uint32_t dword_count, void* data) {
    if (data == nullptr) {
        return SELK_ERR_PARAM;
    }
    const uint32_t size = dword_count * 4;
    if (dword_count > UINT16_MAX / 4) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    if (dword_count > SELK_ALT_LARGE_DWORDS) {
        desc.flags |= SELK_AQ_FLAG_LB;
    }
    selk_desc_put32(&desc, 16, address);
    selk_desc_put32(&desc, 20, dword_count);
    return _selk_send(hw, &desc, data, (uint16_t)size, nullptr);
}

}  // namespace

// ---- Firmware and function -------------------------------------------------------------------------
selk_status selk_aq_get_firmware_version(selk_hw* hw, uint16_t* fw_major, uint16_t* fw_minor, uint32_t* fw_build,
                                         uint16_t* api_major, uint16_t* api_minor, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_VERSION);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    if (status != SELK_SUCCESS) {
        return status;
    }
    const uint16_t fmaj = selk_desc_get16(&desc, 24);
    const uint16_t fmin = selk_desc_get16(&desc, 26);
    const uint16_t amaj = selk_desc_get16(&desc, 28);
    uint16_t amin = selk_desc_get16(&desc, 30);
    // Firmware 4.2 and later reports API 1.1 where it speaks 1.2.
    if (amaj == 1 && amin == 1 && (fmaj > 4 || (fmaj == 4 && fmin >= 2))) {
        amin = 2;
    }
    if (fw_build != nullptr) {
        *fw_build = selk_desc_get32(&desc, 20);
    }
    if (fw_major != nullptr) {
        *fw_major = fmaj;
    }
    if (fw_minor != nullptr) {
        *fw_minor = fmin;
    }
    if (api_major != nullptr) {
        *api_major = amaj;
    }
    if (api_minor != nullptr) {
        *api_minor = amin;
    }
    return SELK_SUCCESS;
}

selk_status selk_aq_set_pf_context(selk_hw* hw, uint8_t pf_id, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_PF_CONTEXT);
    selk_desc_put8(&desc, 16, pf_id);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

// ---- MAC addresses and PXE ---------------------------------------------------------------------------
selk_status selk_aq_mac_address_read(selk_hw* hw, uint16_t* flags, void* buffer24, selk_asq_cmd_details* details) {
    if (flags == nullptr || buffer24 == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_MAC_ADDRESS_READ);
    desc.flags |= SELK_AQ_FLAG_BUF;
    const selk_status status = _selk_send(hw, &desc, buffer24, SELK_MAC_ADDR_READ_SIZE, details);
    if (status == SELK_SUCCESS) {
        *flags = selk_desc_get16(&desc, 16);
    }
    return status;
}

selk_status selk_get_mac_addr(selk_hw* hw, uint8_t* mac) {
    if (mac == nullptr) {
        return SELK_ERR_PARAM;
    }
    uint8_t buffer[SELK_MAC_ADDR_READ_SIZE] = {};
    uint16_t flags = 0;
    const selk_status status = selk_aq_mac_address_read(hw, &flags, buffer, nullptr);
    if (status == SELK_SUCCESS && (flags & SELK_MAC_ADDR_LAN_VALID)) {
        memcpy(mac, buffer, 6);
    }
    return status;
}

selk_status selk_get_port_mac_addr(selk_hw* hw, uint8_t* mac) {
    if (mac == nullptr) {
        return SELK_ERR_PARAM;
    }
    uint8_t buffer[SELK_MAC_ADDR_READ_SIZE] = {};
    uint16_t flags = 0;
    const selk_status status = selk_aq_mac_address_read(hw, &flags, buffer, nullptr);
    if (status != SELK_SUCCESS) {
        return status;
    }
    if ((flags & SELK_MAC_ADDR_PORT_VALID) == 0) {
        return SELK_ERR_MAC_ADDRESS;
    }
    memcpy(mac, buffer + 12, 6);
    return SELK_SUCCESS;
}

selk_status selk_aq_clear_pxe_mode(selk_hw* hw, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_CLEAR_PXE_MODE);
    selk_desc_put8(&desc, 16, SELK_PXE_CLEAR);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    selk_wr32(hw, SELK_REG_PXE_MODE, 1);
    return status;
}

void selk_clear_pxe_mode(selk_hw* hw) {
    if (hw->slow_platform) {
        selk_wr32(hw, SELK_REG_PXE_MODE, selk_rd32(hw, SELK_REG_PXE_MODE) | 0x1);
        return;
    }
    if (selk_check_asq_alive(hw)) {
        selk_aq_clear_pxe_mode(hw, nullptr);
    }
}

// ---- Switch ---------------------------------------------------------------------------------------------
selk_status selk_aq_get_switch_config(selk_hw* hw, void* buffer, uint16_t size, uint16_t* start_seid,
                                      selk_asq_cmd_details* details) {
    if (buffer == nullptr || size == 0 || start_seid == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_SWITCH_CONFIG);
    _selk_buffer_flags(&desc, size, false);
    selk_desc_put16(&desc, 16, *start_seid);
    const selk_status status = _selk_send(hw, &desc, buffer, size, details);
    *start_seid = selk_desc_get16(&desc, 16);
    return status;
}

selk_status selk_aq_set_port_parameters(selk_hw* hw, uint16_t bad_frame_vsi, bool save_bad, bool pad_short,
                                        bool double_vlan, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_PORT_PARAMETERS);
    uint16_t flags = 0;
    flags |= save_bad ? 0x1 : 0;
    flags |= pad_short ? 0x2 : 0;
    flags |= double_vlan ? 0x4 : 0;
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 18, bad_frame_vsi);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_rx_ctl_read_register(selk_hw* hw, uint32_t address, uint32_t* value,
                                         selk_asq_cmd_details* details) {
    if (value == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_RX_CTL_READ);
    selk_desc_put32(&desc, 20, address);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS) {
        *value = selk_desc_get32(&desc, 28);
    }
    return status;
}

selk_status selk_aq_rx_ctl_write_register(selk_hw* hw, uint32_t address, uint32_t value,
                                          selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_RX_CTL_WRITE);
    selk_desc_put32(&desc, 20, address);
    selk_desc_put32(&desc, 28, value);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_add_vsi(selk_hw* hw, selk_vsi_context* vsi, selk_asq_cmd_details* details) {
    if (vsi == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ADD_VSI);
    selk_desc_put16(&desc, 16, vsi->uplink_seid);
    selk_desc_put8(&desc, 18, vsi->connection_type);
    selk_desc_put8(&desc, 20, vsi->vf_num);
    selk_desc_put16(&desc, 22, vsi->flags);
    _selk_buffer_flags(&desc, sizeof(vsi->info), true);
    const selk_status status = _selk_send(hw, &desc, vsi->info, sizeof(vsi->info), details);
    if (status == SELK_SUCCESS) {
        vsi->seid = selk_desc_get16(&desc, 16);
        vsi->vsi_number = selk_desc_get16(&desc, 18);
        vsi->vsis_allocated = selk_desc_get16(&desc, 20);
        vsi->vsis_unallocated = selk_desc_get16(&desc, 22);
    }
    return status;
}

selk_status selk_aq_update_vsi_params(selk_hw* hw, selk_vsi_context* vsi, selk_asq_cmd_details* details) {
    if (vsi == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_UPDATE_VSI);
    selk_desc_put16(&desc, 16, vsi->seid);
    _selk_buffer_flags(&desc, sizeof(vsi->info), true);
    const selk_status status = _selk_send(hw, &desc, vsi->info, sizeof(vsi->info), details);
    vsi->vsis_allocated = selk_desc_get16(&desc, 20);
    vsi->vsis_unallocated = selk_desc_get16(&desc, 22);
    return status;
}

selk_status selk_aq_get_vsi_params(selk_hw* hw, selk_vsi_context* vsi, selk_asq_cmd_details* details) {
    if (vsi == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_VSI);
    selk_desc_put16(&desc, 16, vsi->seid);
    _selk_buffer_flags(&desc, sizeof(vsi->info), false);
    const selk_status status = _selk_send(hw, &desc, vsi->info, sizeof(vsi->info), details);
    if (status == SELK_SUCCESS) {
        vsi->seid = selk_desc_get16(&desc, 16);
        vsi->vsi_number = selk_desc_get16(&desc, 18);
        vsi->vsis_allocated = selk_desc_get16(&desc, 20);
        vsi->vsis_unallocated = selk_desc_get16(&desc, 22);
    }
    return status;
}

selk_status selk_aq_add_veb(selk_hw* hw, uint16_t uplink_seid, uint16_t downlink_seid, uint8_t enabled_tc,
                            bool default_port, uint16_t* veb_seid, bool enable_stats, selk_asq_cmd_details* details) {
    if ((uplink_seid == 0) != (downlink_seid == 0)) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ADD_VEB);
    selk_desc_put16(&desc, 16, uplink_seid);
    selk_desc_put16(&desc, 18, downlink_seid);
    selk_desc_put16(&desc, 20, enabled_tc);
    uint8_t flags = uplink_seid == 0 ? SELK_VEB_FLOATING : 0;
    flags |= default_port ? SELK_VEB_DEFAULT_PORT : SELK_VEB_DATA_PORT;
    if (!enable_stats) {
        flags |= SELK_VEB_NO_STATS;
    }
    selk_desc_put8(&desc, 22, flags);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS && veb_seid != nullptr) {
        *veb_seid = selk_desc_get16(&desc, 24);
    }
    return status;
}

selk_status selk_aq_get_veb_parameters(selk_hw* hw, uint16_t veb_seid, uint16_t* switch_id, bool* floating,
                                       uint16_t* stat_index, uint16_t* vebs_used, uint16_t* vebs_free,
                                       selk_asq_cmd_details* details) {
    if (veb_seid == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_VEB_PARAMETERS);
    selk_desc_put16(&desc, 16, veb_seid);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    if (status != SELK_SUCCESS) {
        return status;
    }
    if (switch_id != nullptr) {
        *switch_id = selk_desc_get16(&desc, 18);
    }
    if (floating != nullptr) {
        *floating = (selk_desc_get16(&desc, 20) & 0x1) != 0;
    }
    if (stat_index != nullptr) {
        *stat_index = selk_desc_get16(&desc, 22);
    }
    if (vebs_used != nullptr) {
        *vebs_used = selk_desc_get16(&desc, 24);
    }
    if (vebs_free != nullptr) {
        *vebs_free = selk_desc_get16(&desc, 26);
    }
    return SELK_SUCCESS;
}

selk_status selk_aq_delete_element(selk_hw* hw, uint16_t seid, selk_asq_cmd_details* details) {
    if (seid == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_DELETE_ELEMENT);
    selk_desc_put16(&desc, 16, seid);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_add_mac_vlan_filters(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements, uint16_t count,
                                         selk_asq_cmd_details* details) {
    return _selk_mac_vlan(hw, SELK_AQC_ADD_MAC_VLAN, vsi_seid, elements, count, details);
}

selk_status selk_aq_remove_mac_vlan_filters(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements,
                                            uint16_t count, selk_asq_cmd_details* details) {
    return _selk_mac_vlan(hw, SELK_AQC_REMOVE_MAC_VLAN, vsi_seid, elements, count, details);
}

selk_status selk_aq_set_vsi_unicast_promiscuous(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details,
                                                bool rx_only) {
    const bool rx_only_known = _selk_api_at_least(hw, 1, 5);
    uint16_t flags = 0;
    uint16_t valid = 0;
    if (set && rx_only) {
        flags = rx_only_known ? (uint16_t)(SELK_PROMISC_UNICAST | SELK_PROMISC_RX_ONLY) : SELK_PROMISC_UNICAST;
        valid = flags;
    } else {
        flags = set ? SELK_PROMISC_UNICAST : 0;
        valid = rx_only_known ? (uint16_t)(SELK_PROMISC_UNICAST | SELK_PROMISC_RX_ONLY) : SELK_PROMISC_UNICAST;
    }
    return _selk_promiscuous(hw, seid, flags, valid, details);
}

selk_status selk_aq_set_vsi_multicast_promiscuous(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details) {
    return _selk_promiscuous(hw, seid, set ? SELK_PROMISC_MULTICAST : 0, SELK_PROMISC_MULTICAST, details);
}

selk_status selk_aq_set_vsi_broadcast(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details) {
    return _selk_promiscuous(hw, seid, set ? SELK_PROMISC_BROADCAST : 0, SELK_PROMISC_BROADCAST, details);
}

void selk_fix_up_tenant_ids(selk_cloud_filter_element* filters, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t* e = filters[i].bytes;
        const uint16_t flags = selk_le16(e + SELK_CLOUD_FILTER_FLAGS_AT);
        if (((flags >> 9) & 0xF) != SELK_TUNNEL_TYPE_SHIFTED) {
            continue;
        }
        const uint32_t tenant = selk_le32(e + SELK_CLOUD_FILTER_TENANT_AT) << 8;
        for (int b = 0; b < 4; ++b) {
            e[SELK_CLOUD_FILTER_TENANT_AT + b] = (uint8_t)(tenant >> (8 * b));
        }
    }
}

selk_status selk_aq_add_cloud_filters(selk_hw* hw, uint16_t seid, selk_cloud_filter_element* filters, uint8_t count) {
    return _selk_cloud_filters(hw, SELK_AQC_ADD_CLOUD_FILTERS, seid, filters, count);
}

selk_status selk_aq_remove_cloud_filters(selk_hw* hw, uint16_t seid, selk_cloud_filter_element* filters,
                                         uint8_t count) {
    return _selk_cloud_filters(hw, SELK_AQC_REMOVE_CLOUD_FILTERS, seid, filters, count);
}

// ---- PHY and MAC ----------------------------------------------------------------------------------------
selk_status selk_aq_set_phy_config(selk_hw* hw, const uint8_t* config16, selk_asq_cmd_details* details) {
    if (config16 == nullptr) {
        return SELK_ERR_PARAM;
    }
    if (hw->slow_platform) {
        return SELK_SUCCESS;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_PHY_CONFIG);
    memcpy(desc.params, config16, sizeof(desc.params));
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_set_mac_config(selk_hw* hw, uint16_t max_frame, bool crc_enable, uint16_t pacing, bool drop_mode,
                                   selk_asq_cmd_details* details) {
    if (max_frame == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_MAC_CONFIG);
    selk_desc_put16(&desc, 16, max_frame);
    uint8_t params = crc_enable ? SELK_MAC_CONFIG_CRC : 0;
    params |= (uint8_t)((pacing << 3) & 0x7F);
    if (drop_mode) {
        if (hw->flags & SELK_HW_FLAG_DROP_MODE) {
            params |= SELK_MAC_CONFIG_DROP;
        } else {
            selk_debug(hw, SELK_DEBUG_AQ, "This FW api version does not support drop mode.\n");
        }
    }
    selk_desc_put8(&desc, 18, params);
    selk_desc_put16(&desc, 22, SELK_MAC_CONFIG_PAUSE_QUANTA);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_set_phy_int_mask(selk_hw* hw, uint16_t mask, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_PHY_INT_MASK);
    selk_desc_put16(&desc, 24, mask);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_set_loopback_mode(selk_hw* hw, uint8_t mode, uint8_t type, uint8_t speed,
                                      selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_LOOPBACK_MODE);
    selk_desc_put8(&desc, 16, mode);
    selk_desc_put8(&desc, 17, type);
    selk_desc_put8(&desc, 18, speed);
    selk_desc_put8(&desc, 19, speed != 0 ? 1 : 0);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_set_phy_debug(selk_hw* hw, uint8_t cmd_flags, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_PHY_DEBUG);
    selk_desc_put8(&desc, 16, cmd_flags);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_set_phy_register(selk_hw* hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg_addr, uint32_t value,
                                     selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    _selk_phy_register_desc(hw, &desc, SELK_AQC_SET_PHY_REGISTER, phy_select, dev_addr, page_change, set_mdio, mdio_num,
                            reg_addr);
    selk_desc_put32(&desc, 24, value);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_get_phy_register(selk_hw* hw, uint8_t phy_select, uint8_t dev_addr, bool page_change, bool set_mdio,
                                     uint8_t mdio_num, uint32_t reg_addr, uint32_t* value,
                                     selk_asq_cmd_details* details) {
    if (value == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    _selk_phy_register_desc(hw, &desc, SELK_AQC_GET_PHY_REGISTER, phy_select, dev_addr, page_change, set_mdio, mdio_num,
                            reg_addr);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS) {
        *value = selk_desc_get32(&desc, 24);
    }
    return status;
}

// ---- Alternate RAM ----------------------------------------------------------------------------------------
selk_status selk_aq_alternate_write(selk_hw* hw, uint32_t addr0, uint32_t value0, uint32_t addr1, uint32_t value1,
                                    selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ALTERNATE_WRITE);
    selk_desc_put32(&desc, 16, addr0);
    selk_desc_put32(&desc, 20, value0);
    selk_desc_put32(&desc, 24, addr1);
    selk_desc_put32(&desc, 28, value1);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_alternate_write_indirect(selk_hw* hw, uint32_t address, uint32_t dword_count, void* data) {
    return _selk_alternate_indirect(hw, SELK_AQC_ALTERNATE_WRITE_INDIRECT, address, dword_count, data);
}

selk_status selk_aq_alternate_read(selk_hw* hw, uint32_t addr0, uint32_t* value0, uint32_t addr1, uint32_t* value1) {
    if (value0 == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ALTERNATE_READ);
    selk_desc_put32(&desc, 16, addr0);
    selk_desc_put32(&desc, 24, addr1);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, nullptr);
    if (status == SELK_SUCCESS) {
        *value0 = selk_desc_get32(&desc, 20);
        if (value1 != nullptr) {
            *value1 = selk_desc_get32(&desc, 28);
        }
    }
    return status;
}

selk_status selk_aq_alternate_read_indirect(selk_hw* hw, uint32_t address, uint32_t dword_count, void* data) {
    return _selk_alternate_indirect(hw, SELK_AQC_ALTERNATE_READ_INDIRECT, address, dword_count, data);
}

selk_status selk_aq_alternate_write_done(selk_hw* hw, uint8_t bios_mode, bool* reset_needed) {
    if (reset_needed == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ALTERNATE_WRITE_DONE);
    selk_desc_put16(&desc, 16, bios_mode);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, nullptr);
    if (status == SELK_SUCCESS) {
        *reset_needed = (selk_desc_get8(&desc, 16) & 0x2) != 0;
    }
    return status;
}

// ---- LLDP, tunnels and RSS ------------------------------------------------------------------------------------
selk_status selk_aq_stop_lldp(selk_hw* hw, bool shutdown_agent, bool persist, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_STOP_LLDP);
    uint8_t command = shutdown_agent ? 0x1 : 0;
    if (persist) {
        if (hw->flags & SELK_HW_FLAG_LLDP_PERSISTENT) {
            command |= 0x2;
        } else {
            selk_debug(hw, SELK_DEBUG_AQ, "Persistent Stop LLDP not supported by current FW version.\n");
        }
    }
    selk_desc_put8(&desc, 16, command);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_add_udp_tunnel(selk_hw* hw, uint16_t udp_port, uint8_t protocol_index, uint8_t* filter_index,
                                   selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ADD_UDP_TUNNEL);
    selk_desc_put16(&desc, 16, udp_port);
    selk_desc_put8(&desc, 21, protocol_index);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS && filter_index != nullptr) {
        *filter_index = selk_desc_get8(&desc, 18);
    }
    return status;
}

selk_status selk_aq_del_udp_tunnel(selk_hw* hw, uint8_t index, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_DEL_UDP_TUNNEL);
    selk_desc_put8(&desc, 18, index);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_get_set_rss_key(selk_hw* hw, uint16_t vsi_id, uint8_t* key52, bool set) {
    if (key52 == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, set ? SELK_AQC_SET_RSS_KEY : SELK_AQC_GET_RSS_KEY);
    desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    selk_desc_put16(&desc, 16, (uint16_t)((vsi_id & SELK_RSS_VSI_MASK) | SELK_SEID_VALID));
    return _selk_send(hw, &desc, key52, SELK_RSS_KEY_SIZE, nullptr);
}

selk_status selk_aq_get_set_rss_lut(selk_hw* hw, uint16_t vsi_id, bool pf_lut, uint8_t* lut, uint16_t size, bool set) {
    if (lut == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, set ? SELK_AQC_SET_RSS_LUT : SELK_AQC_GET_RSS_LUT);
    desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    selk_desc_put16(&desc, 16, (uint16_t)((vsi_id & SELK_RSS_VSI_MASK) | SELK_SEID_VALID));
    selk_desc_put16(&desc, 18, pf_lut ? 1 : 0);
    return _selk_send(hw, &desc, lut, size, nullptr);
}

selk_status selk_aq_set_rss_key(selk_hw* hw, uint16_t vsi_id, uint8_t* key52, selk_asq_cmd_details*) {
    return selk_aq_get_set_rss_key(hw, vsi_id, key52, true);
}

selk_status selk_aq_set_rss_lut(selk_hw* hw, uint16_t vsi_id, bool pf_lut, uint8_t* lut, uint16_t size,
                                selk_asq_cmd_details*) {
    return selk_aq_get_set_rss_lut(hw, vsi_id, pf_lut, lut, size, true);
}

selk_status selk_aq_get_rss_key(selk_hw* hw, uint16_t vsi_id, uint8_t* key52) {
    return selk_aq_get_set_rss_key(hw, vsi_id, key52, false);
}

selk_status selk_aq_get_rss_lut(selk_hw* hw, uint16_t vsi_id, bool pf_lut, uint8_t* lut, uint16_t size) {
    return selk_aq_get_set_rss_lut(hw, vsi_id, pf_lut, lut, size, false);
}

// ---- Debug commands ------------------------------------------------------------------------------------------------
selk_status selk_aq_debug_read_register(selk_hw* hw, uint32_t address, uint64_t* value, selk_asq_cmd_details* details) {
    if (value == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_DEBUG_READ_REG);
    selk_desc_put32(&desc, 20, address);
    const selk_status status = _selk_send(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS) {
        *value = ((uint64_t)selk_desc_get32(&desc, 24) << 32) | selk_desc_get32(&desc, 28);
    }
    return status;
}

selk_status selk_aq_debug_write_register(selk_hw* hw, uint32_t address, uint64_t value, selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_DEBUG_WRITE_REG);
    selk_desc_put32(&desc, 20, address);
    selk_desc_put32(&desc, 24, (uint32_t)(value >> 32));
    selk_desc_put32(&desc, 28, (uint32_t)value);
    return _selk_send(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_debug_dump(selk_hw* hw, uint8_t cluster, uint8_t table, uint32_t start_index, uint16_t size,
                               void* buffer, uint16_t* size_out, uint8_t* next_table, uint32_t* next_index,
                               selk_asq_cmd_details* details) {
    if (size == 0 || buffer == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_DEBUG_DUMP);
    _selk_buffer_flags(&desc, size, false);
    selk_desc_put8(&desc, 16, cluster);
    selk_desc_put8(&desc, 17, table);
    selk_desc_put32(&desc, 20, start_index);
    const selk_status status = _selk_send(hw, &desc, buffer, size, details);
    if (status != SELK_SUCCESS) {
        return status;
    }
    if (size_out != nullptr) {
        // The firmware's length is outside input: never more than the caller's buffer.
        *size_out = desc.datalen > size ? size : desc.datalen;
    }
    if (next_table != nullptr) {
        *next_table = selk_desc_get8(&desc, 17);
    }
    if (next_index != nullptr) {
        *next_index = selk_desc_get32(&desc, 20);
    }
    return SELK_SUCCESS;
}
