// Settings records of the diagnostics kept in the adapter record, the filter and pool
// set-ups with their generated test flows, the time-difference check, and the small queries
// and interrupt hooks that need no slot.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_DEBUG_CLASS_TIME_SYNC = 0x100000;
constexpr uint32_t KOR_FILTER_CANDIDATES = 2000;
constexpr uint32_t KOR_POOL_CANDIDATES = 8000;
constexpr uint32_t KOR_SINGLE_QUEUE_MAC_TYPE_LIMIT = 65;
constexpr uint32_t KOR_FLOW_PRIMES[] = {1, 7, 11, 13, 17, 19, 23, 29};

KorAdapter* _KorRecord(KOR_ADAPTER_HANDLE handle) { return _KorGetAdapterFromHandle(handle); }

uint32_t _KorRead32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t _KorRead16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void _KorWrite32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
void _KorWrite16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }

// Layout of one list entry as the port comparison sees it.
struct KOR_FLOW_LAYOUT {
    uint32_t EntrySize;
    uint32_t First32;
    uint32_t Second32;
    uint32_t First16;
    uint32_t Second16;
};
constexpr KOR_FLOW_LAYOUT KOR_FILTER_LAYOUT = {KOR_FILTER_SIZE, 0, 4, 8, 10};
constexpr KOR_FLOW_LAYOUT KOR_POOL_LAYOUT = {KOR_POOL_SIZE, 4, 20, 36, 38};

bool _KorPortsUsed(const uint8_t* list, uint32_t count, const KOR_FLOW_LAYOUT& layout, uint32_t first,
                   uint32_t second) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = list + (size_t)i * layout.EntrySize;
        if (_KorRead32(entry + layout.First32) == first || _KorRead16(entry + layout.First16) == (uint16_t)first ||
            _KorRead32(entry + layout.Second32) == second || _KorRead16(entry + layout.Second16) == (uint16_t)second) {
            return true;
        }
    }
    return false;
}

// Keeps the caller's record and list in the adapter; gives the adapter's list.
KOR_STATUS _KorInstallList(KOR_ADAPTER_HANDLE handle, const void* record, bool install, uint8_t* setup,
                           uint32_t setupSize, void** list, uint32_t kind, uint32_t entrySize, uint32_t* count) {
    if (!KorIsAdapterHandleValid(handle) || record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = KorGetMaxFilterCount(handle, kind);
    if (*list == nullptr) {
        if (!install) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        const uint64_t bytes = (uint64_t)*count * entrySize;
        if (bytes == 0 || bytes > UINT32_MAX) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        *list = KOR_ALLOCATE(bytes);
        if (*list == nullptr) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
    }
    void* callerList = nullptr;
    memcpy(&callerList, record, sizeof(callerList));
    memcpy(setup, record, setupSize);
    memcpy(setup, list, sizeof(*list));  // the record points at the adapter's own list
    if (!install) {
        return KOR_SUCCESS;
    }
    if (callerList == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memcpy(*list, callerList, (size_t)*count * entrySize);
    return KOR_SUCCESS;
}

// Generates ten flows whose ports no entry of the list uses.
template <typename STORE>
void _KorGenerateFlows(const uint8_t* list, uint32_t count, const KOR_FLOW_LAYOUT& layout, uint32_t candidates,
                       STORE store) {
    uint32_t taken = 0;
    for (uint32_t k = 0; k < candidates && taken < KOR_GENERATED_FLOWS; ++k) {
        const uint32_t first = KOR_FLOW_PRIMES[k % 8] + 30 * (k + 1);
        const uint32_t second = KOR_FLOW_PRIMES[(k + 1) % 8] + 30 * (k + 1);
        if (!_KorPortsUsed(list, count, layout, first, second)) {
            store(taken++, first, second);
        }
    }
}

void _KorCopyBack(const uint8_t* setup, uint32_t setupSize, void* record, const void* list, uint32_t bytes) {
    void* callerList = nullptr;
    memcpy(&callerList, record, sizeof(callerList));
    memcpy(record, setup, setupSize);
    memcpy(record, &callerList, sizeof(callerList));
    if (callerList != nullptr && list != nullptr) {
        memcpy(callerList, list, bytes);
    }
}

}  // namespace

// ---- Queries and interrupt hooks --------------------------------------------------------------------

bool KorIsDeviceRecordSupported(const uint8_t* header) {
    if (header == nullptr) {
        return false;
    }
    KOR_DEVICE_LOCATION* location = (KOR_DEVICE_LOCATION*)KOR_ALLOCATE(sizeof(KOR_DEVICE_LOCATION));
    if (location == nullptr) {
        return false;
    }
    const bool supported =
        KorGetDeviceLocationFromIds(header, location) == KOR_SUCCESS && KorIsDeviceSupported(location);
    KOR_FREE(location);
    return supported;
}

KOR_STATUS KorGetPortIoAddress(KOR_ADAPTER_HANDLE, const KOR_DEVICE* device, uint16_t* address) {
    if (device == nullptr || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *address = (uint16_t)KorGetDeviceBarAddress(device, 0, KOR_BAR_TYPE_IO);
    return KOR_SUCCESS;
}

KOR_STATUS KorInitializeInterrupts(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorOsSpecInitializeInterrupts(_KorRecord(handle)) : KOR_INVALID_PARAMETER;
}
KOR_STATUS KorUninitializeInterrupts(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorOsSpecUninitializeInterrupts(_KorRecord(handle))
                                           : KOR_INVALID_PARAMETER;
}
bool KorHasInterruptOccurred(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) && _KorOsSpecHasInterruptOccurred(_KorRecord(handle));
}

bool KorIsOffloadSupported(KOR_ADAPTER_HANDLE handle, uint32_t bits, uint32_t* masked) {
    const uint32_t capabilities = KorGetAdapterCapabilities(handle);
    if (masked != nullptr) {
        *masked = capabilities & bits;
    }
    return (capabilities & bits) == bits;
}

bool KorIsOffloadModeSet(KOR_ADAPTER_HANDLE handle, uint32_t bits, uint32_t* masked) {
    const uint32_t mode = KorGetOffloadMode(handle);
    if (masked != nullptr) {
        *masked = mode & bits;
    }
    return (mode & bits) == bits;
}

// ---- Whole-record settings ----------------------------------------------------------------------------

#define KOR_RECORD_GUARD(ptr)                                   \
    if (!KorIsAdapterHandleValid(handle) || (ptr) == nullptr) { \
        return KOR_INVALID_PARAMETER;                           \
    }

KOR_STATUS KorSetOffloadParameters(KOR_ADAPTER_HANDLE handle, const void* record) {
    KOR_RECORD_GUARD(record);
    memcpy(_KorRecord(handle)->OffloadParameters, record, KOR_OFFLOAD_PARAMETERS_SIZE);
    return KOR_SUCCESS;
}
KOR_STATUS KorGetOffloadParameters(KOR_ADAPTER_HANDLE handle, void* record) {
    KOR_RECORD_GUARD(record);
    memcpy(record, _KorRecord(handle)->OffloadParameters, KOR_OFFLOAD_PARAMETERS_SIZE);
    return KOR_SUCCESS;
}
KOR_STATUS KorSetTimeSyncSettings(KOR_ADAPTER_HANDLE handle, const KOR_TIME_SYNC_SETTINGS* settings) {
    KOR_RECORD_GUARD(settings);
    _KorRecord(handle)->TimeSync = *settings;
    return KOR_SUCCESS;
}
KOR_STATUS KorGetTimeSyncSettings(KOR_ADAPTER_HANDLE handle, KOR_TIME_SYNC_SETTINGS* settings) {
    KOR_RECORD_GUARD(settings);
    *settings = _KorRecord(handle)->TimeSync;
    return KOR_SUCCESS;
}
KOR_STATUS KorSetDiagnosticParameter(KOR_ADAPTER_HANDLE handle, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    _KorRecord(handle)->TimeSync.DiagnosticParameter = value;
    return KOR_SUCCESS;
}
KOR_STATUS KorGetDiagnosticParameter(KOR_ADAPTER_HANDLE handle, uint32_t* value) {
    KOR_RECORD_GUARD(value);
    *value = _KorRecord(handle)->TimeSync.DiagnosticParameter;
    return KOR_SUCCESS;
}
KOR_STATUS KorSetDiagnosticParameterPair(KOR_ADAPTER_HANDLE handle, const uint64_t* pair) {
    KOR_RECORD_GUARD(pair);
    memcpy(_KorRecord(handle)->TimeSync.ParameterPair, pair, sizeof(uint64_t) * 2);
    return KOR_SUCCESS;
}
KOR_STATUS KorGetDiagnosticParameterPair(KOR_ADAPTER_HANDLE handle, uint64_t* pair) {
    KOR_RECORD_GUARD(pair);
    memcpy(pair, _KorRecord(handle)->TimeSync.ParameterPair, sizeof(uint64_t) * 2);
    return KOR_SUCCESS;
}
KOR_STATUS KorSetQueueConfiguration(KOR_ADAPTER_HANDLE handle, const void* record) {
    KOR_RECORD_GUARD(record);
    memcpy(_KorRecord(handle)->QueueConfiguration, record, sizeof(KorAdapter::QueueConfiguration));
    return KOR_SUCCESS;
}
KOR_STATUS KorSetDiagnosticsContext(KOR_ADAPTER_HANDLE handle, void* context) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    _KorRecord(handle)->DiagnosticsContext = context;
    return KOR_SUCCESS;
}
void* KorGetDiagnosticsContext(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorRecord(handle)->DiagnosticsContext : nullptr;
}
void KorSetDiagnosticsByte(KOR_ADAPTER_HANDLE handle, uint8_t value) {
    if (handle != nullptr) {
        _KorRecord(handle)->DiagnosticsByte = value;
    }
}
uint32_t KorGetTxResourceCountSetting(KOR_ADAPTER_HANDLE handle, bool first) {
    return KorIsAdapterHandleValid(handle) ? _KorRecord(handle)->TxResourceCounting[first ? 0 : 1] : 0;
}
KOR_TRANSMIT_BUFFER_POOL* KorGetTransmitBufferPool(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? &_KorRecord(handle)->TransmitPool : nullptr;
}
void* KorGetTransmitBufferItem(KOR_ADAPTER_HANDLE handle, uint32_t index) {
    if (!KorIsAdapterHandleValid(handle)) {
        return nullptr;
    }
    KOR_TRANSMIT_BUFFER_POOL& pool = _KorRecord(handle)->TransmitPool;
    if (pool.Items == nullptr || index >= pool.ItemCount) {
        return nullptr;
    }
    return static_cast<uint8_t*>(pool.Items) + (size_t)index * 24;
}

// ---- Filters and pools ---------------------------------------------------------------------------------

KOR_STATUS KorSetupFilters(KOR_ADAPTER_HANDLE handle, const void* record, bool install) {
    uint32_t count = 0;
    KorAdapter* adapter = KorIsAdapterHandleValid(handle) ? _KorRecord(handle) : nullptr;
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorInstallList(handle, record, install, adapter->FilterSetup, KOR_FILTER_SETUP_SIZE,
                                        &adapter->FilterList, KOR_FILTER_KIND, KOR_FILTER_SIZE, &count);
    if (status != KOR_SUCCESS || !install) {
        return status;
    }
    const bool singleQueue = adapter->MacType > KOR_SINGLE_QUEUE_MAC_TYPE_LIMIT;
    uint8_t* generated = adapter->FilterSetup + KOR_GENERATED_OFFSET;
    _KorGenerateFlows(static_cast<uint8_t*>(adapter->FilterList), count, KOR_FILTER_LAYOUT, KOR_FILTER_CANDIDATES,
                      [&](uint32_t j, uint32_t first, uint32_t second) {
                          uint8_t* f = generated + (size_t)j * KOR_FILTER_SIZE;
                          _KorWrite32(f, first);
                          _KorWrite32(f + 4, second);
                          _KorWrite16(f + 8, (uint16_t)first);
                          _KorWrite16(f + 10, (uint16_t)second);
                          f[12] = singleQueue ? 0 : (uint8_t)(j % 3);
                      });
    return KOR_SUCCESS;
}

KOR_STATUS KorGetFilters(KOR_ADAPTER_HANDLE handle, void* record) {
    KOR_RECORD_GUARD(record);
    KorAdapter* adapter = _KorRecord(handle);
    _KorCopyBack(adapter->FilterSetup, KOR_FILTER_SETUP_SIZE, record, adapter->FilterList,
                 KorGetMaxFilterCount(handle, KOR_FILTER_KIND) * KOR_FILTER_SIZE);
    return KOR_SUCCESS;
}

KOR_STATUS KorSetupPools(KOR_ADAPTER_HANDLE handle, const void* record, bool install) {
    uint32_t count = 0;
    KorAdapter* adapter = KorIsAdapterHandleValid(handle) ? _KorRecord(handle) : nullptr;
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorInstallList(handle, record, install, adapter->PoolSetup, KOR_POOL_SETUP_SIZE,
                                        &adapter->PoolList, KOR_POOL_KIND, KOR_POOL_SIZE, &count);
    if (status != KOR_SUCCESS || !install) {
        return status;
    }
    const bool singleQueue = adapter->MacType > KOR_SINGLE_QUEUE_MAC_TYPE_LIMIT;
    uint8_t* generated = adapter->PoolSetup + KOR_GENERATED_OFFSET;
    _KorGenerateFlows(static_cast<uint8_t*>(adapter->PoolList), count, KOR_POOL_LAYOUT, KOR_POOL_CANDIDATES,
                      [&](uint32_t j, uint32_t first, uint32_t second) {
                          uint8_t* p = generated + (size_t)j * KOR_POOL_SIZE;
                          memset(p, 0, KOR_POOL_SIZE);
                          _KorWrite16(p, 1);
                          _KorWrite32(p + 16, first);
                          _KorWrite16(p + 36, (uint16_t)first);
                          _KorWrite32(p + 32, second);
                          _KorWrite16(p + 38, (uint16_t)second);
                          _KorWrite16(p + 40, 2048);
                          p[43] = singleQueue ? 0 : (uint8_t)(j % 3);
                      });
    return KOR_SUCCESS;
}

KOR_STATUS KorGetPools(KOR_ADAPTER_HANDLE handle, void* record) {
    KOR_RECORD_GUARD(record);
    KorAdapter* adapter = _KorRecord(handle);
    _KorCopyBack(adapter->PoolSetup, KOR_POOL_SETUP_SIZE, record, adapter->PoolList,
                 KorGetMaxFilterCount(handle, KOR_POOL_KIND) * KOR_POOL_SIZE);
    return KOR_SUCCESS;
}

void _KorFreeDiagnosticsRecords(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_FREE(adapter->FilterList);
    KOR_FREE(adapter->PoolList);
    KOR_FREE(adapter->IpSecSaTable.Table);
    adapter->FilterList = nullptr;
    adapter->PoolList = nullptr;
    adapter->IpSecSaTable.Table = nullptr;
}

// ---- Time difference -----------------------------------------------------------------------------------

KOR_STATUS KorCheckTimeDifference(KOR_ADAPTER_HANDLE handle, uint64_t period, int32_t digits, uint64_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TIME_SYNC_SETTINGS& settings = _KorRecord(handle)->TimeSync;
    KOR_TIME_RECORD fresh = {};
    KorMakeTimeRecord(period, digits, &fresh);
    KOR_TIME_RECORD reference = {settings.ParameterPair[0], (uint32_t)settings.ParameterPair[1], 0};
    KorAlignTimeRecords(&fresh, &reference);
    const uint64_t delay = KorConvertTimeUnits(reference.Value, reference.Exponent, fresh.Value, fresh.Exponent) / 2;
    KorDebugPrint(KOR_DEBUG_CLASS_TIME_SYNC, "Sdp Delay = %llu\n", (unsigned long long)delay);
    if (fresh.Value >= reference.Value) {
        settings.TimeRecord = fresh;
        settings.Value = value;
        settings.Delay = delay;
        return KOR_SUCCESS;
    }
    settings.Value = 0;
    settings.Delay = 0;
    return KOR_INVALID_PARAMETER;
}
