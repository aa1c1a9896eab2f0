// Generic MAC operations and the MAC table's defaults.
#include "gemlo_mac.h"

#include "gemlo_nvm.h"
#include "gemlo_osdep.h"
#include "gemlo_registers.h"

namespace {

// Fills the MAC operations table of a gemlo_hw with defaults and implements generic register
// routines that can serve as its hooks. Control often goes back through hw->mac.ops and
// hw->nvm.ops, so a replaced hook also changes the routines here that call it. Results are kept in
// hw->mac, hw->bus and hw->fc, and later calls depend on them. The LED routines use values cached
// by gemlo_id_led_init_generic, and adaptive spacing needs its limits loaded by the reset routine
// before updates can act. An alternate MAC address reaches the software copy only if receive entry
// 0 is read after it was written.
constexpr uint32_t kGemloBaseCounters[] = {
    0x4000, 0x4008, 0x4010, 0x4014, 0x4018, 0x401C, 0x4020, 0x4028, 0x4030, 0x4038, 0x4040, 0x4048, 0x404C,
    0x4050, 0x4054, 0x4058, 0x4074, 0x4078, 0x407C, 0x4080, 0x4088, 0x408C, 0x4090, 0x4094, 0x40A0, 0x40A4,
    0x40A8, 0x40AC, 0x40B0, 0x40C0, 0x40C4, 0x40C8, 0x40CC, 0x40D0, 0x40D4, 0x40F0, 0x40F4, 0x4148, 0x414C};

constexpr uint32_t GEMLO_RAR_LOW_ENTRIES = 16;
// Used twice by the semaphore routine, once for each bit, at 50 us per attempt. Each phase can
// therefore wait about 100 ms, and a failing call up to about 200 ms.
constexpr uint32_t GEMLO_SEMAPHORE_ATTEMPTS = 2000;
// With a 100 us delay per poll this bounds the wait at about 80 ms.
constexpr uint32_t GEMLO_PRIMARY_DISABLE_POLLS = 800;
constexpr uint32_t GEMLO_AUTO_READ_POLLS = 10;
// With a 5 us delay per poll this bounds the wait at about 3.2 ms.
constexpr uint32_t GEMLO_CTRL_REG_READY_POLLS = 640;
constexpr uint32_t GEMLO_CTRL_REG_READY = 0x80000000;
constexpr uint32_t GEMLO_COLLISION_DISTANCE = 0x3F;
// A keep mask: its zero bits are 12 to 21, the field that is replaced, and all other transmit
// control bits survive.
constexpr uint32_t GEMLO_TCTL_COLD_MASK = 0xFFC00FFF;
constexpr uint32_t GEMLO_TCTL_COLD_SHIFT = 12;
constexpr uint32_t GEMLO_LED_MODE_ON = 0xE;
constexpr uint32_t GEMLO_LED_MODE_OFF = 0xF;
constexpr uint32_t GEMLO_LED_IVRT = 0x40;
constexpr uint32_t GEMLO_LED_BLINK = 0x80;
constexpr uint32_t GEMLO_LED_MODE_MASK = 0xF;
// Comes to 0xCF, so bits 4 and 5 of the LED 0 byte are left alone when this mask is cleared.
constexpr uint32_t GEMLO_LED0_MODE_BITS = 0x0000000F | GEMLO_LED_IVRT | GEMLO_LED_BLINK;
// Equals GEMLO_LED_BLINK | GEMLO_LED_MODE_ON in the LED 0 byte, with the bytes of LEDs 1 to 3 all
// zero.
constexpr uint32_t GEMLO_FIBER_BLINK = 0x8E;
constexpr uint32_t GEMLO_IFS_MAX = 80;
constexpr uint32_t GEMLO_IFS_MIN = 40;
constexpr uint32_t GEMLO_IFS_RATIO = 4;
constexpr uint32_t GEMLO_IFS_STEP = 10;
// Compared with the packets sent in one interval. At or below this count the traffic is too light
// to start or raise the extra spacing.
constexpr uint32_t GEMLO_MIN_NUM_XMITS = 1000;
constexpr uint16_t GEMLO_PCI_HEADER_TYPE = 0x0E;
constexpr uint16_t GEMLO_PCI_HEADER_MULTIFUNCTION = 0x80;
constexpr uint32_t GEMLO_PCIX_COMMAND = 0xE6;
constexpr uint32_t GEMLO_PCIX_STATUS_HIGH = 0xEA;
constexpr uint16_t GEMLO_PCIX_MMRBC_MASK = 0x000C;
constexpr uint16_t GEMLO_PCIX_MMRBC_SHIFT = 2;
constexpr uint16_t GEMLO_PCIX_STATUS_MMRBC_MASK = 0x0060;
constexpr uint16_t GEMLO_PCIX_STATUS_MMRBC_SHIFT = 5;
constexpr uint32_t GEMLO_GCR_NO_SNOOP_ALL = 0x3F;
constexpr uint16_t GEMLO_NVM_FC_MODE_MASK = 0x3000;
constexpr uint16_t GEMLO_NVM_FC_ASM_DIR = 0x2000;
constexpr uint32_t GEMLO_FCRTL_XONE = 0x80000000;

// The register (low half) of receive-address entry `index`: entries above 15 sit in the
// second table. The base is translated on the oldest generation.
void _gemlo_rar_write(gemlo_hw* hw, uint32_t index, uint32_t low, uint32_t high) {
    // Each entry takes two consecutive registers, low then high. Index 17, for example, becomes
    // entry 1 of the second table and uses its registers 2 and 3.
    const uint32_t base = index < GEMLO_RAR_LOW_ENTRIES ? GEMLO_RAL_BASE : GEMLO_RAL_EXT_BASE;
    const uint32_t entry = index < GEMLO_RAR_LOW_ENTRIES ? index : index - GEMLO_RAR_LOW_ENTRIES;
    gemlo_write_reg_array(hw, base, entry * 2, low);
    // Flushing between the halves makes the low half reach the device before the high half, which
    // carries the valid bit. A newly enabled entry thus has its low four bytes in place first.
    gemlo_write_flush(hw);
    gemlo_write_reg_array(hw, base, entry * 2 + 1, high);
    gemlo_write_flush(hw);
}

void _gemlo_rar0(gemlo_hw* hw, uint32_t* low, uint32_t* high) {
    *high = gemlo_read_reg_array(hw, GEMLO_RAL_BASE, 1);
    *low = gemlo_read_reg_array(hw, GEMLO_RAL_BASE, 0);
}

// Replaces the whole byte of one LED, so invert and blink bits held there are dropped along with
// the old mode. For led 2 and mode 0xE the shift is 16 and bits 16 to 23 become 0x0E.
uint32_t _gemlo_set_led_byte(uint32_t value, uint32_t led, uint32_t mode) {
    const uint32_t shift = led * 8;
    return (value & ~(0xFFu << shift)) | (mode << shift);
}

}  // namespace

// Answers false, so a device without its own check is treated as not being in this management
// mode.
bool gemlo_null_mng_mode(gemlo_hw*) {
    gemlo_trace_entry("gemlo_null_mng_mode");
    return false;
}

void gemlo_null_mac_generic(gemlo_hw*) { gemlo_trace_entry("gemlo_null_mac_generic"); }

// Reports success without touching either output, so a caller must initialise speed and duplex
// itself if it may reach this default.
int32_t gemlo_null_link_info(gemlo_hw*, uint16_t*, uint16_t*) {
    gemlo_trace_entry("gemlo_null_link_info");
    return GEMLO_STATUS_SUCCESS;
}

void gemlo_null_update_mc(gemlo_hw*, const uint8_t*, uint32_t) { gemlo_trace_entry("gemlo_null_update_mc"); }

void gemlo_null_write_vfta(gemlo_hw*, uint32_t, uint32_t) { gemlo_trace_entry("gemlo_null_write_vfta"); }

int32_t gemlo_null_rar_set(gemlo_hw*, const uint8_t*, uint32_t) {
    gemlo_trace_entry("gemlo_null_rar_set");
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_null_set_obff_timer(gemlo_hw*, uint32_t) {
    gemlo_trace_entry("gemlo_null_set_obff_timer");
    return GEMLO_STATUS_SUCCESS;
}

// Gives each slot assigned here a callable target, so those hooks can be invoked without a null
// test. It overwrites whatever the slots held, so device-specific hooks have to be installed after
// this call.
void gemlo_init_mac_ops_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_mac_ops_generic");
    gemlo_mac_ops& ops = hw->mac.ops;
    ops.init_params = gemlo_null_ops_generic;
    ops.blink_led = gemlo_null_ops_generic;
    ops.check_mng_mode = gemlo_null_mng_mode;
    ops.check_for_link = gemlo_null_ops_generic;
    ops.cleanup_led = gemlo_null_ops_generic;
    ops.clear_hw_cntrs = gemlo_null_mac_generic;
    ops.clear_vfta = gemlo_null_mac_generic;
    ops.get_bus_info = gemlo_null_ops_generic;
    ops.set_lan_id = gemlo_set_lan_id_from_status;
    ops.get_link_up_info = gemlo_null_link_info;
    ops.led_on = gemlo_null_ops_generic;
    ops.led_off = gemlo_null_ops_generic;
    ops.update_mc_addr_list = gemlo_null_update_mc;
    ops.reset_hw = gemlo_null_ops_generic;
    ops.init_hw = gemlo_null_ops_generic;
    ops.setup_link = gemlo_null_ops_generic;
    ops.setup_physical_link = gemlo_null_ops_generic;
    ops.setup_led = gemlo_null_ops_generic;
    ops.write_vfta = gemlo_null_write_vfta;
    // From here on most defaults do real work instead of being stubs. A device whose registers
    // differ has to replace them, since leaving them in place still writes hardware.
    ops.config_collision_dist = gemlo_config_collision_dist_generic;
    ops.rar_set = gemlo_rar_set_generic;
    ops.read_mac_addr = gemlo_read_mac_addr_from_rar;
    ops.validate_mdi_setting = gemlo_validate_mdi_setting_generic;
    ops.get_mac_addr = gemlo_get_mac_addr_generic;
    ops.set_obff_timer = gemlo_null_set_obff_timer;
}

// Takes the function number from a field of the status register. Other routines use bus.func to
// choose per-function NVM words, so it must be set before they run.
void gemlo_set_lan_id_from_status(gemlo_hw* hw) {
    hw->bus.func = (uint16_t)((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_FUNC_MASK) >> GEMLO_STATUS_FUNC_SHIFT);
}

void gemlo_set_lan_id_pci_multifunction(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_lan_id_pci_multifunction");
    // Starting from zero means that a configuration read which leaves the variable untouched is
    // handled as a single-function device, giving function 0.
    uint16_t header = 0;
    gemlo_read_pci_config_word(hw, GEMLO_PCI_HEADER_TYPE, &header);
    if ((header & GEMLO_PCI_HEADER_MULTIFUNCTION) != 0) {
        gemlo_set_lan_id_from_status(hw);
    } else {
        hw->bus.func = 0;
    }
}

void gemlo_set_lan_id_zero(gemlo_hw* hw) { hw->bus.func = 0; }

int32_t gemlo_get_bus_info_pci_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_bus_info_pci_generic");
    const uint32_t status = gemlo_read_reg(hw, GEMLO_STATUS);
    if ((status & GEMLO_STATUS_PCIX_MODE) != 0) {
        static constexpr uint32_t kPcixSpeeds[] = {2, 3, 5, 8};
        hw->bus.type = GEMLO_BUS_PCIX;
        // The speed field indexes a four-entry table, so the mask and shift must never yield more
        // than 3.
        hw->bus.speed = kPcixSpeeds[(status & GEMLO_STATUS_PCIX_SPEED_MASK) >> GEMLO_STATUS_PCIX_SPEED_SHIFT];
    } else {
        hw->bus.type = GEMLO_BUS_PCI;
        hw->bus.speed = (status & GEMLO_STATUS_PCI66) != 0 ? 2 : 1;
    }
    hw->bus.width = (status & GEMLO_STATUS_BUS64) != 0 ? 10 : 9;
    // Goes through the hook so that a device with its own way of finding the function number still
    // gets it filled in along with the bus data.
    hw->mac.ops.set_lan_id(hw);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_rar_set_generic(gemlo_hw* hw, const uint8_t* addr, uint32_t index) {
    gemlo_trace_entry("gemlo_rar_set_generic");
    // Packs the address with its first byte lowest. The bytes 02 11 22 33 44 55 give low
    // 0x33221102 and high 0x5544 before the valid bit is added.
    const uint32_t low =
        (uint32_t)addr[0] | ((uint32_t)addr[1] << 8) | ((uint32_t)addr[2] << 16) | ((uint32_t)addr[3] << 24);
    uint32_t high = (uint32_t)addr[4] | ((uint32_t)addr[5] << 8);
    // An all-zero address is written without the valid bit, which is how callers clear an entry.
    // Setting the bit unconditionally would turn cleared entries into active ones matching address
    // zero.
    if (low != 0 || high != 0) {
        high |= GEMLO_RAH_AV;
    }
    _gemlo_rar_write(hw, index, low, high);
    return GEMLO_STATUS_SUCCESS;
}

// Entry 0 receives hw->mac.addr, which must already be filled in, and the remaining entries are
// cleared through the same hook. Entry 0 is written even when rar_count is 0 or 1; the loop then
// does nothing.
void gemlo_init_rx_addrs_generic(gemlo_hw* hw, uint16_t rar_count) {
    gemlo_trace_entry("gemlo_init_rx_addrs_generic");
    gemlo_debug("%s: Programming MAC Address into RAR[0]\n", "gemlo_init_rx_addrs_generic");
    hw->mac.ops.rar_set(hw, hw->mac.addr, 0);
    const uint8_t zero[6] = {};
    gemlo_debug("%s: Clearing RAR[1-%u]\n", "gemlo_init_rx_addrs_generic", rar_count > 0 ? rar_count - 1u : 0u);
    for (uint32_t i = 1; i < rar_count; i++) {
        hw->mac.ops.rar_set(hw, zero, i);
    }
}

// Receive-address entry 0 as the device loaded it. An entry that reads all zero may not have
// been loaded yet: the NVM is reloaded once and what the entry then holds is taken.
int32_t gemlo_read_mac_addr_from_rar(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_read_mac_addr_from_rar");
    uint32_t low = 0;
    uint32_t high = 0;
    _gemlo_rar0(hw, &low, &high);
    // Only the 16 address bits of the high half are tested, so a set valid bit does not hide an
    // address that is still empty.
    if (low == 0 && (high & 0xFFFF) == 0) {
        hw->nvm.ops.reload(hw);
        _gemlo_rar0(hw, &low, &high);
    }
    for (uint32_t i = 0; i < 4; i++) {
        hw->mac.perm_addr[i] = (uint8_t)(low >> (8 * i));
    }
    hw->mac.perm_addr[4] = (uint8_t)(high & 0xFF);
    hw->mac.perm_addr[5] = (uint8_t)((high >> 8) & 0xFF);
    // The working address starts out equal to the permanent one. Both are overwritten, so an
    // address assigned earlier in hw->mac.addr is lost when this runs again.
    for (uint32_t i = 0; i < 6; i++) {
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    }
    return GEMLO_STATUS_SUCCESS;
}

// Reads the address from the registers on every call and leaves perm_addr and addr alone, so it
// shows what entry 0 holds now. The caller provides room for six bytes.
void gemlo_get_mac_addr_generic(gemlo_hw* hw, uint8_t* addr) {
    gemlo_trace_entry("gemlo_get_mac_addr_generic");
    uint32_t low = 0;
    uint32_t high = 0;
    _gemlo_rar0(hw, &low, &high);
    for (uint32_t i = 0; i < 4; i++) {
        addr[i] = (uint8_t)(low >> (8 * i));
    }
    addr[4] = (uint8_t)(high & 0xFF);
    addr[5] = (uint8_t)((high >> 8) & 0xFF);
}

// Looks for a replacement address in the NVM and writes it to receive entry 0 only. The cached
// copies in hw->mac do not change, so gemlo_read_mac_addr_from_rar has to run afterwards to pick
// it up. Success is also returned when no replacement applies.
int32_t gemlo_check_alt_mac_addr_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_check_alt_mac_addr_generic");
    uint16_t word = 0;
    int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_COMPAT, 1, &word);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const gemlo_mac_type type = hw->mac.type;
    // This is a range test on the enumeration, so it depends on the order of its members. Adding
    // or moving a type can change which devices look for an alternate address.
    if (type < GEMLO_MAC_GQI_FIRST || type > GEMLO_MAC_GQN || type == GEMLO_MAC_GQK) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint16_t pointer = 0;
    status = hw->nvm.ops.read(hw, GEMLO_NVM_ALT_MAC_ADDR_PTR, 1, &pointer);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: NVM Read Error\n", "gemlo_check_alt_mac_addr_generic");
        return status;
    }
    // Both values mean that no alternate address block exists, which is a normal outcome and not
    // an error.
    if (pointer == 0 || pointer == 0xFFFF) {
        return GEMLO_STATUS_SUCCESS;
    }
    uint32_t at = pointer;
    // Each function has three words of its own. With pointer 0x0100 and function 2 the address is
    // read from words 0x0106 to 0x0108; function 0, or a number above 3, uses the block at the
    // pointer itself.
    if (hw->bus.func >= 1 && hw->bus.func <= 3) {
        at += 3u * hw->bus.func;
    }
    uint8_t addr[6] = {};
    for (uint32_t i = 0; i < 3; i++) {
        uint16_t data = 0;
        status = hw->nvm.ops.read(hw, (uint16_t)(at + i), 1, &data);
        // Nothing has been written to the device yet, so a failure on any word leaves the existing
        // address in entry 0 intact.
        if (status != GEMLO_STATUS_SUCCESS) {
            gemlo_debug("%s: NVM Read Error\n", "gemlo_check_alt_mac_addr_generic");
            return status;
        }
        addr[i * 2] = (uint8_t)(data & 0xFF);
        addr[i * 2 + 1] = (uint8_t)(data >> 8);
    }
    // The lowest bit of the first byte marks a group address, which cannot serve as a station
    // address. The current entry 0 is kept and the call still succeeds.
    if ((addr[0] & 1) != 0) {
        gemlo_debug("%s: Ignoring Alternate Mac Address with MC bit set\n", "gemlo_check_alt_mac_addr_generic");
        return GEMLO_STATUS_SUCCESS;
    }
    hw->mac.ops.rar_set(hw, addr, 0);
    return GEMLO_STATUS_SUCCESS;
}

// Builds the table hash from the last two address bytes, with the shift chosen so that the result
// fills the table. With 128 registers and filter type 0, the mask is 0xFFF and the shift 4; bytes
// 0x12 and 0x34 give 0x001 | 0x340 = 0x341, which is register 26, bit 1.
uint32_t gemlo_hash_mc_addr_generic(gemlo_hw* hw, const uint8_t* addr) {
    gemlo_trace_entry("gemlo_hash_mc_addr_generic");
    const uint32_t mask = (uint32_t)hw->mac.mc_table_size * 32 - 1;
    uint32_t shift = 4;
    // Picks the shift that leaves eight mask bits above it: 16 registers give 1, 32 give 2, 64
    // give 3. Other sizes, including 128, keep 4.
    if ((mask >> 1) == 0xFF) {
        shift = 1;
    } else if ((mask >> 2) == 0xFF) {
        shift = 2;
    } else if ((mask >> 3) == 0xFF) {
        shift = 3;
    }
    // The filter type selects which window of the 16 bits is hashed. The largest total is 4 + 4 =
    // 8, so the right shift by 8 - shift never becomes negative.
    switch (hw->mac.mc_filter_type) {
    case 1: shift += 1; break;
    case 2: shift += 2; break;
    case 3: shift += 4; break;
    default: break;
    }
    return mask & (((uint32_t)addr[4] >> (8 - shift)) | ((uint32_t)addr[5] << shift));
}

// Rebuilds the whole multicast filter from the list, which holds count addresses of six bytes back
// to back. Nothing is merged with the previous filter: an address left out loses its bit, and an
// empty list clears the table.
void gemlo_update_mc_addr_list_generic(gemlo_hw* hw, const uint8_t* list, uint32_t count) {
    gemlo_trace_entry("gemlo_update_mc_addr_list_generic");
    for (uint32_t& word : hw->mac.mta_shadow) {
        word = 0;
    }
    const uint32_t registers =
        hw->mac.mc_table_size <= GEMLO_MTA_REGISTERS ? hw->mac.mc_table_size : GEMLO_MTA_REGISTERS;
    // A zero size must stop here, because registers - 1 would wrap around and the index mask below
    // would no longer limit anything.
    if (registers == 0) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t hash = gemlo_hash_mc_addr_generic(hw, list + 6 * i);
        // The upper hash bits select the register and the low five select the bit. The mask works
        // as a modulo only when the register count is a power of two. Addresses sharing a hash
        // share one bit, so duplicates do no harm.
        hw->mac.mta_shadow[(hash >> 5) & (registers - 1)] |= 1u << (hash & 0x1F);
    }
    // The hardware is written from the completed shadow, so it never sees a register cleared and
    // then refilled. Counting down to 1 and using i - 1 avoids an unsigned loop that could not end
    // at zero.
    for (uint32_t i = registers; i > 0; i--) {
        gemlo_write_reg_array(hw, GEMLO_MTA, i - 1, hw->mac.mta_shadow[i - 1]);
    }
    gemlo_write_flush(hw);
}

void gemlo_clear_vfta_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_vfta_generic");
    for (uint32_t i = 0; i < GEMLO_VFTA_REGISTERS; i++) {
        gemlo_write_reg_array(hw, GEMLO_VFTA, i, 0);
        gemlo_write_flush(hw);
    }
}

void gemlo_write_vfta_generic(gemlo_hw* hw, uint32_t offset, uint32_t value) {
    gemlo_trace_entry("gemlo_write_vfta_generic");
    // An offset past the end wraps round to a register inside the table instead of reaching
    // whatever follows it.
    gemlo_write_reg_array(hw, GEMLO_VFTA, offset % GEMLO_VFTA_REGISTERS, value);
    gemlo_write_flush(hw);
}

void gemlo_config_collision_dist_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_config_collision_dist_generic");
    const uint32_t tctl = gemlo_read_reg(hw, GEMLO_TCTL);
    gemlo_write_reg(hw, GEMLO_TCTL,
                    (tctl & GEMLO_TCTL_COLD_MASK) | (GEMLO_COLLISION_DISTANCE << GEMLO_TCTL_COLD_SHIFT));
    gemlo_write_flush(hw);
}

// Without autonegotiation, the mdix values 0 and 3 are refused. The setting is also changed to 1,
// so the error is reported once and a repeated call then succeeds.
int32_t gemlo_validate_mdi_setting_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_validate_mdi_setting_generic");
    if (hw->mac.autoneg == 0 && (hw->phy.mdix == 0 || hw->phy.mdix == 3)) {
        gemlo_debug("%s: Invalid MDI setting detected\n", "gemlo_validate_mdi_setting_generic");
        hw->phy.mdix = 1;
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Accepts any mdix value regardless of autonegotiation, for use in the hook where the generic
// restriction does not apply.
int32_t gemlo_validate_mdi_setting_crossover_generic(gemlo_hw*) {
    gemlo_trace_entry("gemlo_validate_mdi_setting_crossover_generic");
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_valid_led_default_generic(gemlo_hw* hw, uint16_t* data) {
    gemlo_trace_entry("gemlo_valid_led_default_generic");
    // A failed read, an all-zero word and an all-ones word all fall back to the default settings.
    // The read status is not passed on, so callers always get success and a usable word.
    const int32_t status = hw->nvm.ops.read(hw, GEMLO_NVM_ID_LED_SETTINGS, 1, data);
    if (status != GEMLO_STATUS_SUCCESS || *data == 0 || *data == 0xFFFF) {
        *data = GEMLO_ID_LED_DEFAULT;
    }
    return GEMLO_STATUS_SUCCESS;
}

// Prepares two full LED register images, ledctl_mode1 and ledctl_mode2, without writing the
// device. The generic routines use mode1 for copper set-up and off, and mode2 for on and blinking.
// It has to run before those, and while the register still holds the value to restore later.
int32_t gemlo_id_led_init_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_id_led_init_generic");
    uint16_t settings = 0;
    const int32_t status = hw->nvm.ops.valid_led_default(hw, &settings);
    if (status != GEMLO_STATUS_SUCCESS) {
        return status;
    }
    const uint32_t ledctl = gemlo_read_reg(hw, GEMLO_LEDCTL);
    hw->mac.ledctl_default = ledctl;
    hw->mac.ledctl_mode1 = ledctl;
    hw->mac.ledctl_mode2 = ledctl;
    for (uint32_t led = 0; led < 4; led++) {
        // Four bits describe each LED and set its byte in both images. Nibble 8 gives off in mode1
        // and on in mode2, while nibble 2 leaves mode1 at the register's current value and only
        // turns mode2 on. Values outside 2 to 9 keep both as read.
        const uint32_t nibble = (settings >> (4 * led)) & 0xF;
        switch (nibble) {
        case 4:
        case 5:
        case 6: hw->mac.ledctl_mode1 = _gemlo_set_led_byte(hw->mac.ledctl_mode1, led, GEMLO_LED_MODE_ON); break;
        case 7:
        case 8:
        case 9: hw->mac.ledctl_mode1 = _gemlo_set_led_byte(hw->mac.ledctl_mode1, led, GEMLO_LED_MODE_OFF); break;
        default: break;
        }
        switch (nibble) {
        case 2:
        case 5:
        case 8: hw->mac.ledctl_mode2 = _gemlo_set_led_byte(hw->mac.ledctl_mode2, led, GEMLO_LED_MODE_ON); break;
        case 3:
        case 6:
        case 9: hw->mac.ledctl_mode2 = _gemlo_set_led_byte(hw->mac.ledctl_mode2, led, GEMLO_LED_MODE_OFF); break;
        default: break;
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_setup_led_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_setup_led_generic");
    // Refuses to run when the device has installed a different set-up hook, so a direct call
    // cannot apply the generic LED scheme to it.
    if (hw->mac.ops.setup_led != gemlo_setup_led_generic) {
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    if (hw->phy.media_type == GEMLO_MEDIA_FIBER) {
        const uint32_t ledctl = gemlo_read_reg(hw, GEMLO_LEDCTL);
        // Saves the live value so that cleanup can restore it. The copper branch saves nothing and
        // relies on the value cached by gemlo_id_led_init_generic.
        hw->mac.ledctl_default = ledctl;
        gemlo_write_reg(hw, GEMLO_LEDCTL, (ledctl & ~GEMLO_LED0_MODE_BITS) | GEMLO_LED_MODE_OFF);
    } else if (hw->phy.media_type == GEMLO_MEDIA_COPPER) {
        gemlo_write_reg(hw, GEMLO_LEDCTL, hw->mac.ledctl_mode1);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Restores the cached register value, so either the LED initialisation or the fiber set-up must
// have stored it beforehand.
int32_t gemlo_cleanup_led_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_cleanup_led_generic");
    gemlo_write_reg(hw, GEMLO_LEDCTL, hw->mac.ledctl_default);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_blink_led_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_blink_led_generic");
    if (hw->phy.media_type == GEMLO_MEDIA_FIBER) {
        gemlo_write_reg(hw, GEMLO_LEDCTL, GEMLO_FIBER_BLINK);
        return GEMLO_STATUS_SUCCESS;
    }
    uint32_t value = hw->mac.ledctl_mode2;
    for (uint32_t led = 0; led < 4; led++) {
        const uint32_t shift = led * 8;
        const uint32_t defaults = (hw->mac.ledctl_default >> shift) & 0xFF;
        const uint32_t mode = (hw->mac.ledctl_mode2 >> shift) & GEMLO_LED_MODE_MASK;
        const bool inverted = (defaults & GEMLO_LED_IVRT) != 0;
        // Selects the LEDs that mode2 would light, allowing for outputs whose default is inverted,
        // where the off mode is the lit one. With no invert bit, a mode2 byte of 0x0E becomes
        // 0x8E; LEDs that mode2 leaves dark do not blink.
        if ((inverted && mode == GEMLO_LED_MODE_OFF) || (!inverted && mode == GEMLO_LED_MODE_ON)) {
            value &= ~(GEMLO_LED_MODE_MASK << shift);
            value |= (GEMLO_LED_BLINK | GEMLO_LED_MODE_ON) << shift;
        }
    }
    gemlo_write_reg(hw, GEMLO_LEDCTL, value);
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_led_on_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_on_generic");
    if (hw->phy.media_type == GEMLO_MEDIA_FIBER) {
        const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
        // For fiber the LED hangs on a software-controlled pin: it is made an output and driven
        // low to light, while the off routine drives it high. Media other than fiber and copper
        // are left untouched.
        gemlo_write_reg(hw, GEMLO_CTRL, (ctrl & ~GEMLO_CTRL_SWDPIN0) | GEMLO_CTRL_SWDPIO0);
    } else if (hw->phy.media_type == GEMLO_MEDIA_COPPER) {
        gemlo_write_reg(hw, GEMLO_LEDCTL, hw->mac.ledctl_mode2);
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_led_off_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_led_off_generic");
    if (hw->phy.media_type == GEMLO_MEDIA_FIBER) {
        const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_SWDPIN0 | GEMLO_CTRL_SWDPIO0);
    } else if (hw->phy.media_type == GEMLO_MEDIA_COPPER) {
        gemlo_write_reg(hw, GEMLO_LEDCTL, hw->mac.ledctl_mode1);
    }
    return GEMLO_STATUS_SUCCESS;
}

// The values are thrown away because the register reads themselves are what matters here. Removing
// them as unused would leave the counters running on.
void gemlo_clear_hw_cntrs_base_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_clear_hw_cntrs_base_generic");
    for (uint32_t reg : kGemloBaseCounters) {
        (void)gemlo_read_reg(hw, reg);
    }
}

void gemlo_pcix_mmrbc_workaround_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_pcix_mmrbc_workaround_generic");
    if (hw->bus.type != GEMLO_BUS_PCIX) {
        return;
    }
    uint16_t command = 0;
    uint16_t status = 0;
    gemlo_read_pci_config_word(hw, GEMLO_PCIX_COMMAND, &command);
    gemlo_read_pci_config_word(hw, GEMLO_PCIX_STATUS_HIGH, &status);
    uint16_t limit = (uint16_t)((status & GEMLO_PCIX_STATUS_MMRBC_MASK) >> GEMLO_PCIX_STATUS_MMRBC_SHIFT);
    // The device's advertised maximum of 3 is lowered to 2, so a command field of 3 is always
    // reduced, even when the device claims to support it.
    if (limit == 3) {
        limit = 2;
    }
    const uint16_t current = (uint16_t)((command & GEMLO_PCIX_MMRBC_MASK) >> GEMLO_PCIX_MMRBC_SHIFT);
    // The setting is only ever lowered. With a command field of 3 and a status field of 1, the
    // command becomes 1; a smaller value already configured is kept and no write is made.
    if (limit < current) {
        command = (uint16_t)((command & ~GEMLO_PCIX_MMRBC_MASK) | (limit << GEMLO_PCIX_MMRBC_SHIFT));
        gemlo_write_pci_config_word(hw, GEMLO_PCIX_COMMAND, &command);
    }
}

// Replaces the no-snoop bits with the given set. Zero means leave the register as it is, not clear
// the bits. The argument is not masked, so it must stay within 0x3F or it would set unrelated
// bits.
void gemlo_set_pcie_no_snoop_generic(gemlo_hw* hw, uint32_t no_snoop) {
    gemlo_trace_entry("gemlo_set_pcie_no_snoop_generic");
    if (hw->bus.type != GEMLO_BUS_PCIE || no_snoop == 0) {
        return;
    }
    const uint32_t gcr = gemlo_read_reg(hw, GEMLO_GCR);
    gemlo_write_reg(hw, GEMLO_GCR, (gcr & ~GEMLO_GCR_NO_SNOOP_ALL) | no_snoop);
}

// Asks the device to stop issuing bus requests and waits until the status register shows that it
// has. On timeout the disable bit stays set and the caller learns that requests are still
// outstanding; other bus types succeed at once.
int32_t gemlo_disable_pcie_primary_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_disable_pcie_primary_generic");
    if (hw->bus.type != GEMLO_BUS_PCIE) {
        return GEMLO_STATUS_SUCCESS;
    }
    const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
    gemlo_write_reg(hw, GEMLO_CTRL, ctrl | GEMLO_CTRL_PRIMARY_DISABLE);
    for (uint32_t poll = 0; poll < GEMLO_PRIMARY_DISABLE_POLLS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_STATUS) & GEMLO_STATUS_PRIMARY_ENABLE) == 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(100);
    }
    gemlo_debug("%s: Primary requests are pending.\n", "gemlo_disable_pcie_primary_generic");
    return GEMLO_STATUS_PRIMARY_PENDING;
}

int32_t gemlo_enable_pcie_primary_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_enable_pcie_primary_generic");
    if (hw->bus.type == GEMLO_BUS_PCIE) {
        const uint32_t ctrl = gemlo_read_reg(hw, GEMLO_CTRL);
        gemlo_write_reg(hw, GEMLO_CTRL, ctrl & ~GEMLO_CTRL_PRIMARY_DISABLE);
    }
    return GEMLO_STATUS_SUCCESS;
}

// Takes the semaphore in two steps: wait for SMBI to read clear, then set SWESMBI. After success
// the caller must release both with gemlo_put_hw_semaphore_generic; after an error it holds
// nothing.
int32_t gemlo_get_hw_semaphore_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_hw_semaphore_generic");
    bool smbi_free = false;
    for (uint32_t attempt = 0; attempt < GEMLO_SEMAPHORE_ATTEMPTS; attempt++) {
        if ((gemlo_read_reg(hw, GEMLO_SWSM) & GEMLO_SWSM_SMBI) == 0) {
            smbi_free = true;
            break;
        }
        gemlo_delay_us(50);
    }
    // No release happens on this path, because the bit belongs to another holder and clearing it
    // would break that holder's claim.
    if (!smbi_free) {
        gemlo_debug("%s: Driver can't access device - SMBI bit is set.\n", "gemlo_get_hw_semaphore_generic");
        return GEMLO_STATUS_NVM_ERROR;
    }
    for (uint32_t attempt = 0; attempt < GEMLO_SEMAPHORE_ATTEMPTS; attempt++) {
        const uint32_t swsm = gemlo_read_reg(hw, GEMLO_SWSM);
        gemlo_write_reg(hw, GEMLO_SWSM, swsm | GEMLO_SWSM_SWESMBI);
        // The write is only a request. Reading the bit back as set is the proof of ownership; if
        // it did not stick, the attempt is repeated after a delay.
        if ((gemlo_read_reg(hw, GEMLO_SWSM) & GEMLO_SWSM_SWESMBI) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_us(50);
    }
    // Gives back both bits before failing, so that this unsuccessful attempt does not block later
    // ones.
    gemlo_put_hw_semaphore_generic(hw);
    gemlo_debug("%s: Driver can't access the NVM\n", "gemlo_get_hw_semaphore_generic");
    return GEMLO_STATUS_NVM_ERROR;
}

void gemlo_put_hw_semaphore_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_put_hw_semaphore_generic");
    const uint32_t swsm = gemlo_read_reg(hw, GEMLO_SWSM);
    gemlo_write_reg(hw, GEMLO_SWSM, swsm & ~(GEMLO_SWSM_SMBI | GEMLO_SWSM_SWESMBI));
}

// Waits up to about 10 ms for the device to finish loading its settings from the NVM. Register
// contents that come from that load cannot be relied on until this succeeds.
int32_t gemlo_get_auto_rd_done_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_auto_rd_done_generic");
    for (uint32_t poll = 0; poll < GEMLO_AUTO_READ_POLLS; poll++) {
        if ((gemlo_read_reg(hw, GEMLO_EECD) & GEMLO_EECD_AUTO_RD) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
        gemlo_delay_ms(1);
    }
    gemlo_debug("%s: Auto read by HW from NVM has not completed.\n", "gemlo_get_auto_rd_done_generic");
    return GEMLO_STATUS_CYCLE_TIMEOUT;
}

// Loads the limits, ratio and step that the update routine works with, and sets the extra transmit
// spacing to zero. It does nothing unless adaptive_ifs is enabled.
void gemlo_reset_adaptive_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_reset_adaptive_generic");
    if (hw->mac.adaptive_ifs == 0) {
        gemlo_debug("%s: Not in Adaptive IFS mode!\n", "gemlo_reset_adaptive_generic");
        return;
    }
    hw->mac.in_ifs_mode = 0;
    hw->mac.current_ifs_val = 0;
    hw->mac.ifs_max_val = GEMLO_IFS_MAX;
    hw->mac.ifs_min_val = GEMLO_IFS_MIN;
    hw->mac.ifs_ratio = GEMLO_IFS_RATIO;
    hw->mac.ifs_step_size = GEMLO_IFS_STEP;
    gemlo_write_reg(hw, GEMLO_AIT, 0);
}

// Adjusts the transmit spacing from the collisions and packets counted since the last interval,
// which the caller must store first. With ratio 4, 300 collisions against 1100 packets give 1200 >
// 1100, so the spacing is raised.
void gemlo_update_adaptive_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_update_adaptive_generic");
    if (hw->mac.adaptive_ifs == 0) {
        gemlo_debug("%s: Not in Adaptive IFS mode!\n", "gemlo_update_adaptive_generic");
        return;
    }
    // Widening to 64 bits keeps the product from overflowing for large collision counts.
    const uint64_t weighted = (uint64_t)hw->mac.collision_delta * hw->mac.ifs_ratio;
    if (weighted > hw->mac.tx_packet_delta) {
        if (hw->mac.tx_packet_delta > GEMLO_MIN_NUM_XMITS) {
            hw->mac.in_ifs_mode = 1;
            // With the values loaded by the reset routine, successive calls step through 40, 50,
            // 60, 70 and 80 and then hold. The check precedes the addition, so a step that does
            // not divide the range evenly could end above the maximum.
            if (hw->mac.current_ifs_val < hw->mac.ifs_max_val) {
                hw->mac.current_ifs_val = hw->mac.current_ifs_val == 0
                                              ? hw->mac.ifs_min_val
                                              : (uint16_t)(hw->mac.current_ifs_val + hw->mac.ifs_step_size);
                gemlo_write_reg(hw, GEMLO_AIT, hw->mac.current_ifs_val);
            }
        }
    } else if (hw->mac.in_ifs_mode != 0 && hw->mac.tx_packet_delta <= GEMLO_MIN_NUM_XMITS) {
        // Spacing is removed only once collisions are low and traffic is light as well. Heavy
        // traffic with few collisions keeps the current value, which prevents switching back and
        // forth under load.
        hw->mac.current_ifs_val = 0;
        hw->mac.in_ifs_mode = 0;
        gemlo_write_reg(hw, GEMLO_AIT, 0);
    }
}

int32_t gemlo_write_8bit_ctrl_reg_generic(gemlo_hw* hw, uint32_t reg, uint32_t offset, uint8_t data) {
    gemlo_trace_entry("gemlo_write_8bit_ctrl_reg_generic");
    // Offset and data share one write: offset 0x12 with data 0x34 is sent as 0x1234. The same
    // register is then polled for its ready bit.
    gemlo_write_reg(hw, reg, (offset << 8) | data);
    for (uint32_t poll = 0; poll < GEMLO_CTRL_REG_READY_POLLS; poll++) {
        gemlo_delay_us(5);
        if ((gemlo_read_reg(hw, reg) & GEMLO_CTRL_REG_READY) != 0) {
            return GEMLO_STATUS_SUCCESS;
        }
    }
    gemlo_debug("%s: Reg %08x did not indicate ready\n", "gemlo_write_8bit_ctrl_reg_generic", reg);
    return GEMLO_STATUS_PHY_ERROR;
}

// Masks interrupts before resetting, so the device raises none while it goes down. The caller owns
// the flag, which is set before the reset hook runs; it must be cleared again before another stop
// can take effect.
void gemlo_stop_adapter(gemlo_hw* hw, bool* stopped) {
    gemlo_trace_entry("gemlo_stop_adapter");
    if (*stopped) {
        gemlo_debug("%s: Exiting because the adapter is already stopped!!!\n", "gemlo_stop_adapter");
        return;
    }
    gemlo_debug("%s: Masking off all interrupts\n", "gemlo_stop_adapter");
    gemlo_write_reg(hw, GEMLO_IMC, 0xFFFFFFFF);
    *stopped = true;
    hw->mac.ops.reset_hw(hw);
}

int32_t gemlo_set_default_fc_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_default_fc_generic");
    uint16_t offset = GEMLO_NVM_INIT_CONTROL2;
    if (hw->mac.type == GEMLO_MAC_GQAI && hw->bus.func >= 1) {
        // Functions above 0 on this type have their own control word: function 1 reads 0x8F,
        // function 2 reads 0xCF and function 3 reads 0x10F.
        offset = (uint16_t)(0x40 * hw->bus.func + 0x4F);
    }
    uint16_t word = 0;
    const int32_t status = hw->nvm.ops.read(hw, offset, 1, &word);
    if (status != GEMLO_STATUS_SUCCESS) {
        // A usable mode is stored even though the error is returned, so a caller that carries on
        // does not work with a stale request.
        hw->fc.requested_mode = GEMLO_FC_FULL;
        return status;
    }
    const uint16_t mode = word & GEMLO_NVM_FC_MODE_MASK;
    if (mode == 0) {
        hw->fc.requested_mode = GEMLO_FC_NONE;
    } else if (mode == GEMLO_NVM_FC_ASM_DIR) {
        hw->fc.requested_mode = GEMLO_FC_TX_PAUSE;
    } else {
        hw->fc.requested_mode = GEMLO_FC_FULL;  // symmetric pause, with or without the asymmetric bit
    }
    return GEMLO_STATUS_SUCCESS;
}

// Programs the pause thresholds from the mode in force, not the requested one, so current_mode
// must be settled first. Without transmit pause both registers are written as zero, which also
// removes thresholds from an earlier mode.
int32_t gemlo_set_fc_watermarks_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_fc_watermarks_generic");
    uint32_t low = 0;
    uint32_t high = 0;
    if ((hw->fc.current_mode & GEMLO_FC_TX_PAUSE) != 0) {
        low = hw->fc.low_water;
        if (hw->fc.send_xon != 0) {
            // The enable flag shares the register with the threshold in bit 31, so low_water must
            // stay below that bit.
            low |= GEMLO_FCRTL_XONE;
        }
        high = hw->fc.high_water;
    }
    gemlo_write_reg(hw, GEMLO_FCRTL, low);
    gemlo_write_reg(hw, GEMLO_FCRTH, high);
    return GEMLO_STATUS_SUCCESS;
}
