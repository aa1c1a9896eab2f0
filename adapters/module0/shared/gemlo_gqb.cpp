// The gqb and gqh generations: parameters, reset, the PHY init script, initialisation,
// LEDs, counters, the DSP and FFE adjustments, cable length, the state accessors and gqh's
// transmit-FIFO workaround.
#include "gemlo_gqb.h"

#include "gemlo_gqa.h"
#include "gemlo_link.h"
#include "gemlo_mac.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_registers.h"

namespace {

constexpr gemlo_mac_type GEMLO_MAC_GQB_SCRIPT = 9;  // the first-stepping parts, with the init script
constexpr gemlo_mac_type GEMLO_MAC_GQB = 10;
constexpr gemlo_mac_type GEMLO_MAC_GQH_SCRIPT = 11;
constexpr uint16_t GEMLO_GQB_RAR_ENTRIES = 15;
constexpr uint16_t GEMLO_GQB_AUTONEG_MASK = 0x2F;
constexpr uint32_t GEMLO_GQB_RESET_DELAY_US = 10000;
constexpr uint32_t GEMLO_MANC_ARP_EN = 0x00002000;
// The complement of bits 8 to 11, so a read-modify-write with it clears just that one field of
// LEDCTL.
constexpr uint32_t GEMLO_LEDCTL_MODE_KEEP = ~0x00000F00u;
constexpr uint32_t GEMLO_LEDCTL_GQB_SET = 0x07000300;
constexpr uint32_t GEMLO_TXDCTL_SET = 0x01010000;
constexpr uint32_t GEMLO_EECD_TYPE_SPI = 0x00002000;
constexpr uint16_t GEMLO_NVM_SIZE_WORD = 0x0012;
constexpr uint16_t GEMLO_NVM_SIZE_MASK = 0x1C00;
constexpr uint16_t GEMLO_NVM_SIZE_SHIFT = 10;
constexpr uint16_t GEMLO_NVM_SIZE_BASE = 7;
constexpr uint32_t GEMLO_PHY_LED_CTRL = 20;
constexpr uint16_t GEMLO_PHY_LED_CTRL_BLINK = 0x0020;
constexpr uint16_t GEMLO_PHY_LED_CTRL_LPLU_D3 = 0x0010;  // the D3 low-power link-up of types 10 and 12
constexpr uint32_t GEMLO_PHY_IDLE_ERRORS = 10;
constexpr uint16_t GEMLO_PHY_IDLE_ERROR_MASK = 0x00FF;
// Clears the top two bits and keeps the low 14. Link-up writes the result as it is, while
// link-down also sets bit 15 through GEMLO_DSP_RESTORE.
constexpr uint16_t GEMLO_DSP_KEEP = 0x3FFF;
constexpr uint16_t GEMLO_DSP_RESTORE = 0x8000;
constexpr uint16_t GEMLO_FFE_IDLE_ERROR_VALUE = 0x0069;
constexpr uint16_t GEMLO_FFE_DEFAULT_VALUE = 0x002A;
constexpr uint16_t GEMLO_PHY_TEST_ENTER = 0x0003;
constexpr uint16_t GEMLO_PHY_CONTROL_HOLD = 0x0140;
constexpr uint16_t GEMLO_PHY_CONTROL_RESTART = 0x3300;
// One limit on the shortest estimated length splits the two link-up adjustments: 50 m and above
// may take the DSP one, below 50 m the FFE one, so a single link-up never applies both.
constexpr uint16_t GEMLO_CABLE_LENGTH_DSP_MIN = 50;
constexpr uint32_t GEMLO_IDLE_ERROR_POLLS = 20;
// The poll count that replaces the 20 once an error is seen. It is counted from the first poll,
// not from the poll that saw the error.
constexpr uint32_t GEMLO_IDLE_ERROR_POLLS_SEEN = 100;
constexpr uint32_t GEMLO_IDLE_ERROR_LIMIT = 5;
constexpr uint16_t GEMLO_SPEED_1000 = 1000;
constexpr uint16_t GEMLO_GAIN_SHIFT = 7;
constexpr uint16_t GEMLO_GAIN_MAX = 126;
// Gain sums above this are averaged over all four registers; for lower sums the smallest gain is
// dropped first.
constexpr uint32_t GEMLO_GAIN_SUM_AVERAGE_ABOVE = 199;
constexpr uint16_t GEMLO_CABLE_LENGTH_MARGIN = 10;
// 16 bytes added per packet plus 15 for rounding up: adding 31 and clearing the low four bits
// gives length + 16, rounded up to a multiple of 16.
constexpr uint32_t GEMLO_FIFO_HEADER = 31;
constexpr uint32_t GEMLO_FIFO_PACKET_MASK = 0xFFF0;
constexpr uint32_t GEMLO_FIFO_PACKET_SMALL = 1008;
constexpr uint32_t GEMLO_FIFO_WRAP_ROOM = 992;

// The init script's register values for the first-stepping parts, in order.
struct GemloPhyWrite {
    uint32_t reg;
    uint16_t value;
};
constexpr GemloPhyWrite kGemloGqbScript[] = {
    {0x1F95, 0x0001}, {0x1F71, 0xBD21}, {0x1F79, 0x0018}, {0x1F30, 0x1600}, {0x1F31, 0x0014},
    {0x1F32, 0x161C}, {0x1F94, 0x0003}, {0x1F96, 0x003F}, {0x2010, 0x0008},
};
constexpr GemloPhyWrite kGemloGqbLaterScript[] = {{0x1F73, 0x0099}};

// Cable length by gain index: runs of equal lengths, each to its last index.
struct GemloLengthRun {
    // The last index is inclusive, and the run starts one past the previous entry's last index.
    uint8_t last_index;
    uint8_t metres;
};
// Keep the entries in ascending order of last_index, because the lookup takes the first run that
// reaches the index.
constexpr GemloLengthRun kGemloGqbLengthRuns[] = {
    {16, 5},  {23, 10}, {28, 20}, {35, 25}, {39, 30},  {48, 40},   {55, 50},
    {64, 60}, {70, 70}, {76, 80}, {85, 90}, {99, 100}, {117, 110}, {127, 120},
};

// Splits the family in two: types 9 and 11 get the long PHY script, the LED mode after resets and
// the TTL workaround, and start with the DSP adjustment off.
bool _gemlo_gqb_first_stepping(const gemlo_hw* hw) {
    return hw->mac.type == GEMLO_MAC_GQB_SCRIPT || hw->mac.type == GEMLO_MAC_GQH_SCRIPT;
}

void _gemlo_gqb_set_led_mode(gemlo_hw* hw) {
    const uint32_t ledctl = gemlo_read_reg(hw, GEMLO_LEDCTL);
    // Only bits 8 to 11 are cleared before the new value is ORed in, so bits already set elsewhere
    // survive. For example, 0x00000E02 becomes 0x07000302.
    gemlo_write_reg(hw, GEMLO_LEDCTL, (ledctl & GEMLO_LEDCTL_MODE_KEEP) | GEMLO_LEDCTL_GQB_SET);
}

// This and the write helper go through the PHY ops table, so gemlo_init_phy_params_gqb must have
// filled it before any function here touches the PHY.
int32_t _gemlo_gqb_read(gemlo_hw* hw, uint32_t reg, uint16_t* value) { return hw->phy.ops.read_reg(hw, reg, value); }
int32_t _gemlo_gqb_write(gemlo_hw* hw, uint32_t reg, uint16_t value) { return hw->phy.ops.write_reg(hw, reg, value); }

// Runs `body` inside the PHY's test mode: the test register set, the PHY held, then released
// and the test register restored. Every failure ends it at once.
template <typename Body>
int32_t _gemlo_gqb_in_test_mode(gemlo_hw* hw, Body body) {
    uint16_t saved = 0;
    // The old value has to be read before the next write replaces it, since the last step puts it
    // back.
    int32_t status = _gemlo_gqb_read(hw, GEMLO_GQB_PHY_TEST, &saved);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = _gemlo_gqb_write(hw, GEMLO_GQB_PHY_TEST, GEMLO_PHY_TEST_ENTER);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        gemlo_delay_ms(20);
        status = _gemlo_gqb_write(hw, GEMLO_PHY_CONTROL, GEMLO_PHY_CONTROL_HOLD);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = body();
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = _gemlo_gqb_write(hw, GEMLO_PHY_CONTROL, GEMLO_PHY_CONTROL_RESTART);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        gemlo_delay_ms(20);
        status = _gemlo_gqb_write(hw, GEMLO_GQB_PHY_TEST, saved);
    }
    return status;
}

// The single %s takes the calling function's name. The four DSP and FFE state accessors share the
// text.
const char* const kNotYqp = "%s: Supported only on YQP (Rev 1) PHY.\n";

}  // namespace

// Installs only the three init_params hooks. The remaining ops stay unset by this function until
// those hooks are run, and each hook fills its own table.
void gemlo_init_function_pointers_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_function_pointers_gqb");
    hw->mac.ops.init_params = gemlo_init_mac_params_gqb;
    hw->nvm.ops.init_params = gemlo_init_nvm_params_gqb;
    hw->phy.ops.init_params = gemlo_init_phy_params_gqb;
}

// Fills the MAC ops table and limits. It does not set config_collision_dist, which
// gemlo_check_for_link_gqb calls, so that hook must be in place before the first link check.
int32_t gemlo_init_mac_params_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_params_gqb");
    hw->phy.media_type = GEMLO_MEDIA_COPPER;
    hw->mac.mc_table_size = GEMLO_MTA_REGISTERS;
    hw->mac.rar_count = GEMLO_GQB_RAR_ENTRIES;
    hw->mac.mng_firmware_present = 1;
    gemlo_mac_ops& ops = hw->mac.ops;
    ops.check_for_link = gemlo_check_for_link_gqb;
    ops.get_link_up_info = gemlo_get_link_up_info_gqb;
    ops.setup_link = gemlo_setup_link_generic;
    ops.setup_physical_link = gemlo_setup_copper_link_gqb;
    ops.id_led_init = gemlo_id_led_init_generic;
    ops.cleanup_led = gemlo_cleanup_led_gqb;
    ops.clear_hw_cntrs = gemlo_clear_hw_cntrs_gqb;
    ops.clear_vfta = gemlo_clear_vfta_generic;
    ops.get_bus_info = gemlo_get_bus_info_pci_generic;
    ops.set_lan_id = gemlo_set_lan_id_zero;
    ops.led_on = gemlo_led_on_generic;
    ops.led_off = gemlo_led_off_generic;
    ops.update_mc_addr_list = gemlo_update_mc_addr_list_generic;
    ops.reset_hw = gemlo_reset_hw_gqb;
    ops.init_hw = gemlo_init_hw_gqb;
    ops.setup_led = gemlo_setup_led_gqb;
    ops.write_vfta = gemlo_write_vfta_generic;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_set_d3_lplu_state_gqb(gemlo_hw* hw, bool active) {
    gemlo_trace_entry("gemlo_set_d3_lplu_state_gqb");
    if (_gemlo_gqb_first_stepping(hw)) {
        return gemlo_set_d3_lplu_state_generic(hw, active);
    }
    return gemlo_set_d3_lplu_state_at(hw, active, GEMLO_PHY_LED_CTRL, GEMLO_PHY_LED_CTRL_LPLU_D3);
}

// Sets the PHY parameters and ops, then checks the PHY's ID. The type is set before the check, so
// it reads as GEMLO_PHY_YQP_FIRST even when this returns an error; the script and state setters
// depend on that type.
int32_t gemlo_init_phy_params_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_phy_params_gqb");
    hw->phy.addr = 1;
    hw->phy.autoneg_mask = GEMLO_GQB_AUTONEG_MASK;
    hw->phy.reset_delay_us = GEMLO_GQB_RESET_DELAY_US;
    hw->phy.type = GEMLO_PHY_YQP_FIRST;
    gemlo_phy_ops& ops = hw->phy.ops;
    ops.check_polarity = gemlo_check_polarity_yqp;
    ops.force_speed_duplex = gemlo_phy_force_speed_duplex_yqp;
    ops.get_cfg_done = gemlo_get_cfg_done_generic;
    ops.get_cable_length = gemlo_get_cable_length_yqp_gqb;
    ops.get_info = gemlo_get_phy_info_yqp;
    ops.read_reg = gemlo_yqp_read_phy_reg;
    ops.hw_reset = gemlo_phy_hw_reset_gqb;
    ops.set_d3_lplu_state = gemlo_set_d3_lplu_state_gqb;
    ops.write_reg = gemlo_yqp_write_phy_reg;
    ops.power_up = gemlo_copper_phy_power_up;
    ops.power_down = gemlo_gqb_phy_power_down;
    const int32_t status = gemlo_get_phy_id(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    return hw->phy.id == GEMLO_GQB_PHY_ID ? GEMLO_STATUS_SUCCESS : GEMLO_STATUS_PHY_ERROR;
}

// Chooses between SPI and Microwire, by the override when it is 1 to 4 and otherwise by a bit in
// EECD, then sets the access parameters to match. Only the SPI path reads the EEPROM, to learn its
// size, so only that path can fail.
int32_t gemlo_init_nvm_params_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_nvm_params_gqb");
    const uint32_t eecd = gemlo_read_reg(hw, GEMLO_EECD);
    // One EECD bit gives the size class for both kinds of part: 16 or 8 address bits for SPI, 8 or
    // 6 for Microwire.
    const bool large = (eecd & GEMLO_EECD_ADDR_BITS) != 0;
    bool spi = false;
    switch (hw->nvm.override) {
    case 1:
        spi = true;
        hw->nvm.address_bits = 8;
        hw->nvm.page_size = 8;
        break;
    case 2:
        spi = true;
        hw->nvm.address_bits = 16;
        hw->nvm.page_size = 32;
        break;
    // These two force Microwire by leaving spi false. The address width and word count still come
    // from the EECD bit, unlike overrides 1 and 2, which fix the address width and page size
    // themselves.
    case 3:
    case 4: break;
    default:
        spi = (eecd & GEMLO_EECD_TYPE_SPI) != 0;
        if (spi) {
            hw->nvm.address_bits = large ? 16 : 8;
            hw->nvm.page_size = large ? 32 : 8;
        }
        break;
    }
    gemlo_nvm_ops& ops = hw->nvm.ops;
    ops.acquire = gemlo_acquire_nvm_generic;
    ops.release = gemlo_release_nvm_generic;
    ops.update = gemlo_update_nvm_checksum_generic;
    ops.validate = gemlo_validate_nvm_checksum_generic;
    ops.valid_led_default = gemlo_valid_led_default_generic;
    if (!spi) {
        hw->nvm.type = GEMLO_NVM_EEPROM_MICROWIRE;
        hw->nvm.opcode_bits = 3;
        hw->nvm.clock_delay_us = 50;
        hw->nvm.address_bits = large ? 8 : 6;
        hw->nvm.word_size = large ? 256 : 64;
        ops.read = gemlo_read_nvm_microwire;
        ops.write = gemlo_write_nvm_microwire;
        return GEMLO_STATUS_SUCCESS;
    }
    hw->nvm.type = GEMLO_NVM_EEPROM_SPI;
    hw->nvm.opcode_bits = 8;
    hw->nvm.clock_delay_us = 1;
    // A starting value that stands when the size word cannot be read or its size field is zero.
    hw->nvm.word_size = 64;
    ops.read = gemlo_read_nvm_spi;
    ops.write = gemlo_write_nvm_spi;
    uint16_t size = 0;
    // Comes after the type, opcode, address and delay settings and the acquire and release hooks,
    // so that the read finds the SPI parameters complete.
    const int32_t status = gemlo_read_nvm_spi(hw, GEMLO_NVM_SIZE_WORD, 1, &size);
    const uint16_t field = (uint16_t)((size & GEMLO_NVM_SIZE_MASK) >> GEMLO_NVM_SIZE_SHIFT);
    if (status == GEMLO_STATUS_SUCCESS && field != 0) {
        // The size is a power of two. A size word of 0x0400 gives field 1 and 1 << 8 = 256 words;
        // the largest field, 7, gives 1 << 14 = 16384, which still fits 16 bits.
        hw->nvm.word_size = (uint16_t)(1u << (field + GEMLO_NVM_SIZE_BASE));
    }
    return status;
}

// On MAC types 9 and 10 the global reset goes only through the I/O-port window, which this
// platform does not reach: the write is still sent and the remaining steps run, but the
// reset is reported as not done.
int32_t gemlo_reset_hw_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_hw_gqb");
    gemlo_mask_legacy_interrupts(hw, "gemlo_reset_hw_gqb");
    // This is the software's own count of the position in the transmit FIFO, so it has to start
    // again from zero together with the hardware.
    hw->dev_spec.gqb.tx_fifo_head = 0;
    gemlo_delay_ms(10);
    // Read once and used for both resets, so the global reset write is built from the value before
    // GEMLO_CTRL_PHY_RST was added.
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    if (_gemlo_gqb_first_stepping(hw)) {
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_PHY_RST);
        gemlo_write_flush(hw);
        gemlo_delay_ms(5);
    }
    gemlo_debug("%s: Issuing a global reset to gqb/gqh MAC\n", "gemlo_reset_hw_gqb");
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (hw->mac.type == GEMLO_MAC_GQB_SCRIPT || hw->mac.type == GEMLO_MAC_GQB) {
        (void)gemlo_write_reg_io(hw->adapter, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
        gemlo_debug("%s: The global reset needs the I/O-port window, which this platform does not reach\n",
                    "gemlo_reset_hw_gqb");
        status = GEMLO_STATUS_IO_RESET_UNREACHED;
    } else {
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    }
    gemlo_delay_ms(20);
    gemlo_write_reg(hw, GEMLO_MANC, gemlo_read_reg(hw, GEMLO_MANC) & ~GEMLO_MANC_ARP_EN);
    // These types had their PHY reset above, so the script and the LED mode are applied again. The
    // script's status is dropped and does not affect the result of the reset.
    if (_gemlo_gqb_first_stepping(hw)) {
        (void)gemlo_phy_init_script_gqb(hw);
        _gemlo_gqb_set_led_mode(hw);
    }
    gemlo_debug("%s: Masking off all interrupts\n", "gemlo_reset_hw_gqb");
    // Interrupts were masked at the start, but the reset came in between, so the mask is written
    // again before returning.
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    (void)gemlo_read_reg(hw, GEMLO_ICR);
    return status;
}

// Writes the register script for this stepping with the PHY held, then on type 11 derives one more
// setting from values read out of the PHY. It does nothing unless gemlo_init_script_state_gqb has
// enabled it. The returned status is only that of the first read, which saves the test register.
int32_t gemlo_phy_init_script_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_init_script_gqb");
    if (hw->dev_spec.gqb.init_script_enabled == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    // The writes' statuses are not checked: the script is best effort.
    gemlo_delay_ms(20);
    uint16_t saved = 0;
    const int32_t status = _gemlo_gqb_read(hw, GEMLO_GQB_PHY_TEST, &saved);
    (void)_gemlo_gqb_write(hw, GEMLO_GQB_PHY_TEST, GEMLO_PHY_TEST_ENTER);
    gemlo_delay_ms(20);
    (void)_gemlo_gqb_write(hw, GEMLO_PHY_CONTROL, GEMLO_PHY_CONTROL_HOLD);
    gemlo_delay_ms(5);
    if (_gemlo_gqb_first_stepping(hw)) {
        for (const GemloPhyWrite& w : kGemloGqbScript) {
            (void)_gemlo_gqb_write(hw, w.reg, w.value);
        }
    } else {
        for (const GemloPhyWrite& w : kGemloGqbLaterScript) {
            (void)_gemlo_gqb_write(hw, w.reg, w.value);
        }
    }
    (void)_gemlo_gqb_write(hw, GEMLO_PHY_CONTROL, GEMLO_PHY_CONTROL_RESTART);
    gemlo_delay_ms(20);
    (void)_gemlo_gqb_write(hw, GEMLO_GQB_PHY_TEST, saved);
    // Runs after the PHY is released and the test register written back, unlike the script's own
    // writes. It is skipped when bit 8 of 0x20D1 is set or either read fails.
    if (hw->mac.type == GEMLO_MAC_GQH_SCRIPT) {
        uint16_t fused = 0;
        if (_gemlo_gqb_read(hw, 0x20D1, &fused) == GEMLO_STATUS_SUCCESS && (fused & 0x0100) == 0) {
            uint16_t v = 0;
            if (_gemlo_gqb_read(hw, 0x20D0, &v) == GEMLO_STATUS_SUCCESS) {
                uint16_t coarse = (uint16_t)(v & 0x0070);
                uint16_t fine = (uint16_t)(v & 0x0F80);
                // Coarse is bits 4 to 6 and fine is bits 7 to 11. Above 0x40, coarse drops one
                // step and fine one step: 0x1350 splits into 0x50 and 0x300, becomes 0x40 and
                // 0x280, and is written as 0x12C0. At exactly 0x40 only fine drops, by 0x500:
                // 0x1640 is written as 0x1140. Below 0x40 both are kept. The mask on fine in the
                // write stops a borrow from reaching the top four bits.
                if (coarse > 0x40) {
                    coarse = (uint16_t)(coarse - 0x10);
                    fine = (uint16_t)(fine - 0x80);
                } else if (coarse == 0x40) {
                    fine = (uint16_t)(fine - 0x500);
                }
                (void)_gemlo_gqb_write(hw, 0x20DC, (uint16_t)((v & 0xF000) | coarse | (fine & 0x0F80)));
                (void)_gemlo_gqb_write(hw, 0x20DE, 0x0002);
            }
        }
    }
    return status;
}

// Brings the MAC up after a reset: saves the LED register, works out the FIFO layout, clears the
// filter tables, sets up the link and clears the counters. An LED identification failure is only
// logged, while a failed PHY read ends it before the tables are touched.
int32_t gemlo_init_hw_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_hw_gqb");
    if (hw->mac.ops.id_led_init(hw) != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error initializing identification LED\n", "gemlo_init_hw_gqb");
    }
    // Gives gemlo_cleanup_led_gqb a valid value to write back even if gemlo_setup_led_gqb has not
    // run.
    int32_t status = _gemlo_gqb_read(hw, GEMLO_PHY_LED_CTRL, &hw->dev_spec.gqb.saved_led_reg);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t pba = gemlo_read_reg(hw, GEMLO_PBA);
    // The low half of PBA gives the FIFO's start in register units and the high half its size in
    // KiB. With PBA 0x000A0030, start is 0x30 << 7 = 0x1800 and size is 10 * 1024 = 10240 bytes.
    // The FIFO workaround relies on both.
    hw->dev_spec.gqb.tx_fifo_start = (pba & 0xFFFF) << 7;
    hw->dev_spec.gqb.tx_fifo_size = (pba >> 16) * 1024;
    gemlo_debug("%s: Initializing the IEEE VLAN\n", "gemlo_init_hw_gqb");
    hw->mac.ops.clear_vfta(hw);
    gemlo_init_rx_addrs_generic(hw, hw->mac.rar_count);
    gemlo_zero_legacy_mta(hw, "gemlo_init_hw_gqb");
    // A failure here does not end the function: the transmit descriptor control and the counters
    // are still handled, and the status is returned at the end.
    status = hw->mac.ops.setup_link(hw);
    const uint32_t txdctl = gemlo_read_reg(hw, GEMLO_TXDCTL0);
    gemlo_write_reg(hw, GEMLO_TXDCTL0, (txdctl & GEMLO_TXDCTL_KEEP) | GEMLO_TXDCTL_SET);
    // Done after link setup, so that whatever was counted while the link was being set up is
    // dropped.
    gemlo_clear_hw_cntrs_gqb(hw);
    return status;
}

void gemlo_clear_hw_cntrs_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_gqb");
    gemlo_clear_legacy_counters(hw, true);
}

// Saves the PHY LED register, clears its 0x0020 bit and switches LEDCTL to mode 1. Pair each call
// with gemlo_cleanup_led_gqb: a second setup in a row would save the value with the bit already
// cleared, and the cleanup would write that back.
int32_t gemlo_setup_led_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_led_gqb");
    int32_t status = _gemlo_gqb_read(hw, GEMLO_PHY_LED_CTRL, &hw->dev_spec.gqb.saved_led_reg);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = _gemlo_gqb_write(hw, GEMLO_PHY_LED_CTRL,
                                  (uint16_t)(hw->dev_spec.gqb.saved_led_reg & ~GEMLO_PHY_LED_CTRL_BLINK));
    }
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_write_reg(hw, GEMLO_LEDCTL, hw->mac.ledctl_mode1);
    return GEMLO_STATUS_SUCCESS;
}

// Undoes gemlo_setup_led_gqb from the saved PHY value. LEDCTL goes back to its default only if the
// PHY write succeeded.
int32_t gemlo_cleanup_led_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_cleanup_led_gqb");
    const int32_t status = _gemlo_gqb_write(hw, GEMLO_PHY_LED_CTRL, hw->dev_spec.gqb.saved_led_reg);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    gemlo_write_reg(hw, GEMLO_LEDCTL, hw->mac.ledctl_default);
    return GEMLO_STATUS_SUCCESS;
}

// Applies the DSP or FFE adjustment when a 1000 Mb/s link comes up, and takes it back when the
// link is down. The two states remember what was applied: DSP goes from ENABLED to ACTIVATED and
// back, FFE from ENABLED to ACTIVE and back. Repeated link-down calls therefore write nothing once
// the defaults are restored.
int32_t gemlo_config_dsp_after_link_change_gqb(gemlo_hw* hw, bool link_up) {
    gemlo_trace_entry("gemlo_config_dsp_after_link_change_gqb");
    auto& gqb = hw->dev_spec.gqb;
    int32_t status = GEMLO_STATUS_SUCCESS;
    if (link_up) {
        uint16_t speed = 0;
        uint16_t duplex = 0;
        status = hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: Error getting link speed and duplex\n", "gemlo_config_dsp_after_link_change_gqb");
            return status;
        }
        if (speed != GEMLO_SPEED_1000) {
            return GEMLO_STATUS_SUCCESS;
        }
        // Must come before both checks below, which use the cable_length_min that this call
        // stores.
        status = hw->phy.ops.get_cable_length(hw);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        // A table length of 60 m gives a minimum of 50 and passes, while 50 m gives 40 and does
        // not. The state changes only after all four registers are written.
        if (gqb.dsp_config_state == GEMLO_GQB_DSP_ENABLED && hw->phy.cable_length_min >= GEMLO_CABLE_LENGTH_DSP_MIN) {
            for (uint32_t reg : GEMLO_GQB_DSP_REGISTERS) {
                uint16_t v = 0;
                status = _gemlo_gqb_read(hw, reg, &v);
                if (status == GEMLO_STATUS_SUCCESS) {
                    status = _gemlo_gqb_write(hw, reg, (uint16_t)(v & GEMLO_DSP_KEEP));
                }
                if (status != GEMLO_STATUS_SUCCESS) {
                    return status;
                }
            }
            gqb.dsp_config_state = GEMLO_GQB_DSP_ACTIVATED;
        }
        if (gqb.ffe_config_state == GEMLO_GQB_FFE_ENABLED && hw->phy.cable_length_min < GEMLO_CABLE_LENGTH_DSP_MIN) {
            uint16_t v = 0;
            status = _gemlo_gqb_read(hw, GEMLO_PHY_IDLE_ERRORS, &v);  // clears the count
            if (status != GEMLO_STATUS_SUCCESS) {
                return status;
            }
            // Each read clears the count, so the sum adds up new errors only. Polling lasts about
            // 20 ms on a quiet link. With 2 errors at poll 3 the limit becomes 100, and 4 more at
            // poll 60 make 6, which is over 5 and switches the FFE value. If the sum stays at 5 or
            // less, the state stays ENABLED.
            uint32_t idle_errors = 0;
            uint32_t limit = GEMLO_IDLE_ERROR_POLLS;
            for (uint32_t i = 0; i < limit; i++) {
                gemlo_delay_ms(1);
                status = _gemlo_gqb_read(hw, GEMLO_PHY_IDLE_ERRORS, &v);
                if (status != GEMLO_STATUS_SUCCESS) {
                    return status;
                }
                idle_errors += v & GEMLO_PHY_IDLE_ERROR_MASK;
                if ((v & GEMLO_PHY_IDLE_ERROR_MASK) != 0) {
                    limit = GEMLO_IDLE_ERROR_POLLS_SEEN;
                }
                if (idle_errors > GEMLO_IDLE_ERROR_LIMIT) {
                    gqb.ffe_config_state = GEMLO_GQB_FFE_ACTIVE;
                    return _gemlo_gqb_write(hw, GEMLO_GQB_FFE, GEMLO_FFE_IDLE_ERROR_VALUE);
                }
            }
        }
        return GEMLO_STATUS_SUCCESS;
    }
    // Restores only what a link-up applied. The state goes back to ENABLED after success alone, so
    // a failed restore is tried again on the next link-down call.
    if (gqb.dsp_config_state == GEMLO_GQB_DSP_ACTIVATED) {
        status = _gemlo_gqb_in_test_mode(hw, [hw] {
            for (uint32_t reg : GEMLO_GQB_DSP_REGISTERS) {
                uint16_t v = 0;
                int32_t s = _gemlo_gqb_read(hw, reg, &v);
                if (s == GEMLO_STATUS_SUCCESS) {
                    // Sets the top two bits to binary 10 and leaves the rest, so 0x1234 becomes
                    // 0x9234.
                    s = _gemlo_gqb_write(hw, reg, (uint16_t)((v & GEMLO_DSP_KEEP) | GEMLO_DSP_RESTORE));
                }
                if (s != GEMLO_STATUS_SUCCESS) {
                    return s;
                }
            }
            return GEMLO_STATUS_SUCCESS;
        });
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        gqb.dsp_config_state = GEMLO_GQB_DSP_ENABLED;
    }
    if (gqb.ffe_config_state == GEMLO_GQB_FFE_ACTIVE) {
        status =
            _gemlo_gqb_in_test_mode(hw, [hw] { return _gemlo_gqb_write(hw, GEMLO_GQB_FFE, GEMLO_FFE_DEFAULT_VALUE); });
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        gqb.ffe_config_state = GEMLO_GQB_FFE_ENABLED;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Returns the length of the first run that reaches the index. Index 24 is past the run ending at
// 23 and falls in the one ending at 28, so it gives 20 m. An index above 127 gets the last run's
// 120 m.
uint16_t gemlo_gqb_cable_length_of_index(uint32_t index) {
    for (const GemloLengthRun& run : kGemloGqbLengthRuns) {
        if (index <= run.last_index) {
            return run.metres;
        }
    }
    return kGemloGqbLengthRuns[sizeof(kGemloGqbLengthRuns) / sizeof(kGemloGqbLengthRuns[0]) - 1].metres;
}

// Estimates the cable length from four gain readings and stores a range of 10 m either side. Gains
// 60, 60, 50 and 40 sum to 210, so the index is 210 / 4 = 52, the length 50 m and the range 40 to
// 60. On failure the stored lengths keep their earlier values.
int32_t gemlo_get_cable_length_yqp_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_cable_length_yqp_gqb");
    uint32_t sum = 0;
    // Above the largest accepted gain of 126, so the first reading always replaces it.
    uint32_t smallest = 128;
    for (uint32_t reg : GEMLO_GQB_GAIN_REGISTERS) {
        uint16_t v = 0;
        const int32_t status = _gemlo_gqb_read(hw, reg, &v);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        const uint32_t gain = v >> GEMLO_GAIN_SHIFT;
        // Only 1 to 126 count as a reading; one value outside that range rejects the whole
        // measurement.
        if (gain == 0 || gain > GEMLO_GAIN_MAX) {
            return GEMLO_STATUS_PHY_ERROR;
        }
        sum += gain;
        if (gain < smallest) {
            smallest = gain;
        }
    }
    // Gains 20, 20, 20 and 10 sum to 70, so the 10 is left out and the index is 60 / 3 = 20.
    const uint32_t index = sum > GEMLO_GAIN_SUM_AVERAGE_ABOVE ? sum / 4 : (sum - smallest) / 3;
    const uint16_t length = gemlo_gqb_cable_length_of_index(index);
    // The minimum stops at 0 instead of wrapping around. A 5 m result gives 0 to 15, and the
    // middle stored below is then 7, not 5.
    hw->phy.cable_length_min = length > GEMLO_CABLE_LENGTH_MARGIN ? (uint16_t)(length - GEMLO_CABLE_LENGTH_MARGIN) : 0;
    hw->phy.cable_length_max = (uint16_t)(length + GEMLO_CABLE_LENGTH_MARGIN);
    hw->phy.cable_length = (uint16_t)((hw->phy.cable_length_min + hw->phy.cable_length_max) / 2);
    return GEMLO_STATUS_SUCCESS;
}

// Turns the init script on or off for later resets. It depends on the PHY type, so call it after
// gemlo_init_phy_params_gqb; before that the request is dropped with only a debug message.
void gemlo_init_script_state_gqb(gemlo_hw* hw, bool state) {
    if (hw->phy.type != GEMLO_PHY_YQP_FIRST) {
        gemlo_debug("%s: Initialization script not necessary.\n", "gemlo_init_script_state_gqb");
        return;
    }
    hw->dev_spec.gqb.init_script_enabled = state ? 1 : 0;
}

// The state accessors act only on the first-revision `yqp` PHY; elsewhere they change nothing
// and say so with a failure, so a caller never takes an unset state for a read one.
int32_t gemlo_get_dsp_config_gqb(gemlo_hw* hw, uint32_t* state) {
    if (hw->phy.type != GEMLO_PHY_YQP_FIRST || state == nullptr) {
        gemlo_debug(kNotYqp, "gemlo_get_dsp_config_gqb");
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    *state = hw->dev_spec.gqb.dsp_config_state;
    return GEMLO_STATUS_SUCCESS;
}

// Stores the value without a range check. Link changes react only to ENABLED and ACTIVATED, so
// DISABLED turns the adjustment off. The setting lasts until gemlo_setup_copper_link_gqb, which
// overwrites it on every call.
int32_t gemlo_set_dsp_config_gqb(gemlo_hw* hw, uint32_t state) {
    if (hw->phy.type != GEMLO_PHY_YQP_FIRST) {
        gemlo_debug(kNotYqp, "gemlo_set_dsp_config_gqb");
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    hw->dev_spec.gqb.dsp_config_state = state;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_ffe_config_gqb(gemlo_hw* hw, uint32_t* state) {
    if (hw->phy.type != GEMLO_PHY_YQP_FIRST || state == nullptr) {
        gemlo_debug(kNotYqp, "gemlo_get_ffe_config_gqb");
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    *state = hw->dev_spec.gqb.ffe_config_state;
    return GEMLO_STATUS_SUCCESS;
}

// Stores the value as given. ENABLED is 0, so a zeroed state has the adjustment on. A link setup
// changes this state only from ACTIVE to ENABLED, and only with autonegotiation on.
int32_t gemlo_set_ffe_config_gqb(gemlo_hw* hw, uint32_t state) {
    if (hw->phy.type != GEMLO_PHY_YQP_FIRST) {
        gemlo_debug(kNotYqp, "gemlo_set_ffe_config_gqb");
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    hw->dev_spec.gqb.ffe_config_state = state;
    return GEMLO_STATUS_SUCCESS;
}

// Ignored without notice on types 10 and 12, where gemlo_ttl_workaround_enabled_gqb answers false
// whatever is stored.
void gemlo_set_ttl_workaround_state_gqb(gemlo_hw* hw, bool state) {
    if (_gemlo_gqb_first_stepping(hw)) {
        hw->dev_spec.gqb.ttl_workaround_enabled = state ? 1 : 0;
    }
}

bool gemlo_ttl_workaround_enabled_gqb(gemlo_hw* hw) {
    return _gemlo_gqb_first_stepping(hw) && hw->dev_spec.gqb.ttl_workaround_enabled != 0;
}

// Moves the tracked FIFO position past a packet, on type 11 only. A length of 1500 takes 1520
// bytes. The check in gemlo_fifo_workaround_gqh adds the packet to this position itself, so
// advance it after that check, not before.
int32_t gemlo_update_tx_fifo_head_gqh(gemlo_hw* hw, uint32_t length) {
    if (hw->mac.type != GEMLO_MAC_GQH_SCRIPT) {
        return GEMLO_STATUS_SUCCESS;
    }
    auto& gqb = hw->dev_spec.gqb;
    gqb.tx_fifo_head += (length + GEMLO_FIFO_HEADER) & ~0xFu;
    // One subtraction is enough as long as a packet is smaller than the FIFO. With a size of
    // 10240, 9600 + 1520 = 11120 wraps to 880.
    if (gqb.tx_fifo_head > gqb.tx_fifo_size) {
        gqb.tx_fifo_head -= gqb.tx_fifo_size;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Decides whether a packet may be queued at the tracked position, and if not, moves the FIFO back
// to its start. GEMLO_STATUS_FIFO_BUSY means that nothing was changed and the packet has to wait
// until the transmitter has drained. It needs the start and size that gemlo_init_hw_gqb stores.
int32_t gemlo_fifo_workaround_gqh(gemlo_hw* hw, uint32_t length) {
    if (hw->mac.type != GEMLO_MAC_GQH_SCRIPT) {
        return GEMLO_STATUS_SUCCESS;
    }
    auto& gqb = hw->dev_spec.gqb;
    const uint32_t packet = (length + GEMLO_FIFO_HEADER) & GEMLO_FIFO_PACKET_MASK;
    // Packets that take up to 1008 bytes pass at any position. With a size of 10240 the limit is
    // 11232, so a 1520-byte packet passes at 9696 (11216) and needs the reset at 9712 (11232).
    if (packet <= GEMLO_FIFO_PACKET_SMALL || packet + gqb.tx_fifo_head < gqb.tx_fifo_size + GEMLO_FIFO_WRAP_ROOM) {
        return GEMLO_STATUS_SUCCESS;
    }
    // The FIFO may be reset only while it is idle.
    if (gemlo_read_reg(hw, GEMLO_TDT_LEGACY) != gemlo_read_reg(hw, GEMLO_TDH_LEGACY) ||
        gemlo_read_reg(hw, GEMLO_TDFT) != gemlo_read_reg(hw, GEMLO_TDFH) ||
        gemlo_read_reg(hw, GEMLO_TDFTS) != gemlo_read_reg(hw, GEMLO_TDFHS)) {
        return GEMLO_STATUS_FIFO_BUSY;
    }
    const uint32_t tctl = gemlo_read_reg(hw, GEMLO_TCTL);
    // Transmission is off while the four pointers move and resumes with the original TCTL value.
    // The pointers must all get the same start, which leaves the FIFO empty.
    gemlo_write_reg(hw, GEMLO_TCTL, tctl & ~GEMLO_TCTL_EN);
    gemlo_write_reg(hw, GEMLO_TDFT, gqb.tx_fifo_start);
    gemlo_write_reg(hw, GEMLO_TDFH, gqb.tx_fifo_start);
    gemlo_write_reg(hw, GEMLO_TDFTS, gqb.tx_fifo_start);
    gemlo_write_reg(hw, GEMLO_TDFHS, gqb.tx_fifo_start);
    gemlo_write_reg(hw, GEMLO_TCTL, tctl);
    gemlo_write_flush(hw);
    // The tracked position is an offset from tx_fifo_start, so it returns to 0 and not to the
    // start address.
    gqb.tx_fifo_head = 0;
    return GEMLO_STATUS_SUCCESS;
}

// ---- Link ------------------------------------------------------------------------------------

namespace {
constexpr uint32_t GEMLO_CTRL_SPEED_FORCE = 0x00001800;
constexpr uint32_t GEMLO_PHY_LP_ABILITY_REG = 5;
constexpr uint32_t GEMLO_PHY_AUTONEG_EXP_REG = 6;
constexpr uint16_t GEMLO_AUTONEG_EXP_LP_AN_ABLE = 0x0001;
constexpr uint16_t GEMLO_AUTONEG_EXP_PAR_DET_FAULT = 0x0010;
constexpr uint16_t GEMLO_LP_100TX_FD = 0x0100;
constexpr uint16_t GEMLO_LP_10T_FD = 0x0040;
constexpr uint16_t GEMLO_TTL_ON = 0x0002;
constexpr uint16_t GEMLO_TTL_COUNTER_LIMIT = 10;
}  // namespace

// Follows each successful PHY reset with the init script, and with the LED mode on types 9 and 11.
// The script's failure is not passed on, so success here means only that the reset itself worked.
int32_t gemlo_phy_hw_reset_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_phy_hw_reset_gqb");
    const int32_t status = gemlo_phy_hw_reset_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    (void)gemlo_phy_init_script_gqb(hw);
    if (_gemlo_gqb_first_stepping(hw)) {
        _gemlo_gqb_set_led_mode(hw);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Leaves the PHY powered while the SMBus bit in MANC is set, so that management traffic can still
// use it.
void gemlo_gqb_phy_power_down(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_gqb_phy_power_down");
    if ((gemlo_read_reg(hw, GEMLO_MANC) & GEMLO_MANC_SMBUS_EN) == 0) {
        gemlo_copper_phy_power_down(hw);
    }
}

// Prepares the MAC and the workaround states, then sets up the PHY and the link. It runs on every
// link setup and so puts the DSP state back to this stepping's default, whatever was there before.
int32_t gemlo_setup_copper_link_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_copper_link_gqb");
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    // Lets the MAC follow the PHY's negotiated speed and duplex instead of forced ones, and asks
    // for link up.
    gemlo_write_reg(hw, GEMLO_CTRL, (ctrl & ~GEMLO_CTRL_SPEED_FORCE) | GEMLO_CTRL_SLU);
    hw->phy.reset_disable = 0;
    if (_gemlo_gqb_first_stepping(hw)) {
        hw->dev_spec.gqb.dsp_config_state = GEMLO_GQB_DSP_DISABLED;
        hw->phy.mdix = 1;
    } else {
        hw->dev_spec.gqb.dsp_config_state = GEMLO_GQB_DSP_ENABLED;
    }
    const int32_t status = gemlo_copper_link_setup_yqp(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // A new negotiation starts the FFE adjustment afresh, so the next link-up at 1000 Mb/s can
    // measure idle errors again.
    if (hw->mac.autoneg != 0 && hw->dev_spec.gqb.ffe_config_state == GEMLO_GQB_FFE_ACTIVE) {
        hw->dev_spec.gqb.ffe_config_state = GEMLO_GQB_FFE_ENABLED;
    }
    _gemlo_gqb_set_led_mode(hw);
    return gemlo_setup_copper_link_generic(hw);
}

// Does the work that follows a link change, but only while get_link_status is set. The flag stays
// set while there is no link, so each call looks again, and is cleared once a link is found.
int32_t gemlo_check_for_link_gqb(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_for_link_gqb");
    if (hw->mac.get_link_status == 0) {
        return GEMLO_STATUS_SUCCESS;
    }
    bool link = false;
    int32_t status = gemlo_phy_has_link_generic(hw, 1, 0, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (!link) {
        return gemlo_config_dsp_after_link_change_gqb(hw, false);
    }
    hw->mac.get_link_status = 0;
    (void)gemlo_check_downshift_generic(hw);
    // With forced speed the link has been found and the flag is already cleared. The error says
    // that the adjustments below were skipped, not that the link is down.
    if (hw->mac.autoneg == 0) {
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    (void)gemlo_config_dsp_after_link_change_gqb(hw, true);
    // Runs even if the DSP step failed, since its status is dropped. Only the flow control result
    // reaches the caller.
    hw->mac.ops.config_collision_dist(hw);
    status = gemlo_config_fc_after_link_up_generic(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: Error configuring flow control\n", "gemlo_check_for_link_gqb");
    }
    return status;
}

// Returns the generic speed and duplex unless the PHY has downshifted. In that case duplex is
// checked against the partner and can only be lowered to half, never raised.
int32_t gemlo_get_link_up_info_gqb(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    gemlo_trace_entry("gemlo_get_link_up_info_gqb");
    int32_t status = gemlo_get_speed_and_duplex_copper_generic(hw, speed, duplex);
    if (status != GEMLO_STATUS_SUCCESS || hw->phy.speed_downgraded == 0) {
        return status;
    }
    // After a downshift the partner's abilities tell whether full duplex still holds.
    uint16_t expansion = 0;
    status = _gemlo_gqb_read(hw, GEMLO_PHY_AUTONEG_EXP_REG, &expansion);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // A partner that does not negotiate cannot announce full duplex, so half is the only mode that
    // can be assumed.
    if ((expansion & GEMLO_AUTONEG_EXP_LP_AN_ABLE) == 0) {
        *duplex = GEMLO_HALF_DUPLEX;
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t partner = 0;
    status = _gemlo_gqb_read(hw, GEMLO_PHY_LP_ABILITY_REG, &partner);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    // The ability bit must match the current speed. At 100 Mb/s a partner value of 0x0040 offers
    // full duplex only for 10 Mb/s, so the result is half.
    const bool full =
        (*speed == 100 && (partner & GEMLO_LP_100TX_FD) != 0) || (*speed == 10 && (partner & GEMLO_LP_10T_FD) != 0);
    if (!full) {
        *duplex = GEMLO_HALF_DUPLEX;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Toggles a PHY register while the link is down after a parallel detection fault, one step per
// call, so the caller's polling sets the pace. ttl_counter is 0 when idle and otherwise holds the
// next step. It does nothing unless enabled on type 9 or 11.
int32_t gemlo_yqp_ttl_workaround_gqh(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_yqp_ttl_workaround_gqh");
    if (!gemlo_ttl_workaround_enabled_gqb(hw)) {
        return GEMLO_STATUS_SUCCESS;
    }
    auto& gqb = hw->dev_spec.gqb;
    bool link = false;
    int32_t status = gemlo_phy_has_link_generic(hw, 1, 0, &link);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    if (link) {
        // Writes the register back to 0 only if a sequence was under way, so a steady link costs
        // no write.
        if (gqb.ttl_counter == 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gqb.ttl_counter = 0;
        return _gemlo_gqb_write(hw, GEMLO_GQB_TTL, 0);
    }
    if (gqb.ttl_counter == 0) {
        uint16_t expansion = 0;
        status = _gemlo_gqb_read(hw, GEMLO_PHY_AUTONEG_EXP_REG, &expansion);
        if (status != GEMLO_STATUS_SUCCESS) {
            return status;
        }
        if ((expansion & GEMLO_AUTONEG_EXP_PAR_DET_FAULT) == 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        // Starting at 1 makes the first write, in this same call, an on value.
        gqb.ttl_counter = 1;
    }
    // Odd steps write on and even steps off, so steps 1 to 10 make five on and off pairs. The next
    // call finds 11, writes 0 and goes idle, and the call after that checks for a fault again.
    if (gqb.ttl_counter <= GEMLO_TTL_COUNTER_LIMIT) {
        const uint16_t value = (gqb.ttl_counter & 1) != 0 ? GEMLO_TTL_ON : 0;
        gqb.ttl_counter++;
        return _gemlo_gqb_write(hw, GEMLO_GQB_TTL, value);
    }
    gqb.ttl_counter = 0;
    return _gemlo_gqb_write(hw, GEMLO_GQB_TTL, 0);
}
