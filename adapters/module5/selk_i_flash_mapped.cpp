// Flash reads of the 40-gigabit module through the flash window the device maps behind its
// memory BAR: bytes, words and dwords once the flash control register is idle, and the whole
// flash in dwords.
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_flash.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"

namespace {

constexpr uint32_t KOR_SELK_MAPPED_BUSY_TIMEOUT_MS = 500;
constexpr uint32_t KOR_SELK_MAPPED_BUSY_INTERVAL_MS = 10;
constexpr uint32_t KOR_SELK_MAPPED_PROGRESS_BYTES = 10000;

bool _KorSelkMappedIdle(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return false;
    }
    if (_KorSelkWaitFlashNotBusy(adapter, KOR_SELK_MAPPED_BUSY_TIMEOUT_MS, KOR_SELK_MAPPED_BUSY_INTERVAL_MS)) {
        return true;
    }
    KorDebugPrint(KOR_SELK_TRACE_ERROR, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
    return false;
}

}  // namespace

KOR_STATUS _KorSelkReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkMappedIdle(handle) ? KorMemReadFlash8(handle, offset, value) : KOR_FLASH_READ_FAILED;
}

KOR_STATUS _KorSelkReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkMappedIdle(handle) ? KorMemReadFlash16(handle, offset, value) : KOR_FLASH_READ_FAILED;
}

KOR_STATUS _KorSelkReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorSelkMappedIdle(handle) ? KorMemReadFlash32(handle, offset, value) : KOR_FLASH_READ_FAILED;
}

KOR_STATUS _KorSelkReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                  KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (length == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t size = context->FlashSize;
    if (buffer == nullptr || *length < size) {
        *length = size;
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (adapter->FlashInfo.MappedAddress == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "FLASH mem-mapped read failed - it seems the FLASH in not MM.\n");
        return KOR_FLASH_READ_FAILED;
    }
    if (!_KorSelkMappedIdle(handle)) {
        return KOR_FLASH_READ_FAILED;
    }
    if (size == 0) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        uint32_t dword = 0;
        const KOR_STATUS status = KorReadFlash32(handle, at, &dword);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR 0x%X: Read flash failed.\n", status);
            return status;
        }
        for (uint32_t i = 0; i < 4; ++i) {
            buffer[at + i] = (uint8_t)(dword >> (8 * i));
        }
        if (progress != nullptr && at % KOR_SELK_MAPPED_PROGRESS_BYTES < 4) {
            progress((uint8_t)((uint64_t)at * 100 / size));
        }
    }
    *length = size;
    return KOR_SUCCESS;
}
