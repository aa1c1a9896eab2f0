// The security revisions the inventory reads: whether the adapter has extended security
// levels, the minimum security revision and the security revision of each extended-security
// module (running and in the configured NVM image), and whether an opt-in could raise a
// minimum.
#include "inventory/inventory_internal.h"
#include "core/vem_options.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"

// Index that names no module.
constexpr uint32_t VEM_SECURITY_NO_MODULE = 0xFFFF;

VEM_STATUS _VemCheckExtendedSecuritySupport(VEM_DEVICE* device, uint64_t* mask) {
    if (device == nullptr || mask == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (!_VemIsOptInSupported(device)) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    device->SrevModule.ExtendedSecuritySupported = 1;
    for (uint32_t index = 0; index < VEM_SECURITY_MODULE_COUNT; index++) {
        uint64_t moduleMask = 0;
        VEM_STATUS status = _VemGetMaskForExtendedSecurityModule(device, index, &moduleMask);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetMaskForExtendedSecurityModule error", status);
            return status;
        }
        *mask |= moduleMask;
    }
    return VEM_SUCCESS;
}

VEM_STATUS VemReadMinSrevs(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (uint32_t index = 0; index < VEM_SECURITY_MODULE_COUNT; index++) {
        uint8_t valid = 0;
        uint32_t value = 0;
        VEM_STATUS status = _VemReadMinSrev(device, index, &valid, &value);
        if (status == VEM_STATUS_NOT_AVAILABLE) {
            device->SrevModule.MinSrevValid[index] = 0;
        } else if (status == VEM_SUCCESS) {
            device->SrevModule.MinSrevValid[index] = valid;
            device->SrevModule.MinSrev[index] = value;
        } else {
            VEM_TRACE_FAILURE("_VemReadMinSrev error", status);
            return VEM_DEVICE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemValidateSecRevs(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool optIn = VemAreOptionFlagsSet(VEM_OPTION_OPT_IN_MIN_SREV);
    bool imageSeen = false;
    VEM_STATUS status = VEM_SUCCESS;
    VEM_SREV_MODULE& srev = device->SrevModule;
    for (uint32_t index = 0; index < VEM_SECURITY_MODULE_COUNT; index++) {
        uint64_t mask = 0;
        status = _VemGetMaskForExtendedSecurityModule(device, index, &mask);
        if (status != VEM_SUCCESS) {
            return status;
        }
        if (mask == 0) {
            continue;
        }
        status = _VemReadModuleSecRev(device, index, &srev.Srev[index]);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadModuleSecRev error", status);
            return VEM_DEVICE_ERROR;
        }
        if (device->NvmModule.ImagePath[0] != '\0') {
            uint32_t imageSrev = srev.Srev[index];
            status = VemReadModuleSecRevFromNvmImage(device, index, &imageSrev);
            if (status != VEM_SUCCESS && status != VEM_STATUS_NOT_SUPPORTED) {
                VEM_TRACE_FAILURE("VemReadModuleSecRevFromNvmImage error", status);
                return VEM_DEVICE_ERROR;
            }
            imageSeen = true;
            srev.ImageSrev[index] = imageSrev;
        }
        VemDebugTrace("Module 0x%X \tcurrent srev: 0x%X \timage available: 0x%d \timage srev: 0x%X \tmin srev 0x%X\n",
                      index, srev.Srev[index], imageSeen ? 1 : 0, srev.ImageSrev[index], srev.MinSrev[index]);
        if (optIn && _VemIsOptInAvailable(device, index)) {
            VemDebugTrace("OptIn possible.\n");
            srev.State = VEM_MODULE_UPDATE_REQUIRED;
            srev.Reason = VEM_SKIP_OPT_IN_POSSIBLE;
        }
    }
    return status;
}

VEM_STATUS _VemInventorySecurity(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((device->State & VEM_STATE_RECOVERY_MODE) != 0) {
        VemDebugTrace("Tool will not update minimum security revision for this device because of recovery mode.\n");
        return VEM_SUCCESS;
    }
    uint64_t mask = 0;
    VEM_STATUS status = _VemCheckExtendedSecuritySupport(device, &mask);
    if (status == VEM_STATUS_NOT_AVAILABLE) {
        VemDebugTrace("Adapter does not support extended security levels. Tool will use current security revision.\n");
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        return status;
    }
    status = VemReadMinSrevs(device);
    if (status != VEM_SUCCESS) {
        return status;
    }
    if (device->MinSrevRequested || VemAreOptionFlagsSet(VEM_OPTION_OPT_IN_MIN_SREV) ||
        VemAreOptionFlagsSet(VEM_OPTION_OEM_D)) {
        return _VemValidateSecRevs(device);
    }
    VemDebugTrace("Tool will not update minimum security revision for this device.\n");
    return VEM_SUCCESS;
}

bool _VemIsMinSrevUpdateEnabled(VEM_DEVICE* device) {
    uint64_t mask = 0;
    if (_VemCheckExtendedSecuritySupport(device, &mask) != VEM_SUCCESS) {
        return false;
    }
    return VemAreOptionFlagsSet(VEM_OPTION_OPT_IN_MIN_SREV) || device->MinSrevRequested;
}

bool _VemIsOptInAvailable(const VEM_DEVICE* device, uint32_t index) {
    if (device == nullptr || index == VEM_SECURITY_NO_MODULE) {
        VemDebugTrace("_VemIsOptInAvailable: no device or module\n");
        return false;
    }
    if (index >= VEM_SREV_ENTRIES) {
        return false;
    }
    const VEM_SREV_MODULE& srev = device->SrevModule;
    if (srev.Srev[index] > srev.MinSrev[index]) {
        return true;
    }
    return device->NvmModule.ImagePath[0] != '\0' && srev.ImageSrev[index] > srev.MinSrev[index];
}
