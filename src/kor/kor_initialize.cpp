// Adapter initialisation and release, start, the resets with their delay, the event
// callbacks and the driver-mode selection.
//
// KorInitializeAdapter creates the record before the OS layer and the module take part and
// frees it again on every later failure, so a non-zero result always means no handle.
#include <cstring>

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_DEBUG_INIT = 0x200;
constexpr uint32_t KOR_DEBUG_INIT_ENTRY = 0x10200;
constexpr uint32_t KOR_DEBUG_RELEASE = 0x400;
constexpr uint32_t KOR_DEBUG_RESET = 0x10800;
constexpr uint32_t KOR_DEBUG_LINK = 0x11000;
constexpr uint32_t KOR_DEBUG_DELAY = 0x1000;

const char* _KorInitializeDriverModeName() { return KorIsDriverlessMode() ? "ZT driverless" : "ZT driver"; }

void _KorInitializeLinkDefaults(KOR_LINK_SETTINGS* settings) {
    memset(settings, 0, sizeof(*settings));
    settings->Size = sizeof(KOR_LINK_SETTINGS);
    settings->Word2 = 0xFFFFFFFF;
    settings->Word4 = 0xFFFFFFFF;
    settings->Half5 = 0xFFFF;
}

// Frees a record that did not come to life; the OS part is released by the caller.
void _KorInitializeDiscardRecord(KorAdapter* adapter, KOR_ADAPTER_HANDLE* handle) {
    KorDestroyMutex(&adapter->TransmitPool.Mutex);
    _KorFreeAdapter(adapter);
    *handle = nullptr;
}

// Raises an event after a successful slot call.
void _KorRaiseEvent(KorAdapter* adapter, uint32_t index, const char* line) {
    KOR_EVENT_CALLBACK& event = adapter->Events[index];
    if (event.Callback != nullptr) {
        KorDebugPrint(KOR_DEBUG_RESET, "%s", line);
        event.Callback(event.UserData);
    }
}

constexpr const char* KOR_START_EVENT_LINE = "Calling user-registered start event callback.\n";
constexpr const char* KOR_RESET_EVENT_LINE = "Calling user-registered reset event callback.\n";

// The three parts of the device information: the completed location, the device record
// and the configuration header.
KOR_STATUS _KorInitializeTakeDevice(const KOR_DEVICE_LOCATION& location, void* device, KOR_DEVICE* record,
                                    KOR_DEVICE** used, PCI_DEVICE* header) {
    if (device == nullptr) {
        KorDebugPrint(KOR_DEBUG_INIT, "DeviceInfo was NULL - read device from location.\n");
        KOR_STATUS status = KorGetDeviceInformation(location, record);
        if (status == KOR_SUCCESS) {
            KorGetPciDeviceFromKorDevice(record, header);
        }
        *used = record;
        return status;
    }
    if (KorIsKorDevice(device)) {
        KorDebugPrint(KOR_DEBUG_INIT, "KOR_DEVICE detected\n");
        *used = static_cast<KOR_DEVICE*>(device);
        return KorGetPciDeviceFromKorDevice(*used, header);
    }
    KorDebugPrint(KOR_DEBUG_INIT, "PCI_DEVICE detected\n");
    memcpy(header, device, sizeof(PCI_DEVICE));
    *used = record;
    return KorGetDeviceInformation(location, record);
}

KOR_STATUS _KorInitializeAdapter(KOR_DEVICE_LOCATION location, void* device, KOR_ADAPTER_HANDLE* handle,
                                 KOR_INIT_FLAGS flags) {
    if (handle == nullptr) {
        KorDebugPrint(KOR_DEBUG_INIT, "Returning early, parameter invalid\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((flags & KOR_INIT_FLAG_TX_RX) != 0 && KorIsDriverlessMode()) {
        KorDebugPrint(KOR_DEBUG_INIT, "Adapter cannot be initialized in Driverless Mode and with TX/RX enabled.\n");
        return KOR_DRIVER_CONNECTION_FAILED;
    }
    // A virtual-function location is complete; a physical one is completed from the scan.
    KOR_DEVICE_LOCATION completed = location;
    bool known = true;
    if (!KorIsKorDeviceLocation(&location)) {
        known = _KorLookupScannedLocation(&location, &completed) == KOR_SUCCESS;
    }
    KOR_DEVICE record = {};
    KOR_DEVICE* deviceRecord = &record;
    PCI_DEVICE header = {};
    if (known) {
        // A failed read leaves the record empty; the module check below then refuses it.
        (void)_KorInitializeTakeDevice(completed, device, &record, &deviceRecord, &header);
    }
    if (!known || !_KorFindModuleForLocation(completed, nullptr)) {
        KorDebugPrint(KOR_DEBUG_INIT,
                      "Returning Early. Device is not supported; returns KOR_WRONG_MODULE_FOR_DEVICE\n");
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KorAdapter* adapter = nullptr;
    if (_KorAllocateAdapter(completed, &adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_INIT, "Internal memory structures full, returning early code KOR_NO_SLOT_AVAILABLE\n");
        return KOR_NO_SLOT_AVAILABLE;
    }
    *handle = adapter;
    adapter->InitFlags = flags;
    adapter->ResetDelay = 0;
    KorDebugPrint(KOR_DEBUG_INIT, "InitFlags: 0x%08x\n", flags);
    adapter->MacType = KOR_MAC_TYPE_NONE;
    adapter->ValidStamp = _KorGetAdapterStamp(adapter);
    memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
    adapter->VendorInformation = {deviceRecord->VendorId, deviceRecord->DeviceId, deviceRecord->SubsystemVendorId,
                                  deviceRecord->SubsystemId, deviceRecord->Revision};
    adapter->PciDeviceId = deviceRecord->DeviceId;
    adapter->PciRevision = deviceRecord->Revision;
    _KorInitializeLinkDefaults(&adapter->LinkSettings);
    _KorClearAdapterOperations(adapter);

    KOR_INIT_FLAGS working = flags;
    if (completed.VirtualFunction != 0) {
        working &= ~KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE;
    }
    if ((flags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0) {
        KorDebugPrint(KOR_DEBUG_INIT, "Forced base driver mode\n");
        _KorOsSpecSetDriverlessMode();
    }
    memset(&adapter->TransmitPool, 0, sizeof(adapter->TransmitPool));
    KorInitializeMutex(&adapter->TransmitPool.Mutex);

    KOR_STATUS status = _KorInitializeAdapterOs(completed, deviceRecord, adapter, working);
    if (status != KOR_SUCCESS) {
        _KorInitializeDiscardRecord(adapter, handle);
        return status;
    }
    bool exclusive = false;
    status = _KorIsMemoryBarExclusive(deviceRecord, &exclusive);
    if (status == KOR_SUCCESS && exclusive) {
        adapter->MemoryBarExclusive = 1;
        if (!_KorOsSpecIsZtDriverConnected()) {
            _KorOsSpecHandleExclusiveMemoryBar();
            if ((working & KOR_INIT_FLAG_MAPPING_MASK) == KOR_INIT_FLAG_MAPPING_ONLY) {
                status = KOR_PCI_MEMORY_EXCLUSIVE;
            }
        }
    } else if (status == KOR_FEATURE_NOT_SUPPORTED_IN_MODE) {
        status = KOR_SUCCESS;
    }
    KorDebugPrint(KOR_DEBUG_INIT, "Driver mode: %s\n", _KorInitializeDriverModeName());
    KOR_MODULE_ID id = 0;
    if (status == KOR_SUCCESS && !_KorFindModuleForLocation(completed, &id)) {
        status = KOR_WRONG_MODULE_FOR_DEVICE;
    }
    if (status == KOR_SUCCESS) {
        status = _KorModuleInitializeAdapter(completed, deviceRecord, adapter, working, id);
    }
    if (status != KOR_SUCCESS) {
        _KorReleaseAdapterOs(adapter);
        _KorInitializeDiscardRecord(adapter, handle);
        return status;
    }
    status = _KorOsSpecSetupInterruptInfo(adapter);
    if (status != KOR_SUCCESS) {
        // The module and the OS part are up by now: take both down with the record, so
        // that neither context outlives it.
        if (adapter->Operations.ReleaseAdapter != nullptr) {
            adapter->Operations.ReleaseAdapter(adapter);
        }
        _KorReleaseAdapterOs(adapter);
        _KorInitializeDiscardRecord(adapter, handle);
    }
    return status;
}

}  // namespace

KOR_STATUS KorInitializeAdapter(KOR_DEVICE_LOCATION location, void* device, KOR_ADAPTER_HANDLE* handle,
                                KOR_INIT_FLAGS flags) {
    KorDebugPrint(KOR_DEBUG_INIT_ENTRY, "Entering KorInitializeAdapter\n");
    const KOR_STATUS status = _KorInitializeAdapter(location, device, handle, flags);
    KorDebugPrint(KOR_DEBUG_INIT, "KorInitializeAdapter returning %x\n", status);
    return status;
}

KOR_STATUS KorReleaseAdapter(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.ReleaseAdapter != nullptr) {
        (void)adapter->Operations.ReleaseAdapter(handle);
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0) {
        _KorOsSpecRestoreDriverMode();
    }
    KorDebugPrint(KOR_DEBUG_RELEASE, "Starting _KorReleaseAdapterOs\n");
    _KorReleaseAdapterOs(adapter);
    KorDestroyMutex(&adapter->TransmitPool.Mutex);
    // The filter, pool and security-association tables the diagnostics' operations made.
    _KorFreeDiagnosticsRecords(adapter);
    _KorFreeAdapter(adapter);
    return KOR_SUCCESS;
}

KOR_STATUS KorStartAdapter(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.StartAdapter == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.StartAdapter(handle);
    if (status == KOR_SUCCESS) {
        _KorRaiseEvent(adapter, KOR_EVENT_START, KOR_START_EVENT_LINE);
    }
    return status;
}

KOR_STATUS KorSetTransmitUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.SetTransmitUnit == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.SetTransmitUnit(handle, enable);
    if (status == KOR_SUCCESS) {
        _KorRaiseEvent(adapter, KOR_EVENT_TRANSMIT_UNIT, KOR_START_EVENT_LINE);
    }
    return status;
}

KOR_STATUS KorSetReceiveUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.SetReceiveUnit == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.SetReceiveUnit(handle, enable);
    if (status == KOR_SUCCESS) {
        _KorRaiseEvent(adapter, KOR_EVENT_RECEIVE_UNIT, KOR_START_EVENT_LINE);
    }
    return status;
}

KOR_STATUS KorResetAdapter(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_DEBUG_RESET, "Entering %s\n", "KorResetAdapter");
    KOR_STATUS status = KOR_INVALID_ADAPTER_HANDLE;
    if (KorIsAdapterHandleValid(handle)) {
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        status = KOR_NOT_IMPLEMENTED;
        if (adapter->Operations.ResetAdapter != nullptr) {
            status = adapter->Operations.ResetAdapter(handle);
            if (status == KOR_SUCCESS) {
                _KorRaiseEvent(adapter, KOR_EVENT_RESET, KOR_RESET_EVENT_LINE);
            }
        }
        KorDelayMilliseconds(adapter->ResetDelay);
    }
    KorDebugPrint(KOR_DEBUG_RESET, "%s completed\n", "KorResetAdapter");
    return status;
}

KOR_STATUS KorResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t resetKind) {
    KorDebugPrint(KOR_DEBUG_RESET, "Entering %s\n", "KorResetAdapterEx");
    KOR_STATUS status = KOR_INVALID_ADAPTER_HANDLE;
    if (KorIsAdapterHandleValid(handle)) {
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        status = KOR_NOT_IMPLEMENTED;
        if (adapter->Operations.ResetAdapterEx != nullptr) {
            status = adapter->Operations.ResetAdapterEx(handle, resetKind);
            if (status == KOR_SUCCESS) {
                _KorRaiseEvent(adapter, KOR_EVENT_RESET, KOR_RESET_EVENT_LINE);
            }
        }
        KorDelayMilliseconds(adapter->ResetDelay);
    }
    KorDebugPrint(KOR_DEBUG_RESET, "%s completed\n", "KorResetAdapterEx");
    return status;
}

KOR_STATUS KorResetPhy(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_DEBUG_RESET, "Entering KorResetPhy\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->Operations.ResetPhy == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    const KOR_STATUS status = adapter->Operations.ResetPhy(handle);
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(adapter->ResetDelay);
        KorDebugPrint(KOR_DEBUG_RESET, "KorResetPhy completed\n");
    }
    return status;
}

KOR_STATUS KorResetLink(KOR_ADAPTER_HANDLE handle, void* argument1, void* argument2) {
    KorDebugPrint(KOR_DEBUG_LINK, "Entering KorResetLink\n");
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KOR_NOT_IMPLEMENTED;
    if (adapter->Operations.ResetLink != nullptr) {
        status = adapter->Operations.ResetLink(handle, argument1, argument2);
    }
    if (adapter->ResetDelay != 0) {
        KorDebugPrint(KOR_DEBUG_DELAY, "Delaying %u milliseconds requested by KorSetResetDelay\n", adapter->ResetDelay);
        KorDelayMilliseconds(adapter->ResetDelay);
    }
    return status;
}

KOR_STATUS KorSetResetDelay(KOR_ADAPTER_HANDLE handle, uint32_t milliseconds) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    _KorGetAdapterFromHandle(handle)->ResetDelay = milliseconds;
    return KOR_SUCCESS;
}

KOR_STATUS KorRegisterEventCallback(KOR_ADAPTER_HANDLE handle, KOR_EVENT_FUNCTION callback, uint32_t eventIndex,
                                    void* userData) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (callback == nullptr || eventIndex >= KOR_EVENT_COUNT) {
        return KOR_INVALID_PARAMETER;
    }
    _KorGetAdapterFromHandle(handle)->Events[eventIndex] = {callback, userData};
    return KOR_SUCCESS;
}

KOR_STATUS KorUnregisterEventCallback(KOR_ADAPTER_HANDLE handle, uint32_t eventIndex) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (eventIndex >= KOR_EVENT_COUNT) {
        return KOR_INVALID_PARAMETER;
    }
    _KorGetAdapterFromHandle(handle)->Events[eventIndex] = {nullptr, nullptr};
    return KOR_SUCCESS;
}

bool KorIsDriverlessMode() { return _KorOsSpecIsDriverlessMode(); }

void KorSelectDriverMode(bool toolDriverMode) {
    if (toolDriverMode) {
        _KorOsSpecSetZtDriverMode();
    } else {
        _KorOsSpecSetDriverlessMode();
    }
}

KOR_STATUS KorMarkAdapter(KOR_ADAPTER_HANDLE handle, void* /*unused*/) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrintDefault("Invalid Adapter Handle - Couldnt mark adapter\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    return _KorOsSpecSetDeviceInUse(adapter, &adapter->Location, false) ? KOR_SUCCESS : KOR_ADAPTER_IN_USE;
}
