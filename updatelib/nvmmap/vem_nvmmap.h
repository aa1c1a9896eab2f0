// The EEPROM map file of an update package: the places of the adapter's NVM or EEPROM that an
// update carries over (PRESERVE), leaves out of verification (VERIFICATION EXCLUDED) or sets
// to given values (OVERWRITE), read into a list of VEM_NVMMAP_RECORD items. Applying the
// records to an image is the business of the image and preservation code.
//
// One read at a time (the working record and the keyword tables are process-wide).
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"

// A place in the device NVM as the preservation code describes it (updatelib/preserve/ reads
// it). The map reader sets Type, the offsets, Size, Mask and the write value, and leaves Id,
// Attribute and PreserveFunction 0.
struct VEM_NVM_LOCATION;
struct VEM_NVM_SOURCE;
struct VEM_IMAGE_HANDLE;
// An item's own preserve routine: the device, the image being built, the image record and
// the device record (both may be rewritten). 0, 116 or 118 (the item is skipped), or a failure.
typedef VEM_STATUS (*VEM_NVM_PRESERVE_FUNCTION)(const VEM_NVM_SOURCE* device, VEM_IMAGE_HANDLE* image,
                                                VEM_NVM_LOCATION* imageRecord, VEM_NVM_LOCATION* deviceRecord);
struct VEM_NVM_LOCATION {
    uint32_t Type;  // VEM_NVM_LOCATION_DIRECT, _POINTER, _DOUBLE_POINTER (preserve rules: up to 8)
    uint32_t Offset1;
    uint32_t Offset2;
    uint32_t Offset3;
    uint32_t Offset4;          // third pointer's offset (location formula 3 only)
    uint32_t Size;             // words (bytes for the flash byte formulas)
    uint16_t WriteValueValid;  // 1 when WriteValue is given (OVERWRITE)
    uint16_t WriteValue;
    uint16_t Mask;
    uint32_t Id;
    uint32_t Attribute;
    VEM_NVM_PRESERVE_FUNCTION PreserveFunction;
};
constexpr uint32_t VEM_NVM_LOCATION_DIRECT = 0;
constexpr uint32_t VEM_NVM_LOCATION_POINTER = 1;
constexpr uint32_t VEM_NVM_LOCATION_DOUBLE_POINTER = 2;

// Section of a record.
constexpr uint32_t VEM_NVMMAP_ID_NONE = 0;
constexpr uint32_t VEM_NVMMAP_ID_PRESERVE = 1;
constexpr uint32_t VEM_NVMMAP_ID_EXCLUDE = 2;  // verification excluded
constexpr uint32_t VEM_NVMMAP_ID_OVERWRITE = 3;

// Kind of a record.
constexpr uint32_t VEM_NVMMAP_RECORD_NVM = 0;
constexpr uint32_t VEM_NVMMAP_RECORD_VPD = 1;
constexpr uint32_t VEM_NVMMAP_RECORD_TLV = 2;

// Access of a VPD record.
constexpr uint32_t VEM_VPD_READ = 1;
constexpr uint32_t VEM_VPD_WRITE = 2;
constexpr uint32_t VEM_VPD_READ_WRITE = 3;
constexpr uint32_t VEM_VPD_ALL = 4;

struct VEM_NVMMAP_VPD {
    uint32_t Access;
    char Keyword[3];  // two characters and a terminator; empty for ALL
    char* Text;       // owned copy of the value (OVERWRITE READ/WRITE), or NULL
};

constexpr uint32_t VEM_NVMMAP_TLV_MAX_VALUES = 16;
struct VEM_NVMMAP_TLV {
    uint16_t TlvType;
    uint8_t Count;
    uint16_t Offset;  // word offset inside the TLV
    uint16_t Values[VEM_NVMMAP_TLV_MAX_VALUES];
};

struct VEM_NVMMAP_RECORD {
    uint32_t Id;
    uint32_t Type;
    union {
        VEM_NVM_LOCATION Nvm;
        VEM_NVMMAP_VPD Vpd;
        VEM_NVMMAP_TLV Tlv;
    };
};

// Reads the map file into the list (items own copies of VEM_NVMMAP_RECORD). 0; 12 for every
// file problem (the user has seen the line's message); 103 without memory. With a list the
// records read are handed over also when the parse failed part-way (release them with
// _VemFreeNvmMapList); with NULL they are freed.
VEM_STATUS _VemReadNvmMapFile(const char* path, VEM_LIST* list);
// Frees the owned VPD texts of the list's records and empties the list.
void _VemFreeNvmMapList(VEM_LIST* list);
// Writes every record of the list to the debug trace.
void _VemTraceNvmMapList(const VEM_LIST* list);
