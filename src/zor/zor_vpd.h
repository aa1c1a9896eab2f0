// PCI Vital Product Data: the identifier string, the read-only (VPD-R) and read-write (VPD-W)
// resources with their keyword fields, the RV checksum and the end tag, as an adapter keeps
// them in its NVM (at most 512 words, behind EEPROM word 0x2F, in the flash, or in a word
// buffer such as a PFA TLV).
//
// A VPD_BUFFER holds the raw words and the parsed field table; every change rebuilds the
// whole VPD so that the resource lengths and the RV checksum stay right. The parser and the
// editors work on memory only; the loaders and writers that name an adapter reach it through
// the access layer (zor_vpd_device.cpp). The library returns its own small statuses and
// writes its diagnostic lines only through the trace function its user installs.
//
// Single-threaded: the alignment setting and the trace function are process-wide.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kor_operations.h"

typedef uint32_t VPD_STATUS;

// ---- Statuses (GetVPDErrorString gives their texts) ------------------------------------------
constexpr VPD_STATUS VPD_SUCCESS = 0;
constexpr VPD_STATUS VPD_EEPROM_READ_ERROR = 1;
constexpr VPD_STATUS VPD_EEPROM_WRITE_ERROR = 2;
constexpr VPD_STATUS VPD_NOT_FOUND = 3;
constexpr VPD_STATUS VPD_INTERNAL_ERROR = 4;  // also: a missing or bad argument
constexpr VPD_STATUS VPD_OUT_OF_MEMORY = 5;
constexpr VPD_STATUS VPD_DECODING_ERROR = 6;
constexpr VPD_STATUS VPD_END = 7;   // no (further) field
constexpr VPD_STATUS VPD_DATA = 8;  // the field is a header, the checksum or the end tag
constexpr VPD_STATUS VPD_NO_SPACE = 9;
constexpr VPD_STATUS VPD_POINTER_EXISTS = 10;
constexpr VPD_STATUS VPD_REGION_NOT_EMPTY = 11;
constexpr VPD_STATUS VPD_FIELD_EXISTS = 12;
constexpr VPD_STATUS VPD_BLANK = 13;

// ---- Field types ------------------------------------------------------------------------------
constexpr uint32_t VPD_FIELD_STRING = 1;       // identifier string (tag 0x82)
constexpr uint32_t VPD_FIELD_VPDR_HEADER = 2;  // tag 0x90
constexpr uint32_t VPD_FIELD_VPDW_HEADER = 3;  // tag 0x91
constexpr uint32_t VPD_FIELD_READ_ONLY = 4;    // keyword field in VPD-R
constexpr uint32_t VPD_FIELD_READ_WRITE = 5;   // keyword field in VPD-W
constexpr uint32_t VPD_FIELD_CHECKSUM = 6;     // RV in VPD-R
constexpr uint32_t VPD_FIELD_END = 7;          // tag 0x78

// ---- Resource tags and sizes --------------------------------------------------------------------
constexpr uint8_t VPD_TAG_STRING = 0x82;
constexpr uint8_t VPD_TAG_VPDR = 0x90;
constexpr uint8_t VPD_TAG_VPDW = 0x91;
constexpr uint8_t VPD_TAG_END = 0x78;
constexpr uint32_t VPD_POINTER_WORD = 0x2F;  // EEPROM word holding the VPD's word address
constexpr uint32_t VPD_MAX_WORDS = 512;
constexpr uint32_t VPD_MAX_BYTES = 1024;
constexpr uint32_t VPD_MAX_FIELDS = 512;
constexpr uint32_t VPD_MIN_CREATE_BYTES = 14;  // the smallest VPD CreateVPD may lay out

// One parsed field: its type, keyword, data length and the byte offset of its data.
struct VPD_FIELD_ENTRY {
    uint32_t Type;
    char Keyword[2];
    uint16_t Length;
    uint16_t Offset;
};
static_assert(sizeof(VPD_FIELD_ENTRY) == 12, "a field entry is 12 bytes");

// A loaded VPD. The caller owns it (about 7 KB: allocate it, do not put it on a small stack).
struct VPD_BUFFER {
    uint8_t Dirty;          // set by every change, cleared by SaveVPD
    uint8_t NotFromDevice;  // loaded from a buffer or the flash: never written to the EEPROM
    uint8_t ByteOrder;      // 1: bytes are taken high byte first
    uint16_t PointerAddress;
    uint16_t VpdAddress;
    KOR_ADAPTER_HANDLE Adapter;
    uint16_t Raw[VPD_MAX_WORDS];
    VPD_FIELD_ENTRY Fields[VPD_MAX_FIELDS];
    uint16_t FieldCount;
    uint16_t UsedLength;  // bytes, through the end tag
    uint16_t MaxSize;     // bytes
    uint16_t Iterator;
    uint8_t Checksum;  // the RV byte as read
};

// What callers pass and receive. Data is zero-terminated when returned.
struct VPD_FIELD {
    uint32_t Type;
    char Keyword[2];
    uint16_t Length;
    uint8_t Data[VPD_MAX_BYTES];
};

// ---- Loading ------------------------------------------------------------------------------------
// LoadVPDFromPointer with word 0x2F.
VPD_STATUS LoadVPD(KOR_ADAPTER_HANDLE adapter, VPD_BUFFER* buffer);
// The device VPD behind the pointer word: 0, 1 (pointer read), 3 (pointer 0 or 0xFFFF), or a
// parse status. Failed word reads of the area are traced and leave their words 0.
VPD_STATUS LoadVPDFromPointer(KOR_ADAPTER_HANDLE adapter, uint16_t pointerAddress, VPD_BUFFER* buffer);
// 1024 bytes of flash from the offset (read as 32-bit groups, each group's bytes reversed).
VPD_STATUS LoadVPDFromFlash(KOR_ADAPTER_HANDLE adapter, uint32_t flashOffset, VPD_BUFFER* buffer);
// A copy of 1 to 512 words: 4 for a count outside that range or a missing argument.
VPD_STATUS LoadVPDFromBuffer(const uint16_t* words, uint32_t count, VPD_BUFFER* buffer);
// The used length in bytes of the VPD the words hold, as LoadVPDFromBuffer would parse it,
// without a VPD_BUFFER and without trace lines: 0, 4, 6 or 13.
VPD_STATUS GetVPDUsedLengthFromWords(const uint16_t* words, uint32_t count, uint32_t* bytes);

// ---- Fields -----------------------------------------------------------------------------------
// The first field of the type (1: the identifier string; 4 or 5: that type with both keyword
// characters); 7 when none.
VPD_STATUS FindVPDField(VPD_BUFFER* buffer, uint32_t type, const char* keyword, VPD_FIELD* field);
// The data fields (types 1, 4, 5) in order; 7 after the last.
VPD_STATUS GetFirstVPDField(VPD_BUFFER* buffer, VPD_FIELD* field);
VPD_STATUS GetNextVPDField(VPD_BUFFER* buffer, VPD_FIELD* field);
// Replaces the data of the field of the same type and keyword: 7 when absent, 9 when the VPD
// (or a keyword field, whose length is one byte) would not hold it; the buffer is unchanged
// on failure.
VPD_STATUS ModifyVPDField(VPD_BUFFER* buffer, const VPD_FIELD* field);
// Adds a field (types 1, 4, 5): 12 when it exists. A missing VPD-R (with its RV field) or
// VPD-W is created first and stays even when the field itself does not fit.
VPD_STATUS CreateVPDField(VPD_BUFFER* buffer, const VPD_FIELD* field);
VPD_STATUS DeleteVPDField(VPD_BUFFER* buffer, const VPD_FIELD* field);
// Sums every byte from the start through the RV checksum byte: 0 when the sum is 0 modulo
// 256 (or the VPD has no RV field), 6 when not.
VPD_STATUS CheckVPDChecksum(const VPD_BUFFER* buffer);

// ---- Saving -------------------------------------------------------------------------------------
// Writes a changed device VPD (a VPD not from the device is not written: 0).
VPD_STATUS SaveVPD(VPD_BUFFER* buffer);
// The VPD as words; `count` is the capacity on entry (9 when below the used length in words)
// and the words written on return.
VPD_STATUS SaveVPDToArray(VPD_BUFFER* buffer, uint16_t* words, uint32_t* count);
VPD_STATUS GetVPDWords(VPD_BUFFER* buffer, uint16_t** words, uint32_t* count);
uint8_t GetVPDChecksum(const VPD_BUFFER* buffer);
uint8_t GetVPDDirtyFlag(const VPD_BUFFER* buffer);
uint8_t GetVPDByteOrder(const VPD_BUFFER* buffer);
// When on, the saves first pad the identifier string, VPD-R and VPD-W to 4-byte boundaries.
void SetVPDFieldAlignment(bool align);
bool GetVPDFieldAlignment();

// ---- A new VPD ----------------------------------------------------------------------------------
// A minimal VPD for the device (an empty identifier string, a VPD-R with only RV, the end
// tag): 9 for a size below 14 bytes; with a new address 10 when the pointer is already set and
// 11 when the area is not erased; without one 3 when the pointer is not set; 1 for a failed read.
VPD_STATUS CreateVPD(KOR_ADAPTER_HANDLE adapter, uint16_t pointerAddress, uint16_t newVpdAddress, uint32_t size,
                     VPD_BUFFER* buffer);
// The same VPD in memory, with an empty VPD-W before the end tag, not from the device.
VPD_STATUS CreateVPDInBuffer(uint32_t size, VPD_BUFFER* buffer);
// Clears a device VPD (pointer 0, the area 0xFFFF, EEPROM checksum) and the buffer.
VPD_STATUS EraseVPD(VPD_BUFFER* buffer);

const char* GetVPDErrorString(VPD_STATUS status);

// ---- Diagnostics ----------------------------------------------------------------------------------
// Receives every diagnostic line of the library (a printf format and its arguments). NULL:
// the lines go nowhere.
typedef void (*VPD_TRACE_FUNCTION)(const char* format, va_list arguments);
void SetVPDTraceFunction(VPD_TRACE_FUNCTION function);
// A line through the installed trace function (used by the library's own files).
void _ZorVpdTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Shared by the library's files ----------------------------------------------------------------
// Zeroes the buffer and sets the maximum size to 1024 bytes.
void _ZorVpdClear(VPD_BUFFER* buffer);
// Byte `index` of the buffer's VPD in its byte order.
uint8_t _ZorVpdByte(const VPD_BUFFER* buffer, uint32_t index);
// Parses the raw words of the buffer into its field table.
VPD_STATUS _ZorVpdParse(VPD_BUFFER* buffer);
// The buffer's re-layout to 4-byte boundaries when the alignment setting is on; 0 or 9.
VPD_STATUS _ZorVpdAlign(VPD_BUFFER* buffer);
// Builds the minimal VPD (with an empty VPD-W when asked) into the buffer and parses it.
VPD_STATUS _ZorVpdBuildMinimal(VPD_BUFFER* buffer, uint32_t size, bool withVpdw);
