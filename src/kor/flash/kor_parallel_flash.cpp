// Parallel JEDEC flash: toggle poll, blank check, erases and the three programmers.
#include "kor_parallel_flash.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t KOR_PARALLEL_CLASS = 0x80000;
constexpr uint8_t KOR_PARALLEL_TOGGLE_BIT = 0x40;
constexpr uint32_t KOR_PARALLEL_TOGGLE_POLLS = 1000;
constexpr uint32_t KOR_PARALLEL_TOGGLE_WAIT_US = 10;
constexpr uint32_t KOR_PARALLEL_CHIP_ERASE_POLLS = 100000;
constexpr uint32_t KOR_PARALLEL_CHIP_ERASE_WAIT_US = 50;
// The chip erase's polls are also bounded in time, by twice what their waits add up to (about
// 2000 s): a flash whose byte reads are slow cannot stretch the wait by its 200 million reads.
constexpr uint64_t KOR_PARALLEL_CHIP_ERASE_BUDGET_US =
    2ull * KOR_PARALLEL_CHIP_ERASE_POLLS *
    (KOR_PARALLEL_CHIP_ERASE_WAIT_US + (uint64_t)KOR_PARALLEL_TOGGLE_POLLS * KOR_PARALLEL_TOGGLE_WAIT_US);
constexpr uint32_t KOR_PARALLEL_VERIFY_ERASE_ATTEMPTS = 10;
constexpr uint32_t KOR_PARALLEL_VERIFY_ERASE_WAIT_MS = 20;
constexpr uint32_t KOR_PARALLEL_PROGRESS_STEP = 1024;
constexpr uint32_t KOR_PARALLEL_BYTE_TRIES = 25;
constexpr uint32_t KOR_PARALLEL_PAGE_CHECKS = 10;
constexpr uint32_t KOR_PARALLEL_PAGE_POLLS = 100;
constexpr uint32_t KOR_PARALLEL_BYTE_BUSY_POLLS = 200;

// How a parallel part is programmed and erased.
enum class KorParallelMethod { Page, Verified, Byte };
struct KorParallelPart {
    uint16_t Id;
    KorParallelMethod Method;
};
// The verified-program parts are also the ones erased with erase-verify.
constexpr KorParallelPart KOR_PARALLEL_PARTS[] = {
    {0x012A, KorParallelMethod::Verified}, {0x2002, KorParallelMethod::Verified}, {0x89B4, KorParallelMethod::Verified},
    {0x89BD, KorParallelMethod::Verified}, {0x31B4, KorParallelMethod::Verified}, {0x31B8, KorParallelMethod::Verified},
    {0x31B9, KorParallelMethod::Verified}, {0x31BD, KorParallelMethod::Verified}, {0x1F03, KorParallelMethod::Byte},
    {0x1F05, KorParallelMethod::Byte},     {0x1F07, KorParallelMethod::Byte},     {0x1F13, KorParallelMethod::Byte},
    {0x1F17, KorParallelMethod::Byte},     {0x1F3D, KorParallelMethod::Byte},     {0x2027, KorParallelMethod::Byte},
    {0xBFB4, KorParallelMethod::Byte},     {0xBFD4, KorParallelMethod::Byte},     {0xBFD5, KorParallelMethod::Byte},
    {0xBFD6, KorParallelMethod::Byte},     {0xBFD7, KorParallelMethod::Byte},     {0x1F35, KorParallelMethod::Page},
    {0x1FBA, KorParallelMethod::Page},     {0x1FDC, KorParallelMethod::Page},     {0xBF3D, KorParallelMethod::Page},
};
// Page sizes of the page-programmed parts; the others take 128 bytes.
constexpr uint16_t KOR_PARALLEL_ID_PAGE_256 = 0x1FBA;
constexpr uint16_t KOR_PARALLEL_ID_PAGE_64 = 0x1FDC;
constexpr uint32_t KOR_PARALLEL_DEFAULT_PAGE = 128;

const KorParallelPart* _KorParallelFind(uint16_t id) {
    for (const KorParallelPart& part : KOR_PARALLEL_PARTS) {
        if (part.Id == id) {
            return &part;
        }
    }
    return nullptr;
}

uint8_t _KorParallelRead(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    uint8_t value = 0;
    KorReadFlash8(handle, offset, &value);
    return value;
}

void _KorParallelWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KorWriteFlash8(handle, offset, value);
}

void _KorParallelUnlock(KOR_ADAPTER_HANDLE handle, uint8_t command) {
    _KorParallelWrite(handle, KOR_PARALLEL_UNLOCK1, 0xAA);
    _KorParallelWrite(handle, KOR_PARALLEL_UNLOCK2, 0x55);
    _KorParallelWrite(handle, KOR_PARALLEL_UNLOCK1, command);
}

void _KorParallelProgress(KOR_PROGRESS_CALLBACK progress, uint32_t done, uint32_t count) {
    if (progress != nullptr && done % KOR_PARALLEL_PROGRESS_STEP == 0) {
        progress((uint8_t)((uint64_t)done * 100 / count));
    }
}

uint32_t _KorParallelWindowSize(KOR_ADAPTER_HANDLE handle) {
    return _KorGetAdapterFromHandle(handle)->FlashInfo.WindowSize;
}

// The first offset of the window that does not read 0xFF, or the window size.
uint32_t _KorParallelFirstNotErased(KOR_ADAPTER_HANDLE handle, uint8_t* value) {
    const uint32_t size = _KorParallelWindowSize(handle);
    for (uint32_t offset = 0; offset < size; offset++) {
        *value = _KorParallelRead(handle, offset);
        if (*value != 0xFF) {
            return offset;
        }
    }
    return size;
}

KOR_STATUS _KorParallelEraseVerify(KOR_ADAPTER_HANDLE handle) {
    KorEnableFlashWrites(handle);
    const uint32_t size = _KorParallelWindowSize(handle);
    for (uint32_t attempt = 0; attempt < KOR_PARALLEL_VERIFY_ERASE_ATTEMPTS; attempt++) {
        _KorParallelWrite(handle, 0, 0x20);
        _KorParallelWrite(handle, 0, 0x20);
        KorDelayMilliseconds(KOR_PARALLEL_VERIFY_ERASE_WAIT_MS);
        bool erased = true;
        for (uint32_t offset = 0; offset < size && erased; offset++) {
            _KorParallelWrite(handle, offset, 0xA0);
            KorDelayMicroseconds(10);
            erased = _KorParallelRead(handle, offset) == 0xFF;
        }
        if (erased) {
            KorDisableFlashWrites(handle);
            return KOR_SUCCESS;
        }
    }
    KorDisableFlashWrites(handle);
    return KOR_IO_FAILURE;
}

KOR_STATUS _KorParallelChipErase(KOR_ADAPTER_HANDLE handle) {
    KorEnableFlashWrites(handle);
    _KorParallelUnlock(handle, 0x80);
    _KorParallelUnlock(handle, 0x10);
    bool stopped = false;
    const uint64_t start = KorGetTimeStamp();
    const uint64_t budget = KOR_PARALLEL_CHIP_ERASE_BUDGET_US * KorGetTimeStampsPerMicrosecond();
    for (uint32_t i = 0; i < KOR_PARALLEL_CHIP_ERASE_POLLS && !stopped && KorGetTimeStamp() - start < budget; i++) {
        KorDelayMicroseconds(KOR_PARALLEL_CHIP_ERASE_WAIT_US);
        stopped = _KorParallelFlashPollToggle(handle) == KOR_SUCCESS;
    }
    KorDisableFlashWrites(handle);
    if (stopped) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARALLEL_CLASS, "Flash polling didnt work. Checking flash manually\n");
    uint8_t value = 0xFF;
    const uint32_t offset = _KorParallelFirstNotErased(handle, &value);
    if (offset < _KorParallelWindowSize(handle)) {
        KorDebugPrint(KOR_PARALLEL_CLASS, "Byte %u did not erase. Contains: %02x\n", offset, value);
        return KOR_FLASH_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorParallelFlashPollToggle(KOR_ADAPTER_HANDLE handle) {
    for (uint32_t i = 0; i < KOR_PARALLEL_TOGGLE_POLLS; i++) {
        const uint8_t first = _KorParallelRead(handle, 0);
        const uint8_t second = _KorParallelRead(handle, 0);
        if (((first ^ second) & KOR_PARALLEL_TOGGLE_BIT) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(KOR_PARALLEL_TOGGLE_WAIT_US);
    }
    return KOR_FLASH_WRITE_FAILED;
}

KOR_STATUS _KorParallelFlashIsNotBlank(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return 1;
    }
    uint8_t value = 0xFF;
    return _KorParallelFirstNotErased(handle, &value) < _KorParallelWindowSize(handle) ? 1 : 0;
}

KOR_STATUS _KorParallelFlashEraseImage(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorParallelFlashIsNotBlank(handle) == 0) {
        return KOR_SUCCESS;
    }
    const KorParallelPart* part = _KorParallelFind(_KorGetAdapterFromHandle(handle)->FlashInfo.FlashId);
    if (part != nullptr && part->Method == KorParallelMethod::Verified) {
        return _KorParallelEraseVerify(handle);
    }
    return _KorParallelChipErase(handle);
}

KOR_STATUS _KorParallelFlashEraseRegion(KOR_ADAPTER_HANDLE, uint32_t, uint32_t) { return KOR_TIMEOUT_ERROR; }

KOR_STATUS _KorParallelFlashPageProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                        KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const uint16_t id = _KorGetAdapterFromHandle(handle)->FlashInfo.FlashId;
    const uint32_t page = id == KOR_PARALLEL_ID_PAGE_256  ? 256
                          : id == KOR_PARALLEL_ID_PAGE_64 ? 64
                                                          : KOR_PARALLEL_DEFAULT_PAGE;
    for (uint32_t start = 0; start < count; start += page) {
        _KorParallelProgress(progress, start, count);
        const uint32_t length = count - start < page ? count - start : page;
        _KorParallelUnlock(handle, 0xA0);
        KorDelayMicroseconds(10);
        for (uint32_t i = 0; i < length; i++) {
            _KorParallelWrite(handle, start + i, data[start + i]);
        }
        KorDelayMicroseconds(50);
        for (uint32_t poll = 0; poll < KOR_PARALLEL_PAGE_POLLS; poll++) {
            if (_KorParallelFlashPollToggle(handle) == KOR_SUCCESS) {
                break;
            }
        }
        bool matches = false;
        for (uint32_t check = 0; check < KOR_PARALLEL_PAGE_CHECKS && !matches; check++) {
            matches = true;
            for (uint32_t i = 0; i < length && matches; i++) {
                matches = _KorParallelRead(handle, start + i) == data[start + i];
            }
        }
        if (!matches) {
            KorDebugPrint(KOR_PARALLEL_CLASS, "%s: Flash write failed for offset 0x%x\n", __func__, start);
            return KOR_FLASH_WRITE_FAILED;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParallelFlashVerifiedProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                            KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t offset = 0; offset < count; offset++) {
        _KorParallelProgress(progress, offset, count);
        bool written = false;
        for (uint32_t attempt = 0; attempt < KOR_PARALLEL_BYTE_TRIES && !written; attempt++) {
            _KorParallelWrite(handle, 0, 0x40);
            _KorParallelWrite(handle, offset, data[offset]);
            KorDelayMicroseconds(20);
            _KorParallelWrite(handle, 0, 0xC0);
            KorDelayMicroseconds(10);
            written = _KorParallelRead(handle, offset) == data[offset];
        }
        if (!written) {
            KorDebugPrint(KOR_PARALLEL_CLASS, "%s: Flash write failed for offset 0x%x\n", __func__, offset);
            return KOR_FLASH_WRITE_FAILED;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParallelFlashByteProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                        KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (data == nullptr && count != 0) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t offset = 0; offset < count; offset++) {
        _KorParallelProgress(progress, offset, count);
        if (data[offset] == 0xFF) {
            continue;  // erased already
        }
        _KorParallelUnlock(handle, 0xA0);
        _KorParallelWrite(handle, offset, data[offset]);
        KorDelayMicroseconds(50);
        for (uint32_t poll = 0;
             poll < KOR_PARALLEL_BYTE_BUSY_POLLS && _KorParallelFlashPollToggle(handle) != KOR_SUCCESS; poll++) {
            KorDelayMicroseconds(50);
        }
        bool written = false;
        for (uint32_t check = 0; check < KOR_PARALLEL_BYTE_TRIES && !written; check++) {
            written = _KorParallelRead(handle, offset) == data[offset];
            if (!written) {
                KorDelayMicroseconds(50);
            }
        }
        if (!written) {
            KorDebugPrint(KOR_PARALLEL_CLASS, "%s: Flash write failed for offset 0x%x\n", __func__, offset);
            _KorParallelRead(handle, 0);  // back to read mode
            return KOR_FLASH_WRITE_FAILED;
        }
    }
    if (progress != nullptr) {
        progress(100);
    }
    _KorParallelRead(handle, 0);
    return KOR_SUCCESS;
}

KOR_PARALLEL_PROGRAMMER _KorParallelFlashProgrammerFor(uint16_t flashId) {
    const KorParallelPart* part = _KorParallelFind(flashId);
    if (part == nullptr) {
        return nullptr;
    }
    switch (part->Method) {
    case KorParallelMethod::Page: return _KorParallelFlashPageProgram;
    case KorParallelMethod::Verified: return _KorParallelFlashVerifiedProgram;
    case KorParallelMethod::Byte: return _KorParallelFlashByteProgram;
    }
    return nullptr;
}
