// NVM feature configuration and immediate fields of the 40-gigabit module: the firmware's
// element commands (0x0704, 0x0705) under the tools queue or, in base-driver mode, under
// flash ownership, and the feature-configuration area read from the shadow RAM or an image
// and written into an image.
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint32_t KOR_FLASH_READ = 0;
constexpr uint32_t KOR_FLASH_WRITE = 1;
constexpr uint32_t KOR_SELK_FEATURE_RECORD_WORDS = 2;

// The area's first word (its length word), or 0xC86A0005 when the pointer names none.
KOR_STATUS _KorSelkFeatureArea(uint16_t pointer, uint32_t* area) {
    if (selk_nvm_pointer_absent(pointer)) {
        return KOR_SELK_NO_NVM_AREA;
    }
    *area = selk_nvm_pointer_to_words(pointer);
    return KOR_SUCCESS;
}

void _KorSelkPutRecord(uint8_t* record, uint16_t first, uint16_t second) {
    record[0] = (uint8_t)(first >> 8);
    record[1] = (uint8_t)first;
    record[2] = (uint8_t)(second >> 8);
    record[3] = (uint8_t)second;
}

KOR_STATUS _KorSelkNvmConfigByAq(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, bool write, uint16_t flags,
                                 uint32_t fieldId, void* data, uint16_t length, uint16_t count, uint32_t* countOut) {
    const bool baseDriver = _KorSelkBaseDriverRoute(adapter);
    const KOR_ADAPTER_HANDLE handle = context->Hw.adapter;
    KOR_STATUS status = baseDriver ? KorAcquireFlashOwnership(handle, write ? KOR_FLASH_WRITE : KOR_FLASH_READ)
                                   : _KorSelkAcquireToolsAq(adapter, true);
    if (status != KOR_SUCCESS) {
        return status;
    }
    selk_status sent = SELK_SUCCESS;
    if (write) {
        sent = selk_aq_write_nvm_config(&context->Hw, flags, data, length, count, nullptr);
    } else {
        uint16_t elements = 0;
        sent = selk_aq_read_nvm_config(&context->Hw, flags, fieldId, data, length, &elements, nullptr);
        if (sent == SELK_SUCCESS && countOut != nullptr) {
            *countOut = elements;
        }
    }
    if (baseDriver) {
        KorReleaseFlashOwnership(handle);
    } else {
        _KorSelkReleaseToolsAq(adapter);
    }
    return sent == SELK_SUCCESS ? KOR_SUCCESS : KOR_SELK_FW_COMMAND_FAILED;
}

}  // namespace

KOR_STATUS _KorSelkReadNvmConfig(KOR_ADAPTER_HANDLE handle, uint32_t fieldId, void* data, uint16_t length,
                                 uint32_t* count, bool immediate) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t flags = immediate ? SELK_NVM_CONFIG_IMMEDIATE : 0;
    if (fieldId == 0) {
        flags |= SELK_NVM_CONFIG_FIRST;
    }
    return _KorSelkNvmConfigByAq(adapter, context, false, flags, fieldId, data, length, 0, count);
}

KOR_STATUS _KorSelkWriteNvmConfig(KOR_ADAPTER_HANDLE handle, const void* data, uint16_t length, uint16_t count,
                                  bool immediate) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkNvmConfigByAq(adapter, context, true, immediate ? SELK_NVM_CONFIG_IMMEDIATE : 0, 0,
                                 const_cast<void*>(data), length, count, nullptr);
}

KOR_STATUS _KorSelkReadFeatureConfig(KOR_ADAPTER_HANDLE handle, uint8_t* records, uint32_t* count) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(handle, SELK_SR_FEATURE_CONFIG_PTR, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t area = 0;
    status = _KorSelkFeatureArea(pointer, &area);
    if (status != KOR_SUCCESS) {
        *count = 0;
        return status;
    }
    uint16_t length = 0;
    status = KorReadEeprom16(handle, area, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t size = 0;
    status = _KorSelkGetShadowRamSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: _KorSelkGetShadowRamSize function failed\n");
        return status;
    }
    if (length > size || (uint64_t)area + 1 + length > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: FeatureConfigLength 0x%X exceeds Shadow RAM size 0x%X\n", length,
                      size);
        *count = 0;
        return KOR_FLASH_IMAGE_BAD;
    }
    // Whole records only: an odd length word leaves its last word out.
    const uint32_t n = length / KOR_SELK_FEATURE_RECORD_WORDS;
    if (records != nullptr) {
        if (*count < n) {
            return KOR_NOT_ENOUGH_SPACE;
        }
        if (n != 0) {
            uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE(n * KOR_SELK_FEATURE_RECORD_WORDS * 2));
            if (words == nullptr) {
                return KOR_RESOURCE_ALLOCATION_FAILED;
            }
            status = KorReadEepromBuffer16(handle, area + 1, n * KOR_SELK_FEATURE_RECORD_WORDS, words);
            for (uint32_t i = 0; status == KOR_SUCCESS && i < n; ++i) {
                _KorSelkPutRecord(records + i * KOR_SELK_FEATURE_RECORD_SIZE, words[2 * i], words[2 * i + 1]);
            }
            KOR_FREE(words);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    *count = n;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkReadFeatureConfigFromBuffer(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                               uint8_t* records, uint32_t* count) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t area = 0;
    if (SELK_SR_FEATURE_CONFIG_PTR >= imageWords ||
        _KorSelkFeatureArea(image[SELK_SR_FEATURE_CONFIG_PTR], &area) != KOR_SUCCESS) {
        *count = 0;
        return KOR_SELK_NO_NVM_AREA;
    }
    if (area >= imageWords) {
        *count = 0;
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t n = image[area] / KOR_SELK_FEATURE_RECORD_WORDS;
    if (records == nullptr) {
        *count = n;
        return KOR_SUCCESS;
    }
    if (*count < n) {
        *count = n;
        return KOR_NOT_ENOUGH_SPACE;
    }
    uint32_t copied = 0;
    for (; copied < n; ++copied) {
        const uint64_t second = (uint64_t)area + 2 + 2ull * copied;
        if (second >= imageWords) {
            break;
        }
        _KorSelkPutRecord(records + copied * KOR_SELK_FEATURE_RECORD_SIZE, image[second - 1], image[second]);
    }
    *count = copied;
    return copied == n ? KOR_SUCCESS : KOR_FLASH_IMAGE_BAD;
}

KOR_STATUS _KorSelkWriteFeatureConfigToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                              const uint8_t* records, uint32_t count) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || (records == nullptr && count != 0)) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t area = 0;
    if (SELK_SR_FEATURE_CONFIG_PTR >= imageWords ||
        _KorSelkFeatureArea(image[SELK_SR_FEATURE_CONFIG_PTR], &area) != KOR_SUCCESS) {
        return KOR_SELK_NO_NVM_AREA;
    }
    if (area >= imageWords) {
        return KOR_FLASH_IMAGE_BAD;
    }
    if (image[area] / KOR_SELK_FEATURE_RECORD_WORDS < count) {
        return KOR_INVALID_PARAMETER;
    }
    image[area] = (uint16_t)(KOR_SELK_FEATURE_RECORD_WORDS * count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t second = (uint64_t)area + 2 + 2ull * i;
        if (second >= imageWords) {
            return KOR_FLASH_IMAGE_BAD;
        }
        const uint8_t* r = records + i * KOR_SELK_FEATURE_RECORD_SIZE;
        image[second - 1] = (uint16_t)(r[0] << 8 | r[1]);
        image[second] = (uint16_t)(r[2] << 8 | r[3]);
    }
    return KOR_SUCCESS;
}
