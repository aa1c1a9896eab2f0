// The gqa, gqf and gqg generations: parameters, address, reset, initialisation, counters
// and the PHY-mode, SerDes-amplitude and VCO-speed adjustments.
#include "gemlo_gqa.h"

#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

// Type 6 is also the one type for which gemlo_set_phy_mode_gqa consults the NVM.
constexpr gemlo_mac_type GEMLO_MAC_GQF_DUP_RESET_A = 6;  // the types whose reset goes to 0x0004
constexpr gemlo_mac_type GEMLO_MAC_GQF_DUP_RESET_B = 8;
constexpr gemlo_mac_type GEMLO_MAC_GQA_MMRBC_BELOW = 6;  // the PCI-X burst workaround below this type
// Inclusive, unlike the bound above: type 5 still has its VET register zeroed, type 6 does not.
constexpr gemlo_mac_type GEMLO_MAC_GQA_VET_UP_TO = 5;
constexpr uint16_t GEMLO_GQA_RAR_ENTRIES = 15;
constexpr uint16_t GEMLO_GQA_AUTONEG_MASK = 0x2F;
constexpr uint32_t GEMLO_GQA_RESET_DELAY_US = 10000;
// Written over the whole register, so every receive control bit goes to zero and not just the
// enable.
constexpr uint32_t GEMLO_RCTL_OFF = 0;
constexpr uint32_t GEMLO_MANC_ARP_EN = 0x00002000;
constexpr uint32_t GEMLO_TXDCTL_SET = 0x01010000;
constexpr uint32_t GEMLO_CTRL_EXT_RO_DIS = 0x00020000;
constexpr uint32_t GEMLO_EECD_SIZE_LARGE = 0x00000200;  // Microwire: 256 words, 8 address bits
// Values of hw->nvm.override that beat the size bit in EECD; with any other value that bit
// decides.
constexpr uint32_t GEMLO_NVM_OVERRIDE_SMALL = 3;
constexpr uint32_t GEMLO_NVM_OVERRIDE_LARGE = 4;
constexpr uint16_t GEMLO_NVM_PHY_MODE_WORD = 0x0007;
constexpr uint16_t GEMLO_NVM_SERDES_AMPLITUDE = 0x0006;
// Words from 0x8000 to 0xFFFE have bit 15 set and ask for the PHY-mode write. 0xFFFF is left out
// because an unprogrammed EEPROM word reads that way.
constexpr uint16_t GEMLO_PHY_MODE_FIRST = 0x8000;
constexpr uint16_t GEMLO_PHY_MODE_LAST = 0xFFFE;
// The page number goes to register 29 first and register 30 then reaches that page. The selection
// persists between accesses, so the order of the two matters.
constexpr uint32_t GEMLO_M88_PAGE_SELECT = 29;  // the `m88` PHY's page and data ports
constexpr uint32_t GEMLO_M88_PAGE_DATA = 30;
constexpr uint32_t GEMLO_M88_SERDES_AMPLITUDE = 26;
constexpr uint16_t GEMLO_SERDES_AMPLITUDE_MASK = 0x000F;

constexpr uint32_t GEMLO_M88_SPEC_CTRL = 16;
constexpr uint16_t GEMLO_M88_SPEC_CTRL_ASSERT_CRS = 0x0008;
constexpr uint32_t GEMLO_CTRL_SPEED_FORCE = 0x00001800;  // forced speed and duplex

// Pairs one device id with its medium. The scan in gemlo_init_mac_params_gqa does not stop at a
// match, so the last row would win if an id were listed twice.
struct GemloMediaGroup {
    uint16_t device_id;
    uint32_t media;
};

// The fibre and SerDes device ids; any other id of the generation is copper.
constexpr GemloMediaGroup kGemloGqaMedia[] = {
    {0x1011, GEMLO_MEDIA_FIBER},  {0x1012, GEMLO_MEDIA_FIBER}, {0x1027, GEMLO_MEDIA_FIBER},
    {0x107A, GEMLO_MEDIA_FIBER},  {0x109B, GEMLO_MEDIA_FIBER}, {0x1028, GEMLO_MEDIA_SERDES},
    {0x107B, GEMLO_MEDIA_SERDES},
};

// Counters the legacy generations clear beyond the base set.
constexpr uint32_t kGemloLegacyCounters[] = {0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070,
                                             0x040D8, 0x040DC, 0x040E0, 0x040E4, 0x040E8, 0x040EC,
                                             0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC};
constexpr uint32_t kGemloLegacyManagementCounters[] = {0x040B4, 0x040B8, 0x040BC};

// True for types 6 and 8. Besides the reset path it gates the carrier-sense bit in the copper
// set-up and the amplitude and VCO steps in the fibre and SerDes set-up, so a change here reaches
// all three.
bool _gemlo_gqa_reset_through_duplicate(gemlo_mac_type type) {
    return type == GEMLO_MAC_GQF_DUP_RESET_A || type == GEMLO_MAC_GQF_DUP_RESET_B;
}

}  // namespace

// The counters clear when read, so the discarded reads are the whole effect and must stay although
// nothing uses their values.
void gemlo_clear_legacy_counters(gemlo_hw* hw, bool management) {
    gemlo_clear_hw_cntrs_base_generic(hw);
    for (uint32_t reg : kGemloLegacyCounters) {
        (void)gemlo_read_reg(hw, reg);
    }
    if (management) {
        for (uint32_t reg : kGemloLegacyManagementCounters) {
            (void)gemlo_read_reg(hw, reg);
        }
    }
}

// Interrupts are masked before the receiver and transmitter are stopped. The caller's name is
// passed in only for the log line.
void gemlo_mask_legacy_interrupts(gemlo_hw* hw, const char* caller) {
    gemlo_debug("%s: Masking off all interrupts\n", caller);
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    gemlo_write_reg(hw, GEMLO_RCTL, GEMLO_RCTL_OFF);
    // The register is overwritten with PSP alone, which leaves the transmit enable bit clear.
    gemlo_write_reg(hw, GEMLO_TCTL, GEMLO_TCTL_PSP);
    // Register writes can be posted on the bus; the flush pushes them out before the caller starts
    // its delay.
    gemlo_write_flush(hw);
}

void gemlo_zero_legacy_mta(gemlo_hw* hw, const char* caller) {
    gemlo_debug("%s: Zeroing the MTA\n", caller);
    // Two limits hold: the table size set at initialisation and the size of the register array. A
    // larger mc_table_size is cut off at the array, and a size of zero writes nothing.
    for (uint32_t i = 0; i < hw->mac.mc_table_size && i < GEMLO_MTA_REGISTERS; i++) {
        gemlo_write_reg_array(hw, GEMLO_MTA, i, 0);
        gemlo_write_flush(hw);
    }
}

// Installs just the three parameter initialisers. The other operations are filled in when those
// run, so they must run before the reset, link or NVM operations are called through the tables.
void gemlo_init_function_pointers_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqa");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqa;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqa;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqa;
}

// Works out the medium from the device id and then picks the link operations to match. The result
// is stored in hw->phy.media_type, which the fibre and SerDes link set-up reads again later.
int32_t gemlo_init_mac_params_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqa");
    hw->phy.media_type = GEMLO_MEDIA_COPPER;
    for (const GemloMediaGroup& group : kGemloGqaMedia) {
        if (group.device_id == hw->device_id) {
            hw->phy.media_type = group.media;
        }
    }
    hw->mac.mc_table_size = GEMLO_MTA_REGISTERS;
    // gemlo_init_hw_gqa passes this count on when it sets up the receive addresses.
    hw->mac.rar_count = GEMLO_GQA_RAR_ENTRIES;
    gemlo_mac_ops& ops = hw->mac.ops;
    // Fibre and SerDes differ here only in the link check. They share one set-up function, which
    // tells them apart by media_type.
    switch (hw->phy.media_type) {
    case GEMLO_MEDIA_FIBER:
        ops.check_for_link = gemlo_check_for_fiber_link_generic;
        ops.setup_physical_link = gemlo_setup_fiber_serdes_link_gqa;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    case GEMLO_MEDIA_SERDES:
        ops.check_for_link = gemlo_check_for_serdes_link_generic;
        ops.setup_physical_link = gemlo_setup_fiber_serdes_link_gqa;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_fiber_serdes_generic;
        break;
    // Copper lands here, because media_type was preset to it and only a table match changes it.
    default:
        ops.check_for_link = gemlo_check_for_copper_link_generic;
        ops.setup_physical_link = gemlo_setup_copper_link_gqa;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_copper_generic;
        break;
    }
    ops.setup_link = gemlo_setup_link_generic;
    ops.id_led_init = gemlo_id_led_init_generic;
    ops.cleanup_led = gemlo_cleanup_led_generic;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqa;
    ops.clear_vfta = gemlo_clear_vfta_generic;
    ops.get_bus_info = gemlo_get_bus_info_pci_generic;
    ops.set_lan_id = gemlo_set_lan_id_pci_multifunction;
    ops.led_on = gemlo_led_on_generic;
    ops.led_off = gemlo_led_off_generic;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    ops.reset_hw = gemlo_reset_hw_gqa;
    ops.init_hw = gemlo_init_hw_gqa;
    ops.setup_led = gemlo_setup_led_generic;
    ops.write_vfta = gemlo_write_vfta_generic;
    ops.read_mac_addr = gemlo_read_mac_addr_gqa;
    return GEMLO_STATUS_SUCCESS;
}

// Sizes the Microwire EEPROM from the EECD size bit unless an override is set, then installs the
// operations that go with it. It does not fail.
int32_t gemlo_init_nvm_params_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqa");
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    hw->nvm.type = GEMLO_NVM_EEPROM_MICROWIRE;
    hw->nvm.clock_delay_us = 50;
    // A Microwire command opens with a start bit and a two-bit operation code, three bits
    // together.
    hw->nvm.opcode_bits = 3;
    bool large = (eecd & GEMLO_EECD_SIZE_LARGE) != 0;
    if (hw->nvm.override == GEMLO_NVM_OVERRIDE_SMALL) {
        large = false;
    } else if (hw->nvm.override == GEMLO_NVM_OVERRIDE_LARGE) {
        large = true;
    }
    // Address width and word count must agree: 6 bits address 64 words and 8 bits address 256.
    // With the size bit set but the override at 3, the result is 6 and 64.
    hw->nvm.address_bits = large ? 8 : 6;
    hw->nvm.word_size = large ? 256 : 64;
    gemlo_nvm_ops& ops = hw->nvm.ops;
    ops.acquire = gemlo_acquire_nvm_generic;
    ops.read = gemlo_read_nvm_microwire;
    ops.release = gemlo_release_nvm_generic;
    ops.update = gemlo_update_nvm_checksum_generic;
    ops.valid_led_default = gemlo_valid_led_default_generic;
    ops.validate = gemlo_validate_nvm_checksum_generic;
    ops.write = gemlo_write_nvm_microwire;
    return GEMLO_STATUS_SUCCESS;
}

// Every port of these generations has the M88 device at address 1, the fibre and SerDes ones
// too (their link set-up tunes its amplitude and VCO registers): its identifier is checked on
// every medium.
int32_t gemlo_init_phy_params_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqa");
    hw->phy.autoneg_mask = GEMLO_GQA_AUTONEG_MASK;
    hw->phy.addr = 1;
    hw->phy.reset_delay_us = GEMLO_GQA_RESET_DELAY_US;
    hw->phy.type = GEMLO_PHY_M88;
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.check_polarity = gemlo_check_polarity_m88;
    ops.sw_reset = gemlo_phy_sw_reset_generic;
    ops.force_speed_duplex = gemlo_phy_force_speed_duplex_m88;
    ops.get_cfg_done = gemlo_get_cfg_done_generic;
    ops.get_cable_length = gemlo_get_cable_length_m88;
    ops.get_info = gemlo_get_phy_info_m88;
    ops.read_reg = gemlo_read_phy_reg_m88;
    ops.hw_reset = gemlo_phy_hw_reset_generic;
    ops.write_reg = gemlo_write_phy_reg_m88;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_gqa_phy_power_down;
    // The operations are already installed when the identifier is read, and they stay installed if
    // the read or the check below fails.
    const int32_t status = gemlo_get_phy_id(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The MAC type must lie in the range, both ends included, and the PHY identifier must match
    // exactly. Either mismatch gives the same error code.
    if (hw->mac.type < GEMLO_MAC_GQA_FIRST || hw->mac.type > GEMLO_MAC_GQA_LAST || hw->phy.id != GEMLO_GQA_PHY_ID) {
        return GEMLO_STATUS_PHY_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Builds the permanent address from NVM words 0 to 2 and copies it to the working address at the
// end. A failed read returns before that copy, so mac.addr keeps its previous contents.
int32_t gemlo_read_mac_addr_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_read_mac_addr_gqa");
    for (uint16_t word = 0; word < 3; word++) {
        uint16_t data = 0;
        const int32_t status = hw->nvm.ops.read(hw, word, 1, &data);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_read_mac_addr_gqa");
            return status;
        }
        // The low byte comes first: a word of 0x1100 gives the bytes 0x00 and 0x11.
        hw->mac.perm_addr[word * 2] = (uint8_t)(data & 0xFF);
        hw->mac.perm_addr[word * 2 + 1] = (uint8_t)(data >> 8);
    }
    // The second port of a dual-port part has the address with bit 0 of its last byte flipped.
    if (hw->bus.func == 1) {
        // An NVM address ending in 0x10 becomes one ending in 0x11 on function 1, and one ending
        // in 0x11 becomes 0x10.
        hw->mac.perm_addr[5] ^= 0x01;
    }
    // Copied after the flip, so both fields hold the address of this port.
    for (uint32_t i = 0; i < 6; i++) {
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    }
    return GEMLO_STATUS_SUCCESS;
}

// On MAC types 4, 5 and 7 the global reset goes only through the I/O-port window, which this
// platform does not reach: the write is still sent and the remaining steps run, but the
// reset is reported as not done.
int32_t gemlo_reset_hw_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqa");
    // Traffic and interrupts are stopped first, and the delay below gives transfers under way time
    // to end before the reset.
    gemlo_mask_legacy_interrupts(hw, "gemlo_reset_hw_gqa");
    gemlo_delay_ms(10);
    // The reset bit is added to the current contents, so the write leaves the other control bits
    // as they were.
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_debug("%s: Issuing a global reset to gqa/gqf/gqg MAC\n", "gemlo_reset_hw_gqa");
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (_gemlo_gqa_reset_through_duplicate(hw->mac.type)) {
        // The duplicate is reached as it stands: the offset is no translated one.
        gemlo_write_reg(hw, GEMLO_CTRL_DUP, ctrl | GEMLO_CTRL_RST);
    } else {
        (void)gemlo_write_reg_io(hw->adapter, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
        gemlo_debug("%s: The global reset needs the I/O-port window, which this platform does not reach\n",
                    "gemlo_reset_hw_gqa");
        status = GEMLO_STATUS_IO_RESET_UNREACHED;
    }
    // From here on the steps are the same for both paths and run whatever status was recorded
    // above.
    gemlo_delay_ms(5);
    gemlo_write_reg(hw, GEMLO_MANC, gemlo_read_reg(hw, GEMLO_MANC) & ~GEMLO_MANC_ARP_EN);
    // Interrupts are masked again after the reset. The read of ICR that follows drops the causes
    // still pending, as that register clears when read.
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    return status;
}

// Asks for the management counters too, so all three groups are read on these generations.
void gemlo_clear_hw_cntrs_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqa");
    gemlo_clear_legacy_counters(hw, true);
}

// Brings the MAC up in a fixed order: filter tables first, then the link, then the transmit
// descriptor control and the counters. A link set-up error is kept and returned only at the end,
// so the later steps run even without a link.
int32_t gemlo_init_hw_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqa");
    // A failure here costs only the identification LED, so it is logged and initialisation goes
    // on.
    if (hw->mac.ops.id_led_init(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error initializing identification LED\n", "gemlo_init_hw_gqa");
    }
    gemlo_debug("%s: Initializing the IEEE VLAN\n", "gemlo_init_hw_gqa");
    if (hw->mac.type <= GEMLO_MAC_GQA_VET_UP_TO) {
        gemlo_write_reg(hw, GEMLO_VET, 0);
    }
    hw->mac.ops.clear_vfta(hw);
    gemlo_init_rx_addrs_generic(hw, hw->mac.rar_count);
    gemlo_zero_legacy_mta(hw, "gemlo_init_hw_gqa");
    if (hw->mac.type < GEMLO_MAC_GQA_MMRBC_BELOW) {
        gemlo_pcix_mmrbc_workaround_generic(hw);
    }
    const int32_t status = hw->mac.ops.setup_link(hw);
    const uint32_t txdctl = gemlo_read_reg(hw, GEMLO_TXDCTL0);
    // Bits outside GEMLO_TXDCTL_KEEP are dropped before bits 16 and 24 are set.
    gemlo_write_reg(hw, GEMLO_TXDCTL0, (txdctl & GEMLO_TXDCTL_KEEP) | GEMLO_TXDCTL_SET);
    // Done after the link set-up, so that errors counted while the link was coming up do not
    // remain in the statistics.
    gemlo_clear_hw_cntrs_gqa(hw);
    // Only these two device ids get bit 17 of CTRL_EXT; for the others the register is left alone.
    if (hw->device_id == 0x1099 || hw->device_id == 0x10B5) {
        gemlo_write_reg(hw, GEMLO_CTRL_EXT, gemlo_read_reg(hw, GEMLO_CTRL_EXT) | GEMLO_CTRL_EXT_RO_DIS);
    }
    return status;
}

// Applies a PHY page write when NVM word 7 asks for it, on type 6 only. Other types, and words
// outside the range, return success with the PHY untouched.
int32_t gemlo_set_phy_mode_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_phy_mode_gqa");
    if (hw->mac.type != GEMLO_MAC_GQF_DUP_RESET_A) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t word = 0;
    int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_PHY_MODE_WORD, 1, &word);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (word >= GEMLO_PHY_MODE_FIRST && word <= GEMLO_PHY_MODE_LAST) {
        // The page is selected before its data is written. If the selection fails the data write
        // is skipped, as it would land in whatever page was selected before.
        if (hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, 0x000B) != GEMLO_STATUS_SUCCESS ||
            hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_DATA, 0x8104) != GEMLO_STATUS_SUCCESS) {
            return GEMLO_STATUS_PHY_ERROR;
        }
        hw->phy.reset_disable = 0;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Copies the amplitude from NVM word 6 to PHY register 26. Only the low four bits are used: a word
// of 0x1234 writes 0x0004.
int32_t gemlo_adjust_serdes_amplitude_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_adjust_serdes_amplitude_gqa");
    uint16_t word = 0;
    const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_SERDES_AMPLITUDE, 1, &word);
    // Two exits share this test: a failed read returns its error, while an unprogrammed word
    // returns success and leaves the register as it is.
    if (status != GEMLO_STATUS_SUCCESS || word == 0xFFFF) {
        return status;
    }
    return hw->phy.ops.write_reg(hw, GEMLO_M88_SERDES_AMPLITUDE, (uint16_t)(word & GEMLO_SERDES_AMPLITUDE_MASK));
}

// Clears bit 8 of the data register in page 5 and sets bit 11 in page 4, keeping the other bits of
// both. Each step runs only if the ones before it succeeded, so the status returned is that of the
// first failure.
int32_t gemlo_set_vco_speed_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_vco_speed_gqa");
    uint16_t saved = 0;
    uint16_t data = 0;
    int32_t status = hw->phy.ops.read_reg(hw, GEMLO_M88_PAGE_SELECT, &saved);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, 0x0005);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.read_reg(hw, GEMLO_M88_PAGE_DATA, &data);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_DATA, (uint16_t)(data & ~0x0100));
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, 0x0004);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.read_reg(hw, GEMLO_M88_PAGE_DATA, &data);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_DATA, (uint16_t)(data | 0x0800));
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        // Puts back the page found on entry, so later accesses through register 30 reach the page
        // they expect.
        status = hw->phy.ops.write_reg(hw, GEMLO_M88_PAGE_SELECT, saved);
    }
    return status;
}

void gemlo_gqa_phy_power_down(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_gqa_phy_power_down");
    // With manageability on the SMBus the PHY stays powered.
    if ((gemlo_read_reg(hw, GEMLO_MANC) & GEMLO_MANC_SMBUS_EN) == 0) {
        gemlo_copper_phy_power_down(hw);
    }
}

// Prepares the MAC, then the PHY, and only then starts the generic copper set-up. The first step
// that fails ends the sequence and its status is returned.
int32_t gemlo_setup_copper_link_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqa");
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    // Bits 11 and 12 are cleared so that the MAC stops forcing speed and duplex; the set-link-up
    // bit goes in with the same write.
    gemlo_write_reg(hw, GEMLO_CTRL, (ctrl & ~GEMLO_CTRL_SPEED_FORCE) | GEMLO_CTRL_SLU);
    int32_t status = gemlo_set_phy_mode_gqa(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (_gemlo_gqa_reset_through_duplicate(hw->mac.type)) {
        uint16_t data = 0;
        status = hw->phy.ops.read_reg(hw, GEMLO_M88_SPEC_CTRL, &data);
        if (status == GEMLO_STATUS_SUCCESS) {
            // Read, modified and written back, so that only bit 3 of the register changes.
            status = hw->phy.ops.write_reg(hw, GEMLO_M88_SPEC_CTRL, (uint16_t)(data | GEMLO_M88_SPEC_CTRL_ASSERT_CRS));
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    status = gemlo_copper_link_setup_m88(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return gemlo_setup_copper_link_generic(hw);
}

// On types 6 and 8 the PHY is tuned before the generic link set-up; the other types go straight to
// it.
int32_t gemlo_setup_fiber_serdes_link_gqa(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_fiber_serdes_link_gqa");
    if (_gemlo_gqa_reset_through_duplicate(hw->mac.type)) {
        int32_t status = GEMLO_STATUS_SUCCESS;
        // The amplitude applies to SerDes ports only, whereas the VCO step below is for fibre as
        // well.
        if (hw->phy.media_type == GEMLO_MEDIA_SERDES) {
            status = gemlo_adjust_serdes_amplitude_gqa(hw);
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            status = gemlo_set_vco_speed_gqa(hw);
        }
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return gemlo_setup_fiber_serdes_link_generic(hw);
}
