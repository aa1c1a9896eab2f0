// The node accessors and the process-wide multi-adapter transmit/receive registry.
#include <cstring>

#include "brun.h"

namespace {

BRUN_MULTI_ADAPTER_ENTRY g_multiAdapters[BRUN_MULTI_ADAPTER_ENTRIES] = {};
uint32_t g_multiAdapterCount = 0;

}  // namespace

// ---- Node accessors ----------------------------------------------------------------------------
KOR_ADAPTER_HANDLE BrunGetAdapterHandle(const BRUN_ADAPTER_NODE* node) {
    return node != nullptr ? node->AdapterHandle : nullptr;
}

uint8_t* BrunGetMacAddress(BRUN_ADAPTER_NODE* node) { return node != nullptr ? node->MacAddress : nullptr; }

BRUN_TEST_STATISTICS* BrunGetTestStatistics(BRUN_ADAPTER_NODE* node) {
    return node != nullptr ? &node->TestStatistics : nullptr;
}

void* BrunGetDiagnosticContext(const BRUN_ADAPTER_NODE* node) {
    return node != nullptr ? node->DiagnosticContext : nullptr;
}

KOR_DEVICE_LOCATION* BrunGetDeviceLocation(BRUN_ADAPTER_NODE* node) {
    return node != nullptr ? &node->Location : nullptr;
}

uint8_t* BrunGetDeviceInformation(BRUN_ADAPTER_NODE* node) { return node != nullptr ? node->PciConfigSpace : nullptr; }

uint32_t BrunGetInitFlags(const BRUN_ADAPTER_NODE* node) { return node != nullptr ? node->InitFlags : 0; }

uint32_t BrunGetTestState(const BRUN_ADAPTER_NODE* node) { return node != nullptr ? node->TestState : 0; }

uint8_t* BrunGetLinkState(BRUN_ADAPTER_NODE* node) { return node != nullptr ? node->LinkState : nullptr; }

BRUN_ADAPTER_NODE* BrunFindAdapterByHandle(KOR_ADAPTER_HANDLE handle, BRUN_ADAPTER_LIST list) {
    for (; list != nullptr; list = list->Next) {
        if (list->Node.AdapterHandle == handle) {
            return &list->Node;
        }
    }
    return nullptr;
}

// ---- Multi-adapter registry ----------------------------------------------------------------------
KOR_STATUS BrunAddMultiAdapterEntry(BRUN_ADAPTER_NODE* node, const uint8_t* macAddress, uint32_t role) {
    if (node == nullptr || macAddress == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (g_multiAdapterCount >= BRUN_MULTI_ADAPTER_ENTRIES) {
        return BRUN_STATUS_MULTI_ADAPTER_LIST_FULL;
    }
    BRUN_MULTI_ADAPTER_ENTRY& entry = g_multiAdapters[g_multiAdapterCount];
    entry.Node = node;
    memcpy(entry.DestinationMacAddress, macAddress, sizeof(entry.DestinationMacAddress));
    entry.Role = role;
    entry.NoLink = 0;
    g_multiAdapterCount++;
    return KOR_SUCCESS;
}

BRUN_MULTI_ADAPTER_ENTRY* BrunGetMultiAdapterList() { return g_multiAdapters; }

uint32_t BrunGetMultiAdapterCount() { return g_multiAdapterCount; }

void BrunClearMultiAdapterList() {
    for (BRUN_MULTI_ADAPTER_ENTRY& entry : g_multiAdapters) {
        entry.Node = nullptr;
        memset(entry.DestinationMacAddress, 0, sizeof(entry.DestinationMacAddress));
        entry.Role = 0;
    }
    g_multiAdapterCount = 0;
}
