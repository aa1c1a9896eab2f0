// The activation of a dual-bank device after its modules were written into the free banks:
// the activation command with the modules to switch to and the settings to carry over, the
// EMP reset that may start the new firmware at once, the pending updates the firmware reports
// afterwards, and the reset the user still has to perform (with the clock unit's firmware
// upgrade that an image carrying a DPLL configuration starts).
#include "adapters/vem_kfo.h"
#include "devices/vem_device_init.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"

namespace {

// Activation flags (KOR_UPDATE_FLAGS of the activation command).
constexpr uint32_t kActivateKeepAll = 0x80;
constexpr uint32_t kActivateKeepSelected = 0x100;
constexpr uint32_t kActivateNoPreservation = 0x200;
constexpr uint32_t kActivateFactoryDefaults = 0x400;
constexpr uint32_t kActivateNvm = 0x1000;
constexpr uint32_t kActivateOrom = 0x2000;
constexpr uint32_t kActivateNetlist = 0x4000;

// The adapter's word for an EMP reset the firmware will not perform now.
constexpr KOR_STATUS kKorEmprNotAllowed = 0x886A205E;

// Reset levels the adapter asks for (KOR_RESET_LEVEL).
constexpr uint32_t kResetLevelNone = 0;
constexpr uint32_t kResetLevelPor = 1;
constexpr uint32_t kResetLevelPerst = 2;
constexpr uint32_t kResetLevelEmpr = 4;

// The required-action bits the reset decision rewrites.
constexpr uint32_t kResetDecisionBits = 0x7F;

// The image's external topology device image pointer: the DPLL firmware, whose word 6 tells
// what the image carries (high byte 0x24 and bit 1: a DPLL configuration).
constexpr uint32_t kDpllImagePointerWord = 0x69;
constexpr uint32_t kDpllImageDescriptorWord = 6;
constexpr uint16_t kDpllImageKind = 0x24;
constexpr uint16_t kDpllConfigurationBit = 0x2;

// Rewrites the reset decision's bits of the required-action word with one value.
void _VemActivationSetRequiredAction(VEM_DEVICE* device, uint32_t value) {
    VemUnsetResetFlag(&device->RequiredActions, kResetDecisionBits);
    VemSetResetFlag(&device->RequiredActions, value);
}

uint32_t _VemActivationPreservationFlags(uint32_t level) {
    switch (level) {
    case VEM_PRESERVATION_SELECTIVE: return kActivateKeepSelected;
    case VEM_PRESERVATION_MANUFACTURING: return kActivateFactoryDefaults;
    case VEM_PRESERVATION_NONE: return kActivateNoPreservation;
    default: return kActivateKeepAll;
    }
}

}  // namespace

bool _VemDoubleBankDeviceActivationUnsettled(const VEM_DEVICE* device) {
    if (device == nullptr) {
        return false;
    }
    const VEM_MODULE_STATE& activation = device->ActivationState;
    return activation.State == VEM_MODULE_IN_PROGRESS ||
           (activation.State == VEM_MODULE_DONE && activation.Result != VEM_SUCCESS &&
            activation.Result != VEM_DOUBLE_BANK_NO_EMPR);
}

bool _VemDoubleBankDeviceInRecoveryMode(const VEM_DEVICE* device) {
    return device != nullptr &&
           ((device->State & VEM_STATE_RECOVERY_MODE) != 0 || (device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0);
}

uint32_t _VemDoubleBankDeviceGetActivationFlags(VEM_DEVICE* device) {
    if (device == nullptr) {
        return 0;
    }
    uint32_t flags = _VemActivationPreservationFlags(device->Preservation);
    if (device->NvmModule.ModuleState.State == VEM_MODULE_DONE) {
        // The NVM write carried the option ROM and the netlist unless its flags left them out.
        const uint32_t written = _VemDoubleBankDeviceGetUpdateFlags(device);
        flags |= (written & VEM_UPDATE_FLAG_NO_OROM) != 0 ? kActivateNvm : (kActivateNvm | kActivateOrom);
        if ((written & VEM_UPDATE_FLAG_NO_NETLIST) == 0) {
            flags |= kActivateNetlist;
        }
    }
    if (device->OromModule.ModuleState.State == VEM_MODULE_DONE) {
        flags |= kActivateOrom;
    }
    if (device->NetlistModule.ModuleState.State == VEM_MODULE_DONE) {
        flags |= kActivateNetlist;
    }
    return flags;
}

VEM_STATUS _VemDoubleBankDeviceActivateNvmModules(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    // With no module done the command still goes out, with the preservation bits alone.
    const uint32_t flags = _VemDoubleBankDeviceGetActivationFlags(device);
    VemDebugTrace("Activating NVM modules with flags 0x%X\n", flags);
    const KOR_STATUS status = KorWriteActivate(handle, flags);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorWriteActivate error", status);
        return VEM_UPDATE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceRequestEmpr(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    bool restriction = false;
    KOR_STATUS status = KorIsResetRestrictionSupported(handle, &restriction);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorIsResetRestrictionSupported error", status);
        return VEM_DEVICE_ERROR;
    }
    // The new firmware is started only for an NVM that was written, never against a
    // configured delayed reboot or in recovery mode, and selective preservation needs a
    // firmware that restricts the reset itself.
    if (device->NvmModule.ModuleState.State != VEM_MODULE_DONE ||
        (device->RequiredActions & VEM_ACTION_DELAYED_REBOOT) != 0 || _VemDoubleBankDeviceInRecoveryMode(device) ||
        (!restriction && device->Preservation == VEM_PRESERVATION_SELECTIVE)) {
        return VEM_DOUBLE_BANK_NO_EMPR;
    }
    status = KorActivateNewFirmware(handle);
    if (status == KOR_SUCCESS) {
        return VEM_SUCCESS;
    }
    if (status == kKorEmprNotAllowed) {
        VemDebugTrace("EMPR is not allowed and wasn't performed.\n");
        return VEM_DOUBLE_BANK_NO_EMPR;
    }
    VEM_TRACE_FAILURE("KorActivateNewFirmware error", status);
    return VEM_UPDATE_ERROR;
}

VEM_STATUS _VemDoubleBankDeviceSetResetLevel(VEM_DEVICE* device, bool emprDone, bool dpllUpgrade, bool dpllPowerCycle) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (dpllUpgrade) {
        VemDebugTrace("DPLL FW upgrade complete.\n");
        if (dpllPowerCycle) {
            _VemActivationSetRequiredAction(device, VEM_ACTION_POWER_CYCLE);
            return VEM_SUCCESS;
        }
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint32_t level = kResetLevelPor;
    const KOR_STATUS status = KorGetRequiredResetLevel(handle, &level);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetRequiredResetLevel error", status);
        return VEM_UPDATE_ERROR;
    }
    switch (level) {
    case kResetLevelPor: _VemActivationSetRequiredAction(device, VEM_ACTION_POWER_CYCLE); break;
    case kResetLevelPerst: _VemActivationSetRequiredAction(device, VEM_ACTION_REBOOT); break;
    case kResetLevelEmpr: _VemActivationSetRequiredAction(device, emprDone ? 0 : VEM_ACTION_REBOOT); break;
    case kResetLevelNone: _VemActivationSetRequiredAction(device, 0); break;
    default:
        VemDebugTrace("Unexpected reset type - %X.\n", level);
        VemLogMessage(VEM_LOG_ERROR, "The adapter asked for a reset of an unknown type (%X) after the activation.\n",
                      level);
        return VEM_UPDATE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceHasDpllConfiguration(VEM_DEVICE* device, bool* supported) {
    if (device == nullptr || supported == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *supported = false;
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemGetNvmImage(device, &image);
    if (status == VEM_NO_NVM_IMAGE_CONFIGURED) {
        return VEM_SUCCESS;  // nothing of the NVM is written: no DPLL configuration either
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmImage error", status);
        return status;
    }
    const VEM_NVM_SOURCE source = VemMakeAdapterNvmSource(handle);
    VEM_NVM_LOCATION location = {};
    location.Type = VEM_NVM_LOCATION_POINTER;
    location.Offset1 = kDpllImagePointerWord;
    location.Offset2 = 0;
    VEM_NVM_OFFSET offset = {};
    status = _VemGetNvmLocationFromBuffer(&source, &image, &offset, location);
    if (status == VEM_PRESERVE_NOT_USED) {
        VemDebugTrace("External Topology Device Image Pointer for DPLL FW is not set.\n");
        return VEM_SUCCESS;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmLocationFromBuffer error", status);
        return status;
    }
    uint16_t word = 0;
    status = _VemGetImageValue16(&image, offset.Offset + kDpllImageDescriptorWord, &word);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    *supported = (word >> 8) == kDpllImageKind && (word & kDpllConfigurationBit) != 0;
    return VEM_SUCCESS;
}

namespace {

// Steps 2 to 6 of the activation; a failure is the activation's result.
VEM_STATUS _VemDoubleBankDeviceActivate(VEM_DEVICE* device) {
    VEM_STATUS status = _VemDoubleBankDeviceActivateNvmModules(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceActivateNvmModules error", status);
        return status;
    }
    bool dpllConfiguration = false;
    status = _VemDoubleBankDeviceHasDpllConfiguration(device, &dpllConfiguration);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceHasDpllConfiguration error", status);
        return status;
    }
    const VEM_STATUS empr = _VemDoubleBankDeviceRequestEmpr(device);
    device->ActivationState.State = VEM_MODULE_DONE;
    device->ActivationState.Result = empr;
    if (empr == VEM_DOUBLE_BANK_NO_EMPR) {
        // The new modules wait for a reset: the firmware says which are pending.
        status = _VemGetPendingUpdateCapabilities(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetPendingUpdateCapabilities error", status);
            return status;
        }
    } else if (empr != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceRequestEmpr error", empr);
        return empr;
    }
    uint32_t dpllUpgrade = 0;
    uint32_t dpllPowerCycle = 0;
    if (dpllConfiguration) {
        VemDebugTrace("Checking if DPLL FW upgrade is available.\n");
        const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
        if (handle == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
            return VEM_DEVICE_ERROR;
        }
        const KOR_STATUS kor = KorCheckDpllFwUpgrade(handle, &dpllUpgrade, &dpllPowerCycle);
        if (kor != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorCheckDpllFwUpgrade error", kor);
            return VEM_UPDATE_ERROR;
        }
    }
    status = _VemDoubleBankDeviceSetResetLevel(device, empr == VEM_SUCCESS, dpllUpgrade != 0, dpllPowerCycle != 0);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceSetResetLevel error", status);
    }
    return status;
}

}  // namespace

VEM_STATUS _VemDoubleBankDeviceActivateDevice(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    device->ActivationState.State = VEM_MODULE_IN_PROGRESS;
    const VEM_STATUS status = _VemDoubleBankDeviceActivate(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("Device activation error", status);
        if (device->ActivationState.State == VEM_MODULE_DONE) {
            // The switch was asked for, but what followed it failed: the result says so.
            device->ActivationState.Result = status;
        }
        if (_VemDoubleBankDeviceInRecoveryMode(device) && status != VEM_LOWER_SECURITY_REVISION) {
            return VEM_RECOVERY_ERROR;
        }
        return status;
    }
    // What waits for a reset is recorded with the versions the image brings.
    if (device->EepromModule.PendingUpdate != 0) {
        device->EepromModule.PendingETrackId = device->EepromModule.ImageETrackId;
    }
    if (device->NetlistModule.PendingUpdate != 0) {
        device->NetlistModule.PendingNetlistId = device->NetlistModule.ImageNetlistId;
    }
    return VEM_SUCCESS;
}
