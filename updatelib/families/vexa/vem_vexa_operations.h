// The 100-gigabit family's operations around an update besides the NVM inventory: the
// firmware-lockdown check before an update (slot 70), the choice of the driver interface, the
// VPD location in the device and in an image (slots 18, 19), the PF index (slot 85) and the
// recovery-mode module test (slot 79), its NVM answers (set-up, NVM layout, ETrack, bank
// versions, MAC address, header size) and its option-ROM answers.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// Whether the firmware is locked down: false in recovery mode, without the lockdown feature
// or when the adapter lacks the query. 0; 6 a query failed; 8 no adapter; 101.
VEM_STATUS _VemVexaCheckFwLockdownStatus(VEM_DEVICE* device, bool* lockdown);
// Slot 70: 0; 29 with the device's lockdown flag set when the firmware is locked down; 6 when
// the check fails.
VEM_STATUS _VemVexaPrepareUpdateSequence(VEM_DEVICE* device);

// Whether the base driver's vendor (ioctl) interface serves NVM updates: 0 yes (also when the
// host cannot read the register that tells); 41 not; another read failure.
VEM_STATUS _VemVexaZtsdkIsNvmUpdateSupported(VEM_DEVICE* device);
// How the update tool's register read through the base driver is made (the host's own by
// default); NULL restores it.
typedef VEM_STATUS (*VEM_VEXA_IOCTL_REGISTER_READER)(VEM_DEVICE* device, uint32_t address, uint32_t* value);
void _VemVexaSetIoctlRegisterReader(VEM_VEXA_IOCTL_REGISTER_READER reader);
// The family's interface choice (its registered hook): the tool's own driver outside
// base-driver mode; in it the vendor interface when it serves NVM updates, else devlink
// (`-if devlink` asks devlink only, `-if vendor` takes the vendor interface's refusal).
VEM_STATUS _VemVexaDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface);

// Slots 18 and 19: the word offset of the VPD TLV in the device's PFA, or in an image's PFA
// (NVM images through the PFA pointer word, a PFA copy from its word 1). 0; 110 no VPD TLV
// (an image whose PFA is empty gives 0 and no offset); 101 other image types.
VEM_STATUS _VemVexaGetVpdOffset(VEM_DEVICE* device, uint32_t selector, uint32_t* wordOffset);
VEM_STATUS _VemVexaGetVpdOffsetFromBuffer(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* wordOffset);

// Slot 85: the adapter's PF number. 0; 8 no adapter; 101.
VEM_STATUS _VemVexaGetPfIndex(VEM_DEVICE* device, uint32_t* index);
// Slot 79 (recovery mode): the option ROM only where its recovery update is possible; every
// other module may be updated.
bool _VemVexaIsModuleUpdateSupported(VEM_DEVICE* device, uint32_t moduleBit);

// ---- NVM operations ----------------------------------------------------------------------------
VEM_STATUS _VemVexaInitializationAdapterFamilySpecific(VEM_DEVICE* device);
VEM_STATUS _VemVexaSetDeviceSettings(VEM_DEVICE* device);
VEM_STATUS _VemVexaGetNvmModuleDescriptor(VEM_DEVICE* device, uint32_t moduleId, void* descriptor);
VEM_STATUS _VemVexaGetNvmControlWord1Offset(VEM_DEVICE* device, uint32_t* offset);
VEM_STATUS _VemVexaReadETrackId(VEM_DEVICE* device, uint32_t versionType);
VEM_STATUS _VemVexaGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId);
VEM_STATUS _VemVexaReadNvmVersionFromNvmBank(VEM_DEVICE* device, uint32_t bank, VEM_PHY_VERSION* version);
VEM_STATUS _VemVexaReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address);
// Recovery mode: the LAN MAC address into the function record; 3 when it cannot be read.
VEM_STATUS _VemVexaMacAddressFromSecureArea(VEM_FUNCTION* function);
VEM_STATUS _VemVexaGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords);

// ---- Option ROM -------------------------------------------------------------------------------
// The option-ROM size limit the family reports (slot 34).
constexpr uint32_t VEM_VEXA_OROM_LIMIT = 64;
// The NVM feature that enables a function's option ROM: (PF << 8) | 0x17, whose third 16-bit
// value is 1 (enabled) or 2 (disabled).
constexpr uint32_t VEM_VEXA_FEATURE_OROM_ENABLE = 0x17;
constexpr uint16_t VEM_VEXA_OROM_ENABLED = 1;
constexpr uint16_t VEM_VEXA_OROM_DISABLED = 2;

VEM_STATUS _VemVexaRecoveryInventoryOrom(VEM_DEVICE* device);             // slot 5, recovery mode
VEM_STATUS _VemVexaIsOromSupported(VEM_DEVICE* device, bool* supported);  // slot 53
VEM_STATUS _VemVexaIsOromEnabled(VEM_DEVICE* device, bool* enabled);      // slot 54
VEM_STATUS _VemVexaGetOromLimit(uint32_t* limit);                         // slot 34
