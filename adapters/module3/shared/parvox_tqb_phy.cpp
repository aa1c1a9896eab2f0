// The tqb generation's optical side: the transmit laser and rate select on the extended
// pins, the choice of link operations for multispeed fibre and backplanes, the PHY
// identification and initialisation, the physical-layer flags, and the two operations kept
// without a caller (the firmware-version check and the link stop on D3).
#include "parvox_api.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"
#include "parvox_sfp.h"
#include "parvox_tqb.h"

namespace {

constexpr uint32_t SDP_LASER_DISABLE = 0x8;       // bit 3
constexpr uint32_t SDP_RATE_SELECT = 0x20;        // bit 5
constexpr uint32_t SDP_RATE_SELECT_DIR = 0x2000;  // bit 13
constexpr uint16_t WORD_FW_MODULE = 0x0F;
constexpr uint16_t FW_MODULE_PATCH_POINTER = 4;
constexpr uint16_t FW_PATCH_VERSION = 7;
constexpr uint16_t FW_PATCH_VERSION_MIN = 6;
constexpr uint16_t WORD_CONTROL_1 = 0x01;
constexpr uint16_t CONTROL_1_LINK_OFF_IN_D3 = 0x2;
constexpr uint16_t DEV_ID_QSFP = 0x1558;
constexpr uint32_t SDP_QSFP_SET = 0x100;      // bit 8
constexpr uint32_t SDP_QSFP_CLEAR = 0x30201;  // bits 0, 9, 16, 17
constexpr uint32_t PHY_ABILITIES = 0x000B;

bool _parvox_valid(uint16_t word) { return word != 0 && word != 0xFFFF; }

}  // namespace

void parvox_disable_tx_laser_multispeed_fiber_tqb(parvox_hw* hw) {
    if (parvox_check_reset_blocked(hw)) {
        return;
    }
    parvox_write_reg(hw, PARVOX_SDP_CONTROL, parvox_read_reg(hw, PARVOX_SDP_CONTROL) | SDP_LASER_DISABLE);
    parvox_write_flush(hw);
    parvox_delay_us(100);
}

void parvox_enable_tx_laser_multispeed_fiber_tqb(parvox_hw* hw) {
    parvox_write_reg(hw, PARVOX_SDP_CONTROL, parvox_read_reg(hw, PARVOX_SDP_CONTROL) & ~SDP_LASER_DISABLE);
    parvox_write_flush(hw);
    parvox_delay_ms(100);
}

void parvox_flap_tx_laser_multispeed_fiber(parvox_hw* hw) {
    if (parvox_check_reset_blocked(hw) || !hw->mac.laser_flap_pending) {
        return;
    }
    parvox_disable_tx_laser_multispeed_fiber_tqb(hw);
    parvox_enable_tx_laser_multispeed_fiber_tqb(hw);
    hw->mac.laser_flap_pending = 0;
}

void parvox_set_hard_rate_select_speed(parvox_hw* hw, uint32_t speed) {
    uint32_t sdp = parvox_read_reg(hw, PARVOX_SDP_CONTROL);
    if (speed == PARVOX_LINK_SPEED_10GB_FULL) {
        sdp |= SDP_RATE_SELECT | SDP_RATE_SELECT_DIR;
    } else if (speed == PARVOX_LINK_SPEED_1GB_FULL) {
        sdp = (sdp & ~SDP_RATE_SELECT) | SDP_RATE_SELECT_DIR;
    } else {
        parvox_debug("%s: Invalid fixed module speed\n", __func__);
        return;
    }
    parvox_write_reg(hw, PARVOX_SDP_CONTROL, sdp);
    parvox_write_flush(hw);
}

void parvox_init_mac_link_ops_tqb(parvox_hw* hw) {
    parvox_mac_operations* mac = &hw->mac.ops;
    const uint32_t media = parvox_get_media_type(hw);
    if (media == PARVOX_MEDIA_FIBER && !parvox_mng_enabled(hw)) {
        mac->disable_tx_laser = parvox_disable_tx_laser_multispeed_fiber_tqb;
        mac->enable_tx_laser = parvox_enable_tx_laser_multispeed_fiber_tqb;
        mac->flap_tx_laser = parvox_flap_tx_laser_multispeed_fiber;
    } else {
        mac->disable_tx_laser = nullptr;
        mac->enable_tx_laser = nullptr;
        mac->flap_tx_laser = nullptr;
    }
    if (hw->phy.multispeed_fiber) {
        mac->setup_link = parvox_setup_mac_link_multispeed_fiber;
        mac->setup_mac_link = parvox_setup_mac_link_tqb;
        mac->set_rate_select_speed =
            media == PARVOX_MEDIA_FIBER_FIXED ? parvox_set_soft_rate_select_speed : parvox_set_hard_rate_select_speed;
    } else if (media == PARVOX_MEDIA_BACKPLANE && hw->phy.smart_speed <= PARVOX_SMART_SPEED_ON &&
               !parvox_verify_lesm_fw_enabled_tqb(hw)) {
        mac->setup_link = parvox_setup_mac_link_smartspeed;
    } else {
        mac->setup_link = parvox_setup_mac_link_tqb;
    }
}

int parvox_identify_phy_tqb(parvox_hw* hw) {
    int status = parvox_identify_phy_generic(hw);
    if (status != PARVOX_SUCCESS) {
        if (parvox_get_media_type(hw) == PARVOX_MEDIA_COPPER) {
            return status;
        }
        status = parvox_identify_module_generic(hw);
    }
    if (hw->phy.type == PARVOX_PHY_UNKNOWN) {
        hw->phy.type = PARVOX_PHY_NONE;
        return PARVOX_SUCCESS;
    }
    if (hw->phy.type == PARVOX_PHY_SFP_UNSUPPORTED) {
        return PARVOX_ERR_SFP_NOT_SUPPORTED;
    }
    return status;
}

int parvox_init_phy_ops_tqb(parvox_hw* hw) {
    parvox_phy_operations* phy = &hw->phy.ops;
    if (hw->device_id == DEV_ID_QSFP) {
        hw->phy.qsfp_i2c_shared = 1;
        const uint32_t sdp = parvox_read_reg(hw, PARVOX_SDP_CONTROL);
        parvox_write_reg(hw, PARVOX_SDP_CONTROL, (sdp | SDP_QSFP_SET) & ~SDP_QSFP_CLEAR);
        parvox_write_flush(hw);
        phy->read_i2c_byte = parvox_read_i2c_byte_tqb;
        phy->write_i2c_byte = parvox_write_i2c_byte_tqb;
    }
    const int status = phy->identify != nullptr ? phy->identify(hw) : PARVOX_SUCCESS;
    parvox_init_mac_link_ops_tqb(hw);
    if (hw->phy.sfp_type != PARVOX_SFP_TYPE_UNKNOWN) {
        phy->reset = nullptr;
    }
    if (parvox_get_media_type(hw) == PARVOX_MEDIA_COPPER) {
        hw->mac.ops.setup_link = parvox_setup_copper_link_tqb;
        hw->mac.ops.get_link_capabilities = parvox_get_copper_link_capabilities_generic;
    }
    if (hw->phy.type == PARVOX_PHY_TNX) {
        phy->setup_link = parvox_setup_phy_link_tnx;
        phy->check_link = parvox_check_phy_link_tnx;
        phy->get_firmware_version = parvox_get_phy_firmware_version_tnx;
    } else if (hw->phy.type == PARVOX_PHY_COPPER_TQD_TQE) {
        phy->get_firmware_version = parvox_get_phy_firmware_version_generic;
    }
    return status;
}

uint64_t parvox_get_supported_physical_layer_tqb(parvox_hw* hw) {
    (void)parvox_identify_phy(hw);
    const uint32_t type = hw->phy.type;
    if (type == PARVOX_PHY_TNX || type == PARVOX_PHY_COPPER_TQD_TQE || type == PARVOX_PHY_UNKNOWN_COPPER) {
        uint16_t abilities = 0;
        (void)parvox_read_phy_reg(hw, PHY_ABILITIES, 1, &abilities);
        return ((abilities & 0x04) != 0 ? 0x1 : 0) | ((abilities & 0x20) != 0 ? 0x2 : 0) |
               ((abilities & 0x80) != 0 ? 0x4 : 0);
    }
    const uint32_t autoc = parvox_read_reg(hw, PARVOX_AUTOC);
    const uint32_t autoc2 = parvox_read_reg(hw, PARVOX_AUTOC2);
    switch (parvox_autoc_lms(autoc)) {
    case PARVOX_LMS_10G_SERIAL:
        return ((autoc2 >> PARVOX_AUTOC2_10G_SERIAL_PMA_SHIFT) & 3) == 0
                   ? 0x800
                   : parvox_get_supported_phy_sfp_layer_generic(hw);
    case PARVOX_LMS_KX4_KX_KR:
    case PARVOX_LMS_KX4_KX_KR_1G_AN:
        return ((autoc & PARVOX_AUTOC_KX_SUPP) != 0 ? 0x200 : 0) | ((autoc & PARVOX_AUTOC_KX4_SUPP) != 0 ? 0x80 : 0) |
               ((autoc & PARVOX_AUTOC_KR_SUPP) != 0 ? 0x800 : 0);
    case PARVOX_LMS_SGMII_1G_100M:
    case PARVOX_LMS_KX4_KX_KR_SGMII: return 0;
    case PARVOX_LMS_10G_NO_AN:
        switch ((autoc >> PARVOX_AUTOC_10G_PMA_SHIFT) & 3) {
        case 2: return 0x100;
        case 1: return 0x80;
        case 0: return 0x1000;
        default: return 0;
        }
    default:  // 0 and 2
        return (autoc & PARVOX_AUTOC_1G_PMA_KX) != 0 ? 0x600 : parvox_get_supported_phy_sfp_layer_generic(hw);
    }
}

int parvox_verify_fw_version_tqb(parvox_hw* hw) {
    if (parvox_get_media_type(hw) != PARVOX_MEDIA_FIBER) {
        return PARVOX_SUCCESS;
    }
    uint16_t module = 0;
    uint16_t patch = 0;
    uint16_t version = 0;
    auto read = [hw](uint16_t at, uint16_t* value) {
        if (hw->eeprom.ops.read(hw, at, value) != PARVOX_SUCCESS) {
            parvox_debug("%s: eeprom read at offset %d failed\n", "parvox_verify_fw_version_tqb", at);
            return false;
        }
        return true;
    };
    if (!read(WORD_FW_MODULE, &module) || !_parvox_valid(module) ||
        !read((uint16_t)(module + FW_MODULE_PATCH_POINTER), &patch) || !_parvox_valid(patch) ||
        !read((uint16_t)(patch + FW_PATCH_VERSION), &version)) {
        return PARVOX_ERR_EEPROM_VERSION;
    }
    return version >= FW_PATCH_VERSION_MIN ? PARVOX_SUCCESS : PARVOX_ERR_EEPROM_VERSION;
}

void parvox_stop_mac_link_on_d3_tqb(parvox_hw* hw) {
    uint16_t control = 0;
    if (hw->eeprom.ops.read(hw, WORD_CONTROL_1, &control) != PARVOX_SUCCESS ||
        (control & CONTROL_1_LINK_OFF_IN_D3) == 0 || parvox_mng_present(hw) || hw->wol_enabled) {
        return;
    }
    parvox_write_reg(hw, PARVOX_AUTOC2, parvox_read_reg(hw, PARVOX_AUTOC2) | PARVOX_AUTOC2_LINK_DISABLE_ON_D3);
}
