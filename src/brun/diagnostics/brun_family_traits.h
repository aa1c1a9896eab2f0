// What the diagnostics engine asks a family about its adapters and MAC types: each family's
// diagnostics register a table of traits, and the engine asks questions instead of comparing
// module ids or MAC types. A family that registered nothing answers no to every question.
#pragma once

#include <cstdint>

#include "kor_types.h"

// Traits of one MAC type.
constexpr uint32_t BRUN_MAC_TRAIT_LOOPBACK_MODE2_NEEDS_LINK = 1u << 0;  // loopback mode 2 still needs a link
constexpr uint32_t BRUN_MAC_TRAIT_TX_128_BYTE_UNITS_AT_REV0 = 1u << 1;  // transmit lengths in 128-byte units
constexpr uint32_t BRUN_MAC_TRAIT_K1_POWER_STATE = 1u << 2;             // a test may switch K1 off
constexpr uint32_t BRUN_MAC_TRAIT_FIFO_STATUS_CHECK = 1u << 3;          // status register read before a FIFO test
// Two functions of one device of this type test each other through loopback mode 4.
constexpr uint32_t BRUN_MAC_TRAIT_SAME_DEVICE_PEER_LOOPBACK = 1u << 4;
// The FCoE redirector: with a legacy mode beside its default one (the FCoE test runs the legacy
// mode, then the default one when the adapter record allows it), or with the default mode
// alone; a type with neither steers an originator's frames by RX_ID.
constexpr uint32_t BRUN_MAC_TRAIT_FCOE_LEGACY_MODE = 1u << 5;
constexpr uint32_t BRUN_MAC_TRAIT_FCOE_DEFAULT_MODE_ONLY = 1u << 6;
// Traits of a family, in base-driver mode.
constexpr uint32_t BRUN_FAMILY_TRAIT_BASE_DRIVER_TESTS_NEED_ADMIN_QUEUE_NVM = 1u << 0;
constexpr uint32_t BRUN_FAMILY_TRAIT_NO_BASE_DRIVER_FIFO_TEST = 1u << 1;

struct BRUN_MAC_TYPE_DIAGNOSTIC_TRAITS {
    KOR_MAC_TYPE MacType;
    uint32_t Traits;
};
struct BRUN_FAMILY_DIAGNOSTIC_TRAITS {
    uint32_t FamilyTraits;
    const BRUN_MAC_TYPE_DIAGNOSTIC_TRAITS* MacTypes;
    uint32_t MacTypeCount;
};

// Registers the table of a module id (NULL takes it away): 0, or 1 for an id out of range.
KOR_STATUS BrunRegisterFamilyDiagnosticTraits(uint32_t moduleId, const BRUN_FAMILY_DIAGNOSTIC_TRAITS* traits);

bool _BrunMacTypeHasTrait(KOR_MAC_TYPE macType, uint32_t trait);
bool _BrunFamilyHasTrait(uint32_t moduleId, uint32_t trait);
// Loopback mode 2 works without a link on every type but those with the trait; modes 1, 3, 5,
// 6 and 7 always do; any other mode needs a link.
bool _BrunLoopbackModeNeedsLink(KOR_MAC_TYPE macType, uint32_t loopbackMode);
