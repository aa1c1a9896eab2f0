// Recovery of an adapter whose firmware runs in recovery mode: its NVM image is lost, so the
// update writes a whole image and takes the adapter's identity (MAC addresses, subsystem ids,
// part number) from a reserved area of the NVM that survives, by recovery rules instead of the
// normal preservation rules.
//
// This header holds the generic part, which any family reaches through its operation table:
// the recovery rule rows and their lookup, the part-number routine the rows name, the readers
// of the secure area for a family's own locations, and the recovery forms of the NVM inventory,
// the option-ROM inventory, the NVM version, the image's signature check and the image build.
// The family routines the rows name are installed by the family (VemSetRecoveryRoutine); an
// empty slot fails its item with 100, so a recovery image is never built silently without them.
//
// Single-threaded; nothing is kept between calls but the installed routines.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"

// ---- Recovery rule rows ------------------------------------------------------------------------
// The structure version of the image-side (target) row of a MAC type; the adapter-side (source)
// row is the first row of the MAC type, asked for with version 0.
constexpr uint32_t VEM_RECOVERY_TARGET_VERSION = 0xA000;
constexpr uint32_t VEM_RECOVERY_SOURCE_VERSION = 0;

// Item ids of the recovery rows besides the part number (VEM_ITEM_PBA).
constexpr uint32_t VEM_RECOVERY_ITEM_SUBSYSTEM_VENDOR_ID = 201;
constexpr uint32_t VEM_RECOVERY_ITEM_SUBSYSTEM_ID = 202;
constexpr uint32_t VEM_RECOVERY_ITEM_MNG_MAC_ADDRESSES = 111;
constexpr uint32_t VEM_RECOVERY_ITEM_MAC_ADDRESSES = 112;

// The family routines the rows name, by slot.
enum VEM_RECOVERY_ROUTINE : uint32_t {
    VEM_RECOVERY_ROUTINE_SUB_IDS = 0,        // subsystem vendor id and subsystem id per PF
    VEM_RECOVERY_ROUTINE_PBA = 1,            // part number
    VEM_RECOVERY_ROUTINE_MAC_ADDRESSES = 2,  // port MAC table
    VEM_RECOVERY_ROUTINE_MNG_MAC_ADDRESSES = 3,
    VEM_RECOVERY_ROUTINE_SAN_MAC_ADDRESSES = 4,
    VEM_RECOVERY_ROUTINE_MAC_ADDRESS = 5,  // one LAN MAC address
    VEM_RECOVERY_ROUTINE_COUNT = 6,
};
// Installs (or, with NULL, empties) one slot; a slot out of range is ignored.
void VemSetRecoveryRoutine(uint32_t slot, VEM_NVM_PRESERVE_FUNCTION routine);
// Empties every slot.
void VemClearRecoveryRoutines();

// The entries the families' recovery rows name: each calls the routine installed in its slot,
// or fails the item with 100 when none is installed.
VEM_STATUS _VemRecoverySubIdsEntry(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemRecoveryPbaEntry(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemRecoveryMacAddressesEntry(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                         VEM_NVM_LOCATION*);
VEM_STATUS _VemRecoveryMngMacAddressesEntry(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                            VEM_NVM_LOCATION*);
VEM_STATUS _VemRecoverySanMacAddressesEntry(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*,
                                            VEM_NVM_LOCATION*);
VEM_STATUS _VemRecoveryMacAddressEntry(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);

// The recovery rows of a family (VEM_FAMILY_PRESERVE_RULES::RecoveryRows, searched from the
// first) each name a preservation rule set; every set a recovery row names is taken by exactly
// one MAC type, so the set stands for the MAC type. The minimal-id fields are empty.

// The row of the MAC type with the structure version (0: the MAC type's first row), or 101
// when none matches (the row NULL).
VEM_STATUS _VemFindRecoveryDeviceConfigRecord(KOR_MAC_TYPE macType, uint32_t structVersion,
                                              const VEM_DEVICE_CONFIG** row);
// The arrays of the device's recovery: the target (image-side) array with its CRC array from
// the target row, and, when asked for (source not NULL), the source (adapter-side) array from
// the source row. 0 or 101 (traced "_VemFindRecoveryDeviceConfigRecord error").
VEM_STATUS _VemGetRecoveryNvmArray(const VEM_NVM_SOURCE* device, const VEM_NVM_LOCATION** target, uint32_t* targetCount,
                                   const VEM_NVM_LOCATION** source, uint32_t* sourceCount, const VEM_NVM_LOCATION** crc,
                                   uint32_t* crcCount);

// Largest part-number block an image may name, in words (its length word counted).
constexpr uint32_t VEM_RECOVERY_PBA_MAX_WORDS = 6;
// The part number from the adapter record into the image record's part-number words: an
// image block in the pointer form (word 0xFAFA, then the block's word) takes the block's length
// (clipped to 6 in the image, traced); the direct form copies two words. A preserve routine.
VEM_STATUS _VemRecoveryPba(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                           VEM_NVM_LOCATION* deviceRecord);

// ---- Secure-area readers -----------------------------------------------------------------------
// The function's MAC address from three words at the family's location (first word first, each
// word low byte first). The location's status when it cannot be resolved; 8 for a failed read;
// 101 for no function.
VEM_STATUS _VemGenReadMacAddressFromSecureArea(VEM_FUNCTION* function, VEM_NVM_LOCATION location);
// The device's ETrack id from two words at the family's location: the second word is the upper
// half. The location's status, 8 for a failed read, 101 for no device.
VEM_STATUS _VemGenReadETrackIdFromSecureArea(VEM_DEVICE* device, VEM_NVM_LOCATION location);

// ---- Recovery operations of the table --------------------------------------------------------
// Slot 2 in recovery mode: ETrack id from the secure area (slot 43; a failure leaves 0 and
// makes the result 3), serial number, NVM version (slot 15), and the NVM due (state 2, reason
// 15) whenever an image is configured unless its signature check refuses it (25: reason 17;
// other: reason 13); no image: state 3, reason 1. 8 without an adapter, 3 when the flash size
// cannot be read.
VEM_STATUS _VemGenRecoveryInventoryNvm(VEM_DEVICE* device, VEM_LIST* nvmMapRecords);
// Slot 5 in recovery mode: the option ROM due (state 2, reason 15) when both an option-ROM file
// and an NVM image are configured, else state 0. 0, 101 for no device.
VEM_STATUS _VemGenRecoveryInventoryOrom(VEM_DEVICE* device);
// Slot 15 in recovery mode: the NVM version is not readable and is cleared. 0, 101.
VEM_STATUS _VemGenRecoveryGetNvmVersion(VEM_DEVICE* device);
// Slot 49 in recovery mode: the adapter's signature check of the configured NVM image file,
// only while the device has no NVM image loaded (else 101). 0 (also when the adapter has no
// check), 25 for a lower security revision, 113 for another refusal; a file that cannot be
// read sets the NVM state 3 and gives its status.
VEM_STATUS _VemGenRecoveryValidateImageSignature(VEM_DEVICE* device);
// The whole VPD (pointer word 0x2F, 512 words) carried over when the EEPROM map's preserve
// section asks for ALL of it; 0 when no entry does. 101 for no device or image.
VEM_STATUS _VemGenRecoveryPreserveVpd(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, const VEM_NVMMAP_VPD* entries,
                                      uint32_t count);
// Slot 1 in recovery mode: the manufacturing-data check (slot 44; any answer but 0 and 100 is
// returned at once), the image from the configured file when the handle is empty, the
// manufacturing data restored by the recovery rows ("Manufacturing data was restored
// successfully." or the warning that it was not; the build goes on), the whole VPD when the map
// asks for it, the map's VPD edits and the module CRCs (24 when they cannot be computed). The
// last failure of the restore, VPD and edit steps, else 0.
VEM_STATUS _VemGenRecoveryCreateNvmImage(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image);
