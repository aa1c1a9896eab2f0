// The 40-gigabit family's checks before a write (base-driver version, readiness of the device,
// firmware API of the image) and its small device queries (minimum security revisions and
// their masks, reset support, the image's NVM version, the part number, PHY registers,
// option-ROM support, NPAR, PHY sharing, which device ids the library takes).
#include <cstdio>
#include <cstring>

#include "families/selk/vem_selk_family.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_nvm_operations.h"
#include "devices/vem_device_init.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_orom_update.h"
#include "modules/vem_phy_nvm.h"
#include "platform/vem_platform.h"
#include "zor.h"

namespace {

constexpr KOR_MAC_TYPE kSelkMacType = 0x50001;
constexpr KOR_MAC_TYPE kQrnMacType = 0x50003;

struct VEM_SELK_DRIVER_MINIMUM {
    KOR_MAC_TYPE MacType;
    const char* Minimum;
};
constexpr VEM_SELK_DRIVER_MINIMUM kDriverMinimums[] = {
    {kSelkMacType, "1.3.21"},
    {kQrnMacType, "2.0.6"},
};
constexpr uint32_t VEM_SELK_DRIVER_VERSION_TEXT_SIZE = 32;
constexpr uint32_t VEM_SELK_VERSION_PARTS = 4;

// Minimum security revision words (low, high) of the flash modules that have them.
struct VEM_SELK_MIN_SREV_WORDS {
    uint32_t Module;
    uint32_t Low;
    uint32_t High;
};
constexpr VEM_SELK_MIN_SREV_WORDS kMinSrevWords[] = {
    {1, 0x60, 0x61},  {2, 0x62, 0x63},  {7, 0x64, 0x65},  {8, 0x62, 0x63},  {16, 0x68, 0x69},
    {17, 0x6A, 0x6B}, {18, 0x6C, 0x6D}, {19, 0x6E, 0x6F}, {21, 0x66, 0x67},
};

// The image's firmware API words: pointer 0x0B, + 0x1E6 (major) and + 0x1E7 (minor).
constexpr uint32_t VEM_SELK_API_POINTER = 0x0B;
constexpr uint32_t VEM_SELK_API_OFFSET = 0x1E6;
// A PHY the tool reaches only through firmware of API 1.9 or above.
constexpr uint16_t VEM_SELK_PHY_ACCESS_API_MAJOR = 1;
constexpr uint16_t VEM_SELK_PHY_ACCESS_API_MINOR = 9;
// Extended security of the PHY modules (16 to 19) on 0x50003 from API 1.12.
constexpr uint16_t VEM_QRN_PHY_SREV_API_MINOR = 12;
constexpr uint32_t VEM_SELK_FW_TEXT_SIZE = 64;

// Reset support: the kinds every device has, and the devices that also reset their PHY.
constexpr uint32_t VEM_SELK_RESETS_ALWAYS = VEM_ACTION_BMC_RESET | VEM_ACTION_REBOOT | VEM_ACTION_POWER_CYCLE;
constexpr uint16_t kPhyResetDeviceIds[] = {0x1586, 0x1589, 0x37D2, 0x37D3};

constexpr uint32_t VEM_SELK_PBA_FLAG_WORD = 0x15;
constexpr uint32_t VEM_SELK_NVM_VERSION_WORD = 0x18;
constexpr uint32_t VEM_SELK_OROM_WORD = 16;

// PHY register reads of a PHY of type 0: three at most, 500 ms apart.
constexpr uint32_t VEM_SELK_PHY_READS = 3;
constexpr uint32_t VEM_SELK_PHY_READ_WAIT_MS = 500;

// NPAR: the word at pointer 0x48 + 4, bit 0x4 (NPAR), bit 0x40 (device number counted).
constexpr uint32_t VEM_SELK_NPAR_POINTER = 0x48;
constexpr uint32_t VEM_SELK_NPAR_OFFSET = 4;
constexpr uint16_t VEM_SELK_NPAR_BIT = 0x4;
constexpr uint16_t VEM_SELK_NPAR_EXTENDED_BIT = 0x40;
constexpr uint32_t VEM_SELK_NPAR_PLAIN = 1;
constexpr uint32_t VEM_SELK_NPAR_EXTENDED = 2;

constexpr uint16_t VEM_SELK_UNSUPPORTED_DEVICE_ID = 0x37CC;

KOR_STATUS _VemSelkReadFirmwareApi(KOR_ADAPTER_HANDLE handle, uint16_t* major, uint16_t* minor) {
    char text[VEM_SELK_FW_TEXT_SIZE] = {};
    const KOR_STATUS status = KorGetFirmwareVersion(handle, text);
    text[VEM_SELK_FW_TEXT_SIZE - 1] = '\0';
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetFirmwareVersion error", status);
        return status;
    }
    if (!_VemSelkParseFirmwareApi(text, major, minor)) {
        VEM_TRACE_FAILURE("KorScanFormattedString error", 0);
        return KOR_INVALID_PARAMETER;
    }
    VemDebugTrace("API: %hu.%hu\n", *major, *minor);
    return KOR_SUCCESS;
}

bool _VemSelkApiAtLeast(uint16_t major, uint16_t minor, uint16_t wantMajor, uint16_t wantMinor) {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

uint16_t _VemSelkFunctionDeviceId(const VEM_FUNCTION* function) {
    return function != nullptr && function->Node != nullptr ? function->Node->Device.DeviceId : 0;
}

bool _VemSelkRecoveryMode(const VEM_DEVICE* device) { return (device->State & VEM_STATE_RECOVERY_MODE) != 0; }

}  // namespace

// ---- Base driver ------------------------------------------------------------------------------

bool _VemSelkParseVersion(const char* text, uint32_t parts[4], uint32_t* count) {
    if (text == nullptr || parts == nullptr || count == nullptr) {
        return false;
    }
    uint32_t n = 0;
    const char* p = text;
    memset(parts, 0, VEM_SELK_VERSION_PARTS * sizeof(uint32_t));
    while (true) {
        if (*p < '0' || *p > '9' || n == VEM_SELK_VERSION_PARTS) {
            return false;  // an empty part, a sign, another character, a fifth part
        }
        uint64_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (uint64_t)(*p - '0');
            if (value > 0xFFFFFFFFull) {
                return false;
            }
            ++p;
        }
        parts[n++] = (uint32_t)value;
        if (*p == '\0' || *p == '\n') {
            break;
        }
        if (*p != '.') {
            return false;
        }
        ++p;
    }
    *count = n;
    return n == 3 || n == 4;
}

VEM_STATUS _VemSelkCheckBaseDriverVersionText(const char* driver, const char* minimum) {
    uint32_t need[VEM_SELK_VERSION_PARTS] = {};
    uint32_t have[VEM_SELK_VERSION_PARTS] = {};
    uint32_t needCount = 0;
    uint32_t haveCount = 0;
    if (!_VemSelkParseVersion(minimum, need, &needCount) || !_VemSelkParseVersion(driver, have, &haveCount)) {
        VEM_TRACE_FAILURE("KorScanFormattedString error", VEM_BASE_DRIVER_ERROR);
        return VEM_BASE_DRIVER_ERROR;
    }
    // Whole numbers: a driver 1.259.0 is newer than 1.3.21.
    bool older = false;
    for (uint32_t i = 0; i < VEM_SELK_VERSION_PARTS; ++i) {
        if (have[i] != need[i]) {
            older = have[i] < need[i];
            break;
        }
    }
    if (!older) {
        return VEM_SUCCESS;
    }
    if (haveCount == 3) {
        VemLogMessage(VEM_LOG_WARNING, "Unsupported base driver version %u.%u.%u (min required %u.%u.%u).\n", have[0],
                      have[1], have[2], need[0], need[1], need[2]);
    } else {
        VemLogMessage(VEM_LOG_WARNING, "Unsupported base driver version %u.%u.%u.%u (min required %u.%u.%u.%u).\n",
                      have[0], have[1], have[2], have[3], need[0], need[1], need[2], need[3]);
    }
    return VEM_BASE_DRIVER_ERROR;
}

const char* _VemSelkMinimumBaseDriverVersion(KOR_MAC_TYPE macType) {
    for (const VEM_SELK_DRIVER_MINIMUM& row : kDriverMinimums) {
        if (row.MacType == macType) {
            return row.Minimum;
        }
    }
    return nullptr;
}

VEM_STATUS _VemSelkValidateBaseDriverVersion(VEM_DEVICE* device, KOR_MAC_TYPE) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (_VemIsNativeBaseDriverDevice(handle, nullptr)) {
        return VEM_SUCCESS;
    }
    const KOR_MAC_TYPE macType = KorGetMacType(handle);
    const char* minimum = _VemSelkMinimumBaseDriverVersion(macType);
    if (minimum == nullptr) {
        VemDebugTrace("Verification of base driver version skipped [MAC type: 0x%llX]\n", (unsigned long long)macType);
        return VEM_SUCCESS;
    }
    char text[VEM_SELK_DRIVER_VERSION_TEXT_SIZE] = {};
    const KOR_STATUS status =
        KorGetBaseDriverVersion(_KorGetAdapterFromHandle(handle), text, VEM_SELK_DRIVER_VERSION_TEXT_SIZE);
    text[VEM_SELK_DRIVER_VERSION_TEXT_SIZE - 1] = '\0';
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetBaseDriverVersion error", status);
        return status == KOR_NOT_IMPLEMENTED ? VEM_SUCCESS : VEM_BASE_DRIVER_ERROR;
    }
    return _VemSelkCheckBaseDriverVersionText(text, minimum);
}

// ---- Readiness and the image's firmware API ----------------------------------------------------

VEM_STATUS _VemSelkValidateDeviceUpdateReadiness(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint32_t size = 0;
    VEM_STATUS status = _VemReadImageFromFile(device, device->NvmModule.ImagePath, VEM_IMAGE_SR_BANKS, nullptr, &size);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
        return status;
    }
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size == 0 ? 1 : size));
    if (buffer == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemReadImageFromFile(device, device->NvmModule.ImagePath, VEM_IMAGE_SR_BANKS, buffer, &size);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
        KOR_FREE(buffer);
        return status;
    }
    VEM_IMAGE_HANDLE image = {};
    status = _VemInitializeImageHandle(device, VEM_IMAGE_SR_BANKS, buffer, size, &image);  // takes the buffer
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeImageHandle error", status);
        _VemReleaseImageHandle(&image);
        return status;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    status = _VemValidateNvmStructureVersion(&source, &image);
    _VemReleaseImageHandle(&image);
    if (status != VEM_SUCCESS) {
        VemLogMessage(VEM_LOG_WARNING, "NVM structure version not supported. Skipping update.\n");
        return status;
    }
    status = _VemGetBaseDriverStatus(device);
    if (status != VEM_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "Communication with base driver failed. Please verify base driver presence.\n");
        return status;
    }
    return VEM_SUCCESS;
}

bool _VemSelkParseFirmwareApi(const char* text, uint16_t* major, uint16_t* minor) {
    if (text == nullptr || major == nullptr || minor == nullptr) {
        return false;
    }
    unsigned short a = 0;
    unsigned short b = 0;
    if (sscanf(text, "FW:%*d.%*d API:%hu.%hu", &a, &b) != 2) {
        return false;
    }
    *major = a;
    *minor = b;
    return true;
}

VEM_STATUS _VemSelkCheckFwApiVersion(VEM_DEVICE* device, uint32_t* flag) {
    if (device == nullptr || flag == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (device->NvmModule.ImagePath[0] == '\0') {
        return VEM_SUCCESS;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_SR_BANKS, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
        _VemReleaseImageHandle(&image);
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        _VemReleaseImageHandle(&image);
        return VEM_DEVICE_ERROR;
    }
    VEM_NVM_LOCATION location = {};
    location.Type = VEM_LOCATION_POINTER;
    location.Offset1 = VEM_SELK_API_POINTER;
    location.Offset2 = VEM_SELK_API_OFFSET;
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_OFFSET at = {};
    status = _VemGetNvmLocationFromBuffer(&source, &image, &at, location);
    uint16_t major = 0;
    uint16_t minor = 0;
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("Image NVM location (0x%X 0x%X 0x%X) is not set. Skipping.\n", location.Offset1, location.Offset2,
                      location.Offset3);
    } else if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
    } else if ((status = _VemGetImageValue16(&image, at.Offset, &major)) != VEM_SUCCESS ||
               (status = _VemGetImageValue16(&image, at.Offset + 1, &minor)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
    } else {
        VemDebugTrace("Image API: %hu.%hu\n", major, minor);
        if (_VemSelkApiAtLeast(major, minor, VEM_SELK_PHY_ACCESS_API_MAJOR, VEM_SELK_PHY_ACCESS_API_MINOR)) {
            *flag = 1;
        }
    }
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemSelkCheckPhyAccessPossibility(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = device != nullptr ? _VemGetDeviceAdapterHandle(device) : nullptr;
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return 0;
    }
    uint16_t major = 0;
    uint16_t minor = 0;
    if (_VemSelkReadFirmwareApi(handle, &major, &minor) != KOR_SUCCESS) {
        return 0;
    }
    return _VemSelkApiAtLeast(major, minor, VEM_SELK_PHY_ACCESS_API_MAJOR, VEM_SELK_PHY_ACCESS_API_MINOR) ? 1 : 0;
}

VEM_STATUS _VemSelkSetUpdateActionForLimitedPhy(VEM_FUNCTION* function) {
    if (function == nullptr || function->Device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemGetPhyType(function) > 1) {
        return VEM_SUCCESS;
    }
    uint32_t flag = 0;
    const VEM_STATUS status = _VemCheckImageFwApiVersion(function->Device, &flag);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCheckImageFwApiVersion error", status);
    }
    if (function->Phy != nullptr) {
        function->Phy->ModuleState.State = (flag != 0 && function->Phy->ImagePath[0] != '\0')
                                               ? VEM_MODULE_PHY_LIMITED
                                               : VEM_MODULE_PHY_LIMITED_CHECKED;
    }
    return status;
}

// ---- Security revisions ------------------------------------------------------------------------

bool _VemSelkMinSrevWords(uint32_t module, uint32_t* low, uint32_t* high) {
    for (const VEM_SELK_MIN_SREV_WORDS& row : kMinSrevWords) {
        if (row.Module == module) {
            *low = row.Low;
            *high = row.High;
            return true;
        }
    }
    return false;
}

VEM_STATUS _VemSelkReadMinSrev(VEM_DEVICE* device, uint32_t module, uint8_t* present, uint32_t* revision) {
    if (device == nullptr || present == nullptr || revision == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t lowWord = 0;
    uint32_t highWord = 0;
    if (!_VemSelkMinSrevWords(module, &lowWord, &highWord)) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    KOR_STATUS status = KorReadEeprom16(handle, lowWord, &low);
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, highWord, &high);
    }
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", status);
        return VEM_DEVICE_ERROR;
    }
    *revision = (uint32_t)high << 16 | low;
    *present = 1;
    return VEM_SUCCESS;
}

uint64_t _VemSelkGetMaskForExtendedSecurityModule(VEM_DEVICE*, uint32_t module) {
    return (module == 1 || module == 2 || module == 7 || module == 21) ? (uint64_t)1 << module : 0;
}

uint64_t _VemQrnExtendedSecurityMask(uint32_t module, bool apiKnown, uint16_t major, uint16_t minor) {
    if (module == 7 || module == 8 || module == 21) {
        return (uint64_t)1 << module;
    }
    if (module >= 16 && module <= 19 && apiKnown &&
        _VemSelkApiAtLeast(major, minor, VEM_SELK_PHY_ACCESS_API_MAJOR, VEM_QRN_PHY_SREV_API_MINOR)) {
        return (uint64_t)1 << module;
    }
    return 0;
}

uint64_t _VemQrnGetMaskForExtendedSecurityModule(VEM_DEVICE* device, uint32_t module) {
    const KOR_ADAPTER_HANDLE handle = device != nullptr ? _VemGetDeviceAdapterHandle(device) : nullptr;
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return 0;
    }
    uint16_t major = 0;
    uint16_t minor = 0;
    const bool known = module >= 16 && module <= 19 && _VemSelkReadFirmwareApi(handle, &major, &minor) == KOR_SUCCESS;
    return _VemQrnExtendedSecurityMask(module, known, major, minor);
}

// ---- Resets ------------------------------------------------------------------------------------

bool _VemSelkIsResetSupported(VEM_FUNCTION* function, uint32_t kinds) {
    if (function == nullptr) {
        return false;
    }
    if ((kinds & VEM_SELK_RESETS_ALWAYS) != 0) {
        return true;
    }
    if ((kinds & VEM_ACTION_PHY_RESET) != 0) {
        const uint16_t id = _VemSelkFunctionDeviceId(function);
        for (uint16_t phyResetId : kPhyResetDeviceIds) {
            if (id == phyResetId) {
                return true;
            }
        }
    }
    return false;
}

VEM_STATUS _VemSelkGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* kinds) {
    if (device == nullptr || kinds == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *kinds = 0;
    const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    if (nvm.State == VEM_MODULE_DONE && nvm.Result == 0) {
        *kinds = VEM_ACTION_REBOOT;
    }
    if (_VemIsResetSupported(device->CurrentFunction, VEM_ACTION_PHY_RESET)) {
        *kinds |= VEM_ACTION_PHY_RESET;
    }
    const VEM_MODULE_STATE& ro = device->RoModule.ModuleState;
    if (ro.State == VEM_MODULE_DONE && ro.Result == 0) {
        *kinds |= VEM_ACTION_REBOOT;
    }
    return VEM_SUCCESS;
}

// ---- Identity of the NVM and of its image -----------------------------------------------------

VEM_STATUS _VemSelkReadPbaFromDevice(VEM_DEVICE* device) {
    const VEM_STATUS status = _VemGenReadPbaFromDevice(device, VEM_SELK_PBA_FLAG_WORD);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenReadPbaFromDevice error", status);
    }
    return status;
}

VEM_STATUS _VemSelkGetNvmVersionFromImage(VEM_DEVICE* device) {
    uint32_t major = 0;
    uint32_t minor = 0;
    const VEM_STATUS status = _VemGenGetNvmVersionFromImage(device, VEM_SELK_NVM_VERSION_WORD, &major, &minor);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetNvmVersionFromImage error", status);
        return status;
    }
    device->EepromModule.ImageNvmVersion = VEM_PHY_VERSION{};
    device->EepromModule.ImageNvmVersion.Parts[0] = major;
    device->EepromModule.ImageNvmVersion.Parts[1] = minor;
    return VEM_SUCCESS;
}

// ---- PHY ---------------------------------------------------------------------------------------

VEM_STATUS _VemSelkReadPhyRegister(VEM_FUNCTION* function, uint32_t page, uint32_t reg, uint16_t* value) {
    if (function == nullptr || value == nullptr || function->Device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(function->Device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (_VemGetPhyType(function) != 0) {
        const KOR_STATUS status = KorReadPhyRegister16Ex(handle, page, reg, value);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadPhyRegister16Ex error", status);
            return VEM_DEVICE_ERROR;
        }
        return VEM_SUCCESS;
    }
    // This PHY may answer a read with a value still settling: two equal reads decide.
    uint16_t reads[VEM_SELK_PHY_READS] = {};
    for (uint32_t n = 0; n < VEM_SELK_PHY_READS; ++n) {
        const KOR_STATUS status = KorReadPhyRegister16Ex(handle, page, reg, &reads[n]);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadPhyRegister16Ex error", status);
            return VEM_DEVICE_ERROR;
        }
        for (uint32_t earlier = 0; earlier < n; ++earlier) {
            if (reads[earlier] == reads[n]) {
                *value = reads[n];
                return VEM_SUCCESS;
            }
        }
        KorDelayMilliseconds(VEM_SELK_PHY_READ_WAIT_MS);
    }
    return VEM_DEVICE_ERROR;
}

VEM_STATUS _VemSelkIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy) {
    if (function == nullptr || previous == nullptr || needsNewPhy == nullptr || function->Node == nullptr ||
        previous->Node == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *needsNewPhy = false;
    if (_VemCheckNumberOfPhys(function) == 1) {
        return VEM_SUCCESS;
    }
    *needsNewPhy = function->Node->Device.DeviceId != previous->Node->Device.DeviceId ||
                   (function->Node->Location.DeviceFunction & 0x1) == 0;
    return VEM_SUCCESS;
}

// ---- Option ROM and NPAR ------------------------------------------------------------------------

VEM_STATUS _VemSelkIsOromSupported(VEM_DEVICE* device, bool* supported) {
    if (device == nullptr) {
        if (supported != nullptr) {
            *supported = false;
        }
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (supported == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (!_VemSelkRecoveryMode(device)) {
        uint8_t flag = 0;
        const ZOR_STATUS status = ZorGetFlashSupportInformation(handle, &flag);
        if (status != ZOR_SUCCESS) {
            VEM_TRACE_FAILURE("ZorGetFlashSupportInformation error", status);
            return VEM_DEVICE_ERROR;
        }
        *supported = flag != 0;
        return VEM_SUCCESS;
    }
    // In recovery mode the adapter's own words are not to be trusted: the image decides.
    *supported = false;
    if (device->NvmModule.ImagePath[0] == '\0') {
        return VEM_SUCCESS;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreateImage(device, device->NvmModule.ImagePath, VEM_IMAGE_SR_BANKS, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
    } else if ((status = _VemValidateImageOromSupport(device, &image, VEM_SELK_OROM_WORD, supported)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemValidateImageOromSupport error", status);
    }
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemSelkReadNParStatus(VEM_FUNCTION* function, uint32_t* npar) {
    if (function == nullptr || npar == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *npar = 0;
    if ((function->State & VEM_STATE_NOT_INITIALIZED) != 0 || function->Device == nullptr) {
        return VEM_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(function->Device);
    if (handle == nullptr) {
        if (function->UsesDevlink != 0) {
            return VEM_SUCCESS;
        }
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    if (KorGetMacType(handle) != kSelkMacType) {
        return VEM_SUCCESS;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    uint32_t version = 0;
    VEM_STATUS status = _VemGetNvmStruct(&source, &version);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmStruct error", status);
        return status;
    }
    VEM_NVM_LOCATION location = {};
    location.Type = VEM_LOCATION_POINTER;
    location.Offset1 = VEM_SELK_NPAR_POINTER;
    location.Offset2 = VEM_SELK_NPAR_OFFSET;
    VEM_NVM_OFFSET at = {};
    status = _VemGetNvmLocation(&source, &at, location);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocation error", status);
        return status;
    }
    uint16_t word = 0;
    const KOR_STATUS read = KorReadEeprom16(handle, at.Offset, &word);
    if (read != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", read);
        return VEM_DEVICE_ERROR;
    }
    if ((word & VEM_SELK_NPAR_BIT) != 0) {
        *npar = (word & VEM_SELK_NPAR_EXTENDED_BIT) != 0 ? VEM_SELK_NPAR_EXTENDED : VEM_SELK_NPAR_PLAIN;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemSelkGetNParStatus(VEM_FUNCTION* function, bool* enabled) {
    if (enabled == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t npar = 0;
    const VEM_STATUS status = _VemSelkReadNParStatus(function, &npar);
    *enabled = npar == VEM_SELK_NPAR_EXTENDED;
    return status;
}

// ---- Device list ---------------------------------------------------------------------------------

bool _VemSelkIsSupportedDeviceId(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return false;
    }
    KOR_DEVICE identity = {};
    if (KorGetDeviceInformation(node->Location, &identity) != KOR_SUCCESS) {
        return false;
    }
    return identity.DeviceId != VEM_SELK_UNSUPPORTED_DEVICE_ID;
}
