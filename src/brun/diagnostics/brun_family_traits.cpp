// The families' diagnostic traits: one table per module id, read by the lookups below.
#include "brun_family_traits.h"

#include "kor_adapter.h"

namespace {

// Keeps one pointer per module id and answers trait questions from it. Registration stores the
// caller's pointer without copying, so a table and its MacTypes array must stay alive until
// replaced or taken away. Both trait lookups go through _BrunFamilyTraits, where an out-of-range
// id and an empty slot both become null and so a plain no.
const BRUN_FAMILY_DIAGNOSTIC_TRAITS* g_familyTraits[KOR_MODULE_ID_COUNT] = {};

const BRUN_FAMILY_DIAGNOSTIC_TRAITS* _BrunFamilyTraits(uint32_t moduleId) {
    return moduleId < KOR_MODULE_ID_COUNT ? g_familyTraits[moduleId] : nullptr;
}

}  // namespace

KOR_STATUS BrunRegisterFamilyDiagnosticTraits(uint32_t moduleId, const BRUN_FAMILY_DIAGNOSTIC_TRAITS* traits) {
    if (moduleId >= KOR_MODULE_ID_COUNT) {
        return KOR_INVALID_PARAMETER;
    }
    g_familyTraits[moduleId] = traits;
    return KOR_SUCCESS;
}

bool _BrunMacTypeHasTrait(KOR_MAC_TYPE macType, uint32_t trait) {
    // The upper 16 bits of a MAC type are its module id: 0x00050002 is looked up in slot 5.
    const BRUN_FAMILY_DIAGNOSTIC_TRAITS* family = _BrunFamilyTraits(macType >> 16);
    for (uint32_t i = 0; family != nullptr && family->MacTypes != nullptr && i < family->MacTypeCount; i++) {
        if (family->MacTypes[i].MacType == macType) {
            // The first matching entry decides.
            return (family->MacTypes[i].Traits & trait) != 0;
        }
    }
    return false;
}

bool _BrunFamilyHasTrait(uint32_t moduleId, uint32_t trait) {
    const BRUN_FAMILY_DIAGNOSTIC_TRAITS* family = _BrunFamilyTraits(moduleId);
    return family != nullptr && (family->FamilyTraits & trait) != 0;
}

bool _BrunLoopbackModeNeedsLink(KOR_MAC_TYPE macType, uint32_t loopbackMode) {
    switch (loopbackMode) {
    case 1:
    case 3:
    case 5:
    case 6:
    case 7: return false;
    case 2: return _BrunMacTypeHasTrait(macType, BRUN_MAC_TRAIT_LOOPBACK_MODE2_NEEDS_LINK);
    default: return true;
    }
}
