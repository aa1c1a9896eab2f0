// The SPI controller of the 40-gigabit MAC type 0x50003: transfers of at most 64 bytes (read,
// write, 4 KB sector erase) with its busy and status bits, the sector write and whole-flash
// erase built on them, the image write of a blank flash, and the flash size found by the
// halving search over the controller's reads or over the base driver's.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_serial_flash.h"
#include "selk_i.h"
#include "selk_i_flash.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"

namespace {

constexpr uint32_t KOR_QRN_OPERATION_READ = 0x11000;
constexpr uint32_t KOR_QRN_OPERATION_WRITE = 0x21000;
constexpr uint32_t KOR_QRN_OPERATION_ERASE = 0x41000;
constexpr uint32_t KOR_QRN_ERASE_COUNT = 16;
constexpr uint32_t KOR_QRN_START_WRITE = 0xC0000003;  // also starts an erase
constexpr uint32_t KOR_QRN_START_READ = 0x80000003;   // | dwords << 8
constexpr uint32_t KOR_QRN_STATUS_SPI_ERROR = 1u << 31;
constexpr uint32_t KOR_QRN_STATUS_SIZE_MISMATCH = 1u << 30;
constexpr uint32_t KOR_QRN_BUSY_TIMEOUT_MS = 500;
constexpr uint32_t KOR_QRN_ERASE_POLL_MS = 10;
constexpr uint32_t KOR_QRN_TRANSFER_POLL_MS = 1;
constexpr uint32_t KOR_QRN_WRITE_ATTEMPTS = 4;
constexpr uint32_t KOR_QRN_PROGRESS_BYTES = 10000;
// The base driver's size search: a busy read is retried every 100 ms, 180 s in all.
constexpr uint32_t KOR_QRN_BD_BUSY_DELAY_MS = 100;
constexpr uint32_t KOR_QRN_BD_BUSY_BUDGET_MS = 180000;

bool _KorQrnValidSize(uint32_t size) { return size != 0 && size % 4 == 0 && size <= KOR_QRN_TRANSFER_MAX; }

// The controller's start and its data registers.
void _KorQrnProgram(KorAdapter* adapter, uint32_t operation, uint32_t offset, uint32_t count) {
    _KorSelkWrite(adapter, KOR_QRN_REG_OPERATION, operation);
    _KorSelkWrite(adapter, KOR_QRN_REG_OFFSET, offset);
    _KorSelkWrite(adapter, KOR_QRN_REG_COUNT, count);
}

KOR_STATUS _KorQrnReadProbe(void* state, uint32_t offset) {
    uint8_t dword[4];
    const KOR_STATUS status = _KorQrnReadFlash(static_cast<KorAdapter*>(state), offset, dword, sizeof(dword));
    return status == KOR_SUCCESS ? KOR_SUCCESS : KOR_FLASH_READ_FAILED;
}

struct KOR_QRN_BD_SEARCH {
    KorAdapter* Adapter;
    uint32_t WaitedMs;
};

KOR_STATUS _KorQrnBaseDriverProbe(void* state, uint32_t offset) {
    KOR_QRN_BD_SEARCH* search = static_cast<KOR_QRN_BD_SEARCH*>(state);
    for (;;) {
        uint8_t dword[4];
        const KOR_STATUS status = _KorBaseDriverReadNvm(search->Adapter, 0, offset, dword, sizeof(dword));
        if (status == KOR_SUCCESS) {
            return KOR_SUCCESS;
        }
        if (status != KOR_FLASH_BUSY || search->WaitedMs >= KOR_QRN_BD_BUSY_BUDGET_MS) {
            return KOR_FLASH_READ_FAILED;
        }
        KorDelayMilliseconds(KOR_QRN_BD_BUSY_DELAY_MS);
        search->WaitedMs += KOR_QRN_BD_BUSY_DELAY_MS;
    }
}

// The discovered size replaces the access size once; a mapped window is mapped again with it.
KOR_STATUS _KorQrnGetFlashSizeBy(KOR_ADAPTER_HANDLE handle, uint32_t* size,
                                 KOR_STATUS (*discover)(KorAdapter*, uint32_t*)) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorSelkGetFlashAccessMode(handle) != 0 && context->FlashSizeDiscovered == 0) {
        uint32_t found = 0;
        if (discover(adapter, &found) == KOR_SUCCESS && found != 0) {
            context->FlashSize = found;
            KorDebugPrint(KOR_SELK_TRACE_FLASH, "Flash size updated to: 0x%X (debug mode ON).\n", found);
            if (adapter->FlashInfo.MappedAddress != nullptr) {
                KorUnmapAddress(adapter->FlashInfo.MappedAddress, context->FlashPhysical, context->FlashMappedSize);
                adapter->FlashInfo.MappedAddress = nullptr;
                void* mapped = nullptr;
                uint32_t length = found;
                if (KorMmapAddress(&mapped, context->FlashPhysical, &length) == KOR_SUCCESS && mapped != nullptr) {
                    adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
                    adapter->FlashInfo.WindowSize = length;
                    context->FlashMappedSize = length;
                    KorDebugPrint(KOR_SELK_TRACE_FLASH, "%s: Flash was re-mapped.\n", __func__);
                }
            }
        }
    }
    *size = context->FlashSize;
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorQrnEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint64_t offset = (uint64_t)sector * KOR_SELK_FLASH_SECTOR;
    if (offset >= context->FlashSize) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Offset out of flash size.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkWaitFlashNotBusy(adapter, KOR_QRN_BUSY_TIMEOUT_MS, KOR_QRN_ERASE_POLL_MS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash is busy. Erase did not succeed.\n");
        return KOR_FLASH_ERASE_FAILED;
    }
    _KorQrnProgram(adapter, KOR_QRN_OPERATION_ERASE, (uint32_t)offset, KOR_QRN_ERASE_COUNT);
    _KorSelkWrite(adapter, KOR_QRN_REG_CONTROL, KOR_QRN_START_WRITE);
    if (!_KorSelkWaitFlashNotBusy(adapter, KOR_QRN_BUSY_TIMEOUT_MS, KOR_QRN_ERASE_POLL_MS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "ERROR: Flash is busy. Erase failed in the middle of operation (Offset: 0x%X).\n",
                      (uint32_t)offset);
        return KOR_FLASH_ERASE_FAILED;
    }
    if ((_KorSelkReadOr(adapter, KOR_QRN_REG_STATUS, KOR_QRN_STATUS_SPI_ERROR) & KOR_QRN_STATUS_SPI_ERROR) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Erase flash sector failed, try one more time (Offset: 0x%X).\n",
                      (uint32_t)offset);
        return KOR_FLASH_ERASE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorQrnWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, const uint8_t* data, uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr || !_KorQrnValidSize(size)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "Write flash: offset 0x%X, size %dB.\n", offset, (int)size);
    if (!_KorSelkWaitFlashNotBusy(adapter, KOR_QRN_BUSY_TIMEOUT_MS, KOR_QRN_TRANSFER_POLL_MS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Write flash not started - flash is busy.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    _KorQrnProgram(adapter, KOR_QRN_OPERATION_WRITE, offset, size);
    for (uint32_t i = 0; i < size; i += 4) {
        uint32_t dword = 0;
        memcpy(&dword, data + i, 4);  // the flash's little-endian order
        _KorSelkWrite(adapter, KOR_QRN_REG_WRITE_DATA, dword);
    }
    _KorSelkWrite(adapter, KOR_QRN_REG_CONTROL, KOR_QRN_START_WRITE);
    if (!_KorSelkWaitFlashNotBusy(adapter, KOR_QRN_BUSY_TIMEOUT_MS, KOR_QRN_TRANSFER_POLL_MS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Write flash failed - flash is busy.\n");
        return KOR_FLASH_READ_FAILED;
    }
    const uint32_t status = _KorSelkReadOr(adapter, KOR_QRN_REG_STATUS, KOR_QRN_STATUS_SPI_ERROR);
    if ((status & KOR_QRN_STATUS_SIZE_MISMATCH) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Write flash failed - expected data size mismatch.\n");
        return KOR_FLASH_READ_FAILED;
    }
    if ((status & KOR_QRN_STATUS_SPI_ERROR) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Write flash failed - error on SPI.\n");
        return KOR_FLASH_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorQrnReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* data, uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr || !_KorQrnValidSize(size)) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkWaitFlashNotBusy(adapter, KOR_QRN_BUSY_TIMEOUT_MS, KOR_QRN_TRANSFER_POLL_MS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash is busy. Read did not succeed.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    _KorQrnProgram(adapter, KOR_QRN_OPERATION_READ, offset, size);
    _KorSelkWrite(adapter, KOR_QRN_REG_CONTROL, (size / 4) << 8 | KOR_QRN_START_READ);
    if (!_KorSelkWaitFlashNotBusy(adapter, KOR_QRN_BUSY_TIMEOUT_MS, KOR_QRN_TRANSFER_POLL_MS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n", offset);
        return KOR_FLASH_READ_FAILED;
    }
    const uint32_t status = _KorSelkReadOr(adapter, KOR_QRN_REG_STATUS, KOR_QRN_STATUS_SPI_ERROR);
    if ((status & KOR_QRN_STATUS_SIZE_MISMATCH) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n", offset);
        return KOR_FLASH_READ_FAILED;
    }
    if ((status & KOR_QRN_STATUS_SPI_ERROR) != 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Read flash dword failed (Offset: 0x%X).\n", offset);
        return KOR_FLASH_READ_FAILED;
    }
    for (uint32_t i = 0; i < size; i += 4) {
        const uint32_t dword = _KorSelkReadOr(adapter, KOR_QRN_REG_READ_DATA, 0xFFFFFFFF);
        memcpy(data + i, &dword, 4);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorQrnWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || length < KOR_SELK_FLASH_SECTOR) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: InvalidParameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorQrnEraseFlashSector(handle, sector);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: failed to erase sector: 0x%X\n", sector);
        return status;
    }
    const uint32_t base = sector * KOR_SELK_FLASH_SECTOR;
    for (uint32_t i = 0; i < KOR_SELK_FLASH_SECTOR; i += KOR_QRN_TRANSFER_MAX) {
        status = _KorQrnWriteFlash(handle, base + i, buffer + i, KOR_QRN_TRANSFER_MAX);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: failed to write sector: 0x%X, byte: 0x%X\n", sector, i);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorQrnEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    uint32_t size = 0;
    if (KorGetFlashSize(handle, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Get flash size failed.\n");
        return KOR_FLASH_ERASE_FAILED;
    }
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "Flash erase started.\n");
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t sector = 0; sector < size / KOR_SELK_FLASH_SECTOR && status == KOR_SUCCESS; ++sector) {
        status = _KorQrnEraseFlashSector(handle, sector);
    }
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "Flash erase done.\n");
    return status;
}

KOR_STATUS _KorQrnWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                    KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    bool keepDevice = false;
    KOR_STATUS status = _KorSelkStartBlankImageWrite(handle, image, size, flags, &adapter, &keepDevice);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Whole dwords: a short tail is completed with the erased value.
    const uint32_t padded = (size + 3) & ~3u;
    uint8_t* copy = static_cast<uint8_t*>(KOR_ALLOCATE(padded));
    if (copy == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(copy, 0xFF, padded);
    memcpy(copy, image, size);
    if (keepDevice) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Valid image found in flash - preserve MAC addresses\n");
        status = _KorSelkCarryMacsIntoFlashImage(adapter, copy, size);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Problem getting SR module pointer\n");
            KOR_FREE(copy);
            return status;
        }
    }
    const bool owned = adapter->FlashInfo.WriteOwnershipHeld == 0;
    if (owned && KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        KOR_FREE(copy);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if ((flags & KOR_FLASH_WRITE_NO_ERASE) == 0) {
        status = KorEraseFlashImage(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash erase failed\n");
        }
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Flash write started.\n");
        for (uint32_t at = 0; at < padded && status == KOR_SUCCESS; at += 4) {
            uint32_t dword = 0;
            memcpy(&dword, copy + at, 4);
            if (dword != 0xFFFFFFFF) {
                status = KOR_FLASH_WRITE_FAILED;
                for (uint32_t attempt = 0; attempt < KOR_QRN_WRITE_ATTEMPTS && status != KOR_SUCCESS; ++attempt) {
                    status = _KorQrnWriteFlash(handle, at, copy + at, 4);
                }
                if (status != KOR_SUCCESS) {
                    KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash write failed on offset 0x%X (Status: 0x%X).\n",
                                  at, status);
                }
            }
            if (progress != nullptr && at % KOR_QRN_PROGRESS_BYTES < 4) {
                progress((uint8_t)((uint64_t)at * 100 / padded));
            }
        }
        if (status == KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_FLASH, "Flash write done.");
        }
    }
    if (status == KOR_SUCCESS && keepDevice) {
        status = _KorSelkBlankFlashUpdateChecksum(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to update checksum\n");
        }
    }
    if (owned) {
        KorReleaseFlashOwnership(handle);
    }
    KOR_FREE(copy);
    if (status == KOR_SUCCESS && progress != nullptr) {
        progress(100);
    }
    return status;
}

KOR_STATUS _KorQrnWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                  KOR_PROGRESS_CALLBACK progress) {
    return _KorQrnWriteFlashImageEx(handle, image, size, 0, progress);
}

KOR_STATUS _KorQrnDiscoverFlashSize(KorAdapter* adapter, uint32_t* size) {
    if (adapter == nullptr || adapter->ModuleContext == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorSelkSearchFlashSize(adapter, _KorQrnReadProbe, size);
    if (status == KOR_SUCCESS) {
        static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext)->FlashSizeDiscovered = 1;
    }
    return status;
}

KOR_STATUS _KorQrnBaseDriverDiscoverFlashSize(KorAdapter* adapter, uint32_t* size) {
    if (adapter == nullptr || adapter->ModuleContext == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_QRN_BD_SEARCH search = {adapter, 0};
    const KOR_STATUS status = _KorSelkSearchFlashSize(&search, _KorQrnBaseDriverProbe, size);
    if (status == KOR_SUCCESS) {
        static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext)->FlashSizeDiscovered = 1;
    }
    return status;
}

KOR_STATUS _KorQrnGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    return _KorQrnGetFlashSizeBy(handle, size, _KorQrnDiscoverFlashSize);
}

KOR_STATUS _KorQrnBaseDriverGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    return _KorQrnGetFlashSizeBy(handle, size, _KorQrnBaseDriverDiscoverFlashSize);
}
