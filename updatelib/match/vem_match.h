// Matching the device list against the configuration file, validation of a matched
// section against the real device, and the update-availability decisions.
//
// Matching happens twice: before initialisation, functions that no section names by their
// PCI ids are marked not-in-config so they are never opened; after it, every selected
// function takes its best section, which is validated and copied into the device and
// function records. The availability check works on deep copies of the device records and
// copies only their UpdateAvailable flags back. Single-threaded.
#pragma once

#include <cstdint>

#include "config/vem_config.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_FUNCTION;

// ---- Flags of VemUpdateDevicesList (a set bit keeps the device record's value) ----------
constexpr uint32_t VEM_MATCH_REBUILD_OROM_COMPONENTS = 0x1;
constexpr uint32_t VEM_MATCH_CHECK_FLB3_VERSION = 0x2;
constexpr uint32_t VEM_MATCH_SKIP_EEPLAYOUT = 0x4;
constexpr uint32_t VEM_MATCH_KEEP_REQUIRED_ACTIONS = 0x8;
constexpr uint32_t VEM_MATCH_KEEP_OROM_DOWNGRADE = 0x10;
constexpr uint32_t VEM_MATCH_KEEP_SKIP_OROM = 0x20;
constexpr uint32_t VEM_MATCH_KEEP_NVM_MAP_PATH = 0x40;
constexpr uint32_t VEM_MATCH_KEEP_DOWNGRADE = 0x80;
constexpr uint32_t VEM_MATCH_KEEP_FEATURES = 0x100;
constexpr uint32_t VEM_MATCH_KEEP_FORCE_UPDATE = 0x400;
// What the front end passes, and what the first OEM flow passes.
constexpr uint32_t VEM_MATCH_FLAGS_FRONT_END = 0x1;
constexpr uint32_t VEM_MATCH_FLAGS_OEM_H = 0x5FE;

// ---- Matching -----------------------------------------------------------------------------
// Marks VEM_STATE_NOT_IN_CONFIG on every function no section names by its four-part id.
// 0; 101 for a missing list.
VEM_STATUS VemMarkFunctionsShouldNotBeInitialized(VEM_LIST* devices, VEM_LIST* configs);
// 141 when vendor, device, (both subsystem lists given: subsystem) ids and revision match,
// else 140.
VEM_STATUS _VemMatchConfigFile4PartId(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section);
// 140 no match, 141 full match, 142 partial match (ids only).
VEM_STATUS _VemMatchFunction(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section);
// Picks, validates and copies the best section for every selected function; deselects the
// unmatched. 0, or the first failure folded with fallback 1.
VEM_STATUS VemUpdateDevicesList(VEM_LIST* devices, VEM_LIST* configs, uint32_t flags);
// Copies a validated section into the device record. 0 or the ID EEPROM step's failure.
VEM_STATUS _VemUpdateDeviceStruct(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, uint32_t flags);
// Copies a section into the function record and its PHY record. 0 or the PHY step's failure.
VEM_STATUS _VemUpdateFunctionStruct(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section, uint32_t flags);
// Picks the section's ID EEPROM image for the device's identifier. 0, 2, or a failure.
VEM_STATUS _VemUpdateIdeepromStruct(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, uint32_t flags);
// Bytes 4 (low) and 5 (high) of the PHY ID NVM. 0, 8, 101.
VEM_STATUS _VemReadIdeepromIdentifier(VEM_DEVICE* device, uint16_t* identifier);
// Fills the function's PHY record from the section's PHY records: 0 or a failure code.
VEM_STATUS _VemUpdatePhyStruct(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section, uint32_t flags);

// ---- Validation ---------------------------------------------------------------------------
// Runs the checks of a matched section (working copy, may be completed with values read
// from the images) against the device, stopping at the first failure. 0 or its code.
VEM_STATUS _VemValidateConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section, uint32_t flags);
VEM_STATUS _VemValidateResetType(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateNvmConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateRecoveryNvmConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateNvmMapConfigDevice(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateUserSettingsConfigDevice(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateEepromConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateIdeepromConfigDevice(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateRoModuleDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidateEepLayout(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, uint32_t flags);
VEM_STATUS _VemValidateDeviceFeatures(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);
// Checks of modules whose handling lives with the image modules.
VEM_STATUS _VemValidateOromConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section, uint32_t flags);
VEM_STATUS _VemValidateNetlistConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section);
VEM_STATUS _VemValidatePhynvmConfigDevice(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);

// ---- Availability -------------------------------------------------------------------------
// Kinds of the NVM module decision.
constexpr uint32_t VEM_NVM_ACTION_KIND_EEPROM = 0;
constexpr uint32_t VEM_NVM_ACTION_KIND_NVM = 2;
// State (low half) and skip reason (high half) of the NVM or EEPROM module.
uint64_t _VemDetermineNvmModuleAction(VEM_DEVICE* device, uint32_t kind, bool applyOptions, bool skipEqual);
// Rematches deep copies and sets every original's UpdateAvailable (one copy at a time; the
// originals take the answers only when every device was checked). 0, 25, or a failure folded
// with fallback 3.
VEM_STATUS VemCheckUpdateAvailability(VEM_LIST* devices, VEM_LIST* configs);
VEM_STATUS _VemDetermineUpdateAvailability(VEM_LIST* devices);
bool _VemCheckNvmModuleAvailability(VEM_DEVICE* device);
VEM_STATUS _VemCheckPhyUpdateAvailability(VEM_DEVICE* device, bool* available);
VEM_STATUS _VemCheckOromUpdateAvailability(VEM_DEVICE* device, bool* available);
VEM_STATUS _VemCheckNetlistUpdateAvailability(VEM_DEVICE* device, bool* available);
// Appends deep copies of the source's device records to the target: 0, 103, 1, or the
// list's failure.
VEM_STATUS _VemAddDeviceList(VEM_LIST* target, const VEM_LIST* source);
// Copies a device record; in deep mode nothing of the copy points into the source.
VEM_STATUS _VemCopyDeviceInformation(VEM_DEVICE* target, const VEM_DEVICE* source, bool deep);
// Sets the module states of every selected device whose State holds all bits of the mask.
void VemSetActionByMode(VEM_LIST* devices, uint32_t modeMask, uint64_t stateAndReason);
