// The port tool's family tables in the access layer's module registry: the check of a table's
// installer, the lookup by module id, and the registration of every family the registry's
// list names for the port tool (kor_adapter_family_list.h), made once before the first lookup
// or registration.
#include "family/orva_family.h"
#include "kor_adapter_family_list.h"
#include "kor_module_tables.h"

// Each served family's registration, in its folder orva/families/<family>/.
#define ORVA_DECLARE_FAMILY_TABLE(module, facts, update, ...) __VA_OPT__(KOR_STATUS __VA_ARGS__();)
KOR_ADAPTER_FAMILY_LIST(ORVA_DECLARE_FAMILY_TABLE)
#undef ORVA_DECLARE_FAMILY_TABLE

namespace {

#define ORVA_FAMILY_TABLE_ENTRY(module, facts, update, ...) __VA_OPT__(__VA_ARGS__, )
constexpr KOR_FAMILY_REGISTRATION kFamilyTables[] = {KOR_ADAPTER_FAMILY_LIST(ORVA_FAMILY_TABLE_ENTRY)};
#undef ORVA_FAMILY_TABLE_ENTRY

KOR_FAMILY_LIST g_familyTables = {kFamilyTables, sizeof(kFamilyTables) / sizeof(kFamilyTables[0]), false};

}  // namespace

KOR_STATUS OrvaRegisterFamilyTable(KOR_MODULE_ID id, const ORVA_FAMILY_TABLE* table) {
    _KorEnsureFamilyList(&g_familyTables);
    if (table != nullptr && table->InstallFunctions == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorRegisterModuleTable(id, KOR_MODULE_TABLE_PORT_TOOL, table);
}

const ORVA_FAMILY_TABLE* _OrvaGetFamilyTable(KOR_MODULE_ID id) {
    _KorEnsureFamilyList(&g_familyTables);
    return static_cast<const ORVA_FAMILY_TABLE*>(_KorGetModuleTable(id, KOR_MODULE_TABLE_PORT_TOOL));
}

const ORVA_FAMILY_TABLE* OrvaFindFamilyTable(KOR_DEVICE_LOCATION location) {
    KOR_MODULE_ID module = 0;
    return _KorFindModuleForLocation(location, &module) ? _OrvaGetFamilyTable(module) : nullptr;
}

KOR_STATUS OrvaRegisterAdapterFamilyTables() { return _KorRegisterFamilyList(&g_familyTables); }

const ORVA_FAMILY_TABLE* OrvaGetFamilyOfOptionsKind(uint32_t kind) {
    if (kind == ORVA_OPTIONS_NONE) {
        return nullptr;
    }
    for (KOR_MODULE_ID id = 0; id < KOR_MODULE_ID_COUNT; ++id) {
        const ORVA_FAMILY_TABLE* family = _OrvaGetFamilyTable(id);
        if (family != nullptr && family->OptionsKind == kind) {
            return family;
        }
    }
    return nullptr;
}

bool OrvaIsActiveOptionValid(const ORVA_DEVICE* device) {
    const ORVA_FAMILY_TABLE* family = device != nullptr ? OrvaGetFamilyOfOptionsKind(device->OptionsKind) : nullptr;
    return family == nullptr || family->IsActiveOptionValid == nullptr || family->IsActiveOptionValid(device);
}
