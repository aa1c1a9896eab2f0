// The option-ROM module of the update library: the option ROM of the device's flash read,
// verified and taken stock of component by component, the update decision, the generic
// inventory operations and the dual-bank (100-gigabit) option-ROM operations of the
// per-family table.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "zor.h"

// Results of the module's steps (besides 0, 100 and 101).
constexpr VEM_STATUS VEM_OROM_INVENTORY_ERROR = 3;  // a version or list step failed
constexpr VEM_STATUS VEM_OROM_UPDATE_ERROR = 6;     // the option ROM could not be handled
constexpr VEM_STATUS VEM_OROM_DEVICE_ERROR = 8;     // adapter or flash access failed
constexpr VEM_STATUS VEM_OROM_BUILD_ERROR = 107;    // identity, combo or build failure
constexpr VEM_STATUS VEM_OROM_AREA_UNREADABLE = 113;
constexpr VEM_STATUS VEM_OROM_DIFFERENT = 115;  // verification found a difference or the image is too large

// Flags of a component record.
constexpr uint32_t VEM_OROM_COMPONENT_ON_DEVICE = 0x1;
constexpr uint32_t VEM_OROM_COMPONENT_IN_IMAGE = 0x2;
// Where versions come from.
constexpr uint32_t VEM_OROM_SOURCE_DEVICE = 0;
constexpr uint32_t VEM_OROM_SOURCE_IMAGE = 1;
// The running and the pending copy of a dual-bank option ROM.
constexpr uint32_t VEM_OROM_RUNNING = 0;
constexpr uint32_t VEM_OROM_PENDING = 1;
// Room for an option ROM built from an FLB file before the area's size is known.
constexpr uint32_t VEM_OROM_BUFFER_SIZE = 0x138000;

// Update decisions (state in the low half, skip reason in the high half).
constexpr uint64_t VemOromDecision(uint32_t state, uint32_t reason) { return (uint64_t)reason << 32 | state; }

// ---- The option ROM of the flash and of images ---------------------------------------------
// The option-ROM area of the flash in a new buffer (KOR_FREE): flash module 7 whole, else byte
// by byte from the area's start. 8 area size or flash size unknown, 103, 113 a byte unreadable
// or the area running past the flash.
VEM_STATUS _VemReadOromImage(KOR_ADAPTER_HANDLE adapter, uint8_t** buffer, uint32_t* size);
// 0 when the flash's option-ROM area holds `image`; 115 at the first difference (an info line
// names it) or for an image larger than the area; 8 when the flash cannot be read; 101, 103.
VEM_STATUS _VemVerifyOrom(VEM_DEVICE* device, const uint8_t* image, uint32_t imageSize, VEM_PROGRESS_CALLBACK progress);
// Records every component of an option ROM with a version into the device's component list:
// as found on the device (source 0) or in the image to write (source 1). 103 when the chain
// cannot be read; the first failing record ends the walk with its status.
VEM_STATUS _VemReadOromVersions(VEM_DEVICE* device, uint32_t source, const uint8_t* oprom, uint32_t size);
// One component (CLP loaders are recorded as SMCLP). 101 source above 1 or no option ROM; 3
// for a component the chain does not hold or a list failure.
VEM_STATUS _VemInventoryOromImage(VEM_DEVICE* device, uint32_t source, const uint8_t* oprom, uint32_t size,
                                  uint32_t type, const uint8_t version[4]);
// The option ROM to write, built from the FLB file for the device's identity and the combo of
// the configured components: 107 for an identity, combo or build failure ("Unsupported OROM
// Combo Image.\n" for a combo the FLB does not allow). `size` in: room, out: bytes.
VEM_STATUS _VemCreateOromImage(VEM_DEVICE* device, const uint8_t* flb, uint32_t flbSize, uint8_t* out, uint32_t* size);
// (state, reason) from the CIVDs: (0, 0) without a device, image path or device CIVD; (3, 6)
// in a refusing debug mode; (3, 4) with SKIP OROM; (0, 0) when the CIVDs differ or the update
// is forced (-f); else (1, 0), or (3, 2) when a pending copy is compared.
uint64_t _VemDetermineOromUpdateAction(VEM_DEVICE* device);

// Whether the device's NVM marks an option ROM as present: the LAN-on-motherboard bit (bit 11)
// clear in word 3 (gigabit modules) or word 16 (the others; on the 10-gigabit module a word of
// 0xFFFF also counts as present). 8 when the module or the word cannot be read.
VEM_STATUS VemIsOromModulePresent(VEM_DEVICE* device, bool* present);

// ---- Generic operations ---------------------------------------------------------------------
// The new option-ROM state and reason, printing the decision line; `inventoryCall` true from
// the inventory, false from the availability check.
uint64_t _VemGenCheckOromUpdateRequired(VEM_DEVICE* device, bool inventoryCall);
VEM_STATUS _VemGenInventoryOrom(VEM_DEVICE* device);       // slot 5
VEM_STATUS _VemGenInventoryOromCombo(VEM_DEVICE* device);  // slot 6
// Slot 7: the device's components found again after a write (their flags cleared first);
// nothing in recovery mode after a failed NVM or option-ROM write, nor without an option-ROM
// area. 0 and 100 pass; other failures give 3.
VEM_STATUS _VemGenInventoryOromPostUpdate(VEM_DEVICE* device);
// Slot 39 of the families whose NVM word 5 points at the option ROM (device or image): the
// byte offset; 110 for a pointer that is not set, 108 when the device word cannot be read.
VEM_STATUS _VemGenGetOromOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* byteOffset);

// ---- Dual-bank option ROM -------------------------------------------------------------------
// Byte offsets of the running and the free copy of module 7 (option ROM), 13 (netlist) or 14
// (NVM), from the image's words when one is given, else from the device. 101 for another
// module, 108 when a device word cannot be read, 109 for an image too short.
VEM_STATUS _VemDoubleBankDeviceGetModuleOffset(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t module,
                                               uint32_t* running, uint32_t* free);
VEM_STATUS _VemDoubleBankDeviceGetOromOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image,
                                             uint32_t* byteOffset);  // slot 39
bool _VemDoubleBankDeviceIsOromUpdateSupported(VEM_DEVICE* device);
// The running (0) or the pending (1) copy of the option ROM into the buffer: 8 read failure,
// 101 another version type.
VEM_STATUS _VemDoubleBankDeviceReadOromImage(VEM_DEVICE* device, uint32_t versionType, uint8_t* buffer,
                                             uint32_t length);
VEM_STATUS _VemDoubleBankDeviceInventoryOrom(VEM_DEVICE* device);       // slot 5
VEM_STATUS _VemDoubleBankDeviceInventoryOromCombo(VEM_DEVICE* device);  // slot 6

// ---- Writing the option ROM -------------------------------------------------------------------
// Slot 50: the option ROM built from the FLB file offered to the module's check. 25 for a lower
// security revision, 113 for another refusal, the build's failure; 101 without a file.
VEM_STATUS _VemGenValidateOromSignature(VEM_DEVICE* device);
// Slot 29 of the generic families: the capability and setup words of the combo, then the PXE
// and iSCSI version words (8 when either fails; 101 for missing arguments).
VEM_STATUS _VemGenOromPostUpdateActions(VEM_DEVICE* device, void* flashVersions, const uint8_t* image,
                                        uint32_t imageSize, void* comboInformation);
// Slot 25 of the dual-bank families: the option ROM built from the FLB file written into the
// free bank. Skipped (result 0) with -P or SKIP OROM; 8 without an adapter; 6 when the module
// size is unknown, the write or the version read fails; 106 for an image larger than the
// module; 121 when the firmware refuses the image's signature.
VEM_STATUS _VemDoubleBankDeviceUpdateOrom(VEM_DEVICE* device);

// Sets a component record's flag and one of its versions (the device's with
// VEM_OROM_COMPONENT_ON_DEVICE, else the image's), appending the record when the list has none
// of the type. 3 on a list failure.
VEM_STATUS _VemOromRecordComponent(VEM_DEVICE* device, uint32_t type, uint32_t flag, uint32_t version);

// ---- Walking the chain in the flash ---------------------------------------------------------------
// flag := the image at the flash offset is a PXE image ("UNDI" at its UNDI pointer, or else at
// byte 32). 8 when the flash cannot be read.
VEM_STATUS _VemCheckIfOromComponentIsPxe(KOR_ADAPTER_HANDLE adapter, uint32_t offset, bool* pxe);
// A component's version read from its image at the flash offset into the entry of its type.
// 3 for a type without a version or a failed read.
VEM_STATUS _VemGetOromVersionsFromDevice(VEM_DEVICE* device, ZOR_OROM_VERSIONS* versions, uint32_t type,
                                         uint32_t offset);
// Records a component found on the device (setup and shared images are not components; a CLP
// loader is recorded as SMCLP with its own version). 3 on a list failure.
VEM_STATUS _VemInventoryOromComponentOnDevice(VEM_DEVICE* device, uint32_t type, const ZOR_OROM_VERSIONS* versions);
// The combo version of the CIVD record on a 512-byte step of the area. 8 for a failed read; 3
// for a name longer than 31 ("Combo Image Version Name length is incorrect (length = %d).\n")
// or an area without a record.
VEM_STATUS _VemReadCivdModuleFromDevice(KOR_ADAPTER_HANDLE adapter, uint32_t start, uint32_t* civd);
VEM_STATUS _VemGetCivd(VEM_DEVICE* device);
// Slot 6 with limited flash access: the chain walked in the flash, image by image. 3 for a
// component it cannot recognise ("Cannot recognize OROM component\n") or a failed read.
VEM_STATUS _VemGenInventoryOromOnDevice(VEM_DEVICE* device);
// The combo (type list ended by 0) of the flash's option ROM, walked in place. 8 for an area
// the adapter lacks ("No Option ROM.\n") or a failed read.
VEM_STATUS VemGetImageTypeFromDevice(KOR_ADAPTER_HANDLE adapter, uint32_t combo[ZOR_COMBO_LIST_SIZE]);
// Slot 40: the combo by walking the flash, or from the area read whole.
VEM_STATUS _VemGenGetOromImageCombiLimitedFlashAccess(VEM_DEVICE* device, uint32_t* combo);
VEM_STATUS _VemGenGetOromImageCombi(VEM_DEVICE* device, uint32_t* combo);

// ---- The option-ROM update step -------------------------------------------------------------------
// Runs the family's option-ROM write (slot 25) between the step lines "\tOROM update started."
// and "successful" / "failed" (shown when the family supports an option ROM). A success logs
// "OROM update successful for [SS:BBB:DD:FF] - <branding>" and "  Updated from <CIVD before> to
// <image CIVD>"; a failure logs "OROM update failed for ..." and the exit-code text of the
// result as errors and stores the rebuilt module mask (the modules still due skipped with
// reason 8) through `mask`. The write's code; 100 when the family has none; 101 for a missing
// device or mask.
VEM_STATUS _VemUpdateOromModule(VEM_DEVICE* device, uint32_t* mask);
