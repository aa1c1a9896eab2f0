// Register and flash access through the base driver's NVM-access requests (transaction kind
// 9, module 0), with the bulk flash read, the image read and the byte-by-byte comparison
// built on them.
#include "kor_basedriver_flash.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"

namespace {

constexpr uint32_t KOR_NVM_KIND_STANDALONE = 9;
constexpr uint32_t KOR_NVM_MODULE_FLAT = 0;

constexpr uint32_t KOR_DEBUG_CLASS_FLASH = 0x80000;
// Holds the bit of the plain flash class, 0x80000, plus 0x800000.
constexpr uint32_t KOR_DEBUG_CLASS_FLASH_ERROR = 0x880000;

// Ownership is given up for a while every this many dwords (bulk read) or bytes (compare),
// so that the firmware can reach the flash too.
constexpr uint32_t KOR_OWNERSHIP_BREAK_INTERVAL = 4096;
// The pauses add up: a bulk read of 1 MiB is 262144 dwords and breaks 64 times, about 320 ms,
// while a compare of 1 MiB breaks 256 times, about 1.3 s.
constexpr uint32_t KOR_OWNERSHIP_BREAK_MS = 5;
constexpr uint32_t KOR_VERIFY_PROGRESS_INTERVAL = 1000;

// Register requests wait out "flash busy" answers: 10 ms apart, at most the try count in all.
// The first request is made in line by the register read and write; these make the others
// once the first was answered "busy".
__attribute__((noinline)) KOR_STATUS _KorBaseDriverReadRegisterBusy(KOR_ADAPTER_HANDLE handle, uint32_t offset,
                                                                    uint32_t* value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // Stays the answer if the try count leaves no room for another request.
    KOR_STATUS status = KOR_FLASH_BUSY;
    // Counting starts at 1 because the caller's own request was the first try. With a count of 3,
    // this loop would wait and ask at most twice.
    for (uint32_t attempt = 1; attempt < KOR_BASE_DRIVER_BUSY_TRIES; ++attempt) {
        KorDelayMilliseconds(KOR_BASE_DRIVER_BUSY_WAIT_MS);
        status = _KorBaseDriverNvmReadCommand(adapter, KOR_NVM_KIND_STANDALONE, KOR_NVM_MODULE_FLAT, offset, value,
                                              sizeof(*value));
        if (status != KOR_FLASH_BUSY) {
            break;
        }
    }
    return status;
}

__attribute__((noinline)) KOR_STATUS _KorBaseDriverWriteRegisterBusy(KOR_ADAPTER_HANDLE handle, uint32_t offset,
                                                                     uint32_t value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KOR_FLASH_BUSY;
    for (uint32_t attempt = 1; attempt < KOR_BASE_DRIVER_BUSY_TRIES; ++attempt) {
        KorDelayMilliseconds(KOR_BASE_DRIVER_BUSY_WAIT_MS);
        status = _KorBaseDriverNvmWriteCommand(adapter, KOR_NVM_KIND_STANDALONE, 0, KOR_NVM_MODULE_FLAT, offset, &value,
                                               sizeof(value));
        // Success and every error other than "busy" end the loop at once; only "busy" is worth
        // another wait.
        if (status != KOR_FLASH_BUSY) {
            break;
        }
    }
    return status;
}

// Checks a flash access of `width` bytes and gives the request offset (window size + offset).
KOR_STATUS _KorBaseDriverFlashOffset(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t width,
                                     uint32_t* requestOffset) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The sum is taken in 64 bits, since 0xFFFFFFFF + 4 would wrap to 3 in 32 bits and pass as a
    // valid range.
    if ((uint64_t)offset + width > flashSize) {
        return KOR_INVALID_PARAMETER;
    }
    // An access must stay inside one aligned dword. Two bytes at offset 5 are accepted (bytes 5
    // and 6), at offset 7 they would cross into the next dword; four bytes fit only at multiples
    // of 4, and single bytes fit anywhere.
    if ((width == 2 && offset % 4 == 3) || (width == 4 && offset % 4 != 0)) {
        return KOR_FLASH_INDEX_BAD;
    }
    // Flash lies behind the register window in the request's flat offsets: with a window of 0x1000
    // bytes, flash offset 0x20 is requested as 0x1020.
    uint32_t windowSize = 0;
    status = KorGetFlashWindowSize(handle, &windowSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *requestOffset = windowSize + offset;
    return KOR_SUCCESS;
}

KOR_STATUS _KorBaseDriverReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, void* value, uint32_t width) {
    uint32_t requestOffset = 0;
    KOR_STATUS status = _KorBaseDriverFlashOffset(handle, offset, width, &requestOffset);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Checked after the offset, so a call with both a bad offset and a null pointer reports the
    // offset.
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // A flash access is one request; its answer, "busy" included, is the result.
    return _KorBaseDriverNvmReadCommand(_KorGetAdapterFromHandle(handle), KOR_NVM_KIND_STANDALONE, KOR_NVM_MODULE_FLAT,
                                        requestOffset, value, width);
}

// Sends one request and hands "busy" back to the caller, unlike the register write, which retries.
// The callers below pass the address of their own by-value parameter, so `value` is never null.
KOR_STATUS _KorBaseDriverWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, const void* value, uint32_t width) {
    uint32_t requestOffset = 0;
    KOR_STATUS status = _KorBaseDriverFlashOffset(handle, offset, width, &requestOffset);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return _KorBaseDriverNvmWriteCommand(_KorGetAdapterFromHandle(handle), KOR_NVM_KIND_STANDALONE, 0,
                                         KOR_NVM_MODULE_FLAT, requestOffset, value, width);
}

// Read ownership; "Not Implemented" means there is no ownership to take.
KOR_STATUS _KorTakeReadOwnership(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, KOR_FLASH_ACCESS_READ);
    // Callers cannot tell the two cases apart and release afterwards in both.
    return status == KOR_NOT_IMPLEMENTED ? KOR_SUCCESS : status;
}

// Gives ownership back for a moment and takes it again.
KOR_STATUS _KorBreakReadOwnership(KOR_ADAPTER_HANDLE handle) {
    KorReleaseFlashOwnership(handle);
    KorDelayMilliseconds(KOR_OWNERSHIP_BREAK_MS);
    const KOR_STATUS status = _KorTakeReadOwnership(handle);
    // On failure ownership is no longer held, so the callers return directly and skip their
    // release.
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH_ERROR, "Lost flash access!\n");
    }
    return status;
}

void _KorReportProgress(KOR_PROGRESS_CALLBACK progress, uint64_t done, uint64_t total) {
    if (progress != nullptr && total != 0) {
        // Gives whole percent, rounded down: 16384 of 1048576 bytes is 1. The 64-bit product
        // matters, as 32 bits would overflow from about 43 million bytes on.
        progress((uint8_t)(done * 100 / total));
    }
}

}  // namespace

// Sends the offset as given, without the window size that flash accesses add. Any answer but
// "busy", errors included, comes back after this single request.
KOR_STATUS _KorBaseDriverReadRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorBaseDriverNvmReadCommand(_KorGetAdapterFromHandle(handle), KOR_NVM_KIND_STANDALONE,
                                                           KOR_NVM_MODULE_FLAT, offset, value, sizeof(*value));
    if (status != KOR_FLASH_BUSY) {
        return status;
    }
    return _KorBaseDriverReadRegisterBusy(handle, offset, value);
}

KOR_STATUS _KorBaseDriverWriteRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    const KOR_STATUS status = _KorBaseDriverNvmWriteCommand(_KorGetAdapterFromHandle(handle), KOR_NVM_KIND_STANDALONE,
                                                            0, KOR_NVM_MODULE_FLAT, offset, &value, sizeof(value));
    if (status != KOR_FLASH_BUSY) {
        return status;
    }
    return _KorBaseDriverWriteRegisterBusy(handle, offset, value);
}

// The fixed-width forms only supply the width, which must match the size of the value's type;
// range and alignment rules stay in the shared helpers.
KOR_STATUS _KorBaseDriverReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorBaseDriverReadFlash(handle, offset, value, 1);
}
KOR_STATUS _KorBaseDriverReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorBaseDriverReadFlash(handle, offset, value, 2);
}
KOR_STATUS _KorBaseDriverReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorBaseDriverReadFlash(handle, offset, value, 4);
}
KOR_STATUS _KorBaseDriverWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorBaseDriverWriteFlash(handle, offset, &value, 1);
}
KOR_STATUS _KorBaseDriverWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    return _KorBaseDriverWriteFlash(handle, offset, &value, 2);
}
KOR_STATUS _KorBaseDriverWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    return _KorBaseDriverWriteFlash(handle, offset, &value, 4);
}

KOR_STATUS _KorBaseDriverReadFlashData(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint8_t* buffer,
                                       KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Entering _KorParvoxBaseDriverReadFlashData\n");
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Invalid adapter handle!");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // The two sizes are treated differently: a range beyond the part size is refused, while one
    // that only passes the flash size is shortened below.
    if (buffer == nullptr || (uint64_t)start + count > adapter->FlashInfo.PartSize) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Trying to read beyond flash size!");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t end = start + count;
    // For a flash size of 0x200, start 0x100 and count 0x200 read just 0x100 bytes; the rest of
    // the buffer stays as the caller left it.
    if (end > flashSize) {
        if (start >= flashSize) {
            KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "FlashSize lower then offset");
            return KOR_FLASH_INDEX_BAD;
        }
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "FlashSize %x", flashSize);
        end = flashSize;
    }
    // Taken only after all checks, so that none of the early returns above has anything to
    // release.
    status = _KorTakeReadOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t dwords = 0;
    for (uint32_t offset = start; offset < end; offset += 4) {
        uint32_t value = 0;
        status = KorReadFlash32(handle, offset, &value);
        if (status != KOR_SUCCESS) {
            // Leaves the loop rather than the function, so that ownership is released below and
            // the read's status is still returned.
            break;
        }
        // Unpacks the dword lowest byte first: 0x44332211 is stored as 11 22 33 44. The second
        // condition cuts the last dword, so with two bytes left only 11 22 are written and the
        // buffer is not overrun.
        for (uint32_t i = 0; i < 4 && offset + i < end; ++i) {
            buffer[offset - start + i] = (uint8_t)(value >> (8 * i));
        }
        ++dwords;
        // First true after 4096 dwords, that is 16384 bytes. Progress is reported only here, so a
        // shorter read never calls the callback.
        if (dwords % KOR_OWNERSHIP_BREAK_INTERVAL == 0) {
            _KorReportProgress(progress, (uint64_t)dwords * 4, count);
            status = _KorBreakReadOwnership(handle);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    KorReleaseFlashOwnership(handle);
    return status;
}

// `size` is the buffer's size on entry and carries a limit back on two failures: the part size
// when it was too large, the flash size when it was too small. A caller can thus learn the needed
// size by passing a small value, but `buffer` must be non-null even then.
KOR_STATUS _KorBaseDriverReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                        KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Entering _KorParvoxBaseDriverReadFlashImage\n");
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || size == nullptr) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Invalid adapter handle!");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (*size > adapter->FlashInfo.PartSize) {
        *size = adapter->FlashInfo.PartSize;
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // With 0x80000 bytes of flash, a size of 0x40000 comes back as 0x80000 and nothing is read.
    if (*size < flashSize) {
        *size = flashSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    return _KorBaseDriverReadFlashData(handle, 0, *size, buffer, progress);
}

// Compares byte by byte and stops at the first problem, so the reported offset is exact.
// `mismatchOffset` may be null; it is written for a differing byte and for a failed read alike,
// and the status tells which it was.
KOR_STATUS _KorBaseDriverVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t ignored, const uint8_t* image, uint32_t count,
                                     uint32_t* mismatchOffset, KOR_PROGRESS_CALLBACK progress) {
    (void)ignored;
    uint32_t flashSize = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flashSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t partSize = 0;
    status = _KorGetFlashPartSizeFromInfo(handle, &partSize);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Only a complete image is compared; a shorter or longer one is refused before any flash is
    // read.
    if (count != flashSize) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH_ERROR, "There is a mismatch between flash and file sizes\n");
        return KOR_INVALID_PARAMETER;
    }
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    status = _KorTakeReadOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t offset = 0; offset < count; ++offset) {
        // Reports at 0, 1000, 2000 and so on, before the byte is read. The offset stays below the
        // count, so 100 percent is never reported from here.
        if (offset % KOR_VERIFY_PROGRESS_INTERVAL == 0) {
            _KorReportProgress(progress, offset, count);
        }
        uint8_t value = 0;
        if (KorReadFlash8(handle, offset, &value) != KOR_SUCCESS) {
            status = KOR_FLASH_READ_FAILED;
        } else if (value != image[offset]) {
            status = KOR_FLASH_IMAGE_BAD;
        }
        if (status != KOR_SUCCESS) {
            if (mismatchOffset != nullptr) {
                *mismatchOffset = offset;
            }
            break;
        }
        // Counts finished bytes: the first break follows offset 4095. Testing the bare offset
        // would give ownership up right after the first byte.
        if ((offset + 1) % KOR_OWNERSHIP_BREAK_INTERVAL == 0) {
            status = _KorBreakReadOwnership(handle);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    // Reached after a full match and after a mismatch or failed read, all of which still hold
    // ownership.
    KorReleaseFlashOwnership(handle);
    return status;
}
