// The MAC-type facts engine: one registered table per module id, looked up by the module id
// in the MAC type's upper half, and the facts of each module id's family.
#include "kor_mac_type_facts.h"

namespace {

struct KOR_MAC_TYPE_FACTS_TABLE {
    const KOR_MAC_TYPE_FACTS* Rows;
    uint32_t Count;
};
KOR_MAC_TYPE_FACTS_TABLE KorMacTypeFactsTables[KOR_MODULE_ID_COUNT] = {};
const KOR_FAMILY_FACTS* KorFamilyFactsTable[KOR_MODULE_ID_COUNT] = {};

bool _KorIsFactsTableSound(KOR_MODULE_ID id, const KOR_MAC_TYPE_FACTS* table, uint32_t count) {
    for (uint32_t r = 0; r < count; ++r) {
        if (KorMacTypeModule(table[r].MacType) != id || (table[r].Traits & ~KOR_MAC_TRAITS_KNOWN) != 0 ||
            (table[r].ClassDeviceIdCount != 0 && table[r].ClassDeviceIds == nullptr) ||
            (table[r].PortOptionDeviceIdCount != 0 && table[r].PortOptionDeviceIds == nullptr)) {
            return false;
        }
        for (uint32_t o = 0; o < r; ++o) {
            if (table[o].MacType == table[r].MacType) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

KOR_STATUS _KorRegisterMacTypeFacts(KOR_MODULE_ID id, const KOR_MAC_TYPE_FACTS* table, uint32_t count) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return KOR_INVALID_PARAMETER;
    }
    if (table == nullptr || count == 0) {
        KorMacTypeFactsTables[id] = {};
        return KOR_SUCCESS;
    }
    if (!_KorIsFactsTableSound(id, table, count)) {
        return KOR_INVALID_PARAMETER;
    }
    KorMacTypeFactsTables[id] = {table, count};
    return KOR_SUCCESS;
}

const KOR_MAC_TYPE_FACTS* KorGetMacTypeFacts(KOR_MAC_TYPE macType) {
    const uint32_t id = KorMacTypeModule(macType);
    if (id >= KOR_MODULE_ID_COUNT) {
        return nullptr;
    }
    const KOR_MAC_TYPE_FACTS_TABLE& table = KorMacTypeFactsTables[id];
    for (uint32_t r = 0; r < table.Count; ++r) {
        if (table.Rows[r].MacType == macType) {
            return &table.Rows[r];
        }
    }
    return nullptr;
}

bool KorMacTypeHasTrait(KOR_MAC_TYPE macType, KOR_MAC_TYPE_TRAITS traits) {
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    return facts != nullptr && traits != 0 && (facts->Traits & traits) == traits;
}

KOR_GENERATION_CLASS KorGetMacTypeGenerationClass(KOR_MAC_TYPE macType, uint16_t deviceId) {
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    if (facts == nullptr) {
        return KOR_GENERATION_CLASS_NONE;
    }
    return KorIsDeviceIdListed(facts->ClassDeviceIds, facts->ClassDeviceIdCount, deviceId) ? facts->ListedDeviceClass
                                                                                           : facts->GenerationClass;
}

KOR_STATUS _KorRegisterFamilyFacts(KOR_MODULE_ID id, const KOR_FAMILY_FACTS* facts) {
    if (id >= KOR_MODULE_ID_COUNT) {
        return KOR_INVALID_PARAMETER;
    }
    if (facts != nullptr && ((facts->Traits & ~KOR_FAMILY_TRAITS_KNOWN) != 0 ||
                             (facts->PropertyDeviceIdCount != 0 && facts->PropertyDeviceIds == nullptr) ||
                             (facts->ClassDeviceIdCount != 0 && facts->ClassDeviceIds == nullptr) ||
                             (facts->NoOptionRomDeviceIdCount != 0 && facts->NoOptionRomDeviceIds == nullptr))) {
        return KOR_INVALID_PARAMETER;
    }
    KorFamilyFactsTable[id] = facts;
    return KOR_SUCCESS;
}

const KOR_FAMILY_FACTS* KorGetFamilyFacts(KOR_MODULE_ID id) {
    return id < KOR_MODULE_ID_COUNT ? KorFamilyFactsTable[id] : nullptr;
}

bool KorFamilyHasTrait(KOR_MODULE_ID id, KOR_FAMILY_TRAITS traits) {
    const KOR_FAMILY_FACTS* facts = KorGetFamilyFacts(id);
    return facts != nullptr && traits != 0 && (facts->Traits & traits) == traits;
}

bool KorIsDeviceIdListed(const uint16_t* ids, uint32_t count, uint16_t deviceId) {
    for (uint32_t i = 0; ids != nullptr && i < count; ++i) {
        if (ids[i] == deviceId) {
            return true;
        }
    }
    return false;
}
