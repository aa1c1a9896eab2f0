// The 10-gigabit family's own answers in the operation table: the set-up run when a Tqk or
// Vqh device is opened, its NVM layout, ETrack id, NVM version of a flash bank, MAC address,
// VPD location, PF index and CSS header size, and the ETrack id of an image.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"

VEM_STATUS _VemParvoxInitializationAdapterFamilySpecific(VEM_DEVICE* device);
VEM_STATUS _VemTqkSetDeviceSettigs(VEM_DEVICE* device);
VEM_STATUS _VemTqkReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address);
VEM_STATUS _VemTqkGetPfIndex(VEM_DEVICE* device, uint32_t* index);
VEM_STATUS _VemTqkReadETrackId(VEM_DEVICE* device, uint32_t versionType);
VEM_STATUS _VemGetNvmEetrackOffset(uint32_t* low, uint32_t* high);
VEM_STATUS _VemTqkReadNvmVersionFromNvmBank(VEM_DEVICE* device, uint32_t bank, VEM_PHY_VERSION* version);
VEM_STATUS _VemTqkGetVpdOffset(VEM_DEVICE* device, uint32_t selector, uint32_t* wordOffset);
VEM_STATUS _VemTqkGetNvmModuleDescriptor(VEM_DEVICE* device, uint32_t moduleId, void* descriptor);
VEM_STATUS _VemTqkGetNvmControlWord1Offset(VEM_DEVICE* device, uint32_t* offset);
VEM_STATUS _VemTqkPfaGetVpdModuleDescriptor(VEM_DEVICE* device, void* descriptor);
VEM_STATUS _VemTqkGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords);
VEM_STATUS _VemParvoxGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId);
