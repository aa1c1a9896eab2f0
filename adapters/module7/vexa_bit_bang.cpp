// Bit-banged SPI flash of the 100-gigabit module: pins, RDA, NOR commands and the whole-flash
// image operations of the global blank flash mode.
#include "vexa_bit_bang.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

// Pin values written.
constexpr uint32_t kPinsStart = 0x01;      // enabled, chip selected
constexpr uint32_t kPinsClockLow = 0x01;   // | data bit << 5
constexpr uint32_t kPinsClockHigh = 0x09;  // | data bit << 5
constexpr uint32_t kPinsRelease = 0x03;    // chip released
constexpr uint32_t kPinDataOut = 0x80;     // SO, read back

// RDA.
constexpr uint32_t kRdaBusy = 0x80000000u;
constexpr uint32_t kRdaCommandWrite = 0x80000004u;
constexpr uint32_t kRdaCommandRead = 0x80000103u;
constexpr uint32_t kRdaRequestWrite = 0xC0020002u;
constexpr uint32_t kRdaRequestRead = 0xC0000002u;
constexpr uint32_t kRdaRequest1 = 0x001C000Fu;
constexpr uint32_t kRdaRequest2 = 0x00000300u;
constexpr uint32_t kRdaPolls = 1000000;
constexpr uint32_t kRdaStatusError = 0x80000000u;
constexpr uint32_t kRdaStatusBadLength = 0x40000000u;

// NOR commands.
constexpr uint8_t kNorRead = 0x03;
constexpr uint8_t kNorWriteEnable = 0x06;
constexpr uint8_t kNorPageProgram = 0x02;
constexpr uint8_t kNorSubsectorErase = 0x20;
constexpr uint8_t kNorBulkErase = 0x60;
constexpr uint8_t kNorReadStatus = 0x05;
constexpr uint8_t kNorReadId = 0x9F;
constexpr uint8_t kNorSmallestCapacity = 16;  // 64 KB
constexpr uint8_t kNorLargestCapacity = 24;   // 16 MB
constexpr uint8_t kNorWriteInProgress = 0x01;
constexpr uint32_t kWipPolls = 12666667;
constexpr uint32_t kWipDelayUs = 18;

bool _KorVexaIsVqf(KOR_ADAPTER_HANDLE handle) { return KorGetMacType(handle) == KOR_MAC_TYPE_VEXA_VQF; }

KOR_STATUS _KorVexaPollRdaSemaphore(KorAdapter* adapter) {
    for (uint32_t i = 0; i < kRdaPolls; ++i) {
        uint32_t value = kRdaBusy;
        const KOR_STATUS status = _KorVexaRead(adapter, VEXA_REG_RDA_COMMAND, &value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((value & kRdaBusy) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(1);
    }
    KorDebugPrint(kError, "RDA is busy or stuck\n");
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorVexaReadBitBangRegister(KOR_ADAPTER_HANDLE handle, uint64_t* value) {
    return _KorVexaAccessRda(handle, value, false);
}
KOR_STATUS _KorVexaWriteBitBangRegister(KOR_ADAPTER_HANDLE handle, uint64_t value) {
    return _KorVexaAccessRda(handle, &value, true);
}

// One pin write and read on the adapter's path.
KOR_STATUS _KorVexaWritePins(KOR_ADAPTER_HANDLE handle, bool vqf, uint32_t value) {
    if (vqf) {
        return _KorVexaWrite(_KorGetAdapterFromHandle(handle), VEXA_REG_BIT_BANG_PINS, value);
    }
    return _KorVexaWriteBitBangRegister(handle, value);
}
KOR_STATUS _KorVexaReadPins(KOR_ADAPTER_HANDLE handle, bool vqf, uint32_t* value) {
    if (vqf) {
        return _KorVexaRead(_KorGetAdapterFromHandle(handle), VEXA_REG_BIT_BANG_PINS, value);
    }
    uint64_t wide = 0;
    const KOR_STATUS status = _KorVexaReadBitBangRegister(handle, &wide);
    *value = (uint32_t)(wide & 0xFF);
    return status;
}

// Shifts one byte out (send) or in, most significant bit first.
KOR_STATUS _KorVexaShiftByteOn(KOR_ADAPTER_HANDLE handle, bool vqf, uint8_t* byte, bool send) {
    uint8_t collected = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const uint32_t data = send ? (uint32_t)((*byte >> bit) & 1) : 1u;
        KOR_STATUS status = _KorVexaWritePins(handle, vqf, (data << 5) | kPinsClockLow);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR while lowering the clock\n");
            return status;
        }
        if ((status = _KorVexaWritePins(handle, vqf, (data << 5) | kPinsClockHigh)) != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR while raising the clock\n");
            return status;
        }
        uint32_t pins = 0;
        if ((status = _KorVexaReadPins(handle, vqf, &pins)) != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Could not read SI IN\n");
            return status;
        }
        collected = (uint8_t)(collected << 1 | ((pins & kPinDataOut) != 0 ? 1 : 0));
    }
    if (!send) {
        *byte = collected;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSendCommand(KOR_ADAPTER_HANDLE handle, const uint8_t* bytes, uint32_t length, uint8_t* receive,
                               uint32_t receiveLength, const char* name) {
    const KOR_STATUS status = _KorVexaBitBang(handle, bytes, length, receive, receiveLength);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Could not send command: %s\n", name);
    }
    return status;
}

void _KorVexaPutAddress(uint8_t* bytes, uint8_t opcode, uint32_t address) {
    bytes[0] = opcode;
    bytes[1] = (uint8_t)(address >> 16);
    bytes[2] = (uint8_t)(address >> 8);
    bytes[3] = (uint8_t)address;
}

KOR_STATUS _KorVexaBitBangSendCommandWriteEnable(KOR_ADAPTER_HANDLE handle) {
    const uint8_t command = kNorWriteEnable;
    return _KorVexaSendCommand(handle, &command, 1, nullptr, 0, "Write Enable");
}

KOR_STATUS _KorVexaBitBangSendCommandRead(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* buffer,
                                          uint32_t length) {
    uint8_t command[4];
    _KorVexaPutAddress(command, kNorRead, address);
    return _KorVexaSendCommand(handle, command, sizeof(command), buffer, length, "Read");
}

KOR_STATUS _KorVexaBitBangSendCommandPageProgram(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                                 uint32_t length) {
    if (data == nullptr || length == 0) {
        KorDebugPrint(kError, "ERROR: Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* command = static_cast<uint8_t*>(KOR_ALLOCATE(length + 4));
    if (command == nullptr) {
        KorDebugPrint(kError, "ERROR: Memory allocation failed\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    _KorVexaPutAddress(command, kNorPageProgram, address);
    memcpy(command + 4, data, length);
    const KOR_STATUS status = _KorVexaSendCommand(handle, command, length + 4, nullptr, 0, "Page program");
    KOR_FREE(command);
    return status;
}

KOR_STATUS _KorVexaBitBangSendCommandSubsectorErase(KOR_ADAPTER_HANDLE handle, uint32_t address) {
    uint8_t command[4];
    _KorVexaPutAddress(command, kNorSubsectorErase, address);
    return _KorVexaSendCommand(handle, command, sizeof(command), nullptr, 0, "Subsector erase");
}

KOR_STATUS _KorVexaBitBangSendCommandBulkErase(KOR_ADAPTER_HANDLE handle) {
    const uint8_t command = kNorBulkErase;
    return _KorVexaSendCommand(handle, &command, 1, nullptr, 0, "Bulk Erase");
}

KOR_STATUS _KorVexaBitBangCheckMode(KOR_ADAPTER_HANDLE handle) {
    if (_KorVexaGetFlashAccessMode(handle) != 5) {
        KorDebugPrint(kError, "ERROR: Not in global blank flash mode.\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    return KOR_SUCCESS;
}

// The start of every whole-flash operation: the mode check, then the flash size.
KOR_STATUS _KorVexaBitBangPrepare(KOR_ADAPTER_HANDLE handle, uint32_t* size, const char* failure) {
    KOR_STATUS status = _KorVexaBitBangCheckMode(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((status = KorGetFlashSize(handle, size)) != KOR_SUCCESS) {
        KorDebugPrint(kError, "%s", failure);
    }
    return status;
}

uint8_t _KorVexaPercent(uint64_t done, uint64_t total) { return total == 0 ? 100 : (uint8_t)(done * 100 / total); }

}  // namespace

// ---- Transfer ---------------------------------------------------------------------------------

KOR_STATUS _KorVexaAccessRda(KOR_ADAPTER_HANDLE handle, uint64_t* value, bool write) {
    if (value == nullptr || !KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = _KorVexaPollRdaSemaphore(adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t writes[][2] = {
        {VEXA_REG_RDA_REQUEST0, write ? kRdaRequestWrite : kRdaRequestRead},
        {VEXA_REG_RDA_REQUEST1, kRdaRequest1},
        {VEXA_REG_RDA_REQUEST2, kRdaRequest2},
        {VEXA_REG_RDA_DATA_OUT_LO, (uint32_t)*value},
        {VEXA_REG_RDA_DATA_OUT_HI, (uint32_t)(*value >> 32)},
    };
    for (uint32_t i = 0; i < (write ? 5u : 3u) && status == KOR_SUCCESS; ++i) {
        status = _KorVexaWrite(adapter, writes[i][0], writes[i][1]);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaWrite(adapter, VEXA_REG_RDA_COMMAND, write ? kRdaCommandWrite : kRdaCommandRead);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaPollRdaSemaphore(adapter);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t result = 0;
    uint32_t error = 0;
    if ((status = _KorVexaRead(adapter, VEXA_REG_RDA_STATUS, &result)) != KOR_SUCCESS ||
        (status = _KorVexaRead(adapter, VEXA_REG_RDA_ERROR, &error)) != KOR_SUCCESS) {
        return status;
    }
    const uint32_t code = (error >> 27) & 0x7;
    bool failed = false;
    if (code != 0 || (result & kRdaStatusError) != 0) {
        KorDebugPrint(kError, "RDA access failed (error code: %d)\n", (int)code);
        failed = true;
    }
    if ((result & kRdaStatusBadLength) != 0) {
        KorDebugPrint(kError, "RDA access failed. Bad length\n");
        failed = true;
    }
    if (failed) {
        return KOR_RDA_TRANSACTION_FAILED;
    }
    if (!write) {
        uint32_t low = 0;
        uint32_t high = 0;
        if ((status = _KorVexaRead(adapter, VEXA_REG_RDA_DATA_IN_LO, &low)) != KOR_SUCCESS ||
            (status = _KorVexaRead(adapter, VEXA_REG_RDA_DATA_IN_HI, &high)) != KOR_SUCCESS) {
            return status;
        }
        *value = (uint64_t)high << 32 | low;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaBitBang(KOR_ADAPTER_HANDLE handle, const uint8_t* command, uint32_t commandLength, uint8_t* receive,
                           uint32_t receiveLength) {
    if (command == nullptr || commandLength == 0 || (receiveLength != 0 && receive == nullptr) ||
        !KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const bool vqf = _KorVexaIsVqf(handle);
    // On both paths a failed enable ends the transfer and a failed release is the result: a
    // chip that was never selected, or never released (program and erase act on the release),
    // has not done what was sent.
    KOR_STATUS status = _KorVexaWritePins(handle, vqf, kPinsStart);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Cound not enable bit bang\n");
        return status;
    }
    KOR_STATUS first = KOR_SUCCESS;
    for (uint32_t i = 0; i < commandLength && first == KOR_SUCCESS; ++i) {
        uint8_t byte = command[i];
        first = _KorVexaShiftByteOn(handle, vqf, &byte, true);
        if (first != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Could not push a byte to the flash chip\n");
        }
    }
    for (uint32_t i = 0; i < receiveLength && first == KOR_SUCCESS; ++i) {
        first = _KorVexaShiftByteOn(handle, vqf, &receive[i], false);
        if (first != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR: Could not fetch a byte from the flash chip\n");
        }
    }
    // The chip is released after a failure as well.
    const KOR_STATUS release = _KorVexaWritePins(handle, vqf, kPinsRelease);
    if (release != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Cound not release CE\n");
    }
    return first != KOR_SUCCESS ? first : release;
}

// ---- NOR commands -----------------------------------------------------------------------------

KOR_STATUS _KorVexaBitBangSendCommandReadStatusRegister(KOR_ADAPTER_HANDLE handle, uint8_t* status) {
    const uint8_t command = kNorReadStatus;
    return _KorVexaSendCommand(handle, &command, 1, status, 1, "Status Register");
}

KOR_STATUS _KorVexaBitBangWaitWriteInProgress(KOR_ADAPTER_HANDLE handle) {
    for (uint32_t i = 0; i < kWipPolls; ++i) {
        uint8_t value = kNorWriteInProgress;
        const KOR_STATUS status = _KorVexaBitBangSendCommandReadStatusRegister(handle, &value);
        if (status != KOR_SUCCESS || (value & kNorWriteInProgress) == 0) {
            return status;
        }
        KorDelayMicroseconds(kWipDelayUs);
    }
    KorDebugPrint(kError, "ERROR: Timeout\n");
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorVexaBitBangRead(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* buffer, uint32_t length) {
    if (address > KOR_VEXA_BB_MAX_ADDRESS) {
        KorDebugPrint(kError, "ERROR: Invalid parameter (24-bit address expected)\n");
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaBitBangSendCommandRead(handle, address, buffer, length);
}

KOR_STATUS _KorVexaBitBangErase(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t size) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (address > KOR_VEXA_BB_MAX_ADDRESS) {
        KorDebugPrint(kError, "ERROR: Invalid parameter (24-bit address expected)\n");
        return KOR_INVALID_PARAMETER;
    }
    if (address % KOR_VEXA_BB_SUBSECTOR != 0) {
        KorDebugPrint(kError, "ERROR: Invalid parameter (address must be aligned to 4KB)\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Failed to getting Flash Size\n");
        return status;
    }
    if (size <= KOR_VEXA_BB_SUBSECTOR) {
        status = _KorVexaBitBangSendCommandWriteEnable(handle);
        if (status == KOR_SUCCESS) {
            status = _KorVexaBitBangSendCommandSubsectorErase(handle, address);
        }
    } else if (size == flashSize) {
        status = _KorVexaBitBangSendCommandWriteEnable(handle);
        if (status == KOR_SUCCESS) {
            status = _KorVexaBitBangSendCommandBulkErase(handle);
        }
    } else {
        KorDebugPrint(kError, "ERROR: Only size lesser than a page or equals to Flash size is supported\n");
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    return _KorVexaBitBangWaitWriteInProgress(handle);
}

KOR_STATUS _KorVexaBitBangProgramBuffer(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                        uint32_t length) {
    if (data == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaBitBangSendCommandWriteEnable(handle);
    if (status == KOR_SUCCESS) {
        status = _KorVexaBitBangSendCommandPageProgram(handle, address, data, length);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaBitBangWaitWriteInProgress(handle);
    }
    return status;
}

uint32_t _KorVexaBitBangBlankRuns(const uint8_t* data, uint32_t length, uint32_t (*runs)[2], uint32_t room) {
    uint32_t count = 0;
    bool open = false;
    uint32_t start = 0;
    uint32_t size = 0;
    auto close = [&]() {
        if (open && count < room) {
            runs[count][0] = start;
            runs[count][1] = size;
            ++count;
        }
        open = false;
    };
    for (uint32_t i = 0; i < length; ++i) {
        if (data[i] != 0xFF) {
            if (!open) {
                open = true;
                start = i;
                size = 0;
            }
            ++size;
        } else if (open) {
            if (size <= KOR_VEXA_BB_BLANK_RUN) {
                ++size;
            } else {
                close();
            }
        }
    }
    close();
    return count;
}

KOR_STATUS _KorVexaBitBangProgramBlank(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                       uint32_t length) {
    if (data == nullptr || length == 0 || length > KOR_VEXA_BB_PAGE) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (address > KOR_VEXA_BB_MAX_ADDRESS) {
        KorDebugPrint(kError, "ERROR: Invalid parameter (24-bit address expected)\n");
        return KOR_INVALID_PARAMETER;
    }
    if (address / KOR_VEXA_BB_PAGE != (address + length - 1) / KOR_VEXA_BB_PAGE) {
        KorDebugPrint(kError, "ERROR: Invalid parameter (range crosses page bundaries)\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t runs[KOR_VEXA_BB_PAGE][2];
    const uint32_t count = _KorVexaBitBangBlankRuns(data, length, runs, KOR_VEXA_BB_PAGE);
    for (uint32_t r = 0; r < count; ++r) {
        const KOR_STATUS status =
            _KorVexaBitBangProgramBuffer(handle, address + runs[r][0], data + runs[r][0], runs[r][1]);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaBitBangGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t command = kNorReadId;
    uint8_t id[3] = {};
    const KOR_STATUS status = _KorVexaSendCommand(handle, &command, 1, id, sizeof(id), "Read ID");
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (id[2] < kNorSmallestCapacity || id[2] > kNorLargestCapacity) {
        KorDebugPrint(kError, "ERROR: Flash capacity code 0x%02X is not supported\n", id[2]);
        return KOR_FLASH_READ_FAILED;
    }
    *size = 1u << id[2];
    KorDebugPrint(kTrace, "Flash ID %02X %02X, size 0x%X\n", id[0], id[1], *size);
    return KOR_SUCCESS;
}

// ---- Whole-flash operations -------------------------------------------------------------------

KOR_STATUS _KorVexaBitBangWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                          KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (image == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorVexaBitBangPrepare(handle, &flashSize, "ERROR: Failed to getting Flash Size\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((status = KorEraseFlashImage(handle)) != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Could not erase the flash\n");
        return status;
    }
    if (progress != nullptr) {
        progress(0);
    }
    const uint32_t total = length < flashSize ? length : flashSize;
    for (uint32_t offset = 0; offset < total; offset += KOR_VEXA_BB_PIECE) {
        const uint32_t piece = total - offset < KOR_VEXA_BB_PIECE ? total - offset : KOR_VEXA_BB_PIECE;
        status = _KorVexaBitBangProgramBlank(handle, offset, image + offset, piece);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR while programming the page at offset: 0x%X\n", offset);
            return status;
        }
        if (progress != nullptr) {
            progress(_KorVexaPercent(offset, length));
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaBitBangWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                                  uint32_t /*flags*/, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    return KorWriteFlashImage(handle, image, length, progress);
}

KOR_STATUS _KorVexaBitBangReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                         KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (buffer == nullptr || length == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorVexaBitBangPrepare(handle, &flashSize, "ERROR: Failed to getting Flash Size\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (*length < flashSize) {
        *length = flashSize;
        KorDebugPrint(kError, "ERROR: The buffer is smaller than the flash size\n");
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t offset = 0; offset < flashSize; offset += KOR_VEXA_BB_PIECE) {
        const uint32_t piece = flashSize - offset < KOR_VEXA_BB_PIECE ? flashSize - offset : KOR_VEXA_BB_PIECE;
        if ((status = _KorVexaBitBangRead(handle, offset, buffer + offset, piece)) != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR while reading the page at offset: 0x%X\n", offset);
            return status;
        }
        if (progress != nullptr) {
            progress(_KorVexaPercent(offset, flashSize));
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaBitBangEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorVexaBitBangPrepare(handle, &flashSize, "ERROR: Get flash size failed.\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaBitBangErase(handle, 0, flashSize);
    KorDebugPrint(status == KOR_SUCCESS ? kTrace : kError,
                  status == KOR_SUCCESS ? "Flash erase done.\n" : "ERROR: Could not erase the flash\n");
    return status;
}

KOR_STATUS _KorVexaBitBangVerifyFlash(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                      uint32_t* mismatch, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(kError, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || mismatch == nullptr) {
        KorDebugPrint(kError, "ERROR: Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorVexaBitBangPrepare(handle, &flashSize, "ERROR: Get flash size failed.\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (length < flashSize) {
        KorDebugPrint(kError, "ERROR: The buffer is smaller than the flash size\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    uint8_t piece[KOR_VEXA_BB_PIECE];
    for (uint32_t offset = 0; offset < flashSize; offset += KOR_VEXA_BB_PIECE) {
        const uint32_t size = flashSize - offset < KOR_VEXA_BB_PIECE ? flashSize - offset : KOR_VEXA_BB_PIECE;
        if (_KorVexaBitBangRead(handle, offset, piece, size) != KOR_SUCCESS) {
            KorDebugPrint(kError, "ERROR while reading the page at offset: 0x%X\n", offset);
            return KOR_FLASH_READ_FAILED;
        }
        for (uint32_t i = 0; i < size; ++i) {
            if (piece[i] != image[offset + i]) {
                *mismatch = offset + i;
                return KOR_FLASH_IMAGE_BAD;
            }
        }
        if (progress != nullptr) {
            progress(_KorVexaPercent(offset, flashSize));
        }
    }
    return KOR_SUCCESS;
}

namespace {
KOR_STATUS _KorVexaSlotBitBangReadFlashImage(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* length) {
    return _KorVexaBitBangReadFlashImage(h, buffer, length, nullptr);
}
KOR_STATUS _KorVexaSlotBitBangVerifyFlash(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/, const uint8_t* image,
                                          uint32_t length, uint32_t* mismatch, KOR_PROGRESS_CALLBACK progress) {
    return _KorVexaBitBangVerifyFlash(h, image, length, mismatch, progress);
}
}  // namespace

void _KorVexaInstallBitBangOperations(KorAdapter* adapter) {
    if (adapter == nullptr || _KorVexaGetFlashAccessMode(adapter) != 5) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.WriteFlashImage = _KorVexaBitBangWriteFlashImage;
    ops.WriteSharedFlashImageEx = _KorVexaBitBangWriteSharedFlashImageEx;
    ops.ReadFlashImage = _KorVexaSlotBitBangReadFlashImage;
    ops.EraseFlashImage = _KorVexaBitBangEraseFlashImage;
    ops.VerifyFlash = _KorVexaSlotBitBangVerifyFlash;
    ops.GetFlashSize = _KorVexaBitBangGetFlashSize;
}
