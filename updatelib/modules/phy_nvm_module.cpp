// The PHY NVM module: PHY kind and identity, PHY images from files, comparison and write of
// the PHY NVM, the version text and the device's PHY NVM summary.
#include <cstdio>
#include <cstring>

#include "core/vem_options.h"
#include "families/vem_family_update_facts.h"
#include "images/vem_images.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "kor_phy_nvm_type.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_phy_nvm.h"
#include "steps/vem_module_action.h"

namespace {

// External PHY kinds the access layer reports.
constexpr uint32_t kExternalPhyRask = 1;
constexpr uint32_t kExternalPhyRegisters = 2;
constexpr uint32_t kExternalPhyChain = 3;
// The PHY register that holds the identifier on the devices whose family lists them.
constexpr uint16_t kPhyIdRegister = 0x19F;

// The access layer's progress form of the update library's progress display.
VEM_PROGRESS_CALLBACK gPhyProgress = nullptr;
void _VemPhyKorProgress(uint8_t percent) {
    if (gPhyProgress != nullptr) {
        gPhyProgress(percent);
    }
}
KOR_PROGRESS_CALLBACK _VemPhyKorCallback(VEM_PROGRESS_CALLBACK progress) {
    gPhyProgress = progress;
    return progress != nullptr ? _VemPhyKorProgress : nullptr;
}

}  // namespace

KOR_ADAPTER_HANDLE _VemGetPhyAdapterHandle(const VEM_FUNCTION* function) {
    return function != nullptr && function->Node != nullptr ? function->Node->AdapterHandle : nullptr;
}

uint32_t _VemGetPhyType(VEM_FUNCTION* function) {
    if (function == nullptr || function->Node == nullptr) {
        return VEM_PHY_TYPE_UNKNOWN;
    }
    KOR_DEVICE device = {};
    const KOR_STATUS status = KorGetDeviceInformation(function->Node->Location, &device);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetDeviceInformation error", status);
        return VEM_PHY_TYPE_UNKNOWN;
    }
    // The family of the module that claims the function lists the devices whose PHY kind is
    // known by their id.
    KOR_MODULE_ID module = 0;
    const VEM_FAMILY_UPDATE_FACTS* family =
        _KorFindModuleForLocation(function->Node->Location, &module) ? VemGetFamilyUpdateFacts(module) : nullptr;
    if (family != nullptr &&
        VemIsDeviceIdListed(family->RegisterPhyDeviceIds, family->RegisterPhyDeviceIdCount, device.DeviceId)) {
        return VEM_PHY_TYPE_REGISTERS;
    }
    if (family != nullptr &&
        VemIsDeviceIdListed(family->AdapterPhyDeviceIds, family->AdapterPhyDeviceIdCount, device.DeviceId)) {
        return VEM_PHY_TYPE_ADAPTER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    switch (handle != nullptr ? KorGetPhyType(handle) : 0) {
    case kExternalPhyRegisters: return VEM_PHY_TYPE_REGISTERS;
    case kExternalPhyRask: return VEM_PHY_TYPE_RASK;
    case kExternalPhyChain: return VEM_PHY_TYPE_CHAIN;
    default: return VEM_PHY_TYPE_UNKNOWN;
    }
}

char* _VemGetPhyNvmVersionString(VEM_FUNCTION* function, const VEM_PHY_VERSION* version, char* text, uint32_t size) {
    if (function == nullptr || version == nullptr || text == nullptr || size == 0) {
        return text;
    }
    if (!_VemIsPhyVersionKnown(version)) {
        snprintf(text, size, "N/A");
        return text;
    }
    const uint32_t* p = version->Parts;
    switch (_VemGetPhyType(function)) {
    case VEM_PHY_TYPE_REGISTERS: _VemFormatPhyNvmVersion(function, version, text, size); break;
    case VEM_PHY_TYPE_ADAPTER: snprintf(text, size, "%u.%u.%u", p[0], p[1], p[2]); break;
    case VEM_PHY_TYPE_RASK: snprintf(text, size, "%04X.%04X.%04X.%04X", p[0], p[1], p[2], p[3]); break;
    case VEM_PHY_TYPE_CHAIN: snprintf(text, size, "%d.%d.%d.%d", (int)p[0], (int)p[1], (int)p[2], (int)p[3]); break;
    default: snprintf(text, size, "N/A"); break;
    }
    return text;
}

VEM_STATUS _VemGetPhyIdentifier(VEM_FUNCTION* function, uint32_t* identifier) {
    if (function == nullptr || identifier == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (function->Phy != nullptr && (function->Phy->ModuleState.State == VEM_MODULE_PHY_LIMITED ||
                                     function->Phy->ModuleState.State == VEM_MODULE_PHY_LIMITED_CHECKED)) {
        return VEM_PHY_IDENTIFIER_UNAVAILABLE;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const uint16_t deviceId = function->Node->Device.DeviceId;
    const VEM_FAMILY_UPDATE_FACTS* family = VemGetMacTypeFamilyUpdateFacts(KorGetMacType(handle));
    const bool fromFirmware =
        family != nullptr && family->PhyIdFirmwareDeviceId != 0 && deviceId == family->PhyIdFirmwareDeviceId;
    if (family != nullptr && (fromFirmware || VemIsDeviceIdListed(family->PhyIdRegisterDeviceIds,
                                                                  family->PhyIdRegisterDeviceIdCount, deviceId))) {
        if (fromFirmware) {
            uint8_t version[16] = {};
            if (KorGetPhyFirmwareVersion(handle, version) == KOR_HARDWARE_FAILURE) {
                const KOR_DEVICE_LOCATION l = function->Node->Location;
                VemLogMessage(VEM_LOG_WARNING, "PHY is not available for device %02d:%03d:%02d:%02d.\n", l.Segment,
                              l.Bus, l.DeviceFunction >> 3, l.DeviceFunction & 7);
                return VEM_PHY_NOT_PRESENT;
            }
        }
        uint16_t value = 0;
        const KOR_STATUS status = fromFirmware ? KorReadPhyRegister16(handle, kPhyIdRegister, &value)
                                               : KorReadPhyRegister16Ex(handle, 0, kPhyIdRegister, &value);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorReadPhyRegister16 error", status);
            return VEM_DEVICE_ERROR;
        }
        *identifier = value;
        return VEM_SUCCESS;
    }
    const KOR_STATUS status = KorGetPhyId(handle, identifier);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorGetPhyId error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemCreatePhyImage(VEM_FUNCTION* function, VEM_IMAGE_HANDLE* image, bool utility) {
    if (function == nullptr || function->Phy == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const char* path = utility ? function->Phy->UtilityImagePath : function->Phy->ImagePath;
    const uint32_t kind = utility ? VEM_IMAGE_KIND_PHY_SECOND : VEM_IMAGE_KIND_PHY_NVM;
    uint32_t size = 0;
    if (_VemReadImageFromFile(function->Device, path, kind, nullptr, &size) != VEM_SUCCESS ||
        size <= VEM_PHY_IMAGE_MIN_SIZE) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", size);
        return VEM_FLASH_BAD_IMAGE;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (buffer == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    VEM_STATUS status = _VemReadImageFromFile(function->Device, path, kind, buffer, &size);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadImageFromFile error", status);
        KOR_FREE(buffer);
        return status;
    }
    const uint32_t medium = KorGetPhyNvmType(handle);
    const uint32_t type = medium == KOR_PHY_NVM_EEPROM
                              ? VEM_IMAGE_EEPROM
                              : (medium == KOR_PHY_NVM_FLASH ? VEM_IMAGE_FLASH : VEM_IMAGE_NONE);
    status = _VemInitializeImageHandle(function->Device, type, buffer, size, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemInitializeImageHandle error", status);
        _VemReleaseImageHandle(image);
    }
    return status;
}

VEM_STATUS _VemVerifyPhyNvm(VEM_FUNCTION* function, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    const bool shown = _VemIsPhyNvmSupported(function);
    _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "verification", "started", shown);
    VEM_STATUS status = VEM_SUCCESS;
    uint8_t* device = nullptr;
    do {
        if (_VemIsUtilityImageRequired(function)) {
            VemLogMessage(VEM_LOG_INFO, "PHY that requires Utility FW for update cannot be verified due to PHY image "
                                        "read constraints - skipping verification\n");
            break;
        }
        const KOR_ADAPTER_HANDLE handle = _VemGetPhyAdapterHandle(function);
        if (handle == nullptr) {
            VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
            status = VEM_DEVICE_ERROR;
            break;
        }
        uint32_t deviceSize = 0;
        KOR_STATUS kor = KOR_SUCCESS;
        if (image.ImageType == VEM_IMAGE_FLASH) {
            kor = KorGetPhyFlashSize(handle, &deviceSize);
        } else if (image.ImageType == VEM_IMAGE_EEPROM) {
            kor = KorGetPhyEepromSize(handle, &deviceSize);
        } else {
            status = VEM_STATUS_BAD_PARAMETER;
            break;
        }
        if (kor != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorGetPhyNvmSize error", kor);
            status = VEM_DEVICE_ERROR;
            break;
        }
        const uint32_t imageSize = image.PayloadSize;
        if (deviceSize < imageSize) {
            VemLogMessage(VEM_LOG_ERROR,
                          "PHY image size exceeds device NVM size [image size: %d, device NVM size: %d].\n",
                          (int)imageSize, (int)deviceSize);
            status = VEM_DEVICE_ERROR;
            break;
        }
        device = static_cast<uint8_t*>(KOR_ALLOCATE(deviceSize != 0 ? deviceSize : 1));
        if (device == nullptr) {
            status = VEM_STATUS_NO_MEMORY;
            break;
        }
        kor = image.ImageType == VEM_IMAGE_FLASH ? KorReadPhyFlashImage(handle, device, deviceSize, nullptr)
                                                 : KorReadPhyEepromImage(handle, device, deviceSize, nullptr);
        if (kor != KOR_SUCCESS) {
            VemEndProgress();
            VEM_TRACE_FAILURE("KorReadPhyNvmImage error", kor);
            status = VEM_DEVICE_ERROR;
            break;
        }
        const uint32_t step = imageSize < 100 ? 1 : imageSize / 100;
        for (uint32_t i = 0; i < imageSize; i++) {
            if (progress != nullptr && i % step == 0) {
                progress((uint32_t)(((uint64_t)i + 1) * 100 / imageSize));
            }
            if (device[i] != image.Payload[i]) {
                VemEndProgress();
                VemLogMessage(VEM_LOG_INFO,
                              "PHY Image difference found at offset 0x%X [Device=0x%X, Buffer=0x%X] - update "
                              "required.\n",
                              (unsigned)i, device[i], image.Payload[i]);
                status = VEM_PHY_NVM_DIFFERS;
                break;
            }
        }
        if (status == VEM_SUCCESS) {
            if (progress != nullptr) {
                progress(100);
            }
            VemEndProgress();
        }
    } while (false);
    if (device != nullptr) {
        KOR_FREE(device);
    }
    _VemLogModuleStep(VEM_LOG_INFO, "PHY NVM", "verification", "finished", shown);
    return status;
}

VEM_STATUS _VemWritePhyImage(KOR_ADAPTER_HANDLE adapter, VEM_PROGRESS_CALLBACK progress, VEM_IMAGE_HANDLE image) {
    KOR_STATUS status = KOR_SUCCESS;
    const KOR_PROGRESS_CALLBACK kor = _VemPhyKorCallback(progress);
    if (image.ImageType == VEM_IMAGE_EEPROM) {
        KOR_PHY_EEPROM_INFO info = {};
        status = KorGetPhyEepromInfo(adapter, &info);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorGetPhyEepromInfo error", status);
            return VEM_UPDATE_ERROR;
        }
        if ((VemOptionFlags & VEM_OPTION_DEBUG_SAVE_IMAGE) != 0) {
            _VemSaveImage("lumora_phy.bin", image.Payload, image.PayloadSize);
        }
        status = KorWritePhyEepromImage(adapter, image.Payload, image.PayloadSize, 1, kor);
        VemEndProgress();
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorWritePhyEepromImage error", status);
            return VEM_UPDATE_ERROR;
        }
        return VEM_SUCCESS;
    }
    if (image.ImageType == VEM_IMAGE_FLASH) {
        KOR_PHY_FLASH_INFO info = {};
        status = KorGetPhyFlashInfo(adapter, &info);
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorGetPhyFlashInfo error", status);
            return VEM_UPDATE_ERROR;
        }
        status = KorWritePhyFlashImage(adapter, image.Payload, image.PayloadSize, 1, kor);
        VemEndProgress();
        if (status != KOR_SUCCESS) {
            VEM_TRACE_FAILURE("KorWritePhyFlashImage error", status);
            return VEM_UPDATE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

void _VemUpdateDevicePhyState(VEM_FUNCTION* function) {
    if (function == nullptr || function->Phy == nullptr || function->Device == nullptr) {
        return;
    }
    const VEM_MODULE_STATE& phy = function->Phy->ModuleState;
    VEM_MODULE_STATE& summary = function->Device->PhyModule.ModuleState;
    if (phy.State == VEM_MODULE_UPDATE_REQUIRED || phy.State == VEM_MODULE_PHY_LIMITED ||
        phy.State == VEM_MODULE_PHY_LIMITED_CHECKED || summary.State == VEM_MODULE_NONE) {
        summary.State = phy.State;
        summary.Reason = phy.Reason;
    }
}
