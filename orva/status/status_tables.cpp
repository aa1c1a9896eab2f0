// The two tables that turn the tool's status into the text that ends every run and into
// the process exit code. Both are searched in order.
#include "log/orva_log.h"
#include "status/orva_status.h"

namespace {

struct ORVA_STATUS_TEXT {
    ORVA_STATUS Status;
    const char* Text;
};
struct ORVA_STATUS_EXIT_CODE {
    ORVA_STATUS Status;
    int ExitCode;
};

constexpr const char* ORVA_UNKNOWN_STATUS_TEXT = "Internal error: unknown.";
constexpr int ORVA_UNKNOWN_STATUS_EXIT_CODE = 100;

const ORVA_STATUS_TEXT ORVA_STATUS_TEXTS[] = {
    {ORVA_SUCCESS, "All actions succeeded."},
    {ORVA_INVALID_PARAMETER, "Error: Invalid function parameters."},
    {ORVA_NOT_IMPLEMENTED, "Error: Function not implemented."},
    {ORVA_ADAPTER_ACCESS_FAILED, "Error: Cannot access the adapter."},
    {ORVA_INVALID_IMAGE, "Error: Invalid image on the adapter."},
    {ORVA_OPTION_NOT_SUPPORTED, "Error: Requested port configuration is not supported by this adapter."},
    {ORVA_PORT_CONFIG_REFUSED, "Error: Adapter does not support ports configuration feature."},
    {ORVA_NVM_STRUCTURE_TOO_OLD, "Error: QSFP+ configuration for selected adapter not supported by this tool version."},
    {ORVA_ADAPTER_IN_USE, "Error: Adapter in use."},
    {ORVA_INITIALIZATION_FAILED, "Error: Cannot initialize adapter."},
    {ORVA_RELEASE_FAILED, "Error: Cannot release adapter."},
    {ORVA_BAD_COMMAND_LINE, "Error: Incorrect command line parameter."},
    {ORVA_INVALID_ADAPTER_SELECTED, "Error: Invalid adapter selected."},
    {ORVA_NO_MEMORY, "Error: Cannot allocate memory."},
    {ORVA_NO_BASE_DRIVER,
     "Error: Base driver is not available for one or more adapters. Please ensure the driver is correctly "
     "attached to the device."},
    {ORVA_BASE_DRIVER_UNSUPPORTED,
     "Error: Current driver version doesn't support features required by this utility. Please install newer "
     "driver version."},
    {ORVA_TOOL_DRIVER_UNUSABLE,
     "Error: ZT driver is not available for this adapter. Please ensure the driver is correctly attached to the "
     "device."},
    {ORVA_RECOVERY_MODE, "Device in recovery mode."},
    {ORVA_DEVICE_ACCESS_FAILED, "Error: Cannot access device."},
    {ORVA_NO_SUPPORTED_ADAPTERS, "No supported adapters found."},
    {ORVA_CANNOT_OPEN_FILE, "Cannot open file."},
    {ORVA_CORRUPTED_PORT_CONFIG, "Error: Corrupted port configuration."},
    {ORVA_SET_PORT_CONFIG_FAILED, "Error: Set port configuration failed."},
    {ORVA_PENDING_REBOOT, "Cannot set new port option. Pending reboot detected."},
    {ORVA_FEATURE_NOT_SUPPORTED, "Error: Requested feature is not supported on this device."},
    {ORVA_VALUE_OUT_OF_RANGE, "Setting value is out of range."},
};

// A file that could not be opened is a failed run: it leaves with the code of an internal
// failure rather than with the code of success.
const ORVA_STATUS_EXIT_CODE ORVA_STATUS_EXIT_CODES[] = {
    {ORVA_SUCCESS, 0},
    {ORVA_INVALID_PARAMETER, 100},
    {ORVA_NOT_IMPLEMENTED, 100},
    {ORVA_ADAPTER_ACCESS_FAILED, 10},
    {ORVA_INVALID_IMAGE, 7},
    {ORVA_OPTION_NOT_SUPPORTED, 7},
    {ORVA_PORT_CONFIG_REFUSED, 8},
    {ORVA_NVM_STRUCTURE_TOO_OLD, 8},
    {ORVA_ADAPTER_IN_USE, 10},
    {ORVA_INITIALIZATION_FAILED, 10},
    {ORVA_RELEASE_FAILED, 10},
    {ORVA_BAD_COMMAND_LINE, 5},
    {ORVA_INVALID_ADAPTER_SELECTED, 6},
    {ORVA_NO_MEMORY, 9},
    {ORVA_NO_BASE_DRIVER, 3},
    {ORVA_BASE_DRIVER_UNSUPPORTED, 4},
    {ORVA_TOOL_DRIVER_UNUSABLE, 3},
    {ORVA_RECOVERY_MODE, 14},
    {ORVA_DEVICE_ACCESS_FAILED, 10},
    {ORVA_NO_SUPPORTED_ADAPTERS, 1},
    {ORVA_CANNOT_OPEN_FILE, 100},
    {ORVA_CORRUPTED_PORT_CONFIG, 12},
    {ORVA_SET_PORT_CONFIG_FAILED, 11},
    {ORVA_PENDING_REBOOT, 13},
    {ORVA_FEATURE_NOT_SUPPORTED, 15},
    {ORVA_VALUE_OUT_OF_RANGE, 25},
};

}  // namespace

const char* OrvaErrorToString(ORVA_STATUS status) {
    ORVA_TRACE_ENTRY();
    for (const ORVA_STATUS_TEXT& row : ORVA_STATUS_TEXTS) {
        if (row.Status == status) {
            return row.Text;
        }
    }
    return ORVA_UNKNOWN_STATUS_TEXT;
}

int OrvaStatusToExitCode(ORVA_STATUS status) {
    ORVA_TRACE_ENTRY();
    for (const ORVA_STATUS_EXIT_CODE& row : ORVA_STATUS_EXIT_CODES) {
        if (row.Status == status) {
            return row.ExitCode;
        }
    }
    return ORVA_UNKNOWN_STATUS_EXIT_CODE;
}
