// The option-ROM module step of the update sequences: the family's option-ROM write with its
// step lines, its result lines, and the module mask rebuilt after a failure.
#include "adapters/vem_kfo.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "steps/vem_module_steps.h"

VEM_STATUS _VemUpdateOromModule(VEM_DEVICE* device, uint32_t* mask) {
    if (device == nullptr || mask == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STEP_NAME name;
    _VemGetStepName(device->CurrentFunction, &name);
    const bool enabled = _VemIsOromSupported(device);
    _VemLogModuleStep(VEM_LOG_INFO, "OROM", "update", "started", enabled);
    const uint32_t before = device->OromModule.Civd;
    const VEM_STATUS status = _VemUpdateOrom(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemUpdateOrom error", status);
        _VemLogModuleStep(VEM_LOG_ERROR, "OROM", "update", "failed", enabled);
        VemLogMessage(VEM_LOG_ERROR, "OROM update failed for %s - %s\n", name.Location, name.Branding);
        const char* text = VemGetMessage(VEM_MESSAGES_EXIT_CODES, status);
        if (text[0] != '\0') {
            VemLogMessage(VEM_LOG_ERROR, "%s\n", text);
        }
        *mask = _VemGetModulesToUpdateMask(device, device->CurrentFunction, true);
        return status;
    }
    _VemLogModuleStep(VEM_LOG_INFO, "OROM", "update", "successful", enabled);
    VemLogMessage(VEM_LOG_INFO, "OROM update successful for %s - %s\n", name.Location, name.Branding);
    VemLogMessage(VEM_LOG_INFO, "  Updated from %X to %X\n", before, device->OromModule.ImageCivd);
    return status;
}
