// The port tool's statuses: every operation of the tool answers one of these 32-bit codes
// (0 success). They are the tool's own and unrelated to the access layer's statuses. The
// codes with a row in the two tables have a text and a process exit code; the others are
// internal and are turned into one of them before the run ends.
#pragma once

#include <cstdint>

#include "list/orva_list.h"

// ORVA_SUCCESS (0), ORVA_INVALID_PARAMETER (1) and ORVA_NO_MEMORY (13) come with the list.
constexpr ORVA_STATUS ORVA_NOT_IMPLEMENTED = 2;        // operation slot empty for the family
constexpr ORVA_STATUS ORVA_ADAPTER_ACCESS_FAILED = 3;  // adapter handle, register or NVM access
constexpr ORVA_STATUS ORVA_INVALID_IMAGE = 4;          // NVM content or pointer invalid
constexpr ORVA_STATUS ORVA_OPTION_NOT_SUPPORTED = 5;   // port option unknown, cage unavailable
constexpr ORVA_STATUS ORVA_PORT_CONFIG_REFUSED = 6;
constexpr ORVA_STATUS ORVA_NVM_STRUCTURE_TOO_OLD = 7;
constexpr ORVA_STATUS ORVA_ADAPTER_IN_USE = 8;
constexpr ORVA_STATUS ORVA_INITIALIZATION_FAILED = 9;
constexpr ORVA_STATUS ORVA_RELEASE_FAILED = 10;
constexpr ORVA_STATUS ORVA_BAD_COMMAND_LINE = 11;
constexpr ORVA_STATUS ORVA_INVALID_ADAPTER_SELECTED = 12;
constexpr ORVA_STATUS ORVA_NO_BASE_DRIVER = 14;
constexpr ORVA_STATUS ORVA_BASE_DRIVER_UNSUPPORTED = 15;
constexpr ORVA_STATUS ORVA_TOOL_DRIVER_UNUSABLE = 16;
constexpr ORVA_STATUS ORVA_RECOVERY_MODE = 17;
constexpr ORVA_STATUS ORVA_DEVICE_ACCESS_FAILED = 18;  // admin command or NVM feature access
constexpr ORVA_STATUS ORVA_NO_SUPPORTED_ADAPTERS = 19;
constexpr ORVA_STATUS ORVA_CANNOT_OPEN_FILE = 20;
constexpr ORVA_STATUS ORVA_CORRUPTED_PORT_CONFIG = 21;
constexpr ORVA_STATUS ORVA_SET_PORT_CONFIG_FAILED = 22;  // text only
constexpr ORVA_STATUS ORVA_SAME_OPTION = 23;             // internal: already active (or pending)
constexpr ORVA_STATUS ORVA_PENDING_REBOOT = 24;
constexpr ORVA_STATUS ORVA_OPTION_ALREADY_PENDING = 25;  // internal: the list layer makes it 23
constexpr ORVA_STATUS ORVA_FEATURE_NOT_SUPPORTED = 26;
constexpr ORVA_STATUS ORVA_TLV_NOT_FOUND = 27;        // internal
constexpr ORVA_STATUS ORVA_TLV_TOO_SHORT = 28;        // internal
constexpr ORVA_STATUS ORVA_INCONSISTENT_NVM = 29;     // internal
constexpr ORVA_STATUS ORVA_SAME_SETTING = 30;         // internal: already in force
constexpr ORVA_STATUS ORVA_INVALID_NVM_POINTER = 31;  // internal
constexpr ORVA_STATUS ORVA_VALUE_OUT_OF_RANGE = 32;

// The status text ("Internal error: unknown." for a code without a row).
const char* OrvaErrorToString(ORVA_STATUS status);
// The process exit code of a status (100 for a code without a row).
int OrvaStatusToExitCode(ORVA_STATUS status);
