// The update library's family tables in the access layer's module registry: the check of a
// table's required members, the lookup by module id, and the registration of every family the
// registry's list names (kor_adapter_family_list.h), made once before the first lookup or
// registration.
#include "adapters/kfo_family_table.h"

#include "kor_adapter_family_list.h"
#include "kor_module_tables.h"

// Each family's registration, in its folder updatelib/families/<family>/.
#define VEM_DECLARE_FAMILY_TABLE(module, facts, update, ...) KOR_STATUS update();
KOR_ADAPTER_FAMILY_LIST(VEM_DECLARE_FAMILY_TABLE)
#undef VEM_DECLARE_FAMILY_TABLE

namespace {

#define VEM_FAMILY_TABLE_ENTRY(module, facts, update, ...) update,
constexpr KOR_FAMILY_REGISTRATION kFamilyTables[] = {KOR_ADAPTER_FAMILY_LIST(VEM_FAMILY_TABLE_ENTRY)};
#undef VEM_FAMILY_TABLE_ENTRY

KOR_FAMILY_LIST g_familyTables = {kFamilyTables, sizeof(kFamilyTables) / sizeof(kFamilyTables[0]), false};

bool _VemKfoFamilyTableComplete(const VEM_KFO_FAMILY_TABLE* table) {
    return table->Rules != nullptr && table->Count != 0 && table->DetermineDeviceInterface != nullptr;
}

}  // namespace

KOR_STATUS VemRegisterKfoFamilyTable(KOR_MODULE_ID id, const VEM_KFO_FAMILY_TABLE* table) {
    _KorEnsureFamilyList(&g_familyTables);
    if (table != nullptr && !_VemKfoFamilyTableComplete(table)) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorRegisterModuleTable(id, KOR_MODULE_TABLE_UPDATE, table);
}

const VEM_KFO_FAMILY_TABLE* _VemGetKfoFamilyTable(KOR_MODULE_ID id) {
    _KorEnsureFamilyList(&g_familyTables);
    return static_cast<const VEM_KFO_FAMILY_TABLE*>(_KorGetModuleTable(id, KOR_MODULE_TABLE_UPDATE));
}

const VEM_KFO_FAMILY_TABLE* _VemFindKfoFamilyTable(KOR_DEVICE_LOCATION location) {
    KOR_MODULE_ID id = 0;
    return _KorFindModuleForLocation(location, &id) ? _VemGetKfoFamilyTable(id) : nullptr;
}

KOR_STATUS VemRegisterAdapterFamilyTables() { return _KorRegisterFamilyList(&g_familyTables); }
