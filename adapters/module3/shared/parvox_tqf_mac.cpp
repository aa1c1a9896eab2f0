// The MAC-level operations of the embedded generations built on their link hardware: the MAC
// reset with the external PHY's start, the PHY initialiser and the link slots it chooses by
// media, the SFP set-up after a module change, the physical layer by PHY kind, and the copper
// ports' link check and set-up.
#include "parvox_api.h"
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"
#include "parvox_sfp.h"
#include "parvox_tqf_link.h"

namespace {

constexpr uint16_t kDevSfpRetimer = 0x15AC;
constexpr uint16_t kDevCopper = 0x15AD;
constexpr uint16_t kDevCopper1G = 0x15AE;
constexpr uint16_t kDevKrA1G = 0x15C3;
constexpr uint16_t kDevSfpA = 0x15C4;
constexpr uint16_t kDevSgmiiFirst = 0x15C6;
constexpr uint16_t kDevSgmiiSecond = 0x15C7;
constexpr uint16_t kDevCopperA = 0x15C8;
constexpr uint16_t kDevSfpFixedFirst = 0x15CA;
constexpr uint16_t kDevSfpQuad = 0x15CE;
constexpr uint16_t kDevFwPhyFirst = 0x15E4;
constexpr uint16_t kDevFwPhySecond = 0x15E5;

bool IsFwPhy(uint16_t id) { return id == kDevFwPhyFirst || id == kDevFwPhySecond; }

// The MAC core control register: bit 16 slows the MDIO clock.
constexpr uint32_t kMacCoreControl = 0x04240;
constexpr uint32_t kMdioClockSlow = 1u << 16;
// The device control register's link reset (bit 3) and device reset (bit 26).
constexpr uint32_t kCtrlLinkReset = 0x00000008;
constexpr uint32_t kCtrlDeviceReset = 0x04000000;
constexpr uint32_t kRarCount = 128;
// The extended SDP register and the SFP multiplexer's pins.
constexpr uint32_t kEsdp = 0x00020;
constexpr uint32_t kMuxPort1Clear = (1u << 1) | (1u << 17);
constexpr uint32_t kMuxPort1Set = 1u << 9;
constexpr uint32_t kMuxBothClear = (1u << 8) | (1u << 16);
// The PHY resources of the fibre ports: both PHYs and both I2C buses.
constexpr uint32_t kSyncFibre = 0x1806;
constexpr uint32_t kSyncPhy0 = 0x2;
constexpr uint32_t kSyncPhy1 = 0x4;
// The network manageability interface select.
constexpr uint32_t kMngIfSelInternalKr = 1u << 24;
constexpr uint32_t kMngIfSelPhySpeed2_5G = 1u << 20;

// External copper PHY registers (register, MDIO device).
constexpr uint32_t kTxVendorAlarm3 = 0xCC02;
constexpr uint16_t kFirmwareResetDone = 0x3;
constexpr uint32_t kProvisioning10 = 0xC479;
constexpr uint16_t kPowerUpStall = 0x8000;
constexpr uint32_t kAutonegStatus = 0x0001;
constexpr uint16_t kAutonegStatusLink = 0x4;
constexpr uint32_t kPmaAbilities = 0x000B;

// Physical-layer bits.
constexpr uint64_t kLayer10GBaseT = 0x1;
constexpr uint64_t kLayer1000BaseT = 0x2;
constexpr uint64_t kLayer100BaseTx = 0x4;
constexpr uint64_t kLayer10GKx4 = 0x80;
constexpr uint64_t kLayer1000Kx = 0x200;
constexpr uint64_t kLayer10GKr = 0x800;
constexpr uint64_t kLayer10BaseT = 0x8000;
constexpr uint64_t kLayer2500Kx = 0x10000;

uint32_t ResetBitFor(parvox_hw* hw) {
    uint32_t speed = 0;
    bool up = false;
    if (hw->force_full_reset == 0 && hw->mac.ops.check_link != nullptr) {
        (void)hw->mac.ops.check_link(hw, &speed, &up, false);
    }
    return hw->force_full_reset != 0 || !up ? kCtrlLinkReset : kCtrlDeviceReset;
}

}  // namespace

void parvox_set_mdio_speed_tqf(parvox_hw* hw) {
    switch (hw->device_id) {
    case kDevCopper:
    case kDevSgmiiFirst:
    case kDevSgmiiSecond:
    case kDevCopperA:
    case kDevSfpFixedFirst:
    case kDevSfpQuad:
        parvox_write_reg(hw, kMacCoreControl, parvox_read_reg(hw, kMacCoreControl) & ~kMdioClockSlow);
        break;
    case kDevFwPhyFirst:
    case kDevFwPhySecond:
        parvox_write_reg(hw, kMacCoreControl, parvox_read_reg(hw, kMacCoreControl) | kMdioClockSlow);
        break;
    default: break;
    }
}

// A PHY whose firmware has just reset stalls at power-up until it is let go.
int parvox_init_ext_t_tqf(parvox_hw* hw) {
    uint16_t alarm = 0;
    int status = parvox_read_phy_reg(hw, kTxVendorAlarm3, PARVOX_MDIO_PMA_PMD, &alarm);
    if (status != PARVOX_SUCCESS || (alarm & kFirmwareResetDone) == 0) {
        return status;
    }
    uint16_t provisioning = 0;
    status = parvox_read_phy_reg(hw, kProvisioning10, PARVOX_MDIO_VENDOR, &provisioning);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    return parvox_write_phy_reg(hw, kProvisioning10, PARVOX_MDIO_VENDOR, (uint16_t)(provisioning & ~kPowerUpStall));
}

void parvox_setup_mux_ctl_tqf(parvox_hw* hw) {
    uint32_t esdp = parvox_read_reg(hw, kEsdp);
    if (hw->bus.lan_id != 0) {
        esdp = (esdp & ~kMuxPort1Clear) | kMuxPort1Set;
    }
    esdp &= ~kMuxBothClear;
    parvox_write_reg(hw, kEsdp, esdp);
    parvox_write_flush(hw);
}

int parvox_reset_hw_Tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    int status = hw->mac.ops.stop_adapter(hw);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to stop adapter, STATUS = %d\n", __func__, status);
        return status;
    }
    parvox_clear_tx_pending(hw);
    parvox_set_mdio_speed_tqf(hw);
    if (hw->phy.ops.init != nullptr) {
        status = hw->phy.ops.init(hw);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to initialize PHY ops, STATUS = %d\n", __func__, status);
        }
    }
    if (hw->phy.type == PARVOX_PHY_EXT_COPPER_TQF) {
        status = parvox_init_ext_t_tqf(hw);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to start the external PHY, STATUS = %d\n", __func__, status);
            return status;
        }
    }
    if (hw->phy.sfp_setup_needed) {
        status = hw->mac.ops.setup_sfp != nullptr ? hw->mac.ops.setup_sfp(hw) : PARVOX_SUCCESS;
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Failed to setup SFP, STATUS = %d\n", __func__, status);
        }
        hw->phy.sfp_setup_needed = 0;
    }
    if (!hw->phy.reset_disable && hw->phy.ops.reset != nullptr) {
        status = hw->phy.ops.reset(hw);
        if (status == PARVOX_ERR_OVERTEMP) {
            return status;
        }
    }
    // A link reset while the link is down (or when a full reset is asked for), a device reset
    // while it is up.
    status = parvox_mac_reset_cycle_with(hw, ResetBitFor);
    if (status == PARVOX_ERR_SWFW_SYNC) {
        return status;
    }
    hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
    hw->mac.rar_count = kRarCount;
    hw->mac.ops.init_rx_addrs(hw);
    parvox_set_mdio_speed_tqf(hw);
    if (hw->device_id == kDevSfpRetimer) {
        parvox_setup_mux_ctl_tqf(hw);
    }
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Reset HW failed, STATUS = %d\n", __func__, status);
    }
    return status;
}

void parvox_init_mac_link_ops_Tqf(parvox_hw* hw) {
    parvox_mac_operations* mac = &hw->mac.ops;
    switch (parvox_get_media_type(hw)) {
    case PARVOX_MEDIA_COPPER:
        if (hw->device_id == kDevCopper1G) {
            break;
        }
        if (hw->mac.type != PARVOX_MAC_TQF_A) {
            mac->setup_link = parvox_setup_mac_link_t_Tqf;
            mac->check_link = parvox_check_link_t_Tqf;
        } else if (IsFwPhy(hw->device_id)) {
            mac->setup_link = parvox_setup_sgmii_fw_tqf;
            mac->check_link = parvox_check_mac_link_generic;
        } else {
            mac->setup_link = parvox_setup_mac_link_t_Tqf;
        }
        break;
    case PARVOX_MEDIA_BACKPLANE:
        if (hw->device_id == kDevSgmiiFirst || hw->device_id == kDevSgmiiSecond) {
            mac->setup_link = parvox_setup_sgmii_tqf;
        }
        break;
    case PARVOX_MEDIA_FIBER:
        mac->disable_tx_laser = nullptr;
        mac->enable_tx_laser = nullptr;
        mac->flap_tx_laser = nullptr;
        mac->setup_link = parvox_setup_mac_link_multispeed_fiber;
        mac->set_rate_select_speed = parvox_set_soft_rate_select_speed;
        mac->setup_mac_link = hw->device_id == kDevSfpA || hw->device_id == kDevSfpQuad ? parvox_setup_mac_link_sfp_tqg
                                                                                        : parvox_setup_mac_link_sfp_tqf;
        break;
    default: break;
    }
}

int parvox_init_phy_ops_Tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_phy_operations* phy = &hw->phy.ops;
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    (void)parvox_read_mng_if_sel_tqf(hw);
    if (parvox_get_media_type(hw) == PARVOX_MEDIA_FIBER) {
        hw->phy.phy_sync_mask = kSyncFibre;
        parvox_setup_mux_ctl_tqf(hw);
        phy->identify_module = parvox_identify_sfp_module_Tqf;
    }
    const uint16_t id = hw->device_id;
    const uint32_t portPhy = hw->bus.lan_id != 0 ? kSyncPhy1 : kSyncPhy0;
    if (id == kDevCopper1G || IsFwPhy(id)) {
        phy->read_reg_mdi = parvox_read_phy_reg_mdi_22;
        phy->write_reg_mdi = parvox_write_phy_reg_mdi_22;
    }
    if (id == kDevSfpRetimer) {
        hw->phy.phy_sync_mask = kSyncFibre;
    }
    if (id == kDevCopperA || id == kDevSfpQuad || IsFwPhy(id)) {
        phy->read_reg = parvox_read_phy_reg_tqg;
        phy->write_reg = parvox_write_phy_reg_tqg;
        hw->phy.phy_sync_mask |= portPhy;
    }
    if (IsFwPhy(id)) {
        phy->check_overtemp = parvox_check_overtemp_fw;
    }
    const int status = phy->identify != nullptr ? phy->identify(hw) : PARVOX_SUCCESS;
    parvox_init_mac_link_ops_Tqf(hw);
    if (hw->phy.sfp_type != PARVOX_SFP_TYPE_UNKNOWN) {
        phy->reset = nullptr;
    }
    switch (hw->phy.type) {
    case PARVOX_PHY_INTERNAL_KR:
        phy->setup_link = parvox_setup_kr_tqf;
        phy->read_reg = parvox_read_phy_reg_not_implemented_tqf;
        phy->write_reg = parvox_write_phy_reg_not_implemented_tqf;
        break;
    case PARVOX_PHY_INTERNAL_KX4:
        phy->setup_link = parvox_setup_kx4_tqf;
        phy->read_reg = parvox_read_phy_reg_not_implemented_tqf;
        phy->write_reg = parvox_write_phy_reg_not_implemented_tqf;
        break;
    case PARVOX_PHY_INTERNAL_XFI:
        phy->setup_link = nullptr;
        phy->read_reg = parvox_read_phy_reg_not_implemented_tqf;
        phy->write_reg = parvox_write_phy_reg_not_implemented_tqf;
        break;
    case PARVOX_PHY_EXT_COPPER_TQF:
        phy->setup_internal_link = parvox_setup_internal_phy_t_tqf;
        if (hw->mac.type == PARVOX_MAC_TQF_X && parvox_tqf_x_silicon_revision(hw) == 0) {
            phy->apply_phy_cfg_flag = parvox_enter_lplu_t_tqf;
        }
        phy->handle_link_alarm = parvox_handle_alarm_ext_t_tqf;
        phy->reset = parvox_reset_phy_t_tqf;
        break;
    case PARVOX_PHY_EXT_1G_COPPER:
        phy->setup_link = nullptr;
        phy->reset = nullptr;
        break;
    case PARVOX_PHY_SGMII: phy->setup_link = nullptr; break;
    case PARVOX_PHY_FW:
        phy->setup_link = parvox_setup_fw_link;
        phy->reset = parvox_reset_phy_fw;
        break;
    default: break;
    }
    return status;
}

int parvox_setup_sfp_modules_Tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    bool linear = false;
    const int status = parvox_supported_sfp_modules_Tqf(hw, &linear);
    if (status == PARVOX_SUCCESS) {
        parvox_init_mac_link_ops_Tqf(hw);
        hw->phy.ops.reset = nullptr;
    }
    return status;
}

uint64_t parvox_get_supported_physical_layer_Tqf(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    (void)parvox_identify_phy(hw);
    uint64_t layer = 0;
    const bool tqfA = hw->mac.type == PARVOX_MAC_TQF_A;
    switch (hw->phy.type) {
    case PARVOX_PHY_INTERNAL_KR:
        if (tqfA && (hw->phy.mng_if_select & kMngIfSelPhySpeed2_5G) != 0) {
            layer = kLayer2500Kx;
        } else if (tqfA && hw->device_id == kDevKrA1G) {
            layer = kLayer1000Kx;
        } else {
            layer = kLayer10GKr | kLayer1000Kx;
        }
        break;
    case PARVOX_PHY_INTERNAL_XFI: layer = kLayer10GKr | kLayer1000Kx; break;
    case PARVOX_PHY_INTERNAL_KX4: layer = kLayer10GKx4 | kLayer1000Kx; break;
    case PARVOX_PHY_EXT_COPPER_TQF: {
        uint16_t abilities = 0;
        (void)parvox_read_phy_reg(hw, kPmaAbilities, PARVOX_MDIO_PMA_PMD, &abilities);
        layer |= (abilities & 0x4) != 0 ? kLayer10GBaseT : 0;
        layer |= (abilities & 0x20) != 0 ? kLayer1000BaseT : 0;
        break;
    }
    case PARVOX_PHY_EXT_1G_COPPER: layer = kLayer1000BaseT; break;
    case PARVOX_PHY_SGMII: layer = kLayer1000Kx; break;
    case PARVOX_PHY_FW:
        layer |= (hw->phy.speeds_supported & PARVOX_LINK_SPEED_1GB_FULL) != 0 ? kLayer1000BaseT : 0;
        layer |= (hw->phy.speeds_supported & PARVOX_LINK_SPEED_100_FULL) != 0 ? kLayer100BaseTx : 0;
        layer |= (hw->phy.speeds_supported & PARVOX_LINK_SPEED_10_FULL) != 0 ? kLayer10BaseT : 0;
        break;
    default: break;
    }
    if (parvox_get_media_type(hw) == PARVOX_MEDIA_FIBER) {
        layer = parvox_get_supported_phy_sfp_layer_generic(hw);
    }
    return layer;
}

int parvox_check_link_t_Tqf(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait) {
    if (parvox_get_media_type(hw) != PARVOX_MEDIA_COPPER) {
        return PARVOX_ERR_CONFIG;
    }
    int status = parvox_check_mac_link_generic(hw, speed, link_up, wait);
    if (status != PARVOX_SUCCESS || !*link_up) {
        return status;
    }
    uint16_t value = 0;
    status = parvox_read_phy_reg(hw, kAutonegStatus, PARVOX_MDIO_AUTO_NEG, &value);
    if (status == PARVOX_SUCCESS) {
        // The link bit latches low: the second read tells the link as it is.
        status = parvox_read_phy_reg(hw, kAutonegStatus, PARVOX_MDIO_AUTO_NEG, &value);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if ((value & kAutonegStatusLink) == 0) {
        *link_up = false;
    }
    return PARVOX_SUCCESS;
}

int parvox_setup_mac_link_t_Tqf(parvox_hw* hw, uint32_t speed, bool wait) {
    const uint32_t forced =
        (speed & PARVOX_LINK_SPEED_10GB_FULL) != 0 ? PARVOX_LINK_SPEED_10GB_FULL : PARVOX_LINK_SPEED_1GB_FULL;
    if (hw->mac.type == PARVOX_MAC_TQF_X && (hw->phy.mng_if_select & kMngIfSelInternalKr) == 0) {
        const int status = parvox_setup_ixfi_tqf(hw, forced);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return parvox_setup_phy_link_speed(hw, speed, wait);
}
