// The bit-banged SPI bus, identification of the flash part fitted to an adapter (serial parts
// by their JEDEC answers, parallel parts by the software-identification sequence), and
// application of a part to the adapter's flash information.
#include "kor_flash_parts.h"

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t KOR_FLASH_PARALLEL_CLASS = 0x10200;
constexpr uint32_t KOR_FLASH_LOOKUP_CLASS = 0x80000;

// Serial identification commands.
constexpr uint8_t KOR_SPI_READ_JEDEC_ID = 0x9F;
constexpr uint8_t KOR_SPI_READ_MANUFACTURER_ID = 0x90;
constexpr uint8_t KOR_SPI_RELEASE_POWER_DOWN_ID = 0xAB;
constexpr uint8_t KOR_SPI_READ_ID_LEGACY = 0x15;

// Answers that mean nothing is there (or only the generic stand-in).
constexpr uint16_t KOR_FLASH_ANSWER_NONE_LOW = 0x0000;
constexpr uint16_t KOR_FLASH_ANSWER_NONE_HIGH = 0xFFFF;
constexpr uint16_t KOR_FLASH_ANSWER_NONE_FE = 0x00FE;

bool _KorFlashIsPlausibleAnswer(uint16_t id) {
    return id != KOR_FLASH_ANSWER_NONE_LOW && id != KOR_FLASH_ANSWER_NONE_HIGH && id != KOR_FLASH_ANSWER_NONE_FE;
}

KOR_FLASH_INFO& _KorFlashInfo(KorAdapter* adapter) { return adapter->FlashInfo; }

uint32_t _KorSpiReadRegister(KorAdapter* adapter, uint32_t offset) {
    uint32_t value = 0;
    KorReadMacRegister32(adapter, offset, &value);
    return value;
}

void _KorSpiWriteRegister(KorAdapter* adapter, uint32_t offset, uint32_t value) {
    KorWriteMacRegister32(adapter, offset, value);
}

// Sets or clears `mask` in a register; `level` other than 0 and 1 writes the value back.
void _KorSpiUpdateRegister(KorAdapter* adapter, uint32_t offset, uint32_t mask, uint32_t level) {
    uint32_t value = _KorSpiReadRegister(adapter, offset);
    if (level == 1) {
        value |= mask;
    } else if (level == 0) {
        value &= ~mask;
    }
    _KorSpiWriteRegister(adapter, offset, value);
}

// One command with `addressBytes` zero address bytes, then `answerBytes` bytes received
// (most significant first) into one value. No hooks: the caller runs them.
uint32_t _KorSpiQuery(KorAdapter* adapter, uint8_t opcode, uint32_t addressBytes, uint32_t answerBytes) {
    _KorSpiSetChipSelect(adapter, 0);
    _KorSpiWriteByte(adapter, opcode);
    for (uint32_t i = 0; i < addressBytes; i++) {
        _KorSpiWriteByte(adapter, 0x00);
    }
    uint32_t answer = 0;
    for (uint32_t i = 0; i < answerBytes; i++) {
        answer = (answer << 8) | _KorSpiReadByte(adapter, i == 0);
    }
    _KorSpiSetChipSelect(adapter, 1);
    return answer;
}

// Size of a serial part whose table size is 0, from the capacity code it reports: the code
// times 128 KB for maker 0x1F, else 2 to the power of the code. A power that does not fit the
// 32-bit size gives 0 (unknown size).
uint32_t _KorFlashSizeFromCapacity(uint8_t maker, uint8_t capacity) {
    if (maker == 0x1F) {
        return (uint32_t)capacity << 17;
    }
    if (capacity >= 32) {
        return 0;
    }
    return (uint32_t)1 << capacity;
}

// 0x9F identification; `rawId` receives the answer as read.
bool _KorSpiReadJedecIdRaw(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId, const KOR_FLASH_PART** part,
                           uint16_t* rawId) {
    if (adapter == nullptr || size == nullptr || jedecId == nullptr || part == nullptr) {
        return false;
    }
    if (_KorFlashRunPreAccess(adapter) != KOR_SUCCESS) {
        *rawId = 0;
        return false;
    }
    uint32_t answer = _KorSpiQuery(adapter, KOR_SPI_READ_JEDEC_ID, 0, 3);
    _KorFlashRunPostAccess(adapter);

    const uint8_t maker = (uint8_t)(answer >> 16);
    const uint8_t capacity = (uint8_t)answer;
    const uint16_t raw = (uint16_t)(answer >> 8);
    *rawId = raw;
    uint16_t id = raw;
    bool found = _KorLookupFlashPart(&id, part);
    if (found) {
        // Families that tell their members apart only by the capacity code.
        if (id == 0x2020) {
            if (capacity == 0x10) {
                id = 0x20FC;
            } else if (capacity == 0x11) {
                id = 0x20FD;
            } else if (capacity >= 0x12 && capacity <= 0x17) {
                id = 0x20FE;
            }
            if (id != 0x2020) {
                found = _KorLookupFlashPart(&id, part);
            }
        }
        if (found && id == 0x2080 && capacity == 0x15) {
            id = 0x20FB;
            found = _KorLookupFlashPart(&id, part);
        }
    }
    if (!found) {
        *jedecId = raw;
        *size = 0;
        return false;
    }
    *jedecId = id;
    *size = (*part)->Size != 0 ? (*part)->Size : _KorFlashSizeFromCapacity(maker, capacity);
    return true;
}

// Legacy identification; `rawId` receives the first plausible answer (0 when none).
bool _KorSpiReadLegacyIdRaw(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId, const KOR_FLASH_PART** part,
                            uint16_t* rawId) {
    if (adapter == nullptr || size == nullptr || jedecId == nullptr || part == nullptr) {
        return false;
    }
    struct LegacyCommand {
        uint8_t Opcode;
        uint32_t AddressBytes;
    };
    constexpr LegacyCommand commands[] = {
        {KOR_SPI_READ_MANUFACTURER_ID, 3},
        {KOR_SPI_RELEASE_POWER_DOWN_ID, 3},
        {KOR_SPI_READ_ID_LEGACY, 0},
    };
    *rawId = 0;
    bool found = false;
    uint16_t foundId = 0;
    if (_KorFlashRunPreAccess(adapter) != KOR_SUCCESS) {
        return false;
    }
    for (const LegacyCommand& command : commands) {
        const uint16_t answer = (uint16_t)_KorSpiQuery(adapter, command.Opcode, command.AddressBytes, 2);
        if (*rawId == 0 && _KorFlashIsPlausibleAnswer(answer) && answer != KOR_FLASH_ID_GENERIC) {
            *rawId = answer;
        }
        uint16_t id = answer;
        if (_KorLookupFlashPart(&id, part)) {
            found = true;
            foundId = id;
            break;
        }
    }
    _KorFlashRunPostAccess(adapter);
    if (!found) {
        if (*rawId != 0) {
            *jedecId = *rawId;
        }
        return false;
    }
    *jedecId = foundId;
    *size = (*part)->Size;
    return true;
}

}  // namespace

// ---- Bit-banged SPI bus ----------------------------------------------------------------------
KOR_STATUS _KorFlashRunPreAccess(KorAdapter* adapter) {
    if (_KorFlashInfo(adapter).PreAccess != nullptr) {
        return _KorFlashInfo(adapter).PreAccess(adapter);
    }
    return KOR_SUCCESS;
}

void _KorFlashRunPostAccess(KorAdapter* adapter) {
    if (_KorFlashInfo(adapter).PostAccess != nullptr) {
        _KorFlashInfo(adapter).PostAccess(adapter);
    }
}

void _KorSpiRaiseClock(KorAdapter* adapter) {
    _KorSpiUpdateRegister(adapter, _KorFlashInfo(adapter).SpiControlRegister, _KorFlashInfo(adapter).ClockMask, 1);
    KorDelayMicroseconds(1);
}

void _KorSpiLowerClock(KorAdapter* adapter) {
    _KorSpiUpdateRegister(adapter, _KorFlashInfo(adapter).SpiControlRegister, _KorFlashInfo(adapter).ClockMask, 0);
    KorDelayMicroseconds(1);
}

void _KorSpiSetChipSelect(KorAdapter* adapter, uint32_t level) {
    _KorSpiUpdateRegister(adapter, _KorFlashInfo(adapter).SpiControlRegister, _KorFlashInfo(adapter).ChipSelectMask,
                          level);
}

void _KorSpiSetDataOut(KorAdapter* adapter, uint8_t bit) {
    _KorSpiUpdateRegister(adapter, _KorFlashInfo(adapter).SpiDataRegister, _KorFlashInfo(adapter).DataOutMask, bit);
}

uint8_t _KorSpiReadDataIn(KorAdapter* adapter) {
    const KOR_FLASH_INFO& info = _KorFlashInfo(adapter);
    uint32_t value = _KorSpiReadRegister(adapter, info.SpiDataRegister) & info.DataInMask;
    return (uint8_t)((info.DataInShift < 32 ? value >> info.DataInShift : 0) & 1u);
}

uint8_t _KorSpiReadBit(KorAdapter* adapter) {
    _KorSpiRaiseClock(adapter);
    _KorSpiLowerClock(adapter);
    return _KorSpiReadDataIn(adapter);
}

void _KorSpiWriteBit(KorAdapter* adapter, uint8_t bit) {
    _KorSpiSetDataOut(adapter, bit != 0 ? 1 : 0);
    _KorSpiRaiseClock(adapter);
    _KorSpiLowerClock(adapter);
}

void _KorSpiWriteByte(KorAdapter* adapter, uint8_t value) {
    for (int bit = 7; bit >= 0; bit--) {
        _KorSpiWriteBit(adapter, (uint8_t)((value >> bit) & 1u));
    }
}

uint8_t _KorSpiReadByte(KorAdapter* adapter, bool firstAfterCommand) {
    uint8_t value = 0;
    int bit = 7;
    if (firstAfterCommand) {
        // The part already drives the top bit of its answer after the command's last clock.
        value = (uint8_t)(_KorSpiReadDataIn(adapter) << 7);
        bit = 6;
    }
    for (; bit >= 0; bit--) {
        value |= (uint8_t)(_KorSpiReadBit(adapter) << bit);
    }
    return value;
}

// ---- Identification ---------------------------------------------------------------------------
uint32_t _KorGetParallelFlashSize(uint16_t jedecId) {
    struct ParallelSize {
        uint32_t Size;
        uint16_t Ids[8];
        uint32_t Count;
    };
    static constexpr ParallelSize sizes[] = {
        {0x8000, {0x1FDC, 0x31B9}, 2},
        {0x10000, {0x1F03, 0x1F3D, 0x2002, 0x2027, 0x31B8, 0xBF3D, 0xBFB4, 0xBFD4}, 8},
        {0x20000, {0x1F05, 0x1F17, 0x1F35, 0x31B4, 0x89B4, 0xBFD5}, 6},
        {0x40000, {0x012A, 0x1F07, 0x1FBA, 0x31BD, 0x89BD, 0xBFD6}, 6},
        {0x80000, {0x1F13, 0xBFD7}, 2},
        {0xFA0000, {0xEF70}, 1},
    };
    for (const ParallelSize& row : sizes) {
        for (uint32_t i = 0; i < row.Count; i++) {
            if (row.Ids[i] == jedecId) {
                return row.Size;
            }
        }
    }
    KorDebugPrint(KOR_FLASH_LOOKUP_CLASS, "Flash ID 0x%04x not recognized\n", jedecId);
    return 0;
}

KOR_STATUS _KorGetFlashIdAndSize(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId) {
    KorDebugPrint(KOR_FLASH_PARALLEL_CLASS, "Entering _KorGetFlashIdAndSize - Issuing Parallel Flash ID Command\n");
    if (size == nullptr || jedecId == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorEnableFlashWrites(adapter);
    KorWriteFlash8(adapter, 0x5555, 0xAA);
    KorWriteFlash8(adapter, 0x2AAA, 0x55);
    KorWriteFlash8(adapter, 0x5555, 0x90);
    KorDelayMicroseconds(10);

    uint8_t maker = 0;
    uint8_t device = 0;
    KorReadFlash8(adapter, 0, &maker);
    KorReadFlash8(adapter, 1, &device);
    *jedecId = (uint16_t)((maker << 8) | device);

    KorWriteFlash8(adapter, 0x5555, 0xAA);
    KorWriteFlash8(adapter, 0x2AAA, 0x55);
    KorWriteFlash8(adapter, 0x5555, 0xF0);
    KorDelayMicroseconds(10);
    KorDisableFlashWrites(adapter);

    *size = _KorGetParallelFlashSize(*jedecId);
    return KOR_SUCCESS;
}

bool _KorSpiReadJedecId(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId, const KOR_FLASH_PART** part) {
    uint16_t raw = 0;
    return _KorSpiReadJedecIdRaw(adapter, size, jedecId, part, &raw);
}

bool _KorSpiReadLegacyId(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId, const KOR_FLASH_PART** part) {
    uint16_t raw = 0;
    return _KorSpiReadLegacyIdRaw(adapter, size, jedecId, part, &raw);
}

KOR_STATUS _KorApplyFlashPart(KorAdapter* adapter, const KOR_FLASH_PART* part, uint32_t size) {
    if (adapter == nullptr || part == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_FLASH_INFO& info = _KorFlashInfo(adapter);
    info.FlashId = part->JedecId;
    info.PartSize = size;
    info.Part = *part;
    info.Part.Size = size;
    info.PartApplied = 1;
    if (info.Part.Unprotect != 0) {
        _KorUnprotectSerialFlash(adapter);
    }
    return KOR_SUCCESS;
}

void _KorUnprotectSerialFlash(KorAdapter* adapter) {
    if (adapter == nullptr || adapter->FlashInfo.Part.Unprotect == 0) {
        return;
    }
    if (adapter->Operations.SerialFlashWriteStatusRegister != nullptr) {
        adapter->Operations.SerialFlashWriteStatusRegister(adapter, 1);
    }
    KorDelayMilliseconds(10);
}

KOR_STATUS _KorDetectFlash(KorAdapter* adapter) {
    uint32_t size = 0;
    uint16_t id = 0;
    const KOR_FLASH_PART* part = nullptr;
    uint16_t jedecAnswer = 0;
    uint16_t legacyAnswer = 0;
    if (_KorSpiReadJedecIdRaw(adapter, &size, &id, &part, &jedecAnswer) ||
        _KorSpiReadLegacyIdRaw(adapter, &size, &id, &part, &legacyAnswer)) {
        _KorApplyFlashPart(adapter, part, size);
        return KOR_SUCCESS;
    }
    if (adapter == nullptr) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    // Keep what the part answered, so that the unknown id can be reported.
    uint16_t answer = 0;
    if (_KorFlashIsPlausibleAnswer(jedecAnswer)) {
        answer = jedecAnswer;
    } else if (_KorFlashIsPlausibleAnswer(legacyAnswer)) {
        answer = legacyAnswer;
    }
    if (answer != 0) {
        adapter->FlashInfo.FlashId = answer;
        adapter->FlashInfo.Part.JedecId = answer;
    }
    return KOR_FLASH_DOES_NOT_EXIST;
}
