// Accessors of the device and function records: the state-mask accessors, the device state
// and its default function, locations and their order, and whether a function's adapter is
// one the library supports.
#include "devices/vem_device.h"
#include "families/vem_family_update_facts.h"
#include "kor_pci.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

namespace {

// Built-in answer while no device-configuration table is installed: some module claims the
// location (it has a MAC type), and the family's own test, where it has one, accepts it.
bool _VemBuiltInSupportedFunction(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr || KorGetMacTypeFromLocation(node->Location) == 0) {
        return false;
    }
    KOR_MODULE_ID moduleId = 0;
    if (_KorFindModuleForLocation(node->Location, &moduleId)) {
        const VEM_FAMILY_UPDATE_FACTS* family = VemGetFamilyUpdateFacts(moduleId);
        if (family != nullptr && family->IsSupportedFunction != nullptr) {
            return family->IsSupportedFunction(node);
        }
    }
    return true;
}

VEM_SUPPORTED_FUNCTION_TEST gSupportedFunctionTest = nullptr;

}  // namespace

VEM_STATUS VemGetDeviceStruct(const VEM_LIST_ITEM* item, uint32_t mask, VEM_DEVICE** device) {
    if (item == nullptr || device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *device = nullptr;
    VEM_DEVICE* record = static_cast<VEM_DEVICE*>(VemListGetItemData(item));
    if (record == nullptr) {
        VEM_TRACE_FAILURE("VemListGetItemData return value", VEM_INVENTORY_ERROR);
        return VEM_INVENTORY_ERROR;
    }
    if ((record->State & mask) != 0) {
        *device = record;
    }
    return VEM_SUCCESS;
}

VEM_STATUS VemGetFunctionStruct(const VEM_LIST_ITEM* item, uint32_t mask, VEM_FUNCTION** function) {
    if (item == nullptr || function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *function = nullptr;
    VEM_FUNCTION* record = static_cast<VEM_FUNCTION*>(VemListGetItemData(item));
    if (record == nullptr) {
        VEM_TRACE_FAILURE("VemListGetItemData return value", VEM_INVENTORY_ERROR);
        return VEM_INVENTORY_ERROR;
    }
    if ((record->State & mask) != 0) {
        *function = record;
    }
    return VEM_SUCCESS;
}

void _VemSetSupportedFunctionTest(VEM_SUPPORTED_FUNCTION_TEST test) { gSupportedFunctionTest = test; }

bool _VemIsSupportedFunction(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return false;
    }
    return gSupportedFunctionTest != nullptr ? gSupportedFunctionTest(node) : _VemBuiltInSupportedFunction(node);
}

VEM_LIST_ITEM* _VemFindSupportedFunction(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return nullptr;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(item));
        if (function != nullptr && _VemIsSupportedFunction(function->Node)) {
            return item;
        }
    }
    return nullptr;
}

namespace {

// The first function item whose State has the bit, or NULL.
VEM_LIST_ITEM* _VemFirstFunctionWith(const VEM_DEVICE* device, uint32_t bit) {
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_FUNCTION* function = static_cast<const VEM_FUNCTION*>(VemListGetItemData(item));
        if (function != nullptr && (function->State & bit) != 0) {
            return item;
        }
    }
    return nullptr;
}

VEM_STATUS _VemSetDefaultFunction(VEM_DEVICE* device) {
    VEM_LIST_ITEM* chosen = nullptr;
    if ((device->State & VEM_STATE_SELECTED) != 0) {
        chosen = _VemFirstFunctionWith(device, VEM_STATE_SELECTED);
    } else if ((device->State & VEM_STATE_INITIALIZED) != 0) {
        chosen = _VemFirstFunctionWith(device, VEM_STATE_INITIALIZED);
    } else if ((device->State & VEM_STATE_UNSUPPORTED) != 0) {
        chosen = _VemFindSupportedFunction(device);
    }
    if (chosen == nullptr) {
        chosen = VemListGetHead(&device->Functions);
    }
    if (chosen == nullptr) {
        return VEM_SUCCESS;  // no function: the default stays as it was
    }
    VEM_FUNCTION* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(chosen));
    if (function == nullptr) {
        return VEM_INVENTORY_ERROR;
    }
    device->CurrentFunction = function;
    device->CurrentFunctionStatus = function->Status;
    return VEM_SUCCESS;
}

}  // namespace

VEM_STATUS _VemPropagateDeviceState(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t state = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_FUNCTION* function = static_cast<const VEM_FUNCTION*>(VemListGetItemData(item));
        if (function != nullptr) {
            state |= function->State;
        }
    }
    device->State = state;
    const VEM_STATUS status = _VemSetDefaultFunction(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSetDefaultFunction error", status);
    }
    return status;
}

bool _VemUsesDevlinkInterface(const VEM_DEVICE* device) {
    return device != nullptr && device->CurrentFunction != nullptr && device->CurrentFunction->UsesDevlink != 0;
}

KOR_ADAPTER_HANDLE _VemGetDeviceAdapterHandle(const VEM_DEVICE* device) {
    if (device == nullptr || device->CurrentFunction == nullptr) {
        return nullptr;
    }
    return BrunGetAdapterHandle(device->CurrentFunction->Node);
}

KOR_DEVICE_LOCATION _VemGetFunctionLocation(const VEM_FUNCTION* function) {
    if (function == nullptr || function->Node == nullptr) {
        return KOR_DEVICE_LOCATION{};
    }
    return function->Node->Location;
}

uint32_t _VemIsSameSegmentAndBus(const KOR_DEVICE_LOCATION* first, const KOR_DEVICE_LOCATION* second) {
    if (first == nullptr || second == nullptr) {
        return 1;
    }
    return (first->Segment == second->Segment && first->Bus == second->Bus) ? 0 : 1;
}

uint32_t _VemCompareDeviceLocation(const VEM_DEVICE* first, const VEM_DEVICE* second) {
    const KOR_DEVICE_LOCATION a = _VemGetFunctionLocation(first != nullptr ? first->CurrentFunction : nullptr);
    const KOR_DEVICE_LOCATION b = _VemGetFunctionLocation(second != nullptr ? second->CurrentFunction : nullptr);
    const uint32_t keysA[] = {a.Segment, a.Bus, KorLocationDevice(a), KorLocationFunction(a)};
    const uint32_t keysB[] = {b.Segment, b.Bus, KorLocationDevice(b), KorLocationFunction(b)};
    for (uint32_t k = 0; k < 4; k++) {
        if (keysA[k] != keysB[k]) {
            return keysA[k] < keysB[k] ? 1 : 2;
        }
    }
    return 0;
}
