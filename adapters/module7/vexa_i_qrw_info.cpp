// The identity of a packet-processing package file, read from the file without the firmware,
// and whether the firmware can program the adapter's external PHY.
//
// The metadata section is read at the positions the package loader uses (version at its
// start, the name after it): a reader of its own at other offsets would report a name the
// loaded package never shows.
#include "vexa_i_qrw_info.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_status.h"
#include "shared/vexa_common.h"
#include "vexa_i_internal.h"
#include "vexa_i_phy.h"

namespace {

constexpr uint32_t kTracePackage = 0x10000;
constexpr uint32_t kSectionOffsetMin = 12;
constexpr uint32_t kSectionSizeMax = 4084;
constexpr uint32_t kSectionCountMax = 511;
constexpr uint16_t kAlwaysProgrammableDevice = 0x579F;

uint32_t _KorVexaLe32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t _KorVexaLe16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The metadata section of one buffer, or false.
bool _KorVexaFindMetadata(const uint8_t* buffer, uint64_t bufferAt, uint32_t index, uint32_t* offset, uint32_t* size) {
    const uint16_t count = _KorVexaLe16(buffer);
    KorDebugPrint(kTracePackage, "%s: Buffer %d, num sections %d (at %lld)\n", "_KorVexaGetQrwPackageInfoFromBuffer",
                  (int)index, (int)count, (long long)bufferAt);
    if (count == 0 || count > kSectionCountMax) {
        return false;
    }
    for (uint32_t s = 0; s < count; ++s) {
        const uint32_t entry = KOR_VEXA_QRW_SECTION_TABLE + 8 * s;
        if (entry + 8 > KOR_VEXA_QRW_BUFFER_SIZE) {
            return false;
        }
        const uint32_t type = _KorVexaLe32(buffer + entry);
        const uint32_t sectionOffset = _KorVexaLe16(buffer + entry + 4);
        const uint32_t sectionSize = _KorVexaLe16(buffer + entry + 6);
        KorDebugPrint(kTracePackage, "%s: Section %d, Type: 0x%X, (at %lld)\n", "_KorVexaGetQrwPackageInfoFromBuffer",
                      (int)s, (unsigned)type, (long long)(bufferAt + sectionOffset));
        const bool usable = sectionOffset >= kSectionOffsetMin && sectionOffset < KOR_VEXA_QRW_BUFFER_SIZE &&
                            sectionSize >= 1 && sectionSize <= kSectionSizeMax &&
                            sectionOffset + sectionSize <= KOR_VEXA_QRW_BUFFER_SIZE;
        if (type == KOR_VEXA_QRW_SECTION_METADATA && usable &&
            sectionSize >= KOR_VEXA_QRW_META_NAME + KOR_VEXA_QRW_META_NAME_SIZE) {
            *offset = sectionOffset;
            *size = sectionSize;
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t _KorVexaQrwSegmentType(uint32_t sharedMacType) { return sharedMacType == 3 ? 0x17 : 0x10; }

KOR_STATUS _KorVexaParseQrwPackageInfo(const uint8_t* package, uint32_t length, uint32_t segmentType,
                                       KOR_VEXA_QRW_PACKAGE_INFO* info) {
    if (package == nullptr || info == nullptr || length < KOR_VEXA_QRW_HEADER_MIN) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t count = _KorVexaLe32(package + 4);
    if (count == 0) {
        return KOR_QRW_PACKAGE_BAD;
    }
    if ((uint64_t)8 + 4 * (uint64_t)count > length) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t* segment = nullptr;
    uint64_t segmentAt = 0;
    uint64_t segmentSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = _KorVexaLe32(package + 8 + 4 * i);
        if (at + KOR_VEXA_QRW_SEGMENT_HEADER > length) {
            return KOR_INVALID_PARAMETER;
        }
        const uint64_t size = _KorVexaLe32(package + at + 8);
        if (at + size > length) {
            return KOR_INVALID_PARAMETER;
        }
        if (segment == nullptr && _KorVexaLe32(package + at) == segmentType) {
            segment = package + at;
            segmentAt = at;
            segmentSize = size;
        }
    }
    if (segment == nullptr || segmentSize < KOR_VEXA_QRW_SEGMENT_HEADER + 4) {
        return KOR_QRW_PACKAGE_BAD;
    }
    // Device table, NVM table, then the buffer table, all inside the segment.
    uint64_t cursor = KOR_VEXA_QRW_SEGMENT_HEADER;
    const uint64_t devices = _KorVexaLe32(segment + cursor);
    cursor += 4 + 8 * devices;
    if (cursor + 4 > segmentSize) {
        return KOR_QRW_PACKAGE_BAD;
    }
    const uint64_t nvmEntries = _KorVexaLe32(segment + cursor);
    cursor += 4 + 4 * nvmEntries;
    if (cursor + 4 > segmentSize) {
        return KOR_QRW_PACKAGE_BAD;
    }
    const uint64_t buffers = _KorVexaLe32(segment + cursor);
    cursor += 4;
    for (uint64_t b = 0; b < buffers && cursor + KOR_VEXA_QRW_BUFFER_SIZE <= segmentSize; ++b) {
        const uint8_t* buffer = segment + cursor;
        uint32_t offset = 0;
        uint32_t size = 0;
        if (_KorVexaFindMetadata(buffer, segmentAt + cursor, (uint32_t)b, &offset, &size)) {
            KorDebugPrint(kTracePackage, "Found metadata section at offset: %lld\n",
                          (long long)(segmentAt + cursor + offset));
            const uint8_t* meta = buffer + offset;
            memset(info, 0, sizeof(*info));
            memcpy(info->Version, meta + KOR_VEXA_QRW_META_VERSION, sizeof(info->Version));
            for (uint32_t i = 0; i < KOR_VEXA_QRW_META_NAME_SIZE && meta[KOR_VEXA_QRW_META_NAME + i] != 0; ++i) {
                info->Name[i] = (char)meta[KOR_VEXA_QRW_META_NAME + i];
            }
            if (size >= KOR_VEXA_QRW_META_TRACK_ID + 4) {
                info->TrackId = _KorVexaLe32(meta + KOR_VEXA_QRW_META_TRACK_ID);
            }
            return KOR_SUCCESS;
        }
        cursor += KOR_VEXA_QRW_BUFFER_SIZE;
    }
    KorDebugPrint(kTracePackage, "No found metadata section in VEXA segment\n");
    return KOR_QRW_PACKAGE_BAD;
}

KOR_STATUS _KorVexaGetQrwPackageInfoFromBuffer(KOR_ADAPTER_HANDLE handle, const uint8_t* package, uint32_t length,
                                               void* infoOut) {
    KOR_VEXA_QRW_PACKAGE_INFO* info = static_cast<KOR_VEXA_QRW_PACKAGE_INFO*>(infoOut);
    if (package == nullptr || info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaParseQrwPackageInfo(package, length, _KorVexaQrwSegmentType(context->Hw.mac_type), info);
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(kTracePackage, "%s: %s\n", "_KorVexaGetQrwPackageInfoFromBuffer",
                  KorGetStatusCodeDescription(status));
    return status;
}

KOR_STATUS _KorVexaIsPhyProgrammable(KOR_ADAPTER_HANDLE handle, bool* programmable) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (programmable == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Invalid argument\n");
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Acquiring Tools Q\n");
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (vexa_discover_dev_caps(&context->Hw) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Can't get device capabilities\n");
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        bool found = context->Hw.device_id == kAlwaysProgrammableDevice;
        const vexa_common_caps_record& caps = context->Hw.dev_caps.common_cap;
        for (uint32_t i = 0; i < VEXA_EXT_TOPO_DEV_IMG_COUNT && !found; ++i) {
            found = caps.ext_topo_dev_img_part_num[i] == adapter->ExternalPhyNodePartNumber &&
                    caps.ext_topo_dev_img_prog_en[i] != 0;
        }
        if (found) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Detected PHY is programmable\n");
            *programmable = true;
        } else if (!*programmable) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Detected PHY is not programmable\n");
        }
    }
    _KorVexaReleaseToolsAq(handle);
    return status;
}
