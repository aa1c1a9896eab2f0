// The result codes of the update library (VEM_STATUS). Codes below 100 are the update tool's
// exit codes; codes from 100 up are internal results of library calls and never leave the
// process.
#pragma once

#include <cstdint>

typedef uint32_t VEM_STATUS;

constexpr VEM_STATUS VEM_STATUS_SUCCESS = 0;
constexpr VEM_STATUS VEM_STATUS_NOT_SUPPORTED = 100;
constexpr VEM_STATUS VEM_STATUS_BAD_PARAMETER = 101;
constexpr VEM_STATUS VEM_STATUS_NOT_AVAILABLE = 102;
constexpr VEM_STATUS VEM_STATUS_NO_MEMORY = 103;
constexpr VEM_STATUS VEM_STATUS_FILE_ERROR = 104;
constexpr VEM_STATUS VEM_STATUS_NOT_FOUND = 150;

// Match answers of an item against a reference record (device against configuration).
constexpr VEM_STATUS VEM_STATUS_NO_MATCH = 140;
constexpr VEM_STATUS VEM_STATUS_FULL_MATCH = 141;
constexpr VEM_STATUS VEM_STATUS_PARTIAL_MATCH = 142;
