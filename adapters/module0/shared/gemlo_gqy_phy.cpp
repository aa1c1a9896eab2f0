// The chipset-hub PHY: the two parameter initialisers, the bring-up of the platform-hub PHYs
// (gating the hardware's own configuration, the LANPHYPC power cycle), the PHY reset and what
// must follow it (LCD configuration from the NVM's extended area, SMBus address, OEM bits, the
// per-PHY register workarounds), the low-power link-up controls, power-down and the MAC-PHY
// lock-loss workaround of the oldest generation.
#include "gemlo_api.h"
#include "gemlo_gqy.h"
#include "gemlo_link.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_phy_ids.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_FEXTNVM_SW_CONFIG = 0x00000001;
constexpr uint32_t GEMLO_FEXTNVM_SW_CONFIG_HUB = 0x08000000;
// The field is eight bits wide, so a configuration area holds at most 255 pairs.
constexpr uint32_t GEMLO_EXTCNF_SIZE_MASK = 0x00FF0000;
constexpr uint32_t GEMLO_EXTCNF_SIZE_SHIFT = 16;
// Bits 17 to 23 hold a seven-bit address, which gemlo_write_smbus_addr shifts down into the low
// seven bits of the PHY register.
constexpr uint32_t GEMLO_STRAP_SMBUS_ADDR_MASK = 0x00FE0000;
constexpr uint32_t GEMLO_STRAP_SMBUS_ADDR_SHIFT = 17;
constexpr uint32_t GEMLO_STRAP_SMT_FREQ_MASK = 0x00003000;
constexpr uint32_t GEMLO_STRAP_SMT_FREQ_SHIFT = 12;
constexpr uint32_t GEMLO_PHY_CTRL_D0A_LPLU = 0x00000002;
constexpr uint32_t GEMLO_PHY_CTRL_NOND0A_LPLU = 0x00000004;
// Bits 3 and 6 together. gemlo_oem_bits_config_gqy tests for either of them outside D0, and the
// lock-loss workaround sets both.
constexpr uint32_t GEMLO_PHY_CTRL_GBE_OFF_MASK = 0x48;
// The D0A and non-D0A low-power link-up bits combined, so either one counts when the device is
// leaving D0.
constexpr uint32_t GEMLO_PHY_CTRL_LPLU_MASK = 0x06;
constexpr uint16_t GEMLO_OEM_GBE_DISABLE = 0x0040;
constexpr uint16_t GEMLO_OEM_LPLU = 0x0004;
constexpr uint16_t GEMLO_OEM_RESTART_AN = 0x0400;
constexpr uint16_t GEMLO_PHY_SMART_SPEED = 0x0080;  // register 16 of the yqp-style PHY
constexpr uint32_t GEMLO_PHY_ID_YQP_390 = 0x02A80390;
constexpr uint32_t GEMLO_PHY_ID_YQF_310 = 0x02A80310;
constexpr uint32_t GEMLO_PHY_ID_YQF_320 = 0x02A80320;
constexpr uint32_t GEMLO_PHY_ID_YQF_330 = 0x02A80330;
constexpr uint32_t GEMLO_PHY_ID_YQF_8E0 = 0x001378E0;
constexpr uint32_t GEMLO_PHY_ID_YQB_CB0 = 0x01410CB0;
constexpr uint16_t GEMLO_DEVICE_TUNING = 0xF0FE;
constexpr uint16_t GEMLO_DEVICE_LCD_BIT0_A = 0x104A;
constexpr uint16_t GEMLO_DEVICE_LCD_BIT0_B = 0x104B;
constexpr uint32_t GEMLO_PHY_ID_READS = 100;  // 1 ms apart
// A delay follows each read that finds the bit clear, the last one included, so the longest wait
// is 21 * 5 = 105 ms.
constexpr uint32_t GEMLO_LPCD_READS = 21;     // 5 ms apart

// Reads the register afresh on each call. A caller that needs one consistent answer over a long
// sequence has to keep the result, as gemlo_init_phy_workarounds_gqhblan does.
bool fw_valid(gemlo_hw* hw) { return (gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_FW_VALID) != 0; }

// Any status other than success counts as blocked, so an error from the check also holds back the
// reset.
bool reset_blocked(gemlo_hw* hw) { return hw->phy.ops.check_reset_block(hw) != GEMLO_STATUS_SUCCESS; }

// Read-modify-write of one PHY register. Pass locked as true between ops.acquire and ops.release,
// and false outside them. Clearing comes before setting, so a bit named in both masks ends up set:
// 0x1FFF with clear 0x0FC0 and set 0x0F00 becomes 0x103F, then 0x1F3F. A failed read returns
// before anything is written.
int32_t modify_phy(gemlo_hw* hw, uint32_t reg, uint16_t clear, uint16_t set, bool locked) {
    uint16_t value = 0;
    int32_t status = locked ? hw->phy.ops.read_reg_locked(hw, reg, &value) : hw->phy.ops.read_reg(hw, reg, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value = (uint16_t)((value & ~clear) | set);
    return locked ? hw->phy.ops.write_reg_locked(hw, reg, value) : hw->phy.ops.write_reg(hw, reg, value);
}

// This list must match the cases of the switch in gemlo_init_phy_params_gqy. An identifier present
// there but absent here would still be accepted, but after all 100 polling reads.
bool known_hub_id(uint32_t id) {
    return id == GEMLO_PHY_ID_YQB_CB0 || id == GEMLO_PHY_ID_YQF_310 || id == GEMLO_PHY_ID_YQF_320 ||
           id == GEMLO_PHY_ID_YQF_330 || id == GEMLO_PHY_ID_YQF_8E0 || id == GEMLO_PHY_ID_YQP_390;
}

// Leaves sw_reset alone, unlike gqo_family. The YQB case of gemlo_init_phy_params_gqy therefore
// sets it separately.
void m88_family(gemlo_hw* hw) {
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.get_info = gemlo_get_phy_info_m88;
    ops.check_polarity = gemlo_check_polarity_m88;
    ops.force_speed_duplex = gemlo_phy_force_speed_duplex_m88;
}

void gqo_family(gemlo_hw* hw) {
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.get_info = gemlo_get_phy_info_gqo;
    ops.check_polarity = gemlo_check_polarity_gqo;
    ops.force_speed_duplex = gemlo_phy_force_speed_duplex_gqo;
    ops.sw_reset = gemlo_phy_sw_reset_generic;
}

// Installs the operations that do not depend on the PHY found. It has to run before anything that
// takes the lock or calls reset_blocked, which goes through check_reset_block.
void common_phy_ops(gemlo_hw* hw) {
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.acquire = gemlo_acquire_swflag_gqy;
    ops.release = gemlo_release_swflag_gqy;
    ops.check_reset_block = gemlo_check_reset_block_gqy;
    ops.get_cfg_done = gemlo_get_cfg_done_gqy;
    ops.hw_reset = gemlo_phy_hw_reset_gqy;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_copper_phy_off_gqy;
}

// A smart-speed setting of 1 sets bit 7 of register 16, 2 clears it, 0 leaves it.
int32_t apply_smart_speed(gemlo_hw* hw) {
    // Register 16 is not touched at all for 0, or for any value other than 1 and 2.
    if (hw->phy.smart_speed == 1) {
        return modify_phy(hw, 16, 0, GEMLO_PHY_SMART_SPEED, false);
    }
    if (hw->phy.smart_speed == 2) {
        return modify_phy(hw, 16, GEMLO_PHY_SMART_SPEED, 0, false);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Turns smart speed off for low-power link-up. On the GQY MAC the downshift workaround runs first.
// That call reports nothing, so the returned status covers the register 16 update alone.
int32_t lplu_on_yqp(gemlo_hw* hw) {
    if (hw->mac.type == GEMLO_MAC_GQY) {
        gemlo_gig_downshift_workaround_gqy(hw);
    }
    return modify_phy(hw, 16, GEMLO_PHY_SMART_SPEED, 0, false);
}

// The identifier as the PHY answers it now (registers 2 and 3, the revision masked off).
bool read_phy_id_locked(gemlo_hw* hw, uint32_t* id, uint16_t* reg3, bool* read_error) {
    uint16_t reg2 = 0;
    *read_error = false;
    // The second read is skipped when the first fails. read_error lets the caller tell a failed
    // access apart from a PHY that answered with all ones.
    if (hw->phy.ops.read_reg_locked(hw, 2, &reg2) != GEMLO_STATUS_SUCCESS ||
        hw->phy.ops.read_reg_locked(hw, 3, reg3) != GEMLO_STATUS_SUCCESS) {
        *read_error = true;
        return false;
    }
    // All ones is what an undriven management bus reads as, so it is not taken for an identifier,
    // and read_error stays false. For real values, 0x0141 and 0x0CB1 give the identifier
    // 0x01410CB0, while the revision 1 stays in reg3 for the caller.
    if (reg2 == 0xFFFF || *reg3 == 0xFFFF) {
        return false;
    }
    *id = ((uint32_t)reg2 << 16) | (*reg3 & 0xFFF0u);
    return true;
}

}  // namespace

// Finds the PHY with provisional accessors first, then lets the identifier choose the final
// operations. ops is a reference into hw, so each assignment takes effect at once for the
// detection calls below.
int32_t gemlo_init_phy_params_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqy");
    hw->phy.addr = 1;
    hw->phy.reset_delay_us = 100;
    common_phy_ops(hw);
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.get_cable_length = gemlo_get_cable_length_yqp_2;
    ops.read_reg = gemlo_yqp_read_phy_reg;
    ops.write_reg = gemlo_yqp_write_phy_reg;
    ops.set_d0_lplu_state = gemlo_set_d0_lplu_state_gqy;
    ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_gqy;
    int32_t status = gemlo_detect_phy_address(hw);
    // The address search goes through the installed accessors, so a failure with the first pair
    // may just mean the wrong access method. The search is repeated once with the YQB pair before
    // giving up.
    if (status != GEMLO_STATUS_SUCCESS) {
        ops.read_reg = gemlo_read_phy_reg_yqb;
        ops.write_reg = gemlo_write_phy_reg_yqb;
        status = gemlo_detect_phy_address(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Cannot determine PHY addr. Erroring out\n", "gemlo_init_phy_params_gqy");
            return status;
        }
    }
    hw->phy.id = 0;
    // A successful read can still return an identifier that is not in the known list, so it is
    // polled for roughly 100 ms. A read that fails ends the initialisation at once. If the loop
    // runs out, the unknown identifier reaches the default case below and is refused there.
    for (uint32_t read = 0; read < GEMLO_PHY_ID_READS; read++) {
        status = gemlo_get_phy_id(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (known_hub_id(hw->phy.id)) {
            break;
        }
        gemlo_delay_ms(1);
    }
    switch (hw->phy.id) {
    case GEMLO_PHY_ID_YQB_CB0:
        hw->phy.type = GEMLO_PHY_YQB;
        hw->phy.autoneg_mask = 0x2F;
        // The detection may have succeeded with the first accessor pair, so the YQB pair is
        // installed here whichever way the address was found.
        ops.read_reg = gemlo_read_phy_reg_yqb;
        ops.write_reg = gemlo_write_phy_reg_yqb;
        ops.sw_reset = gemlo_phy_sw_reset_generic;
        m88_family(hw);
        break;
    case GEMLO_PHY_ID_YQF_310:
    case GEMLO_PHY_ID_YQF_320:
    case GEMLO_PHY_ID_YQF_330:
    case GEMLO_PHY_ID_YQF_8E0:
        hw->phy.type = GEMLO_PHY_YQF;
        // This mask lacks bit 0x20, which the other two PHY types keep.
        hw->phy.autoneg_mask = 0x0F;
        ops.get_info = gemlo_get_phy_info_yqf;
        ops.check_polarity = gemlo_check_polarity_yqf;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_yqf;
        break;
    case GEMLO_PHY_ID_YQP_390:
        hw->phy.type = GEMLO_PHY_YQP_THIRD;
        hw->phy.autoneg_mask = 0x2F;
        // Of the three PHY types here, this is the one given lock-held accessors.
        // gemlo_sw_lcd_config_gqy writes through write_reg_locked and accordingly admits
        // GEMLO_MAC_GQY with this PHY type alone.
        ops.read_reg_locked = gemlo_yqp_read_phy_reg_lock_held;
        ops.write_reg_locked = gemlo_yqp_write_phy_reg_lock_held;
        ops.get_info = gemlo_get_phy_info_yqp;
        ops.check_polarity = gemlo_check_polarity_yqp;
        ops.force_speed_duplex = gemlo_phy_force_speed_duplex_yqp;
        break;
    default: return GEMLO_STATUS_PHY_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

// The operations, address and identifier must all be in place before
// gemlo_init_phy_workarounds_gqhblan is called, because that bring-up already takes the lock,
// probes the PHY and resets it through them. The PHY-specific operations follow once the
// identifier is known.
int32_t gemlo_init_phy_params_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqhblan");
    hw->phy.autoneg_mask = 0x2F;
    common_phy_ops(hw);
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.read_reg = gemlo_yqh_read_phy_reg;
    ops.write_reg = gemlo_yqh_write_phy_reg;
    ops.read_reg_locked = gemlo_yqh_read_phy_reg_lock_held;
    ops.write_reg_locked = gemlo_yqh_write_phy_reg_lock_held;
    ops.set_page = gemlo_set_page_yqp;
    ops.read_reg_page = gemlo_yqh_read_phy_reg_page_set;
    ops.write_reg_page = gemlo_yqh_write_phy_reg_page_set;
    // One function serves both power states, since the setting lives in a single PHY register bit
    // rather than in separate D0 and non-D0 bits of the MAC.
    ops.set_d0_lplu_state = gemlo_set_lplu_state_gqhblan;
    ops.set_d3_lplu_state = gemlo_set_lplu_state_gqhblan;
    hw->phy.addr = 1;
    // Zero means "not identified yet". It makes gemlo_phy_answers_gqhblan adopt the first non-zero
    // identifier it reads instead of comparing against an old one.
    hw->phy.id = 0;
    hw->phy.reset_delay_us = 100;
    if (hw->mac.type == GEMLO_MAC_GQY_29) {
        hw->phy.mdic_retries = 2;
    }
    int32_t status = gemlo_init_phy_workarounds_gqhblan(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The identifier can still be zero after a successful bring-up: GQHBLAN with valid firmware is
    // taken as accessible without a probe, so nothing has filled it in.
    if (hw->phy.id == 0) {
        if (hw->mac.type == GEMLO_MAC_GQHBLAN) {
            status = gemlo_get_phy_id(hw);
            // 0xFFFFFFF0 is an all-ones answer with the four revision bits masked off. Zero or
            // that value means the read told nothing, so the PHY is put in slow management mode
            // and read once more.
            if (status == GEMLO_STATUS_SUCCESS && (hw->phy.id == 0 || hw->phy.id == 0xFFFFFFF0)) {
                status = gemlo_set_mdio_slow_mode_yqh(hw);
                if (status == GEMLO_STATUS_SUCCESS) {
                    status = gemlo_get_phy_id(hw);
                }
            }
        } else {
            // The other MAC types switch to slow mode before their first read here, without trying
            // at normal speed.
            status = gemlo_set_mdio_slow_mode_yqh(hw);
            if (status == GEMLO_STATUS_SUCCESS) {
                status = gemlo_get_phy_id(hw);
            }
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    hw->phy.type = gemlo_phy_type_for_id(hw->phy.id);
    // A type outside these cases has no matching operations, so initialisation fails rather than
    // leaving get_info and its companions unset.
    switch (hw->phy.type) {
    case GEMLO_PHY_YQH:
        ops.get_cable_length = gemlo_get_cable_length_m88;
        m88_family(hw);
        break;
    case GEMLO_PHY_HUB_A:
    case GEMLO_PHY_HUB_B:
    case GEMLO_PHY_HUB_C:
        ops.get_cable_length = gemlo_get_cable_length_gqo;
        gqo_family(hw);
        break;
    default: return GEMLO_STATUS_PHY_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Tells whether the PHY can be reached, and records its identifier and revision on the first
// contact. The caller must hold the PHY lock. On the older types the lock may be dropped and taken
// again inside, so values read under it before the call may be stale afterwards.
bool gemlo_phy_answers_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_answers_gqhblan");
    bool matched = false;
    bool read_error = false;
    // The second attempt happens when the first read failed or returned all ones. Once an
    // identifier has been read, the loop ends whether it matched or not.
    for (uint32_t attempt = 0; attempt < 2 && !matched; attempt++) {
        uint32_t id = 0;
        uint16_t reg3 = 0;
        if (!read_phy_id_locked(hw, &id, &reg3, &read_error)) {
            continue;
        }
        // With no identifier stored, a non-zero answer is adopted. With one stored, the answer has
        // to be the same, for example after the power cycle.
        if (hw->phy.id == 0 && id != 0) {
            hw->phy.id = id;
            hw->phy.revision = reg3 & 0xF;
            matched = true;
        } else if (hw->phy.id != 0 && hw->phy.id == id) {
            matched = true;
        }
        break;
    }
    if (hw->mac.type <= GEMLO_MAC_GQHB2LAN) {
        if (matched) {
            return true;
        }
        // gemlo_set_mdio_slow_mode_yqh and gemlo_get_phy_id are called without the lock here, as
        // elsewhere in this driver part. It is taken again on both ways out, because the caller
        // still expects to own it and releases it later.
        hw->phy.ops.release(hw);
        if (gemlo_set_mdio_slow_mode_yqh(hw) != GEMLO_STATUS_SUCCESS) {
            (void)hw->phy.ops.acquire(hw);
            return false;
        }
        const int32_t status = gemlo_get_phy_id(hw);
        (void)hw->phy.ops.acquire(hw);
        return status == GEMLO_STATUS_SUCCESS;
    }
    // read_error is reset at the start of each read, so it describes the last attempt; a failure
    // followed by a good read does not count.
    if (!matched && read_error) {
        return false;
    }
    // With valid firmware running, the SMBus setting is left as it is, in the PHY and in the MAC.
    if (fw_valid(hw)) {
        return true;
    }
    // Without firmware, SMBus mode is undone on both sides, first bit 0 of the PHY register and
    // then the force bit in the MAC. The retry mechanism is off for the PHY update, and its saved
    // setting is put back straight after.
    int32_t saved = 0;
    gemlo_disable_phy_retry_mechanism(hw, &saved);
    (void)modify_phy(hw, gemlo_phy_reg(769, 23), 0x0001, 0, true);
    gemlo_enable_phy_retry_mechanism(hw, saved);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_FORCE_SMBUS);
    return true;
}

// Power-cycles the PHY by overriding the LANPHYPC pin from software: the value is driven low for 1
// ms, then the override is withdrawn. It returns no status, so the caller has to probe the PHY
// again to learn whether it came back.
void gemlo_toggle_lanphypc_gqhb_gqhl(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_toggle_lanphypc_gqhb_gqhl");
    // Replaces the two-bit field at bits 26 and 27 with binary 10 and keeps the other bits.
    gemlo_write_reg(hw, GEMLO_LANPHYPC, (gemlo_read_reg(hw, GEMLO_LANPHYPC) & 0xF3FFFFFF) | 0x08000000);
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    ctrl = (ctrl & ~GEMLO_CTRL_LANPHYPC_VALUE) | GEMLO_CTRL_LANPHYPC_OVERRIDE;
    // Register writes may be posted, so the status read that follows pushes this one out to the
    // device. Without it, part of the 1 ms could pass before the pin changes.
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    gemlo_delay_ms(1);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~(GEMLO_CTRL_LANPHYPC_VALUE | GEMLO_CTRL_LANPHYPC_OVERRIDE));
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    // Newer types report completion through LPCD, so they are polled and then given 30 ms more, at
    // most about 135 ms of delays in all. Running out of reads is not reported. Older types get a
    // fixed 50 ms.
    if (hw->mac.type >= GEMLO_MAC_GQHL) {
        for (uint32_t read = 0; read < GEMLO_LPCD_READS; read++) {
            if ((gemlo_read_reg(hw, GEMLO_CTRL_EXT) & GEMLO_CTRL_EXT_LPCD) != 0) {
                break;
            }
            gemlo_delay_ms(5);
        }
        gemlo_delay_ms(30);
    } else {
        gemlo_delay_ms(50);
    }
}

// While gated, the hardware does not load its own PHY configuration, which would otherwise compete
// with the software sequence. MAC types before GQHB2LAN are left untouched, so callers need not
// test for them.
void gemlo_gate_hw_phy_config_gqy(gemlo_hw* hw, bool gate) {
    gemlo_trace_entry("gemlo_gate_hw_phy_config_gqy");
    if (hw->mac.type < GEMLO_MAC_GQHB2LAN) {
        return;
    }
    const uint32_t extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
    gemlo_write_reg(hw, GEMLO_EXTCNF_CTRL,
                    gate ? extcnf | GEMLO_EXTCNF_CTRL_GATE_PHY_CFG : extcnf & ~GEMLO_EXTCNF_CTRL_GATE_PHY_CFG);
}

// Makes the PHY reachable and then resets it. Probes go from mild to drastic: ask as things stand,
// force SMBus on the newer types and ask again, and power-cycle through LANPHYPC as the last
// resort. The lock is held throughout the probing and released before the reset.
int32_t gemlo_init_phy_workarounds_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_workarounds_gqhblan");
    const char* const name = "gemlo_init_phy_workarounds_gqhblan";
    const gemlo_mac_type type = hw->mac.type;
    // Sampled once, so every firmware decision in this function rests on the same answer even if
    // the register changes during the long waits.
    const bool firmware = fw_valid(hw);
    int32_t status = GEMLO_STATUS_SUCCESS;
    gemlo_gate_hw_phy_config_gqy(hw, true);
    status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Failed to initialize PHY flow\n", name);
    } else {
        int32_t saved = 0;
        // The retry setting is saved here and restored after the last probe, whether or not the
        // PHY was reached.
        gemlo_disable_phy_retry_mechanism(hw, &saved);
        bool accessible = false;
        if (type >= GEMLO_MAC_GQY_29) {
            (void)gemlo_reconfigure_k1_exit_timeout(hw);
        }
        // If the first probe fails, SMBus mode is forced in the MAC and given 50 ms before the
        // second probe below. A PHY that had been left in SMBus mode can answer then.
        if (type >= GEMLO_MAC_GQHL) {
            accessible = gemlo_phy_answers_gqhblan(hw);
            if (!accessible) {
                gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) | GEMLO_CTRL_EXT_FORCE_SMBUS);
                gemlo_delay_ms(50);
            }
        }
        // This is the second probe for GQHL and later, but the first one for GQHB2LAN.
        if (!accessible && type >= GEMLO_MAC_GQHB2LAN) {
            accessible = gemlo_phy_answers_gqhblan(hw);
        }
        // Here the PHY is assumed to be reachable without being asked, so hw->phy.id is left alone
        // and the initialiser reads it afterwards.
        if (!accessible && type == GEMLO_MAC_GQHBLAN && firmware) {
            accessible = true;
        }
        if (!accessible) {
            // The power cycle is a reset too, so it is not attempted when resets are blocked. The
            // PHY then stays unreachable and the bring-up fails.
            if (reset_blocked(hw)) {
                gemlo_debug("%s: Required LANPHYPC toggle blocked by QRV\n", name);
                status = GEMLO_STATUS_PHY_ERROR;
            } else {
                gemlo_toggle_lanphypc_gqhb_gqhl(hw);
                if (type >= GEMLO_MAC_GQHL) {
                    // SMBus may still be forced from the earlier step, so the PHY is first asked
                    // in that state. If it is silent, the force bit is cleared and it gets one
                    // last probe.
                    if (!gemlo_phy_answers_gqhblan(hw)) {
                        gemlo_write_reg(hw, GEMLO_CTRL_EXT,
                                        gemlo_read_reg(hw, GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_FORCE_SMBUS);
                        if (!gemlo_phy_answers_gqhblan(hw)) {
                            status = GEMLO_STATUS_PHY_ERROR;
                        }
                    }
                } else if (!gemlo_phy_answers_gqhblan(hw)) {
                    status = GEMLO_STATUS_PHY_ERROR;
                }
            }
        }
        gemlo_enable_phy_retry_mechanism(hw, saved);
        // Clears bit 12 if it is set. This is a best effort: neither a failed read nor a failed
        // write changes status.
        if (type >= GEMLO_MAC_GQHL && !firmware) {
            gemlo_delay_ms(1);
            uint16_t value = 0;
            if (hw->phy.ops.read_reg_locked(hw, gemlo_phy_reg(772, 20), &value) == GEMLO_STATUS_SUCCESS &&
                (value & 0x1000) != 0) {
                (void)hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(772, 20), (uint16_t)(value & ~0x1000));
            }
        }
        // The generic reset below runs without the lock held here, and the K1 step further down
        // acquires it anew.
        hw->phy.ops.release(hw);
        if (status == GEMLO_STATUS_SUCCESS && !reset_blocked(hw)) {
            status = gemlo_phy_hw_reset_generic(hw);
            // The block is checked a second time after the reset, because it can have come into
            // force meanwhile. In that case the bring-up reports it instead of going on.
            if (status == GEMLO_STATUS_SUCCESS && reset_blocked(hw)) {
                status = GEMLO_STATUS_BLK_PHY_RESET;
            } else if (status == GEMLO_STATUS_SUCCESS && type >= GEMLO_MAC_GQY_29) {
                // The K1 exit timeout was already set before the probes, but it includes a PHY
                // register field, so it is programmed again after the PHY reset.
                status = hw->phy.ops.acquire(hw);
                if (status != GEMLO_STATUS_SUCCESS) {
                    gemlo_debug("%s: Failed to reconfigure K1 exit timeout\n", name);
                } else {
                    status = gemlo_reconfigure_k1_exit_timeout(hw);
                    hw->phy.ops.release(hw);
                }
            }
        }
    }
    // Undoes the gating from the top of the function after a 10 ms settling time, on failure as
    // well as success. With valid firmware, or on later types, the gate stays closed here.
    if (type == GEMLO_MAC_GQHB2LAN && !firmware) {
        gemlo_delay_ms(10);
        gemlo_gate_hw_phy_config_gqy(hw, false);
    }
    return status;
}

// The gate closed here is opened again in gemlo_post_phy_reset_gqy, once the software
// configuration has been written. Both ends test for the same MAC type and for absent firmware.
int32_t gemlo_phy_hw_reset_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_hw_reset_gqy");
    if (hw->mac.type == GEMLO_MAC_GQHB2LAN && !fw_valid(hw)) {
        gemlo_gate_hw_phy_config_gqy(hw, true);
    }
    const int32_t status = gemlo_phy_hw_reset_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_post_phy_reset_gqy(hw);
}

// Restores what a PHY reset wipes out, in a fixed order: register workarounds, then the NVM's
// extended configuration, then the OEM bits. A failure in one of these steps stops the ones after
// it on the types that need them.
int32_t gemlo_post_phy_reset_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_post_phy_reset_gqy");
    const gemlo_mac_type type = hw->mac.type;
    // With resets blocked there is nothing to restore, so this is a success and not an error.
    if (reset_blocked(hw)) {
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_delay_ms(10);
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (type == GEMLO_MAC_GQHBLAN) {
        status = gemlo_yqh_phy_workarounds_gqy(hw);
    } else if (type == GEMLO_MAC_GQHB2LAN) {
        status = gemlo_yqw_phy_workarounds_gqy(hw);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (hw->device_id == GEMLO_DEVICE_TUNING) {
        (void)gemlo_yqh_phy_tuning_workaround_gqy(hw);
    }
    if (type >= GEMLO_MAC_GQHBLAN) {
        status = modify_phy(hw, gemlo_phy_reg(769, 17), 0x0010, 0, false);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    status = gemlo_sw_lcd_config_gqy(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_oem_bits_config_gqy(hw, true);
    if (type != GEMLO_MAC_GQHB2LAN) {
        return status;
    }
    if (!fw_valid(hw)) {
        gemlo_delay_ms(10);
        gemlo_gate_hw_phy_config_gqy(hw, false);
    }
    status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_write_emi_reg_locked(hw, 0x4805, 0x1387);
    hw->phy.ops.release(hw);
    return status;
}

// The extended configuration area is outside input: an area that does not lie inside the NVM
// image is refused before any word of it is read.
int32_t gemlo_sw_lcd_config_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_sw_lcd_config_gqy");
    const char* const name = "gemlo_sw_lcd_config_gqy";
    const gemlo_mac_type type = hw->mac.type;
    // Chooses which FEXTNVM bit must be set for software to do the configuration. The two LCD_BIT0
    // device identifiers look at bit 0, and the rest at bit 27. Types that match neither branch
    // have nothing to load.
    uint32_t allow = 0;
    if (type == GEMLO_MAC_GQY && hw->phy.type == GEMLO_PHY_YQP_THIRD) {
        allow = hw->device_id == GEMLO_DEVICE_LCD_BIT0_A || hw->device_id == GEMLO_DEVICE_LCD_BIT0_B
                    ? GEMLO_FEXTNVM_SW_CONFIG
                    : GEMLO_FEXTNVM_SW_CONFIG_HUB;
    } else if (type >= GEMLO_MAC_GQHBLAN) {
        allow = GEMLO_FEXTNVM_SW_CONFIG_HUB;
    } else {
        return GEMLO_STATUS_SUCCESS;
    }
    // The lock is held from here until the last pair is written, so each early return below has to
    // release it first.
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if ((gemlo_read_reg(hw, GEMLO_FEXTNVM) & allow) == 0) {
        hw->phy.ops.release(hw);
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t extcnf = gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL);
    // On types up to GQHBLAN this bit means the hardware writes the LCD configuration itself, so
    // software stays out.
    if (type <= GEMLO_MAC_GQHBLAN && (extcnf & GEMLO_EXTCNF_CTRL_LCD_WRITE_ENABLE) != 0) {
        hw->phy.ops.release(hw);
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t size = (gemlo_read_reg(hw, GEMLO_EXTCNF_SIZE) & GEMLO_EXTCNF_SIZE_MASK) >> GEMLO_EXTCNF_SIZE_SHIFT;
    if (size == 0) {
        hw->phy.ops.release(hw);
        return GEMLO_STATUS_SUCCESS;
    }
    // The field counts in units of two words, so it is doubled to give a word offset. A field of
    // 0x10 points at word 32, and 4 pairs then occupy words 32 to 39. The check below passes if
    // word_size is at least 40.
    const uint32_t pointer = ((extcnf & GEMLO_EXTCNF_CTRL_POINTER_MASK) >> GEMLO_EXTCNF_CTRL_POINTER_SHIFT) * 2;
    if (pointer + 2 * size > hw->nvm.word_size) {
        gemlo_debug("%s: Extended configuration area at word %u, %u pairs, passes the NVM\n", name, pointer, size);
        hw->phy.ops.release(hw);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    // Where the hardware does not do it, software also copies the SMBus address and the low 16
    // bits of LEDCTL into the PHY. Both go through lock-held accessors, because the lock is
    // already taken.
    if ((type == GEMLO_MAC_GQHBLAN && (extcnf & GEMLO_EXTCNF_CTRL_OEM_WRITE_ENABLE) == 0) ||
        type >= GEMLO_MAC_GQHB2LAN) {
        status = gemlo_write_smbus_addr(hw);
        if (status == GEMLO_STATUS_SUCCESS) {
            status =
                hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(768, 30), (uint16_t)gemlo_read_reg(hw, GEMLO_LEDCTL));
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            hw->phy.ops.release(hw);
            return status;
        }
    }
    // The page persists from one pair to the next and starts at zero.
    uint32_t page = 0;
    for (uint32_t k = 0; k < size && status == GEMLO_STATUS_SUCCESS; k++) {
        uint16_t data = 0;
        uint16_t reg = 0;
        // Each pair is stored with the data word first and the register word second.
        status = hw->nvm.ops.read(hw, (uint16_t)(pointer + 2 * k), 1, &data);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = hw->nvm.ops.read(hw, (uint16_t)(pointer + 2 * k + 1), 1, &reg);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            break;
        }
        // A pair naming register 0x1F is not written out: its data becomes the page for the pairs
        // after it. With data 0x0300 for 0x1F and then data 0x1234 for register 0x11, the one
        // write is 0x1234 to 0x0311.
        if (reg == 0x1F) {
            page = data;
            continue;
        }
        status = hw->phy.ops.write_reg_locked(hw, (reg & 0x1Fu) | page, data);
    }
    hw->phy.ops.release(hw);
    return status;
}

// Copies the address strapped into the MAC to the PHY. The caller must hold the PHY lock, since
// both accesses use the lock-held accessors.
int32_t gemlo_write_smbus_addr(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_write_smbus_addr");
    const uint32_t strap = gemlo_read_reg(hw, GEMLO_STRAP);
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg_locked(hw, gemlo_phy_reg(768, 26), &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The old address is cleared before the strapped one is inserted. A strap of 0x00120000 yields
    // address 9; with the two bits set next, a register that read 0x0040 becomes 0x0289.
    value = (uint16_t)((value & ~0x7Fu) | ((strap & GEMLO_STRAP_SMBUS_ADDR_MASK) >> GEMLO_STRAP_SMBUS_ADDR_SHIFT));
    value |= 0x0200 | 0x0080;
    if (hw->phy.type == GEMLO_PHY_HUB_C) {
        const uint32_t frequency = (strap & GEMLO_STRAP_SMT_FREQ_MASK) >> GEMLO_STRAP_SMT_FREQ_SHIFT;
        // A zero field has no frequency code. The frequency bits then stay as they were read, and
        // the address is still written.
        if (frequency == 0) {
            gemlo_debug("%s: Unsupported SMB frequency in PHY\n", "gemlo_write_smbus_addr");
        } else {
            // Strap values 1 to 3 become codes 0 to 2, whose two bits are not adjacent in the
            // register: the low one goes to bit 8, the high one to bit 12. For example, strap 3
            // gives code 2, so bit 12 is set and bit 8 is clear.
            const uint32_t code = frequency - 1;
            value &= (uint16_t)~0x1100;
            value |= (uint16_t)(((code & 1) << 8) | (((code >> 1) & 1) << 12));
        }
    }
    return hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(768, 26), value);
}

// Mirrors the gigabit-disable and low-power link-up settings of the MAC's PHY_CTRL into the PHY's
// OEM register. It takes the lock itself, so it must be called without it.
int32_t gemlo_oem_bits_config_gqy(gemlo_hw* hw, bool d0_state) {
    gemlo_trace_entry("gemlo_oem_bits_config_gqy");
    const gemlo_mac_type type = hw->mac.type;
    if (type <= GEMLO_MAC_GQAA) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Software keeps out when GQHBLAN hardware writes the OEM bits itself, or when the NVM does
    // not ask for software configuration.
    if ((type == GEMLO_MAC_GQHBLAN &&
         (gemlo_read_reg(hw, GEMLO_EXTCNF_CTRL) & GEMLO_EXTCNF_CTRL_OEM_WRITE_ENABLE) != 0) ||
        (gemlo_read_reg(hw, GEMLO_FEXTNVM) & GEMLO_FEXTNVM_SW_CONFIG_HUB) == 0) {
        hw->phy.ops.release(hw);
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t phy_ctrl = gemlo_read_reg(hw, GEMLO_PHY_CTRL);
    uint16_t value = 0;
    status = hw->phy.ops.read_reg_locked(hw, gemlo_phy_reg(768, 25), &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        value &= (uint16_t) ~(GEMLO_OEM_GBE_DISABLE | GEMLO_OEM_LPLU);
        // In D0 the D0-specific bits decide; otherwise either bit of each mask is enough. A
        // PHY_CTRL of 0x04, for instance, sets LPLU when leaving D0 but leaves it clear in D0.
        if (d0_state) {
            if ((phy_ctrl & GEMLO_PHY_CTRL_GBE_DISABLE) != 0) {
                value |= GEMLO_OEM_GBE_DISABLE;
            }
            if ((phy_ctrl & GEMLO_PHY_CTRL_D0A_LPLU) != 0) {
                value |= GEMLO_OEM_LPLU;
            }
        } else {
            if ((phy_ctrl & GEMLO_PHY_CTRL_GBE_OFF_MASK) != 0) {
                value |= GEMLO_OEM_GBE_DISABLE;
            }
            if ((phy_ctrl & GEMLO_PHY_CTRL_LPLU_MASK) != 0) {
                value |= GEMLO_OEM_LPLU;
            }
        }
        // Restarting negotiation makes the new settings take effect on the link. It is left out
        // for GQHBLAN outside D0 and while resets are blocked; the other bits are still written.
        if (type != GEMLO_MAC_GQHBLAN || d0_state) {
            if (!reset_blocked(hw)) {
                value |= GEMLO_OEM_RESTART_AN;
            }
        }
        status = hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(768, 25), value);
    }
    hw->phy.ops.release(hw);
    return status;
}

// Sets bit 10 through the ordinary accessors, so the caller must not hold the PHY lock.
int32_t gemlo_set_mdio_slow_mode_yqh(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_mdio_slow_mode_yqh");
    return modify_phy(hw, gemlo_phy_reg(769, 16), 0, 0x0400, false);
}

int32_t gemlo_yqh_phy_tuning_workaround_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_yqh_phy_tuning_workaround_gqy");
    if (hw->device_id != GEMLO_DEVICE_TUNING) {
        return GEMLO_STATUS_SUCCESS;
    }
    const struct {
        uint32_t reg;
        uint16_t value;
    } writes[] = {{gemlo_phy_reg(769, 25), 0x4431},
                  {gemlo_phy_reg(770, 16), 0xA204},
                  {gemlo_phy_reg(3, 9), 0x66C0},
                  {gemlo_phy_reg(2, 30), 0xFFFF}};
    // Stops at the first failed write, leaving the earlier ones in place. gemlo_post_phy_reset_gqy
    // ignores the result, so a failure here does not stop the rest of the configuration.
    for (const auto& w : writes) {
        const int32_t status = hw->phy.ops.write_reg(hw, w.reg, w.value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_yqw_phy_workarounds_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_yqw_phy_workarounds_gqy");
    if (hw->mac.type != GEMLO_MAC_GQHB2LAN) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = gemlo_set_mdio_slow_mode_yqh(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = gemlo_write_emi_reg_locked(hw, 0x084F, 0x0034);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_write_emi_reg_locked(hw, 0x2411, 0x0005);
    }
    hw->phy.ops.release(hw);
    return status;
}

// The checks combine two different revisions: hw->revision_id belongs to the device, while rev is
// the low four bits of the PHY's register 3. The lock is taken for short stretches only, because
// the calls in between run without it.
int32_t gemlo_yqh_phy_workarounds_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_yqh_phy_workarounds_gqy");
    if (hw->mac.type != GEMLO_MAC_GQHBLAN) {
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t kind = hw->phy.type;
    const uint32_t rev = hw->phy.revision;
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (kind == GEMLO_PHY_HUB_A) {
        status = gemlo_set_mdio_slow_mode_yqh(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (hw->revision_id == 2 && (rev == 2 || rev == 3)) {
            static constexpr uint16_t kPairs[][2] = {
                {0x8823, 0x0018}, {0x8824, 0x0016}, {0x8825, 0x001A}, {0x888C, 0x0007}, {0x888D, 0x0007},
                {0x888E, 0x0007}, {0x8827, 0x0001}, {0x8835, 0x0001}, {0x8834, 0x0001}, {0x8833, 0x0002}};
            // The first value of a pair goes to register 16 and the second to register 17, in that
            // order. An error ends the whole sequence at once.
            for (const auto& pair : kPairs) {
                status = hw->phy.ops.write_reg(hw, 16, pair[0]);
                if (status == GEMLO_STATUS_SUCCESS) {
                    status = hw->phy.ops.write_reg(hw, 17, pair[1]);
                }
                if (status != GEMLO_STATUS_SUCCESS) {
                    return status;
                }
            }
        }
    }
    if ((kind == GEMLO_PHY_HUB_A && (rev == 1 || rev == 2)) || (kind == GEMLO_PHY_YQH && rev == 1)) {
        status = hw->phy.ops.write_reg(hw, gemlo_phy_reg(769, 25), 0x4431);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = hw->phy.ops.write_reg(hw, gemlo_phy_reg(770, 16), 0xA204);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (kind == GEMLO_PHY_YQH) {
        if (hw->revision_id <= 2) {
            status = hw->phy.ops.write_reg(hw, gemlo_phy_reg(3, 9), 0x66C0);
            if (status == GEMLO_STATUS_SUCCESS) {
                status = hw->phy.ops.write_reg(hw, gemlo_phy_reg(2, 30), 0xFFFF);
            }
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
        if (rev <= 1) {
            // The software reset must come before the write to register 0, the control register,
            // or it would discard that value.
            status = gemlo_phy_sw_reset_generic(hw);
            if (status == GEMLO_STATUS_SUCCESS) {
                status = hw->phy.ops.write_reg(hw, 0, 0x3140);
            }
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
    }
    if (hw->revision_id == 2 && kind == GEMLO_PHY_HUB_A && (rev == 2 || rev == 3)) {
        // The value is the restart-negotiation bit of the OEM register, and it is deliberately
        // written two times in a row.
        for (int i = 0; i < 2; i++) {
            status = hw->phy.ops.write_reg(hw, gemlo_phy_reg(768, 25), 0x0400);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
    }
    status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Fixes the address before the raw MDIC write, which does not go through the installed
    // accessors and so needs the lock held around it.
    hw->phy.addr = 1;
    status = gemlo_write_phy_reg_mdic(hw, 31, 0);
    hw->phy.ops.release(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // Called with the lock released; it is taken again below for the lock-held accesses.
    status = gemlo_k1_gig_workaround_yqh(hw, true);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    uint16_t value = 0;
    status = hw->phy.ops.read_reg_locked(hw, gemlo_phy_reg(769, 17), &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        // Keeps the low byte and clears the high one. gemlo_post_phy_reset_gqy later clears bit 4
        // of this same register as well.
        status = hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(769, 17), (uint16_t)(value & 0x00FF));
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_write_emi_reg_locked(hw, 0x0887, 0x0034);
    }
    hw->phy.ops.release(hw);
    return status;
}

// Programs the timeout on both sides, the MAC register first and the PHY register 1 ms later. The
// caller must hold the PHY lock. Types before GQY_29 return success untouched.
int32_t gemlo_reconfigure_k1_exit_timeout(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reconfigure_k1_exit_timeout");
    if (hw->mac.type < GEMLO_MAC_GQY_29) {
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_write_reg(hw, GEMLO_K1_EXIT_CTRL, (gemlo_read_reg(hw, GEMLO_K1_EXIT_CTRL) & 0xFF3FFFFF) | 0x00800000);
    gemlo_delay_ms(1);
    // Replaces the six-bit field at bits 6 to 11 with 0x3C, since 0x0F00 shifted right by 6 is
    // 0x3C.
    const int32_t status = modify_phy(hw, gemlo_phy_reg(770, 21), 0x0FC0, 0x0F00, true);
    gemlo_debug("%s: gemlo_reconfigure_k1_exit_timeout returns %d\n", "gemlo_reconfigure_k1_exit_timeout", status);
    return status;
}

// The MAC bit is changed for each type except YQF, which is left alone entirely. The YQP PHY needs
// its smart-speed bit adjusted as well: cleared when low power goes on, and set back to the
// configured choice when it goes off.
int32_t gemlo_set_d0_lplu_state_gqy(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d0_lplu_state_gqy");
    if (hw->phy.type == GEMLO_PHY_YQF) {
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t phy_ctrl = gemlo_read_reg(hw, GEMLO_PHY_CTRL);
    gemlo_write_reg(hw, GEMLO_PHY_CTRL,
                    active ? phy_ctrl | GEMLO_PHY_CTRL_D0A_LPLU : phy_ctrl & ~GEMLO_PHY_CTRL_D0A_LPLU);
    if (hw->phy.type != GEMLO_PHY_YQP_THIRD) {
        return GEMLO_STATUS_SUCCESS;
    }
    return active ? lplu_on_yqp(hw) : apply_smart_speed(hw);
}

int32_t gemlo_set_d3_lplu_state_gqy(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d3_lplu_state_gqy");
    const uint32_t phy_ctrl = gemlo_read_reg(hw, GEMLO_PHY_CTRL);
    if (!active) {
        gemlo_write_reg(hw, GEMLO_PHY_CTRL, phy_ctrl & ~GEMLO_PHY_CTRL_NOND0A_LPLU);
        return hw->phy.type == GEMLO_PHY_YQP_THIRD ? apply_smart_speed(hw) : GEMLO_STATUS_SUCCESS;
    }
    const uint16_t advertised = hw->phy.autoneg_advertised;
    // Low power is enabled for these three advertised sets alone. With any other set nothing is
    // changed, yet the call still returns success, so success does not prove that the mode is on.
    // Switching it off has no such condition.
    if (advertised != 0x002F && advertised != 0x000F && advertised != 0x0003) {
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_write_reg(hw, GEMLO_PHY_CTRL, phy_ctrl | GEMLO_PHY_CTRL_NOND0A_LPLU);
    return hw->phy.type == GEMLO_PHY_YQP_THIRD ? lplu_on_yqp(hw) : GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_set_lplu_state_gqhblan(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_lplu_state_gqhblan");
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg(hw, gemlo_phy_reg(768, 25), &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value = active ? (uint16_t)(value | GEMLO_OEM_LPLU) : (uint16_t)(value & ~GEMLO_OEM_LPLU);
    // While resets are blocked the low-power bit is still written, but the link is not
    // renegotiated.
    if (!reset_blocked(hw)) {
        value |= GEMLO_OEM_RESTART_AN;
    }
    return hw->phy.ops.write_reg(hw, gemlo_phy_reg(768, 25), value);
}

// Pulses bit 12 of register 3 by writing it set and then clear. A value of 0x0123 is written as
// 0x1123 and then as 0x0123. A failed access silently ends the sequence, as there is no status to
// return.
void gemlo_gig_downshift_workaround_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_gig_downshift_workaround_gqy");
    if (hw->mac.type != GEMLO_MAC_GQY || hw->phy.type == GEMLO_PHY_YQF) {
        return;
    }
    uint16_t value = 0;
    if (gemlo_ostl_read_reg(hw, 3, &value) != GEMLO_STATUS_SUCCESS) {
        return;
    }
    if (gemlo_ostl_write_reg(hw, 3, (uint16_t)(value | 0x1000)) != GEMLO_STATUS_SUCCESS) {
        return;
    }
    (void)gemlo_ostl_write_reg(hw, 3, (uint16_t)(value & ~0x1000));
}

bool gemlo_get_ostl_lock_loss_workaround_gqy(gemlo_hw* hw) {
    if (hw->mac.type != GEMLO_MAC_GQY) {
        gemlo_debug("%s: Workaround applies to GQY only.\n", "gemlo_get_ostl_lock_loss_workaround_gqy");
        return false;
    }
    return hw->dev_spec.hub.ostl_lock_loss_workaround != 0;
}

void gemlo_set_ostl_lock_loss_workaround_gqy(gemlo_hw* hw, bool state) {
    if (hw->mac.type != GEMLO_MAC_GQY) {
        gemlo_debug("%s: Workaround applies to GQY only.\n", "gemlo_set_ostl_lock_loss_workaround_gqy");
        return;
    }
    // The setter refuses other MAC types, so the flag can be turned on here for GQY alone, and
    // gemlo_ostl_lock_loss_workaround_gqy can rely on the flag without testing the type.
    hw->dev_spec.hub.ostl_lock_loss_workaround = state ? 1 : 0;
}

// Checks for a lost lock once the link is up and resets the PHY until the lock holds. If ten
// resets do not help, gigabit is switched off and an error is returned.
int32_t gemlo_ostl_lock_loss_workaround_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_ostl_lock_loss_workaround_gqy");
    if (hw->dev_spec.hub.ostl_lock_loss_workaround == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    bool link = false;
    // Without a link there is no lock to judge, and a failed link query is treated the same way.
    int32_t status = gemlo_phy_has_link_generic(hw, 1, 0, &link);
    if (status != GEMLO_STATUS_SUCCESS || !link) {
        return GEMLO_STATUS_SUCCESS;
    }
    for (uint32_t attempt = 0; attempt < 10; attempt++) {
        uint16_t value = 0;
        // The register is read two times and the second value is the one judged, so a stale
        // indication in the first does not trigger a reset.
        status = hw->phy.ops.read_reg(hw, gemlo_phy_reg(770, 19), &value);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = hw->phy.ops.read_reg(hw, gemlo_phy_reg(770, 19), &value);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // Bit 1 clear means the lock is held. Otherwise the PHY is reset and given 5 ms before the
        // next look; the result of the reset is ignored because the next reading shows whether it
        // helped.
        if ((value & 0x0002) == 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        (void)hw->phy.ops.hw_reset(hw);
        gemlo_delay_ms(5);
    }
    gemlo_write_reg(hw, GEMLO_PHY_CTRL, gemlo_read_reg(hw, GEMLO_PHY_CTRL) | GEMLO_PHY_CTRL_GBE_OFF_MASK);
    gemlo_gig_downshift_workaround_gqy(hw);
    return GEMLO_STATUS_PHY_ERROR;
}

void gemlo_copper_phy_off_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_copper_phy_off_gqy");
    // The PHY stays powered when management mode is in use or resets are blocked, since powering
    // it down would cut off the link that management relies on.
    if (hw->mac.ops.check_mng_mode(hw) || reset_blocked(hw)) {
        return;
    }
    // Bit 11 of register 0, the standard control register, is the power-down bit. The 1 ms wait is
    // needed only if the write went through.
    if (modify_phy(hw, 0, 0, 0x0800, false) == GEMLO_STATUS_SUCCESS) {
        gemlo_delay_ms(1);
    }
}
