// The module steps a family update sequence runs: the module mask that says which firmware
// modules of a device are written, one step per module (announce, write, report, rebuild the
// mask after a failure), the ID EEPROM and RO writes behind their steps and the shadow-RAM
// question the family operations ask.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "log/vem_result_codes.h"

// The module mask of one function of a device: every module in state 2 (update required) of
// the EEPROM, NVM, option ROM, netlist, ID EEPROM, the function's PHY NVM and the RO module
// enters the mask, except that after a failed module (failed true) each becomes skipped with
// reason 8 (the PHY NVM excepted, which goes on), and on a device in lockdown each becomes
// skipped with reason 21. The minimum security revision never enters the mask; it is only
// marked skipped by the same two rules, and left as it is while the RO module enters the mask.
uint32_t _VemGetModulesToUpdateMask(VEM_DEVICE* device, VEM_FUNCTION* function, bool failed);

// ---- Module update steps ------------------------------------------------------------------
// Each step announces itself with the step line "\t<module> update started." (shown only when
// the family supports the module), runs the module's write, and ends with "successful" or
// "failed" (the failure at error level). It also writes one line to the system log (when that
// is open): "<Module> update successful for [SS:BBB:DD:FF] - <branding>" with the versions
// before and after, or "... update failed for ..." with the exit-code text of the result.
// After a failure the module mask is rebuilt with failed = true and stored through `mask`, so
// that the modules still due are skipped with reason 8 (the PHY NVM excepted). A step never
// stops the sequence: the caller decides. 101 for a missing record or mask.

// Result of a flash or EEPROM write whose VPD integrity check changed; counts as success.
constexpr VEM_STATUS VEM_VPD_INTEGRITY_CHANGED = 119;
// The read-only trailer's flash module.
constexpr uint32_t VEM_RO_FLASH_MODULE = 39;

// How the step's result lines name the function: its location "[SS:BBB:DD:FF]" (segment,
// bus, device and function in decimal) and its branding string (cut to 1023 characters; empty
// when it cannot be read).
constexpr uint32_t VEM_STEP_BRANDING_LENGTH = 1023;
struct VEM_STEP_NAME {
    char Location[32];
    char Branding[VEM_STEP_BRANDING_LENGTH + 1];
};
void _VemGetStepName(const VEM_FUNCTION* function, VEM_STEP_NAME* name);

// Flash (slot 24): the write's own code on failure (119 is success and is returned).
VEM_STATUS _VemUpdateFlashModule(VEM_DEVICE* device, uint32_t* mask);
// Netlist (slot 26): the write's own code on failure.
VEM_STATUS _VemUpdateNetlistModule(VEM_DEVICE* device, uint32_t* mask);
// PHY NVM of one function (slot 27); the mask rebuilt is that of the function's device.
VEM_STATUS _VemUpdatePhyNvmModule(VEM_FUNCTION* function, uint32_t* mask);
// ID EEPROM (_VemUpdateIdeeprom) and RO module (_VemUpdateRoTrailer).
VEM_STATUS _VemUpdateIdeepromModule(VEM_DEVICE* device, uint32_t* mask);
VEM_STATUS _VemUpdateRoModule(VEM_DEVICE* device, uint32_t* mask);

// Writes the ID EEPROM image and verifies it (unless -sv), moving the ID EEPROM module to
// state 4 and then 5 with the result. A family without an ID EEPROM: state 5, result 0, 0.
// 6 when the write or the verification fails, 101 without an adapter handle, or the image
// build's code.
VEM_STATUS _VemUpdateIdeeprom(VEM_DEVICE* device);
// Writes the configured RO image as flash module 39, moving the RO module to state 4 and then
// 5 with the result. 6 when the write fails, 8 without an adapter handle, or the build's code.
VEM_STATUS _VemUpdateRoTrailer(VEM_DEVICE* device);
// The configured RO image file read whole into a new handle (image type 3; the caller
// releases it). 8 without an adapter handle, 103 without memory, else the read's or the
// handle's code.
VEM_STATUS _VemCreateRoImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
// True over devlink, else when the adapter's EEPROM words live in a shadow RAM of the flash
// (EEPROM type 2); false without an adapter handle.
bool _VemIsShadowRamSupported(const VEM_DEVICE* device);
// After a failed NVM write: the tool-log line that names its cause when the family module noted
// one ("The flash write failed: <cause>."); nothing otherwise.
void _VemLogNvmWriteFailure(KOR_ADAPTER_HANDLE handle);
