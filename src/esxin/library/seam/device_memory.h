// The device-memory part of the platform seam: whether another driver of the host holds a PCI
// function's memory BAR for itself, so that this process may not map it. A real host does not
// tell (the OS layer then answers "not supported in this mode"); a simulated host answers its
// function's `memory_bar_exclusive` knob.
#pragma once

#include <cstdint>

// True when the host can tell, with the answer in `held`; false when it cannot (nothing is
// written).
bool KorSeamIsMemoryBarHeldElsewhere(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function, bool* held);
