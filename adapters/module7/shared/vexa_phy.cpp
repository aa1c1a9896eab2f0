// Link, PHY, port and topology admin commands.
#include "vexa_phy.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {
struct vexa_phy_mask {
    uint64_t low, high;
};
constexpr vexa_phy_mask VEXA_MEDIA_S2 = {0xC030E0618180C018ull, 0x83C0};
constexpr vexa_phy_mask VEXA_MEDIA_S3 = {0x81485ull, 0};
constexpr vexa_phy_mask VEXA_MEDIA_S4 = {0x104100820E010A20ull, 0x401};
constexpr vexa_phy_mask VEXA_MEDIA_S5 = {0x2808101040702000ull, 0x20};
constexpr vexa_phy_mask VEXA_MEDIA_S6A = {0x282050410020000ull, 0x280A};
constexpr vexa_phy_mask VEXA_MEDIA_S6B = {0x5040A0820040142ull, 0x5014};

bool _vexa_any(const vexa_phy_mask& m, uint64_t low, uint64_t high) { return (low & m.low) || (high & m.high); }
bool _vexa_outside(const vexa_phy_mask& m, uint64_t low, uint64_t high) { return (low & ~m.low) || (high & ~m.high); }

// Speed code of each low bit range and high bit range.
struct vexa_speed_range {
    uint8_t first, last;
    uint16_t code;
};
constexpr vexa_speed_range VEXA_LOW_SPEEDS[] = {{0, 1, 0x0002},   {2, 6, 0x0004},   {7, 9, 0x0008},
                                                {10, 11, 0x0010}, {12, 18, 0x0020}, {19, 29, 0x0080},
                                                {30, 35, 0x0100}, {36, 50, 0x0200}, {51, 63, 0x0400}};
constexpr vexa_speed_range VEXA_HIGH_SPEEDS[] = {{0, 4, 0x0400}, {5, 14, 0x0800}, {15, 15, VEXA_LINK_SPEED_UNKNOWN}};

template <size_t N>
uint16_t _vexa_code_of_bit(const vexa_speed_range (&table)[N], uint32_t bit) {
    for (const vexa_speed_range& r : table) {
        if (bit >= r.first && bit <= r.last) {
            return r.code;
        }
    }
    return VEXA_LINK_SPEED_UNKNOWN;
}

template <size_t N>
uint16_t _vexa_mask_speed(const vexa_speed_range (&table)[N], uint64_t mask) {
    if (mask == 0 || (mask & (mask - 1)) != 0) {
        return VEXA_LINK_SPEED_UNKNOWN;
    }
    return _vexa_code_of_bit(table, (uint32_t)__builtin_ctzll(mask));
}

bool _vexa_is_switch_mode(vexa_hw* hw) { return hw->switch_mode != 0; }

void _vexa_log_link_info(vexa_hw* hw, const vexa_link_status& cur) {
    vexa_trace(hw, "get link info\n");
    vexa_trace(hw, "\tlink_speed = 0x%x\n", cur.link_speed);
    vexa_trace(hw, "\tphy_type_low = 0x%llx\n", (unsigned long long)cur.phy_type_low);
    vexa_trace(hw, "\tphy_type_high = 0x%llx\n", (unsigned long long)cur.phy_type_high);
    vexa_trace(hw, "\tlink_info = 0x%x\n", cur.link_info);
    vexa_trace(hw, "\tlink_cfg_err = 0x%x\n", cur.link_cfg_err);
    vexa_trace(hw, "\tan_info = 0x%x\n", cur.an_info);
    vexa_trace(hw, "\text_info = 0x%x\n", cur.ext_info);
    vexa_trace(hw, "\tfec_info = 0x%x\n", cur.fec_info);
    vexa_trace(hw, "\tlse_ena = 0x%x\n", cur.lse_ena);
    vexa_trace(hw, "\tmax_frame = 0x%x\n", cur.max_frame_size);
    vexa_trace(hw, "\tpacing = 0x%x\n", cur.pacing);
}

// Whether a node of the type with one of the part numbers is in the link topology.
bool _vexa_has_topo_node(vexa_hw* hw, uint8_t node_type, const uint8_t* parts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (vexa_search_topo_node(hw, node_type, parts[i], nullptr) == VEXA_SUCCESS) {
            return true;
        }
    }
    return false;
}
}  // namespace

uint16_t vexa_phy_type_to_link_speed(uint64_t low, uint64_t high) {
    const uint16_t low_speed = _vexa_mask_speed(VEXA_LOW_SPEEDS, low);
    const uint16_t high_speed = _vexa_mask_speed(VEXA_HIGH_SPEEDS, high & 0xFFFF);
    const bool low_known = low_speed != VEXA_LINK_SPEED_UNKNOWN;
    const bool high_known = high_speed != VEXA_LINK_SPEED_UNKNOWN;
    if (low_known != high_known) {
        return low_known ? low_speed : high_speed;
    }
    return VEXA_LINK_SPEED_UNKNOWN;
}

void vexa_link_speed_to_phy_types(uint64_t* low, uint64_t* high, uint16_t speeds) {
    if (low == nullptr || high == nullptr) {
        return;
    }
    for (uint32_t bit = 0; bit < 64; ++bit) {
        if (_vexa_code_of_bit(VEXA_LOW_SPEEDS, bit) & speeds) {
            *low |= 1ull << bit;
        }
    }
    for (uint32_t bit = 0; bit < 16; ++bit) {
        if (_vexa_code_of_bit(VEXA_HIGH_SPEEDS, bit) & speeds) {
            *high |= 1ull << bit;
        }
    }
}

uint32_t vexa_classify_media(uint8_t link_info, uint64_t low, uint64_t high) {
    if ((link_info & VEXA_MEDIA_AVAILABLE) == 0) {
        return 0;
    }
    if (_vexa_any(VEXA_MEDIA_S3, low, 0) && !_vexa_outside(VEXA_MEDIA_S3, low, high)) {
        return 3;
    }
    if (_vexa_any(VEXA_MEDIA_S4, low, high)) {
        return 4;
    }
    const bool s6a = _vexa_any(VEXA_MEDIA_S6A, low, high);
    const bool s6b = _vexa_any(VEXA_MEDIA_S6B, low, high);
    if (_vexa_any(VEXA_MEDIA_S2, low, high) && (!_vexa_outside(VEXA_MEDIA_S2, low, high) || s6a)) {
        return 2;
    }
    if (_vexa_any(VEXA_MEDIA_S5, low, high)) {
        if (_vexa_outside(VEXA_MEDIA_S5, low, high) && !s6b) {
            if (!s6a) {
                return 1;
            }
        } else {
            return 5;
        }
    } else if (s6a && !_vexa_outside(VEXA_MEDIA_S6A, low, high)) {
        return 6;
    }
    if (!s6b || _vexa_outside(VEXA_MEDIA_S6B, low, high)) {
        return 1;
    }
    return 6;
}

int vexa_aq_get_fw_version(vexa_hw* hw) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_VERSION);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS) {
        hw->fw_build = vexa_desc_get32(&desc, 20);
        memcpy(hw->fw_version, vexa_desc_bytes(&desc) + 24, 4);
        memcpy(hw->api_version, vexa_desc_bytes(&desc) + 28, 4);
    }
    return status;
}

int vexa_aq_manage_mac_read(vexa_hw* hw, void* buffer, uint16_t size) {
    if (buffer == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (size < 16) {
        return VEXA_ERR_BUF_TOO_SHORT;
    }
    if (hw->port_info == nullptr) {
        return VEXA_ERR_NOT_READY;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_MANAGE_MAC_READ);
    if (_vexa_is_switch_mode(hw)) {
        vexa_desc_put16(&desc, 18, 0x0114);
    }
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, size, nullptr);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if ((vexa_desc_get8(&desc, 16) & 0x10) == 0) {
        vexa_trace(hw, "got invalid MAC address\n");
        return VEXA_ERR_CFG;
    }
    // The firmware's entry count is outside input: never more than the buffer holds.
    uint32_t entries = vexa_desc_get8(&desc, 20);
    if (entries > size / 8u) {
        entries = size / 8u;
    }
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = b + 8 * i;
        if (entry[1] != 0) {
            continue;  // only LAN addresses
        }
        if (!_vexa_is_switch_mode(hw)) {
            memcpy(hw->port_info->perm_addr, entry + 2, 6);
            memcpy(hw->port_info->curr_addr, entry + 2, 6);
            break;
        }
        // Switch mode: the entry's port byte names the logical port of an enabled record.
        const uint8_t port = entry[0];
        if (port < VEXA_MAX_PORTS && (hw->ena_lports & (1u << port))) {
            memcpy(hw->port_info[port].perm_addr, entry + 2, 6);
            memcpy(hw->port_info[port].curr_addr, entry + 2, 6);
        }
    }
    return VEXA_SUCCESS;
}

int vexa_aq_manage_mac_write(vexa_hw* hw, const uint8_t* address, uint8_t port, uint8_t flags) {
    if (address == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_MANAGE_MAC_WRITE);
    if (_vexa_is_switch_mode(hw)) {
        flags |= 0x04;
        vexa_desc_put8(&desc, 16, port);
    }
    vexa_desc_put8(&desc, 17, flags);
    memcpy(vexa_desc_bytes(&desc) + 18, address, 6);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_link_info(vexa_port_info* pi, bool enable_lse, vexa_link_status* link) {
    if (pi == nullptr || pi->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    if (hw->no_link_info == 1) {
        return VEXA_SUCCESS;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_LINK_INFO);
    vexa_desc_put16(&desc, 16, pi->lport);
    vexa_desc_put8(&desc, 18, enable_lse ? 3 : 2);
    vexa_link_status& cur = pi->link_info;
    if (hw->default_device) {
        // Nothing is sent: only the PHY types and the auto-negotiation byte are set, the
        // previous record and the flow-control mode stay as they are.
        cur.phy_type_low = 4;
        cur.phy_type_high = 0;
        cur.an_info = 0x80;
    } else {
        uint8_t answer[VEXA_LINK_INFO_SIZE_MAC3] = {};
        const uint16_t size = hw->mac_type == VEXA_MAC_3 ? VEXA_LINK_INFO_SIZE_MAC3 : VEXA_LINK_INFO_SIZE;
        const int status = vexa_osdep_send_aq_cmd(hw, &desc, answer, size, nullptr);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        pi->link_info_old = cur;
        cur.topo_byte = answer[0];
        cur.link_cfg_err = answer[1];
        cur.link_info = answer[2];
        cur.an_info = answer[3];
        cur.ext_info = answer[4];
        cur.max_frame_size = vexa_le16(answer + 6);
        cur.fec_info = (uint8_t)(answer[8] & 0x7);
        cur.pacing = (uint8_t)(answer[8] >> 3);
        cur.link_speed = vexa_le16(answer + 10);
        cur.phy_type_low = vexa_le64(answer + 16);
        cur.phy_type_high = vexa_le64(answer + 24);
        cur.lse_ena = (uint8_t)(vexa_desc_get8(&desc, 18) & 1);
        const bool tx_pause = (cur.an_info & 0x20) != 0;
        const bool rx_pause = (cur.an_info & 0x40) != 0;
        pi->fc_current_mode = (uint8_t)(tx_pause && rx_pause ? 3 : tx_pause ? 2 : rx_pause ? 1 : 0);
        _vexa_log_link_info(hw, cur);
    }
    if (link != nullptr) {
        *link = cur;
    }
    pi->get_link_info = 0;
    return VEXA_SUCCESS;
}

void vexa_copy_phy_caps_to_cfg(vexa_port_info* pi, const uint8_t* caps, vexa_aqc_set_phy_cfg_data* cfg) {
    if (pi == nullptr || caps == nullptr || cfg == nullptr) {
        return;
    }
    memset(cfg, 0, sizeof(*cfg));
    cfg->phy_type_low = vexa_le64(caps);
    cfg->phy_type_high = vexa_le64(caps + 8);
    cfg->caps = caps[16];
    cfg->low_power_ctrl_an = caps[17];
    cfg->eee_cap = vexa_le16(caps + 18);
    cfg->eeer_value = vexa_le16(caps + 20);
    cfg->link_fec_opt = caps[34];
    cfg->module_compliance_enforcement = caps[35];
}

int vexa_aq_set_phy_cfg(vexa_hw* hw, vexa_port_info* pi, vexa_aqc_set_phy_cfg_data* cfg) {
    if (pi == nullptr || cfg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (cfg->caps & VEXA_PHY_CAPS_INVALID_BIT) {
        vexa_trace(hw, "Invalid bit is set in vexa_aqc_set_phy_cfg_data->caps : 0x%x\n", cfg->caps);
        cfg->caps &= (uint8_t)~VEXA_PHY_CAPS_INVALID_BIT;
    }
    if (hw->default_device) {
        return VEXA_SUCCESS;
    }
    vexa_trace(hw, "set phy cfg\n");
    vexa_trace(hw, "\tphy_type_low = 0x%llx\n", (unsigned long long)cfg->phy_type_low);
    vexa_trace(hw, "\tphy_type_high = 0x%llx\n", (unsigned long long)cfg->phy_type_high);
    vexa_trace(hw, "\tcaps = 0x%x\n", cfg->caps);
    vexa_trace(hw, "\tlow_power_ctrl_an = 0x%x\n", cfg->low_power_ctrl_an);
    vexa_trace(hw, "\teee_cap = 0x%x\n", cfg->eee_cap);
    vexa_trace(hw, "\teeer_value = 0x%x\n", cfg->eeer_value);
    vexa_trace(hw, "\tlink_fec_opt = 0x%x\n", cfg->link_fec_opt);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_PHY_CFG);
    vexa_desc_put8(&desc, 16, pi->lport);
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_aqc_set_phy_cfg_data data = *cfg;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, &data, sizeof(data), nullptr);
    if (status == VEXA_SUCCESS || hw->adminq.last_fw_status == 21) {
        pi->phy_cfg = *cfg;
        return VEXA_SUCCESS;
    }
    return status;
}

int vexa_aq_restart_autoneg(vexa_port_info* pi, bool link_up) {
    if (pi == nullptr || pi->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_RESTART_AN);
    vexa_desc_put8(&desc, 16, pi->lport);
    vexa_desc_put8(&desc, 18, link_up ? 6 : 2);
    const int status = vexa_osdep_send_aq_cmd(pi->hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS) {
        if (link_up) {
            pi->phy_cfg.caps |= VEXA_PHY_CAPS_AN_LINK_UP;
        } else {
            pi->phy_cfg.caps &= (uint8_t)~VEXA_PHY_CAPS_AN_LINK_UP;
        }
    }
    return status;
}

int vexa_aq_set_event_mask(vexa_hw* hw, uint8_t port, uint16_t mask) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_EVENT_MASK);
    vexa_desc_put8(&desc, 16, port);
    vexa_desc_put16(&desc, 24, mask);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_set_mac_loopback(vexa_hw* hw, bool enable) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_MAC_LB);
    vexa_desc_put8(&desc, 16, enable ? 1 : 0);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_query_topo_node(vexa_hw* hw, const uint8_t* params, uint8_t* part_number, uint16_t* handle) {
    if (params == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_LINK_TOPO);
    memcpy(desc.params, params, 16);
    if (vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr) != VEXA_SUCCESS) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (handle != nullptr) {
        *handle = vexa_desc_get16(&desc, 20);
    }
    if (part_number != nullptr) {
        *part_number = vexa_desc_get8(&desc, 22);
    }
    return VEXA_SUCCESS;
}

int vexa_aq_get_link_topo_pin(vexa_hw* hw, uint8_t* params, uint16_t* handle) {
    if (params == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_LINK_TOPO_PIN);
    memcpy(desc.params, params, 16);
    if (vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr) != VEXA_SUCCESS) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (handle != nullptr) {
        *handle = vexa_desc_get16(&desc, 20);
    }
    params[7] = vexa_desc_get8(&desc, 23);
    params[8] = vexa_desc_get8(&desc, 24);
    return VEXA_SUCCESS;
}

int vexa_search_topo_node(vexa_hw* hw, uint8_t node_type, uint8_t part_number, uint16_t* handle) {
    for (uint8_t index = 0; index < 10; ++index) {
        uint8_t params[16] = {};
        params[2] = node_type;
        params[3] = index;
        uint8_t found = 0;
        uint16_t node = 0;
        const int status = vexa_aq_query_topo_node(hw, params, &found, &node);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        if (found == part_number) {
            if (handle != nullptr) {
                *handle = node;
            }
            return VEXA_SUCCESS;
        }
    }
    return VEXA_ERR_DOES_NOT_EXIST;
}

bool vexa_is_gnss_present(vexa_hw* hw) {
    const uint8_t parts[] = {VEXA_TOPO_PART_GNSS};
    return _vexa_has_topo_node(hw, VEXA_TOPO_NODE_GNSS, parts, 1);
}

bool vexa_is_expander_present(vexa_hw* hw) {
    const uint8_t parts[] = {VEXA_TOPO_PART_EXPANDER};
    return _vexa_has_topo_node(hw, VEXA_TOPO_NODE_EXPANDER, parts, 1);
}

bool vexa_is_clock_part_present(vexa_hw* hw) {
    const uint8_t parts[] = {VEXA_TOPO_PART_CLOCK_A, VEXA_TOPO_PART_CLOCK_B};
    return _vexa_has_topo_node(hw, VEXA_TOPO_NODE_CLOCK, parts, 2);
}

int vexa_aq_set_port_id_led(vexa_port_info* pi, bool on) {
    if (pi == nullptr || pi->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_PORT_ID_LED);
    if (_vexa_is_switch_mode(pi->hw)) {
        vexa_desc_put8(&desc, 16, pi->lport);
        vexa_desc_put8(&desc, 17, 1);
    }
    vexa_desc_put8(&desc, 18, on ? 0 : 1);
    return vexa_osdep_send_aq_cmd(pi->hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_sff_eeprom(vexa_hw* hw, uint16_t port, uint8_t i2c_address, uint16_t offset, uint8_t page, uint8_t bank,
                       uint8_t* data, uint16_t length, bool write) {
    if (data == nullptr || offset >= 256) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SFF_EEPROM);
    desc.flags = VEXA_AQ_FLAG_RD;
    vexa_desc_put8(&desc, 16, (uint8_t)port);
    vexa_desc_put8(&desc, 17, (uint8_t)((port >> 8) & 1));
    uint16_t addr = (uint16_t)(((i2c_address >> 1) & 0x7F) | ((bank & 0x3) << 11));
    if (write) {
        addr |= 0x8000;
    }
    vexa_desc_put16(&desc, 18, addr);
    vexa_desc_put16(&desc, 20, offset);
    vexa_desc_put16(&desc, 22, (uint16_t)(page << 8));
    return vexa_osdep_send_aq_cmd(hw, &desc, data, length, nullptr);
}

int vexa_aq_prog_topo_dev_nvm(vexa_hw* hw, const uint8_t* params) {
    if (params == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_PROG_TOPO_DEV_NVM);
    memcpy(desc.params, params, 4);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_read_topo_dev_nvm(vexa_hw* hw, const uint8_t* params, uint32_t start, uint8_t* data, uint16_t length) {
    if (params == nullptr || data == nullptr || length == 0 || length > 8) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_READ_TOPO_DEV_NVM);
    memcpy(desc.params, params, 4);
    vexa_desc_put32(&desc, 20, start);
    desc.datalen = length;
    return vexa_osdep_send_aq_cmd(hw, &desc, data, length, nullptr);
}
