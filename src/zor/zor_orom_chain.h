// Option-ROM chains: PCI expansion-ROM images placed back to back, some of them containers
// that carry further images at offsets in their own header. The parser lists the
// components with their types, sizes and versions; the header edits (length, last-image
// flag, checksums, PCI ids) serve the composers of option ROMs and FLB files.
//
// Everything here works on bytes in memory and reads nothing past the length it is given:
// every query takes the number of bytes available from the image it looks at.
#pragma once

#include <cstdint>

#include "zor_device_id.h"
#include "zor_status.h"

typedef uint32_t ZOR_IMAGE_TYPE;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_INVALID = 0;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_PXE = 1;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_CLP = 2;  // the "Setup" (CLP) image
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_ISCSI = 3;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_ISCSI_SETUP = 4;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_FCOE = 5;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_UEFI32 = 6;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_UEFI_X64 = 7;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_UEFI_AARCH64 = 8;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_CIVD = 9;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_COMBO_RULES = 10;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_OCD = 11;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_NVM = 12;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_CLP_LOADER = 13;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_40G_INTERFACE = 14;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_SHARED_10G = 15;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_SHARED_1G = 16;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_UEFI_FCOE = 17;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_SIGNED_NVM_HEAD = 18;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_FCODE = 19;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_PHY_NVM = 20;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_VPD = 21;
constexpr ZOR_IMAGE_TYPE ZOR_IMAGE_COMPRESSED_MASTER = 22;
constexpr uint32_t ZOR_IMAGE_TYPE_COUNT = 23;

// Names indexed by type ("Invalid", "PXE", "Setup", ...).
extern const char* const ZorImageTypeNames[ZOR_IMAGE_TYPE_COUNT];

// ---- Image header and PCI data structure -------------------------------------------------------
constexpr uint16_t ZOR_OROM_SIGNATURE = 0xAA55;  // bytes 55 AA
constexpr uint32_t ZOR_OROM_UNIT = 512;          // length unit of headers and PCIR
constexpr uint32_t ZOR_EFI_SIGNATURE = 0x00000EF1;
constexpr uint16_t ZOR_EFI_MACHINE_X64 = 0x8664;
constexpr uint16_t ZOR_EFI_MACHINE_AARCH64 = 0xAA64;
constexpr uint32_t ZOR_HDR_SIZE_UNITS = 2;
constexpr uint32_t ZOR_HDR_EFI_SIGNATURE = 4;
constexpr uint32_t ZOR_HDR_CHECKSUM = 7;
constexpr uint32_t ZOR_HDR_KIND = 8;
constexpr uint32_t ZOR_HDR_EFI_MACHINE = 10;
constexpr uint32_t ZOR_HDR_KIND_TAIL = 12;
constexpr uint32_t ZOR_HDR_PXE_OFFSET = 14;
constexpr uint32_t ZOR_HDR_ISCSI_OFFSET = 19;
constexpr uint32_t ZOR_HDR_UNDI_OFFSET = 22;
constexpr uint32_t ZOR_HDR_PCIR_OFFSET = 24;
constexpr uint32_t ZOR_HDR_PNP_OFFSET = 26;
constexpr uint32_t ZOR_HDR_PXE_VERSION_OFFSET = 30;
constexpr uint32_t ZOR_HDR_FCOE_OFFSET = 36;
constexpr uint32_t ZOR_HDR_OCD_OFFSET = 41;
constexpr uint32_t ZOR_HDR_40G_OFFSET = 46;
constexpr uint32_t ZOR_HDR_SHARED_10G_OFFSET = 51;
constexpr uint32_t ZOR_HDR_SHARED_1G_OFFSET = 56;
constexpr uint32_t ZOR_HDR_CONTAINER_END = 61;  // container headers are read up to here
constexpr uint32_t ZOR_PCIR_VENDOR = 4;
constexpr uint32_t ZOR_PCIR_DEVICE = 6;
constexpr uint32_t ZOR_PCIR_LENGTH = 16;
constexpr uint32_t ZOR_PCIR_REVISION = 18;
constexpr uint32_t ZOR_PCIR_CODE_TYPE = 20;
constexpr uint32_t ZOR_PCIR_INDICATOR = 21;
constexpr uint32_t ZOR_PCIR_MAX_RUNTIME = 22;
constexpr uint32_t ZOR_PCIR_SIZE = 24;
constexpr uint8_t ZOR_PCIR_LAST_IMAGE = 0x80;
constexpr uint8_t ZOR_CODE_TYPE_FCODE = 1;
constexpr uint32_t ZOR_PNP_LENGTH = 5;
constexpr uint32_t ZOR_PNP_CHECKSUM = 9;
constexpr uint32_t ZOR_PNP_UNIT = 16;

// ---- Parser table and versions -----------------------------------------------------------------
struct ZOR_OROM_COMPONENT {
    uint32_t Type;
    const uint8_t* Image;  // inside the caller's chain
    uint32_t Size;         // bytes
    uint32_t Offset;       // set by the option-ROM composer only
    uint16_t Version;      // major (4 bits) << 12 | minor (4 bits) << 8 | build
};
// The table size callers use, and the smallest capacity the parser accepts.
constexpr uint32_t ZOR_OROM_COMPONENT_CAPACITY = 17;
constexpr uint32_t ZOR_OROM_COMPONENT_MIN_CAPACITY = 17;

constexpr uint32_t ZOR_OROM_VERSION_COUNT = 17;
constexpr uint32_t ZOR_OROM_VERSION_NONE = 17;  // the version index of types without a slot
struct ZOR_OROM_VERSIONS {
    uint8_t Entry[ZOR_OROM_VERSION_COUNT][4];  // major, minor, build, 0; all 0 = absent
};

// Lists the chain's components. 0xC86E0005 for missing arguments or length 0; 0xC86E5001
// when the capacity is 16 or less or the chain has more components than it; 0xC86E5000 for a
// structural error (a PCIR length of 0 or past the chain, an embedded offset that does not
// lead to an image inside the chain). The FCode pair without its second image ends the parse
// with 0xC86E5000 after the entries found so far (with versions) and their count are stored.
ZOR_STATUS _ZorParseOpRomChain(const uint8_t* chain, uint32_t length, ZOR_OROM_COMPONENT* table, uint32_t* count);
ZOR_STATUS ZorGetVersionsFromOprom(const uint8_t* chain, uint32_t length, ZOR_OROM_VERSIONS* versions);
// valid := 1 when the first component of the type sums to 0 over its header's size;
// 0xC86E0005 (valid 0) when the chain has no such component.
ZOR_STATUS ZorValidateChecksumForOprom(const uint8_t* chain, uint32_t length, ZOR_IMAGE_TYPE type, uint8_t* valid);
// The types of the chain's components, each once, in chain order, ended by 0.
ZOR_STATUS ZorGetImageTypeFromOprom(const uint8_t* chain, uint32_t length, uint32_t types[ZOR_IMAGE_TYPE_COUNT]);

uint32_t _ZorTranslateImageTypeToVersionIndex(ZOR_IMAGE_TYPE type);
ZOR_STATUS _ZorTranslateZorVersionToOpromVersion(const uint8_t version[4], uint16_t* packed);
bool _ZorIsOromVersionPresent(const ZOR_OROM_VERSIONS* versions, uint32_t index);
// When the CLP entry has a major or build byte and the iSCSI entry is set, the iSCSI entry
// takes the CLP version (the iSCSI inside a CLP image reports the CLP version).
void _ZorMergeClpIscsiVersions(ZOR_OROM_VERSIONS* versions);

// ---- Small queries (`available`: bytes readable from `image` on) -------------------------------
bool _ZorIsOpRomImage(const uint8_t* image, uint32_t available);
// The PCI data structure: null without 55 AA, without an offset, without the "PCIR" tag or
// when the structure does not fit in the bytes available.
const uint8_t* _ZorGetPcirHeader(const uint8_t* image, uint32_t available);
uint8_t* _ZorGetPcirHeader(uint8_t* image, uint32_t available);
// PCIR length x 512 (0 without a PCI data structure).
uint32_t _ZorGetPcirImageLength(const uint8_t* image, uint32_t available);
// The PCIR length, cut at the first further 55 AA at a multiple of 512 inside it.
// 0xC86E5000 without 55 AA or for a PCIR length past the bytes available.
ZOR_STATUS _ZorGetImageSpan(const uint8_t* image, uint32_t available, uint32_t* span);
bool _ZorIsEfiImage(const uint8_t* image, uint32_t available);
bool _ZorIsFcodeImage(const uint8_t* image, uint32_t available);
bool _ZorIsLastFcodeImage(const uint8_t* image, uint32_t available);
bool _ZorIsChecksumValid(const uint8_t* bytes, uint32_t length);
uint16_t _ZorGetPcirDeviceId(const uint8_t* image, uint32_t available);

// ---- Header edits ---------------------------------------------------------------------------------
// Byte at `position` := 0, then the two's complement of the byte sum over `length`.
void _ZorFixImageChecksum(uint8_t* image, uint32_t length, uint32_t position);
// The same over the PnP header (when its offset is set and it fits).
void _ZorFixPnpChecksum(uint8_t* image, uint32_t available);
// PCIR length := bytes / 512; for the FCode pair the second image keeps its length and the
// first gets the rest.
ZOR_STATUS _ZorSetImageLength(uint8_t* image, uint32_t available, uint32_t bytes, ZOR_IMAGE_TYPE type);
// Sets or clears the last-image bit, then (not for UEFI or FCode) fixes the PnP and image checksums.
ZOR_STATUS _ZorSetLastImageFlag(uint8_t* image, uint32_t available, bool last);
// Clears the last-image bit of every image and sets it on the last one (the one that ends at
// `length` or after which no image follows). 0xC86E5000 for an image without a PCIR of the
// maker's vendor id (after flagging the previous image last).
ZOR_STATUS _ZorMarkChainEnd(uint8_t* chain, uint32_t length);
// Device id (unless 0xFFFF) and the maker's vendor id into every PCIR of the chain except a
// last FCode image, fixing checksums of images that are neither UEFI nor FCode.
ZOR_STATUS _ZorPatchChainIds(const ZOR_4PART_DEVICE_ID* id, uint8_t* chain, uint32_t length);

// ---- Library queries ------------------------------------------------------------------------------
// Adds PCIR lengths of images with the maker's vendor id; 0xC86E5000 at the first bad image
// (total so far stored).
ZOR_STATUS _ZorGetChainLength(const uint8_t* chain, uint32_t length, uint32_t* total);
// The first non-zero PCIR device id among the components.
ZOR_STATUS _ZorGetFirstPcirDeviceId(const uint8_t* chain, uint32_t length, uint16_t* deviceId);
// True for a {type, value} pair whose value is 0 and whose type is a UEFI type.
bool _ZorIsUefiTypeEntry(const uint32_t pair[2]);
