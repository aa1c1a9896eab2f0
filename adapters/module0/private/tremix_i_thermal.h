// The thermal block of the gqm-class MACs: the temperature (bits 8..0), the three alarm
// thresholds (low byte the threshold in degrees, bits 23..16 the hysteresis), the alarm status
// and the temperature override (bit 31 on, the forced temperature in the low bits).
#pragma once

#include <cstdint>

constexpr uint32_t KOR_TREMIX_REG_THERMAL_TEMPERATURE = 0x8100;
constexpr uint32_t KOR_TREMIX_REG_THERMAL_THRESHOLD_LOW = 0x8104;
constexpr uint32_t KOR_TREMIX_REG_THERMAL_THRESHOLD_MID = 0x8108;
constexpr uint32_t KOR_TREMIX_REG_THERMAL_THRESHOLD_HIGH = 0x810C;
constexpr uint32_t KOR_TREMIX_REG_THERMAL_STATUS = 0x8110;
constexpr uint32_t KOR_TREMIX_REG_THERMAL_OVERRIDE = 0x811C;
