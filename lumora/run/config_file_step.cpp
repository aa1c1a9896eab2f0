// Which configuration file the run reads: the one -c names, the rollback file of -r, or the
// default file for an update or the interactive mode.
#include "cmdline/lumora_cmdline.h"
#include "readers/vem_readers.h"
#include "log/vem_log.h"
#include "run/lumora_run.h"
#include "messages/vem_messages.h"
#include "run/run_internal.h"

#include <cstdio>
#include <cstring>

#include "kor_os.h"

VEM_STATUS ReadConfigFile(VEM_LIST* configuration) {
    if (!IsOptionSet("c") && !IsOptionSet("u") && !IsOptionSet("r") && !IsInteractiveMode()) {
        VemLogMessage(VEM_LOG_INFO, "Config file will not be read.\n");
        return VEM_STATUS_SUCCESS;
    }
    if (configuration == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }

    // The name goes whole to the archive-path step, which refuses a name too long for the
    // path buffer; a name cut to fit would name another file.
    char path[VEM_FILE_NAME_SIZE] = {};
    VEM_STATUS status;
    if (IsOptionSet("c")) {
        const char* value = GetCommandStringParam("c");
        if (value == nullptr) {
            VemDebugTrace("GetCommandStringParam for %s returned NULL", "c");
            return VEM_BAD_COMMAND_PARAMETER;
        }
        status = _VemMakeArchiveFileName(value, path, sizeof(path));
    } else if (IsOptionSet("r")) {
        const char* mac = GetCommandStringParam("m");
        if (mac == nullptr) {
            VemDebugTrace("GetCommandStringParam for %s returned NULL", "m");
            return VEM_BAD_COMMAND_PARAMETER;
        }
        const size_t size = strlen(mac) + strlen(LUMORA_ROLLBACK_CONFIG_FILE) + 2;
        char* name = (char*)KOR_ALLOCATE(size);
        if (name == nullptr) {
            return VEM_STATUS_NO_MEMORY;
        }
        snprintf(name, size, "%s/%s", mac, LUMORA_ROLLBACK_CONFIG_FILE);
        status = _VemMakeArchiveFileName(name, path, sizeof(path));
        KOR_FREE(name);
    } else {
        status = _VemMakeArchiveFileName(LUMORA_DEFAULT_CONFIG_FILE, path, sizeof(path));
    }
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("_VemMakeArchiveFileName error", status);
        return status;
    }
    status = VemReadConfigSource(path, configuration, LUMORA_CONFIG_SOURCE_TEXT);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("WixParseConfigFile error", status);
        return status;
    }
    VemLogMessage(VEM_LOG_INFO, "Config file read.\n");
    return VEM_STATUS_SUCCESS;
}
