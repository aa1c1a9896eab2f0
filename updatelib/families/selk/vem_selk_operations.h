// The 40-gigabit family's update operations that are its own: the ETrack id of an NVM image
// (slot 42).
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "images/vem_images.h"

// Slot 42: image words 0x2D (low half) and 0x2E (high half); 112 when the high half does not
// carry the ETrack mark 0x8 in its top four bits (the id untouched); 101 without arguments.
VEM_STATUS _VemSelkGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId);
