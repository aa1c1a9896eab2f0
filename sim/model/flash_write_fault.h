// A flash write that fails: the function knob `flash_write_fail_after` N makes the N-th NVM
// write step of a simulated adapter's firmware or device (an erase or a program, counted in the
// units `power_loss_after` counts for that family) from when the knob took its value answer
// an error, once: the knob is cleared as it fires, the device goes on answering, and what the
// step did is left as it is (each family says how much of it). A sweep can choose its points
// from the same step counts as a power-loss sweep.
#pragma once

#include <cstdint>

namespace hostsim {

class Function;

constexpr const char* kFlashWriteFailKnob = "flash_write_fail_after";

// The count of one model: the knob value it last saw and the steps counted since.
struct FlashWriteFaultCount {
    int64_t seen = 0;
    uint32_t steps = 0;
};

// One NVM write step: true when it is the one that fails (the knob is then cleared).
bool flashWriteFailsNow(Function& function, int64_t& seen, uint32_t& steps);
inline bool flashWriteFailsNow(Function& function, FlashWriteFaultCount& count) {
    return flashWriteFailsNow(function, count.seen, count.steps);
}

}  // namespace hostsim
