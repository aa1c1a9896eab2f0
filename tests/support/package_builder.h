// Firmware update packages built field by field for tests: a package header of format 1.0 to
// 1.3 (identifier, format revision, size, release time, bitmap length, version string, the
// firmware device ID records, the components, the CRC-32), then the payload. Every field can
// be set to a value a writer should not use, so that a reader's refusal can be shown. The later
// formats carry the fields they add empty: the downstream device area (1.1 on: its record
// count 0), each component's opaque data (1.2 on: its length 0) and, from 1.3, each record's
// reference manifest (its length 0) and the payload's CRC-32 after the header's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumora_test {

struct PackageComponentSpec {
    uint16_t identifier = 6;
    uint32_t stamp = 0;
    uint32_t offset = 0;  // from the start of the payload
    uint32_t size = 0;
    std::string version;
    uint8_t versionType = 1;
    uint16_t classification = 10;
    uint16_t options = 0x0002;  // the comparison stamp is meant
};

struct PackageRecordSpec {
    std::string version = "test package";
    uint8_t versionType = 1;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> descriptors;
    std::vector<uint8_t> packageData;
    int applicable = -1;  // the first bitmap byte; -1: a bit for every component
};

struct PackageSpec {
    int format = 0;           // 1.<format>: 0 to 3
    int formatRevision = -1;  // -1: the one that goes with the format
    std::vector<uint8_t> released = {0, 0, 0, 0, 0, 12, 1, 1, 0xE8, 0x07, 0, 0, 0};  // 13 bytes
    uint16_t bitmapBits = 8;
    std::string version = "test package";
    uint8_t versionType = 1;
    std::vector<PackageRecordSpec> records;
    std::vector<PackageComponentSpec> components;
    std::vector<uint8_t> payload;
};

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial and final complement), as a package
// header carries it.
inline uint32_t PackageCrc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

namespace package_builder_detail {

inline void Put8(std::vector<uint8_t>& b, uint32_t v) { b.push_back((uint8_t)v); }
inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    Put8(b, v);
    Put8(b, v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
inline void PutText(std::vector<uint8_t>& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }
constexpr uint8_t kIdentifiers[4][16] = {
    {0xF0, 0x18, 0x87, 0x8C, 0xCB, 0x7D, 0x49, 0x43, 0x98, 0x00, 0xA0, 0x2F, 0x05, 0x9A, 0xCA, 0x02},
    {0x12, 0x44, 0xD2, 0x64, 0x8D, 0x7D, 0x47, 0x18, 0xA0, 0x30, 0xFC, 0x8A, 0x56, 0x58, 0x7D, 0x5A},
    {0x31, 0x19, 0xCE, 0x2F, 0xE8, 0x0A, 0x4A, 0x99, 0xAF, 0x6D, 0x46, 0xF8, 0xB1, 0x21, 0xF6, 0xBF},
    {0x7B, 0x29, 0x1C, 0x99, 0x6D, 0xB6, 0x42, 0x08, 0x80, 0x1B, 0x02, 0x02, 0x6E, 0x46, 0x3C, 0x78},
};

inline std::vector<uint8_t> Header(const PackageSpec& s, uint32_t payloadAt) {
    std::vector<uint8_t> h(kIdentifiers[s.format], kIdentifiers[s.format] + 16);
    Put8(h, s.formatRevision >= 0 ? (uint32_t)s.formatRevision : (uint32_t)s.format + 1);
    Put16(h, 0);  // PackageHeaderSize, set below
    h.insert(h.end(), s.released.begin(), s.released.end());
    Put16(h, s.bitmapBits);
    Put8(h, s.versionType);
    Put8(h, (uint32_t)s.version.size());
    PutText(h, s.version);
    Put8(h, (uint32_t)s.records.size());
    for (const PackageRecordSpec& r : s.records) {
        std::vector<uint8_t> body;
        std::vector<uint8_t> bitmap((s.bitmapBits + 7u) / 8u, 0);
        if (!bitmap.empty()) {
            bitmap[0] = (uint8_t)(r.applicable >= 0 ? r.applicable : (1 << s.components.size()) - 1);
        }
        body.insert(body.end(), bitmap.begin(), bitmap.end());
        PutText(body, r.version);
        for (const auto& [type, value] : r.descriptors) {
            Put16(body, type);
            Put16(body, (uint32_t)value.size());
            body.insert(body.end(), value.begin(), value.end());
        }
        body.insert(body.end(), r.packageData.begin(), r.packageData.end());
        const uint32_t manifest = s.format >= 3 ? 4 : 0;
        Put16(h, 11 + manifest + (uint32_t)body.size());
        Put8(h, (uint32_t)r.descriptors.size());
        Put32(h, 0);  // DeviceUpdateOptionFlags
        Put8(h, r.versionType);
        Put8(h, (uint32_t)r.version.size());
        Put16(h, (uint32_t)r.packageData.size());
        if (manifest != 0) {
            Put32(h, 0);  // ReferenceManifestLength
        }
        h.insert(h.end(), body.begin(), body.end());
    }
    if (s.format >= 1) {
        Put8(h, 0);  // DownstreamDeviceIDRecordCount
    }
    Put16(h, (uint32_t)s.components.size());
    for (const PackageComponentSpec& c : s.components) {
        Put16(h, c.classification);
        Put16(h, c.identifier);
        Put32(h, c.stamp);
        Put16(h, c.options);
        Put16(h, 0);  // RequestedComponentActivationMethod
        Put32(h, payloadAt + c.offset);
        Put32(h, c.size);
        Put8(h, c.versionType);
        Put8(h, (uint32_t)c.version.size());
        PutText(h, c.version);
        if (s.format >= 2) {
            Put32(h, 0);  // ComponentOpaqueDataLength
        }
    }
    const uint32_t checksums = s.format >= 3 ? 8 : 4;
    const uint32_t size = (uint32_t)h.size() + checksums;
    h[17] = (uint8_t)size;
    h[18] = (uint8_t)(size >> 8);
    Put32(h, PackageCrc32(h.data(), h.size()));
    if (checksums == 8) {
        Put32(h, PackageCrc32(s.payload.data(), s.payload.size()));
    }
    return h;
}

}  // namespace package_builder_detail

// The whole package: the header (laid out twice, the second time with the component offsets
// counted from the file's start) and the payload after it.
inline std::vector<uint8_t> BuildPackage(const PackageSpec& spec) {
    const size_t headerSize = package_builder_detail::Header(spec, 0).size();
    std::vector<uint8_t> out = package_builder_detail::Header(spec, (uint32_t)headerSize);
    out.insert(out.end(), spec.payload.begin(), spec.payload.end());
    return out;
}

}  // namespace lumora_test
