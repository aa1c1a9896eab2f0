// FLB files: entries placed back to back, each an "FLB3" header (type bits, version, device
// table) followed by its payload. Option-ROM components, combo rules, CIVD and signature
// records, NVM, PHY NVM and VPD images travel in them.
//
// Every accessor takes the bytes available from the entry on and reads nothing beyond them.
// An "FLB3" entry counts as one only when its header (at least up to the device table) and
// its payload lie inside those bytes; anything else is an entry of kind 3, which ends the
// readers' walks.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_device_id.h"
#include "zor_orom_chain.h"
#include "zor_status.h"

// ---- Entry layout ---------------------------------------------------------------------------------
constexpr uint32_t ZOR_FLB_SIGNATURE_OFFSET = 0;
constexpr uint32_t ZOR_FLB_HEADER_LENGTH = 4;
constexpr uint32_t ZOR_FLB_CHECKSUM = 8;
constexpr uint32_t ZOR_FLB_PAYLOAD_LENGTH = 9;
constexpr uint32_t ZOR_FLB_VENDOR = 13;
constexpr uint32_t ZOR_FLB_NAME = 15;
constexpr uint32_t ZOR_FLB_NAME_SIZE = 80;  // at most 79 characters and the terminator
constexpr uint32_t ZOR_FLB_VERSION = 95;
constexpr uint32_t ZOR_FLB_TYPE_BITS = 99;
constexpr uint32_t ZOR_FLB_SUB_KIND = 103;
constexpr uint32_t ZOR_FLB_COMBO_MASK = 107;  // signature entries; PHY identifier of PHY NVM entries
constexpr uint32_t ZOR_FLB_COMBO_SECOND = 111;
constexpr uint32_t ZOR_FLB_LOADER_FLAG = 115;
constexpr uint32_t ZOR_FLB_BUILD_VARIANT = 116;
constexpr uint32_t ZOR_FLB_DEVICE_TABLE = 139;
constexpr uint32_t ZOR_FLB_DEVICE_ENTRY_SIZE = 12;
// Header length this library writes: the device table, its entries and a terminator entry.
constexpr uint32_t ZorFlbHeaderLength(uint32_t devices) { return 151 + ZOR_FLB_DEVICE_ENTRY_SIZE * devices; }
constexpr uint16_t ZOR_FLB_ANY = 0xFFFF;
constexpr uint8_t ZOR_FLB_NO_LOADER_FLAG = 255;

// Device-table entry fields.
constexpr uint32_t ZOR_FLB_DEV_VENDOR = 0;
constexpr uint32_t ZOR_FLB_DEV_DEVICE = 2;
constexpr uint32_t ZOR_FLB_DEV_SUBVENDOR = 4;
constexpr uint32_t ZOR_FLB_DEV_SUBDEVICE = 6;
constexpr uint32_t ZOR_FLB_DEV_VARIANT = 8;

// Combo-rules records (payload of type 10 entries).
constexpr uint32_t ZOR_COMBO_RECORD_SIZE = 32;
constexpr uint32_t ZOR_COMBO_RECORD_MASK_A = 8;
constexpr uint32_t ZOR_COMBO_RECORD_MASK_B = 12;
constexpr uint32_t ZOR_COMBO_RECORD_FLAGS = 16;
constexpr uint32_t ZOR_COMBO_FLAG_REPLACES_DEFAULTS = 0x2;  // bit 1
constexpr uint32_t ZOR_COMBO_FLAG_FORBIDDEN = 0x20;         // bit 5

// Entry kinds.
constexpr uint32_t ZOR_FLB_KIND_OPROM = 0;
constexpr uint32_t ZOR_FLB_KIND_FLB3 = 1;
constexpr uint32_t ZOR_FLB_KIND_OTHER = 3;

// ---- Type bits ------------------------------------------------------------------------------------
// The image type of an entry's type bits (sub-kind 0); 0 when no row matches.
ZOR_IMAGE_TYPE _ZorImageTypeFromFlbBits(uint32_t bits, uint32_t subKind);
// The bits written for a type (0 for types without bits).
uint32_t _ZorFlbBitsFromImageType(ZOR_IMAGE_TYPE type);

// ---- Entry accessors -------------------------------------------------------------------------------
uint32_t _ZorGetFlbEntryKind(const uint8_t* entry, uint32_t available);
uint32_t _ZorGetFlbEntrySize(const uint8_t* entry, uint32_t available);
const uint8_t* _ZorGetFlbEntryPayload(const uint8_t* entry, uint32_t available);
uint32_t _ZorGetFlbEntryPayloadSize(const uint8_t* entry, uint32_t available);
ZOR_STATUS _ZorGetFlbEntryVersion(const uint8_t* entry, uint32_t available, uint8_t version[4]);
// The entry's name (empty when the entry is not FLB3); `size` bytes of room.
void _ZorGetFlbEntryName(const uint8_t* entry, uint32_t available, char* name, uint32_t size);
ZOR_IMAGE_TYPE _ZorGetFlbEntryType(const uint8_t* entry, uint32_t available);
uint8_t _ZorGetFlbLoaderFlag(const uint8_t* entry, uint32_t available);
bool _ZorIsFlbComponentEntry(const uint8_t* entry, uint32_t available);
bool _ZorIsFlbComboRulesEntry(const uint8_t* entry, uint32_t available);
bool _ZorIsFlbNvmEntry(const uint8_t* entry, uint32_t available);
bool _ZorIsFlbPhyNvmEntry(const uint8_t* entry, uint32_t available);
bool _ZorIsFlbVpdEntry(const uint8_t* entry, uint32_t available);
bool _ZorIsFlbSignatureEntry(const uint8_t* entry, uint32_t available);
bool _ZorIsFlbCompressedEntry(const uint8_t* entry, uint32_t available);
// True when a component type (not CIVD, combo rules, NVM or signed NVM head) is named.
bool _ZorIsComponentImageType(ZOR_IMAGE_TYPE type);

// The first device-table entry with the id's device id, a vendor of the maker (or any) and
// subsystem ids equal or any decides; variant -1 or a table variant of 0xFFFF then matches
// any variant.
bool _ZorDoesFlbEntryMatchDevice(const ZOR_4PART_DEVICE_ID* id, int16_t variant, const uint8_t* entry,
                                 uint32_t available);
bool _ZorDoesFlbEntryMatchDeviceAnyVariant(const ZOR_4PART_DEVICE_ID* id, const uint8_t* entry, uint32_t available);
// Stepping by entry sizes from the start ends exactly at the length.
bool _ZorIsFlbChainValid(const uint8_t* flb, uint32_t length);

// ---- Readers --------------------------------------------------------------------------------------
// The payload of the first entry of the type that matches the device. 0xC86E0003 when the walk
// reaches the end, a non-FLB3 entry or a compressed master entry first; 0xC86E0005 for missing
// arguments or a payload larger than `size`.
ZOR_STATUS ZorReadNvmFromFlb(uint64_t id, int16_t variant, const uint8_t* flb, uint32_t length, uint8_t* out,
                             uint32_t size);
uint32_t ZorGetNvmImageSize(uint64_t id, int16_t variant, const uint8_t* flb, uint32_t length);
// PHY NVM entries must also carry the PHY identifier: a caller's 0 or 0xFFFF takes the first
// matching entry's identifier (written back); a different one ends the walk with 0xC86E0003.
ZOR_STATUS ZorReadPhyNvmFromFlb(uint64_t id, int16_t variant, uint16_t* phyId, const uint8_t* flb, uint32_t length,
                                uint8_t* out, uint32_t size);
uint32_t ZorGetPhyNvmImageSize(uint64_t id, int16_t variant, uint16_t* phyId, const uint8_t* flb, uint32_t length);
ZOR_STATUS _ZorReadVpdFromFlb(uint64_t id, int16_t variant, const uint8_t* flb, uint32_t length, uint8_t* out,
                              uint32_t size);
// The payload length of the first VPD entry (0 when there is none).
uint32_t _ZorGetVpdImageSize(const uint8_t* flb, uint32_t length);

// ---- Checks ----------------------------------------------------------------------------------------
// Every FCode entry after the first entry must hold the FCode pair (its first image's PCIR
// length differs from the payload length); 0xC86E5007 otherwise or for an invalid chain.
ZOR_STATUS _ZorValidateFlbFormat(const uint8_t* flb, uint32_t length);
// Every entry's header bytes sum to 0 (0xC86E5000 otherwise).
ZOR_STATUS _ZorValidateFlbChecksums(const uint8_t* flb, uint32_t length);
// Version bytes of the first combo-rules entry (0xC86E5000 without one; 0xC86E0003 when the
// first entry is a compressed master).
ZOR_STATUS _ZorGetComboRulesVersion(const uint8_t* flb, uint32_t length, uint8_t version[4]);
// The flags of the first combo-rules record that matches the id (0xC86E5007 without one).
ZOR_STATUS _ZorGetComboRuleFlags(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t length, uint16_t* flags);
bool _ZorComboRuleFlagsAllowDefault(uint16_t flags);  // flags & 0x9 clear
bool _ZorComboRuleFlagsAllowSingle(uint16_t flags);   // flags & 0x11 clear

// ---- Writers ---------------------------------------------------------------------------------------
// Header of an entry with `count` device entries: needs ZorFlbHeaderLength(count) bytes of
// room (0xC86E0005). The variant field of each device entry keeps what the buffer held.
// Checksum 0; *room becomes the header length.
ZOR_STATUS _ZorWriteFlbEntryHeader(uint8_t* entry, uint32_t* room, const char* name, uint32_t payloadLength,
                                   uint32_t typeBits, uint32_t subKind, const uint8_t version[4],
                                   const ZOR_4PART_DEVICE_ID* ids, uint32_t count);
// Header (version 0.0.0.0) and payload; *room becomes the entry length. The caller sets the
// checksum afterwards.
ZOR_STATUS _ZorWriteFlbEntry(uint8_t* entry, uint32_t* room, ZOR_IMAGE_TYPE type, const char* name,
                             const ZOR_4PART_DEVICE_ID* ids, uint32_t count, const uint8_t* payload,
                             uint32_t payloadLength);
// These edit an entry this library wrote (its header lies inside `available`).
ZOR_STATUS _ZorSetFlbEntryChecksum(uint8_t* entry, uint32_t available);
ZOR_STATUS _ZorSetFlbEntryVersion(uint8_t* entry, uint32_t available, uint8_t major, uint8_t minor, uint8_t build);
ZOR_STATUS _ZorSetFlbLoaderFlag(uint8_t flag, uint8_t* entry, uint32_t available);
ZOR_STATUS _ZorSetFlbEntryIds(uint8_t* entry, uint32_t available, const ZOR_4PART_DEVICE_ID* id);

// Copies the prefix, then appends one NVM (type 12, "Nvm Image") or PHY NVM (type 20,
// "Phy Nvm Image") entry for the id and variant with its checksum; *outSize in: room, out:
// bytes written.
ZOR_STATUS _ZorWrapNvmInFlb(const ZOR_4PART_DEVICE_ID* id, uint16_t variant, const uint8_t* prefix,
                            uint32_t prefixLength, const uint8_t* image, uint32_t imageLength, uint8_t* out,
                            uint32_t* outSize);
ZOR_STATUS _ZorWrapPhyNvmInFlb(const ZOR_4PART_DEVICE_ID* id, uint16_t variant, const uint8_t* prefix,
                               uint32_t prefixLength, const uint8_t* image, uint32_t imageLength, uint8_t* out,
                               uint32_t* outSize);

// ---- Versions of an image file for an adapter ---------------------------------------------------------
// A raw option ROM: its chain's versions. An FLB: the version bytes of every component entry
// for the adapter's ids, at the version index of its type, then the CLP/iSCSI merge.
// 0xC86E0003 when the FLB starts with a compressed master.
ZOR_STATUS _ZorGetVersionsFromImage(KOR_ADAPTER_HANDLE adapter, const uint8_t* image, uint32_t length,
                                    ZOR_OROM_VERSIONS* versions);
