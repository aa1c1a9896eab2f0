// The access layer's view of PCI: device records built from configuration space, the
// device-id override table, configuration-space access (the first 256 bytes and the PCI
// Express extended space of 4 KB a function), capability searches and the bus scans.
//
// Every configuration dword goes through the OS layer: in tool-driver mode a read or write
// is a request to the tool kernel driver; in base-driver mode reads go to the native base
// driver, while writes, masked writes and every extended-space access answer 0xC86A4003.
// The extended space is memory: the function's 4 KB window at the MCFG configuration base
// (kor_firmware_tables.h) ORed with bus << 20, device << 15 and function << 12.
//
// Not locked: both programs are single-threaded.
#pragma once

#include <cstdint>

#include "kor_adapter_records.h"
#include "kor_status.h"
#include "kor_types.h"

// Sizes of the configuration spaces.
constexpr uint32_t KOR_PCI_CONFIG_DWORDS = 64;  // first 256 bytes
constexpr uint32_t KOR_PCI_CONFIG_SIZE = 256;
constexpr uint32_t KOR_PCIE_CONFIG_DWORDS = 1024;  // 4 KB extended space
constexpr uint32_t KOR_PCIE_CONFIG_SIZE = 4096;

// Capability ids.
constexpr uint8_t KOR_PCI_CAP_MSI = 0x05;
constexpr uint8_t KOR_PCI_CAP_PCIX = 0x07;
constexpr uint8_t KOR_PCI_CAP_PCI_EXPRESS = 0x10;
constexpr uint8_t KOR_PCI_CAP_MSIX = 0x11;

// Entries of the device-id override table.
constexpr uint32_t KOR_DEVICE_ID_OVERRIDE_COUNT = 128;
// The vendor id that a device-id override leaves in place.
constexpr uint16_t KOR_OVERRIDE_KEEPS_VENDOR_ID = 0x1678;

// ---- Locations and device records ---------------------------------------------------------
// A virtual-function location is answered by its owning module's GetVirtualFunctionInfo
// (0xC86A0003 while no module is registered for it; 1 for an owner other than 0 and 3);
// any other by the OS layer. A device-id override is applied whatever the status.
KOR_STATUS KorGetDeviceInformation(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
KOR_STATUS _KorLookupScannedLocation(const KOR_DEVICE_LOCATION* location, KOR_DEVICE_LOCATION* scanned);
KOR_STATUS KorGetDeviceLocationFromIds(const uint8_t* header, KOR_DEVICE_LOCATION* location);
// Location word: bus in bits 0-7, device and function in bits 8-15.
KOR_STATUS KorGetDeviceLocationFromPciExpressSlot(uint32_t locationWord, KOR_DEVICE_LOCATION* location);
KOR_STATUS KorGetDeviceLocationFromKorDevice(const KOR_DEVICE* device, KOR_DEVICE_LOCATION* location);
// Address of the index-th BAR (from 0) of `type` (KOR_BAR_TYPE_IO, KOR_BAR_TYPE_MEMORY); 0 when none.
uint64_t KorGetDeviceBarAddress(const KOR_DEVICE* device, uint32_t index, uint32_t type);
// Records the device id to use for the location; `record` (optional) is a KOR_DEVICE or,
// without the signature, a 64-byte configuration header, and gets the id too.
KOR_STATUS KorSetDeviceId(const KOR_DEVICE_LOCATION* location, uint16_t deviceId, void* record);
KOR_STATUS _KorFindDeviceIdOverride(const KOR_DEVICE_LOCATION* location, uint16_t* deviceId);
// Empties the override table (OS-layer start-up).
void _KorResetDeviceIdOverrides();
bool _KorIsSameLocation(const KOR_DEVICE_LOCATION* a, const KOR_DEVICE_LOCATION* b);
// True when the location is in the virtual-function form with its flag set.
bool _KorIsVirtualFunctionLocation(const KOR_DEVICE_LOCATION& location);

// ---- Configuration space (dword index = byte offset / 4) -----------------------------------
KOR_STATUS KorReadPciConfigSpace(KOR_DEVICE_LOCATION location, uint32_t* buffer, uint32_t dwordCount);
KOR_STATUS KorReadPciConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value);
// True when no function answers at the location any more: its vendor and device ids read all
// ones, as a function gone from the bus reads (its power cut; no function has those ids).
// Whatever would wait on such a function, or try again, would wait for nothing.
bool KorPciFunctionGone(KOR_DEVICE_LOCATION location);
KOR_STATUS KorReadPciConfig32Ex(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables, uint32_t* value);
KOR_STATUS KorWritePciConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value);
KOR_STATUS KorWritePciConfig32Ex(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables, uint32_t value);
KOR_STATUS KorReadPciConfig16(KOR_DEVICE_LOCATION location, uint32_t offset, uint16_t* value);
KOR_STATUS KorWritePciConfig16(KOR_DEVICE_LOCATION location, uint32_t offset, uint16_t value);
KOR_STATUS _KorReadPciConfigDwordChecked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value);
KOR_STATUS _KorWritePciConfigDwordChecked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value);
KOR_STATUS _KorReadPciConfigDwordMasked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables,
                                        uint32_t* value);
// Dwords 0 to count - 1 (count 1 to 1024); a device-id override is applied to the copy.
KOR_STATUS _KorReadPciConfigDwords(KOR_DEVICE_LOCATION location, uint32_t* buffer, uint32_t count);
bool _KorIsMultiFunctionDevice(KOR_DEVICE_LOCATION location);
KOR_STATUS _KorIsBar0Memory64(KOR_DEVICE_LOCATION location, bool* is64);

// ---- PCI Express extended configuration space ---------------------------------------------------
KOR_STATUS KorReadPciExConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value);
KOR_STATUS KorReadPciExConfigspace(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, void* buffer);
KOR_STATUS KorWritePciExConfig32(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value);
KOR_STATUS KorWritePCiExConfigSpace(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, const void* data);
// 0 and the configuration base of bus 0, device 0, function 0; 0xC86A0002 above 4 GB.
KOR_STATUS KorGetPciExpressBaseAddress(uint32_t* base);
// The extended space in tool-driver mode only (else 0xC86A4003).
KOR_STATUS _KorReadPciExConfigBlock(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, void* buffer);
KOR_STATUS _KorWritePciExConfigBlock(KOR_DEVICE_LOCATION location, uint32_t offset, uint32_t count, const void* data);
KOR_STATUS _KorWritePciExConfig16(KOR_DEVICE_LOCATION location, uint32_t offset, uint16_t value);
KOR_STATUS _KorWritePciExConfig8(KOR_DEVICE_LOCATION location, uint32_t offset, uint8_t value);
KOR_STATUS KorWritePciExConfig32Masked(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t byteEnables,
                                       uint32_t value);

// ---- Capabilities -------------------------------------------------------------------------------
// The walks stop after KOR_PCI_CAPABILITY_WALK_LIMIT entries, so a looped list ends as "not found".
constexpr uint32_t KOR_PCI_CAPABILITY_WALK_LIMIT = 48;
KOR_STATUS _KorFindPciCapability(KOR_DEVICE_LOCATION location, uint8_t id, uint32_t* offset);
KOR_STATUS KorFindPciExpressCapability(KOR_DEVICE_LOCATION location);
// Pointer to the capability inside a 256-byte copy (and its offset), or NULL.
const uint8_t* _KorFindCapabilityInConfigCopy(const uint8_t* config, uint8_t id, uint32_t* offset);
KOR_STATUS _KorFindExtendedCapability(const uint8_t* config, uint16_t id, uint32_t* offset);
bool KorHasPciCapability(KOR_DEVICE_LOCATION location, uint8_t id, uint32_t* offset);
bool KorIsPciXDevice(KOR_DEVICE_LOCATION location);

// ---- Scans ---------------------------------------------------------------------------------------
// The OS layer's list of functions: KorScanPciBus (kor_os_pci.h).
// Probes every bus and device through direct configuration reads; *count becomes the number found.
KOR_STATUS KorScanPciExBus(KOR_DEVICE_LOCATION* locations, uint16_t* count);
KOR_STATUS KorGetPciMaxFunction(const KOR_DEVICE_LOCATION* location, uint32_t* maxFunction);
