// State of the configuration-file reader shared by its tables and handlers.
//
// The reader fills one device record, one PHY record and one ID EEPROM record while their
// sections are open (the keyword tables store straight into them) and keeps the completed
// device records in a working list until the whole file has parsed.
#pragma once

#include <cstdint>

#include "vem_config.h"

struct VEM_CONFIG_READER_STATE {
    VEM_CONFIG_DEVICE Device;  // the device section being read
    VEM_CONFIG_PHY Phy;        // the PHY section being read
    VEM_CONFIG_PHY IdEeprom;   // the ID EEPROM section being read
    VEM_LIST Working;          // completed device records (owned copies)
    uint8_t CurrentFamily[4];  // root CURRENT FAMILY, copied into each device opened after it
    // Set once the version pass has run every handler without a fault: each image file the
    // file names was found then, so the parse that follows does not open it again.
    bool ImageFilesFound;
};

extern VEM_CONFIG_READER_STATE gVemConfigReader;

// The device, PHY and ID EEPROM section tables (the root table is VemConfigFileMarkups).
extern VEM_MARKUP_ENTRY VemConfigDeviceMarkups[];
extern VEM_MARKUP_ENTRY VemConfigPhyMarkups[];
extern VEM_MARKUP_ENTRY VemConfigIdeepromMarkups[];

// "Config file line %d: " and the message, at error level, with the last line read.
void _VemConfigLineError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The file version the keyword gates use, as one comparable number.
uint32_t _VemConfigFileVersionNumber();
constexpr uint32_t VemConfigVersionNumber(uint32_t major, uint32_t minor, uint32_t build) {
    return major * 1000000u + minor * 1000u + build;
}

// "a.b.c" with every part 0..255 into four bytes a, b, c, 0. False for any other text.
bool _VemConfigParseByteVersion(const char* text, uint8_t version[4]);
// A %i number (decimal, 0x hexadecimal or 0 octal, optional sign) spanning the whole text and
// lying within [minimum, maximum].
bool _VemConfigParseInteger(const char* text, int64_t minimum, int64_t maximum, int64_t* value);
// Splits the text at '.' into exactly `count` %i numbers within [0, maximum[i]].
bool _VemConfigParseIntegerList(const char* text, uint32_t count, const int64_t* maximum, int64_t* values);

// True when the archive path and `name` fit together into a buffer of `size` bytes.
bool _VemConfigPathFits(const char* name, uint32_t size);
// Puts the archive path in front of a non-empty name in place; an empty name stays empty.
// 0, or 2 after a "Config file line" error when the joined path would not fit.
VEM_STATUS _VemConfigPrefixPath(char* buffer, uint32_t size);

// Checks an image path of the file: it fits its field and, with the working directory in
// front, the file can be opened for reading. 0, or 2 after a "Config file line" error.
VEM_STATUS _VemConfigCheckImagePath(const char* name, bool mustExist);

// Empties a list of VEM_CONFIG_PHY records.
void _VemConfigFreePhyList(VEM_LIST* list);
// Frees what the reader's own records still hold and empties them.
void _VemConfigResetReaderRecords();

// ---- Keyword handlers ------------------------------------------------------------------------
VEM_STATUS _GetCurrentFamily(char** text, uint32_t count, void* value);
VEM_STATUS _HandleConfigVersion(char** text, uint32_t count, void* value);
VEM_STATUS _HandleCurrentVersion(char** text, uint32_t count, void* value);
VEM_STATUS _HandleOpenDeviceSection(char** text, uint32_t count, void* value);
VEM_STATUS _GetVendorId(char** text, uint32_t count, void* value);
VEM_STATUS _GetDeviceId(char** text, uint32_t count, void* value);
VEM_STATUS _GetSubVendorId(char** text, uint32_t count, void* value);
VEM_STATUS _GetSubDeviceId(char** text, uint32_t count, void* value);
VEM_STATUS _GetReplaces(char** text, uint32_t count, void* value);
VEM_STATUS _GetEepid(char** text, uint32_t count, void* value);
VEM_STATUS _GetCivd(char** text, uint32_t count, void* value);
VEM_STATUS _GetPhyVersion(char** text, uint32_t count, void* value);
VEM_STATUS _GetOromComponentVersion(char** text, uint32_t count, void* value);
VEM_STATUS _GetMode(char** text, uint32_t count, void* value);
VEM_STATUS _GetPba(char** text, uint32_t count, void* value);
VEM_STATUS _CheckImage(char** text, uint32_t count, void* value);
VEM_STATUS _CheckPathLength(char** text, uint32_t count, void* value);
VEM_STATUS _GetPhyImage(char** text, uint32_t count, void* value);
VEM_STATUS _GetNetlistVersion(char** text, uint32_t count, void* value);
VEM_STATUS _GetNetlistType(char** text, uint32_t count, void* value);
VEM_STATUS _GetEepLayout(char** text, uint32_t count, void* value);
VEM_STATUS _GetResetType(char** text, uint32_t count, void* value);
VEM_STATUS _GetPreservation(char** text, uint32_t count, void* value);
VEM_STATUS _GetFeatures(char** text, uint32_t count, void* value);
VEM_STATUS _HandleOpenPhySection(char** text, uint32_t count, void* value);
VEM_STATUS _HandleOpenIdeepromSection(char** text, uint32_t count, void* value);
VEM_STATUS _GetGfid(char** text, uint32_t count, void* value);
VEM_STATUS _GetVersionCompare(char** text, uint32_t count, void* value);
VEM_STATUS _GetKeyRevocationStructure(char** text, uint32_t count, void* value);
VEM_STATUS _HandleCloseSection(char** text, uint32_t count, void* value);
VEM_STATUS _GetPhySectionVersion(char** text, uint32_t count, void* value);
VEM_STATUS _HandleClosePhySection(char** text, uint32_t count, void* value);
VEM_STATUS _GetIdeepromVersion(char** text, uint32_t count, void* value);
VEM_STATUS _HandleCloseIdeepromSection(char** text, uint32_t count, void* value);
