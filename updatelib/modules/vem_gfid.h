// The GFID module: the section of an NVM image that names the image's configuration by a
// current and an original identifier of 18 words each. It is read from the adapter's shadow
// RAM (or the NVM module's copy of it) or from an image, shown as text, compared between the
// adapter and an image, and checked against the configuration's CURRENT GFID and ORIGINAL GFID.
//
// Reading a section from an image does no device I/O. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "images/vem_images.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_CONFIG_DEVICE;

constexpr uint32_t VEM_GFID_WORDS = 18;
// Largest length word of a section: both identifiers.
constexpr uint16_t VEM_GFID_MAX_LENGTH = 2 * VEM_GFID_WORDS;
// Text of one identifier: four digits a word and the terminator.
constexpr uint32_t VEM_GFID_TEXT_SIZE = 4 * VEM_GFID_WORDS + 1;

// A GFID section as a record: the length word, the current identifier and the original one
// (a copy of the current one when the section is shorter than both). The operation table's
// slot 61 passes it as 37 words in this order.
struct VEM_GFID {
    uint16_t Length;
    uint16_t Current[VEM_GFID_WORDS];
    uint16_t Original[VEM_GFID_WORDS];
};
static_assert(sizeof(VEM_GFID) == 74, "the length word and two identifiers of 18 words");
static_assert(offsetof(VEM_GFID, Original) == 38, "the original identifier follows the current one");
constexpr uint32_t VEM_GFID_RECORD_WORDS = sizeof(VEM_GFID) / 2;

// "%04X" a word from the first word up to the last word that is not zero; "" for an all-zero
// identifier. Missing arguments leave the buffer untouched. Returns the buffer.
char* _VemGfidToString(const uint16_t* words, char* buffer);
// The section at word `index` of the image, or of the adapter's shadow RAM (slots 75/76)
// without an image. 0; 101 for a missing device or output; 8 for a length word of 0 or above
// 36; a read failure passes through.
VEM_STATUS _VemReadGfid(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, uint32_t index, VEM_GFID* gfid);
// A length of 1 to 36 and a current identifier that is not all zero.
bool _VemIsGfidValid(const VEM_GFID* gfid);
// Whether an image (I) belongs to an adapter (A): the original identifiers must be equal; then
// equal current identifiers match; with GFID EXACT nothing else does; an adapter still on its
// original configuration matches; an image on its original configuration matches when IMAGE
// DOWNGRADE is set.
bool _VemDoGfidsMatch(const VEM_GFID* adapter, const VEM_GFID* image, bool imageDowngrade, bool gfidExact);
// The section of the image through slot 61 compared with the configuration's CURRENT GFID and
// ORIGINAL GFID. 0, 2 (mismatch, with the error message), 101, or the read's failure.
VEM_STATUS _VemCompareGfid(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section, VEM_IMAGE_HANDLE* image);

// Record and slot form (37 words) of a section.
void _VemGfidToWords(const VEM_GFID* gfid, uint16_t* words);
void _VemGfidFromWords(const uint16_t* words, VEM_GFID* gfid);

// ---- The dual-bank families' operations -----------------------------------------------------------
// Slot 61: the section of the image (through its shadow-RAM pointer word 3), or of the device:
// through shadow-RAM pointer word 3, or from the NVM module's copy of the shadow RAM in flash
// when the device is in recovery mode, an NVM update waits for activation or the function uses
// devlink. `record` receives 37 words.
VEM_STATUS _VemDoubleBankDeviceReadGfid(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint16_t* record);
// Slot 62: 1 when the configured image (or the configuration's GFIDs) belongs to the device,
// else 0.
VEM_STATUS _VemDoubleBankDeviceDoesGfidMatch(VEM_DEVICE* device, const VEM_CONFIG_DEVICE* section);
// The device's section from the NVM module's shadow-RAM copy in flash (slot 77 reads).
VEM_STATUS _VemReadGfidFromNvm(VEM_DEVICE* device, VEM_GFID* gfid);
