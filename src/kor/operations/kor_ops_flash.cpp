// Public flash operations with logic of their own: the flash-information fallbacks, the
// byte-composed reads, flash ownership, the module and region checks before the slot, and
// the NVM verify fallbacks.
#include <cstdio>

#include "kor_debug.h"
#include "kor_flash_verify.h"
#include "kor_ops_logic.h"

namespace {

// Flash ids that mean that no flash part is fitted.
constexpr uint16_t KOR_NO_FLASH_IDS[] = {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF};
constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;
constexpr uint32_t KOR_DEBUG_CLASS_FLASH = 0x80000;
constexpr uint32_t KOR_DEBUG_CLASS_VERIFY_ERROR = 0xC0000;

KorAdapter* _KorRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

// The status of the flash part lookup for the adapter's flash id.
// (Any other id is served by the part table, at worst by its generic row.)
KOR_STATUS _KorFlashPartStatus(const KorAdapter* adapter) {
    for (uint16_t id : KOR_NO_FLASH_IDS) {
        if (adapter->FlashInfo.FlashId == id) {
            return KOR_FLASH_DOES_NOT_EXIST;
        }
    }
    return KOR_SUCCESS;
}

// Reads `width` bytes from offset up with ReadFlash8, first byte lowest.
KOR_STATUS _KorComposeFlashRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t width, uint32_t* value) {
    uint32_t composed = 0;
    for (uint32_t i = 0; i < width; ++i) {
        uint8_t byte = 0;
        const KOR_STATUS status = KorReadFlash8(handle, offset + i, &byte);
        if (status != KOR_SUCCESS) {
            return status;
        }
        composed |= (uint32_t)byte << (8 * i);
    }
    *value = composed;
    return KOR_SUCCESS;
}

}  // namespace

// ---- Flash information -------------------------------------------------------------------------

KOR_STATUS KorGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.GetFlashSize != nullptr) {
        const KOR_STATUS status = adapter->Operations.GetFlashSize(handle, size);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    *size = adapter->FlashInfo.WindowSize;
    return _KorFlashPartStatus(adapter);
}

KOR_STATUS _KorGetFlashPartSizeFromInfo(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    *size = adapter->FlashInfo.PartSize;
    return _KorFlashPartStatus(adapter);
}

KOR_STATUS KorGetFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.GetFlashId != nullptr) {
        const KOR_STATUS status = adapter->Operations.GetFlashId(handle, id);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    *id = adapter->FlashInfo.FlashId;
    return _KorFlashPartStatus(adapter);
}

KOR_STATUS KorGetFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_FLASH_INFO* info) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.GetFlashInfo != nullptr) {
        const KOR_STATUS status = adapter->Operations.GetFlashInfo(handle, info);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    const KOR_STATUS lookup = _KorFlashPartStatus(adapter);
    if (lookup == KOR_FLASH_DOES_NOT_EXIST) {
        return lookup;
    }
    *info = adapter->FlashInfo;
    return KOR_SUCCESS;
}

// ---- Composed reads ------------------------------------------------------------------------------

KOR_STATUS KorReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.ReadFlash32 == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.ReadFlash32(handle, offset, value);
    if (status != KOR_FLASH_INDEX_BAD) {
        return status;
    }
    return _KorComposeFlashRead(handle, offset, 4, value);
}

KOR_STATUS KorReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.ReadFlash16 == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.ReadFlash16(handle, offset, value);
    if (status != KOR_FLASH_INDEX_BAD) {
        return status;
    }
    uint32_t composed = 0;
    const KOR_STATUS composedStatus = _KorComposeFlashRead(handle, offset, 2, &composed);
    if (composedStatus == KOR_SUCCESS) {
        *value = (uint16_t)composed;
    }
    return composedStatus;
}

// ---- Ownership -----------------------------------------------------------------------------------

KOR_STATUS KorAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t access) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Entering KorAcquireFlashOwnership\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    const bool write = access == KOR_FLASH_ACCESS_WRITE;
    const uint8_t held = write ? adapter->FlashInfo.WriteOwnershipHeld : adapter->FlashInfo.ReadOwnershipHeld;
    const uint8_t otherHeld = write ? adapter->FlashInfo.ReadOwnershipHeld : adapter->FlashInfo.WriteOwnershipHeld;
    if (held != 0) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Warning! Trying to reacquire FLASH ownership!\n");
        return KOR_SUCCESS;
    }
    if (otherHeld != 0) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Warning! Trying to reacquire FLASH ownership!\n");
        KorReleaseFlashOwnership(handle);
    }
    if (adapter->Operations.AcquireFlashOwnership == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.AcquireFlashOwnership(handle, access);
    if (status == KOR_SUCCESS) {
        (write ? adapter->FlashInfo.WriteOwnershipHeld : adapter->FlashInfo.ReadOwnershipHeld) = 1;
    }
    return status;
}

KOR_STATUS KorReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Entering KorReleaseFlashOwnership\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->FlashInfo.ReadOwnershipHeld == 0 && adapter->FlashInfo.WriteOwnershipHeld == 0) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Warning! Trying to release FLASH ownership that was not acquired!\n");
        return KOR_SUCCESS;
    }
    if (adapter->Operations.ReleaseFlashOwnership == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.ReleaseFlashOwnership(handle);
    if (status == KOR_SUCCESS) {
        adapter->FlashInfo.ReadOwnershipHeld = 0;
        adapter->FlashInfo.WriteOwnershipHeld = 0;
    }
    return status;
}

// ---- Checks before the slot ------------------------------------------------------------------------

KOR_STATUS KorReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, uint8_t* buffer,
                              uint32_t size) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!KorIsFlashModuleSupported(handle, module)) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Error: FLASH Module %d is not supported by this device.\n", (int)module);
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    if (buffer == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.ReadFlashModule == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.ReadFlashModule(handle, module, offset, buffer, size);
}

KOR_STATUS KorEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size) {
    KOR_FLASH_INFO info = {};
    KOR_STATUS status = KorGetFlashInfo(handle, &info);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (info.FlashId == KOR_FLASH_ID_NO_BULK_WRITE && (uint64_t)offset + size > KOR_FLASH_NO_BULK_WRITE_ERASE_LIMIT) {
        return KOR_FLASH_INDEX_BAD;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.EraseFlashRegion == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.EraseFlashRegion(handle, offset, size);
}

namespace {

KOR_STATUS _KorCheckFlashChipForWrite(KOR_ADAPTER_HANDLE handle) {
    KOR_FLASH_INFO info = {};
    const KOR_STATUS status = KorGetFlashInfo(handle, &info);
    // A module that cannot describe its part (a flash behind the firmware, not mapped in the
    // memory BAR) names no part to refuse; a handle that is not valid and a part that is no
    // flash stop here.
    if (status == KOR_INVALID_ADAPTER_HANDLE || status == KOR_FLASH_DOES_NOT_EXIST) {
        return status;
    }
    if (status != KOR_SUCCESS) {
        return KOR_SUCCESS;
    }
    return info.FlashId == KOR_FLASH_ID_NO_BULK_WRITE ? KOR_FLASH_CHIP_UNSUPPORTED : KOR_SUCCESS;
}

}  // namespace

KOR_STATUS KorUpdateFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data, uint32_t size) {
    KOR_STATUS status = _KorCheckFlashChipForWrite(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (data == nullptr || size == 0 ||
        (module > KOR_FLASH_MODULE_LAST_PLAIN && module != KOR_FLASH_MODULE_RO_TRAILER)) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.UpdateFlashModule == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.UpdateFlashModule(handle, module, 0, data, size);
}

KOR_STATUS KorUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data, uint32_t size,
                                  uint32_t flags) {
    KOR_STATUS status = _KorCheckFlashChipForWrite(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (data == nullptr || size == 0 || !KorIsKnownFlashModuleId(module)) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.UpdateFlashModuleEx == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.UpdateFlashModuleEx(handle, module, 0, data, size, flags);
}

KOR_STATUS KorWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                      KOR_PROGRESS_CALLBACK progress) {
    KOR_STATUS status = _KorCheckFlashChipForWrite(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (image != nullptr) {
        KorAdapter* adapter = _KorRecord(handle);
        adapter->NvmWriteFailure[0] = '\0';
        if (adapter->Operations.WriteSharedFlashImageEx == nullptr) {
            return KOR_NOT_IMPLEMENTED;
        }
        status = adapter->Operations.WriteSharedFlashImageEx(handle, image, size, flags, progress);
    }
    if (status == KOR_SUCCESS && progress != nullptr) {
        progress(100);
    }
    return status;
}

KOR_STATUS KorWriteSharedFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                    KOR_PROGRESS_CALLBACK progress) {
    return KorWriteSharedFlashImageEx(handle, image, size, 0, progress);
}

void KorSetNvmWriteFailure(KOR_ADAPTER_HANDLE handle, const char* text) {
    if (!KorIsAdapterHandleValid(handle) || text == nullptr) {
        return;
    }
    KorAdapter* adapter = _KorRecord(handle);
    snprintf(adapter->NvmWriteFailure, sizeof(adapter->NvmWriteFailure), "%s", text);
}

void KorSetNvmWriteRefusal(KOR_ADAPTER_HANDLE handle, const char* command, const char* answer, uint32_t code) {
    char text[KOR_NVM_WRITE_FAILURE_SIZE];
    if (answer != nullptr) {
        snprintf(text, sizeof(text), "the firmware answered the NVM %s with %s (%u)", command, answer, (unsigned)code);
    } else {
        snprintf(text, sizeof(text), "the firmware answered the NVM %s with return code %u", command, (unsigned)code);
    }
    KorSetNvmWriteFailure(handle, text);
}

const char* KorGetNvmWriteFailure(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorRecord(handle)->NvmWriteFailure : "";
}

// ---- Verification ----------------------------------------------------------------------------------

KOR_STATUS KorVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failingModule,
                        uint32_t* offset, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Entering %s function\n", "KorVerifyNvm");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr) {
        KorDebugPrint(KOR_DEBUG_CLASS_VERIFY_ERROR, "%s error: invalid input parameter.\n", "KorVerifyNvm");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.VerifyNvm != nullptr) {
        const KOR_STATUS status = adapter->Operations.VerifyNvm(handle, image, size, failingModule, offset, progress);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    const KOR_STATUS status = KorVerifyFlash(handle, 0, image, size, offset, progress);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED && failingModule != nullptr) {
        *failingModule = KOR_FLASH_MODULE_ALL;
    }
    return status;
}

KOR_STATUS KorVerifyNvmModule(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t module,
                              uint32_t* offset, KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.VerifyNvmModule != nullptr) {
        const KOR_STATUS status = adapter->Operations.VerifyNvmModule(handle, image, size, module, offset, progress);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    return _KorGenericVerifyNvmModule(handle, image, size, module, offset, progress);
}

KOR_STATUS KorGetFlashVerifyStartOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.GetFlashVerifyStartOffset == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    return adapter->Operations.GetFlashVerifyStartOffset(handle, offset);
}

KOR_STATUS KorGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, uint32_t* level) {
    if (!KorIsAdapterHandleValid(handle) || level == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.GetRequiredResetLevel != nullptr) {
        const KOR_STATUS status = adapter->Operations.GetRequiredResetLevel(handle, level);
        if (status != KOR_NOT_IMPLEMENTED) {
            return status;
        }
    }
    *level = 0;
    return KOR_SUCCESS;
}
