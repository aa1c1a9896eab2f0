// The gqm class's thermal sensors (gqai, first port): sensor 0 inside the MAC, further
// sensors on the I2C bus at 0xF8 as the NVM's thermal-sensor block (pointer word 0x3E)
// describes them, with their thresholds programmed from that block.
#include "gemlo_gqm.h"

#include "gemlo_osdep.h"

namespace {

constexpr uint32_t GEMLO_THSTAT = 0x08100;    // sensor 0's temperature, low byte
constexpr uint32_t GEMLO_THHIGHTC = 0x08104;  // maximum operating threshold
constexpr uint32_t GEMLO_THLOWTC = 0x0810C;   // caution threshold
constexpr uint16_t GEMLO_NVM_ETS_CFG = 0x003E;
constexpr uint16_t GEMLO_ETS_TYPE_MASK = 0x0038;  // bits 3-5: a sensor kind not handled
constexpr uint16_t GEMLO_ETS_COUNT_MASK = 0x0007;
constexpr uint16_t GEMLO_ETS_COUNT_THREE = 0x0004;  // the data read takes a count with bit 2 as 3
constexpr uint32_t GEMLO_ETS_DELTA_SHIFT = 6;
constexpr uint16_t GEMLO_ETS_DELTA_MASK = 0x1F;
constexpr uint32_t GEMLO_ETS_INDEX_SHIFT = 8;
constexpr uint16_t GEMLO_ETS_INDEX_MASK = 0x3;
constexpr uint32_t GEMLO_ETS_LOCATION_SHIFT = 10;
constexpr uint16_t GEMLO_ETS_LOCATION_MASK = 0xF;
constexpr uint8_t GEMLO_ETS_I2C_ADDRESS = 0xF8;
constexpr uint32_t GEMLO_ETS_SENSORS_STORED = 2;  // sensors 1 and 2 beside the MAC's own
constexpr uint8_t kEtsDataRegisters[] = {0x00, 0x01, 0x23, 0x2A};
constexpr uint8_t kEtsLimitRegisters[] = {0x20, 0x19, 0x1A, 0x30};

bool thermal_supported(const gemlo_hw* hw) { return hw->mac.type == GEMLO_MAC_GQAI && hw->bus.func == 0; }
bool unset(uint16_t word) { return word == 0x0000 || word == 0xFFFF; }

// The thermal block's pointer and configuration word; false when there is none.
bool ets_config(gemlo_hw* hw, uint16_t* pointer, uint16_t* config) {
    if (hw->nvm.ops.read(hw, GEMLO_NVM_ETS_CFG, 1, pointer) != GEMLO_STATUS_SUCCESS || unset(*pointer)) {
        return false;
    }
    return hw->nvm.ops.read(hw, *pointer, 1, config) == GEMLO_STATUS_SUCCESS;
}

}  // namespace

int32_t gemlo_init_thermal_sensor_thresh_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_init_thermal_sensor_thresh_generic");
    if (!thermal_supported(hw)) {
        return GEMLO_STATUS_NOT_IMPLEMENTED;
    }
    gemlo_thermal_sensor* sensors = hw->mac.thermal;
    for (uint32_t i = 0; i < 3; i++) {
        sensors[i] = {};
    }
    sensors[0].location = 1;
    sensors[0].caution_thresh = (uint8_t)gemlo_read_reg(hw, GEMLO_THLOWTC);
    sensors[0].max_op_thresh = (uint8_t)gemlo_read_reg(hw, GEMLO_THHIGHTC);
    uint16_t pointer = 0;
    uint16_t config = 0;
    if (!ets_config(hw, &pointer, &config)) {
        return GEMLO_STATUS_SUCCESS;
    }
    if ((config & GEMLO_ETS_TYPE_MASK) != 0) {
        return GEMLO_STATUS_NOT_IMPLEMENTED;
    }
    const uint16_t count = config & GEMLO_ETS_COUNT_MASK;
    const uint8_t delta = (uint8_t)((config >> GEMLO_ETS_DELTA_SHIFT) & GEMLO_ETS_DELTA_MASK);
    for (uint16_t i = 1; i <= count; i++) {
        uint16_t word = 0;
        (void)hw->nvm.ops.read(hw, (uint16_t)(pointer + i), 1, &word);
        const uint8_t limit = (uint8_t)word;
        const uint8_t reg = kEtsLimitRegisters[(word >> GEMLO_ETS_INDEX_SHIFT) & GEMLO_ETS_INDEX_MASK];
        (void)hw->phy.ops.write_i2c_byte(hw, reg, GEMLO_ETS_I2C_ADDRESS, limit);
        const uint8_t location = (uint8_t)((word >> GEMLO_ETS_LOCATION_SHIFT) & GEMLO_ETS_LOCATION_MASK);
        if (i <= GEMLO_ETS_SENSORS_STORED && location != 0) {
            sensors[i].location = location;
            sensors[i].caution_thresh = limit;
            sensors[i].max_op_thresh = (uint8_t)(limit - delta);
        }
    }
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_get_thermal_sensor_data_generic(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_get_thermal_sensor_data_generic");
    if (!thermal_supported(hw)) {
        return GEMLO_STATUS_NOT_IMPLEMENTED;
    }
    gemlo_thermal_sensor* sensors = hw->mac.thermal;
    sensors[0].temp = (uint8_t)gemlo_read_reg(hw, GEMLO_THSTAT);
    uint16_t pointer = 0;
    uint16_t config = 0;
    if (!ets_config(hw, &pointer, &config)) {
        return GEMLO_STATUS_SUCCESS;
    }
    if ((config & GEMLO_ETS_TYPE_MASK) != 0) {
        return GEMLO_STATUS_NOT_IMPLEMENTED;
    }
    uint16_t count = config & GEMLO_ETS_COUNT_MASK;
    if ((count & GEMLO_ETS_COUNT_THREE) != 0) {
        count = 3;
    }
    // Sensors 1 and 2 at most: the record holds three.
    for (uint16_t i = 1; i < count; i++) {
        uint16_t word = 0;
        (void)hw->nvm.ops.read(hw, (uint16_t)(pointer + i), 1, &word);
        const uint8_t location = (uint8_t)((word >> GEMLO_ETS_LOCATION_SHIFT) & GEMLO_ETS_LOCATION_MASK);
        if (location != 0) {
            const uint8_t reg = kEtsDataRegisters[(word >> GEMLO_ETS_INDEX_SHIFT) & GEMLO_ETS_INDEX_MASK];
            (void)hw->phy.ops.read_i2c_byte(hw, reg, GEMLO_ETS_I2C_ADDRESS, &sensors[i].temp);
        }
    }
    return GEMLO_STATUS_SUCCESS;
}
