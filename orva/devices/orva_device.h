// The port tool's device record (the PCI functions of one adapter that share a PCI segment
// and bus), its port records, the family operation table at its start, and the device list
// operations: build, select, initialise, release, and the per-port identity and location.
#pragma once

#include <cstddef>
#include <cstdint>

#include "brun.h"
#include "kor_adapter_records.h"
#include "list/orva_list.h"
#include "status/orva_status.h"

struct ORVA_DEVICE;

// ---- Family operation table --------------------------------------------------------------
typedef ORVA_STATUS (*ORVA_DEVICE_OPERATION)(ORVA_DEVICE* device);
typedef ORVA_STATUS (*ORVA_NAMED_OPERATION)(ORVA_DEVICE* device, const char* name);
typedef const char* (*ORVA_PORT_TEXT_OPERATION)(ORVA_DEVICE* device, uint32_t port);
typedef const char* (*ORVA_DEVICE_TEXT_OPERATION)(ORVA_DEVICE* device);
typedef ORVA_STATUS (*ORVA_STATE_OPERATION)(ORVA_DEVICE* device, uint32_t state);
typedef ORVA_STATUS (*ORVA_MAX_POWER_OPERATION)(ORVA_DEVICE* device, const char* value, uint8_t cage);

// 16 slots; a family leaves empty what it lacks and the dispatchers answer a default.
struct ORVA_KFO_FUNCTIONS {
    ORVA_DEVICE_OPERATION CheckDriverCapability;  // 0
    ORVA_DEVICE_OPERATION CheckFwRecoveryMode;    // 1
    ORVA_DEVICE_OPERATION GetOptions;             // 2
    ORVA_NAMED_OPERATION SetPortOption;           // 3
    ORVA_DEVICE_OPERATION PrintPortOptions;       // 4
    ORVA_DEVICE_OPERATION GetFirmwareVersion;     // 5
    ORVA_PORT_TEXT_OPERATION GetConnectorType;    // 6
    ORVA_PORT_TEXT_OPERATION GetPortSpeed;        // 7
    ORVA_DEVICE_TEXT_OPERATION GetQuads;          // 8
    ORVA_PORT_TEXT_OPERATION GetLanesPerPfCount;  // 9
    ORVA_DEVICE_OPERATION GetTxbalancingData;     // 10
    ORVA_STATE_OPERATION SetTxbalancing;          // 11
    ORVA_DEVICE_OPERATION GetSiovMode;            // 12
    ORVA_STATE_OPERATION SetSiovMode;             // 13
    ORVA_DEVICE_OPERATION GetMaxPowerData;        // 14
    ORVA_MAX_POWER_OPERATION SetMaxPower;         // 15
};
static_assert(sizeof(ORVA_KFO_FUNCTIONS) == 16 * sizeof(void*), "16 family slots");

// ---- Records ------------------------------------------------------------------------------
constexpr uint32_t ORVA_DESCRIPTION_SIZE = 80;
constexpr uint32_t ORVA_CAGE_COUNT = 8;

// Feature states (transmit balancing, S-IOV).
constexpr uint32_t ORVA_FEATURE_UNKNOWN = 0;
constexpr uint32_t ORVA_FEATURE_ENABLED = 1;
constexpr uint32_t ORVA_FEATURE_DISABLED = 2;

// Half-watt power values of one module cage.
struct ORVA_CAGE_POWER {
    uint16_t Minimum;
    uint16_t MaximumAllowed;
    uint16_t CurrentMaximum;
    uint8_t PartNumber;
    uint8_t Present;
};

// Option data: a device holds at most one option record, left by the reader of the family
// that drives it. Generic code sees only the record's kind and its address: the family's
// reader takes the record (OrvaTakeDeviceOptions) and finds it again by its kind
// (OrvaGetDeviceOptions); the release (OrvaReleaseDeviceOptions) frees what the record owns
// through the family's ReleaseOptions (family/orva_family.h), then the record. Each family's
// record type and kind are in its folder, orva/families/<family>/.
constexpr uint32_t ORVA_OPTIONS_NONE = 0;  // the kind of no option data

// Device status.
constexpr uint32_t ORVA_DEVICE_NOT_INITIALIZED = 0;
constexpr uint32_t ORVA_DEVICE_ALL_PORTS_READY = 1;
constexpr uint32_t ORVA_DEVICE_SOME_PORTS_FAILED = 2;
constexpr uint32_t ORVA_DEVICE_ALL_PORTS_FAILED = 3;
constexpr uint32_t ORVA_DEVICE_NO_BASE_DRIVER = 4;
constexpr uint32_t ORVA_DEVICE_DRIVER_UNSUPPORTED = 5;

struct ORVA_DEVICE {
    ORVA_KFO_FUNCTIONS Functions;
    ORVA_LIST Ports;  // ORVA_PORT records, one per PCI function
    ORVA_CAGE_POWER Cages[ORVA_CAGE_COUNT];
    BRUN_ADAPTER_NODE* PrimaryAdapter;  // the first port that initialised
    uint32_t Status;
    uint32_t OptionsKind;                     // ORVA_OPTIONS_NONE, or the kind of the family whose reader left Options
    char Description[ORVA_DESCRIPTION_SIZE];  // the active option's name, or "N/A"
    void* Options;                            // the option record of kind OptionsKind, NULL with ORVA_OPTIONS_NONE
    uint16_t FirmwareMajor;
    uint16_t FirmwareMinor;
    uint16_t FirmwarePatch;
    uint16_t ApiMajor;
    uint16_t ApiMinor;
    uint16_t ApiPatch;
    uint32_t TxBalancingState;
    uint32_t SiovState;
    uint16_t BoardMaxPowerLimit;
};
static_assert(offsetof(ORVA_DEVICE, Functions) == 0, "the family table opens the device record");

// Port states.
constexpr uint32_t ORVA_PORT_NOT_INITIALIZED = 0;
constexpr uint32_t ORVA_PORT_INITIALIZED = 1;
constexpr uint32_t ORVA_PORT_FAILED = 3;

struct ORVA_PORT {
    BRUN_ADAPTER_NODE* Node;    // owned: freed with the device
    BRUN_ADAPTER_NODE* Device;  // the same node; every read goes through it
    uint32_t State;
};

// ---- Process-wide initialisation flags -------------------------------------------------
constexpr uint32_t ORVA_INIT_FLAGS_BASE = 0x60000800;
constexpr uint32_t ORVA_INIT_FLAGS_TOOL_DRIVER = 0x60000000;
// Access a port is opened with: the device memory mapped, or through the base driver.
constexpr uint32_t ORVA_INIT_FLAG_MAPPING_ACCESS = 0x1000;
constexpr uint32_t ORVA_INIT_FLAG_BASE_DRIVER_ACCESS = 0x2000;
uint32_t OrvaGetInitFlags();
void OrvaSetInitFlags(uint32_t flags);

// ---- Device list --------------------------------------------------------------------------
ORVA_STATUS OrvaGetDevicesList(ORVA_LIST* list);
bool OrvaIsDeviceSupported(const BRUN_ADAPTER_NODE* node);
// 1-based index of the first device on "segment:bus"; 0 when none.
uint32_t OrvaGetDeviceIndex(ORVA_LIST* list, const char* location);
// Index 0: every device; 1..count: that one only (the others are released and removed).
ORVA_STATUS OrvaInitializeDevicesList(ORVA_LIST* list, uint32_t index);
uint32_t OrvaSetDeviceStatus(uint32_t status, uint32_t newStatus);
ORVA_STATUS OrvaReleaseDevice(ORVA_DEVICE* device);
// Frees the option data the device holds, whichever family's it is, and forgets its kind.
void OrvaReleaseDeviceOptions(ORVA_DEVICE* device);
// Replaces the option data the device holds by a zeroed record of `size` bytes and the kind:
// the record, or NULL (no device or no memory; the device then holds none).
void* OrvaTakeDeviceOptions(ORVA_DEVICE* device, uint32_t kind, size_t size);
// The device's option record when it is of the kind, else NULL.
void* OrvaGetDeviceOptions(const ORVA_DEVICE* device, uint32_t kind);
ORVA_STATUS OrvaReleaseDevicesList(ORVA_LIST* list);
// Each output optional.
ORVA_STATUS OrvaGetDeviceId(ORVA_DEVICE* device, uint32_t port, uint16_t* vendorId, uint16_t* deviceId,
                            uint16_t* subsystemVendorId, uint16_t* subsystemId);
ORVA_STATUS OrvaGetPciLocation(ORVA_DEVICE* device, uint32_t port, KOR_DEVICE_LOCATION* location);
// The device record of the list's index-th (0-based) item, or NULL.
ORVA_DEVICE* OrvaGetDeviceAt(ORVA_LIST* list, uint32_t index);
// The adapter handle of the device's primary adapter (NULL without a device or one).
KOR_ADAPTER_HANDLE OrvaGetPrimaryAdapterHandle(const ORVA_DEVICE* device);
// The port count of a device (0 for NULL).
uint32_t OrvaGetPortCount(const ORVA_DEVICE* device);
