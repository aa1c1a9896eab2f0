// The PCI Express bridges above an adapter: the virtual bridge of its slot (the bridge whose
// secondary bus is the adapter's bus), the upstream PCI Express bridge, and the alignment of the
// adapter's maximum payload size with that bridge's. The searches scan every function once and
// read what each function's header holds, so a malformed chain cannot loop.
#pragma once

#include <cstdint>

#include "kor_adapter_records.h"
#include "kor_types.h"

constexpr uint8_t KOR_PCI_HEADER_TYPE_BRIDGE = 1;
constexpr uint8_t KOR_PCI_BASE_CLASS_BRIDGE = 0x06;
constexpr uint32_t KOR_PCI_SECONDARY_BUS_OFFSET = 0x19;
constexpr uint32_t KOR_PCIE_DEVICE_CONTROL = 8;  // from the PCI Express capability
constexpr uint16_t KOR_PCIE_MAX_PAYLOAD_MASK = 0x00E0;
constexpr uint32_t KOR_PCIE_MAX_PAYLOAD_SHIFT = 5;

// The bridge whose secondary bus is the location's bus: its bus and device/function bytes.
// 0xC86A4006 when there is none.
KOR_STATUS KorFindVirtualBridgeAssociatedWithTheSlot(KOR_DEVICE_LOCATION location, uint8_t* bus,
                                                     uint8_t* deviceFunction);
// The first PCI Express bridge (base class 0x06 with the capability) whose secondary bus is the
// location's bus; 0xC86A4002 when there is none.
KOR_STATUS _KorFindUpstreamBridge(KOR_DEVICE_LOCATION location, KOR_DEVICE_LOCATION* bridge);
// Lowers the larger of the adapter's and its upstream bridge's max-payload fields to the smaller.
KOR_STATUS KorAlignMaxPayloadSize(KOR_DEVICE_LOCATION location);
