// Serial flash over the bit-banged SPI bus.
#include "kor_serial_flash.h"

#include "kor_debug.h"
#include "kor_flash_parts.h"
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_parallel_flash.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_SERIAL_FLASH_CLASS = 0x80000;
constexpr uint32_t KOR_SERIAL_FLASH_STATUS_CLASS = 0x10200;

// Program completion: 1000 status reads 5 us apart; a word takes 21 us.
constexpr uint32_t KOR_SPI_PROGRAM_POLLS = 1000;
constexpr uint32_t KOR_SPI_PROGRAM_POLL_US = 5;
constexpr uint32_t KOR_SPI_WORD_PROGRAM_US = 21;
// Erase completion: 100 status reads (600 for a chip erase), each after 100 ms.
constexpr uint32_t KOR_SPI_ERASE_POLLS = 100;
constexpr uint32_t KOR_SPI_CHIP_ERASE_POLLS = 600;
constexpr uint32_t KOR_SPI_ERASE_POLL_MS = 100;
// The image and region writers try an erase this often, then wait after a good one.
constexpr uint32_t KOR_SERIAL_ERASE_ATTEMPTS = 10;
constexpr uint32_t KOR_SERIAL_AFTER_ERASE_US = 100;
constexpr uint32_t KOR_SERIAL_READ_PROGRESS_STEP = 50;
constexpr uint32_t KOR_SERIAL_WRITE_PROGRESS_STEP = 1024;

KorAdapter* _KorSerialAdapter(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle) : nullptr;
}

void _KorSerialSendAddress(KorAdapter* adapter, uint32_t address) {
    _KorSpiWriteByte(adapter, (uint8_t)(address >> 16));
    _KorSpiWriteByte(adapter, (uint8_t)(address >> 8));
    _KorSpiWriteByte(adapter, (uint8_t)address);
}

// One command byte under its own chip select.
void _KorSerialSendCommand(KorAdapter* adapter, uint8_t opcode) {
    _KorSpiSetChipSelect(adapter, 0);
    _KorSpiWriteByte(adapter, opcode);
    _KorSpiSetChipSelect(adapter, 1);
}

// Up to `polls` status reads `waitUs` apart (before each read when `waitFirst`, else after a
// busy answer) until the busy bit is clear; true when it cleared. `last` gets the last status.
bool _KorSerialWaitReady(KorAdapter* adapter, uint32_t polls, uint32_t waitUs, uint8_t* last) {
    for (uint32_t i = 0; i < polls; i++) {
        KorDelayMicroseconds(waitUs);
        *last = _KorSpiReadStatusRegister(adapter);
        if ((*last & KOR_SPI_STATUS_BUSY) == 0) {
            return true;
        }
    }
    return false;
}

bool _KorSerialWaitErase(KorAdapter* adapter, uint32_t polls, uint8_t* last) {
    for (uint32_t i = 0; i < polls; i++) {
        KorDelayMilliseconds(KOR_SPI_ERASE_POLL_MS);
        *last = _KorSpiReadStatusRegister(adapter);
        if ((*last & KOR_SPI_STATUS_BUSY) == 0) {
            return true;
        }
    }
    return false;
}

// The erase loop shared by the sector and range erases: from `start` while below `end`, one
// erase command every `step` bytes. The caller has checked that step is not 0.
KOR_STATUS _KorSerialEraseLoop(KorAdapter* adapter, uint32_t start, uint64_t end, uint8_t opcode, uint32_t step) {
    for (uint64_t address = start; address < end; address += step) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "Erasing Sector cmd(%x) range %d-%d\n", opcode, (int)address,
                      (int)(address + step));
        _KorSpiWriteEnable(adapter);
        _KorSpiSetChipSelect(adapter, 0);
        _KorSpiWriteByte(adapter, opcode);
        _KorSerialSendAddress(adapter, (uint32_t)address);
        _KorSpiSetChipSelect(adapter, 1);
        uint8_t status = 0;
        const bool ready = _KorSerialWaitErase(adapter, KOR_SPI_ERASE_POLLS, &status);
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "Status Register = %08X\n", status);
        if (!ready) {
            KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "Timeout error on erase\n");
            return KOR_TIMEOUT_ERROR;
        }
    }
    return KOR_SUCCESS;
}

// The part size of the flash information for the programmers; 0 when unknown.
uint32_t _KorSerialPartSize(KOR_ADAPTER_HANDLE handle) {
    uint32_t size = 0;
    if (_KorGetFlashPartSizeFromInfo(handle, &size) != KOR_SUCCESS) {
        return 0;
    }
    return size;
}

// Progress each time a chunk starts at or past the next 1024 bytes of data (`previous` is the
// length of the chunk before).
void _KorSerialWriteProgress(KOR_PROGRESS_CALLBACK progress, uint32_t chunk, uint32_t previous, uint32_t count,
                             uint32_t start, uint32_t partSize) {
    const bool step =
        chunk == 0 || chunk / KOR_SERIAL_WRITE_PROGRESS_STEP != (chunk - previous) / KOR_SERIAL_WRITE_PROGRESS_STEP;
    if (progress != nullptr && step) {
        progress((uint8_t)((uint64_t)chunk * 100 / ((uint64_t)count + start) + (uint64_t)start * 100 / partSize));
    }
}

// A page program wraps inside the chip's 256-byte page: a chunk ends at the page's end, so a
// start that is not page aligned does not fold its tail onto the page's start.
uint32_t _KorSerialChunkLength(uint32_t address, uint32_t left) {
    const uint32_t room = KOR_SPI_PAGE_SIZE - address % KOR_SPI_PAGE_SIZE;
    return left < room ? left : room;
}

// Programs with the part's bit-banged strategy.
KOR_STATUS _KorSerialBitBangProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t start,
                                    KOR_PROGRESS_CALLBACK progress) {
    switch (_KorGetAdapterFromHandle(handle)->FlashInfo.Part.WriteStrategy) {
    case KOR_FLASH_STRATEGY_PAGE: return _KorSerialFlashPageProgramImage(handle, data, count, start, progress);
    case KOR_FLASH_STRATEGY_WORD_AAI: return _KorSerialFlashWordProgramImage(handle, data, count, start, progress);
    default: return KOR_FLASH_ID_UNKNOWN;
    }
}

// Tries an erase up to ten times, never again on an adapter gone from the bus; the last status.
template <typename Erase>
KOR_STATUS _KorSerialEraseWithRetries(KorAdapter* adapter, Erase erase) {
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t attempt = 0; attempt < KOR_SERIAL_ERASE_ATTEMPTS; attempt++) {
        status = erase();
        if (status == KOR_SUCCESS || KorPciFunctionGone(adapter->Location)) {
            break;
        }
    }
    return status;
}

}  // namespace

// ---- Reads -------------------------------------------------------------------------------------------
uint8_t _KorSpiReadStatusRegister(KorAdapter* adapter) {
    _KorSpiSetChipSelect(adapter, 0);
    _KorSpiWriteByte(adapter, KOR_SPI_READ_STATUS);
    const uint8_t status = _KorSpiReadByte(adapter, true);
    _KorSpiSetChipSelect(adapter, 1);
    return status;
}

KOR_STATUS _KorSpiReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    _KorSpiSetChipSelect(adapter, 0);
    _KorSpiWriteByte(adapter, KOR_SPI_READ);
    _KorSerialSendAddress(adapter, offset);
    *value = _KorSpiReadByte(adapter, true);
    _KorSpiSetChipSelect(adapter, 1);
    _KorFlashRunPostAccess(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSpiReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (value == nullptr) {
        return KorIsAdapterHandleValid(handle) ? KOR_INVALID_PARAMETER : KOR_INVALID_ADAPTER_HANDLE;
    }
    uint8_t low = 0;
    uint8_t high = 0;
    _KorSpiReadFlash8(handle, offset, &low);
    const KOR_STATUS status = _KorSpiReadFlash8(handle, offset + 1, &high);
    *value = (uint16_t)(low | (high << 8));
    return status;
}

KOR_STATUS _KorSpiReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KorIsAdapterHandleValid(handle) ? KOR_INVALID_PARAMETER : KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t low = 0;
    uint16_t high = 0;
    _KorSpiReadFlash16(handle, offset, &low);
    const KOR_STATUS status = _KorSpiReadFlash16(handle, offset + 2, &high);
    *value = (uint32_t)low | ((uint32_t)high << 16);
    return status;
}

KOR_STATUS KorSerialReadFlashImageFromOffset(KOR_ADAPTER_HANDLE handle, uint32_t count, uint8_t* buffer, uint32_t start,
                                             KOR_PROGRESS_CALLBACK progress, uint32_t basePercent) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (count == 0) {
        return KOR_SUCCESS;
    }
    const uint32_t base = basePercent > 100 ? 100 : basePercent;
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    _KorSpiSetChipSelect(adapter, 0);
    _KorSpiWriteByte(adapter, KOR_SPI_READ);
    _KorSerialSendAddress(adapter, start);
    for (uint32_t i = 0; i < count; i++) {
        buffer[i] = _KorSpiReadByte(adapter, i == 0);
        if (progress != nullptr && (i + 1) % KOR_SERIAL_READ_PROGRESS_STEP == 0) {
            progress((uint8_t)(base + (uint64_t)(100 - base) * (i + 1) / count));
        }
    }
    _KorSpiSetChipSelect(adapter, 1);
    _KorFlashRunPostAccess(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS KorSerialReadFlashImage(KOR_ADAPTER_HANDLE handle, uint32_t count, uint8_t* buffer) {
    return KorSerialReadFlashImageFromOffset(handle, count, buffer, 0, nullptr, 0);
}

// ---- Raw writes --------------------------------------------------------------------------------------
KOR_STATUS _KorSpiWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSpiSetChipSelect(adapter, 0);
    _KorSpiWriteByte(adapter, KOR_SPI_PAGE_PROGRAM);
    _KorSerialSendAddress(adapter, offset);
    _KorSpiWriteByte(adapter, value);
    _KorSpiSetChipSelect(adapter, 1);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSpiWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    const KOR_STATUS status = _KorSpiWriteFlash8(handle, offset, (uint8_t)value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return _KorSpiWriteFlash8(handle, offset + 1, (uint8_t)(value >> 8));
}

KOR_STATUS _KorSpiWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    for (uint32_t i = 0; i < 4; i++) {
        const KOR_STATUS status = _KorSpiWriteFlash8(handle, offset + i, (uint8_t)(value >> (8 * i)));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

void _KorSpiWriteEnable(KorAdapter* adapter) {
    _KorSerialSendCommand(adapter, KOR_SPI_WRITE_ENABLE);
    _KorSerialSendCommand(adapter, KOR_SPI_WRITE_ENABLE);
}

void _KorSpiWriteDisable(KorAdapter* adapter) { _KorSerialSendCommand(adapter, KOR_SPI_WRITE_DISABLE); }

// ---- Programming -------------------------------------------------------------------------------------
KOR_STATUS _KorSerialFlashPageProgramImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                           uint32_t start, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t partSize = _KorSerialPartSize(handle);
    if (partSize == 0) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "Failed to read flash chip size\n");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    uint32_t length = 0;
    for (uint32_t chunk = 0; chunk < count; chunk += length) {
        _KorSerialWriteProgress(progress, chunk, length, count, start, partSize);
        length = _KorSerialChunkLength(start + chunk, count - chunk);
        _KorSpiWriteEnable(adapter);
        _KorSpiSetChipSelect(adapter, 0);
        _KorSpiWriteByte(adapter, KOR_SPI_PAGE_PROGRAM);
        _KorSerialSendAddress(adapter, start + chunk);
        for (uint32_t i = 0; i < length; i++) {
            _KorSpiWriteByte(adapter, data[chunk + i]);
        }
        _KorSpiSetChipSelect(adapter, 1);
        uint8_t status = 0;
        if (!_KorSerialWaitReady(adapter, KOR_SPI_PROGRAM_POLLS, KOR_SPI_PROGRAM_POLL_US, &status)) {
            KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "%s: Flash write failed for offset 0x%x\n", __func__, chunk);
            _KorFlashRunPostAccess(adapter);
            return KOR_FLASH_WRITE_FAILED;
        }
    }
    _KorFlashRunPostAccess(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSerialFlashWordProgramImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                           uint32_t start, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t partSize = _KorSerialPartSize(handle);
    if (partSize == 0) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "Failed to read flash chip size\n");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t opcode = adapter->FlashInfo.Part.ProgramOpcode;
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    uint32_t length = 0;
    for (uint32_t chunk = 0; chunk < count; chunk += length) {
        _KorSerialWriteProgress(progress, chunk, length, count, start, partSize);
        length = count - chunk < KOR_SPI_PAGE_SIZE ? count - chunk : KOR_SPI_PAGE_SIZE;
        _KorSpiWriteEnable(adapter);
        for (uint32_t i = 0; i < length; i += 2) {
            const uint8_t low = data[chunk + i];
            // An odd count has no byte for the top half of its last word: the erased value
            // leaves the flash byte there as it is.
            const uint8_t high = i + 1 < length ? data[chunk + i + 1] : 0xFF;
            _KorSpiSetChipSelect(adapter, 0);
            _KorSpiWriteByte(adapter, opcode);
            if (i == 0) {
                _KorSerialSendAddress(adapter, start + chunk);
            }
            _KorSpiWriteByte(adapter, low);
            _KorSpiWriteByte(adapter, high);
            _KorSpiSetChipSelect(adapter, 1);
            KorDelayMicroseconds(KOR_SPI_WORD_PROGRAM_US);
        }
        _KorSpiWriteDisable(adapter);
        uint8_t status = 0;
        if (!_KorSerialWaitReady(adapter, KOR_SPI_PROGRAM_POLLS, KOR_SPI_PROGRAM_POLL_US, &status)) {
            KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "%s: Flash write failed for offset 0x%x\n", __func__, start + chunk);
            _KorFlashRunPostAccess(adapter);
            return KOR_FLASH_WRITE_FAILED;
        }
    }
    _KorFlashRunPostAccess(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSerialFlashProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t start,
                                  KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->FlashInfo.PartApplied == 0) {
        return KOR_FLASH_ID_UNKNOWN;
    }
    KOR_STATUS status = _KorMemWriteFlashImage(handle, data, count, start, progress);
    if (status == KOR_NOT_IMPLEMENTED) {
        status = _KorSerialFlashUsingBarsWriteImage(handle, data, count, start, progress);
    }
    if (status != KOR_SUCCESS) {
        status = _KorSerialBitBangProgram(handle, data, count, start, progress);
    } else {
        const uint32_t window = adapter->FlashInfo.WindowSize;
        if ((uint64_t)start + count > window) {
            // The window reached only the bytes below its end: the rest goes over the bus.
            const uint32_t from = start > window ? start : window;
            status = _KorSerialBitBangProgram(handle, data + (from - start), start + count - from, from, progress);
        }
    }
    if (progress != nullptr && status == KOR_SUCCESS) {
        progress(100);
    }
    return status;
}

// ---- Erases ------------------------------------------------------------------------------------------
KOR_STATUS _KorSerialFlashEraseSectors(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr || count == 0) {
        return KOR_TIMEOUT_ERROR;
    }
    const KOR_FLASH_PART& part = adapter->FlashInfo.Part;
    const uint32_t unit = part.SectorSize != 0 ? part.SectorSize : part.BlockSize;
    const uint8_t opcode = part.SectorSize != 0 ? part.SectorEraseOpcode : part.BlockEraseOpcode;
    if (unit == 0) {
        // Neither erase unit: nothing could step through the range.
        return KOR_TIMEOUT_ERROR;
    }
    if (adapter->FlashInfo.PartSize != 0 && (uint64_t)start + count > adapter->FlashInfo.PartSize) {
        // Addresses past the part would wrap onto its start.
        return KOR_TIMEOUT_ERROR;
    }
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    const KOR_STATUS status = _KorSerialEraseLoop(adapter, start, (uint64_t)start + count, opcode, unit);
    _KorFlashRunPostAccess(adapter);
    return status;
}

KOR_STATUS _KorSerialFlashEraseRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size) {
    return _KorSerialFlashEraseSectors(handle, offset, size);
}

KOR_STATUS _KorSerialFlashEraseRange(KorAdapter* adapter, uint32_t count, uint8_t opcode, uint32_t step) {
    if (adapter == nullptr || count == 0 || step == 0) {
        return KOR_TIMEOUT_ERROR;
    }
    return _KorSerialEraseLoop(adapter, 0, count, opcode, step);
}

KOR_STATUS _KorSerialFlashEraseForImage(KOR_ADAPTER_HANDLE handle, uint32_t count) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (adapter->FlashInfo.PartApplied == 0) {
        return KorEraseFlashImage(handle);
    }
    const KOR_FLASH_PART& part = adapter->FlashInfo.Part;
    const bool large = part.SectorEraseOpcode == 0 || (part.BlockEraseOpcode != 0 && part.SectorSize < count);
    KorDebugPrint(KOR_SERIAL_FLASH_CLASS, large ? "Running large sector erase\n" : "Running small sector erase\n");
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    const KOR_STATUS status = large
                                  ? _KorSerialFlashEraseRange(adapter, count, part.BlockEraseOpcode, part.BlockSize)
                                  : _KorSerialFlashEraseRange(adapter, count, part.SectorEraseOpcode, part.SectorSize);
    _KorFlashRunPostAccess(adapter);
    return status;
}

KOR_STATUS _KorSerialFlashEraseImage(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    _KorSpiWriteEnable(adapter);
    if (adapter->FlashInfo.Part.ChipEraseOpcode != 0) {
        _KorSerialSendCommand(adapter, adapter->FlashInfo.Part.ChipEraseOpcode);
    } else {
        const KOR_STATUS status = _KorSerialFlashEraseForImage(handle, adapter->FlashInfo.PartSize);
        if (status != KOR_SUCCESS) {
            _KorFlashRunPostAccess(adapter);
            return status;
        }
    }
    uint8_t last = 0;
    const bool ready = _KorSerialWaitErase(adapter, KOR_SPI_CHIP_ERASE_POLLS, &last);
    _KorFlashRunPostAccess(adapter);
    return ready ? KOR_SUCCESS : KOR_TIMEOUT_ERROR;
}

// ---- Image and region writers ------------------------------------------------------------------------
KOR_STATUS _KorSerialFlashWriteImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t flags,
                                       KOR_PROGRESS_CALLBACK progress) {
    if (data == nullptr || count == 0 || handle == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((flags & KOR_FLASH_WRITE_NO_MAC_PRESERVATION) == 0) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "MAC address preservation not supported in generic function.\n");
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t capacity = 0;
    if (adapter->FlashInfo.PartApplied != 0) {
        capacity = adapter->FlashInfo.PartSize;
    } else {
        KorGetFlashSize(handle, &capacity);
    }
    if (count > capacity) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "ERROR: Bad flash image.\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    if ((flags & KOR_FLASH_WRITE_NO_ERASE) == 0) {
        const KOR_STATUS erased =
            _KorSerialEraseWithRetries(adapter, [&] { return _KorSerialFlashEraseForImage(handle, count); });
        if (erased != KOR_SUCCESS) {
            KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "ERROR: Flash erase failed\n");
            return erased;
        }
        KorDelayMicroseconds(KOR_SERIAL_AFTER_ERASE_US);
    }
    uint8_t first = 0;
    KorReadFlash8(handle, 0, &first);
    KorEnableFlashWrites(handle);
    const KOR_PARALLEL_PROGRAMMER programmer = _KorParallelFlashProgrammerFor(adapter->FlashInfo.FlashId);
    const KOR_STATUS status = programmer != nullptr ? programmer(handle, data, count, progress)
                                                    : _KorSerialFlashProgram(handle, data, count, 0, progress);
    KorDisableFlashWrites(handle);
    return status;
}

KOR_STATUS _KorSerialFlashWriteImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                     KOR_PROGRESS_CALLBACK progress) {
    return _KorSerialFlashWriteImageEx(handle, data, count, KOR_FLASH_WRITE_NO_MAC_PRESERVATION, progress);
}

KOR_STATUS _KorSerialFlashWriteRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                      uint32_t regionOffset, uint32_t flags, KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->FlashInfo.PartApplied == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    const uint32_t partSize = adapter->FlashInfo.PartSize;
    if (regionOffset > partSize) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "Incorrect Region Offset 0x%X\n", regionOffset);
        return KOR_FLASH_INDEX_BAD;
    }
    if (data == nullptr || count > partSize - regionOffset) {
        return KOR_FLASH_IMAGE_BAD;
    }
    const KOR_FLASH_PART& part = adapter->FlashInfo.Part;
    const uint32_t unit = part.SectorSize != 0 ? part.SectorSize : part.BlockSize;
    if (unit != 0 && regionOffset % unit != 0) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS,
                      "Flash region offset does not align to Flash sector size.  Sector size = 0x%X and requested "
                      "Region Offset = 0x%X\n",
                      unit, regionOffset);
        return KOR_FLASH_INDEX_BAD;
    }
    if (unit == 0 && regionOffset != 0) {
        KorDebugPrint(KOR_SERIAL_FLASH_CLASS,
                      "Flash sector erase not supported on this hardware.  Unable to program flash at region offset "
                      "0x%X\n",
                      regionOffset);
        return KOR_FLASH_INDEX_BAD;
    }
    if ((flags & KOR_FLASH_WRITE_NO_ERASE) == 0) {
        const KOR_STATUS erased =
            _KorSerialEraseWithRetries(adapter, [&] { return KorEraseFlashRegion(handle, regionOffset, count); });
        if (erased != KOR_SUCCESS) {
            KorDebugPrint(KOR_SERIAL_FLASH_CLASS, "Flash erase error\n");
            return erased;
        }
        KorDelayMicroseconds(KOR_SERIAL_AFTER_ERASE_US);
    }
    uint8_t first = 0;
    KorReadFlash8(handle, 0, &first);
    KorEnableFlashWrites(handle);
    const KOR_STATUS status = _KorSerialFlashProgram(handle, data, count, regionOffset, progress);
    KorDisableFlashWrites(handle);
    return status;
}

KOR_STATUS _KorSerialFlashWriteStatusRegister(KOR_ADAPTER_HANDLE handle, uint8_t unprotect) {
    KorDebugPrint(KOR_SERIAL_FLASH_STATUS_CLASS,
                  "Entering _KorSerialFlashWriteStatusRegister - writing status register\n");
    KorAdapter* adapter = _KorSerialAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS granted = _KorFlashRunPreAccess(adapter);
    if (granted != KOR_SUCCESS) {
        return granted;
    }
    _KorSerialSendCommand(adapter, adapter->FlashInfo.Part.WriteStrategy == KOR_FLASH_STRATEGY_WORD_AAI
                                       ? KOR_SPI_ENABLE_WRITE_STATUS
                                       : KOR_SPI_WRITE_ENABLE);
    _KorSpiSetChipSelect(adapter, 0);
    _KorSpiWriteByte(adapter, KOR_SPI_WRITE_STATUS);
    _KorSpiWriteByte(adapter, unprotect != 0 ? KOR_SPI_STATUS_UNPROTECT : KOR_SPI_STATUS_PROTECT);
    _KorSpiSetChipSelect(adapter, 1);
    _KorFlashRunPostAccess(adapter);
    return KOR_SUCCESS;
}
