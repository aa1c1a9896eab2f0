// The header stack: pushing and its limit, the defaults that depend on the header inside,
// the option and standard lengths, the length pass (also through a tunnel), the byte-order
// conversion, IPv6 extension headers, SCTP chunks and the tag headers' register clamps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "packet_test_node.h"

namespace {

using packet_test::TestNode;

TEST(PacketHeaderStack, PushStopsAtEightRecordsAndNeedsAStack) {
    TestNode n;
    for (uint32_t i = 0; i < 8; i++) {
        ASSERT_NE(BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP), nullptr) << i;
    }
    EXPECT_EQ(BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4), nullptr);
    EXPECT_EQ(_BrunGetPacketHeaderCount(n.stack()), 8u);
    EXPECT_EQ(BrunClearPacketHeaders(n.get()), 0u);
    EXPECT_EQ(_BrunGetPacketHeaderCount(n.stack()), 0u);

    BRUN_ADAPTER_NODE bare;
    memset(&bare, 0, sizeof(bare));
    EXPECT_EQ(BrunAddPacketHeader(&bare, BRUN_HEADER_UDP), nullptr);
    EXPECT_EQ(BrunAddPacketHeader(nullptr, BRUN_HEADER_UDP), nullptr);
    EXPECT_EQ(BrunClearPacketHeaders(nullptr), 1u);
}

// Every byte an earlier frame's records hold is gone after a clear, whichever records the
// frame pushed and whatever was written into them afterwards; the next frame's push starts
// from zero bytes.
TEST(PacketHeaderStack, AClearLeavesEveryRecordZero) {
    TestNode n;
    const auto allZero = [&n]() {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(n.stack()->records);
        for (size_t i = 0; i < sizeof(n.stack()->records); i++) {
            if (bytes[i] != 0) {
                return false;
            }
        }
        return true;
    };
    const std::vector<std::vector<uint32_t>> frames = {
        {BRUN_HEADER_TCP, BRUN_HEADER_IPV4, BRUN_HEADER_VLAN, BRUN_HEADER_ETHERNET},
        {BRUN_HEADER_UDP},
        {BRUN_HEADER_UDP, BRUN_HEADER_IPV6, BRUN_HEADER_ETHERNET},
        {},
    };
    for (const std::vector<uint32_t>& kinds : frames) {
        for (uint32_t kind : kinds) {
            BRUN_PACKET_HEADER* r = BrunAddPacketHeader(n.get(), kind);
            ASSERT_NE(r, nullptr) << kind;
            r->options[BRUN_PACKET_OPTIONS_AREA - 1] = 0x5A;  // the far end of the record too
        }
        (void)BrunAddPacketHeader(n.get(), 99);  // refused: a kind without a default header
        EXPECT_EQ(BrunClearPacketHeaders(n.get()), 0u);
        EXPECT_TRUE(allZero()) << "after a frame of " << kinds.size() << " headers";
    }
    // A record written below the count after the push, then a shorter frame.
    BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    n.record(1)->header[BRUN_PACKET_HEADER_AREA - 1] = 0xA5;
    BrunClearPacketHeaders(n.get());
    BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP);
    BrunClearPacketHeaders(n.get());
    EXPECT_TRUE(allZero());
}

TEST(PacketHeaderStack, UnknownAndUnpushableKindsPushNothing) {
    TestNode n;
    for (uint32_t kind : {0u, 1u, 2u, 30u, 35u, 44u, 99u}) {
        BRUN_PACKET_HEADER* r = BrunAddPacketHeader(n.get(), kind);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(uint32_t(r->kind), 0u) << kind;
        EXPECT_EQ(_BrunGetPacketHeaderCount(n.stack()), 0u) << kind;
    }
}

// What a default takes from the header inside it.
struct InnerCase {
    uint32_t inner;  // 0 = pushed onto an empty stack
    uint32_t kind;
    uint32_t offset;
    uint32_t width;
    uint32_t expected;
};

class PacketHeaderDefaults : public ::testing::TestWithParam<InnerCase> {};

TEST_P(PacketHeaderDefaults, TakeTheirTypeFieldFromTheHeaderInside) {
    const InnerCase c = GetParam();
    TestNode n;
    if (c.inner != 0) {
        ASSERT_EQ(uint32_t(BrunAddPacketHeader(n.get(), c.inner)->kind), c.inner);
    }
    BRUN_PACKET_HEADER* r = BrunAddPacketHeader(n.get(), c.kind);
    ASSERT_EQ(uint32_t(r->kind), c.kind);
    uint32_t value = c.width == 1   ? r->header[c.offset]
                     : c.width == 2 ? BrunGet16(r->header + c.offset)
                                    : BrunGet32(r->header + c.offset);
    EXPECT_EQ(value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inner, PacketHeaderDefaults,
    ::testing::Values(
        InnerCase{0, BRUN_HEADER_IPV4, 8, 1, 253}, InnerCase{BRUN_HEADER_UDP, BRUN_HEADER_IPV4, 8, 1, 17},
        InnerCase{BRUN_HEADER_TCP, BRUN_HEADER_IPV4, 8, 1, 6}, InnerCase{BRUN_HEADER_SCTP, BRUN_HEADER_IPV4, 8, 1, 132},
        InnerCase{BRUN_HEADER_NVGRE, BRUN_HEADER_IPV4, 8, 1, 47},
        InnerCase{BRUN_HEADER_IPV6, BRUN_HEADER_IPV4, 8, 1, 41},
        InnerCase{BRUN_HEADER_IPV6, BRUN_HEADER_ETHERNET, 12, 2, 0x86DD},
        InnerCase{BRUN_HEADER_IPV4, BRUN_HEADER_ETHERNET, 12, 2, 0x0800},
        InnerCase{BRUN_HEADER_PTP, BRUN_HEADER_ETHERNET, 12, 2, 0x88F7},
        InnerCase{BRUN_HEADER_TCP, BRUN_HEADER_ETHERNET, 12, 2, 0x8888},
        InnerCase{0, BRUN_HEADER_ETHERNET, 12, 2, 0x8888}, InnerCase{BRUN_HEADER_IPV6, BRUN_HEADER_VLAN, 16, 2, 0x86DD},
        InnerCase{BRUN_HEADER_UDP, BRUN_HEADER_IPV6, 6, 1, 17}, InnerCase{0, BRUN_HEADER_IPV6, 6, 1, 59},
        // Ports: none inside, NFS reply, NFS call, VXLAN inside.
        InnerCase{0, BRUN_HEADER_UDP, 0, 4, (1022u << 16) | 1021},
        InnerCase{BRUN_HEADER_VXLAN, BRUN_HEADER_UDP, 0, 4, (1023u << 16) | 1021},
        InnerCase{BRUN_HEADER_NFS_REPLY, BRUN_HEADER_UDP, 0, 4, (1022u << 16) | 2049},
        InnerCase{BRUN_HEADER_NFS_CALL, BRUN_HEADER_TCP, 0, 4, (2049u << 16) | 1021},
        InnerCase{0, BRUN_HEADER_SCTP, 0, 4, (1021u << 16) | 1022}, InnerCase{BRUN_HEADER_TCP, BRUN_HEADER_AH, 0, 1, 6},
        InnerCase{BRUN_HEADER_UDP, BRUN_HEADER_AH, 0, 1, 17}));

TEST(PacketHeaderStack, CountersFeedTheSequenceFields) {
    TestNode n;
    n.stack()->sequence = 0x01020304;
    n.stack()->packet_counter = 77;
    EXPECT_EQ(BrunGet32(BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP)->header + 4), 0x01020304u);
    EXPECT_EQ(BrunGet32(BrunAddPacketHeader(n.get(), BRUN_HEADER_ESP)->header + 4), 77u);
    BrunClearPacketHeaders(n.get());
    EXPECT_EQ(BrunGet16(BrunAddPacketHeader(n.get(), BRUN_HEADER_FCOE)->header + 46), 76u);
}

TEST(PacketHeaderStack, TcpSegmentSizeComesFromTheAdapterSettings) {
    TestNode n;
    n.stack()->Adapter.SegmentSize = 1448;
    EXPECT_EQ(BrunGet32(BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP)->options + BRUN_OPT_TCP_SEGMENT_SIZE), 1448u);
    BrunClearPacketHeaders(n.get());
    n.stack()->Adapter.OffloadMode = 0x20000;
    EXPECT_EQ(BrunGet32(BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP)->options + BRUN_OPT_TCP_SEGMENT_SIZE), 600u);
}

TEST(PacketHeaderStack, OptionsLengthCountsTheEndByteAndPadsToFour) {
    struct Case {
        const char* text;
        uint32_t length, padding, total;
    };
    for (const Case& c :
         {Case{"", 0, 0, 0}, Case{"\x01\x01\x01", 4, 0, 4}, Case{"\x01\x01\x01\x01", 5, 3, 8}, Case{"\x01", 2, 2, 4}}) {
        uint32_t length = 99;
        uint32_t padding = 99;
        EXPECT_EQ(_BrunGetOptionsLength(c.text, &length, &padding), c.total) << strlen(c.text);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(padding, c.padding);
    }
}

TEST(PacketHeaderStack, StandardLengthsFollowTheKindsAndStopAtAnUnknownOne) {
    TestNode n;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP);
    BRUN_PACKET_HEADER* ah = BrunAddPacketHeader(n.get(), BRUN_HEADER_AH);
    BRUN_PACKET_HEADER* ip = BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    strcpy((char*)ip->header + 20, "\x01\x01\x01\x01");  // 4 NOPs + end: 8 bytes
    BrunAddPacketHeader(n.get(), BRUN_HEADER_VLAN);
    uint32_t total = 0;
    ASSERT_EQ(_BrunSetStandardHeaderLengths(n.get(), &total), 0u);
    EXPECT_EQ(uint32_t(ah->length), 36u);  // behind IPv4
    EXPECT_EQ(uint32_t(ip->length), 28u);
    EXPECT_EQ(total, 20u + 36 + 28 + 18);

    n.stack()->records[1].kind = BRUN_HEADER_8023_LLC;
    EXPECT_EQ(_BrunSetStandardHeaderLengths(n.get(), &total), BRUN_STATUS_PACKET_UNSUPPORTED);
    n.stack()->records[1].kind = 77;
    EXPECT_EQ(_BrunSetStandardHeaderLengths(n.get(), &total), BRUN_STATUS_PACKET_UNKNOWN_KIND);
}

TEST(PacketLengthPass, UdpOverIpv4OverEthernet) {
    TestNode n;
    BRUN_PACKET_HEADER* udp = BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP);
    BRUN_PACKET_HEADER* ip = BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    BRUN_PACKET_HEADER* eth = BrunAddPacketHeader(n.get(), BRUN_HEADER_ETHERNET);
    uint32_t d = 10;
    ASSERT_EQ(_BrunSetHeaderLengthFields(n.get(), 3, &d), 0u);
    EXPECT_EQ(BrunGet16(udp->header + 4), 18u);
    EXPECT_EQ(BrunGet16(ip->header + 2), 38u);
    EXPECT_EQ(BrunGet16(ip->header) & 0x0F00, 0x0500);
    EXPECT_EQ(BrunGet16(eth->header + 12), 0x0800);
    EXPECT_EQ(d, 38u);
    EXPECT_EQ(_BrunSetHeaderLengthFields(n.get(), 0, &d), 1u);
    EXPECT_EQ(_BrunSetHeaderLengthFields(n.get(), 9, &d), 1u);
}

TEST(PacketLengthPass, ShortLengthFramesCountUpTo64Bytes) {
    struct Case {
        uint32_t kind, payload, field, d;
    };
    for (const Case& c : {Case{BRUN_HEADER_8023, 20, 50, 64}, Case{BRUN_HEADER_8023, 100, 100, 114},
                          Case{BRUN_HEADER_SNAP, 10, 50, 64}, Case{BRUN_HEADER_SNAP, 100, 108, 122}}) {
        TestNode n;
        BRUN_PACKET_HEADER* r = BrunAddPacketHeader(n.get(), c.kind);
        uint32_t total = 0;
        ASSERT_EQ(_BrunSetStandardHeaderLengths(n.get(), &total), 0u);
        uint32_t d = c.payload;
        ASSERT_EQ(_BrunSetHeaderLengthFields(n.get(), 1, &d), 0u);
        EXPECT_EQ(BrunGet16(r->header + 12), c.field) << c.kind << " " << c.payload;
        EXPECT_EQ(d, c.d);
    }
}

// The outer IPv4 and UDP lengths of a tunnelled frame count the tunnel header and the inner
// L2 header too.
TEST(PacketLengthPass, TunnelOuterLengthsCoverTheWholeInnerFrame) {
    for (bool vxlan : {false, true}) {
        TestNode n;
        BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP);
        BRUN_PACKET_HEADER* innerIp = BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
        BrunAddPacketHeader(n.get(), BRUN_HEADER_VLAN);
        BrunAddPacketHeader(n.get(), vxlan ? BRUN_HEADER_VXLAN : BRUN_HEADER_NVGRE);
        BRUN_PACKET_HEADER* udp = vxlan ? BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP) : nullptr;
        BRUN_PACKET_HEADER* outerIp = BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
        BrunAddPacketHeader(n.get(), BRUN_HEADER_VLAN);
        const uint32_t count = _BrunGetPacketHeaderCount(n.stack());
        uint32_t total = 0;
        ASSERT_EQ(_BrunSetStandardHeaderLengths(n.get(), &total), 0u);
        uint32_t d = 100;
        ASSERT_EQ(_BrunSetHeaderLengthFields(n.get(), count, &d), 0u);
        EXPECT_EQ(BrunGet16(innerIp->header + 2), 140u);
        const uint32_t innerFrame = 18 + 140;  // inner VLAN + inner datagram
        if (vxlan) {
            EXPECT_EQ(BrunGet16(udp->header + 4), 8u + 8 + innerFrame);
            EXPECT_EQ(BrunGet16(outerIp->header + 2), 20u + 8 + 8 + innerFrame);
        } else {
            EXPECT_EQ(BrunGet16(outerIp->header + 2), 20u + 8 + innerFrame);
        }
        EXPECT_EQ(d + 18, total + 100) << "every header but the outermost counted";
    }
}

TEST(PacketLengthPass, PtpMessageLengthCountsItsHeader) {
    TestNode n;
    BRUN_PACKET_HEADER* ptp = BrunAddPtpHeader(n.get(), 0x0B, 0x1234);
    ASSERT_NE(ptp, nullptr);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_ETHERNET);
    uint32_t d = 10;
    ASSERT_EQ(_BrunSetHeaderLengthFields(n.get(), 2, &d), 0u);
    EXPECT_EQ(BrunGet16(ptp->header + 2), 44u);
    EXPECT_EQ(ptp->header[0], 0x0B);
    EXPECT_EQ(ptp->header[30], 0x12) << "the sequence id is stored in wire order";
    EXPECT_EQ(ptp->header[31], 0x34);
}

TEST(PacketByteOrder, ConvertsFieldsToNetworkOrderAndBack) {
    TestNode n;
    BRUN_PACKET_HEADER* tcp = BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP);
    BrunSet32(tcp->header + 4, 0xA1B2C3D4);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_VLAN);
    uint32_t total = 0;
    ASSERT_EQ(_BrunSetStandardHeaderLengths(n.get(), &total), 0u);
    uint32_t d = 0;
    ASSERT_EQ(_BrunSetHeaderLengthFields(n.get(), 3, &d), 0u);
    std::vector<uint8_t> frame(total);
    uint32_t at = 0;
    for (uint32_t i = 3; i-- > 0;) {
        memcpy(frame.data() + at, n.record(i)->header, n.record(i)->length);
        at += n.record(i)->length;
    }
    const std::vector<uint8_t> host = frame;
    ASSERT_EQ(_BrunSwapHeadersToNetworkOrder(n.get(), 3, frame.data()), 0u);
    EXPECT_EQ(BrunGetBe16(frame.data() + 12), 0x8100);
    EXPECT_EQ(BrunGetBe16(frame.data() + 16), 0x0800);
    EXPECT_EQ(frame[18], 0x45);
    EXPECT_EQ(frame[18 + 8], 255) << "TTL";
    EXPECT_EQ(frame[18 + 9], 6) << "protocol";
    EXPECT_EQ(BrunGetBe32(frame.data() + 18 + 12), 0xC0A80001u);
    EXPECT_EQ(BrunGetBe32(frame.data() + 38 + 4), 0xA1B2C3D4u);
    EXPECT_EQ(BrunGetBe16(frame.data() + 38), 1021);
    EXPECT_EQ(_BrunSwapHeadersToHostOrder(n.get(), 3, frame.data()), 0u);
    EXPECT_EQ(frame, host);
}

TEST(PacketIpv6Extensions, AppendChainAndPadToEightBytes) {
    TestNode n;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP);
    BRUN_PACKET_HEADER* ip = BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV6);
    ASSERT_EQ(ip->header[6], 17);
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(BrunAddIpv6ExtensionHeader(ip, 4, data, 0), 0u);  // hop-by-hop, 4 bytes: 8 in all
    ASSERT_EQ(BrunAddIpv6ExtensionHeader(ip, 9, data, 1), 0u);  // destination options, 9 bytes: 16
    EXPECT_EQ(uint32_t(ip->length), 40u + 8 + 16);
    EXPECT_EQ(ip->header[6], 0) << "the chain starts with the first extension";
    const uint8_t* area = ip->options;
    EXPECT_EQ(area[0], 60) << "the first extension names the second";
    EXPECT_EQ(area[1], 0) << "8 bytes: length 0 in 8-byte units";
    EXPECT_EQ(area[2 + 4], 1) << "PadN after the data";
    EXPECT_EQ(area[8], 17) << "the last extension names UDP";
    EXPECT_EQ(area[9], 1);
    EXPECT_EQ(BrunGet16(ip->options + BRUN_OPT_IPV6_EXTENSION_LENGTH), 24u);
    EXPECT_EQ(ip->options[BRUN_OPT_IPV6_EXTENSION_COUNT], 2);
    EXPECT_NE(BrunAddIpv6ExtensionHeader(ip, 10, data, 5), 0u) << "a fragment header is 8 bytes";
}

TEST(PacketSctpChunks, DataChunksArePaddedAndCounted) {
    TestNode n;
    BRUN_PACKET_HEADER* sctp = BrunAddPacketHeader(n.get(), BRUN_HEADER_SCTP);
    BRUN_PACKET_PARAMETERS params = packet_test::UsableParameters(38, 100, 5);
    const uint8_t body[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(BrunAddSctpChunk(n.get(), &params, 7, 0, body, 5), 0u);
    const uint8_t* chunk = sctp->options + BRUN_OPT_SCTP_CHUNKS;
    EXPECT_EQ(chunk[0], 0);
    EXPECT_EQ(chunk[1], 7);
    EXPECT_EQ(BrunGet16(chunk + 2), 21u) << "header and body, padding outside";
    EXPECT_EQ(uint32_t(sctp->chunk_length), 24u);
    ASSERT_EQ(BrunAddSctpChunk(n.get(), &params, 0, 8, nullptr, 0), 0u);  // SHUTDOWN ACK: 4 bytes
    EXPECT_EQ(chunk[24], 8);
    EXPECT_EQ(uint32_t(sctp->chunk_count), 2u);
    EXPECT_EQ(uint32_t(sctp->chunk_length), 28u);
    EXPECT_EQ(uint32_t(sctp->length), 40u);
    // Without data, the parameters' size less 62 bytes of the pattern.
    ASSERT_EQ(BrunAddSctpChunk(n.get(), &params, 0, 0, nullptr, 0), 0u);
    EXPECT_EQ(BrunGet16(chunk + 28 + 2), 16u + 38);
    EXPECT_EQ(chunk[28 + 16], 0xFF);
    EXPECT_EQ(_BrunGetSctpChunkType(15), 132);
    EXPECT_EQ(_BrunGetSctpChunkType(16), 254);
    EXPECT_EQ(_BrunGetSctpChunkType(40), 255);
}

TEST(PacketTagHeaders, OverlongRegisterLengthsAreClampedToZero) {
    TestNode n;
    // (0x400000 >> 17) = 32: one above the CTS L2 limit.
    n.stack()->Adapter.CtsL2Tag[0] = 0x400000;
    n.stack()->Adapter.CtsL2Tag[1] = 0x1234;
    n.stack()->Adapter.CtsL2Tag[2] = 17;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    BRUN_PACKET_HEADER* tag = BrunAddPacketHeader(n.get(), BRUN_HEADER_CTS_L2);
    ASSERT_EQ(uint32_t(tag->kind), BRUN_HEADER_CTS_L2);
    EXPECT_EQ(BrunGet32(tag->header + 20), 0u);
    const uint32_t options = BrunGet32(tag->header + 16);
    EXPECT_LT(options, 3u);
    EXPECT_EQ(uint32_t(tag->length), 16u + 4 * options);
    EXPECT_EQ(BrunGet16(tag->header + 12), 0x1234);
    EXPECT_EQ(BrunGet16(tag->header + 14), 0x0800);

    // 31 is still accepted.
    BrunClearPacketHeaders(n.get());
    n.stack()->Adapter.CtsL2Tag[2] = 18;
    n.stack()->Adapter.CtsL2Tag[0] = 0x7C0000;
    tag = BrunAddPacketHeader(n.get(), BRUN_HEADER_CTS_L2);
    EXPECT_EQ(BrunGet32(tag->header + 20), 31u);

    BrunClearPacketHeaders(n.get());
    n.stack()->Adapter.CtsL3Tag[1] = 0x780000;  // 15 at shift 19, 30 at shift 18
    n.stack()->Adapter.CtsL3Tag[2] = 18;
    EXPECT_EQ(uint32_t(BrunAddPacketHeader(n.get(), BRUN_HEADER_CTS_L3)->length), 16u);
    BrunClearPacketHeaders(n.get());
    n.stack()->Adapter.CtsL3Tag[2] = 19;
    EXPECT_EQ(uint32_t(BrunAddPacketHeader(n.get(), BRUN_HEADER_CTS_L3)->length), 16u + 4 * 15);
}

TEST(PacketHeaderStack, FindsTagsTunnelsAndEsp) {
    TestNode n;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_ESP);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_SIA);
    const uint32_t sia = n.record(3)->length;
    EXPECT_EQ(_BrunFindPacketHeader(n.get(), BRUN_FIND_CTS_L2 | BRUN_FIND_SIA), sia);
    EXPECT_EQ(_BrunFindPacketHeader(n.get(), BRUN_FIND_CTS_L2), 0u);
    EXPECT_TRUE(_BrunHasEspHeader(n.stack(), 2));
    EXPECT_FALSE(_BrunHasEspHeader(n.stack(), 1));
    uint32_t kind = 0;
    EXPECT_FALSE(_BrunFindTunnelHeader(n.stack(), 8, &kind));
    EXPECT_FALSE(_BrunHasSctpHeader(n.stack()));
}

}  // namespace
