// What the registers of the simulated gigabit MACs from adapter MAC type 63 on hold when they
// come out of a device reset (or power-on), where that differs from zero: the flow-control
// address and type (0x28, 0x2C, 0x30), the VLAN ether type (0x38), gqag's receive and transmit
// control (0x100, 0x400) and CTRL, EECD's flash-write field up to MAC type 69 until a flash
// window's field is written (bits 5:4 = 01b, writes disabled; gqai and gqaj also bit 19), and
// EERD's start and done bits from 70 on. The plain registers take their value through the
// register-bit filter, so `stuck_register` and `stuck_bits` spoil a reset value as they spoil a
// write.
#pragma once

#include <cstdint>

#include "model/written_registers.h"

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

// Stores the plain registers' reset values of the MAC type into `registers`.
void applyResetValues(Function& function, uint32_t adapterMacType, WrittenRegisters& registers);
// CTRL as it comes out of reset.
uint32_t ctrlAfterReset(uint32_t adapterMacType);
// The EECD bits the MAC type always reads with.
uint32_t eecdFixedBits(uint32_t adapterMacType);
// EERD as it comes out of reset.
uint32_t eerdAfterReset(uint32_t adapterMacType);

}  // namespace hostsim::vosk
