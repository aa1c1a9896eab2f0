// The records the OS layer shares with the adapter access layer. The PCI location and the
// device record are base records (kor_adapter_records.h); the adapter record belongs to the
// access layer (kor_adapter.h), and the OS layer sees it only through its own part, defined
// here: KorOsAdapter, with the base-driver interface entries and the adapter's OS context;
// and the hooks by which the access layer hears of the OS layer's start-up.
#pragma once

#include <cstdint>

#include "kor_adapter_records.h"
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
    uint32_t InUse;                         // the tool driver holds the device for us
    KOR_BASE_DRIVER_INTERFACE* BaseDriver;  // set while connected to a native base driver
    uint64_t DeviceHandle;                  // the native driver's handle of the function
    uint64_t KernelModeContext;             // tool-driver mode only
    uint64_t KernelDevice;                  // tool-driver mode only
    uint8_t BaseDriverStopped;              // tool-driver mode: the set-up took the interface down
    uint8_t VirtualFunction;                // tool-driver mode: a virtual function's kernel function found
    KOR_DEVICE_LOCATION FunctionLocation;   // that function's PCI location (its routing id)
};

// ---- The OS layer's part of the adapter record ------------------------------------------------
// The access layer's adapter record begins with this part; the OS layer reads and writes
// these fields only. Allocated zero-filled with the record.
struct KorOsAdapter {
    uint64_t MacType;              // the access layer's MAC type (module id, family index)
    uint32_t ConnectionKind;       // the access mode: KOR_CONNECTION_...
    uint64_t ValidStamp;           // record address | KOR_ADAPTER_VALID_STAMP
    uint32_t InitFlags;            // the caller's flags
    uintptr_t RegisterBase;        // OS layer and module: mapped register BAR
    uintptr_t FlashWindowAddress;  // OS layer and module: mapped flash window, 0 when none
    uint32_t FlashWindowSize;      // OS layer and module
    uint16_t PciDeviceId;          // the function's device id (for the base driver's NVM requests)
    KOR_DEVICE_LOCATION Location;
    KOR_OS_DEVICE_CONTEXT* OsContext;
    uint8_t OpenedDriverless;  // connected to the base driver
    int32_t ConnectionMarker;  // legacy descriptor or connection marker
};

// OR-ed with the record's address to form the validity stamp.
constexpr uint64_t KOR_ADAPTER_VALID_STAMP = 0xDEADBABA;
// The validity stamp of a record at this address (0 for none).
inline uint64_t KorOsAdapterStamp(const KorOsAdapter* adapter) {
    return adapter == nullptr ? 0 : ((uint64_t)(uintptr_t)adapter | KOR_ADAPTER_VALID_STAMP);
}
// Logs a record whose stamp does not match its address (class 0x800000) with the caller's
// file and line; gives false.
bool _KorOsSpecAdapterNotValid(const char* file, int line);
// True when the record's stamp matches its address; otherwise logs the caller's file and
// line (class 0x800000) and gives false; null gives false silently. Asked on every register
// and NVM request, so the match is tested in line.
inline bool _KorOsSpecIsAdapterValid(const KorOsAdapter* adapter, const char* file, int line) {
    if (adapter == nullptr) {
        return false;
    }
    return adapter->ValidStamp == KorOsAdapterStamp(adapter) || _KorOsSpecAdapterNotValid(file, line);
}

// Connection kinds of an adapter (the adapter record's access mode).
constexpr uint32_t KOR_CONNECTION_TOOL_DRIVER = 0;
constexpr uint32_t KOR_CONNECTION_BASE_DRIVER = 1;
// Connection marker values besides a legacy descriptor.
constexpr int32_t KOR_MARKER_NONE = 0;
constexpr int32_t KOR_MARKER_NATIVE = 1;
constexpr int32_t KOR_MARKER_TOOL_DRIVER = -1;
// ---- Hooks the access layer registers with the OS layer ---------------------------------------
// The OS layer calls nothing above it; where it must tell the access layer of an event, the
// access layer gives it a hook. The start-up of the OS layer calls ResetTables, which
// forgets the access layer's open records (not freed) and its device-id overrides. The
// access layer registers the table when it first fills one of those tables, so that while
// no table is registered there is nothing to forget.
struct KOR_OS_ACCESS_LAYER_HOOKS {
    void (*ResetTables)();
};
// Registers `hooks` (kept by address, not copied); NULL removes them.
void KorOsSetAccessLayerHooks(const KOR_OS_ACCESS_LAYER_HOOKS* hooks);

// ---- NVM transaction state ------------------------------------------------------------------
// Transaction bits (bits 8-11 of the NVM configuration word) for a transaction kind, or -1
// when the kind does not fit the state; updates the state byte of the direction.
int32_t _KorCheckNvmTransactionState(uint32_t kind, uint8_t* state);
