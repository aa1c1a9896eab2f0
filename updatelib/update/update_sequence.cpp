// The update run: the walk over the selected devices and, per device, over its functions.
// The first function of a device that gets through its preparation carries the device-wide
// modules; later functions take part only for a PHY NVM of their own.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "backup/vem_backup.h"
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "images/vem_images.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "platform/vem_platform.h"
#include "preserve/vem_preserve.h"
#include "update/vem_update.h"
#include "walks/vem_device_heading.h"

namespace {

// What lives for the whole run: its result and the firmware-mode word read last.
struct VEM_UPDATE_RUN {
    VEM_STATUS Result;
    uint32_t FirmwareMode;
};

// What lives for one device: its failed flag, whether a function of it has been processed,
// and the folder its backup went to (empty when none was taken).
struct VEM_UPDATE_DEVICE_WALK {
    uint8_t Failed;
    bool Processed;
    char BackupFolder[VEM_BACKUP_PATH_SIZE];
};

// A failure becomes the run's result; a success never clears an earlier failure.
void _VemUpdateKeepFailure(VEM_UPDATE_RUN* run, VEM_STATUS status) {
    if (status != VEM_STATUS_SUCCESS) {
        run->Result = status;
    }
}

// A family step whose empty slot answers "not supported" has nothing to do then.
bool _VemUpdateStepFailed(VEM_STATUS status) {
    return status != VEM_STATUS_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED;
}

// Once a function of the device has been processed, a further one takes part only for a
// PHY NVM update of its own.
bool _VemUpdateFunctionTakesPart(VEM_FUNCTION* function, bool processed) {
    if (!processed) {
        return true;
    }
    bool pending = false;
    return _VemIsPhyNvmPending(function, &pending) == VEM_STATUS_SUCCESS && pending;
}

// Writes the rollback configuration into the device's backup folder; 4 when it cannot be
// written, else what the writer gives (only 4 counts as a failure of the run).
VEM_STATUS _VemUpdateSaveRollbackConfig(VEM_DEVICE* device) {
    const VEM_STATUS status = _VemSaveConfigFile(device, VEM_ROLLBACK_FILE_NAME);
    if (status == VEM_STATUS_NO_MEMORY) {
        VEM_TRACE_FAILURE("_VemGetRollbackDevice error", status);
        return VEM_ROLLBACK_CREATE_FAILED;
    }
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSaveConfigFile error", status);
    }
    return status;
}

// The resets an updated NVM, EEPROM or PHY NVM needs; a failure is kept by the function,
// the device and the run.
void _VemUpdateReset(VEM_UPDATE_RUN* run, VEM_DEVICE* device, VEM_FUNCTION* function) {
    if (!_VemIsModuleUpdated(device, VEM_MODULE_MASK_NVM) && !_VemIsModuleUpdated(device, VEM_MODULE_MASK_EEPROM) &&
        !_VemIsModuleUpdated(device, VEM_MODULE_MASK_PHY_NVM)) {
        return;
    }
    const VEM_STATUS status = _VemExecuteReset(device, function);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemExecuteReset error", status);
        function->UpdateResult = status;
        device->ResetResult = status;
        _VemUpdateKeepFailure(run, status);
    }
}

// With restore on failure: puts a failed device back from its backup.
void _VemUpdateRestore(VEM_UPDATE_RUN* run, VEM_DEVICE* device, VEM_FUNCTION* function, VEM_UPDATE_DEVICE_WALK* walk) {
    if (!VemAreOptionFlagsSet(VEM_BACKUP_RESTORE_ON_FAILURE_OPTION) || walk->Failed == 0 ||
        !_VemIsRollbackSupported(device)) {
        return;
    }
    const VEM_STATUS status = _VemRestoreDevice(device, function, walk->BackupFolder);
    if (status == VEM_STATUS_SUCCESS) {
        walk->Failed = 0;
        run->Result = VEM_STATUS_DEVICE_RESTORED;
    } else {
        VEM_TRACE_FAILURE("_VemRestoreDevice error", status);
        run->Result = VEM_UPDATE_ERROR;
    }
}

// The backup folder after the update: removed when it was taken only for a restore, kept
// with a rollback configuration when the user asked for the backup.
void _VemUpdateKeepOrDropBackup(VEM_UPDATE_RUN* run, VEM_DEVICE* device, const VEM_UPDATE_DEVICE_WALK* walk) {
    if (walk->BackupFolder[0] == '\0' || !_VemIsRollbackSupported(device)) {
        return;
    }
    const bool asked = VemAreOptionFlagsSet(VEM_OPTION_BACKUP);
    if (VemAreOptionFlagsSet(VEM_BACKUP_RESTORE_ON_FAILURE_OPTION) && !asked) {
        const VEM_STATUS status = VemRemoveDirectory(walk->BackupFolder);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemRemoveDirectory error", status);
        }
    }
    if (asked && _VemUpdateSaveRollbackConfig(device) == VEM_ROLLBACK_CREATE_FAILED) {
        run->Result = VEM_ROLLBACK_CREATE_FAILED;
    }
}

// The modules written into the free banks: done, and waiting for the activation.
void _VemUpdateMarkWrittenModulesFailed(VEM_DEVICE* device) {
    for (VEM_MODULE_STATE* module :
         {&device->NvmModule.ModuleState, &device->OromModule.ModuleState, &device->NetlistModule.ModuleState}) {
        if (module->State == VEM_MODULE_DONE && module->Result == VEM_STATUS_SUCCESS) {
            module->Result = VEM_UPDATE_ERROR;
        }
    }
}

// An activation that began and did not finish (the adapter stopped answering, its power was
// cut): the banks are written, but which image the adapter starts is known only at its next
// start, and what it answers now (a rollback among it) cannot be trusted. The device and its
// written modules are reported as failed, with the reason; false when the activation ended.
bool _VemUpdateActivationInterrupted(VEM_UPDATE_RUN* run, VEM_DEVICE* device, VEM_UPDATE_DEVICE_WALK* walk) {
    if (device->ActivationState.State != VEM_MODULE_IN_PROGRESS) {
        return false;
    }
    VemLogMessage(VEM_LOG_ERROR,
                  "The activation of the new image did not complete: whether the adapter starts the new or the "
                  "previous image is known only at its next start. Power cycle the adapter and run the inventory.\n");
    _VemLogNvmWriteFailure(_VemGetDeviceAdapterHandle(device));
    _VemUpdateMarkWrittenModulesFailed(device);
    walk->Failed = 1;
    run->Result = VEM_UPDATE_ERROR;
    return true;
}

// After an NVM update the firmware may have rolled back to its previous image.
void _VemUpdateCheckFirmwareMode(VEM_UPDATE_RUN* run, VEM_DEVICE* device) {
    if (device->NvmModule.ModuleState.State != VEM_MODULE_DONE) {
        return;
    }
    const VEM_STATUS status = _VemCheckFirmwareMode(device, nullptr, &run->FirmwareMode);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCheckFirmwareMode error", status);
        _VemUpdateKeepFailure(run, status);
    }
    if ((run->FirmwareMode & VEM_STATE_ROLLBACK_MODE) != 0) {
        VemLogMessage(VEM_LOG_INFO, "\tDevice has rolled back to previous image.\n");
        run->Result = VEM_UPDATE_ERROR;
    }
}

// The steps of one function that takes part. A function that fails before the family
// sequence runs is passed over without marking the device processed, so the next function
// is treated as the device's first.
void _VemUpdateFunction(VEM_UPDATE_RUN* run, VEM_DEVICE* device, VEM_FUNCTION* function, VEM_UPDATE_DEVICE_WALK* walk) {
    _VemLogDeviceHeading(device);

    VEM_STATUS status = _VemPrepareModuleUpdate(device);
    if (status == VEM_LOCKDOWN) {
        // The device reported its lockdown: every module due is skipped by the mask.
        run->Result = VEM_LOCKDOWN;
    } else if (_VemUpdateStepFailed(status)) {
        VEM_TRACE_FAILURE("_VemPrepareModuleUpdate error", status);
        run->Result = VEM_UPDATE_ERROR;
        return;
    }

    uint32_t mask = _VemGetModulesToUpdateMask(device, function, walk->Failed != 0);

    status = _VemForceFlashMode(device);
    if (_VemUpdateStepFailed(status)) {
        VEM_TRACE_FAILURE("_VemForceFlashMode error", status);
        _VemUpdateKeepFailure(run, status);
        return;
    }
    if (!walk->Processed) {
        status = _VemBackupSequence(device, mask, walk->BackupFolder);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemBackupSequence error", status);
            _VemUpdateKeepFailure(run, status);
            return;
        }
    }

    status = _VemUpdateSequence(device, function, &mask, &walk->Failed);
    // Only an empty slot's "not supported" means nothing to do: a family sequence that runs
    // and answers 100 passes on a module's internal failure.
    const bool sequenceInstalled = device->KfoFunctions.VemFuncUpdateSequence != nullptr;
    if (status != VEM_STATUS_SUCCESS && (sequenceInstalled || status != VEM_STATUS_NOT_SUPPORTED)) {
        VEM_TRACE_FAILURE("_VemUpdateSequence error", status);
        _VemUpdateKeepFailure(run, status);
    }

    _VemUpdateReset(run, device, function);

    if ((_VemIsModuleUpdated(device, VEM_MODULE_MASK_NVM) || _VemIsModuleUpdated(device, VEM_MODULE_MASK_OROM)) &&
        device->SrevModule.ExtendedSecuritySupported != 0 && device->MinSrevRequested != 0) {
        status = _VemValidateSecRevs(device);
        if (_VemUpdateStepFailed(status)) {
            VEM_TRACE_FAILURE("_VemValidateSecRevs error", status);
            _VemUpdateKeepFailure(run, status);
        }
    }

    _VemUpdateRestore(run, device, function, walk);

    status = _VemLoadDriver(device);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemLoadDriver error", status);
        _VemUpdateKeepFailure(run, status);
        return;
    }

    _VemUpdateKeepOrDropBackup(run, device, walk);
    if (!_VemUpdateActivationInterrupted(run, device, walk)) {
        _VemUpdateCheckFirmwareMode(run, device);
    }

    status = _VemCompleteModuleUpdate(device);
    if (_VemUpdateStepFailed(status)) {
        VEM_TRACE_FAILURE("_VemCompleteModuleUpdate error", status);
    }
    walk->Processed = true;
}

// One selected device: its functions in order, the recovery rule and the device's line.
void _VemUpdateDevice(VEM_UPDATE_RUN* run, VEM_DEVICE* device) {
    VEM_UPDATE_DEVICE_WALK walk;
    memset(&walk, 0, sizeof(walk));
    // The function being walked is the device's current one for the steps it calls.
    VEM_FUNCTION* const defaultFunction = device->CurrentFunction;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = nullptr;
        const VEM_STATUS status = VemGetFunctionStruct(item, VEM_STATE_SELECTED, &function);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetFunctionStruct error", status);
            _VemUpdateKeepFailure(run, status);
            break;
        }
        if (function == nullptr || !_VemUpdateFunctionTakesPart(function, walk.Processed)) {
            continue;
        }
        device->CurrentFunction = function;
        _VemUpdateFunction(run, device, function, &walk);
    }
    device->CurrentFunction = defaultFunction;

    if (run->Result != VEM_STATUS_SUCCESS && (run->FirmwareMode & VEM_STATE_RECOVERY_MODE) != 0) {
        run->Result = VEM_RECOVERY_ERROR;
    }
    if (walk.Failed != 0) {
        VemLogMessage(VEM_LOG_INFO, "\tDevice update failed.\n");
    } else if (_VemIsAnyModuleUpdated(device)) {
        VemLogMessage(VEM_LOG_INFO, "\tDevice update successful.\n");
    }
}

}  // namespace

VEM_STATUS VemUpdateDevices(VEM_LIST* devices) {
    VemLogMessage(VEM_LOG_INFO, "Update\n");
    VemReportKind = VEM_REPORT_UPDATE;
    VEM_UPDATE_RUN run = {VEM_STATUS_SUCCESS, VEM_STATE_NORMAL_MODE};
    if (devices == nullptr) {
        return VemFilterReturnCode(VEM_STATUS_BAD_PARAMETER, VEM_UPDATE_ERROR);
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        const VEM_STATUS status = VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device);
        if (status != VEM_STATUS_SUCCESS) {
            // The list itself is broken: no further device can be trusted.
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", status);
            _VemUpdateKeepFailure(&run, status);
            break;
        }
        if (device != nullptr) {
            _VemUpdateDevice(&run, device);
        }
    }
    return VemFilterReturnCode(run.Result, VEM_UPDATE_ERROR);
}
