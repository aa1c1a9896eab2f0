// The gqm class's PHY side: the PHY initialiser that finds the PHY, reads its identifier and
// installs the operations of its kind; the PHY access over SGMII (the I2C command register) or
// MDIO under the port's PHY lock; the SGMII PHY's reset; the two M88 initialisation sequences;
// the low-power-link-up operations and the copper PHY's power-down.
#include "gemlo_gqm.h"
#include "gemlo_host_interface.h"
#include "gemlo_i2c_bitbang.h"
#include "gemlo_link.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_PHPM = 0x00E14;  // PHY power management
constexpr uint32_t GEMLO_PHPM_SPD_EN = 0x00000001;
constexpr uint32_t GEMLO_PHPM_D0A_LPLU = 0x00000002;
constexpr uint32_t GEMLO_PHPM_D3_LPLU = 0x00000004;
constexpr uint32_t GEMLO_MDIC_PHY_ADDR_MASK = 0x03E00000;  // bits 21-25 of MDIC and MDICNFG
constexpr uint32_t GEMLO_SGMII_REGISTER_MAX = 255;
constexpr uint32_t GEMLO_SGMII_ADDRESS_LAST = 7;
constexpr uint16_t GEMLO_M88_VENDOR_ID = 0x0141;
constexpr uint32_t GEMLO_SGMII_SOFT_RESET_REG = 27;
constexpr uint16_t GEMLO_SGMII_SOFT_RESET_VALUE = 0x8084;
constexpr uint32_t GEMLO_YQP_LPLU_REG = 25;
constexpr uint16_t GEMLO_YQP_D0_LPLU = 0x0002;
constexpr uint32_t GEMLO_PHY_SPEC_CTRL = 16;
constexpr uint16_t GEMLO_SMART_SPEED = 0x0080;
constexpr uint32_t GEMLO_M88_PAGE = 22;
constexpr uint32_t GEMLO_SMART_SPEED_ON = 1;
constexpr uint32_t GEMLO_SMART_SPEED_OFF = 2;

struct GemloPhyWrite {
    uint32_t reg;
    uint16_t value;
};
constexpr GemloPhyWrite kGemloM88E1512Init[] = {
    {22, 0x00FF}, {17, 0x214B}, {16, 0x2144}, {17, 0x0C28}, {16, 0x2146}, {17, 0xB233}, {16, 0x214D},
    {17, 0xCC0C}, {16, 0x2159}, {22, 0x00FB}, {7, 0x000D},  {22, 0x0012}, {20, 0x8001}, {22, 0x0000},
};
constexpr GemloPhyWrite kGemloM88E1543Init[] = {
    {22, 0x00FF}, {17, 0x214B}, {16, 0x2144}, {17, 0x0C28}, {16, 0x2146}, {17, 0xB233}, {16, 0x214D}, {17, 0xDC0C},
    {16, 0x2159}, {22, 0x00FB}, {7, 0xC00D},  {22, 0x0012}, {20, 0x8001}, {22, 0x0001}, {0, 0x9140},  {22, 0x0000},
};

int32_t _gemlo_null_phy_lock(gemlo_hw*) { return GEMLO_STATUS_SUCCESS; }
void _gemlo_null_phy_unlock(gemlo_hw*) {}

// The writes of an M88 sequence, stopping at the first failure, then the commit.
template <size_t N>
int32_t _gemlo_run_m88_sequence(gemlo_hw* hw, const GemloPhyWrite (&steps)[N], const char* name) {
    for (const GemloPhyWrite& step : steps) {
        const int32_t status = hw->phy.ops.write_reg(hw, step.reg, step.value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    const int32_t status = hw->phy.ops.sw_reset(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error committing the PHY changes\n", name);
        return status;
    }
    gemlo_delay_ms(1000);
    return GEMLO_STATUS_SUCCESS;
}

// The operations of each PHY identifier the class knows.
int32_t _gemlo_install_phy_kind(gemlo_hw* hw) {
    gemlo_phy_info& phy = hw->phy;
    gemlo_phy_ops& ops = phy.ops;
    switch (phy.id) {
    case 0x01410C00:
        phy.type = GEMLO_PHY_M88_INTEGRATED;
        ops.check_polarity = gemlo_check_polarity_m88;
        ops.get_info = gemlo_get_phy_info_m88;
        ops.get_cable_length = gemlo_get_cable_length_m88_gen2;
        ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gqs;
        ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_gqs;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_m88;
        return GEMLO_STATUS_SUCCESS;
    case 0x01410CC0:
    case 0x01410CD0:
        phy.type = GEMLO_PHY_M88;
        ops.check_polarity = gemlo_check_polarity_m88;
        ops.get_info = gemlo_get_phy_info_m88;
        if (phy.id == 0x01410CC0) {
            ops.get_cable_length = gemlo_get_cable_length_m88;
            ops.force_speed_duplex = gemlo_phy_force_speed_duplex_m88;
        }
        return GEMLO_STATUS_SUCCESS;
    case 0x01410C90:
    case 0x01410DC0:
    case GEMLO_PHY_ID_M88E1512:
    case 0x01410DF0:
    case GEMLO_PHY_ID_M88E1543: {
        phy.type = GEMLO_PHY_M88;
        ops.check_polarity = gemlo_check_polarity_m88;
        ops.get_info = gemlo_get_phy_info_m88;
        ops.get_cable_length = gemlo_get_cable_length_m88_gen2;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_m88;
        if (phy.id == GEMLO_PHY_ID_M88E1512) {
            return gemlo_initialize_M88E1512_phy(hw);
        }
        if (phy.id == GEMLO_PHY_ID_M88E1543) {
            return gemlo_initialize_M88E1543_phy(hw);
        }
        if (phy.id != 0x01410C90) {
            return GEMLO_STATUS_SUCCESS;
        }
        // A dual-media PHY choosing copper or fibre by itself gets the media-swap link check.
        uint16_t value = 0;
        int32_t status = ops.write_reg(hw, GEMLO_M88_PAGE, 2);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL, &value);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        const uint16_t mode = (uint16_t)((value & GEMLO_M88_MEDIA_SELECT_MASK) >> GEMLO_M88_MEDIA_SELECT_SHIFT);
        if (mode == 2 || mode == 3) {
            hw->mac.ops.check_for_link = gemlo_check_for_link_media_swap;
        }
        return GEMLO_STATUS_SUCCESS;
    }
    case 0x015403A0:
    case 0x015403B0:
        phy.type = GEMLO_PHY_HUB_D;
        ops.check_polarity = gemlo_check_polarity_gqo;
        ops.get_info = gemlo_get_phy_info_gqo;
        ops.get_cable_length = gemlo_get_cable_length_gqo;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_gqo;
        ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gqs;
        ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_gqs;
        return GEMLO_STATUS_SUCCESS;
    case 0x02A80390:
    case 0x02A80391:
        phy.type = GEMLO_PHY_YQP_THIRD;
        ops.check_polarity = gemlo_check_polarity_yqp;
        ops.get_info = gemlo_get_phy_info_yqp;
        ops.get_cable_length = gemlo_get_cable_length_yqp_2;
        ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gqm;
        ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_generic;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_yqp;
        return GEMLO_STATUS_SUCCESS;
    default: return GEMLO_STATUS_PHY_ERROR;
    }
}

}  // namespace

int32_t gemlo_init_phy_params_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqm");
    gemlo_phy_info& phy = hw->phy;
    gemlo_phy_ops& ops = phy.ops;
    ops.read_i2c_byte = gemlo_read_i2c_byte_generic;
    ops.write_i2c_byte = gemlo_write_i2c_byte_generic;
    if (phy.media_type != GEMLO_MEDIA_COPPER) {
        phy.type = GEMLO_PHY_NONE;
        return GEMLO_STATUS_SUCCESS;
    }
    phy.reset_delay_us = 100;
    phy.autoneg_mask = 0x2F;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_power_down_phy_copper_base;
    ops.acquire = gemlo_acquire_phy_base;
    ops.release = gemlo_release_phy_base;
    ops.check_reset_block = gemlo_check_reset_block_generic;
    ops.sw_reset = gemlo_phy_sw_reset_generic;
    ops.get_cfg_done = gemlo_get_cfg_done_gqm;

    const bool sgmii = hw->dev_spec.gqm.sgmii_active != 0;
    uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    if (sgmii) {
        ops.hw_reset = gemlo_phy_hw_reset_sgmii_gqm;
        ctrl_ext |= GEMLO_CTRL_EXT_I2C_ENABLE;
    } else {
        ops.hw_reset = gemlo_phy_hw_reset_generic;
        ctrl_ext &= ~GEMLO_CTRL_EXT_I2C_ENABLE;
    }
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext);
    int32_t status = gemlo_reset_mdicnfg_gqs(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }

    if (sgmii && !gemlo_sgmii_uses_mdio_gqm(hw)) {
        ops.read_reg = gemlo_read_phy_reg_sgmii_gqm;
        ops.write_reg = gemlo_write_phy_reg_sgmii_gqm;
    } else if (hw->mac.type == GEMLO_MAC_GQAB || hw->mac.type == GEMLO_MAC_GQAC) {
        ops.read_reg = gemlo_read_phy_reg_yqsg;
        ops.write_reg = gemlo_write_phy_reg_yqsg;
    } else if (hw->mac.type >= GEMLO_MAC_GQS && hw->mac.type <= GEMLO_MAC_GQAJ) {
        ops.read_reg = gemlo_read_phy_reg_gqs;
        ops.write_reg = gemlo_write_phy_reg_gqs;
    } else {
        ops.read_reg = gemlo_yqp_read_phy_reg;
        ops.write_reg = gemlo_yqp_write_phy_reg;
    }

    if (hw->mac.emulation_platform != 0) {
        // The emulation parts have no lock and the PHY wherever the scan finds it.
        ops.acquire = _gemlo_null_phy_lock;
        ops.release = _gemlo_null_phy_unlock;
        (void)gemlo_detect_phy_address(hw);
        status = GEMLO_STATUS_SUCCESS;
    } else {
        status = gemlo_get_phy_id_gqm(hw);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return _gemlo_install_phy_kind(hw);
}

int32_t gemlo_get_phy_id_gqm(gemlo_hw* hw) {
    const char* name = "gemlo_get_phy_id_gqm";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    if (hw->mac.type == GEMLO_MAC_GQAJ) {
        (void)gemlo_get_phy_id(hw);
    }
    if (hw->dev_spec.gqm.sgmii_active == 0) {
        phy.addr = 1;
        return gemlo_get_phy_id(hw);
    }
    if (gemlo_sgmii_uses_mdio_gqm(hw)) {
        uint32_t mdic;
        if (hw->mac.type == GEMLO_MAC_GQM || hw->mac.type == GEMLO_MAC_GQN) {
            mdic = gemlo_read_reg(hw, GEMLO_MDIC);
        } else if (hw->mac.type >= GEMLO_MAC_GQS && hw->mac.type <= GEMLO_MAC_GQAC) {
            mdic = gemlo_read_reg(hw, GEMLO_MDICNFG);
        } else {
            return GEMLO_STATUS_PHY_ERROR;
        }
        phy.addr = (mdic & GEMLO_MDIC_PHY_ADDR_MASK) >> GEMLO_MDIC_PHY_SHIFT;
        return gemlo_get_phy_id(hw);
    }
    // Over I2C: power the SFP side up and look for the PHY at each address.
    const uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext & ~GEMLO_CTRL_EXT_SDP3_DATA);
    gemlo_write_flush(hw);
    gemlo_delay_ms(300);
    bool found = false;
    for (phy.addr = 1; phy.addr <= GEMLO_SGMII_ADDRESS_LAST; phy.addr++) {
        uint16_t vendor = 0;
        if (gemlo_read_phy_reg_sgmii_gqm(hw, GEMLO_PHY_ID1, &vendor) != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: PHY address %u was unreadable\n", name, phy.addr);
            continue;
        }
        gemlo_debug("%s: Vendor ID 0x%08X read at address %u\n", name, vendor, phy.addr);
        if (vendor == GEMLO_M88_VENDOR_ID) {
            found = true;
            break;
        }
    }
    int32_t status = GEMLO_STATUS_PHY_ERROR;
    if (found) {
        status = gemlo_get_phy_id(hw);
    } else {
        phy.addr = 0;
    }
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext);
    return status;
}

int32_t gemlo_read_phy_reg_sgmii_gqm(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_phy_reg_sgmii_gqm");
    if (offset > GEMLO_SGMII_REGISTER_MAX) {
        gemlo_debug("%s: PHY Address %u is out of range\n", "gemlo_read_phy_reg_sgmii_gqm", offset);
        return GEMLO_STATUS_PARAM_ERROR;
    }
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_read_phy_reg_i2c(hw, offset, data);
    hw->phy.ops.release(hw);
    return status;
}

int32_t gemlo_write_phy_reg_sgmii_gqm(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_phy_reg_sgmii_gqm");
    if (offset > GEMLO_SGMII_REGISTER_MAX) {
        gemlo_debug("%s: PHY Address %d is out of range\n", "gemlo_write_phy_reg_sgmii_gqm", (int)offset);
        return GEMLO_STATUS_PARAM_ERROR;
    }
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_write_phy_reg_i2c(hw, offset, data);
    hw->phy.ops.release(hw);
    return status;
}

int32_t gemlo_read_phy_reg_gqs(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_phy_reg_gqs");
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_read_phy_reg_mdic(hw, offset, data);
    hw->phy.ops.release(hw);
    return status;
}

int32_t gemlo_write_phy_reg_gqs(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_phy_reg_gqs");
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_write_phy_reg_mdic(hw, offset, data);
    hw->phy.ops.release(hw);
    return status;
}

int32_t gemlo_phy_hw_reset_sgmii_gqm(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_hw_reset_sgmii_gqm");
    gemlo_debug("%s: Soft resetting SGMII attached PHY...\n", "gemlo_phy_hw_reset_sgmii_gqm");
    if (hw->phy.ops.write_reg != nullptr) {
        const int32_t status = hw->phy.ops.write_reg(hw, GEMLO_SGMII_SOFT_RESET_REG, GEMLO_SGMII_SOFT_RESET_VALUE);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    const int32_t status = hw->phy.ops.sw_reset(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return hw->phy.id == GEMLO_PHY_ID_M88E1512 ? gemlo_initialize_M88E1512_phy(hw) : GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_initialize_M88E1512_phy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_initialize_M88E1512_phy");
    if (hw->phy.id != GEMLO_PHY_ID_M88E1512) {
        return GEMLO_STATUS_SUCCESS;
    }
    return _gemlo_run_m88_sequence(hw, kGemloM88E1512Init, "gemlo_initialize_M88E1512_phy");
}

int32_t gemlo_initialize_M88E1543_phy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_initialize_M88E1543_phy");
    if (hw->phy.id != GEMLO_PHY_ID_M88E1543) {
        return GEMLO_STATUS_SUCCESS;
    }
    return _gemlo_run_m88_sequence(hw, kGemloM88E1543Init, "gemlo_initialize_M88E1543_phy");
}

int32_t gemlo_set_d0_lplu_state_gqm(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d0_lplu_state_gqm");
    gemlo_phy_info& phy = hw->phy;
    if (phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = phy.ops.read_reg(hw, GEMLO_YQP_LPLU_REG, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (active) {
        status = phy.ops.write_reg(hw, GEMLO_YQP_LPLU_REG, (uint16_t)(value | GEMLO_YQP_D0_LPLU));
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = phy.ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        return phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL, (uint16_t)(value & ~GEMLO_SMART_SPEED));
    }
    status = phy.ops.write_reg(hw, GEMLO_YQP_LPLU_REG, (uint16_t)(value & ~GEMLO_YQP_D0_LPLU));
    if (status != GEMLO_STATUS_SUCCESS ||
        (phy.smart_speed != GEMLO_SMART_SPEED_ON && phy.smart_speed != GEMLO_SMART_SPEED_OFF)) {
        return status;
    }
    status = phy.ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value = phy.smart_speed == GEMLO_SMART_SPEED_ON ? (uint16_t)(value | GEMLO_SMART_SPEED)
                                                    : (uint16_t)(value & ~GEMLO_SMART_SPEED);
    return phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL, value);
}

int32_t gemlo_set_d0_lplu_state_gqs(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d0_lplu_state_gqs");
    uint32_t value = gemlo_read_reg(hw, GEMLO_PHPM);
    if (active) {
        value = (value & ~GEMLO_PHPM_SPD_EN) | GEMLO_PHPM_D0A_LPLU;
    } else if (hw->phy.smart_speed == GEMLO_SMART_SPEED_ON) {
        value = (value & ~(GEMLO_PHPM_SPD_EN | GEMLO_PHPM_D0A_LPLU)) | GEMLO_PHPM_SPD_EN;
    } else if (hw->phy.smart_speed == GEMLO_SMART_SPEED_OFF) {
        value &= ~(GEMLO_PHPM_SPD_EN | GEMLO_PHPM_D0A_LPLU);
    } else {
        value &= ~GEMLO_PHPM_D0A_LPLU;
    }
    gemlo_write_reg(hw, GEMLO_PHPM, value);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_set_d3_lplu_state_gqs(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d3_lplu_state_gqs");
    uint32_t value = gemlo_read_reg(hw, GEMLO_PHPM);
    const uint16_t speeds = hw->phy.autoneg_advertised;
    if (active) {
        if (speeds == 0x0F || speeds == 0x2F || speeds == 0x03) {
            value = (value & ~(GEMLO_PHPM_SPD_EN | GEMLO_PHPM_D3_LPLU)) | GEMLO_PHPM_D3_LPLU;
        }
    } else if (hw->phy.smart_speed == GEMLO_SMART_SPEED_ON) {
        value = (value & ~(GEMLO_PHPM_SPD_EN | GEMLO_PHPM_D3_LPLU)) | GEMLO_PHPM_SPD_EN;
    } else if (hw->phy.smart_speed == GEMLO_SMART_SPEED_OFF) {
        value &= ~(GEMLO_PHPM_SPD_EN | GEMLO_PHPM_D3_LPLU);
    } else {
        value &= ~GEMLO_PHPM_D3_LPLU;
    }
    gemlo_write_reg(hw, GEMLO_PHPM, value);
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_power_down_phy_copper_base(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_power_down_phy_copper_base");
    if (hw->phy.ops.check_reset_block == nullptr || gemlo_enable_mng_pass_thru(hw)) {
        return;
    }
    if (hw->phy.ops.check_reset_block(hw) == GEMLO_STATUS_SUCCESS) {
        gemlo_copper_phy_power_down(hw);
    }
}
