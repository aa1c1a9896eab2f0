// The NVM feature configuration of the embedded TQF_a parts (pairs of feature id and value
// behind word 0x49), its preservation across an NVM update, the immediate fields behind word
// 0x4E, and the minimum valid revision words that the Tqe image validation reads.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_private_ops.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_eeprom.h"
#include "private/parvox_nvm_features.h"
#include "shared/parvox_host_interface.h"

namespace {

constexpr uint16_t kWordFeatureConfig = 0x49;
constexpr uint16_t kWordImmediateFields = 0x4E;
constexpr uint16_t kPointerNone = 0x7FFF;
constexpr uint16_t kPointerSectorBit = 0x8000;
constexpr uint32_t kSectorWords = 2048;
constexpr uint16_t kListEnd = 0xFFFF;

constexpr uint8_t kHiCommandNvmConfiguration = 0x3A;
constexpr uint32_t kNvmConfigurationHeaderBytes = 12;  // command header, type, length
constexpr uint32_t kNvmConfigurationMaxBytes = PARVOX_HI_MAX_BLOCK_BYTES - kNvmConfigurationHeaderBytes;

struct MIN_REVISION_WORDS {
    KOR_FLASH_MODULE_ID Module;
    uint16_t Low;
    uint16_t High;
};
constexpr MIN_REVISION_WORDS kMinRevisionWords[] = {{7, 0x48, 0x49}, {9, 0x46, 0x47}, {21, 0x4A, 0x4B}};

// The start word of a list from its pointer word; false when there is none.
bool _KorParvoxListStart(uint16_t pointer, uint32_t* start) {
    if ((pointer & kPointerNone) == kPointerNone) {
        return false;
    }
    *start = (pointer & kPointerSectorBit) != 0 ? (uint32_t)(pointer & kPointerNone) * kSectorWords : pointer;
    return true;
}

// Entries from pairs of words (id, value) up to an id 0xFFFF or `pairs`.
uint32_t _KorParvoxConvertEntries(const uint16_t* words, uint32_t pairs, uint8_t* entries) {
    uint32_t n = 0;
    for (; n < pairs && words[2 * n] != kListEnd; ++n) {
        entries[4 * n + 0] = (uint8_t)(words[2 * n] >> 8);
        entries[4 * n + 1] = (uint8_t)(words[2 * n] & 0xFF);
        entries[4 * n + 2] = (uint8_t)(words[2 * n + 1] >> 8);
        entries[4 * n + 3] = (uint8_t)(words[2 * n + 1] & 0xFF);
    }
    return n;
}

}  // namespace

KOR_STATUS _KorParvoxReadNvmConfig(KOR_ADAPTER_HANDLE handle, uint8_t* entries, uint32_t* count) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxReadNvmConfig\n");
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (count == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(handle, kWordFeatureConfig, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t start = 0;
    if (!_KorParvoxListStart(pointer, &start)) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    uint16_t length = 0;
    status = KorReadEeprom16(handle, start, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t size = 0;
    (void)KorGetEepromSize(handle, &size);
    if (length == 0 || length > size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid value of Feature Config Length.\n");
        return KOR_EEPROM_READ_FAILED;
    }
    if (length < 2) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "No preservation of Feature Configuration on device.\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    const uint32_t pairs = length / 2u;
    if (entries == nullptr || *count < pairs) {
        *count = pairs;
        return KOR_NOT_ENOUGH_SPACE;
    }
    uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE((uint64_t)length * sizeof(uint16_t)));
    if (words == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = KorReadEepromBuffer16(handle, start + 1, length, words);
    if (status == KOR_SUCCESS) {
        *count = _KorParvoxConvertEntries(words, pairs, entries);
    }
    KOR_FREE(words);
    return status;
}

KOR_STATUS _KorParvoxReadNvmConfigFromBuffer(KOR_ADAPTER_HANDLE /*handle*/, const uint16_t* image, uint32_t words,
                                             uint8_t* entries, uint32_t* count) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxReadNvmConfigFromBuffer\n");
    if (image == nullptr || count == nullptr || words <= kWordFeatureConfig) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t start = 0;
    if (!_KorParvoxListStart(image[kWordFeatureConfig], &start)) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    if (start >= words) {
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint16_t length = image[start];
    if (length < 2) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "No preservation of Feature Configuration in the image.\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    const uint32_t pairs = length / 2u;
    if (entries == nullptr || *count < pairs) {
        *count = pairs;
        return KOR_NOT_ENOUGH_SPACE;
    }
    if ((uint64_t)start + 2ull * pairs + 1 > words) {
        return KOR_FLASH_IMAGE_BAD;
    }
    *count = _KorParvoxConvertEntries(image + start + 1, pairs, entries);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWriteNvmConfigToBuffer(KOR_ADAPTER_HANDLE /*handle*/, uint16_t* image, uint32_t words,
                                            const uint8_t* entries, uint32_t count) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxWriteNvmConfigToBuffer\n");
    if (image == nullptr || (entries == nullptr && count != 0) || words <= kWordFeatureConfig) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t start = 0;
    if (!_KorParvoxListStart(image[kWordFeatureConfig], &start)) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    if (start >= words) {
        return KOR_FLASH_IMAGE_BAD;
    }
    const uint32_t pairs = image[start] / 2u;
    if ((uint64_t)start + 1 + 2ull * pairs > words || count > pairs) {
        return KOR_FLASH_IMAGE_BAD;
    }
    for (uint32_t i = 0; i < count; ++i) {
        image[start + 1 + 2 * i] = (uint16_t)(entries[4 * i] << 8 | entries[4 * i + 1]);
        image[start + 2 + 2 * i] = (uint16_t)(entries[4 * i + 2] << 8 | entries[4 * i + 3]);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxPreserveFeatureConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxPreserveFeatureConfig\n");
    uint32_t deviceCount = 0;
    KOR_STATUS status = _KorParvoxReadNvmConfig(handle, nullptr, &deviceCount);
    if (status != KOR_NOT_ENOUGH_SPACE) {
        return status;
    }
    uint8_t* device = static_cast<uint8_t*>(KOR_ALLOCATE((uint64_t)deviceCount * 4));
    if (device == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    uint8_t* fresh = nullptr;
    uint32_t freshCount = 0;
    status = _KorParvoxReadNvmConfig(handle, device, &deviceCount);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Cannot read ANVM Feature Configuration from device.\n");
    } else {
        status = _KorParvoxReadNvmConfigFromBuffer(handle, image, words, nullptr, &freshCount);
        if (status == KOR_NOT_ENOUGH_SPACE) {
            fresh = static_cast<uint8_t*>(KOR_ALLOCATE((uint64_t)freshCount * 4));
            status = fresh == nullptr ? KOR_RESOURCE_ALLOCATION_FAILED
                                      : _KorParvoxReadNvmConfigFromBuffer(handle, image, words, fresh, &freshCount);
            if (status != KOR_SUCCESS && fresh != nullptr) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Cannot read ANVM Feature Configuration from image.\n");
            }
        }
    }
    if (status == KOR_SUCCESS) {
        // Each device value goes to the first image entry of the same id; the image decides
        // which features exist.
        for (uint32_t d = 0; d < deviceCount; ++d) {
            for (uint32_t f = 0; f < freshCount; ++f) {
                if (fresh[4 * f] == device[4 * d] && fresh[4 * f + 1] == device[4 * d + 1]) {
                    fresh[4 * f + 2] = device[4 * d + 2];
                    fresh[4 * f + 3] = device[4 * d + 3];
                    break;
                }
            }
        }
        status = _KorParvoxWriteNvmConfigToBuffer(handle, image, words, fresh, freshCount);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: Feature Configuration preservation failed.\n");
        }
    }
    KOR_FREE(device);
    KOR_FREE(fresh);
    return status;
}

KOR_STATUS _KorParvoxWriteImmediateField(KOR_ADAPTER_HANDLE handle, uint16_t field, uint16_t value, uint16_t* image,
                                         uint32_t words) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxWriteImmediateField\n");
    if (_KorParvoxGetContext(handle) == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = _KorParvoxReadEeprom16(handle, kWordImmediateFields, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((pointer & kPointerNone) == kPointerNone) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid Immediate Field module pointer\n");
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    uint16_t size = 0;
    status = KorReadEeprom16(handle, pointer, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t eepromWords = 0;
    (void)KorGetEepromSize(handle, &eepromWords);
    if (size == 0 || size > eepromWords) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid Immediate Field module size\n");
        return KOR_EEPROM_READ_FAILED;
    }
    for (uint32_t at = (uint32_t)pointer + 1; at + 1 <= (uint32_t)pointer + size; at += 2) {
        uint16_t id = 0;
        status = KorReadEeprom16(handle, at, &id);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (id != field) {
            continue;
        }
        if (image == nullptr) {
            return KorWriteEeprom16(handle, at + 1, value);
        }
        if (at + 1 >= words) {
            return KOR_FLASH_IMAGE_BAD;
        }
        image[at + 1] = value;
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Did not found requested Immediate Field ID (0x%X)\n", field);
    return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
}

KOR_STATUS _KorTqeGetMinimalValidRevision(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* revision) {
    if (revision == nullptr || !KorIsFlashModuleSupported(handle, module) || !KorIsFlashModuleSigned(handle, module)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get minimal valid revision, wrong module.\n");
        return KOR_EEPROM_READ_FAILED;
    }
    for (const MIN_REVISION_WORDS& words : kMinRevisionWords) {
        if (words.Module != module) {
            continue;
        }
        uint16_t low = 0;
        uint16_t high = 0;
        if (KorReadEeprom16(handle, words.Low, &low) == KOR_SUCCESS &&
            KorReadEeprom16(handle, words.High, &high) == KOR_SUCCESS) {
            *revision = (uint32_t)high << 16 | low;
            return KOR_SUCCESS;
        }
        break;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get minimal rollback version \n");
    return KOR_EEPROM_READ_FAILED;
}

// The command carries its type (byte 4), the data length (bytes 8-9, low byte first) and the
// data from byte 12, and its length field counts all of them, so the firmware gets the whole
// configuration rather than a bare header.
KOR_STATUS _KorParvoxWriteNvmConfiguration(KOR_ADAPTER_HANDLE handle, const void* data, uint16_t length, uint8_t type) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxWriteNvmConfiguration\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr || length > kNvmConfigurationMaxBytes) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t buffer[PARVOX_HI_MAX_BLOCK_BYTES / 4] = {};
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer);
    const uint16_t total = (uint16_t)(length + kNvmConfigurationHeaderBytes);
    bytes[0] = kHiCommandNvmConfiguration;
    bytes[1] = (uint8_t)(total >> 8);
    bytes[2] = (uint8_t)(total & 0xFF);
    bytes[3] = PARVOX_HI_FIXED_CHECKSUM;
    bytes[4] = type;
    bytes[8] = (uint8_t)(length & 0xFF);
    bytes[9] = (uint8_t)(length >> 8);
    memcpy(bytes + kNvmConfigurationHeaderBytes, data, length);
    const uint32_t sent = (total + 3u) & ~3u;
    uint8_t status = 0;
    if (parvox_host_interface_command(&context->Hw, buffer, sent, PARVOX_HI_COMMAND_TIMEOUT_MS, false) !=
            PARVOX_SUCCESS ||
        parvox_get_hi_status(&context->Hw, &status) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to write byte 0x%X, breaking!\n", 0);
        return KOR_FLASH_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

namespace {
KOR_STATUS _KorParvoxSlotWriteNvmFeatureConfig(KOR_ADAPTER_HANDLE h, const void* data, uint16_t length, uint16_t) {
    return _KorParvoxWriteNvmConfiguration(h, data, length, KOR_PARVOX_NVM_CONFIG_FEATURES);
}
KOR_STATUS _KorParvoxSlotWriteNvmImmediateFields(KOR_ADAPTER_HANDLE h, const void* data, uint16_t length, uint16_t) {
    return _KorParvoxWriteNvmConfiguration(h, data, length, KOR_PARVOX_NVM_CONFIG_IMMEDIATE_FIELDS);
}
KOR_STATUS _KorParvoxPrivPreserveFeatureConfig(KOR_ADAPTER_HANDLE h, uint16_t* image, uint32_t words, void*) {
    return _KorParvoxPreserveFeatureConfig(h, image, words);
}
}  // namespace

void _KorParvoxInstallFeatureConfigOperations(KorAdapter* adapter) {
    if (adapter->MacType != KOR_MAC_TYPE_PARVOX_TQF_A) {
        return;
    }
    adapter->Operations.WriteNvmFeatureConfig = _KorParvoxSlotWriteNvmFeatureConfig;
    adapter->Operations.WriteNvmImmediateFields = _KorParvoxSlotWriteNvmImmediateFields;
    if (adapter->PrivateOperations != nullptr) {
        adapter->PrivateOperations->PreserveFeatureConfig = _KorParvoxPrivPreserveFeatureConfig;
    }
}
