// Generic flash verifications and the shared-image writer (see kor_flash_verify.h).
#include "kor_flash_verify.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;
constexpr uint32_t KOR_DEBUG_CLASS_FLASH = 0x80000;
constexpr uint32_t KOR_VERIFY_PROGRESS_INTERVAL = 1000;
constexpr uint32_t KOR_EEPROM_TYPE_SHADOW_RAM = 2;

// Modules a whole-NVM verify looks at (1 to 27, 22 excluded) and the shared writer writes.
constexpr uint32_t KOR_VERIFY_FIRST_MODULE = 1;
constexpr uint32_t KOR_LAST_COMBO_MODULE = 27;
constexpr uint32_t KOR_VERIFY_EXCLUDED_MODULE = 22;

void _KorProgress(KOR_PROGRESS_CALLBACK progress, uint64_t done, uint64_t total) {
    if (progress != nullptr && total != 0) {
        progress((uint8_t)(done * 100 / total));
    }
}

}  // namespace

KOR_STATUS KorGenericVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t skip, const uint8_t* image, uint32_t size,
                                 uint32_t* offset, KOR_PROGRESS_CALLBACK progress) {
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t reported = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &reported);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t partSize = 0;
    status = _KorGetFlashPartSizeFromInfo(handle, &partSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (partSize < size) {
        return KOR_FLASH_TOO_SMALL;
    }
    uint32_t start = 0;
    status = KorGetFlashVerifyStartOffset(handle, &start);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    if (status != KOR_SUCCESS) {
        start = 0;
    }
    const uint64_t first = (uint64_t)start + skip;
    const uint64_t end = (uint64_t)size > first ? size - first : 0;
    status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_READ);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    uint64_t i = first;
    for (; i < reported && i < end; ++i) {
        if (i % KOR_VERIFY_PROGRESS_INTERVAL == 0) {
            _KorProgress(progress, i, end);
        }
        uint8_t value = 0;
        status = KorReadFlash8(handle, (uint32_t)i, &value);
        if (status != KOR_SUCCESS || value != image[i]) {
            status = status != KOR_SUCCESS ? KOR_FLASH_READ_FAILED : KOR_FLASH_IMAGE_BAD;
            if (offset != nullptr) {
                *offset = (uint32_t)i;
            }
            KorReleaseFlashOwnership(handle);
            return status;
        }
    }
    KorReleaseFlashOwnership(handle);
    if (size > reported && i < end) {
        // The rest lies beyond the mapped window; without a serial flash read it cannot be
        // confirmed.
        if (offset != nullptr) {
            *offset = (uint32_t)i;
        }
        return KOR_FLASH_READ_FAILED;
    }
    if (progress != nullptr) {
        progress(100);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGenericVerifyNvmModule(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t module,
                                      uint32_t* offset, KOR_PROGRESS_CALLBACK progress) {
    const char* name = "_KorGenericVerifyNvmModule";
    if (handle == nullptr || image == nullptr || size == 0 || offset == nullptr) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error: Invalid parameter\n", name);
        return KOR_INVALID_PARAMETER;
    }
    if (!KorIsFlashModuleSupported(handle, module)) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error: Module %d is not supported\n", name, (int)module);
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    uint32_t flashModuleSize = 0;
    KOR_STATUS status = KorGetFlashModuleSize(handle, module, &flashModuleSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Error: Unable to get module size\n");
        return status;
    }
    uint8_t* moduleData = nullptr;
    uint32_t moduleSize = 0;
    status = KorGetModuleFromComboImage(handle, module, const_cast<uint8_t*>(image), size, &moduleData, &moduleSize);
    if (status != KOR_SUCCESS) {
        if (status == KOR_FLASH_REGION_EMPTY) {
            KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error 0x%X - Empty module %d pointer\n", name, status,
                          (int)module);
        } else {
            KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error 0x%X - Problem getting module %d from combo image\n", name,
                          status, (int)module);
        }
        return status;
    }
    // The module must lie inside the image the caller gave.
    if (moduleData == nullptr || moduleData < image || (uint64_t)(moduleData - image) + moduleSize > size) {
        return KOR_FLASH_IMAGE_BAD;
    }
    if (flashModuleSize < moduleSize) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH,
                      "%s: Error: Mismatch between sizes of module %d in flash (%d bytes) and file (%d bytes)\n", name,
                      (int)module, (int)flashModuleSize, (int)moduleSize);
        return KOR_EEPROM_SIZE_INCORRECT;
    }
    if (moduleSize == 0) {
        return KOR_SUCCESS;
    }
    uint8_t* fromFlash = (uint8_t*)KOR_ALLOCATE(moduleSize);
    if (fromFlash == nullptr) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error: Unable to allocate ModuleBufferFromFlash memory\n", name);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = KorReadFlashModule(handle, module, 0, fromFlash, moduleSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error 0x%X - read module %d failed\n", name, status, (int)module);
        KOR_FREE(fromFlash);
        return status;
    }
    const uint32_t tenth = moduleSize >= 10 ? moduleSize / 10 : 0;
    for (uint32_t i = 0; i < moduleSize; ++i) {
        if (fromFlash[i] != moduleData[i]) {
            *offset = i;
            KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error 0x%X - module %d verification failed on offset 0x%X\n",
                          name, KOR_FLASH_IMAGE_BAD, (int)module, i);
            KOR_FREE(fromFlash);
            return KOR_FLASH_IMAGE_BAD;
        }
        if (tenth != 0 && (i + 1) % tenth == 0) {
            _KorProgress(progress, i + 1, moduleSize);
        }
    }
    KOR_FREE(fromFlash);
    return KOR_SUCCESS;
}

KOR_STATUS KorGenericVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failingModule,
                               uint32_t* detail, KOR_PROGRESS_CALLBACK progress) {
    const char* name = "KorGenericVerifyNvm";
    uint32_t modules[KOR_LAST_COMBO_MODULE + 1] = {};
    uint32_t count = 0;
    for (uint32_t module = KOR_VERIFY_FIRST_MODULE; module <= KOR_LAST_COMBO_MODULE; ++module) {
        if (module != KOR_VERIFY_EXCLUDED_MODULE && KorIsFlashModuleSupported(handle, module)) {
            modules[count++] = module;
        }
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t moduleSize = 0;
        status = KorGetFlashModuleSize(handle, modules[i], &moduleSize);
        if (status != KOR_SUCCESS) {
            return status;
        }
        uint32_t scratch = 0;
        status =
            _KorGenericVerifyNvmModule(handle, image, size, modules[i], detail != nullptr ? detail : &scratch, nullptr);
        _KorProgress(progress, i + 1, count);
        if (status == KOR_FLASH_REGION_EMPTY) {
            KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Warning 0x%X - Empty module %d pointer\n", name, status,
                          (int)modules[i]);
            continue;
        }
        if (status != KOR_SUCCESS) {
            if (failingModule != nullptr) {
                *failingModule = modules[i];
            }
            KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "%s: Error 0x%X - module %d verification failed\n", name, status,
                          (int)modules[i]);
            return status;
        }
    }
    return status;
}

KOR_STATUS KorGenericWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t size, uint32_t flags,
                                             KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Entering KorGenericWriteSharedFlashImageEx. \n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_EEPROM_INFO* eeprom = KorGetEepromInfo(handle);
    if (eeprom != nullptr && eeprom->Type != KOR_EEPROM_TYPE_SHADOW_RAM) {
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (size < KOR_SHARED_IMAGE_MINIMUM_SIZE || size > flashSize) {
        return KOR_FLASH_IMAGE_BAD;
    }
    // Let the adapter update the manageability checksums inside the image.
    const uint32_t wordCount = size / 2;
    uint16_t* words = (uint16_t*)KOR_ALLOCATE((uint64_t)wordCount * 2);
    if (words == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    for (uint32_t i = 0; i < wordCount; ++i) {
        words[i] = (uint16_t)(image[2 * i] | (image[2 * i + 1] << 8));
    }
    status = KorUpdateManageabilityCrcs(handle, words, wordCount);
    if (status != KOR_SUCCESS) {
        KOR_FREE(words);
        return status;
    }
    for (uint32_t i = 0; i < wordCount; ++i) {
        image[2 * i] = (uint8_t)words[i];
        image[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
    KOR_FREE(words);

    uint32_t modules[KOR_LAST_COMBO_MODULE + 1] = {};
    uint32_t count = 0;
    for (uint32_t module = 0; module <= KOR_LAST_COMBO_MODULE; ++module) {
        if (KorIsFlashModuleSupported(handle, module)) {
            modules[count++] = module;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t module = modules[i];
        _KorProgress(progress, i, count);
        uint8_t* data = nullptr;
        uint32_t length = 0;
        if (KorGetModuleFromComboImage(handle, module, image, size, &data, &length) != KOR_SUCCESS || data == nullptr ||
            data < image || (uint64_t)(data - image) + length > size) {
            return KOR_FLASH_IMAGE_BAD;
        }
        if (module == KOR_FLASH_MODULE_SHADOW_RAM) {
            const uint32_t moduleWords = length / 2;
            uint16_t* shadow = (uint16_t*)KOR_ALLOCATE((uint64_t)(moduleWords != 0 ? moduleWords : 1) * 2);
            if (shadow == nullptr) {
                return KOR_RESOURCE_ALLOCATION_FAILED;
            }
            for (uint32_t w = 0; w < moduleWords; ++w) {
                shadow[w] = (uint16_t)(data[2 * w] | (data[2 * w + 1] << 8));
            }
            // The keep flag from the caller; the device's module pointers are kept (1); no
            // current copy of the device's words is handed in.
            status = KorWriteSharedShadowRamImage(handle, shadow, length,
                                                  (flags & KOR_SHARED_IMAGE_FLAG_SHADOW_RAM) != 0 ? 1 : 0, 1, nullptr);
            KOR_FREE(shadow);
            if (status != KOR_SUCCESS) {
                return KOR_EEPROM_WRITE_FAILURE;
            }
        } else if (module == KOR_FLASH_MODULE_OPTION_ROM && (flags & KOR_SHARED_IMAGE_FLAG_SKIP_OPTION_ROM) != 0) {
            continue;
        } else {
            status = KorUpdateFlashModule(handle, module, data, length);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    if (progress != nullptr) {
        progress(100);
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorGenericWriteSharedFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t size,
                                           KOR_PROGRESS_CALLBACK progress) {
    return KorGenericWriteSharedFlashImageEx(handle, image, size, 0, progress);
}

void KorConvertWordsToBytes(const uint16_t* words, uint32_t count, uint8_t* bytes) {
    if (words == nullptr || bytes == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bytes[2 * i] = (uint8_t)(words[i] >> 8);
        bytes[2 * i + 1] = (uint8_t)words[i];
    }
}

KOR_STATUS KorIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled) {
    if (!KorIsAdapterHandleValid(handle) || disabled == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.IsSecurityCheckDisabled == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.IsSecurityCheckDisabled(handle, disabled);
}
