// The device settings the 40-gigabit structured write carries into a new shadow RAM besides
// its MAC addresses: the OEM field and PF allocation block behind word 0x48, and the values
// of the feature configuration (ANVM) entries the image shares with the device.
#include <cstring>

#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"
#include "shared/selk_nvm.h"
#include "shared/selk_nvm_protected.h"

namespace {
constexpr uint32_t KOR_SELK_PF_ALLOC_OEM = 4;            // OEM field: the PF allocation area's word + 4
constexpr uint32_t KOR_SELK_PF_ALLOC_DISTANCE = 5;       // word + 5: distance to the PF allocation block
constexpr uint16_t KOR_SELK_SUBVENDOR_OWN_OEM = 0x1137;  // keeps the image's OEM field on 0x50001
constexpr uint32_t KOR_SELK_MAX_FEATURE_RECORDS = 1024;

KOR_STATUS _KorSelkReadWord(KorAdapter* adapter, uint32_t word, uint16_t* value) {
    return KorReadEeprom16(adapter, word, value);
}

// The feature records of the device (image null) or of an image, allocated for the caller.
KOR_STATUS _KorSelkFeatureRecordsOf(KorAdapter* adapter, const uint16_t* image, uint32_t words, uint8_t** records,
                                    uint32_t* count) {
    *records = nullptr;
    *count = 0;
    uint32_t n = 0;
    KOR_STATUS status = image == nullptr ? _KorSelkReadFeatureConfig(adapter, nullptr, &n)
                                         : _KorSelkReadFeatureConfigFromBuffer(adapter, image, words, nullptr, &n);
    if (status != KOR_SUCCESS || n == 0) {
        return status;
    }
    if (n > KOR_SELK_MAX_FEATURE_RECORDS) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(n * KOR_SELK_FEATURE_RECORD_SIZE));
    if (buffer == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    uint32_t read = n;
    status = image == nullptr ? _KorSelkReadFeatureConfig(adapter, buffer, &read)
                              : _KorSelkReadFeatureConfigFromBuffer(adapter, image, words, buffer, &read);
    if (status != KOR_SUCCESS) {
        KOR_FREE(buffer);
        return status;
    }
    *records = buffer;
    *count = read < n ? read : n;
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSelkFeatureRecords(KorAdapter* adapter, const uint16_t* image, uint32_t words, uint8_t** records,
                                  uint32_t* count) {
    return _KorSelkFeatureRecordsOf(adapter, image, words, records, count);
}

KOR_STATUS _KorSelkPreservePfAllocations(KorAdapter* adapter, uint16_t* words, uint32_t count, const uint8_t* image,
                                         uint32_t imageSize) {
    KOR_SELK_ADAPTER_INTERFACE* context =
        adapter != nullptr ? static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext) : nullptr;
    if (context == nullptr || words == nullptr || image == nullptr || count == 0 || imageSize == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (context->Hw.nvm.blank_nvm_mode) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Error: MFP configuration preservation not supported in Flash Blank mode.\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "Preserving PF Allocation and OEM Technology fields.\n");
    uint16_t devicePointer = 0;
    if (_KorSelkReadWord(adapter, SELK_SR_LAN_MAC_PTR, &devicePointer) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "There was error during reading from Eeprom %08X\n", SELK_SR_LAN_MAC_PTR);
        return KOR_EEPROM_READ_FAILED;
    }
    const uint32_t imagePointer = words[SELK_SR_LAN_MAC_PTR];
    // OEM field, but for the one subsystem vendor whose images carry their own.
    const bool ownOem = adapter->MacType == KOR_MAC_TYPE_SELK &&
                        adapter->VendorInformation.SubsystemVendorId == KOR_SELK_SUBVENDOR_OWN_OEM;
    if (!ownOem) {
        const uint32_t at = imagePointer + KOR_SELK_PF_ALLOC_OEM;
        if (at >= count) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Image offset (%08X) exceeds image size (%08X)\n", at, count);
            return KOR_EEPROM_IMAGE_BAD;
        }
        if (_KorSelkReadWord(adapter, devicePointer + KOR_SELK_PF_ALLOC_OEM, &words[at]) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Reading EEPROM at %08x returned %08x\n",
                          devicePointer + KOR_SELK_PF_ALLOC_OEM, KOR_EEPROM_READ_FAILED);
            return KOR_EEPROM_READ_FAILED;
        }
    }
    // PF allocation blocks: the word at pointer + 5 is the distance from there to the block.
    const uint32_t imageDistanceAt = imagePointer + KOR_SELK_PF_ALLOC_DISTANCE;
    if (imageDistanceAt >= count) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Image offset (%08X) exceeds image size (%08X)\n", imageDistanceAt,
                      count);
        return KOR_EEPROM_IMAGE_BAD;
    }
    const uint32_t imageBlock = imageDistanceAt + words[imageDistanceAt];
    const uint32_t deviceDistanceAt = (uint32_t)devicePointer + KOR_SELK_PF_ALLOC_DISTANCE;
    uint16_t deviceDistance = 0;
    if (_KorSelkReadWord(adapter, deviceDistanceAt, &deviceDistance) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Reading EEPROM at %08x returned %08x\n", deviceDistanceAt,
                      KOR_EEPROM_READ_FAILED);
        return KOR_EEPROM_READ_FAILED;
    }
    const uint32_t deviceBlock = deviceDistanceAt + deviceDistance;
    if (imageBlock >= count || deviceBlock >= count) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Incorrect pointer to PF allocations.\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint16_t deviceLength = 0;
    if (_KorSelkReadWord(adapter, deviceBlock, &deviceLength) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Reading EEPROM at %08x returned %08x\n", deviceBlock,
                      KOR_EEPROM_READ_FAILED);
        return KOR_EEPROM_READ_FAILED;
    }
    const uint32_t imageLength = words[imageBlock];
    if (imageLength != deviceLength) {
        // The partitioning cannot be carried over: the caller learns it before anything is
        // written rather than finding the device re-partitioned by the image.
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not preserve PF allocations, size mismatch.\n");
        return KOR_SELK_CANNOT_MERGE;
    }
    if ((uint64_t)imageBlock + 1 + imageLength > count) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Image offset (%08X) exceeds image size (%08X)\n",
                      imageBlock + 1 + imageLength, count);
        return KOR_EEPROM_IMAGE_BAD;
    }
    if (imageLength != 0) {
        const KOR_STATUS status = KorReadEepromBuffer16(adapter, deviceBlock + 1, imageLength, &words[imageBlock + 1]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Reading EEPROM buffer at %08x size %u - returned %08X\n",
                          deviceBlock + 1, imageLength, status);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkPreserveFeatureConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint8_t* device = nullptr;
    uint32_t deviceCount = 0;
    KOR_STATUS status = _KorSelkFeatureRecords(adapter, nullptr, 0, &device, &deviceCount);
    if (status == KOR_FEATURE_NOT_ENABLED) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Info: Feature Configuration pointer not set on device.\n");
        return status;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Read of Feature Configuration on device fail.\n");
        return status;
    }
    if (deviceCount == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Warning: Empty list of Feature Configuration on device.\n");
        return KOR_SUCCESS;
    }
    uint8_t* own = nullptr;
    uint32_t ownCount = 0;
    status = _KorSelkFeatureRecords(adapter, image, words, &own, &ownCount);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "No preservation of Feature Configuration in image.\n");
        KOR_FREE(device);
        if (context->TransitionPending == 0) {
            return status;
        }
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "But there can be no such feature during transition.\n");
        return KOR_SUCCESS;
    }
    for (uint32_t d = 0; d < deviceCount; ++d) {
        const uint8_t* entry = device + d * KOR_SELK_FEATURE_RECORD_SIZE;
        for (uint32_t i = 0; i < ownCount; ++i) {
            uint8_t* mine = own + i * KOR_SELK_FEATURE_RECORD_SIZE;
            if (mine[0] == entry[0] && mine[1] == entry[1]) {
                memcpy(mine + 2, entry + 2, 2);
            }
        }
    }
    if (ownCount != 0) {
        status = _KorSelkWriteFeatureConfigToBuffer(adapter, image, words, own, ownCount);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Feature Configuration preservation failed.\n");
        }
    }
    if (own != nullptr) {
        KOR_FREE(own);
    }
    KOR_FREE(device);
    return status;
}

KOR_STATUS _KorSelkPreserveProtectedBlocks(KorAdapter* adapter, uint16_t* words, uint32_t count, const uint16_t* device,
                                           uint32_t deviceCount) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    selk_hw* hw = &context->Hw;
    const uint32_t kinds = SELK_PROTECTED_KIND_BOOT_CONFIG | SELK_PROTECTED_KIND_SETTINGS | SELK_PROTECTED_KIND_ALT;
    selk_protected_block own[SELK_PROTECTED_BLOCK_COUNT] = {};
    selk_protected_block current[SELK_PROTECTED_BLOCK_COUNT] = {};
    uint32_t ownCount = SELK_PROTECTED_BLOCK_COUNT;
    uint32_t currentCount = SELK_PROTECTED_BLOCK_COUNT;
    // Both sides from words in memory: the image's and the device copy the caller read.
    if (selk_get_protected_blocks(hw, own, &ownCount, kinds, words, count) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Cannot read new EEPROM blocks!\n");
        return KOR_EEPROM_READ_FAILED;
    }
    if (selk_get_protected_blocks(hw, current, &currentCount, kinds, device, deviceCount) != SELK_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Cannot read current EEPROM blocks!\n");
        return KOR_EEPROM_READ_FAILED;
    }
    if (ownCount != currentCount) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Cannot merge config data with new EEPROM image!\n");
        return KOR_SELK_CANNOT_MERGE;
    }
    for (uint32_t i = 0; i < currentCount; ++i) {
        if (own[i].size != current[i].size) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Block size mismatch at block %d!\n", (int)i);
            return KOR_SELK_CANNOT_MERGE;
        }
        if (current[i].size == 0) {
            continue;
        }
        const uint32_t to =
            own[i].is_pointer ? (uint32_t)words[own[i].word_offset] + own[i].block_offset : own[i].word_offset;
        const uint32_t from = current[i].is_pointer ? (uint32_t)device[current[i].word_offset] + current[i].block_offset
                                                    : current[i].word_offset;
        if ((uint64_t)to + own[i].size > count || (uint64_t)from + current[i].size > deviceCount) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Cannot merge config data with new EEPROM image!\n");
            return KOR_SELK_CANNOT_MERGE;
        }
        const uint16_t mask = current[i].mask;
        for (uint32_t w = 0; w < current[i].size; ++w) {
            words[to + w] = (uint16_t)((words[to + w] & ~mask) | (device[from + w] & mask));
        }
    }
    return KOR_SUCCESS;
}
