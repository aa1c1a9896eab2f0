// The internal thermal sensor of the simulated gqm-class parts (gqm, gqn, gqs, gqai, gqaj) as
// the overheating-alarm logic sees it: the temperature 0x8100 (bits 8..0, read-only), three
// alarm thresholds 0x8104, 0x8108 and 0x810C (low byte the threshold in degrees Celsius, bits
// 23..16 the hysteresis), the alarm status 0x8110 (alarm 1 bit 30, alarm 2 bit 1, alarm 3
// bit 0; its other bits are a stored register) and the temperature override 0x811C (bit 31 on: the sensor reads the forced
// temperature in bits 8..0). An alarm sets when the temperature rises above its threshold and
// clears when it falls below the threshold less the hysteresis; between the two it keeps its
// state; a threshold of 0 is not programmed and its alarm stays clear. The thresholds are the model's stored registers (0x8104 and 0x810C power on with the
// maximum and caution values of vosk_registers.h, 0x8108 with 0).
//
// Knobs (function): thermal_celsius N: the sensor measures N degrees (0: the power-on 48);
// thermal_alarms_dead flag: the alarm status reads 0 whatever the temperature.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace hostsim::vosk {

constexpr uint32_t kRegThermalAlarm2 = 0x08108;
constexpr uint32_t kRegThermalStatus = 0x08110;
constexpr uint32_t kRegThermalOverride = 0x0811C;
constexpr uint32_t kThermalOverrideOn = 1u << 31;
constexpr uint32_t kThermalTemperatureMask = 0x1FF;

class ThermalBlock {
public:
    // What the block needs of the model at an access: a stored threshold register, the knobs.
    struct Inputs {
        std::function<uint32_t(uint32_t)> stored;
        int64_t measuredCelsius = 0;  // 0: the power-on temperature
        bool alarmsDead = false;
    };
    // The temperature, status and override registers are the block's; the thresholds stay
    // the model's stored registers.
    static bool owns(uint32_t offset);
    // The override is the block's to write; the status bits other than the alarms are the
    // model's stored register, the temperature takes no write.
    static bool takesWrite(uint32_t offset);
    uint32_t read(uint32_t offset, const Inputs& in);
    void write(uint32_t offset, uint32_t value, const Inputs& in);
    // A device reset: the override off, the alarms clear.
    void powerOn();

private:
    uint32_t temperature(const Inputs& in) const;
    void follow(const Inputs& in);

    uint32_t override_ = 0;
    std::array<bool, 3> alarms_{};
};

}  // namespace hostsim::vosk
