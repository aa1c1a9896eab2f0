// Sequenced flash access through the FLSW registers.
#include "kor_flsw_flash.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t KOR_FLSW_CLASS = 0x80000;
constexpr uint32_t KOR_FLSW_ERASE_CLASS = 0x10000;
constexpr uint32_t KOR_FLSW_REGION_CLASS = 0x880000;
constexpr uint32_t KOR_FLSW_CYCLE_POLLS = 10000000;
constexpr uint32_t KOR_FLSW_CYCLE_POLL_US = 1;
constexpr uint32_t KOR_FLSW_ERASE_PAUSE_MS = 10;

KorAdapter* _KorFlswAdapter(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle) : nullptr;
}

uint32_t _KorFlswRead(KorAdapter* adapter, uint32_t offset) {
    uint32_t value = 0;
    KorReadMacRegister32(adapter, offset, &value);
    return value;
}

// The reported flash size; its status when it cannot be read.
KOR_STATUS _KorFlswReportedSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    *size = 0;
    return KorGetFlashSize(handle, size);
}

// The checks of the small accesses: 0 with the adapter, or the status.
KOR_STATUS _KorFlswCheckSmall(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, KorAdapter** adapter) {
    *adapter = _KorFlswAdapter(handle);
    if (*adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    const KOR_STATUS status = _KorFlswReportedSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((uint64_t)offset + count > size) {
        KorDebugPrint(KOR_FLSW_CLASS, "Error: Trying to write beyond Flash Size");
        return KOR_INVALID_PARAMETER;
    }
    if (count == 0 || count > 4) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

// Takes write ownership; an adapter without ownership to take goes ahead without. `held` says
// whether there is ownership to give back.
KOR_STATUS _KorFlswTakeOwnership(KOR_ADAPTER_HANDLE handle, bool* held) {
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE);
    *held = status == KOR_SUCCESS;
    return status == KOR_NOT_IMPLEMENTED ? KOR_SUCCESS : status;
}

void _KorFlswGiveOwnership(KOR_ADAPTER_HANDLE handle, bool held) {
    if (!held) {
        return;
    }
    const KOR_STATUS status = KorReleaseFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_CLASS, "Could not release flash ownership - %08x\n", status);
    }
}

// Bursts of a bulk read; each dword goes to `sink`.
template <typename Sink>
KOR_STATUS _KorFlswReadBursts(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, KOR_PROGRESS_CALLBACK progress,
                              Sink sink) {
    KorAdapter* adapter = _KorFlswAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorFlswReportedSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (count % 4 != 0 || (uint64_t)start + count > size) {
        return KOR_INVALID_PARAMETER;
    }
    status = _KorHwSeqWaitForCycleDone(adapter, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_CLASS, "Flash not ready!\n");
        return status;
    }
    const uint32_t total = count / 4;
    for (uint32_t done = 0; done < total;) {
        const uint32_t dwords = total - done < KOR_FLSW_READ_BURST_DWORDS ? total - done : KOR_FLSW_READ_BURST_DWORDS;
        status = _KorHwSeqSetByteCount(adapter, dwords * 4);
        if (status == KOR_SUCCESS) {
            status = _KorHwSeqIssueCommand(adapter, KOR_FLSW_COMMAND_READ, start + done * 4);
        }
        for (uint32_t i = 0; i < dwords && status == KOR_SUCCESS; i++) {
            status = _KorHwSeqWaitForCycleDone(adapter, nullptr);
            if (status == KOR_SUCCESS) {
                sink(done + i, _KorFlswRead(adapter, adapter->FlashInfo.FlswDataRegister));
            }
        }
        if (status != KOR_SUCCESS) {
            return status;
        }
        done += dwords;
        if (progress != nullptr) {
            progress((uint8_t)((uint64_t)done * 100 / total));
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

// ---- Cycles ---------------------------------------------------------------------------------------
KOR_STATUS _KorHwSeqWaitForCycleDone(KorAdapter* adapter, bool* error) {
    for (uint32_t i = 0; i < KOR_FLSW_CYCLE_POLLS; i++) {
        const uint32_t control = _KorFlswRead(adapter, adapter->FlashInfo.FlswControlRegister);
        if (control == KOR_FLSW_GONE) {
            if (error != nullptr) {
                *error = true;
            }
            return KOR_TIMEOUT_ERROR;  // the adapter no longer answers: no cycle will end
        }
        if (error != nullptr) {
            *error = (control & KOR_FLSW_ERROR) != 0 && (control & KOR_FLSW_CYCLE_BUSY) == 0;
        }
        if ((control & KOR_FLSW_CYCLE_DONE) != 0 && (control & KOR_FLSW_CYCLE_BUSY) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(KOR_FLSW_CYCLE_POLL_US);
    }
    return KOR_TIMEOUT_ERROR;
}

namespace {

// Waits for the cycle of a write or an erase just issued: one that the sequencer ends with its
// error bit did not do its work, so it fails with `failed` and the cause kept for the update's
// message, never as done.
KOR_STATUS _KorFlswWaitForWriteCycle(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, KOR_STATUS failed) {
    bool error = false;
    const KOR_STATUS status = _KorHwSeqWaitForCycleDone(adapter, &error);
    if (status != KOR_SUCCESS || !error) {
        return status;
    }
    KorSetNvmWriteFailure(handle, "the flash sequencer ended a write or erase cycle with its error bit");
    return failed;
}

}  // namespace

KOR_STATUS _KorHwSeqIssueCommand(KorAdapter* adapter, uint32_t command, uint32_t address) {
    if (address > KOR_FLSW_ADDRESS_MASK || (command & ~KOR_FLSW_COMMAND_MASK) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t control = adapter->FlashInfo.FlswControlRegister;
    KorWriteMacRegister32(adapter, control, command | address);
    if ((_KorFlswRead(adapter, control) & KOR_FLSW_ACCEPTED) != 0) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_FLSW_CLASS, "Hardware rejected opcode=%x, addr=%x\n", command, address);
    return KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorHwSeqSetByteCount(KorAdapter* adapter, uint32_t count) {
    if (count > KOR_FLSW_BURST_MAX) {
        return KOR_INVALID_PARAMETER;
    }
    return KorWriteMacRegister32(adapter, adapter->FlashInfo.FlswBurstCountRegister, count);
}

// ---- Small accesses -------------------------------------------------------------------------------
KOR_STATUS _KorFlswWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = _KorFlswCheckSmall(handle, offset, count, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorHwSeqWaitForCycleDone(adapter, nullptr);
    if (status != KOR_SUCCESS) {
        return status;
    }
    bool held = false;
    status = _KorFlswTakeOwnership(handle, &held);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_CLASS, "Failed to acquire flash ownership - %08X", status);
        return status;
    }
    status = _KorHwSeqSetByteCount(adapter, count);
    if (status == KOR_SUCCESS) {
        status = _KorHwSeqIssueCommand(adapter, KOR_FLSW_COMMAND_WRITE, offset);
    }
    if (status == KOR_SUCCESS) {
        status = _KorFlswWaitForWriteCycle(handle, adapter, KOR_FLASH_WRITE_FAILED);
    }
    if (status == KOR_SUCCESS) {
        KorWriteMacRegister32(adapter, adapter->FlashInfo.FlswDataRegister, value);
        status = _KorFlswWaitForWriteCycle(handle, adapter, KOR_FLASH_WRITE_FAILED);
    }
    _KorFlswGiveOwnership(handle, held);
    return status;
}

KOR_STATUS _KorFlswReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint32_t* value) {
    if (value == nullptr) {
        return KorIsAdapterHandleValid(handle) ? KOR_INVALID_PARAMETER : KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = nullptr;
    KOR_STATUS status = _KorFlswCheckSmall(handle, offset, count, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorHwSeqWaitForCycleDone(adapter, nullptr);
    if (status == KOR_SUCCESS) {
        status = _KorHwSeqSetByteCount(adapter, count);
    }
    if (status == KOR_SUCCESS) {
        status = _KorHwSeqIssueCommand(adapter, KOR_FLSW_COMMAND_READ, offset);
    }
    if (status == KOR_SUCCESS) {
        status = _KorHwSeqWaitForCycleDone(adapter, nullptr);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t data = _KorFlswRead(adapter, adapter->FlashInfo.FlswDataRegister);
    *value = count == 4 ? data : data & ((1u << (8 * count)) - 1);
    return KOR_SUCCESS;
}

KOR_STATUS _KorFlswWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorFlswWriteFlash(handle, offset, 1, value);
}
KOR_STATUS _KorFlswWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    return _KorFlswWriteFlash(handle, offset, 2, value);
}
KOR_STATUS _KorFlswWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    return _KorFlswWriteFlash(handle, offset, 4, value);
}

KOR_STATUS _KorFlswReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t v = 0;
    const KOR_STATUS status = _KorFlswReadFlash(handle, offset, 1, &v);
    *value = (uint8_t)v;
    return status;
}
KOR_STATUS _KorFlswReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t v = 0;
    const KOR_STATUS status = _KorFlswReadFlash(handle, offset, 2, &v);
    *value = (uint16_t)v;
    return status;
}
KOR_STATUS _KorFlswReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorFlswReadFlash(handle, offset, 4, value);
}

KOR_STATUS _KorEnableFlashWritesNoOp(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
KOR_STATUS _KorDisableFlashWritesNoOp(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }

// ---- Erase and bulk transfers ---------------------------------------------------------------------
KOR_STATUS KorFlswEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size) {
    KorDebugPrint(KOR_FLSW_ERASE_CLASS, "Entering KorFlswEraseFlashRegion\n");
    KorAdapter* adapter = _KorFlswAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = _KorFlswReportedSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Every sector the region touches: a region from the middle of a sector reaches into one
    // sector more than its size rounded up would cover.
    const uint64_t start = offset - offset % KOR_FLSW_SECTOR_SIZE;
    const uint64_t end =
        ((uint64_t)offset + size + KOR_FLSW_SECTOR_SIZE - 1) / KOR_FLSW_SECTOR_SIZE * KOR_FLSW_SECTOR_SIZE;
    if (end > flashSize) {
        KorDebugPrint(KOR_FLSW_CLASS, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n", offset,
                      size, flashSize);
        return KOR_INVALID_PARAMETER;
    }
    status = _KorHwSeqWaitForCycleDone(adapter, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_CLASS, "Flash not ready!\n");
        return status;
    }
    for (uint64_t chunk = start; chunk < end; chunk += KOR_FLSW_ERASE_CHUNK) {
        if (chunk != start) {
            KorDelayMilliseconds(KOR_FLSW_ERASE_PAUSE_MS);
        }
        bool held = false;
        status = _KorFlswTakeOwnership(handle, &held);
        if (status != KOR_SUCCESS) {
            // Erasing without the ownership could meet the firmware in the flash.
            KorDebugPrint(KOR_FLSW_CLASS, "Failed to acquire flash ownership - %08x\n", status);
            return status;
        }
        const uint64_t chunkEnd = chunk + KOR_FLSW_ERASE_CHUNK < end ? chunk + KOR_FLSW_ERASE_CHUNK : end;
        for (uint64_t sector = chunk; sector < chunkEnd && status == KOR_SUCCESS; sector += KOR_FLSW_SECTOR_SIZE) {
            status = _KorHwSeqIssueCommand(adapter, KOR_FLSW_COMMAND_ERASE_SECTOR, (uint32_t)sector);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_FLSW_CLASS, "Cannot erase sector %08x\n", (uint32_t)sector);
                break;
            }
            status = _KorFlswWaitForWriteCycle(handle, adapter, KOR_FLASH_ERASE_FAILED);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_FLSW_CLASS, "Sector erase timed out for sector %08x\n", (uint32_t)sector);
            }
        }
        _KorFlswGiveOwnership(handle, held);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorFlswReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint32_t* buffer,
                                 KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_FLSW_CLASS, "Entering _KorFlswReadFlashData\n");
    if (buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorFlswReadBursts(handle, start, count, progress, [&](uint32_t index, uint32_t v) { buffer[index] = v; });
}

KOR_STATUS _KorFlswReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                  KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_FLSW_CLASS, "Entering _KorFlswReadFlashImage\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t reported = 0;
    const KOR_STATUS status = _KorFlswReportedSize(handle, &reported);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (buffer == nullptr || *size < reported) {
        *size = reported;
        return KOR_NOT_ENOUGH_SPACE;
    }
    // The bytes of each dword land in the buffer as they lie in the flash.
    return _KorFlswReadBursts(handle, 0, reported, progress,
                              [&](uint32_t index, uint32_t v) { memcpy(&buffer[index * 4], &v, 4); });
}

KOR_STATUS _KorFlswWriteFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, const uint8_t* data,
                                  KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_FLSW_CLASS, "Entering _KorFlswWriteFlashData\n");
    KorAdapter* adapter = _KorFlswAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorFlswReportedSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((uint64_t)start + count > size) {
        return KOR_INVALID_PARAMETER;
    }
    status = _KorHwSeqWaitForCycleDone(adapter, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_CLASS, "Flash not ready!\n");
        return status;
    }
    const uint32_t dwords = count / 4;
    // One pass a burst: the number of passes follows from the bytes to write, so the loop
    // ends whatever a pass does.
    const uint32_t bursts = (dwords + KOR_FLSW_WRITE_BURST_DWORDS - 1) / KOR_FLSW_WRITE_BURST_DWORDS;
    for (uint32_t pass = 0; pass < bursts; pass++) {
        const uint32_t done = pass * KOR_FLSW_WRITE_BURST_DWORDS;
        const uint32_t burst =
            dwords - done < KOR_FLSW_WRITE_BURST_DWORDS ? dwords - done : KOR_FLSW_WRITE_BURST_DWORDS;
        const uint32_t address = start + done * 4;
        status = _KorHwSeqSetByteCount(adapter, burst * 4);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_FLSW_CLASS, "Failed to set flash Burst Counter to value %u - returned %08x\n", burst * 4,
                          status);
            return status;
        }
        status = _KorHwSeqIssueCommand(adapter, KOR_FLSW_COMMAND_WRITE, address);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_FLSW_CLASS, "Failed Write Fls command %08x at %08x - returns %08x\n",
                          KOR_FLSW_COMMAND_WRITE, address, status);
            return status;
        }
        status = _KorFlswWaitForWriteCycle(handle, adapter, KOR_FLASH_WRITE_FAILED);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_FLSW_CLASS, "Failed FLS operation - returns %08x\n", status);
            return status;
        }
        bool held = false;
        status = _KorFlswTakeOwnership(handle, &held);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_FLSW_CLASS, "Failed to acquire flash ownership - %08x\n", status);
            return status;
        }
        for (uint32_t i = 0; i < burst && status == KOR_SUCCESS; i++) {
            uint32_t value = 0;
            memcpy(&value, &data[(done + i) * 4], 4);
            status = KorWriteMacRegister32(adapter, adapter->FlashInfo.FlswDataRegister, value);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_FLSW_CLASS, "Failed to write FLSWDATA register %08x returns %08x\n",
                              adapter->FlashInfo.FlswDataRegister, status);
                break;
            }
            status = _KorFlswWaitForWriteCycle(handle, adapter, KOR_FLASH_WRITE_FAILED);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_FLSW_CLASS, "Timeout in write MAC register %08x returns %08x\n",
                              adapter->FlashInfo.FlswDataRegister, status);
            }
        }
        _KorFlswGiveOwnership(handle, held);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (progress != nullptr) {
            progress((uint8_t)((uint64_t)(done + burst) * 4 * 100 / count));
        }
    }
    for (uint32_t offset = dwords * 4; offset < count; offset++) {
        status = KorWriteFlash8(handle, start + offset, data[offset]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_FLSW_CLASS, "Failed to write Flash at %08x returns %08x\n", start + offset, status);
            return status;
        }
    }
    if (progress != nullptr) {
        progress(100);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorFlswWriteFlashRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t offset,
                                    KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_FLSW_CLASS, "Entering _KorFlswWriteFlashRegion\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorFlswReportedSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_REGION_CLASS, "Flash size cannot be defined\n");
        return status;
    }
    if (data == nullptr || count == 0 || (uint64_t)offset + count > size) {
        KorDebugPrint(KOR_FLSW_REGION_CLASS, "Flash image doesn't fit flash device\n");
        return KOR_FLASH_IMAGE_BAD;
    }
    status = KorEraseFlashRegion(handle, offset, count);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_REGION_CLASS, "Flash region cannot be erased\n");
        return status;
    }
    status = _KorFlswWriteFlashData(handle, offset, count, data, progress);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_FLSW_REGION_CLASS, "Flash region cannot be written\n");
    }
    return status;
}
