// The device list: the adapter list's supported functions grouped by PCI segment and bus,
// the selection by index or location, and the release of every device and port.
#include <cstdio>
#include <cstring>

#include "devices/orva_device.h"
#include "family/orva_family.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_os.h"
#include "log/orva_log.h"

namespace {

// The MAC types the tool configures say so in their facts, with the maker's device ids they
// are limited to where they list any.
bool _OrvaIsSupportedDevice(KOR_MAC_TYPE macType, const KOR_DEVICE& device) {
    const KOR_MAC_TYPE_FACTS* facts = KorGetMacTypeFacts(macType);
    if (facts == nullptr || (facts->Traits & KOR_MAC_TRAIT_PORT_OPTIONS) == 0) {
        return false;
    }
    if (facts->PortOptionDeviceIdCount == 0) {
        return true;
    }
    for (uint32_t i = 0; i < facts->PortOptionDeviceIdCount; i++) {
        if (device.VendorId == KOR_MAKER_VENDOR_ID && device.DeviceId == facts->PortOptionDeviceIds[i]) {
            return true;
        }
    }
    return false;
}

ORVA_PORT* _OrvaGetPort(ORVA_DEVICE* device, uint32_t port) {
    return (ORVA_PORT*)VemListGetItemData(OrvaListGetItemByIndex(&device->Ports, port));
}

// The checks shared by the identity and location reads: 0 with the port's node.
ORVA_STATUS _OrvaGetPortNode(ORVA_DEVICE* device, uint32_t port, BRUN_ADAPTER_NODE** node) {
    if (device == nullptr || VemListGetHead(&device->Ports) == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    if (VemListGetCount(&device->Ports) == 0) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "OrvaListGetSize error");
        return ORVA_CORRUPTED_PORT_CONFIG;
    }
    if (port >= VemListGetCount(&device->Ports)) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_PORT* record = _OrvaGetPort(device, port);
    if (record == nullptr || record->Device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    *node = record->Device;
    return ORVA_SUCCESS;
}

}  // namespace

bool OrvaIsDeviceSupported(const BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return false;
    }
    const KOR_MAC_TYPE macType = KorGetMacTypeFromLocation(node->Location);
    return _OrvaIsSupportedDevice(macType, node->Device);
}

ORVA_DEVICE* OrvaGetDeviceAt(ORVA_LIST* list, uint32_t index) {
    return (ORVA_DEVICE*)VemListGetItemData(OrvaListGetItemByIndex(list, index));
}

KOR_ADAPTER_HANDLE OrvaGetPrimaryAdapterHandle(const ORVA_DEVICE* device) {
    return device != nullptr ? BrunGetAdapterHandle(device->PrimaryAdapter) : nullptr;
}

uint32_t OrvaGetPortCount(const ORVA_DEVICE* device) { return device != nullptr ? VemListGetCount(&device->Ports) : 0; }

ORVA_STATUS OrvaGetDevicesList(ORVA_LIST* list) {
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    BRUN_ADAPTER_LIST adapters = nullptr;
    KOR_STATUS listStatus = BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &adapters);
    if (listStatus == BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED) {
        return ORVA_NO_SUPPORTED_ADAPTERS;
    }
    if (listStatus != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "BrunGenerateAdapterList error", listStatus);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    ORVA_STATUS status = ORVA_SUCCESS;
    const BRUN_ADAPTER_NODE* previous = nullptr;
    const uint32_t count = BrunGetAdapterCount(adapters);
    for (uint32_t i = 0; i < count && status == ORVA_SUCCESS; i++) {
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(adapters, i);
        if (node == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "OrvaGetAdapterListItem returned NULL");
            status = ORVA_ADAPTER_ACCESS_FAILED;
            break;
        }
        if (OrvaIsDeviceSupported(node)) {
            if (previous == nullptr || previous->Location.Bus != node->Location.Bus ||
                previous->Location.Segment != node->Location.Segment) {
                ORVA_DEVICE device = {};
                status = OrvaListAddItemData(list, &device, sizeof device);
                if (status != ORVA_SUCCESS) {
                    ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaListAddItemData error", status);
                    break;
                }
            }
            // Each port owns its own copy of the node; the adapter list is freed below.
            auto* copy = (BRUN_ADAPTER_NODE*)KOR_ALLOCATE(sizeof(BRUN_ADAPTER_NODE));
            if (copy == nullptr) {
                status = ORVA_NO_MEMORY;
                ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaListAddItemData error", status);
                break;
            }
            memcpy(copy, node, sizeof *copy);
            ORVA_PORT port = {copy, copy, ORVA_PORT_NOT_INITIALIZED};
            auto* device = (ORVA_DEVICE*)VemListGetItemData(VemListGetTail(list));
            status = OrvaListAddItemData(&device->Ports, &port, sizeof port);
            if (status != ORVA_SUCCESS) {
                KOR_FREE(copy);
                ORVA_LOG_STATUS(ORVA_SOURCE_ENTRY, "OrvaListAddItemData error", status);
                break;
            }
            // Grouped with the previous supported function only: an unsupported function
            // between two adapters must not join them.
            previous = node;
        }
    }
    BrunFreeAdapterList(&adapters);
    return status;
}

uint32_t OrvaGetDeviceIndex(ORVA_LIST* list, const char* location) {
    if (list == nullptr || location == nullptr || location[0] == '\0') {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_ENTRY, "Invalid input parameters error");
        return 0;
    }
    int segment = 0;
    int bus = 0;
    char extra = 0;
    if (KorScanFormattedString(location, "%03d:%03d%c", &segment, &bus, &extra) != 2) {
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "Incorrect command line parameter\n");
        return 0;
    }
    uint32_t index = 1;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item), index++) {
        auto* device = (ORVA_DEVICE*)VemListGetItemData(item);
        KOR_DEVICE_LOCATION first = {};
        if (device == nullptr || OrvaGetPciLocation(device, 0, &first) != ORVA_SUCCESS) {
            return 0;
        }
        if (first.Segment == segment && first.Bus == bus) {
            return index;
        }
    }
    return 0;
}

uint32_t OrvaSetDeviceStatus(uint32_t status, uint32_t newStatus) {
    if (status == ORVA_DEVICE_NOT_INITIALIZED) {
        return newStatus;
    }
    if (status == ORVA_DEVICE_ALL_PORTS_READY && newStatus == ORVA_DEVICE_ALL_PORTS_FAILED) {
        return ORVA_DEVICE_SOME_PORTS_FAILED;
    }
    if (status == ORVA_DEVICE_SOME_PORTS_FAILED &&
        (newStatus == ORVA_DEVICE_ALL_PORTS_READY || newStatus == ORVA_DEVICE_ALL_PORTS_FAILED)) {
        return ORVA_DEVICE_SOME_PORTS_FAILED;
    }
    if (status == ORVA_DEVICE_ALL_PORTS_FAILED && newStatus == ORVA_DEVICE_ALL_PORTS_READY) {
        return ORVA_DEVICE_SOME_PORTS_FAILED;
    }
    return newStatus;
}

void OrvaReleaseDeviceOptions(ORVA_DEVICE* device) {
    if (device == nullptr) {
        return;
    }
    const ORVA_FAMILY_TABLE* family = OrvaGetFamilyOfOptionsKind(device->OptionsKind);
    if (family != nullptr && family->ReleaseOptions != nullptr && device->Options != nullptr) {
        family->ReleaseOptions(device);
    }
    KOR_FREE(device->Options);
    device->Options = nullptr;
    device->OptionsKind = ORVA_OPTIONS_NONE;
}

void* OrvaTakeDeviceOptions(ORVA_DEVICE* device, uint32_t kind, size_t size) {
    if (device == nullptr) {
        return nullptr;
    }
    OrvaReleaseDeviceOptions(device);
    void* record = KOR_ALLOCATE(size);
    if (record == nullptr) {
        return nullptr;
    }
    memset(record, 0, size);
    device->Options = record;
    device->OptionsKind = kind;
    return record;
}

void* OrvaGetDeviceOptions(const ORVA_DEVICE* device, uint32_t kind) {
    return device != nullptr && kind != ORVA_OPTIONS_NONE && device->OptionsKind == kind ? device->Options : nullptr;
}

ORVA_STATUS OrvaReleaseDevice(ORVA_DEVICE* device) {
    ORVA_TRACE_ENTRY();
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_STATUS status = ORVA_SUCCESS;
    OrvaReleaseDeviceOptions(device);
    for (ORVA_LIST_ITEM* item = VemListGetHead(&device->Ports); item != nullptr; item = VemListGetNextItem(item)) {
        auto* port = (ORVA_PORT*)VemListGetItemData(item);
        if (port == nullptr || port->Node == nullptr) {
            continue;
        }
        if (port->Node->AdapterHandle != nullptr && BrunReleaseAdapter(port->Node) != KOR_SUCCESS) {
            status = ORVA_RELEASE_FAILED;
        }
        KOR_FREE(port->Node);
        port->Node = nullptr;
        port->Device = nullptr;
    }
    device->PrimaryAdapter = nullptr;
    OrvaListRemoveAllItems(&device->Ports);
    return status;
}

ORVA_STATUS OrvaReleaseDevicesList(ORVA_LIST* list) {
    ORVA_STATUS status = ORVA_SUCCESS;
    for (ORVA_LIST_ITEM* item = VemListGetHead(list); item != nullptr; item = VemListGetNextItem(item)) {
        ORVA_STATUS released = OrvaReleaseDevice((ORVA_DEVICE*)VemListGetItemData(item));
        if (released != ORVA_SUCCESS) {
            status = released;
        }
    }
    OrvaListRemoveAllItems(list);
    return status;
}

ORVA_STATUS OrvaGetDeviceId(ORVA_DEVICE* device, uint32_t port, uint16_t* vendorId, uint16_t* deviceId,
                            uint16_t* subsystemVendorId, uint16_t* subsystemId) {
    BRUN_ADAPTER_NODE* node = nullptr;
    ORVA_STATUS status = _OrvaGetPortNode(device, port, &node);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    if (vendorId != nullptr)
        *vendorId = node->Device.VendorId;
    if (deviceId != nullptr)
        *deviceId = node->Device.DeviceId;
    if (subsystemVendorId != nullptr)
        *subsystemVendorId = node->Device.SubsystemVendorId;
    if (subsystemId != nullptr)
        *subsystemId = node->Device.SubsystemId;
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaGetPciLocation(ORVA_DEVICE* device, uint32_t port, KOR_DEVICE_LOCATION* location) {
    if (location == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    memset(location, 0, sizeof *location);
    BRUN_ADAPTER_NODE* node = nullptr;
    ORVA_STATUS status = _OrvaGetPortNode(device, port, &node);
    if (status == ORVA_SUCCESS) {
        *location = node->Location;
    }
    return status;
}
