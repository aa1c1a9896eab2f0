// The device-family operation table: one dispatcher per slot (a missing device or slot
// answers the slot's default), the installer that fills the table by the adapter module
// that drives the device, the list-level port-option read and set, and the families'
// records.
#pragma once

#include "devices/orva_device.h"

// Text the text slots answer when the family has no such operation.
constexpr const char* ORVA_TEXT_NOT_IMPLEMENTED = "not implemented";

ORVA_STATUS OrvaCheckDriverCapability(ORVA_DEVICE* device);
ORVA_STATUS OrvaCheckFwRecoveryMode(ORVA_DEVICE* device);
ORVA_STATUS OrvaGetOptions(ORVA_DEVICE* device);
ORVA_STATUS OrvaSetPortOption(ORVA_DEVICE* device, const char* name);
ORVA_STATUS OrvaPrintPortOptions(ORVA_DEVICE* device);
ORVA_STATUS OrvaGetFirmwareVersion(ORVA_DEVICE* device);
const char* OrvaGetConnectorType(ORVA_DEVICE* device, uint32_t port);
const char* OrvaGetPortSpeed(ORVA_DEVICE* device, uint32_t port);
const char* OrvaGetQuads(ORVA_DEVICE* device);
const char* OrvaGetLanesPerPfCount(ORVA_DEVICE* device, uint32_t port);
ORVA_STATUS OrvaGetTxbalancingData(ORVA_DEVICE* device);
ORVA_STATUS OrvaSetTxbalancing(ORVA_DEVICE* device, uint32_t state);
ORVA_STATUS OrvaGetSiovMode(ORVA_DEVICE* device);
ORVA_STATUS OrvaSetSiovMode(ORVA_DEVICE* device, uint32_t state);
ORVA_STATUS OrvaGetMaxPowerData(ORVA_DEVICE* device);
ORVA_STATUS OrvaSetMaxPower(ORVA_DEVICE* device, const char* value, uint8_t cage);

// 0, 1 (no device), 2 (no family of the tool drives it) or the location status.
ORVA_STATUS OrvaInitializeKfoFunctions(ORVA_DEVICE* device);
// Reads the port options of every usable device: the last failure or 0.
ORVA_STATUS OrvaGetDevicesOptions(ORVA_LIST* list);
// Sets a port option on every device: 0, 23, or the first hard failure.
ORVA_STATUS OrvaSetDevicesOption(ORVA_LIST* list, const char* name);

// What the tool asks a family it serves: one record per family, in the family's folder
// (orva/families/<family>/), listed once (family_list.cpp).
struct ORVA_FAMILY_RECORD {
    KOR_MODULE_ID ModuleId;  // the adapter module that drives the family's devices
    uint32_t OptionsKind;    // the kind of option data the family's reader leaves in a device
    // Installs the family's slots into the device's table: 0 or the installer's failure.
    ORVA_STATUS (*InitializeKfoFunctions)(ORVA_DEVICE* device);
    // Whether the active option of the device's option data is usable; NULL: always.
    bool (*IsActiveOptionValid)(const ORVA_DEVICE* device);
    // Frees the option data the family's reader left in the device; NULL: nothing to free.
    void (*ReleaseOptions)(ORVA_DEVICE* device);
};
// The record of the family whose devices the module drives, or whose option data is of the
// kind; NULL when the tool serves no such family.
const ORVA_FAMILY_RECORD* OrvaGetFamilyOfModule(KOR_MODULE_ID id);
const ORVA_FAMILY_RECORD* OrvaGetFamilyOfOptionsKind(uint32_t kind);
// True unless the device holds option data whose family says its active option is unusable.
bool OrvaIsActiveOptionValid(const ORVA_DEVICE* device);
