// The status text of a device in the table view, from the state word of its current
// function and, for an opened device, from its module states.
#include "interactive/interactive_internal.h"

#include <initializer_list>

#include "interactive/lumora_interactive.h"

static bool _LumoraIsSkippedWith(const VEM_MODULE_STATE& module, uint32_t reason, bool skipReportedToo) {
    const bool skipped =
        module.State == VEM_MODULE_SKIPPED || (skipReportedToo && module.State == VEM_MODULE_SKIP_LOGGED);
    return skipped && module.Reason == reason;
}

static const char* _LumoraStatusText(uint32_t code) { return VemGetMessage(VEM_MESSAGES_STATUSES, code); }

static uint32_t _LumoraRecoveryStatus(const VEM_DEVICE* device) {
    const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    if (nvm.State == VEM_MODULE_DONE) {
        return nvm.Result != 0 ? VEM_DEVICE_STATUS_RECOVERY_FAIL : VEM_DEVICE_STATUS_RECOVERY_SUCCESS;
    }
    if (nvm.State == VEM_MODULE_UPDATE_REQUIRED && device->NvmModule.ImagePath[0] != '\0') {
        return VEM_DEVICE_STATUS_RECOVERY_AVAILABLE;
    }
    if (_LumoraIsSkippedWith(device->EepromModule.ModuleState, VEM_SKIP_DESELECTED, false)) {
        return VEM_DEVICE_STATUS_RECOVERY_SKIP;
    }
    if (_LumoraIsSkippedWith(nvm, VEM_SKIP_ROLLBACK_BLOCKED, false) ||
        _LumoraIsSkippedWith(device->OromModule.ModuleState, VEM_SKIP_ROLLBACK_BLOCKED, false)) {
        return VEM_DEVICE_STATUS_SREV_MISMATCH_FAIL;
    }
    return VEM_DEVICE_STATUS_RECOVERY_NOT_AVAILABLE;
}

// Reason given to a module deselected by row number that had been skipped as rollback-blocked.
constexpr uint32_t LUMORA_SKIP_DESELECTED_ROLLBACK_BLOCKED = 18;

static uint32_t _LumoraNormalStatus(const VEM_DEVICE* device) {
    const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    const VEM_MODULE_STATE& eeprom = device->EepromModule.ModuleState;
    const VEM_MODULE_STATE& orom = device->OromModule.ModuleState;
    const VEM_MODULE_STATE& netlist = device->NetlistModule.ModuleState;
    const VEM_MODULE_STATE& ideeprom = device->IdeepromModule.ModuleState;
    const VEM_MODULE_STATE& phy = device->PhyModule.ModuleState;
    const VEM_MODULE_STATE* six[] = {&nvm, &eeprom, &orom, &netlist, &ideeprom, &phy};
    const bool pending = device->EepromModule.PendingUpdate != 0;

    for (const VEM_MODULE_STATE* module : {&eeprom, &nvm, &orom}) {
        if (_LumoraIsSkippedWith(*module, VEM_SKIP_ROLLBACK_BLOCKED, true) ||
            _LumoraIsSkippedWith(*module, LUMORA_SKIP_DESELECTED_ROLLBACK_BLOCKED, true)) {
            return VEM_DEVICE_STATUS_SREV_MISMATCH_FAIL;
        }
    }
    for (const VEM_MODULE_STATE* module : {&eeprom, &orom, &netlist, &ideeprom, &phy}) {
        if (module->State == VEM_MODULE_UPDATE_REQUIRED) {
            return VEM_DEVICE_STATUS_UPDATE_AVAILABLE;
        }
    }
    if (nvm.State == VEM_MODULE_UPDATE_REQUIRED && device->NvmModule.ImagePath[0] != '\0') {
        return VEM_DEVICE_STATUS_UPDATE_AVAILABLE;
    }
    bool anyDone = false;
    bool anyFailed = device->ResetResult != 0;
    for (const VEM_MODULE_STATE* module : six) {
        if (module->State == VEM_MODULE_DONE) {
            anyDone = true;
            anyFailed = anyFailed || module->Result != 0;
        }
    }
    if (anyDone) {
        return anyFailed ? VEM_DEVICE_STATUS_UPDATE_FAIL : VEM_DEVICE_STATUS_UPDATE_SUCCESS;
    }
    for (const VEM_MODULE_STATE* module : {&eeprom, &nvm, &orom, &phy}) {
        if (_LumoraIsSkippedWith(*module, VEM_SKIP_SAME_VERSION, true)) {
            return pending ? VEM_DEVICE_STATUS_PENDING_REBOOT : VEM_DEVICE_STATUS_UP_TO_DATE;
        }
    }
    for (const VEM_MODULE_STATE* module : six) {
        if (_LumoraIsSkippedWith(*module, VEM_SKIP_DESELECTED, false)) {
            return VEM_DEVICE_STATUS_UPDATE_SKIP;
        }
    }
    return pending ? VEM_DEVICE_STATUS_PENDING_REBOOT : VEM_DEVICE_STATUS_UPDATE_NOT_AVAILABLE;
}

const char* GetInitializedDeviceStatus(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return _LumoraStatusText(VEM_DEVICE_STATUS_NOT_FOUND);
    }
    if ((device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        return _LumoraStatusText(_LumoraRecoveryStatus(device));
    }
    return _LumoraStatusText(_LumoraNormalStatus(device));
}

const char* GetDeviceStatus(const VEM_DEVICE* device) {
    if (device == nullptr || device->CurrentFunction == nullptr) {
        return _LumoraStatusText(VEM_DEVICE_STATUS_NOT_FOUND);
    }
    const uint32_t state = device->CurrentFunction->State;
    if (state == 0) {
        return "";
    }
    if ((state & VEM_STATE_UNSUPPORTED) != 0) {
        return _LumoraStatusText(VEM_DEVICE_STATUS_NOT_SUPPORTED);
    }
    if ((state & VEM_STATE_NOT_INITIALIZED) != 0) {
        return _LumoraStatusText(VEM_DEVICE_STATUS_ACCESS_ERROR);
    }
    if ((state & VEM_STATE_EXCLUDED_BY_PACKAGE) != 0) {
        return _LumoraStatusText(VEM_DEVICE_STATUS_DEVICE_REQUIRES_OEM_QEL);
    }
    if ((state & VEM_STATE_NOT_IN_CONFIG) != 0) {
        return _LumoraStatusText(VEM_DEVICE_STATUS_UPDATE_NOT_AVAILABLE);
    }
    if ((state & VEM_STATE_INITIALIZED) != 0) {
        return GetInitializedDeviceStatus(device);
    }
    return "";
}
