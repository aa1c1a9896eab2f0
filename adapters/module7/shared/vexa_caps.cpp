// Capability listing and parsing: the device and function capability records.
#include <cstddef>
#include <cstring>

#include "vexa_common.h"
#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {
constexpr uint32_t VEXA_CAPS_MAX_ELEMENTS = VEXA_CAPS_BUFFER_SIZE / VEXA_CAPS_ELEMENT_SIZE;
constexpr uint32_t VEXA_MAXTC_PORT_LIMIT = 4;

struct vexa_caps_element {
    uint16_t id;
    uint32_t first, second, third;
};

vexa_caps_element _vexa_read_element(const uint8_t* e) {
    return {vexa_le16(e), vexa_le32(e + 4), vexa_le32(e + 8), vexa_le32(e + 12)};
}

void _vexa_log(vexa_hw* hw, const char* prefix, const char* field, uint64_t value, bool hex) {
    if (hex) {
        vexa_trace(hw, "%s: %s = 0x%llx\n", prefix, field, (unsigned long long)value);
    } else {
        vexa_trace(hw, "%s: %s = %llu\n", prefix, field, (unsigned long long)value);
    }
}

// One line of an indexed field: "<prefix>: <field>[<index>] = <value>".
void _vexa_log_at(vexa_hw* hw, const char* prefix, const char* field, uint32_t index, uint64_t value, bool hex) {
    if (hex) {
        vexa_trace(hw, "%s: %s[%u] = 0x%llx\n", prefix, field, index, (unsigned long long)value);
    } else {
        vexa_trace(hw, "%s: %s[%u] = %llu\n", prefix, field, index, (unsigned long long)value);
    }
}

void _vexa_log_nvm_words(vexa_hw* hw, const vexa_common_caps_record* c, const char* p) {
    for (uint32_t i = 0; i < 3; ++i) {
        _vexa_log_at(hw, p, "nvm_word_address", i, c->nvm_word_address[i], true);
        _vexa_log_at(hw, p, "nvm_word_value", i, c->nvm_word_value[i], true);
    }
}

void _vexa_log_ext_topo_img(vexa_hw* hw, const vexa_common_caps_record* c, const char* p, uint32_t n) {
    _vexa_log_at(hw, p, "ext_topo_dev_img_ver_high", n, c->ext_topo_dev_img_ver_high[n], true);
    _vexa_log_at(hw, p, "ext_topo_dev_img_ver_low", n, c->ext_topo_dev_img_ver_low[n], true);
    _vexa_log_at(hw, p, "ext_topo_dev_img_part_num", n, c->ext_topo_dev_img_part_num[n], false);
    _vexa_log_at(hw, p, "ext_topo_dev_img_load_en", n, c->ext_topo_dev_img_load_en[n], false);
    _vexa_log_at(hw, p, "ext_topo_dev_img_prog_en", n, c->ext_topo_dev_img_prog_en[n], false);
    _vexa_log_at(hw, p, "ext_topo_dev_img_ver_schema", n, c->ext_topo_dev_img_ver_schema[n], false);
}

void _vexa_parse_dev_only(vexa_hw* hw, vexa_hw_dev_caps* dev, const vexa_caps_element& e) {
    const char* p = "dev caps";
    switch (e.id) {
    case 5:
        dev->num_funcs = vexa_count_bits32(e.first);
        _vexa_log(hw, p, "num_funcs", dev->num_funcs, false);
        break;
    case 23:
        dev->num_vsi_allocd_to_host = e.first;
        _vexa_log(hw, p, "num_vsi_allocd_to_host", e.first, false);
        break;
    case 70: {
        vexa_ts_dev_info& ts = dev->ts_dev_info;
        ts.tmr0_owner = (uint8_t)(e.first & 0x7);
        ts.tmr0_owned = (uint8_t)((e.first >> 3) & 1);
        ts.tmr1_owner = (uint8_t)((e.first >> 4) & 0x7);
        ts.tmr1_owned = (uint8_t)((e.first >> 7) & 1);
        ts.ieee_1588 = (uint8_t)((e.first >> 24) & 1);
        ts.tmr0_ena = (uint8_t)((e.first >> 25) & 1);
        ts.tmr1_ena = (uint8_t)((e.first >> 26) & 1);
        ts.ts_ll_read = (uint8_t)((e.first >> 28) & 1);
        ts.ts_ll_int_read = (uint8_t)((e.first >> 29) & 1);
        ts.tmr_own_map = e.third;
        _vexa_log(hw, p, "ieee_1588", ts.ieee_1588, false);
        _vexa_log(hw, p, "tmr_own_map", ts.tmr_own_map, true);
        break;
    }
    case 103:
        dev->supported_sensors = e.first;
        _vexa_log(hw, p, "supported_sensors", e.first, true);
        break;
    case 114: {
        dev->num_lports = e.first;
        dev->ena_lports = e.second;
        uint8_t map = 0;
        for (uint32_t k = 0; k < 5; ++k) {
            if ((e.second >> (4 * k)) & 0xF) {
                map |= (uint8_t)(1u << k);
            }
        }
        dev->lport_map8 = map;
        _vexa_log(hw, p, "num_lports", e.first, false);
        _vexa_log(hw, p, "ena_lports", e.second, true);
        break;
    }
    case 135:
        dev->nac_topo.is_primary = (uint8_t)(e.first & 1);
        dev->nac_topo.is_dual = (uint8_t)((e.first >> 1) & 1);
        dev->nac_topo.id = (uint8_t)(e.third & 0xF);
        vexa_trace(hw, "PF is configured in %s mode with IP instance ID %u\n",
                   dev->nac_topo.is_primary ? "primary" : "secondary", dev->nac_topo.id);
        break;
    default: break;
    }
}

bool _vexa_is_dev_only(uint16_t id) { return id == 5 || id == 23 || id == 70 || id == 103 || id == 114 || id == 135; }

void _vexa_parse_func_only(vexa_hw* hw, vexa_hw_func_caps* func, const vexa_caps_element& e, uint32_t index,
                           bool known) {
    if (e.id == 23) {
        const uint32_t funcs = vexa_count_bits8((uint8_t)hw->dev_caps.common_cap.valid_functions);
        func->guar_num_vsi = funcs != 0 ? 768 / funcs : 0;
        vexa_trace(hw, "func caps: guar_num_vsi (fw) = %u\n", e.first);
        _vexa_log(hw, "func caps", "guar_num_vsi", func->guar_num_vsi, false);
    } else if (e.id == 70) {
        vexa_ts_func_info& ts = func->ts_func_info;
        vexa_trace(hw, "1588 func caps: raw value %#x\n", e.first);
        ts.ieee_1588 = (uint8_t)(e.first & 1);
        ts.src_tmr_owned = (uint8_t)((e.first >> 1) & 1);
        ts.tmr_ena = (uint8_t)((e.first >> 2) & 1);
        ts.tmr_index_owned = (uint8_t)((e.first >> 4) & 1);
        ts.flag_12 = (uint8_t)((e.first >> 12) & 1);
        ts.clk_freq = (uint8_t)((e.first >> 16) & 0x7);
        ts.clk_src = (uint8_t)((e.first >> 20) & 1);
        ts.tmr_index_assoc = (uint8_t)((e.first >> 24) & 1);
        if (hw->device_id >= 0x579C && hw->device_id <= 0x579F) {
            ts.clk_src = 0;
            ts.clk_freq = 4;
        } else if (ts.clk_freq > 5) {
            vexa_trace(hw, "1588 func caps: unknown clock frequency %u\n", ts.clk_freq);
            ts.clk_freq = 0;
        }
    } else if (!known) {
        vexa_trace(hw, "func caps: unknown capability[%d]: 0x%x\n", (int)index, e.id);
    }
}

void _vexa_reduce_maxtc(vexa_hw* hw, vexa_common_caps_record* caps) {
    if (hw->dev_caps.num_funcs > VEXA_MAXTC_PORT_LIMIT) {
        caps->maxtc = VEXA_MAXTC_PORT_LIMIT;
        vexa_trace(hw, "reducing maxtc to %u (based on #ports)\n", caps->maxtc);
    }
}
}  // namespace

namespace {

// Where a field's value comes from in a capability element.
enum vexa_caps_source : uint8_t {
    VEXA_CAPS_WORD,     // the whole word
    VEXA_CAPS_IS_ONE,   // 1 when the word is 1
    VEXA_CAPS_NONZERO,  // 1 when the word is not 0
    VEXA_CAPS_BIT,      // one bit of the word (`shift`)
    VEXA_CAPS_WIDE,     // the first word with the second as its upper half
    VEXA_CAPS_ONE,      // the constant 1 (an update pending)
};

// Elements whose fields have a layout of their own are parsed by a function instead.
typedef void (*vexa_caps_parser)(vexa_hw* hw, vexa_common_caps_record* caps, const vexa_caps_element& e, const char* p);

// One field of a capability element: the capability ids it belongs to, its name in the trace
// (none: stored, not traced), the word it is read from (0 first, 1 second, 2 third), how,
// whether it is traced in hex, and the member of the record that holds it.
struct vexa_caps_field {
    uint16_t first_id, last_id;
    const char* name;
    uint8_t word;
    vexa_caps_source source;
    uint8_t shift;
    bool hex;
    size_t offset, size;
    vexa_caps_parser parse;
};

// The NVM words of ids 72 and 73: each word carries an address (low half) and a value.
void _vexa_parse_nvm_words(vexa_hw* hw, vexa_common_caps_record* caps, const vexa_caps_element& e, const char* p) {
    const uint32_t values[3] = {e.first, e.second, e.third};
    for (int i = 0; i < 3; ++i) {
        caps->nvm_word_address[i] = (uint16_t)values[i];
        caps->nvm_word_value[i] = (uint16_t)(values[i] >> 16);
    }
    _vexa_log_nvm_words(hw, caps, p);
}

// LED (97) and SDP (98) pins: the third word names one pin; pins out of range are ignored.
void _vexa_parse_led_pin(vexa_hw*, vexa_common_caps_record* caps, const vexa_caps_element& e, const char*) {
    if (e.third < VEXA_MAX_LED_PINS) {
        caps->led[e.third] = 1;
        caps->led_pin_num++;
    }
}

void _vexa_parse_sdp_pin(vexa_hw*, vexa_common_caps_record* caps, const vexa_caps_element& e, const char*) {
    if (e.third < VEXA_MAX_SDP_PINS) {
        caps->sdp[e.third] = 1;
        caps->sdp_pin_num++;
    }
}

// The images of the external topology devices, ids 129 to 132 for images 0 to 3.
void _vexa_parse_ext_topo_img(vexa_hw* hw, vexa_common_caps_record* caps, const vexa_caps_element& e, const char* p) {
    const uint32_t n = e.id - 129u;
    caps->ext_topo_dev_img_ver_high[n] = e.first;
    caps->ext_topo_dev_img_ver_low[n] = e.second;
    caps->ext_topo_dev_img_part_num[n] = (uint8_t)(e.third >> 8);
    caps->ext_topo_dev_img_load_en[n] = (uint8_t)(e.third & 1);
    caps->ext_topo_dev_img_prog_en[n] = (uint8_t)((e.third >> 1) & 1);
    caps->ext_topo_dev_img_ver_schema[n] = (uint8_t)((e.third >> 2) & 1);
    _vexa_log_ext_topo_img(hw, caps, p, n);
}

#define VEXA_CAPS_MEMBER(m) offsetof(vexa_common_caps_record, m), sizeof(vexa_common_caps_record::m), nullptr
#define VEXA_CAPS_FIELD(first, last, name, word, source, shift, hex, member) \
    { first, last, name, word, source, shift, hex, VEXA_CAPS_MEMBER(member) }
#define VEXA_CAPS_PARSER(first, last, parser) \
    { first, last, nullptr, 0, VEXA_CAPS_WORD, 0, false, 0, 0, parser }

// The common capabilities, in the order their fields are stored and traced.
constexpr vexa_caps_field VEXA_COMMON_CAPS[] = {
    VEXA_CAPS_FIELD(1, 1, "switching_mode", 0, VEXA_CAPS_WORD, 0, false, switching_mode),
    VEXA_CAPS_FIELD(2, 2, "mgmt_mode", 0, VEXA_CAPS_WORD, 0, false, mgmt_mode),
    VEXA_CAPS_FIELD(2, 2, "mgmt_protocols_mctp", 1, VEXA_CAPS_WORD, 0, false, mgmt_protocols_mctp),
    VEXA_CAPS_FIELD(4, 4, "os2bmc", 0, VEXA_CAPS_WORD, 0, false, os2bmc),
    VEXA_CAPS_FIELD(5, 5, "valid_functions (bitmap)", 0, VEXA_CAPS_WORD, 0, true, valid_functions),
    VEXA_CAPS_FIELD(8, 8, "num_wol_proxy_fltr", 0, VEXA_CAPS_WORD, 0, false, num_wol_proxy_fltr),
    VEXA_CAPS_FIELD(8, 8, "wol_proxy_vsi_seid", 1, VEXA_CAPS_WORD, 0, false, wol_proxy_vsi_seid),
    VEXA_CAPS_FIELD(8, 8, "apm_wol_support", 2, VEXA_CAPS_BIT, 0, false, apm_wol_support),
    VEXA_CAPS_FIELD(8, 8, nullptr, 2, VEXA_CAPS_BIT, 1, false, acpi_prog_mthd),
    VEXA_CAPS_FIELD(8, 8, nullptr, 2, VEXA_CAPS_BIT, 2, false, proxy_support),
    VEXA_CAPS_FIELD(21, 21, "evb_802_1_qbg", 0, VEXA_CAPS_IS_ONE, 0, false, evb_802_1_qbg),
    VEXA_CAPS_FIELD(22, 22, "evb_802_1_qbh", 0, VEXA_CAPS_IS_ONE, 0, false, evb_802_1_qbh),
    VEXA_CAPS_FIELD(24, 24, "dcb", 0, VEXA_CAPS_IS_ONE, 0, false, dcb),
    VEXA_CAPS_FIELD(24, 24, "active_tc_bitmap", 1, VEXA_CAPS_WORD, 0, true, active_tc_bitmap),
    VEXA_CAPS_FIELD(24, 24, "maxtc", 2, VEXA_CAPS_WORD, 0, false, maxtc),
    VEXA_CAPS_FIELD(34, 34, "iscsi", 0, VEXA_CAPS_IS_ONE, 0, false, iscsi),
    VEXA_CAPS_FIELD(64, 64, "rss_table_size", 0, VEXA_CAPS_WORD, 0, false, rss_table_size),
    VEXA_CAPS_FIELD(64, 64, "rss_table_entry_width", 1, VEXA_CAPS_WORD, 0, false, rss_table_entry_width),
    VEXA_CAPS_FIELD(65, 65, "num_rxq", 0, VEXA_CAPS_WORD, 0, false, num_rxq),
    VEXA_CAPS_FIELD(65, 65, "rxq_first_id", 2, VEXA_CAPS_WORD, 0, false, rxq_first_id),
    VEXA_CAPS_FIELD(66, 66, "num_txq", 0, VEXA_CAPS_WORD, 0, false, num_txq),
    VEXA_CAPS_FIELD(66, 66, "txq_first_id", 2, VEXA_CAPS_WORD, 0, false, txq_first_id),
    VEXA_CAPS_FIELD(67, 67, "num_msix_vectors", 0, VEXA_CAPS_WORD, 0, false, num_msix_vectors),
    VEXA_CAPS_FIELD(67, 67, "msix_vector_first_id", 2, VEXA_CAPS_WORD, 0, false, msix_vector_first_id),
    VEXA_CAPS_FIELD(71, 71, "max_mtu", 0, VEXA_CAPS_WORD, 0, false, max_mtu),
    VEXA_CAPS_PARSER(72, 73, _vexa_parse_nvm_words),
    VEXA_CAPS_FIELD(73, 73, "update_pending_nvm", 0, VEXA_CAPS_ONE, 0, false, update_pending_nvm),
    VEXA_CAPS_FIELD(74, 75, "orom_ver", 0, VEXA_CAPS_WORD, 0, true, orom_ver),
    VEXA_CAPS_FIELD(75, 75, "update_pending_orom", 0, VEXA_CAPS_ONE, 0, false, update_pending_orom),
    VEXA_CAPS_FIELD(76, 77, "base_release_ver_major", 0, VEXA_CAPS_WORD, 0, true, base_release_ver_major),
    VEXA_CAPS_FIELD(76, 77, "base_release_ver_type", 1, VEXA_CAPS_WORD, 0, true, base_release_ver_type),
    VEXA_CAPS_FIELD(76, 77, "base_release_ver_iana", 2, VEXA_CAPS_WORD, 0, true, base_release_ver_iana),
    VEXA_CAPS_FIELD(77, 77, "update_pending_netlist", 0, VEXA_CAPS_ONE, 0, false, update_pending_netlist),
    VEXA_CAPS_PARSER(97, 97, _vexa_parse_led_pin),
    VEXA_CAPS_PARSER(98, 98, _vexa_parse_sdp_pin),
    VEXA_CAPS_FIELD(100, 100, "wr_csr_prot", 0, VEXA_CAPS_WIDE, 0, true, wr_csr_prot),
    VEXA_CAPS_FIELD(112, 112, "inline_ipsec", 0, VEXA_CAPS_IS_ONE, 0, false, inline_ipsec),
    VEXA_CAPS_FIELD(118, 118, "pcie_reset_avoidance", 0, VEXA_CAPS_NONZERO, 0, false, pcie_reset_avoidance),
    VEXA_CAPS_FIELD(119, 119, "reset_restrict_support", 0, VEXA_CAPS_IS_ONE, 0, false, reset_restrict_support),
    VEXA_CAPS_FIELD(128, 128, "sec_rev_disabled", 0, VEXA_CAPS_BIT, 0, false, sec_rev_disabled),
    VEXA_CAPS_FIELD(128, 128, "update_disabled", 0, VEXA_CAPS_BIT, 1, false, update_disabled),
    VEXA_CAPS_FIELD(128, 128, "nvm_unified_update", 0, VEXA_CAPS_BIT, 3, false, nvm_unified_update),
    VEXA_CAPS_FIELD(128, 128, "netlist_auth", 0, VEXA_CAPS_BIT, 5, false, netlist_auth),
    VEXA_CAPS_PARSER(129, 132, _vexa_parse_ext_topo_img),
    VEXA_CAPS_FIELD(133, 133, nullptr, 0, VEXA_CAPS_IS_ONE, 0, false, cap_133_flag),
    VEXA_CAPS_FIELD(138, 138, "dyn_flattening_en", 0, VEXA_CAPS_IS_ONE, 0, false, dyn_flattening_en),
    VEXA_CAPS_FIELD(144, 144, "orom_recovery_update", 0, VEXA_CAPS_IS_ONE, 0, false, orom_recovery_update),
    VEXA_CAPS_FIELD(150, 150, "next_cluster_id_support", 0, VEXA_CAPS_IS_ONE, 0, false, next_cluster_id_support),
    VEXA_CAPS_FIELD(242, 242, "mgmt_cem", 0, VEXA_CAPS_IS_ONE, 0, false, mgmt_cem),
    VEXA_CAPS_FIELD(242, 242, "fw_lockdown_support", 1, VEXA_CAPS_BIT, 0, false, fw_lockdown_support),
    VEXA_CAPS_FIELD(242, 242, "fw_lockdown_status", 1, VEXA_CAPS_BIT, 1, false, fw_lockdown_status),
};

#undef VEXA_CAPS_PARSER
#undef VEXA_CAPS_FIELD
#undef VEXA_CAPS_MEMBER

uint64_t _vexa_caps_value(const vexa_caps_field& f, const vexa_caps_element& e) {
    const uint32_t words[3] = {e.first, e.second, e.third};
    const uint32_t word = words[f.word];
    switch (f.source) {
    case VEXA_CAPS_WORD: return word;
    case VEXA_CAPS_IS_ONE: return word == 1 ? 1 : 0;
    case VEXA_CAPS_NONZERO: return word != 0 ? 1 : 0;
    case VEXA_CAPS_BIT: return (word >> f.shift) & 1;
    case VEXA_CAPS_WIDE: return (uint64_t)e.first | ((uint64_t)e.second << 32);
    case VEXA_CAPS_ONE: return 1;
    }
    return 0;
}

// Stores `value` in the member of `size` bytes at `offset` (1, 2, 4 or 8 bytes).
void _vexa_caps_store(vexa_common_caps_record* caps, size_t offset, size_t size, uint64_t value) {
    uint8_t* member = reinterpret_cast<uint8_t*>(caps) + offset;
    switch (size) {
    case 1: {
        const uint8_t v = (uint8_t)value;
        memcpy(member, &v, 1);
        break;
    }
    case 2: {
        const uint16_t v = (uint16_t)value;
        memcpy(member, &v, 2);
        break;
    }
    case 4: {
        const uint32_t v = (uint32_t)value;
        memcpy(member, &v, 4);
        break;
    }
    default: memcpy(member, &value, 8); break;
    }
}

}  // namespace

bool vexa_parse_caps_element(vexa_hw* hw, vexa_common_caps_record* caps, const uint8_t* element, const char* p) {
    const vexa_caps_element e = _vexa_read_element(element);
    bool known = false;
    for (const vexa_caps_field& f : VEXA_COMMON_CAPS) {
        if (e.id < f.first_id || e.id > f.last_id) {
            continue;
        }
        known = true;
        if (f.parse != nullptr) {
            f.parse(hw, caps, e, p);
            continue;
        }
        const uint64_t value = _vexa_caps_value(f, e);
        _vexa_caps_store(caps, f.offset, f.size, value);
        if (f.name != nullptr) {
            _vexa_log(hw, p, f.name, value, f.hex);
        }
    }
    return known;
}

void vexa_log_led_pins(vexa_hw* hw, const vexa_common_caps_record* caps, const char* prefix, bool) {
    vexa_trace(hw, "%s: led_pin_num = %u\n", prefix, caps->led_pin_num);
    for (uint32_t i = 0; i < VEXA_MAX_LED_PINS; ++i) {
        if (caps->led[i]) {
            vexa_trace(hw, "%s: led[%u] = %u\n", prefix, i, caps->led[i]);
        }
    }
}

void vexa_log_sdp_pins(vexa_hw* hw, const vexa_common_caps_record* caps, const char* prefix, bool) {
    vexa_trace(hw, "%s: sdp_pin_num = %u\n", prefix, caps->sdp_pin_num);
    for (uint32_t i = 0; i < VEXA_MAX_SDP_PINS; ++i) {
        if (caps->sdp[i]) {
            vexa_trace(hw, "%s: sdp[%u] = %u\n", prefix, i, caps->sdp[i]);
        }
    }
}

// Every named field of the record, one line each, in the order of the capability ids.
void vexa_log_common_caps(vexa_hw* hw, const vexa_common_caps_record* c, const char* p) {
    _vexa_log(hw, p, "switching_mode", c->switching_mode, false);
    _vexa_log(hw, p, "mgmt_mode", c->mgmt_mode, false);
    _vexa_log(hw, p, "mgmt_protocols_mctp", c->mgmt_protocols_mctp, false);
    _vexa_log(hw, p, "os2bmc", c->os2bmc, false);
    _vexa_log(hw, p, "valid_functions (bitmap)", c->valid_functions, true);
    _vexa_log(hw, p, "num_wol_proxy_fltr", c->num_wol_proxy_fltr, false);
    _vexa_log(hw, p, "wol_proxy_vsi_seid", c->wol_proxy_vsi_seid, false);
    _vexa_log(hw, p, "apm_wol_support", c->apm_wol_support, false);
    _vexa_log(hw, p, "evb_802_1_qbg", c->evb_802_1_qbg, false);
    _vexa_log(hw, p, "evb_802_1_qbh", c->evb_802_1_qbh, false);
    _vexa_log(hw, p, "dcb", c->dcb, false);
    _vexa_log(hw, p, "active_tc_bitmap", c->active_tc_bitmap, true);
    _vexa_log(hw, p, "maxtc", c->maxtc, false);
    _vexa_log(hw, p, "iscsi", c->iscsi, false);
    _vexa_log(hw, p, "rss_table_size", c->rss_table_size, false);
    _vexa_log(hw, p, "rss_table_entry_width", c->rss_table_entry_width, false);
    _vexa_log(hw, p, "num_rxq", c->num_rxq, false);
    _vexa_log(hw, p, "rxq_first_id", c->rxq_first_id, false);
    _vexa_log(hw, p, "num_txq", c->num_txq, false);
    _vexa_log(hw, p, "txq_first_id", c->txq_first_id, false);
    _vexa_log(hw, p, "num_msix_vectors", c->num_msix_vectors, false);
    _vexa_log(hw, p, "msix_vector_first_id", c->msix_vector_first_id, false);
    _vexa_log(hw, p, "max_mtu", c->max_mtu, false);
    _vexa_log_nvm_words(hw, c, p);
    _vexa_log(hw, p, "update_pending_nvm", c->update_pending_nvm, false);
    _vexa_log(hw, p, "orom_ver", c->orom_ver, true);
    _vexa_log(hw, p, "update_pending_orom", c->update_pending_orom, false);
    _vexa_log(hw, p, "base_release_ver_major", c->base_release_ver_major, true);
    _vexa_log(hw, p, "base_release_ver_type", c->base_release_ver_type, true);
    _vexa_log(hw, p, "base_release_ver_iana", c->base_release_ver_iana, true);
    _vexa_log(hw, p, "update_pending_netlist", c->update_pending_netlist, false);
    vexa_log_led_pins(hw, c, p, false);
    vexa_log_sdp_pins(hw, c, p, false);
    _vexa_log(hw, p, "wr_csr_prot", c->wr_csr_prot, true);
    _vexa_log(hw, p, "inline_ipsec", c->inline_ipsec, false);
    _vexa_log(hw, p, "pcie_reset_avoidance", c->pcie_reset_avoidance, false);
    _vexa_log(hw, p, "reset_restrict_support", c->reset_restrict_support, false);
    _vexa_log(hw, p, "sec_rev_disabled", c->sec_rev_disabled, false);
    _vexa_log(hw, p, "update_disabled", c->update_disabled, false);
    _vexa_log(hw, p, "nvm_unified_update", c->nvm_unified_update, false);
    _vexa_log(hw, p, "netlist_auth", c->netlist_auth, false);
    for (uint32_t n = 0; n < VEXA_EXT_TOPO_DEV_IMG_COUNT; ++n) {
        _vexa_log_ext_topo_img(hw, c, p, n);
    }
    _vexa_log(hw, p, "dyn_flattening_en", c->dyn_flattening_en, false);
    _vexa_log(hw, p, "orom_recovery_update", c->orom_recovery_update, false);
    _vexa_log(hw, p, "next_cluster_id_support", c->next_cluster_id_support, false);
    _vexa_log(hw, p, "mgmt_cem", c->mgmt_cem, false);
    _vexa_log(hw, p, "fw_lockdown_support", c->fw_lockdown_support, false);
    _vexa_log(hw, p, "fw_lockdown_status", c->fw_lockdown_status, false);
}

int vexa_aq_list_caps(vexa_hw* hw, void* buffer, uint16_t size, uint32_t* count, uint16_t opcode,
                      vexa_aq_desc* out_desc) {
    if (opcode != VEXA_AQC_LIST_FUNC_CAPS && opcode != VEXA_AQC_LIST_DEV_CAPS) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, size, out_desc);
    if (count != nullptr) {
        *count = vexa_desc_get32(&desc, 20);
    }
    return status;
}

int vexa_discover_dev_caps(vexa_hw* hw) {
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_CAPS_BUFFER_SIZE));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    uint32_t count = 0;
    int status = vexa_aq_list_caps(hw, buf, VEXA_CAPS_BUFFER_SIZE, &count, VEXA_AQC_LIST_DEV_CAPS, nullptr);
    if (status != VEXA_SUCCESS) {
        vexa_heap_free(hw, buf);
        return status;
    }
    // The firmware's count is outside input: never read past the buffer.
    if (count > VEXA_CAPS_MAX_ELEMENTS) {
        vexa_trace(hw, "dev caps: firmware reported %u elements, using %u\n", count, VEXA_CAPS_MAX_ELEMENTS);
        count = VEXA_CAPS_MAX_ELEMENTS;
    }
    memset(&hw->dev_caps, 0, sizeof(hw->dev_caps));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* element = buf + i * VEXA_CAPS_ELEMENT_SIZE;
        const bool known = vexa_parse_caps_element(hw, &hw->dev_caps.common_cap, element, "dev caps");
        const vexa_caps_element e = _vexa_read_element(element);
        if (_vexa_is_dev_only(e.id)) {
            _vexa_parse_dev_only(hw, &hw->dev_caps, e);
        } else if (!known) {
            vexa_trace(hw, "dev caps: unknown capability[%u]: 0x%x\n", i, e.id);
        }
    }
    vexa_log_led_pins(hw, &hw->dev_caps.common_cap, "dev caps", false);
    vexa_log_sdp_pins(hw, &hw->dev_caps.common_cap, "dev caps", false);
    _vexa_reduce_maxtc(hw, &hw->dev_caps.common_cap);
    vexa_heap_free(hw, buf);

    buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_CAPS_BUFFER_SIZE));
    if (buf == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    count = 0;
    status = vexa_aq_list_caps(hw, buf, VEXA_CAPS_BUFFER_SIZE, &count, VEXA_AQC_LIST_FUNC_CAPS, nullptr);
    if (status == VEXA_SUCCESS) {
        if (count > VEXA_CAPS_MAX_ELEMENTS) {
            vexa_trace(hw, "func caps: firmware reported %u elements, using %u\n", count, VEXA_CAPS_MAX_ELEMENTS);
            count = VEXA_CAPS_MAX_ELEMENTS;
        }
        memset(&hw->func_caps, 0, sizeof(hw->func_caps));
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* element = buf + i * VEXA_CAPS_ELEMENT_SIZE;
            const bool known = vexa_parse_caps_element(hw, &hw->func_caps.common_cap, element, "func caps");
            const vexa_caps_element e = _vexa_read_element(element);
            _vexa_parse_func_only(hw, &hw->func_caps, e, i, known);
        }
        vexa_log_led_pins(hw, &hw->func_caps.common_cap, "func caps", false);
        vexa_log_sdp_pins(hw, &hw->func_caps.common_cap, "func caps", false);
        _vexa_reduce_maxtc(hw, &hw->func_caps.common_cap);
    }
    vexa_heap_free(hw, buf);
    return status;
}

void vexa_set_minimal_caps(vexa_hw* hw) {
    vexa_common_caps_record* records[2] = {&hw->dev_caps.common_cap, &hw->func_caps.common_cap};
    for (vexa_common_caps_record* c : records) {
        vexa_common_caps_record kept = {};
        kept.num_rxq = c->num_rxq;
        kept.rxq_first_id = c->rxq_first_id;
        kept.num_txq = c->num_txq;
        kept.txq_first_id = c->txq_first_id;
        kept.num_msix_vectors = c->num_msix_vectors;
        kept.msix_vector_first_id = c->msix_vector_first_id;
        kept.max_mtu = c->max_mtu;
        kept.nvm_unified_update = c->nvm_unified_update;
        kept.sec_rev_disabled = c->sec_rev_disabled;
        kept.update_disabled = c->update_disabled;
        *c = kept;
    }
}
