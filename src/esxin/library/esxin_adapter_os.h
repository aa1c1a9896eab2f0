// The records the OS layer shares with the adapter access layer. The PCI location, the
// device record and the adapter record belong to the access layer (kor_adapter.h); what
// stays here is the OS layer's own part: the base-driver interface entries and the
// adapter's OS context, and the access-layer calls the OS layer makes.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_types.h"

// ---- Base-driver interface (management connection to one native base driver) -----------
constexpr uint32_t KOR_BASE_DRIVER_COUNT = 6;
constexpr uint32_t KOR_BASE_DRIVER_MAX_DEVICES = 256;

#pragma pack(push, 1)
// One device as a base driver's device list reports it (10 bytes, packed).
struct KOR_BASE_DRIVER_DEVICE_ENTRY {
    uint8_t Bus;
    uint8_t DeviceFunction;
    uint64_t DeviceHandle;
};
#pragma pack(pop)
static_assert(sizeof(KOR_BASE_DRIVER_DEVICE_ENTRY) == 10, "device entries are 10 bytes");

struct KOR_BASE_DRIVER_INTERFACE {
    char Name[256];  // empty until opened; then the driver name ("selkn", "parvoxn_ens", ...)
    uint64_t Handle;
    uint64_t Cookie;
    const void* Signature;
    uint8_t DeviceCount;
    KOR_BASE_DRIVER_DEVICE_ENTRY Devices[KOR_BASE_DRIVER_MAX_DEVICES];
};

// ---- Adapter OS context and the OS part of the adapter record -----------------------------
struct KOR_OS_DEVICE_CONTEXT {
    uint32_t InUse;                           // the tool driver holds the device for us
    KOR_BASE_DRIVER_INTERFACE* BaseDriver;    // set while connected to a native base driver
    uint64_t DeviceHandle;                    // the native driver's handle of the function
    uint64_t KernelModeContext;               // tool-driver mode only
    uint64_t KernelDevice;                    // tool-driver mode only
    uint8_t BaseDriverStopped;                // tool-driver mode: the set-up took the interface down
};

// Connection kinds of an adapter (the adapter record's access mode).
constexpr uint32_t KOR_CONNECTION_TOOL_DRIVER = 0;
constexpr uint32_t KOR_CONNECTION_BASE_DRIVER = 1;
// Connection marker values besides a legacy descriptor.
constexpr int32_t KOR_MARKER_NONE = 0;
constexpr int32_t KOR_MARKER_NATIVE = 1;
constexpr int32_t KOR_MARKER_TOOL_DRIVER = -1;
// ---- Access-layer services the OS layer calls ------------------------------------------------
// (KorIsAdapterHandleValidEx and _KorResetAdapterLayerTables: kor_adapter.h.)
// Transaction bits (bits 8-11 of the NVM configuration word) for a transaction kind, or -1
// when the kind does not fit the state; updates the state byte of the direction.
int32_t _KorCheckNvmTransactionState(uint32_t kind, uint8_t* state);
// Fills a device record (signature, identity, class, BARs) from the location's
// configuration space.
KOR_STATUS _KorBuildDeviceRecord(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
