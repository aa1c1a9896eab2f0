// The update library's device list: one VEM_DEVICE per adapter (all PCI functions that share
// a PCI segment and bus), each owning its VEM_FUNCTION records (one per function) and its
// VEM_PHY records (one per external PHY); the function state word every filter and step
// reads; the list build from the adapter list, the accessors, iterators and the release; and
// the device list filters (-location, -m, the mode and package filters, the parallel-mode
// check).
//
// The list owns copies of the device records (VemListAddItemData); a device record owns its
// lists and image handles until it is released. The library keeps one adapter list for the
// whole process, which the function records point into. Single-threaded.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "brun.h"
#include "images/vem_images.h"
#include "kor_adapter.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "modules/vem_module_state.h"
#include "readers/vem_readers.h"

// ---- State word of a function (and, ORed, of a device) ------------------------------------
constexpr uint32_t VEM_STATE_SELECTED = 0x80000000;       // takes part in the run; filters clear it
constexpr uint32_t VEM_STATE_UNSUPPORTED = 0x1;           // virtual function or no device-configuration record
constexpr uint32_t VEM_STATE_NOT_INITIALIZED = 0x2;       // opening failed or was skipped
constexpr uint32_t VEM_STATE_INITIALIZED = 0x4;           // opened and its operation table filled
constexpr uint32_t VEM_STATE_NORMAL_MODE = 0x8;           // firmware runs normally
constexpr uint32_t VEM_STATE_RECOVERY_MODE = 0x10;        // firmware in recovery mode
constexpr uint32_t VEM_STATE_ROLLBACK_MODE = 0x20;        // firmware in rollback mode (with 0x8)
constexpr uint32_t VEM_STATE_EXCLUDED_BY_PACKAGE = 0x40;  // section says SEE OEM FOR NVM UPDATE
constexpr uint32_t VEM_STATE_IN_CONFIG = 0x80;            // a configuration section matched
constexpr uint32_t VEM_STATE_NOT_IN_CONFIG = 0x100;       // no configuration section names it

// Function Status values besides the initialisation results.
constexpr uint32_t VEM_FUNCTION_STATUS_UNSUPPORTED = 102;
constexpr uint32_t VEM_FUNCTION_STATUS_NO_BASE_DRIVER = 20;
constexpr uint32_t VEM_FUNCTION_STATUS_TABLE_FAILED = 1;

// Field sizes (terminator included; a path's size, VEM_PATH_SIZE, is the readers').
constexpr uint32_t VEM_PBA_SIZE = 11;
// First word of a part number kept as a pointer to its block (the pointer follows it).
constexpr uint16_t VEM_PBA_POINTER_MARK = 0xFAFA;
constexpr uint32_t VEM_SERIAL_NUMBER_SIZE = 64;
constexpr uint32_t VEM_REVOKE_OEM_ROT_SIZE = 8192;
constexpr uint32_t VEM_MAC_ADDRESS_SIZE = 6;
// Extended-security module indexes 0..39 and one spare entry.
constexpr uint32_t VEM_SREV_ENTRIES = 41;
constexpr const char* VEM_PBA_NOT_AVAILABLE = "N/A";

struct VEM_CONFIG_DEVICE;

// A netlist identity as the netlist module's identifier block gives it (modules/vem_netlist.h
// reads it). Its first four fields are those the configuration reader's VEM_NETLIST_ID fills
// from NETLIST VERSION a.b.c.d (Major, Minor, Revision, CustVersion).
struct VEM_DEVICE_NETLIST_ID {
    uint32_t Major;
    uint32_t Minor;
    uint32_t Revision;
    uint16_t CustVersion;
    uint32_t Type;
    uint32_t Iana;
    uint8_t MapVersion;  // byte 5 of the netlist module; above 1 the module has an identifier block
};

// Five-part version of a module (major and minor first).
struct VEM_PHY_VERSION {
    uint32_t Parts[5];
};

// One external PHY of a device (item of the device's Phys list). The module records of the
// NVM, PHY, ID EEPROM and RO modules share this layout.
struct VEM_PHY {
    char ImagePath[VEM_PATH_SIZE];
    uint32_t ImageFileType;  // VemDetermineFileType
    VEM_IMAGE_HANDLE Image;  // owned
    uint8_t Downgrade;
    char UtilityImagePath[VEM_PATH_SIZE];
    VEM_PHY_VERSION Version;  // the image's (RO module: first word)
    VEM_MODULE_STATE ModuleState;
    VEM_PHY_VERSION DeviceVersion;    // read from the device
    VEM_PHY_VERSION PreviousVersion;  // before the update
};

// Module record of the NVM, PHY (device summary), ID EEPROM and RO modules.
struct VEM_MODULE_RECORD {
    char ImagePath[VEM_PATH_SIZE];  // NvmImagePath, IdeepromImagePath, RoImagePath
    uint32_t ImageFileType;
    VEM_IMAGE_HANDLE Image;  // owned
    uint8_t Downgrade;
    char UtilityImagePath[VEM_PATH_SIZE];
    VEM_PHY_VERSION Version;  // IdeepromImageVersion; RoImageVersion in the first word
    VEM_MODULE_STATE ModuleState;
    uint8_t Skip;                     // PHY module: SkipPhy
    VEM_PHY_VERSION DeviceVersion;    // IdeepromVersion, RoVersion (first word)
    VEM_PHY_VERSION PreviousVersion;  // IdeepromPreviousVersion
};

// The EEPROM or shadow-RAM module and the NVM identity of the adapter.
struct VEM_EEPROM_MODULE {
    char ImagePath[VEM_PATH_SIZE];     // EepromImagePath (EEP IMAGE)
    char SettingsPath[VEM_PATH_SIZE];  // EEP SETTINGS
    VEM_IMAGE_HANDLE Image;            // owned
    uint8_t ImageDowngrade;
    uint8_t ReplacesGiven;
    uint8_t PendingUpdate;   // an NVM update written, not yet activated
    uint32_t ImageETrackId;  // EEPID
    uint32_t ETrackId;       // running image
    uint32_t PendingETrackId;
    VEM_PHY_VERSION ImageNvmVersion;
    VEM_PHY_VERSION NvmVersion;
    VEM_PHY_VERSION PendingNvmVersion;
    uint32_t CurrentFamily;    // CURRENT FAMILY of the section
    uint8_t FamilyVersion[3];  // major, minor, build from VPD "V0"
    void* Vpd;                 // the VPD library's VPD_BUFFER of the device VPD (owned; _VemGetDeviceVpd)
    uint32_t VpdStatus;        // 0 not set, 1 valid, other corrupted
    uint32_t PreviousETrackId;
    VEM_PHY_VERSION PreviousNvmVersion;
    uint32_t NvmChecksumStatus;  // 1 valid, 2 invalid, 3 not relevant, 4 none
    // The NVM names the configured image's version but its contents differ from that image
    // (an update cut short): the version it names is not what the adapter runs.
    uint8_t Inconsistent;
    uint32_t FlashSize;
    VEM_MODULE_STATE ModuleState;
};

// One option-ROM component of the device or of the package.
struct VEM_OROM_COMPONENT {
    uint32_t Type;             // VEM_OROM_COMPONENT_TYPE
    uint32_t DeviceVersion;    // major, minor, build bytes
    uint32_t PreviousVersion;  // before the update
    uint32_t ImageVersion;     // configured / package version
    uint32_t Flags;            // bit 0 present on the device, bit 1 present in the image
    uint32_t State;
    uint32_t Reason;
    uint32_t ChecksumState;  // of the device's copy: VEM_OROM_CHECKSUM_*
};
// Checksum states of a component found on the device: none recorded (a component found by the
// walk over the flash), its image's checksum holds, or it does not.
constexpr uint32_t VEM_OROM_CHECKSUM_NONE_RECORDED = 0;
constexpr uint32_t VEM_OROM_CHECKSUM_VALID = 1;
constexpr uint32_t VEM_OROM_CHECKSUM_INVALID = 2;

struct VEM_OROM_MODULE {
    char ImagePath[VEM_PATH_SIZE];  // OromImagePath
    uint8_t Downgrade;              // OromDowngrade
    uint8_t Skip;                   // SkipOrom
    uint8_t PendingUpdate;
    uint32_t ImageCivd;
    uint32_t Civd;
    uint32_t PendingCivd;  // of the pending copy of a dual-bank option ROM
    VEM_LIST Components;   // OromComponents: VEM_OROM_COMPONENT items
    VEM_MODULE_STATE ModuleState;
};

struct VEM_NETLIST_MODULE {
    char ImagePath[VEM_PATH_SIZE];  // NetlistImagePath
    uint8_t Downgrade;              // NetlistDowngrade
    uint8_t Skip;                   // SkipNetlist
    uint8_t TypeGiven;              // NETLIST TYPE was given
    uint8_t PendingUpdate;
    VEM_DEVICE_NETLIST_ID ImageNetlistId;
    VEM_DEVICE_NETLIST_ID NetlistId;
    VEM_DEVICE_NETLIST_ID ConfigNetlistId;  // NETLIST VERSION; its type word holds NETLIST TYPE
    VEM_DEVICE_NETLIST_ID PreviousNetlistId;
    VEM_MODULE_STATE ModuleState;
    VEM_DEVICE_NETLIST_ID PendingNetlistId;  // of the netlist written and waiting for activation
};

// The minimum-security-revision module (mask bit 0x80); its result word lies at the end.
struct VEM_SREV_MODULE {
    uint8_t ExtendedSecuritySupported;
    uint32_t State;
    uint32_t Reason;
    uint32_t MinSrevValid[VEM_SREV_ENTRIES];
    uint32_t MinSrev[VEM_SREV_ENTRIES];
    uint32_t PreviousMinSrev[VEM_SREV_ENTRIES];
    uint32_t Srev[VEM_SREV_ENTRIES];
    uint32_t ImageSrev[VEM_SREV_ENTRIES];
    uint32_t SrevResult;
};

// Where a dual-bank device keeps its PFA and which of its TLVs hold what; set by the
// family's set-up when the device is opened.
struct VEM_PFA_SETTINGS {
    uint16_t VpdTlvType;              // the TLV holding the PCI VPD
    uint16_t FeatureConfigTlvType;    // written with the feature-configuration command
    uint16_t ImmediateFieldsTlvType;  // written with the immediate-fields command
    uint16_t PointerWord;             // shadow-RAM word holding the PFA's word offset
    uint32_t Present;                 // 1 once the PFA was located
    uint32_t Start;                   // word offset of the PFA (its length word)
    uint16_t Length;                  // PFA length in words, read from its first word
};

struct VEM_DEVICE;

// One PCI function.
struct VEM_FUNCTION {
    BRUN_ADAPTER_NODE* Node;  // in the library's adapter list; never owned
    uint8_t UsesDevlink;
    uint8_t LanMac[VEM_MAC_ADDRESS_SIZE];
    uint8_t AltMac[VEM_MAC_ADDRESS_SIZE];
    uint8_t SanMac[VEM_MAC_ADDRESS_SIZE];
    VEM_PHY* Phy;        // in the device's Phys list, or NULL
    VEM_DEVICE* Device;  // the owning device record
    uint32_t Status;     // 102 unsupported, 20 no base driver, 1 table failed, else init result
    uint32_t InventoryResult;
    uint32_t UpdateResult;
    uint32_t State;
    uint8_t SeeOemFlag;
    uint32_t ResetFlags;  // VEM_ACTION_* bits of this function's update
};

// One adapter. Zero-filled when created; the table comes first.
struct VEM_DEVICE {
    VEM_KFO_FUNCTIONS KfoFunctions;
    VEM_MODULE_RECORD NvmModule;
    VEM_EEPROM_MODULE EepromModule;
    VEM_OROM_MODULE OromModule;
    VEM_NETLIST_MODULE NetlistModule;
    VEM_MODULE_RECORD PhyModule;  // summary of the PHY records; Skip = SkipPhy
    VEM_MODULE_RECORD IdeepromModule;
    VEM_SREV_MODULE SrevModule;
    VEM_MODULE_RECORD RoModule;
    VEM_MODULE_STATE VpdTemplateState;  // mask bit 0x100
    VEM_MODULE_STATE ActivationState;   // mask bit 0x400
    char SerialNumber[VEM_SERIAL_NUMBER_SIZE];
    char Pba[VEM_PBA_SIZE];
    char NvmMapPath[VEM_PATH_SIZE];
    char NvmSettingsFilePath[VEM_PATH_SIZE];
    uint32_t RequiredActions;  // RESET TYPE, then VEM_ACTION_* bits
    uint32_t Features;
    void* PreserveArray;
    uint8_t PreserveArrayAllocated;
    uint32_t PreserveCount;
    void* MinPreserveArray;
    uint8_t MinPreserveArrayAllocated;
    uint32_t MinPreserveCount;
    void* CrcArray;  // not owned
    uint32_t CrcCount;
    uint32_t InitFlags;             // 0x1 recovery mode, 0x200 debug_allow_update
    uint32_t ForcedBaseDriverMode;  // access mode: 1 forced second opening, 2 first OEM flow
    uint32_t Preservation;
    uint8_t ForceUpdate;
    uint8_t MinSrevRequested;
    uint8_t LockdownActive;
    VEM_FUNCTION* CurrentFunction;  // never owned
    uint32_t CurrentFunctionStatus;
    uint32_t InventoryStatus;
    uint32_t ResetResult;
    VEM_LIST Functions;        // VEM_FUNCTION items in PCI order
    VEM_LIST Phys;             // VEM_PHY items
    uint32_t State;            // OR of the functions' State
    uint32_t DeviceInterface;  // 0 not opened, 1 tool driver / vendor, 2 devlink
    uint32_t VersionCompare;   // 1 by default
    uint8_t UpdateAvailable;
    uint8_t RevokeSigRot;
    char RevokeOemRot[VEM_REVOKE_OEM_ROT_SIZE];
    const VEM_CONFIG_DEVICE* ConfigDevice;  // the matched configuration section, not owned
    const VEM_PHY* LastInventoriedPhy;      // the PHY record this walk last read (in Phys), not owned
    VEM_PFA_SETTINGS Pfa;                   // dual-bank devices only
};

// ---- The device list ---------------------------------------------------------------------
// Builds the list from the adapter scan. 0; 19 when the scan finds no adapter (the list stays
// empty); 8 when a node cannot be fetched; 1 on a list failure; 101 for no list.
VEM_STATUS VemGetDevicesList(VEM_LIST* devices);
// Appends a zero-filled device with empty lists: 0, 101, or 1.
VEM_STATUS _VemAddNewAdapter(VEM_LIST* devices);
// Appends {Node, Device} to the device's functions and makes the copy CurrentFunction: 0, 101, 1.
VEM_STATUS _VemAddNewFunction(VEM_DEVICE* device, BRUN_ADAPTER_NODE* node);
// 0 and the record when its State shares a bit with the mask, 0 and NULL when not; 3 for an
// item without record; 101 for no item or output.
VEM_STATUS VemGetDeviceStruct(const VEM_LIST_ITEM* item, uint32_t mask, VEM_DEVICE** device);
VEM_STATUS VemGetFunctionStruct(const VEM_LIST_ITEM* item, uint32_t mask, VEM_FUNCTION** function);
// Recomputes State and the default function (CurrentFunction, CurrentFunctionStatus): 0, 101.
VEM_STATUS _VemPropagateDeviceState(VEM_DEVICE* device);
// The first function item whose adapter is supported, or NULL.
VEM_LIST_ITEM* _VemFindSupportedFunction(const VEM_DEVICE* device);
// Releases what the record owns; adapters too when the flag is set. 0, 101.
VEM_STATUS _VemFreeDeviceStruct(VEM_DEVICE* device, bool releaseAdapters);
// _VemFreeDeviceStruct on each record, then removes all items. 0, 101.
VEM_STATUS VemFreeDevicesList(VEM_LIST* devices, bool releaseAdapters);
// Releases the library's adapter list and forgets it.
void VemFreeAdapterList();
// The library's adapter list (NULL before VemGetDevicesList or after VemFreeAdapterList).
BRUN_ADAPTER_LIST _VemGetAdapterList();
// With NULL: rewinds and gives the node count through *count (when given). Else the next
// node in *node, NULL past the end; 8 when a node cannot be fetched.
VEM_STATUS VemGetNextSystemDevice(BRUN_ADAPTER_NODE** node, uint32_t* count);
// The next device record per call, from the head; NULL at the end, then it starts again.
VEM_DEVICE* VemIterateThroughDeviceList(const VEM_LIST* devices);
// Adds 1 to *count per device whose State shares a bit with the mask (never resets it): 0, 101.
VEM_STATUS VemCountDeviceNumberByState(const VEM_LIST* devices, uint32_t mask, uint32_t* count);

// ---- Outcomes ---------------------------------------------------------------------------
struct VEM_DEVICE_OUTCOME;
// The outcome of a device record (module states, image names, actions, next-update flag,
// location of its current function); false for no record.
bool _VemReadDeviceOutcome(const void* deviceData, VEM_DEVICE_OUTCOME* outcome);
// Makes the result-code routines read the device list's items as device records.
void VemUseDeviceRecordOutcomes();

// ---- Records ----------------------------------------------------------------------------
bool _VemUsesDevlinkInterface(const VEM_DEVICE* device);
// The node's MAC type has a device-configuration record (and the family's own function test,
// where its update record names one, accepts it). See _VemSetSupportedFunctionTest.
bool _VemIsSupportedFunction(BRUN_ADAPTER_NODE* node);
// Installs the test behind _VemIsSupportedFunction (the device-configuration table lives
// with the preservation rules); NULL restores the built-in answer: supported when some
// module claims the location.
typedef bool (*VEM_SUPPORTED_FUNCTION_TEST)(BRUN_ADAPTER_NODE* node);
void _VemSetSupportedFunctionTest(VEM_SUPPORTED_FUNCTION_TEST test);
// True when the adapter has no physical EEPROM, so its NVM image is a flash image.
bool _VemIsFlashNvmDevice(const VEM_DEVICE* device);
// Not a devlink function, an adapter handle, and EEPROM type 0 or 1.
bool _VemIsPhysicalEepromSupported(const VEM_DEVICE* device);
// The node's open adapter handle of the current function, or NULL.
KOR_ADAPTER_HANDLE _VemGetDeviceAdapterHandle(const VEM_DEVICE* device);
// Reads LanMac, SanMac, AltMac (recovery mode: slot 38). 0, or slot 38's result; 101.
VEM_STATUS VemGetFunctionsData(VEM_FUNCTION* function);
// Fills FamilyVersion from VPD "V0" ("FFV<major>.<minor>.<build>"). 0; 3 for a damaged VPD.
VEM_STATUS _VemReadFamilyVersion(VEM_EEPROM_MODULE* eeprom);
// Finds a two-character field of a loaded VPD and copies its value text: 0, 7 when there is
// no such field, other codes for a damaged VPD. Installed by the VPD library; without one
// every field counts as absent.
typedef VEM_STATUS (*VEM_VPD_FIELD_FINDER)(void* vpd, const char* keyword, char* value, uint32_t size);
void _VemSetVpdFieldFinder(VEM_VPD_FIELD_FINDER finder);
// The V0 value "FFV" major "." minor "." build (each 0..255): true and the three bytes.
bool _VemParseFamilyVersion(const char* value, uint8_t version[3]);
// Vendor, device, subvendor, subdevice, revision of the current function (zero over devlink).
// 0, 101, 8 without a node.
VEM_STATUS _VemGetVendorInformation(const VEM_DEVICE* device, KOR_VENDOR_INFORMATION* information);
// The adapter's four-part id through its handle (zeroed over devlink): 0, 101, 8.
VEM_STATUS _VemGetZorVendorInformation(const VEM_DEVICE* device, KOR_VENDOR_INFORMATION* information);
bool _VemAreBitsSet16(uint16_t value, uint16_t mask);
// State 5 with result 0 for the module bits 0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x400.
bool _VemIsModuleUpdated(const VEM_DEVICE* device, uint32_t moduleBit);
// EEPROM, NVM, option ROM, PHY NVM, RO, netlist.
bool _VemIsAnyModuleUpdated(const VEM_DEVICE* device);
// State and reason into the records of bits 0x2, 0x1, 0x4, 0x10, 0x20, 0x80; others ignored.
void _VemSetModuleStates(VEM_DEVICE* device, uint32_t moduleBits, uint32_t state, uint32_t reason);
// Flag := PHY NVM supported and the function's PHY in a state other than 0, 5, 8. 0, 101.
VEM_STATUS _VemIsPhyNvmPending(VEM_FUNCTION* function, bool* pending);
// The first set update-pending flag of the NVM (EepromModule), option-ROM and netlist
// records, else 0.
uint8_t _VemIsUpdatePending(const VEM_DEVICE* device);
// 0 when both share segment and bus, else 1.
uint32_t _VemIsSameSegmentAndBus(const KOR_DEVICE_LOCATION* first, const KOR_DEVICE_LOCATION* second);
// By the current function's location: 0 equal, 1 first before second, 2 after.
uint32_t _VemCompareDeviceLocation(const VEM_DEVICE* first, const VEM_DEVICE* second);
// The location of the function's node (zeroed for no node).
KOR_DEVICE_LOCATION _VemGetFunctionLocation(const VEM_FUNCTION* function);

// ---- Filters -------------------------------------------------------------------------------
// Deselects the selected devices whose State lacks the mode bit (0x10 or 0x8). 0; 101 for a
// function item without record; 3 for a device item without record.
VEM_STATUS VemFilterDevicesByMode(VEM_LIST* devices, uint32_t modeBit);
// The mode bit of -RecoveryDevices / -UpdateDevices (normal mode when both), 0 for neither.
uint32_t VemGetModeFilterBit(bool recoveryDevices, bool updateDevices);
// Deselects functions whose section says SEE OEM FOR NVM UPDATE (and marks them 0x40).
VEM_STATUS VemFilterDevicesUnsupportedByQel(VEM_LIST* devices);
// Keeps only functions with the LAN address; 0, 5 malformed text, 19 none found, 3, 101.
VEM_STATUS VemFilterDevicesByMac(VEM_LIST* devices, const char* macText);
// -location "SS:BBB": keeps the device at that segment and bus. 0, 5, or the list's failure.
VEM_STATUS VemFilterDevicesByPciSegmentBus(VEM_LIST* devices, const char* locationText);
// 0, 36 when the last device examined cannot run in parallel, 101 empty list, 150.
VEM_STATUS VemCheckAvailabilityForParallelModeForDevicesOnList(VEM_LIST* devices);
VEM_STATUS VemCheckIfDeviceSupportParallelUpdate(VEM_DEVICE* device);
VEM_STATUS VemFilterDevicesByPci(VEM_LIST* devices, uint32_t segment, uint32_t bus, uint32_t device, uint32_t function);
