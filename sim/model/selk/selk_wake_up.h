// The wake-up filters of the simulated 40-gigabit adapter, per PF p: the wake-up enable
// (0xB8080 + 4p bit 0), the mode (0x6B400 + 4p: bit 0 a frame to the function's own or the
// broadcast address, bit 1 a magic packet; the meaning of the mode bits is this model's
// placeholder) and the latched causes (0x6B600 + 4p: bit 0 an address wake-up, bit 1 a magic
// packet, bit 2 set with either; a written 1 clears its bit). A magic packet carries six 0xFF
// bytes followed by the function's own address sixteen times anywhere in its data. Only frames
// with a good FCS are looked at. Knob `wake_up_none` (flag): no frame latches anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

constexpr uint32_t kRegWakeEnable = 0xB8080;
constexpr uint32_t kRegWakeMode = 0x6B400;
constexpr uint32_t kRegWakeStatus = 0x6B600;
constexpr uint32_t kWakeModeAddress = 0x1;
constexpr uint32_t kWakeModeMagic = 0x2;
constexpr uint32_t kWakeAddress = 0x1;
constexpr uint32_t kWakeMagic = 0x2;
constexpr uint32_t kWakeLatched = 0x4;

// A write of the causes register of the function's PF (a written 1 clears its bit); false for
// any other register.
bool wakeUpWrite(Function& function, uint32_t offset, uint32_t value);
// Latches the causes a received frame (its `length` data bytes) raises under the PF's mode.
void wakeUpFrame(Function& function, const uint8_t* data, size_t length);

}  // namespace hostsim::selk
