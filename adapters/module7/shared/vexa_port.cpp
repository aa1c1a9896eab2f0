// Port-level admin commands: port parameters, port options, RSS, flow control and the board
// topology mode.
#include "vexa_port.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_device.h"
#include "vexa_osdep.h"
#include "vexa_phy.h"

namespace {
// Marks the 16-bit field at descriptor offset 20 as carrying a value. The caller's value takes the
// low eight bits and the port number starts at bit 8.
constexpr uint16_t VEXA_QRKM_VALUE_VALID = 0x8000;
constexpr uint8_t VEXA_PORT_PARAMS_LPORT_FLAG = 0x04;
constexpr uint8_t VEXA_PORT_OPTION_VALID = 0x80;
// The active and pending bytes of the reply share one layout: 0x82 has the valid bit set and names
// option 2, while 0x02 names the same index without being valid.
constexpr uint8_t VEXA_PORT_OPTION_INDEX_MASK = 0x0F;
constexpr uint8_t VEXA_BOARD_TOPO_NODE_TYPE = 0x20;
constexpr uint8_t VEXA_BOARD_TOPO_PART = 0x31;

// Each table type accepts its own sizes, so 128 entries pass for a PF or global table but not for
// a VSI table. An unlisted type fails for every size, which the caller reports as a size error.
bool _vexa_lut_size_ok(uint8_t type, uint16_t size) {
    switch (type) {
    case VEXA_RSS_LUT_VSI: return size == 64;
    case VEXA_RSS_LUT_PF: return size == 128 || size == 512 || size == 2048;
    case VEXA_RSS_LUT_GLOBAL: return size == 128 || size == 512;
    default: return false;
    }
}

// Sizes 64 and 128 both encode as 0; the table type sent beside the code tells them apart. Call
// this only after _vexa_lut_size_ok, because an unsupported size would also give 0.
uint16_t _vexa_lut_size_code(uint16_t size) {
    if (size == 512) {
        return 1;
    }
    return size == 2048 ? 2 : 0;
}
}  // namespace

int vexa_aq_set_port_params(vexa_port_info* pi, uint16_t bad_frame_vsi, bool save_bad_pac, bool pad_short_pac,
                            bool double_vlan, uint16_t* value) {
    if (pi == nullptr || pi->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    // These limits apply in QRKM mode only. A value above 0xFF would run into the port number
    // packed above it, and a port whose mode_byte holds 01 in bits 4:3 is refused even without a
    // value: 0x08 fails, 0x18 passes.
    if (hw->qrkm_mode && ((value != nullptr && *value > 0xFF) || ((pi->mode_byte >> 3) & 0x3) == 0x1)) {
        return VEXA_ERR_PARAM;
    }
    const bool qrkm_value = hw->qrkm_mode && value != nullptr;
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_PORT_PARAMS);
    uint16_t cmd_flags = 0;
    if (save_bad_pac)
        cmd_flags |= VEXA_PORT_PARAM_SAVE_BAD_PAC;
    if (pad_short_pac)
        cmd_flags |= VEXA_PORT_PARAM_PAD_SHORT_PAC;
    if (double_vlan)
        cmd_flags |= VEXA_PORT_PARAM_DOUBLE_VLAN;
    vexa_desc_put16(&desc, 16, cmd_flags);
    vexa_desc_put16(&desc, 18, bad_frame_vsi);
    vexa_desc_put8(&desc, 22, (uint8_t)(pi->lport_prefix | VEXA_PORT_PARAMS_LPORT_FLAG));
    if (qrkm_value) {
        // Port 3 with value 0x25 gives 0x0300 | 0x25 | 0x8000 = 0x8325.
        vexa_desc_put16(&desc, 20, (uint16_t)((pi->lport << 8) | *value | VEXA_QRKM_VALUE_VALID));
    }
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    // The answer is read from the same descriptor that was sent. After a failure, or outside QRKM
    // mode, the caller's value stays as it was.
    if (status == VEXA_SUCCESS && qrkm_value) {
        *value = vexa_desc_get8(&desc, 20);
    }
    return status;
}

int vexa_aq_get_port_options(vexa_hw* hw, uint8_t* options, uint8_t* option_count, uint8_t lport, bool lport_valid,
                             uint8_t* active_idx, bool* active_valid, uint8_t* pending_idx, bool* pending_valid) {
    // The count is both input and output: on entry it states the room in entries, and fewer than
    // 15 is refused because the reply's four-bit count can reach 15.
    if (options == nullptr || option_count == nullptr || *option_count < VEXA_PORT_OPTIONS_MAX || !lport_valid) {
        return VEXA_ERR_PARAM;
    }
    const uint8_t room = *option_count;
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_PORT_OPTIONS);
    vexa_desc_put8(&desc, 0x10, lport);
    vexa_desc_put8(&desc, 0x11, 1);
    const int status =
        vexa_osdep_send_aq_cmd(hw, &desc, options, (uint16_t)(room * VEXA_PORT_OPTION_ENTRY_SIZE), nullptr);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // At most 15 options can be reported, and the buffer holds at least that many.
    const uint8_t count = vexa_desc_get8(&desc, 0x12) & 0x0F;
    *option_count = count;
    vexa_trace(hw, "options: %x\n", count);
    const uint8_t active = vexa_desc_get8(&desc, 0x14);
    const uint8_t pending = vexa_desc_get8(&desc, 0x15);
    const bool act_valid = (active & VEXA_PORT_OPTION_VALID) != 0;
    const bool pend_valid = (pending & VEXA_PORT_OPTION_VALID) != 0;
    const uint8_t act_index = active & VEXA_PORT_OPTION_INDEX_MASK;
    const uint8_t pend_index = pending & VEXA_PORT_OPTION_INDEX_MASK;
    // The indexes and flags are stored before the range checks, so a caller that gets
    // VEXA_ERR_OUT_OF_RANGE still sees what was reported. Each of these four outputs may be null.
    if (active_valid != nullptr)
        *active_valid = act_valid;
    if (active_idx != nullptr)
        *active_idx = act_index;
    if (pending_valid != nullptr)
        *pending_valid = pend_valid;
    if (pending_idx != nullptr)
        *pending_idx = pend_index;
    if (act_valid) {
        vexa_trace(hw, "active idx: %x\n", act_index);
        // Indexes start at zero, so active index 2 needs a count of at least 3, and a valid index
        // with a count of 0 is out of range.
        if (act_index + 1 > count) {
            return VEXA_ERR_OUT_OF_RANGE;
        }
    }
    if (pend_valid) {
        vexa_trace(hw, "pending idx: %x\n", pend_index);
        if (pend_index + 1 > count) {
            return VEXA_ERR_OUT_OF_RANGE;
        }
    }
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t* entry = options + i * VEXA_PORT_OPTION_ENTRY_SIZE;
        // Only the low four bits of the first two bytes are kept, in the caller's buffer. An
        // earlier error return leaves the entries unmasked.
        entry[0] &= 0x0F;
        entry[1] &= 0x0F;
        vexa_trace(hw, "pmds: %x max speed: %x\n", entry[0], entry[1]);
    }
    return VEXA_SUCCESS;
}

int vexa_aq_set_port_option(vexa_hw* hw, uint8_t lport, bool lport_valid, uint8_t option_index) {
    if (option_index > VEXA_PORT_OPTION_MAX_INDEX || !lport_valid) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_PORT_OPTION);
    vexa_desc_put8(&desc, 0x10, lport);
    vexa_desc_put8(&desc, 0x11, 1);
    vexa_desc_put8(&desc, 0x12, option_index);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

// One buffer serves both directions and must hold VEXA_RSS_KEY_SIZE (52) bytes, since no length is
// passed in. Only a set raises the RD flag, as only then does the buffer carry data to the
// firmware.
int vexa_aq_rss_key(vexa_hw* hw, uint16_t vsi_num, uint8_t* key, bool set) {
    if (key == nullptr || vsi_num >= VEXA_MAX_VSI) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, set ? VEXA_AQC_SET_RSS_KEY : VEXA_AQC_GET_RSS_KEY);
    if (set) {
        desc.flags |= VEXA_AQ_FLAG_RD;
    }
    // The VSI number fills the low ten bits beside the valid bit: VSI 5 is sent as 0x8005.
    vexa_desc_put16(&desc, 16, (uint16_t)((vsi_num & 0x3FF) | VEXA_RSS_VSI_VALID));
    return vexa_osdep_send_aq_cmd(hw, &desc, key, (uint16_t)VEXA_RSS_KEY_SIZE, nullptr);
}

int vexa_aq_rss_lut(vexa_hw* hw, vexa_rss_lut_request* request, bool set) {
    if (request == nullptr || request->lut == nullptr || request->vsi_num >= VEXA_MAX_VSI ||
        request->lut_type > VEXA_RSS_LUT_GLOBAL + 1) {
        return VEXA_ERR_PARAM;
    }
    if (!_vexa_lut_size_ok(request->lut_type, request->lut_size)) {
        return VEXA_ERR_INVAL_SIZE;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, set ? VEXA_AQC_SET_RSS_LUT : VEXA_AQC_GET_RSS_LUT);
    if (set) {
        desc.flags |= VEXA_AQ_FLAG_RD;
    }
    vexa_desc_put16(&desc, 16, (uint16_t)((request->vsi_num & 0x3FF) | VEXA_RSS_VSI_VALID));
    // Bits 1:0 hold the type, bits 3:2 the size code and, for a global table, bits 7:4 its id. A
    // global table of 512 entries with id 5 gives 2 | 4 | 0x50 = 0x56.
    uint16_t table = (uint16_t)((request->lut_type & 0x3) | (_vexa_lut_size_code(request->lut_size) << 2));
    if (request->lut_type == VEXA_RSS_LUT_GLOBAL) {
        table |= (uint16_t)((request->global_lut_id & 0x0F) << 4);
    }
    vexa_desc_put16(&desc, 18, table);
    return vexa_osdep_send_aq_cmd(hw, &desc, request->lut, request->lut_size, nullptr);
}

// Reads the active PHY configuration, replaces its pause bits and writes it back only if they
// changed, then refreshes the link information. The failure output names the step that failed;
// parameter and allocation errors return without naming one.
int vexa_set_fc(vexa_port_info* pi, uint8_t* failure, bool auto_link_update) {
    if (pi == nullptr || pi->hw == nullptr || failure == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    *failure = VEXA_SET_FC_AQ_FAIL_NONE;
    uint8_t* caps = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_PHY_CAPS_SIZE));
    if (caps == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    int status = vexa_aq_get_phy_caps(pi, false, VEXA_PHY_REPORT_ACTIVE, caps, nullptr);
    if (status != VEXA_SUCCESS) {
        *failure = VEXA_SET_FC_AQ_FAIL_GET;
        vexa_heap_free(hw, caps);
        return status;
    }
    vexa_aqc_set_phy_cfg_data cfg;
    vexa_copy_phy_caps_to_cfg(pi, caps, &cfg);

    uint8_t pause = 0;
    // The mode numbers are not the mask bits: VEXA_FC_RX_PAUSE is 1 but sets bit 1 (0x2), and
    // VEXA_FC_TX_PAUSE is 2 but sets bit 0 (0x1), so the mode cannot be used directly as the mask.
    switch (pi->fc_req_mode) {
    case VEXA_FC_FULL: pause = 0x3; break;
    case VEXA_FC_RX_PAUSE: pause = 0x2; break;
    case VEXA_FC_TX_PAUSE: pause = 0x1; break;
    case VEXA_FC_AUTO:
        // The media report overwrites the buffer, which is why the configuration is built from the
        // active report beforehand. Only the pause bits are taken from this second report.
        status = vexa_aq_get_phy_caps(pi, false, VEXA_PHY_REPORT_MEDIA, caps, nullptr);
        if (status != VEXA_SUCCESS) {
            *failure = VEXA_SET_FC_AQ_FAIL_GET;
            vexa_heap_free(hw, caps);
            return status;
        }
        pause = caps[0x10] & VEXA_PHY_CAPS_PAUSE_MASK;
        break;
    // VEXA_FC_NONE and unknown modes leave the mask at 0, which clears both pause bits.
    default: break;
    }
    vexa_heap_free(hw, caps);

    const uint8_t new_caps = (uint8_t)((cfg.caps & ~VEXA_PHY_CAPS_PAUSE_MASK) | pause);
    // With equal pause bits nothing is sent, the link information is not refreshed and
    // auto_link_update has no effect.
    if (new_caps == cfg.caps) {
        return VEXA_SUCCESS;
    }
    cfg.caps = new_caps;
    if (auto_link_update) {
        cfg.caps |= VEXA_PHY_CFG_AUTO_LINK_UPDATE;
    }
    status = vexa_aq_set_phy_cfg(hw, pi, &cfg);
    if (status != VEXA_SUCCESS) {
        *failure = VEXA_SET_FC_AQ_FAIL_SET;
        return status;
    }
    // The new configuration has already been accepted here, so running out of tries means only
    // that the refresh failed. Ten failures with 100 ms after each add about one second of
    // waiting.
    for (uint32_t tries = 0; tries < VEXA_SET_FC_LINK_TRIES; ++tries) {
        status = vexa_update_link_info(pi);
        if (status == VEXA_SUCCESS) {
            return VEXA_SUCCESS;
        }
        vexa_delay_ms(VEXA_SET_FC_LINK_DELAY_MS);
    }
    *failure = VEXA_SET_FC_AQ_FAIL_UPDATE;
    return status;
}

int vexa_get_board_topo_mode(vexa_hw* hw, uint8_t* mode) {
    if (hw == nullptr || mode == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (hw->mac_type != VEXA_MAC_2) {
        return VEXA_ERR_DEVICE_NOT_SUPPORTED;
    }
    // Other device ids of this MAC type report mode 0 without a topology query.
    if (hw->device_id != 0x1592) {
        *mode = 0;
        return VEXA_SUCCESS;
    }
    uint8_t params[16] = {};
    params[2] = VEXA_BOARD_TOPO_NODE_TYPE;
    params[3] = 0;
    uint8_t part = 0;
    uint16_t handle = 0;
    const int status = vexa_aq_query_topo_node(hw, params, &part, &handle);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if (part != VEXA_BOARD_TOPO_PART) {
        return VEXA_ERR_DOES_NOT_EXIST;
    }
    // The node handle selects the mode: 2 gives mode 0 and 3 gives mode 1. On any other handle the
    // output is left unwritten.
    if (handle == 2) {
        *mode = 0;
    } else if (handle == 3) {
        *mode = 1;
    } else {
        return VEXA_ERR_OUT_OF_RANGE;
    }
    return VEXA_SUCCESS;
}

// True means a mode could be determined, not that it is nonzero; the mode itself is discarded. On
// device 0x1592 each call queries the topology again.
bool vexa_has_board_topo_mode(vexa_hw* hw) {
    uint8_t mode = 0;
    return vexa_get_board_topo_mode(hw, &mode) == VEXA_SUCCESS;
}
