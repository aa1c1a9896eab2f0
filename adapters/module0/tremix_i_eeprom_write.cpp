// Writing a whole EEPROM image into a gigabit adapter: only the words that differ from the
// device's current image, the device's MAC-address words and size word kept where asked, the
// flash set-up words of the generations whose NVM sits in a flash, the manageability CRCs and
// the checksum recomputed after the words; the keep-configuration write that carries the
// device's protected blocks over; and the firmware patch through which the manageability
// firmware writes the locked size word of MAC type 20.
//
// A word write that fails ends the loop before the CRCs and the checksum are recomputed, so a
// part-written EEPROM keeps a checksum that shows the damage.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_api.h"

namespace {

constexpr uint32_t kTraceEeprom = 0x40000;
constexpr uint32_t kFirmwareStartBit = 1u << 2;  // SWSM
constexpr uint32_t kHicrPatch = 0xC0;
constexpr uint32_t kPatchStartWaitUs = 500;
constexpr uint32_t kPatchPolls = 100;
constexpr uint32_t kPatchPollMs = 20;
constexpr uint32_t kFirmwareBusy = 1u << 0;  // FWSM
constexpr uint16_t kErasedSizeWord = 0xFFEF;
constexpr uint32_t kProtectedAll = 0xFFFFFFFF;
// Words of MAC type 72 that point into its flash modules; the flash writer keeps them.
constexpr uint32_t kGqagFlashPointerWords[] = {0x10, 0x40, 0x4A, 0x7F0, 0x7F1};

bool _KorTremixIsGqagFlashPointer(uint32_t index) {
    for (uint32_t word : kGqagFlashPointerWords) {
        if (word == index) {
            return true;
        }
    }
    return false;
}

// The word loop of both writers: words the current image already holds, and the words the
// caller leaves out, are not written. The first failing write's status.
KOR_STATUS _KorTremixWriteWords(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t first, uint32_t count,
                                const uint16_t* current, bool (*skip)(KorAdapter*, uint32_t, void*), void* skipArg) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    for (uint32_t i = first; i < count; ++i) {
        if (current != nullptr && current[i] == image[i]) {
            continue;
        }
        if (skip != nullptr && skip(adapter, i, skipArg)) {
            continue;
        }
        const KOR_STATUS status = KorWriteEeprom16(handle, i, image[i]);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

// After the words: the manageability CRCs, then the checksum (whose status is the result).
KOR_STATUS _KorTremixFinishImage(KOR_ADAPTER_HANDLE handle) {
    (void)_KorTremixUpdateManageabilityCrcs(handle, nullptr, 0, true);
    return KorUpdateEepromChecksum(handle);
}

// A working copy of the caller's image (the caller's stays as it was given).
uint16_t* _KorTremixCopyImage(const uint16_t* image, uint32_t count) {
    auto* copy = static_cast<uint16_t*>(KOR_ALLOCATE((uint64_t)(count + 1) * sizeof(uint16_t)));
    if (copy != nullptr && count != 0) {
        memcpy(copy, image, (size_t)count * sizeof(uint16_t));
    }
    return copy;
}

// The flash set-up words of MAC types 30 and 31 from the identified flash part.
void _KorTremixSetFlashWords(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, uint16_t* image, uint32_t count) {
    KOR_FLASH_INFO flash = {};
    if (KorGetFlashInfo(handle, &flash) != KOR_SUCCESS || flash.PartApplied == 0) {
        return;
    }
    if (count > KOR_TREMIX_WORD_SIZE) {
        uint16_t word = (uint16_t)(image[KOR_TREMIX_WORD_SIZE] & 0x0053);
        if (flash.Part.SectorSize == 4096) {
            word |= 0x0004;
        }
        word |= adapter->MacType == 31 ? 0x7E90 : 0x7E00;
        image[KOR_TREMIX_WORD_SIZE] = word;
    }
    if (count > 0x11) {
        image[0x11] = (uint16_t)((image[0x11] & 0x00FF) | flash.Part.SectorEraseOpcode << 8);
    }
    if (adapter->MacType == 31 && count >= 16 && flash.PartSize != 0) {
        uint32_t log2 = 0;
        while ((1u << (log2 + 1)) <= flash.PartSize) {
            ++log2;
        }
        image[KOR_TREMIX_WORD_SIZE_FLASH] =
            (uint16_t)((image[KOR_TREMIX_WORD_SIZE_FLASH] & ~0x0F00u) | ((log2 - 7) & 0xF) << 8);
    }
    if (count > 74) {
        image[0x4A] = (uint16_t)(flash.Part.ChipEraseOpcode << 8);
    }
}

bool _KorTremixSkipPatchedSizeWord(KorAdapter* /*adapter*/, uint32_t index, void* patched) {
    return index == KOR_TREMIX_WORD_SIZE && *static_cast<bool*>(patched);
}

bool _KorTremixSkipGqagWords(KorAdapter* adapter, uint32_t index, void* /*unused*/) {
    return adapter->MacType == 72 && _KorTremixIsGqagFlashPointer(index);
}

}  // namespace

const uint16_t KOR_TREMIX_SIZE_WORD_PATCH[KOR_TREMIX_PATCH_WORDS] = {
    0x0078, 0x00AD, 0x0040, 0x0001, 0x0811, 0x080B, 0x3006, 0x0101, 0x3E04, 0x100E, 0xFE14, 0x619F, 0x3E80, 0x2FDC,
    0x3000, 0x2FAF, 0xFFFE, 0x402D, 0xFE12, 0x601F, 0x5B80, 0x2FAF, 0xFFFC, 0x402D, 0xFE3F, 0x601F, 0x5A00, 0x2FAF,
    0x89FE, 0x080D, 0x7A10, 0x67E0, 0x89FC, 0x082D, 0x0381, 0x2000, 0x7C00, 0x6040, 0xC3FF, 0xFFFF, 0xFC00, 0x6000,
    0x3C00, 0x0000, 0x0400, 0x6800, 0x1000, 0x1820, 0x81FC, 0x108D, 0xFE12, 0x601F, 0x6180, 0x2FAF, 0x4780, 0x2FAF,
    0xFE14, 0x619F, 0x7500, 0x27DC, 0x4E49, 0x0249, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};

uint32_t _KorTremixIsSizeWordLocked(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || adapter->MacType != 20) {
        return 0;
    }
    return (_KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) & KOR_TREMIX_EECD_PRESENT) != 0 ? 1 : 0;
}

KOR_STATUS _KorTremixWriteSizeWordWithFirmwarePatch(KOR_ADAPTER_HANDLE handle, uint16_t value, uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t stored = 0;
    KOR_STATUS status = KorReadEeprom16(handle, KOR_TREMIX_WORD_SIZE, &stored);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (stored == value) {
        return KOR_SUCCESS;
    }
    // EECD bit 8 locks the word only on MAC type 20; on the other types it tells that an EEPROM
    // is present, and a patch there would be taken by no firmware while the word stayed as it was.
    if (_KorTremixIsSizeWordLocked(handle) == 0) {
        return KorWriteEeprom16(handle, KOR_TREMIX_WORD_SIZE, value);
    }
    KorDebugPrint(kTraceEeprom, "Word 12h is locked, must unlock\n");
    if (size < KOR_TREMIX_PATCH_MINIMUM_EEPROM) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR,
                      "Cannot update word 12h with FW patch because EEPROM is not large enough to write patch data. "
                      "Size = %d words\n",
                      (int)size);
        return KOR_EEPROM_INDEX_BAD;
    }
    uint16_t kept[KOR_TREMIX_PATCH_WORDS] = {};
    uint16_t keptPointer = 0;
    uint16_t keptChecksum = 0;
    uint32_t written = 0;
    for (; written < KOR_TREMIX_PATCH_WORDS; ++written) {
        const uint32_t index = KOR_TREMIX_PATCH_FIRST_WORD + written;
        status = KorReadEeprom16(handle, index, &kept[written]);
        if (status == KOR_SUCCESS) {
            status = KorWriteEeprom16(handle, index, KOR_TREMIX_SIZE_WORD_PATCH[written]);
        }
        if (status != KOR_SUCCESS) {
            break;
        }
    }
    bool pointerWritten = false;
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, KOR_TREMIX_WORD_PATCH_POINTER, &keptPointer);
    }
    if (status == KOR_SUCCESS) {
        status = KorWriteEeprom16(handle, KOR_TREMIX_WORD_PATCH_POINTER, (uint16_t)KOR_TREMIX_PATCH_FIRST_WORD);
        pointerWritten = true;
    }
    if (status == KOR_SUCCESS) {
        (void)KorReadEeprom16(handle, KOR_TREMIX_WORD_CHECKSUM, &keptChecksum);
        status = KorWriteEeprom16(handle, KOR_TREMIX_WORD_CHECKSUM, value);
    }
    bool released = false;
    if (status == KOR_SUCCESS) {
        uint32_t swsm = 0;
        if (_KorTremixRead(adapter, KOR_TREMIX_REG_SWSM, &swsm) == KOR_SUCCESS) {
            _KorTremixWrite(adapter, KOR_TREMIX_REG_SWSM, swsm | kFirmwareStartBit);
        }
        _KorTremixWrite(adapter, KOR_TREMIX_REG_HICR, kHicrPatch);
        KorDelayMicroseconds(kPatchStartWaitUs);
        for (uint32_t poll = 0; poll < kPatchPolls && !released; ++poll) {
            uint32_t fwsm = kFirmwareBusy;
            released =
                _KorTremixRead(adapter, KOR_TREMIX_REG_FWSM, &fwsm) == KOR_SUCCESS && (fwsm & kFirmwareBusy) == 0;
            if (!released) {
                KorDelayMilliseconds(kPatchPollMs);
            }
        }
        // A firmware that lets go without writing the word has not done the write.
        uint16_t taken = 0;
        if (released && (KorReadEeprom16(handle, KOR_TREMIX_WORD_SIZE, &taken) != KOR_SUCCESS || taken != value)) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "FW released the semaphore without writing word 12h\n");
            released = false;
        } else if (!released) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "FW did not release semaphore!\n");
        }
        if (!released) {
            status = KOR_TREMIX_EEPROM_SIZE_WRITE_FAILED;
            // Word 0x3F is left for the checksum update only when the firmware took the patch;
            // here it gets its old value back with the rest.
            (void)KorWriteEeprom16(handle, KOR_TREMIX_WORD_CHECKSUM, keptChecksum);
        }
    }
    // The patch area and its pointer get their words back on every path.
    if (pointerWritten) {
        (void)KorWriteEeprom16(handle, KOR_TREMIX_WORD_PATCH_POINTER, keptPointer);
    }
    for (uint32_t i = 0; i < written && i < KOR_TREMIX_PATCH_WORDS; ++i) {
        (void)KorWriteEeprom16(handle, KOR_TREMIX_PATCH_FIRST_WORD + i, kept[i]);
    }
    return status;
}

// What both image writers start with: the adapter, the EEPROM's size, and a copy of the image
// cut to that size (the caller frees it).
static KOR_STATUS _KorTremixPrepareImageWrite(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t* count,
                                              KorAdapter** adapter, uint32_t* size, uint16_t** words) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    const KOR_STATUS status = KorGetEepromSize(handle, size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (*count > *size) {
        *count = *size;
    }
    *words = _KorTremixCopyImage(image, *count);
    return *words == nullptr ? KOR_RESOURCE_ALLOCATION_FAILED : KOR_SUCCESS;
}

KOR_STATUS _KorTremixWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, uint8_t keepMac,
                                      void* currentImage) {
    KorAdapter* adapter = nullptr;
    uint32_t size = 0;
    uint16_t* words = nullptr;
    KOR_STATUS status = _KorTremixPrepareImageWrite(handle, image, &count, &adapter, &size, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const auto* current = static_cast<const uint16_t*>(currentImage);
    if (keepMac == 0) {
        (void)_KorTremixPreserveMacAddressWords(handle, words, count);
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    bool patched = false;
    if (mac == 30 || mac == 31) {
        if (_KorTremixIsNvmInFlash(adapter)) {
            _KorTremixSetFlashWords(handle, adapter, words, count);
        } else {
            (void)_KorTremixUpdateEepromSizeWordEx(handle, words, count, nullptr);
        }
        if (adapter->EepromInfo.Type == KOR_TREMIX_EEPROM_KIND_EMULATED) {
            uint32_t eecd = 0;
            if (_KorTremixRead(adapter, KOR_TREMIX_REG_EECD, &eecd) == KOR_SUCCESS) {
                _KorTremixWrite(adapter, KOR_TREMIX_REG_EECD, eecd & ~KOR_TREMIX_EECD_FLASH_IN_USE);
            }
        }
    } else {
        (void)_KorTremixUpdateEepromSizeWordEx(handle, words, count, nullptr);
        uint16_t deviceWord = 0;
        if (count > KOR_TREMIX_WORD_SIZE && KorReadEeprom16(handle, KOR_TREMIX_WORD_SIZE, &deviceWord) == KOR_SUCCESS &&
            words[KOR_TREMIX_WORD_SIZE] != deviceWord && _KorTremixIsSizeWordLocked(handle) != 0 &&
            deviceWord != 0xFFFF && mac == 20) {
            // The patch path's own status does not stop the image write.
            (void)_KorTremixWriteSizeWordWithFirmwarePatch(handle, words[KOR_TREMIX_WORD_SIZE], size);
            patched = true;
        }
    }
    status = _KorTremixWriteWords(handle, words, 0, count, current, _KorTremixSkipPatchedSizeWord, &patched);
    if (status == KOR_SUCCESS) {
        status = _KorTremixFinishImage(handle);
    }
    KOR_FREE(words);
    uint16_t flush = 0;
    (void)KorReadEeprom16(handle, 0, &flush);
    if (adapter->EepromInfo.Type == KOR_TREMIX_EEPROM_KIND_SPI) {
        (void)_KorTremixReloadEeprom(adapter);
    }
    return status;
}

KOR_STATUS _KorGqsWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, uint8_t keepMac,
                                   void* currentImage) {
    KorAdapter* adapter = nullptr;
    uint32_t size = 0;
    uint16_t* words = nullptr;
    KOR_STATUS status = _KorTremixPrepareImageWrite(handle, image, &count, &adapter, &size, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const auto* current = static_cast<const uint16_t*>(currentImage);
    uint32_t first = 0;
    if (keepMac == 0) {
        (void)_KorTremixPreserveMacAddressWords(handle, words, count);
        first = 3;
    }
    (void)_KorTremixUpdateEepromSizeWordEx(handle, words, count, nullptr);
    status = _KorTremixWriteWords(handle, words, first, count, current, _KorTremixSkipGqagWords, nullptr);
    if (status == KOR_SUCCESS) {
        status = _KorTremixFinishImage(handle);
    }
    KOR_FREE(words);
    if (adapter->EepromInfo.Type == KOR_TREMIX_EEPROM_KIND_SPI) {
        (void)_KorTremixReloadEeprom(adapter);
    }
    return status;
}

KOR_STATUS _KorGqsWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* source, uint32_t count,
                                              uint32_t flags, uint16_t* destination, uint32_t destinationCount) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (source == nullptr || destination == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint32_t first = 0;
    if ((flags & 0xFF) == 0) {
        (void)_KorTremixPreserveMacAddressWords(handle, source, count);
        first = 3;
    }
    const uint32_t words = count < destinationCount ? count : destinationCount;
    (void)KorUpdateEepromSizeWord(handle, source, words, 0);
    // Without flags bit 0 the destination keeps the addresses of the further LAN sections.
    const bool keepSections = adapter->MacType >= 66 && (flags & 1) == 0;
    for (uint32_t i = first; i < words; ++i) {
        bool address = false;
        for (uint32_t s = 1; keepSections && s < 4; ++s) {
            address = address || (i >= KOR_TREMIX_LAN_SECTIONS[s] && i < KOR_TREMIX_LAN_SECTIONS[s] + 3);
        }
        if (!address) {
            destination[i] = source[i];
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixMergeProtectedBlocks(KOR_ADAPTER_HANDLE handle, gemlo_protected_block* blocks,
                                          uint16_t* blockCount, uint16_t* image, uint32_t count) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || blockCount == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    gemlo_hw* hw = &context->Hw;
    uint16_t found = 0;
    if (gemlo_get_protected_blocks(hw, nullptr, &found, kProtectedAll, image, count) != GEMLO_STATUS_SUCCESS) {
        return KOR_NOT_IMPLEMENTED;
    }
    auto* fresh =
        static_cast<gemlo_protected_block*>(KOR_ALLOCATE(((size_t)found + 1) * sizeof(gemlo_protected_block)));
    if (fresh == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    memset(fresh, 0, ((size_t)found + 1) * sizeof(gemlo_protected_block));
    if (found != 0 &&
        gemlo_get_protected_blocks(hw, fresh, &found, kProtectedAll, image, count) != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Cannot read new EEPROM blocks!\n");
        KOR_FREE(fresh);
        return KOR_EEPROM_READ_FAILED;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint16_t i = 0; i < *blockCount && status == KOR_SUCCESS;) {
        const gemlo_protected_block* match = nullptr;
        for (uint16_t j = 0; j < found; ++j) {
            if (fresh[j].word == blocks[i].word) {
                match = &fresh[j];
            }
        }
        if (match == nullptr) {
            // Not in the new image: not carried over.
            memmove(&blocks[i], &blocks[i + 1], (size_t)(*blockCount - i - 1) * sizeof(gemlo_protected_block));
            --*blockCount;
            continue;
        }
        if (match->size != blocks[i].size) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Cannot merge config data with new EEPROM image!\n");
            status = KOR_TREMIX_MERGE_FAILED;
        }
        ++i;
    }
    KOR_FREE(fresh);
    return status;
}

KOR_STATUS _KorTremixWriteEepromImageKeepConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool write,
                                                const uint16_t* current, uint32_t mask, gemlo_protected_block* blocks,
                                                uint16_t blockCount) {
    KorDebugPrint(KOR_TREMIX_TRACE_ENTRY, "Entering _KorTremixWriteEepromImageKeepConfig\n");
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        KOR_FREE(blocks);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || current == nullptr) {
        KOR_FREE(blocks);
        return KOR_EEPROM_IMAGE_BAD;
    }
    gemlo_hw* hw = &context->Hw;
    auto* device = const_cast<uint16_t*>(current);
    KOR_STATUS status = KOR_SUCCESS;
    if (blocks == nullptr) {
        uint16_t found = 0;
        if (gemlo_get_protected_blocks(hw, nullptr, &found, mask, device, count) != GEMLO_STATUS_SUCCESS) {
            return KOR_NOT_IMPLEMENTED;
        }
        blocks = static_cast<gemlo_protected_block*>(KOR_ALLOCATE(((size_t)found + 1) * sizeof(gemlo_protected_block)));
        if (blocks == nullptr) {
            return KOR_NOT_ENOUGH_SPACE;
        }
        memset(blocks, 0, ((size_t)found + 1) * sizeof(gemlo_protected_block));
        blockCount = found;
        if (found != 0 &&
            gemlo_get_protected_blocks(hw, blocks, &blockCount, mask, device, count) != GEMLO_STATUS_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Cannot read current EEPROM blocks!\n");
            status = KOR_EEPROM_READ_FAILED;
        } else {
            status = _KorTremixMergeProtectedBlocks(handle, blocks, &blockCount, image, count);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Cannot merge config data with new EEPROM image!\n");
            }
        }
    }
    for (uint16_t i = 0; i < blockCount && status == KOR_SUCCESS; ++i) {
        blocks[i].buffer = static_cast<uint16_t*>(KOR_ALLOCATE(((size_t)blocks[i].size + 1) * sizeof(uint16_t)));
        if (blocks[i].buffer == nullptr) {
            status = KOR_NOT_ENOUGH_SPACE;
        }
    }
    if (status == KOR_SUCCESS && blockCount != 0 &&
        gemlo_read_protected_blocks(hw, blocks, blockCount, device, count) != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Cannot read current EEPROM blocks content!\n");
        status = KOR_EEPROM_READ_FAILED;
    }
    if (status == KOR_SUCCESS && blockCount != 0 &&
        gemlo_write_protected_blocks(hw, blocks, blockCount, image, count) != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Error: Cannot write current EEPROM blocks content!\n");
        status = KOR_EEPROM_WRITE_FAILURE;
    }
    if (status == KOR_SUCCESS && write) {
        status = KorWriteEepromImage(handle, image, count, 1, device);
    }
    for (uint16_t i = 0; i < blockCount; ++i) {
        KOR_FREE(blocks[i].buffer);
    }
    KOR_FREE(blocks);
    return status;
}

KOR_STATUS _KorTremixEraseEeprom(KOR_ADAPTER_HANDLE handle, void* /*argument*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    (void)KorGetEepromSize(handle, &size);
    KorDebugPrint(kTraceEeprom, "Erasing Calden EEPROM image\n");
    // Every word is tried; the first failure is the answer (a size word that was not erased
    // must not hide behind the words written after it).
    KOR_STATUS status = size == 0 ? KOR_INVALID_ADAPTER_HANDLE : KOR_SUCCESS;
    for (uint32_t i = 0; i < size; ++i) {
        const KOR_STATUS written = i == KOR_TREMIX_WORD_SIZE
                                       ? _KorTremixWriteSizeWordWithFirmwarePatch(handle, kErasedSizeWord, size)
                                       : KorWriteEeprom16(handle, i, 0xFFFF);
        if (status == KOR_SUCCESS) {
            status = written;
        }
    }
    (void)_KorTremixReloadEeprom(adapter);
    return status;
}
