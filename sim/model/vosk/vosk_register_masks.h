// The bits of the simulated gigabit MAC's plain control registers that take a write, by
// generation: what the register test's tables read back (a bit outside the mask reads 0),
// and a knob that sticks bits of one register. Knobs:
//   stuck_register   the offset (in the generation's own layout) of a register whose
//                    `stuck_bits` read 0 whatever is written (0: none)
//   stuck_bits       the bits that stay 0 (0: bit 0)
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

// The value a write of `value` to `offset` leaves in the register on a MAC of `macType`.
uint32_t writtenValue(Function& function, uint32_t macType, uint32_t offset, uint32_t value);

}  // namespace hostsim::vosk
