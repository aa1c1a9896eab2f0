// The pre-update inventory: for every selected device, the first selected function whose
// reads succeed inventories the device (versions, checksums, security revisions, option ROM,
// netlist, ID EEPROM, PHY NVM, RO module, VPD template); later functions only read their MAC
// addresses and PHY NVM. A failing module read is never fatal: it is reported, becomes the
// device's error and lets the next selected function try again.
#include "inventory/inventory_internal.h"
#include "core/vem_exit_code.h"
#include "devices/vem_device_init.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "nvmmap/vem_nvmmap.h"

// The modules that a rollback-revision mismatch leaves alone (those _VemSetModuleStates
// handles); the modules whose inventory answered 25 are taken out of it.
constexpr uint32_t VEM_INVENTORY_ROLLBACK_RESET_MASK = 0x7F7;

namespace {

// Working values of one device's pre-update inventory.
struct INVENTORY_WALK {
    VEM_STATUS DeviceError;
    VEM_STATUS MapStatus;
    uint32_t RollbackMask;
    bool Rollback;
    bool FunctionError;
    const char* Location;
    const char* Branding;
};

}  // namespace

// A module read that failed: its line to the system log, device error 3, function error.
static void _VemInventoryModuleFailed(INVENTORY_WALK* walk, const char* module, VEM_STATUS status) {
    VEM_TRACE_FAILURE(module, status);
    VemLogSystemMessage(VEM_LOG_ERROR, "%s inventory failed for %s - %s", module, walk->Location, walk->Branding);
    walk->DeviceError = VEM_INVENTORY_ERROR;
    walk->FunctionError = true;
}

static void _VemInventoryNoteRollback(INVENTORY_WALK* walk, uint32_t moduleBit) {
    walk->RollbackMask |= moduleBit;
    walk->Rollback = true;
}

// Step 3.4: the module reads of the function that inventories the device.
static void _VemInventoryReadModules(VEM_DEVICE* device, VEM_FUNCTION* function, VEM_LIST* map, INVENTORY_WALK* walk) {
    walk->FunctionError = false;

    VEM_STATUS status = VemGetFunctionsData(function);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemGetFunctionsData error", status);
        walk->DeviceError = VEM_INVENTORY_ERROR;
        walk->FunctionError = true;
    }

    if (_VemIsPhysicalEepromSupported(device)) {
        status = _VemInventoryEeprom(device, map);
        if (status == VEM_STATUS_NVMMAP_VPD_ERROR) {
            walk->DeviceError = VEM_NVMMAP_FILE_ERROR;
        } else if (status == VEM_LOWER_SECURITY_REVISION) {
            _VemInventoryNoteRollback(walk, VEM_MODULE_MASK_EEPROM);
        } else if (_VemInventoryStepFailed(status)) {
            _VemInventoryModuleFailed(walk, "EEPROM", status);
        }
    }

    status = _VemInventoryFlash(device, map);
    if (status == VEM_STATUS_NVMMAP_VPD_ERROR) {
        walk->DeviceError = VEM_NVMMAP_FILE_ERROR;
    } else if (status == VEM_LOWER_SECURITY_REVISION) {
        _VemInventoryNoteRollback(walk, VEM_MODULE_MASK_NVM);
    } else if (status == VEM_FLASH_BAD_IMAGE || status == VEM_NVM_SETTINGS_FORMAT_ERROR ||
               status == VEM_NVM_SETTINGS_APPLY_ERROR) {
        walk->DeviceError = status;
    } else if (_VemInventoryStepFailed(status)) {
        _VemInventoryModuleFailed(walk, "Flash", status);
    }

    status = _VemInventorySecurity(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInventorySecurity error", status);
        walk->DeviceError = VEM_INVENTORY_ERROR;
        walk->FunctionError = true;
    }

    status = _VemInventoryOrom(device);
    if (status == VEM_LOWER_SECURITY_REVISION) {
        _VemInventoryNoteRollback(walk, VEM_MODULE_MASK_OROM);
    } else if (_VemInventoryStepFailed(status)) {
        _VemInventoryModuleFailed(walk, "OROM", status);
    }

    status = _VemInventoryNetlist(device);
    if (status == VEM_LOWER_SECURITY_REVISION) {
        _VemInventoryNoteRollback(walk, VEM_MODULE_MASK_NETLIST);
    } else if (status == VEM_FLASH_BAD_IMAGE) {
        walk->DeviceError = VEM_FLASH_BAD_IMAGE;
    } else if (_VemInventoryStepFailed(status)) {
        _VemInventoryModuleFailed(walk, "Netlist", status);
    }

    status = _VemInventoryIdeeprom(device);
    if (_VemInventoryStepFailed(status)) {
        _VemInventoryModuleFailed(walk, "IDEEPROM", status);
    }

    status = _VemInventoryPhyNvm(function);
    if (_VemInventoryStepFailed(status)) {
        _VemInventoryModuleFailed(walk, "PHY NVM", status);
    }

    (void)_VemInventoryRoModule(device);

    status = _VemInventoryVpd(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInventoryVpd error", status);
        walk->DeviceError = VEM_INVENTORY_ERROR;
        walk->FunctionError = true;
    }
}

// Makes the function that inventoried the device its current function: the selected
// functions before it all failed and leave the run, so the device's state and default
// function are recomputed from the functions left.
static void _VemInventoryTakeOverDevice(VEM_DEVICE* device, VEM_FUNCTION* function) {
    if (device->CurrentFunction == function) {
        return;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* earlier = (VEM_FUNCTION*)VemListGetItemData(item);
        if (earlier == nullptr || earlier == function) {
            break;
        }
        earlier->State &= ~VEM_STATE_SELECTED;
    }
    VEM_STATUS status = _VemPropagateDeviceState(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemPropagateDeviceState error", status);
    }
}

VEM_STATUS _VemInventoryDevicePreUpdate(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    INVENTORY_WALK walk = {};
    bool inventoried = false;
    bool endedEarly = false;
    VEM_STATUS earlyStatus = VEM_SUCCESS;
    VEM_LIST map;
    VemListInitialize(&map);
    VemReportKind = VEM_REPORT_INVENTORY;

    char location[VEM_INVENTORY_LOCATION_SIZE];
    char branding[VEM_INVENTORY_BRANDING_LENGTH + 1];
    walk.Location = location;
    walk.Branding = branding;
    _VemResetPhyNvmInventoryMemory(device);

    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        VEM_STATUS status = VemGetFunctionStruct(item, VEM_STATE_SELECTED, &function);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetFunctionStruct error", status);
            endedEarly = true;
            earlyStatus = status;
            break;
        }
        if (function == nullptr) {
            continue;
        }
        (void)_VemInventoryReadBranding(function, branding);
        _VemInventoryFormatLocation(function, location, sizeof(location));
        VemLogMessage(VEM_LOG_INFO, "%s: %s\n", location, branding);

        if (inventoried) {
            status = VemGetFunctionsData(function);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("VemGetFunctionsData error", status);
                walk.DeviceError = VEM_INVENTORY_ERROR;
            }
            VemLogMessage(VEM_LOG_INFO, "\tDevice already inventoried.\n");
            status = _VemInventoryPhyNvm(function);
            if (_VemInventoryStepFailed(status)) {
                VEM_TRACE_FAILURE("_VemInventoryPhyNvm error", status);
                VemLogSystemMessage(VEM_LOG_ERROR, "PHY NVM inventory failed for %s - %s", location, branding);
                walk.DeviceError = VEM_INVENTORY_ERROR;
            }
            function->InventoryResult = walk.DeviceError;
            continue;
        }

        _VemFreeNvmMapList(&map);
        if (device->NvmMapPath[0] != '\0') {
            status = _VemReadNvmMapFile(device->NvmMapPath, &map);
            if (status != VEM_SUCCESS) {
                VemLogMessage(VEM_LOG_ERROR, "\tEEPROM map read incorrectly.\n");
                walk.MapStatus = status;
            }
        }

        status = _VemInitializeDeviceStruct(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemInitializeDeviceStruct error", status);
            endedEarly = true;
            earlyStatus = status;
            break;
        }
        status = _VemGetBaseDriverStatus(device);
        if (status != VEM_SUCCESS) {
            VemLogMessage(VEM_LOG_ERROR,
                          "\tCommunication with base driver failed. Please verify base driver presence.\n");
            endedEarly = true;
            earlyStatus = status;
            break;
        }

        _VemInventoryReadModules(device, function, &map, &walk);
        function->InventoryResult = walk.DeviceError;
        if (walk.FunctionError) {
            continue;
        }
        inventoried = true;
        _VemInventoryTakeOverDevice(device, function);
    }

    VEM_STATUS result;
    if (endedEarly) {
        device->InventoryStatus = earlyStatus;
    } else if (walk.MapStatus != VEM_SUCCESS) {
        device->InventoryStatus = walk.MapStatus;
    } else {
        device->InventoryStatus = VemFilterReturnCode(walk.DeviceError, VEM_INVENTORY_ERROR);
    }
    if (walk.Rollback) {
        _VemSetModuleStates(device, VEM_INVENTORY_ROLLBACK_RESET_MASK & ~walk.RollbackMask, VEM_MODULE_NONE, 0);
        result = VEM_LOWER_SECURITY_REVISION;
    } else if (endedEarly) {
        result = earlyStatus;
    } else {
        result = walk.DeviceError != VEM_SUCCESS ? walk.DeviceError : walk.MapStatus;
    }
    _VemFreeNvmMapList(&map);
    return result;
}

VEM_STATUS _VemInventoryDevicesPreUpdate(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemLogMessage(VEM_LOG_INFO, "Inventory\n");
    VemReportKind = VEM_REPORT_INVENTORY;
    VEM_STATUS result = VEM_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        VEM_STATUS status = VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", status);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        status = _VemInventoryDevicePreUpdate(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemInventoryDevicePreUpdate error", status);
            result = status;
        }
    }
    return result;
}

VEM_STATUS VemInventoryDevices(VEM_LIST* devices, uint32_t kind) {
    if (kind == VEM_INVENTORY_PRE_UPDATE) {
        return _VemInventoryDevicesPreUpdate(devices);
    }
    if (kind == VEM_INVENTORY_POST_UPDATE) {
        return _VemInventoryDevicesPostUpdate(devices);
    }
    return VEM_GENERIC_ERROR;
}
