// The gqi class's MAC and PHY side: the installer, the MAC and PHY initialisers with their
// per-type slots, PHY identification, reset and the hardware bits, hardware initialisation,
// counters, the VLAN filter that keeps the manageability VLAN, the locally administered address
// of gqi, the gql LED, low-power link-up, the manageability mode of gql and the configuration
// done wait.
// The link and PHY slots take the link layer's generic routines (gemlo_link.h).
#include "gemlo_phy_ids.h"
#include "gemlo_gqi.h"

#include "gemlo_host_interface.h"
#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_CTRL_LINK_UP_BITS = 0x20000000;
constexpr uint32_t GEMLO_GQI_RAR_ENTRIES = 15;
constexpr uint32_t GEMLO_TXDCTL_COUNT_DESC = 0x00400000;
constexpr uint32_t GEMLO_TXDCTL_WTHRESH_KEEP = 0xFE80FFFF;
constexpr uint32_t GEMLO_TXDCTL_FULL_TX_DESC_WB = 0x01410000;
constexpr uint32_t GEMLO_TCTL_EXT_LOW = 0x01100;
constexpr uint32_t GEMLO_GCR_GQI = 0x05B00;
constexpr uint32_t GEMLO_GCR2_GQI = 0x05B64;
constexpr uint32_t GEMLO_PHY_LPLU = 0x00F10;  // gql, gqt low-power link-up
constexpr uint32_t GEMLO_PHY_LPLU_D0 = 0x00000002;
constexpr uint32_t GEMLO_PHY_LPLU_D3 = 0x00000004;
constexpr uint16_t GEMLO_NVM_MNG_MODE_MASK = 0x6000;
constexpr uint32_t GEMLO_VLAN_ID_COOKIE_BYTE = 6;
constexpr uint16_t GEMLO_VARIANT_DEVICE_ID = 0xF0F3;
// Low-power link-up in the PHY's registers (gqi, gqj, gqk).
constexpr uint32_t GEMLO_PHY_POWER_MGMT = 25;
constexpr uint16_t GEMLO_PHY_POWER_MGMT_D0_LPLU = 0x0002;
constexpr uint32_t GEMLO_PHY_PORT_CONFIG = 16;
constexpr uint16_t GEMLO_PHY_PORT_CONFIG_SMART_SPEED = 0x0080;
constexpr uint32_t GEMLO_SMART_SPEED_ON = 1;
constexpr uint32_t GEMLO_SMART_SPEED_OFF = 2;

struct GemloMediaRow {
    uint16_t device_id;
    uint32_t media;
};
constexpr uint32_t GEMLO_GQI_SERDES_PRE_SETUP = 0x00024;
constexpr uint32_t GEMLO_GQI_SERDES_PRE_SETUP_VALUE = 0x00000400;
constexpr uint32_t GEMLO_SERDES_RECHECKS = 5;  // 10 us apart
// The fiber and SerDes device ids of the class; every other id is copper.
constexpr GemloMediaRow kGqiMedia[] = {
    {0x1060, GEMLO_MEDIA_SERDES}, {0x107F, GEMLO_MEDIA_SERDES}, {0x10D9, GEMLO_MEDIA_SERDES},
    {0x10DA, GEMLO_MEDIA_SERDES}, {0x105F, GEMLO_MEDIA_FIBER},  {0x107E, GEMLO_MEDIA_FIBER},
    {0x10A1, GEMLO_MEDIA_FIBER},  {0x10A5, GEMLO_MEDIA_FIBER},  {0x10C1, GEMLO_MEDIA_FIBER},
};

// Statistics registers the class clears beyond the generic ones (read to clear), in order.
constexpr uint32_t kGqiCounters[] = {
    0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8, 0x040DC, 0x040E0, 0x040E4,
    0x040E8, 0x040EC, 0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8,
    0x040BC, 0x04100, 0x04124, 0x04104, 0x04108, 0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120,
};

// One read-modify-write of the hardware bits, for the types in `types` (bit n: type 13 + n).
struct GemloBitsRow {
    uint32_t reg;
    uint32_t clear;
    uint32_t set;
    uint32_t types;
};
constexpr uint32_t kGqi = 1u << 0, kGqj = 1u << 1, kGqk = 1u << 2, kGql = 1u << 3, kGqt = 1u << 4;
constexpr uint32_t kAll = kGqi | kGqj | kGqk | kGql | kGqt;
// The rows before and after the transmit-arbitration row of 0x3940, which depends on TCTL.
constexpr GemloBitsRow kGqiBitsHead[] = {
    {GEMLO_TXDCTL0, 0, GEMLO_TXDCTL_COUNT_DESC, kAll},
    {GEMLO_TXDCTL1, 0, GEMLO_TXDCTL_COUNT_DESC, kAll},
    {GEMLO_TARC0, 0x78000000, 0x07800000, kGqi | kGqj},
    {GEMLO_TARC0, 0x78000000, 0x04000000, kGql | kGqt},
    {GEMLO_TARC0, 0x78000000, 0, kGqk},
};
constexpr GemloBitsRow kGqiBitsTail[] = {
    {GEMLO_CTRL, GEMLO_CTRL_LINK_UP_BITS, 0, kGqk | kGql | kGqt},
    {GEMLO_CTRL_EXT, 0x00800000, 0x00400000, kGqk | kGql | kGqt},
    {GEMLO_TCTL_EXT_LOW, 0, 0x00000001, kGqi},
    {GEMLO_CTRL_EXT, 0x00080000, 0, kGqi | kGqj},
    {GEMLO_RFCTL, 0, 0x00030000, kGqi | kGqj | kGqk},
    {GEMLO_GCR_GQI, 0, 0x00400000, kGql | kGqt},
    {GEMLO_GCR2_GQI, 0, 0x00000001, kGql | kGqt},
};

uint32_t type_bit(const gemlo_hw* hw) { return 1u << (hw->mac.type - GEMLO_MAC_GQI_FIRST); }
bool is_gqi_gqj(const gemlo_hw* hw) { return hw->mac.type == GEMLO_MAC_GQI || hw->mac.type == GEMLO_MAC_GQJ; }
bool is_gql_gqt(const gemlo_hw* hw) { return hw->mac.type == GEMLO_MAC_GQL || hw->mac.type == GEMLO_MAC_GQT; }

void apply_bits(gemlo_hw* hw, const GemloBitsRow* rows, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        if ((rows[i].types & type_bit(hw)) != 0) {
            const uint32_t value = gemlo_read_reg(hw, rows[i].reg);
            gemlo_write_reg(hw, rows[i].reg, (value & ~rows[i].clear) | rows[i].set);
        }
    }
}

void set_bits(gemlo_hw* hw, uint32_t reg, uint32_t bits) { gemlo_write_reg(hw, reg, gemlo_read_reg(hw, reg) | bits); }

void set_txdctl_writeback(gemlo_hw* hw, uint32_t reg) {
    const uint32_t value = gemlo_read_reg(hw, reg);
    gemlo_write_reg(hw, reg, (value & GEMLO_TXDCTL_WTHRESH_KEEP) | GEMLO_TXDCTL_FULL_TX_DESC_WB);
}

}  // namespace

void gemlo_init_function_pointers_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqi");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqi;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqi;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqi;
}

int32_t gemlo_init_mac_params_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqi");
    gemlo_mac_info& mac = hw->mac;
    gemlo_mac_ops& ops = mac.ops;
    hw->phy.media_type = GEMLO_MEDIA_COPPER;
    for (const GemloMediaRow& row : kGqiMedia) {
        if (row.device_id == hw->device_id) {
            hw->phy.media_type = row.media;
        }
    }
    if (hw->device_id == GEMLO_VARIANT_DEVICE_ID) {
        hw->dev_spec.gqi.variant_flag = 1;
    }
    switch (hw->phy.media_type) {
    case GEMLO_MEDIA_SERDES:
        ops.check_for_link = gemlo_check_for_serdes_link_gqi;
        ops.setup_physical_link = gemlo_setup_fiber_serdes_link_gqi;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    case GEMLO_MEDIA_FIBER:
        ops.check_for_link = gemlo_check_for_fiber_link_generic;
        ops.setup_physical_link = gemlo_setup_fiber_serdes_link_gqi;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    default:
        ops.check_for_link = gemlo_check_for_copper_link_generic;
        ops.setup_physical_link = gemlo_setup_copper_link_gqi;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_copper_generic;
        break;
    }
    ops.setup_link = gemlo_setup_link_gqi;
    mac.mng_firmware_present = 1;
    mac.mc_table_size = GEMLO_MTA_REGISTERS;
    mac.rar_count = GEMLO_GQI_RAR_ENTRIES;
    mac.adaptive_ifs = 1;

    ops.id_led_init = gemlo_id_led_init_generic;
    ops.cleanup_led = gemlo_cleanup_led_generic;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqi;
    ops.clear_vfta = gemlo_clear_vfta_gqi;
    ops.led_off = gemlo_led_off_generic;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    ops.reset_hw = gemlo_reset_hw_gqi;
    ops.init_hw = gemlo_init_hw_gqi;
    ops.setup_led = gemlo_setup_led_generic;
    ops.write_vfta = gemlo_write_vfta_generic;
    ops.read_mac_addr = gemlo_read_mac_addr_gqi;

    switch (mac.type) {
    case GEMLO_MAC_GQI:
    case GEMLO_MAC_GQJ:
        ops.blink_led = gemlo_blink_led_generic;
        ops.check_mng_mode = gemlo_check_mng_mode_generic;
        ops.led_on = gemlo_led_on_generic;
        mac.fw_semaphore_present = 1;
        break;
    case GEMLO_MAC_GQK:
        ops.blink_led = gemlo_blink_led_generic;
        ops.check_mng_mode = gemlo_check_mng_mode_generic;
        ops.set_lan_id = gemlo_set_lan_id_zero;
        ops.led_on = gemlo_led_on_generic;
        mac.fw_semaphore_present = 1;
        mac.mng_subsystem_present = (gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_MODE_MASK) != 0;
        break;
    default:  // gql, gqt
        ops.check_mng_mode = gemlo_check_mng_mode_gql;
        ops.set_lan_id = gemlo_set_lan_id_zero;
        ops.led_on = gemlo_led_on_gql;
        break;
    }

    if (is_gqi_gqj(hw)) {
        const uint32_t flag = gemlo_read_reg(hw, GEMLO_GQI_PORT_FLAG);
        if ((flag & GEMLO_GQI_PORT_FLAG_SET) != 0) {
            hw->dev_spec.gqi.smbi_timeouts = 0;
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_write_reg(hw, GEMLO_GQI_PORT_FLAG, flag | GEMLO_GQI_PORT_FLAG_SET);
    }
    // A boot agent may have left SMBI set; the first driver on the device clears it.
    const uint32_t swsm = gemlo_read_reg(hw, GEMLO_SWSM);
    if ((swsm & GEMLO_SWSM_SMBI) != 0) {
        gemlo_debug("%s: Please update your gqi Bootagent\n", "gemlo_init_mac_params_gqi");
    }
    gemlo_write_reg(hw, GEMLO_SWSM, swsm & ~GEMLO_SWSM_SMBI);
    hw->dev_spec.gqi.smbi_timeouts = 0;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_phy_params_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqi");
    const char* name = "gemlo_init_phy_params_gqi";
    gemlo_phy_info& phy = hw->phy;
    if (phy.media_type != GEMLO_MEDIA_COPPER) {
        phy.type = GEMLO_PHY_NONE;
        return GEMLO_STATUS_SUCCESS;
    }
    phy.addr = 1;
    phy.autoneg_mask = 0x2F;
    phy.reset_delay_us = 100;
    gemlo_phy_ops& ops = phy.ops;
    ops.check_reset_block = gemlo_check_reset_block_generic;
    ops.hw_reset = gemlo_phy_hw_reset_generic;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_gqi_phy_power_down;
    switch (hw->mac.type) {
    case GEMLO_MAC_GQI:
    case GEMLO_MAC_GQJ:
        phy.type = GEMLO_PHY_YQP;
        ops.acquire = gemlo_get_hw_semaphore_gqi;
        ops.release = gemlo_put_hw_semaphore_gqi;
        ops.check_polarity = gemlo_check_polarity_yqp;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_yqp;
        ops.get_cfg_done = gemlo_get_cfg_done_gqi;
        ops.get_cable_length = gemlo_get_cable_length_yqp_2;
        ops.get_info = gemlo_get_phy_info_yqp;
        ops.read_reg = gemlo_yqp_read_phy_reg;
        ops.write_reg = gemlo_yqp_write_phy_reg;
        ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gqi;
        ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_generic;
        break;
    case GEMLO_MAC_GQK:
        phy.type = GEMLO_PHY_M88;
        ops.acquire = gemlo_get_hw_semaphore_gqi;
        ops.release = gemlo_put_hw_semaphore_gqi;
        ops.check_polarity = gemlo_check_polarity_m88;
        ops.sw_reset = gemlo_phy_sw_reset_generic;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_m88;
        ops.get_cfg_done = gemlo_get_cfg_done_generic;
        ops.get_cable_length = gemlo_get_cable_length_m88;
        ops.get_info = gemlo_get_phy_info_m88;
        ops.read_reg = gemlo_read_phy_reg_m88;
        ops.write_reg = gemlo_write_phy_reg_m88;
        ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gqi;
        ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_generic;
        break;
    default:  // gql, gqt
        gemlo_debug("Shared code requesting mutex init, we ignore\n");
        phy.type = hw->dev_spec.gqi.variant_flag != 0 ? GEMLO_PHY_M88 : GEMLO_PHY_YQB;
        ops.acquire = gemlo_get_hw_semaphore_gql;
        ops.release = gemlo_put_hw_semaphore_gql;
        ops.check_polarity = gemlo_check_polarity_m88;
        ops.sw_reset = gemlo_phy_sw_reset_generic;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_m88;
        ops.get_cfg_done = gemlo_get_cfg_done_generic;
        ops.get_cable_length = gemlo_get_cable_length_m88;
        ops.get_info = gemlo_get_phy_info_m88;
        ops.read_reg = hw->dev_spec.gqi.variant_flag != 0 ? gemlo_read_phy_reg_m88 : gemlo_read_phy_reg_yqb2;
        ops.write_reg = hw->dev_spec.gqi.variant_flag != 0 ? gemlo_write_phy_reg_m88 : gemlo_write_phy_reg_yqb2;
        ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gql;
        ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_gql;
        break;
    }

    int32_t status = gemlo_get_phy_id_gqi(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error getting PHY ID\n", name);
        return status;
    }
    bool known = false;
    switch (hw->mac.type) {
    case GEMLO_MAC_GQK: known = phy.id == GEMLO_PHY_ID_M88_CC0; break;
    case GEMLO_MAC_GQL:
    case GEMLO_MAC_GQT: known = phy.id == GEMLO_PHY_ID_M88_CB1 || phy.id == GEMLO_PHY_ID_M88_CD0; break;
    default: known = phy.id == GEMLO_PHY_ID_YQP_380; break;
    }
    if (!known) {
        gemlo_debug("%s: PHY ID unknown: type = 0x%08x\n", name, (unsigned)phy.id);
        return GEMLO_STATUS_PHY_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_phy_id_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_phy_id_gqi");
    switch (hw->mac.type) {
    case GEMLO_MAC_GQK: return gemlo_get_phy_id(hw);
    case GEMLO_MAC_GQI:
    case GEMLO_MAC_GQJ:
        // The PHY is inside the MAC: its identifier is fixed.
        hw->phy.id = GEMLO_PHY_ID_YQP_380;
        return GEMLO_STATUS_SUCCESS;
    case GEMLO_MAC_GQL:
    case GEMLO_MAC_GQT: {
        uint16_t value = 0;
        int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_ID1, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        hw->phy.id = (uint32_t)value << 16;
        gemlo_delay_us(20);
        status = hw->phy.ops.read_reg(hw, GEMLO_PHY_ID2, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // All 16 bits: the revision stays in the identifier.
        hw->phy.id |= value;
        hw->phy.revision = value & 0xF;
        return GEMLO_STATUS_SUCCESS;
    }
    default: return GEMLO_STATUS_PHY_ERROR;
    }
}

// One transition of the SerDes link state a call; returns 0 but for a failed flow-control
// resolution of a forced link.
int32_t gemlo_check_for_serdes_link_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_for_serdes_link_gqi");
    const char* name = "gemlo_check_for_serdes_link_gqi";
    gemlo_mac_info& mac = hw->mac;
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    (void)gemlo_read_reg(hw, GEMLO_RXCW);
    gemlo_delay_us(10);
    uint32_t rxcw = gemlo_read_reg(hw, GEMLO_RXCW);
    const bool link = (status & GEMLO_STATUS_LU) != 0;
    const bool configs = (rxcw & GEMLO_RXCW_C) != 0;
    if ((rxcw & GEMLO_RXCW_SYNCH) != 0 && (rxcw & GEMLO_RXCW_INVALID) == 0) {
        switch (mac.serdes_link_state) {
        case GEMLO_SERDES_LINK_AN_UP:
            if (link) {
                mac.serdes_link_up = 1;
            } else {
                mac.serdes_link_up = 0;
                mac.serdes_link_state = GEMLO_SERDES_LINK_AN_PROG;
                gemlo_debug("%s: AN_UP     -> AN_PROG\n", name);
            }
            return GEMLO_STATUS_SUCCESS;
        case GEMLO_SERDES_LINK_FORCED_UP:
            if (!configs) {
                mac.serdes_link_up = 1;
                return GEMLO_STATUS_SUCCESS;
            }
            // The partner negotiates again: autonegotiation back on.
            gemlo_write_reg(hw, GEMLO_TXCW, mac.tx_config_word);
            gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~GEMLO_CTRL_SLU);
            mac.serdes_link_up = 0;
            mac.serdes_link_state = GEMLO_SERDES_LINK_AN_PROG;
            gemlo_debug("%s: FORCED_UP -> AN_PROG\n", name);
            return GEMLO_STATUS_SUCCESS;
        case GEMLO_SERDES_LINK_AN_PROG:
            if (configs && link) {
                mac.serdes_link_up = 1;
                mac.serdes_link_state = GEMLO_SERDES_LINK_AN_UP;
                gemlo_debug("%s: AN_PROG   -> AN_UP\n", name);
            } else if (configs) {
                mac.serdes_link_state = GEMLO_SERDES_LINK_DOWN;
                gemlo_debug("%s: AN_PROG   -> DOWN\n", name);
            } else {
                // A partner that does not negotiate: force the link up.
                gemlo_write_reg(hw, GEMLO_TXCW, mac.tx_config_word & ~GEMLO_TXCW_ANE);
                gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_SLU | GEMLO_CTRL_FD);
                const int32_t fc = gemlo_config_fc_after_link_up_generic(hw);
                if (fc != GEMLO_STATUS_SUCCESS) {
                    gemlo_debug("%s: Error config flow control\n", name);
                    return fc;
                }
                mac.serdes_link_up = 1;
                mac.serdes_link_state = GEMLO_SERDES_LINK_FORCED_UP;
                gemlo_debug("%s: AN_PROG   -> FORCED_UP\n", name);
            }
            return GEMLO_STATUS_SUCCESS;
        default:
            gemlo_write_reg(hw, GEMLO_TXCW, mac.tx_config_word);
            gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~GEMLO_CTRL_SLU);
            mac.serdes_link_up = 0;
            mac.serdes_link_state = GEMLO_SERDES_LINK_AN_PROG;
            gemlo_debug("%s: DOWN      -> AN_PROG\n", name);
            return GEMLO_STATUS_SUCCESS;
        }
    }
    if ((rxcw & GEMLO_RXCW_SYNCH) != 0) {
        // Synchronised but with invalid code words: a few more looks before giving up.
        bool lost = false;
        for (uint32_t i = 0; i < GEMLO_SERDES_RECHECKS && !lost; i++) {
            gemlo_delay_us(10);
            rxcw = gemlo_read_reg(hw, GEMLO_RXCW);
            const bool synch_and_configs =
                (rxcw & (GEMLO_RXCW_SYNCH | GEMLO_RXCW_C)) == (GEMLO_RXCW_SYNCH | GEMLO_RXCW_C);
            lost = (rxcw & GEMLO_RXCW_INVALID) != 0 && !synch_and_configs;
        }
        if (!lost) {
            gemlo_write_reg(hw, GEMLO_TXCW, gemlo_read_reg(hw, GEMLO_TXCW) | GEMLO_TXCW_ANE);
            mac.serdes_link_up = 0;
            mac.serdes_link_state = GEMLO_SERDES_LINK_AN_PROG;
            gemlo_debug("%s: ANYSTATE  -> AN_PROG\n", name);
            return GEMLO_STATUS_SUCCESS;
        }
    }
    mac.serdes_link_up = 0;
    mac.serdes_link_state = GEMLO_SERDES_LINK_DOWN;
    gemlo_debug("%s: ANYSTATE  -> DOWN\n", name);
    return GEMLO_STATUS_SUCCESS;
}

// gqk, gql and gqt run full flow control unless it was configured: their NVM default is not
// consulted.
int32_t gemlo_setup_link_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_link_gqi");
    if (!is_gqi_gqj(hw) && hw->fc.requested_mode == GEMLO_FC_DEFAULT) {
        hw->fc.requested_mode = GEMLO_FC_FULL;
    }
    return gemlo_setup_link_generic(hw);
}

int32_t gemlo_setup_copper_link_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqi");
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_write_reg(hw, GEMLO_CTRL, (ctrl & ~(GEMLO_CTRL_FRCSPD | GEMLO_CTRL_FRCDPX)) | GEMLO_CTRL_SLU);
    int32_t status;
    switch (hw->phy.type) {
    case GEMLO_PHY_M88:
    case GEMLO_PHY_YQB: status = gemlo_copper_link_setup_m88(hw); break;
    case GEMLO_PHY_YQP: status = gemlo_copper_link_setup_yqp(hw); break;
    default: status = GEMLO_STATUS_PHY_ERROR; break;
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_setup_copper_link_generic(hw);
}

int32_t gemlo_setup_fiber_serdes_link_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_fiber_serdes_link_gqi");
    if (is_gqi_gqj(hw)) {
        gemlo_write_reg(hw, GEMLO_GQI_SERDES_PRE_SETUP, GEMLO_GQI_SERDES_PRE_SETUP_VALUE);
    }
    return gemlo_setup_fiber_serdes_link_generic(hw);
}

// The PHY stays powered while manageability uses it or resets are blocked.
void gemlo_gqi_phy_power_down(gemlo_hw* hw) {
    if (hw->phy.ops.check_reset_block == nullptr) {
        return;
    }
    if (hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw)) {
        return;
    }
    if (hw->phy.ops.check_reset_block(hw) != 0) {
        return;
    }
    gemlo_copper_phy_power_down(hw);
}

// The semaphore failure around the global reset does not stop it: a MAC that cannot be reset
// is worse than one reset while the other port held the flag.
int32_t gemlo_reset_hw_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqi");
    const char* name = "gemlo_reset_hw_gqi";
    if (gemlo_disable_pcie_primary_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: PCI-E Primary disable polling has failed.\n", name);
    }
    gemlo_debug("%s: Masking off all interrupts\n", name);
    gemlo_write_reg(hw, GEMLO_IMC, GEMLO_ICR_ALL);
    gemlo_write_reg(hw, GEMLO_RCTL, 0);
    gemlo_write_reg(hw, GEMLO_TCTL, gemlo_read_reg(hw, GEMLO_TCTL) & ~GEMLO_TCTL_EN);
    gemlo_write_flush(hw);
    gemlo_delay_ms(10);

    int32_t semaphore = GEMLO_STATUS_NVM_ERROR;
    if (hw->mac.type == GEMLO_MAC_GQK) {
        semaphore = gemlo_get_hw_semaphore_gqk(hw);
    } else if (is_gql_gqt(hw)) {
        semaphore = gemlo_get_hw_semaphore_gql(hw);
    }
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_debug("%s: Issuing a global reset to MAC\n", name);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    if (semaphore == GEMLO_STATUS_SUCCESS) {
        if (hw->mac.type == GEMLO_MAC_GQK) {
            gemlo_put_hw_semaphore_gqk(hw);
        } else {
            gemlo_put_hw_semaphore_gql(hw);
        }
    }
    if (hw->nvm.type == GEMLO_NVM_FLASH_HW) {
        gemlo_delay_us(10);
        set_bits(hw, GEMLO_CTRL_EXT, GEMLO_CTRL_EXT_EE_RST);
        gemlo_write_flush(hw);
    }
    int32_t status = gemlo_get_auto_rd_done_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (is_gqi_gqj(hw)) {
        const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
        gemlo_write_reg(hw, GEMLO_EECD, eecd & ~(GEMLO_EECD_REQ | GEMLO_EECD_GNT));
    } else {
        gemlo_delay_ms(25);
    }
    gemlo_write_reg(hw, GEMLO_IMC, GEMLO_ICR_ALL);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    if (hw->mac.type == GEMLO_MAC_GQI) {
        status = gemlo_check_alt_mac_addr_generic(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        gemlo_set_laa_state_gqi(hw, true);
    }
    if (hw->phy.media_type == GEMLO_MEDIA_SERDES) {
        hw->mac.serdes_link_state = GEMLO_SERDES_LINK_DOWN;
    }
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_initialize_hw_bits_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_initialize_hw_bits_gqi");
    apply_bits(hw, kGqiBitsHead, sizeof(kGqiBitsHead) / sizeof(kGqiBitsHead[0]));
    if (is_gqi_gqj(hw)) {
        const uint32_t tarc1 = gemlo_read_reg(hw, GEMLO_TARC1);
        if ((gemlo_read_reg(hw, GEMLO_TCTL) & GEMLO_TCTL_MULR) != 0) {
            gemlo_write_reg(hw, GEMLO_TARC1, (tarc1 & ~0x70000000u) | 0x07400000u);
        } else {
            gemlo_write_reg(hw, GEMLO_TARC1, (tarc1 & ~0x60000000u) | 0x17400000u);
        }
    }
    apply_bits(hw, kGqiBitsTail, sizeof(kGqiBitsTail) / sizeof(kGqiBitsTail[0]));
}

int32_t gemlo_init_hw_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqi");
    const char* name = "gemlo_init_hw_gqi";
    gemlo_mac_info& mac = hw->mac;
    uint16_t rar_count = mac.rar_count;
    gemlo_initialize_hw_bits_gqi(hw);
    if (mac.ops.id_led_init(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error initializing identification LED\n", name);
    }
    gemlo_debug("%s: Initializing the IEEE VLAN\n", name);
    mac.ops.clear_vfta(hw);
    // The last entry holds the locally administered address on gqi: it is left as it is.
    if (gemlo_get_laa_state_gqi(hw)) {
        rar_count--;
    }
    gemlo_init_rx_addrs_generic(hw, rar_count);
    gemlo_debug("%s: Zeroing the MTA\n", name);
    for (uint32_t i = 0; i < mac.mc_table_size; i++) {
        gemlo_write_reg_array(hw, GEMLO_MTA, i, 0);
    }
    const int32_t status = mac.ops.setup_link(hw);
    set_txdctl_writeback(hw, GEMLO_TXDCTL0);
    if (mac.type == GEMLO_MAC_GQK) {
        (void)gemlo_enable_tx_pkt_filtering_generic(hw);
        set_bits(hw, GEMLO_GCR_GQI, 0x08000000);
    } else if (is_gql_gqt(hw)) {
        set_bits(hw, GEMLO_GCR_GQI, 0x08000000);
    } else {
        set_txdctl_writeback(hw, GEMLO_TXDCTL1);
    }
    gemlo_clear_hw_cntrs_gqi(hw);
    return status;
}

void gemlo_clear_hw_cntrs_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqi");
    gemlo_clear_hw_cntrs_base_generic(hw);
    for (uint32_t reg : kGqiCounters) {
        (void)gemlo_read_reg(hw, reg);
    }
}

// The manageability VLAN of gqk/gql/gqt (in the DHCP cookie) stays admitted.
void gemlo_clear_vfta_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_vfta_gqi");
    uint32_t entry = GEMLO_VFTA_REGISTERS;  // none
    uint32_t bit = 0;
    const uint16_t vlan = (uint16_t)(hw->mng.dhcp_cookie[GEMLO_VLAN_ID_COOKIE_BYTE] |
                                     hw->mng.dhcp_cookie[GEMLO_VLAN_ID_COOKIE_BYTE + 1] << 8);
    if (!is_gqi_gqj(hw) && vlan != 0) {
        entry = (vlan >> 5) & 0x7F;
        bit = 1u << (vlan & 0x1F);
    }
    for (uint32_t i = 0; i < GEMLO_VFTA_REGISTERS; i++) {
        gemlo_write_reg_array(hw, GEMLO_VFTA, i, i == entry ? bit : 0);
        gemlo_write_flush(hw);
    }
}

int32_t gemlo_read_mac_addr_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_read_mac_addr_gqi");
    if (hw->mac.type == GEMLO_MAC_GQI) {
        const int32_t status = gemlo_check_alt_mac_addr_generic(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return gemlo_read_mac_addr_from_rar(hw);
}

bool gemlo_get_laa_state_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_laa_state_gqi");
    return hw->mac.type == GEMLO_MAC_GQI && hw->dev_spec.gqi.laa_active != 0;
}

void gemlo_set_laa_state_gqi(gemlo_hw* hw, bool state) {
    gemlo_trace_entry("gemlo_set_laa_state_gqi");
    if (hw->mac.type != GEMLO_MAC_GQI) {
        return;
    }
    hw->dev_spec.gqi.laa_active = state ? 1 : 0;
    if (state && hw->mac.rar_count > 0) {
        hw->mac.ops.rar_set(hw, hw->mac.addr, hw->mac.rar_count - 1u);
    }
}

int32_t gemlo_led_on_gql(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_on_gql");
    uint32_t ledctl = hw->mac.ledctl_mode2;
    if ((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_LU) == 0) {
        // Without link the LEDs in mode 0x0E are inverted so that they light.
        for (uint32_t b = 0; b < 4; b++) {
            if (((ledctl >> (8 * b)) & 0xFF) == 0x0E) {
                ledctl |= 0x40u << (8 * b);
            }
        }
    }
    gemlo_write_reg(hw, GEMLO_LEDCTL, ledctl);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_set_d0_lplu_state_gqi(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d0_lplu_state_gqi");
    gemlo_phy_ops& ops = hw->phy.ops;
    if (ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = ops.read_reg(hw, GEMLO_PHY_POWER_MGMT, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (active) {
        status = ops.write_reg(hw, GEMLO_PHY_POWER_MGMT, value | GEMLO_PHY_POWER_MGMT_D0_LPLU);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = ops.read_reg(hw, GEMLO_PHY_PORT_CONFIG, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        return ops.write_reg(hw, GEMLO_PHY_PORT_CONFIG, value & ~GEMLO_PHY_PORT_CONFIG_SMART_SPEED);
    }
    (void)ops.write_reg(hw, GEMLO_PHY_POWER_MGMT, value & ~GEMLO_PHY_POWER_MGMT_D0_LPLU);
    if (hw->phy.smart_speed != GEMLO_SMART_SPEED_ON && hw->phy.smart_speed != GEMLO_SMART_SPEED_OFF) {
        return GEMLO_STATUS_SUCCESS;
    }
    status = ops.read_reg(hw, GEMLO_PHY_PORT_CONFIG, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (hw->phy.smart_speed == GEMLO_SMART_SPEED_ON) {
        value |= GEMLO_PHY_PORT_CONFIG_SMART_SPEED;
    } else {
        value &= ~GEMLO_PHY_PORT_CONFIG_SMART_SPEED;
    }
    return ops.write_reg(hw, GEMLO_PHY_PORT_CONFIG, value);
}

int32_t gemlo_set_d0_lplu_state_gql(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d0_lplu_state_gql");
    const uint32_t value = gemlo_read_reg(hw, GEMLO_PHY_LPLU);
    gemlo_write_reg(hw, GEMLO_PHY_LPLU, active ? value | GEMLO_PHY_LPLU_D0 : value & ~GEMLO_PHY_LPLU_D0);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_set_d3_lplu_state_gql(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d3_lplu_state_gql");
    uint32_t value = gemlo_read_reg(hw, GEMLO_PHY_LPLU);
    if (!active) {
        value &= ~GEMLO_PHY_LPLU_D3;
    } else {
        const uint16_t advertised = hw->phy.autoneg_advertised;
        if (advertised == 0x0F || advertised == 0x2F || advertised == 0x03) {
            value |= GEMLO_PHY_LPLU_D3;
        }
    }
    gemlo_write_reg(hw, GEMLO_PHY_LPLU, value);
    return GEMLO_STATUS_SUCCESS;
}

bool gemlo_check_mng_mode_gql(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_mng_mode_gql");
    uint16_t word = 0;
    return hw->nvm.ops.read != nullptr &&
           hw->nvm.ops.read(hw, GEMLO_NVM_INIT_CONTROL2, 1, &word) == GEMLO_STATUS_SUCCESS &&
           (word & GEMLO_NVM_MNG_MODE_MASK) != 0;
}

int32_t gemlo_get_cfg_done_gqi(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cfg_done_gqi");
    for (uint32_t poll = 0; poll < GEMLO_CFG_DONE_POLLS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_EEMNGCTL) & GEMLO_NVM_DONE_PORT_0) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: MNG configuration cycle has not completed.\n", "gemlo_get_cfg_done_gqi");
    return GEMLO_STATUS_CYCLE_TIMEOUT;
}

bool gemlo_check_phy_gql(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_phy_gql");
    uint16_t value = 0;
    if (hw->phy.ops.read_reg(hw, 21, &value) != GEMLO_STATUS_SUCCESS || value != 0xFFFF) {
        return false;
    }
    return hw->phy.ops.read_reg(hw, 10, &value) == GEMLO_STATUS_SUCCESS && (value & 0xFF) == 0xFF;
}
