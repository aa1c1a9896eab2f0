// The handle table: 128 adapter-record pointers in static storage. A handle is valid exactly
// while it stands in the table; lookups compare pointers and never dereference the handle.
#include <atomic>
#include <cstring>

#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_pci.h"

KorAdapter* KorAdapterHandleTable[KOR_MAX_ADAPTERS] = {};
// The walk over the table is taken only when the handle changes.
std::atomic<uint32_t> KorLastFoundHandleIndex{0};

namespace {

// The OS layer's start-up forgets the tables through this hook.
constexpr KOR_OS_ACCESS_LAYER_HOOKS KOR_ACCESS_LAYER_HOOKS = {
    _KorResetAdapterLayerTables,
};

}  // namespace

void _KorRegisterOsHooks() { KorOsSetAccessLayerHooks(&KOR_ACCESS_LAYER_HOOKS); }

bool _KorFindAdapterHandle(KOR_ADAPTER_HANDLE handle) {
    // A null handle matches no record (free entries hold null).
    if (handle == nullptr) {
        return false;
    }
    for (uint32_t index = 0; index < KOR_MAX_ADAPTERS; ++index) {
        if (KorAdapterHandleTable[index] == handle) {
            KorLastFoundHandleIndex.store(index, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

uint64_t _KorGetAdapterStamp(const KorAdapter* adapter) { return KorOsAdapterStamp(adapter); }

bool KorIsAdapterHandleValidEx(KorAdapter* adapter, const char* file, int line) {
    return _KorOsSpecIsAdapterValid(adapter, file, line);
}


KOR_STATUS _KorAllocateAdapter(KOR_DEVICE_LOCATION location, KorAdapter** adapter) {
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *adapter = nullptr;
    uint32_t index = 0;
    while (index < KOR_MAX_ADAPTERS && KorAdapterHandleTable[index] != nullptr) {
        index++;
    }
    if (index == KOR_MAX_ADAPTERS) {
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    _KorRegisterOsHooks();
    KorAdapter* record = static_cast<KorAdapter*>(KOR_ALLOCATE(sizeof(KorAdapter)));
    if (record == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KorAdapterHandleTable[index] = record;
    record->PrivateOperations = static_cast<KOR_PRIVATE_OPERATIONS*>(KOR_ALLOCATE(KOR_PRIVATE_OPERATIONS_SIZE));
    if (record->PrivateOperations == nullptr) {
        KOR_FREE(record);
        KorAdapterHandleTable[index] = nullptr;
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    record->Location = location;
    record->TcpSegmentSize = KOR_DEFAULT_TCP_SEGMENT_SIZE;
    *adapter = record;
    return KOR_SUCCESS;
}

void _KorFreeAdapter(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    for (KorAdapter*& entry : KorAdapterHandleTable) {
        if (entry == adapter) {
            KOR_FREE(adapter->PrivateOperations);
            KOR_FREE(adapter);
            entry = nullptr;
            return;
        }
    }
}

void _KorClearAdapterOperations(KorAdapter* adapter) {
    if (adapter != nullptr) {
        memset(&adapter->Operations, 0, sizeof(adapter->Operations));
    }
}

void _KorResetAdapterLayerTables() {
    for (KorAdapter*& entry : KorAdapterHandleTable) {
        entry = nullptr;
    }
    _KorResetDeviceIdOverrides();
}

KorAdapter* _KorGetOpenAdapter(uint32_t index) { return index < KOR_MAX_ADAPTERS ? KorAdapterHandleTable[index] : nullptr; }

uint32_t _KorGetOpenAdapterCount() {
    uint32_t count = 0;
    for (const KorAdapter* entry : KorAdapterHandleTable) {
        if (entry != nullptr) {
            count++;
        }
    }
    return count;
}
