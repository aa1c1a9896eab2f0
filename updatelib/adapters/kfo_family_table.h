// The update library's table of an adapter family: the rules that fill a device's operation
// table, what the fill needs of the adapter, the family's device-interface choice and the
// facts device initialisation asks. Each family registers its table under its module id with
// the access layer's module registry (kor_module_tables.h); the fill, the device
// initialisation and the rest of the library look it up by the module id that claims a
// function's location, so that no generic file names a family.
//
// The families' registration entry points are named in the list of adapters/registry/
// (kor_adapter_family_list.h); the update tool registers every listed family's table at its
// start (VemRegisterAdapterFamilyTables), and the library does before its first lookup or
// registration when nothing did yet. Single-threaded.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_KFO_RULE;
struct VEM_KFO_FILL_CONTEXT;
struct VEM_FAMILY_UPDATE_FACTS;

// What the fill needs before the rules run; without it the fill fails with 8.
constexpr uint32_t VEM_KFO_NEEDS_ADAPTER = 0x1;              // an open adapter, in normal mode
constexpr uint32_t VEM_KFO_NEEDS_ADAPTER_IN_RECOVERY = 0x2;  // an open adapter, in recovery mode
constexpr uint32_t VEM_KFO_NEEDS_MAC_TYPE = 0x4;             // a MAC type other than 0, in normal mode

// The facts device initialisation asks of a family (the family table's InitTraits).
// A function on the bus of a function found in recovery mode is not opened.
constexpr uint32_t VEM_FAMILY_SKIPS_PORTS_OF_RECOVERING_ADAPTER = 0x1;
// The first opening in base-driver mode already asks for the base driver.
constexpr uint32_t VEM_FAMILY_OPENS_THROUGH_BASE_DRIVER_FIRST = 0x2;
// Before the forced base-driver retry, the base driver's access to the device memory is checked.
constexpr uint32_t VEM_FAMILY_CHECKS_BASE_DRIVER_ACCESS = 0x4;
// The flash can be reached by registers once the driver is unloaded.
constexpr uint32_t VEM_FAMILY_FLASH_BY_REGISTERS = 0x8;
// On the platforms that need it, the run waits for the base driver to answer NVM reads.
constexpr uint32_t VEM_FAMILY_WAITS_FOR_BASE_DRIVER = 0x10;

// The device-interface choice for the current function of a device: 0 with the interface
// (VEM_DEVICE_INTERFACE_*), or the failure.
typedef VEM_STATUS (*VEM_DETERMINE_DEVICE_INTERFACE)(VEM_DEVICE* device, uint32_t* deviceInterface);

struct VEM_KFO_FAMILY_TABLE {
    const VEM_KFO_RULE* Rules;  // required: the fill rules, in the order they are applied
    uint32_t Count;             // required: at least one rule
    uint32_t FillNeeds;         // VEM_KFO_NEEDS_*
    // Optional: run after the rules, with the fill's context (the family's routines that the
    // installed operations use).
    void (*AfterFill)(const VEM_KFO_FILL_CONTEXT* context);
    VEM_DETERMINE_DEVICE_INTERFACE DetermineDeviceInterface;  // required
    uint32_t InitTraits;                                      // VEM_FAMILY_*
    // What the rest of the library asks the family (families/vem_family_update_facts.h);
    // NULL: the neutral answer to every question.
    const VEM_FAMILY_UPDATE_FACTS* UpdateFacts = nullptr;
};

// Registers a family's table for a module id: 0; 1 when a required member is missing (the
// table is refused and the id keeps what it had) or the id is not a module id. NULL removes
// the id's table.
KOR_STATUS VemRegisterKfoFamilyTable(KOR_MODULE_ID id, const VEM_KFO_FAMILY_TABLE* table);
// The table registered for a module id, or NULL.
const VEM_KFO_FAMILY_TABLE* _VemGetKfoFamilyTable(KOR_MODULE_ID id);
// The table of the module that claims the location, or NULL (no module claims it, or its
// family registered no table).
const VEM_KFO_FAMILY_TABLE* _VemFindKfoFamilyTable(KOR_DEVICE_LOCATION location);
// Registers the table of every family in the registry's list (kor_adapter_family_list.h):
// the first failing registration, the others are still made.
KOR_STATUS VemRegisterAdapterFamilyTables();

// Fills the device's operation table from a family's table over the generic defaults it
// already holds: the needs checked (8 without what the family needs), the rules applied, the
// family's AfterFill run. 0; 101 for no device or no table.
VEM_STATUS _VemFillKfoFromFamilyTable(const VEM_KFO_FAMILY_TABLE* table, VEM_DEVICE* device, uint32_t flags);
