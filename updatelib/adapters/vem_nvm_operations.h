// The NVM inventory and identity operations that the family fillers install in the operation
// table: the generic reads (NVM version, ETrack id, MAC address, part number, security
// revisions) and the dual-bank device queries and NVM inventory. A family's own answers are in
// its folder (families/<family>/).
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// ---- Generic NVM identity reads --------------------------------------------------------------
// Major and minor from the adapter's version text "<hex major><one character><hex minor>".
// 8 when the adapter answers nothing or the text does not parse.
VEM_STATUS _VemGenGetNvmVersion(VEM_DEVICE* device);
// The parse of _VemGenGetNvmVersion: true and both parts when the text holds both.
bool _VemGenParseNvmVersion(const char* text, uint32_t* major, uint32_t* minor);
// Running ETrack id through the access layer; 102 for the pending one.
VEM_STATUS _VemGenReadETrackId(VEM_DEVICE* device, uint32_t versionType);
VEM_STATUS _VemGenReadMacAddress(VEM_FUNCTION* function, uint32_t kind, uint8_t* address);
// A part number of `count` character words from a word offset, two characters per word, high
// byte first; at most five words (101 beyond), 8 for a failed read.
VEM_STATUS _VemGenReadNewPbaFromDevice(VEM_DEVICE* device, uint32_t wordOffset, uint32_t count, char* text);
// Words P and P+1 as "%04X%02X-0%02X"; 102 when both are 0xFFFF.
VEM_STATUS _VemGenReadLegacyPbaFromDevice(VEM_DEVICE* device, uint32_t wordOffset, char* text);
// The two forms from words already read: `count` character words (at most five; `text` holds
// 2 x count + 1), and the legacy pair (`text` holds VEM_PBA_SIZE; 102 when both are 0xFFFF).
void _VemGenFormatNewPba(const uint16_t* words, uint32_t count, char* text);
VEM_STATUS _VemGenFormatLegacyPba(uint16_t first, uint16_t second, char* text);
// The part number at EEPROM word P into the device: the legacy form, or (word 0xFAFA) a block
// that word P+1 points to (length word counting itself, then at most five character words).
// 102 without a part number, 8 for a block too long or a failed read.
VEM_STATUS _VemGenReadPbaFromDevice(VEM_DEVICE* device, uint32_t pbaWord);

// ---- Generic security-revision reads ---------------------------------------------------------
VEM_STATUS _VemGenReadModuleSecRev(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value);
VEM_STATUS _VemGenReadModuleSecRevFromNvmImage(VEM_DEVICE* device, uint32_t moduleId, uint32_t* value);
VEM_STATUS _VemGenReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* fromNvm, uint32_t* value);
uint64_t _VemGenGetMaskForExtendedSecurityModule(VEM_DEVICE* device, uint32_t moduleId);
VEM_STATUS _VemGenGetCssHeaderSize(VEM_DEVICE* device, uint32_t* sizeInWords);
bool _VemGenIsRollbackSupported(VEM_DEVICE* device);
bool _VemGenIsOptInSupported(VEM_DEVICE* device);
bool _VemGenIsRoModuleSupported(VEM_DEVICE* device);

// ---- Dual-bank device queries and NVM inventory ----------------------------------------------
VEM_STATUS _VemDoubleBankDeviceInventoryNvm(VEM_DEVICE* device, VEM_LIST* nvmMapRecords);
// The NVM inventory of a device whose firmware runs in recovery mode: ETrack id, serial number
// and NVM version, then the state by the image path and a pending update alone.
VEM_STATUS _VemDoubleBankDeviceRecoveryInventoryNvm(VEM_DEVICE* device, VEM_LIST* nvmMapRecords);
VEM_STATUS _VemDoubleBankDeviceRecoveryGetInfoFromEeprom(VEM_DEVICE* device);
VEM_STATUS _VemDoubleBankDeviceReadPbaFromDevice(VEM_DEVICE* device);
// The NVM image's signature through the adapter: 0; 25 for a lower revision or an unsigned
// module (a netlist of unknown signing state only when a netlist minimum is kept); 23 else.
VEM_STATUS _VemDoubleBankDeviceValidateImageSignature(VEM_DEVICE* device);
VEM_STATUS _VemDoubleBankDeviceGetNvmVersion(VEM_DEVICE* device);
// 0 and the value when the module's minimum is kept in the PFA; 102 with the flag 0 when it is
// not (or, for the netlist, when the PFA has no netlist TLV); other modules 102.
VEM_STATUS _VemDoubleBankDeviceReadMinSrev(VEM_DEVICE* device, uint32_t moduleId, uint8_t* fromNvm, uint32_t* value);
// The pending NVM, option-ROM and netlist flags from the adapter (only ever set here).
VEM_STATUS _VemDoubleBankDeviceGetPendingUpdateCapabilities(VEM_DEVICE* device);
