// A register bit that sticks: the knobs reg_stuck_offset (the register) and reg_stuck_ones
// (the bits that read 1 whatever was written) spoil what the host reads of one plain register.
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

// `value` as the host reads register `offset` of the function, with the stuck bits set.
uint32_t withStuckBits(Function& function, uint32_t offset, uint32_t value);

}  // namespace hostsim::selk
