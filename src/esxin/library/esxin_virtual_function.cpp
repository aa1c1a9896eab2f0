// A virtual function's OS side in tool-driver mode. A virtual function is a PCI function of
// its own, which the kernel knows by its routing id: its parent's routing id plus the first
// VF offset and n strides of the parent's SR-IOV capability. Its location record names the
// parent (its own device/function byte is the module's handle, not the routing id), so the
// function is found among the parent's enabled virtual functions as the one whose memory
// resource is the record's register BAR. Its kernel device then gives it DMA memory, the way
// any function gets it; its BARs stay those of the record.
#include <cstring>

#include "esxin_tooldriver.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"

namespace {

// PCI Express extended capabilities: the list starts at 0x100; a header holds the id in bits
// 0-15 and the next capability's offset in bits 20-31.
constexpr uint32_t KOR_PCIE_EXTENDED_FIRST = 0x100;
constexpr uint32_t KOR_PCIE_EXTENDED_END = 0x1000;
constexpr uint32_t KOR_PCIE_EXTENDED_STEPS = (KOR_PCIE_EXTENDED_END - KOR_PCIE_EXTENDED_FIRST) / 4;
constexpr uint32_t KOR_PCIE_CAPABILITY_SRIOV = 0x0010;
// SR-IOV capability fields: NumVFs (bits 0-15) and the first VF offset (bits 0-15) with the
// VF stride (bits 16-31).
constexpr uint32_t KOR_SRIOV_NUM_VFS = 0x10;
constexpr uint32_t KOR_SRIOV_OFFSET_STRIDE = 0x14;

KOR_STATUS _KorReadConfig(const KOR_DEVICE_LOCATION& location, uint32_t byteOffset, uint32_t* value) {
    return _KorOsSpecReadPciConfigDword(&location, byteOffset / 4, value);
}

// The byte offset of the SR-IOV capability in the parent's extended configuration space, 0
// when it has none.
uint32_t _KorFindSriovCapability(const KOR_DEVICE_LOCATION& parent) {
    uint32_t at = KOR_PCIE_EXTENDED_FIRST;
    for (uint32_t step = 0; step < KOR_PCIE_EXTENDED_STEPS && at >= KOR_PCIE_EXTENDED_FIRST; ++step) {
        uint32_t header = 0;
        if (_KorReadConfig(parent, at, &header) != KOR_SUCCESS || header == 0 || header == 0xFFFFFFFF) {
            return 0;
        }
        if ((header & 0xFFFF) == KOR_PCIE_CAPABILITY_SRIOV) {
            return at;
        }
        at = (header >> 20) & 0xFFC;
    }
    return 0;
}

KOR_DEVICE_LOCATION _KorLocationOfRoutingId(uint32_t routingId, uint8_t segment) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = (uint8_t)(routingId >> 8);
    location.DeviceFunction = KorMakeDeviceFunction((routingId >> 3) & 0x1F, routingId & 7);
    location.Segment = segment;
    return location;
}

// Whether the function's first memory resource (its register BAR) is at `address`.
bool _KorRegisterBarIs(const KOR_DEVICE& resources, uint64_t address) {
    for (uint32_t i = 0; i < resources.BarCount && i < KOR_DEVICE_BAR_COUNT; ++i) {
        if (resources.Bars[i].Type == KOR_BAR_TYPE_MEMORY) {
            return resources.Bars[i].Address == address;
        }
    }
    return false;
}

}  // namespace

KOR_STATUS _KorOsSpecConnectVirtualFunction(KOR_DEVICE_LOCATION location, const KOR_DEVICE* device,
                                            KorOsAdapter* adapter) {
    if (device == nullptr || adapter == nullptr || adapter->OsContext == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_OS_DEVICE_CONTEXT* context = adapter->OsContext;
    // The parent word: bus in byte 0, device/function in byte 1, segment in byte 3.
    KOR_DEVICE_LOCATION parent = {};
    parent.Bus = (uint8_t)location.BaseDriverId;
    parent.DeviceFunction = (uint8_t)(location.BaseDriverId >> 8);
    parent.Segment = (uint8_t)(location.BaseDriverId >> 24);
    const uint32_t sriov = _KorFindSriovCapability(parent);
    uint32_t numVfs = 0;
    uint32_t offsetStride = 0;
    if (sriov == 0 || _KorReadConfig(parent, sriov + KOR_SRIOV_NUM_VFS, &numVfs) != KOR_SUCCESS ||
        _KorReadConfig(parent, sriov + KOR_SRIOV_OFFSET_STRIDE, &offsetStride) != KOR_SUCCESS ||
        device->BarCount == 0 || device->Bars[0].Address == 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: the parent's SR-IOV capability names no function\n", __func__);
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    const uint32_t parentId = (uint32_t)parent.Bus << 8 | KorLocationDevice(parent) << 3 | KorLocationFunction(parent);
    const uint32_t first = parentId + (offsetStride & 0xFFFF);
    const uint32_t stride = offsetStride >> 16;
    for (uint32_t n = 0; n < (numVfs & 0xFFFF); ++n) {
        const uint32_t routingId = first + n * stride;
        if (routingId > 0xFFFF) {
            break;
        }
        const KOR_DEVICE_LOCATION function = _KorLocationOfRoutingId(routingId, parent.Segment);
        // The resources go into a scratch record: the module's record keeps its BARs.
        KOR_DEVICE resources = *device;
        context->KernelDevice = 0;
        if (_KorRequestPciMemoryRegions(context, &function, &resources) == KOR_SUCCESS &&
            _KorRegisterBarIs(resources, device->Bars[0].Address)) {
            context->FunctionLocation = function;
            context->VirtualFunction = 1;
            KorDebugPrint(KOR_ZT_DEBUG_RESOURCE, "%s: virtual function at %d/%d/%d\n", __func__, function.Bus,
                          (int)KorLocationDevice(function), (int)KorLocationFunction(function));
            return KOR_SUCCESS;
        }
        if (context->KernelDevice != 0) {
            // Resources of another function were taken: give them back.
            (void)_KorOsSpecReleaseFunctionResources(context, function);
        }
    }
    context->KernelDevice = 0;
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: no enabled virtual function has the register BAR %p\n", __func__,
                  (void*)(uintptr_t)device->Bars[0].Address);
    return KOR_PCI_CONFIG_UNAVAILABLE;
}
