// Switch, filter, statistics and bandwidth commands without a caller in this system.
#include "selk_commands_switch.h"

#include <cstring>

#include "selk_adminq.h"
#include "selk_osdep.h"

namespace {

constexpr uint16_t SELK_SEID_VALID = 0x8000;
constexpr uint16_t SELK_PROMISC_UNICAST = 0x0001;
constexpr uint16_t SELK_PROMISC_MULTICAST = 0x0002;
constexpr uint16_t SELK_PROMISC_BROADCAST = 0x0004;
constexpr uint16_t SELK_PROMISC_ALL = 0x0007;
constexpr uint16_t SELK_PROMISC_DEFAULT_PORT = 0x0008;
constexpr uint16_t SELK_PROMISC_VLAN = 0x0010;
constexpr uint32_t SELK_VLAN_LARGE_COUNT = 64;
constexpr uint16_t SELK_MIRROR_RULE_TYPE_MASK = 0x7;
constexpr uint16_t SELK_MIRROR_ALL_INGRESS = 4;
constexpr uint16_t SELK_MIRROR_ALL_EGRESS = 5;
constexpr uint16_t SELK_MIRROR_VLAN = 3;
constexpr uint32_t SELK_TENANT_SHIFT = 8;

void _selk_buffer(selk_aq_desc* desc, uint32_t size, bool to_firmware) {
    desc->flags |= SELK_AQ_FLAG_BUF;
    if (to_firmware) {
        desc->flags |= SELK_AQ_FLAG_RD;
    }
    if (size > SELK_AQ_LARGE_BUF) {
        desc->flags |= SELK_AQ_FLAG_LB;
    }
}

selk_status _selk_promisc(selk_hw* hw, uint16_t seid, uint16_t flags, uint16_t valid, uint32_t vlan_word,
                          selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_VSI_PROMISCUOUS);
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 18, valid);
    selk_desc_put16(&desc, 20, seid);
    if (vlan_word != 0) {
        selk_desc_put16(&desc, 22, (uint16_t)vlan_word);
    }
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status _selk_vlan(selk_hw* hw, uint16_t opcode, uint16_t seid, void* elements, uint8_t count,
                       selk_asq_cmd_details* details) {
    if (elements == nullptr || count == 0) {
        return SELK_ERR_PARAM;
    }
    const uint16_t size = (uint16_t)(count * SELK_VLAN_ELEMENT_SIZE);
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    selk_desc_put8(&desc, 16, count);
    selk_desc_put16(&desc, 18, (uint16_t)(seid | SELK_SEID_VALID));
    selk_desc_put32(&desc, 20, 0);
    desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    if (count > SELK_VLAN_LARGE_COUNT) {
        desc.flags |= SELK_AQ_FLAG_LB;
    }
    return selk_osdep_send_aq_cmd(hw, &desc, elements, size, details);
}

selk_status _selk_mac_vlan_status(selk_hw* hw, uint16_t opcode, uint16_t vsi_seid, selk_macvlan_element* elements,
                                  uint16_t count, uint32_t* last_status) {
    if (hw == nullptr || elements == nullptr || count == 0 || (uint32_t)count * sizeof(*elements) > UINT16_MAX) {
        return SELK_ERR_PARAM;
    }
    const uint16_t size = (uint16_t)(count * sizeof(*elements));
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
    _selk_buffer(&desc, size, true);
    return selk_asq_send_command_status(hw, &desc, elements, size, nullptr, last_status);
}

selk_status _selk_cloud_big(selk_hw* hw, uint16_t opcode, uint16_t seid, uint8_t* filters, uint8_t count) {
    if (filters == nullptr || count == 0) {
        return SELK_ERR_PARAM;
    }
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t* e = filters + (size_t)i * SELK_CLOUD_FILTER_BIG_SIZE;
        if (((selk_le16(e + SELK_CLOUD_FILTER_FLAGS_AT) >> 9) & 0xF) == 2) {
            const uint32_t tenant = selk_le32(e + SELK_CLOUD_FILTER_TENANT_AT) << SELK_TENANT_SHIFT;
            for (int b = 0; b < 4; ++b) {
                e[SELK_CLOUD_FILTER_TENANT_AT + b] = (uint8_t)(tenant >> (8 * b));
            }
        }
    }
    const uint32_t size = (uint32_t)count * SELK_CLOUD_FILTER_BIG_SIZE;
    if (size > UINT16_MAX) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    selk_desc_put8(&desc, 16, count);
    selk_desc_put16(&desc, 18, seid);
    selk_desc_put8(&desc, 20, 1);
    desc.flags |= SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_RD;
    return selk_osdep_send_aq_cmd(hw, &desc, filters, (uint16_t)size, nullptr);
}

selk_status _selk_mirror(selk_hw* hw, uint16_t opcode, uint16_t seid, uint16_t rule_type, uint16_t destination,
                         uint16_t count, uint16_t* entries, uint16_t* rule_id, uint16_t* rules_used,
                         uint16_t* rules_free, selk_asq_cmd_details* details) {
    const uint32_t size = (uint32_t)count * 2;
    if (size > UINT16_MAX || (count != 0 && entries == nullptr)) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    selk_desc_put16(&desc, 16, seid);
    selk_desc_put16(&desc, 18, (uint16_t)(rule_type & SELK_MIRROR_RULE_TYPE_MASK));
    selk_desc_put16(&desc, 20, count);
    selk_desc_put16(&desc, 22, destination);
    if (count != 0) {
        _selk_buffer(&desc, size, true);
    }
    const selk_status status =
        selk_osdep_send_aq_cmd(hw, &desc, count != 0 ? entries : nullptr, (uint16_t)size, details);
    if (status != SELK_SUCCESS && (desc.retval & 0xFF) != SELK_FW_RC_COUNTERS) {
        return status;
    }
    if (rule_id != nullptr) {
        *rule_id = selk_desc_get16(&desc, 18);
    }
    if (rules_used != nullptr) {
        *rules_used = selk_desc_get16(&desc, 20);
    }
    if (rules_free != nullptr) {
        *rules_free = selk_desc_get16(&desc, 22);
    }
    return status;
}

}  // namespace

selk_status selk_aq_add_statistics(selk_hw* hw, uint16_t seid, uint16_t vlan, uint16_t* stat_index,
                                   selk_asq_cmd_details* details) {
    if (seid == 0 || stat_index == nullptr) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ADD_STATISTICS);
    selk_desc_put16(&desc, 16, seid);
    selk_desc_put16(&desc, 18, vlan);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS) {
        *stat_index = selk_desc_get16(&desc, 20);
    }
    return status;
}

selk_status selk_aq_remove_statistics(selk_hw* hw, uint16_t seid, uint16_t vlan, uint16_t stat_index,
                                      selk_asq_cmd_details* details) {
    if (seid == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_REMOVE_STATISTICS);
    selk_desc_put16(&desc, 16, seid);
    selk_desc_put16(&desc, 18, vlan);
    selk_desc_put16(&desc, 20, stat_index);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_get_switch_resource_alloc(selk_hw* hw, uint8_t* entries_out, void* buffer, uint16_t count,
                                              selk_asq_cmd_details* details) {
    const uint32_t size = (uint32_t)count * SELK_SWITCH_RESOURCE_ELEMENT_SIZE;
    if (buffer == nullptr || count == 0 || size > UINT16_MAX) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_SWITCH_RESOURCE_ALLOC);
    _selk_buffer(&desc, size, false);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, buffer, (uint16_t)size, details);
    if (status == SELK_SUCCESS && entries_out != nullptr) {
        *entries_out = selk_desc_get8(&desc, 16);
    }
    return status;
}

selk_status selk_aq_set_switch_config(selk_hw* hw, uint16_t flags, uint16_t valid_flags, uint8_t mode,
                                      selk_asq_cmd_details* details) {
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_SET_SWITCH_CONFIG);
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 18, valid_flags);
    selk_desc_put8(&desc, 26, mode);
    if (hw->flags & SELK_HW_FLAG_SWITCH_TAGS) {
        selk_desc_put16(&desc, 20, hw->switch_tag);
        selk_desc_put16(&desc, 22, hw->first_tag);
        selk_desc_put16(&desc, 24, hw->second_tag);
    }
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_add_port_virtualizer(selk_hw* hw, uint16_t flags, uint16_t mac_seid, uint16_t vsi_seid,
                                         uint16_t* pv_seid, selk_asq_cmd_details* details) {
    if (vsi_seid == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_ADD_PORT_VIRTUALIZER);
    selk_desc_put16(&desc, 16, flags);
    selk_desc_put16(&desc, 18, mac_seid);
    selk_desc_put16(&desc, 20, vsi_seid);
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS && pv_seid != nullptr) {
        *pv_seid = selk_desc_get16(&desc, 16);
    }
    return status;
}

selk_status selk_aq_add_vlan(selk_hw* hw, uint16_t seid, void* elements, uint8_t count, selk_asq_cmd_details* details) {
    return _selk_vlan(hw, SELK_AQC_ADD_VLAN, seid, elements, count, details);
}

selk_status selk_aq_remove_vlan(selk_hw* hw, uint16_t seid, void* elements, uint8_t count,
                                selk_asq_cmd_details* details) {
    return _selk_vlan(hw, SELK_AQC_REMOVE_VLAN, seid, elements, count, details);
}

selk_status selk_aq_set_default_vsi(selk_hw* hw, uint16_t seid, selk_asq_cmd_details* details) {
    return _selk_promisc(hw, seid, SELK_PROMISC_DEFAULT_PORT, SELK_PROMISC_DEFAULT_PORT, 0, details);
}

selk_status selk_aq_clear_default_vsi(selk_hw* hw, uint16_t seid, selk_asq_cmd_details* details) {
    return _selk_promisc(hw, seid, 0, SELK_PROMISC_DEFAULT_PORT, 0, details);
}

selk_status selk_aq_set_vsi_full_promiscuous(selk_hw* hw, uint16_t seid, bool set, selk_asq_cmd_details* details) {
    return _selk_promisc(hw, seid, set ? SELK_PROMISC_ALL : 0, SELK_PROMISC_ALL, 0, details);
}

selk_status selk_aq_set_vsi_vlan_promiscuous(selk_hw* hw, uint16_t seid, bool enable, selk_asq_cmd_details* details) {
    return _selk_promisc(hw, seid, enable ? SELK_PROMISC_VLAN : 0, SELK_PROMISC_VLAN, 0, details);
}

selk_status selk_aq_set_vsi_unicast_promiscuous_on_vlan(selk_hw* hw, uint16_t seid, bool enable, uint16_t vlan,
                                                        selk_asq_cmd_details* details) {
    return _selk_promisc(hw, seid, enable ? SELK_PROMISC_UNICAST : 0, SELK_PROMISC_UNICAST,
                         (uint32_t)(vlan | SELK_SEID_VALID), details);
}

selk_status selk_aq_set_vsi_multicast_promiscuous_on_vlan(selk_hw* hw, uint16_t seid, bool enable, uint16_t vlan,
                                                          selk_asq_cmd_details* details) {
    return _selk_promisc(hw, seid, enable ? SELK_PROMISC_MULTICAST : 0, SELK_PROMISC_MULTICAST,
                         (uint32_t)(vlan | SELK_SEID_VALID), details);
}

selk_status selk_aq_set_vsi_broadcast_on_vlan(selk_hw* hw, uint16_t seid, bool enable, uint16_t vlan,
                                              selk_asq_cmd_details* details) {
    return _selk_promisc(hw, seid, enable ? SELK_PROMISC_BROADCAST : 0, SELK_PROMISC_BROADCAST,
                         (uint32_t)(vlan | SELK_SEID_VALID), details);
}

selk_status selk_aq_add_rem_control_packet_filter(selk_hw* hw, const uint8_t* mac, uint16_t ethertype, uint16_t flags,
                                                  uint16_t vsi_seid, uint16_t queue, bool is_add, uint64_t* stats,
                                                  selk_asq_cmd_details* details) {
    if (vsi_seid == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc,
                                  is_add ? SELK_AQC_ADD_CONTROL_PACKET_FILTER : SELK_AQC_REMOVE_CONTROL_PACKET_FILTER);
    if (mac != nullptr) {
        memcpy(desc.params, mac, 6);
    }
    selk_desc_put16(&desc, 22, ethertype);
    selk_desc_put16(&desc, 24, flags);
    selk_desc_put16(&desc, 26, vsi_seid);
    if (is_add) {
        selk_desc_put16(&desc, 28, queue);
    }
    const selk_status status = selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
    if (status == SELK_SUCCESS && stats != nullptr) {
        *stats = selk_le64(desc.params);
    }
    return status;
}

void selk_add_filter_to_drop_tx_flow_control_frames(selk_hw* hw, uint16_t seid) {
    const selk_status status = selk_aq_add_rem_control_packet_filter(
        hw, nullptr, SELK_ETHERTYPE_FLOW_CONTROL, SELK_CONTROL_FILTER_DROP_TX, seid, 0, true, nullptr, nullptr);
    if (status != SELK_SUCCESS) {
        selk_debug(hw, SELK_DEBUG_AQ, "%s: Ethtype Filter Add failed: Error pruning Tx flow control frames\n",
                   __func__);
    }
}

selk_status selk_aq_add_mac_vlan_filters_status(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements,
                                                uint16_t count, uint32_t* last_status) {
    return _selk_mac_vlan_status(hw, SELK_AQC_ADD_MAC_VLAN, vsi_seid, elements, count, last_status);
}

selk_status selk_aq_remove_mac_vlan_filters_status(selk_hw* hw, uint16_t vsi_seid, selk_macvlan_element* elements,
                                                   uint16_t count, uint32_t* last_status) {
    return _selk_mac_vlan_status(hw, SELK_AQC_REMOVE_MAC_VLAN, vsi_seid, elements, count, last_status);
}

selk_status selk_aq_add_cloud_filters_big(selk_hw* hw, uint16_t seid, uint8_t* filters128, uint8_t count) {
    return _selk_cloud_big(hw, SELK_AQC_ADD_CLOUD_FILTERS, seid, filters128, count);
}

selk_status selk_aq_remove_cloud_filters_big(selk_hw* hw, uint16_t seid, uint8_t* filters128, uint8_t count) {
    return _selk_cloud_big(hw, SELK_AQC_REMOVE_CLOUD_FILTERS, seid, filters128, count);
}

selk_status selk_aq_add_mirror_rule(selk_hw* hw, uint16_t seid, uint16_t rule_type, uint16_t destination,
                                    uint16_t count, uint16_t* entries, uint16_t* rule_id, uint16_t* rules_used,
                                    uint16_t* rules_free, selk_asq_cmd_details* details) {
    const uint16_t type = rule_type & SELK_MIRROR_RULE_TYPE_MASK;
    if (type != SELK_MIRROR_ALL_INGRESS && type != SELK_MIRROR_ALL_EGRESS && (count == 0 || entries == nullptr)) {
        return SELK_ERR_PARAM;
    }
    return _selk_mirror(hw, SELK_AQC_ADD_MIRROR_RULE, seid, rule_type, destination, count, entries, rule_id, rules_used,
                        rules_free, details);
}

selk_status selk_aq_delete_mirror_rule(selk_hw* hw, uint16_t seid, uint16_t rule_type, uint16_t rule_id, uint16_t count,
                                       uint16_t* entries, uint16_t* rules_used, uint16_t* rules_free,
                                       selk_asq_cmd_details* details) {
    if ((rule_type & SELK_MIRROR_RULE_TYPE_MASK) == SELK_MIRROR_VLAN && (count == 0 || entries == nullptr)) {
        return SELK_ERR_PARAM;
    }
    return _selk_mirror(hw, SELK_AQC_DELETE_MIRROR_RULE, seid, rule_type, rule_id, count, entries, nullptr, rules_used,
                        rules_free, details);
}

selk_status selk_aq_config_bw_limit(selk_hw* hw, uint16_t opcode, uint16_t seid, uint16_t credit, uint8_t max_credit,
                                    selk_asq_cmd_details* details) {
    if (opcode != SELK_AQC_VSI_BW_LIMIT && opcode != SELK_AQC_ELEMENT_BW_LIMIT) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    selk_desc_put16(&desc, 16, seid);
    selk_desc_put16(&desc, 20, credit);
    selk_desc_put8(&desc, 24, max_credit);
    return selk_osdep_send_aq_cmd(hw, &desc, nullptr, 0, details);
}

selk_status selk_aq_tx_sched_cmd(selk_hw* hw, uint16_t seid, void* buffer, uint16_t size, uint16_t opcode,
                                 selk_asq_cmd_details* details) {
    bool to_firmware = false;
    switch (opcode) {
    case 0x0406:
    case 0x0407:
    case 0x0413:
    case 0x0414:
    case 0x0415:
    case 0x0416:
    case 0x0417: to_firmware = true; break;
    case 0x0408:
    case 0x040A:
    case 0x0418:
    case 0x0419:
    case 0x041A: to_firmware = false; break;
    default: return SELK_ERR_PARAM;
    }
    if (buffer == nullptr || size == 0) {
        return SELK_ERR_PARAM;
    }
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, opcode);
    _selk_buffer(&desc, size, to_firmware);
    selk_desc_put16(&desc, 16, seid);
    return selk_osdep_send_aq_cmd(hw, &desc, buffer, size, details);
}
