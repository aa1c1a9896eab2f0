// The NVM settings file named with -nvmsettings, handed to every device record.
#include "cmdline/lumora_cmdline.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "readers/vem_readers.h"
#include "run/lumora_run.h"
#include "run/run_internal.h"

// Turns the option's value into one path and hands it to the device-list step; every failure
// before that last call leaves the device records unchanged.
VEM_STATUS SetNvmSettingsFilePath(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const char* value = GetCommandStringParam("nvmsettings");
    if (value == nullptr) {
        VemDebugTrace("GetCommandStringParam for %s returned NULL", "nvmsettings");
        return VEM_BAD_COMMAND_PARAMETER;
    }
    char path[VEM_FILE_NAME_SIZE] = {};
    VEM_STATUS status = _VemMakeArchiveFileName(value, path, sizeof(path));
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("_VemMakeArchiveFileName error", status);
        return status;
    }
    // Items without a device record are skipped there, and that does not count as a failure.
    return _LumoraSetDevicesNvmSettingsPath(devices, path);
}
