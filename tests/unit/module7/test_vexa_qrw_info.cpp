// The identity of a packet-processing package read from the file alone: the family segment,
// its buffers and the metadata section, read at the positions the package loader uses; and
// the malformed files that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "private/vexa_i_qrw_info.h"

namespace {

// Stores little-endian, low byte first: 0x17 at offset 8 becomes 17 00 00 00. A failed ASSERT_LE
// marks the test failed but returns from this helper only, so the caller carries on with the field
// unwritten.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    ASSERT_LE(at + 4, b.size());
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = (uint8_t)(v >> (8 * i));
}
// Unlike Put32 this checks no bounds, so the caller must keep at + 1 inside the vector.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

// One 4096-byte buffer with the given sections (type, data) laid out from byte 64.
std::vector<uint8_t> Buffer(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& sections) {
    // Section entries take 8 bytes each from byte 4, so at most seven fit before the data at byte
    // 64. The data must fit in the remaining 4032 bytes, since the copy below is unchecked.
    std::vector<uint8_t> b(4096, 0);
    Put16(b, 0, (uint16_t)sections.size());
    size_t at = 64;
    for (size_t i = 0; i < sections.size(); ++i) {
        Put32(b, 4 + 8 * i, sections[i].first);
        Put16(b, 8 + 8 * i, (uint16_t)at);
        Put16(b, 10 + 8 * i, (uint16_t)sections[i].second.size());
        memcpy(&b[at], sections[i].second.data(), sections[i].second.size());
        // The next section starts on a multiple of four while the entry keeps the exact size: 2
        // bytes at 64 are recorded as size 2, and the next section starts at 68.
        at += (sections[i].second.size() + 3) & ~3u;
    }
    // Written last because the end of the data is known only after the loop; one 84-byte section
    // gives 148.
    Put16(b, 2, (uint16_t)at);
    return b;
}

// A package: header, then one segment per (type, buffers); every segment has a device table
// of one entry and an NVM table of two.
std::vector<uint8_t> Package(const std::vector<std::pair<uint32_t, std::vector<std::vector<uint8_t>>>>& segments) {
    std::vector<uint8_t> p(8 + 4 * segments.size(), 0);
    p[0] = 1;
    Put32(p, 4, (uint32_t)segments.size());
    for (size_t s = 0; s < segments.size(); ++s) {
        const size_t at = p.size();
        // Segment offsets count from the start of the file. With one segment the table ends at
        // byte 12, and the segment begins there.
        Put32(p, 8 + 4 * s, (uint32_t)at);
        // The device count sits at 44 with its 8-byte entry at 48, the NVM count at 56 with two
        // 4-byte entries at 60, and the buffer count at 68. Buffers therefore start at byte 72 of
        // the segment.
        std::vector<uint8_t> seg(44 + 4 + 8 + 4 + 8 + 4, 0);
        Put32(seg, 0, segments[s].first);
        Put32(seg, 44, 1);
        Put32(seg, 56, 2);
        Put32(seg, 68, (uint32_t)segments[s].second.size());
        for (const auto& buffer : segments[s].second)
            seg.insert(seg.end(), buffer.begin(), buffer.end());
        // The size covers the buffers too, so it can only be filled in after they are appended.
        Put32(seg, 8, (uint32_t)seg.size());
        p.insert(p.end(), seg.begin(), seg.end());
    }
    return p;
}

// A metadata section: version and name at its start, the track id after the name, and other
// values at bytes 44, 52 and 80 that a reader at those offsets would report instead.
std::vector<uint8_t> Metadata(const std::string& name, uint32_t trackId, size_t size = 84) {
    // The size must cover 4 bytes plus the copied part of the name. The name field spans bytes 4
    // to 31, which is why a track id needs 36 bytes in total.
    std::vector<uint8_t> m(size, 0);
    const uint8_t version[4] = {1, 3, 0, 9};
    memcpy(&m[0], version, 4);
    memcpy(&m[4], name.data(), std::min<size_t>(name.size(), 28));
    if (size >= 36)
        Put32(m, 32, trackId);
    if (size >= 84) {
        const uint8_t other[4] = {9, 9, 9, 9};
        memcpy(&m[44], other, 4);
        memcpy(&m[52], "Wrong offsets", 13);
        Put32(m, 80, 0xBAD0BAD0);
    }
    return m;
}

TEST(VexaQrwInfo, MetadataIsReadWhereThePackageLoaderReadsIt) {
    // This buffer has no section of type 1, so the parser has to go on to the next buffer to find
    // the metadata.
    const std::vector<uint8_t> other = Buffer({{0x10, std::vector<uint8_t>(16, 1)}});
    struct Case {
        const char* name;
        std::vector<uint8_t> package;
        uint32_t segmentType;
        std::string packageName;
        uint32_t trackId;
    };
    const Case cases[] = {
        {"first buffer", Package({{0x10, {Buffer({{0x10, {1, 2}}, {1, Metadata("Default Package", 0xC0000001)}})}}}),
         0x10, "Default Package", 0xC0000001},
        {"second buffer of the family's segment after another segment",
         Package({{0x20, {other}}, {0x17, {other, Buffer({{1, Metadata("Package B", 7)}})}}}), 0x17, "Package B", 7},
        {"name of 28 characters without terminator",
         Package({{0x10, {Buffer({{1, Metadata(std::string(30, 'N'), 1)}})}}}), 0x10, std::string(28, 'N'), 1},
        {"section without a track id", Package({{0x10, {Buffer({{1, Metadata("Short", 5, 32)}})}}}), 0x10, "Short", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_VEXA_QRW_PACKAGE_INFO info;
        // The 0xEE fill proves that the zero padding and the track id of 0 in the short section
        // are written by the parser and not left over from cleared memory.
        memset(&info, 0xEE, sizeof(info));
        ASSERT_EQ(_KorVexaParseQrwPackageInfo(c.package.data(), (uint32_t)c.package.size(), c.segmentType, &info),
                  KOR_SUCCESS);
        EXPECT_EQ(info.Version[0], 1);
        EXPECT_EQ(info.Version[1], 3);
        EXPECT_EQ(info.Version[3], 9);
        EXPECT_EQ(std::string(info.Name, strnlen(info.Name, sizeof(info.Name))), c.packageName);
        EXPECT_EQ(info.Name[31], 0) << "the name is zero-padded";
        EXPECT_EQ(info.TrackId, c.trackId);
    }
}

TEST(VexaQrwInfo, MalformedFilesAreRefused) {
    const std::vector<uint8_t> good = Package({{0x10, {Buffer({{1, Metadata("P", 1)}})}}});
    std::vector<uint8_t> noSegments = good;
    Put32(noSegments, 4, 0);
    std::vector<uint8_t> tablePastEnd(12, 0);
    // Two entries would need 16 bytes, but the file has 12.
    Put32(tablePastEnd, 4, 2);
    std::vector<uint8_t> segmentPastEnd = good;
    Put32(segmentPastEnd, 8 + 4 + 8, 0x7FFFFFFF);  // the segment's size
    std::vector<uint8_t> segmentHeaderPastEnd = good;
    // The segment now starts 20 bytes before the end of the file, too few for its fixed 44-byte
    // part.
    Put32(segmentHeaderPastEnd, 8, (uint32_t)good.size() - 20);
    std::vector<uint8_t> hugeDeviceTable = good;
    // With 8-byte entries this count overflows 32 bits: the product wraps to minus 8, and a table
    // end computed that way would land at byte 40, back inside the segment.
    Put32(hugeDeviceTable, 12 + 44, 0xFFFFFFFF);
    std::vector<uint8_t> truncatedBuffer = good;
    truncatedBuffer.resize(good.size() - 1);
    // The segment size is lowered along with the file, so the segment still fits and only the
    // buffer is short: 72 + 4096 needs 4168 bytes, and 4167 remain.
    Put32(truncatedBuffer, 12 + 8, (uint32_t)(truncatedBuffer.size() - 12));
    struct Case {
        const char* name;
        std::vector<uint8_t> package;
        uint32_t segmentType;
        KOR_STATUS status;
    };
    // Data that runs past the end of the file gives KOR_INVALID_PARAMETER; a file whose bounds
    // hold but whose contents are unusable gives KOR_QRW_PACKAGE_BAD.
    const Case cases[] = {
        {"11 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), 0x10, KOR_INVALID_PARAMETER},
        {"no segments", noSegments, 0x10, KOR_QRW_PACKAGE_BAD},
        {"segment table past the end", tablePastEnd, 0x10, KOR_INVALID_PARAMETER},
        {"segment past the end", segmentPastEnd, 0x10, KOR_INVALID_PARAMETER},
        {"segment header past the end", segmentHeaderPastEnd, 0x10, KOR_INVALID_PARAMETER},
        {"no segment of the family", good, 0x17, KOR_QRW_PACKAGE_BAD},
        {"device table beyond the segment", hugeDeviceTable, 0x10, KOR_QRW_PACKAGE_BAD},
        {"buffer cut short", truncatedBuffer, 0x10, KOR_QRW_PACKAGE_BAD},
        {"no metadata section", Package({{0x10, {Buffer({{0x10, {1, 2, 3, 4}}})}}}), 0x10, KOR_QRW_PACKAGE_BAD},
        {"metadata section too short", Package({{0x10, {Buffer({{1, Metadata("P", 1, 20)}})}}}), 0x10,
         KOR_QRW_PACKAGE_BAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_VEXA_QRW_PACKAGE_INFO info = {};
        EXPECT_EQ(_KorVexaParseQrwPackageInfo(c.package.data(), (uint32_t)c.package.size(), c.segmentType, &info),
                  c.status);
    }
    KOR_VEXA_QRW_PACKAGE_INFO info = {};
    // The unmodified package parses, so the refusals of its altered copies come from the single
    // change made to each.
    EXPECT_EQ(_KorVexaParseQrwPackageInfo(good.data(), (uint32_t)good.size(), 0x10, &info), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaParseQrwPackageInfo(nullptr, 100, 0x10, &info), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaQrwSegmentType(3), 0x17u);
    EXPECT_EQ(_KorVexaQrwSegmentType(2), 0x10u);
}

}  // namespace
