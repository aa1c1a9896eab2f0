// Direct flash access through the device's SPI flash controller (blank flash and debug
// firmware): dword reads, 64-byte writes, sector erase and rewrite, the whole-flash erase, the
// blank-flash detection that decides the flash access mode, the flash size probe and the
// mapping of the flash window.
#include "vexa_i_spi_flash.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_spi_flash.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "shared/vexa_nvm.h"
#include "vexa_i_flash_banks.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kSpiCommandRead = 0x11000;
constexpr uint32_t kSpiCommandWrite = 0x21000;
constexpr uint32_t kSpiCommandErase = 0x41000;
constexpr uint32_t kSpiStartRead = 0x80000003;
constexpr uint32_t kSpiStartWrite = 0xC0000003;
constexpr uint32_t kSpiBusy = 0x80000000;
constexpr uint32_t kSpiError = 0x80000000;
constexpr uint32_t kSpiSizeMismatch = 0x40000000;
constexpr uint32_t kSpiEraseCount = 16;
constexpr uint32_t kSpiTries = 4;
constexpr uint32_t kSpiBusyLimitUs = 500000;
constexpr uint32_t kProbeFirstStep = 0x800000;
constexpr uint32_t kProbeRounds = 12;
constexpr uint16_t kSpiFlashId = 0xFAFA;

KorAdapter* _KorVexaAdapterOf(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle) : nullptr;
}

// Starts a transfer: command, address, count, then the control word (data dwords of a write
// go between count and control).
KOR_STATUS _KorVexaSpiStart(KorAdapter* adapter, uint32_t command, uint32_t offset, uint32_t count,
                            const uint32_t* dwords, uint32_t control) {
    KOR_STATUS status = _KorVexaWrite(adapter, VEXA_REG_SPI_COMMAND, command);
    if (status == KOR_SUCCESS)
        status = _KorVexaWrite(adapter, VEXA_REG_SPI_ADDRESS, offset);
    if (status == KOR_SUCCESS)
        status = _KorVexaWrite(adapter, VEXA_REG_SPI_COUNT, count);
    for (uint32_t i = 0; dwords != nullptr && status == KOR_SUCCESS && i < (count + 3) / 4; ++i) {
        status = _KorVexaWrite(adapter, VEXA_REG_SPI_WRITE_DATA, dwords[i]);
    }
    if (status == KOR_SUCCESS)
        status = _KorVexaWrite(adapter, VEXA_REG_SPI_CONTROL, control);
    return status;
}

// The controller's status after a transfer; a failed read counts as an SPI error.
uint32_t _KorVexaSpiStatus(KorAdapter* adapter) { return _KorVexaReadOr(adapter, VEXA_REG_SPI_STATUS, kSpiError); }

}  // namespace

// Takes the NVM write ownership for this operation when nobody in this process holds it;
// `taken` tells whether the caller must give it back. Blank-flash modes need none.
KOR_STATUS _KorVexaSpiTakeWriteOwnership(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, bool* taken) {
    *taken = false;
    if (context->FlashOwnershipHeld != 0 || context->BlankFlash != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, 1);
    *taken = status == KOR_SUCCESS;
    return status;
}

void _KorVexaSpiGiveBackOwnership(KOR_ADAPTER_HANDLE handle, bool taken) {
    if (taken) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
}

// ---- Controller primitives -------------------------------------------------------------------

KOR_STATUS _KorVexaSpiWaitWhileBusy(KOR_ADAPTER_HANDLE handle, uint32_t limit, uint32_t step) {
    KorAdapter* adapter = _KorVexaAdapterOf(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t wait = step == 0 ? 10000 : step;
    const uint32_t budget = limit == 0 ? kSpiBusyLimitUs : limit;
    uint32_t elapsed = 0;
    while ((_KorVexaReadOr(adapter, VEXA_REG_SPI_CONTROL, kSpiBusy) & kSpiBusy) != 0) {
        if (elapsed >= budget) {
            return KOR_INVALID_PARAMETER;
        }
        KorDelayMicroseconds(wait);
        elapsed += wait;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSpiReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* buffer, uint32_t count) {
    KorAdapter* adapter = _KorVexaAdapterOf(handle);
    if (adapter == nullptr || buffer == nullptr || !KorSpiTransferFits(offset, count)) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t dwords = count / 4;
    for (uint32_t attempt = 1; attempt <= kSpiTries; ++attempt) {
        if (_KorVexaSpiWaitWhileBusy(handle, kSpiBusyLimitUs, 50) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Flash is busy. Read did not succeed.\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if (_KorVexaSpiStart(adapter, kSpiCommandRead, offset, count, nullptr, kSpiStartRead | (dwords << 8)) !=
            KOR_SUCCESS) {
            return KOR_FLASH_READ_FAILED;
        }
        if (_KorVexaSpiWaitWhileBusy(handle, kSpiBusyLimitUs, 100) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Flash is busy. Read flash dword failed (Offset: 0x%X).\n",
                          offset);
            return KOR_FLASH_READ_FAILED;
        }
        const uint32_t status = _KorVexaSpiStatus(adapter);
        if ((status & (kSpiError | kSpiSizeMismatch)) == 0) {
            for (uint32_t i = 0; i < dwords; ++i) {
                if (_KorVexaRead(adapter, VEXA_REG_SPI_READ_DATA, &buffer[i]) != KOR_SUCCESS) {
                    return KOR_FLASH_READ_FAILED;
                }
            }
            if (attempt == kSpiTries) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Maximum read trials achieved\n");
            }
            return KOR_SUCCESS;
        }
        if ((status & kSpiSizeMismatch) != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Read flash dword failed, expected data size mismatch (Offset: 0x%X).\n", offset);
        }
        if ((status & kSpiError) != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Read flash dword failed (Offset: 0x%X).\n", offset);
        }
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Maximum read trials achieved\n");
    return KOR_FLASH_READ_FAILED;
}

KOR_STATUS _KorVexaSpiWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, const uint32_t* dwords, uint32_t count) {
    KorAdapter* adapter = _KorVexaAdapterOf(handle);
    if (adapter == nullptr || dwords == nullptr || !KorSpiTransferFits(offset, count)) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t attempt = 1; attempt <= kSpiTries; ++attempt) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Write flash: offset 0x%X, size %dB.\n", offset, (int)count);
        if (_KorVexaSpiWaitWhileBusy(handle, kSpiBusyLimitUs, 100) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Write flash not started - flash is busy.\n");
            return KOR_RESOURCE_UNAVAILABLE;
        }
        if (_KorVexaSpiStart(adapter, kSpiCommandWrite, offset, count, dwords, kSpiStartWrite) != KOR_SUCCESS) {
            return KOR_FLASH_WRITE_FAILED;
        }
        if (_KorVexaSpiWaitWhileBusy(handle, kSpiBusyLimitUs, 50) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Write flash failed - flash is busy. Index = %u\n", attempt);
            return KOR_FLASH_WRITE_FAILED;
        }
        const uint32_t status = _KorVexaSpiStatus(adapter);
        if ((status & kSpiSizeMismatch) != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Write flash failed - expected data size mismatch. Index = %u\n",
                          attempt);
            return KOR_FLASH_WRITE_FAILED;
        }
        if ((status & kSpiError) == 0) {
            if (attempt == kSpiTries) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Maximum write trials achieved\n");
            }
            return KOR_SUCCESS;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Write flash failed - error on SPI. Index = %u\n", attempt);
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Maximum write trials achieved\n");
    return KOR_FLASH_WRITE_FAILED;
}

KOR_STATUS _KorVexaSpiWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t dword) {
    return _KorVexaSpiWriteFlash(handle, offset, &dword, 4);
}

KOR_STATUS _KorVexaSpiEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector) {
    KorAdapter* adapter = _KorVexaAdapterOf(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint64_t offset = (uint64_t)sector * KOR_VEXA_FLASH_SECTOR;
    for (uint32_t attempt = 1; attempt <= kSpiTries; ++attempt) {
        uint32_t size = 0;
        const KOR_STATUS sizeStatus = _KorVexaSpiGetFlashSize(handle, &size);
        if (sizeStatus != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Get flash size failed.\n");
            return sizeStatus;
        }
        if (offset >= size) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Offset out of flash size.\n");
            return KOR_INVALID_PARAMETER;
        }
        if (_KorVexaSpiWaitWhileBusy(handle, kSpiBusyLimitUs, 50) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Flash is busy. Erase did not succeed.\n");
            return KOR_FLASH_ERASE_FAILED;
        }
        if (_KorVexaSpiStart(adapter, kSpiCommandErase, (uint32_t)offset, kSpiEraseCount, nullptr, kSpiStartWrite) !=
            KOR_SUCCESS) {
            return KOR_FLASH_ERASE_FAILED;
        }
        if (_KorVexaSpiWaitWhileBusy(handle, kSpiBusyLimitUs, 50) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                          "ERROR: Flash is busy. Erase failed in the middle of operation (Offset: 0x%X).\n",
                          (uint32_t)offset);
            return KOR_FLASH_ERASE_FAILED;
        }
        if ((_KorVexaSpiStatus(adapter) & kSpiError) == 0) {
            if (attempt == kSpiTries) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Maximum erase trials achieved\n");
            }
            return KOR_SUCCESS;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Erase flash sector failed, try one more time (Offset: 0x%X).\n",
                      (uint32_t)offset);
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Maximum erase trials achieved\n");
    return KOR_FLASH_ERASE_FAILED;
}

// ---- Reads by width --------------------------------------------------------------------------

KOR_STATUS _KorVexaSpiReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return KorSpiReadFlash8(_KorVexaSpiReadFlash, handle, offset, value);
}

KOR_STATUS _KorVexaSpiReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return KorSpiReadFlash16(_KorVexaSpiReadFlash, handle, offset, value);
}

KOR_STATUS _KorVexaSpiReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return KorSpiReadFlash32(_KorVexaSpiReadFlash, handle, offset, value);
}

// ---- Sectors ---------------------------------------------------------------------------------

KOR_STATUS _KorVexaSpiReadFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, uint8_t* buffer, uint32_t* length) {
    if (buffer == nullptr || length == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid argument\n");
        return KOR_INVALID_PARAMETER;
    }
    if (*length < KOR_VEXA_FLASH_SECTOR) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: buf too small\n");
        return KOR_FLASH_READ_FAILED;
    }
    *length = KOR_VEXA_FLASH_SECTOR;
    return KorReadFlashBytes(handle, sector * KOR_VEXA_FLASH_SECTOR, buffer, KOR_VEXA_FLASH_SECTOR);
}

KOR_STATUS _KorVexaSpiWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* buffer,
                                       uint32_t length) {
    if (buffer == nullptr || length < KOR_VEXA_FLASH_SECTOR) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: InvalidParameter\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t start = sector * KOR_VEXA_FLASH_SECTOR;
    const KOR_STATUS erased = _KorVexaSpiEraseFlashSector(handle, sector);
    if (erased != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: failed to erase sector: 0x%X\n", start);
        return erased;
    }
    for (uint32_t piece = 0; piece < KOR_VEXA_FLASH_SECTOR; piece += KOR_VEXA_SPI_WINDOW) {
        uint32_t dwords[KOR_VEXA_SPI_WINDOW / 4];
        memcpy(dwords, buffer + piece, sizeof(dwords));
        const KOR_STATUS status = _KorVexaSpiWriteFlash(handle, start + piece, dwords, KOR_VEXA_SPI_WINDOW);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: failed to write sector: 0x%X, byte: 0x%X\n", start,
                          start + piece);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSpiEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool taken = false;
    KOR_STATUS status = _KorVexaSpiTakeWriteOwnership(handle, context, &taken);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return status;
    }
    uint32_t size = 0;
    status = KorGetFlashSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Get flash size failed.\n");
    } else {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash erase started.\n");
        for (uint32_t sector = 0; sector < size / KOR_VEXA_FLASH_SECTOR && status == KOR_SUCCESS; ++sector) {
            status = _KorVexaSpiEraseFlashSector(handle, sector);
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash erase done.\n");
    }
    _KorVexaSpiGiveBackOwnership(handle, taken);
    return status;
}

// ---- Blank flash, size and window --------------------------------------------------------------

KOR_STATUS _KorVexaReadDebugFlashInfo(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Adapter handle is not valid!\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_VEXA_ADAPTER_INTERFACE* context = static_cast<KOR_VEXA_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "VEXA INTERFACE is NULL!\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t status = 0;
    KOR_STATUS result = _KorVexaRead(adapter, VEXA_REG_NVM_STATUS, &status);
    if (result != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot read flash status register: %X\n", result);
        return result;
    }
    context->NvmPresent = (uint8_t)(status & 0x1);
    context->ShadowRamSize = 1024u << ((status >> 5) & 0x7);
    context->Bank1Valid = (uint8_t)((status >> 8) & 0x1);
    context->AltStructureEnabled = (uint8_t)((status >> 23) & 0x1);
    context->ShadowRamReady = (uint8_t)((status >> 25) & 0x1);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "NVM Present                  : %s\n", context->NvmPresent ? "YES" : "NO");
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Shadow RAM Size              : %d Bytes\n", (int)context->ShadowRamSize);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Bank 1 Valid                 : %s\n", context->Bank1Valid ? "YES" : "NO");
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "ALT Structure Enabled        : %s\n",
                  context->AltStructureEnabled ? "YES" : "NO");
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Shadow RAM Ready             : %s\n", context->ShadowRamReady ? "YES" : "NO");

    uint32_t access = 0;
    result = _KorVexaRead(adapter, VEXA_REG_NVM_ACCESS, &access);
    if (result != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot read flash access register: %X\n", result);
        return result;
    }
    context->BlankFlash = (access & 0x40) == 0 ? 1 : 0;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Blank Flash Detected         : %s\n", context->BlankFlash ? "YES" : "NO");
    if (adapter->MacType == KOR_MAC_TYPE_VEXA_VQF) {
        context->GlobalBlankFlash = (access & 0x80) == 0 ? 1 : 0;
    } else if (context->BlankFlash != 0) {
        // On the other MAC types a global blank flash shows only in that the controller
        // cannot read the flash at all.
        uint32_t first = 0;
        context->GlobalBlankFlash = _KorVexaSpiReadFlash(handle, 0, &first, 4) != KOR_SUCCESS ? 1 : 0;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Global Blank Flash Detected  : %s\n",
                  context->GlobalBlankFlash ? "YES" : "NO");
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaStoreFlashAddress(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint32_t window = 0;
    const KOR_STATUS status = _KorVexaRead(adapter, VEXA_REG_FLASH_WINDOW, &window);
    if (status == KOR_SUCCESS && (window & 0x8) != 0) {
        context->FlashPhysicalAddress = context->MemoryBarPhysical + KOR_VEXA_FLASH_BAR_OFFSET;
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash Physical Address: %08X'%08X\n",
                      (uint32_t)(context->FlashPhysicalAddress >> 32), (uint32_t)context->FlashPhysicalAddress);
    } else {
        context->FlashPhysicalAddress = 0;
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                      "Flash Physical Address: 00000000'00000000 - we are in Protected Flash mode and Flash is not "
                      "exposed via BAR0/1.\n");
    }
    return status;
}

KOR_STATUS _KorVexaDiscoverFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t mode = _KorVexaGetFlashAccessMode(handle);
    if (mode == 5) {
        // A global blank flash answers neither the firmware nor the controller, so no read
        // can find its end. A made-up size would let a whole-image write stop after that
        // many bytes and still report success; the size stays unknown (0) instead, and
        // every writer refuses an image larger than the flash.
        *size = 0;
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Flash size cannot be probed on a global blank flash.\n");
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Estimated flash size: 0x%X\n", *size);
        return KOR_SUCCESS;
    }
    bool taken = false;
    if (_KorVexaSpiTakeWriteOwnership(handle, context, &taken) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Estimated flash size: 0x%X\n", *size);
        return KOR_SUCCESS;
    }
    // Binary search for the end of the flash by the success of dword reads.
    uint32_t step = kProbeFirstStep;
    uint32_t offset = 0;
    bool last = true;
    for (uint32_t round = 0; round < kProbeRounds; ++round) {
        offset = last ? offset + step : offset - step;
        uint32_t dword = 0;
        const KOR_STATUS status =
            mode == 4 ? _KorVexaSpiReadFlash32(handle, offset, &dword) : KorReadFlash32(handle, offset, &dword);
        last = status == KOR_SUCCESS;
        step /= 2;
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s (0x%X) 0x%X/0x%X\n", __func__, offset, step, status);
    }
    if (last) {
        *size = offset + KOR_VEXA_FLASH_SECTOR;
    } else {
        *size = offset == KOR_VEXA_FLASH_SECTOR ? 0 : offset;
    }
    _KorVexaSpiGiveBackOwnership(handle, taken);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Estimated flash size: 0x%X\n", *size);
    return KOR_SUCCESS;
}

namespace {

// Maps `length` bytes of the flash window at the physical address into the adapter record.
KOR_STATUS _KorVexaMapFlashWindow(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t length) {
    void* mapped = nullptr;
    uint32_t mappedLength = length;
    const KOR_STATUS status = KorMmapAddress(&mapped, context->FlashPhysicalAddress, &mappedLength);
    if (status != KOR_SUCCESS || mapped == nullptr) {
        return status != KOR_SUCCESS ? status : KOR_FLASH_DOES_NOT_EXIST;
    }
    if (mappedLength < length) {
        // A shorter mapping would let reads below the flash size run past it.
        KorUnmapAddress(mapped, context->FlashPhysicalAddress, mappedLength);
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    adapter->FlashWindowAddress = (uintptr_t)mapped;
    adapter->FlashWindowSize = mappedLength;
    adapter->FlashInfo.MappedAddress = static_cast<uint8_t*>(mapped);
    return KOR_SUCCESS;
}

}  // namespace

void _KorVexaUnmapFlashWindow(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context) {
    if (adapter == nullptr || context == nullptr) {
        return;
    }
    if (adapter->FlashWindowAddress != 0) {
        KorUnmapAddress((void*)adapter->FlashWindowAddress, context->FlashPhysicalAddress, adapter->FlashWindowSize);
    }
    adapter->FlashWindowAddress = 0;
    adapter->FlashWindowSize = 0;
    adapter->FlashInfo.MappedAddress = nullptr;
}

KOR_STATUS _KorVexaMapAndIdFlash(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->FlashWindowAddress != 0) {
        return KOR_SUCCESS;
    }
    _KorVexaDiscoverFlashSize(handle, &adapter->FlashInfo.PartSize);
    adapter->FlashInfo.WindowSize = adapter->FlashInfo.PartSize;
    adapter->FlashInfo.FlashId = kSpiFlashId;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash ID: 0x%04X Size: 0x%08X; read using SPI controller.\n",
                  adapter->FlashInfo.FlashId, adapter->FlashInfo.PartSize);
    if (context->FlashPhysicalAddress == 0 || context->DirectBarAccess == 0 || adapter->FlashInfo.PartSize == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Flash was not mapped.\n");
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = _KorVexaMapFlashWindow(adapter, context, adapter->FlashInfo.PartSize);
    KorDebugPrint(status == KOR_SUCCESS ? KOR_VEXA_TRACE_ENTRY : KOR_VEXA_TRACE_ERROR,
                  status == KOR_SUCCESS ? "Flash was mapped.\n" : "ERROR: Flash mapping failed.\n");
    return status;
}

KOR_STATUS _KorVexaSpiGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (context->FlashAccessMode == 1 && context->BlankFlash == 0) {
        _KorVexaDiscoverFlashSize(handle, &adapter->FlashInfo.PartSize);
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash size updated to: 0x%X (debug mode ON).\n",
                      adapter->FlashInfo.PartSize);
        context->FlashSizeUpdated = 1;
        const bool wasMapped = adapter->FlashWindowAddress != 0;
        _KorVexaUnmapFlashWindow(adapter, context);
        adapter->FlashInfo.WindowSize = adapter->FlashInfo.PartSize;
        if (wasMapped && adapter->FlashInfo.PartSize != 0 &&
            _KorVexaMapFlashWindow(adapter, context, adapter->FlashInfo.PartSize) == KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "%s: Flash was re-mapped.\n", __func__);
        }
    }
    *size = adapter->FlashInfo.WindowSize;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Usable flash size: 0x%X\n", *size);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetFlashAddress(KOR_ADAPTER_HANDLE handle, void** virtualAddress, uint64_t* physicalAddress) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || virtualAddress == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (context->FlashPhysicalAddress == 0 || adapter->FlashWindowAddress == 0) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    *virtualAddress = (void*)adapter->FlashWindowAddress;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash address (Virtual): %p\n", *virtualAddress);
    if (physicalAddress != nullptr) {
        *physicalAddress = context->FlashPhysicalAddress;
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash address (Physical): 0x%llX\n", (unsigned long long)*physicalAddress);
    }
    return KOR_SUCCESS;
}

// ---- Shadow RAM checksum in SPI mode ----------------------------------------------------------

namespace {

constexpr uint32_t kVpdPointerWord = VEXA_SR_VPD_PTR_WORD;
constexpr uint32_t kAltAutoLoadPointerWord = VEXA_SR_ALT_AUTOLOAD_PTR_WORD;
constexpr uint32_t kChecksumWord = VEXA_SR_CHECKSUM_WORD;
constexpr uint32_t kPointerAreaWords = VEXA_SR_POINTER_AREA_WORDS;
constexpr uint16_t kChecksumBase = VEXA_SR_CHECKSUM_TARGET;

bool _KorVexaInArea(uint32_t word, uint32_t start) { return word >= start && word < start + kPointerAreaWords; }

}  // namespace

KOR_STATUS _KorVexaSpiCalculateChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (checksum == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t words = 0;
    KOR_STATUS status = KorGetEepromSize(handle, &words);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t bank = 0;
    status = _KorVexaSpiGetShadowRamValidBankOffset(handle, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to get Shadow RAM pointer\n");
        return status;
    }
    uint16_t vpd = 0;
    status = _KorVexaSpiReadFlash16(handle, bank + 2 * kVpdPointerWord, &vpd);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to get VPD pointer\n");
        return status;
    }
    uint16_t altAutoLoad = 0;
    status = _KorVexaSpiReadFlash16(handle, bank + 2 * kAltAutoLoadPointerWord, &altAutoLoad);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to get PCIe ALT Auto-Load pointer\n");
        return status;
    }
    const uint64_t bytes = 2ull * words;
    if (2ull * vpd + 2 * kPointerAreaWords >= bytes || 2ull * altAutoLoad + 2 * kPointerAreaWords >= bytes) {
        return KOR_SHADOW_RAM_POINTERS_CORRUPTED;
    }
    uint16_t sum = 0;
    for (uint32_t word = 0; word < words; ++word) {
        if (word == kChecksumWord || _KorVexaInArea(word, vpd) || _KorVexaInArea(word, altAutoLoad)) {
            continue;
        }
        uint16_t value = 0;
        status = _KorVexaSpiReadFlash16(handle, bank + 2 * word, &value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Failed to read flash at offset: %x\n", bank + 2 * word);
            return status;
        }
        sum = (uint16_t)(sum + value);
    }
    *checksum = (uint16_t)(kChecksumBase - sum);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSpiUpdateChecksum(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    uint32_t bank = 0;
    KOR_STATUS status = _KorVexaSpiGetShadowRamValidBankOffset(handle, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get ShadowRam pointer\n");
        return status;
    }
    uint16_t checksum = 0;
    status = _KorVexaSpiCalculateChecksum(handle, &checksum);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed calculate checksum\n");
        return status;
    }
    uint8_t* sector = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_VEXA_FLASH_SECTOR));
    if (sector == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const uint32_t byte = bank + 2 * kChecksumWord;
    const uint32_t index = byte / KOR_VEXA_FLASH_SECTOR;
    uint32_t length = KOR_VEXA_FLASH_SECTOR;
    status = _KorVexaSpiReadFlashSector(handle, index, sector, &length);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read flash sector\n");
    } else {
        sector[byte % KOR_VEXA_FLASH_SECTOR] = (uint8_t)checksum;
        sector[byte % KOR_VEXA_FLASH_SECTOR + 1] = (uint8_t)(checksum >> 8);
        status = _KorVexaSpiWriteFlashSector(handle, index, sector, KOR_VEXA_FLASH_SECTOR);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to write new checksum\n");
        }
    }
    KOR_FREE(sector);
    return status;
}
