// Public EEPROM, register and firmware operations with debug lines, and the EEPROM-based
// fallbacks (MAC address, erase, part number).
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {
constexpr uint32_t KOR_DEBUG_CLASS_REGISTER_READ = 0x2;
constexpr uint32_t KOR_DEBUG_CLASS_REGISTER_WRITE = 0x4;
constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;
constexpr uint32_t KOR_DEBUG_CLASS_EEPROM = 0x40000;
constexpr uint32_t KOR_DEBUG_CLASS_FIRMWARE_ERROR = 0x810000;

constexpr uint32_t KOR_EEPROM_PART_NUMBER_WORD = 8;

KorAdapter* _KorRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

const char* _KorText(KOR_STATUS status) { return KorGetStatusCodeText(status); }

}  // namespace

// Validates the handle and the out pointer (one answer, 1, for both), then calls the slot.
#define KOR_CHECKED_CALL(SLOT, ...)           \
    KorAdapter* adapter = _KorRecord(handle); \
    KOR_STATUS status =                       \
        adapter->Operations.SLOT != nullptr ? adapter->Operations.SLOT(__VA_ARGS__) : KOR_NOT_IMPLEMENTED

// ---- Registers ----------------------------------------------------------------------------------

// The 32-bit register read and write are asked for every register access of the shared code.
// Their common case is taken in line: the handle where the last lookup found one, a slot, the
// debug class off (the line is written only with it on, and a slot's register access does not
// change the debug masks); the slot's answer is then handed back as it stands. Anything else
// (another handle, a missing argument or slot, the class on) takes the whole check and line.
namespace {

__attribute__((noinline)) KOR_STATUS _KorReadMacRegister32Checked(KOR_ADAPTER_HANDLE handle, uint32_t offset,
                                                                  uint32_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadMacRegister32, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_CLASS_REGISTER_READ, "Read MAC Register offset 0x%08x = 0x%08x\n", offset,
                                   *value);
    }
    return status;
}

__attribute__((noinline)) KOR_STATUS _KorWriteMacRegister32Checked(KOR_ADAPTER_HANDLE handle, uint32_t offset,
                                                                   uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_CHECKED_CALL(WriteMacRegister32, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_CLASS_REGISTER_WRITE, "Write MAC Register offset 0x%08x = 0x%08x\n",
                                   offset, value);
    }
    return status;
}

}  // namespace

KOR_STATUS KorReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (_KorIsLastFoundAdapterHandle(handle) && value != nullptr &&
        !KorIsDebugClassEnabled(KOR_DEBUG_CLASS_REGISTER_READ)) {
        if (const auto slot = _KorRecord(handle)->Operations.ReadMacRegister32; slot != nullptr) {
            return slot(handle, offset, value);
        }
    }
    return _KorReadMacRegister32Checked(handle, offset, value);
}

KOR_STATUS KorReadMacRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadMacRegister16, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_CLASS_REGISTER_READ, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n",
                                   offset, *value);
    }
    return status;
}

KOR_STATUS KorReadMacRegister8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    if (!KorIsAdapterHandleValid(handle) || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadMacRegister8, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_CLASS_REGISTER_READ, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n",
                                   offset, *value);
    }
    return status;
}

KOR_STATUS KorWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (_KorIsLastFoundAdapterHandle(handle) && !KorIsDebugClassEnabled(KOR_DEBUG_CLASS_REGISTER_WRITE)) {
        if (const auto slot = _KorRecord(handle)->Operations.WriteMacRegister32; slot != nullptr) {
            return slot(handle, offset, value);
        }
    }
    return _KorWriteMacRegister32Checked(handle, offset, value);
}

KOR_STATUS KorWriteMacRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_CHECKED_CALL(WriteMacRegister16, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_CLASS_REGISTER_WRITE,
                                   "Write MAC Register (16-bit) offset 0x%08x = 0x%04x\n", offset, value);
    }
    return status;
}

KOR_STATUS KorWriteMacRegister8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_CHECKED_CALL(WriteMacRegister8, handle, offset, value);
    if (status == KOR_SUCCESS) {
        KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_CLASS_REGISTER_WRITE,
                                   "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", offset, value);
    }
    return status;
}

// ---- EEPROM --------------------------------------------------------------------------------------
// The failure lines are written also for an empty slot.

KOR_STATUS KorReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadEeprom16, handle, word, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Read 0x%04x from word 0x%04x\n", *value, word);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Read from word %d failed code %08x %s\n", (int)word, status,
                      _KorText(status));
    }
    return status;
}

KOR_STATUS KorReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint16_t* buffer) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadEepromBuffer16, handle, offset, count, buffer);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Read %04d words from offset 0x%04x\n", (int)count, offset);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Read from offset 0x%04x failed code %08x %s", offset, status,
                      _KorText(status));
    }
    return status;
}

KOR_STATUS KorWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_CHECKED_CALL(WriteEeprom16, handle, word, value);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Wrote 0x%04x to word %d\n", value, (int)word);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Write to word %d failed code %08x %s\n", (int)word, status,
                      _KorText(status));
    }
    return status;
}

KOR_STATUS KorWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count,
                                     const uint16_t* buffer) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(WriteShadowRamBuffer16, handle, offset, count, buffer);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Writen buffer of %04d words from offset 0x%04x\n", (int)count, offset);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Write buffer from offset 0x%04x failed code %08x %s", offset, status,
                      _KorText(status));
    }
    return status;
}

KOR_STATUS KorReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* etrackId) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (etrackId == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadETrackId, handle, etrackId);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Read ETrackId: 0x%08x\n", *etrackId);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Read ETrackId failed code %08x %s\n", status, _KorText(status));
    }
    return status;
}

KOR_STATUS KorWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t etrackId) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_CHECKED_CALL(WriteETrackId, handle, etrackId);
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Wrote ETrackId 0x%08X\n", etrackId);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Write ETrackId failed code %08X %s\n", status, _KorText(status));
    }
    return status;
}

KOR_STATUS KorReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t index, uint8_t* address) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadMacAddressFromEeprom, handle, index, address);
    if (status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    if (index == 1) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    if (index != 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    for (uint32_t word = 0; word < 3; ++word) {
        uint16_t value = 0;
        status = KorReadEeprom16(handle, word, &value);
        address[2 * word] = (uint8_t)value;
        address[2 * word + 1] = (uint8_t)(value >> 8);
    }
    return status;
}

KOR_STATUS KorWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t index, const uint8_t* address) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(WriteMacAddressToEeprom, handle, index, address);
    if (status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    if (index != 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    for (uint32_t word = 0; word < 3; ++word) {
        status = KorWriteEeprom16(handle, word, (uint16_t)(address[2 * word] | (address[2 * word + 1] << 8)));
    }
    return status;
}

KOR_STATUS KorEraseEeprom(KOR_ADAPTER_HANDLE handle, void* argument) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_CHECKED_CALL(EraseEeprom, handle, argument);
    if (status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "Erasing EEPROM generically\n");
    uint32_t size = 0;
    KorGetEepromSize(handle, &size);
    status = KOR_NOT_IMPLEMENTED;
    for (uint32_t word = 0; word < size; ++word) {
        status = KorWriteEeprom16(handle, word, 0xFFFF);
    }
    return status;
}

KOR_STATUS KorReadPartNumber(KOR_ADAPTER_HANDLE handle, uint32_t* partNumber) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (partNumber == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_CHECKED_CALL(ReadPartNumber, handle, partNumber);
    if (status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    uint16_t high = 0;
    uint16_t low = 0;
    status = KorReadEeprom16(handle, KOR_EEPROM_PART_NUMBER_WORD, &high);
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, KOR_EEPROM_PART_NUMBER_WORD + 1, &low);
    }
    if (status == KOR_SUCCESS) {
        *partNumber = (uint32_t)high * 65536u + low;
    }
    return status;
}

KOR_EEPROM_INFO* KorGetEepromInfo(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return nullptr;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->EepromInfo.Size == 0) {
        uint32_t size = 0;
        KorGetEepromSize(handle, &size);
    }
    return &adapter->EepromInfo;
}

KOR_STATUS KorUpdateEepromChecksumAndCrc(KOR_ADAPTER_HANDLE handle) {
    KorUpdateManageabilityCrcs(handle, nullptr, 0);
    return KorUpdateEepromChecksum(handle);
}

// ---- Firmware -----------------------------------------------------------------------------------

namespace {

KOR_STATUS _KorTraceFirmware(KOR_STATUS status, const char* success, const char* what) {
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "%s", success);
    } else {
        KorDebugPrint(KOR_DEBUG_CLASS_FIRMWARE_ERROR, "%s read failed with status code %d: %s\n", what, (int)status,
                      _KorText(status));
    }
    return status;
}

}  // namespace

#define KOR_FIRMWARE_QUERY(NAME, TYPE, SUCCESS, WHAT)               \
    KOR_STATUS Kor##NAME(KOR_ADAPTER_HANDLE handle, TYPE value) {   \
        if (!KorIsAdapterHandleValid(handle) || value == nullptr) { \
            return KOR_INVALID_PARAMETER;                           \
        }                                                           \
        KOR_CHECKED_CALL(NAME, handle, value);                      \
        return _KorTraceFirmware(status, SUCCESS, WHAT);            \
    }

KOR_FIRMWARE_QUERY(GetFirmwareVersion, void*, "Firmware version read successfully\n", "Firmware version")
KOR_FIRMWARE_QUERY(GetFirmwareStatus, bool*, "Firmware status read successfully.\n", "Firmware status")
KOR_FIRMWARE_QUERY(GetFirmwareRecoveryMode, uint32_t*, "Firmware recovery mode read successfully.\n",
                   "Firmware recovery mode")
KOR_FIRMWARE_QUERY(GetFwLockdownSupport, bool*, "Firmware lockdown support read successfully.\n",
                   "Firmware lockdown support")
KOR_FIRMWARE_QUERY(GetFwLockdownStatus, bool*, "Firmware lockdown status read successfully.\n",
                   "Firmware lockdown status")

KOR_STATUS KorGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->Operations.GetMaxFrameSize != nullptr) {
        adapter->Operations.GetMaxFrameSize(handle, size);  // refreshes the record; its answer is not used
    }
    *size = adapter->MaxFrameSize;
    return KOR_SUCCESS;
}
