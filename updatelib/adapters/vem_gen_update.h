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

// ---- Inventory and verification --------------------------------------------------------------
// Slot 2: the flash size, the identity read of the shadow RAM or EEPROM, the NVM module's
// state (a comparison with slot 17 when the versions are equal), and for a module due the
// image's signature check: 25 with state 3 and reason 17 for a lower security revision, state 3
// with reason 13 for another refusal, state 3 with reason 19 when the image cannot be built.
// 3 when the flash size cannot be read.
VEM_STATUS _VemGenInventoryNvm(VEM_DEVICE* device, VEM_LIST* map);
// Slot 17: the shadow RAM and the whole flash against the image; a difference makes the NVM
// module due (state 2), equality skips it with reason 2. 0 or an error.
VEM_STATUS _VemGenVerifyNvm(VEM_DEVICE* device, VEM_LIST* map);
// Slot 17 with limited flash access: the image is built and the shadow RAM compared only.
VEM_STATUS _VemGenLimitedVerifyNvm(VEM_DEVICE* device, VEM_LIST* map);
// Slot 3: the identity read and the EEPROM module's state; equal versions compare the words.
VEM_STATUS _VemGenInventoryEeprom(VEM_DEVICE* device, VEM_LIST* map);
// Slot 12: the adapter's VPD again after an update. 0 (also without a VPD), 3 for a damaged one.
VEM_STATUS _VemGenInventoryVpdPostUpdate(VEM_DEVICE* device);
// The NVM version word of the device's NVM image at the index: major bits 15:12, minor 7:0.
VEM_STATUS _VemGenGetNvmVersionFromImage(VEM_DEVICE* device, uint32_t wordIndex, uint32_t* major, uint32_t* minor);
// Slot 49: the adapter's signature check of the device's NVM image: 0 (also when the family has
// none), 25 for a lower security revision, 113 else; 101 without an image.
VEM_STATUS _VemGenValidateImageSignature(VEM_DEVICE* device);
// Slot 33: the VPD checksum of the image against the adapter's. 0 (also when either VPD is
// blank or the image has none), 119 when they differ or a VPD is damaged, 103, 8.
VEM_STATUS _VemGenCheckVpdIntegrity(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);

// ---- NVM image and flash write -----------------------------------------------------------------
// Update flags of the image check when an NVM image is built.
constexpr uint32_t VEM_GEN_IMAGE_CHECK_FLAGS = 0x38;
// Write flags of the shared flash write; the second leaves the flash's option ROM as it is
// (bit 0x4), for an option ROM that is kept or written by its own step.
constexpr uint32_t VEM_GEN_WRITE_FLAGS = 0x8000000A;
constexpr uint32_t VEM_GEN_WRITE_FLAGS_KEEP_OROM = 0x8000000E;

// Slot 1: fills an empty handle from the configured NVM image file, has the adapter check it
// and carries the adapter's settings over in place (the preserve rules, the EEPROM map's
// records, the user settings, the module CRCs); in rollback mode the file's image stays as it
// is. 0; 23 for an image the adapter refuses; 113 without a shadow-RAM module; 103; 8; or the
// failing step's status.
VEM_STATUS _VemGenCreateNvmImage(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE* image);
// Slot 1 in its two halves. The check: fills an empty handle from the configured NVM image
// file and has the adapter check it; outside rollback mode the image must also have a
// shadow-RAM module (113) and an NVM structure the adapter takes. Nothing is changed. 0, 23,
// 113, 103, 8 or the structure check's status.
VEM_STATUS _VemGenCheckNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// The preservation of a checked image, in place (a handle on shared bytes gets a copy of its
// own first); nothing in rollback mode. `untouched`, when given, is the same image before any
// change (read only): the map's overwrite records read from it instead of from copies. 0 or
// the failing step's status.
VEM_STATUS _VemGenPreserveNvmImage(VEM_DEVICE* device, VEM_LIST* map, VEM_IMAGE_HANDLE* image,
                                   const VEM_IMAGE_HANDLE* untouched);

// ---- The package's image and the device's --------------------------------------------------
// The families whose slot 1 is _VemGenCreateNvmImage (outside recovery mode) keep in the
// device record the package's image as checked (_VemGenCheckNvmImage), without the adapter's
// settings: shared read-only, so that the records of many adapters, and the copies the checks
// make of them, refer to one image. The image with the adapter's settings is built only where
// it is written or compared, and released after.
//
// The package's image for reading (versions, security revisions, signatures): a copy of the
// handle the record keeps (copies share the buffer; the record owns it), built on first use
// from the configured file (an EEPROM image file's words, or the NVM image file checked by
// _VemGenCheckNvmImage). The map file is read first, as _VemGetNvmImage reads it, so that a
// map it cannot read fails here too. Another family, or recovery mode, gets its
// _VemGetNvmImage. 101, 113 when no image file is configured, or the failing step's status.
VEM_STATUS _VemGenGetPackageNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// The image the device's write writes: the package's with the adapter's settings carried over
// (the preserve rules, the map's records, the user settings, the module CRCs), in a handle of
// the caller's, who releases it. An EEPROM image file gives _VemCreateEepromImage's image;
// another family (or recovery mode) a holder of its _VemGetNvmImage. 0 or the failing step's
// status (24 stays a recovery answer with its image).
VEM_STATUS _VemGenBuildDeviceNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// The same image for slot 17's comparison, saved as `savedName` under -debug_save_image; state
// 3 with reason 19 when it cannot be built. The caller releases it.
VEM_STATUS _VemGenLoadDeviceNvmImage(VEM_DEVICE* device, const char* savedName, VEM_IMAGE_HANDLE* image);
// Slot 48: the adapter's check of the image (23 when refused, with the reason), the option-ROM
// offset, and 107 for a LAN-on-motherboard image that carries an option ROM.
VEM_STATUS _VemGenValidateImageForUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t flags);
// Slot 14: the shared flash write of the image. 0; 23, 121, 25 or 6 by the adapter's answer;
// 8 without an adapter handle; in recovery mode every failure but 25 is 24.
VEM_STATUS _VemGenUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// Slot 24, the NVM module's update: the map, the device's NVM image, the write (slot 14) and,
// unless -sv, the verification of the shadow RAM and of the whole flash. The NVM module ends
// in state 5 with the public form of the status as its result. 0, 24 for a recovery image
// without its manufacturing data, 115 when the verification finds a difference, or the
// failing step's status.
VEM_STATUS _VemGenUpdateFlash(VEM_DEVICE* device);
// The same step under a family's stricter rules: a readiness check that answers 100 (not
// supported) fails the step, and the shadow RAM is compared whatever the adapter says about
// its shadow-RAM module.
struct VEM_GEN_FLASH_STEP_RULES {
    bool ReadinessRequired;
    bool ShadowRamAlwaysCompared;
    // A family's write of the image the step built for this write alone (and releases after
    // it), which the write may change as it goes, so that it needs no copy of its own; NULL:
    // slot 14, which leaves the image it is given as it is. The step verifies the flash
    // against the image as the write left it.
    VEM_STATUS (*WriteBuiltImage)(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE* image);
};
VEM_STATUS _VemGenUpdateFlashWithRules(VEM_DEVICE* device, const VEM_GEN_FLASH_STEP_RULES* rules);

// ---- Update sequence ---------------------------------------------------------------------------------
// Slot 13: the modules of one device in the family's order (NVM, EEPROM, option ROM, the
// function's PHY NVM, RO module), the mask read again after each; a module skipped before the
// update logs its skip line once (state 8). The failure flag is set when the NVM (unless 23,
// 25 or 121) or the PHY NVM failed. The last failure, else 0; 25 for a module skipped because
// of a lower security revision; 101 for a missing argument.
VEM_STATUS _VemGenUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* mask, uint8_t* failed);

// ---- Restore ----------------------------------------------------------------------------------------
// What points a device record's image paths at the backup files of a folder (the backup's
// own rule); installed by the backup. Without it a restore has nothing to write (100).
typedef void (*VEM_ROLLBACK_IMAGE_PATHS)(VEM_DEVICE* device, const char* folder);
void _VemSetRollbackImagePathsFunction(VEM_ROLLBACK_IMAGE_PATHS function);
// Slot 31: writes the backup images of the folder back, module by module (flash, EEPROM,
// option ROM, the function's PHY NVM), on a copy of the device record whose image paths name
// the backup files, with preservation off for the duration. Whatever a module answers, the
// rollback mode is cleared and the copy released before returning. 0, 101, or the first
// failing module's status (the PHY NVM's result last).
VEM_STATUS _VemGenRestoreDevice(VEM_DEVICE* device, VEM_FUNCTION* function, const char* folder);
