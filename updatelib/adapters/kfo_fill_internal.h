// The fill tables of the per-family operation table: what a family installs, under which
// condition, in the order its rules are applied (a later assignment to a slot replaces an
// earlier one). Each family keeps its rules in its own table file, so that the family's
// update operations add their overrides in one place.
#pragma once

#include <cstdint>

#include "adapters/kfo_family_table.h"
#include "adapters/vem_kfo.h"
#include "kor_adapter.h"

// What the rules choose by.
struct VEM_KFO_FILL_CONTEXT {
    VEM_DEVICE* Device;
    KOR_MAC_TYPE MacType;  // of the current function's adapter (or location)
    uint32_t Flags;        // 0x1 recovery mode, 0x200 debug_allow_update
    uint32_t AccessMode;   // 0 normal, or VEM_ACCESS_MODE_* (devices/vem_device_init.h)
    bool UsesDevlink;
};

// One slot assignment; a NULL operation empties the slot.
typedef void (*VEM_KFO_ANY_OPERATION)();
struct VEM_KFO_ENTRY {
    uint32_t Slot;
    VEM_KFO_ANY_OPERATION Operation;
};
// An entry installing `operation` into the slot `name`; the operation must have the slot's type.
#define VEM_KFO_SET(name, operation)                                                                         \
    VEM_KFO_ENTRY {                                                                                          \
        VEM_KFO_SLOT_##name, reinterpret_cast<VEM_KFO_ANY_OPERATION>(static_cast<VEM_KFO_##name>(operation)) \
    }
// An entry emptying the slot `name`.
#define VEM_KFO_CLEAR(name) \
    VEM_KFO_ENTRY { VEM_KFO_SLOT_##name, nullptr }

// The entries of a rule, or the rules of a family table, as the pointer and count it takes.
#define VEM_KFO_ENTRIES(array) array, sizeof(array) / sizeof(array[0])

struct VEM_KFO_RULE {
    bool (*Applies)(const VEM_KFO_FILL_CONTEXT* context);  // NULL: always
    const VEM_KFO_ENTRY* Entries;
    uint32_t Count;
    bool EndsFill;  // when the rule applied, no later rule of the family is considered
};

// Applies the rules of a family in order.
void _VemApplyKfoRules(const VEM_KFO_FILL_CONTEXT* context, const VEM_KFO_FAMILY_TABLE* table);
// Writes one entry into the device's table.
void _VemSetKfoSlot(VEM_KFO_FUNCTIONS* table, const VEM_KFO_ENTRY* entry);

// The entries of a function reached through devlink, shared by the tables of the families
// that use it: platform stubs answering 100 and emptied slots. A family that empties further
// slots on that path keeps them in its own table file.
extern const VEM_KFO_ENTRY VemDevlinkKfoEntries[];
extern const uint32_t VemDevlinkKfoEntryCount;
bool _VemKfoUsesDevlink(const VEM_KFO_FILL_CONTEXT* context);
