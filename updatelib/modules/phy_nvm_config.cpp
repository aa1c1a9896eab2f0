// The configuration's PHY entries: which entry serves a function's PHY (by the PHY family of
// the NVM image and the PHY's identifier), the checks of the PHY image files a section names,
// and the version of a block-chain PHY image.
#include <cstdio>
#include <cstring>

#include "config/vem_config.h"
#include "images/vem_images.h"
#include "kor_mac_type_facts.h"
#include "kor_names.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "modules/vem_phy_nvm.h"
#include "readers/vem_readers.h"

namespace {

constexpr uint32_t kFamilyIdWord = 0x1A;
constexpr uint32_t kChainNextOffset = 12;
constexpr uint32_t kChainVersionOffset = 288;
constexpr uint32_t kBrandingSize = 1024;
constexpr VEM_STATUS kNoImage = 106;
constexpr VEM_STATUS kChainOutside = 109;
constexpr VEM_STATUS kChainStuck = 110;

void _VemPhyBranding(const VEM_FUNCTION* function, char* branding, uint32_t size) {
    uint32_t length = size;
    if (function == nullptr || KorGetDeviceBrandingString(_VemGetFunctionLocation(function), branding, &length) != 0) {
        branding[0] = '\0';
    }
    branding[size - 1] = '\0';
}

uint32_t _VemPhyRead32(const uint8_t* p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// A PHY image file must be readable, larger than 256 bytes.
bool _VemPhyImageFileUsable(const VEM_DEVICE* device, const char* path, uint32_t kind) {
    uint32_t size = 0;
    return _VemReadImageFromFile(device, path, kind, nullptr, &size) == VEM_SUCCESS && size > VEM_PHY_IMAGE_MIN_SIZE;
}

}  // namespace

bool _VemIsPhyImageEntrySupported(VEM_FUNCTION* function, const VEM_CONFIG_PHY* entry) {
    if (function == nullptr || function->Node == nullptr || entry == nullptr) {
        return false;
    }
    const bool hasImage = entry->Image[0] != '\0';
    const uint32_t type = _VemGetPhyType(function);
    if (type == VEM_PHY_TYPE_REGISTERS || type == VEM_PHY_TYPE_ADAPTER) {
        return hasImage;
    }
    const KOR_ADAPTER_HANDLE handle = function->Node->AdapterHandle;
    if (type == VEM_PHY_TYPE_CHAIN && handle != nullptr &&
        KorMacTypeHasTrait(KorGetMacType(handle), KOR_MAC_TRAIT_CHAINED_PHY_NVM)) {
        return true;
    }
    return !hasImage;
}

VEM_STATUS _VemGetPhyFamilyIdFromNvmImage(VEM_FUNCTION* function, uint16_t* family) {
    if (function == nullptr || function->Device == nullptr || family == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const char* path = function->Device->NvmModule.ImagePath;
    if (path[0] == '\0') {
        *family = VEM_CONFIG_ANY_PHY_FAMILY;
        return VEM_SUCCESS;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreateImage(function->Device, path, VEM_IMAGE_KIND_NVM, &image);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(&image, kFamilyIdWord, family);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("NVM image family id error", status);
    }
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemPhy2FReadPhyNvmVersionFromBuffer(const uint8_t* image, uint32_t size, uint8_t version[4]) {
    if (image == nullptr || size < kChainVersionOffset) {
        return kNoImage;
    }
    uint64_t at = 0;
    while (true) {
        if (at + kChainNextOffset + 4 > size) {
            return kChainOutside;
        }
        const uint32_t next = _VemPhyRead32(image + at + kChainNextOffset);
        if (next == 0) {
            break;  // the last block
        }
        if (next <= at + kChainNextOffset) {
            return kChainStuck;
        }
        if (next > size) {
            return kChainOutside;
        }
        at = next;
    }
    if (at + kChainVersionOffset + 3 >= size) {
        return kChainOutside;
    }
    memcpy(version, image + at + kChainVersionOffset, 4);
    return VEM_SUCCESS;
}

VEM_STATUS _VemPhy2FUpdatePhyNvmVersionFromImage(VEM_FUNCTION* function) {
    if (function == nullptr || function->Phy == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (_VemGetPhyType(function) != VEM_PHY_TYPE_CHAIN) {
        return VEM_STATUS_NOT_AVAILABLE;
    }
    VEM_IMAGE_HANDLE image = {};
    VEM_STATUS status = _VemCreatePhyImage(function, &image, false);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemCreatePhyImage error", status);
        return status;
    }
    uint8_t version[4] = {};
    status = _VemPhy2FReadPhyNvmVersionFromBuffer(image.Payload, image.PayloadSize, version);
    if (status == VEM_SUCCESS) {
        for (uint32_t i = 0; i < 4; i++) {
            function->Phy->Version.Parts[i] = version[i];
        }
        VemDebugTrace("PHY NVM version read from file: %d.%d.%d.%d\n", version[0], version[1], version[2], version[3]);
    }
    _VemReleaseImageHandle(&image);
    return status;
}

VEM_STATUS _VemUpdatePhyStruct(VEM_FUNCTION* function, const VEM_CONFIG_DEVICE* section, uint32_t flags) {
    if (function == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_PHY* phy = function->Phy;
    VEM_DEVICE* device = function->Device;
    if (phy == nullptr || device == nullptr || !_VemIsPhyNvmSupported(function)) {
        return VEM_SUCCESS;
    }
    VEM_STATUS status = VEM_SUCCESS;
    bool downgradeSet = false;
    if (VemListGetCount(&section->PhyList) != 0) {
        uint16_t family = 0;
        status = _VemGetPhyFamilyIdFromNvmImage(function, &family);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetPhyFamilyIdFromNvmImage error", status);
            return status;
        }
        uint32_t identifier = 0;
        bool anyIdentifier = false;
        status = _VemGetPhyIdentifier(function, &identifier);
        if (status == VEM_PHY_IDENTIFIER_UNAVAILABLE) {
            anyIdentifier = true;
        } else if (status == VEM_PHY_NOT_PRESENT) {
            return VEM_SUCCESS;
        } else if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetPhyIdentyfier error", status);
            return status;
        }
        status = VEM_SUCCESS;
        for (VEM_LIST_ITEM* item = VemListGetHead(&section->PhyList); item != nullptr && status == VEM_SUCCESS;
             item = VemListGetNextItem(item)) {
            const auto* entry = static_cast<const VEM_CONFIG_PHY*>(VemListGetItemData(item));
            if (entry == nullptr || entry->Family != family ||
                !(anyIdentifier || entry->Id == identifier || entry->Id == VEM_CONFIG_ANY_PHY_ID)) {
                continue;
            }
            snprintf(phy->ImagePath, sizeof(phy->ImagePath), "%s", entry->Image);
            for (uint32_t part = 0; part < VEM_CONFIG_PHY_VERSION_PARTS; part++) {
                phy->Version.Parts[part] = entry->Version[part];
            }
            if (entry->Image[0] != '\0') {
                if (!_VemPhyImageFileUsable(device, entry->Image, VEM_IMAGE_KIND_PHY_NVM)) {
                    VEM_TRACE_FAILURE("_VemReadImageFromFile error", VEM_FLASH_BAD_IMAGE);
                    status = VEM_FLASH_BAD_IMAGE;
                    break;
                }
                bool noVersion = true;
                for (uint32_t part : entry->Version) {
                    noVersion = noVersion && part == 0;
                }
                if (noVersion) {
                    const VEM_STATUS read = _VemPhy2FUpdatePhyNvmVersionFromImage(function);
                    if (read == VEM_STATUS_NOT_AVAILABLE) {
                        VemDebugTrace("_VemPhy2FUpdatePhyNvmVersionFromImage warning - feature not supported\n");
                    } else if (read != VEM_SUCCESS) {
                        VEM_TRACE_FAILURE("_VemPhy2FUpdatePhyNvmVersionFromImage error", read);
                        return read;
                    }
                }
            }
            if ((flags & VEM_MATCH_KEEP_DOWNGRADE) == 0) {
                phy->Downgrade = entry->Downgrade;
                downgradeSet = downgradeSet || entry->Downgrade != 0;
            }
            snprintf(phy->UtilityImagePath, sizeof(phy->UtilityImagePath), "%s", entry->UtilityImage);
            if (entry->UtilityImage[0] != '\0' &&
                !_VemPhyImageFileUsable(device, entry->UtilityImage, VEM_IMAGE_KIND_PHY_SECOND)) {
                VEM_TRACE_FAILURE("_VemReadImageFromFile error", VEM_FLASH_BAD_IMAGE);
                status = VEM_FLASH_BAD_IMAGE;
            }
        }
        if (status == VEM_SUCCESS && phy->ImagePath[0] == '\0') {
            char branding[kBrandingSize] = "";
            _VemPhyBranding(function, branding, sizeof(branding));
            VemLogMessage(VEM_LOG_ERROR,
                          "Cannot find valid PHY NVM image in config file for device '%s' with PHY ID 0x%X and PHY "
                          "Family ID 0x%X.\n",
                          branding, identifier, family);
            return VEM_CONFIG_FILE_ERROR;
        }
        if (status == VEM_SUCCESS && VemDetermineFileType(phy->ImagePath) == VEM_FILE_TYPE_FLB) {
            uint32_t size = 0;
            const VEM_STATUS flb =
                _VemReadImageFromFlb(device, phy->ImagePath, VEM_IMAGE_KIND_PHY_NVM, family, nullptr, &size);
            if (flb != VEM_SUCCESS || size == 0) {
                char branding[kBrandingSize] = "";
                _VemPhyBranding(function, branding, sizeof(branding));
                VemLogMessage(VEM_LOG_ERROR, "FLB file does not have valid PHY NVM image for device '%s'.\n", branding);
                return flb != VEM_SUCCESS ? flb : VEM_FLASH_BAD_IMAGE;
            }
        }
    }
    device->PhyModule.Skip = section->SkipPhy;
    phy->Downgrade = downgradeSet ? 1 : section->PhyDowngrade;
    return status;
}

VEM_STATUS _VemValidatePhynvmConfigDevice(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section) {
    if (device == nullptr || section == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (device->CurrentFunction != nullptr && device->CurrentFunction->UsesDevlink != 0) {
        return VEM_SUCCESS;
    }
    if (VemListGetCount(&section->PhyList) == 0) {
        return VEM_SUCCESS;
    }
    bool supported = false;
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr && !supported;
         item = VemListGetNextItem(item)) {
        auto* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(item));
        supported = function != nullptr && _VemIsPhyNvmSupported(function);
    }
    if (!supported) {
        VemLogMessage(VEM_LOG_ERROR, "PHY NVM update is not supported for device '%s'.\n", section->DeviceName);
        return VEM_CONFIG_FILE_ERROR;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(&section->PhyList); item != nullptr; item = VemListGetNextItem(item)) {
        const auto* entry = static_cast<const VEM_CONFIG_PHY*>(VemListGetItemData(item));
        if (entry == nullptr) {
            continue;
        }
        if (!_VemIsFileReadable(entry->Image)) {
            VemLogMessage(VEM_LOG_ERROR, "Can't open PHY NVM image file [%s].\n", entry->Image);
            return VEM_CONFIG_FILE_ERROR;
        }
        if (!_VemValidateFileNameCharacters(entry->Image)) {
            VemLogMessage(VEM_LOG_ERROR, "Invalid characters detected in PHY image file name [%s].\n", entry->Image);
            return VEM_CONFIG_FILE_ERROR;
        }
        if (entry->UtilityImage[0] != '\0') {
            if (!_VemIsFileReadable(entry->UtilityImage)) {
                VemLogMessage(VEM_LOG_ERROR, "Can't open PHY Utility image file [%s].\n", entry->UtilityImage);
                return VEM_CONFIG_FILE_ERROR;
            }
            if (!_VemValidateFileNameCharacters(entry->UtilityImage)) {
                VemLogMessage(VEM_LOG_ERROR, "Invalid characters detected in PHY Utility image file name [%s].\n",
                              entry->UtilityImage);
                return VEM_CONFIG_FILE_ERROR;
            }
        }
        if (!_VemIsPhyImageEntrySupported(device->CurrentFunction, entry)) {
            VemLogMessage(VEM_LOG_ERROR, "PHY IMAGE entry in config is not supported for device %s.\n",
                          section->DeviceName);
            return VEM_CONFIG_FILE_ERROR;
        }
    }
    return VEM_SUCCESS;
}
