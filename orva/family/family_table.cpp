// The dispatchers of the family table, its installer, and the list-level port-option read
// and set. An empty slot is never an error by itself: each caller decides what its default
// means.
#include <cstdio>
#include <cstring>

#include "family/orva_family.h"
#include "kor_adapter.h"
#include "log/orva_log.h"

#define ORVA_DISPATCH(device, slot, fallback, ...) \
    ((device) != nullptr && (device)->Functions.slot != nullptr ? (device)->Functions.slot(__VA_ARGS__) : (fallback))

namespace {

constexpr const char* ORVA_NO_OPTION_NAME = "N/A";

}  // namespace

ORVA_STATUS OrvaCheckDriverCapability(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, CheckDriverCapability, ORVA_NOT_IMPLEMENTED, device);
}
ORVA_STATUS OrvaCheckFwRecoveryMode(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, CheckFwRecoveryMode, ORVA_NOT_IMPLEMENTED, device);
}
ORVA_STATUS OrvaGetOptions(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, GetOptions, ORVA_NOT_IMPLEMENTED, device);
}
ORVA_STATUS OrvaSetPortOption(ORVA_DEVICE* device, const char* name) {
    return ORVA_DISPATCH(device, SetPortOption, ORVA_NOT_IMPLEMENTED, device, name);
}
ORVA_STATUS OrvaPrintPortOptions(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, PrintPortOptions, ORVA_NOT_IMPLEMENTED, device);
}
ORVA_STATUS OrvaGetFirmwareVersion(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, GetFirmwareVersion, ORVA_NOT_IMPLEMENTED, device);
}
const char* OrvaGetConnectorType(ORVA_DEVICE* device, uint32_t port) {
    return ORVA_DISPATCH(device, GetConnectorType, ORVA_TEXT_NOT_IMPLEMENTED, device, port);
}
const char* OrvaGetPortSpeed(ORVA_DEVICE* device, uint32_t port) {
    return ORVA_DISPATCH(device, GetPortSpeed, ORVA_TEXT_NOT_IMPLEMENTED, device, port);
}
const char* OrvaGetQuads(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, GetQuads, ORVA_TEXT_NOT_IMPLEMENTED, device);
}
const char* OrvaGetLanesPerPfCount(ORVA_DEVICE* device, uint32_t port) {
    return ORVA_DISPATCH(device, GetLanesPerPfCount, ORVA_TEXT_NOT_IMPLEMENTED, device, port);
}
ORVA_STATUS OrvaGetTxbalancingData(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, GetTxbalancingData, ORVA_NOT_IMPLEMENTED, device);
}
ORVA_STATUS OrvaSetTxbalancing(ORVA_DEVICE* device, uint32_t state) {
    return ORVA_DISPATCH(device, SetTxbalancing, ORVA_NOT_IMPLEMENTED, device, state);
}
ORVA_STATUS OrvaGetSiovMode(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, GetSiovMode, ORVA_NOT_IMPLEMENTED, device);
}
ORVA_STATUS OrvaSetSiovMode(ORVA_DEVICE* device, uint32_t state) {
    return ORVA_DISPATCH(device, SetSiovMode, ORVA_NOT_IMPLEMENTED, device, state);
}
ORVA_STATUS OrvaGetMaxPowerData(ORVA_DEVICE* device) {
    return ORVA_DISPATCH(device, GetMaxPowerData, ORVA_NOT_IMPLEMENTED, device);
}
ORVA_STATUS OrvaSetMaxPower(ORVA_DEVICE* device, const char* value, uint8_t cage) {
    return ORVA_DISPATCH(device, SetMaxPower, ORVA_NOT_IMPLEMENTED, device, value, cage);
}

ORVA_STATUS OrvaInitializeKfoFunctions(ORVA_DEVICE* device) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION location = {};
    ORVA_STATUS status = OrvaGetPciLocation(device, 0, &location);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_DEVICE, "OrvaGetPciLocation status", status);
        return status;
    }
    const ORVA_FAMILY_TABLE* family = OrvaFindFamilyTable(location);
    if (family == nullptr) {
        return ORVA_NOT_IMPLEMENTED;
    }
    return family->InstallFunctions(device);
}

namespace {

// A device's options can be read or written: its adapter is open and its firmware is not in
// recovery mode.
ORVA_STATUS _OrvaCheckReachable(ORVA_DEVICE* device) {
    if (device->PrimaryAdapter == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_DEVICE, "Device cannot be accessed.");
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    const ORVA_STATUS status = OrvaCheckFwRecoveryMode(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_DEVICE, "OrvaCheckFwRecoveryMode status", status);
    }
    return status;
}

}  // namespace

ORVA_STATUS OrvaGetDevicesOptions(ORVA_LIST* list) {
    ORVA_TRACE_ENTRY();
    ORVA_STATUS result = ORVA_SUCCESS;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_DEVICE, "OrvaListGetItemData error");
            return ORVA_INVALID_PARAMETER;
        }
        if (device->Status != ORVA_DEVICE_ALL_PORTS_READY) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_DEVICE, "Skipping unaccesible device.");
            continue;
        }
        OrvaReleaseDeviceOptions(device);  // a second read replaces the first
        snprintf(device->Description, sizeof device->Description, "%s", ORVA_NO_OPTION_NAME);
        ORVA_STATUS status = _OrvaCheckReachable(device);
        if (status != ORVA_SUCCESS) {
            result = status;
            continue;
        }
        status = OrvaGetOptions(device);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_DEVICE, "OrvaGetOptions status", status);
            result = status;
        }
    }
    return result;
}

ORVA_STATUS OrvaSetDevicesOption(ORVA_LIST* list, const char* name) {
    ORVA_TRACE_ENTRY();
    ORVA_STATUS result = ORVA_SUCCESS;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        if (device == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_DEVICE, "OrvaListGetItemData error");
            return ORVA_INVALID_PARAMETER;
        }
        if (device->Status == ORVA_DEVICE_DRIVER_UNSUPPORTED) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_DEVICE, "Device does not have a supported driver present.");
            result = ORVA_BASE_DRIVER_UNSUPPORTED;
            continue;
        }
        if (device->Status == ORVA_DEVICE_NO_BASE_DRIVER) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_DEVICE, "Device does not have a driver present.");
            result = ORVA_NO_BASE_DRIVER;
            continue;
        }
        ORVA_STATUS status = _OrvaCheckReachable(device);
        if (status != ORVA_SUCCESS) {
            result = status;
            continue;
        }
        status = OrvaSetPortOption(device, name);
        if (status == ORVA_SUCCESS) {
            printf("New configuration was set: %s\n", name);
            printf("Restart the system to apply the changes.\n");
        } else if (status == ORVA_SAME_OPTION) {
            printf("The same port option has been selected - no change is needed.\n");
            result = ORVA_SAME_OPTION;
        } else if (status == ORVA_OPTION_ALREADY_PENDING) {
            printf("Specified port option is already pending.\n");
            result = ORVA_SAME_OPTION;
        } else {
            ORVA_LOG_STATUS(ORVA_SOURCE_DEVICE, "OrvaSetPortOption status", status);
            return status;
        }
    }
    return result;
}
