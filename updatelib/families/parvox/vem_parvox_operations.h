// The 10-gigabit family's own answers in the operation table: the set-up run when a Tqk or
// Vqh device is opened, its NVM layout, ETrack id, NVM version of a flash bank, MAC address,
// VPD location, PF index and CSS header size, and the ETrack id of an image; the Tqk update
// sequence and the other generations' small answers.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "nvmmap/vem_nvmmap.h"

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

// Slot 13 of Tqk and Vqh: NVM, option ROM and netlist in that order, then the activation when
// it is due. No step stops the next; the last failure is the result. `failed` is set by a
// failed NVM write (other than 23, 25 and 121) and a netlist write refused with 23; an NVM
// skipped because a rollback is blocked makes the result 25.
VEM_STATUS _VemTqkUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* function, uint32_t* moduleMask, uint8_t* failed);
// The other generations' answers: NVM version of the device (tqb, from the adapter's text) and
// of the image (word 0x18), part number, Tqe minimum SREVs (102 for a module without one),
// reset support, the reset a rollback needs, debug mode (0x1001C bit 0x40 clear), secure mode
// (always), option-ROM support (recovery mode: the image's word 16) and whether a function
// needs a PHY record of its own.
// The driver interface of a Tqk function: devlink when the host offers NVM update over it,
// else the tool's own path unless another driver holds the memory BAR; `-if vendor` is
// refused (41) and `-if devlink` takes the host's answer.
VEM_STATUS _VemTqkDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface);
// The family's interface choice (its registered hook): Tqk as above; the other generations
// through the tool driver or the vendor interface only. 101 for bad arguments.
VEM_STATUS _VemParvoxDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface);
bool _VemTqkIsZtsdkNvmUpdateSupported(VEM_DEVICE* device);
VEM_STATUS _VemParvoxGetNvmVersion(VEM_DEVICE* device);
// The NVM version text of the register-access generations ("HHHH.HHHH" of tqa and tqb, "M.mm.i"
// of Tqd, "M.mm" later): the major version is the hexadecimal number that the first two
// characters begin with, the minor the one that begins at the third. False when either has
// no digit. No I/O.
bool _VemParvoxParseNvmVersionText(const char* text, uint32_t* major, uint32_t* minor);
VEM_STATUS _VemParvoxGetNvmVersionFromImage(VEM_DEVICE* device);
VEM_STATUS _VemParvoxReadPbaFromDevice(VEM_DEVICE* device);
VEM_STATUS _VemParvoxReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* present, uint32_t* revision);
bool _VemParvoxIsResetSupported(VEM_FUNCTION* function, uint32_t kinds);
VEM_STATUS _VemParvoxGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* kinds);
bool _VemParvoxIsDebugModeEnabled(VEM_DEVICE* device);
bool _VemParvoxIsSecureModeRequired(VEM_DEVICE* device);
VEM_STATUS _VemParvoxIsOromSupported(VEM_DEVICE* device, bool* supported);
VEM_STATUS _VemParvoxIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy);
// Slot 38 of Tqk and Vqh in recovery mode: the function's MAC address as in normal mode, into
// its record. 0; 101; the read's status.
VEM_STATUS _VemTqkMacAddressFromSecureArea(VEM_FUNCTION* function);
// The generations with one NVM image in recovery mode: slot 43, the ETrack id of words
// 0x25/0x26; slot 38, the function's LAN MAC address at pointer word 0x37 + 3 x function.
// 0; 101; the reader's status.
VEM_STATUS _VemParvoxReadETrackIdFromSecureArea(VEM_DEVICE* device);
VEM_STATUS _VemParvoxReadMacAddressFromSecureArea(VEM_FUNCTION* function);
// The routines of the family's recovery rows: the LAN MAC address of port 0 or 1 (image record
// id 3: port 1) from pointer word 0x37 (+ 3), and the six SAN MAC words from pointer word 0x27
// + 1, into the image record's location. 0, or 24 when it was not restored (an adapter location
// that leads nowhere still copies the image record's own words, and reports 24).
VEM_STATUS _VemParvoxRecoveryMacAddress(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                        VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord);
VEM_STATUS _VemParvoxRecoverySanMacAddresses(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                             VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord);
// Installs the two routines into the recovery rows' slots.
void VemParvoxInstallRecoveryRoutines();
