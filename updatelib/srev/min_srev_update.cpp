// The opt-in: raising the minimum security revision of a device's extended-security modules
// once every module update of the device succeeded. Raising a minimum is one-way, so it is
// done only for a device marked for it by the validation and never in recovery mode.
#include <cstring>

#include "srev/vem_srev.h"

#include "adapters/vem_kfo.h"
#include "brun.h"
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "inventory/vem_inventory.h"
#include "kor_operations.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "platform/vem_platform.h"
#include "walks/vem_device_heading.h"

// The report kind of an update run.
constexpr uint32_t VEM_SREV_REPORT_KIND_UPDATE = 1;

VEM_STATUS _VemUpdateModuleMinSrev(VEM_DEVICE* device, uint64_t mask) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemUsesDevlinkInterface(device)) {
        for (uint32_t index = 0; index < VEM_SECURITY_MODULE_COUNT; index++) {
            if ((mask & (1ull << index)) == 0) {
                continue;
            }
            const VEM_STATUS status = _VemSysUpdateMinSrev(device);
            if (status != VEM_STATUS_SUCCESS && status != VEM_STATUS_NOT_AVAILABLE) {
                VEM_TRACE_FAILURE("_VemSysUpdateMinSrev error", status);
                return status;
            }
        }
        return VEM_STATUS_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle =
        device->CurrentFunction != nullptr ? BrunGetAdapterHandle(device->CurrentFunction->Node) : nullptr;
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorUpdateMinimalSecurityRevision(handle, mask);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorUpdateMinimalSecurityRevision error", status);
        return VEM_NVM_OPTIN_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemUpdateMinSrev(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint64_t mask = 0;
    VEM_STATUS status = _VemCheckExtendedSecuritySupport(device, &mask);
    if (status == VEM_STATUS_NOT_AVAILABLE) {
        VemDebugTrace("Adapter does not support extended security levels. Tool will not update security revision.\n");
        status = VEM_STATUS_SUCCESS;
    } else if (status == VEM_STATUS_SUCCESS) {
        const VEM_STATUS prepared = _VemPrepareModuleUpdate(device);
        if (prepared != VEM_STATUS_SUCCESS && prepared != VEM_STATUS_NOT_SUPPORTED) {
            VEM_TRACE_FAILURE("_VemPrepareModuleUpdate error", prepared);
            status = prepared;
        } else {
            status = _VemUpdateModuleMinSrev(device, mask);
            const VEM_STATUS completed = _VemCompleteModuleUpdate(device);
            if (status == VEM_STATUS_SUCCESS && completed != VEM_STATUS_SUCCESS &&
                completed != VEM_STATUS_NOT_SUPPORTED) {
                VEM_TRACE_FAILURE("_VemCompleteModuleUpdate error", completed);
                status = completed;
            }
        }
    }
    device->SrevModule.State = VEM_MODULE_DONE;
    device->SrevModule.SrevResult = VemFilterReturnCode(status, VEM_NVM_OPTIN_ERROR);
    return status;
}

namespace {

bool _VemSrevModuleSucceeded(const VEM_MODULE_STATE& state) {
    return state.State == VEM_MODULE_DONE && state.Result == VEM_STATUS_SUCCESS;
}

// A device whose firmware is in recovery mode: its revisions are read again when one of its
// modules was written, but the minimum is never raised.
VEM_STATUS _VemOptInRecoveryDevice(VEM_DEVICE* device) {
    VEM_SREV_MODULE& srev = device->SrevModule;
    memcpy(srev.PreviousMinSrev, srev.MinSrev, sizeof(srev.PreviousMinSrev));
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    if (srev.ExtendedSecuritySupported && (_VemSrevModuleSucceeded(device->NvmModule.ModuleState) ||
                                           _VemSrevModuleSucceeded(device->OromModule.ModuleState) ||
                                           _VemSrevModuleSucceeded(device->NetlistModule.ModuleState))) {
        status = _VemValidateSecRevs(device);
        if (status != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("_VemValidateSecRevs error", status);
        }
    }
    VemLogMessage(VEM_LOG_INFO, "\tSkipping update minimum security revisions.\n");
    return status;
}

bool _VemOptInModuleFailed(const VEM_DEVICE* device) {
    return device->EepromModule.ModuleState.Result != VEM_STATUS_SUCCESS ||
           device->NvmModule.ModuleState.Result != VEM_STATUS_SUCCESS ||
           device->OromModule.ModuleState.Result != VEM_STATUS_SUCCESS ||
           device->NetlistModule.ModuleState.Result != VEM_STATUS_SUCCESS ||
           device->RoModule.ModuleState.Result != VEM_STATUS_SUCCESS;
}

VEM_STATUS _VemOptInDevice(VEM_DEVICE* device) {
    _VemLogDeviceHeading(device);
    if ((device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        return _VemOptInRecoveryDevice(device);
    }
    VEM_SREV_MODULE& srev = device->SrevModule;
    if (srev.State != VEM_MODULE_UPDATE_REQUIRED) {
        VemLogMessage(VEM_LOG_INFO, "\tSkipping update minimum security revisions.\n");
        return VEM_STATUS_SUCCESS;
    }
    if (!device->MinSrevRequested && !VemAreOptionFlagsSet(VEM_OPTION_OPT_IN_MIN_SREV)) {
        VemLogMessage(VEM_LOG_INFO, "\tUser did not request to update minimum security revisions.\n");
        return VEM_STATUS_SUCCESS;
    }
    if (_VemOptInModuleFailed(device)) {
        // A module update failed: the minimum stays, and the failure is reported there.
        return VEM_STATUS_SUCCESS;
    }
    memcpy(srev.PreviousMinSrev, srev.MinSrev, sizeof(srev.PreviousMinSrev));
    const VEM_STATUS status = _VemUpdateMinSrev(device);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemUpdateMinSrev error", status);
        VemLogMessage(VEM_LOG_INFO, "\tMinimum security revision update fail.\n");
        return status;
    }
    VemLogMessage(VEM_LOG_INFO, "\tMinimum security revision update successful.\n");
    return VEM_STATUS_SUCCESS;
}

}  // namespace

VEM_STATUS VemOptIn(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemReportKind = VEM_SREV_REPORT_KIND_UPDATE;
    VemLogMessage(VEM_LOG_INFO, "Update security revisions\n");
    VEM_STATUS result = VEM_STATUS_SUCCESS;
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = nullptr;
        if (VemGetDeviceStruct(item, VEM_STATE_SELECTED, &device) != VEM_STATUS_SUCCESS) {
            VEM_TRACE_FAILURE("VemGetDeviceStruct error", VEM_INVENTORY_ERROR);
            return VEM_INVENTORY_ERROR;
        }
        if (device == nullptr) {
            continue;
        }
        // One device's failure is never hidden by a later device's success.
        _VemKeepFirstFailure(&result, _VemOptInDevice(device));
    }
    return result;
}
