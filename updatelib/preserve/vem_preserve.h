// Preservation of a device's own settings across an update: the words and records of the
// device's current NVM (MAC addresses, part number, VPD, boot blocks, feature configuration
// and many family words) are merged into the new image before it is written.
//
// The rules are arrays of VEM_NVM_LOCATION records (a location formula, a size, a mask, an
// item id and an optional routine), chosen per device by MAC type and NVM structure version
// from built-in tables, or taken from the preservation module an image carries. The engine
// does no device I/O of its own: it reads the device through a VEM_NVM_SOURCE (a small table
// of operations that the adapter side implements with the access layer's NVM reads, and that
// tests implement over memory), and works on the caller's image handle.
//
// Single-threaded; the engine keeps no state between calls.
#pragma once

#include <cstdint>

#include "images/vem_images.h"
#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "nvmmap/vem_nvmmap.h"

struct VEM_DEVICE;
struct VEM_FUNCTION;
struct VPD_BUFFER;

// ---- Statuses ------------------------------------------------------------------------------
constexpr VEM_STATUS VEM_PRESERVE_UPDATE_ERROR = 6;
constexpr VEM_STATUS VEM_PRESERVE_DEVICE_ERROR = 8;
constexpr VEM_STATUS VEM_PRESERVE_UNSUPPORTED_NVM = 21;
constexpr VEM_STATUS VEM_PRESERVE_BAD_IMAGE = 23;
constexpr VEM_STATUS VEM_PRESERVE_RULES_DEVICE_ERROR = 35;
constexpr VEM_STATUS VEM_PRESERVE_IMAGE_KIND = 107;    // image kind not usable, or a failed map step
constexpr VEM_STATUS VEM_PRESERVE_READ_FAILED = 108;   // NVM read failed while resolving
constexpr VEM_STATUS VEM_PRESERVE_NOT_USED = 110;      // pointer word 0 or 0x7FFF
constexpr VEM_STATUS VEM_PRESERVE_SIZES_DIFFER = 116;  // the item is skipped
constexpr VEM_STATUS VEM_PRESERVE_SKIPPED = 118;       // the item is skipped

// ---- Location formulas and attributes --------------------------------------------------------
constexpr uint32_t VEM_LOCATION_DIRECT = 0;       // Offset1
constexpr uint32_t VEM_LOCATION_POINTER = 1;      // P(Offset1) + Offset2
constexpr uint32_t VEM_LOCATION_POINTER2 = 2;     // a = P(O1)+O2; a + P(a) + O3
constexpr uint32_t VEM_LOCATION_POINTER3 = 3;     // b = a + P(a) + O3; b + P(b) + O4
constexpr uint32_t VEM_LOCATION_MODULE = 4;       // a = P(O1)+O2; R(a) + R(a+1)
constexpr uint32_t VEM_LOCATION_MODULE_M3 = 5;    // as 4, minus 3
constexpr uint32_t VEM_LOCATION_MODULE_PLUS = 6;  // as 4, plus O3
constexpr uint32_t VEM_LOCATION_FLASH_BYTE = 7;   // byte offset O1
constexpr uint32_t VEM_LOCATION_FLASH_24 = 8;     // byte offset: 24-bit big-endian at O1, plus O2

constexpr uint32_t VEM_PRESERVE_ATTR_SECTION_LENGTH = 0x1;  // whole-word comparison
constexpr uint32_t VEM_PRESERVE_ATTR_DO_NOT_PRESERVE = 0x2;
constexpr uint32_t VEM_PRESERVE_ATTR_GET_PARAMETERS = 0x400;
constexpr uint32_t VEM_PRESERVE_ATTR_SECTION_MAX_LENGTH = 0x40000000;  // whole-word comparison

// Item ids with a fixed meaning.
constexpr uint32_t VEM_ITEM_ALT_MAC = 6;
constexpr uint32_t VEM_ITEM_PBA = 11;
constexpr uint32_t VEM_ITEM_VPD = 12;
constexpr uint32_t VEM_ITEM_ISCSI = 21;
constexpr uint32_t VEM_ITEM_VLAN = 29;
constexpr uint32_t VEM_ITEM_FEATURE_AREA = 131;

// NVM word of the structure version (40-gigabit family) and the largest VPD area in words.
constexpr uint32_t VEM_NVM_STRUCT_VERSION_WORD = 0x2B;
constexpr uint32_t VEM_VPD_MAX_WORDS = 512;

// ---- The device side -----------------------------------------------------------------------
// EEPROM kinds of the device's EEPROM information.
constexpr uint32_t VEM_EEPROM_TYPE_MICROWIRE = 0;
constexpr uint32_t VEM_EEPROM_TYPE_SPI = 1;
constexpr uint32_t VEM_EEPROM_TYPE_SHADOW_RAM = 2;  // shadow RAM kept in flash
constexpr uint32_t VEM_EEPROM_TYPE_NONE = 3;        // the NVM lives only in the flash

// Operations the engine reads the device through. Each answers an access-layer status
// (0 success); ReadFlash8 may only be called between AcquireFlashOwnership and
// ReleaseFlashOwnership, which the engine's flash reads always do. An ownership answer of
// 0xC86A0003 (the family has none) counts as success. The optional operations may be NULL:
// CheckVpd (NULL: the VPD counts as loadable), PreserveFeatureConfig, GetFlashModuleSize,
// ReadFlashModule, GetModuleFromComboImage and ReadMacAddressByIndex (NULL: "Not Implemented").
struct VEM_NVM_SOURCE_OPS {
    KOR_MAC_TYPE (*GetMacType)(void* context);
    KOR_STATUS (*GetEepromInfo)(void* context, uint32_t* type, uint32_t* words);
    KOR_STATUS (*GetFlashSize)(void* context, uint32_t* bytes);
    KOR_STATUS (*ReadEeprom16)(void* context, uint32_t word, uint16_t* value);
    KOR_STATUS (*ReadEepromBuffer16)(void* context, uint32_t word, uint32_t count, uint16_t* words);
    KOR_STATUS (*AcquireFlashOwnership)(void* context);
    KOR_STATUS (*ReleaseFlashOwnership)(void* context);
    KOR_STATUS (*ReadFlash8)(void* context, uint32_t byte, uint8_t* value);
    KOR_STATUS (*GetVendorInformation)(void* context, KOR_VENDOR_INFORMATION* information);
    KOR_STATUS (*ReadETrackId)(void* context, uint32_t* eTrackId);
    KOR_STATUS (*CheckVpd)(void* context);
    KOR_STATUS (*PreserveFeatureConfig)(void* context, uint8_t* image, uint32_t size, VEM_NVM_LOCATION* record);
    KOR_STATUS (*GetFlashModuleSize)(void* context, uint32_t module, uint32_t* bytes);
    KOR_STATUS (*ReadFlashModule)(void* context, uint32_t module, uint32_t offset, uint8_t* buffer, uint32_t bytes);
    KOR_STATUS(*GetModuleFromComboImage)
    (void* context, uint32_t module, uint8_t* image, uint32_t size, uint8_t** moduleStart, uint32_t* moduleSize);
    // Optional (NULL: "Not Implemented"): one MAC address of the device's NVM by kind and
    // index (the 40-gigabit port and PF addresses), 6 bytes.
    KOR_STATUS (*ReadMacAddressByIndex)(void* context, uint32_t kind, uint32_t index, uint8_t* mac);
};

struct VEM_PRESERVE_REPORT;

// One device as the engine sees it. Report, when set, collects what the run kept and why.
struct VEM_NVM_SOURCE {
    const VEM_NVM_SOURCE_OPS* Ops;
    void* Context;
    VEM_PRESERVE_REPORT* Report;
};

// The source over an adapter of the access layer (Kor NVM reads on the handle). The
// context is the handle itself.
extern const VEM_NVM_SOURCE_OPS VemAdapterNvmSourceOps;
VEM_NVM_SOURCE VemMakeAdapterNvmSource(KOR_ADAPTER_HANDLE adapter);

// A device held in memory (a saved NVM, a test's image): EEPROM words, flash bytes and the
// flash modules the feature configuration reads, with bounds checks on every read. Flash
// reads outside ownership, and reads outside the memory, fail and are counted.
constexpr uint32_t VEM_MEMORY_NVM_MODULES = 4;
struct VEM_MEMORY_NVM_MODULE {
    uint32_t Id;
    uint32_t Offset;  // device: byte offset in Flash; image: byte offset in the image's payload
    uint32_t Size;    // bytes; 0 = no such module
};
struct VEM_MEMORY_NVM {
    KOR_MAC_TYPE MacType;
    uint32_t EepromType;     // VEM_EEPROM_TYPE_*
    const uint16_t* Eeprom;  // host-order words (the shadow RAM for type 2)
    uint32_t EepromWords;
    const uint8_t* Flash;
    uint32_t FlashBytes;
    KOR_VENDOR_INFORMATION Identity;
    uint32_t ETrackId;
    bool VpdUnreadable;  // CheckVpd fails
    VEM_MEMORY_NVM_MODULE DeviceModules[VEM_MEMORY_NVM_MODULES];
    VEM_MEMORY_NVM_MODULE ImageModules[VEM_MEMORY_NVM_MODULES];
    // Kept by the source.
    uint32_t OwnershipDepth;
    uint32_t ReadsWithoutOwnership;
    uint32_t ReadsOutside;
};
extern const VEM_NVM_SOURCE_OPS VemMemoryNvmSourceOps;
VEM_NVM_SOURCE VemMakeMemoryNvmSource(VEM_MEMORY_NVM* memory);

// Access-layer "Not Implemented" and "Feature not enabled in HW".
constexpr KOR_STATUS VEM_KOR_NOT_IMPLEMENTED = 0xC86A0003;
constexpr KOR_STATUS VEM_KOR_FEATURE_NOT_ENABLED = 0xC86A0005;

// Flash bytes of the device under flash ownership (taken, read, released): 0, or 8.
VEM_STATUS _VemReadDeviceFlash(const VEM_NVM_SOURCE* device, uint32_t byte, uint8_t* buffer, uint32_t count);
// One NVM word at word offset w: the EEPROM word, or when the EEPROM (in words) is not above
// w the flash bytes 2w and 2w + 1. 0, 6 (EEPROM size unreadable) or 108.
VEM_STATUS _VemReadDeviceWord(const VEM_NVM_SOURCE* device, uint32_t word, uint16_t* value);

// ---- Report of a run -------------------------------------------------------------------------
// What became of one record.
constexpr uint32_t VEM_KEPT = 1;           // the device's words were merged into the image
constexpr uint32_t VEM_KEPT_NOT_USED = 2;  // pointer not set on a side: nothing to keep
constexpr uint32_t VEM_KEPT_SKIPPED = 3;   // the routine skipped it (116, 118, its own rule)
constexpr uint32_t VEM_KEPT_MARKED = 4;    // marked not to be preserved
constexpr uint32_t VEM_KEPT_NO_PAIR = 5;   // no device record of the same id and size
constexpr uint32_t VEM_KEPT_FAILED = 6;    // refused with Status
struct VEM_PRESERVE_ENTRY {
    uint32_t Id;
    uint32_t Outcome;
    VEM_STATUS Status;
    VEM_NVM_OFFSET ImageOffset;   // where it went (VEM_KEPT only)
    VEM_NVM_OFFSET DeviceOffset;  // where it came from (VEM_KEPT only)
    uint32_t Size;                // units merged (VEM_KEPT only)
};
struct VEM_PRESERVE_REPORT {
    VEM_LIST Entries;  // of VEM_PRESERVE_ENTRY, owned
};
void VemInitializePreserveReport(VEM_PRESERVE_REPORT* report);
void VemFreePreserveReport(VEM_PRESERVE_REPORT* report);
// Writes one trace line per entry.
void VemTracePreserveReport(const VEM_PRESERVE_REPORT* report);
// The outcome's name ("kept", "not used", ...).
const char* VemPreserveOutcomeName(uint32_t outcome);

// ---- Locations --------------------------------------------------------------------------------
// v = word & 0x7FFF; 0 and 0x7FFF give 110. With bit 15 on the 10-, 40- and 100-gigabit
// families the pointer counts 4 KB units and becomes words (v x 2048).
VEM_STATUS _VemValidateNvmPointer(KOR_MAC_TYPE macType, uint32_t* pointer);
VEM_STATUS _VemReadNvmPointer(const VEM_NVM_SOURCE* device, uint32_t word, bool validate, uint32_t* value);
VEM_STATUS _VemReadNvmPointerFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t word,
                                        bool validate, uint32_t* value);
// Resolves the location on the device / in the image. 0, 101, 107, 108, 109 or 110; the
// computed place is written also with 109.
VEM_STATUS _VemGetNvmLocation(const VEM_NVM_SOURCE* device, VEM_NVM_OFFSET* offset, const VEM_NVM_LOCATION& location);
VEM_STATUS _VemGetNvmLocationFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                        VEM_NVM_OFFSET* offset, const VEM_NVM_LOCATION& location);
// The device's NVM size in bytes for the bounds checks. 0 or 108.
VEM_STATUS _VemGetDeviceNvmSize(const VEM_NVM_SOURCE* device, uint32_t* bytes);
// Reads `size` units of the device from the place into a new handle (EEPROM words, or flash
// bytes under ownership). 0, 8, 101, 103 or 109 (region past the NVM). Free with _VemFreeImageData.
VEM_STATUS _VemReadNvmBuffer(const VEM_NVM_SOURCE* device, VEM_NVM_OFFSET offset, uint32_t size,
                             VEM_IMAGE_HANDLE* region);
void _VemFreeImageData(VEM_IMAGE_HANDLE* region);

// ---- Engine ---------------------------------------------------------------------------------
// The generic masked copy of one pair. 0 or a failure.
VEM_STATUS _VemPreserveNvmRecord(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                 VEM_NVM_LOCATION* deviceRecord);
// The main loop over the image array, pairing each record with the device array's record
// of the same id and size (with no device array, each record is its own pair). Runs to the
// end; the last failure, else 0.
VEM_STATUS _VemPreserveNvm(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageArray,
                           uint32_t imageCount, VEM_NVM_LOCATION* deviceArray, uint32_t deviceCount);
// Parameter mode: rewrites the pairs into direct word ranges (the caller has set
// VEM_PRESERVE_ATTR_GET_PARAMETERS). Stops at the first failure.
VEM_STATUS _VemGetModulesVerificationParameters(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                                VEM_NVM_LOCATION* deviceArray, VEM_NVM_LOCATION* imageArray,
                                                uint32_t count);

// ---- Rule tables and their selection -------------------------------------------------------------
struct VEM_PRESERVE_ARRAY {
    VEM_NVM_LOCATION* Records;
    bool Allocated;  // records built for this device; freed by _VemFreeNvmArrays
};
// One row of a rule set; the MAC types that take a set name it in their facts
// (KOR_MAC_TYPE_FACTS::PreserveRules).
struct VEM_DEVICE_CONFIG {
    KOR_PRESERVE_RULE_SET RuleSet;
    uint32_t StructVersion;  // 0 in families without versions
    const VEM_NVM_LOCATION* PreserveArray;
    uint32_t PreserveArraySize;
    const VEM_NVM_LOCATION* ExcludeArray;
    uint32_t ExcludeArraySize;
    const VEM_NVM_LOCATION* CrcArray;  // location descriptors only
    uint32_t CrcArraySize;
    const uint32_t* MinimalIds;
    uint32_t MinimalIdsSize;
};
// The generic rows of the device-configuration table (read-only): the sets no family owns.
extern const VEM_DEVICE_CONFIG VemDeviceConfigTable[];
extern const uint32_t VemDeviceConfigTableSize;

// A family's rows of the device-configuration table and of the recovery table, kept in its
// folder (families/<family>/) and reached through its update record
// (VEM_FAMILY_UPDATE_FACTS::PreserveRules), and what the NVM of the MAC types that take those
// rule sets is like.
struct VEM_FAMILY_PRESERVE_RULES {
    const VEM_DEVICE_CONFIG* Rows;
    uint32_t RowCount;
    const VEM_DEVICE_CONFIG* RecoveryRows;
    uint32_t RecoveryRowCount;
    // The rows go by NVM structure version, which the preservation module behind pointer word
    // 0x70 carries.
    bool NvmStructureVersioned;
    // The 8-bit module CRCs sit in the low byte of their word.
    bool ModuleCrcInLowByte;
    // The parameter mode of the feature configuration is served by the family's routine
    // (VEM_FAMILY_PRESERVE_ROUTINES::FeatureConfigParameters).
    bool FeatureConfigParameters;
};
// The rules of the family whose rows (or recovery rows) hold the MAC type's rule set; NULL
// when the MAC type takes no set or no registered family holds it.
const VEM_FAMILY_PRESERVE_RULES* _VemGetFamilyPreserveRules(KOR_MAC_TYPE macType);

// The 40-gigabit family's own routines, installed by its update operations; rows of the
// built-in tables name them through these slots, and the codes of an image's preservation
// module (1 to 16) through FunctionByCode. An empty slot makes its items fail with 100, so
// that an image is never built without them.
constexpr uint32_t VEM_FAMILY_ROUTINE_CODES = 17;
struct VEM_FAMILY_PRESERVE_ROUTINES {
    VEM_NVM_PRESERVE_FUNCTION PortMacAddress;
    VEM_NVM_PRESERVE_FUNCTION UnlessOemD;
    VEM_NVM_PRESERVE_FUNCTION ModuleOuiBytes;
    VEM_NVM_PRESERVE_FUNCTION ETrackId;
    VEM_NVM_PRESERVE_FUNCTION PhyCapability;
    VEM_NVM_PRESERVE_FUNCTION PhyMapping;
    VEM_NVM_PRESERVE_FUNCTION FeatureConfig;
    VEM_NVM_PRESERVE_FUNCTION PfAllocations;
    VEM_NVM_PRESERVE_FUNCTION Custom3;
    VEM_NVM_PRESERVE_FUNCTION QrnPhyCapability;
    // Parameter mode of the feature configuration: fills the record with the area's place
    // and size from the image (image given) or from the device (image NULL).
    VEM_STATUS(*FeatureConfigParameters)
    (const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* record);
    VEM_NVM_PRESERVE_FUNCTION FunctionByCode[VEM_FAMILY_ROUTINE_CODES];
};
// NULL empties every slot. The record is copied.
void VemSetFamilyPreserveRoutines(const VEM_FAMILY_PRESERVE_ROUTINES* routines);

VEM_STATUS _VemFindDeviceConfigRecord(KOR_MAC_TYPE macType, uint32_t structVersion, const VEM_DEVICE_CONFIG** row);
VEM_STATUS _VemGetDeviceConfigRecord(const VEM_NVM_SOURCE* device, uint32_t structVersion,
                                     const VEM_DEVICE_CONFIG** row);
VEM_STATUS _VemGetPreserveRecord(const VEM_NVM_SOURCE* device, uint32_t structVersion, uint32_t id,
                                 VEM_NVM_LOCATION* record);
bool _VemIsNvmStructureVersioned(const VEM_NVM_SOURCE* device);
// Structure-version readers: word 0x2B, word 1 of the preservation module. 102 outside the
// 40-gigabit family (or, for the module, when its pointer is not set).
VEM_STATUS _VemGetNvmStruct(const VEM_NVM_SOURCE* device, uint32_t* version);
VEM_STATUS _VemGetNvmStructFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, uint32_t* version);
VEM_STATUS _VemGetNvmModuleStruct(const VEM_NVM_SOURCE* device, uint32_t* version);
VEM_STATUS _VemGetNvmModuleStructFromBuffer(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                            uint32_t* version);
// The preservation module's records (image, or device when image is NULL), allocated.
VEM_STATUS _VemGetNvmModuleDeviceConfigRecord(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                              VEM_NVM_LOCATION** records, uint32_t* count, uint32_t* version);
// The preserve arrays of both sides: module records first, then the table. The records are
// always this device's own copy (Allocated), so marks made on them never reach the table.
VEM_STATUS _VemGetNvmPreserveArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                   VEM_PRESERVE_ARRAY* imageArray, uint32_t* imageCount,
                                   VEM_PRESERVE_ARRAY* deviceArray, uint32_t* deviceCount);
// Allocated copies of the minimal records, in the order of the row's id list.
VEM_STATUS _VemGetMinNvmPreserveArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                      VEM_NVM_LOCATION** imageArray, uint32_t* imageCount,
                                      VEM_NVM_LOCATION** deviceArray, uint32_t* deviceCount);
// One allocated array: with 0x4 the preserve part (0x2 also: the minimal records) and the
// map's PRESERVE words, with 0x8 the exclude part and the map's VERIFICATION EXCLUDED words.
constexpr uint32_t VEM_EXCLUDE_MINIMAL = 0x2;
constexpr uint32_t VEM_EXCLUDE_PRESERVED = 0x4;
constexpr uint32_t VEM_EXCLUDE_EXCLUDED = 0x8;
VEM_STATUS _VemGetNvmExcludeArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image, const VEM_LIST* map,
                                  VEM_NVM_LOCATION** array, uint32_t* count, uint32_t flags);
VEM_STATUS _VemGetDefaultCrcCalculationArray(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image,
                                             const VEM_NVM_LOCATION** array, uint32_t* count);
// 0, 21, 35 or a reader's failure.
VEM_STATUS _VemValidateNvmStructureVersion(const VEM_NVM_SOURCE* device, const VEM_IMAGE_HANDLE* image);
// CRC-8 (polynomial 0x07, initial 0) over the bytes.
uint8_t _VemCrc8(const uint8_t* bytes, uint32_t count);
VEM_STATUS _VemCalculateNvmCrc(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, const VEM_NVM_LOCATION* array,
                               uint32_t count);
VEM_STATUS _VemRemoveEepromOffsets(const VEM_NVM_SOURCE* device, VEM_NVM_LOCATION* array, uint32_t* count);
// Sets "do not preserve" on the first record of the id; true when found. Give it the
// device's own copy of the rules, never a table array.
bool _VemMarkRecordNotPreserved(VEM_NVM_LOCATION* array, uint32_t count, uint32_t id);
bool _VemIsEepromAddressPreserved(const VEM_NVM_SOURCE* device, uint32_t address, const uint16_t* words,
                                  uint32_t wordCount, const VEM_NVM_LOCATION* records, uint32_t recordCount);
VEM_STATUS _VemGetMaxVpdSize(const VEM_NVM_SOURCE* device, uint32_t* bytes);
void _VemFreeNvmArrays(VEM_PRESERVE_ARRAY* first, VEM_PRESERVE_ARRAY* second);
// Allocated copy of `count` records (NULL for none). 0, 103.
VEM_STATUS _VemCopyNvmRecords(const VEM_NVM_LOCATION* source, uint32_t count, VEM_NVM_LOCATION** copy);

// The size in bytes of the PCI VPD held in `words`, as the VPD library reads it; installed by
// that library. Without it VPD coverage and the VPD item fall back to the rule's size.
typedef VEM_STATUS (*VEM_VPD_SIZE_FUNCTION)(const uint16_t* words, uint32_t count, uint32_t* bytes);
void VemSetVpdSizeFunction(VEM_VPD_SIZE_FUNCTION function);
VEM_STATUS _VemGetVpdSizeFromWords(const uint16_t* words, uint32_t count, uint32_t* bytes);

// ---- Item routines -------------------------------------------------------------------------
VEM_STATUS _VemPreserveIscsi(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreserveVPD(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreserveVlanConf(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreserveAltMacAddress(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreservePba(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreserveModule2(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreserveModule2DataLow(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreserveSection(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);
VEM_STATUS _VemPreserveFeatureConfig(const VEM_NVM_SOURCE*, VEM_IMAGE_HANDLE*, VEM_NVM_LOCATION*, VEM_NVM_LOCATION*);

// A fix-up of a section copy (40-gigabit PHY and PF tables).
constexpr uint32_t VEM_FIXUP_RESTORE = 1;  // the image's bits under Mask come back
constexpr uint32_t VEM_FIXUP_TOGGLE = 2;   // the bits of Mask are toggled
struct VEM_PF_ALLOCATION_FIXUP {
    uint32_t Offset;  // word within the section
    uint16_t Value;
    uint16_t Mask;
    uint32_t Kind;
    bool Apply;
    uint16_t Threshold;  // NVM structure version; 0 = always
};
VEM_STATUS _VemPreserveSectionEx(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, VEM_NVM_LOCATION* imageRecord,
                                 VEM_NVM_LOCATION* deviceRecord, VEM_PF_ALLOCATION_FIXUP* fixups, uint32_t fixupCount);

// ---- EEPROM map ---------------------------------------------------------------------------
VEM_STATUS _VemGetEepromOffsetsFromList(const VEM_LIST* list, uint32_t section, VEM_NVM_LOCATION** array,
                                        uint32_t* count);
VEM_STATUS _VemGetTlvWordsFromList(const VEM_LIST* list, uint32_t section, VEM_NVMMAP_TLV* array, uint32_t* count);
// The OVERWRITE section's word records onto the image (a value, or the reference image's word).
VEM_STATUS _VemOverwriteNvm(const VEM_NVM_SOURCE* device, const VEM_LIST* list, const VEM_IMAGE_HANDLE* reference,
                            VEM_IMAGE_HANDLE* image);
// The section's VPD records, copied into a new array (free it with KOR_FREE; the value texts
// stay the list's). None: a NULL array, count 0 and 0; 101 for a list item without data, 103.
VEM_STATUS _VemGetVpdWordsFromList(const VEM_LIST* list, uint32_t section, VEM_NVMMAP_VPD** array, uint32_t* count);
// `count` VPD words out of an image at the VPD location the device's operation names (slot 19):
// EEPROM words, or the words of a shadow-RAM module or of the active bank of a banked image.
// 0, 101 for another image kind, 110 when the image has no VPD, or the accessors' 109.
VEM_STATUS _VemCopyVpdFromNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint16_t* words, uint32_t count);
// The VPD laid out (4-byte aligned for MAC types 0x30002 and 0x30003) into an EEPROM or
// shadow-RAM module image at its VPD location. 0; 8 without an adapter; 101 for another image
// kind; 103; 107 when the VPD does not fit the device's largest VPD; 109 when the image ends
// before the VPD does (nothing is written then).
VEM_STATUS _VemCopyVpdToNvmImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, VPD_BUFFER* vpd);
// Sets one field of the target to the value, or to the source's field of the same type and
// keyword when the value is empty, adding the field when the target lacks it. 0; 111 when
// the source has no such field or the field cannot be added; 107 for a failed edit.
VEM_STATUS _VemModifyVpdField(VPD_BUFFER* target, VPD_BUFFER* source, uint32_t fieldType, const char* keyword,
                              const char* value);
// One map record: read-only, read-write, either (the sections where the target has the
// keyword; 111 with a warning when it has it in neither), or ALL (nothing to do here).
VEM_STATUS _VemModifyVpd(const VEM_NVMMAP_VPD* record, const char* value, VPD_BUFFER* target, VPD_BUFFER* source);
// The OVERWRITE section's VPD records applied to the image's VPD, the reference image's VPD
// giving the fields without a value (and the whole VPD for ALL). A reference without VPD, or
// a blank VPD, only warns (0). 107 when the edited VPD outgrows the device's largest VPD; the
// image is unchanged on every failure.
VEM_STATUS _VemOverwriteVpdFields(VEM_DEVICE* device, const VEM_LIST* list, VEM_IMAGE_HANDLE* reference,
                                  VEM_IMAGE_HANDLE* image);

// ---- The whole step ---------------------------------------------------------------------------
// Preserves the device's settings into the image: checks the structure version, takes this
// device's own copy of the rules, runs them, then the map's PRESERVE words, the map's
// OVERWRITE words (against `reference`, the image as read, when given) and the module CRCs.
// The work is done on a copy of the image's payload, which replaces the image's only when
// every step succeeded; on failure the image is unchanged and the status says why. The
// report (optional) says what was kept and why.
VEM_STATUS VemPreserveImage(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, const VEM_LIST* map,
                            VEM_PRESERVE_REPORT* report);
// The same with the map read from the EEPROM map file (none when the path is empty). A map
// that cannot be read gives the error "\tEEPROM map read incorrectly. Skipping update.\n" and
// the reader's status; the image is untouched.
VEM_STATUS VemPreserveImageWithMapFile(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image, const char* mapPath,
                                       VEM_PRESERVE_REPORT* report);

// ---- Resets after an update ------------------------------------------------------------------
// Reset flags are the VEM_ACTION_* bits (modules/vem_module_state.h): a device's required
// actions, a function's reset word. A NULL word is traced and ignored.
void VemSetResetFlag(uint32_t* flags, uint32_t bits);
void VemUnsetResetFlag(uint32_t* flags, uint32_t bits);
bool VemIsResetFlagSet(uint32_t flags, uint32_t bits);
// Reset kinds a function's operation table is asked about.
constexpr uint32_t VEM_RESET_KIND_PHY = 1;
constexpr uint32_t VEM_RESET_KIND_HICR = 2;

// The HICR registers of a MAC type (its facts' record); false when it has none.
typedef KOR_HICR_REGISTERS VEM_HICR_REGISTERS;
bool _VemGetHicrRegisters(KOR_MAC_TYPE macType, VEM_HICR_REGISTERS* registers);
// Register access of an HICR reset (the access layer's MAC register reads and writes and the
// OS layer's delay for an adapter; a simulated device in tests).
struct VEM_REGISTER_ACCESS {
    KOR_STATUS (*Read32)(void* context, uint32_t offset, uint32_t* value);
    KOR_STATUS (*Write32)(void* context, uint32_t offset, uint32_t value);
    void (*DelayMilliseconds)(void* context, uint32_t milliseconds);
    void* Context;
};
// The two control writes that restart the firmware, the firmware-valid bit of the status
// register and the poll of the reset counter.
constexpr uint32_t VEM_HICR_CONTROL_FIRST = 0x40;
constexpr uint32_t VEM_HICR_CONTROL_SECOND = 0xC0;
constexpr uint32_t VEM_HICR_FIRMWARE_VALID = 0x8000;
constexpr uint32_t VEM_HICR_COUNTER_ABSENT = 0xFFFFFFFF;
constexpr uint32_t VEM_HICR_POLL_ROUNDS = 500;
constexpr uint32_t VEM_HICR_POLL_MS = 10;
constexpr uint32_t VEM_HICR_NO_COUNTER_WAIT_MS = 2000;
// The reset on the registers: 0, 8 (a register access failed), 18 (the firmware did not come
// back) or 102 (the MAC type has no HICR reset).
VEM_STATUS _VemResetHicrRegisters(KOR_MAC_TYPE macType, const VEM_REGISTER_ACCESS* registers);
// The reset of the device's current adapter: 0, 8, 18, 101 or 102.
VEM_STATUS _VemResetHicr(VEM_DEVICE* device);
// 0, 8, 18 or 101.
VEM_STATUS _VemResetPhy(VEM_FUNCTION* function);
// The resets the function and the device ask for after an update: 0 or the failing reset's status.
VEM_STATUS _VemExecuteReset(VEM_DEVICE* device, VEM_FUNCTION* function);
