// The tqb generation: initialiser, link-mode register pair, pipeline reset, link set-up and
// capabilities, MAC reset, EEPROM reads, protected blocks, analog port and SFP+ set-up.
#include "parvox_tqb.h"

#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_filters.h"
#include "parvox_generations.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"
#include "parvox_sfp.h"

namespace {

constexpr uint32_t PARVOX_CTRL_LINK_RESET = 0x8;           // bit 3
constexpr uint32_t PARVOX_CTRL_DEVICE_RESET = 0x04000000;  // bit 26
constexpr uint32_t PARVOX_RESET_POLLS = 10;                // 1 us apart
constexpr uint32_t PARVOX_RESET_SETTLE_MS = 50;
constexpr uint32_t PARVOX_PIPELINE_POLLS = 10;  // 4 ms before each
constexpr uint32_t PARVOX_PIPELINE_WAIT_MS = 4;
// At 100 ms apart, 45 polls bound the wait for backplane autonegotiation at about 4.5 seconds.
constexpr uint32_t PARVOX_AN_POLLS = 45;  // 100 ms apart
constexpr uint32_t PARVOX_LINK_SETTLE_MS = 50;
// Set in the port word for a read and left clear for a write; the register number sits in the bits
// below it, from bit 8 up.
constexpr uint32_t PARVOX_ANALOG_WRITE_READ = 0x10000;
constexpr uint16_t PARVOX_EERD_WORD_LIMIT = 0x4000;  // the register interface reaches this far
constexpr uint16_t PARVOX_WORD_FW_MODULE = 0x0F;
constexpr uint16_t PARVOX_LESM_ENABLED = 0x8000;
constexpr uint16_t PARVOX_DEV_ID_SPECIAL = 0xF0C4;
constexpr uint32_t PARVOX_RAR_COUNT_TQB = 128;

// The blocks an image write carries over, walked by the generic table walker.
constexpr parvox_protected_block kProtectedBlocks[] = {
    {0x07, 0x8, 1, 1, 1, 0x0100, nullptr},    {0x08, 0x8, 1, 1, 1, 0x0100, nullptr},
    {0x09, 0x1, 1, 1, 3, 0xFFFF, nullptr},    {0x0A, 0x1, 1, 1, 3, 0xFFFF, nullptr},
    {0x09, 0x200, 1, 0, 0, 0xFFFF, nullptr},  {0x0A, 0x200, 1, 0, 0, 0xFFFF, nullptr},
    {0x17, 0x80, 1, 0, 0, 0xFFFF, nullptr},   {0x28, 0x800, 1, 0, 6, 0xFFFF, nullptr},
    {0x27, 0x400, 1, 0, 8, 0xFFFF, nullptr},  {0x30, 0x40, 0, 0, 7, 0xFFFF, nullptr},
    {0x37, 0x2, 1, 0, 6, 0xFFFF, nullptr},    {0x38, 0x20, 0, 0, 1, 0x0003, nullptr},
    {0x06, 0x100, 1, 7, 1, 0x2700, nullptr},  {0x06, 0x20, 1, 0x11, 3, 0xFFFF, nullptr},
    {0x20, 0x1000, 1, 0, 0, 0xFFFF, nullptr},
};

// Rejects 0 and 0xFFFF, the value an erased word reads as, so that a pointer that was not
// programmed is not followed into unrelated words.
bool _parvox_valid_pointer(uint16_t word) { return word != 0 && word != 0xFFFF; }

// The link mode of the saved link control value, or of the register when none is saved.
uint32_t _parvox_link_control_tqb(parvox_hw* hw) {
    // The saved value is preferred because link set-up clears support bits and changes the mode in
    // the live register; capabilities taken from there would shrink after a set-up at a single
    // speed.
    return hw->mac.link_settings_saved ? hw->mac.saved_link_control : parvox_read_reg(hw, PARVOX_AUTOC);
}

// Polls the link status for backplane autonegotiation; -14 when it never completes.
int _parvox_wait_backplane_an(parvox_hw* hw) {
    // The status is read before the first pause, so a link that has already negotiated returns
    // without delay.
    for (uint32_t i = 0; i < PARVOX_AN_POLLS; i++) {
        if ((parvox_read_reg(hw, PARVOX_LINKS) & PARVOX_LINKS_AN_COMPLETE) != 0) {
            return PARVOX_SUCCESS;
        }
        parvox_delay_ms(100);
    }
    parvox_debug("%s: Autoneg did not complete.\n", __func__);
    return PARVOX_ERR_AUTONEG_NOT_COMPLETE;
}

}  // namespace

// ---- Media and link-mode firmware --------------------------------------------------------------------
uint32_t parvox_get_media_type_tqb(parvox_hw* hw) {
    // A copper PHY type decides before the device id is looked at, so the same id can report
    // different media depending on the PHY found.
    if (hw->phy.type == PARVOX_PHY_TNX || hw->phy.type == PARVOX_PHY_COPPER_TQD_TQE ||
        hw->phy.type == PARVOX_PHY_UNKNOWN_COPPER) {
        return PARVOX_MEDIA_COPPER;
    }
    switch (hw->device_id) {
    case 0x10D8:
    case 0x10F7:
    case 0x10F8:
    case 0x10FC:
    case 0x1514:
    case 0x1517:
    case 0x152A: return PARVOX_MEDIA_BACKPLANE;
    case 0x10F9: return 6;  // CX4
    case 0x10FA:
    case 0x151C: return PARVOX_MEDIA_COPPER;
    case 0x10FB:
    case 0x1507:
    case 0x1529:
    case 0x154A:
    case 0x154D:
    case 0x1557:
    case 0xF0C4: return PARVOX_MEDIA_FIBER;
    case 0x1558: return PARVOX_MEDIA_FIBER_QSFP;
    // This case also changes state: the multispeed flag it sets makes the capabilities offer both
    // 10 and 1 gigabit afterwards.
    case 0x155D: hw->phy.multispeed_fiber = 1; return PARVOX_MEDIA_FIBER_FIXED;
    default: return PARVOX_MEDIA_UNKNOWN;
    }
}

// Follows two EEPROM pointers to a flag word. If word 0x0F holds 0x100 and word 0x102 holds 0x200,
// the flags are read from word 0x201 and bit 15 decides. A failed read or an unset pointer counts
// as not enabled, in which case the link control accessors work without the firmware semaphore.
bool parvox_verify_lesm_fw_enabled_tqb(parvox_hw* hw) {
    uint16_t module = 0;
    uint16_t parameters = 0;
    uint16_t flags = 0;
    if (hw->eeprom.ops.read(hw, PARVOX_WORD_FW_MODULE, &module) != PARVOX_SUCCESS || !_parvox_valid_pointer(module)) {
        return false;
    }
    if (hw->eeprom.ops.read(hw, (uint16_t)(module + 2), &parameters) != PARVOX_SUCCESS ||
        !_parvox_valid_pointer(parameters)) {
        return false;
    }
    if (hw->eeprom.ops.read(hw, (uint16_t)(parameters + 1), &flags) != PARVOX_SUCCESS) {
        return false;
    }
    return (flags & PARVOX_LESM_ENABLED) != 0;
}

// ---- Protected link-mode access and the pipeline reset ----------------------------------------------------
int parvox_prot_autoc_read_tqb(parvox_hw* hw, bool* locked, uint32_t* value) {
    *locked = false;
    // The semaphore is needed just when the firmware also manages the link. On success it stays
    // held if locked is true, and the caller must hand that flag to the write function, which
    // releases it. On a semaphore failure value is left unwritten.
    if (parvox_verify_lesm_fw_enabled_tqb(hw)) {
        if (hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL) != PARVOX_SUCCESS) {
            return PARVOX_ERR_SWFW_SYNC;
        }
        *locked = true;
    }
    *value = parvox_read_reg(hw, PARVOX_AUTOC);
    return PARVOX_SUCCESS;
}

// Pass locked as true when the matching read took the semaphore. It is released here in either
// case, also when the reset is blocked; then the register stays unchanged and the result is still
// success.
int parvox_prot_autoc_write_tqb(parvox_hw* hw, uint32_t value, bool locked) {
    int status = PARVOX_SUCCESS;
    bool held = locked;
    if (!parvox_check_reset_blocked(hw)) {
        // Taking the semaphore again while the caller already holds it would make the function
        // wait for its own lock, hence the test of held first.
        if (!held && parvox_verify_lesm_fw_enabled_tqb(hw)) {
            if (hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL) != PARVOX_SUCCESS) {
                return PARVOX_ERR_SWFW_SYNC;
            }
            held = true;
        }
        parvox_write_reg(hw, PARVOX_AUTOC, value);
        // The new value takes effect through the pipeline reset, which writes the link control
        // register twice itself and so has to run before the semaphore is released.
        status = parvox_reset_pipeline_tqb(hw);
    }
    if (held) {
        hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL);
    }
    return status;
}

// Restarts the pipeline by writing a changed link mode, waiting for the autonegotiation state to
// leave zero, then writing the wanted mode back. It takes no semaphore itself; a caller sharing
// the register with firmware must hold it.
int parvox_reset_pipeline_tqb(parvox_hw* hw) {
    const uint32_t autoc2 = parvox_read_reg(hw, PARVOX_AUTOC2);
    // The link disable bits are cleared and flushed first, since the restart below depends on the
    // link being able to come up.
    if ((autoc2 & PARVOX_AUTOC2_LINK_DISABLE_MASK) != 0) {
        parvox_write_reg(hw, PARVOX_AUTOC2, autoc2 & ~PARVOX_AUTOC2_LINK_DISABLE_MASK);
        parvox_write_flush(hw);
    }
    const uint32_t autoc = parvox_read_reg(hw, PARVOX_AUTOC) | PARVOX_AUTOC_AN_RESTART;
    // Bit 15 is the top bit of the three-bit link mode, so mode 3 becomes 7 for the duration of
    // the wait and mode 4 becomes 0. The restart bit is set in this write and in the one that
    // restores the mode.
    parvox_write_reg(hw, PARVOX_AUTOC, autoc ^ PARVOX_AUTOC_LMS_TOGGLE);
    int status = PARVOX_ERR_RESET_FAILED;
    // Waits at most 10 times 4 ms, 40 ms in total, and stops at the first nonzero state.
    for (uint32_t i = 0; i < PARVOX_PIPELINE_POLLS; i++) {
        parvox_delay_ms(PARVOX_PIPELINE_WAIT_MS);
        if ((parvox_read_reg(hw, PARVOX_PARTNER_ABILITY1) & PARVOX_ANLP1_AN_STATE_MASK) != 0) {
            status = PARVOX_SUCCESS;
            break;
        }
    }
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: auto negotiation not completed\n", __func__);
    }
    // Runs after a timeout as well; otherwise the port would be left in the toggled mode.
    parvox_write_reg(hw, PARVOX_AUTOC, autoc);
    parvox_write_flush(hw);
    return status;
}

// ---- Capabilities and link set-up ----------------------------------------------------------------------
int parvox_get_link_capabilities_tqb(parvox_hw* hw, uint32_t* speed, bool* autoneg) {
    // The special device and the module types tested next are limited to 1 gigabit and return
    // early, so neither the link control value nor the multispeed flag can widen their result.
    if (hw->mac.special_device) {
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        return PARVOX_SUCCESS;
    }
    if (hw->phy.sfp_type >= 9 && hw->phy.sfp_type <= 14) {
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = true;
        return PARVOX_SUCCESS;
    }
    const uint32_t autoc = _parvox_link_control_tqb(hw);
    switch (parvox_autoc_lms(autoc)) {
    case PARVOX_LMS_1G_NO_AN:
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        break;
    case PARVOX_LMS_10G_NO_AN:
    case PARVOX_LMS_10G_SERIAL:
        *speed = PARVOX_LINK_SPEED_10GB_FULL;
        *autoneg = false;
        break;
    case PARVOX_LMS_1G_AN:
        *speed = PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = true;
        break;
    case PARVOX_LMS_KX4_KX_KR:
    case PARVOX_LMS_KX4_KX_KR_1G_AN:
    case PARVOX_LMS_KX4_KX_KR_SGMII:
        *speed = PARVOX_LINK_SPEED_UNKNOWN;
        // Speeds are collected from the support bits, and either KR or KX4 is enough for 10
        // gigabit. For example, 0x40018000 is mode 4 with KR and KX set, which gives 10 and 1
        // gigabit but not 100 megabit; that one needs mode 7.
        if ((autoc & (PARVOX_AUTOC_KR_SUPP | PARVOX_AUTOC_KX4_SUPP)) != 0) {
            *speed |= PARVOX_LINK_SPEED_10GB_FULL;
        }
        if ((autoc & PARVOX_AUTOC_KX_SUPP) != 0) {
            *speed |= PARVOX_LINK_SPEED_1GB_FULL;
        }
        if (parvox_autoc_lms(autoc) == PARVOX_LMS_KX4_KX_KR_SGMII) {
            *speed |= PARVOX_LINK_SPEED_100_FULL;
        }
        *autoneg = true;
        break;
    default:  // 5: SGMII
        *speed = PARVOX_LINK_SPEED_1GB_FULL | PARVOX_LINK_SPEED_100_FULL;
        *autoneg = false;
        break;
    }
    // Multispeed fiber adds both speeds to whatever the current mode gave, because the mode
    // describes one setting of a port that can be switched between them. QSFP ports are the
    // exception that reports no autonegotiation.
    if (hw->phy.multispeed_fiber) {
        *speed |= PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_1GB_FULL;
        *autoneg = parvox_get_media_type(hw) != PARVOX_MEDIA_FIBER_QSFP;
    }
    return PARVOX_SUCCESS;
}

// Derives a new link control value from the present mode and the requested speeds, and writes it
// if it differs. Speeds outside the capabilities are dropped silently; when none remain the call
// fails before any register is written.
int parvox_setup_mac_link_tqb(parvox_hw* hw, uint32_t speed, bool wait) {
    const uint32_t current = parvox_read_reg(hw, PARVOX_AUTOC);
    const uint32_t autoc2 = parvox_read_reg(hw, PARVOX_AUTOC2);
    uint32_t capabilities = 0;
    bool autoneg = false;
    int status = hw->mac.ops.get_link_capabilities(hw, &capabilities, &autoneg);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    speed &= capabilities;
    if (speed == PARVOX_LINK_SPEED_UNKNOWN) {
        return PARVOX_ERR_LINK_SETUP;
    }
    // The live register supplies the mode, while the saved value says which 10-gigabit backplane
    // types to offer. An earlier 1-gigabit set-up may have cleared those bits in the live
    // register, and they could not be recovered from there.
    const uint32_t base = hw->mac.link_settings_saved ? hw->mac.saved_link_control : current;
    const uint32_t lms = parvox_autoc_lms(current);
    const bool serialSfi = ((autoc2 >> PARVOX_AUTOC2_10G_SERIAL_PMA_SHIFT) & 0x3) == PARVOX_AUTOC2_10G_SFI;
    const bool onePmaSfi = (current & PARVOX_AUTOC_1G_PMA_KX) == 0;
    uint32_t autoc = current;
    if (parvox_lms_is_backplane(lms)) {
        autoc &= ~(PARVOX_AUTOC_KR_SUPP | PARVOX_AUTOC_KX_SUPP | PARVOX_AUTOC_KX4_SUPP);
        if ((speed & PARVOX_LINK_SPEED_10GB_FULL) != 0) {
            autoc |= base & PARVOX_AUTOC_KX4_SUPP;
            // While smart speed is active KR is withheld, so that 10 gigabit can be offered
            // through KX4 alone if the saved value has it.
            if (!hw->phy.smart_speed_active) {
                autoc |= base & PARVOX_AUTOC_KR_SUPP;
            }
        }
        if ((speed & PARVOX_LINK_SPEED_1GB_FULL) != 0) {
            autoc |= PARVOX_AUTOC_KX_SUPP;
        }
    } else if ((lms == PARVOX_LMS_1G_NO_AN || lms == PARVOX_LMS_1G_AN) && onePmaSfi) {
        // The comparison is exact: a request for both speeds leaves the fiber port in its present
        // mode. The switch also requires the serial interface to be set to SFI.
        if (speed == PARVOX_LINK_SPEED_10GB_FULL && serialSfi) {
            autoc = (autoc & ~PARVOX_AUTOC_LMS_MASK) | PARVOX_LMS_10G_SERIAL << PARVOX_AUTOC_LMS_SHIFT;
        }
    } else if (lms == PARVOX_LMS_10G_SERIAL && onePmaSfi) {
        if (speed == PARVOX_LINK_SPEED_1GB_FULL && serialSfi) {
            // The condition groups as autoneg or the PHY type test, then the choice. Going from
            // mode 3 to 1 gigabit with autonegotiation turns the mode bits from 0x6000 into
            // 0x4000; without it they become 0.
            const uint32_t mode = autoneg || hw->phy.type == 23 ? PARVOX_LMS_1G_AN : PARVOX_LMS_1G_NO_AN;
            autoc = (autoc & ~PARVOX_AUTOC_LMS_MASK) | mode << PARVOX_AUTOC_LMS_SHIFT;
        }
    }
    // An unchanged value returns at once, which spares a running link the pipeline reset that
    // comes with a write.
    if (autoc == current) {
        return PARVOX_SUCCESS;
    }
    // False tells the write function that no semaphore is held here, so it takes and releases one
    // itself where the firmware requires it.
    status = hw->mac.ops.write_autoc(hw, autoc, false);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Autonegotiation is awaited on backplane modes alone. A timeout is returned to the caller,
    // but the settling delay still takes place.
    if (wait && parvox_lms_is_backplane(parvox_autoc_lms(autoc))) {
        status = _parvox_wait_backplane_an(hw);
    }
    parvox_delay_ms(PARVOX_LINK_SETTLE_MS);
    return status;
}

// ---- Reset and start -----------------------------------------------------------------------------------
int parvox_reset_hw_tqb(parvox_hw* hw) {
    // The adapter is stopped and pending transmits are cleared before the reset bits are touched,
    // so that no traffic is in progress when the MAC resets.
    int status = hw->mac.ops.stop_adapter(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_clear_tx_pending(hw);
    status = hw->phy.ops.init != nullptr ? hw->phy.ops.init(hw) : PARVOX_SUCCESS;
    // Clearing the flag makes the module set-up run once per request. For a known module type that
    // set-up also removes the PHY reset operation, so the PHY reset below is then skipped.
    if (hw->phy.sfp_setup_needed) {
        status = hw->mac.ops.setup_sfp != nullptr ? hw->mac.ops.setup_sfp(hw) : PARVOX_SUCCESS;
        hw->phy.sfp_setup_needed = 0;
    }
    if (!hw->phy.reset_disable && hw->phy.ops.reset != nullptr) {
        (void)hw->phy.ops.reset(hw);
    }
    // Read before the MAC reset because the reset can change the link mode; the value is needed
    // further down to keep the mode that was in use.
    const uint32_t initialLinkControl = parvox_read_reg(hw, PARVOX_AUTOC);
    // Normally one pass. If the reset-requested flag is set after the settling delay, it is
    // cleared and the reset is issued again.
    for (;;) {
        bool linkUp = false;
        uint32_t linkSpeed = 0;
        if (!hw->force_full_reset && hw->mac.ops.check_link != nullptr) {
            (void)hw->mac.ops.check_link(hw, &linkSpeed, &linkUp, false);
        }
        // linkUp stays false when a full reset is forced or no link check is installed, and both
        // cases select the link reset. A link reported as up selects the device reset instead.
        const uint32_t bit = (hw->force_full_reset || !linkUp) ? PARVOX_CTRL_LINK_RESET : PARVOX_CTRL_DEVICE_RESET;
        parvox_write_reg(hw, PARVOX_CTRL, parvox_read_reg(hw, PARVOX_CTRL) | bit);
        parvox_write_flush(hw);
        bool done = false;
        for (uint32_t i = 0; i < PARVOX_RESET_POLLS; i++) {
            parvox_delay_us(1);
            // The hardware clears the reset bits when it has finished. Both are tested, so the
            // poll works for whichever was chosen, for up to about 10 microseconds.
            if ((parvox_read_reg(hw, PARVOX_CTRL) & (PARVOX_CTRL_LINK_RESET | PARVOX_CTRL_DEVICE_RESET)) == 0) {
                done = true;
                break;
            }
        }
        if (!done) {
            parvox_debug("%s: Reset polling failed to complete.\n", __func__);
            status = PARVOX_ERR_RESET_FAILED;
        }
        parvox_delay_ms(PARVOX_RESET_SETTLE_MS);
        if ((hw->mac.flags & PARVOX_MAC_FLAG_RESET_REQUESTED) == 0) {
            break;
        }
        hw->mac.flags &= (uint8_t)~PARVOX_MAC_FLAG_RESET_REQUESTED;
    }
    const uint32_t autoc = parvox_read_reg(hw, PARVOX_AUTOC);
    uint32_t autoc2 = parvox_read_reg(hw, PARVOX_AUTOC2);
    if ((autoc2 & PARVOX_AUTOC2_LINK_DISABLE_MASK) != 0) {
        autoc2 &= ~PARVOX_AUTOC2_LINK_DISABLE_MASK;
        parvox_write_reg(hw, PARVOX_AUTOC2, autoc2);
        parvox_write_flush(hw);
    }
    // The first reset records the register values as the reference that capabilities and link
    // set-up work from. Later resets restore the registers to that reference instead of recording
    // again.
    if (!hw->mac.link_settings_saved) {
        hw->mac.saved_link_control = autoc;
        hw->mac.saved_link_control2 = autoc2;
        hw->mac.link_settings_saved = 1;
    } else {
        // With management firmware on multispeed fiber, or with wake-up enabled, the mode from
        // before the reset is adopted into the saved value. If the saved mode was 3 and the port
        // ran in mode 2, the saved mode bits go from 0x6000 to 0x4000, and the restore below does
        // not force a mode change.
        if ((hw->phy.multispeed_fiber && parvox_mng_enabled(hw)) || hw->wol_enabled) {
            hw->mac.saved_link_control =
                (hw->mac.saved_link_control & ~PARVOX_AUTOC_LMS_MASK) | (initialLinkControl & PARVOX_AUTOC_LMS_MASK);
        }
        if (autoc != hw->mac.saved_link_control) {
            const int written = hw->mac.ops.write_autoc(hw, hw->mac.saved_link_control, false);
            if (written != PARVOX_SUCCESS) {
                return written;
            }
            status = written;
        }
        // Just the upper 16 bits are compared and restored; the lower half keeps what the reset
        // left there.
        if ((autoc2 & PARVOX_AUTOC2_UPPER_MASK) != (hw->mac.saved_link_control2 & PARVOX_AUTOC2_UPPER_MASK)) {
            autoc2 = (autoc2 & ~PARVOX_AUTOC2_UPPER_MASK) | (hw->mac.saved_link_control2 & PARVOX_AUTOC2_UPPER_MASK);
            parvox_write_reg(hw, PARVOX_AUTOC2, autoc2);
        }
    }
    hw->mac.ops.get_mac_addr(hw, hw->mac.perm_addr);
    // Set back to 128 before the address table is initialised, because the SAN address below takes
    // an entry off the count. Without this line repeated resets would lower it further and
    // further.
    hw->mac.rar_count = PARVOX_RAR_COUNT_TQB;
    hw->mac.ops.init_rx_addrs(hw);
    if (hw->mac.ops.get_san_mac_addr != nullptr) {
        hw->mac.ops.get_san_mac_addr(hw, hw->mac.san_addr);
        if (parvox_validate_mac_addr(hw->mac.san_addr) == PARVOX_SUCCESS) {
            // A valid SAN address goes into the last entry, index 127, and the count drops to 127.
            // Entries 0 to 126 remain within the count, which keeps users of the count away from
            // the SAN entry.
            hw->mac.san_mac_rar_index = (uint8_t)(hw->mac.rar_count - 1);
            hw->mac.ops.set_rar(hw, hw->mac.san_mac_rar_index, hw->mac.san_addr, 0, 0x80000000);
            hw->mac.rar_count--;
        }
    }
    if (hw->mac.ops.get_wwn_prefix != nullptr) {
        hw->mac.ops.get_wwn_prefix(hw, &hw->mac.wwn_node_prefix, &hw->mac.wwn_port_prefix);
    }
    return status;
}

// The second-generation steps and the pending laser flap depend on a successful generic start; on
// failure neither is applied.
int parvox_start_hw_tqb(parvox_hw* hw) {
    const int status = parvox_start_hw_generic(hw);
    if (status == PARVOX_SUCCESS) {
        parvox_start_hw_gen2(hw);
        hw->mac.laser_flap_pending = 1;
    }
    return status;
}

// ---- EEPROM -----------------------------------------------------------------------------------------------
int parvox_read_eeprom_tqb(parvox_hw* hw, uint16_t offset, uint16_t* data) {
    // The limit itself is out of reach: word 0x3FFF is read through the register interface, word
    // 0x4000 by bit-banging.
    if (hw->eeprom.type == PARVOX_EEPROM_SPI && offset < PARVOX_EERD_WORD_LIMIT) {
        return parvox_read_eerd_generic(hw, offset, data);
    }
    return parvox_read_eeprom_bit_bang_generic(hw, offset, data);
}

int parvox_read_eeprom_buffer_tqb(parvox_hw* hw, uint16_t offset, uint16_t count, uint16_t* data) {
    // Here the sum is one past the last word, so equality is allowed: offset 0x3FF0 with 16 words
    // ends at 0x3FFF and still fits. The 32-bit sum cannot wrap. A range crossing the limit is
    // read by bit-banging as a whole.
    if (hw->eeprom.type == PARVOX_EEPROM_SPI && (uint32_t)offset + count <= PARVOX_EERD_WORD_LIMIT) {
        return parvox_read_eerd_buffer_generic(hw, offset, count, data);
    }
    return parvox_read_eeprom_buffer_bit_bang_generic(hw, offset, count, data);
}

int parvox_get_protected_blocks_tqb(parvox_hw* hw, parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                    const uint16_t* image, uint32_t image_words) {
    // The count pointer is checked before the table walker gets it; the other arguments are passed
    // on as they are.
    if (count == nullptr) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    return parvox_get_protected_blocks_from_table(hw, kProtectedBlocks,
                                                  (uint16_t)(sizeof(kProtectedBlocks) / sizeof(kProtectedBlocks[0])),
                                                  blocks, count, kind_mask, image, image_words);
}

// ---- Analog port and receive DMA ------------------------------------------------------------------------
int parvox_read_analog_reg8_tqb(parvox_hw* hw, uint32_t reg, uint8_t* value) {
    // A read is an exchange through one port register: the command goes out, then the answer
    // appears in the low byte. Register 0x24 is requested with 0x12400. Another access to the port
    // in between would replace the answer.
    parvox_write_reg(hw, PARVOX_CORECTL, PARVOX_ANALOG_WRITE_READ | reg << 8);
    // The flush pushes the command out to the device, so that the 10 microseconds count from its
    // arrival and not from a write still on its way.
    parvox_write_flush(hw);
    parvox_delay_us(10);
    *value = (uint8_t)(parvox_read_reg(hw, PARVOX_CORECTL) & 0xFF);
    return PARVOX_SUCCESS;
}

int parvox_write_analog_reg8_tqb(parvox_hw* hw, uint32_t reg, uint8_t value) {
    // Register and value share one word with the read bit clear: register 0x24 with value 0x5A is
    // written as 0x245A. A register number above 0xFF would run into the read bit.
    parvox_write_reg(hw, PARVOX_CORECTL, reg << 8 | value);
    parvox_write_flush(hw);
    parvox_delay_us(10);
    return PARVOX_SUCCESS;
}

int parvox_enable_rx_dma_tqb(parvox_hw* hw, uint32_t rxctrl) {
    (void)parvox_disable_sec_rx_path(hw);
    // Receive is switched while the security receive path is stopped, and the path is started
    // again in both cases. Bit 0 is the one part of rxctrl that is used here.
    if ((rxctrl & 0x1) != 0) {
        parvox_enable_rx(hw);
    } else {
        parvox_disable_rx(hw);
    }
    (void)parvox_enable_sec_rx_path(hw);
    return PARVOX_SUCCESS;
}

// ---- SFP+ modules ------------------------------------------------------------------------------------------
int parvox_setup_sfp_modules_tqb(parvox_hw* hw) {
    if (hw->phy.sfp_type == PARVOX_SFP_TYPE_UNKNOWN) {
        return PARVOX_SUCCESS;
    }
    // Once a module type is known the PHY reset operation is removed, which makes later MAC resets
    // skip it.
    hw->phy.ops.reset = nullptr;
    uint16_t listOffset = 0;
    uint16_t dataOffset = 0;
    int status = parvox_get_sfp_init_sequence_offsets(hw, &listOffset, &dataOffset);
    // A module without an init sequence is not an error; the analog settings and the link mode
    // then stay as they are.
    if (status == PARVOX_ERR_SFP_NO_INIT_SEQ) {
        return PARVOX_SUCCESS;
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Held over the whole sequence so that the firmware cannot work on the link between the analog
    // writes. It must be released before the link control write below, which may take the same
    // semaphore.
    if (hw->mac.ops.acquire_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    // The data block: one word skipped, then the analog settings up to the end marker.
    uint16_t offset = (uint16_t)(dataOffset + 1);
    for (;;) {
        uint16_t word = 0;
        if (hw->eeprom.ops.read(hw, offset, &word) != PARVOX_SUCCESS) {
            hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL);
            parvox_delay_ms(hw->eeprom.semaphore_delay);
            parvox_debug("%s: eeprom read at offset %d failed\n", __func__, offset);
            return PARVOX_ERR_PHY;
        }
        if (word == 0xFFFF) {
            break;
        }
        // The words are stored ready for the port, register in the upper byte and value in the
        // lower. Being 16 bits wide they cannot set the read bit.
        parvox_write_reg(hw, PARVOX_CORECTL, word);
        parvox_write_flush(hw);
        offset++;
    }
    hw->mac.ops.release_swfw_sync(hw, PARVOX_SWFW_LINK_CONTROL);
    // The pause after the release gives the firmware a chance to take the semaphore before this
    // driver asks for it again.
    parvox_delay_ms(hw->eeprom.semaphore_delay);
    const uint32_t autoc = (hw->mac.saved_link_control & ~PARVOX_AUTOC_LMS_MASK) | PARVOX_LMS_10G_SERIAL
                                                                                       << PARVOX_AUTOC_LMS_SHIFT;
    if (hw->mac.ops.write_autoc(hw, autoc, false) != PARVOX_SUCCESS) {
        parvox_debug("%s: sfp module setup not complete\n", __func__);
        return PARVOX_ERR_SFP_SETUP_NOT_COMPLETE;
    }
    return PARVOX_SUCCESS;
}

// ---- Initialiser --------------------------------------------------------------------------------------------
int parvox_init_ops_tqb(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    (void)parvox_init_phy_ops_generic(hw);
    // The generic initialisers have to run first, since the assignments below replace entries they
    // fill in. Their MAC status is kept and returned at the end, while the set-up continues
    // regardless.
    const int status = parvox_init_ops_generic(hw);
    parvox_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->read = parvox_read_eeprom_tqb;
    eeprom->read_buffer = parvox_read_eeprom_buffer_tqb;
    eeprom->get_protected_blocks = parvox_get_protected_blocks_tqb;

    hw->phy.ops.identify = parvox_identify_phy_tqb;
    hw->phy.ops.init = parvox_init_phy_ops_tqb;

    parvox_mac_operations* mac = &hw->mac.ops;
    mac->reset_hw = parvox_reset_hw_tqb;
    mac->get_supported_physical_layer = parvox_get_supported_physical_layer_tqb;
    // Revision 0 has its own start routine; other revisions use the one in this file.
    mac->start_hw = hw->revision_id == 0 ? parvox_start_hw_rev_0_tqb : parvox_start_hw_tqb;
    mac->enable_relaxed_ordering = parvox_enable_relaxed_ordering_gen2;
    mac->get_media_type = parvox_get_media_type_tqb;
    mac->enable_rx_dma = parvox_enable_rx_dma_tqb;
    mac->read_analog_reg8 = parvox_read_analog_reg8_tqb;
    mac->write_analog_reg8 = parvox_write_analog_reg8_tqb;
    mac->setup_sfp = parvox_setup_sfp_modules_tqb;
    mac->read_autoc = parvox_prot_autoc_read_tqb;
    mac->write_autoc = parvox_prot_autoc_write_tqb;
    mac->get_link_capabilities = parvox_get_link_capabilities_tqb;
    mac->check_link = parvox_check_mac_link_generic;
    mac->bypass_rw = parvox_bypass_rw_generic;
    mac->bypass_check_read = parvox_bypass_valid_rd;
    mac->bypass_set = parvox_bypass_set_generic;
    mac->bypass_rd_eep = parvox_bypass_rd_eep_generic;
    parvox_init_mac_link_ops_tqb(hw);
    parvox_init_mac_pool_ops_generic(mac);
    mac->get_rx_priority_tc_map = parvox_get_rx_priority_tc_map;

    hw->mac.mc_table_size = 128;
    hw->mac.vlan_table_size = 128;
    hw->mac.rar_count = PARVOX_RAR_COUNT_TQB;
    hw->mac.rar_top_index = 1;
    hw->mac.rx_pb_size = 512;
    hw->mac.tx_queue_count = 128;
    hw->mac.rx_queue_count = 128;
    hw->mac.msix_vector_count = parvox_get_pcie_msix_count_generic(hw);
    // The register address depends on the generation and is looked up through the map. A nonzero
    // mode field means that management firmware is present.
    hw->mac.mng_fw_present = (parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FWSM)) & PARVOX_FWSM_MODE_MASK) != 0;
    for (uint32_t id = 0; id < PARVOX_MBX_IDS; id++) {
        hw->mbx.ops[id].init_params = parvox_init_mbx_params_pf;
    }
    // This flag makes the capabilities report 1 gigabit without autonegotiation, whatever the link
    // control register says.
    if (hw->device_id == PARVOX_DEV_ID_SPECIAL) {
        hw->mac.special_device = 1;
    }
    return status;
}
