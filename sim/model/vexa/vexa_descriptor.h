// The 100-gigabit family's admin descriptor: the common one (shared by the CSR mailbox and
// the rings), with the return code and the opcode only this family's firmware has.
#pragma once

#include <cstdint>

#include "model/admin_descriptor.h"

namespace hostsim::vexa {

using namespace hostsim::admin;

constexpr uint16_t kRcBadOpcode = 3;
constexpr uint16_t kRcExists = 13;  // the thing to add is there already

// The EMP reset through the firmware: the device restarts once the command is taken.
constexpr uint16_t kOpcodeEmpReset = 0x0709;

}  // namespace hostsim::vexa
