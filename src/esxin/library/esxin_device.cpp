// An adapter's OS side in driverless mode: its OS context, the connection to the base
// driver that owns it, and register access through a native base driver.
#include <cstring>

#include "esxin_basedriver_records.h"
#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"

uint32_t KorLastRegisterAccessStatus = 0;

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
constexpr uint32_t KOR_DEBUG_TRACE = 0x10000;
constexpr uint32_t KOR_DEBUG_ENTRY = 0x14000;
constexpr uint32_t KOR_DEBUG_BRINGUP = 0x4200;

inline int _KorDev(const KorOsAdapter* a) { return (int)KorLocationDevice(a->Location); }
inline int _KorFn(const KorOsAdapter* a) { return (int)KorLocationFunction(a->Location); }

// The flash-window rule: an access whose four bytes would run past the end of the mapped
// flash window goes to the window's last dword instead. Answers the shift (in bits) that
// brings the caller's bytes into place, 0 when the rule does not apply. Most adapters have no
// window mapped in this mode, and most accesses lie outside it: those are told in line.
uint32_t _KorFlashWindowShiftInside(const KorOsAdapter* adapter, uintptr_t address, uintptr_t* target) {
    const uintptr_t w = adapter->FlashWindowAddress;
    const uintptr_t s = adapter->FlashWindowSize;
    if (s < 4 || address - w + 4 <= s) {
        return 0;
    }
    *target = w + s - 4;
    return (uint32_t)(8 * (4 - (s - (address - w))));
}

inline uint32_t _KorFlashWindowShift(const KorOsAdapter* adapter, uintptr_t address, bool strictlyAbove,
                                     uintptr_t* target) {
    const uintptr_t w = adapter->FlashWindowAddress;
    *target = address;
    if (w == 0 || address < w || (strictlyAbove && address == w) || address - w >= adapter->FlashWindowSize) {
        return 0;
    }
    return _KorFlashWindowShiftInside(adapter, address, target);
}

// Sixteen bytes stored at any alignment, to clear the access record in a few stores.
typedef uint64_t KorZeroBytes16 __attribute__((vector_size(16), may_alias, aligned(1)));

// Fills the register request (callback 16, command 3): every byte the request does not name
// is zero, as the record's other uses leave them.
inline void _KorFillRegisterRecord(KOR_BD_ACCESS_RECORD* record, uint32_t operation, uint32_t offset, uint32_t value) {
    static_assert(sizeof(KOR_BD_ACCESS_RECORD) == 108 && offsetof(KOR_BD_ACCESS_RECORD, Status) == 104,
                  "the stores below cover bytes 16 to 103");
    uint8_t* bytes = reinterpret_cast<uint8_t*>(record);
    const KorZeroBytes16 zero = {0, 0};
    for (uint32_t at = 16; at < 96; at += 16) {
        *reinterpret_cast<KorZeroBytes16*>(bytes + at) = zero;
    }
    uint64_t tail = 0;
    memcpy(bytes + 96, &tail, sizeof(tail));
    record->Command = KOR_BD_ACCESS_REGISTER;
    record->Body.Register.Operation = operation;
    record->Body.Register.Offset = offset;
    record->Body.Register.Value = value;
    record->Status = KOR_BD_STATUS_PRESET;
}

// The refusals and failures of a native register read, each with its debug line; the value 0.
[[gnu::noinline, gnu::cold]] uint32_t _KorNativeReadRefused(const KOR_OS_DEVICE_CONTEXT* context) {
    if (context == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: KorAdapter OsContext is NULL!\n",
                      "_KorOsSpecReadRegisterViaNativeBaseDriver");
    } else {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: base driver interface not set!\n",
                      "_KorOsSpecReadRegisterViaNativeBaseDriver");
    }
    return 0;
}

// A read whose request was not delivered or not served: the process-wide status and the
// debug line with the address the request went to.
[[gnu::noinline, gnu::cold]] uint32_t _KorNativeReadFailed(const KorOsAdapter* adapter, uintptr_t address, int result,
                                                           uint32_t requestStatus) {
    uintptr_t target = address;
    (void)_KorFlashWindowShift(adapter, address, false, &target);
    KorLastRegisterAccessStatus = KOR_REGISTER_ACCESS_FAILED;
    KorDebugPrint(KOR_DEBUG_ENTRY,
                  "%s: Cannot read from %p address from the adapter %d/%d/%d. VMK Result = %d, Req Status = %d\n",
                  "_KorOsSpecReadRegisterViaNativeBaseDriver", (void*)target, adapter->Location.Bus, _KorDev(adapter),
                  _KorFn(adapter), result, (int)requestStatus);
    return 0;
}

// The caller's value from the dword read for `address`: the flash-window rule's shift applied
// (the rule is asked again rather than its answer kept across the request), and traced.
inline uint32_t _KorNativeReadAnswer(const KorOsAdapter* adapter, uintptr_t address, uint32_t value) {
    if (adapter->FlashWindowAddress != 0) {
        uintptr_t target = address;
        const uint32_t shift = _KorFlashWindowShift(adapter, address, false, &target);
        if (shift != 0) {
            value = (value & (0xFFFFFFFFu << shift)) >> shift;
        }
    }
    KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_TRACE, "%s: Read 0x%X from %p address from the adapter %d/%d/%d\n",
                               "_KorOsSpecReadRegisterViaNativeBaseDriver", value, (void*)address,
                               adapter->Location.Bus, _KorDev(adapter), _KorFn(adapter));
    return value;
}

// The native register read of an adapter whose record the caller has found valid.
inline uint32_t _KorNativeRead(KorOsAdapter* adapter, uintptr_t address) {
    if (address == 0) {
        return 0;
    }
    KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
    if (context == nullptr || context->BaseDriver == nullptr) {
        return _KorNativeReadRefused(context);
    }
    uintptr_t target = address;
    (void)_KorFlashWindowShift(adapter, address, false, &target);
    KOR_DEBUG_PRINT_IF_ENABLED(KOR_DEBUG_TRACE, "%s: Reading %p address from the adapter %d/%d/%d\n",
                               "_KorOsSpecReadRegisterViaNativeBaseDriver", (void*)target, adapter->Location.Bus,
                               _KorDev(adapter), _KorFn(adapter));
    KOR_BD_ACCESS_RECORD record;
    _KorFillRegisterRecord(&record, KOR_BD_REGISTER_READ, (uint32_t)(target - adapter->RegisterBase), 0);
    const int result = _KorOsSpecInvokeBaseDriverCallback(context->BaseDriver->Handle, KOR_BD_CALLBACK_ACCESS,
                                                          context->DeviceHandle, &record);
    if (result != 0 || record.Status != 0) {
        return _KorNativeReadFailed(adapter, address, result, record.Status);
    }
    return _KorNativeReadAnswer(adapter, address, record.Body.Register.Value);
}

[[gnu::noinline, gnu::cold]] bool _KorNativeWriteRefused(bool noContext) {
    KorDebugPrint(KOR_DEBUG_ERROR, noContext
                                       ? "_KorOsSpecWriteRegisterViaBaseDriver: KorAdapter structure is not valid!\n"
                                       : "_KorOsSpecWriteRegisterViaBaseDriver: base driver interface not set!\n");
    return false;
}

[[gnu::noinline, gnu::cold]] bool _KorNativeWriteFailed(const KorOsAdapter* adapter, uintptr_t target, uint32_t value,
                                                        int result, uint32_t requestStatus) {
    KorDebugPrint(KOR_DEBUG_ENTRY,
                  "_KorOsSpecWriteRegisterViaBaseDriver: Cannot write %p address with value 0x%X to the adapter "
                  "%d/%d/%d. VMK Result = %d Req status = %d\n",
                  (void*)target, value, adapter->Location.Bus, _KorDev(adapter), _KorFn(adapter), result,
                  (int)requestStatus);
    return false;
}

uint32_t _KorNativeReadLastDword(KorOsAdapter* adapter, uintptr_t target);

// The native register write of an adapter whose record the caller has found valid.
inline bool _KorNativeWrite(KorOsAdapter* adapter, uintptr_t address, uint32_t value) {
    KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
    if (context == nullptr || context->BaseDriver == nullptr) {
        return _KorNativeWriteRefused(context == nullptr);
    }
    uintptr_t target = address;
    const uint32_t shift = _KorFlashWindowShift(adapter, address, true, &target);
    if (shift != 0) {
        const uint32_t last = _KorNativeReadLastDword(adapter, target);
        value = (value << shift) | (last & ~(0xFFFFFFFFu << shift));
    }
    KOR_BD_ACCESS_RECORD record;
    _KorFillRegisterRecord(&record, KOR_BD_REGISTER_WRITE, (uint32_t)(target - adapter->RegisterBase), value);
    const int result = _KorOsSpecInvokeBaseDriverCallback(context->BaseDriver->Handle, KOR_BD_CALLBACK_ACCESS,
                                                          context->DeviceHandle, &record);
    if (result != 0 || record.Status != 0) {
        return _KorNativeWriteFailed(adapter, target, value, result, record.Status);
    }
    KOR_DEBUG_PRINT_IF_ENABLED(
        KOR_DEBUG_TRACE,
        "_KorOsSpecWriteRegisterViaBaseDriver: Write %p address with value 0x%X to the adapter %d/%d/%d success\n",
        (void*)target, value, adapter->Location.Bus, _KorDev(adapter), _KorFn(adapter));
    return true;
}

// A write into the flash window's last bytes: the window's last dword as it stands, read
// through the base-driver read and logged, so that the bytes the write leaves keep their value.
[[gnu::noinline]] uint32_t _KorNativeReadLastDword(KorOsAdapter* adapter, uintptr_t target) {
    const uint32_t last = _KorOsSpecReadRegisterViaBaseDriver(adapter, target, 4);
    KorDebugPrint(KOR_DEBUG_ENTRY,
                  "_KorOsSpecWriteRegisterViaBaseDriver: Reading last DWORD (Value = 0x%X) to write not aligned "
                  "bytes to the adapter %d/%d/%d\n",
                  last, adapter->Location.Bus, _KorDev(adapter), _KorFn(adapter));
    return last;
}

// Debug class of an adapter record whose stamp does not match its address.
constexpr uint32_t KOR_DEBUG_CLASS_HANDLE = 0x800000;

}  // namespace

bool _KorOsSpecAdapterNotValid(const char* file, int line) {
    KorDebugPrint(KOR_DEBUG_CLASS_HANDLE, "%s:%d ERROR - Adapter handle is not valid\n", file != nullptr ? file : "",
                  line);
    return false;
}

KOR_OS_DEVICE_CONTEXT* _KorOsSpecGetAdapterOsContext(KorOsAdapter* adapter, const char* caller, int line) {
    if (!_KorOsSpecIsAdapterValid(adapter, caller, line)) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "_KorOsSpecGetAdapterOsContext: KorAdapter is not correct! Assertion failed in: %s:%d\n",
                      caller != nullptr ? caller : "?", line);
        return nullptr;
    }
    if (adapter->OsContext == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "_KorOsSpecGetAdapterOsContext: DeviceContext is NULL! Assertion failed in: %s:%d\n",
                      caller != nullptr ? caller : "?", line);
    }
    return adapter->OsContext;
}

KOR_STATUS _KorOsSpecConnectToNativeBaseDriver(KorOsAdapter* adapter) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
    if (context == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorConnectToBaseDriver: Device context is NULL!\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->BaseDriver != nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorConnectToBaseDriver: Base driver already connected!\n");
        return KOR_SUCCESS;
    }
    char name[256] = {};
    KOR_STATUS status = _KorOsSpecFindBaseDriverName(adapter->Location, name, sizeof(name));
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorConnectToBaseDriver: Cannot find base driver name\n");
        return status;
    }
    KOR_BASE_DRIVER_INTERFACE* entry = _KorOsSpecFindBaseDriverInterface(name);
    if (entry == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "_KorConnectToBaseDriver: Cannot find base driver interface for base driver named %s\n", name);
        return KOR_BASE_DRIVER_NOT_FOUND;
    }
    if (entry->Handle == 0) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "_KorConnectToBaseDriver: Base driver interface %s found, but it is not opened\n", name);
        context->BaseDriver = nullptr;
        return KOR_BASE_DRIVER_NOT_CONNECTED;
    }
    status = _KorOsSpecFindNativeBaseDriverDeviceHandle(adapter->Location, nullptr, &context->DeviceHandle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "Base driver handle not found\n");
        return status;
    }
    context->BaseDriver = entry;
    adapter->ConnectionMarker = KOR_MARKER_NATIVE;
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecDisconnectFromNativeBaseDriver(KorOsAdapter* adapter) {
    if (adapter->OsContext != nullptr) {
        adapter->OsContext->BaseDriver = nullptr;
    }
    adapter->ConnectionMarker = KOR_MARKER_NONE;
    return KOR_SUCCESS;
}

KOR_STATUS _KorConnectToBaseDriver(KorOsAdapter* adapter) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "_KorConnectToBaseDriver: Connection to base driver failed - adapter handle is not correct\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return adapter->Location.Native != 0 ? _KorOsSpecConnectToNativeBaseDriver(adapter)
                                         : _KorOsSpecConnectToLegacyBaseDriver(adapter);
}

KOR_STATUS _KorDisconnectFromBaseDriver(KorOsAdapter* adapter) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        KorDebugPrint(
            KOR_DEBUG_ERROR,
            "_KorDisconnectFromBaseDriver: Disconnection to base driver failed - adapter handle is not correct\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return adapter->Location.Native != 0 ? _KorOsSpecDisconnectFromNativeBaseDriver(adapter)
                                         : _KorOsSpecDisconnectFromLegacyBaseDriver(adapter);
}

namespace {

KOR_STATUS _KorOsSpecInitializeAdapterInDriverlessMode(KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                                       KorOsAdapter* adapter) {
    KOR_STATUS status = _KorConnectToBaseDriver(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Cannot connect to base driver\n", __func__);
        return status;
    }
    adapter->OpenedDriverless = 1;
    status = _KorBuildDeviceRecord(location, device);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR, "%s: Cannot fill device structure\n", __func__);
        return status;
    }
    adapter->ConnectionKind = KOR_CONNECTION_BASE_DRIVER;
    // Name and version only feed the debug line, so they are asked only when the line is
    // written (each costs host commands or a driver request); their failures do not matter.
    if (KorIsDebugClassEnabled(KOR_DEBUG_BRINGUP)) {
        char name[20] = {};
        char version[50] = {};
        _KorOsSpecFindBaseDriverName(location, name, sizeof(name));
        KorGetBaseDriverVersionByLocation(&location, version, sizeof(version));
        KorDebugPrint(KOR_DEBUG_BRINGUP, "%d/%d/%d initialized with base driver '%s' in version '%s'\n", location.Bus,
                      (int)KorLocationDevice(location), (int)KorLocationFunction(location), name, version);
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorInitializeAdapterOs(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KorOsAdapter* adapter,
                                   uint32_t initFlags) {
    KorDebugPrint(
        KOR_DEBUG_ENTRY,
        "ENTER _KorInitializeAdapterOs: DeviceLocation: %d/%d/%d, DeviceInfo: %p, KorAdapter: %p, InitFlags: %#x\n",
        location.Bus, (int)KorLocationDevice(location), (int)KorLocationFunction(location), (void*)device,
        (void*)adapter, initFlags);
    if (device == nullptr || !_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorInitializeAdapterOs: DeviceInfo = %p , KorAdapter = %p\n", (void*)device,
                      (void*)adapter);
        return KOR_INVALID_PARAMETER;
    }
    KOR_OS_DEVICE_CONTEXT* context = (KOR_OS_DEVICE_CONTEXT*)KOR_ALLOCATE(sizeof(KOR_OS_DEVICE_CONTEXT));
    if (context == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "ERROR: Memory allocation for DeviceContext failed.\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    adapter->OsContext = context;
    // A virtual function has no base-driver connection of its own: its module reaches its
    // registers through the BAR its parent's SR-IOV capability places (the parent is opened
    // as an adapter of its own). In tool-driver mode the kernel's function behind it gives it
    // DMA memory; only a function opened for transmit and receive needs that.
    if (_KorOsIsVirtualFunctionLocation(location)) {
        memset(context, 0, sizeof(*context));
        KOR_STATUS status = KOR_SUCCESS;
        if (!_KorOsSpecIsDriverlessMode()) {
            status = _KorOsSpecConnectVirtualFunction(location, device, adapter);
            if (status != KOR_SUCCESS && (initFlags & KOR_INIT_TRANSMIT_RECEIVE) == 0) {
                status = KOR_SUCCESS;
            }
        }
        if (status != KOR_SUCCESS) {
            KOR_FREE(context);
            adapter->OsContext = nullptr;
        }
        KorDebugPrint(KOR_DEBUG_ENTRY, "EXIT _KorInitializeAdapterOs with status %#x\n", status);
        return status;
    }
    KOR_STATUS status = _KorOsSpecIsDriverlessMode()
                            ? _KorOsSpecInitializeAdapterInDriverlessMode(location, device, adapter)
                            : _KorOsSpecInitializeAdapterWithZtDriver(location, device, adapter, initFlags);
    if (status != KOR_SUCCESS) {
        KOR_FREE(context);
        adapter->OsContext = nullptr;
    }
    KorDebugPrint(KOR_DEBUG_ENTRY, "EXIT _KorInitializeAdapterOs with status %#x\n", status);
    return status;
}

KOR_STATUS _KorReleaseAdapterOs(KorOsAdapter* adapter) {
    if (adapter == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorReleaseAdapterOs: ERROR - KorAdapter is NULL\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->OsContext == nullptr) {
        KorDebugPrint(KOR_DEBUG_ERROR, "_KorReleaseAdapterOs: ERROR - DeviceContext is NULL\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (adapter->ConnectionKind == KOR_CONNECTION_BASE_DRIVER) {
        if (adapter->ConnectionMarker > 0) {
            status = _KorDisconnectFromBaseDriver(adapter);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_DEBUG_ERROR,
                              "_KorOsSpecReleaseAdapterInDriverlessMode: Cannot disconnect from base driver\n");
            }
        }
    } else if (adapter->ConnectionKind == KOR_CONNECTION_TOOL_DRIVER) {
        status = _KorOsSpecReleaseAdapterInZtMode(adapter);
    }
    KOR_FREE(adapter->OsContext);
    adapter->OsContext = nullptr;
    return status;
}

// Register access through the base driver. The dispatch checks the adapter record once; the
// native read and write behind it do not check it again.
uint32_t _KorOsSpecReadRegisterViaNativeBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t /*width*/) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        return 0;
    }
    return _KorNativeRead(adapter, address);
}

bool _KorOsSpecWriteRegisterViaNativeBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t value,
                                                uint32_t /*width*/) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        return _KorNativeWriteRefused(true);
    }
    return _KorNativeWrite(adapter, address, value);
}

namespace {

[[gnu::noinline, gnu::cold]] void _KorBaseDriverAccessNotValid(bool write) {
    KorDebugPrint(KOR_DEBUG_ERROR, write ? "_KorOsSpecWriteRegisterViaBaseDriver: KorAdapter structure is not valid!\n"
                                         : "_KorOsSpecReadRegisterViaBaseDriver: KorAdapter structure is not valid!\n");
}

}  // namespace

uint32_t _KorOsSpecReadRegisterViaBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t width) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        _KorBaseDriverAccessNotValid(false);
        return 0;
    }
    return adapter->Location.Native != 0 ? _KorNativeRead(adapter, address)
                                         : _KorOsSpecReadRegisterViaLegacyBaseDriver(adapter, address, width);
}

bool _KorOsSpecWriteRegisterViaBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t value, uint32_t width) {
    if (!_KorOsSpecIsAdapterValid(adapter, __FILE__, __LINE__)) {
        _KorBaseDriverAccessNotValid(true);
        return false;
    }
    return adapter->Location.Native != 0 ? _KorNativeWrite(adapter, address, value)
                                         : _KorOsSpecWriteRegisterViaLegacyBaseDriver(adapter, address, value, width);
}
