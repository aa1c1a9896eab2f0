// The initialisers of the embedded generations TQF_x and TQF_a and the operations only they
// have beside the Tqe's: media type and bus by device, the PHY identification of the internal
// PHYs, the link capabilities, the KR ports' pause advertisement, the network manageability
// interface select, the QRHB sideband that reaches the internal KR/KX PHY, and the TQF_x
// SW/FW sync with its I2C multiplexer.
#include "parvox_api.h"
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_link.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_tqf_link.h"

namespace {

// Device ids named by these operations.
constexpr uint16_t kDevKrFirst = 0x15A7;
constexpr uint16_t kDevKx4 = 0x15AA;
constexpr uint16_t kDevKr = 0x15AB;
constexpr uint16_t kDevSfpRetimer = 0x15AC;
constexpr uint16_t kDevCopper = 0x15AD;
constexpr uint16_t kDevCopper1G = 0x15AE;
constexpr uint16_t kDevXfi = 0x15B0;
constexpr uint16_t kDevKrA = 0x15C2;
constexpr uint16_t kDevKrA1G = 0x15C3;
constexpr uint16_t kDevSfpA = 0x15C4;
constexpr uint16_t kDevSgmiiFirst = 0x15C6;
constexpr uint16_t kDevSgmiiSecond = 0x15C7;
constexpr uint16_t kDevCopperA = 0x15C8;
constexpr uint16_t kDevSfpFixedFirst = 0x15CA;
constexpr uint16_t kDevSfpFixedSecond = 0x15CC;
constexpr uint16_t kDevSfpQuad = 0x15CE;
constexpr uint16_t kDevFwPhyFirst = 0x15E4;
constexpr uint16_t kDevFwPhySecond = 0x15E5;
constexpr uint16_t kDevSpecialFirst = 0xF0C7;
constexpr uint16_t kDevSpecialSecond = 0xF0C9;

constexpr uint32_t kBusTypeInternal = 4;
// EEE of the firmware-driven ports: 1 Gb/s and 100 Mb/s.
constexpr uint32_t kFwPhyEeeSpeeds = PARVOX_LINK_SPEED_1GB_FULL | PARVOX_LINK_SPEED_100_FULL;
constexpr uint32_t kSfp1gFirst = 11;
constexpr uint32_t kSfp1gLast = 14;

// The network manageability interface select and its bits.
constexpr uint32_t kNwMngIfSel = 0x11178;
constexpr uint32_t kMngIfSelMdioActive = 0x2;
constexpr uint32_t kMngIfSelPhyAddressShift = 3;
constexpr uint32_t kMngIfSelPhyAddressMask = 0x1F;
constexpr uint32_t kMngIfSelPhySpeed2_5G = 1u << 20;

// The QRHB sideband: control (address, target, status, busy) and data.
constexpr uint32_t kQrhbControl = 0x11144;
constexpr uint32_t kQrhbData = 0x11148;
constexpr uint32_t kQrhbAddressMask = 0x0FFFFFFF;
constexpr uint32_t kQrhbTargetShift = 28;
constexpr uint32_t kQrhbStatusMask = 0x3u << 18;
constexpr uint32_t kQrhbErrorShift = 20;
constexpr uint32_t kQrhbErrorMask = 0xFF;
constexpr uint32_t kQrhbBusy = 0x80000000;
constexpr uint32_t kQrhbPolls = 100;
constexpr uint32_t kQrhbPollUs = 10;
constexpr uint32_t kSwfwBothPhys = 0x6;

// The extended SDP register: bit 1 switches the I2C multiplexer to port 1.
constexpr uint32_t kEsdp = 0x00020;
constexpr uint32_t kEsdpI2cPort1 = 0x2;

constexpr uint32_t kSpeed10And1G = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;

bool IsBackplaneKr(uint16_t id) { return id == kDevKrFirst || id == kDevKr || id == kDevKrA || id == kDevKrA1G; }
bool IsFwPhy(uint16_t id) { return id == kDevFwPhyFirst || id == kDevFwPhySecond; }

int IdentifyModule(parvox_hw* hw) {
    return hw->phy.ops.identify_module != nullptr ? hw->phy.ops.identify_module(hw) : PARVOX_NOT_IMPLEMENTED;
}

void SetMux(parvox_hw* hw, bool on) {
    uint32_t esdp = parvox_read_reg(hw, kEsdp);
    esdp = on ? esdp | kEsdpI2cPort1 : esdp & ~kEsdpI2cPort1;
    parvox_write_reg(hw, kEsdp, esdp);
    parvox_write_flush(hw);
}

}  // namespace

uint32_t parvox_get_media_type_Tqf(parvox_hw* hw) {
    const uint16_t id = hw->device_id;
    if (IsBackplaneKr(id) || id == kDevKx4 || id == kDevXfi) {
        return PARVOX_MEDIA_BACKPLANE;
    }
    if (id == kDevSgmiiFirst || id == kDevSgmiiSecond) {
        hw->phy.type = PARVOX_PHY_SGMII;
        return PARVOX_MEDIA_BACKPLANE;
    }
    if (id == kDevSfpRetimer || id == kDevSfpA || id == kDevSfpQuad || id == kDevSfpFixedFirst ||
        id == kDevSfpFixedSecond) {
        return PARVOX_MEDIA_FIBER;
    }
    if (id == kDevCopper || id == kDevCopper1G || id == kDevCopperA || IsFwPhy(id)) {
        return PARVOX_MEDIA_COPPER;
    }
    return PARVOX_MEDIA_UNKNOWN;
}

int parvox_get_bus_info_Tqf(parvox_hw* hw) {
    hw->bus.speed = 0;
    hw->bus.width = 0;
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    return PARVOX_SUCCESS;
}

int parvox_read_mng_if_sel_tqf(parvox_hw* hw) {
    hw->phy.mng_if_select = parvox_read_reg(hw, kNwMngIfSel);
    if (hw->mac.type == PARVOX_MAC_TQF_A && (hw->phy.mng_if_select & kMngIfSelMdioActive) != 0) {
        hw->phy.addr = (hw->phy.mng_if_select >> kMngIfSelPhyAddressShift) & kMngIfSelPhyAddressMask;
    }
    uint32_t expected = 0;
    switch (hw->device_id) {
    case kDevKrA:
    case kDevKrA1G: expected = 0x00000500; break;
    case kDevSfpA: expected = 0x20000001; break;
    case kDevSfpQuad: expected = 0x290020FB; break;
    default: break;
    }
    if (expected != 0 && hw->phy.mng_if_select != expected) {
        parvox_debug("%s: Invalid NW_MNG_IF_SEL: 0x%08X for device: 0x%04X\n", __func__, hw->phy.mng_if_select,
                     hw->device_id);
    } else {
        parvox_debug("%s: NW_MNG_IF_SEL value: 0x%08X for device: 0x%04X\n", __func__, hw->phy.mng_if_select,
                     hw->device_id);
    }
    return PARVOX_SUCCESS;
}

// The internal PHYs by device; external and module PHYs are not identified here.
int parvox_identify_phy_Tqf(parvox_hw* hw) {
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    (void)parvox_read_mng_if_sel_tqf(hw);
    const uint16_t id = hw->device_id;
    if (IsBackplaneKr(id)) {
        hw->phy.type = PARVOX_PHY_INTERNAL_KR;
    } else if (id == kDevKx4) {
        hw->phy.type = PARVOX_PHY_INTERNAL_KX4;
    } else if (id == kDevXfi) {
        hw->phy.type = PARVOX_PHY_INTERNAL_XFI;
    } else if (id == kDevCopper1G) {
        hw->phy.type = PARVOX_PHY_EXT_1G_COPPER;
    } else if (id == kDevCopper || id == kDevCopperA) {
        return parvox_identify_phy_generic(hw);
    } else if (id == kDevSfpRetimer) {
        parvox_setup_mux_ctl_tqf(hw);
        parvox_check_cs4227(hw);
        return IdentifyModule(hw);
    } else if (id == kDevSfpA) {
        return IdentifyModule(hw);
    } else if (id == kDevSfpQuad) {
        const int status = IdentifyModule(hw);
        if (status != PARVOX_SUCCESS) {
            hw->phy.type = PARVOX_PHY_SFP_IDENTIFY_FAILED;
        }
        return status;
    }
    return PARVOX_SUCCESS;
}

int parvox_get_link_capabilities_Tqf(parvox_hw* hw, uint32_t* speed, bool* autoneg) {
    if (hw->mac.special_device) {
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        return PARVOX_SUCCESS;
    }
    if (hw->phy.type == PARVOX_PHY_FW) {
        *speed = hw->phy.speeds_supported;
        *autoneg = true;
        return PARVOX_SUCCESS;
    }
    if (parvox_get_media_type_Tqf(hw) == PARVOX_MEDIA_FIBER) {
        *autoneg = false;
        if (hw->phy.sfp_type >= kSfp1gFirst && hw->phy.sfp_type <= kSfp1gLast) {
            *speed = PARVOX_LINK_SPEED_1GB_FULL;
        } else if (!hw->phy.multispeed_fiber) {
            *speed = PARVOX_LINK_SPEED_10GB_FULL;
        } else {
            *speed = kSpeed10And1G;
        }
        return PARVOX_SUCCESS;
    }
    *autoneg = true;
    switch (hw->phy.type) {
    case PARVOX_PHY_INTERNAL_KR:
        if (hw->mac.type == PARVOX_MAC_TQF_A && (hw->phy.mng_if_select & kMngIfSelPhySpeed2_5G) != 0) {
            *speed = PARVOX_LINK_SPEED_2_5GB_FULL;
        } else if (hw->mac.type == PARVOX_MAC_TQF_A && hw->device_id == kDevKrA1G) {
            *speed = PARVOX_LINK_SPEED_1GB_FULL;
        } else {
            *speed = kSpeed10And1G;
        }
        break;
    case PARVOX_PHY_INTERNAL_KX4: *speed = kSpeed10And1G | PARVOX_LINK_SPEED_2_5GB_FULL; break;
    case PARVOX_PHY_INTERNAL_XFI:
        *speed = kSpeed10And1G;
        *autoneg = false;
        break;
    case PARVOX_PHY_EXT_1G_COPPER:
    case PARVOX_PHY_SGMII: *speed = PARVOX_LINK_SPEED_1GB_FULL; break;
    default: *speed = kSpeed10And1G; break;
    }
    return PARVOX_SUCCESS;
}

// ---- Flow control ---------------------------------------------------------------------------------------
namespace {
// Autonegotiation control 1 of the internal KR PHY (sideband target 0), by port.
constexpr uint32_t kKrAnControl1Port0 = 0x422C;
constexpr uint32_t kKrAnControl1Port1 = 0x822C;
constexpr uint32_t kKrPauseSymmetric = 1u << 28;
constexpr uint32_t kKrPauseAsymmetric = 1u << 29;
constexpr uint32_t kSidebandKrPhy = 0;
}  // namespace

int parvox_setup_fc_Tqf(parvox_hw* hw) {
    if (hw->fc.strict_pause_rules != 0 && hw->fc.requested_mode == PARVOX_FC_RX_PAUSE) {
        parvox_debug("%s: parvox_fc_rx_pause not valid in strict IEEE mode\n\n", __func__);
        return PARVOX_ERR_INVALID_LINK_SETTINGS;
    }
    if (hw->fc.requested_mode == PARVOX_FC_DEFAULT) {
        hw->fc.requested_mode = PARVOX_FC_FULL;
    }
    const uint32_t mode = hw->fc.requested_mode;
    if (mode > PARVOX_FC_FULL) {
        parvox_debug("%s: Flow control param set incorrectly\n\n", __func__);
        return PARVOX_ERR_CONFIG;
    }
    const bool symmetric = mode == PARVOX_FC_RX_PAUSE || mode == PARVOX_FC_FULL;
    const bool asymmetric = mode != PARVOX_FC_NONE;
    if (hw->device_id == kDevXfi) {
        hw->fc.fc_autoneg_off = 1;
        return PARVOX_SUCCESS;
    }
    if (hw->device_id != kDevKr && hw->device_id != kDevKrA && hw->device_id != kDevKrA1G) {
        return PARVOX_SUCCESS;
    }
    const uint32_t reg = hw->bus.lan_id != 0 ? kKrAnControl1Port1 : kKrAnControl1Port0;
    uint32_t value = 0;
    int status = parvox_read_qrhb_sb_reg(hw, reg, kSidebandKrPhy, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    value &= ~(kKrPauseSymmetric | kKrPauseAsymmetric);
    value |= (symmetric ? kKrPauseSymmetric : 0) | (asymmetric ? kKrPauseAsymmetric : 0);
    status = parvox_write_qrhb_sb_reg(hw, reg, kSidebandKrPhy, value);
    hw->fc.fc_autoneg_off = 1;
    return status;
}

// ---- QRHB sideband ------------------------------------------------------------------------------------
int parvox_qrhb_wait(parvox_hw* hw, uint32_t* control) {
    uint32_t value = 0;
    for (uint32_t poll = 0; poll < kQrhbPolls; poll++) {
        value = parvox_read_reg(hw, kQrhbControl);
        if ((value & kQrhbBusy) == 0) {
            if (control != nullptr) {
                *control = value;
            }
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(kQrhbPollUs);
    }
    if (control != nullptr) {
        *control = value;
    }
    parvox_debug("%s: Wait timed out\n\n", __func__);
    return PARVOX_ERR_PHY;
}

namespace {

// One sideband access under both PHYs' SW/FW bits; `value` goes out on a write and comes back
// on a read.
int QrhbAccess(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t* value, bool write) {
    const int sync = hw->mac.ops.acquire_swfw_sync(hw, kSwfwBothPhys);
    if (sync != PARVOX_SUCCESS) {
        return sync;
    }
    int status = parvox_qrhb_wait(hw, nullptr);
    if (status == PARVOX_SUCCESS) {
        parvox_write_reg(hw, kQrhbControl, (reg & kQrhbAddressMask) | target << kQrhbTargetShift);
        if (write) {
            parvox_write_reg(hw, kQrhbData, *value);
        }
        uint32_t control = 0;
        status = parvox_qrhb_wait(hw, &control);
        if (status == PARVOX_SUCCESS && (control & kQrhbStatusMask) != 0) {
            parvox_debug(write ? "%s: Failed to write, error %x\n\n" : "%s: Failed to read, error %x\n\n", __func__,
                         (control >> kQrhbErrorShift) & kQrhbErrorMask);
            status = PARVOX_ERR_PHY;
        }
        if (status == PARVOX_SUCCESS && !write) {
            *value = parvox_read_reg(hw, kQrhbData);
        }
    }
    hw->mac.ops.release_swfw_sync(hw, kSwfwBothPhys);
    return status;
}

}  // namespace

int parvox_read_qrhb_sb_reg_tqe(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t* value) {
    return QrhbAccess(hw, reg, target, value, false);
}

int parvox_write_qrhb_sb_reg_tqe(parvox_hw* hw, uint32_t reg, uint32_t target, uint32_t value) {
    return QrhbAccess(hw, reg, target, &value, true);
}

// ---- TQF_x SW/FW sync -------------------------------------------------------------------------------
void parvox_set_mux_tqf(parvox_hw* hw, bool on) {
    if (hw->bus.lan_id != 0) {
        SetMux(hw, on);
    }
}

int parvox_acquire_swfw_sync_Tqf(parvox_hw* hw, uint32_t mask) {
    const int status = parvox_acquire_swfw_sync_Tqd(hw, mask);
    if (status == PARVOX_SUCCESS && (mask & PARVOX_SWFW_I2C_MASK) != 0) {
        parvox_set_mux_tqf(hw, true);
    }
    return status;
}

void parvox_release_swfw_sync_Tqf(parvox_hw* hw, uint32_t mask) {
    if ((mask & PARVOX_SWFW_I2C_MASK) != 0) {
        parvox_set_mux_tqf(hw, false);
    }
    parvox_release_swfw_sync_Tqd(hw, mask);
}

// ---- The initialisers ---------------------------------------------------------------------------------
int parvox_init_ops_TQF(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_init_ops_Tqe(hw);
    hw->mac.thermal_sensor_enabled = 0;
    parvox_mac_operations* mac = &hw->mac.ops;
    mac->get_thermal_sensor_data = nullptr;
    mac->init_thermal_sensor_thresh = nullptr;
    mac->bypass_rw = nullptr;
    mac->bypass_check_read = nullptr;
    mac->bypass_set = nullptr;
    mac->bypass_rd_eep = nullptr;
    mac->get_san_mac_addr = nullptr;
    mac->set_san_mac_addr = nullptr;
    mac->get_wwn_prefix = nullptr;
    mac->get_fcoe_boot_status = nullptr;
    mac->disable_sec_rx_path = nullptr;
    mac->enable_sec_rx_path = nullptr;
    mac->read_autoc = nullptr;
    mac->write_autoc = nullptr;

    hw->bus.type = kBusTypeInternal;
    mac->get_bus_info = parvox_get_bus_info_Tqf;
    mac->get_media_type = parvox_get_media_type_Tqf;
    mac->get_link_capabilities = parvox_get_link_capabilities_Tqf;
    mac->reset_hw = parvox_reset_hw_Tqf;
    mac->setup_sfp = parvox_setup_sfp_modules_Tqf;
    mac->get_supported_physical_layer = parvox_get_supported_physical_layer_Tqf;
    hw->phy.ops.init = parvox_init_phy_ops_Tqf;

    const bool copper = parvox_get_media_type_Tqf(hw) == PARVOX_MEDIA_COPPER;
    mac->setup_fc = copper ? parvox_setup_fc_generic : parvox_setup_fc_Tqf;
    if (hw->device_id == kDevCopper1G) {
        mac->setup_fc = nullptr;
        hw->phy.ops.set_phy_power = nullptr;
        hw->phy.ops.identify = parvox_identify_phy_Tqf;
    } else if (IsFwPhy(hw->device_id)) {
        mac->setup_fc = nullptr;
        hw->phy.ops.set_phy_power = nullptr;
        hw->phy.ops.get_firmware_version = nullptr;
        hw->phy.ops.identify = parvox_identify_phy_fw;
    } else {
        hw->phy.ops.identify = parvox_identify_phy_Tqf;
    }
    if (!copper) {
        hw->phy.ops.set_phy_power = nullptr;
    }
    if (hw->device_id == kDevSpecialFirst || hw->device_id == kDevSpecialSecond) {
        hw->mac.special_device = 1;
    }
    // The shadow RAM over the host interface, with the EEPROM size read through the map.
    parvox_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->init_params = parvox_init_eeprom_params_Tqd;
    eeprom->read = parvox_read_ee_hostif_Tqe;
    eeprom->read_buffer = parvox_read_ee_hostif_buffer_Tqe;
    eeprom->write = parvox_write_ee_hostif_Tqe;
    eeprom->write_buffer = parvox_write_ee_hostif_buffer_Tqe;
    eeprom->validate_checksum = parvox_validate_eeprom_checksum_Tqe;
    eeprom->update_checksum = parvox_update_eeprom_checksum_Tqe;
    eeprom->calc_checksum = parvox_calc_eeprom_checksum_Tqe;
    return status;
}

int parvox_init_ops_TQF_x(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_init_ops_TQF(hw);
    hw->link.addr = PARVOX_RETIMER_I2C_ADDRESS;
    parvox_mac_operations* mac = &hw->mac.ops;
    mac->read_qrhb_sb_reg = parvox_read_qrhb_sb_reg_tqe;
    mac->write_qrhb_sb_reg = parvox_write_qrhb_sb_reg_tqe;
    mac->acquire_swfw_sync = parvox_acquire_swfw_sync_Tqf;
    mac->release_swfw_sync = parvox_release_swfw_sync_Tqf;
    // The retimer's 16-bit registers through the combined I2C transfers.
    hw->link.ops.read_link = parvox_read_link_tqf;
    hw->link.ops.read_link_unlocked = parvox_read_link_unlocked_tqf;
    hw->link.ops.write_link = parvox_write_link_tqf;
    hw->link.ops.write_link_unlocked = parvox_write_link_unlocked_tqf;
    if (hw->device_id == kDevCopper1G) {
        mac->setup_fc = nullptr;
        mac->setup_eee = nullptr;
        mac->init_led_link_activity = nullptr;
    }
    return status;
}

int parvox_init_ops_TQF_a(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const int status = parvox_init_ops_TQF(hw);
    parvox_mac_operations* mac = &hw->mac.ops;
    mac->read_qrhb_sb_reg = parvox_read_qrhb_sb_reg_tqe;
    mac->write_qrhb_sb_reg = parvox_write_qrhb_sb_reg_tqe;
    mac->acquire_swfw_sync = parvox_acquire_swfw_sync_Tqg;
    mac->release_swfw_sync = parvox_release_swfw_sync_Tqg;
    // The combined I2C transfers reach an external serial PHY on the bus as on TQF_x.
    hw->link.ops.read_link = parvox_read_link_tqf;
    hw->link.ops.read_link_unlocked = parvox_read_link_unlocked_tqf;
    hw->link.ops.write_link = parvox_write_link_tqf;
    hw->link.ops.write_link_unlocked = parvox_write_link_unlocked_tqf;
    const uint32_t media = parvox_get_media_type_Tqf(hw);
    if (media == PARVOX_MEDIA_FIBER) {
        mac->setup_fc = nullptr;
        mac->fc_autoneg = parvox_fc_autoneg_fiber_tqf_a;
    } else if (media == PARVOX_MEDIA_BACKPLANE) {
        mac->fc_autoneg = parvox_fc_autoneg_backplane_tqf_a;
        mac->setup_fc = parvox_setup_fc_backplane_tqf_a;
    }
    if (IsFwPhy(hw->device_id)) {
        mac->fc_autoneg = parvox_fc_autoneg_sgmii_tqf_a;
        mac->setup_fc = parvox_fc_autoneg_fw;
        mac->setup_eee = parvox_setup_eee_fw;
        hw->phy.eee_speeds_supported = kFwPhyEeeSpeeds;
        hw->phy.eee_speeds_advertised = kFwPhyEeeSpeeds;
    }
    return status;
}
