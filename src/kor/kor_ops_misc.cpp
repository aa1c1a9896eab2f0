// The name-string table, the interface type and link-mode lists, the remaining OTP queries,
// the alternate-RAM range checks and the time-record arithmetic of the diagnostics.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr KOR_STATUS KOR_STATUS_FEATURE_NOT_ENABLED = 0xC86A0005;
constexpr uint32_t KOR_DEBUG_CLASS_READ = 0x2;
constexpr uint32_t KOR_DEBUG_CLASS_WRITE = 0x4;
constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;
constexpr uint32_t KOR_DEBUG_CLASS_EEPROM = 0x40000;

struct KOR_NAME_STRING {
    uint8_t Used;
    uint32_t Code;
    char Text[KOR_NAME_STRING_LENGTH + 1];
};
KOR_NAME_STRING g_nameStrings[KOR_NAME_STRING_COUNT];

KorAdapter* _KorRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

KOR_STATUS _KorOtpExit(KOR_STATUS status) {
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "%08x - %s\n", status, KorGetStatusCodeText(status));
    }
    return status;
}

}  // namespace

#define KOR_SLOT_OR_EMPTY(SLOT, ...)                                                                    \
    (_KorRecord(handle)->Operations.SLOT != nullptr ? _KorRecord(handle)->Operations.SLOT(__VA_ARGS__) \
                                                    : KOR_NOT_IMPLEMENTED)

// ---- Name strings ------------------------------------------------------------------------------

uint32_t KorRegisterNameString(uint32_t code, const char* text) {
    KOR_NAME_STRING* free = nullptr;
    for (KOR_NAME_STRING& entry : g_nameStrings) {
        if (entry.Used != 0 && entry.Code == code) {
            return code;
        }
        if (entry.Used == 0 && free == nullptr) {
            free = &entry;
        }
    }
    if (free != nullptr) {
        free->Used = 1;
        free->Code = code;
        KorStringCopySafe(free->Text, sizeof(free->Text), text != nullptr ? text : "", KOR_NAME_STRING_LENGTH);
    }
    return code;
}

const char* KorGetNameString(uint32_t code) {
    for (const KOR_NAME_STRING& entry : g_nameStrings) {
        if (entry.Used != 0 && entry.Code == code) {
            return entry.Text;
        }
    }
    return nullptr;
}

uint32_t KorGetInterfaceType(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INTERFACE_UNKNOWN;
    }
    const auto slot = _KorRecord(handle)->Operations.GetInterfaceType;
    const uint32_t type = slot != nullptr ? slot(handle) : KOR_INTERFACE_UNKNOWN;
    if (type != KOR_INTERFACE_UNKNOWN) {
        return type;
    }
    switch (KorGetMediaType(handle)) {
        case 0:
            return KorRegisterNameString(KOR_INTERFACE_COPPER, "Copper");
        case 1:
            return KorRegisterNameString(KOR_INTERFACE_FIBER, "Fiber");
        case 3:
            return KorRegisterNameString(KOR_INTERFACE_SERDES, "SerDes");
        default:
            return KOR_INTERFACE_UNKNOWN;
    }
}

KOR_STATUS KorGetLinkModeString(KOR_ADAPTER_HANDLE handle, uint32_t* codes, uint32_t* count) {
    if (count == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t modes[KOR_LINK_MODE_MAX] = {};
    uint32_t needed = KOR_LINK_MODE_MAX;
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(GetLinkModeString, handle, modes, &needed);
    if (status != KOR_SUCCESS && status != KOR_NOT_ENOUGH_SPACE) {
        return status;
    }
    if (needed > KOR_LINK_MODE_MAX) {
        needed = KOR_LINK_MODE_MAX;
    }
    if (codes == nullptr || *count != needed) {
        *count = needed;
        return KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(codes, modes, needed * sizeof(uint32_t));
    return status;
}

KOR_STATUS KorGetLinkModeName(KOR_ADAPTER_HANDLE handle, uint32_t code) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (code == KorGetInterfaceType(handle)) {
        return KOR_SUCCESS;
    }
    uint32_t count = 0;
    KorGetLinkModeString(handle, nullptr, &count);
    if (count == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t* codes = (uint32_t*)KOR_ALLOCATE(count * sizeof(uint32_t));
    if (codes == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KorGetLinkModeString(handle, codes, &count);
    if (status == KOR_SUCCESS) {
        status = KOR_NOT_IMPLEMENTED;
        for (uint32_t i = 0; i < count; ++i) {
            if (codes[i] == code) {
                status = KOR_SLOT_OR_EMPTY(GetLinkModeName, handle, codes[i]);
                break;
            }
        }
    }
    KOR_FREE(codes);
    return status;
}

// ---- OTP queries ---------------------------------------------------------------------------------

KOR_STATUS KorDetectOtp(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorDetectOtp function\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(DetectOtp, handle));
}

namespace {
KOR_STATUS _KorRequireOtp(KOR_ADAPTER_HANDLE handle) {
    bool available = false;
    const KOR_STATUS status = KorIsOtpAvailable(handle, &available);
    return status == KOR_SUCCESS && available ? KOR_SUCCESS : KOR_STATUS_FEATURE_NOT_ENABLED;
}
}  // namespace

KOR_STATUS KorGetOtpProtectionStatus(KOR_ADAPTER_HANDLE handle, uint32_t* protection) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorGetOtpProtectionStatus function\n");
    if (!KorIsAdapterHandleValid(handle) || protection == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    const KOR_STATUS status = _KorRequireOtp(handle);
    return _KorOtpExit(status != KOR_SUCCESS ? status : KOR_SLOT_OR_EMPTY(GetOtpProtectionStatus, handle, protection));
}

KOR_STATUS KorGetAvailableOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorGetAvailableOtpSize function\n");
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    const KOR_STATUS status = _KorRequireOtp(handle);
    return _KorOtpExit(status != KOR_SUCCESS ? status : KOR_SLOT_OR_EMPTY(GetAvailableOtpSize, handle, size));
}

KOR_STATUS KorGetOtpInfoStructure(KOR_ADAPTER_HANDLE handle, KOR_OTP_INFO* info) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorGetOtpInfoStructure function\n");
    if (!KorIsAdapterHandleValid(handle) || info == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    bool available = false;
    const KOR_STATUS status = KorIsOtpAvailable(handle, &available);
    if (status == KOR_SUCCESS && available) {
        *info = _KorRecord(handle)->OtpInfo;
    }
    return _KorOtpExit(status);
}

// ---- Alternate RAM ---------------------------------------------------------------------------------

namespace {
bool _KorAltRamAddressValid(KOR_ADAPTER_HANDLE handle, uint32_t address) {
    uint32_t size = 0;
    return KorGetAltRamSize(handle, &size) == KOR_SUCCESS && address < size;
}
}  // namespace

KOR_STATUS KorReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value) {
    KorDebugPrint(KOR_DEBUG_CLASS_READ, "Entering %s function, Address: %x\n", "KorReadAltRam32", address);
    if (!KorIsAdapterHandleValid(handle) || value == nullptr || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(ReadAltRam32, handle, address, value);
}

KOR_STATUS KorWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t value) {
    KorDebugPrint(KOR_DEBUG_CLASS_WRITE, "Entering %s function, Address: %x, Value: %x\n", "KorWriteAltRam32", address,
                  value);
    if (!KorIsAdapterHandleValid(handle) || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(WriteAltRam32, handle, address, value);
}

KOR_STATUS KorReadAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, uint32_t* buffer) {
    KorDebugPrint(KOR_DEBUG_CLASS_READ, "Entering %s function, Address: %x, BufferSize: %x\n", "KorReadAltRam", address,
                  count);
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(ReadAltRam, handle, address, count, buffer);
}

KOR_STATUS KorWriteAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, const uint32_t* buffer) {
    KorDebugPrint(KOR_DEBUG_CLASS_WRITE, "Entering %s function, Address: %x, BufferSize: %x\n", "KorWriteAltRam",
                  address, count);
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SLOT_OR_EMPTY(WriteAltRam, handle, address, count, buffer);
}

// ---- Time records -------------------------------------------------------------------------------------

KOR_STATUS KorAlignTimeRecords(KOR_TIME_RECORD* a, KOR_TIME_RECORD* b) {
    if (a == nullptr || b == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TIME_RECORD* larger = a->Exponent > b->Exponent ? a : b;
    const uint32_t smaller = a->Exponent > b->Exponent ? b->Exponent : a->Exponent;
    while (larger->Exponent > smaller) {
        larger->Value *= 1000;
        --larger->Exponent;
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorMakeTimeRecord(uint64_t period, int32_t digits, KOR_TIME_RECORD* record) {
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (period == 0) {
        record->Value = 0;
        record->Exponent = 0;
        return KOR_INVALID_PARAMETER;
    }
    if (digits < 0) {
        record->Value = 1000 / period;
        record->Exponent = 0;
        return KOR_SUCCESS;
    }
    // 1000^(k+1) stays within 64 bits up to k = 5.
    uint64_t power = 1000;
    for (int32_t k = 0; k <= digits && k <= 5; ++k) {
        if (power % period == 0) {
            record->Value = power / period;
            record->Exponent = (uint32_t)(digits + 1 - k);
            return KOR_SUCCESS;
        }
        power *= 1000;
    }
    uint64_t fallback = 1;
    for (int32_t i = 0; i < digits + 2 && i < 6; ++i) {
        fallback *= 1000;
    }
    record->Value = fallback / period;
    record->Exponent = 0;
    return KOR_SUCCESS;
}

uint64_t KorConvertTimeUnits(uint64_t divisor, uint32_t exponentA, uint64_t value, uint32_t exponentB) {
    if (divisor == 0) {
        return 0;
    }
    for (uint32_t e = exponentA; e < exponentB; ++e) {
        value *= 1000;
    }
    for (uint32_t e = exponentB; e < exponentA; ++e) {
        value /= 1000;
    }
    return value / divisor;
}
