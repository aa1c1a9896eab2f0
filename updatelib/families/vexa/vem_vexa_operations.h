// The 100-gigabit family's operations around an update besides the NVM inventory: the
// firmware-lockdown check before an update (slot 70), the choice of the driver interface, the
// VPD location in the device and in an image (slots 18, 19), the PF index (slot 85) and the
// recovery-mode module test (slot 79).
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
