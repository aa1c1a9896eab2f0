// Flow control, the MAC link check and the multispeed optical module.
#include "parvox_link.h"

#include "parvox_api.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

// The device number passed with both copper negotiation registers below: the local advertisement
// at 0x10 and the partner's word at 0x13.
constexpr uint32_t kCopperAnDevice = 7;
constexpr uint32_t kCopperAdvertisement = 0x10;
constexpr uint32_t kCopperPartner = 0x13;
// The two pause bits sit at the same positions in the local and the partner word, so the copper
// path hands this one pair to parvox_negotiate_fc twice.
constexpr uint32_t kCopperSymPause = 0x400;
constexpr uint32_t kCopperAsmPause = 0x800;

// The optical module's diagnostic page and its rate-select bytes.
constexpr uint8_t kSfpDiagAddress = 0xA2;
constexpr uint8_t kSfpRateSelect0 = 110;
constexpr uint8_t kSfpRateSelect1 = 118;
// Bit 3 of either rate-select byte: set for 10G, clear for 1G. The writes mask with 0xF7, the
// complement of this value, so the two must change together.
constexpr uint8_t kSfpRateBit = 0x08;

// Number of 100 ms link polls after a 10G setup, so a module gets about half a second to come up
// before 1G is tried.
constexpr uint32_t kMultispeedRetries = 5;

// The media with a module cage whose emptiness the cross-talk rule looks at.
bool _parvox_cage_media(uint32_t media) { return media == PARVOX_MEDIA_FIBER || media == PARVOX_MEDIA_FIBER_QSFP; }

// Wider than the cage rule above: fixed fiber counts here for the flow-control paths but is exempt
// from the empty-cage test.
bool _parvox_fiber_media(uint32_t media) {
    return media == PARVOX_MEDIA_FIBER || media == PARVOX_MEDIA_FIBER_FIXED || media == PARVOX_MEDIA_FIBER_QSFP;
}

// The pause resolution, one row per advertisement pattern that gives pause: the local
// symmetric and asymmetric bits, the partner's, and the mode. Symmetric on both sides gives
// full pause when it was asked for, else receive pause; every other pattern gives none.
struct parvox_pause_row {
    bool local_sym;
    bool local_asm;
    bool partner_sym;
    bool partner_asm;
    uint32_t mode;  // PARVOX_FC_FULL stands for "full if requested, else receive pause"
};
// No two rows share the same four input bits, so their order does not matter. A pattern without a
// row resolves to no pause.
constexpr parvox_pause_row kPauseTable[] = {
    {true, false, true, false, PARVOX_FC_FULL},    {true, true, true, false, PARVOX_FC_FULL},
    {true, false, true, true, PARVOX_FC_FULL},     {true, true, true, true, PARVOX_FC_FULL},
    {false, true, true, true, PARVOX_FC_TX_PAUSE}, {true, true, false, true, PARVOX_FC_RX_PAUSE},
};

// The returned text is used directly as a format string with the function name as its one
// argument, so each text must keep exactly one %s.
const char* _parvox_mode_text(uint32_t mode) {
    switch (mode) {
    case PARVOX_FC_FULL: return "%s: Flow Control = FULL.\n";
    case PARVOX_FC_RX_PAUSE: return "%s: Flow Control=RX PAUSE frames only\n";
    case PARVOX_FC_TX_PAUSE: return "%s: Flow Control = TX PAUSE frames only.\n";
    default: return "%s: Flow Control = NONE.\n";
    }
}

}  // namespace

// Looks up the four advertisement bits and uses requested_mode just to settle the symmetric rows.
// For example, local sym and asm against a partner with asm alone gives receive pause, whatever
// was requested.
uint32_t parvox_pause_resolution(bool local_sym, bool local_asm, bool partner_sym, bool partner_asm,
                                 uint32_t requested_mode) {
    for (const parvox_pause_row& row : kPauseTable) {
        if (row.local_sym == local_sym && row.local_asm == local_asm && row.partner_sym == partner_sym &&
            row.partner_asm == partner_asm) {
            // A request for receive pause advertises the same bits as a request for full, so the
            // wire cannot tell them apart. With symmetric pause on both sides, a receive-pause
            // request therefore has to be narrowed here.
            if (row.mode == PARVOX_FC_FULL) {
                return requested_mode == PARVOX_FC_FULL ? PARVOX_FC_FULL : PARVOX_FC_RX_PAUSE;
            }
            return row.mode;
        }
    }
    return PARVOX_FC_NONE;
}

// ---- Flow-control advertisement -----------------------------------------------------------------------------------
int parvox_setup_fc_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // Receive-only pause has no advertisement of its own; it is sent below with the same bits as
    // full. Strict mode refuses that before any register is touched.
    if (hw->fc.strict_pause_rules != 0 && hw->fc.requested_mode == PARVOX_FC_RX_PAUSE) {
        parvox_debug("%s: parvox_fc_rx_pause not valid in strict IEEE mode\n\n", __func__);
        return PARVOX_ERR_INVALID_LINK_SETTINGS;
    }
    // The default is stored back as full, because negotiation and its fallback read requested_mode
    // again later.
    if (hw->fc.requested_mode == PARVOX_FC_DEFAULT) {
        hw->fc.requested_mode = PARVOX_FC_FULL;
    }
    const uint32_t media = hw->phy.media_type;
    uint32_t pcs = 0;
    uint32_t autoc = 0;
    // Filled by read_autoc and handed back unchanged to write_autoc, so the pair must stay
    // matched.
    bool autoc_locked = false;
    uint16_t copper = 0;
    // Reads the advertisement of the medium in use; the other words stay 0. The switch below then
    // edits all three, and the write section picks which ones reach the hardware.
    if (_parvox_fiber_media(media)) {
        pcs = parvox_read_reg(hw, PARVOX_PCS1G_ADVERTISEMENT);
    } else if (media == PARVOX_MEDIA_COPPER) {
        parvox_read_phy_reg(hw, kCopperAdvertisement, kCopperAnDevice, &copper);
    } else if (media == PARVOX_MEDIA_BACKPLANE) {
        // A missing operation counts as not implemented. Backplane setup ends here on error,
        // before anything is written.
        const int status = hw->mac.ops.read_autoc != nullptr ? hw->mac.ops.read_autoc(hw, &autoc_locked, &autoc)
                                                             : PARVOX_NOT_IMPLEMENTED;
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        pcs = parvox_read_reg(hw, PARVOX_PCS1G_ADVERTISEMENT);
    }
    const uint32_t pcs_both = PARVOX_PCS1G_SYM_PAUSE | PARVOX_PCS1G_ASM_PAUSE;
    const uint32_t autoc_both = PARVOX_AUTOC_SYM_PAUSE | PARVOX_AUTOC_ASM_PAUSE;
    const uint16_t copper_both = (uint16_t)(kCopperSymPause | kCopperAsmPause);
    // Each case changes just the two pause bits and keeps the rest of the word as read, since the
    // same registers carry other settings.
    switch (hw->fc.requested_mode) {
    case PARVOX_FC_NONE:
        pcs &= ~pcs_both;
        autoc &= ~autoc_both;
        copper &= (uint16_t)~copper_both;
        break;
    // Asymmetric without symmetric matches a single row of kPauseTable, so transmit pause results
    // when the partner advertises both bits; with other partners the result is no pause.
    case PARVOX_FC_TX_PAUSE:
        pcs = (pcs | PARVOX_PCS1G_ASM_PAUSE) & ~PARVOX_PCS1G_SYM_PAUSE;
        autoc = (autoc | PARVOX_AUTOC_ASM_PAUSE) & ~PARVOX_AUTOC_SYM_PAUSE;
        copper = (uint16_t)((copper | kCopperAsmPause) & ~kCopperSymPause);
        break;
    // Both modes advertise symmetric and asymmetric. parvox_pause_resolution later separates them
    // by looking at requested_mode.
    case PARVOX_FC_RX_PAUSE:
    case PARVOX_FC_FULL:
        pcs |= pcs_both;
        autoc |= autoc_both;
        copper |= copper_both;
        break;
    default: parvox_debug("%s: Flow control param set incorrectly\n\n", __func__); return PARVOX_ERR_CONFIG;
    }
    // This is a comparison by enumerator order, so a MAC type inserted into the enumeration can
    // change which devices get these writes.
    if (hw->mac.type <= PARVOX_MAC_TQB_VF) {
        parvox_write_reg(hw, PARVOX_PCS1G_ADVERTISEMENT, pcs);
        uint32_t control = parvox_read_reg(hw, PARVOX_PCS1G_CONTROL);
        // Strict mode turns the negotiation timeout off; otherwise the control register is written
        // back as it was read.
        if (hw->fc.strict_pause_rules != 0) {
            control &= ~PARVOX_PCS1G_CONTROL_AN_TIMEOUT_EN;
        }
        parvox_write_reg(hw, PARVOX_PCS1G_CONTROL, control);
        parvox_debug("%s: Set up FC; PCS1GLCTL = 0x%08X\n", __func__, control);
    }
    if (media == PARVOX_MEDIA_BACKPLANE) {
        // The restart bit goes out in the same write as the new pause bits, so the partner is
        // offered the changed advertisement in a fresh negotiation.
        autoc |= PARVOX_AUTOC_AN_RESTART;
        const int status = hw->mac.ops.write_autoc != nullptr ? hw->mac.ops.write_autoc(hw, autoc, autoc_locked)
                                                              : PARVOX_NOT_IMPLEMENTED;
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    } else if (media == PARVOX_MEDIA_COPPER && parvox_device_supports_autoneg_fc(hw)) {
        // With no write operation the copper advertisement is left as it is and setup still
        // reports success.
        if (hw->phy.ops.write_reg != nullptr) {
            hw->phy.ops.write_reg(hw, kCopperAdvertisement, kCopperAnDevice, copper);
        }
    }
    parvox_debug("%s: Set up FC; PCS1GLCTL = 0x%08X\n", __func__, pcs);
    return PARVOX_SUCCESS;
}

// ---- Negotiation --------------------------------------------------------------------------------------------------
int parvox_negotiate_fc(parvox_hw* hw, uint32_t local, uint32_t partner, uint32_t local_sym, uint32_t local_asm,
                        uint32_t partner_sym, uint32_t partner_asm) {
    // The test covers the whole words, not just the pause bits. A word of 0 means there is no
    // advertisement to resolve, while a nonzero word without pause bits goes on and resolves to no
    // pause.
    if (local == 0 || partner == 0) {
        parvox_debug("%s: Local or link partner's advertised flow control settings are NULL. Local: %x, link "
                     "partner: %x\n\n",
                     __func__, local, partner);
        return PARVOX_ERR_FC_NOT_NEGOTIATED;
    }
    // The caller supplies the masks because the pause bits lie in different places per medium.
    // They are reduced to booleans here, so the resolution itself knows nothing of register
    // layouts.
    const uint32_t mode =
        parvox_pause_resolution((local & local_sym) != 0, (local & local_asm) != 0, (partner & partner_sym) != 0,
                                (partner & partner_asm) != 0, hw->fc.requested_mode);
    parvox_debug(_parvox_mode_text(mode), __func__);
    // current_mode changes on success alone; requested_mode is kept, so a later link change can be
    // negotiated from the same request.
    hw->fc.current_mode = mode;
    return PARVOX_SUCCESS;
}

int parvox_fc_autoneg_fiber(parvox_hw* hw) {
    const uint32_t status = parvox_read_reg(hw, PARVOX_PCS1G_STATUS);
    // Both conditions are needed: the complete flag must be set and the timed-out flag clear
    // before the partner register is used.
    if ((status & PARVOX_PCS1G_STATUS_AN_COMPLETE) == 0 || (status & PARVOX_PCS1G_STATUS_AN_TIMED_OUT) != 0) {
        parvox_debug("%s: Auto-Negotiation did not complete or timed out\n", __func__);
        return PARVOX_ERR_FC_NOT_NEGOTIATED;
    }
    const uint32_t local = parvox_read_reg(hw, PARVOX_PCS1G_ADVERTISEMENT);
    const uint32_t partner = parvox_read_reg(hw, PARVOX_PCS1G_PARTNER);
    return parvox_negotiate_fc(hw, local, partner, PARVOX_PCS1G_SYM_PAUSE, PARVOX_PCS1G_ASM_PAUSE,
                               PARVOX_PCS1G_SYM_PAUSE, PARVOX_PCS1G_ASM_PAUSE);
}

int parvox_fc_autoneg_backplane(parvox_hw* hw) {
    const uint32_t links = parvox_read_reg(hw, PARVOX_LINKS);
    if ((links & PARVOX_LINKS_AN_COMPLETE) == 0) {
        parvox_debug("%s: Auto-Negotiation did not complete\n", __func__);
        return PARVOX_ERR_FC_NOT_NEGOTIATED;
    }
    // TQB has a further status register telling whether the partner negotiates at all; other MAC
    // types rely on the complete flag alone.
    if (hw->mac.type == PARVOX_MAC_TQB && (parvox_read_reg(hw, PARVOX_AN_STATUS) & PARVOX_AN_STATUS_PARTNER_AN) == 0) {
        parvox_debug("%s: Link partner is not AN enabled\n", __func__);
        return PARVOX_ERR_FC_NOT_NEGOTIATED;
    }
    // The local bits come from AUTOC and the partner's from a separate ability register with its
    // own masks, so the two mask pairs must not be swapped.
    const uint32_t local = parvox_read_reg(hw, PARVOX_AUTOC);
    const uint32_t partner = parvox_read_reg(hw, PARVOX_PARTNER_ABILITY1);
    return parvox_negotiate_fc(hw, local, partner, PARVOX_AUTOC_SYM_PAUSE, PARVOX_AUTOC_ASM_PAUSE,
                               PARVOX_PARTNER_ABILITY1_SYM_PAUSE, PARVOX_PARTNER_ABILITY1_ASM_PAUSE);
}

// There is no completion test here. Both words start at 0, so if a read leaves one untouched, the
// zero check in parvox_negotiate_fc reports that nothing was negotiated.
int parvox_fc_autoneg_copper(parvox_hw* hw) {
    uint16_t local = 0;
    uint16_t partner = 0;
    parvox_read_phy_reg(hw, kCopperAdvertisement, kCopperAnDevice, &local);
    parvox_read_phy_reg(hw, kCopperPartner, kCopperAnDevice, &partner);
    return parvox_negotiate_fc(hw, local, partner, kCopperSymPause, kCopperAsmPause, kCopperSymPause, kCopperAsmPause);
}

// Fiber is decided by a list of excluded devices plus the link state, copper by a list of included
// devices, and backplane by one exclusion. A new copper device must be listed to be supported,
// while a new fiber device is supported unless listed.
bool parvox_device_supports_autoneg_fc(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t media = hw->phy.media_type;
    if (_parvox_fiber_media(media)) {
        static constexpr uint16_t kNoFiberAutoneg[] = {0x126D, 0x126E, 0x15C4, 0x15CA, 0x15CC, 0x15CE, 0x57AF};
        for (uint16_t id : kNoFiberAutoneg) {
            if (hw->device_id == id) {
                return false;
            }
        }
        // The device list is checked first, so excluded devices return without a link read.
        uint32_t speed = 0;
        bool link_up = false;
        parvox_check_link(hw, &speed, &link_up, false);
        // A link that is down counts as support because its speed is not settled yet. Once up, 1G
        // qualifies and 10G does not, matching the speed test in parvox_fc_autoneg.
        return !link_up || speed == PARVOX_LINK_SPEED_1GB_FULL;
    }
    if (media == PARVOX_MEDIA_COPPER) {
        static constexpr uint16_t kCopperAutoneg[] = {0x10FA, 0x126F, 0x1271, 0x1512, 0x151C, 0x1528, 0x155C, 0x1560,
                                                      0x1563, 0x15AD, 0x15C8, 0x15D1, 0x15E4, 0x15E5, 0x57B0, 0x57B1};
        for (uint16_t id : kCopperAutoneg) {
            if (hw->device_id == id) {
                return true;
            }
        }
        return false;
    }
    if (media == PARVOX_MEDIA_BACKPLANE) {
        return hw->device_id != 0x15B0;
    }
    return false;
}

// Reports no error to the caller. The outcome is left in hw->fc: fc_from_autoneg tells whether
// current_mode was negotiated or copied from the request.
void parvox_fc_autoneg(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // Starting from failure means every path that skips negotiation, such as link down, an
    // unsupported device or another medium, ends in the fallback at the bottom.
    int status = PARVOX_ERR_FC_NOT_NEGOTIATED;
    if (hw->fc.fc_autoneg_off != 0) {
        parvox_debug("%s: Flow control autoneg is disabled\n", __func__);
    } else {
        uint32_t speed = 0;
        bool link_up = false;
        parvox_check_link(hw, &speed, &link_up, false);
        if (!link_up) {
            parvox_debug("%s: The link is down\n", __func__);
        } else {
            const uint32_t media = hw->phy.media_type;
            if (_parvox_fiber_media(media)) {
                // Fiber pause bits are exchanged through the 1G registers, so at other speeds the
                // requested mode is used without negotiation.
                if (speed == PARVOX_LINK_SPEED_1GB_FULL) {
                    status = parvox_fc_autoneg_fiber(hw);
                }
            } else if (media == PARVOX_MEDIA_COPPER) {
                if (parvox_device_supports_autoneg_fc(hw)) {
                    status = parvox_fc_autoneg_copper(hw);
                }
            } else if (media == PARVOX_MEDIA_BACKPLANE) {
                status = parvox_fc_autoneg_backplane(hw);
            }
        }
    }
    if (status == PARVOX_SUCCESS) {
        hw->fc.fc_from_autoneg = 1;
        return;
    }
    // The fallback overwrites current_mode too, so a result negotiated on an earlier link does not
    // survive.
    hw->fc.fc_from_autoneg = 0;
    hw->fc.current_mode = hw->fc.requested_mode;
}

// ---- Pause programming --------------------------------------------------------------------------------------------
int parvox_fc_enable_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // Checked before anything is changed. A pause frame carrying time 0 tells the partner to
    // resume, so 0 cannot hold it off.
    if (hw->fc.pause_time == 0) {
        return PARVOX_ERR_INVALID_LINK_SETTINGS;
    }
    const bool tx_pause_requested = hw->fc.current_mode == PARVOX_FC_TX_PAUSE || hw->fc.current_mode == PARVOX_FC_FULL;
    if (tx_pause_requested) {
        for (uint32_t i = 0; i < PARVOX_TC_COUNT; ++i) {
            // A high mark of 0 means the class does not use transmit pause and is skipped.
            // Otherwise the low mark must be nonzero and below the high one: high 128 with low 64
            // passes, high 128 with low 128 is refused.
            if (hw->fc.high_water[i] != 0 &&
                (hw->fc.low_water[i] == 0 || hw->fc.low_water[i] >= hw->fc.high_water[i])) {
                parvox_debug("%s: Invalid water mark configuration\n", __func__);
                return PARVOX_ERR_INVALID_LINK_SETTINGS;
            }
        }
    }
    // Must run before current_mode is read below, since it settles the mode that gets programmed.
    parvox_fc_autoneg(hw);
    const uint32_t mode = hw->fc.current_mode;
    // Relies on full being the largest valid mode value.
    if (mode > PARVOX_FC_FULL) {
        parvox_debug("%s: Flow control param set incorrectly\n\n", __func__);
        return PARVOX_ERR_CONFIG;
    }
    // The rewritten bits are cleared first, so that pause enables from an earlier mode do not
    // linger; the remaining bits are preserved.
    uint32_t mac_fc = parvox_read_reg(hw, PARVOX_MAC_FC) & ~PARVOX_MAC_FC_REWRITTEN;
    uint32_t fc_config = parvox_read_reg(hw, PARVOX_FC_CONFIG) & ~PARVOX_FC_CONFIG_REWRITTEN;
    if (mode == PARVOX_FC_RX_PAUSE || mode == PARVOX_FC_FULL) {
        mac_fc |= PARVOX_MAC_FC_RX_PAUSE;
    }
    const bool tx_pause = mode == PARVOX_FC_TX_PAUSE || mode == PARVOX_FC_FULL;
    if (tx_pause) {
        fc_config |= PARVOX_FC_CONFIG_TX_PAUSE;
    }
    mac_fc |= PARVOX_MAC_FC_ALWAYS;
    parvox_write_reg(hw, PARVOX_MAC_FC, mac_fc);
    parvox_write_reg(hw, PARVOX_FC_CONFIG, fc_config);
    for (uint32_t i = 0; i < PARVOX_TC_COUNT; ++i) {
        // Marks are shifted left by 10, so they count units of 1024: a high mark of 64 is written
        // as 0x10000 plus the enable bit. The low threshold is written before the high one.
        if (tx_pause && hw->fc.high_water[i] != 0) {
            parvox_write_reg(hw, PARVOX_FC_LOW_THRESHOLD + 4 * i,
                             (hw->fc.low_water[i] << 10) | PARVOX_FC_THRESHOLD_ENABLE);
            parvox_write_reg(hw, PARVOX_FC_HIGH_THRESHOLD + 4 * i,
                             (hw->fc.high_water[i] << 10) | PARVOX_FC_THRESHOLD_ENABLE);
        } else {
            // A class without transmit pause gets no enable bit in either register. Its high
            // threshold is still derived from the size of its own receive buffer, less a fixed
            // headroom.
            parvox_write_reg(hw, PARVOX_FC_LOW_THRESHOLD + 4 * i, 0);
            parvox_write_reg(hw, PARVOX_FC_HIGH_THRESHOLD + 4 * i,
                             parvox_read_reg(hw, PARVOX_RX_PB_SIZE + 4 * i) - PARVOX_FC_HIGH_HEADROOM);
        }
    }
    // Multiplying by 0x10001 copies a 16-bit time into both halves of the word, so 0x0680 becomes
    // 0x06800680 and one register serves two timers.
    const uint32_t timer = hw->fc.pause_time * 0x10001u;
    for (uint32_t i = 0; i < PARVOX_PAUSE_TIMER_COUNT; ++i) {
        parvox_write_reg(hw, PARVOX_PAUSE_TIMER + 4 * i, timer);
    }
    // Half the pause time, for example 0x340 for 0x680, so a refresh comes due before the
    // partner's pause has run out.
    parvox_write_reg(hw, PARVOX_PAUSE_REFRESH, hw->fc.pause_time / 2u);
    return PARVOX_SUCCESS;
}

// ---- Link state -----------------------------------------------------------------------------------------------------
uint32_t parvox_links_speed(const parvox_hw* hw, uint32_t links) {
    // This flag gives speed codes 3 and 1 a second meaning, but just on the MAC types tested
    // below; elsewhere it is ignored and the standard speed is returned.
    const bool alternative = (links & PARVOX_LINKS_SPEED_NON_STD) != 0;
    const uint32_t type = hw->mac.type;
    switch ((links & PARVOX_LINKS_SPEED_MASK) >> PARVOX_LINKS_SPEED_SHIFT) {
    case 3: return alternative && type > PARVOX_MAC_TQD_VF ? PARVOX_LINK_SPEED_2_5GB_FULL : PARVOX_LINK_SPEED_10GB_FULL;
    case 2: return PARVOX_LINK_SPEED_1GB_FULL;
    case 1:
        return alternative && (type == PARVOX_MAC_TQE || type == PARVOX_MAC_TQK || type == PARVOX_MAC_VQH)
                   ? PARVOX_LINK_SPEED_5GB_FULL
                   : PARVOX_LINK_SPEED_100_FULL;
    default:
        // Code 0 is a real speed on these two devices and unknown on the rest.
        return hw->device_id == 0x15E4 || hw->device_id == 0x15E5 ? PARVOX_LINK_SPEED_10_FULL
                                                                  : PARVOX_LINK_SPEED_UNKNOWN;
    }
}

// Every path returns success, and a missing link is reported through link_up alone. Past the cage
// test, speed is decoded from the last register value even when the link is down, so callers
// should look at link_up first.
int parvox_check_mac_link_generic(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait) {
    parvox_trace_entry(__func__);
    bool cage_rule = false;
    if (hw->need_crosstalk_fix != 0 && _parvox_cage_media(hw->phy.media_type)) {
        uint32_t present_bit = 0;
        if (hw->mac.type == PARVOX_MAC_TQB) {
            present_bit = 0x4;
        } else if (hw->mac.type == PARVOX_MAC_TQF_X || hw->mac.type == PARVOX_MAC_TQF_A) {
            present_bit = 0x1;
        }
        // On a MAC type with no presence bit chosen above, present_bit stays 0 and the cage is
        // treated as empty. The link registers are then not read at all.
        if (present_bit == 0 || (parvox_read_reg(hw, PARVOX_SDP_CONTROL) & present_bit) == 0) {
            *link_up = false;
            *speed = PARVOX_LINK_SPEED_UNKNOWN;
            return PARVOX_SUCCESS;
        }
        cage_rule = true;
    }
    // The second read supplies the state that is used; the first serves to log a change.
    const uint32_t first = parvox_read_reg(hw, PARVOX_LINKS);
    uint32_t links = parvox_read_reg(hw, PARVOX_LINKS);
    if (first != links) {
        parvox_debug("%s: LINKS changed from %08X to %08X\n", __func__, first, links);
    }
    if (!wait) {
        *link_up = (links & PARVOX_LINKS_UP) != 0;
        // With the cage rule in force a single up reading is not enough: the link must still be up
        // 5 ms later, otherwise it is reported as down with unknown speed.
        if (*link_up && cage_rule) {
            parvox_delay_ms(5);
            links = parvox_read_reg(hw, PARVOX_LINKS);
            if ((links & PARVOX_LINKS_UP) == 0) {
                *link_up = false;
                *speed = PARVOX_LINK_SPEED_UNKNOWN;
                return PARVOX_SUCCESS;
            }
        }
    } else {
        // Waits in steps of 100 ms, so a max_link_up_time of 90 allows about 9 seconds. A link
        // already up, or a limit of 0, leaves without any delay.
        for (uint32_t i = 0; (links & PARVOX_LINKS_UP) == 0 && i < hw->mac.max_link_up_time; ++i) {
            parvox_delay_ms(100);
            links = parvox_read_reg(hw, PARVOX_LINKS);
        }
        *link_up = (links & PARVOX_LINKS_UP) != 0;
    }
    *speed = parvox_links_speed(hw, links);
    return PARVOX_SUCCESS;
}

// ---- Multispeed optical module -------------------------------------------------------------------------------------
namespace {

// QSFP modules are accepted without a rate change; other unexpected media are just logged, and the
// caller carries on with MAC setup in both cases.
void _parvox_rate_select(parvox_hw* hw, uint32_t speed) {
    switch (hw->phy.media_type) {
    case PARVOX_MEDIA_FIBER:
    case PARVOX_MEDIA_FIBER_FIXED: parvox_set_rate_select_speed(hw, speed); break;
    case PARVOX_MEDIA_FIBER_QSFP: break;
    default: parvox_debug("%s: Unexpected media type.\n", __func__); break;
    }
}

}  // namespace

// Tries 10G first, then 1G, and if neither links up, goes back to 10G. A success status does not
// mean the link is up, since a link that stays down is no error here.
int parvox_setup_mac_link_multispeed_fiber(parvox_hw* hw, uint32_t speed, bool wait) {
    parvox_trace_entry(__func__);
    uint32_t supported = 0;
    bool autoneg = false;
    int status = parvox_get_link_capabilities(hw, &supported, &autoneg);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    const uint32_t wanted = speed & supported;
    const bool want_10g = (wanted & PARVOX_LINK_SPEED_10GB_FULL) != 0;
    const bool want_1g = (wanted & PARVOX_LINK_SPEED_1GB_FULL) != 0;
    uint32_t highest_tried = 0;
    bool link_up = false;
    uint32_t link_speed = 0;
    if (want_10g) {
        highest_tried = PARVOX_LINK_SPEED_10GB_FULL;
        _parvox_rate_select(hw, PARVOX_LINK_SPEED_10GB_FULL);
        // The module gets 40 ms to settle at the new rate before the MAC is set up for it; the 1G
        // attempt keeps the same order.
        parvox_delay_ms(40);
        status = parvox_setup_mac_link(hw, PARVOX_LINK_SPEED_10GB_FULL, wait);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        // The laser is flapped after the MAC runs at the new speed, and polling starts after that.
        parvox_flap_tx_laser(hw);
        for (uint32_t i = 0; i < kMultispeedRetries; ++i) {
            parvox_delay_ms(100);
            status = parvox_check_link(hw, &link_speed, &link_up, false);
            if (status != PARVOX_SUCCESS) {
                return status;
            }
            if (link_up) {
                hw->phy.autoneg_advertised = PARVOX_LINK_SPEED_10GB_FULL | (want_1g ? PARVOX_LINK_SPEED_1GB_FULL : 0);
                return PARVOX_SUCCESS;
            }
        }
        // With 1G not wanted there is nothing to fall back to, so the 10G setup stays in place.
        // This exit also ends the recursive call made further down.
        if (!want_1g) {
            hw->phy.autoneg_advertised = PARVOX_LINK_SPEED_10GB_FULL;
            return status;
        }
    } else if (!want_1g) {
        // The request and the supported speeds have nothing in common; status is still the success
        // from the capability query, and neither module nor MAC has been touched.
        hw->phy.autoneg_advertised = 0;
        return status;
    }
    _parvox_rate_select(hw, PARVOX_LINK_SPEED_1GB_FULL);
    parvox_delay_ms(40);
    status = parvox_setup_mac_link(hw, PARVOX_LINK_SPEED_1GB_FULL, wait);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_flap_tx_laser(hw);
    parvox_delay_ms(100);
    status = parvox_check_link(hw, &link_speed, &link_up, false);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Retries with 10G alone after both speeds failed. In that call 1G is not wanted, so it
    // returns before reaching this point and the recursion goes one level deep. A request for 1G
    // alone leaves highest_tried at 0 and is not retried.
    if (!link_up && highest_tried != 0) {
        return parvox_setup_mac_link_multispeed_fiber(hw, highest_tried, wait);
    }
    hw->phy.autoneg_advertised =
        (want_10g ? PARVOX_LINK_SPEED_10GB_FULL : 0) | (want_1g ? PARVOX_LINK_SPEED_1GB_FULL : 0);
    return status;
}

// Changes one bit in each of two module bytes, RS0 first and then RS1. There is no return value: a
// failure is logged and ends the sequence, so RS1 is reached once RS0 has been written.
void parvox_set_soft_rate_select_speed(parvox_hw* hw, uint32_t speed) {
    parvox_trace_entry(__func__);
    uint8_t rate = 0;
    switch (speed) {
    case PARVOX_LINK_SPEED_1GB_FULL: rate = 0; break;
    case PARVOX_LINK_SPEED_10GB_FULL: rate = kSfpRateBit; break;
    // An unsupported speed leaves before any bus access.
    default: parvox_debug("%s: Invalid fixed module speed\n", __func__); return;
    }
    uint8_t value = 0;
    if (parvox_read_i2c_byte(hw, kSfpRateSelect0, kSfpDiagAddress, &value) != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read Rx Rate Select RS0\n", __func__);
        return;
    }
    // Read, modify and write, so that the other seven bits keep their values. A byte of 0x41
    // becomes 0x49 for 10G, and 0x49 goes back to 0x41 for 1G.
    if (parvox_write_i2c_byte(hw, kSfpRateSelect0, kSfpDiagAddress, (uint8_t)((value & 0xF7) | rate)) !=
        PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to write Rx Rate Select RS0\n", __func__);
        return;
    }
    if (parvox_read_i2c_byte(hw, kSfpRateSelect1, kSfpDiagAddress, &value) != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read Rx Rate Select RS1\n", __func__);
        return;
    }
    if (parvox_write_i2c_byte(hw, kSfpRateSelect1, kSfpDiagAddress, (uint8_t)((value & 0xF7) | rate)) !=
        PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to write Rx Rate Select RS1\n", __func__);
    }
}
