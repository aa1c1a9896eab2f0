// The flash-module directory of Tqe and the embedded generations: which modules they have,
// which are signed, their sizes, the shadow-RAM pointer words that place them, and where a
// module lies in an NVM image (the lookup reads only the image's bytes).
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqe.h"
#include "shared/parvox_osdep.h"

namespace {

constexpr uint32_t kShadowRam = 0;
constexpr uint32_t kOptionRom = 7;
constexpr uint32_t kPhyFirmware = 9;
constexpr uint32_t kConfiguration = 12;
constexpr uint32_t kEmpImage = 21;
constexpr uint32_t kPhyConfiguration = 22;
constexpr uint32_t kFreeArea = 30;
constexpr uint32_t kBankBytes = 0x4000;
constexpr uint32_t kMinimumImageBytes = 0x8000;
constexpr uint32_t kConfigurationBytes = 2048;
constexpr uint32_t kPhyConfigurationBytes = 8192;
constexpr uint32_t kSectorBytes = 4096;
constexpr uint32_t kWordControl = 0x10;
constexpr uint16_t kOptionRomDisabled = 0x0800;
constexpr uint32_t kEecSecondBank = 1u << 25;

bool IsTqe(KOR_MAC_TYPE macType) { return macType == KOR_MAC_TYPE_PARVOX_TQE; }

uint16_t ImageWord(const uint8_t* image, uint32_t bank, uint32_t word) {
    return (uint16_t)(image[bank + 2 * word] | image[bank + 2 * word + 1] << 8);
}

// The valid shadow-RAM bank of the image (its first byte 0x40 to 0x7F).
bool ValidBank(const uint8_t* image, uint32_t length, uint32_t* bank) {
    for (uint32_t at : {0u, kBankBytes}) {
        if (length >= at + kBankBytes && image[at] >= 0x40 && image[at] <= 0x7F) {
            *bank = at;
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t _KorTqePointerToOffset(uint16_t pointer) {
    return (pointer & KOR_TQE_POINTER_IN_SECTORS) != 0 ? (uint32_t)(pointer & 0x7FFF) * kSectorBytes : pointer;
}

KOR_STATUS _KorTqeModulePointerWord(uint32_t module, uint32_t* word) {
    switch (module) {
    case kOptionRom: *word = 0x05; return KOR_SUCCESS;
    case kPhyFirmware: *word = 0x04; return KOR_SUCCESS;
    case kConfiguration: *word = 0x4D; return KOR_SUCCESS;
    case kEmpImage: *word = 0x3A; return KOR_SUCCESS;
    case kPhyConfiguration:
    case kFreeArea: *word = 0x40; return KOR_SUCCESS;
    default: return KOR_INVALID_PARAMETER;
    }
}

bool _KorTqeModuleOfGeneration(KOR_MAC_TYPE macType, uint32_t module) {
    if (IsTqe(macType)) {
        return module == kShadowRam || module == kPhyFirmware || module == kConfiguration || module == kEmpImage ||
               module == kFreeArea || module == kOptionRom;
    }
    return module == kShadowRam || module == kEmpImage || module == kPhyConfiguration || module == kFreeArea ||
           module == kOptionRom;
}

KOR_STATUS _KorTqeModuleSizeInImage(KOR_MAC_TYPE macType, uint32_t module, const uint8_t* image, uint32_t length,
                                    uint32_t* size) {
    if (image == nullptr || size == nullptr || !_KorTqeModuleOfGeneration(macType, module)) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == kShadowRam) {
        *size = kBankBytes;
        return KOR_SUCCESS;
    }
    if (module == kPhyConfiguration) {
        *size = kPhyConfigurationBytes;
        return KOR_SUCCESS;
    }
    // The configuration data is as long in an image as on the device: a slot-sized copy of it
    // would never fit the module it is written to.
    if (module == kConfiguration) {
        *size = kConfigurationBytes;
        return KOR_SUCCESS;
    }
    uint32_t bank = 0;
    const uint16_t units = ValidBank(image, length, &bank) ? ImageWord(image, bank, KOR_TQE_WORD_MODULE_SIZE) : 0;
    if (units == 0 || units == 0xFFFF) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Shadow RAM FPA size offset corrupted!\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    *size = (uint32_t)units * kSectorBytes;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqeFindImageModule(KOR_MAC_TYPE macType, uint32_t module, const uint8_t* image, uint32_t length,
                                  uint32_t* offset, uint32_t* moduleLength) {
    if (image == nullptr || offset == nullptr || moduleLength == nullptr ||
        !_KorTqeModuleOfGeneration(macType, module)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t bank = 0;
    if (length < kMinimumImageBytes) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Given image is too small!\n");
        status = KOR_FLASH_IMAGE_BAD;
    } else if (!ValidBank(image, length, &bank)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "No valid Shadow RAM bank found in image!\n");
        status = KOR_FLASH_IMAGE_BAD;
    } else if ((status = _KorTqeModuleSizeInImage(macType, module, image, length, moduleLength)) == KOR_SUCCESS) {
        if (module == kShadowRam) {
            *offset = bank;
            return KOR_SUCCESS;
        }
        uint32_t word = 0;
        _KorTqeModulePointerWord(module, &word);
        const uint16_t pointer = ImageWord(image, module == kPhyConfiguration ? 0 : bank, word);
        if (module == kOptionRom && (ImageWord(image, bank, kWordControl) & kOptionRomDisabled) != 0) {
            status = KOR_FLASH_REGION_EMPTY;
            *moduleLength = 0;
        } else if (pointer == 0 || pointer == 0xFFFF) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Pointer for module %d is empty\n", module);
            status = KOR_FLASH_REGION_EMPTY;
            *moduleLength = 0;
        } else {
            const uint64_t start = _KorTqePointerToOffset(pointer);
            if (start + *moduleLength > length) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                              "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
                status = KOR_FLASH_IMAGE_BAD;
                *moduleLength = 0;
            } else if (module == kPhyConfiguration && image[start] == 0xFF) {
                status = KOR_FLASH_REGION_EMPTY;
                *moduleLength = 0;
            } else {
                *offset = (uint32_t)start;
                return KOR_SUCCESS;
            }
        }
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqeGetModuleFromComboImage returned %x\n", status);
    return status;
}

bool _KorTqeIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr || !_KorTqeModuleOfGeneration(adapter->MacType, module)) {
        return false;
    }
    if (module == kOptionRom) {
        uint16_t pointer = 0;
        return KorReadEeprom16(handle, 0x05, &pointer) == KOR_SUCCESS;
    }
    return true;
}

bool _KorParvoxIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering function %s", __func__);
    if (!KorIsFlashModuleSupported(handle, module)) {
        return false;
    }
    const KOR_MAC_TYPE macType = _KorGetAdapterFromHandle(handle)->MacType;
    switch (module) {
    case kOptionRom: return macType >= KOR_MAC_TYPE_PARVOX_TQE;
    case kPhyFirmware: return IsTqe(macType);
    case kEmpImage: return macType != KOR_MAC_TYPE_PARVOX_TQD;
    default: return false;
    }
}

KOR_STATUS _KorTqeGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    switch (module) {
    case kShadowRam: *size = kBankBytes; return KOR_SUCCESS;
    case kConfiguration: *size = kConfigurationBytes; return KOR_SUCCESS;
    case kPhyConfiguration: *size = kPhyConfigurationBytes; return KOR_SUCCESS;
    case kOptionRom:
    case kPhyFirmware:
    case kEmpImage:
    case kFreeArea: {
        uint16_t units = 0;
        const KOR_STATUS status = KorReadEeprom16(handle, KOR_TQE_WORD_MODULE_SIZE, &units);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (units == 0 || units == 0xFFFF) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Shadow RAM FPA size corrupted!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        *size = (uint32_t)units * kSectorBytes;
        return KOR_SUCCESS;
    }
    default: return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS _KorTqeGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                               const uint8_t* image, uint32_t length, uint32_t* size) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorTqeModuleSizeInImage(_KorGetAdapterFromHandle(handle)->MacType, module, image, length, size);
}

KOR_STATUS _KorTqeGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* word) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return word == nullptr ? KOR_INVALID_PARAMETER : _KorTqeModulePointerWord(module, word);
}

KOR_STATUS _KorTqeGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == kShadowRam) {
        const uint32_t eec =
            _KorParvoxReadOr(_KorGetAdapterFromHandle(handle), parvox_map(&context->Hw, PARVOX_MAP_EEC), 0);
        *offset = (eec & kEecSecondBank) != 0 ? kBankBytes : 0;
        return KOR_SUCCESS;
    }
    uint32_t word = 0;
    if (module == kPhyConfiguration || _KorTqeModulePointerWord(module, &word) != KOR_SUCCESS) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    const KOR_STATUS status = KorReadEeprom16(handle, word, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (pointer == 0xFFFF) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Shadow RAM pointer corrupted!\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    *offset = _KorTqePointerToOffset(pointer);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqeGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint8_t* image,
                                          uint32_t length, uint8_t** start, uint32_t* moduleLength) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (start == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t offset = 0;
    const KOR_STATUS status =
        _KorTqeFindImageModule(_KorGetAdapterFromHandle(handle)->MacType, module, image, length, &offset, moduleLength);
    if (status == KOR_SUCCESS) {
        *start = image + offset;
    }
    return status;
}

KOR_STATUS _KorTqeReadFlashModule(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                  uint8_t* buffer, uint32_t length) {
    if (_KorParvoxGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    if (buffer == nullptr || !KorIsFlashModuleSupported(handle, module) ||
        KorGetFlashModuleSize(handle, module, &size) != KOR_SUCCESS || offset >= size) {
        return KOR_INVALID_PARAMETER;
    }
    memset(buffer, 0xFF, length);
    if (length > size - offset) {
        length = size - offset;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH,
                      "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d\n",
                      (int)length);
    }
    uint32_t start = 0;
    KOR_STATUS status = KorGetFlashModuleOffset(handle, module, &start);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorTqeReadFlashModule returned %x\n", status);
        return status;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Requested to read Module=%d of size=0x%X from offset=0x%X\n", module, length,
                  offset);
    uint32_t flashSize = 0;
    if ((status = KorGetFlashSize(handle, &flashSize)) != KOR_SUCCESS) {
        return status;
    }
    const uint64_t first = (uint64_t)start + offset;
    if (first + length >= flashSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Requested read region overlaps flash size!\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t whole = length / 4 * 4;
    if (whole != 0 &&
        (status = _KorParvoxHostIfReadFlashData(handle, (uint32_t)first, whole, buffer, nullptr, 100)) != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = whole; i < length; i++) {
        if ((status = KorReadFlash8(handle, (uint32_t)first + i, &buffer[i])) != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}
