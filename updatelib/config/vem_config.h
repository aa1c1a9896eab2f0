// The configuration file of an update package and the records it yields.
//
// An update package carries one configuration file: root keywords and one device section
// (BEGIN DEVICE .. END DEVICE) per kind of adapter the package updates, each with PHY and
// ID EEPROM sub-sections. `_VemReadConfigFileText` reads it with the keyword-table engine into
// one VEM_CONFIG_DEVICE per device section; the device core matches and validates those
// records, and the rollback writer produces a file of the same format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"  // VEM_CONFIG_FILE_ERROR, the exit code of a bad file
#include "textfiles/vem_markup.h"

// Handler statuses that end the parse (the reader turns them into 2).
constexpr VEM_STATUS VEM_CONFIG_BAD_ETRACK = 112;

// Field sizes, terminator included where the field is text.
constexpr uint32_t VEM_CONFIG_NAME_SIZE = 1024;
constexpr uint32_t VEM_CONFIG_PATH_SIZE = 4096;
constexpr uint32_t VEM_CONFIG_OEM_ROT_SIZE = 8192;
constexpr uint32_t VEM_CONFIG_MAX_IDS = 256;
constexpr uint32_t VEM_CONFIG_MAX_REPLACES = 128;
constexpr uint32_t VEM_CONFIG_GFID_GROUPS = 18;
constexpr uint32_t VEM_CONFIG_PHY_VERSION_PARTS = 5;
constexpr uint32_t VEM_CONFIG_PBA_LENGTH = 10;
constexpr uint32_t VEM_CONFIG_NETLIST_TYPE_SIZE = 8;
constexpr uint32_t VEM_CONFIG_PRESERVATION_SIZE = 4;
constexpr uint32_t VEM_CONFIG_PHY_VERSION_SIZE = 20;

// "Any" values of the identity fields.
constexpr uint8_t VEM_CONFIG_ANY_REVISION = 0xFF;
constexpr uint32_t VEM_CONFIG_ANY_SLOT = 0xFFFFFFFF;
constexpr uint32_t VEM_CONFIG_ANY_BUS = 0xFF;
constexpr uint32_t VEM_CONFIG_ANY_DEVICE = 0xFF;
constexpr uint32_t VEM_CONFIG_ANY_PHY_ID = 0xFFFFFFFF;
constexpr uint16_t VEM_CONFIG_ANY_PHY_FAMILY = 0xFFFF;
// An option-ROM component keyword given with an empty value.
constexpr uint32_t VEM_CONFIG_COMPONENT_EMPTY = 0xFFFFFFFF;

// MODE bits.
constexpr uint8_t VEM_CONFIG_MODE_UPDATE_DEVICES = 0x1;
constexpr uint8_t VEM_CONFIG_MODE_RECOVERY_DEVICES = 0x2;
constexpr uint8_t VEM_CONFIG_MODE_DEFAULT = 0x3;

// RESET TYPE bits.
constexpr uint32_t VEM_CONFIG_RESET_NONE = 0x0;
constexpr uint32_t VEM_CONFIG_RESET_PHY = 0x1;
constexpr uint32_t VEM_CONFIG_RESET_HICR = 0x2;
constexpr uint32_t VEM_CONFIG_RESET_BMC = 0x4;
constexpr uint32_t VEM_CONFIG_RESET_REBOOT = 0x8;
constexpr uint32_t VEM_CONFIG_RESET_POWER = 0x20;
constexpr uint32_t VEM_CONFIG_RESET_DELAYED_REBOOT = 0x40;

// FEATURES bits.
constexpr uint32_t VEM_CONFIG_FEATURE_DOUBLE_REBOOT = 0x20;
constexpr uint32_t VEM_CONFIG_FEATURE_GPIO0 = 0x1;
constexpr uint32_t VEM_CONFIG_FEATURE_GPIO1 = 0x2;
constexpr uint32_t VEM_CONFIG_FEATURE_GPIO2 = 0x4;
constexpr uint32_t VEM_CONFIG_FEATURE_GPIO3 = 0x8;
constexpr uint32_t VEM_CONFIG_FEATURE_GPIO4 = 0x10;
constexpr uint32_t VEM_CONFIG_FEATURE_GPIO5 = 0x20;

// PRESERVATION codes.
constexpr uint32_t VEM_CONFIG_PRESERVE_FULL = 0;
constexpr uint32_t VEM_CONFIG_PRESERVE_SELECTIVE = 1;
constexpr uint32_t VEM_CONFIG_PRESERVE_MANUFACTURING_DEFAULTS = 2;
constexpr uint32_t VEM_CONFIG_PRESERVE_NONE = 3;

// VERSION COMPARE codes.
constexpr uint32_t VEM_CONFIG_COMPARE_FW = 2;

// The netlist identity: three version parts and the type word (NETLIST VERSION a.b.c.d
// fills Major, Minor, Build and the low 16 bits of Type).
struct VEM_NETLIST_ID {
    uint32_t Major;
    uint32_t Minor;
    uint32_t Build;
    uint32_t Type;
};

// The NETLIST TYPE value and whether it was given.
struct VEM_CONFIG_NETLIST_TYPE {
    int32_t Value;
    uint8_t Given;
};

// A GFID (CURRENT GFID, ORIGINAL GFID): up to 18 groups of 16 bits, the rest zero.
struct VEM_CONFIG_GFID {
    uint8_t Given;
    uint16_t Groups[VEM_CONFIG_GFID_GROUPS];
};

// One PHY section (or PHY IMAGE / PHY VERSION keyword) or one ID EEPROM section.
struct VEM_CONFIG_PHY {
    uint32_t Id;      // PHY: 0xFFFFFFFF (any) when absent; ID EEPROM: 0 when absent
    uint16_t Family;  // PHY: 0xFFFF (any) when absent
    char Image[VEM_CONFIG_PATH_SIZE];
    char UtilityImage[VEM_CONFIG_PATH_SIZE];
    uint8_t ImageGiven;  // named by an IMAGE line or a PHY IMAGE keyword
    uint8_t Downgrade;
    uint32_t Version[VEM_CONFIG_PHY_VERSION_PARTS];  // PHY: five parts 0..255; ID EEPROM: four
};

// One device section of the configuration file.
struct VEM_CONFIG_DEVICE {
    char DeviceName[VEM_CONFIG_NAME_SIZE];
    char ConnectionName[VEM_CONFIG_NAME_SIZE];  // OEM discovery files only
    uint8_t Revision;                           // 0xFF (any) when absent
    uint32_t SlotNumber;                        // OEM discovery; 0xFFFFFFFF (any)
    uint32_t Segment;
    uint32_t BusNumber;     // OEM discovery; 0xFF (any)
    uint32_t DeviceNumber;  // OEM discovery; 0xFF (any)
    uint32_t FunctionNumber;
    uint8_t MacAddress[6];
    uint32_t ETrackIdReplace[VEM_CONFIG_MAX_REPLACES];  // REPLACES, then EEPID
    uint32_t ETrackIdReplaceCount;
    uint32_t ETrackId;    // EEPID
    uint32_t Civd;        // major << 24 | minor << 8 | build
    uint32_t DeviceCivd;  // not filled by the reader
    uint32_t VendorCount;
    uint32_t DeviceCount;
    uint32_t SubVendorCount;
    uint32_t SubDeviceCount;
    VEM_CONFIG_NETLIST_TYPE NetlistType;
    VEM_NETLIST_ID NetlistVersion;
    uint16_t VendorIds[VEM_CONFIG_MAX_IDS];
    uint16_t DeviceIds[VEM_CONFIG_MAX_IDS];
    uint16_t SubVendorIds[VEM_CONFIG_MAX_IDS];
    uint16_t SubDeviceIds[VEM_CONFIG_MAX_IDS];
    uint16_t RoVersion;
    uint8_t CurrentFamily[4];  // major, minor, build, 0
    // Option-ROM component versions: major, minor, build, 0; all 0xFF for an empty value.
    uint8_t PxeVersion[4];
    uint8_t EfiVersion[4];
    uint8_t EfiAarch64Version[4];
    uint8_t IscsiVersion[4];
    uint8_t FcoeVersion[4];
    uint8_t SmclpVersion[4];
    uint8_t OcdVersion[4];
    uint8_t EfiFcoeVersion[4];
    uint8_t FcodeVersion[4];
    // Image paths, prefixed with the working directory when the section closes.
    char NvmImage[VEM_CONFIG_PATH_SIZE];
    char EepImage[VEM_CONFIG_PATH_SIZE];
    char OromImage[VEM_CONFIG_PATH_SIZE];
    char NetlistImage[VEM_CONFIG_PATH_SIZE];
    char RoImage[VEM_CONFIG_PATH_SIZE];
    VEM_LIST PhyList;       // VEM_CONFIG_PHY items
    VEM_LIST IdEepromList;  // VEM_CONFIG_PHY items
    char EepSettings[VEM_CONFIG_PATH_SIZE];
    char EepromMap[VEM_CONFIG_PATH_SIZE];
    char Pba[VEM_CONFIG_NAME_SIZE];  // at most 10 characters used
    VEM_CONFIG_GFID CurrentGfid;
    VEM_CONFIG_GFID OriginalGfid;
    uint8_t ImageDowngrade;
    uint8_t OromDowngrade;
    uint8_t NetlistDowngrade;
    uint8_t PhyDowngrade;
    uint8_t Mode;  // VEM_CONFIG_MODE_* bits; 3 when absent
    uint32_t Features;
    uint32_t EepLayout;
    uint32_t ResetType;
    uint8_t SkipOrom;
    uint8_t SkipNetlist;
    uint8_t SkipPhy;
    // Initial module states the device core copies when it takes the record over; 0 here.
    uint32_t NvmAction;
    uint32_t EepAction;
    uint32_t OromAction;
    uint32_t PhyAction;
    uint32_t Preservation;
    uint8_t SeeOem;
    uint8_t ForceUpdate;
    uint8_t MinSrev;
    uint8_t GfidExact;
    uint32_t VersionCompare;
    uint8_t FusesRevokeSigRot;
    char FusesRevokeOemRot[VEM_CONFIG_OEM_ROT_SIZE];  // hexadecimal text, no 0x prefix
};

// The accepted file versions, oldest first.
extern const VEM_MARKUP_VERSION VemSupportedConfigVersions[];
extern const uint32_t VemSupportedConfigVersionCount;
// True when the version is one of VemSupportedConfigVersions.
bool _VemIsSupportedConfigVersion(uint32_t major, uint32_t minor, uint32_t build);

// The root keyword table of the configuration file.
extern VEM_MARKUP_ENTRY VemConfigFileMarkups[];

// Reads the configuration file at `path` and appends one VEM_CONFIG_DEVICE copy per device
// section to `list` (the copies own their PHY and ID EEPROM lists). 0, or 2 for every
// failure; on a failure nothing is added to the list.
VEM_STATUS _VemReadConfigFileText(const char* path, VEM_LIST* list);
// The version pass over an open file: stores the file version for the keyword gates. 0 or 2.
VEM_STATUS _VemGetConfigVersion(FILE* file);
// Empties each record's PHY and ID EEPROM lists, then the list itself.
void VemFreeConfigDeviceList(VEM_LIST* list);
// Writes every record of the list to the debug trace.
void _VemTraceConfigDeviceList(const VEM_LIST* list);
