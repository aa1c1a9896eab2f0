// The identity of a packet-processing (QRW) package file, read from the file alone, and
// whether the adapter's external PHY can be programmed by the firmware.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The package information handed to callers: version, name (zero-padded), track id.
struct KOR_VEXA_QRW_PACKAGE_INFO {
    uint8_t Version[4];
    char Name[32];
    uint32_t TrackId;
};
static_assert(sizeof(KOR_VEXA_QRW_PACKAGE_INFO) == 40, "the package information record is 40 bytes");

// The package format: header, segment header and buffer layout, and the metadata section of
// the family's segment. The metadata section holds the package version in its bytes 0-3 and
// the name in bytes 4-31, as the package loader reads them; the track id follows the name in
// bytes 32-35 (a placeholder position: the format gives none; 0 when the section is shorter).
constexpr uint32_t KOR_VEXA_QRW_HEADER_MIN = 12;
constexpr uint32_t KOR_VEXA_QRW_SEGMENT_HEADER = 44;
constexpr uint32_t KOR_VEXA_QRW_BUFFER_SIZE = 4096;
constexpr uint32_t KOR_VEXA_QRW_SECTION_TABLE = 4;  // after the section count and data end
constexpr uint32_t KOR_VEXA_QRW_SECTION_METADATA = 1;
constexpr uint32_t KOR_VEXA_QRW_META_VERSION = 0;
constexpr uint32_t KOR_VEXA_QRW_META_NAME = 4;
constexpr uint32_t KOR_VEXA_QRW_META_NAME_SIZE = 28;
constexpr uint32_t KOR_VEXA_QRW_META_TRACK_ID = 32;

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
