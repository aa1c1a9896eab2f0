// A register bit that sticks at one, set by the function's knobs.
#include "model/selk/selk_stuck_bits.h"

#include "model/function.h"

namespace hostsim::selk {

uint32_t withStuckBits(Function& function, uint32_t offset, uint32_t value) {
    const int64_t ones = function.fault("reg_stuck_ones");
    if (ones == 0 || function.fault("reg_stuck_offset") != (int64_t)offset) {
        return value;
    }
    return value | (uint32_t)ones;
}

}  // namespace hostsim::selk
