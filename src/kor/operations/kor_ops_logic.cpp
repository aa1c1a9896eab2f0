// Public operations with logic of their own: queries without an adapter, the OTP operations
// with their range and one-way-bit checks, the PHY identification NVM gate, the PHY
// ownership flags and the offload settings kept in the adapter record.
#include "kor_ops_logic.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "kor_status.h"

namespace {
constexpr uint32_t KOR_DEBUG_CLASS_ENTRY = 0x10000;
constexpr uint32_t KOR_DEBUG_CLASS_EEPROM = 0x40000;
constexpr uint32_t KOR_DEBUG_CLASS_FLASH = 0x80000;
constexpr uint32_t KOR_DEBUG_CLASS_PCI_COMMAND = 0x400200;

constexpr uint32_t KOR_PCI_COMMAND_DWORD = 1;
constexpr uint32_t KOR_PCI_COMMAND_MEMORY_AND_MASTER = 0x6;
constexpr uint32_t KOR_PCI_COMMAND_IO = 0x1;
constexpr uint32_t KOR_NO_MODULE = 0xFFFFFFFF;
constexpr uint32_t KOR_OTP_WORD_SIZE = 4;
constexpr uint32_t KOR_OTP_WRITE_RESERVE = 8;  // bytes at the end of the OTP a write may not reach

KorAdapter* _KorRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

KOR_STATUS _KorOtpExit(KOR_STATUS status) {
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_EEPROM, "%08x - %s\n", status, KorGetStatusCodeText(status));
    }
    return status;
}

// OTP availability as a status: 0 available, 0xC86A0005 absent, or the query's failure.
KOR_STATUS _KorOtpAvailable(KOR_ADAPTER_HANDLE handle) {
    bool available = false;
    const KOR_STATUS status = KorIsOtpAvailable(handle, &available);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return available ? KOR_SUCCESS : KOR_FEATURE_NOT_ENABLED;
}

uint32_t _KorOtpLockBitCount(const KOR_OTP_INFO& otp) {
    return otp.WordsPerLockBit != 0 ? otp.WordCount / otp.WordsPerLockBit : 0;
}

}  // namespace

#define KOR_SLOT_OR_EMPTY(SLOT, ...)                                                                   \
    (_KorRecord(handle)->Operations.SLOT != nullptr ? _KorRecord(handle)->Operations.SLOT(__VA_ARGS__) \
                                                    : KOR_NOT_IMPLEMENTED)

// ---- Queries without an adapter ------------------------------------------------------------------

uint32_t KorGetDeviceModuleId(const KOR_DEVICE_LOCATION* location) {
    KOR_MODULE_ID id = 0;
    if (location == nullptr || !_KorFindModuleForLocation(*location, &id)) {
        return KOR_NO_MODULE;
    }
    return id;
}

bool KorIsDeviceSupported(const KOR_DEVICE_LOCATION* location) {
    return KorGetDeviceModuleId(location) != KOR_NO_MODULE;
}

KOR_STATUS KorGetVendorInformationFromKorDevice(const KOR_DEVICE* device, KOR_VENDOR_INFORMATION* information) {
    if (device == nullptr || information == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    information->VendorId = device->VendorId;
    information->DeviceId = device->DeviceId;
    information->SubsystemVendorId = device->SubsystemVendorId;
    information->SubsystemId = device->SubsystemId;
    information->Revision = device->Revision;
    return KOR_SUCCESS;
}

KOR_STATUS KorApplyVendorInformationToPciDevice(uint8_t* header, const KOR_VENDOR_INFORMATION* information) {
    if (header == nullptr || information == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    auto put16 = [header](uint32_t offset, uint16_t value) {
        if (value != 0xFFFF) {
            header[offset] = (uint8_t)value;
            header[offset + 1] = (uint8_t)(value >> 8);
        }
    };
    put16(0, information->VendorId);
    put16(2, information->DeviceId);
    put16(44, information->SubsystemVendorId);
    put16(46, information->SubsystemId);
    if (information->Revision != 0xFF) {
        header[8] = information->Revision;
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorEnablePciDevice(const KOR_DEVICE_LOCATION* location, bool enableIo) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t command = 0;
    KorReadPciConfig32(*location, KOR_PCI_COMMAND_DWORD, &command);
    const uint32_t updated = command | KOR_PCI_COMMAND_MEMORY_AND_MASTER | (enableIo ? KOR_PCI_COMMAND_IO : 0);
    if (updated != command) {
        KorDebugPrint(KOR_DEBUG_CLASS_PCI_COMMAND, "Updating PCI command register to %04X.\n", updated);
        KorWritePciConfig32(*location, KOR_PCI_COMMAND_DWORD, updated);
    }
    return KOR_SUCCESS;
}

// ---- OTP ---------------------------------------------------------------------------------------

KOR_STATUS KorIsOtpAvailable(KOR_ADAPTER_HANDLE handle, bool* available) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorIsOtpAvailable function\n");
    if (!KorIsAdapterHandleValid(handle) || available == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(IsOtpAvailable, handle, available));
}

KOR_STATUS KorGetOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorGetOtpSize function\n");
    if (!KorIsAdapterHandleValid(handle) || size == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(GetOtpSize, handle, size));
}

KOR_STATUS KorReadOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorReadOtp32 function\n");
    if (!KorIsAdapterHandleValid(handle) || value == nullptr || offset % KOR_OTP_WORD_SIZE != 0) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    KOR_STATUS status = _KorOtpAvailable(handle);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    uint32_t size = 0;
    status = KorGetOtpSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    if (offset >= size) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(ReadOtp32, handle, offset, value));
}

KOR_STATUS KorWriteOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorWriteOtp32 function\n");
    if (!KorIsAdapterHandleValid(handle) || offset % KOR_OTP_WORD_SIZE != 0) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    KOR_STATUS status = _KorOtpAvailable(handle);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    uint32_t current = 0;
    status = KorReadOtp32(handle, offset, &current);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    if (current == value) {
        return KOR_SUCCESS;
    }
    // OTP bits can only be set, never cleared.
    if ((current & ~value) != 0) {
        return _KorOtpExit(KOR_OTP_CANNOT_BE_UPDATED);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(WriteOtp32, handle, offset, value));
}

KOR_STATUS KorGetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool* locked) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorGetOtpLockBit function\n");
    if (!KorIsAdapterHandleValid(handle) || locked == nullptr) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    uint32_t size = 0;
    KOR_STATUS status = KorGetOtpSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    if (offset >= size) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(GetOtpLockBit, handle, offset, locked));
}

KOR_STATUS KorSetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool locked) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorSetOtpLockBit function\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    bool current = false;
    KOR_STATUS status = KorGetOtpLockBit(handle, offset, &current);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    if (current == locked) {
        return KOR_SUCCESS;
    }
    if (!locked) {
        return _KorOtpExit(KOR_OTP_CANNOT_BE_UPDATED);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(SetOtpLockBit, handle, offset, true));
}

KOR_STATUS KorReadOtp(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size, uint8_t* lockBuffer,
                      uint32_t* lockCount) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorReadOtp function\n");
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || size == nullptr ||
        (lockBuffer == nullptr) != (lockCount == nullptr)) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    uint32_t otpSize = 0;
    KOR_STATUS status = KorGetOtpSize(handle, &otpSize);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    const KOR_OTP_INFO& otp = _KorRecord(handle)->OtpInfo;
    if (*size < otpSize || (lockCount != nullptr && *lockCount < _KorOtpLockBitCount(otp))) {
        return _KorOtpExit(KOR_NOT_ENOUGH_SPACE);
    }
    return _KorOtpExit(KOR_SLOT_OR_EMPTY(ReadOtp, handle, buffer, size, lockBuffer, lockCount));
}

KOR_STATUS KorWriteOtp(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t* size, const uint8_t* lockData,
                       uint32_t* lockCount) {
    KorDebugPrint(KOR_DEBUG_CLASS_ENTRY, "Enter KorWriteOtp function\n");
    if (!KorIsAdapterHandleValid(handle) || data == nullptr || size == nullptr ||
        (lockData == nullptr) != (lockCount == nullptr)) {
        return _KorOtpExit(KOR_INVALID_PARAMETER);
    }
    uint32_t otpSize = 0;
    KOR_STATUS status = KorGetOtpSize(handle, &otpSize);
    if (status != KOR_SUCCESS) {
        return _KorOtpExit(status);
    }
    const KOR_OTP_INFO& otp = _KorRecord(handle)->OtpInfo;
    if ((uint64_t)*size + KOR_OTP_WRITE_RESERVE > otpSize ||
        (lockCount != nullptr && *lockCount < _KorOtpLockBitCount(otp))) {
        return _KorOtpExit(KOR_NOT_ENOUGH_SPACE);
    }
    // The finalisation takes the data as the caller gave it, whatever size the write answers.
    const uint32_t requested = *size;
    status = KOR_SLOT_OR_EMPTY(WriteOtp, handle, data, size, lockData, lockCount);
    if (status == KOR_SUCCESS && _KorRecord(handle)->Operations.FinalizeOtpWrite != nullptr) {
        status = _KorRecord(handle)->Operations.FinalizeOtpWrite(handle, data, requested);
    }
    return _KorOtpExit(status);
}

// ---- PHY identification NVM ------------------------------------------------------------------------

bool KorIsPhyIdNvmSupported(KOR_ADAPTER_HANDLE handle) {
    const char* name = "KorIsPhyIdNvmSupported";
    KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Entering %s.\n", name);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Invalid adapter handle passed to %s function.\n", name);
        return false;
    }
    uint32_t mode = 0;
    if (KorGetFirmwareRecoveryMode(handle, &mode) != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Can't get recovery mode type.\n");
        return false;
    }
    bool supported = false;
    if (mode == 0 && _KorRecord(handle)->Operations.IsPhyIdNvmSupported != nullptr) {
        supported = _KorRecord(handle)->Operations.IsPhyIdNvmSupported(handle);
    }
    KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Exiting %s with %s.\n", name,
                  supported ? "PhyID NVM supported" : "No PhyID NVM support");
    return supported;
}

#define KOR_PHY_ID_NVM_GATE()                     \
    if (!KorIsAdapterHandleValid(handle)) {       \
        return KOR_INVALID_ADAPTER_HANDLE;        \
    }                                             \
    if (!KorIsPhyIdNvmSupported(handle)) {        \
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE; \
    }

KOR_STATUS KorReadPhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    KOR_PHY_ID_NVM_GATE();
    return KOR_SLOT_OR_EMPTY(ReadPhyIdNvm8, handle, offset, value);
}
KOR_STATUS KorWritePhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KOR_PHY_ID_NVM_GATE();
    return KOR_SLOT_OR_EMPTY(WritePhyIdNvm8, handle, offset, value);
}
KOR_STATUS KorReadPhyIdNvmImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                KOR_PROGRESS_CALLBACK progress) {
    KOR_PHY_ID_NVM_GATE();
    return KOR_SLOT_OR_EMPTY(ReadPhyIdNvmImage, handle, buffer, size, progress);
}
KOR_STATUS KorWritePhyIdNvmImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                 KOR_PROGRESS_CALLBACK progress) {
    KOR_PHY_ID_NVM_GATE();
    return KOR_SLOT_OR_EMPTY(WritePhyIdNvmImage, handle, image, size, progress);
}

// ---- PHY ownership ----------------------------------------------------------------------------------

KOR_STATUS KorAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->PhyFlashInfo.OwnershipHeld != 0) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Warning! Trying to reacquire PHY FLASH ownership!\n");
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(AcquirePhyFlashOwnership, handle);
    if (status == KOR_SUCCESS) {
        adapter->PhyFlashInfo.OwnershipHeld = 1;
    }
    return status;
}

KOR_STATUS KorReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->PhyFlashInfo.OwnershipHeld == 0) {
        KorDebugPrint(KOR_DEBUG_CLASS_FLASH, "Warning! Trying to release FLASH ownership that was not acquired!\n");
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(ReleasePhyFlashOwnership, handle);
    if (status == KOR_SUCCESS) {
        adapter->PhyFlashInfo.OwnershipHeld = 0;
    }
    return status;
}

KOR_STATUS KorAcquirePhyInterface(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->PhyInterfaceOwned != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(AcquirePhyInterface, handle);
    if (status == KOR_SUCCESS) {
        adapter->PhyInterfaceOwned = 1;
    }
    return status;
}

KOR_STATUS KorReleasePhyInterface(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter->PhyInterfaceOwned == 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(ReleasePhyInterface, handle);
    if (status == KOR_SUCCESS) {
        adapter->PhyInterfaceOwned = 0;
    }
    return status;
}

// ---- Offload settings -------------------------------------------------------------------------------

KOR_STATUS KorSetOffloadMode(KOR_ADAPTER_HANDLE handle, uint32_t mode) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    const uint32_t capabilities = adapter->OffloadCapabilities;
    if ((mode == 0 && capabilities == 0) || mode == adapter->OffloadMode) {
        return KOR_SUCCESS;
    }
    if ((mode & ~capabilities) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KOR_SLOT_OR_EMPTY(SetOffloadMode, handle, mode, capabilities);
    adapter->OffloadMode = status == KOR_SUCCESS ? mode : 0;
    return status;
}

uint32_t KorGetOffloadMode(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorRecord(handle)->OffloadMode : 0;
}

uint32_t KorGetAdapterCapabilities(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorRecord(handle)->OffloadCapabilities : 0;
}

KOR_STATUS KorSetOffloadConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t configuration) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    _KorRecord(handle)->OffloadConfiguration = configuration;
    return KOR_SUCCESS;
}

KOR_STATUS KorGetOffloadConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t* configuration) {
    if (!KorIsAdapterHandleValid(handle) || configuration == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *configuration = _KorRecord(handle)->OffloadConfiguration;
    return KOR_SUCCESS;
}

KOR_STATUS KorIpSecLoadSaTable(KOR_ADAPTER_HANDLE handle, const KOR_IPSEC_SA_DESCRIPTOR* descriptor) {
    if (!KorIsAdapterHandleValid(handle) || descriptor == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    const uint32_t entries = KorGetIpSecSaTableSize(handle);
    const uint64_t bytes = (uint64_t)KOR_IPSEC_SA_ENTRY_SIZE * entries;
    if (bytes > UINT32_MAX) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (adapter->IpSecSaTable.Table == nullptr && bytes != 0) {
        adapter->IpSecSaTable.Table = KOR_ALLOCATE(bytes);
        if (adapter->IpSecSaTable.Table == nullptr) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
    }
    void* own = adapter->IpSecSaTable.Table;
    static_assert(sizeof(KOR_IPSEC_SA_DESCRIPTOR) <= sizeof(KOR_IPSEC_SA_TABLE), "descriptor fits the record");
    memcpy(&adapter->IpSecSaTable, descriptor, sizeof(KOR_IPSEC_SA_DESCRIPTOR));
    adapter->IpSecSaTable.Table = own;
    if (descriptor->Table != nullptr && own != nullptr) {
        memcpy(own, descriptor->Table, bytes);
    }
    return KOR_SUCCESS;
}

KOR_STATUS KorIpSecGetSaTable(KOR_ADAPTER_HANDLE handle, KOR_IPSEC_SA_DESCRIPTOR* descriptor) {
    if (!KorIsAdapterHandleValid(handle) || descriptor == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorRecord(handle);
    void* callerTable = descriptor->Table;
    memcpy(descriptor, &adapter->IpSecSaTable, sizeof(KOR_IPSEC_SA_DESCRIPTOR));
    descriptor->Table = callerTable;
    if (callerTable != nullptr && adapter->IpSecSaTable.Table != nullptr) {
        memcpy(callerTable, adapter->IpSecSaTable.Table,
               (size_t)KOR_IPSEC_SA_ENTRY_SIZE * KorGetIpSecSaTableSize(handle));
    }
    return KOR_SUCCESS;
}

namespace {

// Copies one SA entry in its four parts (bytes 0-15, 16-31, 32-47, 48-55).
void _KorCopySaEntry(void* destination, const uint8_t* source) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    memcpy(out, source, 16);
    memcpy(out + 16, source + 16, 16);
    memcpy(out + 32, source + 32, 16);
    memcpy(out + 48, source + 48, 8);
}

const uint8_t* _KorCurrentSaEntry(KorAdapter* adapter) {
    const uint32_t index = adapter->IpSecSaTable.CurrentIndex & 0xFF;
    if (adapter->IpSecSaTable.Table == nullptr || index >= KorGetIpSecSaTableSize(adapter)) {
        return nullptr;
    }
    return static_cast<const uint8_t*>(adapter->IpSecSaTable.Table) + (size_t)index * KOR_IPSEC_SA_ENTRY_SIZE;
}

}  // namespace

uint32_t KorGetIpSecSaEntry(KOR_ADAPTER_HANDLE handle, void* entry) {
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter == nullptr) {
        return 0;
    }
    const uint8_t* current = _KorCurrentSaEntry(adapter);
    if (entry != nullptr && current != nullptr) {
        _KorCopySaEntry(entry, current);
    }
    return adapter->IpSecSaTable.CurrentIndex & 0xFF;
}

KOR_STATUS KorSetIpSecSaEntry(KOR_ADAPTER_HANDLE handle, const void* entry) {
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter == nullptr || entry == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* current = const_cast<uint8_t*>(_KorCurrentSaEntry(adapter));
    if (current == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    _KorCopySaEntry(current, static_cast<const uint8_t*>(entry));
    return KOR_SUCCESS;
}

KOR_STATUS KorSetCurrentIpSecSa(KOR_ADAPTER_HANDLE handle, uint8_t index, void* entry) {
    KorAdapter* adapter = _KorRecord(handle);
    if (adapter == nullptr) {
        return KOR_SUCCESS;
    }
    adapter->IpSecSaTable.CurrentIndex = index;
    const uint8_t* current = _KorCurrentSaEntry(adapter);
    if (entry != nullptr && current != nullptr) {
        _KorCopySaEntry(entry, current);
    }
    return KOR_SUCCESS;
}
