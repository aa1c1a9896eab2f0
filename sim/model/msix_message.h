// The message of one MSI-X table entry (four dwords: address low, address high, data, vector
// control), as the families' models send it.
#pragma once

#include <cstdint>

namespace hostsim {

class Function;

// The entry's data dword written at its 64-bit address into the host's physical memory, unless
// the function's knob msix_dead_vector names this vector (vector + 1: its messages never
// leave). True when the device sent it; `landed` tells whether the host's memory took it (a
// zero address or no memory takes nothing).
bool sendMsixMessage(Function& function, const uint32_t* entry, uint32_t vector, bool* landed);

}  // namespace hostsim
