// The write of a dual-bank device's NVM image into its free bank: the firmware is prepared,
// the whole image goes to the adapter with flags that leave activation and reset for later
// (and leave out the modules written in steps of their own), and the preservation level the
// activation will use is settled. The activation itself is a separate step after all
// modules.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapters/vem_kfo.h"
#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "modules/vem_module_state.h"
#include "steps/vem_module_steps.h"

namespace {

// The write flags every NVM write starts from: no activation, no reset.
constexpr uint32_t kBaseUpdateFlags = VEM_UPDATE_FLAG_NO_ACTIVATION | VEM_UPDATE_FLAG_NO_RESET;
// Answers of the adapter's image write that the update tells apart.
constexpr KOR_STATUS kKorFlashImageBad = 0xC86A2010;
constexpr KOR_STATUS kKorFlashImageAuthFailed = 0xC86A2039;
// The firmware version text of the access layer ("FW:<major>.<minor> API:..."), 64 bytes.
constexpr uint32_t kFirmwareVersionTextSize = 64;
constexpr const char* kFirmwareVersionPrefix = "FW:";
// Firmware of this major version keeps only selected settings across an update.
constexpr unsigned long kSelectiveFirmwareMajor = 1;

// The caller's progress display, reached from the access layer's callback during one write
// (the library is single-threaded).
VEM_PROGRESS_CALLBACK gVemDualBankProgress = nullptr;
void _VemDualBankProgress(uint8_t percent) {
    if (gVemDualBankProgress != nullptr) {
        gVemDualBankProgress(percent);
    }
}

bool _VemDualBankRecoveryMode(const VEM_DEVICE* device) {
    return (device->State & VEM_STATE_RECOVERY_MODE) != 0 || (device->InitFlags & VEM_INIT_FLAG_RECOVERY_MODE) != 0;
}

// The firmware's major version from the access layer's version text; false when the text
// does not carry one.
bool _VemDualBankFirmwareMajor(const char* text, unsigned long* major) {
    const char* at = strstr(text, kFirmwareVersionPrefix);
    if (at == nullptr) {
        return false;
    }
    at += strlen(kFirmwareVersionPrefix);
    char* end = nullptr;
    *major = strtoul(at, &end, 10);
    return end != at;
}

}  // namespace

uint32_t _VemDoubleBankDeviceGetUpdateFlags(VEM_DEVICE* device) {
    if (device == nullptr) {
        return 0;
    }
    uint32_t flags = kBaseUpdateFlags;
    // The option ROM goes in its own step when it has an image of its own, is to be kept or
    // skipped, or cannot be updated on this device.
    if (!_VemIsModuleUpdateSupported(device, VEM_MODULE_MASK_OROM) || device->OromModule.ImagePath[0] != '\0' ||
        device->OromModule.Skip != 0 || VemAreOptionFlagsSet(VEM_OPTION_KEEP_OROM)) {
        flags |= VEM_UPDATE_FLAG_NO_OROM;
    }
    if (device->NetlistModule.ImagePath[0] != '\0' || device->NetlistModule.Skip != 0) {
        flags |= VEM_UPDATE_FLAG_NO_NETLIST;
    }
    if (_VemIsUpdatePending(device) != 0 && device->ForceUpdate != 0) {
        flags |= VEM_UPDATE_FLAG_REPLACE_PENDING;
    }
    return flags;
}

VEM_STATUS _VemDoubleBankDeviceUpdatePreservationLevel(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemDualBankRecoveryMode(device)) {
        device->Preservation = VEM_PRESERVATION_MANUFACTURING;
        return VEM_SUCCESS;
    }
    if (VemAreOptionFlagsSet(VEM_OPTION_RESET_USER_SETTINGS)) {
        device->Preservation = VEM_PRESERVATION_SELECTIVE;
        return VEM_SUCCESS;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    if (!_VemDoubleBankMacTypeTakesNvmSettings(KorGetMacType(handle))) {
        return VEM_SUCCESS;
    }
    char text[kFirmwareVersionTextSize] = {};
    const KOR_STATUS status = KorGetFirmwareVersion(handle, text);
    text[kFirmwareVersionTextSize - 1] = '\0';
    unsigned long major = 0;
    if (status != KOR_SUCCESS || !_VemDualBankFirmwareMajor(text, &major)) {
        VEM_TRACE_FAILURE("KorGetFirmwareVersion error", status);
        return VEM_DEVICE_ERROR;
    }
    if (major == kSelectiveFirmwareMajor) {
        device->Preservation = VEM_PRESERVATION_SELECTIVE;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceUpdateNvmImage(VEM_DEVICE* device, VEM_PROGRESS_CALLBACK progress,
                                              VEM_IMAGE_HANDLE image) {
    if (device == nullptr || image.Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const bool recovery = _VemDualBankRecoveryMode(device);
    VEM_STATUS status = _VemDoubleBankDevicePrepareNvmUpdate(device);
    if (status == VEM_LOWER_SECURITY_REVISION) {
        VemLogMessage(VEM_LOG_ERROR, "Update aborted due to Rollback Revision mismatch.\n");
        return status;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDevicePrepareNvmUpdate error", status);
        return recovery ? VEM_RECOVERY_ERROR : status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return recovery ? VEM_RECOVERY_ERROR : VEM_DEVICE_ERROR;
    }
    const uint32_t flags = _VemDoubleBankDeviceGetUpdateFlags(device);
    gVemDualBankProgress = progress;
    _VemDualBankProgress(0);
    const KOR_STATUS written =
        KorWriteSharedFlashImageEx(handle, image.Payload, image.PayloadSize, flags, _VemDualBankProgress);
    gVemDualBankProgress = nullptr;
    VemEndProgress();
    if (written != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorWriteSharedFlashImageEx error", written);
        // The module line only says that the update failed; the adapter's answer is the cause.
        const char* text = KorGetStatusCodeDescription(written);
        VemLogMessage(VEM_LOG_ERROR, "The adapter did not take the image: status 0x%X (%s).\n", (unsigned)written,
                      text != nullptr && text[0] != '\0' ? text : "no description");
        _VemLogNvmWriteFailure(handle);
        status = written == kKorFlashImageBad          ? VEM_FLASH_BAD_IMAGE
                 : written == kKorFlashImageAuthFailed ? VEM_DUAL_BANK_AUTH_REFUSED
                                                       : VEM_UPDATE_ERROR;
        return recovery ? VEM_RECOVERY_ERROR : status;
    }
    status = _VemDoubleBankDeviceUpdatePreservationLevel(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceUpdatePreservationLevel error", status);
        return recovery && status != VEM_LOWER_SECURITY_REVISION ? VEM_RECOVERY_ERROR : status;
    }
    if (device->Preservation != VEM_PRESERVATION_FULL) {
        return VEM_SUCCESS;
    }
    status = _VemDoubleBankDeviceUpdatePfa(device, flags, &image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceUpdatePfa error", status);
        return recovery && status != VEM_LOWER_SECURITY_REVISION ? VEM_RECOVERY_ERROR : status;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemDoubleBankDeviceUpdateFlash(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_STATE& nvm = device->NvmModule.ModuleState;
    nvm.State = VEM_MODULE_IN_PROGRESS;
    VEM_STATUS status = VEM_SUCCESS;
    const BRUN_ADAPTER_NODE* node = device->CurrentFunction != nullptr ? device->CurrentFunction->Node : nullptr;
    const uint32_t function = node != nullptr ? KorLocationFunction(node->Location) : 0;
    if (_VemDualBankRecoveryMode(device) && function != 0) {
        VemLogMessage(VEM_LOG_ERROR, "Update while in recovery mode is possible only on port 0.\n");
        VemDebugTrace("Attempted update in recovery mode on port %d.\n", function);
        status = VEM_RECOVERY_ERROR;
    } else {
        VEM_IMAGE_HANDLE image = {};
        status = _VemGetNvmImage(device, &image);
        if (status == VEM_SUCCESS) {
            status = _VemUpdateNvmImage(device, VemShowProgress, image);
            if (status != VEM_SUCCESS) {
                VEM_TRACE_FAILURE("_VemUpdateNvmImage error", status);
            }
            const VEM_STATUS driver = _VemGetBaseDriverStatus(device);
            // An adapter that no longer answers is the cause, not the driver: the update run
            // says so once.
            if (driver != VEM_SUCCESS && !_VemDeviceNoLongerAnswers(device)) {
                VemLogMessage(VEM_LOG_ERROR,
                              "Communication with base driver failed. Please verify base driver presence.\n");
                if (status == VEM_SUCCESS) {
                    status = driver;
                }
            }
        } else {
            VEM_TRACE_FAILURE("_VemGetNvmImage error", status);
        }
    }
    nvm.State = VEM_MODULE_DONE;
    nvm.Result = status < VEM_STATUS_NOT_SUPPORTED ? status : VEM_UPDATE_ERROR;
    if (nvm.Result == VEM_SUCCESS) {
        device->ActivationState.State = VEM_MODULE_UPDATE_REQUIRED;
    }
    return status;
}
