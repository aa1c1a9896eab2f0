// The 40-gigabit family's feature-configuration preservation: the item routine that aligns the
// image's feature settings with the device's, by the configuration-metadata modules of both.
#pragma once

#include <cstdint>

#include "preserve/vem_preserve.h"

VEM_STATUS _VemPreserveAnvmConfig(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);

// One entry of a configuration-metadata
// module (flash module 12), and its parsers. Counts are capacities on entry when an array is
// given and the number found on return; 0 or 109 (the module ends too early).
struct VEM_METADATA_FEATURE {
    uint16_t Fcid;
    uint16_t Flags;   // bit 3: wide entry (a mask for two words)
    uint32_t Offset;  // shadow-RAM word
    uint32_t Mask;
};
constexpr uint32_t KOR_FLASH_MODULE_SHADOW_RAM_ID = 0;
bool _VemCheckAnvmPreserveConditions(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image);
VEM_STATUS _VemGetValidMetadataFcids(const uint8_t* module, uint32_t length, uint16_t* fcids, uint32_t* count);
VEM_STATUS _VemParseNvmMetadataFeatures(const uint8_t* module, uint32_t length, VEM_METADATA_FEATURE* entries,
                                        uint32_t* count);
VEM_STATUS _VemAlignFcidConfig(uint16_t fcid, const VEM_METADATA_FEATURE* imageEntries, uint32_t imageCount,
                               const VEM_METADATA_FEATURE* deviceEntries, uint32_t deviceCount,
                               const VEM_IMAGE_HANDLE* deviceShadowRam, VEM_IMAGE_HANDLE* image);
