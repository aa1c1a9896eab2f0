// The one mode of a run (interactive selection, update, inventory, discovery or the
// security-revision opt-in), then key revocation and the result report.
#include "cmdline/lumora_cmdline.h"
#include "core/vem_options.h"
#include "core/vem_exit_code.h"
#include "readers/vem_readers.h"
#include "interactive/lumora_interactive.h"
#include "inventory/vem_inventory.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "run/lumora_run.h"
#include "run/key_revocation_gate.h"
#include "run/pending_steps.h"
#include "run/run_internal.h"
#include "run/run_state.h"

namespace {

// Ends the run early with the code.
bool _LumoraExit(LUMORA_RUN* run, VEM_STATUS code) {
    run->Code = code;
    return false;
}

// The devices still taking part in the run; false (after setting the code) when the count
// fails.
bool _LumoraCountDevices(LUMORA_RUN* run, uint32_t* count) {
    VEM_STATUS status = _LumoraCountSelectedDevices(&run->Devices, count);
    return status == VEM_STATUS_SUCCESS || _LumoraExit(run, status);
}

// A file name from an option's value after the archive path; "" when the option has none.
VEM_STATUS _LumoraOptionFileName(const char* option, char* name, uint32_t size) {
    VEM_STATUS status = _VemMakeArchiveFileName(GetCommandStringParam(option), name, size);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("_VemMakeArchiveFileName error", status);
    }
    return status;
}

// An empty device list after a failed initialisation keeps the failure as the run's code.
void _LumoraReportNoDevices(LUMORA_RUN* run, const char* message) {
    if (run->Code != VEM_STATUS_SUCCESS) {
        VemDebugTrace("A device list is empty because of an initialization error.\n");
        return;
    }
    run->Code = _LumoraFold(VEM_DEVICE_NOT_FOUND, VEM_DEVICE_NOT_FOUND);
    VemLogMessage(VEM_LOG_INFO, "%s", message);
}

void _LumoraRunInteractive(LUMORA_RUN* run) {
    VEM_STATUS status = InteractiveMode(&run->Devices);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("WixUpdate error", status);
        run->Code = status;
        return;
    }
    status = _LumoraCheckUpdateAvailability(&run->Devices, &run->Configuration);
    if (status != VEM_STATUS_SUCCESS) {
        run->Code = status;
    }
}

bool _LumoraRunUpdate(LUMORA_RUN* run) {
    uint32_t count = 0;
    if (!_LumoraCountDevices(run, &count)) {
        return false;
    }
    if (count == 0) {
        _LumoraReportNoDevices(run, "No devices to update.\n");
        return true;
    }
    char name[VEM_FILE_NAME_SIZE] = {};
    VEM_STATUS status = _LumoraOptionFileName("u", name, sizeof(name));
    if (status != VEM_STATUS_SUCCESS) {
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    status = FrontEndCallbacks.UpdateDevices(&run->Devices, name);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("UpdateDevices error", status);
        run->Code = _LumoraFold(status, VEM_UPDATE_ERROR);
        return true;
    }
    VemLogMessage(VEM_LOG_INFO, "Checking update availability for next tool run.\n");
    // Only a failure of the check becomes the code: a success keeps an earlier failure,
    // such as a device that did not initialise.
    status = _LumoraCheckUpdateAvailability(&run->Devices, &run->Configuration);
    if (status != VEM_STATUS_SUCCESS) {
        run->Code = status;
    }
    return true;
}

bool _LumoraRunInventory(LUMORA_RUN* run) {
    uint32_t count = 0;
    if (!_LumoraCountDevices(run, &count)) {
        return false;
    }
    if (count == 0) {
        _LumoraReportNoDevices(run, "No devices to inventory.\n");
        return true;
    }
    VEM_STATUS status = VemInventoryDevices(&run->Devices, VEM_INVENTORY_PRE_UPDATE);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemInventoryDevices error", status);
        run->Code = _LumoraFold(status, VEM_INVENTORY_ERROR);
    }
    _LumoraApplyModeAction(&run->Devices);
    // The text inventory only reports; its failures are traced by its own walk.
    VemLogInventory(&run->Devices, nullptr, VEM_REPORT_TEXT_INVENTORY);
    return true;
}

bool _LumoraRunDiscovery(LUMORA_RUN* run) {
    uint32_t count = 0;
    if (!_LumoraCountDevices(run, &count)) {
        return false;
    }
    if (count == 0) {
        VemLogMessage(VEM_LOG_INFO, "No devices to discovery.\n");
        return true;
    }
    if (!IsOptionSet("c")) {
        VemLogMessage(VEM_LOG_WARNING, "ParseCommandLine error: Missing config file [%X].", VEM_BAD_COMMAND_PARAMETER);
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    VEM_STATUS status = VemInventoryDevices(&run->Devices, VEM_INVENTORY_PRE_UPDATE);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemInventoryDevices error", status);
        run->Code = _LumoraFold(status, VEM_INVENTORY_ERROR);
    }
    char name[VEM_FILE_NAME_SIZE] = {};
    status = _LumoraOptionFileName("d", name, sizeof(name));
    if (status != VEM_STATUS_SUCCESS) {
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    status = VemLogInventory(&run->Devices, name, VEM_REPORT_OEM_H_DISCOVERY);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemLogInventory error", status);
        run->Code = status;
    } else {
        VemLogMessage(VEM_LOG_INFO, "Discovery report created.\n");
    }
    return true;
}

bool _LumoraRunOptIn(LUMORA_RUN* run) {
    uint32_t count = 0;
    if (!_LumoraCountDevices(run, &count)) {
        return false;
    }
    if (count == 0) {
        // Nothing was acted on: the run ends as an update without devices does.
        _LumoraReportNoDevices(run, "No devices to update.\n");
        return true;
    }
    const char* config = GetCommandStringParam("c");
    if (config == nullptr || config[0] == '\0') {
        VemDebugTrace("GetCommandStringParam for %s returned NULL", "c");
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    VEM_STATUS status = VemInventoryDevices(&run->Devices, VEM_INVENTORY_PRE_UPDATE);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemInventoryDevices error", status);
        run->Code = status;
    }
    status = VemOptIn(&run->Devices);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("VemOptIn error", status);
        run->Code = VEM_NVM_OPTIN_ERROR;
    }
    return true;
}

}  // namespace

bool _LumoraRunMode(LUMORA_RUN* run) {
    if (IsInteractiveMode()) {
        _LumoraRunInteractive(run);
        return true;
    }
    if (IsOptionSet("u") || VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK)) {
        return _LumoraRunUpdate(run);
    }
    if (IsOptionSet("i")) {
        return _LumoraRunInventory(run);
    }
    if (IsOptionSet("d")) {
        return _LumoraRunDiscovery(run);
    }
    if (IsOptionSet("optinminsrev")) {
        return _LumoraRunOptIn(run);
    }
    return true;
}

// -FusesRevokeSigROT given as the run's only action.
bool _LumoraRevocationOnly() {
    return IsOptionSet("FusesRevokeSigROT") && !IsOptionSet("u") && !IsOptionSet("i") && !IsOptionSet("d") &&
           !IsOptionSet("optinminsrev") && !VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK);
}

void _LumoraFinishRun(LUMORA_RUN* run) {
    VEM_STATUS status;
    uint32_t count = 0;
    if (_LumoraRevocationOnly() && _LumoraCountDevices(run, &count) && count == 0) {
        // No device to revoke keys on: the no-device code, as the modes give it.
        _LumoraReportNoDevices(run, "No devices to update.\n");
    }
    _LumoraAllowKeyRevocation();
    if (IsOptionSet("FusesRevokeSigROT")) {
        status = VemSetFusesRevokeSigRot(&run->Devices);
        if (_LumoraOptionalStepFailed(status)) {
            LUMORA_TRACE_FAILURE("VemSetFusesRevokeSigRot error", status);
            run->Code = status;
        }
    }
    status = VemUpdateSigRotKeys(&run->Devices);
    if (_LumoraOptionalStepFailed(status)) {
        LUMORA_TRACE_FAILURE("VemUpdateSigRotKeys error", status);
        run->Code = status;
    }
    status = VemUpdateOemRotKeys(&run->Devices);
    if (_LumoraOptionalStepFailed(status)) {
        LUMORA_TRACE_FAILURE("VemUpdateOemRotKeys error", status);
        run->Code = status;
    }

    if (!IsOptionSet("o")) {
        return;
    }
    char name[VEM_FILE_NAME_SIZE] = {};
    status = _LumoraOptionFileName("o", name, sizeof(name));
    if (status != VEM_STATUS_SUCCESS) {
        run->Code = VEM_RESULTANT_FILE_ERROR;
        return;
    }
    bool afterUpdate = IsOptionSet("u") || (IsOptionSet("optinminsrev") && !IsOptionSet("i")) || IsInteractiveMode() ||
                       VemAreOptionFlagsSet(VEM_OPTION_ROLLBACK);
    if (afterUpdate) {
        status = VemInventoryDevices(&run->Devices, VEM_INVENTORY_POST_UPDATE);
        if (status != VEM_STATUS_SUCCESS) {
            LUMORA_TRACE_FAILURE("VemInventoryDevices error", status);
            run->Code = VEM_UPDATE_ERROR;
        }
    }
    status = FrontEndCallbacks.LogInventory(&run->Devices, name);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("LogXmlInventory error", status);
        run->Code = status;
    }
}
