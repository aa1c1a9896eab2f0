// Offload frames and TCP segmentation: the segments of a large frame (slices, sequence numbers,
// identifications, lengths, flags, checksums), the stacks segmentation refuses, the offload
// mode's effect on the checksum forms, and RSS frames from a tuple table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "packet_test_node.h"

namespace {

using packet_test::TestNode;

// The one's-complement sum of network-order bytes (complemented).
uint16_t OffloadReferenceSum(const uint8_t* p, size_t n, uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        sum += (p[i] << 8) | p[i + 1];
    }
    if (n % 2) {
        sum += p[n - 1] << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return (uint16_t)~sum;
}

// Whether a wire-form IPv4/TCP frame (Ethernet II) has valid checksums.
bool TcpChecksumsValid(const uint8_t* f, uint32_t length) {
    const uint8_t* ip = f + 14;
    const uint32_t ihl = (ip[0] & 0xF) * 4u;
    if (OffloadReferenceSum(ip, ihl) != 0) {
        return false;
    }
    const uint32_t total = BrunGetBe16(ip + 2);
    if (14 + total > length) {
        return false;
    }
    const uint32_t tcpLength = total - ihl;
    uint32_t pseudo =
        BrunGetBe16(ip + 12) + BrunGetBe16(ip + 14) + BrunGetBe16(ip + 16) + BrunGetBe16(ip + 18) + 6 + tcpLength;
    return OffloadReferenceSum(ip + ihl, tcpLength, pseudo) == 0;
}

struct Segmented {
    std::vector<uint8_t> frame;
    uint32_t frameLength = 0;
    std::vector<uint8_t> segments;
    std::vector<uint32_t> lengths;
    uint32_t count = 0;
    KOR_STATUS status = 0;
};

Segmented Segment(TestNode& n, uint32_t payload, uint32_t mss, uint16_t flags) {
    Segmented s;
    n.stack()->Adapter.SegmentSize = mss;
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(6, 54 + payload, 0);
    p.TcpFlagsWord = flags;
    s.frame = packet_test::Frame();
    s.frameLength = _BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, s.frame.data());
    s.segments.assign(8 * (54 + mss), 0);
    s.lengths.assign(8, 0);
    s.status = _BrunBuildPacketSegments(n.get(), s.frame.data(), s.frameLength, s.segments.data(),
                                        (uint32_t)s.segments.size(), s.lengths.data(), 8, &s.count);
    return s;
}

TEST(PacketSegments, LargeTcpFrameIsCutIntoSegmentsOfTheSegmentSize) {
    TestNode n;
    Segmented s = Segment(n, 2500, 1000, 0x0018);  // PSH | ACK
    ASSERT_EQ(s.frameLength, 2554u);
    ASSERT_EQ(s.status, 0u);
    ASSERT_EQ(s.count, 3u);
    const uint32_t slices[3] = {1000, 1000, 500};
    const uint16_t id = BrunGetBe16(s.frame.data() + 18);
    const uint32_t seq = BrunGetBe32(s.frame.data() + 38);
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const uint8_t* seg = s.segments.data() + k * (54 + 1000);
        EXPECT_EQ(s.lengths[k], 54 + slices[k]);
        EXPECT_EQ(memcmp(seg, s.frame.data(), 14), 0);
        EXPECT_EQ(BrunGetBe16(seg + 16), 40 + slices[k]) << "IPv4 total length";
        EXPECT_EQ(BrunGetBe16(seg + 18), (uint16_t)(id + k)) << "IPv4 identification";
        EXPECT_EQ(BrunGetBe32(seg + 38), seq + 1000 * k) << "TCP sequence";
        EXPECT_EQ(memcmp(seg + 54, s.frame.data() + 54 + 1000 * k, slices[k]), 0) << "payload slice";
        EXPECT_EQ(seg[47] & 0x08, k == 2 ? 0x08 : 0) << "PSH on the last segment only";
        EXPECT_EQ(seg[47] & 0x10, 0x10) << "ACK on every segment";
        EXPECT_TRUE(TcpChecksumsValid(seg, s.lengths[k]));
    }
    EXPECT_TRUE(TcpChecksumsValid(s.frame.data(), s.frameLength)) << "the built frame itself";
}

TEST(PacketSegments, EvenPayloadGivesFullSegments) {
    TestNode n;
    Segmented s = Segment(n, 3000, 1000, 0x0010);
    ASSERT_EQ(s.status, 0u);
    ASSERT_EQ(s.count, 3u);
    EXPECT_EQ(s.lengths[2], 1054u);
}

TEST(PacketSegments, RefusesStacksItCannotCut) {
    TestNode n;
    std::vector<uint8_t> out(20000);
    uint32_t lengths[8];
    uint32_t count = 99;
    // UDP over IPv4.
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(8, 2000);
    std::vector<uint8_t> f = packet_test::Frame();
    const uint32_t length = _BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data());
    EXPECT_EQ(_BrunBuildPacketSegments(n.get(), f.data(), length, out.data(), 20000, lengths, 8, &count), 1u);
    EXPECT_EQ(count, 0u);
    // TCP with a segment size of 0.
    Segmented zero = Segment(n, 2500, 0, 0x0010);
    EXPECT_EQ(zero.status, 1u);
    // More segments than the caller has room for.
    Segmented many = Segment(n, 5000, 500, 0x0010);
    EXPECT_EQ(many.status, 1u);
    // TCP over AH over IPv4 only when the offload mode allows it.
    BrunClearPacketHeaders(n.get());
    n.stack()->Adapter.SegmentSize = 500;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_AH);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_ETHERNET);
    p = packet_test::UsableParameters(6, 1200);
    p.EnableCustomProtocolInfo = 1;
    const uint32_t ahLength = _BrunBuildPacketFromHeaders(n.get(), &p, nullptr, 0, f.data());
    ASSERT_EQ(ahLength, 1200u);
    EXPECT_EQ(_BrunBuildPacketSegments(n.get(), f.data(), ahLength, out.data(), 20000, lengths, 8, &count), 1u);
    n.stack()->Adapter.OffloadMode = 0x8000;
    ASSERT_EQ(_BrunBuildPacketSegments(n.get(), f.data(), ahLength, out.data(), 20000, lengths, 8, &count), 0u);
    const uint32_t headers = 14 + 20 + 36 + 20;
    EXPECT_EQ(count, 3u);  // 1110 payload bytes at 500
    const uint32_t seq0 = BrunGetBe32(out.data() + 34 + 8);
    for (uint32_t k = 0; k < count; k++) {
        EXPECT_EQ(BrunGetBe32(out.data() + k * (headers + 500) + 34 + 8), seq0 + k) << "AH sequence of segment " << k;
    }
}

TEST(PacketOffloadFrames, OffloadModeChoosesTheChecksumForms) {
    struct Case {
        uint32_t type;
        uint32_t mode;
        bool ipChecksumZero;
    };
    for (const Case& c : {Case{8, 0x0, false}, Case{8, 0x1, true}, Case{6, 0x0, false}, Case{6, 0x1, true}}) {
        TestNode n;
        n.stack()->Adapter.OffloadMode = c.mode;
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(c.type, 200);
        std::vector<uint8_t> f = packet_test::Frame();
        ASSERT_EQ(_BrunBuildOffloadTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 200u);
        EXPECT_EQ(memcmp(f.data(), packet_test::kOwnMac, 6), 0) << "addressed to the adapter itself";
        EXPECT_EQ(BrunGetBe16(f.data() + 24) == 0, c.ipChecksumZero) << c.type << " mode " << c.mode;
        if (c.mode & 0x1) {
            const uint32_t source = c.type == 6 ? 0xC0440001u : 0x0A000001u;  // TCP frames take the offload form
            EXPECT_EQ(BrunGetBe32(f.data() + 26), source);
        } else {
            EXPECT_EQ(OffloadReferenceSum(f.data() + 14, 20), 0) << "a full IPv4 checksum";
        }
    }
}

TEST(PacketOffloadFrames, TcpOffloadFrameCarriesThePseudoHeaderSum) {
    TestNode n;
    n.stack()->Adapter.OffloadMode = 0x2000;  // one of 0x22004 and of 0x22000
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(6, 200);
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildOffloadTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 200u);
    EXPECT_EQ(BrunGetBe16(f.data() + 34), 1025);
    EXPECT_EQ(BrunGetBe16(f.data() + 36), 23);
    EXPECT_EQ(f[47] & 0x10, 0x10);
    EXPECT_EQ(BrunGetBe32(f.data() + 38), 1u);
    const uint8_t* ip = f.data() + 14;
    uint32_t sum = BrunGetBe16(ip + 12) + BrunGetBe16(ip + 14) + BrunGetBe16(ip + 16) + BrunGetBe16(ip + 18) + 6;
    EXPECT_EQ(BrunGetBe16(f.data() + 50), (uint16_t)~OffloadReferenceSum(nullptr, 0, sum));
    EXPECT_EQ(n.stack()->sequence, 1u + 146) << "the sequence advances past the payload";
}

TEST(PacketIpSecFrames, AhAndEspFramesFollowTheSecurityAssociation) {
    for (uint8_t esp : {0, 1}) {
        SCOPED_TRACE(esp ? "ESP" : "AH");
        TestNode n;
        n.stack()->Adapter.IpSecSa = {0x0A000009, 0x1234, esp, 5, 1000};
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(esp ? 34 : 33, 151);
        std::vector<uint8_t> f = packet_test::Frame();
        const uint32_t length = _BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data());
        const uint32_t security = esp ? 16 : 36;
        const uint32_t payload = 151 - (14 + 20 + security + 20);
        const uint32_t trailer = esp ? ((4 - ((20 + payload + 2) % 4)) % 4) + 18 : 0;
        ASSERT_EQ(length, 151 + trailer);
        EXPECT_EQ(f[14 + 9], esp ? 50 : 51);
        EXPECT_EQ(BrunGetBe32(f.data() + 30), 0x0A000009u);
        EXPECT_EQ(BrunGetBe16(f.data() + 16), length - 14) << "IPv4 total length with the trailer";
        EXPECT_EQ(OffloadReferenceSum(f.data() + 14, 20), 0) << "IPv4 header checksum";
        const uint8_t* sec = f.data() + 34;
        EXPECT_EQ(BrunGetBe32(sec + (esp ? 0 : 4)), 0x1234u) << "SPI";
        EXPECT_EQ(BrunGetBe32(sec + (esp ? 4 : 8)), 5u) << "sequence";
        const uint8_t* tcp = sec + security;
        EXPECT_EQ(BrunGetBe32(tcp + 4), 1000u);
        EXPECT_EQ(BrunGetBe32(tcp + 8), 45u);
        EXPECT_EQ(n.stack()->Adapter.IpSecSa.Sequence, 6u);
        EXPECT_EQ(n.stack()->Adapter.IpSecSa.TcpSequence, 1000u + payload);
        if (esp) {
            const uint8_t* end = f.data() + length - 16;
            EXPECT_EQ(end[-1], 6) << "next header";
            EXPECT_EQ(end[-2], trailer - 18) << "pad length";
            EXPECT_EQ((20 + payload + trailer - 16) % 4, 0u);
        }
    }
}

TEST(PacketOffloadFrames, RssFrameTakesItsTupleFromTheTable) {
    TestNode n;
    n.stack()->Adapter.OffloadMode = 0x1000000;
    std::vector<uint8_t> table(2 * BRUN_RSS_TUPLE_ENTRY_SIZE, 0);
    uint8_t* entry = table.data() + BRUN_RSS_TUPLE_ENTRY_SIZE;
    entry[12] = 10;
    entry[15] = 7;
    entry[16 + 12] = 10;
    entry[16 + 15] = 9;
    BrunSet16(entry + 32, 3333);
    BrunSet16(entry + 34, 4444);
    entry[40] = 1;
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(6, 120);
    const uint64_t format = p.PacketFormat;
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildRssTestPacket(n.get(), &p, table.data(), 1, packet_test::kPeerMac, f.data()), 120u);
    EXPECT_EQ(p.PacketFormat, format) << "the packet format is restored";
    EXPECT_EQ(memcmp(f.data(), packet_test::kPeerMac, 6), 0);
    EXPECT_EQ(BrunGetBe32(f.data() + 26), 0x0A000007u);
    EXPECT_EQ(BrunGetBe32(f.data() + 30), 0x0A000009u);
    EXPECT_EQ(BrunGetBe16(f.data() + 34), 3333);
    EXPECT_EQ(BrunGetBe16(f.data() + 36), 4444);
    EXPECT_TRUE(TcpChecksumsValid(f.data(), 120));
    // An IPv6 entry without TCP.
    entry[40] = 4;
    memset(entry, 0, 32);
    entry[0] = 0xFD;
    entry[15] = 1;
    entry[16] = 0xFD;
    entry[31] = 2;
    ASSERT_EQ(_BrunBuildRssTestPacket(n.get(), &p, table.data(), 1, nullptr, f.data()), 120u);
    EXPECT_EQ(memcmp(f.data(), packet_test::kOwnMac, 6), 0);
    EXPECT_EQ(BrunGetBe16(f.data() + 12), 0x86DD);
    EXPECT_EQ(f[22], 0xFD);
    EXPECT_EQ(f[37], 1);
    EXPECT_EQ(f[14 + 6], 59) << "no TCP header";
}

}  // namespace

namespace {

BRUN_PACKET_FILTER_ENTRY FilterEntry(uint32_t i, uint8_t kind) {
    return BRUN_PACKET_FILTER_ENTRY{0x0A000000u + i, 0x0A010000u + i, (uint16_t)(1000 + i), (uint16_t)(2000 + i), kind};
}

TEST(PacketFilterFrames, FlowDirectorAndTupleFilterFramesHitTheirEntry) {
    std::vector<BRUN_PACKET_FILTER_ENTRY> entries;
    std::vector<BRUN_PACKET_FILTER_ENTRY> fixed;
    for (uint32_t i = 0; i < 16; i++) {
        entries.push_back(FilterEntry(i, (uint8_t)(i % 3)));
    }
    for (uint32_t i = 0; i < BRUN_PACKET_FIXED_FILTER_ENTRIES; i++) {
        fixed.push_back(FilterEntry(100 + i, 1));
    }
    struct Case {
        const char* what;
        bool flowDirector;
        uint8_t fillMode;
        uint8_t allowed;
        uint32_t index;
        uint32_t expectedSource;  // 0 = nothing pushed
        uint32_t expectedKind;
    };
    const Case cases[] = {
        {"fixed list entry 13 mod 10", true, 1, 0x7, 13, 0x0A000000u + 103, BRUN_HEADER_UDP},
        {"table entry", false, 0, 0x7, 5, 0x0A000005u, BRUN_HEADER_SCTP},
        {"index taken mod the count", false, 0, 0x7, 16 + 4, 0x0A000004u, BRUN_HEADER_UDP},
        {"a disallowed kind moves to the next entry", true, 0, 0x1, 4, 0x0A000006u, BRUN_HEADER_TCP},
        {"fixed list kind replaced by the next allowed one", false, 1, 0x4, 2, 0x0A000000u + 102, BRUN_HEADER_SCTP},
        {"no allowed kind", true, 1, 0x0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestNode n;
        BRUN_PACKET_FILTER_TABLE& table =
            c.flowDirector ? n.stack()->Adapter.FlowDirector : n.stack()->Adapter.TupleFilter;
        table = {entries.data(), fixed.data(), 16, 0, c.fillMode, c.allowed};
        n.stack()->Adapter.OffloadMode = c.flowDirector ? 0x2000000 : 0x4000000;
        BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(6, 200, 5);
        const KOR_STATUS status = c.flowDirector ? _BrunBuildFlowDirectorPacket(n.get(), &p, c.index)
                                                 : _BrunBuildTupleFilterPacket(n.get(), &p, c.index);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(table.Index, c.index % 16);
        if (c.expectedSource == 0) {
            EXPECT_EQ(_BrunGetPacketHeaderCount(n.stack()), 0u);
            continue;
        }
        ASSERT_EQ(_BrunGetPacketHeaderCount(n.stack()), 3u);
        EXPECT_EQ(uint32_t(n.record(0)->kind), c.expectedKind);
        EXPECT_EQ(BrunPacketType(&p), 55u);
        EXPECT_EQ(BrunPacketPattern(&p), 5u);
        std::vector<uint8_t> f = packet_test::Frame();
        const uint32_t length = _BrunBuildPacketFromHeaders(n.get(), &p, nullptr, 0, f.data());
        ASSERT_NE(length, 0u);
        EXPECT_EQ(memcmp(f.data(), packet_test::kOwnMac, 6), 0);
        EXPECT_EQ(BrunGetBe32(f.data() + 26), c.expectedSource);
        EXPECT_EQ(BrunGetBe16(f.data() + 34), (uint16_t)(1000 + (c.expectedSource & 0xFF)));
    }
    // Without the offload bit, nothing.
    TestNode n;
    n.stack()->Adapter.FlowDirector = {entries.data(), fixed.data(), 16, 0, 0, 0x7};
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(6, 200);
    EXPECT_EQ(_BrunBuildFlowDirectorPacket(n.get(), &p, 3), 0u);
    EXPECT_EQ(_BrunGetPacketHeaderCount(n.stack()), 0u);
    EXPECT_EQ(BrunPacketType(&p), 6u);
}

}  // namespace
