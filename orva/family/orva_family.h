// The device-family operation table: one dispatcher per slot (a missing device or slot
// answers the slot's default), the installer that fills the table from the family table of
// the adapter module that drives the device, the list-level port-option read and set, and the
// registry of the families' tables.
#pragma once

#include "devices/orva_device.h"
#include "kor_adapter.h"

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

// How a family's ports are initialised (the family table's InitTraits). Unless the run uses
// the tool's own driver (debug_zt_driver):
// the first attempt asks for base-driver access;
constexpr uint32_t ORVA_FAMILY_OPENS_THROUGH_BASE_DRIVER = 0x1;
// the retry after the adapter's resources were found held exclusively gives up the mapping
// access for base-driver access.
constexpr uint32_t ORVA_FAMILY_RETRIES_THROUGH_BASE_DRIVER = 0x2;

// The port tool's table of a family it serves, in the family's folder (orva/families/<family>/),
// registered under the family's module id with the access layer's module registry
// (kor_module_tables.h).
struct ORVA_FAMILY_TABLE {
    // Installs the family's slots into the device's table: 0 or the installer's failure
    // (the device stays unserved). Required.
    ORVA_STATUS (*InstallFunctions)(ORVA_DEVICE* device);
    // The kind of option record the family's reader leaves in a device (orva_device.h), one
    // no other family uses; ORVA_OPTIONS_NONE when it leaves none.
    uint32_t OptionsKind = ORVA_OPTIONS_NONE;
    // Whether the active option of the device's option data is usable; NULL: always.
    bool (*IsActiveOptionValid)(const ORVA_DEVICE* device) = nullptr;
    // Frees what the family's option record in the device owns (the record itself is freed
    // by the release); NULL: it owns nothing.
    void (*ReleaseOptions)(ORVA_DEVICE* device) = nullptr;
    // Initialisation flags added to the tool's for each of the family's ports.
    uint32_t PortInitFlags = 0;
    uint32_t InitTraits = 0;  // ORVA_FAMILY_*
};
// Registers a family's table for a module id: 0; 1 when the installer is missing (the table
// is refused and the id keeps what it had) or the id is not a module id. NULL removes it.
KOR_STATUS OrvaRegisterFamilyTable(KOR_MODULE_ID id, const ORVA_FAMILY_TABLE* table);
// The table registered for a module id, or NULL.
const ORVA_FAMILY_TABLE* _OrvaGetFamilyTable(KOR_MODULE_ID id);
// The table of the module that claims the location, or NULL (no module claims it, or the
// tool serves no family of that module).
const ORVA_FAMILY_TABLE* OrvaFindFamilyTable(KOR_DEVICE_LOCATION location);
// The table of the family whose option data is of the kind; NULL when no family has it.
const ORVA_FAMILY_TABLE* OrvaGetFamilyOfOptionsKind(uint32_t kind);
// True unless the device holds option data whose family says its active option is unusable.
bool OrvaIsActiveOptionValid(const ORVA_DEVICE* device);
// Registers the table of every family the registry's list names for the port tool
// (kor_adapter_family_list.h): the first failing registration, the others are still made.
// The port tool's start registers them (OrvaRegisterAdapterModules); the lookup and the
// registration make them first when nothing did yet.
KOR_STATUS OrvaRegisterAdapterFamilyTables();
