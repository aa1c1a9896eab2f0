// The update tool's interactive mode: the numbered table of the adapters with their NVM
// version and status, the dialogue that picks adapters by row number or keyword (all,
// update, recover, exit), the narrowing of the device list to the chosen adapters, the
// questions about the UEFI certificate and a backup, and the UEFI certificate check that the
// non-interactive update also uses.
//
// The dialogue reads standard input line by line; end of input ends it without updating
// anything. The selection tables and the index list are process-wide. Single-threaded.
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_FUNCTION;

// ---- Selection tables -----------------------------------------------------------------------
constexpr uint32_t SELECTION_KIND_KEYWORD = 0;
constexpr uint32_t SELECTION_KIND_INDEX_LIST = 2;
constexpr uint32_t SELECTION_KIND_END = 3;

// Room of the index list; a selection holds at most one number less.
constexpr uint32_t SELECTION_INDEX_ROOM = 20;
constexpr uint32_t SELECTION_MAX_INDICES = SELECTION_INDEX_ROOM - 1;

struct SELECTION_INDEX_LIST {
    uint32_t Count;
    uint32_t Indices[SELECTION_INDEX_ROOM];
};

struct SELECTION_OPTION {
    const char* Keyword;
    uint32_t Kind;
    uint8_t Selected;               // set on the row the last input matched
    SELECTION_INDEX_LIST* Indices;  // kind 2 only
};

// The process-wide tables, each ended by a row of kind 3.
extern SELECTION_OPTION LumoraFullSelectionTable[];      // all, a, exit, x, recover, r, update, u, indices
extern SELECTION_OPTION LumoraReducedSelectionTable[];   // all, a, exit, x, indices
extern SELECTION_OPTION LumoraCertificateAnswerTable[];  // yes, y, no, n
extern SELECTION_OPTION LumoraBackupAnswerTable[];       // yes, y, no, n
extern SELECTION_INDEX_LIST LumoraSelectionIndices;

// Prints the prompt and reads lines from standard input until one matches a row of the table.
// At end of input or on a read error nothing is selected and the read ends.
void ReadSelection(const char* prompt, SELECTION_OPTION* table);
// True when the row of the keyword (compared without regard to case) was the one matched.
bool IsSelected(const SELECTION_OPTION* table, const char* keyword);
// True when the index-list row of the table was matched.
bool IsIndexListSelected(const SELECTION_OPTION* table);

// ---- Table view -------------------------------------------------------------------------------
constexpr uint32_t LUMORA_ROW_MAP_SIZE = 20;

// A displayed row number and the position of its device in the device list (from 0).
struct LUMORA_ROW_MAP_ENTRY {
    uint32_t Row;
    uint32_t Position;
};

// Prints the table of every device, adding to the map the rows that can be chosen (status 4,
// 9 or 14) while it has room. 0; 1 for an item without record; the last failing step's code.
uint32_t PrintInventoriedDevices(VEM_LIST* devices, LUMORA_ROW_MAP_ENTRY* map, uint32_t* mapCount);
// Lists the devices whose firmware rolled back to a previous NVM. 0; 101 for no list.
uint32_t PrintDevicesRolledBackByFw(VEM_LIST* devices);
// The decimal and hexadecimal NVM version texts (12 bytes each) of the function's device, the
// pending one when an update is pending; ORs the device's pending flag into *pending.
// 0; 101 for missing arguments.
uint32_t GetDeviceTableData(const VEM_FUNCTION* function, char* version, char* hexVersion, uint8_t* pending);
// The status text of a device (device-status message table); "" when there is none.
const char* GetDeviceStatus(const VEM_DEVICE* device);
const char* GetInitializedDeviceStatus(const VEM_DEVICE* device);

// ---- Narrowing the device list ---------------------------------------------------------------------
constexpr uint32_t LUMORA_ACTION_UPDATE = 1;
constexpr uint32_t LUMORA_ACTION_RECOVER = 2;
constexpr uint32_t LUMORA_ACTION_ALL = 3;

// Keeps the devices at the positions (from 0) selected and deselects every other device in
// the configuration. 0; 101 when a position lies past the list.
uint32_t FilterDevicesByIndex(VEM_LIST* devices, uint32_t* positions, uint32_t count);
// Deselects the opened devices the action leaves out (action 1: recovery-mode devices,
// action 2: normal-mode devices, 3: none). 0; 1 for an item without record.
uint32_t _VemDetermineUpdateInInteractiveMode(VEM_LIST* devices, uint32_t action);
// Flags the lists of devices with a module to update: recovery-mode devices set *recovery,
// the others *update. 0; 101 for missing arguments.
uint32_t CheckDevicesModeInList(VEM_LIST* devices, uint8_t* recovery, uint8_t* update);
// Clears the device's and its functions' selection and marks its modules skipped (reason 7,
// or 18 for a module skipped with 17 when byIndex is set).
void LumoraDeselectDevice(VEM_DEVICE* device, bool byIndex);

// ---- UEFI certificate -------------------------------------------------------------------------
typedef void (*LUMORA_MESSAGE_FUNCTION)(uint32_t level, const char* format, ...);
// 0 when the host's UEFI database has the current certificate (or cannot tell, or
// -AllowMissingCert was given); 8 when it cannot be read; 47 when it is missing (the warning
// then goes to the message function when there is one).
uint32_t DetermineUefiCertificate(LUMORA_MESSAGE_FUNCTION message);
// Prints to standard output whatever the level.
void PrintToConsole(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- The dialogue ----------------------------------------------------------------------------------
// The interactive run over the device list; returns the run code.
uint32_t InteractiveMode(VEM_LIST* devices);
