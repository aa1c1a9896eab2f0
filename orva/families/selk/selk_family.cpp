// The 40-gigabit family's slots of the port tool: base-driver check against the minimum
// version, recovery mode, firmware version and the device-view columns, and the port-option
// slots of the family's link-mode code (portopt/).
#include <cstdio>
#include <cstring>

#include "family/orva_family.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "log/orva_log.h"
#include "families/selk/orva_selk.h"
#include "selk_mac_types.h"

namespace {

struct ORVA_MINIMUM_DRIVER {
    KOR_MAC_TYPE MacType;
    const char* Version;
};
const ORVA_MINIMUM_DRIVER ORVA_MINIMUM_DRIVERS[] = {
    {KOR_MAC_TYPE_SELK, "1.3.21"},
    {0, nullptr},
};

constexpr uint32_t ORVA_DRIVER_VERSION_SIZE = 32;
constexpr uint32_t ORVA_FIRMWARE_TEXT_SIZE = 64;
constexpr KOR_STATUS ORVA_KOR_NOT_IMPLEMENTED = 0xC86A0003;
constexpr KOR_STATUS ORVA_KOR_BASE_DRIVER_NOT_FOUND = 0xC86A2050;
// Flags added for each of the family's ports: with mapping access (ORVA_INIT_FLAG_MAPPING_ACCESS).
constexpr uint32_t ORVA_SELK_PORT_INIT_FLAGS = 0x10001000;
// Recovery modes of this family.
constexpr uint32_t ORVA_SELK_RECOVERY_MODES[] = {1, 2, 4};

// Four version numbers from "a.b.c[.d]"; false for another shape.
bool _OrvaReadVersion(const char* text, int numbers[4]) {
    int count = KorScanFormattedString(text, "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    if (count == 3) {
        numbers[3] = 0;
        return true;
    }
    return count == 4;
}

ORVA_STATUS _OrvaSeljCheckBaseDriverCapability(ORVA_DEVICE* device) {
    KOR_DEVICE_LOCATION location = {};
    ORVA_STATUS status = OrvaGetPciLocation(device, 0, &location);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "OrvaGetPciLocation status", status);
        return status;
    }
    const KOR_MAC_TYPE macType = KorGetMacTypeFromLocation(location);
    const ORVA_MINIMUM_DRIVER* row = ORVA_MINIMUM_DRIVERS;
    while (row->MacType != 0 && row->MacType != macType) {
        row++;
    }
    if (row->MacType == 0) {
        return ORVA_SUCCESS;
    }
    int minimum[4] = {};
    if (!_OrvaReadVersion(row->Version, minimum)) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "KorScanFormattedString error");
        device->Status = ORVA_DEVICE_DRIVER_UNSUPPORTED;
        return ORVA_BASE_DRIVER_UNSUPPORTED;
    }
    char installed[ORVA_DRIVER_VERSION_SIZE] = {};
    KOR_STATUS query = KorGetBaseDriverVersionByLocation(&location, installed, sizeof installed);
    if (query == ORVA_KOR_NOT_IMPLEMENTED) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "KorGetBaseDriverVersionByLocation status", query);
        return ORVA_SUCCESS;
    }
    if (query == ORVA_KOR_BASE_DRIVER_NOT_FOUND) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "KorGetBaseDriverVersionByLocation status", query);
        device->Status = ORVA_DEVICE_NO_BASE_DRIVER;
        return ORVA_NO_BASE_DRIVER;
    }
    if (query != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "KorGetBaseDriverVersionByLocation status", query);
        device->Status = ORVA_DEVICE_DRIVER_UNSUPPORTED;
        return ORVA_BASE_DRIVER_UNSUPPORTED;
    }
    if (location.Native != 0) {
        return ORVA_SUCCESS;
    }
    int version[4] = {};
    if (!_OrvaReadVersion(installed, version)) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "KorScanFormattedString error");
        device->Status = ORVA_DEVICE_DRIVER_UNSUPPORTED;
        return ORVA_BASE_DRIVER_UNSUPPORTED;
    }
    for (int i = 0; i < 4; i++) {
        if (version[i] != minimum[i]) {
            if (version[i] < minimum[i]) {
                device->Status = ORVA_DEVICE_DRIVER_UNSUPPORTED;
                return ORVA_BASE_DRIVER_UNSUPPORTED;
            }
            break;
        }
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaSelkCheckFwRecoveryMode(ORVA_DEVICE* device) {
    if (device == nullptr || device->PrimaryAdapter == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t mode = 0;
    if (KorGetFirmwareRecoveryMode(BrunGetAdapterHandle(device->PrimaryAdapter), &mode) != KOR_SUCCESS) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    for (uint32_t recovery : ORVA_SELK_RECOVERY_MODES) {
        if (mode == recovery) {
            return ORVA_RECOVERY_MODE;
        }
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaSelkGetFirmwareVersion(ORVA_DEVICE* device) {
    if (device == nullptr || device->PrimaryAdapter == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    char text[ORVA_FIRMWARE_TEXT_SIZE] = {};
    KOR_STATUS status = KorGetFirmwareVersion(BrunGetAdapterHandle(device->PrimaryAdapter), text);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_SELK, "KorGetFirmwareVersion status", status);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    text[sizeof text - 1] = '\0';
    if (KorScanFormattedString(text, "FW:%hu.%hu API:%hu.%hu", &device->FirmwareMajor, &device->FirmwareMinor,
                               &device->ApiMajor, &device->ApiMinor) != 4) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_SELK, "KorScanFormattedString status");
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    const KOR_DEVICE_LOCATION& l = device->PrimaryAdapter->Location;
    OrvaDebugPrint(ORVA_LOG_PROGRESS, "[%02u:%03u:%03u:%02u] FW: %d.%d API: %d.%d.%d\n", l.Segment, l.Bus,
                   KorLocationDevice(l), KorLocationFunction(l), device->FirmwareMajor, device->FirmwareMinor,
                   device->ApiMajor, device->ApiMinor, device->ApiPatch);
    return ORVA_SUCCESS;
}

const char* _OrvaSelkGetConnectorType(ORVA_DEVICE* device, uint32_t port) {
    return port < OrvaGetPortCount(device) ? "QSFP" : "N/A";
}

const char* _OrvaSelkGetPortSpeed(ORVA_DEVICE* device, uint32_t port) {
    if (device == nullptr || port >= OrvaGetPortCount(device)) {
        return "N/A";
    }
    if (strstr(device->Description, "40") != nullptr) {
        return "40";
    }
    return strstr(device->Description, "10") != nullptr ? "10" : "N/A";
}

const char* _OrvaSelkGetQuads(ORVA_DEVICE*) { return "-"; }
const char* _OrvaSelkGetLanesPerPfCount(ORVA_DEVICE*, uint32_t) { return "-"; }

ORVA_STATUS _OrvaSelkInstallFunctions(ORVA_DEVICE* device) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_KFO_FUNCTIONS& f = device->Functions;
    f.CheckDriverCapability = _OrvaSeljCheckBaseDriverCapability;
    f.CheckFwRecoveryMode = _OrvaSelkCheckFwRecoveryMode;
    f.GetOptions = _OrvaSelkGetOptions;
    f.SetPortOption = _OrvaSelkSetPortOption;
    f.PrintPortOptions = _OrvaSelkPrintLinkModes;
    f.GetFirmwareVersion = _OrvaSelkGetFirmwareVersion;
    f.GetConnectorType = _OrvaSelkGetConnectorType;
    f.GetPortSpeed = _OrvaSelkGetPortSpeed;
    f.GetQuads = _OrvaSelkGetQuads;
    f.GetLanesPerPfCount = _OrvaSelkGetLanesPerPfCount;
    return ORVA_SUCCESS;
}

// The option record owns its link modes and their names.
void _OrvaSelkReleaseOptions(ORVA_DEVICE* device) {
    ORVA_SELK_OPTIONS* selk = _OrvaSelkOptions(device);
    if (selk != nullptr) {
        _OrvaSelkFreeLinkModes(selk);
    }
}

const ORVA_FAMILY_TABLE kSelkFamilyTable = {
    .InstallFunctions = _OrvaSelkInstallFunctions,
    .OptionsKind = ORVA_OPTIONS_SELK,
    .IsActiveOptionValid = nullptr,
    .ReleaseOptions = _OrvaSelkReleaseOptions,
    .PortInitFlags = ORVA_SELK_PORT_INIT_FLAGS,
    .InitTraits = ORVA_FAMILY_RETRIES_THROUGH_BASE_DRIVER,
};

}  // namespace

// The family's registration, named in the list of adapters/registry/ (kor_adapter_family_list.h).
KOR_STATUS OrvaSelkRegisterFamilyTable();

KOR_STATUS OrvaSelkRegisterFamilyTable() { return OrvaRegisterFamilyTable(KOR_SELK_MODULE_ID, &kSelkFamilyTable); }
