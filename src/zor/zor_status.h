// Status words of the image library. A library error is 0xC86E0000 | code (severity 3,
// facility 14). Every error value is made through the access layer's status-code service so
// that its text is registered under the value the first time it is produced; the texts are
// then what KorGetStatusCodeDescription answers. The library logs nothing: callers log.
#pragma once

#include <cstdint>

#include "kor_types.h"

typedef uint32_t ZOR_STATUS;

constexpr ZOR_STATUS ZOR_SUCCESS = 0;

// Codes (bits 15-0 of the status word).
constexpr uint32_t ZOR_INVALID_ADAPTER = 0x0001;
constexpr uint32_t ZOR_UNSUPPORTED_FEATURE = 0x0003;
constexpr uint32_t ZOR_RESOURCE_ALLOCATION_FAILURE = 0x0004;
constexpr uint32_t ZOR_BAD_PARAMETER = 0x0005;
constexpr uint32_t ZOR_ERROR = 0x0006;
constexpr uint32_t ZOR_EEPROM_READ_FAILED = 0x2000;
constexpr uint32_t ZOR_EEPROM_WRITE_FAILED = 0x2001;
constexpr uint32_t ZOR_BAD_EEPROM_IMAGE = 0x2002;
constexpr uint32_t ZOR_EEPROM_WORD_OUT_OF_BOUNDS = 0x2003;
constexpr uint32_t ZOR_FLASH_UNSUPPORTED = 0x3000;
constexpr uint32_t ZOR_FLASH_OPERATION_FAILED = 0x3001;
constexpr uint32_t ZOR_OROM_AREA_UNSUPPORTED = 0x3003;
constexpr uint32_t ZOR_FLASH_AUTHENTICATION_FAILED = 0x3004;
constexpr uint32_t ZOR_INVALID_FLASH_IMAGE = 0x5000;
constexpr uint32_t ZOR_FLASH_IMAGE_TOO_BIG = 0x5001;
constexpr uint32_t ZOR_FLASH_ACCESS_DISABLED = 0x5002;
constexpr uint32_t ZOR_ADAPTER_NOT_SUPPORTED = 0x5003;
constexpr uint32_t ZOR_INVALID_ISCSI_BOOT_CONFIG = 0x5004;
constexpr uint32_t ZOR_INVALID_FLB_FORMAT = 0x5007;

// The status word of a code, for comparisons (it registers nothing).
constexpr ZOR_STATUS ZorStatusValue(uint32_t code) { return 0xC86E0000u | code; }

// Makes (and registers on first use) the status word of a library code.
ZOR_STATUS _ZorError(uint32_t code);

// Registers the texts of every library status at once; 0.
ZOR_STATUS ZorRegisterStatusCodes();

// The registered text of a library code, NULL for a code that is not one of the library's.
const char* _ZorStatusText(uint32_t code);
