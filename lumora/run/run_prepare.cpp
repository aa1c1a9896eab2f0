// The steps of a run before its mode: execution options, OS check, command line, banner,
// slots, archive path, log file, the informational options, driver mode, messages, lock, the
// result file,
// option word, the device list and its filters, the configuration, device initialisation and
// the matching of the devices against the configuration.
#include <unistd.h>

#include <cstdio>

#include "cmdline/lumora_cmdline.h"
#include "core/vem_options.h"
#include "core/vem_exit_code.h"
#include "readers/vem_readers.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_os_host.h"
#include "lock/wix_lock.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "pim.h"
#include "run/lumora_run.h"
#include "run/run_internal.h"
#include "run/run_state.h"

namespace {

// Ends the run early with the code.
bool _LumoraExit(LUMORA_RUN* run, VEM_STATUS code) {
    run->Code = code;
    return false;
}

// The log file's header: product lines, then the command line as given.
void _LumoraWriteLogHeader(int argc, char** argv) {
    VemLogMessage(VEM_LOG_INFO, "%s\n", LUMORA_PRODUCT_NAME_LINE);
    VemLogMessage(VEM_LOG_INFO, "%s\n", LUMORA_VERSION_LINE);
    VemLogMessage(VEM_LOG_INFO, LUMORA_NOTICE_FORMAT, KorGetReleaseYear());
    VemLogMessage(VEM_LOG_INFO, "\n\n");
    VemLogMessage(VEM_LOG_INFO, "%s ", argc > 0 && argv[0] != nullptr ? argv[0] : "");
    for (int index = 1; index < argc; ++index) {
        VemLogMessage(VEM_LOG_NONE, "%s ", argv[index] != nullptr ? argv[index] : "");
    }
    VemLogMessage(VEM_LOG_NONE, "\n\n");
}

// -l: the log file (or the console when it has no name); false after an exit.
bool _LumoraStartLog(LUMORA_RUN* run, int argc, char** argv) {
    VemSetLogPrefixes(nullptr, "Error:   ", "Warning: ", "");
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    const char* value = GetCommandStringParam("l");
    char name[VEM_FILE_NAME_SIZE] = {};
    VEM_STATUS status = _VemMakeArchiveFileName(value, name, sizeof(name));
    // A name that does not fit after the archive path cannot be opened either.
    if (status != VEM_STATUS_SUCCESS || VemOpenLogFile(value != nullptr ? name : nullptr) != VEM_STATUS_SUCCESS) {
        printf("Can't open log file (%s).\n", value != nullptr && status == VEM_STATUS_SUCCESS ? name : value);
        return _LumoraExit(run, VEM_LOG_FILE_ERROR);
    }
    if (value != nullptr && value[0] != '\0') {
        _LumoraWriteLogHeader(argc, argv);
        // A log that takes no text (a full device) is as unusable as one that does not open.
        if (VemFlushLogFile() != VEM_STATUS_SUCCESS) {
            printf("Can't open log file (%s).\n", name);
            return _LumoraExit(run, VEM_LOG_FILE_ERROR);
        }
    }
    return true;
}

// -if: every interface choice is refused on this platform; false after an exit.
bool _LumoraCheckInterface(LUMORA_RUN* run) {
    if (IsSubOptionSet("if", "devlink")) {
        VemLogMessage(VEM_LOG_WARNING, "Devlink interface is available only under Linux OS.\n");
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    if (IsSubOptionSet("if", "vendor")) {
        VemLogMessage(VEM_LOG_WARNING, "Vendor interface is available only under Linux & FreeBSD OSes.\n");
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    if (IsSubOptionSet("if", "ioctl")) {
        VemLogMessage(VEM_LOG_WARNING, "Please note that '%s' interface has been changed to '%s'.\n", "ioctl",
                      "vendor");
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    return true;
}

// -kzt / -debug_zt_driver: switch to the tool kernel driver; false after an exit.
bool _LumoraSelectToolDriver(LUMORA_RUN* run) {
    if (!IsOptionSet("kzt") && !IsOptionSet("debug_zt_driver")) {
        return true;
    }
    VemSetBaseDriverMode(false);
    uint32_t status = KorInitializeZtDriverConnection(false);
    if (status != 0 && status != KOR_NOT_IMPLEMENTED) {
        VemLogMessage(VEM_LOG_WARNING, "Cannot connect to ZT driver. Verify if driver is installed.\n");
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    KorSelectDriverMode(true);
    VemLogMessage(VEM_LOG_INFO, "Tool will use ZT driver.\n");
    return true;
}

// -o FILE: the report is written at the end of the run, after the devices; one that cannot be
// made then turns a finished update into exit code 4. So the file is tried before any device
// is touched: an existing file is opened for appending (and left as it is), a new one is made
// and removed again. False after an exit.
bool _LumoraCheckResultFile(LUMORA_RUN* run) {
    const char* value = IsOptionSet("o") ? GetCommandStringParam("o") : nullptr;
    if (value == nullptr || value[0] == '\0') {
        return true;  // no report, or the report on the console
    }
    char name[VEM_FILE_NAME_SIZE] = {};
    if (_VemMakeArchiveFileName(value, name, sizeof(name)) != VEM_STATUS_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open result file '%s'.\n", value);
        return _LumoraExit(run, VEM_RESULTANT_FILE_ERROR);
    }
    const bool existed = access(name, F_OK) == 0;
    FILE* file = KorOpenFile(name, "a");
    if (file == nullptr) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open result file '%s'.\n", name);
        return _LumoraExit(run, VEM_RESULTANT_FILE_ERROR);
    }
    KorCloseFile(file);
    if (!existed) {
        remove(name);
    }
    return true;
}

// From the command line up to the instance lock; false after an exit.
bool _LumoraPrepareFrontEnd(LUMORA_RUN* run, int argc, char** argv) {
    uint32_t osId = 0;
    if (!KorIsTargetOperatingSystem(&osId)) {
        LUMORA_TRACE_FAILURE("KorIsTargetOperatingSystem fail", 0);
        VemLogMessage(VEM_LOG_ERROR, "Wrong OS.\n");
        return _LumoraExit(run, VEM_GENERIC_ERROR);
    }

    char message[LUMORA_CMDLINE_MESSAGE_SIZE] = {};
    uint32_t status = ParseCommandLine(argc, argv, message, sizeof(message));
    if (status != VEM_STATUS_SUCCESS) {
        message[sizeof(message) - 1] = '\0';
        PrintBanner();
        printf("%s\n", message);
        LUMORA_TRACE_FAILURE("ParseCommandLine error", status);
        return _LumoraExit(run,
                           status == VEM_CUSTOM_MESSAGES_ERROR ? VEM_CUSTOM_MESSAGES_ERROR : VEM_BAD_COMMAND_PARAMETER);
    }
    if (!IsOptionSet("s")) {
        PrintBanner();
    }
    SetFrontEndCallbacks();

    if (IsOptionSet("a")) {
        const char* value = GetCommandStringParam("a");
        if (value == nullptr) {
            VemDebugTrace("GetCommandStringParam for %s returned NULL", "a");
            return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
        }
        VEM_STATUS archiveStatus = _VemSetArchivePath(value);
        if (archiveStatus != VEM_STATUS_SUCCESS) {
            // A path the tool cannot hold would put every file name in the wrong place.
            LUMORA_TRACE_FAILURE("_VemSetArchivePath error", archiveStatus);
            return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
        }
        // Every file name of the run is taken inside this folder: one that is not there is
        // reported now, before the log (which lies in it too) is opened.
        PimDir* folder = value[0] != '\0' ? PimOpenDirectory(value) : nullptr;
        if (value[0] != '\0' && folder == nullptr) {
            printf("Can't open archive folder (%s).\n", value);
            return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
        }
        if (folder != nullptr) {
            PimCloseDirectory(folder);
        }
    }
    if (IsOptionSet("l") && !_LumoraStartLog(run, argc, argv)) {
        return false;
    }
    VemDebugTrace("Process PID: %d.\n", (int)getpid());

    if (IsOptionSet("h") || IsOptionSet("?")) {
        if (FrontEndCallbacks.Usage != nullptr) {
            FrontEndCallbacks.Usage();
        }
        return _LumoraExit(run, VEM_SUCCESS);
    }
    if (!_LumoraCheckInterface(run) || !_LumoraSelectToolDriver(run)) {
        return false;
    }
    if (IsOptionSet("v")) {
        PrintVersions();
        return _LumoraExit(run, VEM_SUCCESS);
    }
    if (IsOptionSet("messages") && LoadCustomMessages() != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("LoadCustomMessages error", VEM_CUSTOM_MESSAGES_ERROR);
        VemLogMessage(VEM_LOG_ERROR, "Error loading messages from file.\n");
        return _LumoraExit(run, VEM_CUSTOM_MESSAGES_ERROR);
    }
    if (IsInteractiveMode()) {
        PrintInteractiveWarning();
    }
    const char* location = IsOptionSet("location") ? GetCommandStringParam("location") : nullptr;
    if (IsOptionSet("location") && !IsLocationParameterValid(location)) {
        VemLogMessage(VEM_LOG_WARNING, "Incorrect format of location parameter.\n");
        return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
    }
    status = WixLockInstance(location);
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("WixLockInstance error", status);
        if (WixLockFileUnusable()) {
            // Not another run: the lock file itself cannot be made, and the user must know where and why.
            VemLogMessage(VEM_LOG_ERROR, "Cannot open the instance lock file %s. Exiting.\n", WixLockFileProblem());
        } else {
            VemLogMessage(VEM_LOG_WARNING, "Another instance of the Lumora is running. Exiting.\n");
        }
        return _LumoraExit(run, status);
    }
    if (!_LumoraCheckResultFile(run)) {
        return false;
    }
    run->FilterMode = SetOptionFlagsFromCommandLine();
    return true;
}

// The device list, the location filter, the configuration and device initialisation, the
// MAC and mode filters and the matching; false after an exit.
bool _LumoraPrepareDevices(LUMORA_RUN* run) {
    VEM_STATUS status = _LumoraGetDevicesList(&run->Devices);
    run->Code = status;
    if (status != VEM_STATUS_SUCCESS && status != VEM_DEVICE_NOT_FOUND) {
        LUMORA_TRACE_FAILURE("WixScanDevice error", status);
        return _LumoraExit(run, status);
    }

    if (IsOptionSet("location")) {
        status = _LumoraFilterDevicesByLocation(&run->Devices, GetCommandStringParam("location"));
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, status);
        }
        if (VemListGetCount(&run->Devices) == 0) {
            VemLogMessage(VEM_LOG_WARNING, "No device was found at the specified location.\n");
            return _LumoraExit(run, VEM_DEVICE_NOT_FOUND);
        }
        status = _LumoraCheckParallelMode(&run->Devices);
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, status);
        }
    }

    status = ReadConfigFile(&run->Configuration);
    run->Code = status;
    if (status != VEM_STATUS_SUCCESS) {
        LUMORA_TRACE_FAILURE("ReadConfigFile error", status);
        return false;
    }
    if (VemListGetCount(&run->Configuration) != 0) {
        status = _LumoraMarkFunctionsNotToInitialize(&run->Devices, &run->Configuration);
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, status);
        }
    }

    // A device that fails to initialise does not stop the run: the others are processed and
    // the failure stays the run's code unless a later step sets another.
    run->Code = _LumoraInitializeDevices(&run->Devices);

    if (IsOptionSet("m")) {
        const char* mac = GetCommandStringParam("m");
        if (mac == nullptr) {
            VemDebugTrace("GetCommandStringParam for %s returned NULL", "m");
            return _LumoraExit(run, VEM_BAD_COMMAND_PARAMETER);
        }
        status = _LumoraFilterDevicesByMac(&run->Devices, mac);
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, status);
        }
    }
    if (IsOptionSet("nvmsettings")) {
        status = SetNvmSettingsFilePath(&run->Devices);
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, status);
        }
    }
    if (!IsInteractiveMode() &&
        (VemAreOptionFlagsSet(VEM_OPTION_RECOVERY_DEVICES) || VemAreOptionFlagsSet(VEM_OPTION_UPDATE_DEVICES))) {
        status = _LumoraFilterDevicesByMode(&run->Devices, run->FilterMode);
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, status);
        }
    }
    if (VemListGetCount(&run->Configuration) != 0) {
        status = _LumoraMatchDevices(&run->Devices, &run->Configuration, false);
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, _LumoraFold(status, VEM_CONFIG_FILE_ERROR));
        }
        status = _LumoraFilterDevicesExcludedByPackage(&run->Devices);
        if (status != VEM_STATUS_SUCCESS) {
            return _LumoraExit(run, status);
        }
    }
    return true;
}

}  // namespace

bool _LumoraPrepareRun(LUMORA_RUN* run, int argc, char** argv) {
    _LumoraSetExecutionOptions(GetConfigurationEnvVariableValue());
    return _LumoraPrepareFrontEnd(run, argc, argv) && _LumoraPrepareDevices(run);
}
