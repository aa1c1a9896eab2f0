// Generic link set-up and flow control of the gigabit MACs: committing the flow-control mode,
// programming the pause registers, the fibre and SerDes bring-up by autonegotiation with the
// fall-back to a forced link when the partner sends no configuration words, the copper,
// fibre and SerDes link checks, the flow-control resolution once the link is up, and the
// speed and duplex readers.
#include "gemlo_link.h"

#include "gemlo_mac.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t kGemloTxcwPerMode[] = {GEMLO_TXCW_FC_NONE, GEMLO_TXCW_FC_RX_PAUSE, GEMLO_TXCW_FC_TX_PAUSE,
                                          GEMLO_TXCW_FC_FULL};
constexpr uint32_t GEMLO_FLOW_CONTROL_ADDRESS_LOW = 0x00C28001;
constexpr uint32_t GEMLO_FLOW_CONTROL_ADDRESS_HIGH = 0x0100;
constexpr uint32_t GEMLO_FLOW_CONTROL_TYPE = 0x8808;
constexpr uint32_t GEMLO_FIBER_LINK_POLL_MS = 10;
constexpr uint32_t GEMLO_SERDES_SETTLE_US = 10;

// The flow-control mode both ends agreed on, from the local advertisement and the partner's
// abilities, with the pause bits of the register pair they were read from.
uint32_t _gemlo_resolve_fc(gemlo_hw* hw, uint32_t local, uint32_t partner, uint32_t sym, uint32_t asym,
                           const char* name) {
    const uint32_t both = sym | asym;
    if ((local & sym) != 0 && (partner & sym) != 0) {
        if (hw->fc.requested_mode == GEMLO_FC_FULL) {
            gemlo_debug("%s: Flow Control = FULL.\n", name);
            return GEMLO_FC_FULL;
        }
        gemlo_debug("%s: Flow Control = Rx PAUSE frames only.\n", name);
        return GEMLO_FC_RX_PAUSE;
    }
    if ((local & both) == asym && (partner & both) == both) {
        gemlo_debug("%s: Flow Control = Tx PAUSE frames only.\n", name);
        return GEMLO_FC_TX_PAUSE;
    }
    if ((local & both) == both && (partner & both) == asym) {
        gemlo_debug("%s: Flow Control = Rx PAUSE frames only.\n", name);
        return GEMLO_FC_RX_PAUSE;
    }
    gemlo_debug("%s: Flow Control = NONE.\n", name);
    return GEMLO_FC_NONE;
}

bool _gemlo_serial_media(const gemlo_hw* hw) {
    return hw->phy.media_type == GEMLO_MEDIA_FIBER || hw->phy.media_type == GEMLO_MEDIA_SERDES;
}

// Autonegotiation off, link and full duplex forced, then the flow control of a forced link.
int32_t _gemlo_force_serial_link(gemlo_hw* hw, uint32_t ctrl, const char* name) {
    gemlo_debug("%s: NOT Rx'ing /C/, disable AutoNeg and force link.\n", name);
    gemlo_write_reg(hw, GEMLO_TXCW, hw->mac.tx_config_word & ~GEMLO_TXCW_ANE);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_SLU | GEMLO_CTRL_FD);
    const int32_t status = gemlo_config_fc_after_link_up_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error configuring flow control\n", name);
    }
    return status;
}

// The partner sends configuration words again: back to autonegotiation.
void _gemlo_unforce_serial_link(gemlo_hw* hw, uint32_t ctrl, const char* name) {
    gemlo_debug("%s: Rx'ing /C/, enable AutoNeg and stop forcing link.\n", name);
    gemlo_write_reg(hw, GEMLO_TXCW, hw->mac.tx_config_word);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~GEMLO_CTRL_SLU);
    hw->mac.serdes_link_up = 1;
}

}  // namespace

int32_t gemlo_commit_fc_settings_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_commit_fc_settings_generic");
    if (hw->fc.current_mode > GEMLO_FC_FULL) {
        gemlo_debug("%s: Flow control param set incorrectly\n", "gemlo_commit_fc_settings_generic");
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    const uint32_t txcw = kGemloTxcwPerMode[hw->fc.current_mode];
    gemlo_write_reg(hw, GEMLO_TXCW, txcw);
    hw->mac.tx_config_word = txcw;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_setup_link_generic(gemlo_hw* hw) {
    const char* name = "gemlo_setup_link_generic";
    gemlo_trace_entry(name);
    if (hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != GEMLO_STATUS_SUCCESS) {
        return GEMLO_STATUS_SUCCESS;  // manageability owns the PHY
    }
    if (hw->fc.requested_mode == GEMLO_FC_DEFAULT) {
        if (hw->mac.type == GEMLO_MAC_GQAG) {
            hw->fc.requested_mode = GEMLO_FC_FULL;
        } else {
            const int32_t status = gemlo_set_default_fc_generic(hw);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
    }
    hw->fc.current_mode = hw->fc.requested_mode;
    gemlo_debug("%s: After fix-ups FlowControl is now = %x\n", name, hw->fc.current_mode);
    const int32_t status = hw->mac.ops.setup_physical_link(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_debug("%s: Initializing the Flow Control address, type and timer regs\n", name);
    gemlo_write_reg(hw, GEMLO_FCT, GEMLO_FLOW_CONTROL_TYPE);
    gemlo_write_reg(hw, GEMLO_FCAH, GEMLO_FLOW_CONTROL_ADDRESS_HIGH);
    gemlo_write_reg(hw, GEMLO_FCAL, GEMLO_FLOW_CONTROL_ADDRESS_LOW);
    gemlo_write_reg(hw, GEMLO_FCTTV, hw->fc.pause_time);
    return gemlo_set_fc_watermarks_generic(hw);
}

int32_t gemlo_force_mac_fc_generic(gemlo_hw* hw) {
    const char* name = "gemlo_force_mac_fc_generic";
    gemlo_trace_entry(name);
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_debug("%s: hw->fc.current_mode = %u\n", name, hw->fc.current_mode);
    switch (hw->fc.current_mode) {
    case GEMLO_FC_NONE: ctrl &= ~(GEMLO_CTRL_TFCE | GEMLO_CTRL_RFCE); break;
    case GEMLO_FC_RX_PAUSE: ctrl = (ctrl & ~GEMLO_CTRL_TFCE) | GEMLO_CTRL_RFCE; break;
    case GEMLO_FC_TX_PAUSE: ctrl = (ctrl & ~GEMLO_CTRL_RFCE) | GEMLO_CTRL_TFCE; break;
    case GEMLO_FC_FULL: ctrl |= GEMLO_CTRL_TFCE | GEMLO_CTRL_RFCE; break;
    default: gemlo_debug("%s: Flow control param set incorrectly\n", name); return GEMLO_STATUS_CONFIG_ERROR;
    }
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_config_fc_after_link_up_generic(gemlo_hw* hw) {
    const char* name = "gemlo_config_fc_after_link_up_generic";
    gemlo_trace_entry(name);
    const bool failed = hw->mac.autoneg_failed != 0;
    if ((failed && _gemlo_serial_media(hw)) || (!failed && hw->phy.media_type == GEMLO_MEDIA_COPPER)) {
        const int32_t status = gemlo_force_mac_fc_generic(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error forcing flow control settings\n", name);
            return status;
        }
    }
    if (hw->phy.media_type == GEMLO_MEDIA_COPPER && hw->mac.autoneg != 0) {
        uint16_t status_reg = 0;
        int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS, &status_reg);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS, &status_reg);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if ((status_reg & GEMLO_MII_SR_AUTONEG_COMPLETE) == 0) {
            gemlo_debug("%s: Copper PHY and Auto Neg has not completed.\n", name);
            return GEMLO_STATUS_SUCCESS;
        }
        uint16_t local = 0;
        uint16_t partner = 0;
        status = hw->phy.ops.read_reg(hw, GEMLO_PHY_AUTONEG_ADV, &local);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = hw->phy.ops.read_reg(hw, GEMLO_PHY_LP_ABILITY, &partner);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        hw->fc.current_mode = _gemlo_resolve_fc(hw, local, partner, GEMLO_NWAY_AR_PAUSE, GEMLO_NWAY_AR_ASM_DIR, name);
        uint16_t speed = 0;
        uint16_t duplex = 0;
        status = hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error getting link speed and duplex\n", name);
            return status;
        }
        if (duplex == GEMLO_HALF_DUPLEX) {
            hw->fc.current_mode = GEMLO_FC_NONE;  // pause frames need full duplex
        }
        status = gemlo_force_mac_fc_generic(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error forcing flow control settings\n", name);
            return status;
        }
    }
    if (hw->phy.media_type == GEMLO_MEDIA_SERDES && hw->mac.autoneg != 0) {
        if ((gemlo_read_reg(hw, GEMLO_PCS_LSTAT) & GEMLO_PCS_LSTS_AN_COMPLETE) == 0) {
            gemlo_debug("%s: PCS Auto Neg has not completed.\n", name);
            return GEMLO_STATUS_SUCCESS;
        }
        const uint32_t local = gemlo_read_reg(hw, GEMLO_PCS_ANADV);
        const uint32_t partner = gemlo_read_reg(hw, GEMLO_PCS_LPAB);
        hw->fc.current_mode = _gemlo_resolve_fc(hw, local, partner, GEMLO_PCS_SYM_PAUSE, GEMLO_PCS_ASM_PAUSE, name);
        gemlo_write_reg(hw, GEMLO_PCS_LCTL, gemlo_read_reg(hw, GEMLO_PCS_LCTL) | GEMLO_PCS_LCTL_FORCE_FCTRL);
        const int32_t status = gemlo_force_mac_fc_generic(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error forcing flow control settings\n", name);
            return status;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_setup_fiber_serdes_link_generic(gemlo_hw* hw) {
    const char* name = "gemlo_setup_fiber_serdes_link_generic";
    gemlo_trace_entry(name);
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    hw->mac.ops.config_collision_dist(hw);
    const int32_t status = gemlo_commit_fc_settings_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_debug("%s: Auto-negotiation enabled\n", name);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~GEMLO_CTRL_LRST);
    gemlo_write_flush(hw);
    gemlo_delay_ms(1);
    if (hw->phy.media_type != GEMLO_MEDIA_SERDES && (ctrl & GEMLO_CTRL_SWDPIN1) == 0) {
        gemlo_debug("%s: No signal detected\n", name);
        return GEMLO_STATUS_SUCCESS;
    }
    return gemlo_poll_fiber_serdes_link_generic(hw);
}

int32_t gemlo_poll_fiber_serdes_link_generic(gemlo_hw* hw) {
    const char* name = "gemlo_poll_fiber_serdes_link_generic";
    gemlo_trace_entry(name);
    for (uint32_t i = 0; i < GEMLO_FIBER_LINK_POLLS; i++) {
        gemlo_delay_ms(GEMLO_FIBER_LINK_POLL_MS);
        if ((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_LU) != 0) {
            hw->mac.autoneg_failed = 0;
            gemlo_debug("%s: Valid Link Found\n", name);
            return GEMLO_STATUS_SUCCESS;
        }
    }
    gemlo_debug("%s: Never got a valid link from auto-neg!!!\n", name);
    hw->mac.autoneg_failed = 1;
    const int32_t status = hw->mac.ops.check_for_link(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error while checking for link\n", name);
        return status;
    }
    hw->mac.autoneg_failed = 0;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_check_for_copper_link_generic(gemlo_hw* hw) {
    const char* name = "gemlo_check_for_copper_link_generic";
    gemlo_trace_entry(name);
    if (hw->mac.get_link_status == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    bool link = false;
    int32_t status = gemlo_phy_has_link_generic(hw, 1, 0, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (!link) {
        return GEMLO_STATUS_SUCCESS;
    }
    hw->mac.get_link_status = 0;
    (void)gemlo_check_downshift_generic(hw);
    if (hw->mac.autoneg == 0) {
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    hw->mac.ops.config_collision_dist(hw);
    status = gemlo_config_fc_after_link_up_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error configuring flow control\n", name);
    }
    return status;
}

int32_t gemlo_check_for_fiber_link_generic(gemlo_hw* hw) {
    const char* name = "gemlo_check_for_fiber_link_generic";
    gemlo_trace_entry(name);
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    const uint32_t rxcw = gemlo_read_reg(hw, GEMLO_RXCW);
    if ((ctrl & GEMLO_CTRL_SWDPIN1) != 0 && (status & GEMLO_STATUS_LU) == 0 && (rxcw & GEMLO_RXCW_C) == 0) {
        if (hw->mac.autoneg_failed == 0) {
            hw->mac.autoneg_failed = 1;  // one check of grace before the link is forced
            return GEMLO_STATUS_SUCCESS;
        }
        return _gemlo_force_serial_link(hw, ctrl, name);
    }
    if ((ctrl & GEMLO_CTRL_SLU) != 0 && (rxcw & GEMLO_RXCW_C) != 0) {
        _gemlo_unforce_serial_link(hw, ctrl, name);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_check_for_serdes_link_generic(gemlo_hw* hw) {
    const char* name = "gemlo_check_for_serdes_link_generic";
    gemlo_trace_entry(name);
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    uint32_t rxcw = gemlo_read_reg(hw, GEMLO_RXCW);
    if ((status & GEMLO_STATUS_LU) == 0 && (rxcw & GEMLO_RXCW_C) == 0) {
        if (hw->mac.autoneg_failed == 0) {
            hw->mac.autoneg_failed = 1;
            return GEMLO_STATUS_SUCCESS;
        }
        const int32_t result = _gemlo_force_serial_link(hw, ctrl, name);
        if (result != GEMLO_STATUS_SUCCESS) {
            return result;
        }
    } else if ((ctrl & GEMLO_CTRL_SLU) != 0 && (rxcw & GEMLO_RXCW_C) != 0) {
        _gemlo_unforce_serial_link(hw, ctrl, name);
    } else if ((gemlo_read_reg(hw, GEMLO_TXCW) & GEMLO_TXCW_ANE) == 0) {
        gemlo_delay_us(GEMLO_SERDES_SETTLE_US);
        rxcw = gemlo_read_reg(hw, GEMLO_RXCW);
        if ((rxcw & GEMLO_RXCW_SYNCH) != 0) {
            if ((rxcw & GEMLO_RXCW_INVALID) == 0) {
                hw->mac.serdes_link_up = 1;
                gemlo_debug("%s: SERDES: Link up - forced.\n", name);
            }
        } else {
            hw->mac.serdes_link_up = 0;
            gemlo_debug("%s: SERDES: Link down - force failed.\n", name);
        }
    }
    if ((gemlo_read_reg(hw, GEMLO_TXCW) & GEMLO_TXCW_ANE) != 0) {
        const char* text = "%s: SERDES: Link down - autoneg failed\n";
        if ((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_LU) != 0) {
            gemlo_delay_us(GEMLO_SERDES_SETTLE_US);
            rxcw = gemlo_read_reg(hw, GEMLO_RXCW);
            if ((rxcw & GEMLO_RXCW_SYNCH) != 0 && (rxcw & GEMLO_RXCW_INVALID) == 0) {
                hw->mac.serdes_link_up = 1;
                gemlo_debug("%s: SERDES: Link up - autoneg completed successfully.\n", name);
                return GEMLO_STATUS_SUCCESS;
            }
            text = (rxcw & GEMLO_RXCW_SYNCH) != 0 ? "%s: SERDES: Link down - invalid codewords detected in autoneg.\n"
                                                  : "%s: SERDES: Link down - no sync.\n";
        }
        hw->mac.serdes_link_up = 0;
        gemlo_debug(text, name);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_speed_and_duplex_copper_generic(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    const char* name = "gemlo_get_speed_and_duplex_copper_generic";
    gemlo_trace_entry(name);
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    if ((status & GEMLO_STATUS_SPEED_1000) != 0) {
        if (hw->mac.type == GEMLO_MAC_GQAG && (status & GEMLO_STATUS_SPEED_2500_GQAG) != 0) {
            *speed = 2500;
            gemlo_debug("%s: 2500 Mbs, ", name);
        } else {
            *speed = 1000;
            gemlo_debug("%s: 1000 Mbs, ", name);
        }
    } else if ((status & GEMLO_STATUS_SPEED_100) != 0) {
        *speed = 100;
        gemlo_debug("%s: 100 Mbs, ", name);
    } else {
        *speed = 10;
        gemlo_debug("%s: 10 Mbs, ", name);
    }
    if ((status & GEMLO_STATUS_FD) != 0) {
        *duplex = GEMLO_FULL_DUPLEX;
        gemlo_debug("%s: Full Duplex\n", name);
    } else {
        *duplex = GEMLO_HALF_DUPLEX;
        gemlo_debug("%s: Half Duplex\n", name);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_speed_and_duplex_fiber_serdes_generic(gemlo_hw*, uint16_t* speed, uint16_t* duplex) {
    gemlo_trace_entry("gemlo_get_speed_and_duplex_fiber_serdes_generic");
    *speed = 1000;
    *duplex = GEMLO_FULL_DUPLEX;
    return GEMLO_STATUS_SUCCESS;
}
