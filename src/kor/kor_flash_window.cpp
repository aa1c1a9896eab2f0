#include "kor_flash_window.h"

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"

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
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, 4, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset % 4 != 0) {
        return KOR_FLASH_INDEX_BAD;
    }
    *value = KorReadRegister32Ex(adapter, _KorMemAddress(adapter, offset));
    return KOR_SUCCESS;
}

KOR_STATUS KorMemReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, 2, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // A word may not straddle two dwords of the window.
    if (offset % 4 == 3) {
        return KOR_FLASH_INDEX_BAD;
    }
    *value = KorReadRegister16Ex(adapter, _KorMemAddress(adapter, offset));
    return KOR_SUCCESS;
}

KOR_STATUS KorMemReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, 1, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *value = KorReadRegister8Ex(adapter, _KorMemAddress(adapter, offset));
    return KOR_SUCCESS;
}

// The writes have no alignment rule; the part gets 2 us before each.
KOR_STATUS KorMemWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, 4, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMicroseconds(2);
    KorWriteRegister32Ex(adapter, _KorMemAddress(adapter, offset), value);
    return KOR_SUCCESS;
}

KOR_STATUS KorMemWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, 2, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMicroseconds(2);
    KorWriteRegister16Ex(adapter, _KorMemAddress(adapter, offset), value);
    return KOR_SUCCESS;
}

KOR_STATUS KorMemWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KorAdapter* adapter = nullptr;
    const KOR_STATUS status = _KorMemCheckAccess(handle, offset, 1, &adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KorDelayMicroseconds(2);
    KorWriteRegister8Ex(adapter, _KorMemAddress(adapter, offset), value);
    return KOR_SUCCESS;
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
