// The identity of a packet-processing (QRW) package file, read from the file alone, and
// whether the adapter's external PHY can be programmed by the firmware.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "shared/vexa_ddp.h"

// The package information handed to callers: version, name (zero-padded), track id.
struct KOR_VEXA_QRW_PACKAGE_INFO {
    uint8_t Version[4];
    char Name[32];
    uint32_t TrackId;
};
static_assert(sizeof(KOR_VEXA_QRW_PACKAGE_INFO) == 40, "the package information record is 40 bytes");

// The package format, as the shared code's package loader lays it out (shared/vexa_ddp.h):
// header, segment header and buffer layout, and the metadata section of the family's segment.
// The metadata section holds the package version in its bytes 0-3 and the name in bytes 4-31,
// where the loader reads them; the track id follows the name (0 when the section is shorter).
constexpr uint32_t KOR_VEXA_QRW_HEADER_MIN = VEXA_PKG_HEADER_MIN;
constexpr uint32_t KOR_VEXA_QRW_SEGMENT_HEADER = VEXA_PKG_SEG_HEADER;
constexpr uint32_t KOR_VEXA_QRW_BUFFER_SIZE = VEXA_PKG_BUF_SIZE;
constexpr uint32_t KOR_VEXA_QRW_SECTION_TABLE = VEXA_PKG_BUF_HDR;  // after the section count and data end
constexpr uint32_t KOR_VEXA_QRW_SECTION_METADATA = VEXA_SECT_METADATA;
constexpr uint32_t KOR_VEXA_QRW_META_VERSION = VEXA_PKG_META_VERSION_AT;
constexpr uint32_t KOR_VEXA_QRW_META_NAME = VEXA_PKG_META_NAME_AT;
constexpr uint32_t KOR_VEXA_QRW_META_NAME_SIZE = VEXA_PKG_NAME_SIZE;
constexpr uint32_t KOR_VEXA_QRW_META_TRACK_ID = VEXA_PKG_META_TRACK_ID_AT;

// The family segment's type for a shared-code MAC type: 0x17 for MAC type 3, else 0x10.
uint32_t _KorVexaQrwSegmentType(uint32_t sharedMacType);
// Parses a package file (no device I/O): 0 with `info` filled; 1 when the file is too short
// or its segment table or a segment runs past its end; 0xC86A1024 when it has no segments,
// no segment of `segmentType`, a malformed segment or no metadata section.
KOR_STATUS _KorVexaParseQrwPackageInfo(const uint8_t* package, uint32_t length, uint32_t segmentType,
                                       KOR_VEXA_QRW_PACKAGE_INFO* info);

KOR_STATUS _KorVexaGetQrwPackageInfoFromBuffer(KOR_ADAPTER_HANDLE handle, const uint8_t* package, uint32_t length,
                                               void* info);
KOR_STATUS _KorVexaIsPhyProgrammable(KOR_ADAPTER_HANDLE handle, bool* programmable);

// Loading a package into the adapter and reading back what the firmware uses
// (vexa_i_ddp.cpp). The package state of a load as a KOR status.
KOR_STATUS _KorVexaQrwStatusOfState(int state);
KOR_STATUS _KorVexaWriteQrwPackage(KOR_ADAPTER_HANDLE handle, const uint8_t* package, uint32_t length);
// Fills the caller's copy of a package, buffer by buffer, with the sections the firmware uses.
KOR_STATUS _KorVexaReadQrwPackageSelected(KOR_ADAPTER_HANDLE handle, uint8_t* package, uint32_t length);
KOR_STATUS _KorVexaTestQrwPackage(KOR_ADAPTER_HANDLE handle, const uint8_t* package, uint32_t length);
// The active package's version, name and track id as the firmware reports them.
KOR_STATUS _KorVexaGetQrwPackageInfo(KOR_ADAPTER_HANDLE handle, void* info);
