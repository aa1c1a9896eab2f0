// Firmware identity, driver version, PF context and receive-unit stop; capability listing
// and parsing; resource request and release with the wait for another owner.
#include "parvox_aci_caps.h"

#include <cstring>

#include "parvox_osdep.h"

// ---- Identity and small commands --------------------------------------------------------------------
int parvox_aci_get_fw_ver(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_VER);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        hw->fw.fw_build = parvox_desc_get32(&desc, 20);
        hw->fw.fw_branch = parvox_desc_get8(&desc, 24);
        hw->fw.fw_major = parvox_desc_get8(&desc, 25);
        hw->fw.fw_minor = parvox_desc_get8(&desc, 26);
        hw->fw.fw_patch = parvox_desc_get8(&desc, 27);
        hw->fw.api_branch = parvox_desc_get8(&desc, 28);
        hw->fw.api_major = parvox_desc_get8(&desc, 29);
        hw->fw.api_minor = parvox_desc_get8(&desc, 30);
        hw->fw.api_patch = parvox_desc_get8(&desc, 31);
    }
    return status;
}

int parvox_aci_set_driver_version(parvox_hw* hw, const parvox_driver_ver* version) {
    parvox_trace_entry(__func__);
    if (version == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_DRIVER_VER);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    parvox_desc_set8(&desc, 16, version->major_ver);
    parvox_desc_set8(&desc, 17, version->minor_ver);
    parvox_desc_set8(&desc, 18, version->build_ver);
    parvox_desc_set8(&desc, 19, version->subbuild_ver);
    // The leading run of printable 7-bit characters is the string the firmware gets.
    uint16_t length = 0;
    while (length < PARVOX_DRIVER_STRING_MAX && version->driver_string[length] >= 1 &&
           version->driver_string[length] <= 127) {
        length++;
    }
    uint8_t text[PARVOX_DRIVER_STRING_MAX];
    memcpy(text, version->driver_string, sizeof(text));
    return parvox_aci_send_cmd(hw, &desc, length != 0 ? text : nullptr, length);
}

int parvox_set_fw_drv_ver_Tqk(parvox_hw* hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub, uint16_t length,
                              const char* text) {
    parvox_trace_entry(__func__);
    if (length == 0 || text == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_driver_ver version = {};
    version.major_ver = major;
    version.minor_ver = minor;
    version.build_ver = build;
    version.subbuild_ver = sub;
    memcpy(version.driver_string, text, length < PARVOX_DRIVER_STRING_MAX ? length : PARVOX_DRIVER_STRING_MAX);
    return parvox_aci_set_driver_version(hw, &version);
}

int parvox_aci_set_pf_context(parvox_hw* hw, uint8_t pf_id) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_PF_CONTEXT);
    parvox_desc_set8(&desc, 16, pf_id);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_disable_rx(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_DISABLE_RXEN);
    parvox_desc_set8(&desc, 16, (uint8_t)hw->bus.func);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

// ---- Capabilities ---------------------------------------------------------------------------------------
int parvox_aci_list_caps(parvox_hw* hw, void* buffer, uint16_t buffer_size, uint32_t* count, uint16_t opcode) {
    parvox_trace_entry(__func__);
    if (opcode != PARVOX_ACI_OPC_LIST_FUNC_CAPS && opcode != PARVOX_ACI_OPC_LIST_DEV_CAPS) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, opcode);
    const int status = parvox_aci_send_cmd(hw, &desc, buffer, buffer_size);
    if (count != nullptr) {
        *count = parvox_desc_get32(&desc, 20);
    }
    return status;
}

namespace {

// One 32-byte element of a capability listing.
struct _parvox_cap {
    uint16_t id;
    uint8_t major;
    uint8_t minor;
    uint32_t number;
    uint32_t logical_id;
    uint32_t phys_id;
};

_parvox_cap _parvox_cap_at(const uint8_t* element) {
    _parvox_cap cap = {};
    cap.id = (uint16_t)(element[0] | (element[1] << 8));
    cap.major = element[2];
    cap.minor = element[3];
    memcpy(&cap.number, element + 4, 4);
    memcpy(&cap.logical_id, element + 8, 4);
    memcpy(&cap.phys_id, element + 12, 4);
    return cap;
}

uint32_t _parvox_bits_set(uint32_t value) { return (uint32_t)__builtin_popcount(value); }

// Stores a capability of the common table; false for any other id.
bool _parvox_parse_common_caps(parvox_hw_common_caps* caps, const _parvox_cap& cap, const char* prefix,
                               const char* name) {
    switch (cap.id) {
    case 0x0005:
        caps->valid_functions = cap.number;
        parvox_debug("%s: %s: valid_functions (bitmap) = %d\n", name, prefix, caps->valid_functions);
        return true;
    case 0x0012:
        caps->sr_iov_1_1 = cap.number == 1;
        parvox_debug("%s: %s: sr_iov_1_1 = %d\n", name, prefix, caps->sr_iov_1_1);
        return true;
    case 0x0014:
        caps->vmdq = cap.number == 1;
        parvox_debug("%s: %s: vmdq = %d\n", name, prefix, caps->vmdq);
        return true;
    case 0x0018:
        caps->dcb = cap.number == 1;
        caps->active_tc_bitmap = cap.logical_id;
        caps->maxtc = cap.phys_id;
        parvox_debug("%s: %s: dcb = %d\n", name, prefix, caps->dcb);
        parvox_debug("%s: %s: active_tc_bitmap = %d\n", name, prefix, caps->active_tc_bitmap);
        parvox_debug("%s: %s: maxtc = %d\n", name, prefix, caps->maxtc);
        return true;
    case 0x0040:
        caps->rss_table_size = cap.number;
        caps->rss_table_entry_width = cap.logical_id;
        parvox_debug("%s: %s: rss_table_size = %d\n", name, prefix, caps->rss_table_size);
        parvox_debug("%s: %s: rss_table_entry_width = %d\n", name, prefix, caps->rss_table_entry_width);
        return true;
    case 0x0041:
        caps->num_rxq = cap.number;
        caps->rxq_first_id = cap.phys_id;
        parvox_debug("%s: %s: num_rxq = %d\n", name, prefix, caps->num_rxq);
        parvox_debug("%s: %s: rxq_first_id = %d\n", name, prefix, caps->rxq_first_id);
        return true;
    case 0x0042:
        caps->num_txq = cap.number;
        caps->txq_first_id = cap.phys_id;
        parvox_debug("%s: %s: num_txq = %d\n", name, prefix, caps->num_txq);
        parvox_debug("%s: %s: txq_first_id = %d\n", name, prefix, caps->txq_first_id);
        return true;
    case 0x0043:
        caps->num_msix_vectors = cap.number;
        caps->msix_vector_first_id = cap.phys_id;
        parvox_debug("%s: %s: num_msix_vectors = %d\n", name, prefix, caps->num_msix_vectors);
        parvox_debug("%s: %s: msix_vector_first_id = %d\n", name, prefix, caps->msix_vector_first_id);
        return true;
    case 0x0047:
        caps->max_mtu = cap.number;
        parvox_debug("%s: %s: max_mtu = %d\n", name, prefix, caps->max_mtu);
        return true;
    case 0x0048: return true;  // known, not used
    case 0x0049:
        caps->update_pending_nvm = true;
        parvox_debug("%s: %s: update_pending_nvm\n", name, prefix);
        return true;
    case 0x004B:
        caps->update_pending_orom = true;
        parvox_debug("%s: %s: update_pending_orom\n", name, prefix);
        return true;
    case 0x004D:
        caps->update_pending_netlist = true;
        parvox_debug("%s: %s: update_pending_netlist\n", name, prefix);
        return true;
    case 0x0076:
        caps->pcie_reset_avoidance = cap.number != 0;
        parvox_debug("%s: %s: pcie_reset_avoidance = %d\n", name, prefix, caps->pcie_reset_avoidance);
        return true;
    case 0x0077:
        caps->reset_restrict_support = cap.number == 1;
        parvox_debug("%s: %s: reset_restrict_support = %d\n", name, prefix, caps->reset_restrict_support);
        return true;
    case 0x0080:
        caps->sec_rev_disabled = (cap.number & 0x01) != 0;
        caps->update_disabled = (cap.number & 0x02) != 0;
        caps->nvm_unified_update = (cap.number & 0x08) != 0;
        caps->netlist_auth = (cap.number & 0x20) != 0;
        parvox_debug("%s: %s: sec_rev_disabled = %d\n", name, prefix, caps->sec_rev_disabled);
        parvox_debug("%s: %s: update_disabled = %d\n", name, prefix, caps->update_disabled);
        parvox_debug("%s: %s: nvm_unified_update = %d\n", name, prefix, caps->nvm_unified_update);
        parvox_debug("%s: %s: netlist_auth = %d\n", name, prefix, caps->netlist_auth);
        return true;
    case 0x0081:
    case 0x0082:
    case 0x0083:
    case 0x0084: {
        const uint32_t index = cap.id - 0x0081u;
        caps->ext_topo_dev_img_ver_high[index] = cap.number;
        caps->ext_topo_dev_img_ver_low[index] = cap.logical_id;
        caps->ext_topo_dev_img_part_num[index] = (uint8_t)(cap.phys_id >> 8);
        caps->ext_topo_dev_img_load_en[index] = (cap.phys_id & 0x1) != 0;
        caps->ext_topo_dev_img_prog_en[index] = (cap.phys_id & 0x2) != 0;
        parvox_debug("%s: %s: ext_topo_dev_img_ver_high[%d] = %d\n", name, prefix, index,
                     caps->ext_topo_dev_img_ver_high[index]);
        parvox_debug("%s: %s: ext_topo_dev_img_ver_low[%d] = %d\n", name, prefix, index,
                     caps->ext_topo_dev_img_ver_low[index]);
        parvox_debug("%s: %s: ext_topo_dev_img_part_num[%d] = %d\n", name, prefix, index,
                     caps->ext_topo_dev_img_part_num[index]);
        parvox_debug("%s: %s: ext_topo_dev_img_load_en[%d] = %d\n", name, prefix, index,
                     caps->ext_topo_dev_img_load_en[index]);
        parvox_debug("%s: %s: ext_topo_dev_img_prog_en[%d] = %d\n", name, prefix, index,
                     caps->ext_topo_dev_img_prog_en[index]);
        return true;
    }
    case 0x0090:
        caps->orom_recovery_update = cap.number == 1;
        parvox_debug("%s: %s: orom_recovery_update = %d\n", name, prefix, caps->orom_recovery_update);
        return true;
    case 0x0096:
        caps->next_cluster_id_support = cap.number == 1;
        parvox_debug("%s: %s: next_cluster_id_support = %d\n", name, prefix, caps->next_cluster_id_support);
        return true;
    case 0x0097:
        caps->ptp_by_phy_support = cap.number & 0x1;
        caps->low_latency = (cap.number >> 1) & 0x1;
        parvox_debug("%s: %s: ptp_by_phy_support = %d, low_latency = %d\n", name, prefix, caps->ptp_by_phy_support,
                     caps->low_latency);
        return true;
    case 0x009B:
        caps->eee_support = (uint8_t)cap.number;
        parvox_debug("%s: %s: eee_support = %x\n", name, prefix, caps->eee_support);
        return true;
    default: return false;
    }
}

void _parvox_parse_dev_element(parvox_hw_dev_caps* caps, const _parvox_cap& cap, uint32_t index) {
    static const char* const kName = "parvox_parse_dev_caps";
    const bool common = _parvox_parse_common_caps(&caps->common_cap, cap, "dev caps", kName);
    switch (cap.id) {
    case 0x0005:
        caps->num_funcs = _parvox_bits_set(cap.number);
        parvox_debug("%s: dev caps: num_funcs = %d\n", kName, caps->num_funcs);
        break;
    case 0x0013:
        caps->num_vfs_exposed = cap.number;
        parvox_debug("%s: dev_caps: num_vfs_exposed = %d\n", kName, caps->num_vfs_exposed);
        break;
    case 0x0017:
        caps->num_vsi_allocd_to_host = cap.number;
        parvox_debug("%s: dev caps: num_vsi_allocd_to_host = %d\n", kName, caps->num_vsi_allocd_to_host);
        break;
    case 0x0045:
        caps->num_flow_director_fltr = cap.number;
        parvox_debug("%s: dev caps: num_flow_director_fltr = %d\n", kName, caps->num_flow_director_fltr);
        break;
    case 0x0046: {
        parvox_ts_dev_info* ts = &caps->ts_dev_info;
        ts->ena_ports = cap.logical_id;
        ts->tmr_own_map = cap.phys_id;
        ts->tmr0_owner = cap.number & 0x7;
        ts->tmr0_owned = (cap.number & 0x8) != 0;
        ts->tmr1_owner = (cap.number >> 4) & 0x7;
        ts->tmr1_owned = (cap.number & 0x80) != 0;
        ts->ena = (cap.number & 0x01000000) != 0;
        ts->tmr0_ena = (cap.number & 0x02000000) != 0;
        ts->tmr1_ena = (cap.number & 0x04000000) != 0;
        caps->common_cap.ieee_1588 = ts->ena;
        parvox_debug("%s: dev caps: ieee_1588 = %u\n", kName, ts->ena);
        parvox_debug("%s: dev caps: tmr0_owner = %u\n", kName, ts->tmr0_owner);
        parvox_debug("%s: dev caps: tmr0_owned = %u\n", kName, ts->tmr0_owned);
        parvox_debug("%s: dev caps: tmr0_ena = %u\n", kName, ts->tmr0_ena);
        parvox_debug("%s: dev caps: tmr1_owner = %u\n", kName, ts->tmr1_owner);
        parvox_debug("%s: dev caps: tmr1_owned = %u\n", kName, ts->tmr1_owned);
        parvox_debug("%s: dev caps: tmr1_ena = %u\n", kName, ts->tmr1_ena);
        parvox_debug("%s: dev caps: ieee_1588 ena_ports = %u\n", kName, ts->ena_ports);
        parvox_debug("%s: dev caps: tmr_own_map = %u\n", kName, ts->tmr_own_map);
        break;
    }
    default:
        if (!common) {
            parvox_debug("%s: dev caps: unknown capability[%d]: 0x%x\n", kName, index, cap.id);
        }
        break;
    }
}

void _parvox_parse_func_element(uint32_t device_valid_functions, parvox_hw_func_caps* caps, const _parvox_cap& cap,
                                uint32_t index) {
    static const char* const kName = "parvox_parse_func_caps";
    const bool common = _parvox_parse_common_caps(&caps->common_cap, cap, "func caps", kName);
    switch (cap.id) {
    case 0x0013:
        caps->num_allocd_vfs = cap.number;
        caps->vf_base_id = cap.logical_id;
        parvox_debug("%s: func caps: num_allocd_vfs = %d\n", kName, caps->num_allocd_vfs);
        parvox_debug("%s: func caps: vf_base_id = %d\n", kName, caps->vf_base_id);
        break;
    case 0x0017: {
        const uint32_t functions = _parvox_bits_set(device_valid_functions & 0xFF);
        caps->guar_num_vsi = functions != 0 ? PARVOX_GUARANTEED_VSI_POOL / functions : 0;
        parvox_debug("%s: func caps: guar_num_vsi (fw) = %d\n", kName, cap.number);
        parvox_debug("%s: func caps: guar_num_vsi = %d\n", kName, caps->guar_num_vsi);
        break;
    }
    case 0x0046: {
        parvox_ts_func_info* ts = &caps->ts_func_info;
        parvox_debug("%s: 1588 func caps: raw value %x\n", kName, cap.number);
        ts->ena = (cap.number & 0x1) != 0;
        ts->src_tmr_owned = (cap.number & 0x2) != 0;
        ts->tmr_ena = (cap.number & 0x4) != 0;
        ts->tmr_index_owned = (cap.number & 0x10) != 0;
        ts->clk_freq = (cap.number >> 16) & 0x7;
        ts->clk_src = (cap.number & 0x100000) != 0;
        ts->tmr_index_assoc = (cap.number & 0x01000000) != 0;
        caps->common_cap.ieee_1588 = ts->ena;
        if (ts->clk_freq > PARVOX_TS_MAX_CLK_FREQ) {
            parvox_debug("%s: 1588 func caps: unknown clock frequency %u\n", kName, ts->clk_freq);
            ts->time_ref_freq = 0;
        } else {
            ts->time_ref_freq = ts->clk_freq;
        }
        parvox_debug("%s: func caps: ieee_1588 = %u\n", kName, ts->ena);
        parvox_debug("%s: func caps: src_tmr_owned = %u\n", kName, ts->src_tmr_owned);
        parvox_debug("%s: func caps: tmr_ena = %u\n", kName, ts->tmr_ena);
        parvox_debug("%s: func caps: tmr_index_owned = %u\n", kName, ts->tmr_index_owned);
        parvox_debug("%s: func caps: tmr_index_assoc = %u\n", kName, ts->tmr_index_assoc);
        parvox_debug("%s: func caps: clk_freq = %u\n", kName, ts->clk_freq);
        parvox_debug("%s: func caps: clk_src = %u\n", kName, ts->clk_src);
        break;
    }
    default:
        if (!common) {
            parvox_debug("%s: func caps: unknown capability[%d]: 0x%x\n", kName, index, cap.id);
        }
        break;
    }
}

// Lists one kind of capability into a fresh 4096-byte buffer.
int _parvox_list_into(parvox_hw* hw, uint16_t opcode, uint8_t** buffer, uint32_t* count) {
    *buffer = static_cast<uint8_t*>(parvox_alloc(PARVOX_ACI_CAPS_BUFFER));
    if (*buffer == nullptr) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    const int status = parvox_aci_list_caps(hw, *buffer, PARVOX_ACI_CAPS_BUFFER, count, opcode);
    if (status != PARVOX_SUCCESS) {
        parvox_free(*buffer);
        *buffer = nullptr;
    }
    return status;
}

}  // namespace

int parvox_parse_dev_caps_buffer(const uint8_t* elements, uint32_t size, uint32_t count, parvox_hw_dev_caps* caps) {
    if ((uint64_t)count * PARVOX_ACI_CAP_ELEMENT_SIZE > size) {
        parvox_debug("%s: capability count %u passes the %u-byte buffer\n", "parvox_parse_dev_caps", count, size);
        return PARVOX_ERR_ACI_ERROR;
    }
    memset(caps, 0, sizeof(*caps));
    for (uint32_t i = 0; i < count; i++) {
        _parvox_parse_dev_element(caps, _parvox_cap_at(elements + i * PARVOX_ACI_CAP_ELEMENT_SIZE), i);
    }
    return PARVOX_SUCCESS;
}

int parvox_parse_func_caps_buffer(const uint8_t* elements, uint32_t size, uint32_t count,
                                  uint32_t device_valid_functions, parvox_hw_func_caps* caps) {
    if ((uint64_t)count * PARVOX_ACI_CAP_ELEMENT_SIZE > size) {
        parvox_debug("%s: capability count %u passes the %u-byte buffer\n", "parvox_parse_func_caps", count, size);
        return PARVOX_ERR_ACI_ERROR;
    }
    memset(caps, 0, sizeof(*caps));
    for (uint32_t i = 0; i < count; i++) {
        _parvox_parse_func_element(device_valid_functions, caps,
                                   _parvox_cap_at(elements + i * PARVOX_ACI_CAP_ELEMENT_SIZE), i);
    }
    return PARVOX_SUCCESS;
}

int parvox_parse_dev_caps(parvox_hw* hw, parvox_hw_dev_caps* caps) {
    parvox_trace_entry(__func__);
    uint8_t* buffer = nullptr;
    uint32_t count = 0;
    int status = _parvox_list_into(hw, PARVOX_ACI_OPC_LIST_DEV_CAPS, &buffer, &count);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // A listing the parser refuses leaves the record as it was.
    parvox_hw_dev_caps parsed;
    status = parvox_parse_dev_caps_buffer(buffer, PARVOX_ACI_CAPS_BUFFER, count, &parsed);
    if (status == PARVOX_SUCCESS) {
        *caps = parsed;
    }
    parvox_free(buffer);
    return status;
}

int parvox_parse_func_caps(parvox_hw* hw, parvox_hw_func_caps* caps) {
    parvox_trace_entry(__func__);
    uint8_t* buffer = nullptr;
    uint32_t count = 0;
    int status = _parvox_list_into(hw, PARVOX_ACI_OPC_LIST_FUNC_CAPS, &buffer, &count);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_hw_func_caps parsed;
    status = parvox_parse_func_caps_buffer(buffer, PARVOX_ACI_CAPS_BUFFER, count,
                                           hw->dev_caps.common_cap.valid_functions, &parsed);
    if (status == PARVOX_SUCCESS) {
        *caps = parsed;
    }
    parvox_free(buffer);
    return status;
}

int parvox_discover_caps(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_parse_dev_caps(hw, &hw->dev_caps);
    return status != PARVOX_SUCCESS ? status : parvox_parse_func_caps(hw, &hw->func_caps);
}

// ---- Resources ------------------------------------------------------------------------------------------
int parvox_aci_req_res(parvox_hw* hw, uint16_t resource, uint16_t access, uint32_t* hold_time_ms) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_REQ_RES);
    parvox_desc_set16(&desc, 16, resource);
    parvox_desc_set16(&desc, 18, access);
    parvox_desc_set32(&desc, 20, *hold_time_ms);
    parvox_desc_set32(&desc, 24, 0);
    *hold_time_ms = 0;
    int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status != PARVOX_SUCCESS && parvox_aci_adapter_gone(hw)) {
        // No answer came, so no time is left to wait for: the caller's wait ends at once.
        return resource == PARVOX_RES_NVM ? PARVOX_ERR_ACI_ERROR : status;
    }
    if (resource == PARVOX_RES_NVM) {
        *hold_time_ms = parvox_desc_get32(&desc, 20);
        if (status != PARVOX_SUCCESS) {
            status = PARVOX_ERR_ACI_ERROR;
        }
    } else if (status == PARVOX_SUCCESS || hw->aci.last_status == PARVOX_ACI_RC_EBUSY) {
        *hold_time_ms = parvox_desc_get32(&desc, 20);
    }
    return status;
}

int parvox_aci_release_res(parvox_hw* hw, uint16_t resource) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_RELEASE_RES);
    parvox_desc_set16(&desc, 16, resource);
    parvox_desc_set32(&desc, 24, 0);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_acquire_res(parvox_hw* hw, uint16_t resource, uint16_t access, uint32_t hold_time_ms) {
    parvox_trace_entry(__func__);
    uint32_t time_left = hold_time_ms;
    int status = parvox_aci_req_res(hw, resource, access, &time_left);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: resource %d acquire type %d failed.\n", __func__, resource, access);
    }
    uint32_t budget = time_left;
    while (status != PARVOX_SUCCESS && budget != 0) {
        if (time_left == 0) {
            break;
        }
        parvox_delay_ms(PARVOX_RES_POLL_MS);
        budget = budget > PARVOX_RES_POLL_MS ? budget - PARVOX_RES_POLL_MS : 0;
        time_left = hold_time_ms;
        status = parvox_aci_req_res(hw, resource, access, &time_left);
        if (status == PARVOX_SUCCESS) {
            return PARVOX_SUCCESS;
        }
    }
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: resource acquire timed out.\n", __func__);
    }
    return status;
}

void parvox_release_res(parvox_hw* hw, uint16_t resource) {
    parvox_trace_entry(__func__);
    int status = parvox_aci_release_res(hw, resource);
    for (uint32_t retry = 0; status == PARVOX_ERR_ACI_TIMEOUT && retry < PARVOX_RES_RELEASE_RETRIES; retry++) {
        parvox_delay_ms(1);
        status = parvox_aci_release_res(hw, resource);
    }
}
