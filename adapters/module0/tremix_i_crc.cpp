// The manageability check values of a gigabit EEPROM: the ASF CRC-8 byte and the ASF2
// checksum, the CRC-8 of blocks reached through pointer words, sideband blocks and firmware
// sections, and the set each MAC type carries. Every routine works on an in-memory image or,
// given no image and a count of 0, on the adapter's EEPROM; verify mode only compares.
//
// Pointers, lengths and section ends come from outside (an image file or the EEPROM): every
// word they name is bound-checked by the one word reader, so a bad one gives a status, never
// an access past the image.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_internal.h"

namespace {

constexpr uint32_t kTraceCrc = KOR_TREMIX_TRACE_ENTRY;
constexpr uint32_t kAsf1Bytes = 367;
constexpr uint32_t kAsf1MinimumWords = 256;
constexpr uint32_t kAsf2MinimumWords = 496;
constexpr uint32_t kAsf2FixedFirst = 0x100;
constexpr uint32_t kAsf2FixedLast = 0x190;
constexpr uint32_t kAsf2AreaWords = 92;
constexpr uint32_t kAsf2Pointer = 0xF8;
constexpr uint32_t kBlockMinimumWords = 511;
constexpr uint32_t kSectionLimit = 0xFFFF;
constexpr uint16_t kPassThroughMode = 0x200;
constexpr uint16_t kModeMask = 0x0700;

// The CRC-8 table of the polynomial x^8 + x^2 + x + 1.
struct Crc8Table {
    uint8_t entries[256];
    constexpr Crc8Table() : entries() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint8_t crc = (uint8_t)i;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (uint8_t)((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
            }
            entries[i] = crc;
        }
    }
};
constexpr Crc8Table kCrc8;

uint16_t _Swap(uint16_t value) { return (uint16_t)(value >> 8 | value << 8); }

bool _Inconsistent(const uint16_t* image, uint32_t count) {
    return (image != nullptr && count == 0) || (image == nullptr && count != 0);
}

// The number of words of the image, or of the EEPROM.
uint32_t _WordCount(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count) {
    if (image != nullptr) {
        return count;
    }
    uint32_t size = 0;
    return KorGetEepromSize(handle, &size) == KOR_SUCCESS ? size : 0;
}

bool _IsPassThrough(uint16_t mode) { return (mode & kModeMask) == kPassThroughMode; }

// One step of a MAC type's set: a block or sideband CRC through a pointer word.
enum class Step : uint8_t { Block, Sideband };

KOR_STATUS _RunStep(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update, Step step,
                    uint32_t pointerWord, bool tolerant, const char* failure) {
    const KOR_STATUS status = step == Step::Block
                                  ? _KorGenericVerifyEepromBlockCrc8(handle, image, count, pointerWord, update)
                                  : _KorGenericVerifyEepromSidebandCrc(handle, image, count, pointerWord, update);
    if (status == KOR_SUCCESS || (tolerant && status == KOR_EEPROM_READ_FAILED)) {
        return KOR_SUCCESS;
    }
    if (failure != nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "%s", failure);
    }
    return status;
}

KOR_STATUS _ReadWord(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, uint32_t index,
                     uint16_t* value) {
    const KOR_STATUS status = _KorReadEepromBuffer16(handle, index, image, count, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to read EEPROM from offset 0x%X\n", index);
    }
    return status;
}

// The mode word and the block list of the older generations (20, 40, 63 to 65).
struct OlderSet {
    KOR_MAC_TYPE first;
    KOR_MAC_TYPE last;
    uint32_t modeWord;
    uint32_t asf1PointerWord;  // 0: the ASF1 block sits at word 0x40
    uint32_t always[2];
    uint32_t passThrough[5];
};
constexpr OlderSet kOlderSets[] = {
    {20, 20, 0x13, 0, {0xFA, 0xFB}, {0xFC, 0xFD}},
    {40, 40, 0x13, 0x44, {0x45}, {0x48, 0x44, 0x40, 0x46, 0x47}},
    {63, 65, 0x54, 0x56, {0x50, 0x57}, {0x56, 0x58, 0x59, 0x5B}},
};

KOR_STATUS _OlderGenerationSet(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update,
                               const OlderSet& set) {
    uint16_t mode = 0;
    KOR_STATUS status = _ReadWord(handle, image, count, set.modeWord, &mode);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool passThrough = _IsPassThrough(mode);
    if (set.asf1PointerWord == 0) {
        status = _KorGenericVerifyEepromAsf1Crc(handle, image, count, 0x40 + 183, 0x80, update);
    } else if (!passThrough) {
        uint16_t start = 0;
        status = _ReadWord(handle, image, count, set.asf1PointerWord, &start);
        if (status == KOR_SUCCESS && start != 0) {
            status = _KorGenericVerifyEepromAsf1Crc(handle, image, count, (uint32_t)start + 183, 2u * start, update);
        }
    }
    for (uint32_t word : set.always) {
        if (status == KOR_SUCCESS && word != 0) {
            status = _RunStep(handle, image, count, update, Step::Block, word, false, nullptr);
        }
    }
    for (uint32_t word : set.passThrough) {
        if (status == KOR_SUCCESS && passThrough && word != 0) {
            status = _RunStep(handle, image, count, update, Step::Block, word, false, nullptr);
        }
    }
    return status;
}

}  // namespace

uint8_t _KorCrc8(uint8_t crc, uint8_t byte) { return kCrc8.entries[crc ^ byte]; }

KOR_STATUS _KorReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t index, const uint16_t* image, uint32_t count,
                                  uint16_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (image == nullptr) {
        return KorReadEeprom16(handle, index, value);
    }
    if (index >= count) {
        return KOR_EEPROM_INDEX_BAD;
    }
    *value = image[index];
    return KOR_SUCCESS;
}

KOR_STATUS _KorGenericWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* image, uint32_t count,
                                    uint16_t value) {
    if (image == nullptr) {
        return KorWriteEeprom16(handle, index, value);
    }
    if (index >= count) {
        return KOR_EEPROM_INDEX_BAD;
    }
    image[index] = value;
    return KOR_SUCCESS;
}

// ---- ASF ------------------------------------------------------------------------------------------

// The arguments of an ASF area's calculation: a valid handle, an image with its word count (or
// neither: the device), somewhere to put the result, and at least the area's words.
static KOR_STATUS _CheckAsfArguments(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, bool hasResult,
                                     uint32_t minimumWords) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_Inconsistent(image, count)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Inconsistent parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!hasResult || _WordCount(handle, image, count) < minimumWords) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorCalculateEepromAsf1Crc(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                      uint32_t byteOffset, uint8_t* crc) {
    KorDebugPrint(kTraceCrc, "Entering %s\n", "_KorCalculateEepromAsf1Crc");
    const KOR_STATUS checked = _CheckAsfArguments(handle, image, count, crc != nullptr, kAsf1MinimumWords);
    if (checked != KOR_SUCCESS) {
        return checked;
    }
    uint8_t value = 0;
    for (uint32_t offset = byteOffset; offset < byteOffset + kAsf1Bytes; offset += 2) {
        uint16_t word = 0;
        if (_KorReadEepromBuffer16(handle, offset / 2, image, count, &word) != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to read EEPROM word at offset 0x%08X\n", offset);
            return KOR_CHECKSUM_CALCULATION_FAILED;
        }
        value = _KorCrc8(value, (uint8_t)word);
        if (offset + 2 < byteOffset + kAsf1Bytes) {
            value = _KorCrc8(value, (uint8_t)(word >> 8));
        }
    }
    *crc = value;
    return KOR_SUCCESS;
}

KOR_STATUS _KorGenericVerifyEepromAsf1Crc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, uint32_t crcWord,
                                          uint32_t byteOffset, bool update) {
    uint16_t stored = 0;
    KOR_STATUS status = _KorReadEepromBuffer16(handle, crcWord, image, count, &stored);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint8_t crc = 0;
    status = _KorCalculateEepromAsf1Crc(handle, image, count, byteOffset, &crc);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (update) {
        return _KorGenericWriteEeprom16(handle, crcWord, image, count, (uint16_t)((stored & 0x00FF) | crc << 8));
    }
    return (stored >> 8) == crc ? KOR_SUCCESS : KOR_TREMIX_ASF1_CRC_FAILED;
}

KOR_STATUS _KorCalculateEepromAsf2Checksum(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                           uint32_t start, uint16_t* checksum) {
    KorDebugPrint(kTraceCrc, "Entering %s\n", "_KorCalculateEepromAsf2Checksum");
    const KOR_STATUS checked = _CheckAsfArguments(handle, image, count, checksum != nullptr, kAsf2MinimumWords);
    if (checked != KOR_SUCCESS) {
        return checked;
    }
    uint16_t sum = 0;
    const auto add = [&](uint32_t first, uint32_t last) {
        for (uint32_t i = first; i <= last; ++i) {
            uint16_t word = 0;
            if (_KorReadEepromBuffer16(handle, i, image, count, &word) != KOR_SUCCESS) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to read EEPROM word at offset 0x%08X\n", 2 * i);
                return false;
            }
            sum = (uint16_t)(sum + _Swap(word));
        }
        return true;
    };
    if (!add(kAsf2FixedFirst, kAsf2FixedLast) || !add(start, start + kAsf2AreaWords - 1)) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    *checksum = (uint16_t)(0x10000 - sum);
    return KOR_SUCCESS;
}

KOR_STATUS _KorGenericVerifyEepromAsf2Checksum(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count,
                                               bool update) {
    uint16_t pointer = 0;
    if (_KorReadEepromBuffer16(handle, kAsf2Pointer, image, count, &pointer) != KOR_SUCCESS || pointer == 0xFFFF) {
        return KOR_EEPROM_READ_FAILED;
    }
    if (pointer == 0) {
        return KOR_SUCCESS;
    }
    const uint32_t start = _Swap(pointer);
    if (_WordCount(handle, image, count) < start + kAsf2AreaWords + 1) {
        return KOR_EEPROM_INDEX_BAD;
    }
    uint16_t checksum = 0;
    if (_KorCalculateEepromAsf2Checksum(handle, image, count, start, &checksum) != KOR_SUCCESS) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    const uint32_t word = start + kAsf2AreaWords;
    if (update) {
        return _KorGenericWriteEeprom16(handle, word, image, count, _Swap(checksum));
    }
    uint16_t stored = 0;
    const KOR_STATUS status = _KorReadEepromBuffer16(handle, word, image, count, &stored);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return stored == _Swap(checksum) ? KOR_SUCCESS : KOR_TREMIX_ASF2_CHECKSUM_FAILED;
}

// ---- Blocks through pointer words ---------------------------------------------------------------------

KOR_STATUS _KorGenericCalculateEepromBlockCrc8(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                               uint32_t pointerWord, uint8_t* crc, uint32_t* start) {
    if (crc == nullptr || start == nullptr || _Inconsistent(image, count)) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t words = _WordCount(handle, image, count);
    if (words < kBlockMinimumWords) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t pointer = 0;
    if (image == nullptr && pointerWord >= words) {
        // The pointer lies beyond the EEPROM: the device keeps it in the flash.
        uint32_t flashSize = 0;
        if (KorGetFlashSize(handle, &flashSize) != KOR_SUCCESS || 2ull * pointerWord + 1 >= flashSize) {
            return KOR_INVALID_PARAMETER;
        }
        if (KorReadFlash16(handle, 2 * pointerWord, &pointer) != KOR_SUCCESS) {
            return KOR_CHECKSUM_CALCULATION_FAILED;
        }
        if (pointer >= words) {
            pointer = 0;
        }
    } else if (_KorReadEepromBuffer16(handle, pointerWord, image, count, &pointer) != KOR_SUCCESS) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    *start = pointer;
    *crc = 0;
    if (pointer == 0 || pointer == 0xFFFF) {
        return KOR_SUCCESS;
    }
    uint16_t head = 0;
    if (_KorReadEepromBuffer16(handle, pointer, image, count, &head) != KOR_SUCCESS) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    const uint32_t length = head & 0xFF;
    uint8_t value = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t word = 0;
        if (_KorReadEepromBuffer16(handle, (uint32_t)pointer + i, image, count, &word) != KOR_SUCCESS) {
            return KOR_CHECKSUM_CALCULATION_FAILED;
        }
        if (i == 0) {
            word &= 0x00FF;  // the CRC byte itself counts as 0
        }
        value = _KorCrc8(value, (uint8_t)word);
        value = _KorCrc8(value, (uint8_t)(word >> 8));
    }
    *crc = value;
    return KOR_SUCCESS;
}

KOR_STATUS _KorGenericVerifyEepromBlockCrc8(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count,
                                            uint32_t pointerWord, bool update) {
    uint8_t crc = 0;
    uint32_t start = 0;
    if (_KorGenericCalculateEepromBlockCrc8(handle, image, count, pointerWord, &crc, &start) != KOR_SUCCESS) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    if (start == 0) {
        return KOR_SUCCESS;
    }
    uint16_t head = 0;
    if (start == 0xFFFF || _KorReadEepromBuffer16(handle, start, image, count, &head) != KOR_SUCCESS) {
        return KOR_EEPROM_READ_FAILED;
    }
    if (update) {
        return _KorGenericWriteEeprom16(handle, start, image, count, (uint16_t)((head & 0x00FF) | crc << 8)) ==
                       KOR_SUCCESS
                   ? KOR_SUCCESS
                   : KOR_EEPROM_WRITE_FAILURE;
    }
    return (head >> 8) == crc ? KOR_SUCCESS : KOR_TREMIX_BLOCK_CRC_FAILED;
}

KOR_STATUS _KorCalculateEepromSidebandCrc(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count,
                                          uint32_t pointerWord, uint8_t* crc, uint32_t* start) {
    static const char* const kName = "_KorCalculateEepromSidebandCrc";
    KorDebugPrint(kTraceCrc, "Entering %s\n", kName);
    KOR_STATUS status = KOR_SUCCESS;
    uint8_t value = 0;
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid handle as parameter\n");
        status = KOR_INVALID_PARAMETER;
    } else if (crc == nullptr || start == nullptr || _Inconsistent(image, count)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid pointers as parameter\n");
        status = KOR_INVALID_PARAMETER;
    } else if (_WordCount(handle, image, count) < kBlockMinimumWords) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid EEPROM image size\n");
        status = KOR_INVALID_PARAMETER;
    } else {
        uint16_t pointer = 0;
        uint16_t length = 0;
        KOR_STATUS read = _KorReadEepromBuffer16(handle, pointerWord, image, count, &pointer);
        *start = pointer;
        if (read == KOR_SUCCESS && (pointer == 0 || pointer == 0xFFFF)) {
            KorDebugPrint(kTraceCrc, "AdditionalCrcLocation is zero or 0xFFFF\n");
        } else {
            if (read == KOR_SUCCESS) {
                read = _KorReadEepromBuffer16(handle, pointer, image, count, &length);
            }
            if (read != KOR_SUCCESS) {
                KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: _KorReadEepromBuffer16 failed with %08X (%s)\n", read,
                              KorGetStatusCodeText(read));
                status = KOR_CHECKSUM_CALCULATION_FAILED;
            }
            for (uint32_t i = 0; status == KOR_SUCCESS && i < length; ++i) {
                uint16_t word = 0;
                const uint32_t index = (uint32_t)pointer + 2 + i;
                read = _KorReadEepromBuffer16(handle, index, image, count, &word);
                if (read != KOR_SUCCESS) {
                    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: _KorReadEepromBuffer16 failed at %u with %08X (%s)\n",
                                  index, read, KorGetStatusCodeText(read));
                    status = KOR_CHECKSUM_CALCULATION_FAILED;
                    break;
                }
                value = _KorCrc8(value, (uint8_t)word);
                value = _KorCrc8(value, (uint8_t)(word >> 8));
            }
        }
    }
    if (status == KOR_SUCCESS) {
        *crc = value;
    }
    KorDebugPrint(kTraceCrc, "Exiting %s with status %X CRC %02X\n", kName, status, value);
    return status;
}

KOR_STATUS _KorGenericVerifyEepromSidebandCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count,
                                              uint32_t pointerWord, bool update) {
    uint8_t crc = 0;
    uint32_t start = 0;
    if (_KorCalculateEepromSidebandCrc(handle, image, count, pointerWord, &crc, &start) != KOR_SUCCESS) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    if (start == 0) {
        return KOR_SUCCESS;
    }
    uint16_t stored = 0;
    if (start == 0xFFFF || _KorReadEepromBuffer16(handle, start + 1, image, count, &stored) != KOR_SUCCESS) {
        return KOR_EEPROM_READ_FAILED;
    }
    if (update) {
        return _KorGenericWriteEeprom16(handle, start + 1, image, count, crc) == KOR_SUCCESS ? KOR_SUCCESS
                                                                                             : KOR_EEPROM_WRITE_FAILURE;
    }
    return stored == crc ? KOR_SUCCESS : KOR_TREMIX_BLOCK_CRC_FAILED;
}

KOR_STATUS _KorCalculateEepromFwCrc(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t count, uint32_t start,
                                    uint8_t* crc, uint32_t* end) {
    KorDebugPrint(kTraceCrc, "Entering %s\n", "_KorCalculateEepromFwCrc");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_Inconsistent(image, count)) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t words = _WordCount(handle, image, count);
    if (start >= words || crc == nullptr || end == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint16_t length = 0;
    KOR_STATUS status = _KorReadEepromBuffer16(handle, start, image, count, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to read section length\n");
        return status;
    }
    if (start + length > kSectionLimit || start + length >= words) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Section end pointer exceeds allowed limits\n");
        return KOR_EEPROM_IMAGE_BAD;
    }
    uint8_t value = 0;
    for (uint32_t i = start; i < start + length; ++i) {
        uint16_t word = 0;
        status = _KorReadEepromBuffer16(handle, i, image, count, &word);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed to read EEPROM word at offset 0x%08X\n", i);
            return status;
        }
        value = _KorCrc8(value, (uint8_t)word);
        value = _KorCrc8(value, (uint8_t)(word >> 8));
    }
    *crc = value;
    *end = start + length;
    return KOR_SUCCESS;
}

KOR_STATUS _KorGenericVerifyEepromFwCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, uint32_t start,
                                        bool update) {
    uint8_t crc = 0;
    uint32_t end = 0;
    if (_KorCalculateEepromFwCrc(handle, image, count, start, &crc, &end) != KOR_SUCCESS) {
        return KOR_CHECKSUM_CALCULATION_FAILED;
    }
    if (end == 0) {
        return KOR_SUCCESS;
    }
    uint16_t stored = 0;
    if (end == 0xFFFF || _KorReadEepromBuffer16(handle, end, image, count, &stored) != KOR_SUCCESS) {
        return KOR_EEPROM_READ_FAILED;
    }
    const uint16_t expected = (uint16_t)(crc << 8);
    if (update) {
        return _KorGenericWriteEeprom16(handle, end, image, count, expected) == KOR_SUCCESS ? KOR_SUCCESS
                                                                                            : KOR_EEPROM_WRITE_FAILURE;
    }
    return stored == expected ? KOR_SUCCESS : KOR_TREMIX_FIRMWARE_CRC_FAILED;
}

namespace {

// The start of a set's evaluation: the handle checked and the firmware module's pointer word
// read. False, with the status to return, when the evaluation ends there: a failure, or no
// firmware module (pointer 0xFFFF, nothing to evaluate).
bool _BeginSet(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, const char* name, uint16_t* f,
               KOR_STATUS* status) {
    KorDebugPrint(kTraceCrc, "Entering %s\n", name);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: invalid handle\n");
        *status = KOR_INVALID_ADAPTER_HANDLE;
        return false;
    }
    *status = _ReadWord(handle, image, count, KOR_TREMIX_WORD_FIRMWARE_MODULE, f);
    return *status == KOR_SUCCESS && *f != 0xFFFF;
}

}  // namespace

// ---- The sets of the generations -------------------------------------------------------------------------

KOR_STATUS _KorGqaiEvaluateEepromAsfCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update) {
    uint16_t f = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (!_BeginSet(handle, image, count, "_KorGqaiEvaluateEepromAsfCrc", &f, &status)) {
        return status;
    }
    struct Row {
        uint32_t offset;
        bool tolerant;
        const char* failure;
    };
    const Row first[] = {{3, false, "ERROR: Failed update CRC for Common FW parameters\n"},
                         {7, true, "ERROR: Failed update CRC for Flexible TCO Filters Config\n"},
                         {11, false, "ERROR: Failed update CRC for Traffic Type Params\n"}};
    for (const Row& r : first) {
        status = _RunStep(handle, image, count, update, Step::Block, f + r.offset, r.tolerant, r.failure);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    for (uint32_t k = 0; k < 3; ++k) {
        uint16_t list = 0;
        status = _ReadWord(handle, image, count, f + 12u, &list);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (list == 0xFFFF) {
            break;
        }
        status = _RunStep(handle, image, count, update, Step::Block, (uint32_t)list + k, false,
                          "ERROR: Failed update CRC for Halvik support module\n");
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    status = _RunStep(handle, image, count, update, Step::Sideband, f + 15u, true,
                      "ERROR: Failed update CRC for PHY Configuration\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t common = 0;
    uint16_t mode = 0;
    status = _ReadWord(handle, image, count, f + 3u, &common);
    if (status == KOR_SUCCESS) {
        status = _ReadWord(handle, image, count, (uint32_t)common + 1, &mode);
    }
    if (status != KOR_SUCCESS || !_IsPassThrough(mode)) {
        return status;
    }
    status = _RunStep(handle, image, count, update, Step::Block, f + 6u, false,
                      "ERROR: Failed update CRC for SideBand CRC\n");
    const uint32_t lans[] = {5, 8, 13, 14};
    for (uint32_t i = 0; i < 4 && status == KOR_SUCCESS; ++i) {
        status = _KorGenericVerifyEepromBlockCrc8(handle, image, count, f + lans[i], update);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "ERROR: Failed update CRC for PT Lan %d\n", (int)i);
        }
    }
    return status;
}

KOR_STATUS _KorGqabEvaluateEepromAsfCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update) {
    uint16_t f = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (!_BeginSet(handle, image, count, "_KorGqabEvaluateEepromAsfCrc", &f, &status)) {
        return status;
    }
    struct Row {
        Step step;
        uint32_t offset;
        const char* failure;
    };
    const Row tolerant[] = {{Step::Block, 5, "ERROR: Failed Update CRC for Pass Through\n"},
                            {Step::Block, 6, "ERROR: Failed Update CRC for SideBand config\n"},
                            {Step::Block, 7, "ERROR: Failed Update CRC for Flex Filters\n"},
                            {Step::Block, 10, "ERROR: Failed Update CRC for NC-SI\n"},
                            {Step::Block, 11, "ERROR: Failed Update CRC for Traffic Types\n"}};
    for (const Row& r : tolerant) {
        status = _RunStep(handle, image, count, update, r.step, f + r.offset, true, r.failure);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    uint16_t list = 0;
    status = _ReadWord(handle, image, count, f + 12u, &list);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t k = 0; k < 3 && list != 0xFFFF; ++k) {
        status = _RunStep(handle, image, count, update, Step::Block, (uint32_t)list + k, false,
                          "ERROR: Failed update CRC for Halvik support module\n");
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    const Row sideband[] = {{Step::Sideband, 15, "ERROR: Failed update CRC for PHY Configuration\n"},
                            {Step::Sideband, 16, "ERROR: Failed update CRC for SVR/LVR  Configuration\n"}};
    for (const Row& r : sideband) {
        status = _RunStep(handle, image, count, update, r.step, f + r.offset, true, r.failure);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return _RunStep(handle, image, count, update, Step::Block, f + 3u, false,
                    "ERROR: Failed Update CRC for Common Params.\n");
}

KOR_STATUS _KorGqagEvaluateEepromAsfCrc(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update) {
    uint16_t f = 0;
    KOR_STATUS status = _KorReadEepromBuffer16(handle, KOR_TREMIX_WORD_FIRMWARE_MODULE, image, count, &f);
    if (status != KOR_SUCCESS || f == 0xFFFF) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Failed to read firmware module pointer\n");
        return status;
    }
    struct Row {
        uint32_t offset;
        bool tolerant;
        const char* failure;
    };
    const Row first[] = {{3, false, "Failed to evaluate EepromAsf2Crc of FW_COMMON_PARAMS\n"},
                         {7, true, "Failed to evaluate EepromAsf2Crc of FW_FLEX_FILTERS\n"},
                         {11, false, "Failed to evaluate EepromAsf2Crc of FW_TRAFFIC_TYPES\n"}};
    for (const Row& r : first) {
        status = _RunStep(handle, image, count, update, Step::Block, f + r.offset, r.tolerant, r.failure);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    uint16_t common = 0;
    if ((status = _KorReadEepromBuffer16(handle, f + 3u, image, count, &common)) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Failed to read FW_COMMON_PARAMS register\n");
        return status;
    }
    uint16_t mode = 0;
    if ((status = _KorReadEepromBuffer16(handle, (uint32_t)common + 1, image, count, &mode)) != KOR_SUCCESS) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Failed to read FW_MNG_MODE_OFFSET\n");
        return status;
    }
    if (!_IsPassThrough(mode)) {
        return KOR_SUCCESS;
    }
    const Row passThrough[] = {{6, false, "Failed to evaluate EepromAsf2Crc of FW_SIDEBAND_CONFIG\n"},
                               {5, false, "Failed to evaluate EepromAsf2Crc of PT_LAN0\n"}};
    for (const Row& r : passThrough) {
        status = _RunStep(handle, image, count, update, Step::Block, f + r.offset, r.tolerant, r.failure);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixUpdateManageabilityCrcs(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t count, bool update) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = _KorGetAdapterFromHandle(handle)->MacType;
    switch (mac) {
    case 7:
    case 8: return _KorGenericVerifyEepromAsf1Crc(handle, image, count, 0xF7, 0x80, update);
    case 11:
    case 13: {
        const KOR_STATUS status = _KorGenericVerifyEepromAsf1Crc(handle, image, count, 0xF7, 0x80, update);
        return status != KOR_SUCCESS ? status : _KorGenericVerifyEepromAsf2Checksum(handle, image, count, update);
    }
    case 30: {
        uint16_t control = 0;
        const KOR_STATUS status = _KorReadEepromBuffer16(handle, 0x10, image, count, &control);
        if (status != KOR_SUCCESS) {
            return status;
        }
        return (control & 1) != 0 ? _KorGenericVerifyEepromAsf1Crc(handle, image, count, 0x137, 0x100, update)
                                  : _KorGenericVerifyEepromAsf1Crc(handle, image, count, 0xF7, 0x80, update);
    }
    case 66: {
        uint16_t mode = 0;
        KOR_STATUS status = _KorReadEepromBuffer16(handle, 0x54, image, count, &mode);
        if (status != KOR_SUCCESS || !_IsPassThrough(mode)) {
            return status;
        }
        for (uint32_t word : {0x57u, 0x11u, 0x91u, 0xD1u, 0x111u}) {
            status = _KorGenericVerifyEepromSidebandCrc(handle, image, count, word, update);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        return KOR_SUCCESS;
    }
    case 67:
    case 69: return _KorGqaiEvaluateEepromAsfCrc(handle, image, count, update);
    case 70: return _KorGqabEvaluateEepromAsfCrc(handle, image, count, update);
    case 72: return _KorGqagEvaluateEepromAsfCrc(handle, image, count, update);
    default: break;
    }
    for (const OlderSet& set : kOlderSets) {
        if (mac >= set.first && mac <= set.last) {
            return _OlderGenerationSet(handle, image, count, update, set);
        }
    }
    return KOR_SUCCESS;
}
