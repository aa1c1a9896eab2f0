// The per-module tables of the layers above the access layer (kor_module_tables.h).
#include "kor_module_tables.h"

namespace {

const void* KorModuleTables[KOR_MODULE_ID_COUNT][KOR_MODULE_TABLE_KIND_COUNT] = {};

}  // namespace

KOR_STATUS _KorRegisterModuleTable(KOR_MODULE_ID id, KOR_MODULE_TABLE_KIND kind, const void* table) {
    if (!_KorIsModulePresent(id) || kind >= KOR_MODULE_TABLE_KIND_COUNT) {
        return KOR_INVALID_PARAMETER;
    }
    KorModuleTables[id][kind] = table;
    return KOR_SUCCESS;
}

const void* _KorGetModuleTable(KOR_MODULE_ID id, KOR_MODULE_TABLE_KIND kind) {
    if (id >= KOR_MODULE_ID_COUNT || kind >= KOR_MODULE_TABLE_KIND_COUNT) {
        return nullptr;
    }
    return KorModuleTables[id][kind];
}

KOR_STATUS _KorRegisterFamilyList(KOR_FAMILY_LIST* list) {
    if (list == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    list->Registered = true;
    return _KorRegisterEach(list->Entries, list->Count);
}

void _KorEnsureFamilyList(KOR_FAMILY_LIST* list) {
    if (list != nullptr && !list->Registered) {
        _KorRegisterFamilyList(list);
    }
}

KOR_STATUS _KorRegisterEach(const KOR_FAMILY_REGISTRATION* list, uint32_t count) {
    KOR_STATUS first = KOR_SUCCESS;
    for (uint32_t i = 0; list != nullptr && i < count; i++) {
        const KOR_STATUS status = list[i] != nullptr ? list[i]() : KOR_INVALID_PARAMETER;
        if (first == KOR_SUCCESS) {
            first = status;
        }
    }
    return first;
}
