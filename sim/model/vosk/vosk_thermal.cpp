/*
 * Works out the sensor's temperature, forced or measured, and latches three alarms from it with
 * hysteresis. The alarms are re-evaluated when the status is read or the override is written, so a
 * rise and fall between two such accesses leaves no mark. The caller passes the thresholds and the
 * measured value in with each access; the state kept here is the override and the alarm latches.
 */
#include "model/vosk/vosk_thermal.h"

#include "model/vosk/vosk_registers.h"

namespace hostsim::vosk {

namespace {

// Entry i here, in kStatusBits and in alarms_ stands for the same alarm, so the three keep one
// order.
constexpr std::array<uint32_t, 3> kThresholdRegisters = {kRegThermalMaximum, kRegThermalAlarm2, kRegThermalCaution};
constexpr std::array<uint32_t, 3> kStatusBits = {1u << 30, 1u << 1, 1u << 0};
constexpr uint32_t kThresholdMask = 0xFF;
constexpr uint32_t kHysteresisShift = 16;
constexpr uint32_t kHysteresisMask = 0xFF;

}  // namespace

bool ThermalBlock::owns(uint32_t offset) {
    return offset == kRegThermalTemperature || offset == kRegThermalStatus || offset == kRegThermalOverride;
}

bool ThermalBlock::takesWrite(uint32_t offset) { return offset == kRegThermalOverride; }

uint32_t ThermalBlock::temperature(const Inputs& in) const {
    if ((override_ & kThermalOverrideOn) != 0) {
        return override_ & kThermalTemperatureMask;
    }
    // The nine-bit mask wraps a large knob value: 600 reads as 88.
    return in.measuredCelsius > 0 ? (uint32_t)in.measuredCelsius & kThermalTemperatureMask : kThermalPowerOnTemperature;
}

void ThermalBlock::follow(const Inputs& in) {
    const int32_t t = (int32_t)temperature(in);
    for (size_t i = 0; i < kThresholdRegisters.size(); i++) {
        const uint32_t reg = in.stored(kThresholdRegisters[i]);
        const int32_t threshold = (int32_t)(reg & kThresholdMask);
        // With threshold 100 and hysteresis 5 the alarm sets at 101, holds from 95 to 100 and
        // clears at 94. The arithmetic is signed because the hysteresis may exceed the threshold.
        const int32_t hysteresis = (int32_t)((reg >> kHysteresisShift) & kHysteresisMask);
        if (threshold == 0) {
            alarms_[i] = false;  // not programmed
        } else if (t > threshold) {
            alarms_[i] = true;
        } else if (t < threshold - hysteresis) {
            alarms_[i] = false;
        }
    }
}

uint32_t ThermalBlock::read(uint32_t offset, const Inputs& in) {
    switch (offset) {
    case kRegThermalTemperature: return temperature(in);
    case kRegThermalOverride: return override_;
    case kRegThermalStatus: {
        follow(in);
        uint32_t v = in.stored(offset);  // the other status bits are the model's stored register
        // The dead-alarms knob hides the bits here, after follow() has updated the latches.
        for (size_t i = 0; i < alarms_.size() && !in.alarmsDead; i++) {
            v |= alarms_[i] ? kStatusBits[i] : 0;
        }
        return v;
    }
    default: return 0;
    }
}

void ThermalBlock::write(uint32_t offset, uint32_t value, const Inputs& in) {
    if (offset == kRegThermalOverride) {
        override_ = value & (kThermalOverrideOn | kThermalTemperatureMask);
        follow(in);
    }
    // The temperature is measured and the status follows it: writes do not change them.
}

void ThermalBlock::powerOn() {
    override_ = 0;
    alarms_ = {};
}

}  // namespace hostsim::vosk
