// What the chipset-hub generations do when the copper link is checked and when the MAC-PHY link
// power state changes: the per-speed adjustments, K1 and its workarounds, EEE through the
// PHY's extended registers, latency tolerance reporting, and the jumbo-frame workaround.
#include "gemlo_api.h"
#include "gemlo_gqy.h"
#include "gemlo_link.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

// IPG values land in these low ten bits of TIPG; link_up_adjust keeps the remaining bits as it
// found them.
constexpr uint32_t GEMLO_TIPG_IPGT_MASK = 0x000003FF;
// Only the low three bits are touched here: the link check sets them to 7 on type GEMLO_MAC_GQHL
// and up, while gemlo_k1_workaround_yqw can set them to 3 on GEMLO_MAC_GQHB2LAN.
constexpr uint32_t GEMLO_FEXTNVM4 = 0x00024;
constexpr uint32_t GEMLO_FEXTNVM6 = 0x00010;  // bits 8, 9 and 31 of the K1 low-power state
constexpr uint32_t GEMLO_PCIEANACFG = 0x00F18;
constexpr uint32_t GEMLO_LTRV = 0x000F8;
constexpr uint32_t GEMLO_SVT = 0x000F4;
constexpr uint32_t GEMLO_SVCR = 0x000F0;
constexpr uint32_t GEMLO_RAR_CRC_BASE = 0x05F50;
constexpr uint32_t GEMLO_LTRV_SEND = 0x40000000;
// One bit at the top of each 16-bit half. A latency encoded in this file uses bits 12..0 of its
// half, so it cannot collide with these bits or with the send bit.
constexpr uint32_t GEMLO_LTRV_REQUIRED = 0x80008000;
constexpr uint32_t GEMLO_LTR_VALUE_MASK = 0x03FF;
constexpr uint32_t GEMLO_LTR_SCALE_SHIFT = 10;
constexpr uint32_t GEMLO_LTR_SCALE_MASK = 0x7;
// The three-bit scale field could hold 6 and 7, but a computed latency that needs more than 5 is
// refused.
constexpr uint32_t GEMLO_LTR_SCALE_MAX = 5;
// An exclusive limit: the accepted marks 0 to 31 fit the five bits that are replaced in GEMLO_SVT.
constexpr uint32_t GEMLO_HIGH_WATER_LIMIT = 32;
constexpr uint16_t GEMLO_DEVICE_K1_LP_A = 0x1559;
constexpr uint16_t GEMLO_DEVICE_K1_LP_B = 0x155A;
constexpr uint16_t GEMLO_DEVICE_K1_LP_C = 0x15A2;
constexpr uint16_t GEMLO_DEVICE_K1_LP_D = 0x15A3;
constexpr uint16_t GEMLO_EEE_100 = 0x0002;
constexpr uint16_t GEMLO_EEE_1000 = 0x0004;

// Matches on the device id alone, so the K1 low-power workaround is chosen independently of the
// MAC type.
bool k1_low_power_device(uint16_t id) {
    return id == GEMLO_DEVICE_K1_LP_A || id == GEMLO_DEVICE_K1_LP_B || id == GEMLO_DEVICE_K1_LP_C ||
           id == GEMLO_DEVICE_K1_LP_D;
}

// Writes back (value & keep) | set, so keep lists the bits to preserve. keep 0xF800 with set 1000
// replaces the low eleven bits; keep 0xFFFF only adds bits. The caller must already hold the PHY
// through acquire, and a failed read means no write.
int32_t modify_phy_locked(gemlo_hw* hw, uint32_t reg, uint16_t keep, uint16_t set) {
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg_locked(hw, reg, &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg_locked(hw, reg, (uint16_t)((value & keep) | set));
    }
    return status;
}

// Same keep and set rule as modify_phy_locked, but through the plain accessors, so it is used
// where this file does not hold acquire.
int32_t modify_phy(gemlo_hw* hw, uint32_t reg, uint16_t keep, uint16_t set) {
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg(hw, reg, &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, reg, (uint16_t)((value & keep) | set));
    }
    return status;
}

// Same keep and set rule for the ostl registers, which have their own access functions instead of
// phy.ops. Only the jumbo-frame steps use it.
int32_t modify_ostl(gemlo_hw* hw, uint32_t reg, uint16_t keep, uint16_t set) {
    uint16_t value = 0;
    int32_t status = gemlo_ostl_read_reg(hw, reg, &value);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_ostl_write_reg(hw, reg, (uint16_t)((value & keep) | set));
    }
    return status;
}

// The per-speed adjustments of types 23 to 30 with the link up.
int32_t link_up_adjust(gemlo_hw* hw) {
    const gemlo_mac_type type = hw->mac.type;
    uint16_t speed = 0;
    uint16_t duplex = 0;
    int32_t status = gemlo_get_speed_and_duplex_copper_generic(hw, &speed, &duplex);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // 10 Mb/s half duplex is the special case twice over: it takes the longest gap and it writes 0
    // instead of 1 to the EMI register below.
    const bool half_10 = speed == 10 && duplex == GEMLO_HALF_DUPLEX;
    uint32_t ipg = 0x08;
    if (half_10) {
        ipg = 0xFF;
    } else if (duplex == GEMLO_FULL_DUPLEX && speed != 1000 && type >= GEMLO_MAC_GQHS) {
        // 100 Mb/s full duplex on type GEMLO_MAC_GQHS or later gets 0x0C. The same link on an
        // earlier type, and a 1000 Mb/s link on any type handled here, stay at 0x08.
        ipg = 0x0C;
    }
    gemlo_write_reg(hw, GEMLO_TIPG, (gemlo_read_reg(hw, GEMLO_TIPG) & ~GEMLO_TIPG_IPGT_MASK) | ipg);
    // Everything up to the release uses the _locked accessors, which rely on this acquire.
    status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint16_t rx_config = half_10 ? 0 : 1;
    // The result is kept apart from status so that the next PHY writes still run and the lock is
    // released before an error is returned. If both fail, this one is reported.
    int32_t emi = gemlo_write_emi_reg_locked(hw, type == GEMLO_MAC_GQHB2LAN ? 0x3412 : 0xB20C, rx_config);
    if (type >= GEMLO_MAC_GQHL) {
        // Replaces bits 10..0 and keeps bits 15..11: 250 at 1000 Mb/s, 1000 at the lower speeds.
        // Both numbers fit in eleven bits.
        status = modify_phy_locked(hw, gemlo_phy_reg(772, 28), 0xF800, speed == 1000 ? 250 : 1000);
        if (status == GEMLO_STATUS_SUCCESS && speed == 1000) {
            status = modify_phy_locked(hw, gemlo_phy_reg(770, 17), 0xFFFF, 0x0200);
        }
    }
    // Each path that got past acquire comes through here before any status is examined, so an
    // error cannot leave the PHY held.
    hw->phy.ops.release(hw);
    if (emi != GEMLO_STATUS_SUCCESS) {
        return emi;
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (type >= GEMLO_MAC_GQHS) {
        status = hw->phy.ops.acquire(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        uint16_t value = 0;
        if (speed == 1000) {
            status = hw->phy.ops.read_reg_locked(hw, gemlo_phy_reg(776, 20), &value);
            // The field in bits 11..2 is only raised, never lowered: a field of 0x10 is rewritten
            // as 0x18, while 0x20 stays and costs no write.
            if (status == GEMLO_STATUS_SUCCESS && ((value >> 2) & 0x3FF) < 0x18) {
                value = (uint16_t)((value & ~(0x3FF << 2)) | (0x18 << 2));
                status = hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(776, 20), value);
            }
        } else {
            // Below 1000 Mb/s the whole register is replaced without a read; 0xC023 puts 0x08 in
            // the field that the branch above holds at 0x18 or more.
            status = hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(776, 20), 0xC023);
        }
        hw->phy.ops.release(hw);
    }
    return status;
}

}  // namespace

// Runs in two parts. The first applies to link up and link down alike and lets K1, latency and EEE
// state follow the link; the second needs a link and ends in flow control. Steps are picked by
// comparing MAC types, so the order of the enumerators matters.
int32_t gemlo_check_for_copper_link_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_for_copper_link_gqy");
    const gemlo_mac_type type = hw->mac.type;
    // A zero flag means no link change is waiting, so the call returns before touching the PHY.
    if (hw->mac.get_link_status == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    bool link = false;
    int32_t status = gemlo_phy_has_link_generic(hw, 1, 0, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (type == GEMLO_MAC_GQHBLAN) {
        // Called for a lost link too, because the workaround writes a different PHY value then and
        // goes back to the stored K1 setting.
        status = gemlo_k1_gig_workaround_yqh(hw, link);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    // Must wait until the link is known to be up, since the adjustments are chosen from the
    // resolved speed and duplex.
    if (type >= GEMLO_MAC_GQHB2LAN && link) {
        status = link_up_adjust(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (type >= GEMLO_MAC_GQHL) {
        gemlo_write_reg(hw, GEMLO_FEXTNVM4, gemlo_read_reg(hw, GEMLO_FEXTNVM4) | 7);
    }
    if (k1_low_power_device(hw->device_id)) {
        status = gemlo_k1_low_power_workaround_gqhl(hw, link);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (type >= GEMLO_MAC_GQHL) {
        // With the link down this still runs, to withdraw the latency requirement. An error here
        // returns before get_link_status is cleared, so the next call goes through the check
        // again.
        status = gemlo_platform_pm_gqhb_gqhl(hw, link);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // The partner's ability belongs to one link. It is dropped before the link test, so a lost
        // link leaves 0, and gemlo_set_eee_gqhblan fills it in again.
        hw->dev_spec.hub.eee_lp_ability = 0;
        uint32_t fextnvm6 = gemlo_read_reg(hw, GEMLO_FEXTNVM6);
        if (type == GEMLO_MAC_GQHS) {
            // On GEMLO_MAC_GQHS bit 31 is copied from GEMLO_PCIEANACFG; for the other types in
            // this branch the register is written back with the value just read.
            fextnvm6 = (fextnvm6 & ~0x80000000u) | (gemlo_read_reg(hw, GEMLO_PCIEANACFG) & 0x80000000u);
        }
        gemlo_write_reg(hw, GEMLO_FEXTNVM6, fextnvm6);
    } else {
        hw->dev_spec.hub.eee_lp_ability = 0;
    }
    // A missing link is not an error. The flag stays set, so the next call looks again.
    if (!link) {
        return GEMLO_STATUS_SUCCESS;
    }
    hw->mac.get_link_status = 0;
    if (type == GEMLO_MAC_GQHB2LAN) {
        status = gemlo_k1_workaround_yqw(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (type == GEMLO_MAC_GQHBLAN || type == GEMLO_MAC_GQHB2LAN) {
        // The stall workaround is limited to one PHY type, but the duplex setting after it applies
        // to both MAC types whatever their PHY.
        if (hw->phy.type == GEMLO_PHY_YQH) {
            status = gemlo_link_stall_workaround_yqh(hw);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
        }
        const bool half = (gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_FD) == 0;
        // Keep mask 0x8FFF clears bits 14..12, so the field becomes 1 for half duplex and 0 for
        // full duplex whatever it held before.
        status = modify_phy(hw, gemlo_phy_reg(770, 16), 0x8FFF, half ? 0x1000 : 0);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    (void)gemlo_check_downshift_generic(hw);
    // Relies on the order of the PHY type enumerators; GEMLO_PHY_HUB_B itself does not pass this
    // test.
    if (hw->phy.type > GEMLO_PHY_HUB_B) {
        status = gemlo_set_eee_gqhblan(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    // Without autonegotiation there is no negotiated pause result to apply, so the caller gets a
    // configuration error although the link is up.
    if (hw->mac.autoneg == 0) {
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    hw->mac.ops.config_collision_dist(hw);
    // Flow control comes last because it depends on the outcome of negotiation. Its failure is
    // logged and also returned.
    status = gemlo_config_fc_after_link_up_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error configuring flow control\n", "gemlo_check_for_copper_link_gqy");
    }
    return status;
}

// Sets or clears bit 1 of ostl register 7, then briefly forces the MAC speed and puts the control
// registers back. It uses the lock_held accessors and never acquires, so the caller must hold the
// PHY, as gemlo_k1_gig_workaround_yqh does.
int32_t gemlo_configure_k1_gqy(gemlo_hw* hw, bool k1_enable) {
    gemlo_trace_entry("gemlo_configure_k1_gqy");
    uint16_t value = 0;
    int32_t status = gemlo_ostl_read_reg_lock_held(hw, 7, &value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    value = k1_enable ? (uint16_t)(value | 0x0002) : (uint16_t)(value & ~0x0002);
    status = gemlo_ostl_write_reg_lock_held(hw, 7, value);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_delay_us(20);
    // Both registers are saved before the forced-speed step, because the exact old values are
    // restored after it.
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    const uint32_t ctrl_ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    gemlo_write_reg(hw, GEMLO_CTRL, (ctrl & ~GEMLO_CTRL_SPD_SEL) | GEMLO_CTRL_FRCSPD);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext | 0x00008000);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    // The status read pushes the posted register writes out to the device, so the 20 us are
    // counted from their arrival and not from the moment they were queued.
    gemlo_delay_us(20);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ctrl_ext);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    gemlo_delay_us(20);
    return GEMLO_STATUS_SUCCESS;
}

// Starts from the K1 setting that gemlo_reset_hw_gqy read from the NVM. The link state can only
// turn K1 off, never on against that setting. Other MAC types return success untouched.
int32_t gemlo_k1_gig_workaround_yqh(gemlo_hw* hw, bool link) {
    gemlo_trace_entry("gemlo_k1_gig_workaround_yqh");
    if (hw->mac.type != GEMLO_MAC_GQHBLAN) {
        return GEMLO_STATUS_SUCCESS;
    }
    bool k1 = hw->dev_spec.hub.k1_enable != 0;
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (link) {
        uint16_t value = 0;
        if (hw->phy.type == GEMLO_PHY_YQH) {
            status = hw->phy.ops.read_reg_locked(hw, 17, &value);
            // Bits 15, 11 and 10 must be set and bit 14 clear: 0xAC00 matches, 0xCC00 does not.
            if (status == GEMLO_STATUS_SUCCESS && (value & 0xCC00) == 0x8C00) {
                k1 = false;
            }
        } else if (hw->phy.type == GEMLO_PHY_HUB_A) {
            status = hw->phy.ops.read_reg_locked(hw, 26, &value);
            // The other PHY reports through register 26: bits 12, 9 and 6 set and bit 8 clear. PHY
            // types outside these two branches keep the stored setting.
            if (status == GEMLO_STATUS_SUCCESS && (value & 0x1340) == 0x1240) {
                k1 = false;
            }
        }
        // A failed status read ends the work before K1 is touched, since k1 would then rest on an
        // unread register.
        if (status != GEMLO_STATUS_SUCCESS) {
            hw->phy.ops.release(hw);
            return status;
        }
    }
    // The two values differ only in bit 14, which is set while the link is down.
    status = hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(770, 19), link ? 0x0100 : 0x4100);
    if (status == GEMLO_STATUS_SUCCESS) {
        // Must stay between acquire and release, because gemlo_configure_k1_gqy expects the PHY to
        // be held.
        status = gemlo_configure_k1_gqy(hw, k1);
    }
    hw->phy.ops.release(hw);
    return status;
}

// Reads PHY register 26 and then changes either a PHY register or GEMLO_FEXTNVM4, never both.
int32_t gemlo_k1_workaround_yqw(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_k1_workaround_yqw");
    if (hw->mac.type != GEMLO_MAC_GQHB2LAN) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t value = 0;
    int32_t status = hw->phy.ops.read_reg(hw, 26, &value);
    // Bits 12 and 6 must both be set. If they are not, the returned status is the success of the
    // read, so the caller sees "nothing to do" and not an error.
    if (status != GEMLO_STATUS_SUCCESS || (value & 0x1040) != 0x1040) {
        return status;
    }
    // Bits 9 and 8 choose the side: 0x1240 clears bit 14 in the PHY, while 0x1040 sets the low
    // three bits of GEMLO_FEXTNVM4 to 3.
    if ((value & 0x0300) != 0) {
        return modify_phy(hw, gemlo_phy_reg(770, 17), (uint16_t)~0x4000, 0);
    }
    gemlo_write_reg(hw, GEMLO_FEXTNVM4, (gemlo_read_reg(hw, GEMLO_FEXTNVM4) & ~7u) | 3);
    return GEMLO_STATUS_SUCCESS;
}

// Bits 8 and 9 of GEMLO_FEXTNVM6 follow the link: bit 8 is set at 1000 Mb/s, and bit 9 is set at
// 10 Mb/s on PHY revisions up to 5. With the link down bit 8 is cleared and bit 9 is left alone.
int32_t gemlo_k1_low_power_workaround_gqhl(gemlo_hw* hw, bool link) {
    gemlo_trace_entry("gemlo_k1_low_power_workaround_gqhl");
    uint32_t fextnvm6 = gemlo_read_reg(hw, GEMLO_FEXTNVM6);
    const uint32_t status_reg = gemlo_read_reg(hw, GEMLO_STATUS);
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (link && (status_reg & GEMLO_STATUS_SPEED_1000) != 0) {
        status = hw->phy.ops.acquire(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        uint16_t value = 0;
        status = gemlo_ostl_read_reg_lock_held(hw, 7, &value);
        if (status == GEMLO_STATUS_SUCCESS) {
            // K1 is switched off through bit 1 before bit 8 of GEMLO_FEXTNVM6 is set. value keeps
            // the original word for the restore, and a failure here leaves GEMLO_FEXTNVM6
            // unwritten.
            status = gemlo_ostl_write_reg_lock_held(hw, 7, (uint16_t)(value & ~0x0002));
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            gemlo_delay_us(10);
            gemlo_write_reg(hw, GEMLO_FEXTNVM6, fextnvm6 | 0x0100);
            // Writes back the word read at the start, so K1 returns to its earlier state and is
            // not simply switched on.
            status = gemlo_ostl_write_reg_lock_held(hw, 7, value);
        }
        hw->phy.ops.release(hw);
        return status;
    }
    if (link) {
        const bool speed_100_full = (status_reg & GEMLO_STATUS_SPEED_100) != 0 && (status_reg & GEMLO_STATUS_FD) != 0;
        // PHY revisions above 5, and 100 Mb/s full duplex on any revision, need no PHY timing
        // change, so only bit 8 is cleared.
        if (hw->phy.revision > 5 || speed_100_full) {
            fextnvm6 &= ~0x0100u;
        } else {
            const bool speed_100 = (status_reg & GEMLO_STATUS_SPEED_100) != 0;
            // Replaces bits 13..8 with 0x05 at 100 Mb/s half duplex and with 0x32 at 10 Mb/s.
            status = modify_phy(hw, gemlo_phy_reg(770, 18), 0xC0FF, speed_100 ? 0x0500 : 0x3200);
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
            fextnvm6 = (fextnvm6 & ~0x0300u) | (speed_100 ? 0 : 0x0200u);
        }
    } else {
        fextnvm6 &= ~0x0100u;
    }
    gemlo_write_reg(hw, GEMLO_FEXTNVM6, fextnvm6);
    return GEMLO_STATUS_SUCCESS;
}

// An EMI access takes two PHY operations, first the address and then the data. The caller must
// hold the PHY across both, or another access could change the address in between. For a write,
// data is the input; for a read, it receives the result.
int32_t __gemlo_access_emi_reg_locked(gemlo_hw* hw, uint16_t address, uint16_t* data, bool read) {
    gemlo_trace_entry("__gemlo_access_emi_reg_locked");
    int32_t status = hw->phy.ops.write_reg_locked(hw, GEMLO_EMI_ADDRESS_REG, address);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return read ? hw->phy.ops.read_reg_locked(hw, GEMLO_EMI_DATA_REG, data)
                : hw->phy.ops.write_reg_locked(hw, GEMLO_EMI_DATA_REG, *data);
}

int32_t gemlo_read_emi_reg_locked(gemlo_hw* hw, uint16_t address, uint16_t* data) {
    return __gemlo_access_emi_reg_locked(hw, address, data, true);
}

int32_t gemlo_write_emi_reg_locked(gemlo_hw* hw, uint16_t address, uint16_t data) {
    return __gemlo_access_emi_reg_locked(hw, address, &data, false);
}

// Turns on low-power idle only for speeds that both ends support. Every step is gated on the
// status of the one before, and the control register is written last, so a failure leaves it as it
// was.
int32_t gemlo_set_eee_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_eee_gqhblan");
    uint16_t partner_addr = 0;
    uint16_t adv_addr = 0;
    uint16_t status_addr = 0;
    // The same three EMI registers sit at different addresses on the two PHY types. Any other PHY
    // returns success without being accessed.
    if (hw->phy.type == GEMLO_PHY_HUB_B) {
        partner_addr = 0x040F;
        adv_addr = 0x040E;
        status_addr = 0x182E;
    } else if (hw->phy.type == GEMLO_PHY_HUB_C) {
        partner_addr = 0x8002;
        adv_addr = 0x8001;
        status_addr = 0x9401;
    } else {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = hw->phy.ops.acquire(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    uint16_t lpi = 0;
    uint16_t partner = 0;
    uint16_t advertised = 0;
    status = hw->phy.ops.read_reg_locked(hw, gemlo_phy_reg(772, 20), &lpi);
    // Both enable bits start cleared, so a speed that is no longer common to both ends is switched
    // off by the final write.
    lpi &= (uint16_t)~0x6000;
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_read_emi_reg_locked(hw, partner_addr, &partner);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        // Stored as soon as it is read, so it is kept even if a later step fails.
        hw->dev_spec.hub.eee_lp_ability = partner;
        status = gemlo_read_emi_reg_locked(hw, adv_addr, &advertised);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        const uint16_t both = partner & advertised;
        if ((both & GEMLO_EEE_1000) != 0) {
            lpi |= 0x4000;
        }
        // 100 Mb/s also needs bit 8 of register 5, the partner's 100BASE-TX full duplex in the
        // standard MII layout. With 0x0006 on both sides and that bit set, lpi gains 0x6000; with
        // it clear, lpi gains 0x4000 and the stored ability becomes 0x0004.
        if ((both & GEMLO_EEE_100) != 0) {
            uint16_t reg5 = 0;
            status = hw->phy.ops.read_reg_locked(hw, 5, &reg5);
            if ((reg5 & 0x0100) != 0) {
                lpi |= 0x2000;
            } else {
                hw->dev_spec.hub.eee_lp_ability &= (uint16_t)~GEMLO_EEE_100;
            }
        }
    }
    if (status == GEMLO_STATUS_SUCCESS && hw->phy.type == GEMLO_PHY_HUB_B) {
        uint16_t value = 0;
        status = gemlo_read_emi_reg_locked(hw, 0x4412, &value);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = gemlo_write_emi_reg_locked(hw, 0x4412, (uint16_t)(value & ~0x0004));
        }
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        // The value is dropped; only the success of the read matters for going on.
        uint16_t unused = 0;
        status = gemlo_read_emi_reg_locked(hw, status_addr, &unused);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg_locked(hw, gemlo_phy_reg(772, 20), lpi);
    }
    hw->phy.ops.release(hw);
    return status;
}

// (bits 9..0) << (5 x bits 12..10), taken wide: a scale of 7 shifts by 35.
uint64_t gemlo_decode_ltr_value(uint16_t encoded) {
    // For example 0x0864 has scale 2 and value 100, giving 100 << 10 = 102400. Bits 15..13 take no
    // part.
    const uint32_t scale = (encoded >> GEMLO_LTR_SCALE_SHIFT) & GEMLO_LTR_SCALE_MASK;
    return (uint64_t)(encoded & GEMLO_LTR_VALUE_MASK) << (5 * scale);
}

// Works out how long the receive buffer can absorb traffic, limits that to what the platform
// allows, and reports it with a matching high-water mark. The three registers are written only
// after every check has passed, so an error leaves them unchanged.
int32_t gemlo_platform_pm_gqhb_gqhl(gemlo_hw* hw, bool link) {
    gemlo_trace_entry("gemlo_platform_pm_gqhb_gqhl");
    const char* const name = "gemlo_platform_pm_gqhb_gqhl";
    // With the link down only the send bit goes out: no requirement bits, zero latencies and a
    // mark of 0.
    uint32_t value_word = GEMLO_LTRV_SEND;
    uint32_t high_water = 0;
    if (link) {
        value_word |= GEMLO_LTRV_REQUIRED;
        // Both checks guard the formula below: a zero frame size would overstate the spare room,
        // and a zero speed would divide by zero.
        if (hw->mac.max_frame_size == 0) {
            gemlo_debug("%s: max_frame_size not set.\n", name);
            return GEMLO_STATUS_CONFIG_ERROR;
        }
        uint16_t speed = 0;
        uint16_t duplex = 0;
        (void)hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
        if (speed == 0) {
            gemlo_debug("%s: Speed not set.\n", name);
            return GEMLO_STATUS_CONFIG_ERROR;
        }
        const int64_t rxa = gemlo_read_reg(hw, GEMLO_PBA) & 0xFFFF;
        // Buffer size in KB, less two full frames, turned into nanoseconds at the link speed. With
        // 26 KB, 1522-byte frames and 1000 Mb/s: (26624 - 3044) * 8 = 188640 ns. If two frames
        // exceed the buffer the result is negative and becomes 0.
        int64_t latency = (rxa * 1024 - 2 * (int64_t)hw->mac.max_frame_size) * 8 * 1000 / speed;
        if (latency < 0) {
            latency = 0;
        }
        uint64_t value = (uint64_t)latency;
        uint32_t scale = 0;
        while (value > GEMLO_LTR_VALUE_MASK) {
            // Rounds up at each step so the encoded latency is not below the real one: 188640
            // becomes 5895, then 185 at scale 2, encoded as 0x08B9 and decoding to 189440 ns.
            value = (value + 31) / 32;
            scale++;
        }
        if (scale > GEMLO_LTR_SCALE_MAX) {
            gemlo_debug("%s: Invalid LTR latency scale %d\n", name, scale);
            return GEMLO_STATUS_CONFIG_ERROR;
        }
        uint16_t encoded = (uint16_t)((scale << GEMLO_LTR_SCALE_SHIFT) | value);
        uint16_t snoop = 0;
        uint16_t nosnoop = 0;
        gemlo_read_pci_config_word(hw, GEMLO_PCI_LTR_SNOOP, &snoop);
        gemlo_read_pci_config_word(hw, GEMLO_PCI_LTR_NOSNOOP, &nosnoop);
        // The encoded words are compared by decoded value, because their raw order need not match
        // their length once scales differ. The larger of the two limits applies.
        const uint16_t platform = gemlo_decode_ltr_value(snoop) > gemlo_decode_ltr_value(nosnoop) ? snoop : nosnoop;
        const uint64_t platform_ns = gemlo_decode_ltr_value(platform);
        if (platform_ns < gemlo_decode_ltr_value(encoded)) {
            encoded = platform;
            // latency must follow the replacement, since the mark below is computed from it. If
            // both platform words are zero, the latency is 0 and the mark stays 0.
            latency = (int64_t)platform_ns;
        }
        if (latency > 0) {
            // KB that arrive during the latency, rounded down. 188640 ns at 1000 Mb/s is 23, so a
            // 26 KB buffer gets a mark of 3; a platform limit of 102400 ns gives 12 and a mark of
            // 14.
            const int64_t drained = latency * speed * 1000 / 8000000000LL;
            const int64_t mark = rxa - drained;
            if (mark < 0 || mark >= (int64_t)GEMLO_HIGH_WATER_LIMIT) {
                gemlo_debug("%s: Invalid high water mark %d\n", name, (int32_t)mark);
                return GEMLO_STATUS_CONFIG_ERROR;
            }
            high_water = (uint32_t)mark;
        }
        // The multiplication copies the word into both halves: 0x08B9 becomes 0x08B908B9, and with
        // the flag bits the register gets 0xC8B988B9.
        value_word |= (uint32_t)encoded * 0x10001u;
    }
    gemlo_write_reg(hw, GEMLO_LTRV, value_word);
    gemlo_write_reg(hw, GEMLO_SVT, (gemlo_read_reg(hw, GEMLO_SVT) & ~0x1Fu) | high_water);
    // Only sets bits, because gemlo_set_obff_timer_gqhb_gqhl keeps its timer in the upper half of
    // this same register.
    gemlo_write_reg(hw, GEMLO_SVCR, gemlo_read_reg(hw, GEMLO_SVCR) | 0x1001);
    return GEMLO_STATUS_SUCCESS;
}

// Brackets the change by setting bit 14 of PHY register (769, 20) first and clearing it last. In
// between it updates the MAC filter and receive control, then runs one of two step tables. Types
// before GEMLO_MAC_GQHB2LAN return success untouched.
int32_t gemlo_yqw_jumbo_workaround_gqy(gemlo_hw* hw, bool enable) {
    gemlo_trace_entry("gemlo_yqw_jumbo_workaround_gqy");
    if (hw->mac.type < GEMLO_MAC_GQHB2LAN) {
        return GEMLO_STATUS_SUCCESS;
    }
    int32_t status = modify_phy(hw, gemlo_phy_reg(769, 20), 0xFFFF, 0x4000);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t rctl = gemlo_read_reg(hw, GEMLO_RCTL);
    if (enable) {
        for (uint32_t i = 0; i < hw->mac.rar_count; i++) {
            // The first 16 entries are contiguous and later ones continue from a second base:
            // entry 17 is at GEMLO_RAL_EXT_BASE + 8. Each entry takes eight bytes, low word first.
            const uint32_t ral_reg = i < 16 ? GEMLO_RAL_BASE + 8 * i : GEMLO_RAL_EXT_BASE + 8 * (i - 16);
            const uint32_t low = gemlo_read_reg(hw, ral_reg);
            const uint32_t high = gemlo_read_reg(hw, ral_reg + 4);
            // Entries without the valid bit are skipped, and their CRC registers are not written.
            if ((high & GEMLO_RAH_AV) == 0) {
                continue;
            }
            const uint8_t addr[6] = {(uint8_t)low,         (uint8_t)(low >> 8), (uint8_t)(low >> 16),
                                     (uint8_t)(low >> 24), (uint8_t)high,       (uint8_t)(high >> 8)};
            gemlo_write_reg(hw, GEMLO_RAR_CRC_BASE + 4 * i, gemlo_calc_rx_da_crc(addr));
        }
        // The PHY gets its copy of the receive addresses before the MAC filter bits are switched
        // on.
        gemlo_copy_rx_addrs_to_phy_gqy(hw);
        // Clears bit 14 and sets bits 17..15; the disable branch clears all four.
        gemlo_write_reg(hw, GEMLO_FFLT_DBG, (gemlo_read_reg(hw, GEMLO_FFLT_DBG) & ~0x4000u) | 0x38000);
        gemlo_write_reg(hw, GEMLO_RCTL, rctl | 0x04000000);
    } else {
        gemlo_write_reg(hw, GEMLO_FFLT_DBG, gemlo_read_reg(hw, GEMLO_FFLT_DBG) & 0xFFFC3FFF);
        gemlo_write_reg(hw, GEMLO_RCTL, rctl & ~0x04000000u);
    }
    // Each row is one register update under the keep and set rule, and rows run from top to
    // bottom. Both tables need the same number of rows: the conditional in the loop yields an
    // array only if both types match, otherwise the range loop does not compile.
    const struct {
        bool ostl;
        uint32_t reg;
        uint16_t keep;
        uint16_t set;
    } steps_on[] = {{true, 1, 0xFFFF, 0x0001},
                    {true, 0x10, 0xF0FF, 0x0B00},
                    {false, gemlo_phy_reg(769, 23), 0xF01F, 0x06E0},
                    {false, gemlo_phy_reg(769, 16), (uint16_t)~0x2000, 0},
                    {false, gemlo_phy_reg(776, 20), 0xF003, 0x007C},
                    {false, gemlo_phy_reg(776, 23), 0x0000, 0xF100},
                    {false, gemlo_phy_reg(770, 17), 0xFFFF, 0x0400}},
      steps_off[] = {{true, 1, (uint16_t)~0x0001, 0},
                     {true, 0x10, 0xF0FF, 0x0B00},
                     {false, gemlo_phy_reg(769, 23), 0xF01F, 0},
                     {false, gemlo_phy_reg(769, 16), 0xFFFF, 0x2000},
                     {false, gemlo_phy_reg(776, 20), 0xF003, 0x0020},
                     {false, gemlo_phy_reg(776, 23), 0x0000, 0x7E00},
                     {false, gemlo_phy_reg(770, 17), (uint16_t)~0x0400, 0}};
    for (const auto& step : enable ? steps_on : steps_off) {
        // A PHY row with keep 0 replaces the whole register, so the read is left out.
        if (!step.ostl && step.keep == 0) {
            status = hw->phy.ops.write_reg(hw, step.reg, step.set);
        } else {
            status = step.ostl ? modify_ostl(hw, step.reg, step.keep, step.set)
                               : modify_phy(hw, step.reg, step.keep, step.set);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return modify_phy(hw, gemlo_phy_reg(769, 20), (uint16_t)~0x4000, 0);
}

// Copies the MAC's receive-address entries into the PHY's wakeup registers. It returns nothing, so
// a failed acquire or a failed enable just means that no copy was made.
void gemlo_copy_rx_addrs_to_phy_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_copy_rx_addrs_to_phy_gqy");
    if (hw->phy.ops.acquire(hw) != GEMLO_STATUS_SUCCESS) {
        return;
    }
    uint16_t saved = 0;
    // Wakeup registers are reachable only between the enable and disable calls, and saved carries
    // the state from one to the other.
    if (gemlo_enable_phy_wakeup_reg_access_yqb(hw, &saved) == GEMLO_STATUS_SUCCESS) {
        for (uint32_t i = 0; i < hw->mac.rar_count; i++) {
            const uint32_t ral_reg = i < 16 ? GEMLO_RAL_BASE + 8 * i : GEMLO_RAL_EXT_BASE + 8 * (i - 16);
            const uint32_t low = gemlo_read_reg(hw, ral_reg);
            const uint32_t high = gemlo_read_reg(hw, ral_reg + 4);
            // Four 16-bit words per entry: three hold the six address bytes and the last holds
            // only the valid bit, moved down from the upper half. Entry 2 goes to wakeup registers
            // 24 to 27.
            uint16_t words[4] = {(uint16_t)low, (uint16_t)(low >> 16), (uint16_t)high,
                                 (uint16_t)((high & GEMLO_RAH_AV) >> 16)};
            for (uint32_t k = 0; k < 4; k++) {
                (void)gemlo_access_phy_wakeup_reg_yqb(hw, gemlo_wakeup_reg(16 + 4 * i + k), &words[k], false, true);
            }
        }
        (void)gemlo_disable_phy_wakeup_reg_access_yqb(hw, &saved);
    }
    hw->phy.ops.release(hw);
}

// The reflected CRC-32 used by Ethernet, starting from all ones and inverted at the end, over
// exactly six bytes that the caller must supply.
uint32_t gemlo_calc_rx_da_crc(const uint8_t* address) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 6; i++) {
        crc ^= address[i];
        for (uint32_t bit = 0; bit < 8; bit++) {
            // Shifts out the lowest bit and applies the polynomial only if that bit was 1; the
            // least significant bit is processed first.
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
        }
    }
    return ~crc;
}
