// The adapter families of this build, one line each. A line names, in this order, the
// family's registration entry points, each a `KOR_STATUS name()` of the layer that defines it:
//   the adapter module (its interface, services and diagnostic slot filler; the module),
//   the family's MAC-type facts (the module folder's <prefix>_mac_facts.cpp),
//   the update library's family table (updatelib/families/<family>/),
//   and, for a family the port tool serves, the port tool's family slots
//   (orva/families/<family>/).
// Each layer expands the list with its own macro and registers the entry points it defines
// (adapters/registry/ the modules and facts, the update library and the port tool their own
// tables), so that a new family adds its line here and no switch or declaration elsewhere.
// The header names functions only; it includes nothing.
#pragma once

// FAMILY(module, facts, update library[, port tool])
#define KOR_ADAPTER_FAMILY_LIST(FAMILY)                                                          \
    FAMILY(KorTremixRegisterModule, KorGemloRegisterMacTypeFacts, VemVoskRegisterFamilyTable)    \
    FAMILY(KorParvoxRegisterModule, KorParvoxRegisterMacTypeFacts, VemParvoxRegisterFamilyTable) \
    FAMILY(KorSelkRegisterModule, KorSelkRegisterMacTypeFacts, VemSelkRegisterFamilyTable,       \
           OrvaSelkRegisterFamilyTable)                                                          \
    FAMILY(KorVexaRegisterModule, KorVexaRegisterMacTypeFacts, VemVexaRegisterFamilyTable, OrvaVexaRegisterFamilyTable)
