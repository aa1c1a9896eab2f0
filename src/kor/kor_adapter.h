// The adapter record, the handle table that makes a handle valid, the initialisation flags,
// the MAC type, the module interface and registry, and adapter initialisation and release.
//
// Callers hold an adapter handle (the record's address) and reach the adapter through the
// public operations; a handle is valid exactly while it stands in the 128-entry handle table.
// The table has no lock: records are created and released by the program's one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "esxin_adapter_os.h"
#include "kor_adapter_records.h"
#include "kor_linksec.h"
#include "kor_operations.h"
#include "kor_os.h"
#include "kor_status.h"
#include "kor_types.h"

// ---- Status words of the core -----------------------------------------------------------------
// Result of KorInitializeAdapter when no record can be created; it has no registered text.
constexpr KOR_STATUS KOR_NO_SLOT_AVAILABLE = 0xFFFFFFFF;

// ---- Handle table ---------------------------------------------------------------------------
constexpr uint32_t KOR_MAX_ADAPTERS = 128;
// The TCP segment size an adapter record starts with, the one the frames built for its
// segmentation offload are cut by. Placeholder: an Ethernet MTU of 1,500 bytes less the IPv4
// and TCP headers.
constexpr uint32_t KOR_DEFAULT_TCP_SEGMENT_SIZE = 1460;

// ---- Initialisation flags ---------------------------------------------------------------------
typedef uint32_t KOR_INIT_FLAGS;
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_TX_RX = 0x80000000;   // transmit and receive; refused in driverless mode
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_FLASH = 0x40000000;   // flash operations
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_EEPROM = 0x20000000;  // EEPROM and NVM operations
// NVM through the physical function's admin queue instead of the tools queue; cleared by the
// core for a virtual function.
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE = 0x10000000;
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_ENABLE_PCI = 0x08000000;  // enable the PCI function first
// Any of the four operation groups above (transmit/receive, flash, EEPROM, admin-queue NVM).
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_OPERATION_GROUPS = 0xF0000000;
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_REDUCED = 0x100000;          // no PHY discovery, no Tx/Rx set-up
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_FORCE_BASE_DRIVER = 0x2000;  // driverless mode for this adapter
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_MAPPING_MASK = 0x3000;
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_MAPPING_ONLY = 0x1000;  // masked value: mapping access only
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_IO_ACCESS = 0x4;        // register access through I/O space
constexpr KOR_INIT_FLAGS KOR_INIT_FLAG_CONFIG_ACCESS = 0x2;    // register access through configuration space

// ---- MAC type ---------------------------------------------------------------------------------
// KOR_MAC_TYPE (kor_types.h): module id in bits 31-16, the family's index in the low 16 bits.
// The families' own values are named in their modules' public headers, not here.
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_NONE = 0;
constexpr KOR_MAC_TYPE KorMakeMacType(uint32_t moduleId, uint32_t familyIndex) {
    return ((KOR_MAC_TYPE)moduleId << 16) | (familyIndex & 0xFFFFu);
}
constexpr uint32_t KorMacTypeModule(KOR_MAC_TYPE macType) { return (uint32_t)((macType >> 16) & 0xFFFFu); }

// ---- Records embedded in the adapter ------------------------------------------------------------
// One event-callback pair; the indexes are KOR_EVENT_RESET .. KOR_EVENT_RECEIVE_UNIT.
typedef void (*KOR_EVENT_FUNCTION)(void* userData);
struct KOR_EVENT_CALLBACK {
    KOR_EVENT_FUNCTION Callback;
    void* UserData;
};
constexpr uint32_t KOR_EVENT_RESET = 0;
constexpr uint32_t KOR_EVENT_START = 1;
constexpr uint32_t KOR_EVENT_TRANSMIT_UNIT = 2;
constexpr uint32_t KOR_EVENT_RECEIVE_UNIT = 3;
constexpr uint32_t KOR_EVENT_COUNT = 4;

// OTP information filled by the module.
struct KOR_OTP_INFO {
    uint8_t WordSize;  // bytes per OTP word
    uint8_t Reserved0;
    uint16_t WordCount;
    uint8_t WordsPerLockBit;
    uint8_t Reserved1[3];
    uint32_t Value;
};

// EEPROM information of the module's EEPROM detection (KorGetEepromInfo).
struct KOR_EEPROM_INFO {
    uint32_t Size;     // in 16-bit words; 0 until detected
    uint32_t Type;     // 0/1 physical EEPROM, 2 shadow RAM in flash, 3 none
    uint8_t Flags[2];  // the module's two flag bytes, set when it fills the record
    uint32_t ModuleWords[6];
};

// Time record of the time-synchronisation settings: value × 1000^-exponent.
struct KOR_TIME_RECORD {
    uint64_t Value;
    uint32_t Exponent;
    uint32_t Reserved;
};
struct KOR_TIME_SYNC_SETTINGS {
    uint32_t DiagnosticParameter;
    uint32_t Reserved;
    uint64_t ParameterPair[2];
    KOR_TIME_RECORD TimeRecord;
    uint64_t Delay;
    uint64_t Value;
};
static_assert(sizeof(KOR_TIME_SYNC_SETTINGS) == 56, "time-synchronisation settings are 56 bytes");

struct KOR_IPSEC_SA_TABLE {
    void* Table;
    uint64_t Second;
    uint32_t CurrentIndex;
};

// The transmit-buffer pool (items are the generic services' business).
struct KOR_TRANSMIT_BUFFER_POOL {
    void* Items;
    uint32_t ItemCount;
    uint32_t NextIndex;
    uint32_t BufferSize;
    KOR_MUTEX Mutex;
    // The transmit-blast record of the family that sized the pool for a custom blast (freed
    // with the pool), and the pool buffer the blast's load fills now.
    void* Blast;
    uint32_t BlastBuffer;
};

// The CSR window: register access through two configuration-space dwords.
struct KOR_CSR_WINDOW {
    uint32_t AddressDword;
    uint32_t DataDword;
    uint32_t EnableMask;
    KOR_MUTEX Mutex;
};

// The private slot table (29 slots) is allocated with every record; its layout belongs to
// the private operations.
// A bypass adapter's controller interface as its module sets it up: the flag, the pin
// register's word and four pairs of pin masks.
struct KOR_BYPASS_INFO {
    uint8_t Adapter;
    uint32_t InterfaceWord;
    uint32_t PinMasks[4][2];
};

struct KOR_PRIVATE_OPERATIONS;
constexpr uint32_t KOR_PRIVATE_OPERATION_COUNT = 29;
constexpr size_t KOR_PRIVATE_OPERATIONS_SIZE = KOR_PRIVATE_OPERATION_COUNT * sizeof(void*);

// ---- The adapter record -----------------------------------------------------------------------
// Allocated zero-filled. It begins with the OS layer's part (KorOsAdapter: MAC type, access
// mode, validity stamp, the caller's init flags, mapped register BAR and flash window, device
// id, location, OS context, connection marker), the only part the OS layer sees. Fields named
// as owned by the modules or the OS layer are only cleared by the core.
constexpr uint32_t KOR_NVM_WRITE_FAILURE_SIZE = 96;

// Bits of `OffloadCapabilities` that a family's transmit path checks before it asks the device
// for an offload (the TCP checksum and segmentation share a bit).
constexpr uint32_t KOR_OFFLOAD_CAPABILITY_IP_CHECKSUM = 0x3;
constexpr uint32_t KOR_OFFLOAD_CAPABILITY_TCP_CHECKSUM = 0x10;
constexpr uint32_t KOR_OFFLOAD_CAPABILITY_UDP_CHECKSUM = 0x20;
constexpr uint32_t KOR_OFFLOAD_CAPABILITY_SCTP_CHECKSUM = 0x30;
constexpr uint32_t KOR_OFFLOAD_CAPABILITY_SEGMENTATION = 0x10;
constexpr uint32_t KOR_OFFLOAD_CAPABILITY_TUNNEL = 0x1800;

struct KorAdapter : KorOsAdapter {
    uint8_t ModuleByte0;
    uint8_t PciRevision;
    KOR_OTP_INFO OtpInfo;
    KOR_FLASH_INFO FlashInfo;
    void* ModuleContext;  // the module's "adapter interface"
    KOR_VENDOR_INFORMATION VendorInformation;
    uint8_t ModuleByte1;
    KOR_LINK_SETTINGS LinkSettings;
    KOR_ADAPTER_OPERATIONS Operations;
    KOR_EEPROM_INFO EepromInfo;
    uint32_t ResetDelay;  // milliseconds
    void* ModuleWord;
    KOR_EVENT_CALLBACK Events[KOR_EVENT_COUNT];
    uint32_t MaxFrameSize;
    KOR_TRANSMIT_BUFFER_POOL TransmitPool;
    // Settings records of the diagnostics, each written and read whole.
    uint32_t TxResourceCounting[2];
    uint8_t AdapterSettings[36];
    uint32_t OffloadCapabilities;
    uint32_t OffloadMode;
    uint32_t OffloadConfiguration;
    uint32_t TcpSegmentSize;  // the default TCP segment size of the frames built for this adapter
    uint8_t OffloadParameters[220];
    KOR_IPSEC_SA_TABLE IpSecSaTable;
    uint8_t FilterSetup[232];
    void* FilterList;
    uint8_t QueueConfiguration[12];
    uint8_t PoolSetup[664];
    void* PoolList;
    KOR_TIME_SYNC_SETTINGS TimeSync;
    KOR_BYPASS_INFO Bypass;
    void* DiagnosticsContext;
    uint8_t DiagnosticsByte;
    KOR_CSR_WINDOW CsrWindow;
    KOR_PRIVATE_OPERATIONS* PrivateOperations;
    uint32_t PhyNvmType;
    KOR_PHY_FLASH_INFO PhyFlashInfo;
    KOR_PHY_EEPROM_INFO PhyEepromInfo;
    uint8_t PhyInterfaceOwned;
    // The external PHY and the identification EEPROM beside it, as the netlist's link
    // topology gives them (filled by the family module at bring-up and by its lookups).
    uint32_t ExternalPhyKind;
    uint8_t ExternalPhyNodePartNumber;  // 0: no external PHY found
    uint8_t ExternalPhyPort;
    uint8_t ExternalPhyNodeIndex;
    uint16_t ExternalPhyNodeHandle;
    uint16_t IdEepromNodeHandle;  // 0: none
    uint8_t PhyFlashFound;
    uint32_t PhyFlashMaker;  // JEDEC maker byte of the external PHY's flash (id and size: PhyFlashInfo)
    uint8_t RaskPhyPresent;
    uint8_t RaskEepromAccessPrepared;
    uint32_t CachedPhyId;  // 0 or 0xDEADBEAF: not read yet
    uint8_t PhyFlashOwned;
    uint32_t PhyIdNvmSize;
    uint8_t PhyIdNvmSupported;
    uint8_t PhyIdNvmNodeType8;
    uint8_t PhyIdNvmDiscovered;
    uint8_t ExtendedFlag;
    uint8_t MemoryBarExclusive;
    // While set, KorIsFlashModuleSupported answers true for every module id (the caller
    // rewrites modules the adapter's own check would refuse); KorSetFlashModuleSupportOverride.
    uint8_t FlashModuleSupportOverride;
    uint32_t EepromPhyAddress;  // MDIO or I2C address of the external PHY with an EEPROM, once found
    // Why the adapter's last NVM write failed, in the family module's words ("" when not known):
    // the firmware's answer or the device's error (KorSetNvmWriteFailure).
    char NvmWriteFailure[KOR_NVM_WRITE_FAILURE_SIZE];
    // The RSS hash of the last received packet (the family's receive path fills it).
    uint32_t LastRssHash;
    // Set by a family whose FCoE redirector also has a default mode beside its legacy one, so
    // that the FCoE test runs both.
    uint8_t FcoeDefaultMode;
    // The LinkSec configuration of the diagnostics' MAC-security tests (kor_linksec.h).
    KOR_LINKSEC_CONFIGURATION LinkSec;
};
static_assert(offsetof(KorOsAdapter, MacType) == 0, "the MAC type is the first field");

// ---- Handle table and record access --------------------------------------------------------------
// The handle table (kor_handle_table.cpp): the open records, and where the last lookup found
// its handle (an adapter's operations look up the same handle over and over).
extern KorAdapter* KorAdapterHandleTable[KOR_MAX_ADAPTERS];
extern std::atomic<uint32_t> KorLastFoundHandleIndex;
// The walk over the handle table for a handle that is not where the last lookup found one.
bool _KorFindAdapterHandle(KOR_ADAPTER_HANDLE handle);
// True when the handle is not null and stands where the last lookup found one: valid, without
// the walk. False says nothing (KorIsAdapterHandleValid decides).
inline bool _KorIsLastFoundAdapterHandle(KOR_ADAPTER_HANDLE handle) {
    return handle != nullptr &&
           KorAdapterHandleTable[KorLastFoundHandleIndex.load(std::memory_order_relaxed)] == handle;
}
// True when the handle is not null and stands in the handle table (never dereferenced). The
// last lookup's entry is tested in line: every operation asks.
inline bool KorIsAdapterHandleValid(KOR_ADAPTER_HANDLE handle) {
    if (handle == nullptr) {
        return false;
    }
    return _KorIsLastFoundAdapterHandle(handle) || _KorFindAdapterHandle(handle);
}
// True when the record's stamp matches its address; otherwise logs the caller's file and
// line (class 0x800000) and gives false; null gives false silently.
bool KorIsAdapterHandleValidEx(KorAdapter* adapter, const char* file, int line);
// The record a handle names (a handle is the record's address); in line, as every operation asks.
inline KorAdapter* _KorGetAdapterFromHandle(KOR_ADAPTER_HANDLE handle) { return static_cast<KorAdapter*>(handle); }
uint64_t _KorGetAdapterStamp(const KorAdapter* adapter);
// Creates a zero-filled record (with its private slot table) in the first free table entry:
// 0, 0xC86A2002 when the table is full, 0xC86A2013 without memory (out pointer null).
KOR_STATUS _KorAllocateAdapter(KOR_DEVICE_LOCATION location, KorAdapter** adapter);
// Frees the record of a table entry with its private slot table and empties the entry.
void _KorFreeAdapter(KorAdapter* adapter);
void _KorClearAdapterOperations(KorAdapter* adapter);
// The number of records standing in the handle table.
// The adapter in entry `index` of the handle table (null for a free entry or an index beyond it).
KorAdapter* _KorGetOpenAdapter(uint32_t index);
uint32_t _KorGetOpenAdapterCount();
// Empties the handle table (open records are forgotten, not freed) and the device-id
// overrides; the OS layer's start-up calls it through the access layer's hooks.
void _KorResetAdapterLayerTables();
// Registers the access layer's hooks with the OS layer; done before a table is first filled.
void _KorRegisterOsHooks();

KOR_MAC_TYPE KorGetMacType(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorGetInitFlags(KOR_ADAPTER_HANDLE handle, uint32_t* flags);
void* KorGetAdapterInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorGetVendorInformation(KOR_ADAPTER_HANDLE handle, KOR_VENDOR_INFORMATION* information);
KOR_STATUS KorGetAdapterLocation(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* location);
bool _KorGetAdapterExtendedFlag(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorGetAdapterAccessMode(KorAdapter* adapter, uint32_t* mode);
KOR_STATUS KorSetAdapterAccessMode(KorAdapter* adapter, uint32_t mode);

// ---- Initialisation, release, start and reset ------------------------------------------------------
// `device` is null, a KOR_DEVICE or a 64-byte configuration header. Any non-zero result
// means no handle.
KOR_STATUS KorInitializeAdapter(KOR_DEVICE_LOCATION location, void* device, KOR_ADAPTER_HANDLE* handle,
                                KOR_INIT_FLAGS flags);
KOR_STATUS KorReleaseAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorStartAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorResetAdapter(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t resetKind);
KOR_STATUS KorResetPhy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorResetLink(KOR_ADAPTER_HANDLE handle, void* argument1, void* argument2);
KOR_STATUS KorSetResetDelay(KOR_ADAPTER_HANDLE handle, uint32_t milliseconds);
KOR_STATUS KorSetTransmitUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable);
KOR_STATUS KorSetReceiveUnit(KOR_ADAPTER_HANDLE handle, uint8_t enable);
KOR_STATUS KorRegisterEventCallback(KOR_ADAPTER_HANDLE handle, KOR_EVENT_FUNCTION callback, uint32_t eventIndex,
                                    void* userData);
KOR_STATUS KorUnregisterEventCallback(KOR_ADAPTER_HANDLE handle, uint32_t eventIndex);
bool KorIsDriverlessMode();
void KorSelectDriverMode(bool toolDriverMode);
KOR_STATUS KorMarkAdapter(KOR_ADAPTER_HANDLE handle, void* unused);
// Calls a reserved position's slot (nothing in the core calls these): 0xC86A2001 for an
// invalid handle, 1 for a position that is not reserved, 0xC86A0003 when empty.
KOR_STATUS _KorCallReservedOperation(KOR_ADAPTER_HANDLE handle, uint32_t position, void* argument);

// ---- Module interface and registry ----------------------------------------------------------------
typedef uint32_t KOR_MODULE_ID;
constexpr uint32_t KOR_MODULE_ID_COUNT = 10;  // ids 0 to 9

// The ten operations every module offers the core, in this order.
struct KOR_MODULE_INTERFACE {
    bool (*IsDevice)(KOR_DEVICE_LOCATION location);
    bool (*IsDeviceFromIds)(KOR_VENDOR_INFORMATION information);
    KOR_STATUS (*GetMacType)(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType);
    KOR_STATUS(*InitializeAdapter)
    (KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle, uint32_t flags);
    KOR_STATUS (*GetBrandingString)(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length);
    KOR_STATUS (*GetBrandingStringFromIds)(KOR_VENDOR_INFORMATION information, char* buffer, uint32_t* length);
    bool (*IsPresent)();
    uint32_t (*GetInterfaceVersion)();
    KOR_STATUS (*GetVirtualFunctionInfo)(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
    bool (*GetDeviceProperty)(KOR_DEVICE_LOCATION location);
};

// The core's interface identity constants, indexed by module id; a module's
// GetInterfaceVersion must give its entry.
extern const uint32_t KorModuleInterfaceVersions[KOR_MODULE_ID_COUNT];

// Installs the module behind one of the present ids 0, 3, 5, 7 (null removes it): 0, or 1
// for another id. The family modules install themselves at start-up; tests install their own.
KOR_STATUS _KorRegisterModule(KOR_MODULE_ID id, const KOR_MODULE_INTERFACE* module);
const KOR_MODULE_INTERFACE* _KorGetRegisteredModule(KOR_MODULE_ID id);

// What a module answers the generic libraries (image library, update library, port tool)
// about its own devices, beside its interface, so that none of them includes a module's
// headers. A null member, or no record, means the module cannot tell.
struct KOR_MODULE_FAMILY_SERVICES {
    // The MAC type the family's classification gives a device of these ids (0: not one of
    // the family's devices, or its classification could not run).
    KOR_MAC_TYPE (*GetMacTypeFromIds)(KOR_VENDOR_INFORMATION information);
    // The port (physical-function) number the module keeps for an open adapter it drives.
    KOR_STATUS (*GetPortNumber)(KOR_ADAPTER_HANDLE handle, uint32_t* port);
};
// Registers the record of the module installed at a present id: 0, or 1 for another id.
// Installing or removing a module (_KorRegisterModule) drops the record its id had, so a
// record never outlives the module that registered it.
KOR_STATUS _KorRegisterModuleServices(KOR_MODULE_ID id, const KOR_MODULE_FAMILY_SERVICES* services);
const KOR_MODULE_FAMILY_SERVICES* _KorGetRegisteredModuleServices(KOR_MODULE_ID id);
// The module's GetMacTypeFromIds; 0 for a null record, an id without a module or without
// the service.
KOR_MAC_TYPE _KorModuleGetMacTypeFromIds(const KOR_VENDOR_INFORMATION* information, KOR_MODULE_ID id);
// The module's GetPortNumber: 1 for a null output, 0xC86A0003 when the module has no such
// service.
KOR_STATUS _KorModuleGetPortNumber(KOR_ADAPTER_HANDLE handle, KOR_MODULE_ID id, uint32_t* port);

bool _KorModuleIsDevice(KOR_DEVICE_LOCATION location, KOR_MODULE_ID id);
bool _KorFindModuleForLocation(KOR_DEVICE_LOCATION location, KOR_MODULE_ID* id);
bool _KorModuleIsDeviceFromIds(const KOR_VENDOR_INFORMATION* information, KOR_MODULE_ID id);
bool _KorFindModuleForIds(const KOR_VENDOR_INFORMATION* information, KOR_MODULE_ID* id);
// The MAC type the module that claims the ids gives them (0: no module claims them, or it has
// no classification service).
KOR_MAC_TYPE _KorGetMacTypeFromIds(const KOR_VENDOR_INFORMATION* information);
KOR_MAC_TYPE KorGetMacTypeFromLocation(KOR_DEVICE_LOCATION location);
KOR_STATUS _KorModuleGetBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length, KOR_MODULE_ID id);
KOR_STATUS _KorModuleGetBrandingStringFromIds(const KOR_VENDOR_INFORMATION* information, char* buffer, uint32_t* length,
                                              KOR_MODULE_ID id);
bool _KorIsModulePresent(KOR_MODULE_ID id);
uint32_t _KorGetModuleInterfaceVersion(KOR_MODULE_ID id);
KOR_STATUS _KorModuleInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                       uint32_t flags, KOR_MODULE_ID id);
bool _KorCheckModuleInterfaceVersion(KOR_DEVICE_LOCATION location);
KOR_STATUS _KorModuleGetVirtualFunctionInfo(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
// The adapter scan's device property of the location: the answer of the claiming module's
// family facts (every device, or the listed device ids); false for a null location, a location
// no module claims or a family without facts.
bool _KorGetDeviceSpecialProperty(const KOR_DEVICE_LOCATION* location);

// ---- Branding tables ---------------------------------------------------------------------------
struct KOR_BRANDING_ENTRY {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubsystemVendorId;  // 0xFFFF matches any
    uint16_t SubsystemId;        // 0xFFFF matches any
    uint8_t Revision;            // 0xFF matches any
    uint8_t Unused;
    const char* BrandingName;
    const char* ChipName;
};
constexpr const char* KOR_UNKNOWN_DEVICE_NAME = "Unknown Device";
// The branding name of the first matching row ("Unknown Device" when none) and its length.
const char* _KorFindBrandingEntry(const KOR_VENDOR_INFORMATION* information, const KOR_BRANDING_ENTRY* table,
                                  uint32_t count, uint32_t* nameLength);
// Branding lookup by location over one table: 1 for a missing argument, 0 when the name
// fits the buffer, 0xC86A0002 otherwise (the name is copied cut; the length is the full one).
KOR_STATUS _KorGetBrandingStringFromTable(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length,
                                          const KOR_BRANDING_ENTRY* table, uint32_t count);
// Branding lookup by ids over one table, with the same buffer rule.
KOR_STATUS _KorGetBrandingStringFromIdsTable(const KOR_VENDOR_INFORMATION* information, char* buffer, uint32_t* length,
                                             const KOR_BRANDING_ENTRY* table, uint32_t count);
