// The serial receiver's noise measurement (see parvox_serial_snr.h).
#include "model/parvox/parvox_serial_snr.h"

#include <algorithm>
#include <cmath>

namespace hostsim::parvox {

namespace {

// Answers a noise measurement at once: the triggering register write computes the noise word from
// the configured ratio and stores it beside the signal amplitude.
constexpr double kSignalScale = 5.0;
constexpr double kNoiseScale = 6.25;
constexpr long kNoiseWordMax = 0x3FFF;

}  // namespace

uint16_t serialNoiseWord(int64_t tenthsDb, uint8_t amplitude) {
    const double power = std::pow(kSignalScale * amplitude, 2) / kNoiseScale;
    // Solves the ratio formula for noise: amplitude 127 gives a power of 64516, and 220 tenths
    // divides it by about 158.5, leaving 407 (low byte 0x97, high byte 0x01).
    const long word = std::lround(power / std::pow(10.0, (double)tenthsDb / 100.0));
    // The floor of 1 keeps a reader's division by the noise word defined; the ceiling keeps it
    // within 14 bits.
    return (uint16_t)std::clamp(word, 1L, kNoiseWordMax);
}

void attachSerialSnr(AnalogRegisters& analog, std::function<int64_t(const char*)> knob) {
    analog.written = [knob = std::move(knob)](AnalogRegisters& registers, uint32_t page, uint8_t reg, uint8_t value) {
        if (page != kSnrBlock || reg != kSnrControl || value != kSnrMeasure) {
            return;
        }
        const int64_t tenths = knob("serial_snr");
        const uint16_t noise = serialNoiseWord(tenths != 0 ? tenths : kSerialSnrDefaultTenths, kSerialSignalAmplitude);
        registers.set(kSnrBlock, kSnrNoiseLow, (uint8_t)(noise & 0xFF));
        registers.set(kSnrBlock, kSnrNoiseHigh, (uint8_t)(noise >> 8));
        registers.set(kSnrBlock, kSnrSignal, knob("serial_snr_no_signal") != 0 ? 0 : kSerialSignalAmplitude);
    };
}

}  // namespace hostsim::parvox
