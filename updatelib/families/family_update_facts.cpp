// The registry of the families' update records and the one list of the families this build
// contains, registered on the first question.
#include "families/vem_family_update_facts.h"

// Each family's record, in its folder (families/<family>/<family>_update_facts.cpp).
extern const VEM_FAMILY_UPDATE_FACTS VemVoskUpdateFacts;
extern const VEM_FAMILY_UPDATE_FACTS VemParvoxUpdateFacts;
extern const VEM_FAMILY_UPDATE_FACTS VemSelkUpdateFacts;
extern const VEM_FAMILY_UPDATE_FACTS VemVexaUpdateFacts;

namespace {

const VEM_FAMILY_UPDATE_FACTS* const kVemListedFamilies[] = {
    &VemVoskUpdateFacts,
    &VemParvoxUpdateFacts,
    &VemSelkUpdateFacts,
    &VemVexaUpdateFacts,
};

const VEM_FAMILY_UPDATE_FACTS* g_vemFamilyFacts[KOR_MODULE_ID_COUNT] = {};

// Registers the listed families once, before anything is asked or registered.
void _VemListFamilyUpdateFacts() {
    static const bool listed = [] {
        for (const VEM_FAMILY_UPDATE_FACTS* family : kVemListedFamilies) {
            if (family->ModuleId < KOR_MODULE_ID_COUNT) {
                g_vemFamilyFacts[family->ModuleId] = family;
            }
        }
        return true;
    }();
    (void)listed;
}

}  // namespace

VEM_STATUS VemRegisterFamilyUpdateFacts(KOR_MODULE_ID id, const VEM_FAMILY_UPDATE_FACTS* facts) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    _VemListFamilyUpdateFacts();
    g_vemFamilyFacts[id] = facts;
    return VEM_STATUS_SUCCESS;
}

const VEM_FAMILY_UPDATE_FACTS* VemGetFamilyUpdateFacts(KOR_MODULE_ID id) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return nullptr;
    }
    _VemListFamilyUpdateFacts();
    return g_vemFamilyFacts[id];
}

const VEM_FAMILY_UPDATE_FACTS* VemGetMacTypeFamilyUpdateFacts(KOR_MAC_TYPE macType) {
    // A MAC type carries its module id in bits 16 and up.
    const uint64_t module = (uint64_t)macType >> 16;
    return module < KOR_MODULE_ID_COUNT ? VemGetFamilyUpdateFacts((KOR_MODULE_ID)module) : nullptr;
}

bool VemIsDeviceIdListed(const uint16_t* ids, uint32_t count, uint16_t deviceId) {
    for (uint32_t i = 0; ids != nullptr && i < count; ++i) {
        if (ids[i] == deviceId) {
            return true;
        }
    }
    return false;
}
