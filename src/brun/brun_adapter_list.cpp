// The adapter list: the scan of the host's PCI functions by scan type and device-id filter,
// the list items, the sort by PCI location, and the nodes added one by one.
#include <cstring>

#include "brun.h"
#include "kor_debug.h"
#include "kor_mac_type_facts.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t BRUN_ENTRY_CLASS = 0x10000;
constexpr uint32_t BRUN_SCAN_CLASS = 0x400000;
constexpr uint32_t BRUN_ADD_CLASS = 0x800000;

constexpr uint32_t BRUN_NETWORK_CONTROLLER_CLASS = 2;

// The process-wide device-id filter.
const BRUN_DEVICE_ID_FILTER* g_filterTable = nullptr;
uint32_t g_filterCount = 0;

bool _BrunFilterFieldMatches(uint16_t filter, uint16_t value) { return filter == BRUN_FILTER_ANY || filter == value; }

// True when no filter is set or some entry matches the record (first match wins).
bool _BrunPassesDeviceIdFilter(const KOR_DEVICE& device) {
    if (g_filterTable == nullptr || g_filterCount == 0) {
        return true;
    }
    for (uint32_t i = 0; i < g_filterCount; i++) {
        const BRUN_DEVICE_ID_FILTER& entry = g_filterTable[i];
        if (_BrunFilterFieldMatches(entry.VendorId, device.VendorId) &&
            _BrunFilterFieldMatches(entry.DeviceId, device.DeviceId) &&
            _BrunFilterFieldMatches(entry.SubsystemVendorId, device.SubsystemVendorId) &&
            _BrunFilterFieldMatches(entry.SubsystemId, device.SubsystemId)) {
            return true;
        }
    }
    return false;
}

bool _BrunPassesScanType(uint32_t scanType, const KOR_DEVICE_LOCATION& location, KOR_DEVICE& device) {
    switch (scanType) {
    case BRUN_SCAN_ALL_FUNCTIONS: return true;
    case BRUN_SCAN_NETWORK_CONTROLLERS: return device.ClassCode == BRUN_NETWORK_CONTROLLER_CLASS;
    case BRUN_SCAN_SUPPORTED_ADAPTERS: {
        KOR_VENDOR_INFORMATION information = {};
        KOR_STATUS status = KorGetVendorInformationFromKorDevice(&device, &information);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_SCAN_CLASS, "KorGetVendorInformationFromKorDevice failed (Error %X)!\n", status);
        }
        return _KorFindModuleForIds(&information, nullptr);
    }
    case BRUN_SCAN_SPECIAL_PROPERTY: return _KorGetDeviceSpecialProperty(&location);
    case BRUN_SCAN_FAMILY_SELECTED: {
        KOR_MODULE_ID id = 0;
        return _KorFindModuleForLocation(location, &id) && KorFamilyHasTrait(id, KOR_FAMILY_TRAIT_SCAN_TYPE_11);
    }
    default: return false;
    }
}

BRUN_ADAPTER_LIST_ITEM* _BrunLastItem(BRUN_ADAPTER_LIST list) {
    while (list != nullptr && list->Next != nullptr) {
        list = list->Next;
    }
    return list;
}

}  // namespace

// ---- Items and the sort --------------------------------------------------------------------------
BRUN_ADAPTER_LIST_ITEM* _BrunAppendAdapterNode(const BRUN_ADAPTER_NODE* node, BRUN_ADAPTER_LIST* list) {
    if (node == nullptr || list == nullptr) {
        return nullptr;
    }
    auto* item = (BRUN_ADAPTER_LIST_ITEM*)KOR_ALLOCATE(sizeof(BRUN_ADAPTER_LIST_ITEM));
    if (item == nullptr) {
        return nullptr;
    }
    memcpy(&item->Node, node, sizeof(BRUN_ADAPTER_NODE));
    item->Next = nullptr;
    BRUN_ADAPTER_LIST_ITEM* last = _BrunLastItem(*list);
    if (last == nullptr) {
        *list = item;
    } else {
        last->Next = item;
    }
    return item;
}

uint32_t _BrunCompareAdapterLocations(const BRUN_ADAPTER_NODE* a, const BRUN_ADAPTER_NODE* b) {
    const KOR_DEVICE_LOCATION& la = a->Location;
    const KOR_DEVICE_LOCATION& lb = b->Location;
    const uint32_t keysA[] = {la.Segment, la.Bus, KorLocationDevice(la), KorLocationFunction(la)};
    const uint32_t keysB[] = {lb.Segment, lb.Bus, KorLocationDevice(lb), KorLocationFunction(lb)};
    for (size_t i = 0; i < sizeof(keysA) / sizeof(keysA[0]); i++) {
        if (keysA[i] != keysB[i]) {
            return keysA[i] < keysB[i] ? 1 : 2;
        }
    }
    return 0;
}

void _BrunSortAdapterList(BRUN_ADAPTER_LIST* list, BRUN_NODE_COMPARATOR comparator) {
    if (list == nullptr || *list == nullptr || comparator == nullptr) {
        return;
    }
    // The sorted prefix runs from the head up to `tail`; each following item is moved in front
    // of the first prefix item it comes before, so equal items keep their order.
    BRUN_ADAPTER_LIST_ITEM* tail = *list;
    while (tail->Next != nullptr) {
        BRUN_ADAPTER_LIST_ITEM* item = tail->Next;
        BRUN_ADAPTER_LIST_ITEM* previous = nullptr;
        BRUN_ADAPTER_LIST_ITEM* place = *list;
        while (place != item && comparator(&item->Node, &place->Node) != 1) {
            previous = place;
            place = place->Next;
        }
        if (place == item) {
            tail = item;
            continue;
        }
        tail->Next = item->Next;
        item->Next = place;
        if (previous == nullptr) {
            *list = item;
        } else {
            previous->Next = item;
        }
    }
}

BRUN_ADAPTER_NODE* BrunGetNthAdapter(BRUN_ADAPTER_LIST list, uint32_t n) {
    for (; list != nullptr; list = list->Next) {
        if (n-- == 0) {
            return &list->Node;
        }
    }
    return nullptr;
}

uint32_t BrunGetAdapterCount(BRUN_ADAPTER_LIST list) {
    uint32_t count = 0;
    for (; list != nullptr; list = list->Next) {
        count++;
    }
    return count;
}

void BrunFreeAdapterList(BRUN_ADAPTER_LIST* list) {
    if (list == nullptr) {
        return;
    }
    BRUN_ADAPTER_LIST_ITEM* item = *list;
    while (item != nullptr) {
        BRUN_ADAPTER_LIST_ITEM* next = item->Next;
        if (item->Node.AdapterHandle != nullptr) {
            BrunReleaseAdapter(&item->Node);
        } else {
            // A node that was never opened (or was released) may still own memory.
            KOR_FREE(item->Node.DiagnosticContext);
            KOR_FREE(item->Node.PacketHeaders);
            KOR_FREE(item->Node.RegisterScript);
            KOR_FREE(item->Node.QueueCounters);
        }
        KOR_FREE(item);
        item = next;
    }
    *list = nullptr;
}

// ---- The scan --------------------------------------------------------------------------------------
void _BrunScanForAdapters(uint32_t scanType, bool initialize, BRUN_ADAPTER_LIST* list) {
    KorDebugPrint(BRUN_ENTRY_CLASS, "Entering %s(%u, %s, %s)\n", "_BrunScanForAdapters", scanType,
                  initialize ? "Initialize" : "Do not Initialize", list != nullptr ? "Not Null" : "Null");
    if (list == nullptr) {
        KorDebugPrint(BRUN_SCAN_CLASS, "Empty adapter list provided\n");
        KorDebugPrint(BRUN_ENTRY_CLASS, "Exiting %s\n", "_BrunScanForAdapters");
        return;
    }
    BrunFreeAdapterList(list);

    uint32_t capacity = KorGetDeviceCount();
    // The scan's count is 16-bit: more functions than that cannot be listed.
    if (capacity > UINT16_MAX) {
        capacity = UINT16_MAX;
    }
    KOR_DEVICE_LOCATION* locations = nullptr;
    uint16_t found = 0;
    if (capacity == 0) {
        KorDebugPrint(BRUN_SCAN_CLASS, "No devices detected on the bus\n");
    } else {
        locations = (KOR_DEVICE_LOCATION*)KOR_ALLOCATE(capacity * sizeof(KOR_DEVICE_LOCATION));
        if (locations == nullptr) {
            KorDebugPrint(BRUN_SCAN_CLASS, "Unable to allocate memory for scanning the bus\n");
        } else {
            found = (uint16_t)capacity;
            KOR_STATUS status = KorScanForDevices(locations, &found);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(BRUN_SCAN_CLASS, "Unable to scan the bus (Error 0x%X)\n", status);
                found = 0;
            } else if (found > capacity) {
                KorDebugPrint(BRUN_SCAN_CLASS,
                              "Device count returned by KorScanForDevices (%u) is bigger than the allowed maximum "
                              "(%u)\n",
                              (unsigned)found, capacity);
                found = 0;
            }
        }
    }

    for (uint16_t i = 0; i < found; i++) {
        KOR_DEVICE device = {};
        KOR_STATUS status = KorGetDeviceInformation(locations[i], &device);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_SCAN_CLASS, "KorGetDeviceInformation failed (Error %X)!\n", status);
            continue;
        }
        if (!_BrunPassesScanType(scanType, locations[i], device) || !_BrunPassesDeviceIdFilter(device)) {
            continue;
        }
        auto* node = (BRUN_ADAPTER_NODE*)KOR_ALLOCATE(sizeof(BRUN_ADAPTER_NODE));
        if (node == nullptr) {
            continue;
        }
        // A node whose adapter failed to open joins the list all the same, closed.
        BrunInitializeAdapterNodeSafe(locations[i], &device, BRUN_DEVICE_RECORD_SIZE, initialize, 0, node);
        if (_BrunAppendAdapterNode(node, list) == nullptr && node->AdapterHandle != nullptr) {
            BrunReleaseAdapter(node);
        }
        KOR_FREE(node);
    }
    KOR_FREE(locations);
    KorDebugPrint(BRUN_ENTRY_CLASS, "Exiting %s\n", "_BrunScanForAdapters");
}

KOR_STATUS BrunGenerateAdapterList(uint32_t scanType, bool initialize, BRUN_ADAPTER_LIST* list) {
    if (list == nullptr) {
        return BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED;
    }
    BrunFreeAdapterList(list);
    _BrunScanForAdapters(scanType, initialize, list);
    _BrunSortAdapterList(list, _BrunCompareAdapterLocations);
    return *list != nullptr ? KOR_SUCCESS : BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED;
}

// ---- Nodes added one by one --------------------------------------------------------------------
BRUN_ADAPTER_LIST_ITEM* BrunAddPciLocationToList(BRUN_ADAPTER_LIST* list, KOR_DEVICE_LOCATION location,
                                                 const void* configSpace, bool initialize, uint32_t initFlags) {
    static const char* const self = "BrunAddPciLocationToList";
    if (list == nullptr) {
        KorDebugPrint(BRUN_ADD_CLASS, "AdapterList is NULL (in %s)\n", self);
        return nullptr;
    }
    auto* node = (BRUN_ADAPTER_NODE*)KOR_ALLOCATE(sizeof(BRUN_ADAPTER_NODE));
    if (node == nullptr) {
        KorDebugPrint(BRUN_ADD_CLASS, "Failed to allocate memory for Adapter Node (in %s)\n", self);
        return nullptr;
    }
    uint32_t buffer[BRUN_PCI_CONFIG_SPACE_SIZE / sizeof(uint32_t)] = {};
    const void* record = configSpace;
    if (record == nullptr) {
        KorReadPciConfigSpace(location, buffer, BRUN_PCI_CONFIG_SPACE_SIZE / sizeof(uint32_t));
        record = buffer;
    }
    BrunInitializeAdapterNodeSafe(location, record, BRUN_PCI_CONFIG_SPACE_SIZE, initialize, initFlags, node);
    memcpy(node->PciConfigSpace, record, BRUN_PCI_CONFIG_SPACE_SIZE);
    BRUN_ADAPTER_LIST_ITEM* item = _BrunAppendAdapterNode(node, list);
    if (item == nullptr) {
        KorDebugPrint(BRUN_ADD_CLASS, "Failed to allocate memory for Adapter Node (in %s)\n", self);
        if (node->AdapterHandle != nullptr) {
            BrunReleaseAdapter(node);
        }
    }
    KOR_FREE(node);
    return item;
}

BRUN_ADAPTER_LIST_ITEM* BrunAddDeviceLocationToList(BRUN_ADAPTER_LIST* list, KOR_DEVICE_LOCATION location,
                                                    const KOR_DEVICE* device, bool initialize, uint32_t initFlags) {
    static const char* const self = "BrunAddDeviceLocationToList";
    if (list == nullptr) {
        KorDebugPrint(BRUN_ADD_CLASS, "AdapterList is NULL (in %s)\n", self);
        return nullptr;
    }
    auto* node = (BRUN_ADAPTER_NODE*)KOR_ALLOCATE(sizeof(BRUN_ADAPTER_NODE));
    if (node == nullptr) {
        KorDebugPrint(BRUN_ADD_CLASS, "Failed to allocate memory for Adapter Node (in %s)\n", self);
        return nullptr;
    }
    KOR_DEVICE record = {};
    if (device != nullptr) {
        record = *device;
    } else {
        KOR_STATUS status = KorGetDeviceInformation(location, &record);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_ADD_CLASS, "KorGetDeviceInformation returned error 0x%X (in %s)\n", status, self);
            KOR_FREE(node);
            return nullptr;
        }
    }
    BRUN_ADAPTER_LIST_ITEM* item = nullptr;
    KOR_STATUS status =
        BrunInitializeAdapterNodeSafe(location, &record, BRUN_DEVICE_RECORD_SIZE, initialize, initFlags, node);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_ADD_CLASS, "BrunInitializeAdapterNodeSafe returned error 0x%X (in %s)\n", status, self);
    } else if ((status = KorGetPciDeviceFromKorDevice(&record, (PCI_DEVICE*)node->PciConfigSpace)) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_ADD_CLASS, "KorGetPciDeviceFromKorDevice returned error 0x%X (in %s)\n", status, self);
    } else {
        memcpy(&node->Device, &record, sizeof(KOR_DEVICE));
        item = _BrunAppendAdapterNode(node, list);
        if (item == nullptr) {
            KorDebugPrint(BRUN_ADD_CLASS, "Failed to allocate memory for Adapter Node (in %s)\n", self);
        }
    }
    // An adapter opened in a node that does not join the list is released, not leaked.
    if (item == nullptr && node->AdapterHandle != nullptr) {
        BrunReleaseAdapter(node);
    }
    KOR_FREE(node);
    return item;
}

// ---- Virtual functions ---------------------------------------------------------------------------
void _BrunScanForVirtualAdapters(KOR_ADAPTER_HANDLE handle, BRUN_ADAPTER_LIST* list) {
    if (list == nullptr) {
        return;
    }
    BrunFreeAdapterList(list);
    uint32_t count = 0;
    KOR_STATUS status = KorScanVirtualDevices(handle, nullptr, &count);
    if (count == 0) {
        return;
    }
    auto* locations = (KOR_DEVICE_LOCATION*)KOR_ALLOCATE(count * sizeof(KOR_DEVICE_LOCATION));
    if (locations == nullptr) {
        KorDebugPrint(BRUN_SCAN_CLASS, "Unable to scan the bus\n");
        return;
    }
    const uint32_t capacity = count;
    status = KorScanVirtualDevices(handle, locations, &count);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_SCAN_CLASS, "Unable to scan the bus\n");
        count = 0;
    }
    if (count > capacity) {
        count = capacity;
    }
    for (uint32_t i = 0; i < count; i++) {
        KOR_DEVICE device = {};
        status = KorGetDeviceInformation(locations[i], &device);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_SCAN_CLASS, "KorGetDeviceInformation failed %x!\n", status);
            continue;
        }
        auto* node = (BRUN_ADAPTER_NODE*)KOR_ALLOCATE(sizeof(BRUN_ADAPTER_NODE));
        if (node == nullptr) {
            break;
        }
        BrunInitializeAdapterNodeSafe(locations[i], &device, BRUN_DEVICE_RECORD_SIZE, true, 0, node);
        bool appended = _BrunAppendAdapterNode(node, list) != nullptr;
        if (!appended && node->AdapterHandle != nullptr) {
            BrunReleaseAdapter(node);
        }
        KOR_FREE(node);
        if (!appended) {
            break;
        }
    }
    KOR_FREE(locations);
}

KOR_STATUS BrunGenerateVirtualAdapterList(KOR_ADAPTER_HANDLE handle, BRUN_ADAPTER_LIST* list) {
    if (list == nullptr) {
        return BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED;
    }
    _BrunScanForVirtualAdapters(handle, list);
    return *list != nullptr ? KOR_SUCCESS : BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED;
}

// ---- Device-id filter --------------------------------------------------------------------------
KOR_STATUS BrunSetDeviceIdFilter(const BRUN_DEVICE_ID_FILTER* table, uint32_t count) {
    if (table == g_filterTable || count == g_filterCount) {
        return KOR_INVALID_PARAMETER;
    }
    g_filterTable = table;
    g_filterCount = count;
    return KOR_SUCCESS;
}

KOR_STATUS BrunClearDeviceIdFilter() {
    g_filterTable = nullptr;
    g_filterCount = 0;
    return KOR_SUCCESS;
}
