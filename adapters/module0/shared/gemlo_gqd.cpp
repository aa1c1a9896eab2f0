// The gqd and gqe generations: parameters, the bit-banged management frames and PHY reset,
// reset, initialisation, counters, VLAN filter, LEDs, the MAC set from the PHY, and the TBI
// compatibility state and statistics correction.
#include "gemlo_gqd.h"

#include "gemlo_gqa.h"
#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

// Sets up and runs the gqd and gqe MACs, which share most code and part ways on mac.type. The MAC
// parameters must be set before the PHY parameters, because they choose the media type that the
// PHY step tests and that selects copper or fibre link operations. Initialisation clears the
// filters, sets up the link and then clears the counters, while the link checks later finish what
// setup left open. On gqd, PHY registers are reached by toggling pins in CTRL. Flags in
// dev_spec.gqd tie the copper link check to the statistics correction.
constexpr uint16_t GEMLO_GQD_RAR_ENTRIES = 15;
constexpr uint16_t GEMLO_GQD_AUTONEG_MASK = 0x2F;
constexpr uint32_t GEMLO_GQD_RESET_DELAY_US = 10000;
constexpr uint32_t GEMLO_MDI_EDGE_US = 10;
constexpr uint32_t GEMLO_CTRL_EXT_PHY_RESET_LINE = 0x00000010;
constexpr uint32_t GEMLO_CTRL_EXT_PHY_RESET_DIR = 0x00000100;
constexpr uint32_t GEMLO_CTRL_SPD_1000 = 0x00000200;
constexpr uint32_t GEMLO_CTRL_SPEED_CLEAR = 0x00000381;  // duplex, speed and the speed-detect bit
constexpr uint32_t GEMLO_CTRL_LED_ON = 0x00440000;       // software pin 0 high and an output
constexpr uint32_t GEMLO_M88_PHY_SPEC_STATUS = 17;
constexpr uint16_t GEMLO_M88_STATUS_FULL_DUPLEX = 0x2000;
constexpr uint16_t GEMLO_M88_STATUS_SPEED_MASK = 0xC000;
constexpr uint16_t GEMLO_M88_STATUS_1000 = 0x8000;
constexpr uint16_t GEMLO_M88_STATUS_100 = 0x4000;
// This and the next flag are software state kept in dev_spec.gqd.tbi_compatibility, not bits of a
// device register.
constexpr uint32_t GEMLO_TBI_COMPATIBILITY = 0x1;
constexpr uint32_t GEMLO_TBI_SBP = 0x2;

const char* const kTbiOnly = "%s: TBI compatibility workaround for gqd only.\n";

bool _gemlo_gqd_copper_gqd(const gemlo_hw* hw) {
    return hw->mac.type == GEMLO_MAC_GQD && hw->phy.media_type == GEMLO_MEDIA_COPPER;
}

void _gemlo_gqd_write_ctrl(gemlo_hw* hw, uint32_t ctrl) {
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    // The flush forces the write out to the device before the delay begins, so every level on the
    // management pins lasts at least the full 10 microseconds.
    gemlo_write_flush(hw);
    gemlo_delay_us(GEMLO_MDI_EDGE_US);
}

}  // namespace

void gemlo_init_function_pointers_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqd");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqd;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqd;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqd;
}

int32_t gemlo_init_mac_params_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqd");
    // Only these two device IDs are treated as fibre; any other ID that reaches this function is
    // handled as copper.
    const bool fiber = hw->device_id == 0x1001 || hw->device_id == 0x1009;
    hw->phy.media_type = fiber ? GEMLO_MEDIA_FIBER : GEMLO_MEDIA_COPPER;
    hw->mac.mc_table_size = GEMLO_MTA_REGISTERS;
    hw->mac.rar_count = GEMLO_GQD_RAR_ENTRIES;
    gemlo_mac_ops& ops = hw->mac.ops;
    if (fiber) {
        ops.check_for_link = gemlo_check_for_fiber_link_gqd;
        ops.setup_physical_link = gemlo_setup_fiber_link_gqd;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_fiber_serdes_generic;
    } else {
        ops.check_for_link = gemlo_check_for_copper_link_gqd;
        ops.setup_physical_link = gemlo_setup_copper_link_gqd;
        ops.get_link_up_info = gemlo_get_speed_and_duplex_copper_generic;
    }
    ops.setup_link = gemlo_setup_link_gqd;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqd;
    ops.clear_vfta = gemlo_clear_vfta_generic;
    ops.get_bus_info = gemlo_get_bus_info_pci_generic;
    ops.set_lan_id = gemlo_set_lan_id_pci_multifunction;
    ops.led_on = gemlo_led_on_gqd;
    ops.led_off = gemlo_led_off_gqd;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    ops.reset_hw = gemlo_reset_hw_gqd;
    ops.init_hw = gemlo_init_hw_gqd;
    ops.write_vfta = gemlo_write_vfta_gqd;
    // This matters only for fibre gqd, since on gqe the setter just logs and returns. On copper
    // gqd the flag keeps whatever value it had before.
    if (!_gemlo_gqd_copper_gqd(hw)) {
        gemlo_set_tbi_compatibility_gqd(hw, false);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_nvm_params_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqd");
    hw->nvm.type = GEMLO_NVM_EEPROM_MICROWIRE;
    hw->nvm.word_size = 64;
    hw->nvm.clock_delay_us = 50;
    // Six address bits select one of 2^6 = 64 words, matching word_size.
    hw->nvm.address_bits = 6;
    hw->nvm.opcode_bits = 3;
    gemlo_nvm_ops& ops = hw->nvm.ops;
    ops.read = gemlo_read_nvm_microwire;
    ops.update = gemlo_update_nvm_checksum_generic;
    ops.valid_led_default = gemlo_valid_led_default_generic;
    ops.validate = gemlo_validate_nvm_checksum_generic;
    ops.write = gemlo_write_nvm_microwire;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_init_phy_params_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqd");
    // Relies on media_type, so gemlo_init_mac_params_gqd has to run first. Without copper the PHY
    // operations are left untouched, and later code checks some of them for null.
    if (hw->phy.media_type != GEMLO_MEDIA_COPPER) {
        hw->phy.type = GEMLO_PHY_NONE;
        return GEMLO_STATUS_SUCCESS;
    }
    hw->phy.addr = 1;
    hw->phy.reset_delay_us = GEMLO_GQD_RESET_DELAY_US;
    hw->phy.type = GEMLO_PHY_M88;
    hw->phy.autoneg_mask = GEMLO_GQD_AUTONEG_MASK;
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.check_polarity = gemlo_check_polarity_m88;
    ops.sw_reset = gemlo_phy_sw_reset_generic;
    ops.force_speed_duplex = gemlo_phy_force_speed_duplex_gqd;
    ops.get_cfg_done = gemlo_get_cfg_done_generic;
    ops.get_cable_length = gemlo_get_cable_length_m88;
    ops.get_info = gemlo_get_phy_info_m88;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_copper_phy_power_down;
    // gqd has to clock management frames by hand, while gqe uses the shared M88 register routines.
    // The choice is made before the reset and the ID read below, which need working PHY access.
    if (hw->mac.type == GEMLO_MAC_GQD) {
        ops.read_reg = gemlo_read_phy_reg_gqd;
        ops.hw_reset = gemlo_phy_hw_reset_gqd;
        ops.write_reg = gemlo_write_phy_reg_gqd;
    } else {
        ops.read_reg = gemlo_read_phy_reg_m88;
        ops.hw_reset = gemlo_phy_hw_reset_generic;
        ops.write_reg = gemlo_write_phy_reg_m88;
    }
    // The reset can be skipped only on gqd, through gemlo_disable_init_phy_gqd; gqe always takes
    // it.
    if (!gemlo_init_phy_disabled_gqd(hw)) {
        const int32_t status = hw->phy.ops.hw_reset(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Resetting PHY during init failed.\n", "gemlo_init_phy_params_gqd");
            return status;
        }
        // Gives the PHY time to come out of reset before its ID registers are read.
        gemlo_delay_ms(20);
    }
    const int32_t status = gemlo_get_phy_id(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // A PHY that answers with another ID is an error, even though the operation table is already
    // filled by then.
    const uint32_t expected = hw->mac.type == GEMLO_MAC_GQD ? GEMLO_GQD_PHY_ID : GEMLO_GQE_PHY_ID;
    return hw->phy.id == expected ? GEMLO_STATUS_SUCCESS : GEMLO_STATUS_PHY_ERROR;
}

// ---- Bit-banged management frames ----------------------------------------------------------

void gemlo_gqd_raise_mdi_clk(gemlo_hw* hw, uint32_t* ctrl) {
    *ctrl |= GEMLO_CTRL_MDC;
    _gemlo_gqd_write_ctrl(hw, *ctrl);
}

// The caller's copy of CTRL carries the pin levels from one edge to the next, so raise and lower
// must be given the same variable.
void gemlo_gqd_lower_mdi_clk(gemlo_hw* hw, uint32_t* ctrl) {
    *ctrl &= ~GEMLO_CTRL_MDC;
    _gemlo_gqd_write_ctrl(hw, *ctrl);
}

// Sends the lowest count bits, most significant first: data 0b1010 with count 4 walks masks 8, 4,
// 2, 1 and sends 1, 0, 1, 0. A count of 0 sends nothing, and count may not exceed 32, the width of
// the mask. Each bit takes three CTRL writes, so at least 30 microseconds.
void gemlo_gqd_shift_out_mdi_bits(gemlo_hw* hw, uint32_t data, uint16_t count) {
    // Both management pins are made outputs here, because a preceding read leaves the data pin as
    // an input.
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL) | GEMLO_CTRL_MDIO_DIR | GEMLO_CTRL_MDC_DIR;
    for (uint32_t mask = count == 0 ? 0 : 1u << (count - 1); mask != 0; mask >>= 1) {
        ctrl = (data & mask) != 0 ? ctrl | GEMLO_CTRL_MDIO : ctrl & ~GEMLO_CTRL_MDIO;
        // The data level is put out while the clock is low and is stable before the rising edge,
        // where the PHY samples it.
        _gemlo_gqd_write_ctrl(hw, ctrl);
        gemlo_gqd_raise_mdi_clk(hw, &ctrl);
        gemlo_gqd_lower_mdi_clk(hw, &ctrl);
    }
}

uint16_t gemlo_gqd_shift_in_mdi_bits(gemlo_hw* hw) {
    // The data pin becomes an input so that the PHY can drive it; leaving it as an output would
    // have both sides driving the line.
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL) & ~(GEMLO_CTRL_MDIO_DIR | GEMLO_CTRL_MDIO);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    gemlo_write_flush(hw);
    // The turnaround cycle, then the 16 data bits, most significant first.
    gemlo_gqd_raise_mdi_clk(hw, &ctrl);
    gemlo_gqd_lower_mdi_clk(hw, &ctrl);
    uint16_t data = 0;
    for (uint32_t i = 0; i < 16; i++) {
        gemlo_gqd_raise_mdi_clk(hw, &ctrl);
        // The bit is sampled while the clock is high and must come from a fresh register read,
        // since the local ctrl copy never holds what the PHY drives.
        const uint32_t sampled = gemlo_read_reg(hw, GEMLO_CTRL);
        gemlo_gqd_lower_mdi_clk(hw, &ctrl);
        // Earlier bits move up by one for each new one, so after 16 rounds the first bit received
        // is bit 15.
        data = (uint16_t)(data << 1 | ((sampled & GEMLO_CTRL_MDIO) != 0 ? 1 : 0));
    }
    // One more clock cycle ends the frame, which makes 18 cycles in all: turnaround, 16 data bits
    // and this one.
    gemlo_gqd_raise_mdi_clk(hw, &ctrl);
    gemlo_gqd_lower_mdi_clk(hw, &ctrl);
    return data;
}

int32_t gemlo_read_phy_reg_gqd(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    gemlo_trace_entry("gemlo_read_phy_reg_gqd");
    // The offset shares a word with the PHY address, which starts at bit 5; an offset of 32 or
    // more would change which PHY is addressed. On this error *data is not written.
    if (offset >= GEMLO_GQD_BIT_BANG_REGISTERS) {
        gemlo_debug("%s: PHY Address %d is out of range\n", "gemlo_read_phy_reg_gqd", (int)offset);
        return GEMLO_STATUS_PARAM_ERROR;
    }
    // The preamble goes out before each frame so that the PHY is in step with the clock when the
    // command starts.
    gemlo_gqd_shift_out_mdi_bits(hw, GEMLO_MDIO_PREAMBLE, GEMLO_MDIO_PREAMBLE_BITS);
    // Register 17 on PHY address 1 gives 17 | (1 << 5) = 0x31, combined with the read command. The
    // data must be shifted in right after this, as the PHY answers on the clock cycles that
    // follow.
    gemlo_gqd_shift_out_mdi_bits(hw, offset | (hw->phy.addr << 5) | GEMLO_MDIO_READ_COMMAND,
                                 GEMLO_MDIO_READ_COMMAND_BITS);
    *data = gemlo_gqd_shift_in_mdi_bits(hw);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_write_phy_reg_gqd(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    gemlo_trace_entry("gemlo_write_phy_reg_gqd");
    if (offset >= GEMLO_GQD_BIT_BANG_REGISTERS) {
        gemlo_debug("%s: PHY Address %d is out of range\n", "gemlo_write_phy_reg_gqd", (int)offset);
        return GEMLO_STATUS_PARAM_ERROR;
    }
    gemlo_gqd_shift_out_mdi_bits(hw, GEMLO_MDIO_PREAMBLE, GEMLO_MDIO_PREAMBLE_BITS);
    // The whole write is one frame, with the data in the low 16 bits: register 17 on PHY address 1
    // adds 0x440000 and 0x800000. Nothing comes back from the PHY, so success means only that the
    // frame was clocked out.
    gemlo_gqd_shift_out_mdi_bits(hw, GEMLO_MDIO_WRITE_FRAME | (hw->phy.addr << 23) | (offset << 18) | data,
                                 GEMLO_MDIO_WRITE_FRAME_BITS);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_phy_hw_reset_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_hw_reset_gqd");
    // Both writes below derive from this one reading, so the other CTRL_EXT bits keep their values
    // through the pulse.
    const uint32_t ext = gemlo_read_reg(hw, GEMLO_CTRL_EXT);
    // The reset line is active low: it is driven low for 10 ms and then high, with the pin an
    // output both times. The flushes make the delays count from the moment the level changes.
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, (ext & ~GEMLO_CTRL_EXT_PHY_RESET_LINE) | GEMLO_CTRL_EXT_PHY_RESET_DIR);
    gemlo_write_flush(hw);
    gemlo_delay_ms(10);
    gemlo_write_reg(hw, GEMLO_CTRL_EXT, ext | GEMLO_CTRL_EXT_PHY_RESET_LINE | GEMLO_CTRL_EXT_PHY_RESET_DIR);
    gemlo_write_flush(hw);
    gemlo_delay_us(150);
    // With no get_cfg_done operation installed, the reset counts as complete after the fixed
    // delay.
    return hw->phy.ops.get_cfg_done != nullptr ? hw->phy.ops.get_cfg_done(hw) : GEMLO_STATUS_SUCCESS;
}

// ---- Reset, initialisation, counters ---------------------------------------------------------

// On gqe (type 3) the global reset goes only through the I/O-port window, which this platform
// does not reach: the write is still sent and the remaining steps run, but the reset is
// reported as not done.
int32_t gemlo_reset_hw_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqd");
    gemlo_mask_legacy_interrupts(hw, "gemlo_reset_hw_gqd");
    // The reset also clears the receiver's store-bad-packets bit, so the software flag has to drop
    // with it. A stale flag would make the next copper link check believe the bit is still set and
    // skip writing it.
    gemlo_set_tbi_sbp_gqd(hw, false);
    gemlo_delay_ms(10);
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_debug("%s: Issuing a global reset to gqd/gqe MAC\n", "gemlo_reset_hw_gqd");
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (hw->mac.type == GEMLO_MAC_GQD) {
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    } else {
        (void)gemlo_write_reg_io(hw->adapter, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
        gemlo_debug("%s: The global reset needs the I/O-port window, which this platform does not reach\n",
                    "gemlo_reset_hw_gqd");
        status = GEMLO_STATUS_IO_RESET_UNREACHED;
    }
    // Reloading is optional: without the operation, only the fixed 2 ms wait separates the reset
    // from the register accesses below.
    if (hw->nvm.ops.reload != nullptr) {
        hw->nvm.ops.reload(hw);
    }
    gemlo_delay_ms(2);
    // The mask does not survive the reset, so it is applied again, and the ICR read then discards
    // any cause that is already pending.
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    return status;
}

int32_t gemlo_init_hw_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqd");
    gemlo_write_reg(hw, GEMLO_VET, 0);
    hw->mac.ops.clear_vfta(hw);
    gemlo_init_rx_addrs_generic(hw, hw->mac.rar_count);
    gemlo_zero_legacy_mta(hw, "gemlo_init_hw_gqd");
    gemlo_pcix_mmrbc_workaround_generic(hw);
    const int32_t status = hw->mac.ops.setup_link(hw);
    // Runs last and regardless of the link result, so events counted during bring-up do not show
    // up in the statistics.
    gemlo_clear_hw_cntrs_gqd(hw);
    return status;
}

void gemlo_clear_hw_cntrs_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqd");
    gemlo_clear_legacy_counters(hw, false);
}

void gemlo_write_vfta_gqd(gemlo_hw* hw, uint32_t offset, uint32_t value) {
    gemlo_trace_entry("gemlo_write_vfta_gqd");
    // Wraps the index into the table: an offset equal to GEMLO_VFTA_REGISTERS lands on entry 0.
    offset %= GEMLO_VFTA_REGISTERS;
    // Only an odd entry on gqe needs the special path below, so offset - 1 cannot go below zero
    // there.
    if (hw->mac.type != GEMLO_MAC_GQE || (offset & 1) == 0) {
        gemlo_write_vfta_generic(hw, offset, value);
        return;
    }
    // gqe: a write to an odd entry disturbs the even one before it, which is written back.
    const uint32_t kept = gemlo_read_reg_array(hw, GEMLO_VFTA, offset - 1);
    // For offset 5, entry 4 is saved, 5 is written, and then 4 is restored. The flush between the
    // writes makes sure the restoring write reaches the device after the one that does the damage.
    gemlo_write_reg_array(hw, GEMLO_VFTA, offset, value);
    gemlo_write_flush(hw);
    gemlo_write_reg_array(hw, GEMLO_VFTA, offset - 1, kept);
    gemlo_write_flush(hw);
}

namespace {
int32_t _gemlo_gqd_led(gemlo_hw* hw, bool on) {
    // On gqe's copper port the LED is wired the other way round.
    if (hw->mac.type == GEMLO_MAC_GQE && hw->phy.media_type == GEMLO_MEDIA_COPPER) {
        on = !on;
    }
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    // In both cases the pin stays an output and only its level changes. On a gqe copper port, a
    // request for on arrives here as off and drives the pin low.
    gemlo_write_reg(hw, GEMLO_CTRL, on ? ctrl | GEMLO_CTRL_LED_ON : (ctrl & ~GEMLO_CTRL_SWDPIN0) | GEMLO_CTRL_SWDPIO0);
    return GEMLO_STATUS_SUCCESS;
}
}  // namespace

int32_t gemlo_led_on_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_on_gqd");
    return _gemlo_gqd_led(hw, true);
}

int32_t gemlo_led_off_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_off_gqd");
    return _gemlo_gqd_led(hw, false);
}

// Copies the speed and duplex the PHY settled on into CTRL. A status of 0xA000 means full duplex
// (0x2000) at 1000 Mb/s (0x8000), so CTRL gets the full-duplex bit and the 1000 bit. If the PHY
// read fails, CTRL is not written.
int32_t gemlo_config_mac_to_phy_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_config_mac_to_phy_gqd");
    if (hw->phy.ops.read_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    uint16_t status_reg = 0;
    const int32_t status = hw->phy.ops.read_reg(hw, GEMLO_M88_PHY_SPEC_STATUS, &status_reg);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The old speed and duplex bits must be cleared before the new ones are ORed in, or two speeds
    // could mix. The force bits make the MAC use these values instead of detecting its own.
    ctrl = (ctrl & ~GEMLO_CTRL_SPEED_CLEAR) | GEMLO_CTRL_FRCSPD | GEMLO_CTRL_FRCDPX;
    if ((status_reg & GEMLO_M88_STATUS_FULL_DUPLEX) != 0) {
        ctrl |= GEMLO_CTRL_FD;
    }
    hw->mac.ops.config_collision_dist(hw);
    // If neither value matches, both speed bits stay clear, which selects 10 Mb/s.
    if ((status_reg & GEMLO_M88_STATUS_SPEED_MASK) == GEMLO_M88_STATUS_1000) {
        ctrl |= GEMLO_CTRL_SPD_1000;
    } else if ((status_reg & GEMLO_M88_STATUS_SPEED_MASK) == GEMLO_M88_STATUS_100) {
        ctrl |= GEMLO_CTRL_SPD_100;
    }
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    return GEMLO_STATUS_SUCCESS;
}

// ---- TBI compatibility -----------------------------------------------------------------------

bool gemlo_tbi_compatibility_enabled_gqd(gemlo_hw* hw) {
    // The gqd part of dev_spec is touched only on gqd; on gqe this getter and
    // gemlo_tbi_sbp_enabled_gqd answer false and the setters do nothing.
    if (hw->mac.type != GEMLO_MAC_GQD) {
        gemlo_debug(kTbiOnly, "gemlo_tbi_compatibility_enabled_gqd");
        return false;
    }
    return (hw->dev_spec.gqd.tbi_compatibility & GEMLO_TBI_COMPATIBILITY) != 0;
}

void gemlo_set_tbi_compatibility_gqd(gemlo_hw* hw, bool state) {
    if (hw->mac.type != GEMLO_MAC_GQD) {
        gemlo_debug(kTbiOnly, "gemlo_set_tbi_compatibility_gqd");
        return;
    }
    if (state) {
        hw->dev_spec.gqd.tbi_compatibility |= GEMLO_TBI_COMPATIBILITY;
    } else {
        // Only the compatibility bit goes; the store-bad-packets flag keeps its value until
        // gemlo_set_tbi_sbp_gqd is called.
        hw->dev_spec.gqd.tbi_compatibility &= ~GEMLO_TBI_COMPATIBILITY;
    }
}

bool gemlo_tbi_sbp_enabled_gqd(gemlo_hw* hw) {
    if (hw->mac.type != GEMLO_MAC_GQD) {
        gemlo_debug(kTbiOnly, "gemlo_tbi_sbp_enabled_gqd");
        return false;
    }
    return (hw->dev_spec.gqd.tbi_compatibility & GEMLO_TBI_SBP) != 0;
}

void gemlo_set_tbi_sbp_gqd(gemlo_hw* hw, bool state) {
    if (hw->mac.type != GEMLO_MAC_GQD) {
        gemlo_debug(kTbiOnly, "gemlo_set_tbi_sbp_gqd");
        return;
    }
    // The flag can be turned on only while compatibility is enabled; asking for it otherwise
    // clears it.
    if (state && gemlo_tbi_compatibility_enabled_gqd(hw)) {
        hw->dev_spec.gqd.tbi_compatibility |= GEMLO_TBI_SBP;
    } else {
        hw->dev_spec.gqd.tbi_compatibility &= ~GEMLO_TBI_SBP;
    }
}

bool gemlo_init_phy_disabled_gqd(gemlo_hw* hw) {
    // The type test comes first, so the gqd field is not read on gqe, where the answer is always
    // false.
    return hw->mac.type == GEMLO_MAC_GQD && hw->dev_spec.gqd.init_phy_disabled != 0;
}

void gemlo_disable_init_phy_gqd(gemlo_hw* hw, bool state) {
    if (hw->mac.type == GEMLO_MAC_GQD) {
        hw->dev_spec.gqd.init_phy_disabled = state ? 1 : 0;
    }
}

// A one-byte frame stored under the workaround was counted as a CRC error of a frame one
// byte longer: the counts move to where the frame belongs. Counters already at zero stay
// there rather than wrap.
void gemlo_tbi_adjust_stats_gqd(gemlo_hw* hw, gemlo_gqd_tbi_stats* stats, uint32_t frame_len, const uint8_t* mac_addr,
                                uint32_t max_frame_size) {
    // A length of 0 would wrap when 1 is subtracted below. With the store-bad-packets flag off no
    // correction is due, so the counters are left alone.
    if (stats == nullptr || mac_addr == nullptr || frame_len == 0 || !gemlo_tbi_sbp_enabled_gqd(hw)) {
        return;
    }
    const auto less = [](uint64_t& counter) {
        if (counter != 0) {
            counter--;
        }
    };
    // The true length, without the extra byte. For frame_len = 65, n is 64: prc64 goes up and
    // prc127 goes down.
    const uint32_t n = frame_len - 1;
    less(stats->crcerrs);
    stats->gprc++;
    stats->gorc += n;
    // Broadcast is recognised by the first two bytes alone and must be tested first, because 0xFF
    // also has the multicast bit set.
    if (mac_addr[0] == 0xFF && mac_addr[1] == 0xFF) {
        stats->bprc++;
    } else if ((mac_addr[0] & 0x01) != 0) {
        stats->mprc++;
    }
    // A frame of exactly the maximum size looked one byte too long to the hardware and was counted
    // as oversized, so that count is taken back.
    if (n == max_frame_size && stats->roc != 0) {
        stats->roc--;
    }
    struct Bucket {
        uint32_t last;
        uint64_t* counter;
        uint64_t* next;
    };
    // Each row holds the largest size of a bucket, its counter, and the counter of the next bucket
    // up, where the extra byte had put the frame.
    const Bucket buckets[] = {
        {64, &stats->prc64, &stats->prc127},      {127, &stats->prc127, &stats->prc255},
        {255, &stats->prc255, &stats->prc511},    {511, &stats->prc511, &stats->prc1023},
        {1023, &stats->prc1023, &stats->prc1522},
    };
    for (const Bucket& b : buckets) {
        // Only a length on a bucket's upper edge moves. For n = 100, both 100 and 101 belong to
        // prc127, so nothing changes.
        if (n == b.last) {
            (*b.counter)++;
            less(*b.next);
        }
    }
    // The top bucket has no neighbour to reduce: with its extra byte the frame was 1523 long,
    // beyond all the size buckets, so it is only added here.
    if (n == 1522) {
        stats->prc1522++;
    }
}

// ---- Link ------------------------------------------------------------------------------------

namespace {
constexpr uint16_t GEMLO_NVM_INIT_CONTROL2_WORD = 0x000F;
constexpr uint32_t GEMLO_CTRL_EXT_SDP_FROM_NVM = 0x0F00;
constexpr uint32_t GEMLO_CTRL_FORCE_MASK = 0x00001800;
constexpr uint32_t GEMLO_CTRL_ILOS = 0x00000008;
constexpr uint32_t GEMLO_CTRL_NO_SIGNAL = 0x00080000;  // gqd fibre: set while no signal
constexpr uint32_t GEMLO_RCTL_SBP = 0x00000004;
constexpr uint32_t GEMLO_M88_PAGE_SELECT = 29;
constexpr uint32_t GEMLO_M88_PAGE_DATA = 30;
constexpr uint32_t GEMLO_PHY_STATUS_REG = 1;
constexpr uint16_t GEMLO_PHY_STATUS_LINK = 0x0004;
constexpr uint8_t GEMLO_FORCED_10 = 0x03;  // 10 half or full
constexpr uint16_t GEMLO_SPEED_1000 = 1000;
constexpr uint32_t GEMLO_ICS_LSC = 0x00000004;
constexpr uint32_t GEMLO_IMS_LINK_EVENTS = 0x0000009D;
constexpr uint32_t GEMLO_ICS = 0x000C8;
constexpr uint32_t GEMLO_IMS = 0x000D0;
constexpr uint32_t GEMLO_RXCW_CONFIG = 0x20000000;
constexpr uint32_t GEMLO_STATUS_LINK = 0x00000002;
// Clears bit 31 of the transmit configuration word, the autonegotiation enable, and keeps the
// advertised abilities.
constexpr uint32_t GEMLO_TXCW_NO_AUTONEG = 0x7FFFFFFF;
constexpr uint32_t GEMLO_CTRL_FORCE_LINK = 0x00000041;  // set link up and full duplex
}  // namespace

int32_t gemlo_setup_link_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_link_gqd");
    if (hw->mac.type == GEMLO_MAC_GQD) {
        uint16_t word = 0;
        if (hw->nvm.ops.read(hw, GEMLO_NVM_INIT_CONTROL2_WORD, 1, &word) != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_setup_link_gqd");
            // Any read failure is reported under this one code, and link setup is not attempted.
            return GEMLO_STATUS_NVM_ERROR;
        }
        // Bits 4 to 7 of the word move to bits 8 to 11: a word of 0x00F0 gives 0x0F00. The
        // register is overwritten, not merged, so its other bits become 0.
        gemlo_write_reg(hw, GEMLO_CTRL_EXT, ((uint32_t)word << 4) & GEMLO_CTRL_EXT_SDP_FROM_NVM);
    }
    return gemlo_setup_link_generic(hw);
}

int32_t gemlo_gqd_force_10mb_workaround(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_gqd_force_10mb_workaround");
    if (hw->phy.ops.write_reg == nullptr) {
        return GEMLO_STATUS_SUCCESS;
    }
    const auto write = [hw](uint32_t reg, uint16_t value) { return hw->phy.ops.write_reg(hw, reg, value); };
    int32_t status = write(GEMLO_M88_PAGE_SELECT, 0x0019);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = write(GEMLO_M88_PAGE_DATA, 0xFFFF);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = write(GEMLO_M88_PAGE_SELECT, 0x0000);
    }
    // Waits up to 20 rounds of 100 ms, about 2 seconds, until every status bit except link reads
    // 0. Running out of rounds is not an error and the sequence goes on.
    for (uint32_t i = 0; i < 20 && status == GEMLO_STATUS_SUCCESS; i++) {
        uint16_t value = 0;
        status = hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS_REG, &value);
        if (status == GEMLO_STATUS_SUCCESS) {
            // The link bit latches low until it is read, so the first read clears old history and
            // the second gives the present state.
            status = hw->phy.ops.read_reg(hw, GEMLO_PHY_STATUS_REG, &value);
        }
        if (status != GEMLO_STATUS_SUCCESS || (value & ~GEMLO_PHY_STATUS_LINK) == 0) {
            break;
        }
        gemlo_delay_ms(100);
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_delay_ms(1000);
    const struct {
        uint32_t reg;
        uint16_t value;
        uint32_t wait_ms;
    } steps[] = {{GEMLO_M88_PAGE_SELECT, 0x0019, 50},
                 {GEMLO_M88_PAGE_DATA, 0xFFF0, 50},
                 {GEMLO_M88_PAGE_DATA, 0xFF00, 50},
                 {GEMLO_M88_PAGE_DATA, 0x0000, 0},
                 {GEMLO_M88_PAGE_SELECT, 0x0000, 0}};
    // The order and the pauses are part of the sequence. The page select goes back to 0 as the
    // last step, and a failed write stops the loop before that happens.
    for (const auto& step : steps) {
        status = write(step.reg, step.value);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if (step.wait_ms != 0) {
            gemlo_delay_ms(step.wait_ms);
        }
    }
    bool link = false;
    // Polls up to 20 times at 100000 microseconds, about 2 seconds. The link result is dropped, so
    // a missing link does not turn into an error.
    return gemlo_phy_has_link_generic(hw, 20, 100000, &link);
}

int32_t gemlo_phy_force_speed_duplex_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_force_speed_duplex_gqd");
    const int32_t status = gemlo_phy_force_speed_duplex_m88(hw);
    // The extra sequence runs only after forcing succeeded, with autonegotiation off and one of
    // the two 10 Mb/s modes requested.
    if (status == GEMLO_STATUS_SUCCESS && hw->mac.autoneg == 0 &&
        (hw->mac.forced_speed_duplex & GEMLO_FORCED_10) != 0) {
        return gemlo_gqd_force_10mb_workaround(hw);
    }
    return status;
}

int32_t gemlo_setup_copper_link_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqd");
    const char* const name = "gemlo_setup_copper_link_gqd";
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL) | GEMLO_CTRL_SLU;
    int32_t status = GEMLO_STATUS_SUCCESS;
    // gqd starts with speed and duplex forced in the MAC and needs a PHY reset, whereas gqe clears
    // the force bits so that its MAC can follow the PHY.
    if (hw->mac.type == GEMLO_MAC_GQD) {
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_FORCE_MASK);
        status = hw->phy.ops.hw_reset(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        hw->phy.reset_disable = 0;
    } else {
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~GEMLO_CTRL_FORCE_MASK);
    }
    status = gemlo_copper_link_setup_m88(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (hw->mac.autoneg != 0) {
        status = gemlo_copper_link_autoneg(hw);
    } else {
        gemlo_debug("%s: Forcing Speed and Duplex\n", name);
        status = gemlo_phy_force_speed_duplex_gqd(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error Forcing Speed and Duplex\n", name);
        }
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    bool link = false;
    // A short look of 10 tries, 10 microseconds apart, so setup does not hold up the caller for
    // long.
    status = gemlo_phy_has_link_generic(hw, 10, 10, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (!link) {
        gemlo_debug("%s: Unable to establish link!!!\n", name);
        // No link yet is still a success, as nothing may be plugged in;
        // gemlo_check_for_copper_link_gqd completes the MAC setup once the link appears.
        return GEMLO_STATUS_SUCCESS;
    }
    gemlo_debug("%s: Valid link established!!!\n", name);
    if (hw->mac.type == GEMLO_MAC_GQE) {
        hw->mac.ops.config_collision_dist(hw);
    } else {
        // On gqd the MAC has to be given the negotiated speed and duplex by software. It happens
        // before flow control is settled, and a failure skips that step.
        status = gemlo_config_mac_to_phy_gqd(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
    }
    return gemlo_config_fc_after_link_up_generic(hw);
}

int32_t gemlo_check_for_copper_link_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_for_copper_link_gqd");
    const char* const name = "gemlo_check_for_copper_link_gqd";
    // Zero means the current link has already been handled, so the PHY is not polled again.
    if (hw->mac.get_link_status == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    bool link = false;
    int32_t status = gemlo_phy_has_link_generic(hw, 1, 0, &link);
    // With no link the pending flag stays set, so the next call looks again.
    if (status != GEMLO_STATUS_SUCCESS || !link) {
        return status;
    }
    hw->mac.get_link_status = 0;
    (void)gemlo_check_downshift_generic(hw);
    if (hw->mac.autoneg == 0) {
        // Only a forced 10 Mb/s link needs the PHY sequence again; either way the caller
        // learns that autonegotiation is off.
        if ((hw->mac.forced_speed_duplex & GEMLO_FORCED_10) != 0) {
            // The sequence makes the link drop and return, which would raise a link interrupt of
            // its own. Interrupts are masked meanwhile, ICR is drained, the other causes are
            // raised again through ICS without link change, and only then are interrupts enabled.
            gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
            (void)gemlo_gqd_force_10mb_workaround(hw);
            const uint32_t icr = gemlo_read_reg(hw, GEMLO_ICR);
            gemlo_write_reg(hw, GEMLO_ICS, icr & ~GEMLO_ICS_LSC);
            gemlo_write_reg(hw, GEMLO_IMS, GEMLO_IMS_LINK_EVENTS);
        }
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    if (hw->mac.type == GEMLO_MAC_GQE) {
        hw->mac.ops.config_collision_dist(hw);
    } else {
        status = gemlo_config_mac_to_phy_gqd(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error configuring MAC to PHY settings\n", name);
            return status;
        }
    }
    const int32_t fc = gemlo_config_fc_after_link_up_generic(hw);
    if (fc != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error configuring flow control\n", name);
    }
    // Everything below concerns TBI compatibility. Without it the flow control result is returned;
    // with it, a flow control error is only logged.
    if (!gemlo_tbi_compatibility_enabled_gqd(hw)) {
        return fc;
    }
    uint16_t speed = 0;
    uint16_t duplex = 0;
    status = hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error getting link speed and duplex\n", name);
        return status;
    }
    const uint32_t rctl = gemlo_read_reg(hw, GEMLO_RCTL);
    // The software flag and the RCTL bit always change together, and only on a transition, so
    // repeated checks at the same speed write nothing. At 1000 Mb/s bad packets are stored; at
    // lower speeds this is turned off again.
    if (speed == GEMLO_SPEED_1000) {
        if (!gemlo_tbi_sbp_enabled_gqd(hw)) {
            gemlo_set_tbi_sbp_gqd(hw, true);
            gemlo_write_reg(hw, GEMLO_RCTL, rctl | GEMLO_RCTL_SBP);
        }
    } else if (gemlo_tbi_sbp_enabled_gqd(hw)) {
        gemlo_set_tbi_sbp_gqd(hw, false);
        gemlo_write_reg(hw, GEMLO_RCTL, rctl & ~GEMLO_RCTL_SBP);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_setup_fiber_link_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_fiber_link_gqd");
    const char* const name = "gemlo_setup_fiber_link_gqd";
    uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    hw->mac.ops.config_collision_dist(hw);
    const int32_t status = gemlo_commit_fc_settings_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_debug("%s: Auto-negotiation enabled\n", name);
    ctrl &= ~GEMLO_CTRL_ILOS;
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl);
    // The flush and the 1 ms wait let the CTRL change take effect before the signal bit is read
    // back.
    gemlo_write_flush(hw);
    gemlo_delay_ms(1);
    // Without a signal, polling for link would be pointless, so setup ends as a success and the
    // link check takes over later.
    if ((gemlo_read_reg(hw, GEMLO_CTRL) & GEMLO_CTRL_NO_SIGNAL) != 0) {
        gemlo_debug("%s: No signal detected\n", name);
        return GEMLO_STATUS_SUCCESS;
    }
    return gemlo_poll_fiber_serdes_link_generic(hw);
}

int32_t gemlo_check_for_fiber_link_gqd(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_for_fiber_link_gqd");
    const char* const name = "gemlo_check_for_fiber_link_gqd";
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    const uint32_t rxcw = gemlo_read_reg(hw, GEMLO_RXCW);
    // Signal present, link down and no configuration codes arriving together mean that the partner
    // does not autonegotiate.
    if ((ctrl & GEMLO_CTRL_NO_SIGNAL) == 0 && (status & GEMLO_STATUS_LINK) == 0 && (rxcw & GEMLO_RXCW_CONFIG) == 0) {
        // The first such sighting only sets the flag, which gives negotiation until the next call
        // to finish; the link is forced on the second.
        if (hw->mac.autoneg_failed == 0) {
            hw->mac.autoneg_failed = 1;
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_debug("%s: NOT RXing /C/, disable AutoNeg and force link.\n", name);
        // Autonegotiation is switched off before the link is forced, so the two do not compete.
        // Flow control is settled last, once the link is up.
        gemlo_write_reg(hw, GEMLO_TXCW, hw->mac.tx_config_word & GEMLO_TXCW_NO_AUTONEG);
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_FORCE_LINK);
        const int32_t fc = gemlo_config_fc_after_link_up_generic(hw);
        if (fc != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error configuring flow control\n", name);
        }
        return fc;
    }
    // The link was forced, yet the partner now sends configuration codes, so it can negotiate
    // after all: the full transmit word is restored and forcing ends.
    if ((ctrl & GEMLO_CTRL_SLU) != 0 && (rxcw & GEMLO_RXCW_CONFIG) != 0) {
        gemlo_debug("%s: RXing /C/, enable AutoNeg and stop forcing link.\n", name);
        gemlo_write_reg(hw, GEMLO_TXCW, hw->mac.tx_config_word);
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~GEMLO_CTRL_SLU);
        hw->mac.serdes_link_up = 1;
    }
    return GEMLO_STATUS_SUCCESS;
}
