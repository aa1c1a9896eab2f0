// The rollback configuration: after an update with backup, a configuration file written into
// the device's backup folder that describes the backup images as an update package, so that
// a later run can put the previous firmware back.
//
// The writer takes what it needs of the device as a plain record: the facts the device core
// gathers from its device and function records (branding string, ids, module states, ETrack
// ids, support queries, the functions' PHY records) with the status of each query that can
// fail.
#pragma once

#include <cstdint>
#include <cstdio>

#include "log/vem_result_codes.h"
#include "messages/vem_messages.h"
#include "modules/vem_module_state.h"

// The fixed name of the rollback configuration in the backup folder.
constexpr const char* VEM_ROLLBACK_FILE_NAME = ".rollback.cfg";
// The file version the rollback configuration is written in.
constexpr uint32_t VEM_ROLLBACK_CONFIG_MAJOR = 1;
constexpr uint32_t VEM_ROLLBACK_CONFIG_MINOR = 27;
constexpr uint32_t VEM_ROLLBACK_CONFIG_BUILD = 0;

// Results of the writer.
constexpr VEM_STATUS VEM_ROLLBACK_CREATE_FAILED = 4;  // the file cannot be created
constexpr VEM_STATUS VEM_ROLLBACK_DEVICE_ACCESS = 8;  // the current function has no adapter handle
constexpr VEM_STATUS VEM_ROLLBACK_QUERY_FAILED =
    VEM_BACKUP_COPY_FAILED;  // branding string or rollback reset unreadable

// Longest branding string used (characters).
constexpr uint32_t VEM_ROLLBACK_BRANDING_SIZE = 1024;
// Size of the path of the rollback configuration.
constexpr uint32_t VEM_ROLLBACK_PATH_SIZE = 4160;

// Bit 0 of an option-ROM component's flags: the component is present.
constexpr uint32_t VEM_ROLLBACK_COMPONENT_PRESENT = 0x1;

// One component of the device's option ROM.
struct VEM_ROLLBACK_OROM_COMPONENT {
    uint32_t Type;   // VEM_OROM_COMPONENT_TYPE
    uint32_t Flags;  // VEM_ROLLBACK_COMPONENT_PRESENT
};

// One function of the device, in the device's list order.
struct VEM_ROLLBACK_FUNCTION {
    uint8_t Available;            // 0: the function record could not be had
    uint32_t FunctionNumber;      // PCI function number
    const void* PhyRecord;        // identity of the function's PHY record; NULL when it has none
    uint8_t PhyNvmSupported;      // the family supports PHY NVM for this function
    VEM_STATUS IdentifierStatus;  // 0 when the PHY identifier was read
    uint32_t Identifier;
};

// What the writer reads of one device.
struct VEM_ROLLBACK_DEVICE {
    VEM_STATUS BrandingStatus;  // 0 when the branding string was read
    char BrandingString[VEM_ROLLBACK_BRANDING_SIZE];
    VEM_STATUS ResetStatus;  // 0 when the family reported its rollback reset (100: none)
    uint32_t RollbackReset;  // RESET TYPE bits: 0x1 PHY, 0x8 REBOOT, 0x20 POWER
    // PCI identity of the current function.
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubVendorId;
    uint16_t SubDeviceId;
    uint8_t MacAddress[6];  // LAN MAC address of the current function
    VEM_MODULE_STATE NvmModule;
    VEM_MODULE_STATE EepromModule;
    uint32_t ImageETrackId;  // ETrack id of the image just written
    uint32_t ETrackId;       // the device's ETrack id from before the update
    uint8_t HasAdapterHandle;
    uint8_t FlashNvm;  // no physical EEPROM: the NVM is a flash image
    uint8_t OromSupported;
    const VEM_ROLLBACK_OROM_COMPONENT* OromComponents;
    uint32_t OromComponentCount;
    uint32_t PhyCount;  // PHY records of the device
    const VEM_ROLLBACK_FUNCTION* Functions;
    uint32_t FunctionCount;
};

// The configuration keyword of an option-ROM component type, or NULL for a type without one.
const char* _VemGetOromComponentKeyword(uint32_t componentType);

// Writes the rollback configuration `fileName` into the device's backup folder (working
// directory + MAC folder) and makes it read-only for its owner. 101 for a missing argument or
// an empty name or a path that does not fit, 4 when the file cannot be created, else the
// status of setting the mode (0 or 104). The status of the writing itself is not returned.
VEM_STATUS _VemSaveConfigFile(const VEM_ROLLBACK_DEVICE* device, const char* fileName);
// The same for a device record: its facts are gathered (_VemGetRollbackDevice) and written.
// 103 when memory runs out before the file is made.
struct VEM_DEVICE;
VEM_STATUS _VemSaveConfigFile(VEM_DEVICE* device, const char* fileName);
// Gathers what the writer reads of a device record; the arrays it allocates are released by
// _VemFreeRollbackDevice (also after a failure). 0, 101, or 103 when memory runs out.
VEM_STATUS _VemGetRollbackDevice(VEM_DEVICE* device, VEM_ROLLBACK_DEVICE* facts);
void _VemFreeRollbackDevice(VEM_ROLLBACK_DEVICE* facts);
// Writes the lines of the rollback configuration to an open file; `baseName` is the MAC
// folder name. 101 for a missing argument, 22 when the branding string or the rollback reset
// cannot be read (nothing written), 8 without an adapter handle (the file ends after the id
// lines), 101 when a function record cannot be had while PHY sections are written, otherwise
// 0 or the failure of a PHY file name.
VEM_STATUS _VemCreateConfigFile(const VEM_ROLLBACK_DEVICE* device, FILE* file, const char* baseName);
// Writes one PHY section ("BEGIN PHY: ID=%x" when an identifier is given, else "BEGIN PHY").
void _VemWritePhySection(FILE* file, const uint32_t* identifier, const char* imageName);
