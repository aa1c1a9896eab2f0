// The 10-gigabit family's own preservation item: the LESM words of one board, carried over
// only when both the device and the image are new enough.
#pragma once

#include <cstdint>

#include "preserve/vem_preserve.h"

// The subsystem ids of the one board whose LESM words the family carries over. The subsystem
// vendor id (another firm's PCI vendor id) is not given to us: the value here is a placeholder
// until it is known.
constexpr uint16_t VEM_LESM_SUBSYSTEM_VENDOR_ID = 0xFFFE;
constexpr uint16_t VEM_LESM_SUBSYSTEM_ID = 0x18D0;

VEM_STATUS _VemParvoxPreserveLesm(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
