// The writes behind the ID EEPROM and RO module steps, the RO image they write, and the
// shadow-RAM question the family operations ask.
#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_ideeprom_image.h"
#include "preserve/vem_preserve.h"
#include "steps/vem_module_steps.h"
#include "steps/vem_verification.h"

namespace {

// The tool log's progress display as the access layer's transfers call it.
void _VemModuleWriteProgress(uint8_t percent) { VemShowProgress(percent); }

void _VemFinishModule(VEM_MODULE_STATE* module, VEM_STATUS status) {
    module->State = VEM_MODULE_DONE;
    module->Result = VemFilterReturnCode(status, VEM_UPDATE_ERROR);
}

}  // namespace

VEM_STATUS _VemCreateRoImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemGetDeviceAdapterHandle(device) == nullptr) {
        VEM_TRACE_FAILURE("BrunGetAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const VEM_STATUS status = _VemCreateImage(device, device->RoModule.ImagePath, VEM_IMAGE_KIND_BINARY, image);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
    }
    return status;
}

VEM_STATUS _VemUpdateRoTrailer(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_STATE* module = &device->RoModule.ModuleState;
    module->State = VEM_MODULE_IN_PROGRESS;
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreateRoImage(device, &image);
    if (status == VEM_STATUS_SUCCESS) {
        const KOR_STATUS written = KorUpdateFlashModule(_VemGetDeviceAdapterHandle(device), VEM_RO_FLASH_MODULE,
                                                        image.Payload, image.PayloadSize);
        if (written != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorUpdateFlashModule error", written);
            status = VEM_UPDATE_ERROR;
        }
    } else {
        VEM_TRACE_FAILURE("_VemCreateRoImage error", status);
    }
    _VemFinishModule(module, status);
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemUpdateIdeeprom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_STATE* module = &device->IdeepromModule.ModuleState;
    if (!_VemIsIdeepromSupported(device)) {
        module->State = VEM_MODULE_DONE;
        module->Result = VEM_SUCCESS;
        return VEM_SUCCESS;
    }
    module->State = VEM_MODULE_IN_PROGRESS;
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreateIdeepromImage(device, &image);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateIdeepromImage error", status);
    } else {
        KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
        if (adapter == nullptr) {
            status = VEM_STATUS_BAD_PARAMETER;
            VEM_TRACE_FAILURE("BrunGetAdapterHandle error", status);
        } else {
            const KOR_STATUS written =
                KorWritePhyIdNvmImage(adapter, image.Payload, image.PayloadSize, _VemModuleWriteProgress);
            VemEndProgress();
            if (written != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("KorWritePhyIdNvmImage error", written);
                status = VEM_UPDATE_ERROR;
            }
        }
    }
    if (status == VEM_STATUS_SUCCESS) {
        if (VemAreOptionFlagsSet(VEM_OPTION_SKIP_VERIFICATION)) {
            _VemLogModuleStep(VEM_LOG_INFO, "ID EEPROM", "verification", "skipped", true);
        } else {
            const VEM_STATUS verified = _VemVerifyIdeeprom(device, image);
            if (verified != VEM_STATUS_SUCCESS) {
                VEM_TRACE_FAILURE("_VemVerifyIdeeprom error", verified);
                status = VEM_UPDATE_ERROR;
            }
        }
    }
    _VemFinishModule(module, status);
    _VemReleaseImageHandle(&image);
    return status;
}

bool _VemIsShadowRamSupported(const VEM_DEVICE* device) {
    if (_VemUsesDevlinkInterface(device)) {
        return true;
    }
    KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (adapter == nullptr) {
        return false;
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(adapter);
    return info != nullptr && info->Type == VEM_EEPROM_TYPE_SHADOW_RAM;
}

void _VemLogNvmWriteFailure(KOR_ADAPTER_HANDLE handle) {
    const char* cause = KorGetNvmWriteFailure(handle);
    if (cause != nullptr && cause[0] != '\0') {
        VemLogMessage(VEM_LOG_ERROR, "The flash write failed: %s.\n", cause);
    }
}
