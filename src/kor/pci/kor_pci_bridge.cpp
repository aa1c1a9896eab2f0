// The PCI Express bridges above an adapter.
#include "kor_pci_bridge.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t KOR_BRIDGE_CLASS = 0x400000;
constexpr uint16_t KOR_BRIDGE_SCAN_CAPACITY = 1024;
constexpr uint32_t KOR_PCI_HEADER_DWORDS = 64;

// Every function of the buses, in an allocated array the caller frees.
KOR_STATUS _KorBridgeScan(KOR_DEVICE_LOCATION** locations, uint16_t* count) {
    *count = KOR_BRIDGE_SCAN_CAPACITY;
    *locations = static_cast<KOR_DEVICE_LOCATION*>(KOR_ALLOCATE(sizeof(KOR_DEVICE_LOCATION) * *count));
    if (*locations == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const KOR_STATUS status = KorScanPciExBus(*locations, count);
    if (status != KOR_SUCCESS) {
        KOR_FREE(*locations);
        *locations = nullptr;
    }
    return status;
}

bool _KorIsBridgeAbove(const uint32_t* header, uint8_t bus) {
    const uint16_t vendor = (uint16_t)header[0];
    const uint16_t device = (uint16_t)(header[0] >> 16);
    const uint8_t headerType = (uint8_t)((header[3] >> 16) & 0x0F);
    const uint8_t secondary = (uint8_t)(header[6] >> 8);
    return vendor != 0xFFFF && device != 0xFFFF && headerType == KOR_PCI_HEADER_TYPE_BRIDGE && secondary == bus;
}

// The device control word of the location's PCI Express capability, and its offset.
KOR_STATUS _KorDeviceControl(KOR_DEVICE_LOCATION location, uint32_t* capability, uint16_t* control,
                             const char* headerFailure, const char* capabilityFailure) {
    uint32_t header[KOR_PCI_HEADER_DWORDS];
    if (_KorReadPciConfigDwords(location, header, KOR_PCI_HEADER_DWORDS) != KOR_SUCCESS) {
        KorDebugPrint(KOR_BRIDGE_CLASS, "%s", headerFailure);
        return KOR_PCI_CONFIG_UNAVAILABLE;
    }
    if (_KorFindCapabilityInConfigCopy(reinterpret_cast<const uint8_t*>(header), KOR_PCI_CAP_PCI_EXPRESS, capability) ==
            nullptr ||
        *capability + KOR_PCIE_DEVICE_CONTROL + 2 > sizeof(header)) {
        KorDebugPrint(KOR_BRIDGE_CLASS, "%s", capabilityFailure);
        return KOR_PCI_CAPABILITY_NOT_FOUND;
    }
    memcpy(control, reinterpret_cast<const uint8_t*>(header) + *capability + KOR_PCIE_DEVICE_CONTROL, 2);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS KorFindVirtualBridgeAssociatedWithTheSlot(KOR_DEVICE_LOCATION location, uint8_t* bus,
                                                     uint8_t* deviceFunction) {
    KorDebugPrint(KOR_BRIDGE_CLASS, " FUNC: KorFindVirtualBridgeAssociatedWithTheSlot \n");
    if (bus == nullptr || deviceFunction == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION* locations = nullptr;
    uint16_t count = 0;
    if (_KorBridgeScan(&locations, &count) != KOR_SUCCESS) {
        KorDebugPrint(KOR_BRIDGE_CLASS, "Unable to scan the bus\n");
        return KOR_NOT_A_PCI_SLOT;
    }
    KOR_STATUS status = KOR_NOT_A_PCI_SLOT;
    for (uint16_t i = 0; i < count && status != KOR_SUCCESS; i++) {
        uint32_t header[7] = {};
        if (KorReadPciConfig32(locations[i], 0, &header[0]) != KOR_SUCCESS ||
            KorReadPciConfig32(locations[i], 3, &header[3]) != KOR_SUCCESS ||
            KorReadPciConfig32(locations[i], 6, &header[6]) != KOR_SUCCESS) {
            KorDebugPrint(KOR_BRIDGE_CLASS, "Error: PciEx header reading failed!\n");
            continue;
        }
        if (_KorIsBridgeAbove(header, location.Bus)) {
            *bus = locations[i].Bus;
            *deviceFunction = locations[i].DeviceFunction;
            KorDebugPrint(KOR_BRIDGE_CLASS, "The Virtual Bridge  Bus %x, Dev %x and Function %x\n", *bus,
                          KorLocationDevice(locations[i]), KorLocationFunction(locations[i]));
            status = KOR_SUCCESS;
        }
    }
    KOR_FREE(locations);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_BRIDGE_CLASS, "Bridge was not found\n");
    }
    return status;
}

KOR_STATUS _KorFindUpstreamBridge(KOR_DEVICE_LOCATION location, KOR_DEVICE_LOCATION* bridge) {
    if (bridge == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION* locations = nullptr;
    uint16_t count = 0;
    const KOR_STATUS scanned = _KorBridgeScan(&locations, &count);
    if (scanned == KOR_RESOURCE_ALLOCATION_FAILED) {
        return scanned;
    }
    if (scanned != KOR_SUCCESS || count == 0) {
        if (locations != nullptr) {
            KOR_FREE(locations);
        }
        return KOR_INVALID_PCI_SLOT;
    }
    KOR_STATUS status = KOR_INVALID_PCI_SLOT;
    for (uint16_t i = 0; i < count && status != KOR_SUCCESS; i++) {
        uint32_t header[KOR_PCI_HEADER_DWORDS];
        if (_KorReadPciConfigDwords(locations[i], header, KOR_PCI_HEADER_DWORDS) != KOR_SUCCESS) {
            continue;
        }
        uint32_t capability = 0;
        if (_KorFindCapabilityInConfigCopy(reinterpret_cast<const uint8_t*>(header), KOR_PCI_CAP_PCI_EXPRESS,
                                           &capability) == nullptr ||
            (header[2] >> 24) != KOR_PCI_BASE_CLASS_BRIDGE) {
            continue;
        }
        KorDebugPrint(KOR_BRIDGE_CLASS, "%d.%d.%d has PCI Express Capability\n", locations[i].Bus,
                      KorLocationDevice(locations[i]), KorLocationFunction(locations[i]));
        if ((uint8_t)(header[6] >> 8) == location.Bus) {
            *bridge = locations[i];
            status = KOR_SUCCESS;
        }
    }
    KOR_FREE(locations);
    return status;
}

KOR_STATUS KorAlignMaxPayloadSize(KOR_DEVICE_LOCATION location) {
    KOR_DEVICE_LOCATION bridge = {};
    KOR_STATUS status = _KorFindUpstreamBridge(location, &bridge);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t nicCap = 0;
    uint16_t nicControl = 0;
    status = _KorDeviceControl(location, &nicCap, &nicControl, "PCIe Init Error: cannot get PCI device information\n",
                               "PCIe Init Error: cannot get PCI capability structure\n");
    if (status == KOR_PCI_CAPABILITY_NOT_FOUND) {
        return KOR_SUCCESS;  // nothing to align on a function without the capability
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint32_t bridgeCap = 0;
    uint16_t bridgeControl = 0;
    status =
        _KorDeviceControl(bridge, &bridgeCap, &bridgeControl, "PCIe Init Error: cannot get Bridge device information\n",
                          "PCIe Init Error: cannot get Bridge capability structure\n");
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint16_t nicField = (uint16_t)((nicControl & KOR_PCIE_MAX_PAYLOAD_MASK) >> KOR_PCIE_MAX_PAYLOAD_SHIFT);
    const uint16_t bridgeField = (uint16_t)((bridgeControl & KOR_PCIE_MAX_PAYLOAD_MASK) >> KOR_PCIE_MAX_PAYLOAD_SHIFT);
    if (nicField == bridgeField) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_BRIDGE_CLASS,
                  "PCIe Init: MAX Payload misalignment found (Bridge: 0x%X, NIC: 0x%X). Align to lower value.\n",
                  bridgeField, nicField);
    const bool lowerNic = nicField > bridgeField;
    const KOR_DEVICE_LOCATION target = lowerNic ? location : bridge;
    const uint32_t index = ((lowerNic ? nicCap : bridgeCap) + KOR_PCIE_DEVICE_CONTROL) / 4;
    uint32_t dword = 0;
    status = KorReadPciConfig32(target, index, &dword);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint16_t lower = lowerNic ? bridgeField : nicField;
    dword = (dword & ~(uint32_t)KOR_PCIE_MAX_PAYLOAD_MASK) | ((uint32_t)lower << KOR_PCIE_MAX_PAYLOAD_SHIFT);
    return KorWritePciConfig32(target, index, dword);
}
