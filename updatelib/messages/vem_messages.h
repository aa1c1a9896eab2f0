// The update tool's two message tables (exit codes and per-device statuses) with their
// default English texts, the one accessor every caller uses, and the messages file that
// replaces texts for the rest of the run.
//
// The tables are process-wide. Default texts are static and never freed; a text taken from
// a messages file is owned by its row until it is replaced again or VemFreeMessages runs.
// Single-threaded; the tables change only while a messages file is loaded.
#pragma once

#include <cstdint>

#include "log/vem_result_codes.h"

// ---- Exit codes (table 0) ------------------------------------------------------------------
// The names are the messages-file keywords of the ERRORS section; codes without a keyword
// carry a name here only so that callers need not write the number.
constexpr VEM_STATUS VEM_SUCCESS = 0;
constexpr VEM_STATUS VEM_GENERIC_ERROR = 1;
constexpr VEM_STATUS VEM_CONFIG_FILE_ERROR = 2;
constexpr VEM_STATUS VEM_INVENTORY_ERROR = 3;
constexpr VEM_STATUS VEM_RESULTANT_FILE_ERROR = 4;
constexpr VEM_STATUS VEM_BAD_COMMAND_PARAMETER = 5;
constexpr VEM_STATUS VEM_UPDATE_ERROR = 6;
constexpr VEM_STATUS VEM_LOG_FILE_ERROR = 7;
constexpr VEM_STATUS VEM_DEVICE_ERROR = 8;
constexpr VEM_STATUS VEM_NVMMAP_FILE_ERROR = 12;
constexpr VEM_STATUS VEM_LOCK_INSTANCE_ERROR = 15;
constexpr VEM_STATUS VEM_RESET_ERROR = 18;
constexpr VEM_STATUS VEM_DEVICE_NOT_FOUND = 19;
constexpr VEM_STATUS VEM_BASE_DRIVER_ERROR = 20;
constexpr VEM_STATUS VEM_UNSUPPORTED_NVM = 21;
constexpr VEM_STATUS VEM_BACKUP_COPY_FAILED = 22;
constexpr VEM_STATUS VEM_FLASH_BAD_IMAGE = 23;
constexpr VEM_STATUS VEM_RECOVERY_ERROR = 24;
constexpr VEM_STATUS VEM_LOWER_SECURITY_REVISION = 25;
constexpr VEM_STATUS VEM_IOMEM_STRICT_ERROR = 26;
constexpr VEM_STATUS VEM_CUSTOM_MESSAGES_ERROR = 27;  // no keyword
constexpr VEM_STATUS VEM_NVM_IMAGE_NOT_COMPATIBLE = 28;
constexpr VEM_STATUS VEM_LOCKDOWN = 29;
constexpr VEM_STATUS VEM_NVM_OPTIN_ERROR = 30;
constexpr VEM_STATUS VEM_NVM_PREREQUISITE_ERROR = 31;
constexpr VEM_STATUS VEM_DOWNGRADE_SKIPPED_ERROR = 34;
constexpr VEM_STATUS VEM_PRESERVATION_RULES_DEVICE_ERROR = 35;
constexpr VEM_STATUS VEM_UNSUPPORTED_PARALLEL_EXECUTING = 36;
constexpr VEM_STATUS VEM_NONCOMPLIANT_IMAGE = 37;
constexpr VEM_STATUS VEM_UNSUPPORTED_MODULE_UPDATE = 40;
constexpr VEM_STATUS VEM_BASE_DRIVER_FEATURE_UNSUPPORTED = 41;  // no keyword
constexpr VEM_STATUS VEM_NVM_SETTINGS_FORMAT_ERROR = 42;        // no keyword
constexpr VEM_STATUS VEM_NVM_SETTINGS_APPLY_ERROR = 43;         // no keyword
constexpr VEM_STATUS VEM_FUSE_REVOCATION_ERROR = 44;            // no keyword
constexpr VEM_STATUS VEM_RECOVERY_MODE_UNSUPPORTED = 46;        // no keyword
constexpr VEM_STATUS VEM_UEFI_VERIFICATION_ERROR = 47;          // no keyword
constexpr VEM_STATUS VEM_NEXT_UPDATE_AVAILABLE = 50;
constexpr VEM_STATUS VEM_UPDATE_AVAILABLE = 51;

// ---- Device statuses (table 1) -------------------------------------------------------------
constexpr uint32_t VEM_DEVICE_STATUS_UP_TO_DATE = 0;
constexpr uint32_t VEM_DEVICE_STATUS_ACCESS_ERROR = 1;
constexpr uint32_t VEM_DEVICE_STATUS_NOT_SUPPORTED = 2;
constexpr uint32_t VEM_DEVICE_STATUS_NOT_FOUND = 3;
constexpr uint32_t VEM_DEVICE_STATUS_UPDATE_AVAILABLE = 4;
constexpr uint32_t VEM_DEVICE_STATUS_UPDATE_NOT_AVAILABLE = 5;
constexpr uint32_t VEM_DEVICE_STATUS_UPDATE_SUCCESS = 6;
constexpr uint32_t VEM_DEVICE_STATUS_UPDATE_FAIL = 7;
constexpr uint32_t VEM_DEVICE_STATUS_UPDATE_SKIP = 8;
constexpr uint32_t VEM_DEVICE_STATUS_RECOVERY_AVAILABLE = 9;
constexpr uint32_t VEM_DEVICE_STATUS_RECOVERY_NOT_AVAILABLE = 10;
constexpr uint32_t VEM_DEVICE_STATUS_RECOVERY_SUCCESS = 11;
constexpr uint32_t VEM_DEVICE_STATUS_RECOVERY_FAIL = 12;
constexpr uint32_t VEM_DEVICE_STATUS_RECOVERY_SKIP = 13;
constexpr uint32_t VEM_DEVICE_STATUS_SREV_MISMATCH_FAIL = 14;
constexpr uint32_t VEM_DEVICE_STATUS_DEVICE_REQUIRES_OEM_QEL = 15;
constexpr uint32_t VEM_DEVICE_STATUS_PENDING_REBOOT = 16;

// ---- Tables ------------------------------------------------------------------------------
constexpr uint32_t VEM_MESSAGES_EXIT_CODES = 0;
constexpr uint32_t VEM_MESSAGES_STATUSES = 1;
// Code of the row that ends a table (its text is empty).
constexpr uint32_t VEM_MESSAGE_END_CODE = 999;
// Rows of each table, the end row not counted.
constexpr uint32_t VEM_EXIT_CODE_MESSAGE_COUNT = 38;
constexpr uint32_t VEM_STATUS_MESSAGE_COUNT = 17;

struct VEM_MESSAGE {
    uint32_t Code;
    uint8_t Replaced;  // 1 when Text came from a messages file and is owned by the row
    const char* Text;
};

// Each ends with the row of code 999.
extern VEM_MESSAGE VemExitCodeMessages[VEM_EXIT_CODE_MESSAGE_COUNT + 1];
extern VEM_MESSAGE VemStatusMessages[VEM_STATUS_MESSAGE_COUNT + 1];

// The text of the first row with the code; "" for a code not in the table, and (after the
// trace "VemGetMessage error") for a table number other than 0 and 1. Valid until the row's
// text is replaced or freed.
const char* VemGetMessage(uint32_t table, uint32_t code);
// Replaces a row's text by an owned copy (freeing an earlier replacement). 0; 1 when the code
// is not in the table; 101 for another table number or a missing text; 103 without memory.
VEM_STATUS _VemSetMessage(uint32_t table, uint32_t code, const char* text);
// Frees every replaced text of both tables and puts the defaults back.
void VemFreeMessages();

// ---- Messages file -----------------------------------------------------------------------
// Longest text of a key, terminator excluded. A text of exactly this length is stored whole.
constexpr uint32_t VEM_ERROR_MESSAGE_LENGTH = 1024;
constexpr uint32_t VEM_STATUS_MESSAGE_LENGTH = 42;
// Keys of the ERRORS and STATUSES sections.
constexpr uint32_t VEM_ERROR_MESSAGE_KEYS = 31;
constexpr uint32_t VEM_STATUS_MESSAGE_KEYS = 17;

// Working entries of the reader: one per key, text empty unless the file sets it.
struct VEM_ERROR_MESSAGE_ENTRY {
    uint32_t Code;
    char Text[VEM_ERROR_MESSAGE_LENGTH + 1];
};
struct VEM_STATUS_MESSAGE_ENTRY {
    uint32_t Code;
    char Text[VEM_STATUS_MESSAGE_LENGTH + 1];
};

// Formats of VemLoadMessagesFromFile.
constexpr uint32_t VEM_MESSAGES_FORMAT_TEXT = 0;

// Reads a messages file and merges its texts into the tables. 0; 1 for a format other than
// 0; 101 without a path; 27 when the file cannot be opened or read or holds an error (every
// table stays as it was); a failing merge's status after "Can't merge messages from %s.\n".
VEM_STATUS VemLoadMessagesFromFile(const char* path, uint32_t format);
// Reads the file into the working entries (codes filled, texts set by the file). 0 or 27;
// the entries are written only on success.
VEM_STATUS _VemReadMessageFileText(const char* path, VEM_STATUS_MESSAGE_ENTRY* statuses,
                                   VEM_ERROR_MESSAGE_ENTRY* errors);
// Sets every non-empty entry's text into its table; the first failing set is returned.
VEM_STATUS _VemMergeMessages(const VEM_STATUS_MESSAGE_ENTRY* statuses, const VEM_ERROR_MESSAGE_ENTRY* errors);

// The text inventory's line for an NVM whose contents differ from the image of the version it
// names (an update cut short): the version printed above it is not what the adapter runs.
constexpr const char* VEM_NVM_INCONSISTENT_TEXT = "\tNVM inconsistent: its modules do not match its version.\n";

// ---- Lines of the update's own -----------------------------------------------------------
// An adapter that stopped answering during its update (its power was cut, it fell off the
// bus): it stays silent until the host's power is switched off and on.
constexpr const char* VEM_ADAPTER_GONE_TEXT = "The adapter no longer answers; power-cycle the host to bring it back.\n";
