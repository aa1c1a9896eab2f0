// The 100-gigabit module's PFA TLV operations (read a TLV, the firmware-logging defaults, the
// LLDP agent words) and its VPD engine: the PCI Vital Product Data kept in PFA TLV 0x2F,
// parsed into entries, changed field by field, re-aligned and written back word by word.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr uint16_t KOR_VEXA_TLV_FWLOG_DEFAULTS = 0x11D;
constexpr uint16_t KOR_VEXA_TLV_LLDP_AGENT = 0x129;
constexpr uint16_t KOR_VEXA_TLV_VPD = 0x2F;
constexpr uint16_t KOR_VEXA_VPD_POINTER_WORD = 0xF01;
constexpr uint32_t KOR_VEXA_VPD_WORDS = 512;
constexpr uint32_t KOR_VEXA_VPD_BYTES = 1024;
constexpr uint32_t KOR_VEXA_VPD_MAX_ENTRIES = 512;

// VPD status codes.
enum KOR_VEXA_VPD_STATUS : uint32_t {
    KOR_VPD_OK = 0,
    KOR_VPD_EEPROM_READ = 1,
    KOR_VPD_EEPROM_WRITE = 2,
    KOR_VPD_NOT_FOUND = 3,
    KOR_VPD_INTERNAL = 4,
    KOR_VPD_NO_MEMORY = 5,
    KOR_VPD_DECODING = 6,
    KOR_VPD_END = 7,  // also "not found" for lookups
    KOR_VPD_DATA = 8,
    KOR_VPD_NO_SPACE = 9,
    KOR_VPD_POINTER_EXISTS = 10,
    KOR_VPD_REGION_NOT_EMPTY = 11,
    KOR_VPD_FIELD_EXISTS = 12,
    KOR_VPD_BLANK = 13,
};

// Entry kinds.
enum KOR_VEXA_VPD_KIND : uint32_t {
    KOR_VPD_IDENTIFIER = 1,
    KOR_VPD_READ_ONLY_SECTION = 2,
    KOR_VPD_READ_WRITE_SECTION = 3,
    KOR_VPD_READ_ONLY_FIELD = 4,
    KOR_VPD_READ_WRITE_FIELD = 5,
    KOR_VPD_CHECKSUM = 6,
    KOR_VPD_END_TAG = 7,
};

struct KOR_VEXA_VPD_ENTRY {
    uint32_t Kind;
    char Keyword[2];
    uint16_t Length;
    uint16_t Offset;  // byte offset of the value
};

struct KOR_VEXA_VPD {
    uint8_t Modified;
    uint8_t NotFromDevice;
    uint8_t ByteSwapped;  // the words held their bytes high byte first
    uint16_t PointerOffset;
    uint16_t VpdOffset;
    // Room at the VPD offset in words (the TLV's length, or the region a VPD was created in):
    // a save never writes past it.
    uint16_t TlvWords;
    KOR_ADAPTER_HANDLE Handle;
    uint16_t Raw[KOR_VEXA_VPD_WORDS];
    uint8_t Bytes[KOR_VEXA_VPD_BYTES];  // the image in byte order
    KOR_VEXA_VPD_ENTRY Entries[KOR_VEXA_VPD_MAX_ENTRIES];
    uint16_t EntryCount;
    uint16_t UsedLength;
    uint16_t MaxSize;
    uint16_t Cursor;
    uint8_t Checksum;
};

struct KOR_VEXA_VPD_FIELD {
    uint32_t Kind;
    char Keyword[2];
    uint16_t Length;
    uint8_t Value[KOR_VEXA_VPD_BYTES + 1];
};

// ---- Slots ------------------------------------------------------------------------------------
// `capacity` is the buffer's room in words: a longer TLV is refused (0xC86A0002) with its length.
KOR_STATUS _KorVexaGetTlvBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t capacity, uint16_t* length,
                                uint16_t type);
KOR_STATUS _KorVexaSetFwLoggingDefaults(KOR_ADAPTER_HANDLE handle, const uint16_t* words, uint32_t count);
KOR_STATUS _KorVexaSetLldpAgentPfa(KOR_ADAPTER_HANDLE handle, uint16_t first, uint16_t second);
KOR_STATUS _KorVexaReadVpdData(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* size, const char* keyword,
                               uint32_t section);
KOR_STATUS _KorVexaWriteVpdData(KOR_ADAPTER_HANDLE handle, const uint16_t* words, uint16_t count, const char* keyword,
                                uint32_t section);
void _KorVexaInstallTlvOperations(KorAdapter* adapter);

// ---- VPD engine (VPD status codes) -------------------------------------------------------------
uint32_t _KorVexaLoadVpd(KOR_ADAPTER_HANDLE handle, KOR_VEXA_VPD* vpd);
uint32_t _KorVexaLoadVpdFromPointer(KOR_ADAPTER_HANDLE handle, uint16_t pointer, KOR_VEXA_VPD* vpd);
uint32_t _KorVexaLoadVpdFromBuffer(const uint16_t* words, uint32_t count, KOR_VEXA_VPD* vpd);
// 1,024 bytes of flash from `offset` (byte reads under read ownership); the record is not
// the device's: a save writes nothing. A failed read is code 1 and leaves no image.
uint32_t _KorVexaLoadVpdFromFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, KOR_VEXA_VPD* vpd);
// A new, minimal VPD (identifier, read-only section with RV, end) of `size` bytes at most:
// with `newOffset`, in a region of erased words whose pointer word is still empty (10, 11
// otherwise); without, where the pointer word already points (3 when it does not).
uint32_t _KorVexaCreateVpd(KOR_ADAPTER_HANDLE handle, uint16_t pointer, uint16_t newOffset, uint32_t size,
                           KOR_VEXA_VPD* vpd);
uint32_t _KorVexaCreateEmptyVpd(uint32_t size, KOR_VEXA_VPD* vpd);
uint32_t _KorVexaFindVpdField(KOR_VEXA_VPD* vpd, uint32_t kind, const char* keyword, KOR_VEXA_VPD_FIELD* field);
uint32_t _KorVexaGetFirstVpdField(KOR_VEXA_VPD* vpd, KOR_VEXA_VPD_FIELD* field);
uint32_t _KorVexaGetNextVpdField(KOR_VEXA_VPD* vpd, KOR_VEXA_VPD_FIELD* field);
uint32_t _KorVexaModifyVpdField(KOR_VEXA_VPD* vpd, const KOR_VEXA_VPD_FIELD* field);
uint32_t _KorVexaCreateVpdField(KOR_VEXA_VPD* vpd, const KOR_VEXA_VPD_FIELD* field);
uint32_t _KorVexaDeleteVpdField(KOR_VEXA_VPD* vpd, uint32_t kind, const char* keyword);
uint32_t _KorVexaSaveVpd(KOR_ADAPTER_HANDLE handle, KOR_VEXA_VPD* vpd);
uint32_t _KorVexaSaveVpdToArray(KOR_VEXA_VPD* vpd, uint16_t* words, uint32_t* size);
// A device VPD: its pointer word becomes 0 and its used words 0xFFFF, then the checksum is
// updated (each failure code 2); every record is then cleared.
uint32_t _KorVexaEraseVpd(KOR_VEXA_VPD* vpd);
// The record's raw words (low byte first once changed) and the count of used words.
uint32_t _KorVexaGetVpdBuffer(KOR_VEXA_VPD* vpd, const uint16_t** words, uint32_t* count);
bool _KorVexaIsVpdModified(const KOR_VEXA_VPD* vpd);
bool _KorVexaIsVpdByteSwapped(const KOR_VEXA_VPD* vpd);
uint8_t _KorVexaGetVpdChecksum(const KOR_VEXA_VPD* vpd);
bool _KorVexaGetVpdFieldAlignment();
void _KorVexaSetVpdFieldAlignment(bool on);
const char* _KorVexaGetVpdErrorString(uint32_t code);
