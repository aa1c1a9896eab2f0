// The option ROM carried by an NVM image, the generic option-ROM write and the PFA words a
// dual-bank device keeps about its option ROM after a write.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "images/vem_images.h"
#include "modules/vem_orom.h"

// PFA TLVs a dual-bank device keeps about its option ROM.
constexpr uint16_t VEM_PFA_TLV_COMBO_VERSION = 0x132;  // CIVD: two words
constexpr uint16_t VEM_PFA_TLV_BOOT_CAPABILITIES = 0x33;
constexpr uint16_t VEM_PFA_TLV_PXE_VERSION = 0x32;
// The update flags the generic option-ROM write hands to the module writer.
constexpr uint32_t VEM_GEN_OROM_WRITE_FLAGS = 8192;
// The image's authentication was refused by the adapter.
constexpr VEM_STATUS VEM_OROM_AUTHENTICATION_REFUSED = 121;
// The option ROM built is larger than the flash area or module that takes it.
constexpr VEM_STATUS VEM_OROM_IMAGE_TOO_LARGE = 106;

// Reads the FLB file of the device's option-ROM module and builds the option ROM for the
// device into `image` (`room` bytes); `size` out: its bytes. The reader's, the build's status.
VEM_STATUS _VemOromBuildFromFile(VEM_DEVICE* device, uint8_t* image, uint32_t room, uint32_t* size);
// Writes a built option ROM by the family's method (with the debug option, a copy is saved
// first), then reads the flash's option-ROM versions and runs the family's post-update
// actions (slot 29) with them, the image and its combo. 121 when the adapter refuses the
// image's authentication, 6 for another write failure or unreadable versions, 101; else the
// post-update actions' status (100 for a family without them).
VEM_STATUS _VemWriteOromImage(VEM_DEVICE* device, const uint8_t* image, uint32_t size, uint32_t flags);

// Copies the device's option-ROM area into the NVM image at the family's option-ROM offset
// in the image, stopping at the image's end: an NVM update then keeps the running option
// ROM. 101, 8 without an adapter, the read's and the offset's status; 109 for an offset
// beyond the image.
VEM_STATUS _VemPreserveOrom(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// The option-ROM module of the device's NVM image file (flash module 7 as the image lays it
// out) into `destination`; `size` in: room, out: bytes. 101; 8 without an adapter or when the
// module's size cannot be told; 109 for a module beyond the image; 161 for too little room;
// the image's and the offset's status.
VEM_STATUS _VemGetOromFromNvmImage(VEM_DEVICE* device, uint8_t* destination, uint32_t* size);
// flag := the image's option ROM is enabled: the word at `wordIndex` is not 0xFFFF and its
// bit 11 is clear. 101, or the read's status.
VEM_STATUS _VemValidateImageOromSupport(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t wordIndex,
                                        bool* enabled);
// Slot 25 of the families with one NVM bank: the option ROM built from the FLB file (or, without
// one, taken from the NVM image) written into the flash's option-ROM area, the preboot words
// updated (slot 29) and the area verified. Skipped (result 0) with -P or SKIP OROM; 6 without
// option-ROM support or area, for a failed write or post-update step; 106 for an image larger
// than the area; 121 when the image's authentication is refused; 115 when verification finds
// a difference. The module's result is the status filtered to an exit code (6).
VEM_STATUS _VemGenUpdateOrom(VEM_DEVICE* device);

// Slot 29 of the dual-bank families: the PFA TLVs of the combo version (0x132, from the
// image's CIVD record), the boot capabilities (0x33, from the combo) and the PXE version
// (0x32, from the flash's versions) brought in line with the option ROM written. A missing TLV
// is logged and skipped; after a write the shadow-RAM checksum is brought up to date. 101 for
// missing arguments; 8 when the CIVD, the capabilities or the PXE version cannot be formed or
// the checksum cannot be updated; a TLV read's or write's status.
VEM_STATUS _VemDoubleBankDeviceOromPostUpdateActions(VEM_DEVICE* device, void* flashVersions, const uint8_t* image,
                                                     uint32_t imageSize, void* comboInformation);
