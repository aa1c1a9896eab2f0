// The inventory of the update library: what every device of the device list holds before an
// update (versions, checksums, security revisions, option ROM, netlist, ID EEPROM, PHY NVM,
// RO module, VPD template, MAC addresses), stored in the device and function records, and
// the shorter post-update pass that re-reads the modules that were written; the reads the
// availability check needs; and the text inventory report written to the tool log after an
// inventory run.
//
// Every hardware read goes through the device's per-family operation table (vem_kfo.h); the
// inventory decides the order of the reads, which answer is a failure, and what each function
// and device ends with. 100 from a step means the family has no such step and is never a
// failure here. Single-threaded.
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_FUNCTION;

// A module inventory whose EEPROM-map VPD changes cannot be applied (a VPD field the map
// names can be neither found nor added); the inventory turns it into exit code 12.
constexpr VEM_STATUS VEM_STATUS_NVMMAP_VPD_ERROR = 111;

// ---- Walks --------------------------------------------------------------------------------
constexpr uint32_t VEM_INVENTORY_PRE_UPDATE = 0;
constexpr uint32_t VEM_INVENTORY_POST_UPDATE = 1;

// Kind 0 the pre-update inventory, kind 1 the post-update inventory; 1 for any other kind
// (nothing done). Returns the walk's status.
VEM_STATUS VemInventoryDevices(VEM_LIST* devices, uint32_t kind);

// Logs "Inventory\n", sets VemReportKind to 0 and inventories every selected device. A failing
// device is traced and the walk goes on; the last non-zero device status (0 when all
// succeeded); 3 at once when a device record cannot be fetched; 101 for a NULL list.
VEM_STATUS _VemInventoryDevicesPreUpdate(VEM_LIST* devices);
// The pre-update inventory of one device: sets InventoryStatus, each selected function's
// InventoryResult and possibly the device's current function. 101 for NULL.
VEM_STATUS _VemInventoryDevicePreUpdate(VEM_DEVICE* device);
// Logs "Post update inventory\n" and re-reads the written modules of every device in the
// configuration. The status left by the last device walked.
VEM_STATUS _VemInventoryDevicesPostUpdate(VEM_LIST* devices);
// Running and pending ETrack ids, the NVM version and, when an image is configured, the
// image's NVM version. 0 or the first failure; 101 for NULL.
VEM_STATUS _VemInventoryDeviceToDetermineUpdateAvailability(VEM_DEVICE* device);

// ---- Steps that are not operation-table wrappers ---------------------------------------------
// (The table wrappers _VemInventoryFlash, _VemInventoryEeprom, _VemInventoryOrom,
// _VemInventoryNetlist, _VemInventoryIdeeprom, _VemInventoryPhyNvm and the post-update
// dispatchers live with the operation table.)

// RoModule state 2 when an RO image is configured; always 0.
VEM_STATUS _VemInventoryRoModule(VEM_DEVICE* device);
// Marks the VPD template for update (VpdTemplateState 2) when the configured FLB file holds a
// VPD_DATA image that lists the device. 0 when there is nothing to do; a read or check failure
// otherwise; 103 without memory.
VEM_STATUS _VemInventoryVpd(VEM_DEVICE* device);
// Re-reads the running ETrack id; on failure ETrackId becomes 0 and the result 8.
VEM_STATUS _VemInventoryFlashPostUpdate(VEM_DEVICE* device);
// Re-reads the PHY NVM version of a function whose PHY was written. 0 when there is nothing
// to read.
VEM_STATUS _VemInventoryPhyNvmPostUpdate(VEM_FUNCTION* function);
// Re-reads the minimum security revisions; 0 for a device without extended security.
VEM_STATUS _VemInventorySecurityPostUpdate(VEM_DEVICE* device);
// RoVersion := RoImageVersion; always 0.
VEM_STATUS _VemInventoryRoModulePostUpdate(VEM_DEVICE* device);

// ---- Version queries on the stored NVM identity ------------------------------------------------
// Both answer false for a VersionCompare other than 1 (ETrack id) and 2 (NVM version); the
// pending identity counts instead of the running one when PendingUpdate is set.
bool _VemIsSameNvmVersion(const VEM_DEVICE* device);
bool _VemIsNvmImageOlder(const VEM_DEVICE* device);
// True when the NVM or EEPROM module is skipped with reason 17 (rollback blocked).
bool _VemIsRollbackBlocked(const VEM_DEVICE* device);

// The VPD library's trace hook: "VPD: <text>" as a debug-trace line (text cut at 1023).
void _VemVpdDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Security revisions read by the inventory ---------------------------------------------------
// 101 for NULL arguments; 102 when the family has no extended security levels; else sets
// ExtendedSecuritySupported, ORs the masks of the module indices 0..39 into *mask (which the
// caller starts at 0) and gives 0; a failing mask query is traced and returned.
VEM_STATUS _VemCheckExtendedSecuritySupport(VEM_DEVICE* device, uint64_t* mask);
// MinSrevValid/MinSrev for the indices 0..39 (102: not valid); 8 on another failure; 101 for NULL.
VEM_STATUS VemReadMinSrevs(VEM_DEVICE* device);
// Reads the running (and configured image's) SREVs and, with -optinminsrev, marks SrevModule
// for update (state 2, reason 20) where the minimum can be raised. 101 for NULL; 8 when a
// revision cannot be read; 100 when the mask operation is missing.
VEM_STATUS _VemValidateSecRevs(VEM_DEVICE* device);
// The pre-update security inventory: 0 for a device in recovery mode or without extended
// security; else the minimum revisions and, when asked for, the validation.
VEM_STATUS _VemInventorySecurity(VEM_DEVICE* device);
// Extended security supported and either -optinminsrev or MINSREV of the configuration set.
bool _VemIsMinSrevUpdateEnabled(VEM_DEVICE* device);
// Srev[i] above MinSrev[i], or an NVM image configured whose ImageSrev[i] is above it. False
// for NULL or index 0xFFFF; indices above 40 are refused too.
bool _VemIsOptInAvailable(const VEM_DEVICE* device, uint32_t index);
// Security-revision module indices and the skip reason of an opt-in that is possible.
constexpr uint32_t VEM_SECURITY_MODULE_COUNT = 40;
constexpr uint32_t VEM_SKIP_OPT_IN_POSSIBLE = 20;

// ---- Names ---------------------------------------------------------------------------------
// The name of a flash module id 0..40; "Invalid" for any other id. Constant text.
const char* _VemGetFlashModuleName(uint32_t flashModuleId);
// The name of an option-ROM component type; "Unknown image type" for one without a name.
const char* _VemGetOromComponentName(uint32_t componentType);

// ---- Services of the image and VPD libraries used by the inventory and its report ------------
// Installed by those libraries. Without the FLB3 queries the VPD-template step finds no
// VPD_DATA image to inspect and succeeds with nothing to do; without the VPD size reader (or
// without a loaded VPD) the report shows a VPD size of 0.
struct VEM_INVENTORY_IMAGE_SERVICES {
    // 0 present, 200 absent, 101 bad arguments.
    VEM_STATUS (*CheckImageExistence)(const uint8_t* flb, uint32_t length, uint32_t imageType);
    // Offset of the first image of the type; the length (or more) when there is none.
    uint32_t (*FindImage)(const uint8_t* flb, uint32_t length, uint32_t imageType);
    // 0 when the image's supported-device list holds the 4-part id, 200 when not.
    VEM_STATUS(*ValidateSupportedDevices)
    (const uint8_t* flb, uint32_t length, uint32_t imageType, uint32_t imageOffset, uint64_t deviceId, uint32_t first,
     uint32_t second);
    // Vendor, device, subsystem vendor and subsystem id of the device's adapter.
    VEM_STATUS (*Get4PartDeviceId)(VEM_DEVICE* device, uint64_t* deviceId);
    // The size of a loaded VPD (the EEPROM record's Vpd).
    uint32_t (*GetVpdSize)(const void* vpd);
};
// NULL removes the services. The record is copied.
void _VemSetInventoryImageServices(const VEM_INVENTORY_IMAGE_SERVICES* services);
// Sets only the VPD size service (the VPD library installs it; NULL removes it).
void _VemSetInventoryVpdSize(uint32_t (*getVpdSize)(const void* vpd));
// The VPD_DATA image type of the FLB3 format and the "absent" answer of its queries.
constexpr uint32_t VEM_FLB3_IMAGE_VPD_DATA = 27;
constexpr VEM_STATUS VEM_FLB3_IMAGE_ABSENT = 200;

// ---- Text inventory report ----------------------------------------------------------------------
// One block of labelled lines per selected function of every selected device, written to the
// tool log at information level. 101 for a NULL list or a record that cannot be fetched; else
// the last failing device's status (0 when none).
VEM_STATUS _VemLogInventoryText(VEM_LIST* devices);
// The blocks of one device. 101 for NULL or a function record that cannot be fetched; 8 when
// the branding string cannot be read; else 0.
VEM_STATUS _VemLogInventoryDeviceText(VEM_DEVICE* device);
// The minimum-SREV lines of a function block and of its update information.
void _VemLogInventoryTextSrev(VEM_DEVICE* device);
void _VemLogInventoryTextMinSrevUpdate(VEM_DEVICE* device);
// Blanks that pad the flash module's name to 12 characters (none at 12 or more).
void _VemLogModuleNameFill(uint32_t flashModuleId);

// Module kinds of _VemGetModuleUpdateStatusString.
constexpr uint32_t VEM_REPORT_MODULE_EEPROM = 0;
constexpr uint32_t VEM_REPORT_MODULE_EEPROM_ALT = 1;
constexpr uint32_t VEM_REPORT_MODULE_NVM = 2;
constexpr uint32_t VEM_REPORT_MODULE_OROM = 3;
constexpr uint32_t VEM_REPORT_MODULE_NETLIST = 4;
constexpr uint32_t VEM_REPORT_MODULE_PHY_NVM = 5;
constexpr uint32_t VEM_REPORT_MODULE_ID_EEPROM = 6;
constexpr uint32_t VEM_REPORT_MODULE_MIN_SREV = 7;
// "Update Required", "Update Not Available", "No config file entry" or "Unrecognized module".
// The function (for the PHY NVM kind) may be NULL for the other kinds.
const char* _VemGetModuleUpdateStatusString(const VEM_DEVICE* device, const VEM_FUNCTION* function, uint32_t kind);
// Pba, or "N/A" when it is empty.
const char* _VemGetPbaString(const VEM_DEVICE* device);
// 0 "Not set", 1 "Valid", other "Corrupted".
const char* _VemGetVpdStatusString(uint32_t vpdStatus);
// 1 "Valid", 2 "Invalid", 3 "Not Relevant", 4 "None", other "N/A".
const char* _VemGetChecksumStatusString(uint32_t checksumStatus);
