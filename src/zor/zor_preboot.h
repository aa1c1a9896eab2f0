// The NVM words that describe an installed option ROM on the gigabit and 10-gigabit style
// layouts: the preboot capability word, the per-port boot setup words, the iSCSI boot
// configuration block and the PXE and iSCSI version words.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_orom_chain.h"
#include "zor_status.h"

constexpr uint32_t ZOR_NVM_CAPABILITY_WORD = 0x33;
constexpr uint16_t ZOR_CAPABILITY_WORD_VALID = 0x4000;  // bits 15-14 = 01
constexpr uint16_t ZOR_CAPABILITY_VALID_MASK = 0xC000;
constexpr uint16_t ZOR_CAPABILITY_KEPT_BITS = 0xFBC0;
constexpr uint16_t ZOR_CAPABILITY_COMPARED_BITS = 0x043F;
constexpr uint16_t ZOR_CAPABILITY_STORED_BITS = 0x043B;
constexpr uint32_t ZOR_NVM_PXE_VERSION_WORD = 0x32;
constexpr uint32_t ZOR_NVM_ISCSI_VERSION_WORD = 0x36;
constexpr uint32_t ZOR_NVM_ISCSI_POINTER_GIGABIT = 0x3D;
constexpr uint32_t ZOR_NVM_ISCSI_POINTER = 0x17;
constexpr uint16_t ZOR_ISCSI_BLOCK_SIGNATURE = 0x5369;
constexpr uint32_t ZOR_ISCSI_DEFAULT_BLOCK_WORD = 0x400;
// Boot protocols of a port's setup word (bits 0-2).
constexpr uint16_t ZOR_BOOT_PROTOCOL_MASK = 0x7;
constexpr uint16_t ZOR_BOOT_PXE = 0;
constexpr uint16_t ZOR_BOOT_NONE = 1;
constexpr uint16_t ZOR_BOOT_FCOE = 4;
constexpr uint16_t ZOR_SETUP_WORD_BLANK_VALUE = 0x0100;

// The capability mask of a combo (a type list ended by 0); 0xC86E0005 for null pointers.
ZOR_STATUS ZorConvertCombiToCapabilities(uint16_t* capabilities, const uint32_t* combo);
// The capability word and the setup words of every port for a combo.
ZOR_STATUS ZorUpdateEpromPrebootWordsFromCombi(KOR_ADAPTER_HANDLE adapter, const uint32_t* combo);
// Writes the capability word (nothing when its protocol bits already match), then brings each
// port's setup word and the iSCSI block in line and updates the NVM checksum. Once the word
// is written the checksum is always updated; the last per-port status is returned.
ZOR_STATUS _ZorSetPrebootCapabilities(KOR_ADAPTER_HANDLE adapter, uint16_t capabilities);
// The iSCSI boot configuration block: pointer 0xFFFF (and size 0) when there is none;
// 0xC86E5004 for a block of a wrong signature, size or place; 0xC86E5003 for a MAC type
// without one.
ZOR_STATUS _ZorFindIscsiBootBlock(KOR_ADAPTER_HANDLE adapter, uint16_t* pointer, uint16_t* size);
// The combo image version through the boot-configuration words (the option ROM's CIVD version,
// or 0xFFFFFFFF), the PXE and iSCSI version words of the versions present, then the NVM
// checksum.
ZOR_STATUS ZorUpdatePrebootVersionInNvm(KOR_ADAPTER_HANDLE adapter, const ZOR_OROM_VERSIONS* versions,
                                        const uint8_t* oprom, uint32_t opromLength, const uint32_t* combo);
