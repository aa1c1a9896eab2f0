// The 10-gigabit family's own answers in the operation table for the Tqk and Vqh NVM: the
// set-up run when a device is opened (PFA settings, pending updates), the layout of the
// dual-bank flash, the ETrack id, the NVM version of a bank, the MAC address, the VPD
// location, the PF index, the CSS header size and the ETrack id of an image.
#include "families/parvox/vem_parvox_operations.h"

#include "adapters/kfo_dispatch.h"
#include "adapters/vem_nvm_operations.h"
#include "config/vem_config.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "modules/vem_nvm_location.h"
#include "modules/vem_pfa.h"
#include "preserve/vem_preserve.h"
#include "vpd/vem_vpd.h"

namespace {

constexpr uint16_t kFeatureConfigTlv = 0x0049;
constexpr uint16_t kImmediateFieldsTlv = 0x004E;
constexpr uint16_t kPfaPointerWord = 0x0040;
constexpr uint32_t kETrackLowWord = 0x2D;
constexpr uint32_t kETrackHighWord = 0x2E;
constexpr uint32_t kBankNvmVersionByte = 0x30;
constexpr uint32_t kControlWord1 = 0;
// The VPD record of the PFA: its TLV type in the low half, its largest size in words in the
// high half.
constexpr uint32_t kVpdModuleDescriptor = 0x0200002F;
constexpr uint32_t kCssHeaderWords = 842;
// The image's ETrack id keeps its high half in word 0x2E when that word is 0x8000..0x8FFF.
constexpr uint16_t kETrackHighFirst = 0x8000;
constexpr uint16_t kETrackHighLast = 0x8FFF;
constexpr uint16_t kETrackHighMark = 0x8000;

struct MODULE_LAYOUT {
    uint32_t ModuleId;
    VEM_NVM_MODULE_DESCRIPTOR Descriptor;
};
constexpr MODULE_LAYOUT kModuleLayout[] = {
    {VEM_FLASH_MODULE_OROM, {0x44, 0x45, 0x08}},
    {VEM_FLASH_MODULE_NETLIST, {0x46, 0x47, 0x10}},
    {VEM_FLASH_MODULE_NVM, {0x42, 0x43, 0x20}},
};

}  // namespace

VEM_STATUS _VemTqkSetDeviceSettigs(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_PFA_SETTINGS& pfa = device->Pfa;
    pfa.VpdTlvType = VEM_PFA_VPD_TLV_TYPE;
    pfa.FeatureConfigTlvType = kFeatureConfigTlv;
    pfa.ImmediateFieldsTlvType = kImmediateFieldsTlv;
    pfa.PointerWord = kPfaPointerWord;
    uint16_t start = 0;
    VEM_STATUS status = _VemReadEeprom16(device, pfa.PointerWord, &start);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
        return status;
    }
    pfa.Present = 1;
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

VEM_STATUS _VemParvoxInitializationAdapterFamilySpecific(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_STATUS status = _VemTqkSetDeviceSettigs(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemTqkSetDeviceSettigs error", status);
        return status;
    }
    status = _VemGetPendingUpdateCapabilities(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetPendingUpdateCapabilities error", status);
    }
    return status;
}

VEM_STATUS _VemTqkReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address) {
    if (kind != VEM_MAC_ADDRESS_LAN) {
        VemDebugTrace("KorReadMacAddressFromEeprom not supported MAC address type %u\n", kind);
        return VEM_STATUS_NOT_AVAILABLE;
    }
    const VEM_STATUS status = _VemGenReadMacAddress(function, VEM_MAC_ADDRESS_LAN, address);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenReadMacAddress error", status);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemTqkGetPfIndex(VEM_DEVICE* device, uint32_t* index) {
    if (device == nullptr || index == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    uint32_t pf = 0;
    if (KorGetPortIndex(handle, 0, &pf) != KOR_SUCCESS) {
        return VEM_DEVICE_ERROR;
    }
    *index = pf;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetNvmEetrackOffset(uint32_t* low, uint32_t* high) {
    if (low == nullptr || high == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *low = kETrackLowWord;
    *high = kETrackHighWord;
    return VEM_SUCCESS;
}

VEM_STATUS _VemTqkReadETrackId(VEM_DEVICE* device, uint32_t /*versionType*/) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t lowWord = 0;
    uint32_t highWord = 0;
    VEM_STATUS status = _VemGetNvmEetrackOffset(&lowWord, &highWord);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmEetrackOffset error", status);
        return status;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    KOR_STATUS kor = KorReadEeprom16(handle, lowWord, &low);
    if (kor == KOR_SUCCESS) {
        kor = KorReadEeprom16(handle, highWord, &high);
    }
    if (kor != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", kor);
        return VEM_DEVICE_ERROR;
    }
    device->EepromModule.ETrackId = (uint32_t)high << 16 | low;
    return VEM_SUCCESS;
}

VEM_STATUS _VemTqkReadNvmVersionFromNvmBank(VEM_DEVICE* device, uint32_t bank, VEM_PHY_VERSION* version) {
    if (device == nullptr || version == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    uint16_t word = 0;
    const KOR_STATUS status = KorReadFlash16(handle, bank + kBankNvmVersionByte, &word);
    if (status != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadFlash16 error", status);
        return VEM_DEVICE_ERROR;
    }
    version->Parts[0] = word >> 12;
    version->Parts[1] = word & 0xFF;
    return VEM_SUCCESS;
}

VEM_STATUS _VemTqkGetVpdOffset(VEM_DEVICE* device, uint32_t /*selector*/, uint32_t* wordOffset) {
    if (device == nullptr || wordOffset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_TLV_RECORD record = {};
    record.Type = VEM_PFA_VPD_TLV_TYPE;
    uint32_t offset = 0;
    const VEM_STATUS status = _VemSearchTlv(device, &record, &offset);
    if (status == VEM_STATUS_TLV_NOT_FOUND) {
        return VEM_PRESERVE_NOT_USED;
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemSearchTlv error", status);
        return status;
    }
    *wordOffset = offset;
    return VEM_SUCCESS;
}

VEM_STATUS _VemTqkGetNvmModuleDescriptor(VEM_DEVICE* /*device*/, uint32_t moduleId, void* descriptor) {
    if (descriptor == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (const MODULE_LAYOUT& layout : kModuleLayout) {
        if (layout.ModuleId == moduleId) {
            *static_cast<VEM_NVM_MODULE_DESCRIPTOR*>(descriptor) = layout.Descriptor;
            return VEM_SUCCESS;
        }
    }
    return VEM_STATUS_BAD_PARAMETER;
}

VEM_STATUS _VemTqkGetNvmControlWord1Offset(VEM_DEVICE* /*device*/, uint32_t* offset) {
    if (offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *offset = kControlWord1;
    return VEM_SUCCESS;
}

VEM_STATUS _VemTqkPfaGetVpdModuleDescriptor(VEM_DEVICE* /*device*/, void* descriptor) {
    if (descriptor == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *static_cast<uint32_t*>(descriptor) = kVpdModuleDescriptor;
    return VEM_SUCCESS;
}

VEM_STATUS _VemTqkGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords) {
    if (device == nullptr || sizeInWords == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    *sizeInWords = kCssHeaderWords;
    return VEM_SUCCESS;
}

VEM_STATUS _VemParvoxGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId) {
    if (image == nullptr || eTrackId == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t w45 = 0;
    uint16_t w46 = 0;
    VEM_STATUS status = _VemGetImageValue16(image, kETrackLowWord, &w45);
    if (status == VEM_SUCCESS) {
        status = _VemGetImageValue16(image, kETrackHighWord, &w46);
    }
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    if (w46 >= kETrackHighFirst && w46 <= kETrackHighLast) {
        *eTrackId = (uint32_t)w46 << 16 | w45;
    } else if ((w46 & kETrackHighMark) != 0) {
        return VEM_CONFIG_BAD_ETRACK;
    } else {
        *eTrackId = (uint32_t)w45 << 16 | w46;  // the older layout keeps the high half in word 0x2D
    }
    return VEM_SUCCESS;
}
