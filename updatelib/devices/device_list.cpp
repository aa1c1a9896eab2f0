// The device list: built once from the adapter list (one device record per PCI segment and
// bus, its functions in PCI order; a function its family calls an adapter of its own, such as
// a chipset hub's LAN function on the platform's bus, gets a record alone), walked by the
// iterators and released at the end of the run together with the library's adapter list.
#include <cstring>

#include "devices/vem_device.h"
#include "families/vem_family_update_facts.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "vpd/vem_vpd.h"

namespace {

// The adapter list the function records point into, for the whole process.
BRUN_ADAPTER_LIST gAdapterList = nullptr;
// Cursor of VemGetNextSystemDevice.
uint32_t gSystemDeviceCursor = 0;
// Cursor of VemIterateThroughDeviceList: the item last handed out, NULL before the first.
const VEM_LIST_ITEM* gIteratorItem = nullptr;

// True when the node's family says its function is an adapter of its own.
bool _VemIsOwnAdapter(const BRUN_ADAPTER_NODE* node) {
    const KOR_MAC_TYPE mac = KorGetMacTypeFromLocation(node->Location);
    const VEM_FAMILY_UPDATE_FACTS* family = VemGetMacTypeFamilyUpdateFacts(mac);
    return family != nullptr && family->IsOwnAdapter != nullptr && family->IsOwnAdapter(mac);
}

}  // namespace

BRUN_ADAPTER_LIST _VemGetAdapterList() { return gAdapterList; }

VEM_STATUS _VemAddNewAdapter(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_DEVICE* device = static_cast<VEM_DEVICE*>(KOR_ALLOCATE(sizeof(VEM_DEVICE)));
    if (device == nullptr) {
        VEM_TRACE_FAILURE("KorAllocateMemory error", VEM_STATUS_NO_MEMORY);
        return VEM_GENERIC_ERROR;
    }
    VemListInitialize(&device->Functions);
    VemListInitialize(&device->Phys);
    VemListInitialize(&device->OromModule.Components);
    device->VersionCompare = 1;
    const VEM_STATUS status = VemListAddItemData(devices, device, sizeof(VEM_DEVICE));
    KOR_FREE(device);
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemListAddItemData error", status);
        return VEM_GENERIC_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemAddNewFunction(VEM_DEVICE* device, BRUN_ADAPTER_NODE* node) {
    if (device == nullptr || node == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_FUNCTION function = {};
    function.Node = node;
    function.Device = device;
    const VEM_STATUS status = VemListAddItemData(&device->Functions, &function, sizeof(function));
    if (status != VEM_SUCCESS) {
        VEM_TRACE_FAILURE("VemListAddItemData error", status);
        return VEM_GENERIC_ERROR;
    }
    device->CurrentFunction = static_cast<VEM_FUNCTION*>(VemListGetItemData(VemListGetTail(&device->Functions)));
    return VEM_SUCCESS;
}

VEM_STATUS VemGetDevicesList(VEM_LIST* devices) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    const KOR_STATUS scan = BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &gAdapterList);
    if (scan != KOR_SUCCESS) {
        VEM_TRACE_FAILURE("BrunGenerateAdapterList error", scan);
        return VEM_DEVICE_NOT_FOUND;
    }
    const BRUN_ADAPTER_NODE* previous = nullptr;
    bool previousOwnAdapter = false;
    const uint32_t count = BrunGetAdapterCount(gAdapterList);
    for (uint32_t n = 0; n < count; n++) {
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(gAdapterList, n);
        if (node == nullptr) {
            VEM_TRACE_FAILURE("BrunGetNthAdapter error", VEM_DEVICE_ERROR);
            return VEM_DEVICE_ERROR;
        }
        // Functions on one segment and bus form one adapter (the scan comes sorted), but a
        // function that is an adapter of its own shares its record with no other: three hub
        // functions on one bus are three adapters, each inventoried and written on its own.
        const bool ownAdapter = _VemIsOwnAdapter(node);
        if (previous == nullptr || previous->Location.Segment != node->Location.Segment ||
            previous->Location.Bus != node->Location.Bus || ownAdapter || previousOwnAdapter) {
            const VEM_STATUS added = _VemAddNewAdapter(devices);
            if (added != VEM_SUCCESS) {
                return added;
            }
        }
        VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetTail(devices)));
        const VEM_STATUS added = _VemAddNewFunction(device, node);
        if (added != VEM_SUCCESS) {
            return added;
        }
        previous = node;
        previousOwnAdapter = ownAdapter;
    }
    return VEM_SUCCESS;
}

VEM_STATUS _VemFreeDeviceStruct(VEM_DEVICE* device, bool releaseAdapters) {
    if (device == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VemListRemoveAllItems(&device->OromModule.Components);
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Phys); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_PHY* phy = static_cast<VEM_PHY*>(VemListGetItemData(item));
        if (phy != nullptr) {
            _VemFreeImageHandle(&phy->Image);
        }
    }
    VemListRemoveAllItems(&device->Phys);
    for (VEM_LIST_ITEM* item = VemListGetHead(&device->Functions); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_FUNCTION* function = static_cast<VEM_FUNCTION*>(VemListGetItemData(item));
        if (function == nullptr) {
            continue;
        }
        if (releaseAdapters && !function->UsesDevlink && function->Node != nullptr &&
            BrunGetAdapterHandle(function->Node) != nullptr) {
            if (BrunReleaseAdapter(function->Node) != KOR_SUCCESS) {
                VEM_TRACE_FAILURE("BrunReleaseAdapter error", VEM_DEVICE_ERROR);
            }
        }
        function->Node = nullptr;
        function->Phy = nullptr;
    }
    VemListRemoveAllItems(&device->Functions);
    // The records the device pointed at are gone with the lists.
    device->CurrentFunction = nullptr;
    _VemFreeImageHandle(&device->NvmModule.Image);
    _VemFreeImageHandle(&device->EepromModule.Image);
    _VemFreeImageHandle(&device->RoModule.Image);
    _VemFreeImageHandle(&device->IdeepromModule.Image);
    _VemFreeImageHandle(&device->PhyModule.Image);
    _VemFreeDeviceVpd(device);
    return VEM_SUCCESS;
}

VEM_STATUS VemFreeDevicesList(VEM_LIST* devices, bool releaseAdapters) {
    if (devices == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(item));
        if (device != nullptr) {
            _VemFreeDeviceStruct(device, releaseAdapters);
        }
    }
    gIteratorItem = nullptr;
    return VemListRemoveAllItems(devices);
}

void VemFreeAdapterList() {
    BrunFreeAdapterList(&gAdapterList);
    gAdapterList = nullptr;
    gSystemDeviceCursor = 0;
}

VEM_STATUS VemGetNextSystemDevice(BRUN_ADAPTER_NODE** node, uint32_t* count) {
    if (node == nullptr) {
        gSystemDeviceCursor = 0;
        if (count != nullptr) {
            *count = BrunGetAdapterCount(gAdapterList);
        }
        return VEM_SUCCESS;
    }
    *node = nullptr;
    if (gSystemDeviceCursor >= BrunGetAdapterCount(gAdapterList)) {
        return VEM_SUCCESS;
    }
    *node = BrunGetNthAdapter(gAdapterList, gSystemDeviceCursor++);
    if (*node == nullptr) {
        VEM_TRACE_FAILURE("BrunGetNthAdapter error", VEM_DEVICE_ERROR);
        return VEM_DEVICE_ERROR;
    }
    return VEM_SUCCESS;
}

VEM_DEVICE* VemIterateThroughDeviceList(const VEM_LIST* devices) {
    if (devices == nullptr) {
        gIteratorItem = nullptr;
        return nullptr;
    }
    gIteratorItem = (gIteratorItem == nullptr) ? VemListGetHead(devices) : VemListGetNextItem(gIteratorItem);
    if (gIteratorItem == nullptr) {
        return nullptr;  // the next call starts again at the head
    }
    return static_cast<VEM_DEVICE*>(VemListGetItemData(gIteratorItem));
}

VEM_STATUS VemCountDeviceNumberByState(const VEM_LIST* devices, uint32_t mask, uint32_t* count) {
    if (devices == nullptr || count == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    for (VEM_LIST_ITEM* item = VemListGetHead(devices); item != nullptr; item = VemListGetNextItem(item)) {
        const VEM_DEVICE* device = static_cast<const VEM_DEVICE*>(VemListGetItemData(item));
        if (device != nullptr && (device->State & mask) != 0) {
            (*count)++;
        }
    }
    return VEM_SUCCESS;
}
