// Narrowing the device list to the adapters the operator chose: by row number, or by the
// firmware mode an update or a recovery needs; and the check which modes the devices that
// need an update are in.
#include "interactive/interactive_internal.h"

#include <algorithm>
#include <initializer_list>

#include "interactive/lumora_interactive.h"

constexpr uint32_t LUMORA_SKIP_DESELECTED_ROLLBACK_BLOCKED = 18;

static void _LumoraSkipModule(VEM_MODULE_STATE* module, bool keepRollbackBlock) {
    const bool blocked =
        keepRollbackBlock && module->State == VEM_MODULE_SKIPPED && module->Reason == VEM_SKIP_ROLLBACK_BLOCKED;
    module->State = VEM_MODULE_SKIPPED;
    module->Reason = blocked ? LUMORA_SKIP_DESELECTED_ROLLBACK_BLOCKED : VEM_SKIP_DESELECTED;
}

void LumoraDeselectDevice(VEM_DEVICE* device, bool byIndex) {
    if (device == nullptr) {
        return;
    }
    device->State &= ~VEM_STATE_SELECTED;
    _LumoraSkipModule(&device->NvmModule.ModuleState, byIndex);
    _LumoraSkipModule(&device->EepromModule.ModuleState, byIndex);
    _LumoraSkipModule(&device->OromModule.ModuleState, byIndex);
    _LumoraSkipModule(&device->NetlistModule.ModuleState, false);
    _LumoraSkipModule(&device->PhyModule.ModuleState, false);
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = (VEM_FUNCTION*)VemListGetItemData(item);
        if (function == nullptr) {
            continue;
        }
        function->State &= ~VEM_STATE_SELECTED;
        if (function->Phy != nullptr) {
            _LumoraSkipModule(&function->Phy->ModuleState, false);
        }
    }
}

static bool _LumoraIsRollbackBlocked(const VEM_MODULE_STATE& module) {
    return module.State == VEM_MODULE_SKIPPED && module.Reason == VEM_SKIP_ROLLBACK_BLOCKED;
}

uint32_t _VemDetermineUpdateInInteractiveMode(VEM_LIST* devices, uint32_t action) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            LUMORA_INTERACTIVE_TRACE("VemListGetItemData error", VEM_GENERIC_ERROR);
            return VEM_GENERIC_ERROR;
        }
        if ((device->State & VEM_STATE_INITIALIZED) == 0 || (device->State & VEM_STATE_SELECTED) == 0 ||
            _LumoraIsRollbackBlocked(device->NvmModule.ModuleState) ||
            _LumoraIsRollbackBlocked(device->EepromModule.ModuleState) ||
            _LumoraIsRollbackBlocked(device->OromModule.ModuleState)) {
            continue;
        }
        const bool recovery = (device->State & VEM_STATE_RECOVERY_MODE) != 0;
        const bool normal = (device->State & VEM_STATE_NORMAL_MODE) != 0;
        if ((action == LUMORA_ACTION_UPDATE && recovery) || (action == LUMORA_ACTION_RECOVER && normal)) {
            LumoraDeselectDevice(device, false);
        }
    }
    return VEM_SUCCESS;
}

uint32_t FilterDevicesByIndex(VEM_LIST* devices, uint32_t* positions, uint32_t count) {
    if (count == 0) {
        return VEM_SUCCESS;
    }
    if (devices == nullptr || positions == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    std::sort(positions, positions + count);
    // Positions count from 0: the largest must name an item of the list.
    if (VemListGetCount(devices) <= positions[count - 1]) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t next = 0;
    uint32_t position = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item), position++) {
        VEM_DEVICE* device = (VEM_DEVICE*)VemListGetItemData(item);
        while (next < count && positions[next] < position) {
            next++;
        }
        if (next < count && positions[next] == position) {
            continue;
        }
        if (device != nullptr && (device->State & VEM_STATE_IN_CONFIG) != 0) {
            LumoraDeselectDevice(device, true);
        }
    }
    return VEM_SUCCESS;
}

static bool _LumoraNeedsUpdate(const VEM_DEVICE* device) {
    for (const VEM_MODULE_STATE* module :
         {&device->NvmModule.ModuleState, &device->EepromModule.ModuleState, &device->OromModule.ModuleState,
          &device->NetlistModule.ModuleState, &device->PhyModule.ModuleState}) {
        if (module->State == VEM_MODULE_UPDATE_REQUIRED) {
            return true;
        }
    }
    return false;
}

uint32_t CheckDevicesModeInList(VEM_LIST* devices, uint8_t* recovery, uint8_t* update) {
    if (devices == nullptr || recovery == nullptr || update == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *recovery = 0;
    *update = 0;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_DEVICE* device = (const VEM_DEVICE*)VemListGetItemData(item);
        if (device == nullptr || !_LumoraNeedsUpdate(device)) {
            continue;
        }
        if ((device->State & VEM_STATE_RECOVERY_MODE) != 0) {
            *recovery = 1;
        } else {
            *update = 1;
        }
    }
    return VEM_SUCCESS;
}
