// The NVM image of a dual-bank device before an update: read from the image file into the
// device's handle, rewritten for the NVM settings file where the family takes one, and
// checked: an image whose shadow RAM marks the adapter as LAN-on-motherboard must not carry
// an option ROM, since such a port has none.
#include <cstring>

#include "adapters/vem_kfo.h"
#include "kor_mac_type_facts.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_dual_bank_nvm.h"
#include "zor.h"

namespace {

// File kind of an NVM image for _VemCreateImage.
constexpr uint32_t kNvmImageFileKind = 4;
// The NVM configuration word of the dual-bank families and its LAN-on-motherboard bit: a set
// bit means the port is a LOM and carries no option ROM.
constexpr uint32_t kNvmConfigurationWord = 0x10;
constexpr uint16_t kLomBit = 0x0800;

// Whether the shadow-RAM module's NVM configuration word has the LOM bit set. The module is
// copied and turned into host-order words first. 103 without memory.
VEM_STATUS _VemDualBankImageIsLom(const uint8_t* module, uint32_t length, bool* isLom) {
    *isLom = false;
    if (length < 2 * (kNvmConfigurationWord + 1)) {
        return VEM_SUCCESS;
    }
    uint8_t* words = (uint8_t*)KOR_ALLOCATE(length);
    if (words == nullptr) {
        return VEM_STATUS_NO_MEMORY;
    }
    memcpy(words, module, length);
    _VemConvertImageToWords(words, length);
    uint16_t configuration = 0;
    memcpy(&configuration, words + 2 * kNvmConfigurationWord, sizeof configuration);
    KOR_FREE(words);
    *isLom = (configuration & kLomBit) != 0;
    return VEM_SUCCESS;
}

// Whether the image's option-ROM area (at the family's option-ROM offset) begins with the
// expansion-ROM signature. No offset, or an offset past the image: no option ROM.
bool _VemDualBankImageHasOrom(const VEM_IMAGE_HANDLE* image, uint32_t oromOffset) {
    if (oromOffset == 0 || image->Payload == nullptr || image->PayloadSize < 2 || oromOffset > image->PayloadSize - 2) {
        return false;
    }
    const uint16_t signature = (uint16_t)(image->Payload[oromOffset] | image->Payload[oromOffset + 1] << 8);
    return signature == ZOR_OROM_SIGNATURE;
}

bool _VemDualBankTakesSettingsFile(const VEM_DEVICE* device) {
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        return false;
    }
    return _VemDoubleBankMacTypeTakesNvmSettings(KorGetMacType(handle));
}

VEM_STATUS _VemDualBankCreateNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, bool modify) {
    if (device == nullptr || image == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = VEM_SUCCESS;
    if (image->Payload == nullptr) {
        status = _VemCreateImage(device, device->NvmModule.ImagePath, kNvmImageFileKind, image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemCreateImage error", status);
            return status;
        }
    }
    if (modify) {
        status = _VemDoubleBankDeviceModifyNvmImage(device, image);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemDoubleBankDeviceModifyNvmImage error", status);
            return status;
        }
    }
    status = _VemValidateImageForUpdate(device, image, 0);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemValidateImageForUpdate error", status);
        if (status == VEM_FLASH_BAD_IMAGE) {
            VemLogMessage(VEM_LOG_ERROR, "Incorrect image %s.\n", device->NvmModule.ImagePath);
        }
    }
    return status;
}

}  // namespace

bool _VemDoubleBankMacTypeTakesNvmSettings(KOR_MAC_TYPE macType) {
    return KorMacTypeHasTrait(macType, KOR_MAC_TRAIT_TAKES_NVM_SETTINGS_FILE);
}

VEM_STATUS _VemDoubleBankDeviceCreateNvmImage(VEM_DEVICE* device, VEM_LIST* /*nvmMapRecords*/,
                                              VEM_IMAGE_HANDLE* image) {
    return _VemDualBankCreateNvmImage(device, image, _VemDualBankTakesSettingsFile(device));
}

VEM_STATUS _VemDoubleBankDeviceCreateNvmImageWithoutModification(VEM_DEVICE* device, VEM_LIST* /*nvmMapRecords*/,
                                                                 VEM_IMAGE_HANDLE* image) {
    return _VemDualBankCreateNvmImage(device, image, false);
}

VEM_STATUS _VemDoubleBankDeviceValidateImageForUpdate(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t /*flags*/) {
    if (device == nullptr || image == nullptr || image->Payload == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    // What the update will offer the firmware must be in the package: the inventory refuses
    // what the update would.
    VEM_STATUS status = _VemDoubleBankDeviceCheckPackageComponents(device, image);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemDoubleBankDeviceCheckPackageComponents error", status);
        return status;
    }
    uint32_t oromOffset = 0;
    status = _VemGetOromOffset(device, image, &oromOffset);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOromOffset error", status);
        return status;
    }
    uint8_t* module = nullptr;
    uint32_t moduleLength = 0;
    const KOR_STATUS found = KorGetModuleFromComboImage(handle, KOR_FLASH_MODULE_SHADOW_RAM, image->Payload,
                                                        image->PayloadSize, &module, &moduleLength);
    if (found != KOR_SUCCESS || module == nullptr || moduleLength == 0 ||
        module + moduleLength > image->Payload + image->PayloadSize) {
        VEM_TRACE_FAILURE("KorGetModuleFromComboImage error", found);
        return VEM_DUAL_BANK_IMAGE_UNREADABLE;
    }
    bool isLom = false;
    status = _VemDualBankImageIsLom(module, moduleLength, &isLom);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("ZorIsLomBitSetInImage error", status);
        return status == VEM_STATUS_NO_MEMORY ? status : VEM_STATUS_BAD_PARAMETER;
    }
    if (isLom && _VemDualBankImageHasOrom(image, oromOffset)) {
        VemDebugTrace("The image is for a LAN on motherboard and carries an option ROM.\n");
        return VEM_DUAL_BANK_LOM_CARRIES_OROM;
    }
    return VEM_SUCCESS;
}
