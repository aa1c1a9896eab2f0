// Where the modules of a dual-bank adapter lie: a module (NVM, option ROM, netlist) is found
// through a pointer word of the shadow RAM, its bank size through a second word, and its
// active bank through one bit of control word 1. These turn that layout into byte offsets
// of the active and the inactive copy of a module, on the adapter or inside an image, find
// the shadow-RAM copy behind the NVM module's signature (CSS) header, and read the NVM
// module's state of such an adapter for the inventory.
//
// Which words a family uses is told by its operation table (slots 81 to 83).
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "images/vem_images.h"

// What slot 81 fills for a flash module id. The first 32 bits hold the pointer word (low
// half) and the bank-size word (high half), the bank bit follows.
struct VEM_NVM_MODULE_DESCRIPTOR {
    uint16_t PointerWord;     // shadow-RAM word of the module's pointer
    uint16_t BankSizeWord;    // shadow-RAM word of one bank's size, in 4 KB units
    uint16_t BankSelectMask;  // bit of control word 1 that says the second bank is active
};

// Flash module ids of the dual-bank layout.
constexpr uint32_t VEM_FLASH_MODULE_OROM = 7;
constexpr uint32_t VEM_FLASH_MODULE_NETLIST = 13;
constexpr uint32_t VEM_FLASH_MODULE_NVM = 14;

// A pointer word as a word offset: bit 15 set counts 4 KB units (value x 2048 words).
uint32_t _VemDecodeNvmPointer(uint16_t word);
// The decoded pointer word at a word index of the image: 0 or the accessor's status.
VEM_STATUS _VemReadNvmPointerFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordIndex, uint32_t* offset);
// The decoded pointer word of the adapter's shadow RAM (slot 75): 0 or 108.
VEM_STATUS _VemReadShadowRamPointer(VEM_DEVICE* device, uint32_t wordOffset, uint32_t* offset);

// Byte offsets of the module's two copies on the adapter (image NULL) or in the image.
// 101 for no device or no output; the family's or the reads' failures.
VEM_STATUS _VemGetNvmModuleOffset(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t moduleId,
                                  uint32_t* activeOffset, uint32_t* inactiveOffset);
// The CSS header length (2 x field + 8) of the module copy at a byte offset.
VEM_STATUS _VemGetNvmCssHeaderLength(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t moduleOffset,
                                     uint32_t* length);
// The byte offset of the shadow-RAM copy inside the active or the inactive NVM module copy;
// exactly one output must be given (else 101).
VEM_STATUS _VemGetOffsetToNvmShadowramCopy(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t* activeOffset,
                                           uint32_t* inactiveOffset);

// The pending ETrack id and NVM version of the inactive NVM bank into the device record.
VEM_STATUS _VemInventoryInactiveShadowramCopyInFlash(VEM_DEVICE* device);
// The serial number of the adapter as "%08X%08X" (high half first) into the device record;
// "N/A" when it cannot be read.
void _VemReadSerialNumberText(VEM_DEVICE* device);
// The NVM module inventory of a dual-bank adapter: ETrack id, pending copy, module action,
// checksum, VPD from the PFA, serial number and NVM version. Only a missing adapter handle
// (8) and a failed NVM-version read end it early; other failures become the result.
VEM_STATUS _VemGetInfoFromShadowram(VEM_DEVICE* device);

// The VPD read from the PFA that the inventory calls; installed by the VPD module, absent
// until then (the VPD state stays "not set").
typedef VEM_STATUS (*VEM_PFA_VPD_INVENTORY)(VEM_DEVICE* device);
void _VemSetPfaVpdInventory(VEM_PFA_VPD_INVENTORY inventory);
