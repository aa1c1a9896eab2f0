// The VPD update from template: the walk over the devices and the per-device update.
#include "vpd/vem_vpd_template.h"

#include "core/vem_exit_code.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"
#include "walks/vem_device_heading.h"

VEM_STATUS VemUpdateVpdFromFlb(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // Not built yet: the template engine. The device is marked tried and failed, never written.
    const VEM_STATUS status = VEM_STATUS_NOT_SUPPORTED;
    device->VpdTemplateState.State = VEM_MODULE_DONE;
    device->VpdTemplateState.Result = VemFilterReturnCode(status, VEM_FLASH_BAD_IMAGE);
    return status;
}

VEM_STATUS VemUpdateVpd(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemLogMessage(VEM_LOG_INFO, "Update VPD with VPD template\n");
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
        _VemLogDeviceHeading(device);
        if (device->VpdTemplateState.State != VEM_MODULE_UPDATE_REQUIRED) {
            VemLogMessage(VEM_LOG_INFO, "\tSkipping VPD update with VPD template.\n");
            continue;
        }
        VemLogMessage(VEM_LOG_INFO, "\tVPD update with VPD template started.\n");
        const VEM_STATUS status = VemUpdateVpdFromFlb(device);
        if (status != VEM_STATUS_SUCCESS) {
            VemLogMessage(VEM_LOG_ERROR, "\tVPD update with VPD template failed.\n");
            VEM_TRACE_FAILURE("VemUpdateVpdFromFlb error", status);
            // A later device's success never hides this failure.
            _VemKeepFirstFailure(&result, status);
        } else {
            VemLogMessage(VEM_LOG_INFO, "\tVPD update with VPD template successful.\n");
        }
    }
    return result;
}
