// The routines behind the UpdateDevices slot: the generic update of the selected devices
// and the first OEM flow's update from its discovery file.
#include "core/vem_exit_code.h"
#include "interactive/lumora_interactive.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "pim.h"
#include "run/lumora_run.h"
#include "run/pending_steps.h"
#include "update/vem_update.h"
#include "run/run_internal.h"

VEM_STATUS UpdateDevicesGeneric(VEM_LIST* devices, const char* updateFileName) {
    if (updateFileName != nullptr && updateFileName[0] != '\0') {
        VemLogMessage(VEM_LOG_ERROR, "Invalid parameters: unexpected update file.\n");
        return VEM_BAD_COMMAND_PARAMETER;
    }
    VEM_STATUS code = VemInventoryDevices(devices, VEM_INVENTORY_PRE_UPDATE);
    if (code != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemInventoryDevices error", code);
    }
    _LumoraApplyModeAction(devices);

    VEM_STATUS status = DetermineUefiCertificate(VemLogMessage);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("DetermineUefiCertificate error", status);
        return status;
    }
    status = VemUpdateDevices(devices);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemUpdateDevices error", status);
        code = status;
    }
    if (PimGetHeldTerminationSignal() != 0) {
        return code;  // the run ends: no further write
    }
    status = VemOptIn(devices);
    if (_LumoraOptionalStepFailed(status)) {
        LUMORA_TRACE_FAILURE("VemOptIn error", status);
        code = VEM_NVM_OPTIN_ERROR;
    }
    status = VemUpdateVpd(devices);
    if (_LumoraOptionalStepFailed(status)) {
        LUMORA_TRACE_FAILURE("VemUpdateVpd error", status);
        return VEM_FLASH_BAD_IMAGE;
    }
    return code;
}

VEM_STATUS UpdateDevicesCustom1(VEM_LIST* devices, const char* updateFileName) {
    VEM_LIST discovered;
    VemListInitialize(&discovered);

    VEM_STATUS result = VemReadConfigSource(updateFileName, &discovered, LUMORA_CONFIG_SOURCE_OEM_DISCOVERY);
    if (result != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemReadInventoryFile error", result);
    } else {
        VemLogMessage(VEM_LOG_INFO, "Inventory file read.\n");
        result = _LumoraMatchDevices(devices, &discovered, true);
    }
    if (result == VEM_STATUS_SUCCESS) {
        // A failed update stays the flow's result: it must not end as a success.
        result = VemUpdateDevices(devices);
        if (result != VEM_STATUS_SUCCESS) {
            LUMORA_TRACE_FAILURE("WixUpdate error", result);
        }
        VEM_STATUS status = PimGetHeldTerminationSignal() != 0 ? VEM_STATUS_SUCCESS : VemUpdateVpd(devices);
        if (_LumoraOptionalStepFailed(status)) {
            LUMORA_TRACE_FAILURE("VemUpdateVpd error", status);
            result = VEM_FLASH_BAD_IMAGE;
        }
    }
    // The discovery records own sub-lists like those of the configuration file.
    _LumoraFreeConfiguration(&discovered);
    return result;
}
