// Private state of the EEPROM map reader: the working record that the section handlers fill,
// the list the record lines are appended to, the keyword tables and the handlers.
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "textfiles/vem_markup.h"
#include "vem_nvmmap.h"

// The EEPROM map file's exit code, given for every file problem.
constexpr VEM_STATUS VEM_NVMMAP_ERROR = 12;

// Filled by the section handlers; each record line appends a copy with its own payload.
extern VEM_NVMMAP_RECORD gVemNvmMapRecord;
// Access of the VPD lines that follow (the section's access).
extern uint32_t gVemNvmMapVpdAccess;
// Records read by the current parse.
extern VEM_LIST gVemNvmMapList;

// The root table of the file; the section tables hang below it.
extern VEM_MARKUP_ENTRY gVemNvmMapRootTable[];

// Record-line handlers (the fallback rows of the record sections).
VEM_STATUS _GetDirect(char** text, uint32_t count, void* value);
VEM_STATUS _GetPointer(char** text, uint32_t count, void* value);
VEM_STATUS _GetDPointer(char** text, uint32_t count, void* value);
VEM_STATUS _GetDirectValue(char** text, uint32_t count, void* value);
VEM_STATUS _GetPointerValue(char** text, uint32_t count, void* value);
VEM_STATUS _GetDPointerValue(char** text, uint32_t count, void* value);
VEM_STATUS _GetVpd(char** text, uint32_t count, void* value);
VEM_STATUS _GetVpdValue(char** text, uint32_t count, void* value);
VEM_STATUS _GetTlvPreserve(char** text, uint32_t count, void* value);
VEM_STATUS _GetTlvOverwrite(char** text, uint32_t count, void* value);

// Frees the VPD text a record owns.
void _VemFreeNvmMapRecordData(VEM_NVMMAP_RECORD* record);
