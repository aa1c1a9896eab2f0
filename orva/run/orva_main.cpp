// OrvaMain: banner, debug log, command line, the optional switch to the tool driver, the
// device list, selection, initialisation, exactly one command, release, the status text
// and the exit code. Every path reaches the release and the status text.
#include <cstdio>
#include <cstring>

#include "cmdline/orva_cmdline.h"
#include "family/orva_family.h"
#include "features/orva_features.h"
#include "kor_adapter.h"
#include "kor_os_host.h"
#include "log/orva_log.h"
#include "run/orva_lock.h"
#include "run/orva_run.h"
#include "views/orva_views.h"

namespace {

constexpr KOR_STATUS ORVA_KOR_NOT_IMPLEMENTED = 0xC86A0003;

// The command after a successful initialisation; the run's status.
ORVA_STATUS _OrvaRunCommand(ORVA_LIST* list, ORVA_STATUS status) {
    char value[ORVA_VALUE_SIZE] = {};
    if (IsCmdLineOptionSet("devices")) {
        ORVA_STATUS step = OrvaGetStringCmdLineArgument("devices", value);
        if (step != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetStringCmdLineArgument status", step);
            return step;
        }
        step = OrvaGetDevicesData(list, value);
        if (step != ORVA_SUCCESS && step != ORVA_FEATURE_NOT_SUPPORTED) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDevicesData status", step);
            status = step;
        }
        step = OrvaPrintDevicesListView(list, value);
        if (step != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaPrintDevicesListView status", step);
            status = step;
        }
        OrvaPrintClosingNote("devices", value);
        return status;
    }
    if (IsCmdLineOptionSet("get")) {
        ORVA_STATUS step = OrvaGetStringCmdLineArgument("get", value);
        if (step != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetStringCmdLineArgument status", step);
            return step;
        }
        step = OrvaGetDevicesData(list, value);
        if (step != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDevicesData status", step);
            return step;
        }
        step = OrvaPrintDevicesData(list, value);
        if (step != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaPrintDevicesData status", step);
            return step;
        }
        OrvaPrintClosingNote("get", value);
        return status;
    }
    uint32_t cage = 0;
    if (IsCmdLineOptionSet("cage")) {
        ORVA_STATUS step = OrvaGetNumericCmdLineArgument("cage", &cage);
        if (step != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetStringCmdLineArgument status", step);
            return step;
        }
    }
    if (!IsCmdLineOptionSet("set")) {
        return status;
    }
    char argument[ORVA_VALUE_SIZE] = {};
    ORVA_STATUS step = OrvaGetStringCmdLineArgumentAndOption("set", value, argument);
    if (step != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetStringCmdLineArgumentAndOption status", step);
        return step;
    }
    // The change reads the adapter's current setting and writes it back changed: no other run
    // may change the adapter in between.
    OrvaLockDevices(list);
    step = OrvaSetDevicesFeature(list, value, argument, cage);
    OrvaUnlockDevices();
    if (step == ORVA_SAME_OPTION || step == ORVA_SAME_SETTING) {
        return status;
    }
    if (step != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaSetDevicesOption status", step);
        return step;
    }
    OrvaPrintClosingNote("set", value);
    return status;
}

// Device list, selection, initialisation and the command; the run's status.
ORVA_STATUS _OrvaRunOnDevices(ORVA_LIST* list) {
    ORVA_STATUS status = OrvaGetDevicesList(list);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    if (VemListGetCount(list) == 0) {
        return ORVA_NO_SUPPORTED_ADAPTERS;
    }
    uint32_t index = 0;
    if (IsCmdLineOptionSet("nic")) {
        OrvaGetNumericCmdLineArgument("nic", &index);
        if (index < 1 || index > VemListGetCount(list)) {
            return ORVA_INVALID_ADAPTER_SELECTED;
        }
    } else if (IsCmdLineOptionSet("location")) {
        char location[ORVA_VALUE_SIZE] = {};
        OrvaGetStringCmdLineArgument("location", location);
        index = OrvaGetDeviceIndex(list, location);
        if (index < 1 || index > VemListGetCount(list)) {
            return ORVA_INVALID_ADAPTER_SELECTED;
        }
    }
    status = OrvaInitializeDevicesList(list, index);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaInitializeDevicesList status", status);
        const uint32_t count = VemListGetCount(list);
        if (status == ORVA_NO_BASE_DRIVER) {
            return status;
        }
        if (index != 0 && (count == 0 || status == ORVA_INITIALIZATION_FAILED)) {
            return status;
        }
        if (index == 0 && count == 0) {
            return status;
        }
    } else if (VemListGetCount(list) == 0) {
        return ORVA_NO_SUPPORTED_ADAPTERS;
    }
    return _OrvaRunCommand(list, status);
}

}  // namespace

ORVA_STATUS OrvaGetDevicesData(ORVA_LIST* list, const char* value) {
    if (value == nullptr || value[0] == '\0' || strcmp(value, "branding") == 0) {
        ORVA_STATUS status = OrvaGetDevicesOptions(list);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaGetDevicesOptions status", status);
        }
        return status;
    }
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    if (strcmp(value, "tx_balancing") == 0) {
        return OrvaGetDevicesTxbalancingData(list);
    }
    if (strcmp(value, "siov") == 0) {
        return OrvaGetDevicesSiovMode(list);
    }
    if (strcmp(value, "max_pwr") == 0) {
        return OrvaGetDevicesMaxPowerData(list);
    }
    return ORVA_INVALID_PARAMETER;
}

ORVA_STATUS OrvaSetDevicesFeature(ORVA_LIST* list, const char* feature, const char* argument, uint32_t cage) {
    if (feature == nullptr || feature[0] == '\0') {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_STATUS status = ORVA_SUCCESS;
    const char* step = nullptr;
    if (strcmp(feature, "tx_balancing") == 0) {
        status = OrvaSetDevicesTxbalancing(list, argument);
        step = "OrvaSetDevicesTxbalancing status";
    } else if (strcmp(feature, "siov") == 0) {
        // S-IOV has its own operations; it is never taken for a port option's name.
        status = OrvaSetDevicesSiovMode(list, argument);
        step = "OrvaSetDevicesSiovMode status";
    } else if (strcmp(feature, "max_pwr") == 0) {
        status = OrvaGetDevicesMaxPowerData(list);
        step = "OrvaGetDevicesMaxPowerData status";
        if (status == ORVA_SUCCESS) {
            status = OrvaSetDevicesMaxPower(list, argument, cage);
            step = "OrvaSetDevicesMaxPower status";
        }
    } else {
        status = OrvaSetDevicesOption(list, feature);
        step = "OrvaSetDevicesOption status";
    }
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, step, status);
    }
    return status;
}

void OrvaPrintClosingNote(const char* command, const char* value) {
    if (command == nullptr) {
        return;
    }
    const char* v = value != nullptr ? value : "";
    if (strcmp(command, "set") == 0) {
        if (strcmp(v, "tx_balancing") == 0) {
            printf("\nThe tx_balancing setting has been changed on this device. Please ensure that you have the right "
                   "drivers that support this feature. You must reboot the system for the change to take effect.\n");
        } else if (strcmp(v, "max_pwr") == 0) {
            printf("\nThe max power setting has been changed on this device. Please reboot the system for the change "
                   "to take effect.\n");
        } else if (strcmp(v, "siov") == 0) {
            printf("\nThe S-IOV setting has been changed on this device. You must reboot the system for the change to "
                   "take effect.\n");
        } else {
            printf("\nThe port options have changed for this device. You must reboot for the device to function "
                   "correctly.\n");
        }
        return;
    }
    if ((strcmp(command, "devices") == 0 || strcmp(command, "get") == 0) && strcmp(v, "branding") == 0) {
        printf("\nWarning: Any changes to the port option configuration will require a reboot before the device "
               "will function correctly.\n");
    }
}

int OrvaMain(int argc, char** argv) {
    OrvaPrintBanner();
    OrvaOpenDebugLog();
    KorDebugPrint(ORVA_KOR_ENTRY_CLASS, "ORVA version: v%u.%.2u.%.2u.%.2u\n", ORVA_VERSION[0], ORVA_VERSION[1],
                  ORVA_VERSION[2], ORVA_VERSION[3]);
    ORVA_TRACE_ENTRY();

    ORVA_LIST list = {};
    ORVA_STATUS status = OrvaParseCommandLine(argc, argv);
    if (status == ORVA_SUCCESS) {
        if (IsCmdLineOptionSet("h") || IsCmdLineOptionSet("?") || IsCmdLineOptionSet("help") || argc <= 1) {
            status = OrvaPrintUsage();
        } else {
            bool toolDriverRefused = false;
            if (IsCmdLineOptionSet("debug_zt_driver")) {
                OrvaSetInitFlags(ORVA_INIT_FLAGS_TOOL_DRIVER);
                KOR_STATUS connected = KorInitializeZtDriverConnection(false);
                if (connected != KOR_SUCCESS && connected != ORVA_KOR_NOT_IMPLEMENTED) {
                    printf("\nError: Cannot use ZT driver.\n");
                    status = ORVA_TOOL_DRIVER_UNUSABLE;
                    toolDriverRefused = true;
                } else {
                    KorSelectDriverMode(true);
                    printf("Tool will use ZT driver.\n");
                }
            }
            if (!toolDriverRefused) {
                status = _OrvaRunOnDevices(&list);
            }
        }
    }
    ORVA_STATUS released = OrvaReleaseDevicesList(&list);
    if (released != ORVA_SUCCESS) {
        status = released;
    }
    printf("\n%s\n", OrvaErrorToString(status));
    const int exitCode = OrvaStatusToExitCode(status);
    OrvaCloseDebugLog();
    return exitCode;
}
