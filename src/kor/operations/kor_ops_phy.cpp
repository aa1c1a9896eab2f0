// Public PHY operations with logic of their own: the traced PHY, mPHY and sideband register
// accesses, the PHY flash and PHY EEPROM information with its range checks, and a few
// traced queries.
#include "kor_debug.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t KOR_DEBUG_CLASS_PHY_READ = 0x80;
constexpr uint32_t KOR_DEBUG_CLASS_PHY_WRITE = 0x100;
constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;
constexpr uint32_t KOR_DEBUG_CLASS_PHY_NVM = 0x80180;
constexpr uint32_t KOR_DEBUG_CLASS_HANDLE = 0x800000;

KorAdapter* _KorRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

}  // namespace

#define KOR_SLOT_OR_EMPTY(SLOT, ...)                                                                   \
    (_KorRecord(handle)->Operations.SLOT != nullptr ? _KorRecord(handle)->Operations.SLOT(__VA_ARGS__) \
                                                    : KOR_NOT_IMPLEMENTED)

// ---- Traced register accesses --------------------------------------------------------------------

KOR_STATUS KorReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(ReadPhyRegister16, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "Read PHY Register offset 0x%08x = 0x%04x\n", offset, *value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "FAILED to read PHY Register offset 0x%08x\n", offset);
    }
    return status;
}

KOR_STATUS KorReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t offset, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(ReadPhyRegister16Ex, handle, page, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", page, offset,
                      *value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", page,
                      offset);
    }
    return status;
}

KOR_STATUS KorWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(WritePhyRegister16, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "Write PHY Register offset 0x%08x = 0x%04x\n", offset, value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "FAILED to Write PHY Register offset 0x%08x\n", offset);
    }
    return status;
}

KOR_STATUS KorWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t offset, uint16_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(WritePhyRegister16Ex, handle, page, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", page,
                      offset, value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", page,
                      offset);
    }
    return status;
}

KOR_STATUS KorReadMphyRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(ReadMphyRegister, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "Read mPHY Register offset 0x%08x = 0x%04x\n", offset, *value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "FAILED to read mPHY Register offset 0x%08x\n", offset);
    }
    return status;
}

KOR_STATUS KorWriteMphyRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(WriteMphyRegister, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "Write mPHY Register offset 0x%08x = 0x%04x\n", offset, value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "FAILED to Write mPHY Register offset 0x%08x\n", offset);
    }
    return status;
}

KOR_STATUS KorReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t offset, uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(ReadSbQrhbRegister, handle, port, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "Read SB QRHB Register offset 0x%08x = 0x%08x\n", offset, *value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_READ, "FAILED to read SB QRHB Register offset 0x%08x\n", offset);
    }
    return status;
}

KOR_STATUS KorWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t offset, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(WriteSbQrhbRegister, handle, port, offset, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "Written SB QRHB Register offset 0x%08x = 0x%08x\n", offset, value);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_WRITE, "FAILED to write SB QRHB Register offset 0x%08x\n", offset);
    }
    return status;
}

// True when the family takes `reg` for its PHY's page select; `value` is then the page the
// written value selects.
bool KorNormalizePhyRegisterValue(KOR_ADAPTER_HANDLE handle, uint16_t reg, void* value) {
    if (!KorIsAdapterHandleValid(handle) || _KorRecord(handle)->Operations.NormalizePhyRegisterValue == nullptr) {
        return false;
    }
    return _KorRecord(handle)->Operations.NormalizePhyRegisterValue(handle, reg, value);
}

KOR_STATUS KorGetPhyAddressFromId(KOR_ADAPTER_HANDLE handle, uint16_t* address) {
    if (!KorIsAdapterHandleValid(handle) || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t id = 0;
    KorGetPhyId(handle, &id);
    *address = (uint16_t)(id >> 16);
    return KOR_SUCCESS;
}

// ---- PHY flash and PHY EEPROM --------------------------------------------------------------------

KOR_STATUS KorGetPhyFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info) {
    if (!KorIsAdapterHandleValid(handle) || info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->PhyFlashInfo.Valid != 0) {
        *info = adapter->PhyFlashInfo;
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(GetPhyFlashInfo, handle, &adapter->PhyFlashInfo);
    *info = adapter->PhyFlashInfo;
    return status;
}

KOR_STATUS KorGetPhyEepromInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info) {
    if (!KorIsAdapterHandleValid(handle) || info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->PhyEepromInfo.Valid != 0) {
        *info = adapter->PhyEepromInfo;
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(GetPhyEepromInfo, handle, &adapter->PhyEepromInfo);
    *info = adapter->PhyEepromInfo;
    return status;
}

KOR_STATUS KorGetPhyFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_PHY_FLASH_INFO info = {};
    const KOR_STATUS status = KorGetPhyFlashInfo(handle, &info);
    *size = info.Size;
    return status;
}

KOR_STATUS KorGetPhyEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_PHY_EEPROM_INFO info = {};
    const KOR_STATUS status = KorGetPhyEepromInfo(handle, &info);
    *size = info.Size;
    return status;
}

namespace {

// The size of the PHY flash (or PHY EEPROM) with the range check of one byte access.
KOR_STATUS _KorCheckPhyNvmOffset(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool flash) {
    uint32_t size = 0;
    const KOR_STATUS status = flash ? KorGetPhyFlashSize(handle, &size) : KorGetPhyEepromSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset >= size) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_NVM, flash ? "Specified offset is not in range of FLASH.\n"
                                                     : "Specified offset is not in range of EEPROM.\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorCheckPhyNvmImage(KOR_ADAPTER_HANDLE handle, uint32_t size, bool flash, bool write) {
    uint32_t capacity = 0;
    const KOR_STATUS status = flash ? KorGetPhyFlashSize(handle, &capacity) : KorGetPhyEepromSize(handle, &capacity);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (write && size > capacity) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_NVM, "Flash size is too small to fit image.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!write && size < capacity) {
        KorDebugPrint(KOR_DEBUG_CLASS_PHY_NVM, "Buffer is too small to fit image.\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

}  // namespace

#define KOR_PHY_NVM_BYTE_OP(NAME, VALUE_TYPE, FLASH)                                     \
    KOR_STATUS Kor##NAME(KOR_ADAPTER_HANDLE handle, uint32_t offset, VALUE_TYPE value) { \
        const KOR_STATUS check = _KorCheckPhyNvmOffset(handle, offset, FLASH);           \
        if (check != KOR_SUCCESS) {                                                      \
            return check;                                                                \
        }                                                                                \
        return KOR_SLOT_OR_EMPTY(NAME, handle, offset, value);                           \
    }

KOR_PHY_NVM_BYTE_OP(WritePhyFlash8, uint8_t, true)
KOR_PHY_NVM_BYTE_OP(ReadPhyFlash8, uint8_t*, true)
KOR_PHY_NVM_BYTE_OP(WritePhyEeprom8, uint8_t, false)
KOR_PHY_NVM_BYTE_OP(ReadPhyEeprom8, uint8_t*, false)

KOR_STATUS KorWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t flag,
                                 KOR_PROGRESS_CALLBACK progress) {
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS check = _KorCheckPhyNvmImage(handle, size, true, true);
    return check != KOR_SUCCESS ? check : KOR_SLOT_OR_EMPTY(WritePhyFlashImage, handle, image, size, flag, progress);
}

KOR_STATUS KorWritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t flag,
                                  KOR_PROGRESS_CALLBACK progress) {
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS check = _KorCheckPhyNvmImage(handle, size, false, true);
    return check != KOR_SUCCESS ? check : KOR_SLOT_OR_EMPTY(WritePhyEepromImage, handle, image, size, flag, progress);
}

KOR_STATUS KorReadPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                KOR_PROGRESS_CALLBACK progress) {
    if (buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS check = _KorCheckPhyNvmImage(handle, size, true, false);
    return check != KOR_SUCCESS ? check : KOR_SLOT_OR_EMPTY(ReadPhyFlashImage, handle, buffer, size, progress);
}

KOR_STATUS KorReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                 KOR_PROGRESS_CALLBACK progress) {
    if (buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS check = _KorCheckPhyNvmImage(handle, size, false, false);
    return check != KOR_SUCCESS ? check : KOR_SLOT_OR_EMPTY(ReadPhyEepromImage, handle, buffer, size, progress);
}

// ---- Traced queries -------------------------------------------------------------------------------

bool KorIsControlQSupported(KOR_ADAPTER_HANDLE handle, uint32_t selector) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_DEBUG_CLASS_HANDLE, "Adapter handle is invalid: %p\n", handle);
        return false;
    }
    const auto slot = _KorRecord(handle)->Operations.IsControlQSupported;
    return slot != nullptr && slot(handle, selector);
}

KOR_STATUS KorSetMphyGbeMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorSetMphyGbeMode function\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KOR_SLOT_OR_EMPTY(SetMphyGbeMode, handle, mode);
}

KOR_STATUS KorReadThermalData(KOR_ADAPTER_HANDLE handle, void* data) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorReadThermalData function\n");
    if (!KorIsAdapterHandleValid(handle) || data == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(ReadThermalData, handle, data);
}

uint32_t KorGetEepromFlashSize(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Entering %s function\n", "KorGetEepromFlashSize");
    if (!KorIsAdapterHandleValid(handle)) {
        return 0;
    }
    return KOR_SLOT_OR_EMPTY(GetEepromFlashSize, handle);
}
