// The 10-gigabit family's operations around an update: the module order of a Tqk/Vqh update,
// and the small answers of the family's other generations (NVM version from the device or the
// image, part number, minimum security revisions, reset support, the reset a rollback needs,
// debug and secure mode, option-ROM support and whether a function needs a PHY record of its
// own).
#include <cctype>
#include <cstdlib>

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_gen_update.h"
#include "adapters/vem_kfo.h"
#include "adapters/vem_nvm_operations.h"
#include "families/parvox/vem_parvox_operations.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "core/vem_options.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "readers/vem_readers.h"
#include "steps/vem_module_steps.h"
#include "zor.h"

namespace {

constexpr KOR_MAC_TYPE kMacTypeTqe = 0x30004;
constexpr KOR_MAC_TYPE kMacTypeTqk = 0x30007;
constexpr uint32_t kImageNvmVersionWord = 0x18;
constexpr uint32_t kPbaFlagWord = 0x15;
constexpr uint32_t kDebugModeRegister = 0x1001C;
constexpr uint32_t kDebugModeOffBit = 0x40;
constexpr uint32_t kImageOromSupportWord = 16;
constexpr uint32_t kPhyFirmwareModule = 9;
// Room for the adapter's NVM version text.
constexpr uint32_t kNvmVersionTextSize = 64;

// Where the Tqe keeps the minimum security revision of a module (low and high word).
struct MIN_SREV_WORDS {
    uint32_t ModuleId;
    uint16_t Low;
    uint16_t High;
};
constexpr MIN_SREV_WORDS kMinSrevWords[] = {
    {7, 0x48, 0x49},   // option ROM
    {9, 0x46, 0x47},   // PHY firmware
    {21, 0x4A, 0x4B},  // EMP image
};

// Reports a module that is not written because it was skipped, once: its skip line, then
// state 8. True when it was reported.
bool _VemParvoxReportSkipped(VEM_MODULE_STATE* module, const char* name) {
    if (module->State != VEM_MODULE_SKIPPED) {
        return false;
    }
    VemLogMessage(VEM_LOG_INFO, "\t%s: %s.\n", name, _VemGetSkipReasonText(module->Reason));
    module->State = VEM_MODULE_SKIP_LOGGED;
    return true;
}

}  // namespace

VEM_STATUS _VemTqkUpdateSequence(VEM_DEVICE* device, VEM_FUNCTION* /*function*/, uint32_t* moduleMask,
                                 uint8_t* failed) {
    if (device == nullptr || moduleMask == nullptr || failed == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS result = VEM_SUCCESS;

    // NVM (flash): a refused image, a lower security revision or a refused authentication
    // leave the device as it was.
    if ((*moduleMask & VEM_MODULE_MASK_NVM) != 0) {
        const VEM_STATUS status = _VemUpdateFlashModule(device, moduleMask);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemUpdateFlashModule error", status);
            if (status != VEM_FLASH_BAD_IMAGE && status != VEM_LOWER_SECURITY_REVISION &&
                status != VEM_DUAL_BANK_AUTH_REFUSED) {
                *failed = 1;
            }
            result = status;
        }
    } else if (_VemParvoxReportSkipped(&device->NvmModule.ModuleState, "Flash") &&
               device->NvmModule.ModuleState.Reason == VEM_SKIP_ROLLBACK_BLOCKED) {
        result = VEM_LOWER_SECURITY_REVISION;
    }

    // Option ROM (the mask read again: the NVM step may have changed it).
    if ((*moduleMask & VEM_MODULE_MASK_OROM) != 0) {
        const VEM_STATUS status = _VemUpdateOromModule(device, moduleMask);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemUpdateOromModule error", status);
            result = status;
        }
    } else {
        _VemParvoxReportSkipped(&device->OromModule.ModuleState, "OROM");
    }

    // Netlist.
    if ((*moduleMask & VEM_MODULE_MASK_NETLIST) != 0) {
        const VEM_STATUS status = _VemUpdateNetlistModule(device, moduleMask);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemUpdateNetlistModule error", status);
            if (status == VEM_FLASH_BAD_IMAGE) {
                *failed = 1;
            }
            result = status;
        }
    } else {
        _VemParvoxReportSkipped(&device->NetlistModule.ModuleState, "Netlist");
    }

    // Activation of what was written.
    if (device->ActivationState.State == VEM_MODULE_UPDATE_REQUIRED) {
        const VEM_STATUS status = _VemActivateDevice(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemActivateDevice error", status);
            result = status;
        }
    }
    return result;
}

namespace {

// The hexadecimal digits of `text` from `at`: their count, and their value in `value`.
uint32_t _VemParvoxHexRun(const char* text, uint32_t at, uint32_t* value) {
    uint32_t count = 0;
    *value = 0;
    for (; isxdigit((unsigned char)text[at + count]) != 0 && count < 8; count++) {
        const char c = text[at + count];
        const uint32_t digit = c <= '9' ? (uint32_t)(c - '0') : (uint32_t)((c | 0x20) - 'a' + 10);
        *value = *value << 4 | digit;
    }
    return count;
}

}  // namespace

// ---- Driver interface -----------------------------------------------------------------------

bool _VemTqkIsZtsdkNvmUpdateSupported(VEM_DEVICE* device) {
    if (device == nullptr || device->CurrentFunction == nullptr) {
        VemDebugTrace("Device is NULL.\n");
        return false;
    }
    KOR_DEVICE pci = {};
    if (KorGetDeviceInformation(_VemGetFunctionLocation(device->CurrentFunction), &pci) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetDeviceInformation error", 0);
        return false;
    }
    bool exclusive = false;
    const KOR_STATUS status = _KorIsMemoryBarExclusive(&pci, &exclusive);
    if (status == KOR_FEATURE_NOT_SUPPORTED_IN_MODE) {
        return true;  // nothing to tell in this mode: the tool's own path is taken
    }
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("_KorIsMemoryBarExclusive error", status);
        return false;
    }
    VemDebugTrace(exclusive ? "Access to memory BAR is not supported.\n" : "Access to memory BAR is supported.\n");
    return !exclusive;
}

VEM_STATUS _VemTqkDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface) {
    if (device == nullptr || deviceInterface == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *deviceInterface = VEM_DEVICE_INTERFACE_NONE;
    if (VemAreOptionFlagsSet(VEM_OPTION_INTERFACE_VENDOR)) {
        VemDebugTrace("Ioctl not supported.\n");
        return VEM_BASE_DRIVER_FEATURE_UNSUPPORTED;
    }
    const VEM_STATUS devlink = _VemSysCheckNvmUpdateSupport(device);
    if (devlink == VEM_SUCCESS) {
        *deviceInterface = VEM_DEVICE_INTERFACE_DEVLINK;
        return VEM_SUCCESS;
    }
    if (devlink == VEM_BASE_DRIVER_FEATURE_UNSUPPORTED) {
        VemDebugTrace("Devlink not supported.\n");
    } else {
        VEM_TRACE_FAILURE("_VemSysCheckNvmUpdateSupport error", devlink);
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_INTERFACE_DEVLINK)) {
        return devlink;
    }
    if (_VemTqkIsZtsdkNvmUpdateSupported(device)) {
        *deviceInterface = VEM_DEVICE_INTERFACE_IOCTL;
        return VEM_SUCCESS;
    }
    VemDebugTrace("No base driver interface is supported.\n");
    return devlink;
}

VEM_STATUS _VemParvoxDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface) {
    if (device == nullptr || deviceInterface == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (device->CurrentFunction != nullptr &&
        KorGetMacTypeFromLocation(_VemGetFunctionLocation(device->CurrentFunction)) == kMacTypeTqk) {
        return _VemTqkDetermineDeviceInterface(device, deviceInterface);
    }
    // The other generations are reached through the tool driver or the vendor interface only.
    return _VemDriverOnlyDetermineDeviceInterface(device, deviceInterface);
}

bool _VemParvoxParseNvmVersionText(const char* text, uint32_t* major, uint32_t* minor) {
    if (text == nullptr || major == nullptr || minor == nullptr) {
        return false;
    }
    // The major version is the hexadecimal number the first two characters begin with; the
    // minor version the one the text begins with from its third character.
    const char head[3] = {text[0], text[0] != '\0' ? text[1] : '\0', '\0'};
    uint32_t high = 0;
    if (_VemParvoxHexRun(head, 0, &high) == 0 || head[1] == '\0') {
        return false;
    }
    uint32_t low = 0;
    if (_VemParvoxHexRun(text, 2, &low) == 0) {
        return false;
    }
    *major = high;
    *minor = low;
    return true;
}

VEM_STATUS _VemParvoxGetNvmVersion(VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = device != nullptr ? _VemGetDeviceAdapterHandle(device) : nullptr;
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    VEM_PHY_VERSION& version = device->EepromModule.NvmVersion;
    // One more than the adapter may fill, so the text always ends.
    char text[kNvmVersionTextSize + 1] = {};
    if (KorGetNvmVersion(handle, text) != KOR_SUCCESS) {
        version.Parts[0] = 0;
        version.Parts[1] = 0;
        return VEM_DEVICE_ERROR;
    }
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!_VemParvoxParseNvmVersionText(text, &major, &minor)) {
        VEM_TRACE_FAILURE("_VemParvoxParseNvmVersionText error", 0);
        return VEM_DEVICE_ERROR;
    }
    version.Parts[0] = major;
    version.Parts[1] = minor;
    return VEM_SUCCESS;
}

VEM_STATUS _VemParvoxGetNvmVersionFromImage(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t major = 0;
    uint32_t minor = 0;
    const VEM_STATUS status = _VemGenGetNvmVersionFromImage(device, kImageNvmVersionWord, &major, &minor);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetNvmVersionFromImage error", status);
        return status;
    }
    device->EepromModule.ImageNvmVersion.Parts[0] = major;
    device->EepromModule.ImageNvmVersion.Parts[1] = minor;
    return VEM_SUCCESS;
}

VEM_STATUS _VemParvoxReadPbaFromDevice(VEM_DEVICE* device) {
    const VEM_STATUS status = _VemGenReadPbaFromDevice(device, kPbaFlagWord);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenReadPbaFromDevice error", status);
    }
    return status;
}

VEM_STATUS _VemParvoxReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* present, uint32_t* revision) {
    const MIN_SREV_WORDS* row = nullptr;
    for (const MIN_SREV_WORDS& r : kMinSrevWords) {
        if (r.ModuleId == moduleId) {
            row = &r;
        }
    }
    if (row == nullptr) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    const KOR_ADAPTER_HANDLE handle = device != nullptr ? _VemGetDeviceAdapterHandle(device) : nullptr;
    if (handle == nullptr || present == nullptr || revision == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    if (KorReadEeprom16(handle, row->Low, &low) != KOR_SUCCESS ||
        KorReadEeprom16(handle, row->High, &high) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", 0);
        return VEM_DEVICE_ERROR;
    }
    *revision = (uint32_t)high << 16 | low;
    *present = 1;
    return VEM_SUCCESS;
}

bool _VemParvoxIsDebugModeEnabled(VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return false;
    }
    uint32_t value = 0;
    if (KorReadMacRegister32(handle, kDebugModeRegister, &value) != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadMacRegister32 error", 0);
        return false;
    }
    return (value & kDebugModeOffBit) == 0;
}

bool _VemParvoxIsSecureModeRequired(VEM_DEVICE* /*device*/) { return true; }

bool _VemParvoxIsResetSupported(VEM_FUNCTION* function, uint32_t kinds) {
    VEM_DEVICE* device = function != nullptr ? function->Device : nullptr;
    const KOR_ADAPTER_HANDLE handle = device != nullptr ? _VemGetDeviceAdapterHandle(device) : nullptr;
    bool result = false;
    if ((kinds & VEM_ACTION_PHY_RESET) != 0) {
        if (handle == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
            return false;
        }
        result = KorIsFlashModuleSupported(handle, kPhyFirmwareModule) || _VemIsPhyNvmSupported(function);
    }
    if ((kinds & VEM_ACTION_HICR_RESET) != 0) {
        if (handle == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
            return result;
        }
        if (KorGetMacType(handle) != kMacTypeTqe || _VemIsDebugModeEnabled(device)) {
            result = true;
        } else {
            VemDebugTrace("This device works in secure mode therefore HICR reset is not allowed.\n");
        }
    }
    if ((kinds & (VEM_ACTION_BMC_RESET | VEM_ACTION_REBOOT | VEM_ACTION_POWER_CYCLE)) != 0) {
        result = true;
    }
    return result;
}

VEM_STATUS _VemParvoxGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* kinds) {
    if (device == nullptr || kinds == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *kinds = 0;
    const VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    if (nvm.State == VEM_MODULE_DONE && nvm.Result == 0) {
        *kinds = VEM_ACTION_POWER_CYCLE | VEM_ACTION_PHY_RESET;
    }
    const VEM_MODULE_STATE& eeprom = device->EepromModule.ModuleState;
    if (eeprom.State == VEM_MODULE_DONE && eeprom.Result == 0) {
        *kinds |= VEM_ACTION_REBOOT;
    }
    if (device->CurrentFunction != nullptr && _VemIsResetSupported(device->CurrentFunction, VEM_ACTION_PHY_RESET)) {
        *kinds |= VEM_ACTION_PHY_RESET;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemParvoxIsOromSupported(VEM_DEVICE* device, bool* supported) {
    if (device == nullptr || supported == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) == 0) {
        uint8_t answer = 0;
        const ZOR_STATUS status = ZorGetFlashSupportInformation(_VemGetDeviceAdapterHandle(device), &answer);
        *supported = status == ZOR_SUCCESS && answer != 0;
        // A device without an option-ROM area is an answer, not a failure.
        if (status == ZOR_SUCCESS || status == ZorStatusValue(ZOR_OROM_AREA_UNSUPPORTED) ||
            status == ZorStatusValue(ZOR_FLASH_UNSUPPORTED)) {
            return VEM_SUCCESS;
        }
        return VEM_OROM_DEVICE_ERROR;
    }
    // In recovery mode the device cannot tell: the NVM image given says it.
    *supported = false;
    if (device->NvmModule.ImagePath[0] == 0) {
        return VEM_SUCCESS;
    }
    return _VemValidateImageOromSupport(device, &device->NvmModule.Image, kImageOromSupportWord, supported);
}

VEM_STATUS _VemParvoxIsSamePhy(VEM_FUNCTION* function, VEM_FUNCTION* previous, bool* needsNewPhy) {
    if (function == nullptr || function->Node == nullptr || previous == nullptr || needsNewPhy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *needsNewPhy = false;
    const KOR_DEVICE_LOCATION location = _VemGetFunctionLocation(function);
    const uint32_t functionNumber = (location.DeviceFunction >> 5) & 0x7;
    if (_VemCheckNumberOfPhys(function) != 1 && functionNumber % 2 == 0) {
        *needsNewPhy = true;
    }
    return VEM_SUCCESS;
}
