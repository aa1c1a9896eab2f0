// What the OEM files' writers share and nobody outside them needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/vem_device.h"

// A 16-bit field of the function's PCI configuration header (the adapter-list node's copy).
inline uint16_t _VemOemPciWord(const VEM_FUNCTION* function, size_t offset) {
    const uint8_t* header = function->Node->PciConfigSpace;
    return (uint16_t)(header[offset] | header[offset + 1] << 8);
}
