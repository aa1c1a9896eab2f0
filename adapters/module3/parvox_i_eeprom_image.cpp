// EEPROM and shadow-RAM image writes of the register-access 10-gigabit generations: the image
// adjusted so that the device's own words survive (MAC addresses, serial MAC, kept module
// pointers, flash-size bits, configuration blocks), the buffered write with its word-by-word
// fallback, and the manageability CRCs brought up to date afterwards.
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_eeprom.h"
#include "private/parvox_i_mac_addresses.h"
#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"

namespace {

constexpr uint16_t kWordLanPointers[] = {0x09, 0x0A};
constexpr uint32_t kLanMacWords = 3;
constexpr uint16_t kWordAlternateMacPointer = 0x37;
constexpr uint32_t kAlternateMacWords = 6;
constexpr uint16_t kWordSanMacPointer = 0x28;
constexpr uint32_t kSanMacWords = 6;
constexpr uint16_t kKeptPointersTqd[] = {0x3E, 0x0F, 0x04, 0x05};
constexpr uint16_t kWordFreeAreaPointer = 0x40;
constexpr uint16_t kWordEmpPointer = 0x3A;
constexpr uint16_t kFlashSizeBitsMask = 0x0700;  // bits 8-10 of word 0
constexpr uint16_t kWordManageability = 0x0F;
constexpr uint16_t kSectorPointerBit = 0x8000;
constexpr uint32_t kSectorWords = 0x800;
constexpr uint16_t kFixedSections[] = {0, 5, 6, 7, 8, 10};
constexpr uint16_t kTqdSpecialSection = 6;
constexpr uint32_t kTqdBankWords = 0x800;
constexpr uint32_t kTqdTwoBankWords = 0x1000;
constexpr uint32_t kTqdMinimumWords = 510;
constexpr uint32_t kModuleEntriesTqe = 8;
constexpr uint32_t kModuleEntriesTqf = 9;
constexpr KOR_STATUS KOR_PARVOX_FIRMWARE_CRC_BAD = 0xC86A2042;

bool _KorParvoxValid(uint16_t word) { return word != 0 && word != 0xFFFF; }

// One word into the CRC-8 (polynomial 0x07, not reflected), low byte first.
uint8_t _KorParvoxCrc8Feed(uint8_t crc, uint16_t word) {
    const uint8_t bytes[2] = {(uint8_t)(word & 0xFF), (uint8_t)(word >> 8)};
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (uint8_t)((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

// Copies `count` device words after the device's target of `pointer` to the same place after
// the image's target, when both pointers are valid and every word lies inside the image.
void _KorParvoxCopyBehindPointer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, uint16_t pointer,
                                 uint32_t skip, uint32_t count) {
    uint16_t devicePointer = 0;
    if (pointer >= words || KorReadEeprom16(handle, pointer, &devicePointer) != KOR_SUCCESS ||
        !_KorParvoxValid(devicePointer) || !_KorParvoxValid(image[pointer])) {
        return;
    }
    const uint32_t target = (uint32_t)image[pointer] + skip;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t value = 0;
        if (target + i < words && KorReadEeprom16(handle, (uint32_t)devicePointer + skip + i, &value) == KOR_SUCCESS) {
            image[target + i] = value;
        }
    }
}

// The device's serial MAC address into the image's serial MAC location; nothing when either
// step fails.
void _KorParvoxKeepSerialMac(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words) {
    uint8_t address[6] = {};
    if (_KorParvoxReadMacAddressFromEeprom(handle, KOR_PARVOX_ADDRESS_SERIAL, address) == KOR_SUCCESS) {
        (void)_KorParvoxWriteSerialMacAddress(handle, image, words, address);
    }
}

// Words `first` of an image (when given and inside it) or of the device.
KOR_STATUS _KorParvoxWordOf(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words, uint32_t at,
                            uint16_t* value) {
    if (image != nullptr) {
        if (at >= words) {
            return KOR_EEPROM_READ_FAILED;
        }
        *value = image[at];
        return KOR_SUCCESS;
    }
    return KorReadEeprom16(handle, at, value);
}

KOR_STATUS _KorParvoxSetWordOf(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, uint32_t at,
                               uint16_t value) {
    if (image != nullptr) {
        if (at >= words) {
            return KOR_EEPROM_WRITE_FAILURE;
        }
        image[at] = value;
        return KOR_SUCCESS;
    }
    return KorWriteEeprom16(handle, at, value);
}

// The CRC-8 block behind pointer word `pointerWord` (inside `limit` words): its first word
// holds the length in words (low byte) and the CRC (high byte), which counts as 0 in the sum.
KOR_STATUS _KorParvoxVerifyBlockCrc8(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, uint32_t limit,
                                     uint32_t pointerWord, bool update) {
    uint16_t start = 0;
    if (_KorParvoxWordOf(handle, image, words, pointerWord, &start) != KOR_SUCCESS) {
        return KOR_EEPROM_READ_FAILED;
    }
    if (start == 0) {
        return KOR_SUCCESS;
    }
    if (start == 0xFFFF) {
        return KOR_EEPROM_READ_FAILED;
    }
    uint16_t first = 0;
    if (_KorParvoxWordOf(handle, image, words, start, &first) != KOR_SUCCESS) {
        return KOR_EEPROM_READ_FAILED;
    }
    const uint32_t length = first & 0xFF;
    if (length == 0 || (uint64_t)start + length > limit) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    uint8_t crc = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t value = (uint16_t)(first & 0x00FF);
        if (i > 0 && _KorParvoxWordOf(handle, image, words, start + i, &value) != KOR_SUCCESS) {
            return KOR_CHECKSUM_CALCULATION_FAILED;
        }
        crc = _KorParvoxCrc8Feed(crc, value);
    }
    if (!update) {
        return (first >> 8) == crc ? KOR_SUCCESS : KOR_PARVOX_MANAGEABILITY_CRC_BAD;
    }
    const uint16_t written = (uint16_t)(crc << 8 | (first & 0xFF));
    if (written == first) {
        return KOR_SUCCESS;
    }
    return _KorParvoxSetWordOf(handle, image, words, start, written) == KOR_SUCCESS ? KOR_SUCCESS
                                                                                    : KOR_EEPROM_WRITE_FAILURE;
}

// Tqd section 6: its pointer may lie beyond the EEPROM, in the flash.
KOR_STATUS _KorParvoxTqdSection6(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, uint32_t limit,
                                 uint32_t pointerWord, bool update) {
    if (limit <= kTqdMinimumWords) {
        return KOR_INVALID_PARAMETER;
    }
    if (pointerWord >= limit) {
        uint16_t pointer = 0;
        if (KorReadFlash16(handle, pointerWord * 2, &pointer) != KOR_SUCCESS) {
            return KOR_INVALID_PARAMETER;
        }
        if (pointer >= limit) {
            return KOR_SUCCESS;  // a flash pointer past the image counts as none
        }
    }
    const KOR_STATUS status = _KorParvoxVerifyBlockCrc8(handle, image, words, limit, pointerWord, update);
    return status == KOR_EEPROM_READ_FAILED ? KOR_EEPROM_READ_FAILED : status;
}

// A firmware section at word `start`: its length G at the start, the CRC of words start to
// start + G - 1 in the high byte of word start + G.
KOR_STATUS _KorParvoxVerifyFwCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, uint32_t limit,
                                 uint32_t start, bool update) {
    uint16_t length = 0;
    if (start >= limit || _KorParvoxWordOf(handle, image, words, start, &length) != KOR_SUCCESS) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    const uint32_t end = start + length;
    if (end > 0xFFFF || end >= limit) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    if (length == 0) {
        return KOR_SUCCESS;
    }
    uint8_t crc = 0;
    for (uint32_t i = start; i < end; ++i) {
        uint16_t value = 0;
        if (_KorParvoxWordOf(handle, image, words, i, &value) != KOR_SUCCESS) {
            return KOR_CHECKSUM_CALCULATION_FAILED;
        }
        crc = _KorParvoxCrc8Feed(crc, value);
    }
    uint16_t stored = 0;
    if (_KorParvoxWordOf(handle, image, words, end, &stored) != KOR_SUCCESS) {
        return KOR_EEPROM_READ_FAILED;
    }
    const uint16_t expected = (uint16_t)(crc << 8);
    if (!update) {
        return stored == expected ? KOR_SUCCESS : KOR_PARVOX_FIRMWARE_CRC_BAD;
    }
    return stored == expected || _KorParvoxSetWordOf(handle, image, words, end, expected) == KOR_SUCCESS
               ? KOR_SUCCESS
               : KOR_EEPROM_WRITE_FAILURE;
}

// The module CRCs of the later layouts: pointer-table entries relative to the manageability
// base. With an image the table words are the image's own, so that a new image is checked
// against its own layout.
KOR_STATUS _KorParvoxUpdateModuleCrcs(KOR_ADAPTER_HANDLE handle, KOR_MAC_TYPE macType, uint16_t* image, uint32_t words,
                                      uint32_t size, bool update) {
    uint16_t pointer = 0;
    if (_KorParvoxWordOf(handle, image, words, kWordManageability, &pointer) != KOR_SUCCESS) {
        return KOR_EEPROM_READ_FAILED;
    }
    if (pointer == 0 || pointer == 0xFFFF) {
        return KOR_SUCCESS;
    }
    const uint32_t base = (pointer & kSectorPointerBit) != 0 ? (uint32_t)(pointer & 0x7FFF) * kSectorWords : pointer;
    const uint32_t entries = macType == KOR_MAC_TYPE_PARVOX_TQE ? kModuleEntriesTqe : kModuleEntriesTqf;
    const uint32_t limit = image != nullptr ? words : size;
    uint32_t table[kModuleEntriesTqf] = {};
    for (uint32_t e = 1; e < entries; ++e) {
        uint16_t word = 0;
        const bool read = _KorParvoxWordOf(handle, image, words, base + e, &word) == KOR_SUCCESS;
        table[e] = read && _KorParvoxValid(word) ? e + word : 0xFFFF;
    }
    for (uint32_t e = 0; e < entries; ++e) {
        if (table[e] == 0xFFFF) {
            continue;
        }
        const uint32_t location = base + table[e];
        if (macType == KOR_MAC_TYPE_PARVOX_TQF_A && location >= limit) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Module (0x%X) location (0x%X) exceeds EEPROM size (0x%X)\n", e,
                          location, limit);
            continue;
        }
        const KOR_STATUS status = _KorParvoxVerifyFwCrc(handle, image, words, limit, location, update);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

uint8_t _KorParvoxCrc8Words(const uint16_t* words, uint32_t count) {
    uint8_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        crc = _KorParvoxCrc8Feed(crc, words[i]);
    }
    return crc;
}

// ---- Image preparation -----------------------------------------------------------------------------------
KOR_STATUS _KorParvoxPrepareEepromImage(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE macType = adapter->MacType;
    for (uint16_t pointer : kWordLanPointers) {
        if (pointer == kWordLanPointers[1] && words <= kWordLanPointers[1]) {
            break;
        }
        _KorParvoxCopyBehindPointer(handle, image, words, pointer, 1, kLanMacWords);
    }
    if (macType > KOR_MAC_TYPE_PARVOX_TQA && words > kWordAlternateMacPointer) {
        const uint16_t p = image[kWordAlternateMacPointer];
        if (_KorParvoxValid(p)) {
            for (uint32_t i = 0; i < kAlternateMacWords && (uint32_t)p + i < words; ++i) {
                image[p + i] = 0xFFFF;
            }
        }
    }
    if (macType == KOR_MAC_TYPE_PARVOX_TQB || macType == KOR_MAC_TYPE_PARVOX_TQD ||
        macType == KOR_MAC_TYPE_PARVOX_TQE) {
        _KorParvoxKeepSerialMac(handle, image, words);
    }
    if (macType > KOR_MAC_TYPE_PARVOX_TQA && words > kWordSanMacPointer) {
        _KorParvoxCopyBehindPointer(handle, image, words, kWordSanMacPointer, 0, kSanMacWords);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxKeepFlashModulePointers(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->EepromInfo.Type != KOR_PARVOX_EEPROM_SHADOW_RAM) {
        return KOR_SUCCESS;
    }
    auto keep = [&](uint16_t at) {
        uint16_t value = 0;
        if (at < words && KorReadEeprom16(handle, at, &value) == KOR_SUCCESS && _KorParvoxValid(value)) {
            image[at] = value;
        }
    };
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQD) {
        for (uint16_t at : kKeptPointersTqd) {
            keep(at);
        }
    } else {
        keep(kWordFreeAreaPointer);
        keep(kWordEmpPointer);
        if (adapter->MacType <= KOR_MAC_TYPE_PARVOX_TQE) {
            keep(0x04);
        }
        keep(0x05);
    }
    uint16_t device0 = 0;
    if (words > 0 && KorReadEeprom16(handle, 0, &device0) == KOR_SUCCESS) {
        image[0] = (uint16_t)((image[0] & ~kFlashSizeBitsMask) | (device0 & kFlashSizeBitsMask));
    }
    return KOR_SUCCESS;
}

// ---- Image writes -------------------------------------------------------------------------------------------
KOR_STATUS _KorParvoxWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE handle, const uint16_t* source, uint32_t words,
                                               bool skipPrepare, bool skipKeepPointers, const uint16_t* previous) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (source == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    // The preparation changes the caller's image, as the slot's contract allows.
    uint16_t* image = const_cast<uint16_t*>(source);
    uint32_t size = 0;
    (void)KorGetEepromSize(handle, &size);
    if (!skipPrepare) {
        (void)_KorParvoxPrepareEepromImage(handle, image, words);
    }
    const KOR_MAC_TYPE macType = adapter->MacType;
    bool wordPath = macType > KOR_MAC_TYPE_PARVOX_TQE && KorGetFlashAccessMode(handle) == 0;
    if (!wordPath) {
        if (!skipKeepPointers) {
            (void)_KorParvoxKeepFlashModulePointers(handle, image, words);
        }
        const uint32_t count = size != 0 && words > size ? size : words;
        (void)KorUpdateEepromSizeWord(handle, image, count, 0);
        if (KorWriteShadowRamBuffer16(handle, 0, count, image) == KOR_SUCCESS) {
            return KorUpdateEepromChecksumAndCrc(handle);
        }
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Writing EEPOM buffer did ont succeed, trying write by word");
        wordPath = true;
    }
    for (uint32_t i = 0; i < words; ++i) {
        if (previous != nullptr && previous[i] == image[i]) {
            continue;
        }
        const KOR_STATUS written = KorWriteEeprom16(handle, i, image[i]);
        if (written != KOR_SUCCESS) {
            // A half-written image is not checksummed and reported good: the failure stands.
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Writing EEPOM word failed, terminating the loop.");
            return written;
        }
    }
    return KorUpdateEepromChecksumAndCrc(handle);
}

KOR_STATUS _KorParvoxWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                      bool skipPrepare, const uint16_t* previous) {
    return _KorParvoxWriteSharedShadowRamImage(handle, image, words, skipPrepare, false, previous);
}

KOR_STATUS _KorParvoxWriteShadowRamImageToBuffer(KOR_ADAPTER_HANDLE handle, const uint16_t* source, uint32_t words,
                                                 bool skipPrepare, uint16_t* destination, uint32_t destinationWords) {
    if (handle == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (source == nullptr || destination == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint16_t* image = const_cast<uint16_t*>(source);
    if (!skipPrepare) {
        (void)_KorParvoxPrepareEepromImage(handle, image, words);
    }
    const uint32_t count = words < destinationWords ? words : destinationWords;
    (void)KorUpdateEepromSizeWord(handle, image, count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        destination[i] = image[i];
    }
    return KOR_SUCCESS;
}

// ---- Keep-config write ---------------------------------------------------------------------------------------
KOR_STATUS KorParvoxWriteEepromImageKeepConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, bool write,
                                               const uint16_t* current, uint32_t blockMask,
                                               parvox_protected_block* callerBlocks, uint16_t callerCount) {
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Entering KorParvoxWriteEepromImageKeepConfig\n");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        if (callerBlocks != nullptr) {
            KOR_FREE(callerBlocks);
        }
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    parvox_hw* hw = &context->Hw;
    uint32_t size = 0;
    (void)KorGetEepromSize(handle, &size);
    const uint32_t currentWords = current != nullptr ? words : size;
    parvox_protected_block* blocks = callerBlocks;
    uint16_t count = callerCount;
    parvox_protected_block* fresh = nullptr;
    KOR_STATUS status = KOR_SUCCESS;
    if (blocks == nullptr) {
        count = 0;
        if (parvox_get_protected_blocks(hw, nullptr, &count, blockMask, current, currentWords) != PARVOX_SUCCESS) {
            return KOR_NOT_IMPLEMENTED;
        }
        blocks = static_cast<parvox_protected_block*>(KOR_ALLOCATE((uint64_t)(count + 1) * sizeof(*blocks)));
        if (blocks == nullptr) {
            return KOR_NOT_ENOUGH_SPACE;
        }
        if (parvox_get_protected_blocks(hw, blocks, &count, blockMask, current, currentWords) != PARVOX_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error: Cannot read current EEPROM blocks!\n");
            status = KOR_EEPROM_READ_FAILED;
        }
        // Only the blocks the new image also has are carried over.
        uint16_t freshCount = 0;
        if (status == KOR_SUCCESS &&
            parvox_get_protected_blocks(hw, nullptr, &freshCount, 0xFFFFFFFF, image, words) != PARVOX_SUCCESS) {
            status = KOR_NOT_IMPLEMENTED;
        }
        if (status == KOR_SUCCESS) {
            fresh = static_cast<parvox_protected_block*>(KOR_ALLOCATE((uint64_t)(freshCount + 1) * sizeof(*fresh)));
            if (fresh == nullptr) {
                status = KOR_NOT_ENOUGH_SPACE;
            } else if (parvox_get_protected_blocks(hw, fresh, &freshCount, 0xFFFFFFFF, image, words) !=
                       PARVOX_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error: Cannot read new EEPROM blocks!\n");
                status = KOR_EEPROM_READ_FAILED;
            }
        }
        for (uint16_t i = 0; status == KOR_SUCCESS && i < count;) {
            const parvox_protected_block* match = nullptr;
            for (uint16_t j = 0; j < freshCount; ++j) {
                if (fresh[j].kind == blocks[i].kind && fresh[j].word_offset == blocks[i].word_offset) {
                    match = &fresh[j];
                    break;
                }
            }
            if (match == nullptr) {
                for (uint16_t k = i; k + 1 < count; ++k) {
                    blocks[k] = blocks[k + 1];
                }
                --count;
                continue;
            }
            if (match->word_count != blocks[i].word_count) {
                KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Cannot merge config data with new EEPROM image!\n");
                status = KOR_PARVOX_EEPROM_MERGE_FAILED;
                break;
            }
            ++i;
        }
        KOR_FREE(fresh);
    }
    for (uint16_t i = 0; i < count; ++i) {
        blocks[i].buffer = nullptr;
    }
    for (uint16_t i = 0; status == KOR_SUCCESS && i < count; ++i) {
        const uint32_t length = blocks[i].word_count != 0 ? blocks[i].word_count : 1;
        blocks[i].buffer = static_cast<uint16_t*>(KOR_ALLOCATE((uint64_t)length * sizeof(uint16_t)));
        if (blocks[i].buffer == nullptr) {
            status = KOR_NOT_ENOUGH_SPACE;
        }
    }
    if (status == KOR_SUCCESS && count > 0 &&
        parvox_read_protected_blocks(hw, blocks, count, current, currentWords) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error: Cannot read current EEPROM blocks content!\n");
        status = KOR_EEPROM_READ_FAILED;
    }
    if (status == KOR_SUCCESS && count > 0 &&
        parvox_write_protected_blocks(hw, blocks, count, image, words) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error: Cannot write current EEPROM blocks content!\n");
        status = KOR_EEPROM_WRITE_FAILURE;
    }
    if (status == KOR_SUCCESS && write) {
        status = KorWriteEepromImage(handle, image, words, 1, const_cast<uint16_t*>(current));
    }
    for (uint16_t i = 0; i < count; ++i) {
        KOR_FREE(blocks[i].buffer);
    }
    KOR_FREE(blocks);
    return status;
}

// ---- Manageability CRCs ----------------------------------------------------------------------------------------
KOR_STATUS _KorParvoxUpdateManageabilityCrcs(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words, bool update) {
    KorAdapter* adapter = _KorParvoxGetContext(handle) != nullptr ? _KorGetAdapterFromHandle(handle) : nullptr;
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE macType = adapter->MacType;
    uint32_t size = 0;
    (void)KorGetEepromSize(handle, &size);
    if (macType > KOR_MAC_TYPE_PARVOX_TQD) {
        return _KorParvoxUpdateModuleCrcs(handle, macType, image, words, size, update);
    }
    uint16_t* view = image;
    uint32_t viewWords = image != nullptr ? words : size;
    uint32_t base = 0;
    if (macType == KOR_MAC_TYPE_PARVOX_TQD && image != nullptr && words > kTqdBankWords) {
        if (words < kTqdTwoBankWords) {
            return KOR_EEPROM_IMAGE_BAD;
        }
        const uint16_t* bank = (image[0] & 0xC0) == 0x40               ? image
                               : (image[kTqdBankWords] & 0xC0) == 0x40 ? image + kTqdBankWords
                                                                       : nullptr;
        if (bank == nullptr || bank[kWordManageability] < 0x8000 || bank[kWordManageability] == 0xFFFF) {
            return KOR_EEPROM_IMAGE_BAD;
        }
        const uint32_t start = (uint32_t)(bank[kWordManageability] & 0x7FFF) * kSectorWords;
        const uint32_t length = ((bank[0] >> 8) & 7) == 4 ? 0x10000 : 0x20000;
        if (start > words || words - start < length) {
            return KOR_FLASH_IMAGE_BAD;
        }
        view = image + start;
        viewWords = length;
    } else {
        uint16_t pointer = 0;
        if (_KorParvoxWordOf(handle, image, words, kWordManageability, &pointer) != KOR_SUCCESS) {
            return KOR_EEPROM_READ_FAILED;
        }
        if (pointer == 0 || pointer == 0xFFFF) {
            return KOR_SUCCESS;
        }
        base = (pointer & kSectorPointerBit) != 0 ? (uint32_t)(pointer & 0x7FFF) * kSectorWords : pointer;
    }
    const uint32_t limit = view != nullptr ? viewWords : size;
    for (uint16_t section : kFixedSections) {
        KOR_STATUS status = KOR_SUCCESS;
        if (macType == KOR_MAC_TYPE_PARVOX_TQD && section == kTqdSpecialSection) {
            status = _KorParvoxTqdSection6(handle, view, viewWords, limit, base + section, update);
        } else {
            status = _KorParvoxVerifyBlockCrc8(handle, view, viewWords, limit, base + section, update);
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}
