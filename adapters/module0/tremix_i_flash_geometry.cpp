// Where the flash modules of the shadow-RAM parts (gqab, MAC type 70; gqag, 72) lie and how
// large they are, on the device (from its shadow-RAM pointer words) and inside a combo image
// (from the image's own words). Corrupted or empty pointers are reported, never guessed.
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"

namespace {

// Module 21's place on gqag counts from after the option-ROM area or the 128 KB before it.
constexpr uint32_t kGqagFirmwareShiftWithOrom = 0xA0000;
constexpr uint32_t kGqagFirmwareShiftWithoutOrom = 0x20000;
constexpr uint32_t kGqagOromSize = 0x80000;
constexpr uint32_t kGqagModuleSizeWithOrom = 0xFB000;
constexpr uint32_t kGqagModuleSizeWithoutOrom = 0x7B000;
// The signature byte of word 0x12 in an image bank: bits 7..6 = 01.
constexpr uint32_t kSignatureByte = 2 * KOR_TREMIX_WORD_SIZE + 1;

KorAdapter* _KorTremixFlashAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    return _KorTremixResolve(handle, &adapter, &context) ? adapter : nullptr;
}

bool _KorTremixFlashAboveOneMb(const KorAdapter* adapter) {
    return adapter->FlashInfo.WindowSize > KOR_TREMIX_FLASH_ONE_MB;
}

KOR_STATUS _KorTremixReadPointerWord(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value) {
    return _KorTremixReadEeprom16(handle, word, value);
}

// An image word, little-endian; a word past the given length is a bad image.
KOR_STATUS _KorTremixImageWord(const uint8_t* image, uint32_t length, uint32_t word, uint16_t* value) {
    if (image == nullptr || (uint64_t)word * 2 + 2 > length) {
        return KOR_FLASH_IMAGE_BAD;
    }
    *value = (uint16_t)(image[2 * word] | image[2 * word + 1] << 8);
    return KOR_SUCCESS;
}

// gqag: whether word 0x4A (device or image) holds an option-ROM pointer.
KOR_STATUS _KorGqagDeviceHasOrom(KOR_ADAPTER_HANDLE handle, bool* present) {
    uint16_t value = 0;
    if (_KorTremixReadPointerWord(handle, KOR_TREMIX_WORD_OROM_POINTER, &value) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read correct OROM pointer!\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    *present = !_KorTremixPointerIsEmpty(value);
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqagImageHasOrom(const uint8_t* image, uint32_t length, bool* present) {
    uint16_t value = 0;
    const KOR_STATUS status = _KorTremixImageWord(image, length, KOR_TREMIX_WORD_OROM_POINTER, &value);
    if (status == KOR_SUCCESS) {
        *present = !_KorTremixPointerIsEmpty(value);
    }
    return status;
}

// A pointer word of the device as an offset; 0xFFFF is a corrupted pointer.
KOR_STATUS _KorTremixDevicePointer(KOR_ADAPTER_HANDLE handle, uint32_t word, uint32_t* offset) {
    uint16_t value = 0;
    const KOR_STATUS status = _KorTremixReadPointerWord(handle, word, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (value == 0xFFFF) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Shadow RAM FPA pointer corrupted!\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    *offset = _KorTremixPointerToOffset(value);
    return KOR_SUCCESS;
}

// The shadow-RAM bank the device runs from.
KOR_STATUS _KorTremixShadowRamBankOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    uint32_t eecd = 0;
    KorAdapter* adapter = _KorTremixFlashAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorTremixRead(adapter, KOR_TREMIX_REG_EECD, &eecd);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *offset = (eecd & KOR_TREMIX_EECD_VALID_BANK_HIGH) != 0 ? KOR_TREMIX_SHADOW_RAM_BANK_BYTES : 0;
    return KOR_SUCCESS;
}

// The option ROM of gqab runs from 0x2000 to the nearer of the firmware and the free area.
KOR_STATUS _KorGqabOromSizeFromWords(uint16_t firmware, uint16_t freeArea, uint32_t* size) {
    if (_KorTremixPointerIsEmpty(firmware)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read correct FW pointer!\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    if (_KorTremixPointerIsEmpty(freeArea)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read correct Free Area pointer!\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    const uint32_t a = _KorTremixPointerToOffset(firmware);
    const uint32_t b = _KorTremixPointerToOffset(freeArea);
    const uint32_t next = a < b ? a : b;
    // A module placed inside the first 8 KB leaves no option-ROM area at all.
    *size = next > KOR_TREMIX_FLASH_OROM_OFFSET ? next - KOR_TREMIX_FLASH_OROM_OFFSET : 0;
    return KOR_SUCCESS;
}

}  // namespace

bool _KorGqabIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    KorAdapter* adapter = _KorTremixFlashAdapter(handle);
    if (adapter == nullptr) {
        return false;
    }
    const bool supported = module == KOR_TREMIX_MODULE_SHADOW_RAM || module == KOR_TREMIX_MODULE_FIRMWARE ||
                           module == KOR_TREMIX_MODULE_FREE_AREA ||
                           (module == KOR_TREMIX_MODULE_OPTION_ROM && _KorTremixFlashAboveOneMb(adapter));
    if (!supported) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash module not supported: %d\n", (int)module);
    }
    return supported;
}

bool _KorGqagIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module) {
    return _KorTremixFlashAdapter(handle) != nullptr &&
           (module == KOR_TREMIX_MODULE_SHADOW_RAM || module == KOR_TREMIX_MODULE_FIRMWARE ||
            module == KOR_TREMIX_MODULE_FREE_AREA || module == KOR_TREMIX_MODULE_SECURED);
}

bool _KorGqabIsFlashModuleSigned(KOR_ADAPTER_HANDLE /*handle*/, KOR_FLASH_MODULE_ID module) {
    return module == KOR_TREMIX_MODULE_FIRMWARE;
}

KOR_STATUS _KorTremixGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE /*handle*/, KOR_FLASH_MODULE_ID module,
                                                 uint32_t* wordIndex) {
    if (wordIndex == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TREMIX_MODULE_FIRMWARE) {
        *wordIndex = KOR_TREMIX_WORD_FIRMWARE_POINTER;
    } else if (module == KOR_TREMIX_MODULE_FREE_AREA) {
        *wordIndex = KOR_TREMIX_WORD_FREE_AREA_POINTER;
    } else {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqagReadOromPointer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* wordIndex) {
    if (wordIndex == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    switch (module) {
    case KOR_TREMIX_MODULE_FREE_AREA: *wordIndex = KOR_TREMIX_WORD_FREE_AREA_POINTER; return KOR_SUCCESS;
    case KOR_TREMIX_MODULE_FIRMWARE: *wordIndex = KOR_TREMIX_WORD_FIRMWARE_POINTER; return KOR_SUCCESS;
    case KOR_TREMIX_MODULE_SECURED: {
        bool orom = false;
        const KOR_STATUS status = _KorGqagDeviceHasOrom(handle, &orom);
        if (status != KOR_SUCCESS) {
            return status;
        }
        *wordIndex = orom ? KOR_TREMIX_WORD_OROM_POINTER : KOR_TREMIX_WORD_SECURED_POINTER_NO_OROM;
        return KOR_SUCCESS;
    }
    default: return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS _KorGqabGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset) {
    KorAdapter* adapter = _KorTremixFlashAdapter(handle);
    if (adapter == nullptr || offset == nullptr || !_KorGqabIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    switch (module) {
    case KOR_TREMIX_MODULE_SHADOW_RAM: return _KorTremixShadowRamBankOffset(handle, offset);
    case KOR_TREMIX_MODULE_OPTION_ROM:
        if (!_KorTremixFlashAboveOneMb(adapter)) {
            return KOR_FLASH_REGION_EMPTY;
        }
        *offset = KOR_TREMIX_FLASH_OROM_OFFSET;
        return KOR_SUCCESS;
    case KOR_TREMIX_MODULE_FIRMWARE: return _KorTremixDevicePointer(handle, KOR_TREMIX_WORD_FIRMWARE_POINTER, offset);
    default: return _KorTremixDevicePointer(handle, KOR_TREMIX_WORD_FREE_AREA_POINTER, offset);
    }
}

KOR_STATUS _KorGqagGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* offset) {
    KorAdapter* adapter = _KorTremixFlashAdapter(handle);
    if (adapter == nullptr || offset == nullptr || !_KorGqagIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TREMIX_MODULE_SHADOW_RAM) {
        return _KorTremixShadowRamBankOffset(handle, offset);
    }
    uint32_t word = 0;
    KOR_STATUS status = _KorGqagReadOromPointer(handle, module, &word);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (module != KOR_TREMIX_MODULE_FIRMWARE) {
        return _KorTremixDevicePointer(handle, word, offset);
    }
    if (!_KorTremixFlashAboveOneMb(adapter)) {
        return KOR_FLASH_REGION_EMPTY;
    }
    uint32_t place = 0;
    status = _KorTremixDevicePointer(handle, word, &place);
    if (status != KOR_SUCCESS) {
        return status;
    }
    bool orom = false;
    status = _KorGqagDeviceHasOrom(handle, &orom);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t shift = orom ? kGqagFirmwareShiftWithOrom : kGqagFirmwareShiftWithoutOrom;
    *offset = place > shift ? place - shift : place;
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size) {
    if (_KorTremixFlashAdapter(handle) == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    switch (module) {
    case KOR_TREMIX_MODULE_SHADOW_RAM: *size = KOR_TREMIX_SHADOW_RAM_BANK_BYTES; return KOR_SUCCESS;
    case KOR_TREMIX_MODULE_OPTION_ROM:
        if (_KorTremixReadPointerWord(handle, KOR_TREMIX_WORD_FIRMWARE_POINTER, &first) != KOR_SUCCESS) {
            first = 0xFFFF;
        }
        if (_KorTremixReadPointerWord(handle, KOR_TREMIX_WORD_FREE_AREA_POINTER, &second) != KOR_SUCCESS) {
            second = 0xFFFF;
        }
        return _KorGqabOromSizeFromWords(first, second, size);
    case KOR_TREMIX_MODULE_FIRMWARE:
    case KOR_TREMIX_MODULE_FREE_AREA:
        if (_KorTremixReadPointerWord(handle, KOR_TREMIX_WORD_FREE_AREA_SIZE, &first) != KOR_SUCCESS ||
            _KorTremixPointerIsEmpty(first)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Shadow RAM FPA size corrupted!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        *size = (uint32_t)first * KOR_TREMIX_POINTER_UNIT;
        return KOR_SUCCESS;
    default: return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS _KorGqagGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* size) {
    if (_KorTremixFlashAdapter(handle) == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TREMIX_MODULE_SHADOW_RAM) {
        *size = KOR_TREMIX_SHADOW_RAM_BANK_BYTES;
        return KOR_SUCCESS;
    }
    if (module != KOR_TREMIX_MODULE_OPTION_ROM && module != KOR_TREMIX_MODULE_FIRMWARE &&
        module != KOR_TREMIX_MODULE_FREE_AREA && module != KOR_TREMIX_MODULE_SECURED) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t value = 0;
    if (module == KOR_TREMIX_MODULE_FIRMWARE) {
        if (_KorTremixReadPointerWord(handle, KOR_TREMIX_WORD_FIRMWARE_POINTER, &value) != KOR_SUCCESS ||
            _KorTremixPointerIsEmpty(value)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read correct FW pointer!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        if (_KorTremixReadPointerWord(handle, KOR_TREMIX_WORD_FREE_AREA_POINTER, &value) != KOR_SUCCESS ||
            _KorTremixPointerIsEmpty(value)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read correct Free Area pointer!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
    } else if (module != KOR_TREMIX_MODULE_OPTION_ROM) {
        if (_KorTremixReadPointerWord(handle, KOR_TREMIX_WORD_FREE_AREA_SIZE, &value) != KOR_SUCCESS ||
            _KorTremixPointerIsEmpty(value)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Shadow RAM FPA size corrupted!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
    }
    bool orom = false;
    const KOR_STATUS status = _KorGqagDeviceHasOrom(handle, &orom);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (module == KOR_TREMIX_MODULE_OPTION_ROM) {
        *size = orom ? kGqagOromSize : 0;
    } else {
        *size = orom ? kGqagModuleSizeWithOrom : kGqagModuleSizeWithoutOrom;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                                const uint8_t* image, uint32_t length, uint32_t* size) {
    if (_KorTremixFlashAdapter(handle) == nullptr || size == nullptr || image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    KOR_STATUS status = KOR_SUCCESS;
    switch (module) {
    case KOR_TREMIX_MODULE_SHADOW_RAM: *size = KOR_TREMIX_SHADOW_RAM_BANK_BYTES; return KOR_SUCCESS;
    case KOR_TREMIX_MODULE_OPTION_ROM:
        status = _KorTremixImageWord(image, length, KOR_TREMIX_WORD_FIRMWARE_POINTER, &first);
        if (status == KOR_SUCCESS) {
            status = _KorTremixImageWord(image, length, KOR_TREMIX_WORD_FREE_AREA_POINTER, &second);
        }
        return status != KOR_SUCCESS ? status : _KorGqabOromSizeFromWords(first, second, size);
    case KOR_TREMIX_MODULE_FIRMWARE:
    case KOR_TREMIX_MODULE_FREE_AREA:
        status = _KorTremixImageWord(image, length, KOR_TREMIX_WORD_FREE_AREA_SIZE, &first);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (_KorTremixPointerIsEmpty(first)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Shadow RAM FPA size offset corrupted!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
        *size = (uint32_t)first * KOR_TREMIX_POINTER_UNIT;
        return KOR_SUCCESS;
    default: return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS _KorGqagGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                                const uint8_t* image, uint32_t length, uint32_t* size) {
    if (_KorTremixFlashAdapter(handle) == nullptr || size == nullptr || image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TREMIX_MODULE_SHADOW_RAM) {
        *size = KOR_TREMIX_SHADOW_RAM_BANK_BYTES;
        return KOR_SUCCESS;
    }
    uint16_t value = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (module == KOR_TREMIX_MODULE_FIRMWARE) {
        status = _KorTremixImageWord(image, length, KOR_TREMIX_WORD_FIRMWARE_POINTER, &value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (_KorTremixPointerIsEmpty(value)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Could not read correct FW pointer!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
    } else if (module == KOR_TREMIX_MODULE_FREE_AREA) {
        status = _KorTremixImageWord(image, length, KOR_TREMIX_WORD_FREE_AREA_SIZE, &value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (_KorTremixPointerIsEmpty(value)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Shadow RAM FPA size offset corrupted!\n");
            return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
        }
    } else if (module != KOR_TREMIX_MODULE_OPTION_ROM && module != KOR_TREMIX_MODULE_SECURED) {
        return KOR_INVALID_PARAMETER;
    }
    bool orom = false;
    status = _KorGqagImageHasOrom(image, length, &orom);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (module == KOR_TREMIX_MODULE_OPTION_ROM) {
        *size = orom ? kGqagOromSize : 0;
    } else {
        *size = orom ? kGqagModuleSizeWithOrom : kGqagModuleSizeWithoutOrom;
    }
    return KOR_SUCCESS;
}

namespace {

// Module 0 of an image: the first bank whose word 0x12 carries the signature.
KOR_STATUS _KorTremixImageShadowRamOffset(const uint8_t* image, uint32_t length, uint32_t* offset) {
    for (uint32_t bank = 0; bank < 2; ++bank) {
        const uint32_t at = bank * KOR_TREMIX_SHADOW_RAM_BANK_BYTES + kSignatureByte;
        if (at < length && (image[at] & 0xC0) == 0x40) {
            *offset = bank * KOR_TREMIX_SHADOW_RAM_BANK_BYTES;
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "No valid Shadow RAM bank found in image!\n");
    return KOR_FLASH_IMAGE_BAD;
}

KOR_STATUS _KorTremixImagePointer(const uint8_t* image, uint32_t length, KOR_FLASH_MODULE_ID module, uint32_t word,
                                  uint32_t* offset) {
    uint16_t value = 0;
    const KOR_STATUS status = _KorTremixImageWord(image, length, word, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (_KorTremixPointerIsEmpty(value)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Pointer for module %d is empty\n", (int)module);
        return KOR_FLASH_REGION_EMPTY;
    }
    *offset = _KorTremixPointerToOffset(value);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorGqabGetModuleOffsetFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                             const uint8_t* image, uint32_t length, uint32_t* offset) {
    KorAdapter* adapter = _KorTremixFlashAdapter(handle);
    if (adapter == nullptr || offset == nullptr || image == nullptr ||
        !_KorGqabIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    switch (module) {
    case KOR_TREMIX_MODULE_SHADOW_RAM: return _KorTremixImageShadowRamOffset(image, length, offset);
    case KOR_TREMIX_MODULE_OPTION_ROM:
        if (!_KorTremixFlashAboveOneMb(adapter)) {
            return KOR_FLASH_REGION_EMPTY;
        }
        *offset = KOR_TREMIX_FLASH_OROM_OFFSET;
        return KOR_SUCCESS;
    case KOR_TREMIX_MODULE_FIRMWARE:
        return _KorTremixImagePointer(image, length, module, KOR_TREMIX_WORD_FIRMWARE_POINTER, offset);
    default: return _KorTremixImagePointer(image, length, module, KOR_TREMIX_WORD_FREE_AREA_POINTER, offset);
    }
}

KOR_STATUS _KorGqagGetModuleOffsetFromBuffer(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module,
                                             const uint8_t* image, uint32_t length, uint32_t* offset) {
    KorAdapter* adapter = _KorTremixFlashAdapter(handle);
    if (adapter == nullptr || offset == nullptr || image == nullptr ||
        !_KorGqagIsFlashModuleSupported(handle, module)) {
        return KOR_INVALID_PARAMETER;
    }
    if (module == KOR_TREMIX_MODULE_SHADOW_RAM) {
        return _KorTremixImageShadowRamOffset(image, length, offset);
    }
    bool orom = false;
    KOR_STATUS status = _KorGqagImageHasOrom(image, length, &orom);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (module == KOR_TREMIX_MODULE_FREE_AREA) {
        return _KorTremixImagePointer(image, length, module, KOR_TREMIX_WORD_FREE_AREA_POINTER, offset);
    }
    if (module == KOR_TREMIX_MODULE_SECURED) {
        // The image's own word 0x4A names the secured module's pointer word: the layout is the
        // image's, not the device's.
        const uint32_t word = orom ? KOR_TREMIX_WORD_OROM_POINTER : KOR_TREMIX_WORD_SECURED_POINTER_NO_OROM;
        return _KorTremixImagePointer(image, length, module, word, offset);
    }
    if (!_KorTremixFlashAboveOneMb(adapter)) {
        return KOR_FLASH_REGION_EMPTY;
    }
    uint32_t place = 0;
    status = _KorTremixImagePointer(image, length, module, KOR_TREMIX_WORD_FIRMWARE_POINTER, &place);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t shift = orom ? kGqagFirmwareShiftWithOrom : kGqagFirmwareShiftWithoutOrom;
    // A pointer below the shift would wrap: it is no place inside the image.
    if (place < shift) {
        return KOR_FLASH_IMAGE_BAD;
    }
    *offset = place - shift;
    return KOR_SUCCESS;
}
