// Building the option ROM to flash from an FLB file for one device and combo, and building an
// FLB file back from an option ROM (the backup before an option-ROM update).
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_combos.h"
#include "zor_device_id.h"
#include "zor_status.h"

// Signature records ("$CSS"): the u32 at offset 32 is their kind, which fixes their length;
// the u32 at (length - 10) counts the 16-bit words the signed option ROM ends at.
constexpr uint32_t ZOR_SIGNATURE_KIND = 32;
constexpr uint32_t ZOR_SIGNATURE_MAX_SIZE = 3464;
constexpr uint32_t ZOR_SIGNATURE_COMBO_BITS = 0x1004FB;  // the combo bits a signature entry names
constexpr uint32_t ZOR_SIGNATURE_ANY_COMBO = 0xFFFF;
// The record length of a kind, 0 for a kind that is not one of the three.
uint32_t _ZorGetSignatureLength(uint32_t kind);

// ---- Option ROM from an FLB file -------------------------------------------------------------------
// `outSize` in: room, out: bytes used; `combo` a combo list (not changed). The FLB is not
// changed either. 0xC86E0005 for missing or zero arguments or a combo the FLB does not allow
// the device; 0xC86E0003 for an FLB that starts with a compressed master, 0xC86E5007 for one
// that does not start with an FLB3 entry; 0xC86E5000 for a component the FLB lacks for the
// device or a result larger than the room. On failure nothing in `out` is usable.
ZOR_STATUS ZorKorBuildOpromFromFlb(KOR_ADAPTER_HANDLE adapter, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                                   uint32_t* outSize, const uint32_t* combo, uint32_t reserved, uint8_t variant);
// The same for a combo the caller has already checked against the FLB.
ZOR_STATUS _ZorKorBuildOpromFromFlbNoCheck(KOR_ADAPTER_HANDLE adapter, const uint8_t* flb, uint32_t flbLength,
                                           uint8_t* out, uint32_t* outSize, const uint32_t* combo, uint32_t reserved,
                                           uint8_t variant);
ZOR_STATUS _ZorBuildOpromFromFlb(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                                 uint32_t* outSize, const uint32_t* combo, bool alreadyTested, uint8_t variant);
// Validates and completes the combo (into `completed`), then composes.
ZOR_STATUS _ZorPrepareCombo(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                            uint32_t* outSize, const uint32_t* combo, bool alreadyTested, uint32_t* completed);
ZOR_STATUS _ZorComposeOprom(const ZOR_4PART_DEVICE_ID* id, const uint8_t* flb, uint32_t flbLength, uint8_t* out,
                            uint32_t* outSize, const uint32_t* combo, bool loaderLayout);
// The signature record of the first signature entry for the variant, the device (subsystem
// ids of its first device entry taken as any) and the combo, copied into `record` (3,464
// bytes of room). 0xC86E5000 when none matches or its payload is larger than the room.
ZOR_STATUS _ZorGetSignatureFromFlb(const uint8_t* flb, uint32_t flbLength, const uint32_t* combo,
                                   const ZOR_4PART_DEVICE_ID* id, uint8_t* record, uint8_t variant);
// Puts the record so that it ends where its length field says (zeroing the gap). 0xC86E5000 for
// an unknown kind; 0xC86E0005 when that end lies past the room or the record would overlap
// the option ROM.
ZOR_STATUS _ZorAppendSignature(uint8_t* out, uint32_t room, uint32_t* used, const uint8_t* record);

// ---- FLB file from an option ROM -------------------------------------------------------------------
// `flbSize` in: room, out: bytes written (not stored on failure). 0xC86E0005 for missing
// arguments or an entry that does not fit; the chain parser's failure; 0xC86E5000 for an
// option ROM without components or without 55 AA at its start.
ZOR_STATUS ZorBuildFlbFromOpRomEx(const ZOR_4PART_DEVICE_ID* id, const uint8_t* oprom, uint32_t opromLength,
                                  uint8_t* flb, uint32_t* flbSize, uint8_t variant);
ZOR_STATUS ZorBuildFlbFromOpRom(const ZOR_4PART_DEVICE_ID* id, const uint8_t* oprom, uint32_t opromLength, uint8_t* flb,
                                uint32_t* flbSize);
// 255 when the first image is not a CLP loader; for a loader 1 when its PCIR length covers the
// image after it, else 0. 0xC86E5000 without 55 AA at the start or without an image after a loader.
ZOR_STATUS _ZorGetOpRomLoaderFlag(const uint8_t* oprom, uint32_t length, uint32_t* flag);
// The first "$CSS" at an even offset (0xC86E5000 without one).
ZOR_STATUS _ZorFindSignature(const uint8_t* oprom, uint32_t length, uint32_t* offset);
// The option ROM's signature record in a zeroed 3,464-byte buffer (0xC86E5000 when there is
// none, its kind is unknown or it runs past the option ROM).
ZOR_STATUS _ZorGetSignatureFromOprom(const uint8_t* oprom, uint32_t length, uint8_t* record);
