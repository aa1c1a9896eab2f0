// The gqc generation: register-offset translation, parameters and operations.
#include "gemlo_gqc.h"

#include "gemlo_link.h"

#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

// Maps register offsets to the gqc layout and runs the gqc MAC from parameter setup to link and
// LED control. The three parameter functions fill the operation tables in gemlo_hw and must run
// before reset or initialisation, which call through those tables. Initialisation goes on to link
// setup and ends by clearing the counters. Reset and initialisation both branch on revision_id and
// consult the saved PCI command word, so the two fields must be valid by then.
struct GemloOffsetPair {
    uint32_t later;
    uint32_t gqc;
};

// Matching is on the exact offset: 0x05400 becomes 0x00040, but 0x05404 has no entry and passes
// through. For a block listed only by its start, the index therefore has to be added after
// translation. No left-hand value also occurs on the right, so translating an offset twice does no
// harm.
constexpr GemloOffsetPair kGemloGqcOffsets[] = {
    {0x02160, 0x00168}, {0x02168, 0x00160}, {0x02410, 0x08000}, {0x02418, 0x08008}, {0x02800, 0x00110},
    {0x02804, 0x00114}, {0x02808, 0x00118}, {0x02810, 0x00120}, {0x02818, 0x00128}, {0x02820, 0x00108},
    {0x02900, 0x00138}, {0x02904, 0x0013C}, {0x02908, 0x00140}, {0x02910, 0x00148}, {0x02918, 0x00150},
    {0x03410, 0x08010}, {0x03418, 0x08018}, {0x03800, 0x00420}, {0x03804, 0x00424}, {0x03808, 0x00428},
    {0x03810, 0x00430}, {0x03818, 0x00438}, {0x03820, 0x00440}, {0x05200, 0x00200}, {0x05400, 0x00040},
    {0x05600, 0x00600},
};

// Counters of gqc beyond the base set, cleared by reading them.
constexpr uint32_t kGemloGqcCounters[] = {0x0405C, 0x04060, 0x04064, 0x04068, 0x0406C, 0x04070,
                                          0x040D8, 0x040DC, 0x040E0, 0x040E4, 0x040E8, 0x040EC};

constexpr uint8_t GEMLO_GQC_REVISION_2 = 2;
// Memory-write-and-invalidate enable bit of the PCI command register, tested against the saved
// copy in bus.pci_cmd_word.
constexpr uint16_t GEMLO_PCI_COMMAND_MWI = 0x0010;
constexpr uint32_t GEMLO_RCTL_RST = 0x00000001;
constexpr uint16_t GEMLO_GQC_RAR_ENTRIES = 15;
// Stored lowest byte first, as gemlo_rar_set_gqc does: four bytes here and the last two in the
// high word. Together they form the multicast address that 802.3 reserves for pause frames.
constexpr uint32_t GEMLO_FLOW_CONTROL_ADDRESS_LOW = 0x00C28001;
constexpr uint32_t GEMLO_FLOW_CONTROL_ADDRESS_HIGH = 0x00000100;
constexpr uint32_t GEMLO_FLOW_CONTROL_TYPE = 0x00008808;

}  // namespace

uint32_t gemlo_translate_register_gqc(uint32_t reg) {
    for (const GemloOffsetPair& pair : kGemloGqcOffsets) {
        if (pair.later == reg) {
            return pair.gqc;
        }
    }
    // A register with the same offset in both layouts needs no entry, so a forgotten entry is not
    // reported: the access simply goes to the later offset.
    return reg;
}

void gemlo_init_function_pointers_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqc");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqc;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqc;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqc;
}

int32_t gemlo_init_phy_params_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqc");
    // The media type is always fibre on gqc, so there is no PHY to probe and no PHY operation to
    // fill in.
    hw->phy.type = GEMLO_PHY_NONE;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_nvm_params_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqc");
    hw->nvm.type = GEMLO_NVM_EEPROM_MICROWIRE;
    hw->nvm.word_size = 64;
    hw->nvm.clock_delay_us = 50;
    // Six address bits reach 2^6 = 64 words, so this value and word_size must change together.
    hw->nvm.address_bits = 6;
    hw->nvm.opcode_bits = 3;
    hw->nvm.ops.read = gemlo_read_nvm_microwire;
    hw->nvm.ops.write = gemlo_write_nvm_microwire;
    hw->nvm.ops.release = gemlo_stop_nvm;
    hw->nvm.ops.validate = gemlo_validate_nvm_checksum_generic;
    hw->nvm.ops.update = gemlo_update_nvm_checksum_generic;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_mac_params_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqc");
    hw->phy.media_type = GEMLO_MEDIA_FIBER;
    hw->mac.mc_table_size = GEMLO_MTA_REGISTERS;
    hw->mac.rar_count = GEMLO_GQC_RAR_ENTRIES;
    gemlo_mac_ops& ops = hw->mac.ops;
    ops.get_bus_info = gemlo_get_bus_info_gqc;
    ops.set_lan_id = gemlo_set_lan_id_pci_multifunction;
    ops.reset_hw = gemlo_reset_hw_gqc;
    ops.init_hw = gemlo_init_hw_gqc;
    ops.setup_link = gemlo_setup_link_gqc;
    ops.setup_physical_link = gemlo_setup_fiber_serdes_link_generic;
    ops.check_for_link = gemlo_check_for_fiber_link_generic;
    ops.get_link_up_info = gemlo_get_speed_and_duplex_fiber_serdes_generic;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    ops.write_vfta = gemlo_write_vfta_generic;
    ops.clear_vfta = gemlo_clear_vfta_generic;
    ops.read_mac_addr = gemlo_read_mac_addr_gqc;
    ops.rar_set = gemlo_rar_set_gqc;
    ops.led_on = gemlo_led_on_gqc;
    ops.led_off = gemlo_led_off_gqc;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqc;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_bus_info_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_bus_info_gqc");
    hw->bus.type = GEMLO_BUS_PCI;
    hw->bus.speed = 0;
    hw->bus.width = 0;
    return GEMLO_STATUS_SUCCESS;
}

// Each word carries two address bytes, low byte first: a first word of 0x2211 gives perm_addr[0] =
// 0x11 and perm_addr[1] = 0x22.
int32_t gemlo_read_mac_addr_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_read_mac_addr_gqc");
    for (uint16_t word = 0; word < 3; word++) {
        uint16_t data = 0;
        const int32_t status = hw->nvm.ops.read(hw, word, 1, &data);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_read_mac_addr_gqc");
            return status;
        }
        hw->mac.perm_addr[word * 2] = (uint8_t)(data & 0xFF);
        hw->mac.perm_addr[word * 2 + 1] = (uint8_t)(data >> 8);
    }
    // The working address is copied only after all three words were read, so a failed read leaves
    // mac.addr as it was, though perm_addr may be partly filled.
    for (uint32_t i = 0; i < 6; i++) {
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_reset_hw_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqc");
    if (hw->revision_id == GEMLO_GQC_REVISION_2) {
        gemlo_debug("%s: Disabling MWI on gqc rev 2\n", "gemlo_reset_hw_gqc");
        gemlo_disable_pci_mwi(hw);
    }
    gemlo_debug("%s: Masking off all interrupts\n", "gemlo_reset_hw_gqc");
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    // Receive and transmit are stopped, and the flush pushes the writes out before the 10 ms wait
    // starts, so traffic in progress can drain before the global reset.
    gemlo_write_reg(hw, GEMLO_RCTL, 0);
    gemlo_write_reg(hw, GEMLO_TCTL, GEMLO_TCTL_PSP);
    gemlo_write_flush(hw);
    gemlo_delay_ms(10);
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_debug("%s: Issuing a global reset to gqc/gqd MAC\n", "gemlo_reset_hw_gqc");
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    hw->nvm.ops.reload(hw);
    gemlo_delay_ms(2);
    // The reset can undo the earlier mask, so interrupts are masked again; reading ICR then
    // discards causes that are still pending.
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    // MWI comes back only if the saved command word had it on, so a system that runs without it
    // stays that way.
    if (hw->revision_id == GEMLO_GQC_REVISION_2 && (hw->bus.pci_cmd_word & GEMLO_PCI_COMMAND_MWI) != 0) {
        gemlo_enable_pci_mwi(hw);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_hw_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqc");
    gemlo_write_reg(hw, GEMLO_VET, 0);
    hw->mac.ops.clear_vfta(hw);
    if (hw->revision_id == GEMLO_GQC_REVISION_2) {
        gemlo_debug("%s: Disabling MWI on gqc rev 2.0\n", "gemlo_init_hw_gqc");
        gemlo_disable_pci_mwi(hw);
        // On revision 2 the receiver is held in reset while the receive addresses are written, and
        // is released below once they are in place.
        gemlo_write_reg(hw, GEMLO_RCTL, GEMLO_RCTL_RST);
        gemlo_write_flush(hw);
        gemlo_delay_ms(5);
    }
    gemlo_init_rx_addrs_generic(hw, hw->mac.rar_count);
    if (hw->revision_id == GEMLO_GQC_REVISION_2) {
        gemlo_write_reg(hw, GEMLO_RCTL, 0);
        gemlo_write_flush(hw);
        gemlo_delay_ms(1);
        if ((hw->bus.pci_cmd_word & GEMLO_PCI_COMMAND_MWI) != 0) {
            gemlo_enable_pci_mwi(hw);
        }
    }
    gemlo_debug("%s: Zeroing the MTA\n", "gemlo_init_hw_gqc");
    // The second bound keeps the loop inside the register table even if mc_table_size is set
    // larger.
    for (uint32_t i = 0; i < hw->mac.mc_table_size && i < GEMLO_MTA_REGISTERS; i++) {
        gemlo_write_reg_array(hw, GEMLO_MTA, i, 0);
    }
    // Called directly, not through ops.setup_link, so replacing that pointer does not change
    // initialisation. A failure still lets the counters be cleared and is then returned.
    const int32_t status = gemlo_setup_link_gqc(hw);
    gemlo_clear_hw_cntrs_gqc(hw);
    return status;
}

int32_t gemlo_setup_link_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_link_gqc");
    int32_t status = gemlo_set_default_fc_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // gqc cannot send pause frames.
    hw->fc.requested_mode &= ~GEMLO_FC_TX_PAUSE;
    // Copied after the mask, so neither field keeps the transmit bit: a mode with both pause bits
    // set ends as receive only.
    hw->fc.current_mode = hw->fc.requested_mode;
    gemlo_debug("%s: After fix-ups FlowControl is now = %x\n", "gemlo_setup_link_gqc", hw->fc.current_mode);
    // A failure here returns before any flow control register below is written.
    status = hw->mac.ops.setup_physical_link(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_debug("%s: Initializing Flow Control address, type and timer regs\n", "gemlo_setup_link_gqc");
    gemlo_write_reg(hw, GEMLO_FCAL, GEMLO_FLOW_CONTROL_ADDRESS_LOW);
    gemlo_write_reg(hw, GEMLO_FCAH, GEMLO_FLOW_CONTROL_ADDRESS_HIGH);
    gemlo_write_reg(hw, GEMLO_FCT, GEMLO_FLOW_CONTROL_TYPE);
    gemlo_write_reg(hw, GEMLO_FCTTV, hw->fc.pause_time);
    return gemlo_set_fc_watermarks_generic(hw);
}

int32_t gemlo_led_on_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_on_gqc");
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_SWDPIN0 | GEMLO_CTRL_SWDPIO0);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_led_off_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_off_gqc");
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    // The pin stays an output and is driven low, not left floating; switching on differs only in
    // the level.
    gemlo_write_reg(hw, GEMLO_CTRL, (ctrl & ~GEMLO_CTRL_SWDPIN0) | GEMLO_CTRL_SWDPIO0);
    return GEMLO_STATUS_SUCCESS;
}

// The address 00 11 22 33 44 55 gives low = 0x33221100 and high = 0x5544 plus the valid bit. An
// all-zero address is written without that bit, which disables the entry. The index is not checked
// here, so the caller keeps it below rar_count.
int32_t gemlo_rar_set_gqc(gemlo_hw* hw, const uint8_t* addr, uint32_t index) {
    gemlo_trace_entry("gemlo_rar_set_gqc");
    const uint32_t low =
        (uint32_t)addr[0] | ((uint32_t)addr[1] << 8) | ((uint32_t)addr[2] << 16) | ((uint32_t)addr[3] << 24);
    uint32_t high = (uint32_t)addr[4] | ((uint32_t)addr[5] << 8);
    if (low != 0 || high != 0) {
        high |= GEMLO_RAH_AV;
    }
    // Each entry takes two consecutive registers: index 3 uses array positions 6 and 7.
    gemlo_write_reg_array(hw, GEMLO_RAL_BASE, index * 2, low);
    gemlo_write_reg_array(hw, GEMLO_RAL_BASE, index * 2 + 1, high);
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_clear_hw_cntrs_gqc(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqc");
    gemlo_clear_hw_cntrs_base_generic(hw);
    // The values are dropped on purpose, as the read itself does the clearing.
    for (uint32_t reg : kGemloGqcCounters) {
        (void)gemlo_read_reg(hw, reg);
    }
}
