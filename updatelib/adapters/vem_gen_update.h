// The generic NVM operations of the families that keep one NVM bank (server gigabit,
// 10-gigabit before the dual-bank generation, 40-gigabit), as the family fillers install them
// in the operation table: the VPD location, the NVM image built from the configured NVM image
// file with the adapter's settings carried over, its check, the write through the shared
// flash write with its verification, the update sequence of one device, and the restore of a
// device from its backup images.
//
// The adapter is reached through the access layer on the handle of the device's current
// function. Single-threaded.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// ---- VPD location ---------------------------------------------------------------------------
// The word offset of the VPD as the device's preserve rule for the VPD (item 12) resolves it on
// the adapter (slot 18) or in the image (slot 19). 0; 8 without an adapter handle; 103 when the
// rules hold no VPD item; or the resolution's status (110 when the VPD pointer is not set).
VEM_STATUS _VemGenGetVpdOffset(VEM_DEVICE* device, uint32_t selector, uint32_t* wordOffset);
VEM_STATUS _VemGenGetVpdOffsetFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* wordOffset);
