// The combo image version descriptor: a 74-byte "$CIV" record, whose bytes sum to 0, naming a
// whole option-ROM combo with one 32-bit version and a text. It sits in an option ROM on a
// 512-byte boundary and in an FLB file as a type-9 entry.
#pragma once

#include <cstdint>

#include "zor_status.h"

constexpr uint32_t ZOR_CIVD_SIZE = 74;
constexpr uint32_t ZOR_CIVD_VERSION = 5;      // u32 combo image version
constexpr uint32_t ZOR_CIVD_TEXT_LENGTH = 9;  // byte
constexpr uint32_t ZOR_CIVD_TEXT = 10;
constexpr uint32_t ZOR_CIVD_TEXT_MAX = 31;
constexpr uint32_t ZOR_CIVD_ALIGNMENT = 512;

// Finds, checks and copies the record of an option ROM; its text is terminated in the copy.
// 0xC86E0005 for missing arguments; 0xC86E5000 when there is none, its checksum is wrong or
// its text is longer than 31 characters.
ZOR_STATUS ZorGetCivdFromOpRom(const uint8_t* oprom, uint32_t length, uint8_t civd[ZOR_CIVD_SIZE]);
// The first "$CIV" at a multiple of 512 whose 74 bytes lie inside the buffer (0xC86E5000).
ZOR_STATUS _ZorFindCivd(const uint8_t* buffer, uint32_t length, uint32_t* offset);
ZOR_STATUS _ZorValidateCivd(const uint8_t record[ZOR_CIVD_SIZE]);
// Puts the record into a composed option ROM: over a "$CIV" block found at or above the used
// size (used := its end), else at the used size (used += 74). 0xC86E0005 when it does not
// fit; 0xC86E5000 for a block found below the used size.
ZOR_STATUS _ZorPlaceCivd(uint8_t* buffer, uint32_t room, uint32_t* used, const uint8_t civd[ZOR_CIVD_SIZE]);
// The first CIVD entry of an FLB with a payload, checked and copied with its text terminated.
// 0xC86E0005 when the FLB does not start with an FLB3 entry or starts with a compressed
// master; 0xC86E5000 for a bad record or an unreadable entry on the way; 0xC86E0003 without one.
ZOR_STATUS _ZorGetCivdFromFlb(const uint8_t* flb, uint32_t length, uint8_t civd[ZOR_CIVD_SIZE]);
// The combo image version of a record.
uint32_t ZorGetCivdVersion(const uint8_t civd[ZOR_CIVD_SIZE]);
