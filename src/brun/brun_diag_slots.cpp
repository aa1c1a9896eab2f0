// Installation of a family's diagnostic slots into a node: the adapter module that claims the
// node's location decides which family's filler runs. The fillers come with each family's
// diagnostics, which register them; a family without a registered filler installs nothing.
#include <cstring>

#include "brun.h"

namespace {

struct BRUN_FAMILY_FILLER_ENTRY {
    uint32_t ModuleId;
    BRUN_FAMILY_SLOT_FILLER Filler;
};

// Modules in the order the installation tries them: gigabit, 10-, 40-, 100-gigabit.
BRUN_FAMILY_FILLER_ENTRY g_familyFillers[] = {
    {KOR_MODULE_GIGABIT, nullptr},
    {KOR_MODULE_10G, nullptr},
    {KOR_MODULE_40G, nullptr},
    {KOR_MODULE_100G, nullptr},
};

BRUN_FAMILY_FILLER_ENTRY* _BrunFindFamilyFiller(uint32_t moduleId) {
    for (BRUN_FAMILY_FILLER_ENTRY& entry : g_familyFillers) {
        if (entry.ModuleId == moduleId) {
            return &entry;
        }
    }
    return nullptr;
}

// The wrapper of one module: its family's filler when the module claims the location.
KOR_STATUS _BrunModuleInitFunctionPointers(uint32_t moduleId, const KOR_DEVICE_LOCATION* location,
                                           BRUN_ADAPTER_NODE* node) {
    if (location == nullptr || node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorModuleIsDevice(*location, moduleId)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    BRUN_FAMILY_FILLER_ENTRY* entry = _BrunFindFamilyFiller(moduleId);
    if (entry == nullptr || entry->Filler == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return entry->Filler(node);
}

}  // namespace

KOR_STATUS BrunRegisterFamilySlotFiller(uint32_t moduleId, BRUN_FAMILY_SLOT_FILLER filler) {
    BRUN_FAMILY_FILLER_ENTRY* entry = _BrunFindFamilyFiller(moduleId);
    if (entry == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    entry->Filler = filler;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunModule0InitFunctionPointers(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node) {
    return _BrunModuleInitFunctionPointers(KOR_MODULE_GIGABIT, location, node);
}

KOR_STATUS _BrunModule3InitFunctionPointers(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node) {
    return _BrunModuleInitFunctionPointers(KOR_MODULE_10G, location, node);
}

KOR_STATUS _BrunModule5InitFunctionPointers(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node) {
    return _BrunModuleInitFunctionPointers(KOR_MODULE_40G, location, node);
}

KOR_STATUS _BrunModule7InitFunctionPointers(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node) {
    return _BrunModuleInitFunctionPointers(KOR_MODULE_100G, location, node);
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
    using BRUN_MODULE_WRAPPER = KOR_STATUS (*)(const KOR_DEVICE_LOCATION*, BRUN_ADAPTER_NODE*);
    static constexpr BRUN_MODULE_WRAPPER wrappers[] = {
        _BrunModule0InitFunctionPointers,
        _BrunModule3InitFunctionPointers,
        _BrunModule5InitFunctionPointers,
        _BrunModule7InitFunctionPointers,
    };
    // A family whose filler fails lets the next module try.
    for (BRUN_MODULE_WRAPPER wrapper : wrappers) {
        if (wrapper(location, node) == KOR_SUCCESS) {
            return KOR_SUCCESS;
        }
    }
    return BRUN_STATUS_FUNCTION_TABLE_INIT_FAILURE;
}
