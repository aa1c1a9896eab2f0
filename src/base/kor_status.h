// The status-code registry: one process-wide table from status words to texts.
//
// A status word holds the severity in bits 31-30, the fixed value 0x86 in bits 27-20, the
// facility in bits 19-16 and the code in bits 15-0. The registry starts with the built-in
// vocabulary of the access layer, the adapter list and diagnostics library and the console
// library; libraries add their own words at first use with KorMakeStatusCode. Entries are
// only ever added at the first free position and never removed, so the used entries form
// one run from the start. The registry has no lock: registrations come from the program's
// one thread.
#pragma once

#include <array>
#include <cstdint>

#include "kor_types.h"

// ---- Status words of the access layer (facility 0xA) and its one warning -----------------------
// Each word that product code returns or tests has its one name here; the registry's
// built-in table gives their texts.
constexpr KOR_STATUS KOR_FW_API_NEWER = 0x886A1027;
constexpr KOR_STATUS KOR_NOT_ENOUGH_SPACE = 0xC86A0002;
constexpr KOR_STATUS KOR_NOT_IMPLEMENTED = 0xC86A0003;
constexpr KOR_STATUS KOR_TIMEOUT_ERROR = 0xC86A0004;
constexpr KOR_STATUS KOR_FEATURE_NOT_ENABLED = 0xC86A0005;
constexpr KOR_STATUS KOR_CONFIGURATION_FAILED = 0xC86A0006;
constexpr KOR_STATUS KOR_FEATURE_NOT_SUPPORTED_IN_MODE = 0xC86A0007;
constexpr KOR_STATUS KOR_STATUS_NOT_SET = 0xC86A0008;
constexpr KOR_STATUS KOR_AQ_INIT_FAILED = 0xC86A0A00;
constexpr KOR_STATUS KOR_AQ_ALREADY_INITIALIZED = 0xC86A0A01;
constexpr KOR_STATUS KOR_AQ_COMMAND_FAILED = 0xC86A0A02;
constexpr KOR_STATUS KOR_AQ_SEND_FAILED = 0xC86A0A03;
constexpr KOR_STATUS KOR_AQ_TIMEOUT = 0xC86A0A04;
constexpr KOR_STATUS KOR_AQ_API_NOT_SUPPORTED = 0xC86A0A05;
constexpr KOR_STATUS KOR_CONTROLQ_NOT_INITIALIZED = 0xC86A0AB0;
constexpr KOR_STATUS KOR_TOOLS_AQ_INIT_FAILED = 0xC86A0AD0;
constexpr KOR_STATUS KOR_RSDP_NOT_FOUND = 0xC86A1001;
constexpr KOR_STATUS KOR_ACPI_TABLE_NOT_FOUND = 0xC86A1002;
constexpr KOR_STATUS KOR_OTP_CANNOT_BE_UPDATED = 0xC86A1008;
constexpr KOR_STATUS KOR_HOST_INTERFACE_COMMAND_FAILED = 0xC86A1010;
constexpr KOR_STATUS KOR_BAD_FLASH_TABLE_FILE = 0xC86A1011;
constexpr KOR_STATUS KOR_FILE_DOES_NOT_EXIST = 0xC86A1012;
constexpr KOR_STATUS KOR_QRW_PACKAGE_BAD = 0xC86A1024;
// Packet-processing package loads and read-backs.
constexpr KOR_STATUS KOR_QRW_PACKAGE_NOT_LOADED = 0xC86A1020;
constexpr KOR_STATUS KOR_QRW_PACKAGE_PREVIOUSLY_LOADED = 0x086A1021;  // severity 0: no work
constexpr KOR_STATUS KOR_QRW_PACKAGE_SECURITY_ERROR = 0xC86A1022;
constexpr KOR_STATUS KOR_QRW_PACKAGE_INFO_FAILED = 0xC86A1023;
constexpr KOR_STATUS KOR_QRW_PACKAGE_READ_FAILED = 0xC86A1025;
constexpr KOR_STATUS KOR_QRW_GLOBAL_LOCK_FAILED = 0xC86A1026;
constexpr KOR_STATUS KOR_LINK_TOPOLOGY_UNKNOWN = 0xC86A1031;
constexpr KOR_STATUS KOR_TLV_PARSE_FAILED = 0xC86A1033;
constexpr KOR_STATUS KOR_DPLL_FW_UPGRADE_FAILED = 0xC86A1034;
constexpr KOR_STATUS KOR_GPIO_NOT_FOUND = 0xC86A1035;
constexpr KOR_STATUS KOR_INVALID_ADAPTER_HANDLE = 0xC86A2001;
constexpr KOR_STATUS KOR_ADAPTER_INITIALIZATION_FAILED = 0xC86A2002;
constexpr KOR_STATUS KOR_ADAPTER_START_REQUIRED = 0xC86A2003;
constexpr KOR_STATUS KOR_ADAPTER_RESET_FAILED = 0xC86A2005;
constexpr KOR_STATUS KOR_INVALID_MAC_REGISTER = 0xC86A2006;
constexpr KOR_STATUS KOR_EEPROM_IMAGE_BAD = 0xC86A200B;
constexpr KOR_STATUS KOR_EEPROM_WRITE_FAILURE = 0xC86A200C;
constexpr KOR_STATUS KOR_FLASH_DOES_NOT_EXIST = 0xC86A200D;
constexpr KOR_STATUS KOR_FLASH_ID_UNKNOWN = 0x086A200E;  // severity 0: a note, not a failure
constexpr KOR_STATUS KOR_FLASH_INDEX_BAD = 0xC86A200F;
constexpr KOR_STATUS KOR_FLASH_IMAGE_BAD = 0xC86A2010;
constexpr KOR_STATUS KOR_RESOURCE_ALLOCATION_FAILED = 0xC86A2013;
constexpr KOR_STATUS KOR_RESOURCE_UNAVAILABLE = 0xC86A2014;
constexpr KOR_STATUS KOR_DRIVER_CONNECTION_FAILED = 0xC86A2015;
constexpr KOR_STATUS KOR_INVALID_DRIVER_HANDLE = 0xC86A2016;
constexpr KOR_STATUS KOR_IOCTL_FAILED = 0xC86A2017;
constexpr KOR_STATUS KOR_ADAPTER_IN_USE = 0xC86A201A;
constexpr KOR_STATUS KOR_EEPROM_SIZE_INCORRECT = 0xC86A201B;
constexpr KOR_STATUS KOR_MODULE_SIGNATURE_MISMATCH = 0xC86A201E;
constexpr KOR_STATUS KOR_WRONG_MODULE_FOR_DEVICE = 0xC86A201F;
constexpr KOR_STATUS KOR_NO_RECEIVE_PENDING = 0xC86A2023;
constexpr KOR_STATUS KOR_FLASH_ERASE_FAILED = 0xC86A2025;
constexpr KOR_STATUS KOR_FEATURE_UNSUPPORTED_BY_ADAPTER = 0xC86A2026;
constexpr KOR_STATUS KOR_PARTIAL_ALLOCATION = 0xC86A202E;
constexpr KOR_STATUS KOR_FLASH_PROTECTED = 0xC86A2035;
constexpr KOR_STATUS KOR_FLASH_REGION_EMPTY = 0xC86A2036;
constexpr KOR_STATUS KOR_SHADOW_RAM_POINTERS_CORRUPTED = 0xC86A2038;
constexpr KOR_STATUS KOR_MODULE_AUTHENTICATION_FAILED = 0xC86A2039;
constexpr KOR_STATUS KOR_FIRMWARE_NOT_ACTIVATED = 0xC86A203B;
constexpr KOR_STATUS KOR_MPHY_READ_FAILED = 0xC86A203C;
constexpr KOR_STATUS KOR_MPHY_WRITE_FAILED = 0xC86A203D;
constexpr KOR_STATUS KOR_FLASH_TOO_SMALL = 0xC86A203F;
constexpr KOR_STATUS KOR_IMAGE_UPDATE_IN_PROGRESS = 0xC86A2044;
constexpr KOR_STATUS KOR_FLASH_BUSY = 0xC86A2045;
constexpr KOR_STATUS KOR_BASE_DRIVER_NOT_FOUND = 0xC86A2050;
constexpr KOR_STATUS KOR_FLASH_WRITE_FAILED = 0xC86A2051;
constexpr KOR_STATUS KOR_FLASH_READ_FAILED = 0xC86A2052;
constexpr KOR_STATUS KOR_FLASH_CHIP_UNSUPPORTED = 0xC86A2053;
constexpr KOR_STATUS KOR_REGISTER_ACCESS_FAILED = 0xC86A2054;
constexpr KOR_STATUS KOR_ADAPTER_IN_RECOVERY = 0xC86A2059;
constexpr KOR_STATUS KOR_LOWER_SECURITY_REVISION = 0xC86A205A;
constexpr KOR_STATUS KOR_RECOVERY_PF_NOT_ZERO = 0xC86A205D;
constexpr KOR_STATUS KOR_EMPR_NOT_AVAILABLE = 0x886A205E;
constexpr KOR_STATUS KOR_UNSIGNED_MODULE_REFUSED = 0xC86A205F;
constexpr KOR_STATUS KOR_NETLIST_SIGNATURE_UNKNOWN = 0x886A2060;
constexpr KOR_STATUS KOR_FW_NOT_ACTIVATED_IN_RECOVERY = 0x886A2061;
constexpr KOR_STATUS KOR_MIN_SEC_REV_NOT_UPDATED = 0xC86A2E02;
constexpr KOR_STATUS KOR_NVM_UPDATE_FAILED = 0xC86A2FFF;
constexpr KOR_STATUS KOR_BASE_DRIVER_RECONFIGURING = 0xC86A2062;
constexpr KOR_STATUS KOR_INVALID_PCI_SLOT = 0xC86A4002;
constexpr KOR_STATUS KOR_PCI_CONFIG_UNAVAILABLE = 0xC86A4003;
constexpr KOR_STATUS KOR_NOT_A_PCI_SLOT = 0xC86A4006;
constexpr KOR_STATUS KOR_PCI_CAPABILITY_NOT_FOUND = 0xC86A4008;
constexpr KOR_STATUS KOR_IO_DRIVER_CALL_FAILED = 0xC86A4009;
constexpr KOR_STATUS KOR_QRHB_ACCESS_FAILED = 0xC86A4012;
constexpr KOR_STATUS KOR_CANNOT_READ_DEVICE_LIST = 0xC86A4013;
constexpr KOR_STATUS KOR_INITIALIZATION_FAILED = 0xC86A8001;
constexpr KOR_STATUS KOR_IO_FAILURE = 0xC86A8002;
constexpr KOR_STATUS KOR_SPINLOCK_FAILURE = 0xC86A8008;
constexpr KOR_STATUS KOR_ACCESS_DENIED = 0xC86A8009;
constexpr KOR_STATUS KOR_DEBUG_PRINT_FAILED = 0xC86A800B;
constexpr KOR_STATUS KOR_TIMER_CALLBACK_FAILED = 0xC86A800C;
constexpr KOR_STATUS KOR_INCORRECT_OS = 0xC86A800F;
constexpr KOR_STATUS KOR_DEBUG_STACK_FULL = 0xC86A8010;
constexpr KOR_STATUS KOR_BASE_DRIVER_CANNOT_UNLOAD = 0xC86A8014;
constexpr KOR_STATUS KOR_DRIVER_IN_USE = 0xC86A8015;
constexpr KOR_STATUS KOR_BASE_DRIVER_CANNOT_LOAD = 0xC86A8016;
constexpr KOR_STATUS KOR_ZT_CANNOT_LOAD = 0xC86A8017;
constexpr KOR_STATUS KOR_ZT_CANNOT_UNLOAD = 0xC86A8018;
constexpr KOR_STATUS KOR_ZT_NOT_LOADED = 0xC86A8019;
constexpr KOR_STATUS KOR_ZT_NOT_INSTALLED = 0xC86A8020;
constexpr KOR_STATUS KOR_ZT_WRONG_VERSION = 0xC86A8021;
constexpr KOR_STATUS KOR_ZT_NOT_CONNECTED = 0xC86A8022;
constexpr KOR_STATUS KOR_INTERFACE_NAME_NOT_FOUND = 0xC86A8023;
constexpr KOR_STATUS KOR_BASE_DRIVER_NOT_CONNECTED = 0xC86A8024;
constexpr KOR_STATUS KOR_PCI_MEMORY_EXCLUSIVE = 0xC86A8027;
// Shadow-RAM and NVM answers of the adapter modules.
constexpr KOR_STATUS KOR_RESOURCE_BUSY = 0xC86A0009;
constexpr KOR_STATUS KOR_EEPROM_INDEX_BAD = 0xC86A200A;
constexpr KOR_STATUS KOR_HARDWARE_FAILURE = 0xC86A2019;
constexpr KOR_STATUS KOR_EEPROM_READ_FAILED = 0xC86A2029;
constexpr KOR_STATUS KOR_CHECKSUM_CALCULATION_FAILED = 0xC86A202A;
constexpr KOR_STATUS KOR_RO_WORD_WRITE_FAILED = 0xC86A203E;
constexpr KOR_STATUS KOR_FW_CHECKSUM_VALIDATION_FAILED = 0xC86A2043;
// Link, alternate RAM, bit-banged flash and TLV answers of the adapter modules.
constexpr KOR_STATUS KOR_PHY_MODE_NOT_SUPPORTED = 0xC86A100D;
constexpr KOR_STATUS KOR_RDA_TRANSACTION_FAILED = 0xC86A1032;
constexpr KOR_STATUS KOR_INPUT_FILE_SIZE_INCORRECT = 0xC86A1036;
constexpr KOR_STATUS KOR_ADAPTER_HAS_NO_LINK = 0xC86A2008;
constexpr KOR_STATUS KOR_ALTRAM_READ_FAILED = 0xC86A2040;
constexpr KOR_STATUS KOR_ALTRAM_WRITE_FAILED = 0xC86A2041;
constexpr KOR_STATUS KOR_ALTRAM_MAC_INVALID = 0x886A205C;

// Status facilities.
constexpr uint32_t KOR_FACILITY_ACCESS_LAYER = 0xA;
constexpr uint32_t KOR_FACILITY_ADAPTER_LIST = 0xB;
constexpr uint32_t KOR_FACILITY_CONSOLE = 0xC;
constexpr uint32_t KOR_FACILITY_IMAGE_LIBRARY = 0xE;

// The fixed bits 27-20 of every built status word.
constexpr KOR_STATUS KOR_STATUS_FIXED_BITS = 0x08600000;

// Size of the registry and the number of built-in entries at its start.
constexpr uint32_t KOR_STATUS_REGISTRY_SIZE = 1000;
constexpr uint32_t KOR_STATUS_BUILTIN_COUNT = 290;

// One registry entry. The text is not copied: it must live as long as the process.
struct KOR_STATUS_ENTRY {
    uint8_t Used;  // 0 free, 1 used
    KOR_STATUS Status;
    const char* Text;
};

// The registry itself (built-in vocabulary first, the rest free).
extern std::array<KOR_STATUS_ENTRY, KOR_STATUS_REGISTRY_SIZE> KOR_STATUS_REGISTRY;

// Builds the status word from its parts and registers the text for it when the word is not
// in the registry yet (the first text given for a word stays). Severity 0 with code 0 gives
// 0 whatever the facility. The parts are not masked: callers keep the severity within 2
// bits, the facility within 4 and the code within 16. A full registry still gives the
// correct word, without a text.
KOR_STATUS KorMakeStatusCode(uint32_t severity, uint32_t facility, uint32_t code, const char* text);

// The registered text of a status word: "Success" for 0, "A parameter was invalid" for 1,
// the first registered text otherwise, KOR_FLASH_MODULE_UPDATE_FAILED_TEXT for a failed flash
// module's word that is not registered, or NULL when the word was never registered.
const char* KorGetStatusCodeDescription(KOR_STATUS status);

// As KorGetStatusCodeDescription, but never NULL: an unregistered word gives
// KOR_STATUS_UNKNOWN_TEXT, so that the result can go straight into a "%s" of a message.
const char* KorGetStatusCodeText(KOR_STATUS status);

// A failed update of one flash module: this word ORed with the low byte of the module id.
// The words of the range have no registered text; the description names what failed.
constexpr KOR_STATUS KOR_FLASH_MODULE_UPDATE_FAILED = 0xC86A2F00;
constexpr KOR_STATUS KOR_FLASH_MODULE_ID_MASK = 0xFF;
constexpr const char* KOR_FLASH_MODULE_UPDATE_FAILED_TEXT = "Flash module update failed";

// What KorGetStatusCodeText shows for a word without a registered text.
constexpr const char* KOR_STATUS_UNKNOWN_TEXT = "Unknown status";
