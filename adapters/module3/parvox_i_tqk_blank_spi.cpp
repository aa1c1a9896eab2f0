// The SPI controller of Tqk and Vqh: dword reads, writes of up to 64 bytes within one 64-byte
// window and 4 KB sector erases, each one controller command retried up to four times; and
// what the SPI debug and SPI blank-flash modes build on them: the flash size, sector reads
// and writes, the whole-flash erase and image write, and the MAC-address write.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_spi_flash.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_blank.h"
#include "parvox_i_tqk_nvm.h"
#include "shared/parvox_aci_phy.h"

namespace {

constexpr uint32_t kStepBeforeRead = 50;
constexpr uint32_t kStepAfterStartRead = 100;
constexpr uint32_t kStepBeforeWrite = 100;
constexpr uint32_t kStepAfterWrite = 50;
constexpr uint32_t kEraseCount = 16;
constexpr uint32_t kProgressEvery = 10000;
constexpr uint32_t kImageProbeBytes = 10;
constexpr uint8_t kPhyDebugFirst = 0x08;
constexpr uint8_t kPhyDebugSecond = 0x10;

KorAdapter* _KorTqkSpiAdapter(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle) : nullptr;
}

void _KorTqkSpiProgress(KOR_PROGRESS_CALLBACK progress, uint32_t percent) {
    if (progress != nullptr) {
        progress((uint8_t)percent);
    }
}

}  // namespace

bool _KorTqkSpiWaitReady(KOR_ADAPTER_HANDLE handle, uint32_t timeoutUs, uint32_t stepUs) {
    KorAdapter* adapter = _KorTqkSpiAdapter(handle);
    if (adapter == nullptr) {
        return true;
    }
    uint32_t waited = 0;
    for (;;) {
        uint32_t value = KOR_TQK_SPI_BUSY;
        if (_KorParvoxRead(adapter, KOR_TQK_SPI_GO, &value) == KOR_SUCCESS && (value & KOR_TQK_SPI_BUSY) == 0) {
            return false;
        }
        if (waited >= timeoutUs) {
            return true;
        }
        KorDelayMicroseconds(stepUs);
        waited += stepUs;
    }
}

KOR_STATUS _KorTqkSpiReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* dwords, uint32_t count) {
    KorAdapter* adapter = _KorTqkSpiAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (dwords == nullptr || !KorSpiTransferFits(offset, count)) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t attempt = 1; attempt <= KOR_TQK_SPI_ATTEMPTS; attempt++) {
        if (_KorTqkSpiWaitReady(handle, KOR_TQK_SPI_TIMEOUT_US, kStepBeforeRead)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash is busy. Read did not succeed.\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_OPERATION, KOR_TQK_SPI_OP_READ);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_OFFSET, offset);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_COUNT, count);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_GO, KOR_TQK_SPI_GO_READ + ((count / 4) << 8));
        if (_KorTqkSpiWaitReady(handle, KOR_TQK_SPI_TIMEOUT_US, kStepAfterStartRead)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n",
                          offset);
            return KOR_FLASH_READ_FAILED;
        }
        uint32_t result = KOR_TQK_SPI_RESULT_ERROR;
        (void)_KorParvoxRead(adapter, KOR_TQK_SPI_RESULT, &result);
        if ((result & KOR_TQK_SPI_RESULT_MISMATCH) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n", offset);
            continue;
        }
        if ((result & KOR_TQK_SPI_RESULT_ERROR) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Read flash dword failed (Offset: 0x%X).\n", offset);
            continue;
        }
        for (uint32_t i = 0; i < count / 4; i++) {
            dwords[i] = 0;
            (void)_KorParvoxRead(adapter, KOR_TQK_SPI_READ_DATA, &dwords[i]);
        }
        if (attempt == KOR_TQK_SPI_ATTEMPTS) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Maximum read trials achieved\n");
        }
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Maximum read trials achieved\n");
    return KOR_FLASH_READ_FAILED;
}

KOR_STATUS _KorTqkSpiWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, const uint8_t* bytes, uint32_t count) {
    KorAdapter* adapter = _KorTqkSpiAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (bytes == nullptr || !KorSpiTransferFits(offset, count)) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t attempt = 0; attempt < KOR_TQK_SPI_ATTEMPTS; attempt++) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Write flash: offset 0x%X, size %dB.\n", offset, count);
        if (_KorTqkSpiWaitReady(handle, KOR_TQK_SPI_TIMEOUT_US, kStepBeforeWrite)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Write flash not started - flash is busy.\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_OPERATION, KOR_TQK_SPI_OP_WRITE);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_OFFSET, offset);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_COUNT, count);
        for (uint32_t i = 0; i < count; i += 4) {
            uint32_t dword = 0;
            memcpy(&dword, bytes + i, 4);  // the flash's byte order is the host's little-endian one
            (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_WRITE_DATA, dword);
        }
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_GO, KOR_TQK_SPI_GO_WRITE);
        if (_KorTqkSpiWaitReady(handle, KOR_TQK_SPI_TIMEOUT_US, kStepAfterWrite)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Write flash failed - flash is busy. Index = %u\n", attempt);
            return KOR_FLASH_WRITE_FAILED;
        }
        uint32_t result = KOR_TQK_SPI_RESULT_ERROR;
        (void)_KorParvoxRead(adapter, KOR_TQK_SPI_RESULT, &result);
        if ((result & KOR_TQK_SPI_RESULT_MISMATCH) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "ERROR: Write flash failed - expected data size mismatch. Index = %u\n", attempt);
            return KOR_FLASH_WRITE_FAILED;
        }
        if ((result & KOR_TQK_SPI_RESULT_ERROR) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Write flash failed - error on SPI. Index = %u\n", attempt);
            continue;
        }
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Maximum write trials achieved\n");
    return KOR_FLASH_WRITE_FAILED;
}

KOR_STATUS _KorTqkSpiReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return KorSpiReadFlash32(_KorTqkSpiReadFlash, handle, offset, value);
}

KOR_STATUS _KorTqkSpiReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return KorSpiReadFlash16(_KorTqkSpiReadFlash, handle, offset, value);
}

KOR_STATUS _KorTqkSpiReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return KorSpiReadFlash8(_KorTqkSpiReadFlash, handle, offset, value);
}

KOR_STATUS _KorTqkSpiGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (_KorTqkGetFlashAccessMode(handle) == KOR_PARVOX_FLASH_MODE_SPI_DEBUG && context->FlashSizeRediscovered == 0 &&
        context->NvmHeld == 0) {
        uint32_t detected = 0;
        if (_KorTqkDiscoverFlashSize(adapter, &detected) == KOR_SUCCESS) {
            adapter->FlashInfo.PartSize = detected;
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash size updated to: 0x%X (debug mode ON).\n", detected);
            context->FlashSizeRediscovered = 1;
            // The controller reaches the flash here, not a window (none is mapped in the SPI
            // modes): the usable size simply follows the one found.
            adapter->FlashInfo.WindowSize = detected;
        }
    }
    *size = adapter->FlashInfo.WindowSize;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Usable flash size: 0x%X\n", *size);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSpiEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector) {
    KorAdapter* adapter = _KorTqkSpiAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t offset = sector * KOR_TQK_FLASH_SECTOR;
    for (uint32_t attempt = 1; attempt <= KOR_TQK_SPI_ATTEMPTS; attempt++) {
        uint32_t size = 0;
        const KOR_STATUS status = _KorTqkSpiGetFlashSize(handle, &size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Get flash size failed.\n");
            return status;
        }
        if (sector >= size / KOR_TQK_FLASH_SECTOR) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Offset out of flash size.\n");
            return KOR_INVALID_PARAMETER;
        }
        if (_KorTqkSpiWaitReady(handle, KOR_TQK_SPI_TIMEOUT_US, kStepBeforeRead)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash is busy. Erase did not succeed.\n");
            return KOR_FLASH_ERASE_FAILED;
        }
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_OPERATION, KOR_TQK_SPI_OP_ERASE);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_OFFSET, offset);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_COUNT, kEraseCount);
        (void)_KorParvoxWrite(adapter, KOR_TQK_SPI_GO, KOR_TQK_SPI_GO_WRITE);
        if (_KorTqkSpiWaitReady(handle, KOR_TQK_SPI_TIMEOUT_US, kStepAfterWrite)) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "ERROR: Flash is busy. Erase failed in the middle of operation (Offset: 0x%X).\n", offset);
            return KOR_FLASH_ERASE_FAILED;
        }
        uint32_t result = KOR_TQK_SPI_RESULT_ERROR;
        (void)_KorParvoxRead(adapter, KOR_TQK_SPI_RESULT, &result);
        if ((result & KOR_TQK_SPI_RESULT_ERROR) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "ERROR: Erase flash sector failed, try one more time (Offset: 0x%X).\n", offset);
            continue;
        }
        if (attempt == KOR_TQK_SPI_ATTEMPTS) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Maximum erase trials achieved\n");
        }
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Maximum erase trials achieved\n");
    return KOR_FLASH_ERASE_FAILED;
}

KOR_STATUS _KorTqkSpiReadFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, uint8_t* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr || *size < KOR_TQK_FLASH_SECTOR) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: buf too small\n");
        return KOR_FLASH_READ_FAILED;
    }
    const KOR_STATUS status = KorReadFlashBytes(handle, sector * KOR_TQK_FLASH_SECTOR, buffer, KOR_TQK_FLASH_SECTOR);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *size = KOR_TQK_FLASH_SECTOR;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSpiWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* data, uint32_t size) {
    if (data == nullptr || size < KOR_TQK_FLASH_SECTOR) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: InvalidParameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorTqkSpiEraseFlashSector(handle, sector);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: failed to erase sector: 0x%X\n", sector);
        return status;
    }
    for (uint32_t k = 0; k < KOR_TQK_FLASH_SECTOR; k += KOR_TQK_SPI_MAX_BYTES) {
        status = _KorTqkSpiWriteFlash(handle, sector * KOR_TQK_FLASH_SECTOR + k, data + k, KOR_TQK_SPI_MAX_BYTES);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: failed to write sector: 0x%X, byte: 0x%X\n", sector, k);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSpiEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool taken = context->NvmHeld == 0;
    KOR_STATUS status = taken ? _KorTqkAcquireFlashOwnership(handle, 1) : KOR_SUCCESS;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return status;
    }
    uint32_t size = 0;
    status = _KorTqkSpiGetFlashSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Get flash size failed.\n");
    } else {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash erase started.\n");
        for (uint32_t sector = 0; sector < size / KOR_TQK_FLASH_SECTOR && status == KOR_SUCCESS; sector++) {
            status = _KorTqkSpiEraseFlashSector(handle, sector);
        }
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash erase done.\n");
    }
    if (taken) {
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    return status;
}

KOR_STATUS _KorTqkSetPhyDebugMode(KOR_ADAPTER_HANDLE handle, bool first, bool second) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t port = (uint8_t)KorGetPortNumber(handle);
    const uint8_t switches = (uint8_t)((first ? kPhyDebugFirst : 0) | (second ? kPhyDebugSecond : 0));
    KOR_STATUS status = _KorParvoxAcquireToolsAci(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (parvox_aci_phy_debug_cmd(&context->Hw, port, switches, 0) != PARVOX_SUCCESS) {
        status = KOR_AQ_COMMAND_FAILED;
    }
    (void)_KorParvoxReleaseToolsAci(handle);
    return status;
}

namespace {

// Step 3 of the image write: an image already in the flash gives the new one its MAC
// addresses. `image` is the caller's buffer, changed in place.
KOR_STATUS _KorTqkSpiKeepMacAddresses(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t size) {
    uint8_t* module = nullptr;
    uint32_t moduleSize = 0;
    KOR_STATUS status =
        _KorTqkGetModuleFromComboImage(handle, KOR_TQK_MODULE_SHADOW_RAM, image, size, &module, &moduleSize);
    if (status != KOR_SUCCESS || module == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Problem getting SR module pointer\n");
        return status != KOR_SUCCESS ? status : KOR_FLASH_IMAGE_BAD;
    }
    status = _KorTqkWriteMacAddressToImage(handle, reinterpret_cast<uint16_t*>(image), size / 2);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Can not update image to write");
        return status;
    }
    status = _KorTqkUpdateChecksumInBuffer(handle, image, size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Can not update checksum in image");
    }
    return status;
}

bool _KorTqkSpiAllErased(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        if (bytes[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

KOR_STATUS _KorTqkSpiWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                       KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    const bool taken = context->NvmHeld == 0;
    KOR_STATUS status = taken ? _KorTqkAcquireFlashOwnership(handle, 1) : KOR_SUCCESS;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return status;
    }
    bool phyDebug = false;
    bool corrupted = false;
    status = KorGetFirmwareStatus(handle, &corrupted);
    if (status == KOR_SUCCESS && corrupted) {
        status = _KorTqkSetPhyDebugMode(handle, true, true);
        phyDebug = status == KOR_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Cannot read FW status\n");
    }
    if (status == KOR_SUCCESS) {
        uint8_t head[kImageProbeBytes];
        for (uint32_t i = 0; i < kImageProbeBytes && status == KOR_SUCCESS; i++) {
            status = _KorTqkSpiReadFlash8(handle, i, &head[i]);
        }
        if (status == KOR_SUCCESS && !_KorTqkSpiAllErased(head, kImageProbeBytes) &&
            (flags & KOR_TQK_SPI_WRITE_NO_MAC_PRESERVATION) == 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Valid image found in flash - preserve MAC addresses\n");
            status = _KorTqkSpiKeepMacAddresses(handle, const_cast<uint8_t*>(image), size);
        }
    }
    if (status == KOR_SUCCESS && (flags & KOR_TQK_SPI_WRITE_NO_ERASE) == 0) {
        status = KorEraseFlashImage(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash erase failed\n");
        }
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash write started.\n");
        // Whole 64-byte pieces; a piece the image leaves short is not written (images are
        // whole flash images, multiples of 4 KB).
        for (uint32_t offset = 0; offset + KOR_TQK_SPI_MAX_BYTES <= size; offset += KOR_TQK_SPI_MAX_BYTES) {
            if (offset % kProgressEvery == 0) {
                _KorTqkSpiProgress(progress, (uint32_t)((uint64_t)offset * 100 / size));
            }
            if (_KorTqkSpiAllErased(image + offset, KOR_TQK_SPI_MAX_BYTES)) {
                continue;
            }
            status = _KorTqkSpiWriteFlash(handle, offset, image + offset, KOR_TQK_SPI_MAX_BYTES);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Flash write failed on offset 0x%X (Status: 0x%X).\n",
                              offset, status);
                break;
            }
        }
        if (status == KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Flash write done.\n");
            _KorTqkSpiProgress(progress, 100);
        }
    }
    if (taken) {
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    if (phyDebug) {
        (void)_KorTqkSetPhyDebugMode(handle, false, false);
    }
    return status;
}

KOR_STATUS _KorTqkSpiWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress) {
    return _KorTqkSpiWriteFlashImageEx(handle, image, size, 0, progress);
}

KOR_STATUS _KorTqkSpiWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address,
                                            uint32_t index) {
    if (address == nullptr || type == 1 || type == 2 || type == 7 || type == 8 || type == 9) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t word = 0;
    KOR_STATUS status = _KorTqkGetMacAddressOffset(handle, type, index, &word, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get MAC address offset\n");
        return status;
    }
    const uint32_t start = 2 * word;
    uint8_t sector[KOR_TQK_FLASH_SECTOR];
    uint32_t loaded = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t at = start + i;
        if (at / KOR_TQK_FLASH_SECTOR != loaded) {
            uint32_t size = sizeof(sector);
            loaded = at / KOR_TQK_FLASH_SECTOR;
            status = _KorTqkSpiReadFlashSector(handle, loaded, sector, &size);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read Flash sector\n");
                return status;
            }
        }
        sector[at % KOR_TQK_FLASH_SECTOR] = address[i];
        if (i == 5 || (at + 1) / KOR_TQK_FLASH_SECTOR != loaded) {
            status = _KorTqkSpiWriteFlashSector(handle, loaded, sector, sizeof(sector));
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to replace Flash sector\n");
                return status;
            }
        }
    }
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorTqkSlotBitBangReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size) {
    return _KorTqkBitBangReadFlashImage(handle, buffer, size, nullptr);
}

// Without firmware the whole image goes in over the pins; no flag applies.
KOR_STATUS _KorTqkSlotBitBangWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                                     KOR_UPDATE_FLAGS /*flags*/, KOR_PROGRESS_CALLBACK progress) {
    return _KorTqkBitBangWriteFlashImage(handle, image, size, progress);
}

}  // namespace

void _KorTqkInstallBlankFlashOperations(KorAdapter* adapter, uint32_t mode) {
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    if (mode == KOR_PARVOX_FLASH_MODE_SPI_DEBUG || mode == KOR_PARVOX_FLASH_MODE_BLANK) {
        ops.GetFlashSize = _KorTqkSpiGetFlashSize;
        if (adapter->FlashInfo.MappedAddress == nullptr) {
            ops.ReadFlash8 = _KorTqkSpiReadFlash8;
            ops.ReadFlash16 = _KorTqkSpiReadFlash16;
            ops.ReadFlash32 = _KorTqkSpiReadFlash32;
        }
        ops.WriteFlashImageEx = _KorTqkSpiWriteFlashImageEx;
        ops.WriteFlashImage = _KorTqkSpiWriteFlashImage;
        ops.EraseFlashImage = _KorTqkSpiEraseFlashImage;
        if (mode == KOR_PARVOX_FLASH_MODE_BLANK) {
            ops.WriteSharedFlashImageEx = _KorTqkSpiWriteFlashImageEx;
            ops.WriteMacAddressByIndex = _KorTqkSpiWriteMacAddressByIndex;
            ops.UpdateEepromChecksum = _KorTqkSpiUpdateChecksum;
        }
    } else if (mode == KOR_PARVOX_FLASH_MODE_GLOBAL_BLANK) {
        ops.GetFlashSize = _KorTqkBitBangGetFlashSize;
        ops.ReadFlashImage = _KorTqkSlotBitBangReadFlashImage;
        ops.WriteFlashImage = _KorTqkBitBangWriteFlashImage;
        ops.WriteSharedFlashImageEx = _KorTqkSlotBitBangWriteSharedFlashImageEx;
        ops.VerifyFlash = _KorTqkBitBangVerifyFlash;
        ops.EraseFlashImage = _KorTqkBitBangEraseFlashImage;
    }
}

// ---- The shadow-RAM checksum of a blank flash ----------------------------------------------------------
namespace {

constexpr uint32_t kWordVpdPointer = 0x2F;
constexpr uint32_t kWordAltAutoLoadPointer = 0x3E;
constexpr uint32_t kChecksumByte = 0x7E;  // word 0x3F
constexpr uint32_t kSkippedAreaBytes = 1024;
constexpr uint16_t kChecksumBase = 0xBABA;

}  // namespace

KOR_STATUS _KorTqkSpiCalculateChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (checksum == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t words = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t size = 2 * words;
    uint32_t bank = 0;
    status = _KorTqkGetValidBankOffset(handle, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to get Shadow RAM pointer\n");
        return status;
    }
    uint16_t vpd = 0;
    uint16_t alt = 0;
    if (KorReadFlash16(handle, bank + 2 * kWordVpdPointer, &vpd) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to get VPD pointer\n");
        return KOR_FLASH_READ_FAILED;
    }
    if (KorReadFlash16(handle, bank + 2 * kWordAltAutoLoadPointer, &alt) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to get PCIe ALT Auto-Load pointer\n");
        return KOR_FLASH_READ_FAILED;
    }
    const uint32_t vpdStart = 2u * vpd;
    const uint32_t altStart = 2u * alt;
    if (vpdStart + kSkippedAreaBytes >= size || altStart + kSkippedAreaBytes >= size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Pointers in Shadow RAM are corrupted\n");
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    uint16_t sum = 0;
    uint32_t chunk[KOR_TQK_SPI_MAX_BYTES / 4];
    for (uint32_t at = 0; at < size; at += KOR_TQK_SPI_MAX_BYTES) {
        // The bank is read 64 bytes a command (whole windows: banks are 4 KB aligned).
        const uint32_t count = size - at < KOR_TQK_SPI_MAX_BYTES ? size - at : KOR_TQK_SPI_MAX_BYTES;
        status = _KorTqkSpiReadFlash(handle, bank + at, chunk, count & ~3u);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to read flash at offset: %x\n", bank + at);
            *checksum = (uint16_t)(kChecksumBase - sum);
            return status;
        }
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(chunk);
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            const uint32_t position = at + i;
            if (position == kChecksumByte || (position >= vpdStart && position < vpdStart + kSkippedAreaBytes) ||
                (position >= altStart && position < altStart + kSkippedAreaBytes)) {
                continue;
            }
            sum = (uint16_t)(sum + (bytes[i] | bytes[i + 1] << 8));
        }
    }
    *checksum = (uint16_t)(kChecksumBase - sum);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSpiUpdateChecksum(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t bank = 0;
    KOR_STATUS status = _KorTqkGetValidBankOffset(handle, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to get Shadow RAM offset\n");
        return status;
    }
    uint16_t checksum = 0;
    status = _KorTqkSpiCalculateChecksum(handle, &checksum);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed calculate checksum\n");
        return status;
    }
    const uint32_t at = bank + kChecksumByte;
    uint8_t sector[KOR_TQK_FLASH_SECTOR];
    uint32_t size = sizeof(sector);
    status = _KorTqkSpiReadFlashSector(handle, at / KOR_TQK_FLASH_SECTOR, sector, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read flash sector\n");
        return status;
    }
    sector[at % KOR_TQK_FLASH_SECTOR] = (uint8_t)checksum;
    sector[at % KOR_TQK_FLASH_SECTOR + 1] = (uint8_t)(checksum >> 8);
    status = _KorTqkSpiWriteFlashSector(handle, at / KOR_TQK_FLASH_SECTOR, sector, sizeof(sector));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to write new checksum\n");
    }
    return status;
}
