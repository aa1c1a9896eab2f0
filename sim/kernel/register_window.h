// BAR0 register access as the simulated drivers perform it for their callers: 32-bit
// accesses at any byte offset (an unaligned one touches the two dwords it spans) and
// narrow accesses of 1 or 2 bytes, all on top of the function's aligned dword accessors.
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::kernel {

// Reads `width` bytes (1, 2 or 4) at byte `offset` of BAR0 into the low bits of *value.
bool ReadBar0(Function& function, uint32_t offset, uint32_t width, uint32_t* value);
// Writes the low `width` bytes of `value` at byte `offset`, keeping the other bytes of the
// dwords touched.
bool WriteBar0(Function& function, uint32_t offset, uint32_t width, uint32_t value);

// The same as the tool driver performs them: an access the function's model takes with its
// width (DeviceModel::takesWidth) reaches the model as one access of that width; any other
// works on dwords as above.
bool ReadBar0Sized(Function& function, uint32_t offset, uint32_t width, uint32_t* value);
bool WriteBar0Sized(Function& function, uint32_t offset, uint32_t width, uint32_t value);

}  // namespace hostsim::kernel
