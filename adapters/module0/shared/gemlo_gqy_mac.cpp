// The chipset-hub MAC operations: the generation's installer and MAC parameters, reset and
// hardware initialisation, the configuration-done wait, management and reset-block checks,
// link set-up, the identification LEDs, the receive-address and multicast tables, and the
// statistics clear.
#include "gemlo_api.h"
#include "gemlo_gqy.h"
#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

constexpr uint32_t GEMLO_TCTL_RESET_VALUE = 0x00000008;
constexpr uint32_t GEMLO_KABGTXD = 0x03004;
constexpr uint32_t GEMLO_KABGTXD_BGSQLBIAS = 0x00050000;
constexpr uint32_t GEMLO_PBECCSTS = 0x0100C;
constexpr uint32_t GEMLO_PBS = 0x01008;
constexpr uint32_t GEMLO_FCRTV = 0x05F40;
// The same address as GEMLO_RAR_CRC_BASE in gemlo_gqy_link.cpp, where the jumbo-frame workaround
// stores a CRC per receive address.
constexpr uint32_t GEMLO_CRC_OFFSET = 0x05F50;
constexpr uint32_t GEMLO_SVCR = 0x000F0;
constexpr uint32_t GEMLO_CTRL_EXT_DPG_EN = 0x00000008;
constexpr uint32_t GEMLO_CTRL_EXT_RO_DIS = 0x00020000;
constexpr uint32_t GEMLO_EECD_PRES_CFG_DONE = 0x00000100;  // EECD bit 8
// Bit 0 of this NVM word becomes dev_spec.hub.k1_enable during reset, the starting value for
// gemlo_k1_gig_workaround_yqh.
constexpr uint16_t GEMLO_NVM_K1_CONFIG = 0x1B;
constexpr uint16_t GEMLO_NVM_K1_ENABLE = 0x0001;
// One nibble per LED, lowest first: codes 1, 8, 9 and 1 for LEDs 0 to 3.
constexpr uint16_t GEMLO_LED_DEFAULT_GQY = 0x1981;
constexpr uint32_t GEMLO_RESET_BLOCK_READS = 31;  // 10 ms apart
constexpr uint32_t GEMLO_LAN_INIT_READS = 1500;   // 100 us apart
constexpr uint16_t GEMLO_DEVICE_EMULATION_A = 0xF0FC;
constexpr uint16_t GEMLO_DEVICE_EMULATION_B = 0xF0FD;

// Statistics the class clears beyond the generic ones (read to clear).
constexpr uint32_t kGqyCounters[] = {0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC,
                                     0x040B4, 0x040B8, 0x040BC, 0x04100, 0x04124};

// Reads the register first, so bits that are already set survive.
void set_bits(gemlo_hw* hw, uint32_t reg, uint32_t bits) { gemlo_write_reg(hw, reg, gemlo_read_reg(hw, reg) | bits); }

// A missing hook counts as not blocked; any result other than success counts as blocked.
bool phy_reset_blocked(gemlo_hw* hw) {
    return hw->phy.ops.check_reset_block != nullptr && hw->phy.ops.check_reset_block(hw) != GEMLO_STATUS_SUCCESS;
}

void address_words(const uint8_t* addr, uint32_t* low, uint32_t* high) {
    *low = (uint32_t)addr[0] | ((uint32_t)addr[1] << 8) | ((uint32_t)addr[2] << 16) | ((uint32_t)addr[3] << 24);
    *high = (uint32_t)addr[4] | ((uint32_t)addr[5] << 8);
    // An all-zero address gets no valid bit, so writing one disables the entry. Bytes 1 to 6 in
    // order give 0x04030201 and 0x0605, the latter with the valid bit added.
    if (*low != 0 || *high != 0) {
        *high |= GEMLO_RAH_AV;
    }
}

// Entry 0 is written directly, without the software flag or a read-back, so it always reports
// success. The status reads flush each half, keeping low before high.
int32_t rar_set_zero(gemlo_hw* hw, uint32_t low, uint32_t high) {
    gemlo_write_reg(hw, GEMLO_RAL_BASE, low);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    gemlo_write_reg(hw, GEMLO_RAL_BASE + 4, high);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    return GEMLO_STATUS_SUCCESS;
}

// One locked receive-address pair write; true when it reads back as written.
bool write_pair_locked(gemlo_hw* hw, uint32_t reg, uint32_t low, uint32_t high, bool* flag_taken) {
    *flag_taken = gemlo_acquire_swflag_gqy(hw) == GEMLO_STATUS_SUCCESS;
    // The output flag lets the caller tell "flag not obtained" from "written but not accepted",
    // which both return false.
    if (!*flag_taken) {
        return false;
    }
    gemlo_write_reg(hw, reg, low);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    gemlo_write_reg(hw, reg + 4, high);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    gemlo_release_swflag_gqy(hw);
    // Reading both halves back is the only evidence that the write took effect. A mismatch is
    // reported as failure and not retried.
    return gemlo_read_reg(hw, reg) == low && gemlo_read_reg(hw, reg + 4) == high;
}

// The LED mode field of LED i in a mode word.
uint32_t led_mode_set(uint32_t word, uint32_t led, uint32_t mode) {
    // Fields are five bits wide, so mode 0xA for LED 1 becomes 0x140. mode must stay below 32 or
    // it spills into the next field.
    const uint32_t shift = led * 5;
    return (word & ~(0x1Fu << shift)) | (mode << shift);
}

// With the link down, LED fields showing "link up" (mode 2) blink the other way round.
uint32_t led_for_link(gemlo_hw* hw, uint32_t word) {
    if ((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_LU) != 0) {
        return word;
    }
    // Flipping bit 3 swaps modes 0x2 and 0xA. Field 3 would begin at bit 15, and the callers cut
    // the word to 16 bits, so only fields 0 to 2 are whole.
    for (uint32_t led = 0; led < 3; led++) {
        if (((word >> (led * 5)) & 0x7) == 0x2) {
            word ^= 0x8u << (led * 5);
        }
    }
    return word;
}

}  // namespace

// Installs just the three init_params hooks; the remaining operations are filled in when those
// run. mac.type must already be set, because it selects the PHY variant.
void gemlo_init_function_pointers_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqy");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqy;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqy;
    hw->phy.ops.init_params =
        hw->mac.type <= GEMLO_MAC_GQAA ? gemlo_init_phy_params_gqy : gemlo_init_phy_params_gqhblan;
}

// Fills in table sizes and operation pointers by MAC type. The comparisons rely on the enumerators
// being in generation order, so a new type must be placed with care.
int32_t gemlo_init_mac_params_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqy");
    const gemlo_mac_type type = hw->mac.type;
    gemlo_mac_ops& ops = hw->mac.ops;
    hw->phy.media_type = GEMLO_MEDIA_COPPER;
    hw->mac.mc_table_size = 32;
    // Gives 6, 5, 12 or 7 entries, testing the exact types before the range. This count bounds the
    // loops that copy entries and the index checks in the rar_set functions.
    hw->mac.rar_count = type == GEMLO_MAC_GQY ? 6 : type == GEMLO_MAC_GQHB2LAN ? 5 : type >= GEMLO_MAC_GQHL ? 12 : 7;
    hw->mac.adaptive_ifs = 1;
    hw->mac.fw_semaphore_present = 1;
    hw->mac.mng_subsystem_present = 0;
    hw->mac.mng_firmware_present = 1;
    ops.get_bus_info = gemlo_get_bus_info_gqy;
    ops.set_lan_id = gemlo_set_lan_id_zero;
    ops.reset_hw = gemlo_reset_hw_gqy;
    ops.init_hw = gemlo_init_hw_gqy;
    ops.setup_link = gemlo_setup_link_gqy;
    ops.check_for_link = gemlo_check_for_copper_link_gqy;
    ops.get_link_up_info = gemlo_get_link_up_info_gqy;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqy;
    // From this type on, multicast updates are also mirrored into the PHY.
    if (type >= GEMLO_MAC_GQHB2LAN) {
        ops.update_mc_addr_list = gemlo_update_mc_addr_list_gqhb2lan;
    }
    // The two families drive their LEDs differently: the older one through LEDCTL or a PHY
    // register, the newer one always through the PHY.
    if (type < GEMLO_MAC_GQHBLAN) {
        ops.check_mng_mode = gemlo_check_mng_mode_gqy;
        ops.id_led_init = gemlo_id_led_init_generic;
        ops.blink_led = gemlo_blink_led_generic;
        ops.setup_led = gemlo_setup_led_generic;
        ops.cleanup_led = gemlo_cleanup_led_gqy;
        ops.led_on = gemlo_led_on_gqy;
        ops.led_off = gemlo_led_off_gqy;
    } else {
        ops.check_mng_mode = gemlo_check_mng_mode_gqhblan;
        ops.id_led_init = gemlo_id_led_init_gqhblan;
        ops.setup_led = gemlo_setup_led_gqhblan;
        ops.cleanup_led = gemlo_cleanup_led_gqhblan;
        ops.led_on = gemlo_led_on_gqhblan;
        ops.led_off = gemlo_led_off_gqhblan;
    }
    // GEMLO_MAC_GQHB2LAN has its own shared address registers, so it is matched exactly before the
    // later types are tested as a range.
    ops.rar_set = type == GEMLO_MAC_GQHB2LAN ? gemlo_rar_set_gqhb2lan
                  : type >= GEMLO_MAC_GQHL   ? gemlo_rar_set_gqhb_gqhl
                                             : gemlo_rar_set_generic;
    ops.setup_physical_link = type >= GEMLO_MAC_GQHL ? gemlo_setup_copper_link_gqhb_gqhl : gemlo_setup_copper_link_gqy;
    if (type >= GEMLO_MAC_GQHL) {
        ops.set_obff_timer = gemlo_set_obff_timer_gqhb_gqhl;
    }
    if (type >= GEMLO_MAC_GQHBLAN) {
        uint16_t revision = 0;
        gemlo_read_pci_config_word(hw, 8, &revision);
        // The revision sits in PCI configuration space at offset 8. A low byte of 0x21 is kept
        // whole from GEMLO_MAC_GQHS on, but becomes 0x01 on earlier types.
        hw->revision_id = (uint8_t)(type >= GEMLO_MAC_GQHS ? revision & 0xFF : revision & 0x0F);
    }
    if (type == GEMLO_MAC_GQY) {
        // Arms the workaround that gemlo_get_link_up_info_gqy calls for this type at 1000 Mb/s.
        gemlo_set_ostl_lock_loss_workaround_gqy(hw, true);
    }
    // The flag makes reset skip the GEMLO_KABGTXD write and initialisation skip the identification
    // LED.
    if (hw->device_id == GEMLO_DEVICE_EMULATION_A || hw->device_id == GEMLO_DEVICE_EMULATION_B) {
        hw->mac.emulation_platform = 1;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Requires bit 15 set and bits 3..1 equal to exactly 2.
bool gemlo_check_mng_mode_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_mng_mode_gqy");
    return (gemlo_read_reg(hw, GEMLO_FWSM) & 0x800E) == 0x8004;
}

// Tests only bits 15 and 2, so 0x8006 passes here but fails in gemlo_check_mng_mode_gqy.
bool gemlo_check_mng_mode_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_mng_mode_gqhblan");
    return (gemlo_read_reg(hw, GEMLO_FWSM) & 0x8004) == 0x8004;
}

// A PHY reset counts as blocked if the driver setting forbids it, or if the permission bit stays
// clear for all 31 reads, roughly 310 ms. Polling lets a short block pass; the call sleeps
// meanwhile.
int32_t gemlo_check_reset_block_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_reset_block_gqy");
    if (hw->phy.reset_disable != 0) {
        return GEMLO_STATUS_BLK_PHY_RESET;
    }
    for (uint32_t read = 0; read < GEMLO_RESET_BLOCK_READS; read++) {
        if ((gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_RSPCIPHY) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(10);
    }
    return GEMLO_STATUS_BLK_PHY_RESET;
}

// Waits up to about 150 ms. A timeout is only logged, and the caller carries on.
void gemlo_lan_init_done_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_lan_init_done_gqy");
    bool done = false;
    for (uint32_t read = 0; read < GEMLO_LAN_INIT_READS; read++) {
        if ((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_LAN_INIT_DONE) != 0) {
            done = true;
            break;
        }
        gemlo_delay_us(100);
    }
    if (!done) {
        gemlo_debug("%s: LAN_INIT_DONE not set, increase timeout\n", "gemlo_lan_init_done_gqy");
    }
    // The bit is cleared even after a timeout, so that the next wait sees a new event and not this
    // one.
    gemlo_write_reg(hw, GEMLO_STATUS, gemlo_read_reg(hw, GEMLO_STATUS) & ~GEMLO_STATUS_LAN_INIT_DONE);
}

// Called after a PHY reset to wait for the hardware to load its configuration. Most problems are
// only logged; an error comes from a failing PHY script on the oldest types or a missing NVM bank
// on the others.
int32_t gemlo_get_cfg_done_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cfg_done_gqy");
    const char* const name = "gemlo_get_cfg_done_gqy";
    (void)gemlo_get_cfg_done_generic(hw);
    const bool oldest = hw->mac.type <= GEMLO_MAC_GQZ;
    if (!oldest) {
        // Newer types signal through the status register and the oldest through auto-read
        // completion, so just one of the two waits runs.
        gemlo_lan_init_done_gqy(hw);
    } else if (gemlo_get_auto_rd_done_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Auto Read Done did not complete\n", name);
    }
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    if ((status & GEMLO_STATUS_PHYRA) != 0) {
        // Clears the reset-asserted bit once seen, so a later reset can be recognised.
        gemlo_write_reg(hw, GEMLO_STATUS, status & ~GEMLO_STATUS_PHYRA);
    } else {
        gemlo_debug("%s: PHY Reset Asserted not set - needs delay\n", name);
    }
    if (oldest) {
        // If the hardware did not report its own configuration as done, software runs the script,
        // but only for this PHY type.
        if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_PRES_CFG_DONE) == 0 && hw->phy.type == GEMLO_PHY_YQP_THIRD) {
            return gemlo_phy_init_script_yqp3(hw);
        }
        return GEMLO_STATUS_SUCCESS;
    }
    uint32_t bank = 0;
    // bank is not used further; the call serves as a test that a valid NVM bank exists.
    if (gemlo_valid_nvm_bank_detect_gqy(hw, &bank) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: EEPROM not present\n", name);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

// The reset goes on without the software flag: the device reset clears it in any case.
int32_t gemlo_reset_hw_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqy");
    const char* const name = "gemlo_reset_hw_gqy";
    const gemlo_mac_type type = hw->mac.type;
    // A bus that does not go quiet is logged, but it does not stop the reset.
    if (gemlo_disable_pcie_primary_generic(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: PCI-E Primary disable polling has failed.\n", name);
    }
    gemlo_debug("%s: Masking off all interrupts\n", name);
    // Interrupts, receive and transmit are shut off in turn and flushed, and the 10 ms pause lets
    // work in progress finish before the reset.
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    gemlo_write_reg(hw, GEMLO_RCTL, 0);
    gemlo_write_reg(hw, GEMLO_TCTL, GEMLO_TCTL_RESET_VALUE);
    (void)gemlo_read_reg(hw, GEMLO_STATUS);
    gemlo_delay_ms(10);
    if (type == GEMLO_MAC_GQY) {
        gemlo_write_reg(hw, GEMLO_PBA, 8);
        gemlo_write_reg(hw, GEMLO_PBS, 16);
    }
    if (type == GEMLO_MAC_GQHBLAN) {
        uint16_t word = 0;
        // Read ahead of the reset, so a failing NVM returns here with the device quiet but not yet
        // reset.
        const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_K1_CONFIG, 1, &word);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        hw->dev_spec.hub.k1_enable = (word & GEMLO_NVM_K1_ENABLE) != 0 ? 1 : 0;
    }
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    // The PHY is reset along with the MAC only when that is allowed. The bit kept in ctrl also
    // decides later whether the configuration wait and post-reset steps run.
    if (!phy_reset_blocked(hw)) {
        ctrl |= GEMLO_CTRL_PHY_RST;
        // Without valid firmware, the hardware's automatic PHY configuration is gated before the
        // reset is issued.
        if (type == GEMLO_MAC_GQHB2LAN && (gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_FW_VALID) == 0) {
            gemlo_gate_hw_phy_config_gqy(hw, true);
        }
    }
    const bool flag = gemlo_acquire_swflag_gqy(hw) == GEMLO_STATUS_SUCCESS;
    gemlo_debug("%s: Issuing a global reset to gqy\n", name);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    // No register is accessed during these 20 ms, because the device may not answer while it
    // resets.
    gemlo_delay_ms(20);
    if (type == GEMLO_MAC_GQHB2LAN) {
        // Replaces bits 27..26 with binary 10 and leaves the rest of the register alone.
        gemlo_write_reg(hw, GEMLO_LANPHYPC, (gemlo_read_reg(hw, GEMLO_LANPHYPC) & 0xF3FFFFFF) | 0x08000000);
    }
    if (flag) {
        gemlo_debug("Shared code requesting mutex release, we ignore\n");
    }
    if ((ctrl & GEMLO_CTRL_PHY_RST) != 0) {
        // The order matters: the PHY set-up after reset must not start until the configuration
        // wait has finished, and it is skipped if that wait fails.
        int32_t status = hw->phy.ops.get_cfg_done(hw);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = gemlo_post_phy_reset_gqy(hw);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    if (type == GEMLO_MAC_GQHBLAN) {
        gemlo_write_reg(hw, GEMLO_CRC_OFFSET, 0x65656565);
    }
    // The device reset undoes the earlier mask, so interrupts are masked again; reading ICR then
    // discards causes that are already pending.
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    if (hw->mac.emulation_platform == 0) {
        set_bits(hw, GEMLO_KABGTXD, GEMLO_KABGTXD_BGSQLBIAS);
    }
    if (type == GEMLO_MAC_GQY_LAST) {
        gemlo_debug("%s: Clearing DPG EN bit post reset\n", name);
        gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) & ~GEMLO_CTRL_EXT_DPG_EN);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Sets fixed control bits that depend on the MAC type. Apart from three cleared or derived bits it
// only adds to what the registers hold, so running it again gives the same result.
void gemlo_initialize_hw_bits_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_initialize_hw_bits_gqy");
    const gemlo_mac_type type = hw->mac.type;
    // Both values set bit 22; types after GEMLO_MAC_GQAA also get bit 20.
    set_bits(hw, GEMLO_CTRL_EXT, type <= GEMLO_MAC_GQAA ? 0x00400000 : 0x00500000);
    set_bits(hw, GEMLO_TXDCTL0, 0x00400000);
    set_bits(hw, GEMLO_TXDCTL1, 0x00400000);
    set_bits(hw, GEMLO_TARC0, type == GEMLO_MAC_GQY ? 0x3D800000 : 0x0D800000);
    uint32_t tarc1 = gemlo_read_reg(hw, GEMLO_TARC1);
    // Bit 28 of TARC1 is kept as the inverse of bit 28 of TCTL. Bits 30, 26 and 24 are added in
    // either case.
    if ((gemlo_read_reg(hw, GEMLO_TCTL) & 0x10000000) != 0) {
        tarc1 &= ~0x10000000u;
    } else {
        tarc1 |= 0x10000000u;
    }
    gemlo_write_reg(hw, GEMLO_TARC1, tarc1 | 0x45000000);
    if (type == GEMLO_MAC_GQY) {
        gemlo_write_reg(hw, GEMLO_STATUS, gemlo_read_reg(hw, GEMLO_STATUS) & ~0x80000000u);
    }
    set_bits(hw, GEMLO_RFCTL, type == GEMLO_MAC_GQY ? 0x000300C0 : 0x000000C0);
    if (type >= GEMLO_MAC_GQHL) {
        set_bits(hw, GEMLO_PBECCSTS, 0x00010000);
        set_bits(hw, GEMLO_CTRL, 0x00080000);
    }
}

// Expects a device that has been reset. It sets the control bits first, then clears the address
// tables, brings up the link and finally clears the statistics. A failed link set-up does not cut
// this short, but its status is what the caller gets.
int32_t gemlo_init_hw_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqy");
    const char* const name = "gemlo_init_hw_gqy";
    const gemlo_mac_type type = hw->mac.type;
    gemlo_initialize_hw_bits_gqy(hw);
    // The K1 exit timeout is changed with the PHY held. Release is called only after a successful
    // acquire, and either failure ends the initialisation.
    if (type >= GEMLO_MAC_GQY_29) {
        int32_t status = hw->phy.ops.acquire(hw);
        if (status == GEMLO_STATUS_SUCCESS) {
            status = gemlo_reconfigure_k1_exit_timeout(hw);
            hw->phy.ops.release(hw);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error reconfiguring PHY K1 exit timeout\n", name);
            return status;
        }
    }
    // An LED problem is cosmetic, so it is logged and initialisation goes on.
    if (hw->mac.emulation_platform == 0 && hw->mac.ops.id_led_init(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error initializing identification LED\n", name);
    }
    gemlo_init_rx_addrs_generic(hw, hw->mac.rar_count);
    gemlo_debug("%s: Zeroing the MTA\n", name);
    // Clears all mc_table_size words, so no multicast hash bit from earlier use stays active.
    for (uint32_t i = 0; i < hw->mac.mc_table_size; i++) {
        gemlo_write_reg(hw, GEMLO_MTA + 4 * i, 0);
    }
    if (hw->phy.type == GEMLO_PHY_YQH) {
        uint16_t value = 0;
        int32_t status = hw->phy.ops.read_reg(hw, gemlo_phy_reg(769, 17), &value);
        if (status == GEMLO_STATUS_SUCCESS) {
            // Clears bit 4 on this PHY type and then resets the PHY; an error in any of the three
            // steps is returned before the link is set up.
            status = hw->phy.ops.write_reg(hw, gemlo_phy_reg(769, 17), (uint16_t)(value & ~0x0010));
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            status = gemlo_phy_hw_reset_gqy(hw);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    // Kept for the return value, because the queue, snoop and counter steps below must run whether
    // or not the link could be set up.
    const int32_t link = hw->mac.ops.setup_link(hw);
    for (uint32_t reg : {GEMLO_TXDCTL0, GEMLO_TXDCTL1}) {
        // Clears bits 24, 21..16 and 5..0, then sets bits 24 and 16 and puts 31 in the low six
        // bits. Bit 22, set by gemlo_initialize_hw_bits_gqy, is preserved.
        gemlo_write_reg(hw, reg, (gemlo_read_reg(hw, reg) & 0xFEC0FFC0) | 0x0101001F);
    }
    gemlo_set_pcie_no_snoop_generic(hw, type == GEMLO_MAC_GQY ? 0x3F : 0xFFFFFFC0);
    if (type == GEMLO_MAC_GQY_27 || type == GEMLO_MAC_GQY_28) {
        set_bits(hw, GEMLO_FFLT_DBG, 0x1000);
    }
    set_bits(hw, GEMLO_CTRL_EXT, GEMLO_CTRL_EXT_RO_DIS);
    // Done last, so the counters do not include events from the initialisation itself.
    gemlo_clear_hw_cntrs_gqy(hw);
    return link;
}

// Settles the flow-control mode, configures the PHY and then programs pause times and watermarks.
// The watermarks come last because they follow from the chosen mode.
int32_t gemlo_setup_link_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_link_gqy");
    if (hw->fc.requested_mode == GEMLO_FC_DEFAULT) {
        hw->fc.requested_mode = GEMLO_FC_FULL;
    }
    // The current mode starts again from the request each time, so an earlier negotiation result
    // does not carry over.
    hw->fc.current_mode = hw->fc.requested_mode;
    gemlo_debug("%s: After fix-ups FlowControl is now = %x\n", "gemlo_setup_link_gqy", hw->fc.current_mode);
    // If a PHY reset is blocked, the PHY is left as it stands, but the flow-control registers are
    // still written.
    if (!phy_reset_blocked(hw)) {
        const int32_t status = hw->mac.ops.setup_physical_link(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    gemlo_write_reg(hw, GEMLO_FCTTV, hw->fc.pause_time);
    // A range test that depends on the PHY enumerator order. These PHYs need the pause time as
    // well, so it goes to both the MAC timer and a PHY register.
    if (hw->phy.type >= GEMLO_PHY_YQH && hw->phy.type <= GEMLO_PHY_HUB_C) {
        gemlo_write_reg(hw, GEMLO_FCRTV, hw->fc.refresh_time);
        const int32_t status = hw->phy.ops.write_reg(hw, gemlo_phy_reg(769, 27), hw->fc.pause_time);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return gemlo_set_fc_watermarks_generic(hw);
}

// Clears forced speed and duplex so that negotiation decides, prepares two ostl registers, applies
// the set-up for the PHY type and ends in the generic routine. The first error stops the sequence.
int32_t gemlo_setup_copper_link_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqy");
    gemlo_write_reg(hw, GEMLO_CTRL,
                    (gemlo_read_reg(hw, GEMLO_CTRL) & ~(GEMLO_CTRL_FRCSPD | GEMLO_CTRL_FRCDPX)) | GEMLO_CTRL_SLU);
    int32_t status = gemlo_ostl_write_reg(hw, 4, 0xFFFF);
    uint16_t value = 0;
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_ostl_read_reg(hw, 9, &value);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        // Sets the low six bits and keeps the others, hence the read first; register 4 above is
        // written outright.
        status = gemlo_ostl_write_reg(hw, 9, (uint16_t)(value | 0x3F));
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    switch (hw->phy.type) {
    case GEMLO_PHY_HUB_A:
    case GEMLO_PHY_HUB_B: status = gemlo_copper_link_setup_gqo(hw); break;
    case GEMLO_PHY_YQB:
    case GEMLO_PHY_YQH: status = gemlo_copper_link_setup_m88(hw); break;
    case GEMLO_PHY_YQP_THIRD: status = gemlo_copper_link_setup_yqp(hw); break;
    case GEMLO_PHY_YQF: {
        status = hw->phy.ops.read_reg(hw, 28, &value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // mdix 0 sets bit 7 and leaves bit 6 alone, 1 clears both, and 2 clears bit 7 and sets bit
        // 6. Any other value writes the register back unchanged.
        if (hw->phy.mdix == 0) {
            value |= 0x0080;
        } else if (hw->phy.mdix == 1) {
            value &= (uint16_t)~0x00C0;
        } else if (hw->phy.mdix == 2) {
            value = (uint16_t)((value & ~0x0080) | 0x0040);
        }
        status = hw->phy.ops.write_reg(hw, 28, value);
        break;
    }
    // PHY types without a case need no special step and go straight to the generic set-up.
    default: break;
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_setup_copper_link_generic(hw);
}

// The counterpart of gemlo_setup_copper_link_gqy for later types: it leaves out the ostl writes,
// and only two PHY types need their own step.
int32_t gemlo_setup_copper_link_gqhb_gqhl(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqhb_gqhl");
    gemlo_write_reg(hw, GEMLO_CTRL,
                    (gemlo_read_reg(hw, GEMLO_CTRL) & ~(GEMLO_CTRL_FRCSPD | GEMLO_CTRL_FRCDPX)) | GEMLO_CTRL_SLU);
    if (hw->phy.type == GEMLO_PHY_HUB_A || hw->phy.type == GEMLO_PHY_HUB_B) {
        const int32_t status = gemlo_copper_link_setup_gqo(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return gemlo_setup_copper_link_generic(hw);
}

// Reports speed and duplex and, in one combination of MAC, PHY and 1000 Mb/s, also runs the
// lock-loss workaround. If that fails, an error is returned although both outputs are already
// filled in.
int32_t gemlo_get_link_up_info_gqy(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    gemlo_trace_entry("gemlo_get_link_up_info_gqy");
    const int32_t status = gemlo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (hw->mac.type == GEMLO_MAC_GQY && *speed == 1000 && hw->phy.type == GEMLO_PHY_YQP_THIRD) {
        return gemlo_ostl_lock_loss_workaround_gqy(hw);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Fills in constants without reading the device, so it cannot fail.
int32_t gemlo_get_bus_info_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_bus_info_gqy");
    hw->bus.type = GEMLO_BUS_PCIE;
    hw->bus.speed = 0;
    hw->bus.width = 1;
    hw->bus.func = 0;
    return GEMLO_STATUS_SUCCESS;
}

// Clears by reading and drops the values. The PHY's own counters are cleared only for the types
// from GEMLO_PHY_YQH to GEMLO_PHY_HUB_C, and a failed acquire skips them silently.
void gemlo_clear_hw_cntrs_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqy");
    gemlo_clear_hw_cntrs_base_generic(hw);
    for (uint32_t reg : kGqyCounters) {
        (void)gemlo_read_reg(hw, reg);
    }
    if (hw->phy.type < GEMLO_PHY_YQH || hw->phy.type > GEMLO_PHY_HUB_C) {
        return;
    }
    if (hw->phy.ops.acquire(hw) != GEMLO_STATUS_SUCCESS) {
        return;
    }
    // The page is selected once, and read_reg_page then reads within it, so the PHY must stay held
    // for the whole loop. Register 22 is left out, which makes 14 reads.
    if (hw->phy.ops.set_page(hw, (uint16_t)(778 << 5)) == GEMLO_STATUS_SUCCESS) {
        uint16_t value = 0;
        for (uint32_t reg = 16; reg <= 30; reg++) {
            if (reg != 22) {
                (void)hw->phy.ops.read_reg_page(hw, gemlo_phy_reg(778, reg), &value);
            }
        }
    }
    hw->phy.ops.release(hw);
}

int32_t gemlo_valid_led_default_gqy(gemlo_hw* hw, uint16_t* data) {
    gemlo_trace_entry("gemlo_valid_led_default_gqy");
    // 0x0000 and 0xFFFF are treated as an unprogrammed word. They and a failed read are replaced
    // by the default, so this function always succeeds.
    if (hw->nvm.ops.read(hw, GEMLO_NVM_ID_LED_SETTINGS, 1, data) != GEMLO_STATUS_SUCCESS || *data == 0x0000 ||
        *data == 0xFFFF) {
        *data = GEMLO_LED_DEFAULT_GQY;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Derives two LED words from the NVM codes, mode1 for "off" and mode2 for "on", both starting from
// the current LEDCTL. Nothing is written to the hardware here; the LED functions below use the
// stored words.
int32_t gemlo_id_led_init_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_id_led_init_gqhblan");
    uint16_t word = 0;
    const int32_t status = hw->nvm.ops.valid_led_default(hw, &word);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    hw->mac.ledctl_default = gemlo_read_reg(hw, GEMLO_LEDCTL);
    uint32_t mode1 = hw->mac.ledctl_default;
    uint32_t mode2 = hw->mac.ledctl_default;
    for (uint32_t led = 0; led < 4; led++) {
        // Codes 4 to 6 and 7 to 9 choose the mode1 setting, while the position within each group
        // of three chooses mode2. With the default word 0x1981, LED 1 has code 8 and gets 0xA and
        // 0x2, LED 2 has code 9 and gets 0xA twice, and LEDs 0 and 3 stay unchanged.
        const uint32_t code = (word >> (led * 4)) & 0xF;
        if (code >= 4 && code <= 6) {
            mode1 = led_mode_set(mode1, led, 0x2);
        } else if (code >= 7 && code <= 9) {
            mode1 = led_mode_set(mode1, led, 0xA);
        }
        if (code == 2 || code == 5 || code == 8) {
            mode2 = led_mode_set(mode2, led, 0x2);
        } else if (code == 3 || code == 6 || code == 9) {
            mode2 = led_mode_set(mode2, led, 0xA);
        }
    }
    hw->mac.ledctl_mode1 = mode1;
    hw->mac.ledctl_mode2 = mode2;
    return GEMLO_STATUS_SUCCESS;
}

// Takes the "off" word without the link correction that gemlo_led_off_gqhblan applies.
int32_t gemlo_setup_led_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_led_gqhblan");
    return hw->phy.ops.write_reg(hw, gemlo_phy_reg(768, 30), (uint16_t)hw->mac.ledctl_mode1);
}

// Restores the word that gemlo_id_led_init_gqhblan saved, so that must have run first.
int32_t gemlo_cleanup_led_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_cleanup_led_gqhblan");
    return hw->phy.ops.write_reg(hw, gemlo_phy_reg(768, 30), (uint16_t)hw->mac.ledctl_default);
}

// The word is corrected for the link at each call, because a field that shows link state would
// otherwise display the opposite while the link is down.
int32_t gemlo_led_on_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_on_gqhblan");
    return hw->phy.ops.write_reg(hw, gemlo_phy_reg(768, 30), (uint16_t)led_for_link(hw, hw->mac.ledctl_mode2));
}

int32_t gemlo_led_off_gqhblan(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_off_gqhblan");
    return hw->phy.ops.write_reg(hw, gemlo_phy_reg(768, 30), (uint16_t)led_for_link(hw, hw->mac.ledctl_mode1));
}

namespace {
// Shared by the three older LED functions: one PHY type has its LED control in PHY register 27,
// the others use the MAC's LEDCTL. Only the value for the path taken is used.
int32_t gqy_led(gemlo_hw* hw, uint16_t phy_value, uint32_t ledctl) {
    if (hw->phy.type == GEMLO_PHY_YQF) {
        return hw->phy.ops.write_reg(hw, 27, phy_value);
    }
    gemlo_write_reg(hw, GEMLO_LEDCTL, ledctl);
    return GEMLO_STATUS_SUCCESS;
}
}  // namespace

// On the PHY path, 0 ends the override; on the MAC path, the saved default is put back.
int32_t gemlo_cleanup_led_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_cleanup_led_gqy");
    return gqy_led(hw, 0, hw->mac.ledctl_default);
}

int32_t gemlo_led_on_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_on_gqy");
    return gqy_led(hw, 0x27, hw->mac.ledctl_mode2);
}

int32_t gemlo_led_off_gqy(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_off_gqy");
    return gqy_led(hw, 0x26, hw->mac.ledctl_mode1);
}

// Writes entry 0 directly and the others through the shared registers under the software flag. An
// index at or beyond rar_count, a flag that cannot be taken and a write that does not read back
// all end in the same configuration error.
int32_t gemlo_rar_set_gqhb2lan(gemlo_hw* hw, const uint8_t* addr, uint32_t index) {
    gemlo_trace_entry("gemlo_rar_set_gqhb2lan");
    const char* const name = "gemlo_rar_set_gqhb2lan";
    uint32_t low = 0;
    uint32_t high = 0;
    address_words(addr, &low, &high);
    if (index == 0) {
        return rar_set_zero(hw, low, high);
    }
    if (index < hw->mac.rar_count) {
        bool taken = false;
        if (write_pair_locked(hw, GEMLO_SHRA_BASE + 8 * index, low, high, &taken)) {
            return GEMLO_STATUS_SUCCESS;
        }
        // The lock hint makes sense only if the flag was held and the registers still refused the
        // value.
        if (taken) {
            gemlo_debug("%s: SHRA[%d] might be locked by QRV - FWSM=0x%8.8x\n", name, index - 1,
                        gemlo_read_reg(hw, GEMLO_FWSM));
        }
    }
    gemlo_debug("%s: Failed to write receive address at index %d\n", name, index);
    return GEMLO_STATUS_CONFIG_ERROR;
}

// Like gemlo_rar_set_gqhb2lan, but it first asks the firmware register which entries may be
// written.
int32_t gemlo_rar_set_gqhb_gqhl(gemlo_hw* hw, const uint8_t* addr, uint32_t index) {
    gemlo_trace_entry("gemlo_rar_set_gqhb_gqhl");
    const char* const name = "gemlo_rar_set_gqhb_gqhl";
    uint32_t low = 0;
    uint32_t high = 0;
    address_words(addr, &low, &high);
    if (index == 0) {
        return rar_set_zero(hw, low, high);
    }
    if (index < hw->mac.rar_count) {
        const uint32_t lock =
            (gemlo_read_reg(hw, GEMLO_FWSM) & GEMLO_FWSM_WLOCK_MAC_MASK) >> GEMLO_FWSM_WLOCK_MAC_SHIFT;
        bool taken = false;
        // Lock value 1 closes every entry but 0, and 0 leaves all open. Otherwise it is the
        // highest writable index: with 3, entries 1 to 3 can be written and entry 4 is refused
        // without trying.
        if (lock != 1 && (lock == 0 || index <= lock) &&
            write_pair_locked(hw, GEMLO_RAL_BASE + 8 * index, low, high, &taken)) {
            return GEMLO_STATUS_SUCCESS;
        }
    }
    gemlo_debug("%s: Failed to write receive address at index %d\n", name, index);
    return GEMLO_STATUS_CONFIG_ERROR;
}

// Updates the MAC table first, then copies the shadow words to the PHY. The PHY copy is best
// effort: if the PHY cannot be acquired or enabled, the MAC table is still updated.
void gemlo_update_mc_addr_list_gqhb2lan(gemlo_hw* hw, const uint8_t* list, uint32_t count) {
    gemlo_trace_entry("gemlo_update_mc_addr_list_gqhb2lan");
    gemlo_update_mc_addr_list_generic(hw, list, count);
    if (hw->phy.ops.acquire(hw) != GEMLO_STATUS_SUCCESS) {
        return;
    }
    uint16_t saved = 0;
    if (gemlo_enable_phy_wakeup_reg_access_yqb(hw, &saved) == GEMLO_STATUS_SUCCESS) {
        for (uint32_t i = 0; i < hw->mac.mc_table_size; i++) {
            // Each 32-bit word is split over two 16-bit wakeup registers, low half first. Word 5
            // goes to registers 138 and 139, and the 32 words fill 128 to 191.
            uint16_t low = (uint16_t)(hw->mac.mta_shadow[i] & 0xFFFF);
            uint16_t high = (uint16_t)(hw->mac.mta_shadow[i] >> 16);
            (void)gemlo_access_phy_wakeup_reg_yqb(hw, gemlo_wakeup_reg(128 + 2 * i), &low, false, true);
            (void)gemlo_access_phy_wakeup_reg_yqb(hw, gemlo_wakeup_reg(129 + 2 * i), &high, false, true);
        }
        (void)gemlo_disable_phy_wakeup_reg_access_yqb(hw, &saved);
    }
    hw->phy.ops.release(hw);
}

int32_t gemlo_set_obff_timer_gqhb_gqhl(gemlo_hw* hw, uint32_t itr) {
    gemlo_trace_entry("gemlo_set_obff_timer_gqhb_gqhl");
    // Scales the low 20 bits by 256/1000: 1000 becomes 256. Inputs up to 255999 give a result that
    // fits the 16-bit field.
    const uint32_t timer = ((itr & 0xFFFFF) * 256) / 1000;
    // Replaces only the upper half; the lower half holds the bits that gemlo_platform_pm_gqhb_gqhl
    // sets.
    gemlo_write_reg(hw, GEMLO_SVCR, (timer << 16) | (gemlo_read_reg(hw, GEMLO_SVCR) & 0xFFFF));
    return GEMLO_STATUS_SUCCESS;
}
