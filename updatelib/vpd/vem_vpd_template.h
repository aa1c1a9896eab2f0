// Rewriting a device's PCI VPD from the VPD_DATA templates of its FLB file after the module
// updates.
//
// The VPD_DATA image holds template records back to back (little-endian): the record length
// (this 6-byte header included), the action (0 modify, 1 create, 2 modify and create when that
// fails), the VPD field type (1, 4 or 5), the two keyword characters, then the template text:
// a format in double quotes followed by one argument per '%' conversion, each after a comma
// and a blank. An argument names a component of the FLB with ".major", ".minor", ".build" or
// ".patch", or one of the template functions (nvmversion, brandingstring, pba, get_dev_word,
// get_dev_low_byte, get_dev_high_byte), which need a VPD_DATA image of version 2.0.0.0 or
// later.
//
// The readers of records, templates and NVM locations only parse memory; the values that come
// from the device are read by the template functions.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "list/vem_list.h"
#include "modules/vem_orom_flb.h"
#include "zor_vpd.h"

// ---- Statuses ---------------------------------------------------------------------------------
constexpr VEM_STATUS VEM_VPD_TEMPLATE_BAD = 23;         // a template or the FLB file is wrong
constexpr VEM_STATUS VEM_VPD_TEMPLATE_NOT_FOUND = 200;  // a name or location type in no table
constexpr VEM_STATUS VEM_VPD_TEMPLATE_TOO_OLD = 201;    // a function in a VPD_DATA image before 2.0.0.0
constexpr VEM_STATUS VEM_VPD_TEMPLATE_MODIFY_FAILED = 107;
constexpr VEM_STATUS VEM_VPD_TEMPLATE_CREATE_FAILED = 111;

// ---- Records ----------------------------------------------------------------------------------
constexpr uint32_t VEM_VPD_TEMPLATE_HEADER = 6;
constexpr uint32_t VEM_VPD_TEMPLATE_MIN_RECORD = 9;   // bytes that must remain where a record starts
constexpr uint32_t VEM_VPD_TEMPLATE_TEXT_MAX = 1024;  // template text bytes taken, and value bytes
constexpr uint32_t VEM_VPD_TEMPLATE_FORMAT_MAX = 79;  // format characters used
constexpr uint32_t VEM_VPD_TEMPLATE_MAX_CONVERSIONS = 10;
constexpr uint8_t VEM_VPD_ACTION_MODIFY = 0;
constexpr uint8_t VEM_VPD_ACTION_CREATE = 1;
constexpr uint8_t VEM_VPD_ACTION_MODIFY_OR_CREATE = 2;

struct VEM_VPD_TEMPLATE_RECORD {
    uint16_t Length;  // the whole record
    uint8_t Action;
    uint8_t FieldType;
    char Keyword[2];
    const char* Text;  // inside the data; not terminated
    uint32_t TextLength;
};
// The record at `offset`: 0; 23 when fewer than 9 bytes remain, or the length is below the
// header or runs past the data (traced).
VEM_STATUS _VemReadVpdTemplateRecord(const uint8_t* data, uint32_t length, uint32_t offset,
                                     VEM_VPD_TEMPLATE_RECORD* record);

// ---- Templates ----------------------------------------------------------------------------------
// One conversion of a format: its printf conversion text, whether it takes a text (%s) or a
// number, the literal text after it (with "%%" already made one '%'), and its argument.
struct VEM_VPD_TEMPLATE_PIECE {
    char Conversion[16];
    bool Text;
    char Literal[VEM_VPD_TEMPLATE_FORMAT_MAX + 1];
    char Argument[VEM_VPD_TEMPLATE_TEXT_MAX + 1];
};
struct VEM_VPD_TEMPLATE {
    char Prefix[VEM_VPD_TEMPLATE_FORMAT_MAX + 1];  // the literal text before the first conversion
    VEM_VPD_TEMPLATE_PIECE Pieces[VEM_VPD_TEMPLATE_MAX_CONVERSIONS];
    uint32_t Count;
};
// Splits a template text. 0; 23 (traced) without its two double quotes, with a conversion
// other than an integer one (d, i, u, x, X, o, c) or %s, with more than 10 conversions, or when
// the number of arguments differs from the number of conversions.
VEM_STATUS _VemParseVpdTemplate(const char* text, uint32_t length, VEM_VPD_TEMPLATE* parsed);

// An argument's name (ended by a blank, '.' or '(') and the rest of its text.
void _VemSplitVpdTemplateArgument(const char* argument, char* name, uint32_t nameSize, const char** rest);
// The version-table index of a component name of the FLB (pxe, efi, ...): 0; 200 when none.
VEM_STATUS _VemGetVpdTemplateComponentIndex(const char* name, uint32_t* index);
// The byte of a version entry the suffix names (".major" the major's low byte, ".minor" the
// minor's, ".build" and ".patch" the build's low and high byte): 0; 200 without a suffix; 23
// for an unrecognised one (traced).
VEM_STATUS _VemGetVpdTemplateVersionByte(const VEM_FLB_VERSION* version, const char* suffix, uint8_t* value);

// ---- NVM locations --------------------------------------------------------------------------
struct VEM_VPD_TEMPLATE_LOCATION {
    uint32_t Type;  // the preservation engine's location type
    uint32_t Offsets[3];
};
// "(" type ";" offset1 [";" offset2 [";" offset3]] ")", offsets in hexadecimal, types direct (0,
// one offset), pointer (1, two), dpointer (2, three), agpointer (4, two), ag2pointer (5, two).
// 0; 23 for the syntax; 200 for a type in no row (all traced).
VEM_STATUS _VemGetFlb3LocationData(const char* text, VEM_VPD_TEMPLATE_LOCATION* location);

// ---- Device values --------------------------------------------------------------------------
// The NVM word at a location of the device: 0; a location the device does not have reads as
// 0 (traced); 8 for a failed read.
VEM_STATUS _VemGetFlb3DeviceUintWord(VEM_DEVICE* device, const char* text, uint16_t* word);
bool _VemIsVpdTemplateFunction(const char* name);
// A template function by name: the device value formatted with the conversion into `out`
// (VEM_VPD_TEMPLATE_TEXT_MAX + 1 bytes). 0; 200 for an unknown name; 23 for a conversion of the
// wrong kind; the function's failure.
VEM_STATUS _VemCallVpdTemplateFunction(VEM_DEVICE* device, const char* name, const char* argument,
                                       const VEM_VPD_TEMPLATE_PIECE* piece, char* out);

// ---- The update ---------------------------------------------------------------------------------
// Applies the records to the loaded VPD, stopping at the first record whose template fails
// (23) or whose field cannot be modified (107) or created (111), so that the caller writes
// nothing. `vpdVersion` is the version-table entry of the VPD_DATA image. 101 for missing
// arguments.
VEM_STATUS VemModifyVpdByTemplates(VEM_DEVICE* device, const uint8_t* data, uint32_t length,
                                   const VEM_FLB_VERSION table[VEM_FLB_VERSION_ENTRIES], VPD_BUFFER* vpd);
// True for a VPD_DATA image version the engine knows: major below 2, or exactly 2.0.0.0.
bool _VemIsVpdTemplateVersionAccepted(const VEM_FLB_VERSION* version);

// Builds the device's VPD from the templates of its FLB file (OROM IMAGE) and writes it; the
// device's template state ends done with the filtered status as its result. 0; 23 template or
// FLB problems; 8 VPD or adapter access failed; 103 out of memory; others from the steps.
VEM_STATUS VemUpdateVpdFromFlb(VEM_DEVICE* device);
// The walk over the selected devices whose inventory found a template for them (template
// state 2). Every device is tried; the result is the first device's failure, 0 when none
// failed, 3 when a device record cannot be fetched.
VEM_STATUS VemUpdateVpd(VEM_LIST* devices);
// Installs the FLB queries the inventory uses to find a VPD_DATA image for a device.
void _VemInstallVpdTemplateServices();
