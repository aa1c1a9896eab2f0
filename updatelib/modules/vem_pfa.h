// The PFA of a dual-bank adapter: a length word followed by TLVs (type word, length word N,
// N value words), with the settings that must survive an NVM update. These find, read and
// write TLVs on the adapter (through the operation table's word reads and writes) and in an
// image held in a VEM_IMAGE_HANDLE, and find the PFA inside an NVM image.
//
// A search range is [first, end) in words; a TLV counts as found only when its value words
// lie inside the range, so that a lying length word never leads a read or a write past it.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "images/vem_images.h"
#include "nvmmap/vem_nvmmap.h"

// A TLV in memory. Type 0xFFFF in an image search matches any type and takes the found one.
struct VEM_TLV_RECORD {
    uint16_t Type;
    uint16_t Length;  // value words
    uint16_t* Data;   // Length words, owned by whoever filled it
};
constexpr uint16_t VEM_TLV_ANY_TYPE = 0xFFFF;

// "TLV not found".
constexpr VEM_STATUS VEM_STATUS_TLV_NOT_FOUND = 160;
// Size mismatches while editing a PFA copy, and an empty TLV list.
constexpr VEM_STATUS VEM_STATUS_TLV_SIZE_MISMATCH = VEM_STATUS_OUT_OF_RANGE;
constexpr VEM_STATUS VEM_STATUS_TLV_LIST_EMPTY = 114;

// EEPROM-map sections a TLV entry belongs to.
constexpr uint32_t VEM_PFA_SECTION_PRESERVE = 1;
constexpr uint32_t VEM_PFA_SECTION_OVERWRITE = 3;

// ---- Adapter side --------------------------------------------------------------------------
// The word offset of the TLV of the record's type in [first, end); Length is set. 0, 160,
// 101 or the read's status.
VEM_STATUS _VemGetTlvOffset(VEM_DEVICE* device, uint32_t first, uint32_t end, VEM_TLV_RECORD* record, uint32_t* offset);
// The same over the device's PFA (its settings' start and length).
VEM_STATUS _VemSearchTlv(VEM_DEVICE* device, VEM_TLV_RECORD* record, uint32_t* offset);
// Finds the TLV, sets Length and, when Data is given, reads Length words into it (the caller's
// buffer holds at least that many). 101, 8, or the search's status (160 included).
VEM_STATUS VemReadTlv(VEM_DEVICE* device, VEM_TLV_RECORD* record);
// Writes the record's value words over the TLV's first words; the TLV must be at least as
// long. 0, 160, 101, or the write's status.
VEM_STATUS _VemWriteTlv(VEM_DEVICE* device, uint32_t first, uint32_t end, const VEM_TLV_RECORD* record);
// The PFA's words (Length of them from Start) into the caller's buffer. 101, 8.
VEM_STATUS _VemReadPfaData(VEM_DEVICE* device, uint16_t* words);

// ---- Image side ----------------------------------------------------------------------------
VEM_STATUS _VemGetTlvOffsetInBuffer(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t end, VEM_TLV_RECORD* record,
                                    uint32_t* offset);
// Finds the TLV and allocates and fills Data (the caller frees it with KOR_FREE); 103.
VEM_STATUS _VemReadTlvFromBuffer(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t end, VEM_TLV_RECORD* record);
VEM_STATUS _VemWriteTlvToBuffer(VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t end, const VEM_TLV_RECORD* record);
// Where the PFA lies in an image (word offset) and its length: NVM images through the PFA
// pointer word, a PFA copy (type 10) from word 0. 0 with the length untouched for a zero
// length; 101 for other image types.
VEM_STATUS _VemGetPfaOffset(VEM_DEVICE* device, const VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET* offset,
                            uint32_t* length);

// ---- PFA editing -----------------------------------------------------------------------------
// Applies one EEPROM-map TLV entry to the target PFA copy: PRESERVE copies the source's TLV
// of equal length; OVERWRITE writes the entry's values at its offset, or without values the
// whole source TLV (of any length). 109 for a size mismatch.
VEM_STATUS _VemModifyTlvInBuffer(VEM_DEVICE* device, const VEM_NVMMAP_TLV* entry, uint32_t section,
                                 VEM_IMAGE_HANDLE* target, const VEM_IMAGE_HANDLE* source);

// Writes the TLVs of the list (EEPROM-map TLV entries) from the image to the adapter: the
// feature configuration and the immediate fields with the adapter's commands, the others word
// by word over the PFA. Goes on after a failure; the last failure, 114 for an empty list.
VEM_STATUS _VemWriteTlvListToDevice(VEM_DEVICE* device, const VEM_LIST* list, const VEM_IMAGE_HANDLE* image);
// The map's PRESERVE entries (from the source PFA copy) and OVERWRITE entries (from the new
// NVM image) applied to the target PFA copy, then the changed TLVs written to the adapter.
VEM_STATUS _VemModifyPfa(VEM_DEVICE* device, const VEM_LIST* map, const VEM_IMAGE_HANDLE* sourcePfa,
                         const VEM_IMAGE_HANDLE* newImage, VEM_IMAGE_HANDLE* targetPfa);
// The map's VPD records applied to the VPD TLV of the adapter's PFA: OVERWRITE fields from
// the new NVM image's VPD (the whole of it for ALL), PRESERVE fields from the adapter's PFA
// copy, onto the target PFA copy's VPD; the result is written into the adapter's VPD TLV. No
// VPD records, an image without a PFA or with an empty VPD TLV, or a blank VPD: 0 (the blank
// one with a warning). 8 for a VPD that cannot be parsed or laid out, else the failing step's
// status (the slot-19 lookup, the TLV reads, the field edits, the write).
VEM_STATUS _VemModifyVpdFlat(VEM_DEVICE* device, const VEM_LIST* map, const VEM_IMAGE_HANDLE* adapterPfa,
                             VEM_IMAGE_HANDLE* newImage, const VEM_IMAGE_HANDLE* targetPfa);
// Writes a feature-configuration or immediate-fields TLV (count word, then id/value pairs;
// id 0 skipped) with the adapter's commands inside the flash ownership. 0, or 6 after a
// failed command or ownership; 8 without an adapter handle.
VEM_STATUS _VemWriteConfig(VEM_DEVICE* device, const VEM_TLV_RECORD* record);

// Frees a record's Data and clears it.
void _VemFreeTlvRecord(VEM_TLV_RECORD* record);
