// MAC services described by the EEPROM and the board: device capabilities, the FCoE boot
// status, packet-buffer sizing, the priority map, the thermal sensors, the manageability
// checks and the bypass controller's bit-banged exchange.
#include "parvox_api.h"
#include "parvox_eeprom.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

// Thermal sensors on the I2C bus.
constexpr uint8_t kThermalSensorAddress = 0xF8;
// Indexed by bits 8-9 of a sensor's EEPROM word; the threshold table below uses the same index, so
// the two must keep the same order.
constexpr uint8_t kThermalDataRegister[4] = {0x00, 0x01, 0x23, 0x2A};
constexpr uint8_t kThermalThresholdRegister[4] = {0x20, 0x19, 0x1A, 0x30};
constexpr uint16_t kThermalReservedBits = 0x38;  // configuration bits 3-5 must be 0
constexpr uint16_t kThermalCountMask = 0x7;
// The configuration word holds the sensor count in bits 0-2 and the margin in bits 6-10: 0x0283
// means 3 sensors and a margin of 10.
constexpr uint16_t kThermalMarginShift = 6;
constexpr uint16_t kThermalMarginMask = 0x1F;

// The sensor block of the EEPROM on a function that has it: MAC type 2, LAN function 0.
bool _parvox_thermal_applies(parvox_hw* hw) {
    return hw->mac.type == PARVOX_MAC_TQB && (parvox_read_reg(hw, PARVOX_STATUS) & PARVOX_STATUS_LAN_ID_1) == 0;
}

// Bypass controller lines on the software-definable pin register, by MAC type.
struct parvox_bypass_lines {
    uint32_t mac_type;
    uint32_t clock;
    // Direction bits sit 8 places above their lines, for example clock 0x80 and direction 0x8000.
    // A set bit makes the line an output, a clear one an input.
    uint32_t direction_out;
    uint32_t direction_in;
    uint32_t data_in;
};
constexpr parvox_bypass_lines kBypassLines[] = {
    {PARVOX_MAC_TQB, 0x80, 0x8000, 0x4000, 0x40},
    {PARVOX_MAC_TQD, 0x4, 0x400, 0x200, 0x2},
};
constexpr uint32_t kBypassDataOut = 0x1;
constexpr uint32_t kBypassDataOutDirection = 0x100;

// Returns an entry of the static table, or null for a MAC type without bypass lines; the caller
// must test for null.
const parvox_bypass_lines* _parvox_bypass_lines(uint32_t mac_type) {
    for (const parvox_bypass_lines& lines : kBypassLines) {
        if (lines.mac_type == mac_type) {
            return &lines;
        }
    }
    return nullptr;
}

// One step of the bit-banged exchange. The flush makes the pin change reach the device before the
// 1 ms wait, which sets the pace of the clock.
void _parvox_bypass_write(parvox_hw* hw, uint32_t value) {
    parvox_write_reg(hw, PARVOX_SDP_CONTROL, value);
    parvox_write_flush(hw);
    parvox_delay_ms(1);
}

}  // namespace

// A failed read is the result, with no capability bits: bit 0 means "any module allowed",
// which an unread word must never grant.
int parvox_get_device_caps_generic(parvox_hw* hw, uint16_t* caps) {
    parvox_trace_entry(__func__);
    const int status = parvox_read_eeprom(hw, PARVOX_DEVICE_CAPS, caps);
    if (status != PARVOX_SUCCESS) {
        *caps = 0;
    }
    return status;
}

int parvox_get_fcoe_boot_status_generic(parvox_hw* hw, uint16_t* status_out) {
    parvox_trace_entry(__func__);
    *status_out = 0xFFFF;
    uint16_t caps = 0;
    int status = parvox_read_eeprom(hw, PARVOX_ISCSI_FCOE_BOOT, &caps);
    // Without bit 0x20 there is no boot status to look up: the call succeeds and the output stays
    // 0xFFFF. Callers have to check the value as well as the status.
    if (status != PARVOX_SUCCESS || (caps & 0x20) == 0) {
        return status;
    }
    uint16_t pointer = 0;
    status = parvox_read_eeprom(hw, PARVOX_OEM_PTR, &pointer);
    // A pointer of 0 or 0xFFFF counts as an absent block, again success with 0xFFFF.
    if (status != PARVOX_SUCCESS || pointer == 0 || pointer == 0xFFFF) {
        return status;
    }
    uint16_t word = 0;
    status = parvox_read_eeprom(hw, pointer, &word);
    if (status == PARVOX_SUCCESS) {
        *status_out = word & 1;
    }
    return status;
}

void parvox_setup_rx_packet_buffers(parvox_hw* hw, uint32_t buffers, uint32_t headroom_kb, int strategy) {
    parvox_trace_entry(__func__);
    // No buffers counts as one; the hardware has eight.
    const uint32_t count = buffers == 0 ? 1 : buffers > PARVOX_PB_COUNT ? PARVOX_PB_COUNT : buffers;
    // Headroom larger than the whole buffer gives 0 rather than wrapping round to a huge unsigned
    // size.
    uint32_t available = hw->mac.rx_pb_size > headroom_kb ? hw->mac.rx_pb_size - headroom_kb : 0;
    uint32_t i = 0;
    if (strategy == 1) {
        // The first half get a quarter more than an equal share; the rest share what is left.
        const uint32_t larger = count / 2;
        if (larger != 0) {
            // With 512 KB available and 8 buffers, each of the first four gets 512 * 5 / 32 = 80
            // KB. That leaves 192 KB, so the other four get 48 KB each below.
            const uint32_t size = available * 5 / (count * 4);
            for (; i < larger; ++i) {
                parvox_write_reg(hw, PARVOX_RX_PB_SIZE + 4 * i, size << PARVOX_PB_SIZE_SHIFT);
            }
            available -= size * larger;
        }
    }
    if (strategy == 0 || strategy == 1) {
        // The divisor cannot be 0, because i is at most half of count and count is at least 1.
        // With a single buffer strategy 1 has no larger half, so that buffer takes everything.
        // Other strategy values leave the receive sizes of the buffers in use unchanged.
        const uint32_t size = available / (count - i);
        for (; i < count; ++i) {
            parvox_write_reg(hw, PARVOX_RX_PB_SIZE + 4 * i, size << PARVOX_PB_SIZE_SHIFT);
        }
    }
    const uint32_t tx_size = PARVOX_TX_PB_TOTAL / count;
    // The size is in bytes and the threshold in kilobytes, hence the shift by 10 before the
    // reserve is taken off.
    const uint32_t tx_threshold = (tx_size >> 10) - PARVOX_TX_PB_THRESHOLD_RESERVE_KB;
    for (i = 0; i < count; ++i) {
        parvox_write_reg(hw, PARVOX_TX_PB_SIZE + 4 * i, tx_size);
        parvox_write_reg(hw, PARVOX_TX_PB_THRESHOLD + 4 * i, tx_threshold);
    }
    // Buffers beyond count are zeroed in the three register sets, so sizes from an earlier, larger
    // layout do not linger. i carries on from the loop above.
    for (; i < PARVOX_PB_COUNT; ++i) {
        parvox_write_reg(hw, PARVOX_RX_PB_SIZE + 4 * i, 0);
        parvox_write_reg(hw, PARVOX_TX_PB_SIZE + 4 * i, 0);
        parvox_write_reg(hw, PARVOX_TX_PB_THRESHOLD + 4 * i, 0);
    }
}

// Unpacks eight 3-bit fields, one per priority, so map must have room for 8 entries. A register
// value of 0x88 gives 0, 1, 2 and then zeros.
void parvox_get_rx_priority_tc_map(parvox_hw* hw, uint8_t* map) {
    const uint32_t value = parvox_read_reg(hw, PARVOX_RX_UP_TO_TC);
    for (uint32_t i = 0; i < 8; ++i) {
        map[i] = (uint8_t)((value >> (3 * i)) & 0x7);
    }
}

// ---- Thermal sensors -------------------------------------------------------------------------------------------
int parvox_get_thermal_sensor_data_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (!_parvox_thermal_applies(hw)) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    uint16_t pointer = 0;
    int status = parvox_read_eeprom(hw, PARVOX_THERMAL_PTR, &pointer);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (pointer == 0 || pointer == 0xFFFF) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    uint16_t config = 0;
    status = parvox_read_eeprom(hw, pointer, &config);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if ((config & kThermalReservedBits) != 0) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    // A count with bit 2 set, that is 4 to 7, is replaced by PARVOX_THERMAL_SENSORS.
    uint32_t sensors = config & kThermalCountMask;
    if ((sensors & 0x4) != 0) {
        sensors = PARVOX_THERMAL_SENSORS;
    }
    for (uint32_t i = 0; i < sensors; ++i) {
        uint16_t word = 0;
        status = parvox_read_eeprom(hw, (uint16_t)(pointer + 1 + i), &word);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        const uint32_t location = (word >> 10) & 0xF;
        // Location 0 marks an entry with no sensor to report, so the I2C bus is not used for it.
        if (location == 0) {
            continue;
        }
        const uint32_t index = (word >> 8) & 0x3;
        uint8_t temp = 0;
        status = parvox_read_i2c_byte(hw, kThermalDataRegister[index], kThermalSensorAddress, &temp);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        hw->mac.thermal_sensors[i].temp = temp;
    }
    return PARVOX_SUCCESS;
}

// Programs the alarm thresholds from the EEPROM into the sensor chip and records them in hw. Here
// a failed EEPROM read of the pointer or configuration is logged and reported as
// PARVOX_NOT_IMPLEMENTED, whereas the data function returns the read's own error.
int parvox_init_thermal_sensor_thresh_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // The table is emptied before the checks, so a function without sensors does not keep old
    // entries.
    for (parvox_thermal_sensor& sensor : hw->mac.thermal_sensors) {
        sensor = {};
    }
    if (!_parvox_thermal_applies(hw)) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    uint16_t pointer = 0;
    if (parvox_read_eeprom(hw, PARVOX_THERMAL_PTR, &pointer) != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom read at offset %d failed\n", __func__, PARVOX_THERMAL_PTR);
        return PARVOX_NOT_IMPLEMENTED;
    }
    if (pointer == 0 || pointer == 0xFFFF) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    uint16_t config = 0;
    if (parvox_read_eeprom(hw, pointer, &config) != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom read at offset %d failed\n", __func__, pointer);
        return PARVOX_NOT_IMPLEMENTED;
    }
    if ((config & kThermalReservedBits) != 0) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    const uint32_t sensors = config & kThermalCountMask;
    const uint32_t margin = (config >> kThermalMarginShift) & kThermalMarginMask;
    uint32_t recorded = 0;
    for (uint32_t i = 0; i < sensors; ++i) {
        const uint16_t offset = (uint16_t)(pointer + 1 + i);
        uint16_t word = 0;
        if (parvox_read_eeprom(hw, offset, &word) != PARVOX_SUCCESS) {
            parvox_debug("%s: eeprom read at offset %d failed\n", __func__, offset);
            // One unreadable entry is skipped and the remaining sensors are still set up.
            continue;
        }
        const uint8_t threshold = (uint8_t)word;
        // A word of 0x0664 splits into threshold 100, index 2 and location 1, so 100 goes to
        // threshold register 0x1A.
        const uint32_t index = (word >> 8) & 0x3;
        const uint8_t location = (uint8_t)((word >> 10) & 0xF);
        parvox_write_i2c_byte(hw, kThermalThresholdRegister[index], kThermalSensorAddress, threshold);
        // The threshold is written to the chip even for location 0, but only located sensors are
        // recorded, packed from the start of the table and limited to its size.
        if (location != 0 && recorded < PARVOX_THERMAL_SENSORS) {
            parvox_thermal_sensor& sensor = hw->mac.thermal_sensors[recorded++];
            sensor.location = location;
            sensor.threshold = threshold;
            // With a threshold of 100 and a margin of 10 this stores 90.
            sensor.threshold_less_margin = (uint8_t)(threshold - margin);
        }
    }
    return PARVOX_SUCCESS;
}

// ---- Manageability ---------------------------------------------------------------------------------------------
bool parvox_mng_present(parvox_hw* hw) {
    if (hw->mac.type < PARVOX_MAC_TQB) {
        return false;
    }
    return (parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FWSM)) & PARVOX_FWSM_FW_MODE_PT) != 0;
}

// Needs the pass-through firmware mode and the receive bit in the management control register.
// Types up to PARVOX_MAC_TQD must also not have manageability gated off; later types skip that
// test.
bool parvox_mng_enabled(parvox_hw* hw) {
    const uint32_t fwsm = parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FWSM));
    if ((fwsm & PARVOX_FWSM_MODE_MASK) != PARVOX_FWSM_FW_MODE_PT) {
        return false;
    }
    if ((parvox_read_reg(hw, PARVOX_MNG_CONTROL) & PARVOX_MNG_CONTROL_RECEIVE) == 0) {
        return false;
    }
    if (hw->mac.type <= PARVOX_MAC_TQD) {
        return (parvox_read_reg(hw, parvox_map(hw, PARVOX_MAP_FACTPS)) & PARVOX_FUNCTION_STATUS_MNG_GATED) == 0;
    }
    return true;
}

bool parvox_is_fiber(parvox_hw* hw) {
    const uint32_t media = parvox_get_media_type(hw);
    return media == PARVOX_MEDIA_FIBER || media == PARVOX_MEDIA_FIBER_QSFP;
}

// ---- Bypass controller -----------------------------------------------------------------------------------------
int parvox_bypass_rw_generic(parvox_hw* hw, uint32_t cmd, uint32_t* status) {
    parvox_trace_entry(__func__);
    if (status == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    const parvox_bypass_lines* lines = _parvox_bypass_lines(hw->mac.type);
    if (lines == nullptr) {
        return PARVOX_ERR_DEVICE_NOT_SUPPORTED;
    }
    *status = 0;
    uint32_t value = parvox_read_reg(hw, PARVOX_SDP_CONTROL);
    value = ((value | lines->direction_out | kBypassDataOutDirection) & ~lines->direction_in) | lines->clock;
    // Data falls while the clock is high, which marks the start of a transfer; only then does the
    // clock go low for the first bit.
    _parvox_bypass_write(hw, value | kBypassDataOut);
    _parvox_bypass_write(hw, value & ~kBypassDataOut);
    value &= ~(lines->clock | kBypassDataOut);
    _parvox_bypass_write(hw, value);
    uint32_t received = 0;
    // Highest bit first. Data is set up while the clock is low, the clock is pulsed, and the reply
    // bit is sampled after it has fallen again, so the order of these steps matters.
    for (int bit = 31; bit >= 0; --bit) {
        // The data-out line is bit 0 of the register, so the command bit can be merged in without
        // a shift.
        value = (value & ~kBypassDataOut) | ((cmd >> bit) & 1);
        _parvox_bypass_write(hw, value);
        _parvox_bypass_write(hw, value | lines->clock);
        _parvox_bypass_write(hw, value & ~lines->clock);
        value = parvox_read_reg(hw, PARVOX_SDP_CONTROL);
        received = (received << 1) | ((value & lines->data_in) != 0 ? 1u : 0u);
    }
    // Data rises while the clock is high, which marks the end of the transfer, the mirror of the
    // start.
    value = (value | lines->clock) & ~kBypassDataOut;
    _parvox_bypass_write(hw, value);
    _parvox_bypass_write(hw, value | kBypassDataOut);
    *status = (cmd & PARVOX_BYPASS_CMD_MASK) | (received & 0x3FFFFFFF);
    return PARVOX_SUCCESS;
}

// Tells whether a reply matches what was written. The top two bits must agree, then the masks
// choose which bits count for that command. Neither mask includes PARVOX_BYPASS_WRITE_EN, so in
// may still carry it.
bool parvox_bypass_valid_rd(uint32_t in, uint32_t out) {
    if ((in & PARVOX_BYPASS_CMD_MASK) != (out & PARVOX_BYPASS_CMD_MASK)) {
        return false;
    }
    switch (in & PARVOX_BYPASS_CMD_MASK) {
    case 0: return ((in ^ out) & 0x73FF0) == 0 && (out & 0xC) != 0;
    case 0x40000000: return ((in ^ out) & 0x3FFFFFF) == 0;
    default: return true;
    }
}

// Reads the current word, changes it and writes it back, then reads again to confirm. A failed
// exchange is reported as PARVOX_ERR_INVALID_ARGUMENT whatever its cause.
int parvox_bypass_set_generic(parvox_hw* hw, uint32_t cmd, uint32_t event, uint32_t action) {
    parvox_trace_entry(__func__);
    uint32_t value = 0;
    if (parvox_bypass_rw(hw, cmd, &value) != PARVOX_SUCCESS) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    // Bits in event are cleared before action is set: 0x1C with event 0xC and action 0x4 becomes
    // 0x14. The generic exchange copies the command bits of cmd into value, so they carry over to
    // the write.
    const uint32_t updated = (value & ~event) | action;
    uint32_t answer = 0;
    if (parvox_bypass_rw(hw, updated | PARVOX_BYPASS_WRITE_EN, &answer) != PARVOX_SUCCESS) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    // With both command bits set there is no read-back, only a 100 ms wait.
    if ((updated & PARVOX_BYPASS_CMD_MASK) == PARVOX_BYPASS_CMD_MASK) {
        parvox_delay_ms(100);
        return PARVOX_SUCCESS;
    }
    // The controller may need time to show the new setting, so a mismatch is retried, up to six
    // reads in total, before PARVOX_ERR_BYPASS.
    for (uint32_t i = 0; i < PARVOX_BYPASS_SET_RETRIES; ++i) {
        if (parvox_bypass_rw(hw, 0, &value) != PARVOX_SUCCESS) {
            return PARVOX_ERR_INVALID_ARGUMENT;
        }
        if (parvox_bypass_valid_rd(updated | PARVOX_BYPASS_WRITE_EN, value)) {
            return PARVOX_SUCCESS;
        }
    }
    return PARVOX_ERR_BYPASS;
}

int parvox_bypass_rd_eep_generic(parvox_hw* hw, uint32_t address, uint8_t* byte) {
    parvox_trace_entry(__func__);
    uint32_t value = 0;
    // The first exchange, with the write-enable bit 0x20000000 set, hands over the address; the
    // second, after 100 ms, fetches the byte from the low 8 bits of the reply. Address 0x12 sends
    // 0xA0001200 and then 0x80001200.
    if (parvox_bypass_rw(hw, 0xA0000000 | (address << 8), &value) != PARVOX_SUCCESS) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    parvox_delay_ms(100);
    if (parvox_bypass_rw(hw, 0x80000000 | (address << 8), &value) != PARVOX_SUCCESS) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    *byte = (uint8_t)value;
    return PARVOX_SUCCESS;
}
