// The records the OS layer shares with the adapter access layer: the PCI location of a
// function, the device record, the part of the adapter record that the OS layer reads and
// sets, and the adapter's OS context. Also the access-layer calls the OS layer makes.
#pragma once

#include <cstdint>

#include "kor_types.h"

// ---- PCI location ---------------------------------------------------------------------
// One adapter function, passed by value. Byte 1 holds the device in bits 0-4 and the
// function in bits 5-7.
struct KOR_DEVICE_LOCATION {
    uint8_t Bus;
    uint8_t DeviceFunction;
    uint8_t Reserved0;
    uint8_t Segment;
    uint32_t Signature;     // 0, or KOR_RECORD_SIGNATURE for locations the access layer built
    uint32_t BaseDriverId;  // 0-5 base-driver interface index, KOR_BASE_DRIVER_ID_PROC_SCAN
    uint8_t Native;         // 1: reported by a native base driver
    uint8_t Reserved1[3];
};
static_assert(sizeof(KOR_DEVICE_LOCATION) == 16, "KOR_DEVICE_LOCATION is 16 bytes");

constexpr uint32_t KOR_RECORD_SIGNATURE = 0xA55A5AA5;
// Base-driver id of the locations found by the /proc/bus/pci scan.
constexpr uint32_t KOR_BASE_DRIVER_ID_PROC_SCAN = 6;

inline uint32_t KorLocationDevice(const KOR_DEVICE_LOCATION& l) { return l.DeviceFunction & 0x1Fu; }
inline uint32_t KorLocationFunction(const KOR_DEVICE_LOCATION& l) { return (uint32_t)(l.DeviceFunction >> 5); }
inline uint8_t KorMakeDeviceFunction(uint32_t device, uint32_t function) {
    return (uint8_t)((device & 0x1Fu) | ((function & 0x7u) << 5));
}

// ---- Device record ----------------------------------------------------------------------
struct KOR_DEVICE_BAR {
    uint32_t Type;
    uint64_t Address;
};

struct KOR_DEVICE {
    uint32_t Signature;  // KOR_RECORD_SIGNATURE
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubsystemVendorId;
    uint16_t SubsystemId;
    uint8_t Revision;
    uint32_t ClassCode;  // base class, sub-class, programming interface (24 bits)
    uint32_t BarCount;
    KOR_DEVICE_BAR Bars[6];
    KOR_DEVICE_LOCATION Location;
};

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
};

// Connection kinds of an adapter.
constexpr uint32_t KOR_CONNECTION_TOOL_DRIVER = 0;
constexpr uint32_t KOR_CONNECTION_BASE_DRIVER = 1;
// Connection marker values besides a legacy descriptor.
constexpr int32_t KOR_MARKER_NONE = 0;
constexpr int32_t KOR_MARKER_NATIVE = 1;
constexpr int32_t KOR_MARKER_TOOL_DRIVER = -1;
// Validity stamp the access layer puts into every adapter record it hands out.
constexpr uint32_t KOR_ADAPTER_VALID_STAMP = 0x4B4F5241;

// The fields of the access layer's adapter record that the OS layer reads or sets. The
// access layer owns the record; the MAC type stays its first field.
struct KorAdapter {
    uint64_t MacType;
    uint32_t ValidStamp;
    uint32_t ConnectionKind;
    uint32_t InitFlags;
    uintptr_t RegisterBase;        // mapped register BAR; register offsets count from here
    uintptr_t FlashWindowAddress;  // mapped flash window, 0 when none
    uint32_t FlashWindowSize;
    KOR_DEVICE_LOCATION Location;
    uint16_t PciDeviceId;
    uint8_t PciRevision;
    uint8_t OpenedDriverless;
    int32_t ConnectionMarker;      // legacy descriptor, KOR_MARKER_NATIVE, _NONE or _TOOL_DRIVER
    KOR_OS_DEVICE_CONTEXT* OsContext;
};

// ---- Access-layer services the OS layer calls ------------------------------------------------
// True when the handle is a valid adapter record; otherwise logs the caller's place.
bool KorIsAdapterHandleValidEx(KorAdapter* adapter, const char* file, int line);
// Transaction bits (bits 8-11 of the NVM configuration word) for a transaction kind, or -1
// when the kind does not fit the state; updates the state byte of the direction.
int32_t _KorCheckNvmTransactionState(uint32_t kind, uint8_t* state);
// Fills a device record (signature, identity, class, BARs) from the location's
// configuration space.
KOR_STATUS _KorBuildDeviceRecord(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
// Clears the adapter handle table, the device-id override table and the store of saved
// PCI Express configuration spaces (called by OS start-up).
void _KorResetAdapterLayerTables();
