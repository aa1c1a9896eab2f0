// The 100-gigabit family's own answers in the operation table for the NVM inventory: the
// set-up run when a device is opened (PFA settings, pending updates), the NVM layout of its
// dual-bank flash, the ETrack id of the running and the pending NVM bank, the NVM version of
// a bank, the MAC address and the CSS header size.
#include "adapters/kfo_dispatch.h"
#include "adapters/vem_nvm_operations.h"
#include "families/vexa/vem_vexa_operations.h"
#include "config/vem_config.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "modules/vem_nvm_location.h"
#include "vexa_i.h"
#include "vpd/vem_vpd.h"

// PFA settings of the family.
constexpr uint16_t VEM_VEXA_PFA_FEATURE_CONFIG_TLV = 0x0049;
constexpr uint16_t VEM_VEXA_PFA_IMMEDIATE_FIELDS_TLV = 0x004E;
constexpr uint16_t VEM_VEXA_PFA_POINTER_WORD = 0x0040;
// Shadow-RAM words of the ETrack id, and their byte offsets inside a shadow-RAM copy.
constexpr uint32_t VEM_VEXA_ETRACK_LOW_WORD = 0x2D;
constexpr uint32_t VEM_VEXA_ETRACK_HIGH_WORD = 0x2E;
constexpr uint32_t VEM_VEXA_ETRACK_LOW_BYTE = 2 * VEM_VEXA_ETRACK_LOW_WORD;
constexpr uint32_t VEM_VEXA_ETRACK_HIGH_BYTE = 2 * VEM_VEXA_ETRACK_HIGH_WORD;
// The ETrack id's high word carries 0x8 in its top four bits.
constexpr uint16_t VEM_VEXA_ETRACK_MARK = 0x8;
// Byte offset of the NVM version word inside a shadow-RAM copy.
constexpr uint32_t VEM_VEXA_BANK_NVM_VERSION_BYTE = 48;
constexpr uint32_t VEM_VEXA_CONTROL_WORD_1 = 0;
// CSS header sizes in words by the shared code's MAC type.
constexpr uint32_t VEM_VEXA_SHARED_MAC_TYPE_LARGE_CSS = 3;
constexpr uint32_t VEM_VEXA_SHARED_MAC_TYPE_MEDIUM_CSS = 6;
constexpr uint32_t VEM_VEXA_CSS_WORDS_LARGE = 842;
constexpr uint32_t VEM_VEXA_CSS_WORDS_MEDIUM = 458;
constexpr uint32_t VEM_VEXA_CSS_WORDS = 330;

namespace {

struct VEXA_MODULE_LAYOUT {
    uint32_t ModuleId;
    VEM_NVM_MODULE_DESCRIPTOR Descriptor;
};
constexpr VEXA_MODULE_LAYOUT kVexaModuleLayout[] = {
    {VEM_FLASH_MODULE_OROM, {0x44, 0x45, 0x08}},
    {VEM_FLASH_MODULE_NETLIST, {0x46, 0x47, 0x10}},
    {VEM_FLASH_MODULE_NVM, {0x42, 0x43, 0x20}},
};

}  // namespace

VEM_STATUS _VemVexaSetDeviceSettings(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_PFA_SETTINGS& pfa = device->Pfa;
    pfa.VpdTlvType = VEM_PFA_VPD_TLV_TYPE;
    pfa.FeatureConfigTlvType = VEM_VEXA_PFA_FEATURE_CONFIG_TLV;
    pfa.ImmediateFieldsTlvType = VEM_VEXA_PFA_IMMEDIATE_FIELDS_TLV;
    pfa.PointerWord = VEM_VEXA_PFA_POINTER_WORD;
    pfa.Present = 1;
    uint16_t start = 0;
    VEM_STATUS status = _VemReadEeprom16(device, pfa.PointerWord, &start);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
        return status;
    }
    pfa.Start = start;
    uint16_t length = 0;
    status = _VemReadEeprom16(device, pfa.Start, &length);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
        return status;
    }
    pfa.Length = length;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaInitializationAdapterFamilySpecific(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemVexaSetDeviceSettings(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVexaSetDeviceSettigs error", status);
        return status;
    }
    status = _VemGetPendingUpdateCapabilities(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetPendingUpdateCapabilities error", status);
    }
    return status;
}

VEM_STATUS _VemVexaGetNvmModuleDescriptor(VEM_DEVICE* /*device*/, uint32_t moduleId, void* descriptor) {
    if (descriptor == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (const VEXA_MODULE_LAYOUT& layout : kVexaModuleLayout) {
        if (layout.ModuleId == moduleId) {
            *static_cast<VEM_NVM_MODULE_DESCRIPTOR*>(descriptor) = layout.Descriptor;
            return VEM_SUCCESS;
        }
    }
    return VEM_STATUS_BAD_PARAMETER;
}

VEM_STATUS _VemVexaGetNvmControlWord1Offset(VEM_DEVICE* /*device*/, uint32_t* offset) {
    if (offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *offset = VEM_VEXA_CONTROL_WORD_1;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaReadETrackId(VEM_DEVICE* device, uint32_t versionType) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t* target = nullptr;
    uint32_t copy = 0;
    VEM_STATUS status;
    if (versionType == VEM_RUNNING_VERSION_TYPE) {
        target = &device->EepromModule.ETrackId;
        status = _VemGetOffsetToNvmShadowramCopy(device, nullptr, &copy, nullptr);
    } else if (versionType == VEM_PENDING_VERSION_TYPE) {
        target = &device->EepromModule.PendingETrackId;
        status = _VemGetOffsetToNvmShadowramCopy(device, nullptr, nullptr, &copy);
    } else {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemVexaGetNvmETrackIdOffset error", status);
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    KOR_STATUS kor = KorReadFlash16(handle, copy + VEM_VEXA_ETRACK_LOW_BYTE, &low);
    if (kor == KOR_SUCCESS) {
        kor = KorReadFlash16(handle, copy + VEM_VEXA_ETRACK_HIGH_BYTE, &high);
    }
    if (kor != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlash16 error", kor);
        return VEM_DEVICE_ERROR;
    }
    *target = (uint32_t)high << 16 | low;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId) {
    if (image == nullptr || eTrackId == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status = _VemGetImageValue16(image, VEM_VEXA_ETRACK_LOW_WORD, &low);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(image, VEM_VEXA_ETRACK_HIGH_WORD, &high);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    if ((high >> 12) != VEM_VEXA_ETRACK_MARK) {
        VEM_TRACE_FAILURE("Invalid ETrack id in the image", VEM_CONFIG_BAD_ETRACK);
        return VEM_CONFIG_BAD_ETRACK;
    }
    *eTrackId = (uint32_t)high << 16 | low;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaReadNvmVersionFromNvmBank(VEM_DEVICE* device, uint32_t bank, VEM_PHY_VERSION* version) {
    if (device == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t word = 0;
    const KOR_STATUS status = KorReadFlash16(handle, bank + VEM_VEXA_BANK_NVM_VERSION_BYTE, &word);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlash16 error", status);
        return VEM_DEVICE_ERROR;
    }
    version->Parts[0] = word >> 12;
    version->Parts[1] = word & 0xFF;
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address) {
    if (function == nullptr || address == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (kind != VEM_MAC_ADDRESS_LAN) {
        VemDebugTrace("MAC address type %u is not supported.\n", kind);
        return VEM_STATUS_NOT_AVAILABLE;
    }
    const KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(function->Node);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorReadMacAddressFromEeprom(handle, VEM_MAC_ADDRESS_LAN, address);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadMacAddressFromEeprom error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords) {
    if (device == nullptr || sizeInWords == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    // The size follows the shared code's MAC type, which the adapter MAC type does not tell
    // apart (the shared types 1, 4, 5 and 6 share one adapter MAC type).
    const KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    const uint32_t sharedMacType = context != nullptr ? context->Hw.mac_type : 0;
    if (sharedMacType == VEM_VEXA_SHARED_MAC_TYPE_LARGE_CSS) {
        *sizeInWords = VEM_VEXA_CSS_WORDS_LARGE;
    } else if (sharedMacType == VEM_VEXA_SHARED_MAC_TYPE_MEDIUM_CSS) {
        *sizeInWords = VEM_VEXA_CSS_WORDS_MEDIUM;
    } else {
        *sizeInWords = VEM_VEXA_CSS_WORDS;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemVexaMacAddressFromSecureArea(VEM_FUNCTION* function) {
    if (function == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(function->Node);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS status = KorReadMacAddressFromEeprom(handle, VEM_MAC_ADDRESS_LAN, function->LanMac);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadMacAddressFromEeprom error", status);
        return VEM_INVENTORY_ERROR;
    }
    return VEM_SUCCESS;
}
