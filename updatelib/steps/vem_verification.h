// Verification of what an update wrote: the whole flash against the image meant for it, the
// shadow-RAM module, the ID EEPROM and one flash module, the comparison of the signature
// headers of two modules and, from it, the double reboot a flash update may need. Each reads
// the adapter through the access layer's public operations and reports the first difference.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"
#include "images/vem_images.h"
#include "list/vem_list.h"
#include "nvmmap/vem_nvmmap.h"

// Results of the comparisons besides 0, 8 (device access failed), 101 and 103.
constexpr VEM_STATUS VEM_VERIFY_CONTENTS_DIFFER = 115;
constexpr VEM_STATUS VEM_VERIFY_SIZE_DIFFERS = 116;
constexpr VEM_STATUS VEM_VERIFY_HEADER_DIFFERS = 117;  // a module's signature header

// Whether the device's flash holds the image: 0, 115 at the first difference (a level-3 line
// names it), else an error code. The excluded records name words that may differ; on an NVM
// with a structure version they are compared as the device holds them (the array is compacted
// in place). An option ROM kept by -P or SKIP OROM, or configured with an image of its own, is
// compared as the device holds it too, so only its range is left out of the comparison.
// Step lines "Flash verification started/finished".
VEM_STATUS _VemVerifyFlash(VEM_DEVICE* device, VEM_NVM_LOCATION* excluded, uint32_t excludedCount,
                           VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// The same with an image built for this comparison alone, which its caller releases after it:
// the device's words go into that image itself (a shared file's bytes get a copy, as above).
VEM_STATUS _VemVerifyFlashWithOwnImage(VEM_DEVICE* device, VEM_NVM_LOCATION* excluded, uint32_t excludedCount,
                                       VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);

// The comparison of the device's EEPROM or shadow RAM with an image (the EEPROM module's):
// 0 equal, 115 different, else an error code.
typedef VEM_STATUS (*VEM_EEPROM_VERIFIER)(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE image);
// Installed by the EEPROM module; NULL removes it.
void _VemSetEepromVerifier(VEM_EEPROM_VERIFIER verifier);

// The shadow-RAM module (flash module 0) of the image against the device's shadow RAM through
// the EEPROM module's comparison: 0 when they match, 115 when they differ (a difference is a
// failed verification), 3 when the image holds no shadow-RAM module, 8 without an adapter
// handle, 100 while no EEPROM module is installed, 101 without a device or map records, or
// the comparison's error.
VEM_STATUS _VemVerifyShadowRam(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE image);

// The ID EEPROM read whole and compared with the image over the image's length: 0, 115 at the
// first difference, 116 for an image longer than the ID EEPROM, 8 when the adapter has none or
// it cannot be read, 101 without a device, image or adapter handle, 103.
VEM_STATUS _VemVerifyIdeeprom(VEM_DEVICE* device, VEM_IMAGE_HANDLE image);

// Whether the signature header of the module the location's pointer names is the same on the
// device and in the image: 0, or 117 at the first differing word. A module reached through
// the EEPROM words is not compared (0). 8 for a failed read, else the location's error.
VEM_STATUS _VemCompareModuleCss(KOR_ADAPTER_HANDLE adapter, VEM_IMAGE_HANDLE image, const VEM_NVM_LOCATION* location);

// With a FEATURES double-reboot bit set, compares the signature headers of the modules NVM
// words 3 and 4 point to; when one differs, drives the GPIO of the lowest bit set and adds the
// double reboot to the device's required actions (unless a double reboot, power cycle or
// delayed reboot is already required). 0, or the comparison's error. Without a bit set nothing
// is read.
VEM_STATUS _VemPrepareFlashUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE image);

// One flash module against a buffer: 0, 115 at the first difference (its offset through
// *offset), 116 when the module's size differs, 8 when it cannot be read, 101, 103.
VEM_STATUS _VemVerifyModule(KOR_ADAPTER_HANDLE adapter, const uint8_t* buffer, uint32_t size, uint32_t module,
                            uint32_t* offset, VEM_PROGRESS_CALLBACK progress);
