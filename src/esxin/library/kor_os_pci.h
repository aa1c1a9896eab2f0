// Public interface of the ESXi OS layer's PCI and tool-driver side: the host's PCI
// functions and their configuration space, the tool kernel driver (loading, connection,
// devices, interrupts), the legacy character-device path, memory mapping, the register
// accessors that route by an adapter's connection, DMA memory and the platform's fixed
// answers. Operations already declared in kor_os_host.h are not repeated here.
#pragma once

#include <cstdint>

#include "esxin_adapter_os.h"
#include "kor_os_host.h"
#include "kor_types.h"

// ---- PCI device locations and configuration space ---------------------------------------------
// The 64-byte configuration header of a function.
struct PCI_DEVICE {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t Command;
    uint16_t Status;
    uint8_t RevisionId;
    uint8_t ClassCode[3];  // programming interface, sub-class, base class
    uint8_t CacheLineSize;
    uint8_t LatencyTimer;
    uint8_t HeaderType;
    uint8_t Bist;
    uint32_t BaseAddresses[6];
    uint32_t CardbusCis;
    uint16_t SubsystemVendorId;
    uint16_t SubsystemId;
    uint32_t ExpansionRom;
    uint8_t CapabilitiesPointer;
    uint8_t Reserved[7];
    uint8_t InterruptLine;
    uint8_t InterruptPin;
    uint8_t MinimumGrant;
    uint8_t MaximumLatency;
};
static_assert(sizeof(PCI_DEVICE) == 64, "the configuration header is 64 bytes");

// Lists the host's functions into `locations` (capacity *count on entry; NULL only
// counts). 1 for a NULL count; a failed scan still answers 0 when it left a count.
KOR_STATUS KorScanForDevices(KOR_DEVICE_LOCATION* locations, uint16_t* count);
KOR_STATUS KorScanForDevicesEx(KOR_DEVICE_LOCATION* locations, uint16_t* count);
// Number of functions of the host (0 when the counting scan fails).
uint32_t KorGetDeviceCount();
KOR_STATUS _KorOsSpecScanPciBus(KOR_DEVICE_LOCATION* locations, uint16_t* count);
// The host's list of functions, tried up to KOR_PCI_SCAN_ATTEMPTS times while it is empty.
// With an array: the locations (capacity *count, which stays as given). Without: the number
// of functions in *count and 0xC86A0002.
constexpr uint32_t KOR_PCI_SCAN_ATTEMPTS = 5;
// Debug class of the scans' lines.
constexpr uint32_t KOR_DEBUG_SCAN = 0x400000;
KOR_STATUS KorScanPciBus(KOR_DEVICE_LOCATION* locations, uint16_t* count);
// One try of the list.
KOR_STATUS KorOsReadDeviceLocations(KOR_DEVICE_LOCATION* locations, uint16_t* count);
uint32_t KorOsGetDeviceLocationsCount();
// Driverless: every function under /proc/bus/pci (base-driver id 6), then every function of
// the native base drivers in interface-table order; tool-driver mode: the tool driver's list.
KOR_STATUS _KorOsSpecReadDeviceLocations(KOR_DEVICE_LOCATION* locations, uint16_t* count);
uint32_t _KorOsSpecGetDeviceLocationsCount();
KOR_STATUS _KorOsSpecReadDeviceLocationsFromProcBus(KOR_DEVICE_LOCATION* locations, uint16_t* count);

// Configuration dwords from offset 0 by the path the mode and location allow.
KOR_STATUS _KorOsSpecReadPciConfigSpace(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount);
KOR_STATUS _KorOsSpecReadPciDeviceFromSysFs(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount);
KOR_STATUS KorGetPciDeviceFromKorDevice(const KOR_DEVICE* device, PCI_DEVICE* header);
bool KorIsKorDevice(const void* record);
bool KorIsKorDeviceLocation(const KOR_DEVICE_LOCATION* location);
KOR_STATUS _KorOsSpecGetDeviceInformation(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
KOR_STATUS _KorOsSpecReadPciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t* value);
KOR_STATUS KorOsReadPciConfigDword(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t* value);
// Configuration writes: tool-driver mode only, else 0xC86A4003.
KOR_STATUS _KorOsSpecWritePciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t value);
KOR_STATUS KorOsWritePciConfigDword(KOR_DEVICE_LOCATION location, uint32_t index, uint32_t value);
// Writes only the bytes whose bit (0-3) is set in `byteEnable`.
KOR_STATUS _KorOsSpecWritePciConfigMasked(const KOR_DEVICE_LOCATION* location, uint32_t index, uint8_t byteEnable,
                                          uint32_t value);
// Fills a device record (signature, identity, class, BARs) from the first 16 configuration
// dwords of the location.
KOR_STATUS _KorBuildDeviceRecord(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);

// ---- Tool kernel driver -------------------------------------------------------------------------
KOR_STATUS _KorLoadZtDriver();
KOR_STATUS _KorReloadZtDriver();
KOR_STATUS _KorConnectToZtDriver();
KOR_STATUS _KorDisconnectFromZtDriver();
// Users of the loaded driver (its reference counter), -1 when it cannot be read.
int32_t _KorGetZtDriverReferenceCounter();
// True after this process loaded the driver itself (and has not unloaded it since).
bool _KorOsSpecIsZtDriverLoadedByThisProcess();
// Shut-down: disconnects, and unloads the driver only when this process loaded it and no
// other user holds it. 0, or the unload's status.
KOR_STATUS _KorOsSpecExitZtDriver();
KOR_STATUS KorGetZtDriverVersionFromService(char* text, uint32_t length);
KOR_STATUS _KorEnableZtDriverLogs();
KOR_STATUS _KorDisableZtDriverLogs();
void _KorShowZtDriverLog();

// Devices in tool-driver mode.
bool _KorOsSpecIsDeviceInUse(const KOR_DEVICE_LOCATION* location);
bool _KorOsSpecSetDeviceInUse(KorOsAdapter* adapter, const KOR_DEVICE_LOCATION* location, bool inUse);
KOR_STATUS _KorRequestPciMemoryRegions(KOR_OS_DEVICE_CONTEXT* context, const KOR_DEVICE_LOCATION* location,
                                       KOR_DEVICE* device);
KOR_STATUS _KorOsSpecSetupInterruptInfo(KorOsAdapter* adapter);
KOR_STATUS _KorOsSpecInitializeInterrupts(KorOsAdapter* adapter);
KOR_STATUS _KorOsSpecUninitializeInterrupts(KorOsAdapter* adapter);
bool _KorOsSpecHasInterruptOccurred(KorOsAdapter* adapter);

// The tool driver's PCI requests (callback 17).
uint16_t _KorOsSpecZtGetDeviceCount();
KOR_STATUS _KorOsSpecZtReadDeviceLocations(KOR_DEVICE_LOCATION* locations, uint16_t* count);
KOR_STATUS _KorOsSpecZtReadPciConfig(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount);
KOR_STATUS _KorOsSpecZtReadPciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t* value);
KOR_STATUS _KorOsSpecZtWritePciConfigDword(const KOR_DEVICE_LOCATION* location, uint32_t index, uint32_t value);
KOR_STATUS _KorOsSpecZtWritePciConfigMasked(const KOR_DEVICE_LOCATION* location, uint32_t index, uint8_t byteEnable,
                                            uint32_t value);

// ---- Legacy character-device path -----------------------------------------------------------------
// One register request (command 9 read, 10 write) by ioctl on the adapter's descriptor.
bool _KorOsSpecAccessRegisterViaLegacyBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t command,
                                                 uint32_t* value, uint32_t width);

// ---- Memory mapping, register routing and DMA memory ----------------------------------------------
// Largest single DMA allocation.
constexpr uint32_t KOR_MAX_DMA_ALLOCATION = 0x20000;
// Entries of the DMA allocation table.
constexpr uint32_t KOR_DMA_ALLOCATION_ENTRIES = 50000;

KOR_STATUS KorMmapAddress(void** virtualAddress, uint64_t physicalAddress, uint32_t* length);
KOR_STATUS KorUnmapAddress(void* virtualAddress, uint64_t physicalAddress, uint32_t length);
uint64_t KorGetPhysicalMemoryAddress(void* address);

uint8_t KorReadRegister8Ex(KorOsAdapter* adapter, uintptr_t address);
uint16_t KorReadRegister16Ex(KorOsAdapter* adapter, uintptr_t address);
uint32_t KorReadRegister32Ex(KorOsAdapter* adapter, uintptr_t address);
bool KorWriteRegister8Ex(KorOsAdapter* adapter, uintptr_t address, uint8_t value);
bool KorWriteRegister16Ex(KorOsAdapter* adapter, uintptr_t address, uint16_t value);
bool KorWriteRegister32Ex(KorOsAdapter* adapter, uintptr_t address, uint32_t value);
// Kept only so that the libraries link: each logs and answers 0.
uint8_t KorReadRegister8(KorOsAdapter* adapter, uintptr_t address);
uint16_t KorReadRegister16(KorOsAdapter* adapter, uintptr_t address);
uint32_t KorReadRegister32(KorOsAdapter* adapter, uintptr_t address);
bool KorWriteRegister8(KorOsAdapter* adapter, uintptr_t address, uint8_t value);
bool KorWriteRegister16(KorOsAdapter* adapter, uintptr_t address, uint16_t value);
bool KorWriteRegister32(KorOsAdapter* adapter, uintptr_t address, uint32_t value);

// Kernel memory through the tool driver (NULL without it).
void* KorKMemset(void* kernelAddress, uint8_t fill, uint64_t length);
void* KorKtoUMemcpy(void* userDestination, const void* kernelSource, uint64_t length);
void* KorKtoKMemcpy(void* kernelDestination, const void* kernelSource, uint64_t length);
void* KorUtoKMemcpy(void* kernelDestination, const void* userSource, uint64_t length);

// DMA memory through the tool driver; the allocations are kept in the DMA table.
void* _KorAllocateMemoryNonPagedPci(uint64_t kernelDevice, uint32_t size, uint32_t alignment, uint64_t* physicalAddress,
                                    const char* file, int line);
void _KorFreeMemoryNonPagedPci(uint64_t kernelDevice, void* userAddress);
void* _KorOsSpecAllocateDeviceDmaMemory(KorOsAdapter* adapter, uint32_t size, uint32_t alignment,
                                        uint64_t* physicalAddress);
void _KorOsSpecFreeDeviceDmaMemory(KorOsAdapter* adapter, void* userAddress);
void* _KorAllocateMemoryNonPaged(uint32_t size, uint32_t alignment, uint64_t* physicalAddress);
void _KorFreeMemoryNonPaged(void* userAddress);
// Empties the DMA allocation table (OS-layer start-up).
void _KorOsSpecClearDmaAllocations();
// Entries of the DMA table in use (tests and diagnostics).
uint32_t _KorOsSpecDmaAllocationsInUse();

// Fixed answers of this platform.
uint8_t KorReadPort8(uint16_t port);
uint16_t KorReadPort16(uint16_t port);
uint32_t KorReadPort32(uint16_t port);
void KorWritePort8(uint16_t port, uint8_t value);
void KorWritePort16(uint16_t port, uint16_t value);
void KorWritePort32(uint16_t port, uint32_t value);
bool KorIsPortIoSupported();
KOR_STATUS KorRequestPortIoAccess();
bool KorIsUserSpaceMappingEnabled();
KOR_STATUS _KorIsMemoryBarExclusive(const KOR_DEVICE* device, bool* exclusive);
KOR_STATUS _KorOsSpecSetRuntimeD3(KorOsAdapter* adapter, bool enable);
KOR_STATUS _KorOsSpecPowerStateHook(KorOsAdapter* adapter, uint32_t state);
void _KorOsSpecHandleExclusiveMemoryBar();
void _KorOsSpecRefreshDeviceResources(KorOsAdapter* adapter);
uint64_t _KorOsSpecFindRsdp();
uint32_t KorGetMaximumDmaAllocationSize();
