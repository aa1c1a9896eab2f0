// The 100-gigabit family's table installer and its base-driver, recovery-mode and
// firmware-version slots.
#include "family/orva_family.h"
#include "families/vexa/orva_vexa_features.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "log/orva_log.h"
#include "families/vexa/orva_vexa.h"
#include "vexa_i.h"

namespace {

constexpr KOR_STATUS ORVA_KOR_NOT_IMPLEMENTED = 0xC86A0003;
constexpr KOR_STATUS ORVA_KOR_BASE_DRIVER_NOT_FOUND = 0xC86A2050;
constexpr uint32_t ORVA_DRIVER_VERSION_SIZE = 32;
constexpr uint32_t ORVA_VEXA_RECOVERY_MODE = 6;

ORVA_STATUS _OrvaVexaCheckBaseDriverCapability(ORVA_DEVICE* device) {
    KOR_DEVICE_LOCATION location = {};
    ORVA_STATUS status = OrvaGetPciLocation(device, 0, &location);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "OrvaGetPciLocation status", status);
        return status;
    }
    char version[ORVA_DRIVER_VERSION_SIZE] = {};
    KOR_STATUS query = KorGetBaseDriverVersionByLocation(&location, version, sizeof version);
    if (query == KOR_SUCCESS) {
        return ORVA_SUCCESS;
    }
    ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorGetBaseDriverVersionByLocation status", query);
    if (query == ORVA_KOR_NOT_IMPLEMENTED) {
        return ORVA_SUCCESS;
    }
    if (query == ORVA_KOR_BASE_DRIVER_NOT_FOUND) {
        device->Status = ORVA_DEVICE_NO_BASE_DRIVER;
        return ORVA_NO_BASE_DRIVER;
    }
    device->Status = ORVA_DEVICE_DRIVER_UNSUPPORTED;
    return ORVA_BASE_DRIVER_UNSUPPORTED;
}

ORVA_STATUS _OrvaVexaCheckFwRecoveryMode(ORVA_DEVICE* device) {
    if (device == nullptr || device->PrimaryAdapter == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t mode = 0;
    if (KorGetFirmwareRecoveryMode(BrunGetAdapterHandle(device->PrimaryAdapter), &mode) != KOR_SUCCESS) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return mode == ORVA_VEXA_RECOVERY_MODE ? ORVA_RECOVERY_MODE : ORVA_SUCCESS;
}

// The versions the module keeps from its bring-up (branch, major, minor, patch).
ORVA_STATUS _OrvaVexaGetFirmwareVersion(ORVA_DEVICE* device) {
    if (device == nullptr || device->PrimaryAdapter == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    auto* context =
        (const KOR_VEXA_ADAPTER_INTERFACE*)KorGetAdapterInterface(BrunGetAdapterHandle(device->PrimaryAdapter));
    if (context == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    device->FirmwareMajor = context->Hw.fw_version[1];
    device->FirmwareMinor = context->Hw.fw_version[2];
    device->FirmwarePatch = context->Hw.fw_version[3];
    device->ApiMajor = context->Hw.api_version[1];
    device->ApiMinor = context->Hw.api_version[2];
    device->ApiPatch = context->Hw.api_version[3];
    const KOR_DEVICE_LOCATION& l = device->PrimaryAdapter->Location;
    OrvaDebugPrint(ORVA_LOG_PROGRESS, "[%02u:%03u:%03u:%02u] FW: %d.%d.%d API: %d.%d.%d\n", l.Segment, l.Bus,
                   KorLocationDevice(l), KorLocationFunction(l), device->FirmwareMajor, device->FirmwareMinor,
                   device->FirmwarePatch, device->ApiMajor, device->ApiMinor, device->ApiPatch);
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaInstallFunctions(ORVA_DEVICE* device) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION location = {};
    ORVA_STATUS status = OrvaGetPciLocation(device, 0, &location);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "OrvaGetPciLocation status", status);
        return status;
    }
    ORVA_KFO_FUNCTIONS& f = device->Functions;
    f.CheckDriverCapability = _OrvaVexaCheckBaseDriverCapability;
    f.CheckFwRecoveryMode = _OrvaVexaCheckFwRecoveryMode;
    f.GetOptions = _OrvaVexaGetPortOptions;
    f.SetPortOption = _OrvaVexaSetPortOption;
    f.PrintPortOptions = _OrvaVexaPrintPortOptions;
    f.GetFirmwareVersion = _OrvaVexaGetFirmwareVersion;
    f.GetConnectorType = _OrvaVexaGetConnectorType;
    f.GetPortSpeed = _OrvaVexaGetPortSpeed;
    f.GetQuads = _OrvaVexaGetQuads;
    f.GetLanesPerPfCount = _OrvaVexaGetLanesPerPfCount;
    f.GetTxbalancingData = _OrvaVexaGetTxbalancing;
    f.SetTxbalancing = _OrvaVexaSetTxbalancing;
    // Only the first two parts of the family keep the S-IOV records; on the others the two
    // slots stay empty and the feature answers "not implemented".
    const KOR_MAC_TYPE mac = KorGetMacTypeFromLocation(location);
    if (mac == KOR_MAC_TYPE_VEXA || mac == KOR_MAC_TYPE_VEXA_VQA) {
        f.GetSiovMode = _OrvaVexaGetSiovMode;
        f.SetSiovMode = _OrvaVexaSetSiovMode;
    }
    f.GetMaxPowerData = _OrvaVexaGetMaxPowerData;
    f.SetMaxPower = _OrvaVexaSetMaxPower;
    return ORVA_SUCCESS;
}

// The option record owns its list of options.
void _OrvaVexaReleaseOptions(ORVA_DEVICE* device) {
    ORVA_VEXA_OPTIONS* options = _OrvaVexaOptions(device);
    if (options != nullptr) {
        KOR_FREE(options->Options);
        options->Options = nullptr;
        options->OptionCount = 0;
    }
}

const ORVA_FAMILY_TABLE kVexaFamilyTable = {
    .InstallFunctions = _OrvaVexaInstallFunctions,
    .OptionsKind = ORVA_OPTIONS_VEXA,
    .IsActiveOptionValid = _OrvaVexaIsActiveOptionValid,
    .ReleaseOptions = _OrvaVexaReleaseOptions,
    .PortInitFlags = 0,
    .InitTraits = ORVA_FAMILY_OPENS_THROUGH_BASE_DRIVER,
};

}  // namespace

// The family's registration, named in the list of adapters/registry/ (kor_adapter_family_list.h).
KOR_STATUS OrvaVexaRegisterFamilyTable();

KOR_STATUS OrvaVexaRegisterFamilyTable() { return OrvaRegisterFamilyTable(KOR_VEXA_MODULE_ID, &kVexaFamilyTable); }
