// The NVM settings file (-nvmsettings): changes to words inside TLVs of the device's PFA that
// an update carries to the firmware. A keyword file read by the keyword-table engine in its
// EEPROM-map mode:
//
//     EEPROM MAP FILE VERSION: 2.0.0
//     BEGIN OVERWRITE
//     BEGIN TLV
//     <type> <offset> : <values>          ; a write of the values from the word offset on
//     <type> <offset> <mask> : <value>    ; a modify of the mask's bits of one word
//     END TLV
//     END OVERWRITE
//
// Type, offset and mask are hexadecimal words (optional 0x prefix); the values of a write are
// hexadecimal when the first one carries the prefix (then, with more than one, each of exactly
// four digits, the third and later ones with the prefix exactly when the second has it), else
// decimal (at most 65535 each).
//
// One settings list exists at a time; it belongs to the library.
#pragma once

#include <cstdint>
#include <cstdio>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"
#include "textfiles/vem_markup.h"

// Kinds of a change record.
constexpr uint32_t VEM_NVM_SETTINGS_WRITE = 0;   // the values replace words from the offset on
constexpr uint32_t VEM_NVM_SETTINGS_MODIFY = 1;  // only the mask's bits of one word change

// One record line of the file.
struct VEM_NVM_SETTINGS_TLV {
    uint32_t Cmd;     // VEM_NVM_SETTINGS_WRITE or VEM_NVM_SETTINGS_MODIFY
    uint16_t Type;    // the PFA TLV type
    uint16_t Offset;  // word offset inside the TLV's value
    uint16_t Mask;    // 0 for a write
    uint16_t WordsCount;
    uint16_t* Words;  // WordsCount values, owned by the record
};
static_assert(sizeof(VEM_NVM_SETTINGS_TLV) == 24, "a settings record is 24 bytes");

// Statuses of the reader: 43 (VEM_NVM_SETTINGS_APPLY_ERROR) for every format error of a
// record line (the user has seen the line's "Failed to update NVM settings. ..." message),
// 12 an unsupported file version, 104 the file cannot be opened or closed or has no version,
// 131 the full pass failed.
// Reads the file into the library's settings list and points *list at it; *list must be NULL
// on entry (101 otherwise). After a failed full pass *list points at what was read.
VEM_STATUS _VemReadNvmSettingsFile(const char* path, VEM_LIST** list);
// The version pass over the open file against the working table: 0; 12, 104, 43 or the
// engine's status. The table is restored, the records read are dropped, the file rewound.
VEM_STATUS _VemGetNvmSettingsVersion(FILE* file, VEM_MARKUP_ENTRY* table);
// Frees every record's values and empties the list.
void _VemFreeNvmSettingsList(VEM_LIST* list);
