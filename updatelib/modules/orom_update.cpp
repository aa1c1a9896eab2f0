// Writing the option ROM: the image built from the FLB file, its signature check, the write of
// the generic and the dual-bank families, and the NVM words that describe it afterwards.
#include <cstring>

#include "core/vem_exit_code.h"
#include "core/vem_options.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_orom.h"
#include "modules/vem_orom_update.h"
#include "zor.h"

namespace {

constexpr VEM_STATUS kVemLowerSecurityRevision = 25;
constexpr uint32_t kVemReplacePendingUpdate = 0x40000;
constexpr uint32_t kVemActivationRequired = 2;

// The combo of the types an option ROM carries.
void _VemOromComboOf(const uint8_t* image, uint32_t size, uint32_t combo[ZOR_COMBO_LIST_SIZE]) {
    memset(combo, 0, sizeof(uint32_t) * ZOR_COMBO_LIST_SIZE);
    ZorGetImageTypeFromOprom(image, size, combo);
}

}  // namespace

VEM_STATUS _VemOromBuildFromFile(VEM_DEVICE* device, uint8_t* image, uint32_t room, uint32_t* size) {
    if (device == nullptr || image == nullptr || size == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t flbSize = 0;
    VEM_STATUS status =
        _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, nullptr, &flbSize);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint8_t* flb = (uint8_t*)KOR_ALLOCATE(flbSize == 0 ? 1 : flbSize);
    if (flb == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    status = _VemReadImageFromFile(device, device->OromModule.ImagePath, VEM_IMAGE_KIND_OROM, flb, &flbSize);
    *size = room;
    if (status == VEM_SUCCESS) {
        status = _VemCreateOromImage(device, flb, flbSize, image, size);
    }
    KOR_FREE(flb);
    return status;
}

VEM_STATUS _VemGenValidateOromSignature(VEM_DEVICE* device) {
    if (device == nullptr || device->OromModule.ImagePath[0] == '\0') {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint8_t* image = (uint8_t*)KOR_ALLOCATE(VEM_OROM_BUFFER_SIZE);
    if (image == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    uint32_t size = 0;
    VEM_STATUS status = _VemOromBuildFromFile(device, image, VEM_OROM_BUFFER_SIZE, &size);
    if (status != VEM_SUCCESS) {
        VemSetStateAndReason(&device->OromModule.ModuleState, VemOromDecision(VEM_MODULE_SKIPPED, 0));
    } else {
        const KOR_STATUS check =
            KorValidateModuleForUpdate(_VemGetDeviceAdapterHandle(device), KOR_FLASH_MODULE_OPTION_ROM, 1, image, size);
        // A module without the check has nothing to refuse.
        if (check == KOR_LOWER_SECURITY_REVISION) {
            status = kVemLowerSecurityRevision;
        } else if (check != KOR_SUCCESS && check != KOR_NOT_IMPLEMENTED) {
            status = VEM_OROM_AREA_UNREADABLE;
        }
    }
    KOR_FREE(image);
    return status;
}

VEM_STATUS _VemGenOromPostUpdateActions(VEM_DEVICE* device, void* flashVersions, const uint8_t* image,
                                        uint32_t imageSize, void* comboInformation) {
    if (device == nullptr || flashVersions == nullptr || image == nullptr || imageSize == 0 ||
        comboInformation == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    const uint32_t* combo = static_cast<const uint32_t*>(comboInformation);
    if (ZorUpdateEpromPrebootWordsFromCombi(adapter, combo) != ZOR_SUCCESS ||
        ZorUpdatePrebootVersionInNvm(adapter, static_cast<const ZOR_OROM_VERSIONS*>(flashVersions), image, imageSize,
                                     combo) != ZOR_SUCCESS) {
        return VEM_OROM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemWriteOromImage(VEM_DEVICE* device, const uint8_t* image, uint32_t size, uint32_t flags) {
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    if (device == nullptr || adapter == nullptr || image == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((VemOptionFlags & VEM_OPTION_DEBUG_SAVE_IMAGE) != 0) {
        _VemSaveImage("lumora_orom.NIC", image, size);
    }
    const ZOR_STATUS written = ZorWriteFlashImageEx(adapter, image, size, flags, VemShowProgress);
    VemEndProgress();
    if (written != ZOR_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR, "\tWriting OROM image to Flash failed.\n");
        VEM_TRACE_FAILURE("ZorWriteFlashImageEx error", written);
        return written == ZorStatusValue(ZOR_FLASH_AUTHENTICATION_FAILED) ? VEM_OROM_AUTHENTICATION_REFUSED
                                                                          : VEM_OROM_UPDATE_ERROR;
    }
    ZOR_OROM_VERSIONS versions = {};
    uint16_t capabilities = 0;
    uint32_t combo[ZOR_COMBO_LIST_SIZE];
    _VemOromComboOf(image, size, combo);
    const ZOR_STATUS read = ZorGetAdapterFlashFirmwareVersions(adapter, &versions, &capabilities);
    if (read != ZOR_SUCCESS) {
        VEM_TRACE_FAILURE("ZorGetAdapterFlashFirmwareVersions error", read);
        return VEM_OROM_UPDATE_ERROR;
    }
    return _VemOromPostUpdateActions(device, &versions, image, size, combo);
}

VEM_STATUS _VemDoubleBankDeviceUpdateOrom(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_MODULE_STATE& state = device->OromModule.ModuleState;
    state.State = VEM_MODULE_IN_PROGRESS;
    VEM_STATUS status = VEM_SUCCESS;
    const KOR_ADAPTER_HANDLE adapter = _VemGetDeviceAdapterHandle(device);
    uint8_t* image = nullptr;
    uint32_t size = 0;
    uint32_t moduleSize = 0;
    if ((VemOptionFlags & VEM_OPTION_KEEP_OROM) != 0 || device->OromModule.Skip != 0) {
        VemLogMessage(VEM_LOG_INFO, "\tSkip OROM update.\n");
    } else if (adapter == nullptr) {
        status = VEM_OROM_DEVICE_ERROR;
    } else if (KorGetFlashModuleSize(adapter, KOR_FLASH_MODULE_OPTION_ROM, &moduleSize) != KOR_SUCCESS) {
        status = VEM_OROM_UPDATE_ERROR;
    } else if ((image = (uint8_t*)KOR_ALLOCATE(VEM_OROM_BUFFER_SIZE)) == nullptr) {
        status = VEM_STATUS_NO_MEMORY;
    } else if ((status = _VemOromBuildFromFile(device, image, VEM_OROM_BUFFER_SIZE, &size)) == VEM_SUCCESS) {
        if (size > moduleSize) {
            VemLogMessage(VEM_LOG_ERROR, "\tOROM image size exceeds Flash size.\n");
            status = VEM_OROM_IMAGE_TOO_LARGE;
        } else {
            const uint32_t flags =
                _VemIsUpdatePending(device) != 0 && device->ForceUpdate != 0 ? kVemReplacePendingUpdate : 0;
            status = _VemWriteOromImage(device, image, size, flags);
            // A family without post-update actions (an empty slot, 100) has nothing to record.
            if (status == VEM_STATUS_NOT_SUPPORTED) {
                status = VEM_SUCCESS;
            } else if (status != VEM_SUCCESS && status != VEM_OROM_AUTHENTICATION_REFUSED) {
                status = VEM_OROM_UPDATE_ERROR;
            }
        }
    }
    KOR_FREE(image);
    state.State = VEM_MODULE_DONE;
    state.Result = status < VEM_STATUS_NOT_SUPPORTED ? status : VEM_OROM_UPDATE_ERROR;
    if (state.Result == VEM_SUCCESS) {
        device->ActivationState.State = kVemActivationRequired;
    }
    return status;
}
