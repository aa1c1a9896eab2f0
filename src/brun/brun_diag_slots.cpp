// Installation of a family's diagnostic slots into a node: the adapter module that claims the
// node's location decides which family's filler runs. The fillers come with each family's
// diagnostics, which register them; the adapter list keeps them as its table of each module
// id in the access layer's module registry (kor_module_tables.h), so that it names no family.
// A family without a registered filler installs nothing.
#include <cstring>

#include "brun.h"
#include "kor_module_tables.h"

namespace {

// The adapter list's table of a module: the family's slot filler.
struct BRUN_FAMILY_DIAGNOSTICS {
    BRUN_FAMILY_SLOT_FILLER Filler;
};

// The records the registered tables point at, one per module id.
BRUN_FAMILY_DIAGNOSTICS g_familyDiagnostics[KOR_MODULE_ID_COUNT] = {};

const BRUN_FAMILY_DIAGNOSTICS* _BrunFamilyDiagnostics(uint32_t moduleId) {
    return static_cast<const BRUN_FAMILY_DIAGNOSTICS*>(_KorGetModuleTable(moduleId, KOR_MODULE_TABLE_DIAGNOSTICS));
}

}  // namespace

KOR_STATUS BrunRegisterFamilySlotFiller(uint32_t moduleId, BRUN_FAMILY_SLOT_FILLER filler) {
    if (moduleId >= KOR_MODULE_ID_COUNT) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_FAMILY_DIAGNOSTICS* record = &g_familyDiagnostics[moduleId];
    const KOR_STATUS status =
        _KorRegisterModuleTable(moduleId, KOR_MODULE_TABLE_DIAGNOSTICS, filler != nullptr ? record : nullptr);
    if (status == KOR_SUCCESS) {
        record->Filler = filler;
    }
    return status;
}

KOR_STATUS _BrunModuleInitFunctionPointers(uint32_t moduleId, const KOR_DEVICE_LOCATION* location,
                                           BRUN_ADAPTER_NODE* node) {
    if (location == nullptr || node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorModuleIsDevice(*location, moduleId)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    const BRUN_FAMILY_DIAGNOSTICS* diagnostics = _BrunFamilyDiagnostics(moduleId);
    if (diagnostics == nullptr || diagnostics->Filler == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return diagnostics->Filler(node);
}

void _BrunClearFunctionPointers(BRUN_ADAPTER_NODE* node) {
    if (node != nullptr) {
        memset(&node->Diagnostics, 0, sizeof(node->Diagnostics));
    }
}

KOR_STATUS _BrunInitFunctionPointers(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (location == nullptr) {
        location = &node->Location;
    }
    _BrunClearFunctionPointers(node);
    // The modules in id order; a family whose filler fails lets the next module try.
    for (KOR_MODULE_ID moduleId = 0; moduleId < KOR_MODULE_ID_COUNT; moduleId++) {
        if (_BrunModuleInitFunctionPointers(moduleId, location, node) == KOR_SUCCESS) {
            return KOR_SUCCESS;
        }
    }
    return BRUN_STATUS_FUNCTION_TABLE_INIT_FAILURE;
}
