// The gqm class's MAC side: the installer and MAC initialiser of MAC types 31-35, media
// detection (internal copper, KX, SGMII, SerDes or an SFP module), the two reset sequences,
// hardware initialisation, the PCS speed and duplex and the smaller MAC operations.
#include "gemlo_gqm.h"

#include "gemlo_gqab.h"
#include "gemlo_host_interface.h"
#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_mbx.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_SFP_IDENTIFIER_TRIES = 3;
constexpr uint8_t GEMLO_SFP_ID_SFF = 0x02;
constexpr uint8_t GEMLO_SFP_ID_SFP = 0x03;
constexpr uint16_t GEMLO_SFP_FLAGS_BYTE = 6;
constexpr uint8_t GEMLO_SFP_FLAG_1000BASE_SX = 0x01;
constexpr uint8_t GEMLO_SFP_FLAG_1000BASE_LX = 0x02;
constexpr uint8_t GEMLO_SFP_FLAG_1000BASE_T = 0x08;
constexpr uint8_t GEMLO_SFP_FLAG_100BASE_FX = 0x20;

constexpr uint32_t GEMLO_GCR_CMPL_TMOUT_MASK = 0x0004F000;
constexpr uint32_t GEMLO_GCR_CMPL_TMOUT_10MS = 0x00001000;
constexpr uint32_t GEMLO_GCR_CMPL_TMOUT_RESEND = 0x00010000;
constexpr uint32_t GEMLO_STATUS_DEV_RST_SET = 0x00100000;
constexpr uint32_t GEMLO_EECD_PRES = 0x00000100;
constexpr uint32_t GEMLO_TCTL_EXT_COLD_MASK = 0x000FFC00;
// 63 << 10 is 0xFC00, which fits the field in bits 10 to 19 that the mask clears.
constexpr uint32_t GEMLO_TCTL_EXT_COLD = 0x0000FC00;  // 63 byte times << 10
constexpr uint32_t GEMLO_VFTA_WRITES = 10;
constexpr uint32_t GEMLO_STATUS_SPEED_2500 = 0x00001000;
constexpr uint32_t GEMLO_STATUS_SPEED_MASK = 0x00003000;
constexpr uint32_t GEMLO_PCS_LSTS_LINK_OK = 0x01;
constexpr uint32_t GEMLO_PCS_LSTS_SPEED_100 = 0x02;
constexpr uint32_t GEMLO_PCS_LSTS_SPEED_1000 = 0x04;
constexpr uint32_t GEMLO_PCS_LSTS_DUPLEX_FULL = 0x08;

// The 8-bit control-register script a gqm with no valid NVM runs after its reset.
struct GemloScriptWrite {
    // Register that takes the 8-bit write; address and value are handed to
    // gemlo_write_8bit_ctrl_reg_generic along with it.
    uint32_t reg;
    uint8_t address;
    uint8_t value;
};
constexpr GemloScriptWrite kGqmResetScript[] = {
    {0x00024, 0x00, 0x0C}, {0x00024, 0x01, 0x78}, {0x00024, 0x1B, 0x23}, {0x00024, 0x23, 0x15}, {0x05B48, 0x14, 0x00},
    {0x05B48, 0x10, 0x00}, {0x05B44, 0x00, 0xEC}, {0x05B44, 0x61, 0xDF}, {0x05B44, 0x34, 0x05}, {0x05B44, 0x2F, 0x81},
    {0x05B4C, 0x02, 0x47}, {0x05B4C, 0x14, 0x00}, {0x05B4C, 0x10, 0x00},
};

// Statistics registers the class clears beyond the generic ones (read to clear).
constexpr uint32_t kGqmCounters[] = {
    0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070, 0x040D8, 0x040DC, 0x040E0, 0x040E4, 0x040E8, 0x040EC,
    0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC, 0x040B4, 0x040B8, 0x040BC, 0x04100, 0x04124, 0x04104,
    0x04108, 0x0410C, 0x04110, 0x04118, 0x0411C, 0x04120, 0x0402C, 0x0403C, 0x040FC, 0x04104, 0x04108, 0x0410C,
    0x04110, 0x0411C, 0x04118, 0x04124, 0x04128, 0x0412C, 0x04130, 0x04134, 0x04138,
};
constexpr uint32_t GEMLO_SCVPC = 0x04228;
constexpr uint32_t GEMLO_PCS_CFG0 = 0x04200;
constexpr uint32_t GEMLO_PCS_CFG_PCS_EN = 0x00000008;
constexpr uint32_t GEMLO_DTXSWC_GQN = 0x03500;
constexpr uint32_t GEMLO_TXSWC_GQAI = 0x05ACC;
constexpr uint32_t GEMLO_VT_CTL = 0x0581C;
constexpr uint32_t GEMLO_SWC_ANTI_SPOOF_MASK = 0x0000FFFF;
constexpr uint32_t GEMLO_SWC_VLAN_SPOOF_SHIFT = 7;  // the pool's second bit
constexpr uint32_t GEMLO_SWC_LOOPBACK = 0x80000000;
constexpr uint32_t GEMLO_VT_CTL_REPLICATION = 0x40000000;

// Looked up by position through gemlo_rx_buffer_size_gqs, so the order of the entries matters.
constexpr uint16_t kRxBufferSizes[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};

constexpr uint16_t kEmulationDevices[] = {0xF0E0, 0xF0E1, 0xF0E2, 0xF0F0, 0xF0F8, 0xF0F9};

// Tells whether the PCS is in use, which includes copper reached over SGMII. Counter clearing and
// the SerDes power functions depend on it.
bool serdes_or_sgmii(const gemlo_hw* hw) {
    return hw->phy.media_type == GEMLO_MEDIA_SERDES || hw->dev_spec.gqm.sgmii_active != 0;
}

// Performs only the primary disable; interrupts are masked separately by mask_and_stop. A failure
// is logged and the reset goes on.
void disable_primary_and_mask(gemlo_hw* hw, const char* name) {
    if (gemlo_disable_pcie_primary_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: PCI-E Primary disable polling has failed.\n", name);
    }
}

// Quiets the device before a reset: interrupts off, receiver and transmitter stopped, then a flush
// so the writes arrive before the 10 ms settling time begins.
void mask_and_stop(gemlo_hw* hw, const char* name) {
    gemlo_debug("%s: Masking off all interrupts\n", name);
    gemlo_write_reg(hw, GEMLO_IMC, GEMLO_ICR_ALL);
    gemlo_write_reg(hw, GEMLO_RCTL, 0);
    gemlo_write_reg(hw, GEMLO_TCTL, GEMLO_TCTL_PSP);
    gemlo_write_flush(hw);
    gemlo_delay_ms(10);
}

}  // namespace

// Installs just the four initialisers. The working operations are filled in when those run, so
// calling mac.ops.reset_hw or similar before init_params is too early.
void gemlo_init_function_pointers_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqm");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqm;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqm;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqm;
    hw->mbx.ops.init_params = gemlo_init_mbx_params_pf;
}

// Fills in the table sizes, feature flags and MAC operations for the type. The generic defaults go
// in first, so the assignments below override them; moving that call down would undo the class's
// own choices.
int32_t gemlo_init_mac_params_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqm");
    gemlo_init_mac_ops_generic(hw);
    gemlo_mac_info& mac = hw->mac;
    (void)gemlo_get_media_type_gqm(hw);
    // The media type has to be known by now because setup_physical_link is chosen from it below.
    // The detection result can be ignored, since its failure paths leave a fallback medium set.
    mac.mc_table_size = GEMLO_MTA_REGISTERS;
    switch (mac.type) {
    case GEMLO_MAC_GQM:
        // A size of 0 makes gemlo_init_hw_base skip the unicast table on gqm.
        mac.uc_table_size = 0;
        mac.rar_count = 16;
        break;
    case GEMLO_MAC_GQN:
    case GEMLO_MAC_GQS:
        mac.uc_table_size = 128;
        mac.rar_count = 24;
        break;
    case GEMLO_MAC_GQAI:
    case GEMLO_MAC_GQAJ:
        mac.uc_table_size = 128;
        mac.rar_count = 32;
        hw->dev_spec.gqm.eee_disable = 0;
        break;
    default:
        mac.uc_table_size = 128;
        mac.rar_count = 16;
        hw->dev_spec.gqm.eee_disable = 0;
        // Reached by types without a case above, which include gqab and gqac.
        hw->dev_spec.gqm.clear_semaphore_once = 1;
        break;
    }
    mac.mng_firmware_present = 1;
    mac.fw_semaphore_present = 1;
    mac.mng_subsystem_present = (gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_MODE_MASK) != 0;

    gemlo_mac_ops& ops = mac.ops;
    // Depends on enumeration order: gqm and gqn share one reset sequence and later types use the
    // other.
    ops.reset_hw = mac.type <= GEMLO_MAC_GQN ? gemlo_reset_hw_gqm : gemlo_reset_hw_gqs;
    ops.init_hw = gemlo_init_hw_gqm;
    ops.setup_link = gemlo_setup_link_generic;
    ops.setup_physical_link =
        hw->phy.media_type == GEMLO_MEDIA_COPPER ? gemlo_setup_copper_link_gqm : gemlo_setup_serdes_link_gqm;
    ops.check_for_link = gemlo_check_for_link_gqm;
    ops.get_link_up_info = gemlo_get_link_up_info_gqm;
    ops.read_mac_addr = gemlo_read_mac_addr_gqm;
    ops.config_collision_dist = gemlo_config_collision_dist_gqm;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    if (mac.type == GEMLO_MAC_GQAI || mac.type == GEMLO_MAC_GQAJ) {
        ops.write_vfta = gemlo_write_vfta_gqai;
        ops.clear_vfta = gemlo_clear_vfta_gqai;
    } else {
        ops.write_vfta = gemlo_write_vfta_generic;
        ops.clear_vfta = gemlo_clear_vfta_generic;
    }
    if (mac.type > GEMLO_MAC_GQN) {
        ops.validate_mdi_setting = gemlo_validate_mdi_setting_crossover_generic;
    }
    ops.id_led_init = gemlo_id_led_init_generic;
    ops.blink_led = gemlo_blink_led_generic;
    ops.setup_led = gemlo_setup_led_generic;
    ops.cleanup_led = gemlo_cleanup_led_generic;
    ops.led_on = gemlo_led_on_generic;
    ops.led_off = gemlo_led_off_generic;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqm;
    ops.power_up_serdes = gemlo_power_up_serdes_link_gqm;
    ops.shutdown_serdes = gemlo_shutdown_serdes_link_gqm;
    ops.acquire_swfw_sync = gemlo_acquire_swfw_sync_gqm;
    ops.get_thermal_sensor_data = gemlo_get_thermal_sensor_data_generic;
    ops.init_thermal_sensor_thresh = gemlo_init_thermal_sensor_thresh_generic;
    ops.release_swfw_sync = gemlo_release_swfw_sync_gqm;
    // These assignments replace three operations set above, so they must stay after the common
    // block.
    if (mac.type == GEMLO_MAC_GQAB || mac.type == GEMLO_MAC_GQAC) {
        ops.init_hw = gemlo_init_hw_gqab;
        ops.acquire_swfw_sync = gemlo_acquire_swfw_sync_gqab;
        ops.release_swfw_sync = gemlo_release_swfw_sync_gqab;
    }

    for (uint16_t id : kEmulationDevices) {
        if (hw->device_id == id) {
            // The flag is only ever raised here; a device that is not listed keeps whatever value
            // the field had.
            mac.emulation_platform = 1;
        }
    }
    // This operation is not assigned in this function, so it must already be present, from the
    // generic defaults or from earlier set-up.
    ops.set_lan_id(hw);
    return GEMLO_STATUS_SUCCESS;
}

// Tells whether an SGMII PHY is managed over external MDIO. The flag sits in MDIC on gqm and gqn
// and in MDICNFG from gqs to gqac; other types report false.
bool gemlo_sgmii_uses_mdio_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_sgmii_uses_mdio_gqm");
    if (hw->mac.type == GEMLO_MAC_GQM || hw->mac.type == GEMLO_MAC_GQN) {
        return (gemlo_read_reg(hw, GEMLO_MDIC) & GEMLO_MDICNFG_EXT_MDIO) != 0;
    }
    if (hw->mac.type >= GEMLO_MAC_GQS && hw->mac.type <= GEMLO_MAC_GQAC) {
        return (gemlo_read_reg(hw, GEMLO_MDICNFG) & GEMLO_MDICNFG_EXT_MDIO) != 0;
    }
    return false;
}

// Identifies an SFP module over I2C and sets the medium from it. Success means only that the
// module was read: an unfamiliar one also returns success, with the medium unknown, so callers
// must test both.
int32_t gemlo_set_sfp_media_type_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_sfp_media_type_gqm");
    const uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_SDP3_DATA;
    // The I2C enable bit is added for this write only. ctrl_ext itself stays without it, so the
    // final write turns I2C off again.
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext | GEMLO_CTRL_EXT_I2C_ENABLE);
    gemlo_write_flush(hw);

    int32_t status = GEMLO_STATUS_PHY_ERROR;
    uint8_t identifier = 0;
    // A module may not answer at first, so a failed read is followed by 100 ms and another try.
    // With no answer at all this costs about 300 ms and leaves the last error in status.
    for (uint32_t attempt = 0; attempt < GEMLO_SFP_IDENTIFIER_TRIES; attempt++) {
        status = gemlo_read_sfp_data_byte(hw, 0, &identifier);
        if (status == GEMLO_STATUS_SUCCESS) {
            break;
        }
        gemlo_delay_ms(100);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_read_sfp_data_byte(hw, GEMLO_SFP_FLAGS_BYTE, &hw->dev_spec.gqm.sfp_flags);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        const uint8_t flags = hw->dev_spec.gqm.sfp_flags;
        if (identifier != GEMLO_SFP_ID_SFF && identifier != GEMLO_SFP_ID_SFP) {
            hw->phy.media_type = GEMLO_MEDIA_UNKNOWN;
        } else {
            hw->dev_spec.gqm.module_plugged = 1;
            // The order of the tests decides when several flags are set. Flags of 0x28, for
            // example, match 100BASE-FX before 1000BASE-T and give SerDes with SGMII active.
            if ((flags & (GEMLO_SFP_FLAG_1000BASE_SX | GEMLO_SFP_FLAG_1000BASE_LX)) != 0) {
                hw->phy.media_type = GEMLO_MEDIA_SERDES;
            } else if ((flags & GEMLO_SFP_FLAG_100BASE_FX) != 0) {
                hw->dev_spec.gqm.sgmii_active = 1;
                hw->phy.media_type = GEMLO_MEDIA_SERDES;
            } else if ((flags & GEMLO_SFP_FLAG_1000BASE_T) != 0) {
                hw->dev_spec.gqm.sgmii_active = 1;
                hw->phy.media_type = GEMLO_MEDIA_COPPER;
            } else {
                hw->phy.media_type = GEMLO_MEDIA_UNKNOWN;
                gemlo_debug("%s: PHY module has not been recognized\n", "gemlo_set_sfp_media_type_gqm");
            }
        }
    }
    // Reached on failure too, so I2C does not stay enabled.
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext);
    return status;
}

// Derives phy.media_type and sgmii_active from the link mode, asking the SFP module when the mode
// alone does not settle it. Both SFP paths fall back to a definite medium when the module is
// unreadable or unknown.
int32_t gemlo_get_media_type_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_media_type_gqm");
    // Cleared first so that a repeated call does not inherit the result of an earlier module.
    hw->dev_spec.gqm.sgmii_active = 0;
    hw->dev_spec.gqm.module_plugged = 0;
    const uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    const uint32_t link_mode = ctrl_ext & GEMLO_CTRL_EXT_LINK_MODE_MASK;
    int32_t status = GEMLO_STATUS_SUCCESS;
    switch (link_mode) {
    case 0: hw->phy.media_type = GEMLO_MEDIA_COPPER; return GEMLO_STATUS_SUCCESS;
    case GEMLO_CTRL_EXT_LINK_MODE_KX: hw->phy.media_type = GEMLO_MEDIA_SERDES; return GEMLO_STATUS_SUCCESS;
    case GEMLO_CTRL_EXT_LINK_MODE_SGMII:
        // An MDIO-managed PHY is taken as copper over SGMII, so no module is probed.
        if (gemlo_sgmii_uses_mdio_gqm(hw)) {
            hw->phy.media_type = GEMLO_MEDIA_COPPER;
            hw->dev_spec.gqm.sgmii_active = 1;
            return GEMLO_STATUS_SUCCESS;
        }
        status = gemlo_set_sfp_media_type_gqm(hw);
        if (status != GEMLO_STATUS_SUCCESS || hw->phy.media_type == GEMLO_MEDIA_UNKNOWN) {
            // The fallback matches the configured mode: SGMII falls back to copper over SGMII, the
            // default case to SerDes. status may still be success here if the module was read but
            // not recognised.
            hw->phy.media_type = GEMLO_MEDIA_COPPER;
            hw->dev_spec.gqm.sgmii_active = 1;
            return status;
        }
        break;
    default:
        status = gemlo_set_sfp_media_type_gqm(hw);
        if (status != GEMLO_STATUS_SUCCESS || hw->phy.media_type == GEMLO_MEDIA_UNKNOWN) {
            hw->phy.media_type = GEMLO_MEDIA_SERDES;
            return status;
        }
        break;
    }
    // A module was found.
    if ((hw->dev_spec.gqm.sfp_flags & GEMLO_SFP_FLAG_100BASE_FX) != 0) {
        return status;
    }
    const uint32_t mode =
        hw->phy.media_type == GEMLO_MEDIA_COPPER ? GEMLO_CTRL_EXT_LINK_MODE_SGMII : GEMLO_CTRL_EXT_LINK_MODE_SERDES;
    // The module outranks the configured mode, so the link mode field is rewritten to match it.
    // The register is read afresh because the SFP probe changed it after ctrl_ext was taken.
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, (gemlo_read_reg(hw, GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_LINK_MODE_MASK) | mode);
    return status;
}

// Copies the port's two MDIO settings from NVM into MDICNFG, for a gqs with SGMII active. It runs
// after the reset in gemlo_reset_hw_gqs; bits are only added, so a clear NVM bit leaves the
// register's bit as it is.
int32_t gemlo_reset_mdicnfg_gqs(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_mdicnfg_gqs");
    if (hw->mac.type != GEMLO_MAC_GQS || hw->dev_spec.gqm.sgmii_active == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    // Function 0 uses word 0x24 and the others follow at a fixed step: function 1 gives 0x40 +
    // 0x64 = 0xA4, function 2 gives 0xE4 and function 3 gives 0x124.
    const uint16_t word = hw->bus.func == 0 ? 0x24 : (uint16_t)(0x40 * (hw->bus.func & 3) + 0x64);
    uint16_t data = 0;
    const int32_t status = hw->nvm.ops.read(hw, word, 1, &data);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_reset_mdicnfg_gqs");
        return status;
    }
    uint32_t mdicnfg = gemlo_read_reg(hw, GEMLO_MDICNFG);
    if ((data & 0x0004) != 0) {
        mdicnfg |= GEMLO_MDICNFG_EXT_MDIO;
    }
    if ((data & 0x0008) != 0) {
        mdicnfg |= GEMLO_MDICNFG_COM_MDIO;
    }
    gemlo_write_reg(hw, GEMLO_MDICNFG, mdicnfg);
    return GEMLO_STATUS_SUCCESS;
}

// Resets gqm and gqn. Bus traffic, interrupts and both data directions are stopped before the
// reset bit is written. Problems on the way are logged, and the return value comes from the
// alternate MAC address check alone.
int32_t gemlo_reset_hw_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqm");
    const char* const name = "gemlo_reset_hw_gqm";
    disable_primary_and_mask(hw, name);
    uint32_t gcr = gemlo_read_reg(hw, GEMLO_GCR);
    // A completion timeout that is already configured is kept; 10 ms is filled in only when the
    // whole field reads 0. Resending is switched off in either case.
    if ((gcr & GEMLO_GCR_CMPL_TMOUT_MASK) == 0) {
        gcr |= GEMLO_GCR_CMPL_TMOUT_10MS;
    }
    gcr &= ~GEMLO_GCR_CMPL_TMOUT_RESEND;
    gemlo_write_reg(hw, GEMLO_GCR, gcr);
    mask_and_stop(hw, name);
    gemlo_debug("%s: Issuing a global reset to MAC\n", name);
    gemlo_write_reg(hw, GEMLO_CTRL, gemlo_read_reg(hw, GEMLO_CTRL) | GEMLO_CTRL_RST);
    // The NVM contents reload after the reset, so this wait has to come before anything that
    // depends on them.
    if (gemlo_get_auto_rd_done_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Auto Read Done did not complete\n", name);
    }
    // Without an NVM nothing loads these settings, so on gqm the script writes them. gqn is
    // excluded.
    if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_PRES) == 0 && hw->mac.type == GEMLO_MAC_GQM) {
        gemlo_debug("%s: Running reset init script for gqm\n", name);
        for (const GemloScriptWrite& w : kGqmResetScript) {
            (void)gemlo_write_8bit_ctrl_reg_generic(hw, w.reg, w.address, w.value);
        }
    }
    // Interrupts are masked again because the reset may have undone the earlier mask, and the ICR
    // read then drops causes that are already pending.
    gemlo_write_reg(hw, GEMLO_IMC, GEMLO_ICR_ALL);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    return gemlo_check_alt_mac_addr_generic(hw);
}

int32_t gemlo_reset_hw_gqs(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqs");
    const char* const name = "gemlo_reset_hw_gqs";
    // Read before the primary disable and the stop sequence, so the reset write below carries the
    // control bits as they were on entry.
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    disable_primary_and_mask(hw, name);
    mask_and_stop(hw, name);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    // This device id goes straight to the 5 ms delay without the register read that a flush
    // involves.
    if (hw->device_id != 0x0438) {
        gemlo_write_flush(hw);
    }
    gemlo_delay_ms(5);
    if (gemlo_get_auto_rd_done_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Auto Read Done did not complete\n", name);
    }
    gemlo_write_reg(hw, GEMLO_STATUS, gemlo_read_reg(hw, GEMLO_STATUS) | GEMLO_STATUS_DEV_RST_SET);
    gemlo_write_reg(hw, GEMLO_IMC, GEMLO_ICR_ALL);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    // The reset drops the MDIO configuration, so it is rebuilt from NVM. A failure is logged and
    // does not fail the reset.
    if (gemlo_reset_mdicnfg_gqs(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Could not reset MDICNFG based on EEPROM\n", name);
    }
    return gemlo_check_alt_mac_addr_generic(hw);
}

// Returns the link set-up result from gemlo_init_hw_base. An identification LED failure is only
// logged, because the port works without it.
int32_t gemlo_init_hw_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqm");
    if (hw->mac.ops.id_led_init(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error initializing identification LED\n", "gemlo_init_hw_gqm");
    }
    gemlo_debug("%s: Initializing the IEEE VLAN\n", "gemlo_init_hw_gqm");
    hw->mac.ops.clear_vfta(hw);
    const int32_t status = gemlo_init_hw_base(hw);
    hw->dev_spec.gqm.mtu = 1500;
    // Run after the base initialisation, so events counted during link set-up do not show up in
    // later statistics.
    gemlo_clear_hw_cntrs_gqm(hw);
    return status;
}

// Decodes the PCS status and records the link state in mac.serdes_link_up, which
// gemlo_check_for_link_gqm relies on. Link down also returns success, with speed and duplex 0, so
// callers must not take success to mean link.
int32_t gemlo_get_pcs_speed_and_duplex_gqm(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    gemlo_trace_entry("gemlo_get_pcs_speed_and_duplex_gqm");
    const uint32_t pcs = gemlo_read_reg(hw, GEMLO_PCS_LSTAT);
    if ((pcs & GEMLO_PCS_LSTS_LINK_OK) == 0) {
        hw->mac.serdes_link_up = 0;
        *speed = 0;
        *duplex = 0;
        return GEMLO_STATUS_SUCCESS;
    }
    // The 1000 bit is tested before the 100 bit, and 10 is what remains. A status of 0x0D, for
    // example, means link up at 1000, full duplex.
    hw->mac.serdes_link_up = 1;
    *speed = (pcs & GEMLO_PCS_LSTS_SPEED_1000) != 0 ? 1000 : (pcs & GEMLO_PCS_LSTS_SPEED_100) != 0 ? 100 : 10;
    *duplex = (pcs & GEMLO_PCS_LSTS_DUPLEX_FULL) != 0 ? GEMLO_FULL_DUPLEX : GEMLO_HALF_DUPLEX;
    // On gqaj the STATUS register can override the PCS result. The whole two-bit field must equal
    // 0x1000, so 0x3000 does not count as 2500.
    if (hw->mac.type == GEMLO_MAC_GQAJ &&
        (gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_SPEED_MASK) == GEMLO_STATUS_SPEED_2500) {
        *speed = 2500;
        *duplex = GEMLO_FULL_DUPLEX;
        gemlo_debug("%s: 2500 Mbs, ", "gemlo_get_pcs_speed_and_duplex_gqm");
        gemlo_debug("%s: Full Duplex\n", "gemlo_get_pcs_speed_and_duplex_gqm");
    }
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_config_collision_dist_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_config_collision_dist_gqm");
    const uint32_t tctl_ext = gemlo_read_reg(hw, GEMLO_TCTL_EXT);
    // Replaces only the collision distance field and keeps the rest of TCTL_EXT.
    gemlo_write_reg(hw, GEMLO_TCTL_EXT, (tctl_ext & ~GEMLO_TCTL_EXT_COLD_MASK) | GEMLO_TCTL_EXT_COLD);
    gemlo_write_flush(hw);
}

// Repeats the same write ten times before one flush. Repetition is harmless since the value does
// not change; gemlo_clear_vfta_gqai follows the same pattern, so keep the two alike.
void gemlo_write_vfta_gqai(gemlo_hw* hw, uint32_t offset, uint32_t value) {
    gemlo_trace_entry("gemlo_write_vfta_gqai");
    for (uint32_t i = 0; i < GEMLO_VFTA_WRITES; i++) {
        gemlo_write_reg_array(hw, GEMLO_VFTA, offset, value);
    }
    gemlo_write_flush(hw);
}

void gemlo_clear_vfta_gqai(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_vfta_gqai");
    for (uint32_t offset = 0; offset < GEMLO_VFTA_REGISTERS; offset++) {
        for (uint32_t i = 0; i < GEMLO_VFTA_WRITES; i++) {
            gemlo_write_reg_array(hw, GEMLO_VFTA, offset, 0);
        }
        // Flushed once per entry, so the ten writes of one entry reach the device before the next
        // entry starts.
        gemlo_write_flush(hw);
    }
}

void gemlo_clear_hw_cntrs_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqm");
    gemlo_clear_hw_cntrs_base_generic(hw);
    // Reading is what clears these registers, so the values are thrown away on purpose.
    for (uint32_t reg : kGqmCounters) {
        (void)gemlo_read_reg(hw, reg);
    }
    if (serdes_or_sgmii(hw)) {
        (void)gemlo_read_reg(hw, GEMLO_SCVPC);
    }
}

// The alternate address check comes first because the address is then taken from the receive
// address register, which has to hold the final value by that time.
int32_t gemlo_read_mac_addr_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_read_mac_addr_gqm");
    const int32_t status = gemlo_check_alt_mac_addr_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_read_mac_addr_from_rar(hw);
}

// Waits for the port's configuration-done bit. A timeout is logged but still returns success, so
// the result does not tell the caller whether the cycle finished.
int32_t gemlo_get_cfg_done_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cfg_done_gqm");
    // Each function has its own bit: function 2 shifts the port 0 bit left by two. The mask keeps
    // the shift within 0 to 3.
    const uint32_t done = GEMLO_NVM_DONE_PORT_0 << (hw->bus.func & 3);
    uint32_t poll = 0;
    for (; poll < GEMLO_CFG_DONE_POLLS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_EEMNGCTL) & done) != 0) {
            break;
        }
        gemlo_delay_ms(1);
    }
    // The counter reaches the limit only when no poll saw the bit, because the break leaves it
    // lower.
    if (poll == GEMLO_CFG_DONE_POLLS) {
        gemlo_debug("%s: MNG configuration cycle has not completed.\n", "gemlo_get_cfg_done_gqm");
    }
    // Without a valid NVM the third yqp revision gets its settings from the script.
    if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_PRES) == 0 && hw->phy.type == GEMLO_PHY_YQP_THIRD) {
        (void)gemlo_phy_init_script_yqp3(hw);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Valid indexes are 0 to 10; index 2 gives 144, while 11 and above give 0 instead of reading past
// the table.
uint16_t gemlo_rx_buffer_size_gqs(uint16_t index) {
    return index < sizeof(kRxBufferSizes) / sizeof(kRxBufferSizes[0]) ? kRxBufferSizes[index] : 0;
}

// Enables the PCS, then clears the SDP3 data bit, the reverse of gemlo_shutdown_serdes_link_gqm.
// The flush makes sure the 1 ms wait starts after the writes have landed.
void gemlo_power_up_serdes_link_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_power_up_serdes_link_gqm");
    if (!serdes_or_sgmii(hw)) {
        return;
    }
    gemlo_write_reg(hw, GEMLO_PCS_CFG0, gemlo_read_reg(hw, GEMLO_PCS_CFG0) | GEMLO_PCS_CFG_PCS_EN);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_SDP3_DATA);
    gemlo_write_flush(hw);
    gemlo_delay_ms(1);
}

void gemlo_shutdown_serdes_link_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_shutdown_serdes_link_gqm");
    // Manageability may still be passing traffic over the link: keep it up then.
    if (!serdes_or_sgmii(hw) || gemlo_enable_mng_pass_thru(hw)) {
        return;
    }
    gemlo_write_reg(hw, GEMLO_PCS_CFG0, gemlo_read_reg(hw, GEMLO_PCS_CFG0) & ~GEMLO_PCS_CFG_PCS_EN);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) | GEMLO_CTRL_EXT_SDP3_DATA);
    gemlo_write_flush(hw);
    gemlo_delay_ms(1);
}

namespace {
// The virtualisation switch control register of the generation, or 0 where it has none.
uint32_t switch_control(const gemlo_hw* hw) {
    // The 0 result is a marker for "no such register"; both callers test it and return without
    // touching the device.
    switch (hw->mac.type) {
    case GEMLO_MAC_GQN: return GEMLO_DTXSWC_GQN;
    case GEMLO_MAC_GQAI:
    case GEMLO_MAC_GQAJ: return GEMLO_TXSWC_GQAI;
    default: return 0;
    }
}
}  // namespace

// Turns spoof checking on with an exemption for the given pool, or off for all sixteen low bits.
void gemlo_set_vmdq_anti_spoofing_gqm(gemlo_hw* hw, bool on, uint32_t pool) {
    gemlo_trace_entry("gemlo_set_vmdq_anti_spoofing_gqm");
    const uint32_t reg = switch_control(hw);
    if (reg == 0) {
        return;
    }
    uint32_t value = gemlo_read_reg(hw, reg);
    if (on) {
        value |= GEMLO_SWC_ANTI_SPOOF_MASK;
        // The exclusive-or works as a clear only because the line above has just set these bits.
        // Without that, a second call would toggle them back.
        value ^= (1u << pool) | (1u << (pool + GEMLO_SWC_VLAN_SPOOF_SHIFT));
    } else {
        value &= ~GEMLO_SWC_ANTI_SPOOF_MASK;
    }
    gemlo_write_reg(hw, reg, value);
}

// Does nothing on types for which switch_control returns 0, and the caller is not told.
void gemlo_set_vmdq_loopback_gqm(gemlo_hw* hw, bool on) {
    gemlo_trace_entry("gemlo_set_vmdq_loopback_gqm");
    const uint32_t reg = switch_control(hw);
    if (reg == 0) {
        return;
    }
    const uint32_t value = gemlo_read_reg(hw, reg);
    gemlo_write_reg(hw, reg, on ? value | GEMLO_SWC_LOOPBACK : value & ~GEMLO_SWC_LOOPBACK);
}

// Unlike the two functions above, this one has no type check: it changes VT_CTL on whatever MAC it
// is called for.
void gemlo_set_vmdq_replication_gqm(gemlo_hw* hw, bool on) {
    gemlo_trace_entry("gemlo_set_vmdq_replication_gqm");
    const uint32_t value = gemlo_read_reg(hw, GEMLO_VT_CTL);
    gemlo_write_reg(hw, GEMLO_VT_CTL, on ? value | GEMLO_VT_CTL_REPLICATION : value & ~GEMLO_VT_CTL_REPLICATION);
}
