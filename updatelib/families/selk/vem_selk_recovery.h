// The 40-gigabit family's recovery operations: the operation-table slots a filler installs
// while the adapter's firmware runs in recovery mode (the NVM write, the secure-section reads
// of the ETrack id, the MAC address and the part number, and the check of the manufacturing
// data), and the routines the recovery rows name (updatelib/recovery/), which restore the
// subsystem ids, the part number and the port and management MAC addresses of the secure
// section into the new image.
//
// The secure section is the area pointer word 0x59 names: +1 a header word of validity bits,
// +2/+3 the ETrack id, +4 the part-number block (5 words), +9 a count word (port MAC addresses
// in the low byte, management MAC addresses in the high byte), +10 + 3n the MAC address of
// entry n (n = 8 x device number + function number), count word + 13 the management MAC
// addresses. Single-threaded.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"
#include "preserve/vem_preserve.h"

// Header bits of the secure section.
constexpr uint16_t VEM_SELK_SECURE_DEVICE_ID_PRESENT = 0x1;
constexpr uint16_t VEM_SELK_SECURE_IMAGE_VERSION_PRESENT = 0x2;
constexpr uint16_t VEM_SELK_SECURE_PBA_VALID = 0x4;
constexpr uint16_t VEM_SELK_SECURE_MACS_VALID = 0x8;
constexpr uint16_t VEM_SELK_SECURE_MNG_MACS_VALID = 0x10;
// Missing manufacturing data: the recovery stops before an image is built.
constexpr VEM_STATUS VEM_SELK_NO_MANUFACTURING_DATA = 124;
// The wait after a recovery write, for the adapter to take the new image.
constexpr uint32_t VEM_SELK_RECOVERY_WRITE_WAIT_MS = 10000;

// ---- Operation-table slots in recovery mode ---------------------------------------------------
// Slot 14: the generic NVM write with the recovery write flag, then the wait. The write's status.
VEM_STATUS _VemSelkRecoveryNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image);
// Slot 43: the ETrack id from the secure section. 0 or 8.
VEM_STATUS _VemSelkReadETrackIdFromSecureArea(VEM_DEVICE* device);
// Slot 38: the function's MAC address from its entry. 0 or the reader's status.
VEM_STATUS _VemSelkReadMacAddressFromSecureArea(VEM_FUNCTION* function);
// Slot 44: the header must have the device identification and image version bits. 0, 8 or 124.
VEM_STATUS _VemSelkValidateManufacturingData(VEM_DEVICE* device, VEM_LIST* nvmMapRecords, VEM_IMAGE_HANDLE* image,
                                             void* arguments);
// Slot 36: the part number of the secure section into the device record. 0; 8; 101; 102 when
// it is not valid or not there; or a reader's status.
VEM_STATUS _VemSelkReadPbaFromSecureArea(VEM_DEVICE* device);

// ---- Helpers ----------------------------------------------------------------------------------
// Whether every bit of the mask is set in the header word. 0, 8 or the resolver's status (the
// flag then untouched).
VEM_STATUS _VemSelkCheckSecureSectionHeaderBit(const VEM_NVM_SOURCE* device, uint16_t mask, bool* set);
// PFs of the MAC type: 16, 4, else 8. 0 or 101.
VEM_STATUS _VemSelkDetermineNumberOfPfs(const VEM_NVM_SOURCE* device, uint32_t* count);

// ---- Routines of the recovery rows (preserve-routine signature) --------------------------------
// Ids 201 (subsystem vendor id: the first PF's pair) and 202 (subsystem id: a pair per PF). 0 or 24.
VEM_STATUS _VemSelkRecoverySubIds(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                  VEM_NVM_LOCATION* deviceRecord);
// Id 11. 0 or 24.
VEM_STATUS _VemSelkRecoveryPba(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                               VEM_NVM_LOCATION* deviceRecord);
// Id 112: the port MAC addresses into the image's MAC table (as many as the table holds; the
// rest is reported) and into the port MAC table of the EMP settings. 0 or 24.
VEM_STATUS _VemSelkRecoveryMacAddresses(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                        VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord);
// Id 111: the management MAC addresses, three words each where the adapter reads them (as many
// as the image's table holds). 0 or 24.
VEM_STATUS _VemSelkRecoveryMngMacAddresses(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                           VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord);
// Three words of adapter entry `index` (adapter start + 3 x index) to the image at image start
// + stride x index. 0, 6 (adapter read) or the image write's status.
VEM_STATUS _VemSelkRecoveryMacAddress(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, uint32_t adapterStart,
                                      uint32_t imageStart, uint32_t stride, uint32_t index);
// The adapter's MAC entries into the port MAC table of the image's EMP settings, one per port
// by the PF-to-port table. 0, 24 or a status.
VEM_STATUS _VemSelkRecoveryPortMacAddresses(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                            uint32_t adapterStart);

// Installs the routines above into the recovery rows' slots (VemSetRecoveryRoutine).
void VemSelkInstallRecoveryRoutines();
