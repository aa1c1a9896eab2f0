// Copper PHY link set-up: autonegotiation advertisement and restart, the wait for it, the link
// poll, forced speed and duplex per PHY kind, the per-kind crossover, polarity, downshift and
// master/slave settings, LPLU in D3, and the downshift and polarity read-backs.
#include "gemlo_phy_ids.h"
#include "gemlo_link.h"

#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

// PHY registers and bits beyond the IEEE ones.
constexpr uint32_t GEMLO_PHY_EXT_STATUS_17 = 17;  // m88 specific status / yqp and yqf status
// Registers from 16 up are vendor-defined, so their constants carry numbers instead of meanings.
// Register 16 holds crossover, polarity and carrier-sense bits for the m88 set-up, but the smart
// speed bit for the LPLU code. Check the PHY kind before reusing a bit.
constexpr uint32_t GEMLO_PHY_SPEC_CTRL_16 = 16;
constexpr uint32_t GEMLO_PHY_18 = 18;
constexpr uint32_t GEMLO_PHY_19 = 19;
constexpr uint32_t GEMLO_PHY_20 = 20;
constexpr uint32_t GEMLO_PHY_22 = 22;
constexpr uint32_t GEMLO_PHY_25 = 25;
constexpr uint32_t GEMLO_PHY_26 = 26;
constexpr uint32_t GEMLO_PHY_28 = 28;
constexpr uint32_t GEMLO_PHY_29 = 29;
constexpr uint32_t GEMLO_PHY_30 = 30;
// Lies beyond the five-bit register range, so it can be reached only when the read operation in
// the table understands paged offsets.
constexpr uint32_t GEMLO_YQP_POLARITY_1000 = 0xB4;
constexpr uint32_t GEMLO_YQH_STALL_REGISTER = 0x6110;  // page 776, register 16
constexpr uint16_t GEMLO_M88_ASSERT_CRS_ON_TX = 0x0800;
// Bits 5 and 6 form one field and must be cleared together before a new setting is put in. Manual
// MDI is the value 0, which is why it has no constant here.
constexpr uint16_t GEMLO_M88_MDIX_MASK = 0x0060;
constexpr uint16_t GEMLO_M88_MDIX_MANUAL = 0x0020;
constexpr uint16_t GEMLO_M88_MDIX_AUTO_1000 = 0x0040;
constexpr uint16_t GEMLO_M88_MDIX_AUTO = 0x0060;
constexpr uint16_t GEMLO_M88_POLARITY_REVERSAL = 0x0002;
constexpr uint16_t GEMLO_M88_FORCE_MDIX_CLEAR = 0x0060;
constexpr uint16_t GEMLO_M88_EPSCR_DOWNSHIFT = 0x0070;
constexpr uint16_t GEMLO_M88_ASSERT_CRS_ON_TX_FORCED = 0x0800;
// Covers both crossover bits that gemlo_copper_link_setup_yqp handles in register 18: 0x1000 for
// automatic and 0x2000 for MDIX. Clearing the two leaves manual MDI.
constexpr uint16_t GEMLO_YQP_FORCE_CLEAR = 0x3000;
constexpr uint16_t GEMLO_YQF_FORCE_CLEAR = 0x00C0;
constexpr uint16_t GEMLO_MII_CR_AUTONEG_ENABLE = 0x1000;
constexpr uint16_t GEMLO_MII_CR_FULL_DUPLEX = 0x0100;
constexpr uint16_t GEMLO_MII_CR_SPEED_100 = 0x2000;
constexpr uint16_t GEMLO_MII_CR_SPEED_1000 = 0x0040;
// The complement of the two speed bits, 0x2000 | 0x0040 = 0x2040. With both clear, register 0
// selects 10 Mb/s.
constexpr uint16_t GEMLO_MII_CR_SPEED_10_MASK = 0xDFBF;
// The sum of the four 10 and 100 Mb/s ability bits below, 0x20 + 0x40 + 0x80 + 0x100. Flow control
// bits are outside it, so they are handled separately.
constexpr uint16_t GEMLO_NWAY_AR_SPEEDS = 0x01E0;
constexpr uint16_t GEMLO_NWAY_AR_10T_HD = 0x0020;
constexpr uint16_t GEMLO_NWAY_AR_10T_FD = 0x0040;
constexpr uint16_t GEMLO_NWAY_AR_100TX_HD = 0x0080;
constexpr uint16_t GEMLO_NWAY_AR_100TX_FD = 0x0100;
// Covers the half and full duplex gigabit abilities. The half duplex bit is cleared along with the
// other and is not put back by the set-up code.
constexpr uint16_t GEMLO_CR_1000T_SPEEDS = 0x0300;
constexpr uint16_t GEMLO_CR_1000T_MS_ENABLE = 0x1000;
constexpr uint16_t GEMLO_CR_1000T_MS_VALUE = 0x0800;
constexpr uint16_t GEMLO_CR_2P5G_FD = 0x0080;
constexpr uint16_t GEMLO_LPLU_D3 = 0x0004;      // register 25
constexpr uint16_t GEMLO_SMART_SPEED = 0x0080;  // register 16
// Differs from the full duplex mask in bit 0, the duplex bit. Half duplex has to clear it, while
// full duplex sets it again through 0x1801 and so need not clear it first.
constexpr uint32_t GEMLO_MAC_CTRL_FORCE_CLEAR_HALF = 0x0321;
constexpr uint32_t GEMLO_MAC_CTRL_FORCE_CLEAR_FULL = 0x0320;
constexpr uint32_t GEMLO_MAC_CTRL_FORCE_HALF = 0x1800;
constexpr uint32_t GEMLO_MAC_CTRL_FORCE_FULL = 0x1801;

constexpr uint32_t GEMLO_MS_HW_DEFAULT = 0;
constexpr uint32_t GEMLO_MS_FORCE_MASTER = 1;
constexpr uint32_t GEMLO_MS_FORCE_SLAVE = 2;
constexpr uint32_t GEMLO_MS_AUTO = 3;
constexpr uint32_t GEMLO_SMART_SPEED_ON = 1;
constexpr uint32_t GEMLO_SMART_SPEED_OFF = 2;
constexpr uint8_t GEMLO_MDI_MDI = 1;
constexpr uint8_t GEMLO_MDI_MDIX = 2;
constexpr uint8_t GEMLO_MDI_ALTERNATE = 3;

// The second-generation identifiers whose forced mode needs no DSP reset.
constexpr uint32_t kGemloM88NoDspReset[] = {0x01410C00, 0x01410C90, 0x01410DC0,       0x01410DD0,
                                            0x01410DF0, 0x01410EA0, GEMLO_PHY_ID_2P5G};

// The match is on the whole 32-bit identifier. An id with its low digit changed, such as
// 0x01410DD1, does not match 0x01410DD0 and is treated as a PHY that needs the DSP reset.
bool _gemlo_m88_no_dsp_reset(uint32_t id) {
    for (uint32_t listed : kGemloM88NoDspReset) {
        if (listed == id) {
            return true;
        }
    }
    return false;
}

// The field of register 16 the crossover setting selects.
uint16_t _gemlo_m88_mdix(uint8_t setting, uint16_t alternate) {
    // The result is meant to be ORed into a register whose two crossover bits are already clear,
    // which is why manual MDI can return 0. Zero and unknown settings fall to automatic crossover.
    // The caller supplies the value for setting 3 because the m88 generations differ there.
    switch (setting) {
    case GEMLO_MDI_MDI: return 0;
    case GEMLO_MDI_MDIX: return GEMLO_M88_MDIX_MANUAL;
    case GEMLO_MDI_ALTERNATE: return alternate;
    default: return GEMLO_M88_MDIX_AUTO;
    }
}

// The waiting tail of the forced modes: one poll, the kind's step when it failed, a second.
int32_t _gemlo_forced_wait(gemlo_hw* hw, const char* name, const char* waiting, bool m88_dsp_step) {
    // Without waiting, the DSP step is skipped too, since it depends on the outcome of the first
    // poll.
    if (hw->phy.autoneg_wait_to_complete == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_debug(waiting, name);
    bool link = false;
    int32_t status = gemlo_phy_has_link_generic(hw, GEMLO_FORCED_LINK_POLLS, GEMLO_FORCED_LINK_INTERVAL_US, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // No link after the first poll is not an error. Kinds with the DSP step get it here, and the
    // others just use the second poll as extra time.
    if (!link) {
        if (m88_dsp_step) {
            // The DSP reset follows only if this register write succeeded, and a failure of either
            // ends the wait with that status.
            status = hw->phy.ops.write_reg(hw, GEMLO_PHY_29, 0x001D);
            if (status == GEMLO_STATUS_SUCCESS) {
                status = gemlo_phy_reset_dsp_generic(hw);
            }
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        } else {
            gemlo_debug("%s: Link taking longer than expected.\n", name);
        }
    }
    // The second poll's link result is not passed on: the status tells only whether the PHY could
    // be read. A missing link is noticed later by the poll in gemlo_setup_copper_link_generic.
    return gemlo_phy_has_link_generic(hw, GEMLO_FORCED_LINK_POLLS, GEMLO_FORCED_LINK_INTERVAL_US, &link);
}

// Register 0 read, prepared for the forced mode and written.
int32_t _gemlo_force_control(gemlo_hw* hw) {
    uint16_t control = 0;
    int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_CONTROL, &control);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // This call also rewrites the MAC's control register and turns flow control off, so the MAC is
    // already in forced mode when the PHY's register 0 is written. The read above comes first so
    // that a PHY which does not answer leaves the MAC untouched.
    gemlo_phy_force_speed_duplex_setup(hw, &control);
    return hw->phy.ops.write_reg(hw, GEMLO_PHY_CONTROL, control);
}

// A read-modify-write that keeps the other bits of the register. The debug line prints the value
// after clearing, and a null format makes the call silent. The name argument is used for nothing
// but that line.
int32_t _gemlo_clear_bits(gemlo_hw* hw, uint32_t reg, uint16_t bits, const char* format, const char* name) {
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg(hw, reg, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value &= (uint16_t)~bits;
    status = hw->phy.ops.write_reg(hw, reg, value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (format != nullptr) {
        gemlo_debug(format, name, value);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Forces speed and duplex on a PHY whose register `reg` must lose `bits` first, then waits for
// the forced link.
int32_t _gemlo_force_clearing(gemlo_hw* hw, const char* name, uint32_t reg, uint16_t bits, const char* format,
                              const char* waiting) {
    gemlo_trace_entry(name);
    // Register 0 is written first and the register with the crossover bits after it. A failure in
    // the first step skips the second, and the wait is entered only when both succeeded.
    int32_t status = _gemlo_force_control(hw);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = _gemlo_clear_bits(hw, reg, bits, format, name);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_delay_us(1);
    return _gemlo_forced_wait(hw, name, waiting, false);
}

// Commits the PHY's changes (its software reset).
int32_t _gemlo_commit(gemlo_hw* hw, const char* name) {
    // The set-up functions call this after writing their configuration registers. The operation is
    // called without a null check, so the table must hold a software reset for the PHYs that come
    // here.
    const int32_t status = hw->phy.ops.sw_reset(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error committing the PHY changes\n", name);
    }
    return status;
}

}  // namespace

// Configures the PHY by negotiation or by force, polls for link once, and finishes the MAC side
// only if the link came up. The status reports failed accesses and settings, not whether a cable
// is connected, so callers must look elsewhere for the link state.
int32_t gemlo_setup_copper_link_generic(gemlo_hw* hw) {
    const char* name = "gemlo_setup_copper_link_generic";
    gemlo_trace_entry(name);
    int32_t status;
    if (hw->mac.autoneg != 0) {
        status = gemlo_copper_link_autoneg(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    } else {
        gemlo_debug("%s: Forcing Speed and Duplex\n", name);
        status = hw->phy.ops.force_speed_duplex(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error Forcing Speed and Duplex\n", name);
            return status;
        }
    }
    bool link = false;
    // The interval of 10 is in microseconds. That is below the 1000 at which the poll changes to
    // millisecond delays, so this is a quick look and not a long wait.
    status = gemlo_phy_has_link_generic(hw, GEMLO_COPPER_LINK_POLLS, 10, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // An unplugged cable is a normal state, so this returns success. Collision distance and flow
    // control are left alone, since both depend on what the link settled on.
    if (!link) {
        gemlo_debug("%s: Unable to establish link!!!\n", name);
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_debug("%s: Valid link established!!!\n", name);
    hw->mac.ops.config_collision_dist(hw);
    return gemlo_config_fc_after_link_up_generic(hw);
}

// Narrows the advertised set, writes it to the PHY, restarts negotiation, and waits for the result
// if asked. The order matters: the PHY sends its advertisement registers during negotiation, so a
// restart before they are written would offer the old abilities.
int32_t gemlo_copper_link_autoneg(gemlo_hw* hw) {
    const char* name = "gemlo_copper_link_autoneg";
    gemlo_trace_entry(name);
    // Drops speeds the PHY cannot offer, and falls back to the whole mask if nothing is left. With
    // a mask of 0x0F, a request of 0x2F becomes 0x0F; a request of 0x20 becomes 0 and then 0x0F
    // too.
    hw->phy.autoneg_advertised &= hw->phy.autoneg_mask;
    if (hw->phy.autoneg_advertised == 0) {
        hw->phy.autoneg_advertised = hw->phy.autoneg_mask;
    }
    gemlo_debug("%s: Reconfiguring auto-neg advertisement params\n", name);
    int32_t status = gemlo_phy_setup_autoneg(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error Setting up Auto-Negotiation\n", name);
        return status;
    }
    gemlo_debug("%s: Restarting Auto-Neg\n", name);
    uint16_t control = 0;
    status = hw->phy.ops.read_reg(hw, GEMLO_PHY_CONTROL, &control);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = hw->phy.ops.write_reg(hw, GEMLO_PHY_CONTROL, (uint16_t)(control | GEMLO_MII_CR_RESTART_AUTONEG));
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Waiting is optional. When it is off, the function returns with negotiation still running.
    if (hw->phy.autoneg_wait_to_complete != 0) {
        status = gemlo_wait_autoneg(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error while waiting for autoneg to complete\n", name);
            return status;
        }
    }
    // Reached only when the restart was written and an optional wait had no read error. Earlier
    // failures return with the flag as it was.
    hw->mac.get_link_status = 1;
    return GEMLO_STATUS_SUCCESS;
}

// Builds the advertisement registers from autoneg_advertised and fc.current_mode. All reads and
// the flow control check come before the first write, so a failed read or a bad mode leaves the
// PHY's advertisement unchanged.
int32_t gemlo_phy_setup_autoneg(gemlo_hw* hw) {
    const char* name = "gemlo_phy_setup_autoneg";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    phy.autoneg_advertised &= phy.autoneg_mask;
    const bool gigabit = (phy.autoneg_mask & GEMLO_ADVERTISE_1000_FULL) != 0;
    // The mask alone is not enough: the 2.5 Gb/s control register is touched only on the one PHY
    // id known to have it. Elsewhere ctrl2500 is a local value that is not written.
    const bool twoandhalf = (phy.autoneg_mask & GEMLO_ADVERTISE_2500_FULL) != 0 && phy.id == GEMLO_PHY_ID_2P5G;
    uint16_t adv = 0;
    uint16_t ctrl1000 = 0;
    uint16_t ctrl2500 = 0;
    int32_t status = phy.ops.read_reg(hw, GEMLO_PHY_AUTONEG_ADV, &adv);
    if (status == GEMLO_STATUS_SUCCESS && gigabit) {
        status = phy.ops.read_reg(hw, GEMLO_PHY_1000T_CTRL, &ctrl1000);
    }
    if (status == GEMLO_STATUS_SUCCESS && twoandhalf) {
        status = phy.ops.read_reg(hw, GEMLO_PHY_2P5G_CONTROL, &ctrl2500);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Clears the old speed abilities so that a speed removed from the request really disappears.
    // With 10 and 100 Mb/s full duplex requested, the field ends as 0x0040 | 0x0100 = 0x0140,
    // whatever it held before.
    adv &= (uint16_t)~GEMLO_NWAY_AR_SPEEDS;
    ctrl1000 &= (uint16_t)~GEMLO_CR_1000T_SPEEDS;
    gemlo_debug("%s: autoneg_advertised %x\n", name, phy.autoneg_advertised);
    const uint16_t speeds = phy.autoneg_advertised;
    if (speeds & GEMLO_ADVERTISE_10_HALF) {
        gemlo_debug("%s: Advertise 10mb Half duplex\n", name);
        adv |= GEMLO_NWAY_AR_10T_HD;
    }
    if (speeds & GEMLO_ADVERTISE_10_FULL) {
        gemlo_debug("%s: Advertise 10mb Full duplex\n", name);
        adv |= GEMLO_NWAY_AR_10T_FD;
    }
    if (speeds & GEMLO_ADVERTISE_100_HALF) {
        gemlo_debug("%s: Advertise 100mb Half duplex\n", name);
        adv |= GEMLO_NWAY_AR_100TX_HD;
    }
    if (speeds & GEMLO_ADVERTISE_100_FULL) {
        gemlo_debug("%s: Advertise 100mb Full duplex\n", name);
        adv |= GEMLO_NWAY_AR_100TX_FD;
    }
    // Gigabit half duplex is logged and dropped. Its bit was cleared above, so it is not
    // advertised even if the register held it before.
    if (speeds & GEMLO_ADVERTISE_1000_HALF) {
        gemlo_debug("%s: Advertise 1000mb Half duplex request denied!\n", name);
    }
    if (speeds & GEMLO_ADVERTISE_1000_FULL) {
        gemlo_debug("%s: Advertise 1000mb Full duplex\n", name);
        ctrl1000 |= GEMLO_CR_1000T_FD_CAPS;
    }
    if (speeds & GEMLO_ADVERTISE_2500_HALF) {
        gemlo_debug("%s: Advertise 2500mb Half duplex request denied!\n", name);
    }
    if (speeds & GEMLO_ADVERTISE_2500_FULL) {
        gemlo_debug("%s: Advertise 2500mb Full duplex\n", name);
        ctrl2500 |= GEMLO_CR_2P5G_FD;
    } else {
        // The 2.5 Gb/s bit was not cleared with the other speeds, so it is cleared here when that
        // speed is not wanted.
        ctrl2500 &= (uint16_t)~GEMLO_CR_2P5G_FD;
    }
    // Pause is advertised with two bits, and receive-only pause has no code of its own. It is
    // offered like full flow control, with both bits set, and the real mode has to be settled
    // after link-up. Transmit-only sets the asymmetric bit and clears the symmetric one.
    switch (hw->fc.current_mode) {
    case GEMLO_FC_NONE: adv &= (uint16_t) ~(GEMLO_NWAY_AR_ASM_DIR | GEMLO_NWAY_AR_PAUSE); break;
    case GEMLO_FC_RX_PAUSE:
    case GEMLO_FC_FULL: adv |= GEMLO_NWAY_AR_ASM_DIR | GEMLO_NWAY_AR_PAUSE; break;
    case GEMLO_FC_TX_PAUSE: adv = (uint16_t)((adv | GEMLO_NWAY_AR_ASM_DIR) & ~GEMLO_NWAY_AR_PAUSE); break;
    // Returns before the first write, so an unknown mode changes no PHY register.
    default: gemlo_debug("%s: Flow control param set incorrectly\n", name); return GEMLO_STATUS_CONFIG_ERROR;
    }
    status = phy.ops.write_reg(hw, GEMLO_PHY_AUTONEG_ADV, adv);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_debug("%s: Auto-Neg Advertising %x\n", name, adv);
    status = GEMLO_STATUS_SUCCESS;
    if (gigabit) {
        status = phy.ops.write_reg(hw, GEMLO_PHY_1000T_CTRL, ctrl1000);
    }
    if (twoandhalf) {
        status = phy.ops.write_reg(hw, GEMLO_PHY_2P5G_CONTROL, ctrl2500);
    }
    return status;
}

// Polls the PHY status register at 100 ms steps, up to GEMLO_AUTONEG_WAIT_POLLS times, and stops
// early on completion. Success means the register could be read, so a caller that needs the link
// must check for it separately.
int32_t gemlo_wait_autoneg(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_wait_autoneg");
    if (hw->phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    for (uint32_t i = 0; i < GEMLO_AUTONEG_WAIT_POLLS; i++) {
        uint16_t value = 0;
        int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS, &value);
        if (status == GEMLO_STATUS_SUCCESS) {
            // The status register holds latched bits that a read releases. The first read flushes
            // them and the second one is evaluated.
            status = hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS, &value);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if ((value & GEMLO_MII_SR_AUTONEG_COMPLETE) != 0) {
            break;
        }
        gemlo_delay_ms(100);
    }
    return GEMLO_STATUS_SUCCESS;  // running out of time is not a failure
}

// Polls the link bit up to the given number of times. The result goes into success and the status
// covers only PHY access, so callers have to check both.
int32_t gemlo_phy_has_link_generic(gemlo_hw* hw, uint32_t iterations, uint32_t usec_interval, bool* success) {
    gemlo_trace_entry("gemlo_phy_has_link_generic");
    *success = false;
    // With no read operation or zero iterations there is nothing to poll, and the caller gets
    // success status with the link reported as down.
    if (hw->phy.ops.read_reg == nullptr || iterations == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    auto wait = [usec_interval] {
        // Long intervals use the millisecond delay, and the division drops the remainder: 1500
        // becomes 1 ms, while 10 stays a 10 microsecond delay.
        if (usec_interval >= 1000) {
            gemlo_delay_ms(usec_interval / 1000);
        } else {
            gemlo_delay_us(usec_interval);
        }
    };
    // The counter outlives the loop because it carries the result. With three iterations, a link
    // seen on the last pass leaves it at 2 and reports true, while running out leaves it at 3 and
    // reports false.
    uint32_t i = 0;
    for (; i < iterations; i++) {
        uint16_t value = 0;
        // The link bit is latched low: the second read tells the link as it is now.
        if (hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS, &value) != GEMLO_STATUS_SUCCESS) {
            // A failed first read is tolerated, since the PHY may be briefly unable to answer.
            // After the wait the second read decides, and its failure ends the poll.
            wait();
        }
        const int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if ((value & GEMLO_MII_SR_LINK_STATUS) != 0) {
            break;
        }
        wait();
    }
    *success = i < iterations;
    return GEMLO_STATUS_SUCCESS;
}

// Computes the forced value of PHY register 0 into phy_ctrl but leaves writing it to the caller,
// while the MAC's control register is written here. Both ends must be forced to the same speed and
// duplex, so they are derived together from forced_speed_duplex.
int32_t gemlo_phy_force_speed_duplex_setup(gemlo_hw* hw, uint16_t* phy_ctrl) {
    const char* name = "gemlo_phy_force_speed_duplex_setup";
    gemlo_trace_entry(name);
    // Pause abilities are exchanged through negotiation, which is switched off in this mode, so
    // flow control is set to none.
    hw->fc.current_mode = GEMLO_FC_NONE;
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    uint16_t control = (uint16_t)(*phy_ctrl & ~GEMLO_MII_CR_AUTONEG_ENABLE);
    const uint8_t forced = hw->mac.forced_speed_duplex;
    // Anything without the half duplex bit counts as full, and anything without the 100 bit counts
    // as 10 Mb/s. Gigabit cannot be forced by this path.
    if ((forced & GEMLO_FORCED_HALF) != 0) {
        control &= (uint16_t)~GEMLO_MII_CR_FULL_DUPLEX;
        ctrl = (ctrl & ~GEMLO_MAC_CTRL_FORCE_CLEAR_HALF) | GEMLO_MAC_CTRL_FORCE_HALF;
        gemlo_debug("%s: Half Duplex\n", name);
    } else {
        control |= GEMLO_MII_CR_FULL_DUPLEX;
        ctrl = (ctrl & ~GEMLO_MAC_CTRL_FORCE_CLEAR_FULL) | GEMLO_MAC_CTRL_FORCE_FULL;
        gemlo_debug("%s: Full Duplex\n", name);
    }
    if ((forced & GEMLO_FORCED_100) != 0) {
        // Both speed bits must be settled, because the gigabit bit may still be set from
        // negotiation. Starting from 0x1140, forcing 100 Mb/s half duplex goes 0x0140, 0x0040,
        // 0x2000. Forcing 10 Mb/s full duplex gives 0x0100.
        control = (uint16_t)((control & ~GEMLO_MII_CR_SPEED_1000) | GEMLO_MII_CR_SPEED_100);
        ctrl |= GEMLO_CTRL_SPD_100;
        gemlo_debug("%s: Forcing 100mb\n", name);
    } else {
        control &= GEMLO_MII_CR_SPEED_10_MASK;
        gemlo_debug("%s: Forcing 10mb\n", name);
    }
    hw->mac.ops.config_collision_dist(hw);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    *phy_ctrl = control;
    return GEMLO_STATUS_SUCCESS;
}

// Drops the automatic and MDIX bits of register 18, so the crossover is fixed to MDI while speed
// and duplex are forced.
int32_t gemlo_phy_force_speed_duplex_yqp(gemlo_hw* hw) {
    return _gemlo_force_clearing(hw, "gemlo_phy_force_speed_duplex_yqp", GEMLO_PHY_18, GEMLO_YQP_FORCE_CLEAR,
                                 "%s: YQP PSCR: %X\n", "%s: Waiting for forced speed/duplex link on YQP phy.\n");
}

// Same sequence as the yqp kind, with other bits in another register.
int32_t gemlo_phy_force_speed_duplex_yqf(gemlo_hw* hw) {
    return _gemlo_force_clearing(hw, "gemlo_phy_force_speed_duplex_yqf", GEMLO_PHY_28, GEMLO_YQF_FORCE_CLEAR,
                                 "%s: YQF PMC: %X\n", "%s: Waiting for forced speed/duplex link on YQF phy.\n");
}

// This kind has no crossover bits to clear, so register 0 is the only PHY register written before
// the wait.
int32_t gemlo_phy_force_speed_duplex_gqo(gemlo_hw* hw) {
    const char* name = "gemlo_phy_force_speed_duplex_gqo";
    gemlo_trace_entry(name);
    const int32_t status = _gemlo_force_control(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_delay_us(1);
    return _gemlo_forced_wait(hw, name, "%s: Waiting for forced speed/duplex link on gqo phy\n", false);
}

// Fixes the crossover, forces register 0, resets the PHY to apply both, and then waits. PHYs that
// use the DSP step get two registers adjusted again at the end, after the resets are over.
int32_t gemlo_phy_force_speed_duplex_m88(gemlo_hw* hw) {
    const char* name = "gemlo_phy_force_speed_duplex_m88";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    int32_t status;
    // The integrated kind keeps its crossover setting. For the rest, clearing the two bits selects
    // manual MDI.
    if (phy.type != GEMLO_PHY_M88_INTEGRATED) {
        status =
            _gemlo_clear_bits(hw, GEMLO_PHY_SPEC_CTRL_16, GEMLO_M88_FORCE_MDIX_CLEAR, "%s: M88GEMLO PSCR: %X\n", name);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    status = _gemlo_force_control(hw);
    if (status == GEMLO_STATUS_SUCCESS) {
        // The reset must follow both register writes, since it is what makes the PHY take them up.
        status = phy.ops.sw_reset(hw);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Decides two things: whether the wait may reset the DSP and whether the final register writes
    // are made. The first happens only if waiting is on and the first poll found no link; the
    // second does not depend on waiting.
    const bool listed = _gemlo_m88_no_dsp_reset(phy.id);
    status = _gemlo_forced_wait(hw, name, "%s: Waiting for forced speed/duplex link on M88 phy.\n",
                                phy.type == GEMLO_PHY_M88 && !listed);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (phy.type == GEMLO_PHY_M88 && !listed) {
        uint16_t value = 0;
        status = phy.ops.read_reg(hw, GEMLO_PHY_20, &value);
        if (status == GEMLO_STATUS_SUCCESS) {
            // Sets the same 0x0070 bits that gemlo_copper_link_setup_m88 includes in 0x0170 and
            // 0x0870, without changing the rest of register 20.
            status = phy.ops.write_reg(hw, GEMLO_PHY_20, (uint16_t)(value | GEMLO_M88_EPSCR_DOWNSHIFT));
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy.ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL_16, &value);
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            status =
                phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL_16, (uint16_t)(value | GEMLO_M88_ASSERT_CRS_ON_TX_FORCED));
        }
    }
    return status;
}

// Prepares register 16, then the extra registers of particular kinds, and commits them with one
// software reset. Negotiation is neither configured nor started here. With reset_disable set,
// nothing is touched, because the settings could not be committed without a reset.
int32_t gemlo_copper_link_setup_m88(gemlo_hw* hw) {
    const char* name = "gemlo_copper_link_setup_m88";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    if (phy.reset_disable != 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = phy.ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL_16, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The yqb kind gets this bit further down, since one of its ids must first go through a commit
    // with the bit clear. By the final write of register 16 the bit is set for each kind.
    if (phy.type != GEMLO_PHY_YQB) {
        value |= GEMLO_M88_ASSERT_CRS_ON_TX;
    }
    value = (uint16_t)((value & ~GEMLO_M88_MDIX_MASK) | _gemlo_m88_mdix(phy.mdix, GEMLO_M88_MDIX_AUTO_1000));
    // The bit is cleared first and set again only when correction is disabled, so a leftover value
    // cannot survive a change of the setting.
    value &= (uint16_t)~GEMLO_M88_POLARITY_REVERSAL;
    if (phy.disable_polarity_correction != 0) {
        value |= GEMLO_M88_POLARITY_REVERSAL;
    }
    if (phy.type == GEMLO_PHY_YQB) {
        if (phy.id == GEMLO_PHY_ID_M88_CB1) {
            // Writes the new crossover and polarity settings with bit 11 clear and commits them.
            // The write below then sets the bit, so this id sees a real change from 0 to 1 across
            // two commits.
            status = phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL_16, (uint16_t)(value & ~GEMLO_M88_ASSERT_CRS_ON_TX));
            if (status == GEMLO_STATUS_SUCCESS) {
                status = _gemlo_commit(hw, name);
            }
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
        value |= GEMLO_M88_ASSERT_CRS_ON_TX;
    }
    status = phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL_16, value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (phy.type == GEMLO_PHY_M88 && phy.revision <= 3 && phy.id != GEMLO_PHY_ID_M88_CB1) {
        uint16_t ext = 0;
        status = phy.ops.read_reg(hw, GEMLO_PHY_20, &ext);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // The two cases differ in the field they clear and fill. From 0x0C60, the first gives
        // 0x0060 | 0x0870 = 0x0870 and the second gives 0x0060 | 0x0170 = 0x0170. The first mask
        // leaves bit 8 as it was read.
        if (phy.revision == 2 && phy.id == GEMLO_PHY_ID_M88_CC0) {
            ext = (uint16_t)((ext & 0xF1FF) | 0x0870);
        } else {
            ext = (uint16_t)((ext & 0xF0FF) | 0x0170);
        }
        status = phy.ops.write_reg(hw, GEMLO_PHY_20, ext);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (phy.type == GEMLO_PHY_YQB && phy.id == GEMLO_PHY_ID_M88_CB1) {
        status = phy.ops.write_reg(hw, GEMLO_PHY_29, 0x0003);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy.ops.write_reg(hw, GEMLO_PHY_30, 0x0000);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    // One reset covers the register writes above, so new settings that need committing belong
    // before this line.
    status = _gemlo_commit(hw, name);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // This adjustment comes after the commit, and no further reset follows it. It clears bits 2 to
    // 4 and sets bit 5, so 0x001C becomes 0x0020.
    if (phy.type == GEMLO_PHY_YQH) {
        uint16_t ext = 0;
        status = phy.ops.read_reg(hw, GEMLO_PHY_20, &ext);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = phy.ops.write_reg(hw, GEMLO_PHY_20, (uint16_t)((ext & 0xFFE3) | 0x0020));
        }
    }
    return status;
}

// The second-generation variant keeps crossover, polarity, downshift and carrier sense in register
// 16, so it does not write register 20. It ends with the master/slave setting, which the
// first-generation function does not apply.
int32_t gemlo_copper_link_setup_m88_gen2(gemlo_hw* hw) {
    const char* name = "gemlo_copper_link_setup_m88_gen2";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    if (phy.reset_disable != 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = phy.ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL_16, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // On this one id, setting 3 gives 0x0060, the same as automatic crossover. The others get
    // 0x0040.
    const uint16_t alternate = phy.id == GEMLO_PHY_ID_M88_C90 ? GEMLO_M88_MDIX_AUTO : GEMLO_M88_MDIX_AUTO_1000;
    value = (uint16_t)((value & ~GEMLO_M88_MDIX_MASK) | _gemlo_m88_mdix(phy.mdix, alternate));
    value &= (uint16_t)~GEMLO_M88_POLARITY_REVERSAL;
    if (phy.disable_polarity_correction != 0) {
        value |= GEMLO_M88_POLARITY_REVERSAL;
    }
    // This id is first committed with bit 11 clear. The common write below sets the bit and is
    // committed in turn, so the PHY is reset twice.
    if (phy.id == GEMLO_PHY_ID_M88E1543) {
        status = phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL_16, (uint16_t)(value & ~GEMLO_M88_ASSERT_CRS_ON_TX));
        if (status == GEMLO_STATUS_SUCCESS) {
            status = _gemlo_commit(hw, name);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    // Bits 12 to 14 are replaced and the rest is kept: 0x3060 & 0x8FFF is 0x0060, and adding
    // 0x5800 gives 0x5860.
    value = (uint16_t)((value & 0x8FFF) | 0x5800);  // downshift after five tries, bit 11 set
    status = phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL_16, value);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = _gemlo_commit(hw, name);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_apply_master_slave_setting(hw);
}

// Resets the PHY first and configures it afterwards, the reverse of the m88 order, so the reset
// cannot wipe the new settings. Low-power link-up is turned off next, followed by crossover and
// the negotiation settings.
int32_t gemlo_copper_link_setup_yqp(gemlo_hw* hw) {
    const char* name = "gemlo_copper_link_setup_yqp";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    if (phy.reset_disable != 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = phy.ops.hw_reset(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error resetting the PHY.\n", name);
        return status;
    }
    // Gives the PHY time to come back after the hardware reset before its registers are used
    // again.
    gemlo_delay_ms(100);
    if (phy.type == GEMLO_PHY_YQP_FIRST) {
        status = phy.ops.set_d3_lplu_state(hw, false);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error Disabling LPLU D3\n", name);
            return status;
        }
    }
    // Not each PHY has a D0 operation, so a null entry is skipped. The D3 call above has no such
    // test, so the first yqp kind must provide that entry.
    if (phy.ops.set_d0_lplu_state != nullptr) {
        status = phy.ops.set_d0_lplu_state(hw, false);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error Disabling LPLU D0\n", name);
            return status;
        }
    }
    uint16_t value = 0;
    status = phy.ops.read_reg(hw, GEMLO_PHY_18, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The automatic bit overrides the manual choice, so it is cleared first and set again only for
    // settings other than the two manual ones. In the automatic case bit 0x2000 keeps whatever
    // value was read.
    value &= (uint16_t)~0x1000;
    if (phy.mdix == GEMLO_MDI_MDI) {
        value &= (uint16_t)~0x2000;
    } else if (phy.mdix == GEMLO_MDI_MDIX) {
        value |= 0x2000;
    } else {
        value |= 0x1000;
    }
    status = phy.ops.write_reg(hw, GEMLO_PHY_18, value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The remaining steps concern negotiation, so forced mode is finished here.
    if (hw->mac.autoneg == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    // With gigabit as the sole advertised speed there is no lower speed to fall back to, so smart
    // speed is turned off. Clearing 0x1000 in the gigabit control register also means that
    // gemlo_apply_master_slave_setting, called next, records the original type as automatic.
    if (phy.autoneg_advertised == GEMLO_ADVERTISE_1000_FULL) {
        status = _gemlo_clear_bits(hw, GEMLO_PHY_SPEC_CTRL_16, 0x0080, nullptr, name);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = _gemlo_clear_bits(hw, GEMLO_PHY_1000T_CTRL, 0x1000, nullptr, name);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return gemlo_apply_master_slave_setting(hw);
}

// One kind needs a hardware reset before its registers are written; the others are configured as
// they are. The function does not issue a software reset of its own.
int32_t gemlo_copper_link_setup_gqo(gemlo_hw* hw) {
    const char* name = "gemlo_copper_link_setup_gqo";
    gemlo_trace_entry(name);
    gemlo_phy_info& phy = hw->phy;
    if (phy.reset_disable != 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status;
    if (phy.type == GEMLO_PHY_HUB_D) {
        status = phy.ops.hw_reset(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error resetting the PHY.\n", name);
            return status;
        }
    }
    uint16_t value = 0;
    status = phy.ops.read_reg(hw, GEMLO_PHY_22, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value |= 0x0C00;
    // Bit 15 is added except on these two kinds, where it keeps the value that was read.
    if (phy.type != GEMLO_PHY_HUB_B && phy.type != GEMLO_PHY_HUB_C) {
        value |= 0x8000;
    }
    status = phy.ops.write_reg(hw, GEMLO_PHY_22, value);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = phy.ops.read_reg(hw, GEMLO_PHY_18, &value);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Bits 9 and 10 form the crossover field. Clearing both gives MDI, so that setting needs no
    // branch of its own; 0x0200 is MDIX, and any other setting becomes automatic with 0x0400.
    value &= (uint16_t)~0x0600;
    if (phy.mdix == GEMLO_MDI_MDIX) {
        value |= 0x0200;
    } else if (phy.mdix != GEMLO_MDI_MDI) {
        value |= 0x0400;
    }
    status = phy.ops.write_reg(hw, GEMLO_PHY_18, value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_apply_master_slave_setting(hw);
}

// Records how the gigabit master/slave role was configured, then applies ms_type. The record must
// be made before the value is changed, or the original would be lost. For example, 0x1800 is
// recorded as forced master, and forcing slave turns it into 0x1000.
int32_t gemlo_apply_master_slave_setting(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_apply_master_slave_setting");
    gemlo_phy_info& phy = hw->phy;
    uint16_t value = 0;
    const int32_t status = phy.ops.read_reg(hw, GEMLO_PHY_1000T_CTRL, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if ((value & GEMLO_CR_1000T_MS_ENABLE) == 0) {
        phy.original_ms_type = GEMLO_MS_AUTO;
    } else {
        phy.original_ms_type = (value & GEMLO_CR_1000T_MS_VALUE) != 0 ? GEMLO_MS_FORCE_MASTER : GEMLO_MS_FORCE_SLAVE;
    }
    switch (phy.ms_type) {
    case GEMLO_MS_FORCE_MASTER: value |= GEMLO_CR_1000T_MS_ENABLE | GEMLO_CR_1000T_MS_VALUE; break;
    case GEMLO_MS_FORCE_SLAVE: value = (uint16_t)((value | GEMLO_CR_1000T_MS_ENABLE) & ~GEMLO_CR_1000T_MS_VALUE); break;
    // Clearing the enable bit is sufficient: the role bit has no effect while manual configuration
    // is off, so it stays as it was.
    case GEMLO_MS_AUTO: value &= (uint16_t)~GEMLO_CR_1000T_MS_ENABLE; break;
    case GEMLO_MS_HW_DEFAULT:
    // The default setting writes back the value just read, which leaves the role as the hardware
    // had it.
    default: break;
    }
    return phy.ops.write_reg(hw, GEMLO_PHY_1000T_CTRL, value);
}

int32_t gemlo_set_d3_lplu_state_generic(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d3_lplu_state_generic");
    return gemlo_set_d3_lplu_state_at(hw, active, GEMLO_PHY_25, GEMLO_LPLU_D3);
}

// Low-power link-up and smart speed must not be active together. Turning the first on clears the
// smart speed bit in register 16, and turning it off restores that bit from the configured
// setting. Register and bit are parameters so that other kinds can share the logic.
int32_t gemlo_set_d3_lplu_state_at(gemlo_hw* hw, bool active, uint32_t reg, uint16_t bit) {
    gemlo_phy_info& phy = hw->phy;
    if (phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = phy.ops.read_reg(hw, reg, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (active) {
        // Only for the advertisement sets that keep a lower speed to fall back on.
        const uint16_t speeds = phy.autoneg_advertised;
        // The comparison is with whole sets, not single bits. A set such as 0x20 matches none of
        // the three, so the call returns success without writing anything, and the caller gets no
        // sign that the request was passed over.
        if (speeds != 0x2F && speeds != 0x0F && speeds != 0x03) {
            return GEMLO_STATUS_SUCCESS;
        }
        status = phy.ops.write_reg(hw, reg, (uint16_t)(value | bit));
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        status = phy.ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL_16, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        return phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL_16, (uint16_t)(value & ~GEMLO_SMART_SPEED));
    }
    status = phy.ops.write_reg(hw, reg, (uint16_t)(value & ~bit));
    // If smart speed is neither explicitly on nor off, register 16 keeps its present value. A
    // failed write takes the same exit with its error status.
    if (status != GEMLO_STATUS_SUCCESS ||
        (phy.smart_speed != GEMLO_SMART_SPEED_ON && phy.smart_speed != GEMLO_SMART_SPEED_OFF)) {
        return status;
    }
    status = phy.ops.read_reg(hw, GEMLO_PHY_SPEC_CTRL_16, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value = phy.smart_speed == GEMLO_SMART_SPEED_ON ? (uint16_t)(value | GEMLO_SMART_SPEED)
                                                    : (uint16_t)(value & ~GEMLO_SMART_SPEED);
    return phy.ops.write_reg(hw, GEMLO_PHY_SPEC_CTRL_16, value);
}

// Picks the status register and bit by PHY kind and stores whether the link came up below its best
// speed. If the read fails, speed_downgraded keeps its earlier value, so check the status before
// using it.
int32_t gemlo_check_downshift_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_downshift_generic");
    gemlo_phy_info& phy = hw->phy;
    uint32_t reg;
    uint16_t bit;
    switch (phy.type) {
    case GEMLO_PHY_M88:
    case GEMLO_PHY_GQGG:
    case GEMLO_PHY_YQB:
    case GEMLO_PHY_YQH:
    case GEMLO_PHY_M88_INTEGRATED:
        reg = GEMLO_PHY_EXT_STATUS_17;
        bit = 0x0020;
        break;
    case GEMLO_PHY_YQP_FIRST:
    case GEMLO_PHY_YQP:
    case GEMLO_PHY_YQP_THIRD:
        reg = GEMLO_PHY_19;
        bit = 0x8000;
        break;
    // Kinds without a known downshift bit report no downshift and do not touch the PHY.
    default: phy.speed_downgraded = 0; return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    const int32_t status = phy.ops.read_reg(hw, reg, &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        phy.speed_downgraded = (value & bit) != 0;
    }
    return status;
}

namespace {

int32_t _gemlo_polarity_from(gemlo_hw* hw, uint32_t reg, uint16_t bit) {
    uint16_t value = 0;
    const int32_t status = hw->phy.ops.read_reg(hw, reg, &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        // With a mask of several bits, one set bit is enough to give 1. After a failed read the
        // old polarity remains.
        hw->phy.cable_polarity = (value & bit) != 0 ? 1 : 0;
    }
    return status;
}

}  // namespace

int32_t gemlo_check_polarity_m88(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_polarity_m88");
    return _gemlo_polarity_from(hw, GEMLO_PHY_EXT_STATUS_17, 0x0002);
}

// The place of the polarity information depends on the link speed, so the speed bits in register
// 17 are read first.
int32_t gemlo_check_polarity_yqp(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_polarity_yqp");
    uint16_t value = 0;
    const int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_EXT_STATUS_17, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Both bits must be set to count as gigabit; 0x8000 alone takes the other path. The gigabit
    // register has four polarity bits under 0x0078, so a value of 0x0008 already reports 1.
    if ((value & 0xC000) == 0xC000) {
        return _gemlo_polarity_from(hw, GEMLO_YQP_POLARITY_1000, 0x0078);
    }
    return _gemlo_polarity_from(hw, GEMLO_PHY_EXT_STATUS_17, 0x0002);
}

// The polarity bit is in a different register depending on whether correction is in use, so
// polarity_correction must be up to date before this call.
int32_t gemlo_check_polarity_yqf(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_polarity_yqf");
    if (hw->phy.polarity_correction != 0) {
        return _gemlo_polarity_from(hw, GEMLO_PHY_SPEC_CTRL_16, 0x0100);
    }
    return _gemlo_polarity_from(hw, GEMLO_PHY_EXT_STATUS_17, 0x0020);
}

int32_t gemlo_check_polarity_gqo(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_polarity_gqo");
    return _gemlo_polarity_from(hw, GEMLO_PHY_26, 0x0400);
}

// Acts only on the yqh kind and only for one link state. Otherwise it returns without writing, so
// it can be called for other kinds as well.
int32_t gemlo_link_stall_workaround_yqh(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_link_stall_workaround_yqh");
    if (hw->phy.type != GEMLO_PHY_YQH) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg(hw, GEMLO_PHY_CONTROL, &value);
    // In loopback there is no real link to repair, so the function leaves with the status of the
    // read, which is success here.
    if (status != GEMLO_STATUS_SUCCESS || (value & GEMLO_MII_CR_LOOPBACK) != 0) {
        return status;
    }
    status = hw->phy.ops.read_reg(hw, GEMLO_PHY_EXT_STATUS_17, &value);
    // Requires bits 15, 11 and 10 set and bit 14 clear. A value of 0xAC08 masks to 0x8C00 and goes
    // on, while 0xCC00 stops here.
    if (status != GEMLO_STATUS_SUCCESS || (value & 0xCC00) != 0x8C00) {
        return status;
    }
    gemlo_delay_ms(200);
    // Sets bit 2, which the next write clears again, so the register sees a short pulse. The
    // status of this first write is returned on failure, and the second write is then not
    // attempted.
    status = hw->phy.ops.write_reg(hw, GEMLO_YQH_STALL_REGISTER, 0x0404);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    (void)hw->phy.ops.write_reg(hw, GEMLO_YQH_STALL_REGISTER, 0x0400);
    return GEMLO_STATUS_SUCCESS;
}
