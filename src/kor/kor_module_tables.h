// The tables the layers above the access layer keep per adapter module: the update library's
// family table, the port tool's family slots and the adapter list's diagnostic slot filler.
// The access layer holds each as an opaque pointer under its module id and kind; the layer
// that owns a kind declares its record, checks it before registering and casts it back when
// it looks it up, so that no layer needs a family's headers or a switch on module ids.
//
// A table stays registered until it is replaced or removed; installing or removing the
// module itself (_KorRegisterModule) keeps it, as it keeps the module's MAC-type facts.
// Single-threaded, like the start-up that registers the tables.
#pragma once

#include "kor_adapter.h"

// The kinds of table, one per owning layer.
enum KOR_MODULE_TABLE_KIND : uint32_t {
    KOR_MODULE_TABLE_UPDATE = 0,       // the update library's family table
    KOR_MODULE_TABLE_PORT_TOOL = 1,    // the port tool's family slots
    KOR_MODULE_TABLE_DIAGNOSTICS = 2,  // the adapter list's diagnostic slot filler
    KOR_MODULE_TABLE_KIND_COUNT = 3,
};

// Registers the table of one kind for a present module id (_KorIsModulePresent); a NULL
// table removes it. 0, or 1 for an id that is not present or an unknown kind.
KOR_STATUS _KorRegisterModuleTable(KOR_MODULE_ID id, KOR_MODULE_TABLE_KIND kind, const void* table);
// The table registered for the id and kind, or NULL.
const void* _KorGetModuleTable(KOR_MODULE_ID id, KOR_MODULE_TABLE_KIND kind);

// A registration entry point of a family (the list of adapters/registry/).
typedef KOR_STATUS (*KOR_FAMILY_REGISTRATION)();
// Calls every entry of the list: the first failing entry's status, the others are still called.
KOR_STATUS _KorRegisterEach(const KOR_FAMILY_REGISTRATION* list, uint32_t count);
// A layer's list of family registrations, made at program start or before the layer's first
// lookup, whichever comes first.
struct KOR_FAMILY_LIST {
    const KOR_FAMILY_REGISTRATION* Entries;
    uint32_t Count;
    bool Registered;
};
// Calls every entry (_KorRegisterEach) and marks the list registered.
KOR_STATUS _KorRegisterFamilyList(KOR_FAMILY_LIST* list);
// Registers the list when it has not been registered yet.
void _KorEnsureFamilyList(KOR_FAMILY_LIST* list);
