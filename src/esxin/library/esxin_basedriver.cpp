// Management-interface connections to the native base drivers: the interface table, the
// signatures, the device lists and handle lookup, and the PCI and driver-information reads.
#include <cerrno>
#include <cstring>

#include "esxin_basedriver_records.h"
#include "esxin_os_state.h"
#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "seam/vmk_mgmt.h"

namespace {

constexpr uint32_t KOR_BD_SIGNATURE_VERSION = 0x01000904;
// The vendor text the base drivers register their interfaces with.
constexpr char KOR_BD_VENDOR[] = "Ostra Corporation";
constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr uint32_t KOR_DEBUG_HANDLE = 0x10000;

struct KOR_BASE_DRIVER_NAMES {
    const char* Driver;
    const char* Interface;
};

constexpr KOR_BASE_DRIVER_NAMES g_KorBaseDriverNames[KOR_BASE_DRIVER_COUNT] = {
    {"selkn", "selkn_DrvMgmtToKernel"},
    {"voskn", "voskn_DrvMgmtToKernel"},
    {"parvoxn", "parvoxn_DrvMgmtToKernel"},
    {"vexan", "vexan_DrvMgmtToKernel"},
    {"parvoxn_ens", "parvoxn-ens_DrvMgmtToKernel"},
    {"selkn_ens", "selkn-ens_DrvMgmtToKernel"},
};

// The four callbacks every base driver offers: run in the kernel, an 8-byte input (the device
// handle) and the callback's in/out record.
constexpr VMK_MGMT_CALLBACK_INFO g_KorBaseDriverCallbacks[4] = {
    {VMK_MGMT_CALLBACK_IN_KERNEL,
     1,
     2,
     {8, sizeof(KOR_BD_ACCESS_RECORD)},
     {VMK_MGMT_PARAMETER_IN, VMK_MGMT_PARAMETER_IN_OUT},
     KOR_BD_CALLBACK_ACCESS},
    {VMK_MGMT_CALLBACK_IN_KERNEL,
     1,
     2,
     {8, sizeof(KOR_BD_INFO_RECORD)},
     {VMK_MGMT_PARAMETER_IN, VMK_MGMT_PARAMETER_IN_OUT},
     KOR_BD_CALLBACK_INFO},
    {VMK_MGMT_CALLBACK_IN_KERNEL,
     1,
     2,
     {8, sizeof(KOR_BD_DEVICE_LIST_RECORD)},
     {VMK_MGMT_PARAMETER_IN, VMK_MGMT_PARAMETER_IN_OUT},
     KOR_BD_CALLBACK_DEVICE_LIST},
    {VMK_MGMT_CALLBACK_IN_KERNEL,
     1,
     2,
     {8, sizeof(KOR_BD_NVM_RECORD)},
     {VMK_MGMT_PARAMETER_IN, VMK_MGMT_PARAMETER_IN_OUT},
     KOR_BD_CALLBACK_NVM},
};

VMK_MGMT_SIGNATURE g_KorBaseDriverMgmtSignatures[KOR_BASE_DRIVER_COUNT];

const VMK_MGMT_SIGNATURE* _KorBaseDriverSignature(uint32_t index) {
    VMK_MGMT_SIGNATURE* s = &g_KorBaseDriverMgmtSignatures[index];
    if (s->Version == 0) {
        s->Version = KOR_BD_SIGNATURE_VERSION;
        KorStringCopySafe(s->Name, sizeof(s->Name), g_KorBaseDriverNames[index].Interface, sizeof(s->Name));
        KorStringCopySafe(s->Vendor, sizeof(s->Vendor), KOR_BD_VENDOR, sizeof(s->Vendor));
        s->CallbackCount = 4;
        s->Callbacks = g_KorBaseDriverCallbacks;
    }
    return s;
}

}  // namespace

KOR_BASE_DRIVER_INTERFACE* _KorOsSpecGetBaseDriverInterfaces() { return _KorOsSpecState()->BaseDrivers; }

const char* _KorOsSpecBaseDriverTableName(uint32_t index) {
    return index < KOR_BASE_DRIVER_COUNT ? g_KorBaseDriverNames[index].Driver : nullptr;
}

KOR_STATUS _KorOsSpecOpenBaseDriverInterfaces() {
    KOR_BASE_DRIVER_INTERFACE* table = _KorOsSpecGetBaseDriverInterfaces();
    bool opened = false;
    for (uint32_t i = 0; i < KOR_BASE_DRIVER_COUNT; ++i) {
        KOR_BASE_DRIVER_INTERFACE* entry = &table[i];
        if (entry->Name[0] != '\0') {
            continue;
        }
        const VMK_MGMT_SIGNATURE* signature = _KorBaseDriverSignature(i);
        entry->Cookie = 0;
        VMK_MGMT_HANDLE handle = 0;
        errno = 0;
        int result = vmk_MgmtUserInit(signature, entry->Cookie, &handle);
        if (result == 0 && handle != 0) {
            KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecOpenBaseDriverInterfaces: Interface '%s' correctly initialized\n",
                          signature->Name);
            entry->Handle = handle;
            entry->Signature = signature;
            KorStringCopySafe(entry->Name, sizeof(entry->Name), g_KorBaseDriverNames[i].Driver, sizeof(entry->Name));
            opened = true;
        } else {
            KorDebugPrint(
                KOR_DEBUG_ERROR,
                "_KorOsSpecOpenBaseDriverInterfaces: Interface '%s' initialization failure (Result = %d/ errno = %d)\n",
                signature->Name, result, errno);
        }
    }
    return opened ? KOR_SUCCESS : KOR_BASE_DRIVER_NOT_FOUND;
}

KOR_STATUS _KorOsSpecCloseBaseDriverInterfaces() {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_BASE_DRIVER_INTERFACE* table = _KorOsSpecGetBaseDriverInterfaces();
    for (uint32_t i = 0; i < KOR_BASE_DRIVER_COUNT; ++i) {
        if (table[i].Handle == 0) {
            continue;
        }
        errno = 0;
        int result = vmk_MgmtUserDestroy(table[i].Handle);
        if (result != 0) {
            KorDebugPrint(KOR_DEBUG_ERROR,
                          "_KorOsSpecCloseBaseDriverInterfaces: Error during closing base driver interface named %s "
                          "(Result = %d, errno = %d)\n",
                          table[i].Name, result, errno);
            status = KOR_BASE_DRIVER_CANNOT_UNLOAD;
        }
    }
    return status;
}

KOR_BASE_DRIVER_INTERFACE* _KorOsSpecFindBaseDriverInterface(const char* driverName) {
    if (driverName == nullptr || driverName[0] == '\0') {
        return nullptr;
    }
    KOR_BASE_DRIVER_INTERFACE* table = _KorOsSpecGetBaseDriverInterfaces();
    for (uint32_t i = 0; i < KOR_BASE_DRIVER_COUNT; ++i) {
        if (table[i].Name[0] != '\0' && strcmp(table[i].Name, driverName) == 0) {
            return &table[i];
        }
    }
    return nullptr;
}

KOR_STATUS _KorOsSpecReadDeviceLocationsFromBaseDrivers(KOR_DEVICE_LOCATION* locations, uint16_t* count) {
    if (count == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecReadDeviceLocationsFromBaseDrivers: Count is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t capacity = *count;
    KOR_STATUS status = KOR_CANNOT_READ_DEVICE_LIST;
    uint32_t total = 0;
    uint32_t next = 0;
    KOR_BASE_DRIVER_INTERFACE* table = _KorOsSpecGetBaseDriverInterfaces();
    KOR_BD_DEVICE_LIST_RECORD* record = (KOR_BD_DEVICE_LIST_RECORD*)KOR_ALLOCATE(sizeof(KOR_BD_DEVICE_LIST_RECORD));
    if (record == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    for (uint32_t i = 0; i < KOR_BASE_DRIVER_COUNT; ++i) {
        KOR_BASE_DRIVER_INTERFACE* entry = &table[i];
        if (entry->Handle == 0) {
            KorDebugPrint(KOR_DEBUG_ERROR,
                          "_KorOsSpecReadDeviceLocationsFromBaseDrivers: Base driver %d (%s) is not opened\n", (int)i,
                          g_KorBaseDriverNames[i].Driver);
            continue;
        }
        memset(record, 0, sizeof(*record));
        record->Command = 0;
        record->Status = KOR_BD_STATUS_PRESET;
        int result = _KorOsSpecInvokeBaseDriverCallback(entry->Handle, KOR_BD_CALLBACK_DEVICE_LIST, 0, record);
        if (result != 0 || record->Status != 0) {
            KorDebugPrint(
                KOR_DEBUG_ERROR,
                "_KorOsSpecReadDeviceLocationsFromBaseDrivers: invoke method failed, Result = %d, status = %d\n",
                result, (int)record->Status);
            continue;
        }
        total += record->Count;
        for (uint32_t d = 0; d < record->Count; ++d) {
            const KOR_BASE_DRIVER_DEVICE_ENTRY& device = record->Devices[d];
            KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecReadDeviceLocationsFromBaseDrivers: Found device %d/%d/%d\n",
                          device.Bus, device.DeviceFunction & 0x1F, device.DeviceFunction >> 5);
            if (locations != nullptr && next < capacity) {
                KOR_DEVICE_LOCATION* slot = &locations[next++];
                slot->Bus = device.Bus;
                slot->DeviceFunction = device.DeviceFunction;
                slot->BaseDriverId = i;
                slot->Native = 1;
            }
        }
        entry->DeviceCount = record->Count;
        memcpy(entry->Devices, record->Devices, sizeof(entry->Devices));
        status = KOR_SUCCESS;
    }
    KOR_FREE(record);
    *count = (uint16_t)total;
    if (locations != nullptr && total > capacity) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecReadDeviceLocationsFromBaseDrivers: Array is too small %d > %d\n",
                      (int)total, (int)capacity);
        return KOR_NOT_ENOUGH_SPACE;
    }
    return status;
}

KOR_STATUS _KorOsSpecFindNativeBaseDriverDeviceHandle(KOR_DEVICE_LOCATION location,
                                                      KOR_BASE_DRIVER_INTERFACE** entryOut, uint64_t* handle) {
    if (handle == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool found = false;
    KOR_BASE_DRIVER_INTERFACE* table = _KorOsSpecGetBaseDriverInterfaces();
    for (uint32_t i = 0; i < KOR_BASE_DRIVER_COUNT; ++i) {
        KOR_BASE_DRIVER_INTERFACE* entry = &table[i];
        if (entry->Handle == 0) {
            KorDebugPrint(KOR_DEBUG_HANDLE, "%s: Base driver %d (%s) is not opened\n", __func__, (int)i,
                          g_KorBaseDriverNames[i].Driver);
            continue;
        }
        // Later entries win when two drivers report the same function.
        for (uint32_t d = 0; d < entry->DeviceCount; ++d) {
            if (entry->Devices[d].Bus == location.Bus && entry->Devices[d].DeviceFunction == location.DeviceFunction) {
                *handle = entry->Devices[d].DeviceHandle;
                if (entryOut != nullptr) {
                    *entryOut = entry;
                }
                found = true;
                break;
            }
        }
    }
    if (!found) {
        KorDebugPrint(KOR_DEBUG_HANDLE, "%s: Base driver (ID: %d) handle not found, status: 0x%X\n", __func__,
                      (int)location.BaseDriverId, KOR_BASE_DRIVER_NOT_FOUND);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    return KOR_SUCCESS;
}

namespace {

// Finds the location's driver entry and device handle for a per-device callback.
KOR_STATUS _KorBaseDriverDeviceOf(const KOR_DEVICE_LOCATION* location, KOR_BASE_DRIVER_INTERFACE** entry,
                                  uint64_t* handle) {
    *entry = nullptr;
    KOR_STATUS status = _KorOsSpecFindNativeBaseDriverDeviceHandle(*location, entry, handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Base driver handle not found\n");
        return status;
    }
    if (*entry == nullptr || (*entry)->Handle == 0) {
        return KOR_INVALID_PCI_SLOT;
    }
    return KOR_SUCCESS;
}

// Callback 17 command 1: the function's configuration dwords from offset 0.
KOR_STATUS _KorBaseDriverReadConfig(const KOR_DEVICE_LOCATION* location, KOR_BD_INFO_RECORD* record) {
    KOR_BASE_DRIVER_INTERFACE* entry = nullptr;
    uint64_t handle = 0;
    KOR_STATUS status = _KorBaseDriverDeviceOf(location, &entry, &handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    memset(record, 0, sizeof(*record));
    record->Command = KOR_BD_INFO_PCI_CONFIG;
    record->Status = KOR_BD_STATUS_PRESET;
    int result = _KorOsSpecInvokeBaseDriverCallback(entry->Handle, KOR_BD_CALLBACK_INFO, handle, record);
    if (result != 0 || record->Status != 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: PCI configuration read failed, Result = %d, status = %d\n", __func__,
                      result, (int)record->Status);
        return KOR_IOCTL_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorOsSpecReadPciDeviceFromBaseDriver(const KOR_DEVICE_LOCATION* location, uint32_t* buffer,
                                                 uint32_t dwordCount) {
    if (location == nullptr || buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (location->Native == 0) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "Reading PCI Device from legacy base driver is not implemented. Please use SysFS instead\n");
        return KOR_NOT_IMPLEMENTED;
    }
    return _KorOsSpecReadPciDeviceFromNativeBaseDriver(location, buffer, dwordCount);
}

KOR_STATUS _KorOsSpecReadPciDeviceFromNativeBaseDriver(const KOR_DEVICE_LOCATION* location, uint32_t* buffer,
                                                       uint32_t dwordCount) {
    // The reply holds 125 dwords; a larger count would copy past the record.
    if (location == nullptr || buffer == nullptr || dwordCount > KOR_BD_INFO_CONFIG_DWORDS) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_BD_INFO_RECORD record;
    KOR_STATUS status = _KorBaseDriverReadConfig(location, &record);
    if (status == KOR_SUCCESS) {
        memcpy(buffer, record.Body.Config, dwordCount * sizeof(uint32_t));
    }
    return status;
}

KOR_STATUS _KorOsSpecReadPciDataFromNativeBaseDriver(const KOR_DEVICE_LOCATION* location, uint16_t byteOffset,
                                                     uint32_t dwordCount, uint32_t* dwords) {
    if (location == nullptr || dwords == nullptr || dwordCount == 0 || dwordCount > KOR_BD_MAX_PCI_DATA_DWORDS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Incorrect params in _KorOsSpecReadPciDataFromNativeBaseDriver function\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_BASE_DRIVER_INTERFACE* entry = nullptr;
    uint64_t handle = 0;
    KOR_STATUS status = _KorBaseDriverDeviceOf(location, &entry, &handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_BD_ACCESS_RECORD record;
    memset(&record, 0, sizeof(record));
    record.Command = KOR_BD_ACCESS_PCI_DATA;
    record.Body.Pci.ConfigOffset = byteOffset;
    record.Body.Pci.DwordCount = (uint8_t)dwordCount;
    record.Status = KOR_BD_STATUS_PRESET;
    int result = _KorOsSpecInvokeBaseDriverCallback(entry->Handle, KOR_BD_CALLBACK_ACCESS, handle, &record);
    if (result != 0 || record.Status != 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: PCI data read failed, Result = %d, status = %d\n", __func__, result,
                      (int)record.Status);
        return KOR_IOCTL_FAILED;
    }
    memcpy(dwords, record.Body.Pci.Dwords, dwordCount * sizeof(uint32_t));
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecReadPciConfigFromNativeBaseDriver(const KOR_DEVICE_LOCATION* location, uint32_t first,
                                                       uint32_t end, uint32_t* dwords) {
    if (location == nullptr || dwords == nullptr || end > 64 || first > 63) {
        return KOR_INVALID_PARAMETER;
    }
    if (first >= end) {
        return KOR_SUCCESS;
    }
    KOR_BD_INFO_RECORD record;
    KOR_STATUS status = _KorBaseDriverReadConfig(location, &record);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = first; i < end; ++i) {
        dwords[i] = record.Body.Config[i];
    }
    KorDebugPrint(KOR_DEBUG_ERROR, "_KorOsSpecReadPciConfigFromNativeBaseDriver: status = Success\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecInvokeBaseDriverInfoMethod(KOR_BASE_DRIVER_INTERFACE* entry, char* version, uint32_t length) {
    if (entry == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Base driver interface is NULL\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (version == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Version buffer is NULL\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (length == 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Version buffer length is 0\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    if (entry->Handle == 0) {
        return KOR_BASE_DRIVER_NOT_CONNECTED;
    }
    KOR_BD_INFO_RECORD record;
    memset(&record, 0, sizeof(record));
    record.Command = KOR_BD_INFO_DRIVER;
    record.Status = KOR_BD_STATUS_PRESET;
    int result = _KorOsSpecInvokeBaseDriverCallback(entry->Handle, KOR_BD_CALLBACK_INFO, 0, &record);
    if (result != 0) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: DRV_INFO function invoke failed! Result = 0x%X\n", __func__, result);
        return KOR_IOCTL_FAILED;
    }
    // The driver's text is bounded by its field, whatever the driver wrote.
    const char* text = record.Body.Driver.Version;
    size_t n = strnlen(text, sizeof(record.Body.Driver.Version));
    if (n == 0) {
        return KOR_IOCTL_FAILED;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (n + 1 > length) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Version length from base driver is too big! (%d > %d)\n", __func__, (int)n,
                      (int)length);
        status = KOR_NOT_ENOUGH_SPACE;
        n = length - 1;
    }
    memcpy(version, text, n);
    version[n] = '\0';
    return status;
}
