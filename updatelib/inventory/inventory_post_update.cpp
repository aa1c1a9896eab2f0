// The post-update inventory: after an update, re-reads for every device in the
// configuration the modules that were written (EEPROM or NVM data, option ROM, netlist,
// PHY NVM, RO module, minimum security revisions, VPD), so that the update report shows
// the new versions. Module states are never changed here.
#include "inventory/inventory_internal.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "walks/vem_device_heading.h"

static bool _VemPostIsDone(const VEM_MODULE_STATE& module) { return module.State == VEM_MODULE_DONE; }

// Runs one re-read between its step lines; true when it failed.
static bool _VemPostStep(const char* module, bool shown, VEM_STATUS (*read)(VEM_DEVICE*), VEM_DEVICE* device) {
    _VemLogModuleStep(VEM_LOG_INFO, module, "inventory", "started", shown);
    VEM_STATUS status = read(device);
    if (_VemInventoryStepFailed(status)) {
        VEM_TRACE_FAILURE(module, status);
        _VemLogModuleStep(VEM_LOG_INFO, module, "inventory", "failed", shown);
        return true;
    }
    _VemLogModuleStep(VEM_LOG_INFO, module, "inventory", "finished", shown);
    return false;
}

// The VPD was rewritten from its template without an EEPROM or NVM update that re-reads it.
static bool _VemPostVpdNeedsReread(const VEM_DEVICE* device) {
    return device->VpdTemplateState.State == VEM_MODULE_DONE && !_VemPostIsDone(device->EepromModule.ModuleState) &&
           !_VemPostIsDone(device->NvmModule.ModuleState);
}

// The device-wide re-reads done with the device's first function; true when one failed.
static bool _VemPostFirstFunction(VEM_DEVICE* device, VEM_FUNCTION* function) {
    const bool physicalEeprom = _VemIsPhysicalEepromSupported(device);
    const bool nvmDone = _VemPostIsDone(device->NvmModule.ModuleState);
    if (_VemInventoryHasEepromOrShadowRam(device)) {
        const char* name = physicalEeprom ? "EEPROM" : "Flash";
        if (nvmDone || _VemPostIsDone(device->EepromModule.ModuleState)) {
            if (_VemPostStep(name, true, _VemInventoryEepromPostUpdate, device)) {
                return true;
            }
        } else {
            VemLogMessage(VEM_LOG_INFO, "\tNo %s update taken - skipping inventory.\n", name);
        }
    } else if (nvmDone) {
        if (_VemPostStep("NVM", !physicalEeprom, _VemInventoryFlashPostUpdate, device)) {
            return true;
        }
    } else {
        VemLogMessage(VEM_LOG_INFO, "\tNo NVM update taken - skipping inventory.\n");
    }

    if (_VemIsOromSupported(device)) {
        // An NVM update rewrites the option ROM too.
        if (nvmDone || _VemPostIsDone(device->OromModule.ModuleState)) {
            if (_VemPostStep("OROM", true, _VemInventoryOromPostUpdate, device)) {
                return true;
            }
        } else {
            VemLogMessage(VEM_LOG_INFO, "\tNo OROM update taken - skipping inventory.\n");
        }
    }
    if (_VemIsNetlistSupported(device)) {
        if (nvmDone || _VemPostIsDone(device->NetlistModule.ModuleState)) {
            if (_VemPostStep("Netlist", true, _VemInventoryNetlistPostUpdate, device)) {
                return true;
            }
        } else {
            VemLogMessage(VEM_LOG_INFO, "\tNo Netlist update taken - skipping inventory.\n");
        }
    }
    if (_VemInventoryStepFailed(_VemInventoryPhyNvmPostUpdate(function))) {
        return true;
    }
    if (_VemIsRoModuleSupported(device) && _VemPostIsDone(device->RoModule.ModuleState)) {
        (void)_VemInventoryRoModulePostUpdate(device);
    }
    if (device->SrevModule.State == VEM_MODULE_DONE) {
        VEM_STATUS status = _VemInventorySecurityPostUpdate(device);
        if (_VemInventoryStepFailed(status)) {
            VEM_TRACE_FAILURE("_VemInventorySecurityPostUpdate error", status);
            // The device is left at once; its VPD is still re-read when the template wrote it.
            if (_VemPostVpdNeedsReread(device)) {
                (void)_VemInventoryVpdPostUpdate(device);
            }
            return true;
        }
    }
    return false;
}

// The post-update inventory of one device: 0, 3 when a step failed, or the failing MAC read's status.
static VEM_STATUS _VemInventoryDevicePostUpdate(VEM_DEVICE* device) {
    char location[VEM_INVENTORY_LOCATION_SIZE];
    char branding[VEM_INVENTORY_BRANDING_LENGTH + 1];
    const VEM_FUNCTION* previous = nullptr;
    if (_VemDoubleBankDeviceActivationUnsettled(device)) {
        // What the adapter answers before its next start cannot be trusted: the report keeps
        // what was read of it before the update.
        VemLogMessage(VEM_LOG_INFO, "\tThe activation did not settle - skipping inventory.\n");
        return VEM_SUCCESS;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        VEM_STATUS status = VemGetFunctionStruct(item, VEM_STATE_IN_CONFIG, &function);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetFunctionStruct error", status);
            return VEM_INVENTORY_ERROR;
        }
        if (function == nullptr) {
            continue;
        }
        (void)_VemInventoryReadBranding(function, branding);
        _VemInventoryFormatLocation(function, location, sizeof(location));
        VemLogMessage(VEM_LOG_INFO, "%s: %s\n", location, branding);
        status = VemGetFunctionsData(function);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetFunctionsData error", status);
            return status;
        }
        if (previous == nullptr) {
            if (_VemPostFirstFunction(device, function)) {
                return VEM_INVENTORY_ERROR;
            }
        } else {
            VemLogMessage(VEM_LOG_INFO, "\tDevice already inventoried.\n");
            if (function->Phy != previous->Phy && _VemInventoryStepFailed(_VemInventoryPhyNvmPostUpdate(function))) {
                return VEM_INVENTORY_ERROR;
            }
        }
        if (_VemPostVpdNeedsReread(device)) {
            status = _VemInventoryVpdPostUpdate(device);
            if (_VemInventoryStepFailed(status)) {
                VEM_TRACE_FAILURE("_VemInventoryVpdPostUpdate error", status);
                return VEM_INVENTORY_ERROR;
            }
        }
        previous = function;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemInventoryDevicesPostUpdate(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemLogMessage(VEM_LOG_INFO, "Post update inventory\n");
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        VEM_STATUS status = VemGetDeviceStruct(item, VEM_STATE_IN_CONFIG, &device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", status);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        // Every device is read; the first failure is the walk's, never hidden by a later one.
        _VemKeepFirstFailure(&result, _VemInventoryDevicePostUpdate(device));
    }
    return result;
}
