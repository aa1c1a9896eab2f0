// The gqm class's link: the copper set-up per PHY kind, the SerDes and SGMII set-up through the
// PCS, the link check (with the media swap of a dual-media PHY) and the link facts by medium.
#include "gemlo_gqm.h"
#include "gemlo_link.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

// The class's SerDes control register sits where the hubs have their mPHY address control.
constexpr uint32_t GEMLO_SCTL = GEMLO_MPHY_ADDR_CTRL;
constexpr uint32_t GEMLO_SCTL_DISABLE_SERDES_LOOPBACK = 0x00000400;
constexpr uint32_t GEMLO_PHPM = 0x00E14;
constexpr uint32_t GEMLO_PHPM_GO_LINK_DOWN = 0x00000020;
constexpr uint32_t GEMLO_CTRL_SERDES_LINK_BITS = 0x00001A01;  // forced 1000 full
constexpr uint32_t GEMLO_CTRL_GQM_SIGNAL_BITS = 0x000C0000;   // software pins 0 and 1 of gqm and gqn
constexpr uint32_t GEMLO_CTRL_FORCE_SPEED_DUPLEX = 0x00001800;
constexpr uint32_t GEMLO_PCS_LCTL_FSV_1000_FDV_FULL = 0x0000000C;
constexpr uint32_t GEMLO_PCS_LCTL_FORCE_LINK = 0x00040000;  // bit 18, cleared for SGMII
// Clears bits 0, 4, 5, 7 and 16, so leftovers of a forced link are gone before bits 16 and 17 are
// set to enable and restart negotiation.
constexpr uint32_t GEMLO_PCS_LCTL_AN_KEEP = 0xFFFEFF4E;
constexpr uint32_t GEMLO_PCS_LCTL_AN_ENABLE_RESTART = 0x00030000;
// Differs from the negotiation mask by leaving bit 7 alone, which GEMLO_PCS_LCTL_FORCED sets
// anyway.
constexpr uint32_t GEMLO_PCS_LCTL_FORCED_KEEP = 0xFFFEFFCE;
constexpr uint32_t GEMLO_PCS_LCTL_FORCED = 0x00000090;
constexpr uint16_t GEMLO_NVM_COMPAT_WORD_3 = 0x0003;
constexpr uint16_t GEMLO_NVM_COMPAT_NO_AUTONEG = 0x4000;
constexpr uint32_t GEMLO_M88_PAGE = 22;
constexpr uint8_t GEMLO_MEDIA_PORT_COPPER = 1;
constexpr uint8_t GEMLO_MEDIA_PORT_FIBER = 2;
constexpr uint16_t GEMLO_SGMII_PHY_RESET_WAIT_MS = 300;

// The second-generation M88 identifiers.
bool _gemlo_m88_gen2(uint32_t id) {
    switch (id) {
    case 0x01410C00:
    case 0x01410C90:
    case GEMLO_PHY_ID_M88E1543:
    case 0x01410DC0:
    case GEMLO_PHY_ID_M88E1512:
    case 0x01410DF0: return true;
    default: return false;
    }
}

}  // namespace

// Brings up copper in a fixed order: MAC control bits, the PCS if SGMII is in use, an optional PHY
// reset, the set-up for the PHY kind, then the generic copper step. The first failure ends the
// sequence.
int32_t gemlo_setup_copper_link_gqm(gemlo_hw* hw) {
    const char* name = "gemlo_setup_copper_link_gqm";
    gemlo_trace_entry(name);
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    // Speed and duplex must not be forced here, because the PHY settles them. The two cleared bits
    // are among those the SerDes path sets through GEMLO_CTRL_SERDES_LINK_BITS.
    ctrl = (ctrl | GEMLO_CTRL_SLU) & ~GEMLO_CTRL_FORCE_SPEED_DUPLEX;
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    const gemlo_mac_type type = hw->mac.type;
    if (type == GEMLO_MAC_GQS || type == GEMLO_MAC_GQAI || type == GEMLO_MAC_GQAB || type == GEMLO_MAC_GQAC) {
        gemlo_write_reg(hw, GEMLO_PHPM, gemlo_read_reg(hw, GEMLO_PHPM) & ~GEMLO_PHPM_GO_LINK_DOWN);
    }
    // Called for plain copper too, where it returns success at once. It does real work here only
    // when SGMII is active.
    int32_t status = gemlo_setup_serdes_link_gqm(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The PHY behind SGMII is reset only after the PCS has been configured and the 300 ms wait has
    // passed. A nonzero reset_disable skips both the wait and the reset.
    if (hw->dev_spec.gqm.sgmii_active != 0 && hw->phy.reset_disable == 0) {
        gemlo_delay_ms(GEMLO_SGMII_PHY_RESET_WAIT_MS);
        status = hw->phy.ops.hw_reset(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error resetting the PHY.\n", name);
            return status;
        }
    }
    switch (hw->phy.type) {
    case GEMLO_PHY_M88:
    case GEMLO_PHY_M88_INTEGRATED:
        // An M88 identifier missing from _gemlo_m88_gen2 gets the older set-up, so a new
        // second-generation PHY has to be added to that list.
        status = _gemlo_m88_gen2(hw->phy.id) ? gemlo_copper_link_setup_m88_gen2(hw) : gemlo_copper_link_setup_m88(hw);
        break;
    case GEMLO_PHY_YQP_THIRD: status = gemlo_copper_link_setup_yqp(hw); break;
    case GEMLO_PHY_HUB_D: status = gemlo_copper_link_setup_gqo(hw); break;
    default: return GEMLO_STATUS_PHY_ERROR;
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_setup_copper_link_generic(hw);
}

// Configures the PCS for SerDes or SGMII, either negotiated or forced. CTRL and PCS_LCTL values
// are built up in variables and written near the end, so a failed NVM read returns before either
// register changes.
int32_t gemlo_setup_serdes_link_gqm(gemlo_hw* hw) {
    const char* name = "gemlo_setup_serdes_link_gqm";
    gemlo_trace_entry(name);
    const bool sgmii = hw->dev_spec.gqm.sgmii_active != 0;
    if (hw->phy.media_type != GEMLO_MEDIA_SERDES && !sgmii) {
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_write_reg(hw, GEMLO_SCTL, GEMLO_SCTL_DISABLE_SERDES_LOOPBACK);
    const uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext & ~GEMLO_CTRL_EXT_SDP3_DATA);
    const bool older = hw->mac.type == GEMLO_MAC_GQM || hw->mac.type == GEMLO_MAC_GQN;
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL) | GEMLO_CTRL_SLU;
    if (older) {
        ctrl |= GEMLO_CTRL_GQM_SIGNAL_BITS;
    }
    uint32_t pcs = gemlo_read_reg(hw, GEMLO_PCS_LCTL);
    bool autoneg;
    uint16_t word = 0;
    // The link mode comes from the value read before the SDP3 write, which does not alter the mode
    // field. KX is always forced and SGMII always negotiates; other modes follow mac.autoneg.
    switch (ctrl_ext & GEMLO_CTRL_EXT_LINK_MODE_MASK) {
    case GEMLO_CTRL_EXT_LINK_MODE_KX:
        if (older) {
            const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_COMPAT_WORD_3, 1, &word);
            if (status != GEMLO_STATUS_SUCCESS) {
                gemlo_debug("%s: NVM Read Error\n", name);
                return status;
            }
        }
        ctrl |= GEMLO_CTRL_SERDES_LINK_BITS;
        pcs |= GEMLO_PCS_LCTL_FSV_1000_FDV_FULL;
        autoneg = false;
        break;
    case GEMLO_CTRL_EXT_LINK_MODE_SGMII:
        pcs &= ~GEMLO_PCS_LCTL_FORCE_LINK;
        autoneg = true;
        break;
    default:
        autoneg = hw->mac.autoneg != 0;
        if (older) {
            const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_COMPAT_WORD_3, 1, &word);
            if (status != GEMLO_STATUS_SUCCESS) {
                gemlo_debug("%s: NVM Read Error\n", name);
                return status;
            }
            // On gqm and gqn the NVM can veto negotiation but cannot turn it on: with mac.autoneg
            // at 0 the result stays false whatever the word holds.
            if ((word & GEMLO_NVM_COMPAT_NO_AUTONEG) != 0) {
                autoneg = false;
            }
        }
        ctrl |= GEMLO_CTRL_SERDES_LINK_BITS;
        pcs |= GEMLO_PCS_LCTL_FSV_1000_FDV_FULL;
        break;
    }
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    if (autoneg) {
        // A register value of 0x0000000C, for example, becomes 0x0003000C here, while the forced
        // branch below would make it 0x0000009C.
        pcs = (pcs & GEMLO_PCS_LCTL_AN_KEEP) | GEMLO_PCS_LCTL_AN_ENABLE_RESTART;
        // Both pause bits are cleared first, so a mode with no case below advertises no pause at
        // all.
        uint32_t adv = gemlo_read_reg(hw, GEMLO_PCS_ANADV) & ~(GEMLO_PCS_SYM_PAUSE | GEMLO_PCS_ASM_PAUSE);
        switch (hw->fc.requested_mode) {
        case GEMLO_FC_TX_PAUSE: adv |= GEMLO_PCS_ASM_PAUSE; break;
        case GEMLO_FC_RX_PAUSE:
        // Receive-only pause is advertised like full, since the two IEEE 802.3 pause bits cannot
        // express receive-only on its own.
        case GEMLO_FC_FULL: adv |= GEMLO_PCS_SYM_PAUSE | GEMLO_PCS_ASM_PAUSE; break;
        default: break;
        }
        gemlo_write_reg(hw, GEMLO_PCS_ANADV, adv);
        gemlo_debug("%s: Configuring Autoneg:PCS_LCTL=0x%08X\n", name, pcs);
    } else {
        pcs = (pcs & GEMLO_PCS_LCTL_FORCED_KEEP) | GEMLO_PCS_LCTL_FORCED;
        gemlo_debug("%s: Configuring Forced Link:PCS_LCTL=0x%08X\n", name, pcs);
    }
    // This write comes after the advertisement register because it restarts negotiation, which
    // must already see the new pause bits.
    gemlo_write_reg(hw, GEMLO_PCS_LCTL, pcs);
    // A forced link has no negotiation to settle flow control, so the MAC is set directly. SGMII
    // is excluded.
    if (!autoneg && !sgmii) {
        (void)gemlo_force_mac_fc_generic(hw);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Copper speed comes from the generic copper code and anything else from the PCS, so a non-copper
// call also refreshes mac.serdes_link_up.
int32_t gemlo_get_link_up_info_gqm(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    gemlo_trace_entry("gemlo_get_link_up_info_gqm");
    if (hw->phy.media_type == GEMLO_MEDIA_COPPER) {
        return gemlo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    }
    return gemlo_get_pcs_speed_and_duplex_gqm(hw, speed, duplex);
}

int32_t gemlo_check_for_link_gqm(gemlo_hw* hw) {
    const char* name = "gemlo_check_for_link_gqm";
    gemlo_trace_entry(name);
    if (hw->phy.media_type == GEMLO_MEDIA_COPPER) {
        return gemlo_check_for_copper_link_generic(hw);
    }
    uint16_t speed = 0;
    uint16_t duplex = 0;
    (void)gemlo_get_pcs_speed_and_duplex_gqm(hw, &speed, &duplex);
    // The PCS read is made for its side effect on serdes_link_up; its speed and duplex are
    // dropped. The flag is the inverse: link up gives 0, link down gives 1.
    hw->mac.get_link_status = hw->mac.serdes_link_up == 0 ? 1 : 0;
    // Runs whether or not the link is up, and its result is what the caller receives.
    const int32_t status = gemlo_config_fc_after_link_up_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error configuring flow control\n", name);
    }
    return status;
}

// Reads the PHY status on page 0 for copper and page 1 for fiber, records which side has link,
// then runs the normal check. If both sides have link, fiber wins because it is tested first.
int32_t gemlo_check_for_link_media_swap(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_for_link_media_swap");
    gemlo_phy_ops& ops = hw->phy.ops;
    uint16_t copper = 0;
    uint16_t fiber = 0;
    // The chain of status tests stops at the first failed access, so neither value is judged
    // unless both reads succeeded.
    int32_t status = ops.write_reg(hw, GEMLO_M88_PAGE, 0);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = ops.read_reg(hw, GEMLO_PHY_STATUS, &copper);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = ops.write_reg(hw, GEMLO_M88_PAGE, 1);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = ops.read_reg(hw, GEMLO_PHY_STATUS, &fiber);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    auto& gqm = hw->dev_spec.gqm;
    if ((fiber & GEMLO_MII_SR_LINK_STATUS) != 0) {
        if (gqm.media_port != GEMLO_MEDIA_PORT_FIBER) {
            gqm.media_port = GEMLO_MEDIA_PORT_FIBER;
            // Raised only when the port differs from the recorded one. Nothing in this function
            // lowers it, so the consumer has to clear it.
            gqm.media_changed = 1;
        }
        // Page 1 is still selected during this check; page 0 comes back afterwards.
        status = gemlo_check_for_link_gqm(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        return ops.write_reg(hw, GEMLO_M88_PAGE, 0);
    }
    if ((copper & GEMLO_MII_SR_LINK_STATUS) != 0) {
        if (gqm.media_port != GEMLO_MEDIA_PORT_COPPER) {
            gqm.media_port = GEMLO_MEDIA_PORT_COPPER;
            gqm.media_changed = 1;
        }
        // The status reads left page 1 selected, so copper needs page 0 back before the check
        // instead of after it.
        status = ops.write_reg(hw, GEMLO_M88_PAGE, 0);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        return gemlo_check_for_link_gqm(hw);
    }
    // With no link on either side the recorded port stays as it was, and the check still runs so
    // the link state is refreshed.
    status = gemlo_check_for_link_gqm(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return ops.write_reg(hw, GEMLO_M88_PAGE, 0);
}
