// The families' update records: each family's record is named by its update table
// (adapters/kfo_family_table.h), which the family registers under its module id; the lookup by
// module id and by MAC type, and the device-id list test.
#include "families/vem_family_update_facts.h"

#include "adapters/kfo_family_table.h"

const VEM_FAMILY_UPDATE_FACTS* VemGetFamilyUpdateFacts(KOR_MODULE_ID id) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return nullptr;
    }
    const VEM_KFO_FAMILY_TABLE* table = _VemGetKfoFamilyTable(id);
    return table != nullptr ? table->UpdateFacts : nullptr;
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
