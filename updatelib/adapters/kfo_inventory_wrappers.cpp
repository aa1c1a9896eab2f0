// Wrappers of the operation table with behaviour of their own: the inventory steps that log
// a module step line before and after the family's read and clear the module's state when
// the family has no such read, the support queries that turn an operation's output flag into
// the answer, and the PHY NVM inventory that reads a shared PHY only once.
#include "adapters/kfo_dispatch.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"

namespace {

constexpr const char* kActionInventory = "inventory";

// The adapter has a physical EEPROM or a shadow RAM (the EEPROM step's line is shown then).
bool _VemKfoHasEepromOrShadowRam(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr || _VemUsesDevlinkInterface(device)) {
        return false;
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(handle);
    return info != nullptr && info->Type <= 2;
}

// One inventory step: the line "started", the read, then "finished" or "failed".
VEM_STATUS _VemKfoRunInventoryStep(const char* module, bool shown, bool lowerSrevFinishes, const char* failure,
                                   VEM_STATUS status) {
    const bool finished = status == VEM_SUCCESS || (lowerSrevFinishes && status == VEM_LOWER_SECURITY_REVISION);
    if (!finished) {
        VEM_TRACE_FAILURE(failure, status);
    }
    _VemLogModuleStep(VEM_LOG_INFO, module, kActionInventory, finished ? "finished" : "failed", shown);
    return status;
}

}  // namespace

VEM_STATUS _VemInventoryFlash(VEM_DEVICE* device, VEM_LIST* nvmMapRecords) {
    if (device == nullptr || device->KfoFunctions.VemFuncInventoryFlash == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const bool shown = _VemIsFlashSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, "Flash", kActionInventory, "started", shown);
    return _VemKfoRunInventoryStep("Flash", shown, true, "_VemInventoryFlash error",
                                   device->KfoFunctions.VemFuncInventoryFlash(device, nvmMapRecords));
}

VEM_STATUS _VemInventoryEeprom(VEM_DEVICE* device, VEM_LIST* nvmMapRecords) {
    if (device == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    if (device->KfoFunctions.VemFuncInventoryEeprom == nullptr) {
        device->EepromModule.ModuleState.State = VEM_MODULE_NONE;
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const bool shown = _VemKfoHasEepromOrShadowRam(device);
    _VemLogModuleStep(VEM_LOG_INFO, "EEPROM", kActionInventory, "started", shown);
    return _VemKfoRunInventoryStep("EEPROM", shown, false, "_VemInventoryEeprom error",
                                   device->KfoFunctions.VemFuncInventoryEeprom(device, nvmMapRecords));
}

VEM_STATUS _VemInventoryOrom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    if (device->KfoFunctions.VemFuncInventoryOrom == nullptr || !_VemIsOromSupported(device)) {
        device->OromModule.ModuleState.State = VEM_MODULE_NONE;
        return VEM_STATUS_NOT_SUPPORTED;
    }
    _VemLogModuleStep(VEM_LOG_INFO, "OROM", kActionInventory, "started", true);
    return _VemKfoRunInventoryStep("OROM", true, true, "_VemInventoryOrom error",
                                   device->KfoFunctions.VemFuncInventoryOrom(device));
}

VEM_STATUS _VemInventoryDeviceOrom(VEM_DEVICE* device) {
    if (device == nullptr || device->KfoFunctions.VemFuncInventoryDeviceOrom == nullptr ||
        !_VemIsOromSupported(device)) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    return device->KfoFunctions.VemFuncInventoryDeviceOrom(device);
}

VEM_STATUS _VemInventoryNetlist(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    if (device->KfoFunctions.VemFuncInventoryNetlist == nullptr) {
        device->NetlistModule.ModuleState.State = VEM_MODULE_NONE;
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const bool shown = _VemIsNetlistSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, "Netlist", kActionInventory, "started", shown);
    return _VemKfoRunInventoryStep("Netlist", shown, false, "VemFuncInventoryNetlist error",
                                   device->KfoFunctions.VemFuncInventoryNetlist(device));
}

VEM_STATUS _VemInventoryNetlistPostUpdate(VEM_DEVICE* device) {
    if (device == nullptr || device->KfoFunctions.VemFuncInventoryNetlistPostUpdate == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const VEM_STATUS status = device->KfoFunctions.VemFuncInventoryNetlistPostUpdate(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemFuncInventoryNetlistPostUpdate error", status);
    }
    return status;
}

VEM_STATUS _VemInventoryPhyNvm(VEM_FUNCTION* function) {
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_KFO_FUNCTIONS* table = _VemKfoOfFunction(function);
    if (table == nullptr || table->VemFuncInventoryPhyNvm == nullptr) {
        if (function->Phy != nullptr) {
            function->Phy->ModuleState.State = VEM_MODULE_NONE;
        }
        return VEM_STATUS_NOT_SUPPORTED;
    }
    // Functions of one device that share a PHY read it once per walk. The record is the
    // device's own, so no record of another device (or a freed one) is mistaken for it.
    VEM_DEVICE* owner = function->Device;
    if (owner != nullptr && function->Phy != nullptr && function->Phy == owner->LastInventoriedPhy) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    const bool shown = _VemIsPhyNvmSupported(function);
    _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", kActionInventory, "started", shown);
    const VEM_STATUS status = _VemKfoRunInventoryStep("PHY NVM", shown, false, "_VemInventoryPhyNvm error",
                                                      table->VemFuncInventoryPhyNvm(function));
    if (status == VEM_SUCCESS && owner != nullptr) {
        owner->LastInventoriedPhy = function->Phy;
    }
    return status;
}

void _VemResetPhyNvmInventoryMemory(VEM_DEVICE* device) {
    if (device != nullptr) {
        device->LastInventoriedPhy = nullptr;
    }
}

VEM_STATUS _VemInventoryIdeeprom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_NOT_SUPPORTED;
    }
    if (device->KfoFunctions.VemFuncInventoryIdeeprom == nullptr || !_VemIsIdeepromSupported(device)) {
        device->IdeepromModule.ModuleState.State = VEM_MODULE_NONE;
        return VEM_STATUS_NOT_SUPPORTED;
    }
    _VemLogModuleStep(VEM_LOG_INFO, "ID EEPROM", kActionInventory, "started", true);
    return _VemKfoRunInventoryStep("ID EEPROM", true, false, "VemFuncInventoryIdeeprom error",
                                   device->KfoFunctions.VemFuncInventoryIdeeprom(device));
}

bool _VemIsFlashSupported(VEM_DEVICE* device) {
    if (device == nullptr || device->KfoFunctions.VemFuncIsFlashSupported == nullptr) {
        return false;
    }
    bool supported = false;
    const VEM_STATUS status = device->KfoFunctions.VemFuncIsFlashSupported(device, &supported);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemIsFlashSupported error", status);
        return false;
    }
    return supported;
}

bool _VemIsOromSupported(VEM_DEVICE* device) {
    if (device == nullptr || device->KfoFunctions.VemFuncIsOromSupported == nullptr) {
        return false;
    }
    bool supported = false;
    const VEM_STATUS status = device->KfoFunctions.VemFuncIsOromSupported(device, &supported);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemIsOromSupported error", status);
        return false;
    }
    return supported;
}

VEM_STATUS _VemIsOromEnabled(VEM_DEVICE* device, bool* enabled) {
    if (device == nullptr || device->KfoFunctions.VemFuncIsOromEnabled == nullptr) {
        // Without a family answer the option ROM counts as enabled.
        if (enabled != nullptr) {
            *enabled = true;
        }
        return VEM_SUCCESS;
    }
    const VEM_STATUS status = device->KfoFunctions.VemFuncIsOromEnabled(device, enabled);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemIsOromEnabled error", status);
    }
    return status;
}

bool _VemIsPhyNvmSupported(VEM_FUNCTION* function) {
    return VEM_KFO_FUNCTION_CALL(function, IsPhyNvmSupported, false, function);
}

bool _VemIsUtilityImageRequired(VEM_FUNCTION* function) {
    return VEM_KFO_FUNCTION_CALL(function, IsUtilityImageRequired, false, function);
}

bool _VemIsNetlistSupported(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, IsNetlistSupported, false, device);
}

bool _VemIsIdeepromSupported(VEM_DEVICE* device) {
    return VEM_KFO_DEVICE_CALL(device, IsIdeepromSupported, false, device);
}
