// Bit-banged SPI to the Tqk and Vqh flash through register 0x83110, for a flash so blank that
// no firmware runs (the global blank-flash mode): the byte shifter and transfer, the serial
// flash commands, and the whole-flash read, write, verify and erase built on them.
#include <cstring>

#include "parvox_i_internal.h"
#include "parvox_i_tqk_blank.h"

namespace {

constexpr uint8_t kRead = 0x03;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kSubsectorErase = 0x20;
constexpr uint8_t kBulkErase = 0x60;
constexpr uint8_t kReadIdentification = 0x9F;
constexpr uint8_t kStatusWriteInProgress = 0x01;
constexpr uint8_t kSmallestCapacity = 12;  // log2 of 4 KB
constexpr uint8_t kLargestCapacity = 24;   // the commands carry 24-bit addresses
constexpr uint32_t kAddressLimit = 1u << 24;

KOR_STATUS _KorTqkBitBangWrite(KOR_ADAPTER_HANDLE handle, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorParvoxWrite(_KorGetAdapterFromHandle(handle), KOR_TQK_BIT_BANG, value);
}

bool _KorTqkBitBangMode(KOR_ADAPTER_HANDLE handle) {
    if (_KorTqkGetFlashAccessMode(handle) == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK) {
        return true;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Not in global blank flash mode.\n");
    return false;
}

void _KorTqkPutAddress(uint8_t* command, uint32_t address) {
    command[1] = (uint8_t)(address >> 16);
    command[2] = (uint8_t)(address >> 8);
    command[3] = (uint8_t)address;
}

void _KorTqkBitBangProgress(KOR_PROGRESS_CALLBACK progress, uint64_t done, uint64_t total) {
    if (progress != nullptr && total != 0) {
        progress((uint8_t)(done * 100 / total));
    }
}

}  // namespace

// Without firmware the flash size query answers one 4 KB sector, which would leave an image
// write, its erase and its verify covering the first sector only and a half-written flash
// reported as done. The part's identification (0x9F: manufacturer, type, log2 of the size)
// tells the real size; a part that does not answer one within the 24-bit address range
// keeps the size the flash set-up found. This is also the flash size query of the mode.
KOR_STATUS _KorTqkBitBangGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t command = kReadIdentification;
    uint8_t id[3] = {0, 0, 0};
    if (_KorTqkBitBang(handle, &command, 1, id, sizeof(id)) == KOR_SUCCESS && id[2] >= kSmallestCapacity &&
        id[2] <= kLargestCapacity) {
        *size = 1u << id[2];
        return KOR_SUCCESS;
    }
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *size = _KorGetAdapterFromHandle(handle)->FlashInfo.WindowSize;
    return *size == 0 ? KOR_FLASH_DOES_NOT_EXIST : KOR_SUCCESS;
}

KOR_STATUS _KorTqkShiftByte(KOR_ADAPTER_HANDLE handle, uint8_t* byte, bool send) {
    if (byte == nullptr || !KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint8_t received = 0;
    KOR_STATUS status = KOR_SUCCESS;
    for (int bit = 7; bit >= 0; bit--) {
        const uint32_t d = send ? (uint32_t)((*byte >> bit) & 1) : 1;
        status =
            _KorParvoxWrite(adapter, KOR_TQK_BIT_BANG, (d << KOR_TQK_BIT_BANG_OUT_SHIFT) | KOR_TQK_BIT_BANG_ENABLE);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR while lowering the clock\n");
            break;
        }
        status = _KorParvoxWrite(adapter, KOR_TQK_BIT_BANG,
                                 (d << KOR_TQK_BIT_BANG_OUT_SHIFT) | KOR_TQK_BIT_BANG_ENABLE | KOR_TQK_BIT_BANG_CLOCK);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR while raising the clock\n");
            break;
        }
        uint32_t value = 0;
        status = _KorParvoxRead(adapter, KOR_TQK_BIT_BANG, &value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not read SI IN\n");
            break;
        }
        received = (uint8_t)(received << 1 | ((value & KOR_TQK_BIT_BANG_IN) != 0 ? 1 : 0));
    }
    if (!send) {
        *byte = received;
    }
    return status;
}

KOR_STATUS _KorTqkBitBang(KOR_ADAPTER_HANDLE handle, const uint8_t* command, uint32_t commandLength, uint8_t* answer,
                          uint32_t answerLength) {
    if (command == nullptr || (answerLength != 0 && answer == nullptr)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorTqkBitBangWrite(handle, KOR_TQK_BIT_BANG_ENABLE);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Cound not enable bit bang\n");
        return status;
    }
    for (uint32_t i = 0; i < commandLength; i++) {
        uint8_t byte = command[i];
        if (_KorTqkShiftByte(handle, &byte, true) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not push a byte to the flash chip\n");
            break;
        }
    }
    for (uint32_t i = 0; i < answerLength; i++) {
        if (_KorTqkShiftByte(handle, &answer[i], false) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not fetch a byte from the flash chip\n");
            break;
        }
    }
    status = _KorTqkBitBangWrite(handle, KOR_TQK_BIT_BANG_RELEASE);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Cound not release CE\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangSendCommandRead(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* buffer,
                                         uint32_t length) {
    uint8_t command[4] = {kRead, 0, 0, 0};
    _KorTqkPutAddress(command, address);
    const KOR_STATUS status = _KorTqkBitBang(handle, command, sizeof(command), buffer, length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not send command: Read\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangSendCommandReadStatusRegister(KOR_ADAPTER_HANDLE handle, uint8_t* value) {
    const uint8_t command = kReadStatus;
    const KOR_STATUS status = _KorTqkBitBang(handle, &command, 1, value, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not send command: Status Register\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangSendCommandWriteEnable(KOR_ADAPTER_HANDLE handle) {
    const uint8_t command = kWriteEnable;
    const KOR_STATUS status = _KorTqkBitBang(handle, &command, 1, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not send command: Write Enable\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangSendCommandPageProgram(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                                uint32_t length) {
    if (data == nullptr || length == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* command = static_cast<uint8_t*>(KOR_ALLOCATE(length + 4));
    if (command == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Memory allocation failed\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    command[0] = kPageProgram;
    _KorTqkPutAddress(command, address);
    memcpy(command + 4, data, length);
    const KOR_STATUS status = _KorTqkBitBang(handle, command, length + 4, nullptr, 0);
    KOR_FREE(command);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not send command: Page program\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangSendCommandSubsectorErase(KOR_ADAPTER_HANDLE handle, uint32_t address) {
    uint8_t command[4] = {kSubsectorErase, 0, 0, 0};
    _KorTqkPutAddress(command, address);
    const KOR_STATUS status = _KorTqkBitBang(handle, command, sizeof(command), nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not send command: Subsector erase\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangSendCommandBulkErase(KOR_ADAPTER_HANDLE handle) {
    const uint8_t command = kBulkErase;
    const KOR_STATUS status = _KorTqkBitBang(handle, &command, 1, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not send command: Bulk Erase\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangRead(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || address >= kAddressLimit) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorTqkBitBangSendCommandRead(handle, address, buffer, length);
}

KOR_STATUS _KorTqkBitBangWaitWriteInProgress(KOR_ADAPTER_HANDLE handle) {
    for (uint32_t i = 0; i < KOR_TQK_BIT_BANG_STATUS_POLLS; i++) {
        uint8_t value = 0;
        const KOR_STATUS status = _KorTqkBitBangSendCommandReadStatusRegister(handle, &value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((value & kStatusWriteInProgress) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(KOR_TQK_BIT_BANG_STATUS_POLL_US);
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Timeout\n");
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorTqkBitBangProgramBuffer(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                       uint32_t length) {
    KOR_STATUS status = _KorTqkBitBangSendCommandWriteEnable(handle);
    if (status == KOR_SUCCESS) {
        status = _KorTqkBitBangSendCommandPageProgram(handle, address, data, length);
    }
    if (status == KOR_SUCCESS) {
        status = _KorTqkBitBangWaitWriteInProgress(handle);
    }
    return status;
}

KOR_STATUS _KorTqkBitBangProgramBlank(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                      uint32_t length) {
    if (data == nullptr || length == 0 || length > KOR_TQK_BIT_BANG_PAGE) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (address >= kAddressLimit || address + length > kAddressLimit) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter (24-bit address expected)\n");
        return KOR_INVALID_PARAMETER;
    }
    if (address / KOR_TQK_BIT_BANG_PAGE != (address + length - 1) / KOR_TQK_BIT_BANG_PAGE) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter (range crosses page bundaries)\n");
        return KOR_INVALID_PARAMETER;
    }
    // A run starts at a byte to program and takes in erased bytes while it is at most a few
    // bytes long (one command is cheaper than two); a longer run ends at the next erased byte.
    bool inRun = false;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i <= length; i++) {
        bool endRun = i == length;
        if (!endRun) {
            if (data[i] != 0xFF) {
                if (!inRun) {
                    inRun = true;
                    runStart = i;
                }
                continue;
            }
            if (!inRun) {
                continue;
            }
            if (i - runStart <= KOR_TQK_BIT_BANG_BLANK_GAP) {
                continue;
            }
            endRun = true;
        }
        if (inRun && endRun) {
            const KOR_STATUS status =
                _KorTqkBitBangProgramBuffer(handle, address + runStart, data + runStart, i - runStart);
            if (status != KOR_SUCCESS) {
                return status;
            }
            inRun = false;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkBitBangErase(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t size) {
    if (address >= kAddressLimit || address % KOR_TQK_FLASH_SECTOR != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter (address must be aligned to 4KB)\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorTqkBitBangGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to getting Flash Size\n");
        return status;
    }
    if (size <= KOR_TQK_FLASH_SECTOR) {
        status = _KorTqkBitBangSendCommandWriteEnable(handle);
        if (status == KOR_SUCCESS) {
            status = _KorTqkBitBangSendCommandSubsectorErase(handle, address);
        }
    } else if (size == flashSize) {
        status = _KorTqkBitBangSendCommandWriteEnable(handle);
        if (status == KOR_SUCCESS) {
            status = _KorTqkBitBangSendCommandBulkErase(handle);
        }
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "ERROR: Only size lesser than a page or equals to Flash size is supported\n");
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    if (status == KOR_SUCCESS) {
        status = _KorTqkBitBangWaitWriteInProgress(handle);
    }
    return status;
}

KOR_STATUS _KorTqkBitBangEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    if (!_KorTqkBitBangMode(handle)) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorTqkBitBangGetFlashSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Get flash size failed.\n");
        return status;
    }
    status = _KorTqkBitBangErase(handle, 0, size);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash erase done.\n");
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not erase the flash\n");
    }
    return status;
}

KOR_STATUS _KorTqkBitBangWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                         KOR_PROGRESS_CALLBACK progress) {
    if (!_KorTqkBitBangMode(handle)) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorTqkBitBangGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Get flash size failed.\n");
        return status;
    }
    status = _KorTqkBitBangErase(handle, 0, flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Could not erase the flash\n");
        return status;
    }
    _KorTqkBitBangProgress(progress, 0, 1);
    const uint32_t total = size < flashSize ? size : flashSize;
    for (uint32_t offset = 0; offset < total; offset += KOR_TQK_BIT_BANG_PIECE) {
        const uint32_t piece = total - offset < KOR_TQK_BIT_BANG_PIECE ? total - offset : KOR_TQK_BIT_BANG_PIECE;
        status = _KorTqkBitBangProgramBlank(handle, offset, image + offset, piece);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR while programming the page at offset: 0x%X\n", offset);
            return status;
        }
        _KorTqkBitBangProgress(progress, offset, total);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkBitBangReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                        KOR_PROGRESS_CALLBACK progress) {
    if (!_KorTqkBitBangMode(handle)) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    if (buffer == nullptr || size == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorTqkBitBangGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (*size < flashSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: The buffer is smaller than the flash size\n");
        *size = flashSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t offset = 0; offset < flashSize; offset += KOR_TQK_BIT_BANG_PIECE) {
        status = _KorTqkBitBangRead(handle, offset, buffer + offset, KOR_TQK_BIT_BANG_PIECE);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR while reading the page at offset: 0x%X\n", offset);
            return status;
        }
        _KorTqkBitBangProgress(progress, offset + KOR_TQK_BIT_BANG_PIECE, flashSize);
    }
    *size = flashSize;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkBitBangVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t /*ignored*/, const uint8_t* image,
                                     uint32_t size, uint32_t* difference, KOR_PROGRESS_CALLBACK progress) {
    if (!_KorTqkBitBangMode(handle)) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorTqkBitBangGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (size < flashSize) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: The buffer is smaller than the flash size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint8_t piece[KOR_TQK_BIT_BANG_PIECE];
    for (uint32_t offset = 0; offset < flashSize; offset += KOR_TQK_BIT_BANG_PIECE) {
        if (_KorTqkBitBangRead(handle, offset, piece, KOR_TQK_BIT_BANG_PIECE) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR while reading the page at offset: 0x%X\n", offset);
            return KOR_FLASH_READ_FAILED;
        }
        for (uint32_t i = 0; i < KOR_TQK_BIT_BANG_PIECE; i++) {
            if (piece[i] != image[offset + i]) {
                if (difference != nullptr) {
                    *difference = offset + i;
                }
                return KOR_FLASH_IMAGE_BAD;
            }
        }
        _KorTqkBitBangProgress(progress, offset + KOR_TQK_BIT_BANG_PIECE, flashSize);
    }
    return KOR_SUCCESS;
}
