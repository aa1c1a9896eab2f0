// The update run: the walk over the selected devices and, per device, over its functions.
// The first function of a device that gets through its preparation carries the device-wide
// modules; later functions take part only for a PHY NVM of their own.
#include <csignal>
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
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "pim.h"
#include "platform/vem_platform.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"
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
    bool Gone;  // the adapter stopped answering: its other functions are passed over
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

// An activation that did not settle: it began and did not finish (the adapter stopped
// answering, its power was cut), or the switch was asked for and what the adapter answered
// after it could not be used. The banks are written, but which image the adapter starts, and
// after which reset, is known only at its next start, and what it answers now (a rollback
// among it) cannot be trusted. The device and its written modules are reported as failed,
// with the reason and the power cycle that settles it; false when the activation settled.
bool _VemUpdateActivationInterrupted(VEM_UPDATE_RUN* run, VEM_DEVICE* device, VEM_UPDATE_DEVICE_WALK* walk) {
    if (!_VemDoubleBankDeviceActivationUnsettled(device)) {
        return false;
    }
    if (device->ActivationState.State == VEM_MODULE_IN_PROGRESS) {
        VemLogMessage(VEM_LOG_ERROR,
                      "The activation of the new image did not complete: whether the adapter starts the new or the "
                      "previous image is known only at its next start. Power cycle the adapter and run the "
                      "inventory.\n");
    } else {
        VemLogMessage(VEM_LOG_ERROR,
                      "The new image was activated, but the reset it still needs is not known. Power cycle the "
                      "adapter and run the inventory.\n");
    }
    _VemLogNvmWriteFailure(_VemGetDeviceAdapterHandle(device));
    VemSetResetFlag(&device->RequiredActions, VEM_ACTION_POWER_CYCLE);
    _VemUpdateMarkWrittenModulesFailed(device);
    walk->Failed = 1;
    // A failure after the switch is already the run's result (24 for a device in recovery).
    if (device->ActivationState.State == VEM_MODULE_IN_PROGRESS || run->Result == VEM_STATUS_SUCCESS) {
        run->Result = VEM_UPDATE_ERROR;
    }
    return true;
}

// An adapter that stopped answering during its modules (its power was cut): nothing it would
// answer now can be trusted, and every wait on it would wait for nothing until a power
// cycle. The device fails with the reason (the activation's own when it was cut there);
// false while the adapter answers.
bool _VemUpdateAdapterGone(VEM_UPDATE_RUN* run, VEM_DEVICE* device, VEM_UPDATE_DEVICE_WALK* walk) {
    if (!_VemDeviceNoLongerAnswers(device)) {
        return false;
    }
    walk->Gone = true;
    if (_VemUpdateActivationInterrupted(run, device, walk)) {
        return true;
    }
    VemLogMessage(VEM_LOG_ERROR, "%s", VEM_ADAPTER_GONE_TEXT);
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
    if (_VemUpdateAdapterGone(run, device, walk)) {
        // No reset, restore or check on a silent adapter: the driver is given back and the
        // backup kept or dropped as after any failure.
        status = _VemLoadDriver(device);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemLoadDriver error", status);
        }
        _VemUpdateKeepOrDropBackup(run, device, walk);
        walk->Processed = true;
        return;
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
        if (walk.Gone) {
            break;
        }
        if (function == nullptr || !_VemUpdateFunctionTakesPart(function, walk.Processed)) {
            continue;
        }
        device->CurrentFunction = function;
        // A termination signal waits until the function's steps (its writes, activation and
        // reset among them) are done, so that the adapter is never left half written.
        PimHoldTerminationSignals(true);
        _VemUpdateFunction(run, device, function, &walk);
        PimHoldTerminationSignals(false);
        if (PimGetHeldTerminationSignal() != 0) {
            break;
        }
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

// A termination signal that came during a device's steps ends the walk after them: it is
// told, and a run that had not failed yet fails with the general error.
bool _VemUpdateEndedBySignal(VEM_UPDATE_RUN* run) {
    const int signalNumber = PimGetHeldTerminationSignal();
    if (signalNumber == 0) {
        return false;
    }
    VemLogMessage(VEM_LOG_ERROR,
                  "%s received: the update stopped after the device step in progress had completed. Devices "
                  "not yet reached were not updated.\n",
                  signalNumber == SIGHUP ? "SIGHUP" : "SIGTERM");
    if (run->Result == VEM_STATUS_SUCCESS) {
        run->Result = VEM_GENERIC_ERROR;
    }
    return true;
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
        if (_VemUpdateEndedBySignal(&run)) {
            break;
        }
    }
    return VemFilterReturnCode(run.Result, VEM_UPDATE_ERROR);
}
