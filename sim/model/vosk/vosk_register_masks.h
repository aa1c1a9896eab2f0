// The bits of the simulated gigabit MAC's plain control registers that take a write, by
// generation: what the register test's tables read back (a bit outside the mask reads 0),
// and a knob that sticks bits of one register. Knobs:
//   stuck_register   the offset (in the generation's own layout) of a register whose
//                    `stuck_bits` read 0 whatever is written (0: none)
//   stuck_bits       the bits that stay 0 (0: bit 0)
// gqm's circuit breaker: its rule registers (0xA000-0xAFFF) keep their writable bits, and the
// register 0x5B84 shows it fused in (bit 3) from power-on. Knob:
//   circuit_breaker_absent  flag: 0x5B84 bit 3 reads clear
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

// The value a write of `value` to `offset` leaves in the register on a MAC of `macType`.
uint32_t writtenValue(Function& function, uint32_t macType, uint32_t offset, uint32_t value);
// A register's value before anything was written to it, where the generation gives one here
// (false: none of these).
bool powerOnValue(Function& function, uint32_t macType, uint32_t offset, uint32_t* value);

}  // namespace hostsim::vosk
