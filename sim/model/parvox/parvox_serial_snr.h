// The noise measurement of a tqb function's serial receiver, in its analog registers (block
// = page 1): writing kSnrMeasure to register kSnrControl starts it, and the registers then
// hold the signal amplitude (kSnrSignal, 7 bits) and the 14-bit noise word (kSnrNoiseLow,
// kSnrNoiseHigh) that give the lane's signal-to-noise ratio:
//     ratio (dB) = 10 log10((5 x amplitude)^2 / noise / 6.25).
// Each function is one lane. Knobs (function): `serial_snr` the lane's ratio in tenths of a
// dB (0: kSerialSnrDefaultTenths), `serial_snr_no_signal` (flag: the amplitude reads 0).
#pragma once

#include <cstdint>
#include <functional>

#include "model/parvox/parvox_analog.h"

namespace hostsim::parvox {

constexpr uint8_t kSnrBlock = 1;
constexpr uint8_t kSnrControl = 0x42;
constexpr uint8_t kSnrMeasure = 0xA9;
constexpr uint8_t kSnrNoiseLow = 0x5E;
constexpr uint8_t kSnrNoiseHigh = 0x5F;
constexpr uint8_t kSnrSignal = 0x86;
// Placeholders: the amplitude the receiver reads, and the ratio of a lane without the knob.
constexpr uint8_t kSerialSignalAmplitude = 0x7F;
constexpr int64_t kSerialSnrDefaultTenths = 220;

// The noise word that gives `tenthsDb` with `amplitude` (at least 1, at most 0x3FFF).
uint16_t serialNoiseWord(int64_t tenthsDb, uint8_t amplitude);

// Makes the registers answer the measurement; `knob` gives a function knob's value.
void attachSerialSnr(AnalogRegisters& analog, std::function<int64_t(const char*)> knob);

}  // namespace hostsim::parvox
