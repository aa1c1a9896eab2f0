// Validation of a matched configuration section against the real device: image files exist,
// have sane names, are allowed for the adapter and agree with the versions the section gives.
#include "match/vem_match.h"

#include "match/match_internal.h"

#include <cstdio>
#include <cstring>

#include "inventory/vem_inventory.h"
#include "kor_mac_type_facts.h"
#include "kor_names.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "modules/vem_gfid.h"
#include "nvmmap/vem_nvmmap.h"
#include "preserve/vem_preserve.h"
#include "readers/vem_readers.h"
#include "steps/vem_module_steps.h"

namespace {

constexpr uint32_t kBrandingSize = 1024;
constexpr uint32_t kRoVersionWord = 330;
constexpr uint32_t kImageValidateFlags = 56;
// EEPROM kinds 0 and 1 are the physical EEPROMs (the gigabit parts' Microwire and SPI ones).
constexpr uint32_t kEepromKindPhysicalLast = 1;
constexpr uint32_t kFeatureDoubleRebootBits = 0x3F;

void _VemValidateBranding(const VEM_DEVICE* device, char* text) {
    uint32_t length = kBrandingSize;
    text[0] = '\0';
    if (device->CurrentFunction == nullptr ||
        KorGetDeviceBrandingString(_VemGetFunctionLocation(device->CurrentFunction), text, &length) != 0) {
        text[0] = '\0';
    }
    text[kBrandingSize - 1] = '\0';
}

KOR_MAC_TYPE _VemValidateMacType(const VEM_DEVICE* device) {
    if (device->CurrentFunction == nullptr) {
        return 0;
    }
    return KorGetMacTypeFromLocation(_VemGetFunctionLocation(device->CurrentFunction));
}

bool _VemValidateRecovery(const VEM_DEVICE* device) { return (device->State & VEM_STATE_RECOVERY_MODE) != 0; }

// The section's ETrack id against the image's; a section without one takes the image's.
VEM_STATUS _VemValidateETrackAgreement(VEM_CONFIG_DEVICE* section, uint32_t imageETrackId, bool eepromImage,
                                       VEM_STATUS zeroResult) {
    if (imageETrackId == 0) {
        VemLogMessage(VEM_LOG_ERROR, "Cannot determine ETrackId value.\n");
        return zeroResult;
    }
    if (section->ETrackId == 0) {
        section->ETrackId = imageETrackId;
        return VEM_SUCCESS;
    }
    if (section->ETrackId == imageETrackId) {
        return VEM_SUCCESS;
    }
    VemLogMessage(VEM_LOG_ERROR,
                  eepromImage ? "Config file ETrackId doesn't match EEPROM image version [config: 0x%X, image: 0x%X].\n"
                              : "Config file ETrackId doesn't match NVM image version [config: 0x%X, image: 0x%X].\n",
                  section->ETrackId, imageETrackId);
    return VEM_CONFIG_FILE_ERROR;
}

// The image type the NVM image is loaded as: 4 for devlink or flash module 0, else 3.
uint32_t _VemValidateImageType(const VEM_DEVICE* device) {
    if (device->CurrentFunction != nullptr && device->CurrentFunction->UsesDevlink != 0) {
        return VEM_IMAGE_KIND_NVM;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return 0;
    }
    return KorIsFlashModuleSupported(handle, 0) ? VEM_IMAGE_KIND_NVM : VEM_IMAGE_KIND_BINARY;
}

// Reads an image file into a new handle; the caller frees it with _VemFreeImageHandle.
VEM_STATUS _VemValidateLoadImage(VEM_DEVICE* device, const char* path, uint32_t kind, VEM_IMAGE_HANDLE* image) {
    memset(image, 0, sizeof(*image));
    const VEM_STATUS status = _VemCreateImage(device, path, kind, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreateImage error", status);
    }
    return status;
}

}  // namespace

VEM_STATUS _VemValidateResetType(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section) {
    if (device == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if ((section->ResetType & VEM_CONFIG_RESET_HICR) == 0) {
        return VEM_SUCCESS;
    }
    // The MAC types with HICR registers are those of the reset itself.
    if (_VemGetHicrRegisters(_VemValidateMacType(device), nullptr)) {
        return VEM_SUCCESS;
    }
    char branding[kBrandingSize];
    _VemValidateBranding(device, branding);
    VemLogMessage(VEM_LOG_ERROR, "HICR reset not supported for the adapter '%s'.\n", branding);
    return VEM_CONFIG_FILE_ERROR;
}

VEM_STATUS _VemValidateNvmConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section) {
    if (section->NvmImage[0] == '\0' || (section->Mode & VEM_CONFIG_MODE_UPDATE_DEVICES) == 0) {
        return VEM_SUCCESS;
    }
    uint64_t securityMask = 0;
    const VEM_STATUS security = _VemCheckExtendedSecuritySupport(device, &securityMask);
    if (security == VEM_STATUS_NOT_SUPPORTED) {
        VEM_TRACE_FAILURE("_VemCheckExtendedSecuritySupport error", security);
        return security;
    }
    if (!_VemIsFlashNvmDevice(device)) {
        VemLogMessage(VEM_LOG_ERROR, "NVM image is not allowed for device '%s'.\n", section->DeviceName);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!_VemIsFileReadable(section->NvmImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open NVM image file [%s].\n", section->NvmImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!_VemValidateFileNameCharacters(section->NvmImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Invalid characters detected in NVM image file name [%s].\n", section->NvmImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    VEM_IMAGE_HANDLE image;
    VEM_STATUS status = _VemValidateLoadImage(device, section->NvmImage, _VemValidateImageType(device), &image);
    if (status != VEM_SUCCESS) {
        // A file that could not be read has said so; an image whose headers or banks are
        // unusable is named here, after the cause its loader logged.
        if (status != VEM_STATUS_FILE_ERROR) {
            VemLogMessage(VEM_LOG_ERROR, "Incorrect image %s.\n", section->NvmImage);
        }
        return status;
    }
    // A devlink function takes firmware packages only.
    if (device->CurrentFunction != nullptr && device->CurrentFunction->UsesDevlink != 0 && !_VemIsPldmImage(&image)) {
        VemLogMessage(VEM_LOG_ERROR, "Incorrect image format [%s].\n", section->NvmImage);
        _VemFreeImageHandle(&image);
        return VEM_NONCOMPLIANT_IMAGE;
    }
    status = _VemValidateImageForUpdate(device, &image, kImageValidateFlags);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemValidateImageForUpdate error", status);
        VemLogMessage(VEM_LOG_ERROR, "Incorrect image %s.\n", section->NvmImage);
        _VemFreeImageHandle(&image);
        return status;
    }
    uint32_t eTrackId = 0;
    status = _VemGetETrackIdFromBuffer(device, &image, &eTrackId);
    if (status == VEM_CONFIG_BAD_ETRACK) {
        VemLogMessage(VEM_LOG_ERROR, "Invalid EETrackID read from the NVM image.\n");
        status = VEM_STATUS_IMAGE_NOT_FOUND;
    } else if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetETrackIdFromBuffer error", status);
        status = VEM_STATUS_IMAGE_NOT_FOUND;
    } else if (eTrackId == 0) {
        VemLogMessage(VEM_LOG_ERROR, "Cannot determine ETrackId value.\n");
        status = VEM_STATUS_IMAGE_NOT_FOUND;
    } else {
        status = _VemValidateETrackAgreement(section, eTrackId, false, VEM_STATUS_IMAGE_NOT_FOUND);
    }
    if (status == VEM_SUCCESS && (section->CurrentGfid.Given != 0 || section->OriginalGfid.Given != 0)) {
        status = _VemCompareGfid(device, section, &image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCompareGfid error", status);
        }
    }
    _VemFreeImageHandle(&image);
    return status;
}

VEM_STATUS _VemValidateRecoveryNvmConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section) {
    if (section->NvmImage[0] == '\0' || (section->Mode & VEM_CONFIG_MODE_RECOVERY_DEVICES) == 0) {
        return VEM_SUCCESS;
    }
    if (!_VemIsFlashNvmDevice(device)) {
        VemLogMessage(VEM_LOG_ERROR, "NVM image is not allowed for device '%s'.\n", section->DeviceName);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!_VemIsFileReadable(section->NvmImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open NVM image file [%s].\n", section->NvmImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    VEM_IMAGE_HANDLE image;
    VEM_STATUS status = _VemValidateLoadImage(device, section->NvmImage, VEM_IMAGE_KIND_NVM, &image);
    if (status != VEM_SUCCESS) {
        return status;
    }
    snprintf(device->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", section->NvmImage);
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    uint32_t eTrackId = 0;
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        status = VEM_DEVICE_ERROR;
    } else if (!KorIsFlashModuleSupported(handle, 0)) {
        status = VEM_CONFIG_FILE_ERROR;
    } else if ((status = _VemGetETrackIdFromBuffer(device, &image, &eTrackId)) != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetETrackIdFromBuffer error", status);
    } else {
        status = _VemValidateETrackAgreement(section, eTrackId, false, VEM_CONFIG_BAD_ETRACK);
    }
    _VemFreeImageHandle(&image);
    return status;
}

VEM_STATUS _VemValidateNvmMapConfigDevice(VEM_DEVICE* /*device*/, const VEM_CONFIG_DEVICE* section) {
    if (!_VemIsFileReadable(section->EepromMap)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open NVM map file [%s].\n", section->EepromMap);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (section->EepromMap[0] == '\0') {
        return VEM_SUCCESS;
    }
    const VEM_STATUS status = _VemReadNvmMapFile(section->EepromMap, nullptr);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmMapFile error", status);
        VemLogMessage(VEM_LOG_ERROR, "Error while reading file %s.\n", section->EepromMap);
    }
    return status;
}

VEM_STATUS _VemValidateUserSettingsConfigDevice(VEM_DEVICE* /*device*/, const VEM_CONFIG_DEVICE* section) {
    if (!_VemIsFileReadable(section->EepSettings)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open User Settings file [%s].\n", section->EepSettings);
        return VEM_CONFIG_FILE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemValidateEepromConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section) {
    if (section->EepImage[0] == '\0') {
        return VEM_SUCCESS;
    }
    if (!_VemValidateFileNameCharacters(section->EepImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Invalid characters detected in EEPROM image file name [%s].\n",
                      section->EepImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(handle);
    if (info == nullptr || info->Type > kEepromKindPhysicalLast) {
        VemLogMessage(VEM_LOG_ERROR, "EEPROM image is not allowed for device '%s'.\n", section->DeviceName);
        return VEM_CONFIG_FILE_ERROR;
    }
    if (!_VemIsFileReadable(section->EepImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open EEPROM image file [%s].\n", section->EepImage);
        return VEM_CONFIG_FILE_ERROR;
    }
    VEM_IMAGE_HANDLE image;
    VEM_STATUS status = _VemValidateLoadImage(device, section->EepImage, VEM_IMAGE_KIND_EEPROM, &image);
    if (status != VEM_SUCCESS) {
        return status;
    }
    uint32_t eTrackId = 0;
    status = _VemGetETrackIdFromBuffer(device, &image, &eTrackId);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetETrackIdFromBuffer error", status);
    } else {
        status = _VemValidateETrackAgreement(section, eTrackId, true, VEM_CONFIG_FILE_ERROR);
    }
    _VemFreeImageHandle(&image);
    return status;
}

VEM_STATUS _VemValidateIdeepromConfigDevice(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section) {
    if (VemListGetCount(&section->IdEepromList) == 0) {
        return VEM_SUCCESS;
    }
    if (!_VemIsIdeepromSupported(device)) {
        char branding[kBrandingSize];
        _VemValidateBranding(device, branding);
        VemLogMessage(VEM_LOG_ERROR, "ID EEPROM not supported for '%s'.\n", branding);
        return VEM_CONFIG_FILE_ERROR;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&section->IdEepromList); item != nullptr;
         item = VemListGetNextItem(item)) {
        const VEM_CONFIG_PHY* record = (const VEM_CONFIG_PHY*)VemListGetItemData(item);
        if (record == nullptr) {
            continue;
        }
        if (!_VemIsFileReadable(record->Image)) {
            VemLogMessage(VEM_LOG_ERROR, "Can't open ID EEPROM image file [%s].\n", record->Image);
            return VEM_CONFIG_FILE_ERROR;
        }
        if (!_VemValidateFileNameCharacters(record->Image)) {
            VemLogMessage(VEM_LOG_ERROR, "Invalid characters detected in ID EEPROM image file name [%s].\n",
                          record->Image);
            return VEM_CONFIG_FILE_ERROR;
        }
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemValidateRoModuleDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section) {
    if (section->RoImage[0] == '\0') {
        return VEM_SUCCESS;
    }
    VEM_STATUS status = VEM_SUCCESS;
    if (!_VemIsRoModuleSupported(device)) {
        char branding[kBrandingSize];
        _VemValidateBranding(device, branding);
        VemLogMessage(VEM_LOG_ERROR, "RO image is not allowed for device '%s'.\n", branding);
        status = VEM_CONFIG_FILE_ERROR;
    } else if (!_VemIsFileReadable(section->RoImage)) {
        VemLogMessage(VEM_LOG_ERROR, "Can't open RO image file [%s].\n", section->RoImage);
        status = VEM_CONFIG_FILE_ERROR;
    } else {
        snprintf(device->RoModule.ImagePath, VEM_PATH_SIZE, "%s", section->RoImage);
        VEM_IMAGE_HANDLE image = {};
        uint16_t version = 0;
        status = _VemCreateRoImage(device, &image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCreateRoImage error", status);
        } else if ((status = _VemGetImageValue16(&image, kRoVersionWord, &version)) != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        } else if (section->RoVersion == 0) {
            section->RoVersion = version;  // the section takes the image's version
        } else if (section->RoVersion != version) {
            VemLogMessage(VEM_LOG_ERROR,
                          "RO Module version from config file does not match version from image [config: 0x%X, "
                          "image: 0x%X].\n",
                          section->RoVersion, version);
            status = VEM_CONFIG_FILE_ERROR;
        }
        _VemReleaseImageHandle(&image);
    }
    if (status != VEM_SUCCESS) {
        VemLogMessage(VEM_LOG_ERROR,
                      "Unable to proccess NVM Image File: '%s'.\nPlease verify if 'NVM IMAGE: %s' configuration file "
                      "entry is valid.\n",
                      section->NvmImage, section->NvmImage);
    }
    return status;
}

VEM_STATUS _VemValidateEepLayout(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, uint32_t flags) {
    if ((flags & VEM_MATCH_SKIP_EEPLAYOUT) != 0 || section->EepLayout == 0) {
        return VEM_SUCCESS;
    }
    // The NVM layouts a MAC type takes are its facts (one bit per layout number).
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(_VemValidateMacType(device));
    if (facts != nullptr && section->EepLayout < 32 && (facts->EepromLayouts >> section->EepLayout & 1u) != 0) {
        return VEM_SUCCESS;
    }
    VemLogMessage(VEM_LOG_ERROR, "Incorrect EEPLAYOUT for this type of NIC.\n");
    return VEM_CONFIG_FILE_ERROR;
}

VEM_STATUS _VemValidateDeviceFeatures(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section) {
    if ((section->Features & kFeatureDoubleRebootBits) == 0 ||
        KorMacTypeHasTrait(_VemValidateMacType(device), KOR_MAC_TRAIT_DOUBLE_REBOOT)) {
        return VEM_SUCCESS;
    }
    char branding[kBrandingSize];
    _VemValidateBranding(device, branding);
    VemLogMessage(VEM_LOG_ERROR, "'Double reboot' feature not allowed for the adapter '%s'.\n", branding);
    return VEM_CONFIG_FILE_ERROR;
}

// _VemValidateOromConfigDevice is the option-ROM module's (modules/orom_config.cpp).

// _VemValidateNetlistConfigDevice belongs to the netlist module (modules/netlist_checks.cpp).

// _VemValidatePhynvmConfigDevice lives with the PHY NVM module (modules/phy_nvm_config.cpp).

VEM_STATUS _VemValidateConfigDevice(VEM_DEVICE* device, VEM_CONFIG_DEVICE* section, uint32_t flags) {
    if (device == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    struct Check {
        const char* Failure;
        VEM_STATUS (*Run)(VEM_DEVICE*, VEM_CONFIG_DEVICE*, uint32_t);
        bool AlsoInRecovery;
    };
    static const Check kChecks[] = {
        {"_VemValidateResetType error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateResetType(d, s); }, true},
        {nullptr, nullptr, true},  // the NVM image check of the device's mode
        {"_VemValidateNvmMapConfigDevice error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateNvmMapConfigDevice(d, s); }, true},
        {"_VemValidateOromConfigDevice error", _VemValidateOromConfigDevice, true},
        {"_VemValidateNetlistConfigDevice error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateNetlistConfigDevice(d, s); }, true},
        {"_VemValidateUserSettingsConfigDevice error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateUserSettingsConfigDevice(d, s); },
         false},
        {"_VemValidateEepromConfigDevice error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateEepromConfigDevice(d, s); }, false},
        {"_VemValidatePhynvmConfigDevice error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidatePhynvmConfigDevice(d, s); }, false},
        {"_VemValidateIdeepromConfigDevice error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateIdeepromConfigDevice(d, s); }, false},
        {"_VemValidateRoModuleDevice error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateRoModuleDevice(d, s); }, false},
        {"_VemValidateEepLayout error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t f) { return _VemValidateEepLayout(d, s, f); }, false},
        {"_VemValidateDeviceFeatures error",
         [](VEM_DEVICE* d, VEM_CONFIG_DEVICE* s, uint32_t) { return _VemValidateDeviceFeatures(d, s); }, false},
    };
    const bool recovery = _VemValidateRecovery(device);
    for (const Check& check : kChecks) {
        if (recovery && !check.AlsoInRecovery) {
            return VEM_SUCCESS;
        }
        VEM_STATUS status;
        const char* failure = check.Failure;
        if (check.Run == nullptr) {
            if (recovery) {
                status = _VemValidateRecoveryNvmConfigDevice(device, section);
                failure = "_VemValidateRecoveryNvmConfigDevice error";
            } else {
                status = _VemValidateNvmConfigDevice(device, section);
                failure = "_VemValidateNvmConfigDevice error";
            }
        } else {
            status = check.Run(device, section, flags);
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE(failure, status);
            return status;
        }
    }
    return VEM_SUCCESS;
}
