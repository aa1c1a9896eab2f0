// Module location on dual-bank adapters and the NVM module's inventory from the shadow RAM.
#include <cstdio>

#include "adapters/vem_kfo.h"
#include "adapters/vem_nvm_operations.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "match/vem_match.h"
#include "messages/vem_messages.h"
#include "modules/vem_nvm_location.h"
#include "preserve/vem_preserve.h"
#include "vpd/vem_vpd.h"

// Pointer word: bit 15 counts 4 KB units (2048 words); bits 0-14 are the value.
constexpr uint16_t VEM_NVM_POINTER_UNITS_BIT = 0x8000;
constexpr uint16_t VEM_NVM_POINTER_VALUE_MASK = 0x7FFF;
constexpr uint32_t VEM_NVM_POINTER_UNIT_WORDS = 2048;
constexpr uint32_t VEM_NVM_BANK_UNIT_BYTES = 4096;
// The shadow-RAM copy follows the CSS header on the next 64-byte boundary.
constexpr uint32_t VEM_NVM_COPY_ALIGNMENT_MASK = 63;
// Checksum states of the NVM identity.
constexpr uint32_t VEM_NVM_CHECKSUM_VALID = 1;
constexpr uint32_t VEM_NVM_CHECKSUM_INVALID = 2;

namespace {
VEM_PFA_VPD_INVENTORY gPfaVpdInventory = nullptr;
}

void _VemSetPfaVpdInventory(VEM_PFA_VPD_INVENTORY inventory) { gPfaVpdInventory = inventory; }

uint32_t _VemDecodeNvmPointer(uint16_t word) {
    const uint32_t value = word & VEM_NVM_POINTER_VALUE_MASK;
    return (word & VEM_NVM_POINTER_UNITS_BIT) != 0 ? value * VEM_NVM_POINTER_UNIT_WORDS : value;
}

VEM_STATUS _VemReadNvmPointerFromImage(const VEM_IMAGE_HANDLE* image, uint32_t wordIndex, uint32_t* offset) {
    if (image == nullptr || offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t word = 0;
    const VEM_STATUS status = _VemGetImageValue16(image, wordIndex, &word);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        return status;
    }
    *offset = _VemDecodeNvmPointer(word);
    return VEM_SUCCESS;
}

VEM_STATUS _VemReadShadowRamPointer(VEM_DEVICE* device, uint32_t wordOffset, uint32_t* offset) {
    if (device == nullptr || offset == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t word = 0;
    const VEM_STATUS status = _VemReadEeprom16(device, wordOffset, &word);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("KorReadEeprom16 error", status);
        return VEM_PRESERVE_READ_FAILED;
    }
    *offset = _VemDecodeNvmPointer(word);
    return VEM_SUCCESS;
}

// Control word 1, the module's pointer and its bank size, from the image or the adapter.
static VEM_STATUS _VemNvmReadLayoutWords(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image,
                                         const VEM_NVM_MODULE_DESCRIPTOR& descriptor, uint32_t controlOffset,
                                         uint16_t* control, uint32_t* pointer, uint16_t* bankSize) {
    VEM_STATUS status;
    if (image != nullptr) {
        status = _VemGetImageValue16(image, controlOffset, control);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
        status = _VemReadNvmPointerFromImage(image, descriptor.PointerWord, pointer);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadNvmPointerFromImage error", status);
            return status;
        }
        status = _VemGetImageValue16(image, descriptor.BankSizeWord, bankSize);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
        }
        return status;
    }
    status = _VemReadEeprom16(device, controlOffset, control);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
        return status;
    }
    status = _VemReadShadowRamPointer(device, descriptor.PointerWord, pointer);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadShadowRamPointer error", status);
        return status;
    }
    status = _VemReadEeprom16(device, descriptor.BankSizeWord, bankSize);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadEeprom16 error", status);
    }
    return status;
}

VEM_STATUS _VemGetNvmModuleOffset(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t moduleId,
                                  uint32_t* activeOffset, uint32_t* inactiveOffset) {
    if (device == nullptr || (activeOffset == nullptr && inactiveOffset == nullptr)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_NVM_MODULE_DESCRIPTOR descriptor = {};
    VEM_STATUS status = _VemGetNvmModuleDescriptor(device, moduleId, &descriptor);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmModuleDescriptor error", status);
        return status;
    }
    uint32_t controlOffset = 0;
    status = _VemGetNvmControlWord1Offset(device, &controlOffset);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmControlWord1Offset error", status);
        return status;
    }
    uint16_t control = 0;
    uint32_t pointer = 0;
    uint16_t bankSize = 0;
    status = _VemNvmReadLayoutWords(device, image, descriptor, controlOffset, &control, &pointer, &bankSize);
    if (status != VEM_SUCCESS) {
        return status;
    }
    const uint32_t first = 2 * pointer;
    const uint32_t second = first + (uint32_t)bankSize * VEM_NVM_BANK_UNIT_BYTES;
    const bool secondActive = (control & descriptor.BankSelectMask) != 0;
    if (activeOffset != nullptr) {
        *activeOffset = secondActive ? second : first;
    }
    if (inactiveOffset != nullptr) {
        *inactiveOffset = secondActive ? first : second;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetNvmCssHeaderLength(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t moduleOffset,
                                     uint32_t* length) {
    if (device == nullptr || length == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    VEM_STATUS status;
    if (image != nullptr) {
        status = _VemGetImageValue16(image, moduleOffset / 2 + 2, &low);
        if (status == VEM_SUCCESS) {
            status = _VemGetImageValue16(image, moduleOffset / 2 + 3, &high);
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemGetImageValue16 error", status);
            return status;
        }
    } else {
        status = _VemReadFlash16(device, moduleOffset + 4, &low);
        if (status == VEM_SUCCESS) {
            status = _VemReadFlash16(device, moduleOffset + 6, &high);
        }
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemReadFlash16 error", status);
            return status;
        }
    }
    *length = ((((uint32_t)high << 8) | low) & 0xFFFF) * 2 + 8;
    return VEM_SUCCESS;
}

VEM_STATUS _VemGetOffsetToNvmShadowramCopy(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t* activeOffset,
                                           uint32_t* inactiveOffset) {
    if (device == nullptr || (activeOffset == nullptr) == (inactiveOffset == nullptr)) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t* output = activeOffset != nullptr ? activeOffset : inactiveOffset;
    VEM_STATUS status = _VemGetNvmModuleOffset(device, image, VEM_FLASH_MODULE_NVM, activeOffset, inactiveOffset);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmModuleOffset error", status);
        return status;
    }
    uint32_t headerLength = 0;
    status = _VemGetNvmCssHeaderLength(device, image, *output, &headerLength);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetNvmCssHeaderLength error", status);
        return status;
    }
    *output += (2 * headerLength + VEM_NVM_COPY_ALIGNMENT_MASK - 1) & ~VEM_NVM_COPY_ALIGNMENT_MASK;
    return VEM_SUCCESS;
}

VEM_STATUS _VemInventoryInactiveShadowramCopyInFlash(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t inactive = 0;
    VEM_STATUS status = _VemGetOffsetToNvmShadowramCopy(device, nullptr, nullptr, &inactive);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGetOffsetToNvmShadowramCopy error", status);
        return status;
    }
    status = _VemReadETrackId(device, VEM_PENDING_VERSION_TYPE);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadETrackId error", status);
        return status;
    }
    status = _VemReadNvmVersionFromNvmBank(device, inactive, &device->EepromModule.PendingNvmVersion);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemReadNvmVersionFromNvmBank error", status);
    }
    return status;
}

void _VemReadSerialNumberText(VEM_DEVICE* device) {
    if (device == nullptr) {
        return;
    }
    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    uint64_t serial = 0;
    const KOR_STATUS status = handle != nullptr ? KorReadSerialNumber(handle, &serial) : KOR_INVALID_PARAMETER;
    if (status == KOR_SUCCESS) {
        snprintf(device->SerialNumber, sizeof(device->SerialNumber), "%08X%08X", (unsigned)(serial >> 32),
                 (unsigned)(serial & 0xFFFFFFFF));
    } else {
        VEM_TRACE_FAILURE("KorReadSerialNumber error", status);
        snprintf(device->SerialNumber, sizeof(device->SerialNumber), "%s", "N/A");
    }
}

VEM_STATUS _VemGetInfoFromShadowram(VEM_DEVICE* device) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_EEPROM_MODULE& identity = device->EepromModule;
    VEM_STATUS result = VEM_SUCCESS;
    VEM_STATUS status = _VemReadETrackId(device, VEM_RUNNING_VERSION_TYPE);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemReadETrackId error", status);
    }
    if (identity.PendingUpdate != 0) {
        status = _VemInventoryInactiveShadowramCopyInFlash(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemInventoryInactiveShadowramCopyInFlash error", status);
            result = status;
        }
    }
    VemSetStateAndReason(&device->NvmModule.ModuleState,
                         _VemDetermineNvmModuleAction(device, VEM_NVM_ACTION_KIND_NVM, true, true));

    const KOR_ADAPTER_HANDLE handle = _VemGetDeviceAdapterHandle(device);
    if (handle == nullptr) {
        VEM_TRACE_FAILURE("VemGetKorAdapterHandle error", 0);
        return VEM_DEVICE_ERROR;
    }
    const KOR_STATUS checksum = KorValidateEepromChecksum(handle);
    if (checksum != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("KorValidateEepromChecksum error", checksum);
        identity.NvmChecksumStatus = VEM_NVM_CHECKSUM_INVALID;
        device->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    } else {
        identity.NvmChecksumStatus = VEM_NVM_CHECKSUM_VALID;
    }

    if (gPfaVpdInventory != nullptr) {
        status = gPfaVpdInventory(device);
        if (status != VEM_SUCCESS) {
            VEM_TRACE_FAILURE("_VemInventoryVpdFromPfa", status);
            result = status;
        }
    }
    if (identity.VpdStatus == VEM_VPD_STATE_INVALID) {
        device->NvmModule.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
    }

    _VemReadSerialNumberText(device);

    status = _VemGenGetNvmVersion(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("_VemGenGetNvmVersion error", status);
        return status;
    }
    return result;
}
