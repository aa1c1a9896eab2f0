// The option word and the base-driver-mode flag.
#include "core/vem_options.h"

uint32_t VemOptionFlags = 0;

namespace {
bool _vemBaseDriverMode = true;
}  // namespace

void VemSetOptionFlags(uint32_t mask) { VemOptionFlags |= mask; }

void VemClearOptionFlags(uint32_t mask) { VemOptionFlags &= ~mask; }

bool VemAreOptionFlagsSet(uint32_t mask) { return (VemOptionFlags & mask) == mask; }

void VemSetBaseDriverMode(bool baseDriverMode) { _vemBaseDriverMode = baseDriverMode; }

bool VemIsBaseDriverMode() { return _vemBaseDriverMode; }
