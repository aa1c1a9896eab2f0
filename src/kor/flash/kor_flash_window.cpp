// Flash reads and writes through the memory-mapped flash window, single accesses and bulk
// transfers.
#include "kor_flash_window.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_serial_flash.h"

namespace {

// The window check of every access of `width` bytes: a valid handle, a mapped window and an
// access that ends inside the reported flash size. Gives the adapter record.
KOR_STATUS _KorMemCheckAccess(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t width, KorAdapter** adapter) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* record = _KorGetAdapterFromHandle(handle);
    if (record->FlashInfo.MappedAddress == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    if (KorGetFlashSize(handle, &size) != KOR_SUCCESS || (uint64_t)offset + width > size) {
        return KOR_INVALID_PARAMETER;
    }
    *adapter = record;
    return KOR_SUCCESS;
}

uintptr_t _KorMemAddress(const KorAdapter* adapter, uint32_t offset) {
    return (uintptr_t)adapter->FlashInfo.MappedAddress + offset;
}

// One read of the window: it may not straddle two dwords of the window (a dword at a multiple
// of 4, a word not at the dword's last byte).
template <typename T>
KOR_STATUS _KorMemRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, T* value, T (*read)(KorOsAdapter*, uintptr_t)) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, sizeof(T), &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset % 4 + sizeof(T) > 4) {
        return KOR_FLASH_INDEX_BAD;
    }
    *value = read(adapter, _KorMemAddress(adapter, offset));
    return KOR_SUCCESS;
}

// One write of the window: no alignment rule, and the part gets 2 us before each.
template <typename T>
KOR_STATUS _KorMemWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, T value,
                        bool (*write)(KorOsAdapter*, uintptr_t, T)) {
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, sizeof(T), &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMicroseconds(2);
    (void)write(adapter, _KorMemAddress(adapter, offset), value);
    return KOR_SUCCESS;
}

// Takes ownership for `access` around `step` unless the caller holds it already. An adapter
// without ownership to take ("Not Implemented") is accessed as it is.
template <typename Step>
KOR_STATUS _KorMemOwned(KOR_ADAPTER_HANDLE handle, uint32_t access, Step step) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_FLASH_INFO& info = _KorGetAdapterFromHandle(handle)->FlashInfo;
    const bool held = access == KOR_FLASH_ACCESS_READ ? info.ReadOwnershipHeld != 0 : info.WriteOwnershipHeld != 0;
    if (held) {
        return step();
    }
    const KOR_STATUS taken = KorAcquireFlashOwnership(handle, access);
    if (taken == KOR_NOT_IMPLEMENTED) {
        return step();
    }
    if (taken != KOR_SUCCESS) {
        return taken;
    }
    const KOR_STATUS status = step();
    KorReleaseFlashOwnership(handle);
    return status;
}

}  // namespace

KOR_STATUS KorMemReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorMemRead(handle, offset, value, KorReadRegister32Ex);
}

KOR_STATUS KorMemReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorMemRead(handle, offset, value, KorReadRegister16Ex);
}

KOR_STATUS KorMemReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorMemRead(handle, offset, value, KorReadRegister8Ex);
}

KOR_STATUS KorMemWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    return _KorMemWrite(handle, offset, value, KorWriteRegister32Ex);
}

KOR_STATUS KorMemWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    return _KorMemWrite(handle, offset, value, KorWriteRegister16Ex);
}

KOR_STATUS KorMemWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorMemWrite(handle, offset, value, KorWriteRegister8Ex);
}

KOR_STATUS _KorMemReadFlash32Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorMemOwned(handle, KOR_FLASH_ACCESS_READ, [&] { return KorMemReadFlash32(handle, offset, value); });
}
KOR_STATUS _KorMemReadFlash16Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorMemOwned(handle, KOR_FLASH_ACCESS_READ, [&] { return KorMemReadFlash16(handle, offset, value); });
}
KOR_STATUS _KorMemReadFlash8Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorMemOwned(handle, KOR_FLASH_ACCESS_READ, [&] { return KorMemReadFlash8(handle, offset, value); });
}
KOR_STATUS _KorMemWriteFlash32Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    return _KorMemOwned(handle, KOR_FLASH_ACCESS_WRITE, [&] { return KorMemWriteFlash32(handle, offset, value); });
}
KOR_STATUS _KorMemWriteFlash16Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    return _KorMemOwned(handle, KOR_FLASH_ACCESS_WRITE, [&] { return KorMemWriteFlash16(handle, offset, value); });
}
KOR_STATUS _KorMemWriteFlash8Owned(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorMemOwned(handle, KOR_FLASH_ACCESS_WRITE, [&] { return KorMemWriteFlash8(handle, offset, value); });
}

// ---- Bulk transfers ------------------------------------------------------------------------------
namespace {

constexpr uint32_t KOR_WINDOW_TRACE_CLASS = 0x80000;
constexpr uint32_t KOR_WINDOW_LOST_CLASS = 0x880000;
// Ownership is given up this often for this long during long transfers.
constexpr uint32_t KOR_WINDOW_OWNERSHIP_SLICE = 4096;
constexpr uint32_t KOR_WINDOW_OWNERSHIP_PAUSE_MS = 5;
constexpr uint32_t KOR_WINDOW_WRITE_PROGRESS_STEP = 1024;
// A byte written through the window is tried this often, settling and retry waits between.
constexpr uint32_t KOR_WINDOW_WRITE_TRIES = 25;
constexpr uint32_t KOR_WINDOW_WRITE_SETTLE_US = 20;
constexpr uint32_t KOR_SLOT_WRITE_SETTLE_US = 15;
constexpr uint32_t KOR_WINDOW_WRITE_RETRY_US = 100;

// Gives ownership up for a while and takes it again; the status of the new acquisition.
KOR_STATUS _KorMemPauseOwnership(KOR_ADAPTER_HANDLE handle, uint32_t access) {
    KorReleaseFlashOwnership(handle);
    KorDelayMilliseconds(KOR_WINDOW_OWNERSHIP_PAUSE_MS);
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, access);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_WINDOW_LOST_CLASS, "Lost flash access!\n");
    }
    return status;
}

}  // namespace

KOR_STATUS KorMemReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint8_t* buffer,
                               KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "Entering KorMemReadFlashData\n");
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "Invalid adapter handle!");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (buffer == nullptr || (uint64_t)start + count > adapter->FlashInfo.PartSize) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "Trying to read beyond flash size!");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t reported = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &reported);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (adapter->FlashInfo.MappedAddress == nullptr) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "Flash not mapped! Using bit-banging.");
        const uint32_t base = count != 0 ? (uint32_t)((uint64_t)start * 100 / count) : 0;
        return KorSerialReadFlashImageFromOffset(handle, count, buffer, start, progress, base);
    }
    // An adapter without ownership to take (0xC86A0003) is read as it is.
    status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_READ);
    const bool owned = status == KOR_SUCCESS;
    if (!owned && status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    const uint64_t end = (uint64_t)start + count;
    const uint32_t windowEnd = (uint32_t)(end < reported ? end : reported);
    uint32_t done = 0;
    for (uint32_t offset = start; offset < windowEnd; offset++) {
        status = KorMemReadFlash8(handle, offset, &buffer[offset - start]);
        if (status != KOR_SUCCESS) {
            if (owned) {
                KorReleaseFlashOwnership(handle);
            }
            return status;
        }
        done++;
        if (done % KOR_WINDOW_OWNERSHIP_SLICE == 0) {
            if (progress != nullptr) {
                progress((uint8_t)((uint64_t)done * 100 / count));
            }
            if (owned) {
                status = _KorMemPauseOwnership(handle, KOR_FLASH_ACCESS_READ);
                if (status != KOR_SUCCESS) {
                    KorReleaseFlashOwnership(handle);
                    return status;
                }
            }
        }
    }
    if (owned) {
        KorReleaseFlashOwnership(handle);
    }
    if (end > reported) {
        // The window ends before the range: the rest comes over the bit-banged bus.
        const uint32_t from = start > reported ? start : reported;
        const uint32_t base = (uint32_t)((uint64_t)done * 100 / count);
        return KorSerialReadFlashImageFromOffset(handle, (uint32_t)(end - from), &buffer[from - start], from, progress,
                                                 base);
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorCheckFlashImageBuffer(KOR_ADAPTER_HANDLE handle, const uint8_t* buffer, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t reported = 0;
    const KOR_STATUS status = KorGetFlashSize(handle, &reported);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (buffer == nullptr || *size < reported) {
        *size = reported;
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t partSize = _KorGetAdapterFromHandle(handle)->FlashInfo.PartSize;
    if (*size > partSize) {
        *size = partSize;
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorMemReadFlashImageWithSemaphore(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                             KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "Entering KorMemReadFlashImageWithSemaphore\n");
    if (!KorIsAdapterHandleValid(handle) || _KorGetAdapterFromHandle(handle)->FlashInfo.MappedAddress == nullptr) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "Flash not mapped!");
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KorCheckFlashImageBuffer(handle, buffer, size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return KorMemReadFlashData(handle, 0, *size, buffer, progress);
}

KOR_STATUS _KorMemWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t start,
                                  KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle) || _KorGetAdapterFromHandle(handle)->FlashInfo.MappedAddress == nullptr) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "Flash not mapped!");
        return KOR_INVALID_PARAMETER;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t reported = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &reported);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "KorGetFlashSize failed");
        return status;
    }
    status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_WRITE);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "KorAcquireFlashOwnership failed");
        return status;
    }
    const uint64_t end = (uint64_t)start + count;
    const uint32_t windowEnd = (uint32_t)(end < reported ? end : reported);
    uint32_t done = 0;
    for (uint32_t offset = start; offset < windowEnd; offset++, done++) {
        if (done != 0 && done % KOR_WINDOW_WRITE_PROGRESS_STEP == 0 && progress != nullptr) {
            progress((uint8_t)((uint64_t)done * 100 / count));
        }
        if (done != 0 && done % KOR_WINDOW_OWNERSHIP_SLICE == 0) {
            status = _KorMemPauseOwnership(handle, KOR_FLASH_ACCESS_WRITE);
            if (status != KOR_SUCCESS) {
                KorReleaseFlashOwnership(handle);
                return status;
            }
        }
        const uint8_t wanted = data[offset - start];
        bool written = false;
        for (uint32_t attempt = 0; attempt < KOR_WINDOW_WRITE_TRIES && !written; attempt++) {
            KorEnableFlashWrites(handle);
            KorMemWriteFlash8(handle, offset, wanted);
            KorDelayMicroseconds(KOR_WINDOW_WRITE_SETTLE_US);
            KorDisableFlashWrites(handle);
            uint8_t readBack = 0;
            KorMemReadFlash8(handle, offset, &readBack);
            written = readBack == wanted;
            if (!written) {
                KorDelayMicroseconds(KOR_WINDOW_WRITE_RETRY_US);
            }
        }
        if (!written) {
            KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "%s: Flash write failed for offset 0x%x\n", __func__, offset);
            KorReleaseFlashOwnership(handle);
            return KOR_FLASH_WRITE_FAILED;
        }
    }
    KorReleaseFlashOwnership(handle);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSerialFlashUsingBarsWriteImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                              uint32_t start, KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t reported = 0;
    const KOR_STATUS status = KorGetFlashSize(handle, &reported);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "KorGetFlashSize failed");
        return status;
    }
    const uint64_t end = (uint64_t)start + count;
    const uint32_t windowEnd = (uint32_t)(end < reported ? end : reported);
    uint32_t done = 0;
    for (uint32_t offset = start; offset < windowEnd; offset++, done++) {
        if (done != 0 && done % KOR_WINDOW_WRITE_PROGRESS_STEP == 0 && progress != nullptr) {
            progress((uint8_t)((uint64_t)done * 100 / count));
        }
        const uint8_t wanted = data[offset - start];
        bool written = false;
        for (uint32_t attempt = 0; attempt < KOR_WINDOW_WRITE_TRIES && !written; attempt++) {
            KorEnableFlashWrites(handle);
            KorWriteFlash8(handle, offset, wanted);
            KorDelayMicroseconds(KOR_SLOT_WRITE_SETTLE_US);
            KorDisableFlashWrites(handle);
            uint8_t readBack = 0;
            KorReadFlash8(handle, offset, &readBack);
            written = readBack == wanted;
            if (!written) {
                KorDelayMicroseconds(KOR_WINDOW_WRITE_RETRY_US);
            }
        }
        if (!written) {
            KorDebugPrint(KOR_WINDOW_TRACE_CLASS, "%s: Flash write failed for offset 0x%x\n", __func__, offset);
            return KOR_FLASH_WRITE_FAILED;
        }
    }
    return KOR_SUCCESS;
}
