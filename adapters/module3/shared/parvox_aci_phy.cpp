// PHY and link commands over the admin command interface and the MAC and PHY operations of
// the generation built on them.
#include "parvox_aci_phy.h"

#include <cstring>

#include "kor_phy_type_names.h"
#include "parvox_aci_topology.h"
#include "parvox_api.h"
#include "parvox_osdep.h"

// ---- Tables ------------------------------------------------------------------------------------------
namespace {
// Turns PHY and link requests into admin commands and keeps their results in hw. Link queries fill
// hw->aci_link.link_info and clear the get_link_info flag; later calls reuse that record until the
// flag is set again. Changes to the PHY follow one pattern: read the active abilities, copy them
// into a configuration, edit it, and send it through parvox_aci_set_phy_cfg. The tables at the top
// translate between PHY-type bits, speeds, media and EEE bits. Functions that look at the cached
// link record need a fresh link query before them.
constexpr uint64_t _bit(uint32_t n) { return 1ull << n; }
}  // namespace

// Used in both directions, from PHY types to speeds and back. The low masks cover bits 0 to 29
// without overlap and the high masks do not overlap either, so one PHY-type bit belongs to one
// speed. A new type must be added to a single row.
const parvox_speed_group kParvoxSpeedGroups[7] = {
    {PARVOX_LINK_SPEED_10_FULL, 0, _bit(1) | _bit(2)},
    {PARVOX_LINK_SPEED_100_FULL, 0x3, _bit(57)},
    {PARVOX_LINK_SPEED_1GB_FULL, 0x7C, _bit(58)},
    {PARVOX_LINK_SPEED_2_5GB_FULL, 0x380, _bit(56) | _bit(59)},
    {PARVOX_LINK_SPEED_5GB_FULL, 0xC00, _bit(60)},
    {PARVOX_LINK_SPEED_10GB_FULL, 0x7F000, _bit(61)},
    {PARVOX_LINK_SPEED_25GB_FULL, 0x3FF80000, _bit(9) | _bit(10) | _bit(11) | _bit(12)},
};

namespace {

// Media by the bit of a one-bit low PHY type.
enum : uint8_t { kUnknown = 0, kCopper, kFiber, kBackplane, kDirectAttach, kDirectAttachIfModule, kAskTopology };
// Indexed by bit number, so the order is the content: entry 2 is the medium of low bit 2.
// Inserting an entry would shift all those after it. Bits from 30 up have no entry and are treated
// as unknown by the bounds check in parvox_media_of_phy_type.
constexpr uint8_t kMediaOfLowBit[30] = {
    kCopper,       kUnknown,      kCopper,    kFiber,  kFiber,     kBackplane, kDirectAttachIfModule,
    kCopper,       kBackplane,    kBackplane, kCopper, kBackplane, kCopper,    kDirectAttach,
    kFiber,        kFiber,        kBackplane, kFiber,  kBackplane, kCopper,    kDirectAttach,
    kDirectAttach, kDirectAttach, kFiber,     kFiber,  kBackplane, kBackplane, kBackplane,
    kFiber,        kAskTopology,
};
constexpr uint8_t PARVOX_TOPO_NODE_TYPE_MEDIA = 0x26;

// Physical-layer bits by low PHY-type bit.
struct _parvox_layer_bit {
    // A bit number, not a mask, while layer is a mask ready to be ORed.
    uint32_t phy_bit;
    uint64_t layer;
};
// Low bits without a row add nothing to the result. A PHY type with bits 2 and 12 set gives
// 0x00002 | 0x00001 = 0x00003.
constexpr _parvox_layer_bit kPhysicalLayerOfLowBit[] = {
    {12, 0x00001}, {2, 0x00002}, {0, 0x00004}, {15, 0x00010}, {14, 0x00040}, {5, 0x00200},
    {16, 0x00800}, {3, 0x04000}, {9, 0x10000}, {7, 0x20000},  {10, 0x40000},
};
constexpr uint64_t PARVOX_PHYSICAL_LAYER_10BASE_T = 0x08000;  // high-mask bit 1

// The EEE capability bit of each advertised speed.
struct _parvox_eee_bit {
    uint32_t speed;
    uint16_t eee;
};
// Speeds without a row, such as 25 Gb, contribute no EEE bit even when they are advertised.
constexpr _parvox_eee_bit kEeeOfSpeed[] = {
    {PARVOX_LINK_SPEED_100_FULL, 0x0001}, {PARVOX_LINK_SPEED_1GB_FULL, 0x0002},   {PARVOX_LINK_SPEED_10GB_FULL, 0x0004},
    {PARVOX_LINK_SPEED_5GB_FULL, 0x0800}, {PARVOX_LINK_SPEED_2_5GB_FULL, 0x1000},
};

struct _parvox_speed_code {
    uint16_t code;
    uint32_t speed;
};
// Codes are matched exactly, not as a mask. 64 has no row, so it yields the unknown speed just as
// 0 or a combination such as 48 does.
constexpr _parvox_speed_code kSpeedCodes[] = {
    {1, PARVOX_LINK_SPEED_10_FULL},     {2, PARVOX_LINK_SPEED_100_FULL},  {4, PARVOX_LINK_SPEED_1GB_FULL},
    {8, PARVOX_LINK_SPEED_2_5GB_FULL},  {16, PARVOX_LINK_SPEED_5GB_FULL}, {32, PARVOX_LINK_SPEED_10GB_FULL},
    {128, PARVOX_LINK_SPEED_25GB_FULL},
};

const char* _parvox_report_mode_label(uint8_t mode) {
    switch (mode) {
    case PARVOX_PHY_CAPS_NO_MEDIA: return "phy_caps_no_media";
    case PARVOX_PHY_CAPS_MEDIA: return "phy_caps_media";
    case PARVOX_PHY_CAPS_ACTIVE: return "phy_caps_active";
    case PARVOX_PHY_CAPS_DEFAULT: return "phy_caps_default";
    default: return "phy_caps_invalid";
    }
}

// value must not be 0, because __builtin_clzll is undefined for it; the callers test first. For
// 0x1004 there are 51 leading zeros, so the result is 63 - 51 = 12.
uint32_t _parvox_highest_bit(uint64_t value) { return 63u - (uint32_t)__builtin_clzll(value); }

void _parvox_dump_phy_caps(const parvox_aci_get_phy_caps_data* caps, uint8_t mode) {
    // Leaves before the loops so that nothing is walked or formatted when debug output is off.
    if (!parvox_debug_enabled()) {
        return;
    }
    const char* label = _parvox_report_mode_label(mode);
    // The names in these messages are literals because __func__ would print this helper's name.
    parvox_debug("%s: get phy caps dump\n", "parvox_aci_get_phy_caps");
    parvox_debug("%s: %s: phy_type_low: 0x%016llx\n", "parvox_dump_phy_type_low", label,
                 (unsigned long long)caps->phy_type_low);
    for (uint32_t i = 0; i < 64; i++) {
        if ((caps->phy_type_low & _bit(i)) != 0) {
            parvox_debug("%s: %s: bit(%d): %s\n", "parvox_dump_phy_type", label, i, KorPhyTypeName(i));
        }
    }
    parvox_debug("%s: %s: phy_type_high: 0x%016llx\n", "parvox_dump_phy_type_high", label,
                 (unsigned long long)caps->phy_type_high);
    // Names are printed for high bits 0 to 4 alone, numbered after the 64 low ones; further high
    // bits show up only in the hex line above.
    for (uint32_t i = 0; i < 5; i++) {
        if ((caps->phy_type_high & _bit(i)) != 0) {
            parvox_debug("%s: %s: bit(%d): %s\n", "parvox_dump_phy_type", label, i, KorPhyTypeName(64 + i));
        }
    }
    const char* name = "parvox_aci_get_phy_caps";
    parvox_debug("%s: %s: report_mode = 0x%x\n", name, label, mode);
    parvox_debug("%s: %s: caps = 0x%x\n", name, label, caps->caps);
    parvox_debug("%s: %s: low_power_ctrl_an = 0x%x\n", name, label, caps->low_power_ctrl_an);
    parvox_debug("%s: %s: eee_cap = 0x%x\n", name, label, caps->eee_cap);
    parvox_debug("%s: %s: eeer_value = 0x%x\n", name, label, caps->eeer_value);
    parvox_debug("%s: %s: link_fec_options = 0x%x\n", name, label, caps->link_fec_options);
    parvox_debug("%s: %s: module_compliance_enforcement = 0x%x\n", name, label, caps->module_compliance_enforcement);
    parvox_debug("%s: %s: extended_compliance_code = 0x%x\n", name, label, caps->extended_compliance_code);
    for (uint32_t i = 0; i < 3; i++) {
        parvox_debug("%s: %s: module_type[%u] = 0x%x\n", name, label, i, caps->module_type[i]);
    }
}

// The abilities into a work record of its own (the query's buffer is large).
int _parvox_caps_into(parvox_hw* hw, uint8_t mode, parvox_aci_get_phy_caps_data** caps) {
    *caps = static_cast<parvox_aci_get_phy_caps_data*>(parvox_alloc(sizeof(parvox_aci_get_phy_caps_data)));
    // On success the caller owns the record and must release it with parvox_free. On failure the
    // pointer is null and there is nothing to release.
    if (*caps == nullptr) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    const int status = parvox_aci_get_phy_caps(hw, false, mode, *caps);
    if (status != PARVOX_SUCCESS) {
        // Freed here so that callers can simply return on an error.
        parvox_free(*caps);
        *caps = nullptr;
    }
    return status;
}

}  // namespace

uint32_t parvox_speeds_of_phy_types(uint64_t low, uint64_t high) {
    uint32_t speeds = 0;
    for (const parvox_speed_group& group : kParvoxSpeedGroups) {
        // One matching bit in either half is enough to report the speed. A low value of 0x1001
        // gives 100 Mb through bit 0 and 10 Gb through bit 12.
        if ((low & group.phy_type_low) != 0 || (high & group.phy_type_high) != 0) {
            speeds |= group.speed;
        }
    }
    return speeds;
}

void parvox_phy_types_of_speeds(uint32_t speeds, uint64_t* low, uint64_t* high) {
    *low = 0;
    *high = 0;
    // Yields every PHY type of each requested speed, not just those the device has: 1 Gb gives low
    // 0x7C and high bit 58. Callers must intersect the result with the real abilities.
    for (const parvox_speed_group& group : kParvoxSpeedGroups) {
        if ((speeds & group.speed) != 0) {
            *low |= group.phy_type_low;
            *high |= group.phy_type_high;
        }
    }
}

uint32_t parvox_link_speed_of_code(uint16_t code) {
    for (const _parvox_speed_code& entry : kSpeedCodes) {
        if (entry.code == code) {
            return entry.speed;
        }
    }
    return PARVOX_LINK_SPEED_UNKNOWN;
}

// ---- Commands ------------------------------------------------------------------------------------------
int parvox_aci_get_phy_caps(parvox_hw* hw, bool qualified_modules, uint8_t report_mode,
                            parvox_aci_get_phy_caps_data* caps) {
    parvox_trace_entry(__func__);
    // The refused bits are rejected up front because the mode is later merged into one field with
    // the qualified-modules flag.
    if (caps == nullptr || (report_mode & PARVOX_PHY_CAPS_REFUSED_MODE_BITS) != 0) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_PHY_CAPS);
    // Bit 0 of the field is the qualified-modules flag; the report mode supplies the rest.
    parvox_desc_set16(&desc, 18, (uint16_t)(report_mode | (qualified_modules ? 1 : 0)));
    const int status = parvox_aci_send_cmd(hw, &desc, caps, sizeof(*caps));
    _parvox_dump_phy_caps(caps, report_mode);
    // Only a media query refreshes the remembered media types, since the other modes describe
    // something else and would overwrite them with unrelated values.
    if (status == PARVOX_SUCCESS && report_mode == PARVOX_PHY_CAPS_MEDIA) {
        hw->aci_link.media_phy_type_low = caps->phy_type_low;
        hw->aci_link.media_phy_type_high = caps->phy_type_high;
        memcpy(hw->aci_link.media_module_type, caps->module_type, sizeof(caps->module_type));
    }
    return status;
}

int parvox_aci_set_phy_cfg(parvox_hw* hw, parvox_aci_set_phy_cfg_data* cfg) {
    parvox_trace_entry(__func__);
    if (cfg == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    // Nothing is sent for such a device, and curr_user_phy_cfg is not updated either.
    if (hw->mac.special_device) {
        return PARVOX_SUCCESS;
    }
    if ((cfg->caps & PARVOX_PHY_CAP_INVALID) != 0) {
        parvox_debug("%s: Invalid bit is set in parvox_aci_set_phy_cfg_data->caps : 0x%x\n", __func__, cfg->caps);
        // The bit is cleared in the caller's own structure, not just in what is sent, so cfg may
        // differ after the call.
        cfg->caps &= (uint8_t)~PARVOX_PHY_CAP_INVALID;
    }
    parvox_debug("%s: set phy cfg\n", __func__);
    parvox_debug("%s: \tphy_type_low = 0x%llx\n", __func__, (unsigned long long)cfg->phy_type_low);
    parvox_debug("%s: \tphy_type_high = 0x%llx\n", __func__, (unsigned long long)cfg->phy_type_high);
    parvox_debug("%s: \tcaps = 0x%x\n", __func__, cfg->caps);
    parvox_debug("%s: \tlow_power_ctrl_an = 0x%x\n", __func__, cfg->low_power_ctrl_an);
    parvox_debug("%s: \teee_cap = 0x%x\n", __func__, cfg->eee_cap);
    parvox_debug("%s: \teeer_value = 0x%x\n", __func__, cfg->eeer_value);
    parvox_debug("%s: \tlink_fec_opt = 0x%x\n", __func__, cfg->link_fec_opt);
    parvox_debug("%s: \teee_entry_delay = 0x%x\n", __func__, cfg->eee_entry_delay);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_PHY_CFG);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    // Without EEE support the shorter size is sent, which leaves the EEE entry delay out of the
    // command.
    const uint16_t size =
        hw->func_caps.common_cap.eee_support != 0 ? (uint16_t)sizeof(*cfg) : PARVOX_PHY_CFG_SIZE_NO_EEE_DELAY;
    // The command gets a copy as its buffer, so whatever is done to that buffer, the configuration
    // remembered below is the one the caller asked for.
    parvox_aci_set_phy_cfg_data sent = *cfg;
    const int status = parvox_aci_send_cmd(hw, &desc, &sent, size);
    if (status == PARVOX_SUCCESS) {
        // Remembered only after the firmware accepted it, so it keeps the last successful
        // configuration.
        hw->aci_link.curr_user_phy_cfg = *cfg;
    }
    return status;
}

int parvox_aci_cmd_0605(parvox_hw* hw, bool flag) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_0605);
    // Bit 1 is set in both cases; the flag decides bit 2.
    parvox_desc_set8(&desc, 18, flag ? 0x06 : 0x02);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_get_link_info(parvox_hw* hw, bool enable_lse, parvox_link_status* link) {
    parvox_trace_entry(__func__);
    if (hw == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_link_status* status_record = &hw->aci_link.link_info;
    // No command is sent for this device. The PHY types and an_info get fixed values, and the
    // other fields of the record stay as they are.
    if (hw->mac.special_device) {
        status_record->phy_type_low = _bit(2);  // 1000BASE_T
        status_record->phy_type_high = 0;
        status_record->an_info = 0x80;
    } else {
        parvox_aci_desc desc;
        parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_LINK_INFO);
        // Bit 0 of the value switches link status events, so each query also enables or disables
        // them: 0x03 enables, 0x02 disables.
        parvox_desc_set8(&desc, 18, enable_lse ? 0x03 : 0x02);
        uint8_t answer[PARVOX_LINK_INFO_SIZE] = {};
        const int status = parvox_aci_send_cmd(hw, &desc, answer, sizeof(answer));
        // On failure the cached record and the get_link_info flag are untouched, so a later status
        // request that finds the flag set will query again.
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        // The old record must be saved before the assignments below overwrite it.
        hw->aci_link.link_info_old = *status_record;
        status_record->topo_media_conflict = answer[0];
        status_record->link_cfg_err = answer[1];
        status_record->link_info = answer[2];
        status_record->an_info = answer[3];
        status_record->ext_info = answer[4];
        status_record->link_cfg = answer[5];
        // Two-byte values arrive low byte first: 0x00 followed by 0x26 is 0x2600, or 9728.
        status_record->max_frame_size = (uint16_t)(answer[6] | (answer[7] << 8));
        // One byte holds two fields, FEC in the low three bits and pacing in the upper five. 0x2B
        // gives FEC 3 and pacing 5.
        status_record->fec_info = answer[8] & 0x07;
        status_record->pacing = (uint8_t)(answer[8] >> 3);
        status_record->link_speed = (uint16_t)(answer[10] | (answer[11] << 8));
        status_record->cfg = answer[14];
        // The eight bytes are copied in host byte order, so unlike the two-byte fields above this
        // assumes a little-endian host.
        memcpy(&status_record->phy_type_low, answer + 16, 8);
        memcpy(&status_record->phy_type_high, answer + 24, 8);
        status_record->lse_ena = enable_lse ? 1 : 0;
        // Only the two pause bits are kept, so that the exact comparisons below are not disturbed
        // by other bits of an_info. The result becomes the current flow-control mode, which
        // parvox_fc_autoneg_Tqk keeps or replaces.
        const uint8_t pause = status_record->an_info & (PARVOX_LINK_PAUSE_TX | PARVOX_LINK_PAUSE_RX);
        hw->fc.current_mode = pause == (PARVOX_LINK_PAUSE_TX | PARVOX_LINK_PAUSE_RX) ? PARVOX_FC_FULL
                              : pause == PARVOX_LINK_PAUSE_TX                        ? PARVOX_FC_TX_PAUSE
                              : pause == PARVOX_LINK_PAUSE_RX                        ? PARVOX_FC_RX_PAUSE
                                                                                     : PARVOX_FC_NONE;
        parvox_debug("%s: get link info\n", __func__);
        parvox_debug("%s: \tlink_speed = 0x%x\n", __func__, status_record->link_speed);
        parvox_debug("%s: \tphy_type_low = 0x%llx\n", __func__, (unsigned long long)status_record->phy_type_low);
        parvox_debug("%s: \tphy_type_high = 0x%llx\n", __func__, (unsigned long long)status_record->phy_type_high);
        parvox_debug("%s: \tlink_info = 0x%x\n", __func__, status_record->link_info);
        parvox_debug("%s: \tlink_cfg_err = 0x%x\n", __func__, status_record->link_cfg_err);
        parvox_debug("%s: \tan_info = 0x%x\n", __func__, status_record->an_info);
        parvox_debug("%s: \text_info = 0x%x\n", __func__, status_record->ext_info);
        parvox_debug("%s: \tfec_info = 0x%x\n", __func__, status_record->fec_info);
        parvox_debug("%s: \tlse_ena = 0x%x\n", __func__, status_record->lse_ena);
        parvox_debug("%s: \tmax_frame = 0x%x\n", __func__, status_record->max_frame_size);
        parvox_debug("%s: \tpacing = 0x%x\n", __func__, status_record->pacing);
    }
    // Callers that only want the cache refreshed pass null.
    if (link != nullptr) {
        *link = *status_record;
    }
    // Marks the cache as fresh; parvox_get_link_status sends no command until someone sets the
    // flag again.
    hw->aci_link.get_link_info = false;
    return PARVOX_SUCCESS;
}

// The second parameter is unnamed and has no effect; the command carries the mask alone.
int parvox_aci_set_event_mask(parvox_hw* hw, uint8_t, uint16_t mask) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_EVENT_MASK);
    parvox_desc_set16(&desc, 24, mask);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_set_loopback(parvox_hw* hw, bool enable) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_PHY_LOOPBACK);
    parvox_desc_set8(&desc, 19, enable ? 1 : 0);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

// The parameter order differs from the field order: command_flags goes to byte 19 and second to
// byte 18.
int parvox_aci_phy_debug_cmd(parvox_hw* hw, uint8_t port, uint8_t command_flags, uint8_t second) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_PHY_DEBUG);
    parvox_desc_set8(&desc, 16, port);
    parvox_desc_set8(&desc, 18, second);
    parvox_desc_set8(&desc, 19, command_flags);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

// Both results come from one reply byte, bit 3 for first and bit 4 for second, and are written on
// success only.
int parvox_aci_get_phy_interface_status(parvox_hw* hw, bool* first, bool* second) {
    if (first == nullptr || second == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_PHY_INTERFACE_STATUS);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *first = (parvox_desc_get8(&desc, 19) & 0x08) != 0;
        *second = (parvox_desc_get8(&desc, 19) & 0x10) != 0;
    }
    return status;
}

int parvox_aci_start_cable_test(parvox_hw* hw, bool first, bool second) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_START_CABLE_TEST);
    parvox_desc_set8(&desc, 16, first ? 1 : 0);
    parvox_desc_set8(&desc, 17, second ? 1 : 0);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_get_cable_test_result(parvox_hw* hw, uint8_t* status_byte, uint8_t* first, uint8_t* second) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_CABLE_TEST_RESULT);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        const uint8_t result = parvox_desc_get8(&desc, 16);
        if (status_byte != nullptr) {
            *status_byte = result;
        }
        // The measurements are copied only when the result is 1. For any other result the call
        // still returns success with first and second untouched, so check status_byte before
        // reading them.
        if (result == 1) {
            if (first != nullptr) {
                // Four bytes are copied for each, so a buffer that is passed must hold at least
                // four; either may be null.
                memcpy(first, desc.params + 1, 4);
            }
            if (second != nullptr) {
                memcpy(second, desc.params + 5, 4);
            }
        }
    }
    return status;
}

int parvox_aci_set_phy_recovered_clock_output(parvox_hw* hw, uint8_t first, uint8_t second, uint32_t* value) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_SET_PHY_REC_CLK_OUT);
    parvox_desc_set8(&desc, 16, first);
    parvox_desc_set8(&desc, 17, 0xFF);
    parvox_desc_set8(&desc, 18, second);
    // value is both input and output: it is read here before sending and replaced by the reply on
    // success, so it must always point to a valid number.
    parvox_desc_set32(&desc, 20, *value);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *value = parvox_desc_get32(&desc, 20);
    }
    return status;
}

int parvox_aci_get_phy_recovered_clock_output(parvox_hw* hw, uint8_t first, uint8_t* in_out, uint8_t* out,
                                              uint32_t* value) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_PHY_REC_CLK_OUT);
    parvox_desc_set8(&desc, 16, first);
    // in_out is sent in the same byte in which the reply returns it. On failure it keeps the value
    // the caller put in.
    parvox_desc_set8(&desc, 17, *in_out);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    if (status == PARVOX_SUCCESS) {
        *in_out = parvox_desc_get8(&desc, 17);
        *out = parvox_desc_get8(&desc, 18);
        *value = parvox_desc_get32(&desc, 20);
    }
    return status;
}

int parvox_aci_cmd_0634(parvox_hw* hw, uint8_t first, uint8_t second) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_0634);
    parvox_desc_set8(&desc, 16, first);
    parvox_desc_set8(&desc, 17, second);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_cmd_0635(parvox_hw* hw, uint8_t* first, uint8_t* second, uint16_t* word) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_0635);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    // The outputs are written without a null test, so all three pointers are required.
    if (status == PARVOX_SUCCESS) {
        *first = parvox_desc_get8(&desc, 16);
        *second = parvox_desc_get8(&desc, 17);
        *word = parvox_desc_get16(&desc, 24);
    }
    return status;
}

int parvox_configure_lse(parvox_hw* hw, bool enable, uint16_t mask) {
    // The mask is set first so that it is in place before the link query turns events on.
    int status = parvox_aci_set_event_mask(hw, (uint8_t)hw->bus.func, mask);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to set link status event mask", __func__);
        return status;
    }
    // Events are switched through the link query, so this also refreshes the cached link record,
    // even when disabling.
    status = parvox_aci_get_link_info(hw, enable, nullptr);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to enable/disable link status events", __func__);
    }
    return status;
}

// ---- Supporting functions -------------------------------------------------------------------------------
void parvox_copy_phy_caps_to_cfg(const parvox_aci_get_phy_caps_data* caps, parvox_aci_set_phy_cfg_data* cfg) {
    if (caps == nullptr || cfg == nullptr) {
        return;
    }
    // Cleared first so that configuration fields without a counterpart in the abilities start at
    // zero.
    memset(cfg, 0, sizeof(*cfg));
    cfg->phy_type_low = caps->phy_type_low;
    cfg->phy_type_high = caps->phy_type_high;
    cfg->caps = caps->caps;
    cfg->low_power_ctrl_an = caps->low_power_ctrl_an;
    cfg->eee_cap = caps->eee_cap;
    cfg->eeer_value = caps->eeer_value;
    // The FEC field is named differently in the two structures; the value is copied unchanged.
    cfg->link_fec_opt = caps->link_fec_options;
    cfg->module_compliance_enforcement = caps->module_compliance_enforcement;
    cfg->eee_entry_delay = caps->eee_entry_delay;
}

bool parvox_phy_cfg_equals_caps(const parvox_aci_get_phy_caps_data* caps, const parvox_aci_set_phy_cfg_data* cfg) {
    if (caps == nullptr || cfg == nullptr) {
        return false;
    }
    // These two caps bits are left out of the comparison, because they are not settings:
    // parvox_aci_set_phy_cfg strips the first, and the second is added to ask for a link update.
    const uint8_t ignored = PARVOX_PHY_CAP_INVALID | PARVOX_PHY_CAP_AUTO_LINK_UPDATE;
    // Module compliance enforcement and the EEE entry delay are not compared, so a difference in
    // those alone still counts as equal.
    return caps->phy_type_low == cfg->phy_type_low && caps->phy_type_high == cfg->phy_type_high &&
           (caps->caps & ~ignored) == (cfg->caps & ~ignored) && caps->low_power_ctrl_an == cfg->low_power_ctrl_an &&
           caps->eee_cap == cfg->eee_cap && caps->eeer_value == cfg->eeer_value &&
           caps->link_fec_options == cfg->link_fec_opt;
}

int parvox_update_link_info(parvox_hw* hw) {
    if (hw == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    // Passing true means that a refresh also enables link status events.
    int status = parvox_aci_get_link_info(hw, true, nullptr);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The link query does not fill module_type, so with media present it is fetched through a
    // second command. Without media that command is skipped and module_type is not touched.
    if ((hw->aci_link.link_info.link_info & PARVOX_MEDIA_AVAILABLE) != 0) {
        parvox_aci_get_phy_caps_data* caps = nullptr;
        status = _parvox_caps_into(hw, PARVOX_PHY_CAPS_MEDIA, &caps);
        if (status == PARVOX_SUCCESS) {
            memcpy(hw->aci_link.link_info.module_type, caps->module_type, sizeof(caps->module_type));
            parvox_free(caps);
        }
    }
    return status;
}

int parvox_get_link_status(parvox_hw* hw, bool* link_up) {
    if (hw == nullptr || link_up == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    // Answers from the cache unless the flag asks for a refresh. A caller that needs the present
    // state sets the flag first, as parvox_check_link_Tqk does.
    if (hw->aci_link.get_link_info) {
        const int status = parvox_update_link_info(hw);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: get link status error, status = %d\n", __func__, status);
            return status;
        }
    }
    *link_up = (hw->aci_link.link_info.link_info & PARVOX_LINK_UP) != 0;
    return PARVOX_SUCCESS;
}

int parvox_setup_phy_link_Tqk(parvox_hw* hw) {
    // Reads the cached link record, so a link query has to come before this function;
    // parvox_phy_setup_link_Tqk makes one. With media the media abilities are the starting point,
    // otherwise the default ones.
    const uint8_t first_mode = (hw->aci_link.link_info.link_info & PARVOX_MEDIA_AVAILABLE) != 0
                                   ? PARVOX_PHY_CAPS_MEDIA
                                   : PARVOX_PHY_CAPS_DEFAULT;
    parvox_aci_get_phy_caps_data* caps = nullptr;
    int status = _parvox_caps_into(hw, first_mode, &caps);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Cannot get PHY capabilities - error: %d\n", __func__, status);
        return status;
    }
    // Saved now because the next query writes the active configuration into the same record.
    const uint64_t types_low = caps->phy_type_low;
    const uint64_t types_high = caps->phy_type_high;
    status = parvox_aci_get_phy_caps(hw, false, PARVOX_PHY_CAPS_ACTIVE, caps);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Cannot get PHY capabilities - error: %d\n", __func__, status);
        // The direct query does not free the record on failure, unlike _parvox_caps_into.
        parvox_free(caps);
        return status;
    }
    parvox_aci_set_phy_cfg_data cfg = {};
    parvox_copy_phy_caps_to_cfg(caps, &cfg);
    uint64_t allowed_low = 0;
    uint64_t allowed_high = 0;
    parvox_phy_types_of_speeds(hw->phy.autoneg_advertised, &allowed_low, &allowed_high);
    // Keeps the types that are both available and of an advertised speed. With bits 2 and 12
    // available (0x1004) and only 1 Gb advertised (0x7C), 0x4 remains.
    cfg.phy_type_low = types_low & allowed_low;
    cfg.phy_type_high = types_high & allowed_high;
    // Compared before the update bits are added below, which would otherwise make the two look
    // different, and before caps is freed.
    const bool same =
        cfg.phy_type_low == caps->phy_type_low && cfg.phy_type_high == caps->phy_type_high && cfg.caps == caps->caps;
    parvox_free(caps);
    // When the active configuration already matches, no command is sent.
    if (same) {
        return PARVOX_SUCCESS;
    }
    cfg.caps |= PARVOX_PHY_CAP_LINK_UPDATE | PARVOX_PHY_CAP_AUTO_LINK_UPDATE;
    status = parvox_aci_set_phy_cfg(hw, &cfg);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Cannot set PHY configuration - error: %d\n", __func__, status);
    }
    return status;
}

// ---- Operations -----------------------------------------------------------------------------------------
int parvox_identify_phy_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->mac.special_device) {
        return PARVOX_SUCCESS;
    }
    hw->phy.type = PARVOX_PHY_FW;
    parvox_aci_get_phy_caps_data* caps = nullptr;
    int status = _parvox_caps_into(hw, PARVOX_PHY_CAPS_MEDIA, &caps);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // With bit 0 clear, the abilities without regard to media replace the media ones in the same
    // record; with it set, the media answer is kept. The speeds and the PHY id below come from
    // whichever answer was last.
    if ((caps->module_compliance_enforcement & 0x1) == 0) {
        status = parvox_aci_get_phy_caps(hw, false, PARVOX_PHY_CAPS_NO_MEDIA, caps);
        if (status != PARVOX_SUCCESS) {
            parvox_free(caps);
            return status;
        }
    }
    hw->phy.speeds_supported = parvox_speeds_of_phy_types(caps->phy_type_low, caps->phy_type_high);
    // The advertised speeds default to all supported ones only when nothing was chosen, so
    // identifying the PHY again keeps an earlier choice.
    if (hw->phy.autoneg_advertised == 0) {
        hw->phy.autoneg_advertised = hw->phy.speeds_supported;
    }
    uint32_t id = 0;
    // Four raw bytes are copied from phy_id_oui, so the number depends on the host's byte order.
    memcpy(&id, caps->phy_id_oui, sizeof(id));
    hw->phy.id = id;
    parvox_free(caps);
    return PARVOX_SUCCESS;
}

int parvox_identify_module_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->mac.special_device) {
        return PARVOX_SUCCESS;
    }
    // Refreshes both the media-available bit and module_type, which are used below.
    const int status = parvox_update_link_info(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // A missing module is recorded in hw and also returned as an error, so callers must expect
    // this code on an empty cage.
    if ((hw->aci_link.link_info.link_info & PARVOX_MEDIA_AVAILABLE) == 0) {
        hw->phy.sfp_type = PARVOX_SFP_TYPE_NOT_PRESENT;
        return PARVOX_ERR_SFP_NOT_PRESENT;
    }
    const uint8_t type = hw->aci_link.link_info.module_type[1];
    // The first match wins, so the order of the tests matters: 0x11 has bits for the first and the
    // second test and gives 0. A value such as 0x08 matches none, and sfp_type keeps its earlier
    // value.
    if ((type & 0x03) != 0) {
        hw->phy.sfp_type = 0;
    } else if ((type & 0x10) != 0) {
        hw->phy.sfp_type = 1;
    } else if ((type & 0x60) != 0) {
        hw->phy.sfp_type = 2;
    } else if ((type & 0x80) != 0) {
        hw->phy.sfp_type = 15;
    }
    return PARVOX_SUCCESS;
}

int parvox_reset_phy_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->mac.special_device) {
        return PARVOX_SUCCESS;
    }
    // The PCI function number serves as the port.
    return parvox_aci_phy_debug_cmd(hw, (uint8_t)hw->bus.func, 0x22, 0);
}

int parvox_phy_setup_link_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->mac.special_device) {
        return PARVOX_SUCCESS;
    }
    // Needed first because parvox_setup_phy_link_Tqk picks its starting abilities by the cached
    // media bit. The false argument also turns link status events off.
    const int status = parvox_aci_get_link_info(hw, false, nullptr);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Could not get link info - error: %d\n", __func__, status);
        return status;
    }
    return parvox_setup_phy_link_Tqk(hw);
}

int parvox_get_phy_firmware_version_Tqk(parvox_hw* hw, uint16_t* version) {
    parvox_trace_entry(__func__);
    if (version == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    // Returns success without writing *version, so the caller should initialise it.
    if (hw->mac.special_device) {
        return PARVOX_SUCCESS;
    }
    parvox_aci_get_phy_caps_data* caps = nullptr;
    const int status = _parvox_caps_into(hw, PARVOX_PHY_CAPS_ACTIVE, &caps);
    // The version is joined low byte first: bytes 0x34 and 0x12 give 0x1234.
    if (status == PARVOX_SUCCESS) {
        *version = (uint16_t)(caps->phy_fw_ver[0] | (caps->phy_fw_ver[1] << 8));
        parvox_free(caps);
    }
    return status;
}

int parvox_check_overtemp_Tqk(parvox_hw* hw) {
    if (hw == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_LINK_INFO);
    // Sends its own link query with 0 here, where parvox_aci_get_link_info sends 0x02 or 0x03. The
    // reply stays in a local buffer, so the cached record, its flag and the flow-control mode are
    // not disturbed.
    parvox_desc_set8(&desc, 18, 0);
    uint8_t answer[PARVOX_LINK_INFO_SIZE] = {};
    const int status = parvox_aci_send_cmd(hw, &desc, answer, sizeof(answer));
    // Byte 4 is the one the full query stores as ext_info. If the command fails, its own status is
    // returned and no alarm is reported.
    if (status == PARVOX_SUCCESS && (answer[4] & PARVOX_EXT_TEMP_ALARM) != 0) {
        parvox_debug("%s: PHY Temperature Alarm detected\n", __func__);
        return PARVOX_ERR_OVERTEMP;
    }
    return status;
}

namespace {

// The active configuration with `change` applied; sent only when the caps changed (or
// always), with `update_bits` added to what is sent.
template <typename Change>
int _parvox_change_active_cfg(parvox_hw* hw, Change change, bool always, uint8_t update_bits) {
    parvox_aci_get_phy_caps_data* caps = nullptr;
    int status = _parvox_caps_into(hw, PARVOX_PHY_CAPS_ACTIVE, &caps);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_aci_set_phy_cfg_data cfg = {};
    parvox_copy_phy_caps_to_cfg(caps, &cfg);
    // The change may refuse with an error, in which case nothing is sent.
    status = change(&cfg);
    // Looks at caps alone. A change to another field would go unnoticed, so callers that edit one
    // must pass always as true. It is computed before the record is freed and before update_bits
    // are added.
    const bool unchanged = cfg.caps == caps->caps;
    parvox_free(caps);
    if (status != PARVOX_SUCCESS || (!always && unchanged)) {
        return status;
    }
    cfg.caps |= update_bits;
    return parvox_aci_set_phy_cfg(hw, &cfg);
}

}  // namespace

int parvox_set_phy_power_Tqk(parvox_hw* hw, bool on) {
    // The low-power bit is the inverse of on. If the bit already has the wanted value, caps stays
    // the same and the call succeeds without sending a configuration.
    return _parvox_change_active_cfg(
        hw,
        [on](parvox_aci_set_phy_cfg_data* cfg) {
            if (on) {
                cfg->caps &= (uint8_t)~PARVOX_PHY_CAP_LOW_POWER;
            } else {
                cfg->caps |= PARVOX_PHY_CAP_LOW_POWER;
            }
            return PARVOX_SUCCESS;
        },
        false, PARVOX_PHY_CAP_LINK_UPDATE | PARVOX_PHY_CAP_AUTO_LINK_UPDATE);
}

int parvox_enable_low_power_an_Tqk(parvox_hw* hw) {
    // always is true because the change is in low_power_ctrl_an, which the caps comparison would
    // miss. No update bits are added.
    return _parvox_change_active_cfg(
        hw,
        [](parvox_aci_set_phy_cfg_data* cfg) {
            cfg->low_power_ctrl_an |= 0x1;
            return PARVOX_SUCCESS;
        },
        true, 0);
}

uint32_t parvox_get_media_type_Tqk(parvox_hw* hw) {
    if (parvox_update_link_info(hw) != PARVOX_SUCCESS) {
        parvox_debug("%s: Couldn't get link info.\n", __func__);
        return PARVOX_MEDIA_UNKNOWN;
    }
    parvox_link_status* link = &hw->aci_link.link_info;
    // Media present with the link down is the case handled here: the types are then taken from the
    // media abilities and reduced to one bit, since the media lookup accepts a single type.
    if ((link->link_info & (PARVOX_MEDIA_AVAILABLE | PARVOX_LINK_UP)) == PARVOX_MEDIA_AVAILABLE) {
        parvox_aci_get_phy_caps_data* caps = nullptr;
        if (_parvox_caps_into(hw, PARVOX_PHY_CAPS_MEDIA, &caps) != PARVOX_SUCCESS) {
            parvox_debug("%s: Couldn't get media type from PHY capabilities\n", __func__);
            return PARVOX_MEDIA_UNKNOWN;
        }
        // High types take precedence. Otherwise the highest low bit is chosen: 0x1004 becomes bit
        // 12, which the table lists as copper. The choice is written into the cached link record.
        if (caps->phy_type_high != 0) {
            link->phy_type_high = _bit(_parvox_highest_bit(caps->phy_type_high));
            link->phy_type_low = 0;
        } else {
            // The zero test protects _parvox_highest_bit, which must not be given 0; no type at
            // all then leads to unknown media.
            link->phy_type_low = caps->phy_type_low != 0 ? _bit(_parvox_highest_bit(caps->phy_type_low)) : 0;
            link->phy_type_high = 0;
        }
        parvox_free(caps);
    }
    hw->phy.media_type = parvox_media_of_phy_type(hw, link->phy_type_low, link->phy_type_high, link->module_type[1]);
    return hw->phy.media_type;
}

uint32_t parvox_media_of_phy_type(parvox_hw* hw, uint64_t low, uint64_t high, uint8_t module_type_1) {
    // With no low type, high bit 1 on its own is the one recognised case.
    if (low == 0) {
        return high == _bit(1) ? PARVOX_MEDIA_COPPER : PARVOX_MEDIA_UNKNOWN;
    }
    // low & (low - 1) removes the lowest set bit, so anything left means several types: 0x1004 &
    // 0x1003 = 0x1000. A mix of types has no single medium and is reported as unknown.
    if (high != 0 || (low & (low - 1)) != 0) {
        return PARVOX_MEDIA_UNKNOWN;
    }
    const uint32_t bit = _parvox_highest_bit(low);
    const uint8_t kind = bit < sizeof(kMediaOfLowBit) ? kMediaOfLowBit[bit] : (uint8_t)kUnknown;
    switch (kind) {
    case kCopper: return PARVOX_MEDIA_COPPER;
    case kFiber: return PARVOX_MEDIA_FIBER;
    case kBackplane: return PARVOX_MEDIA_BACKPLANE;
    case kDirectAttach: return PARVOX_MEDIA_DA;
    case kDirectAttachIfModule:
        // Compared for equality, not as bits, so a module type of 3 is unknown.
        return module_type_1 == 1 || module_type_1 == 2 ? PARVOX_MEDIA_DA : PARVOX_MEDIA_UNKNOWN;
    // The PHY type alone cannot decide, so the topology is asked for a media node. If one is found
    // the medium is backplane; any failure of that query, not just a missing node, gives AUI.
    case kAskTopology: {
        parvox_topo_addr addr = {};
        addr.node_type = PARVOX_TOPO_NODE_TYPE_MEDIA;
        return parvox_aci_get_topo_handle(hw, &addr, nullptr, nullptr) == PARVOX_SUCCESS ? PARVOX_MEDIA_BACKPLANE
                                                                                         : PARVOX_MEDIA_AUI;
    }
    default: return PARVOX_MEDIA_UNKNOWN;
    }
}

uint64_t parvox_get_supported_physical_layer_Tqk(parvox_hw* hw) {
    if (hw->mac.special_device) {
        return 0;
    }
    parvox_aci_get_phy_caps_data* caps = nullptr;
    // A result of 0 can mean a failed query as well as a device without any listed layer.
    if (_parvox_caps_into(hw, PARVOX_PHY_CAPS_MEDIA, &caps) != PARVOX_SUCCESS) {
        return 0;
    }
    uint64_t layer = 0;
    for (const _parvox_layer_bit& entry : kPhysicalLayerOfLowBit) {
        if ((caps->phy_type_low & _bit(entry.phy_bit)) != 0) {
            layer |= entry.layer;
        }
    }
    // This layer has no low PHY type, so it is tested apart from the table.
    if ((caps->phy_type_high & _bit(1)) != 0) {
        layer |= PARVOX_PHYSICAL_LAYER_10BASE_T;
    }
    parvox_free(caps);
    return layer;
}

int parvox_check_link_Tqk(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait) {
    if (speed == nullptr || link_up == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    // Forces a real query; otherwise the cached state would be returned.
    hw->aci_link.get_link_info = true;
    int status = parvox_get_link_status(hw, link_up);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // max_link_up_time counts polls of 100 ms. A value of 90 allows 90 further polls after the
    // first one, about 9 seconds plus the time of the commands.
    for (uint32_t tries = 0; wait && !*link_up; tries++) {
        // Running out of time is not an error: the call returns success with *link_up false and
        // the unknown speed.
        if (tries >= hw->mac.max_link_up_time) {
            *speed = PARVOX_LINK_SPEED_UNKNOWN;
            return PARVOX_SUCCESS;
        }
        parvox_delay_ms(100);
        // Each refresh clears the flag, so it has to be set again or the loop would keep seeing
        // the same cached state.
        hw->aci_link.get_link_info = true;
        status = parvox_get_link_status(hw, link_up);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    *speed = *link_up ? parvox_link_speed_of_code(hw->aci_link.link_info.link_speed) : PARVOX_LINK_SPEED_UNKNOWN;
    return PARVOX_SUCCESS;
}

void parvox_fc_autoneg_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // This query also derives current_mode from the pause bits of the reply, which is the value
    // kept when negotiation counts as resolved.
    const int status = parvox_aci_get_link_info(hw, false, nullptr);
    const parvox_link_status* link = &hw->aci_link.link_info;
    bool resolved = false;
    // The tests run in this order because the link bits mean something only after a successful
    // query, and the negotiation result only while the link is up.
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to get link info\n", __func__);
    } else if ((link->link_info & PARVOX_LINK_UP) == 0) {
        parvox_debug("%s: The link is down\n", __func__);
    } else if ((link->an_info & PARVOX_AN_COMPLETED) == 0) {
        parvox_debug("%s: Auto-Negotiation did not complete\n", __func__);
    } else {
        resolved = true;
    }
    hw->fc.fc_from_autoneg = resolved ? 1 : 0;
    // Overrides whatever the query put into current_mode, so an unresolved link falls back to the
    // requested mode.
    if (!resolved) {
        hw->fc.current_mode = hw->fc.requested_mode;
    }
}

int parvox_setup_fc_Tqk(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_aci_get_phy_caps_data* caps = nullptr;
    int status = _parvox_caps_into(hw, PARVOX_PHY_CAPS_ACTIVE, &caps);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_aci_set_phy_cfg_data cfg = {};
    parvox_copy_phy_caps_to_cfg(caps, &cfg);
    const uint8_t pause = PARVOX_PHY_CAP_PAUSE_TX | PARVOX_PHY_CAP_PAUSE_RX;
    // Both pause bits are cleared first so that the requested mode replaces the active one instead
    // of adding to it.
    cfg.caps &= (uint8_t)~pause;
    switch (hw->fc.requested_mode) {
    case PARVOX_FC_RX_PAUSE: cfg.caps |= PARVOX_PHY_CAP_PAUSE_RX; break;
    case PARVOX_FC_TX_PAUSE: cfg.caps |= PARVOX_PHY_CAP_PAUSE_TX; break;
    case PARVOX_FC_FULL: cfg.caps |= pause; break;
    case 4: {  // the default: what the media offers
        parvox_aci_get_phy_caps_data* media = nullptr;
        status = _parvox_caps_into(hw, PARVOX_PHY_CAPS_MEDIA, &media);
        if (status != PARVOX_SUCCESS) {
            // The first record is still held at this point and must be released before leaving.
            parvox_free(caps);
            return status;
        }
        // If the media offers just the transmit pause bit, only that one is set.
        cfg.caps |= media->caps & pause;
        parvox_free(media);
        break;
    }
    // Other values, among them no flow control, leave both pause bits clear.
    default: break;
    }
    // Taken before the update bit is added and before caps is freed; if the pause bits already
    // match, no configuration is sent.
    const bool unchanged = cfg.caps == caps->caps;
    parvox_free(caps);
    if (unchanged) {
        return PARVOX_SUCCESS;
    }
    cfg.caps |= PARVOX_PHY_CAP_AUTO_LINK_UPDATE;
    return parvox_aci_set_phy_cfg(hw, &cfg);
}

int parvox_setup_eee_Tqk(parvox_hw* hw, bool enable) {
    parvox_trace_entry(__func__);
    return _parvox_change_active_cfg(
        hw,
        [hw, enable](parvox_aci_set_phy_cfg_data* cfg) {
            // Rebuilt from zero, so speeds no longer advertised lose their bit and disabling sends
            // 0. Advertising 1 Gb and 10 Gb gives 0x0002 | 0x0004 = 0x0006.
            cfg->eee_cap = 0;
            if (enable) {
                for (const _parvox_eee_bit& entry : kEeeOfSpeed) {
                    if ((hw->phy.eee_speeds_advertised & entry.speed) != 0) {
                        cfg->eee_cap |= entry.eee;
                    }
                }
            }
            return PARVOX_SUCCESS;
        },
        true, PARVOX_PHY_CAP_LINK_UPDATE | PARVOX_PHY_CAP_AUTO_LINK_UPDATE);
}
