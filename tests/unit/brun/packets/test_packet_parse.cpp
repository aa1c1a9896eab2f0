// The received-frame parsers: they read back the frames the builder makes (kinds and header
// lengths, the inner frame of a tunnel), they refuse a frame cut anywhere inside its headers,
// the IPv6 extension walk is bounded, and the control frames have their wire layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "packet_type_table.h"

namespace {

using packet_test::TestNode;
using packet_test::TypeCase;

std::vector<uint8_t> BuildType(TestNode& n, const TypeCase& c) {
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(c.type, c.size);
    std::vector<uint8_t> f = packet_test::Frame();
    uint32_t length = _BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data());
    f.resize(length);
    return f;
}

class PacketReadBack : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PacketReadBack, ParsersFindTheHeadersTheBuilderMade) {
    const TypeCase c = GetParam();
    TestNode n;
    std::vector<uint8_t> f = BuildType(n, c);
    ASSERT_FALSE(f.empty()) << "type " << c.type;
    const uint32_t length = (uint32_t)f.size();
    uint64_t chain = 0;
    const uint32_t header = BrunGetPacketHeaderLength(f.data(), length, &chain);
    EXPECT_EQ(chain, c.chain) << std::hex << chain;
    if (c.headerLength != 0) {
        EXPECT_EQ(header, c.headerLength);
    } else {
        // SCTP frames carry their payload in chunks: the headers run to the end of the frame.
        EXPECT_EQ(header, length);
    }
    if (c.innerOffset != 0) {
        const uint32_t innerLength = length - c.innerOffset;
        uint64_t innerChain = 0;
        const uint32_t inner = BrunGetPacketHeaderLength(f.data() + c.innerOffset, innerLength, &innerChain);
        EXPECT_EQ(innerChain, c.innerChain) << std::hex << innerChain;
        if (c.innerHeaderLength != 0) {
            EXPECT_EQ(inner, c.innerHeaderLength);
        } else {
            EXPECT_EQ(inner, innerLength);
        }
    }
    // Cut inside the headers, the frame is refused rather than read past its end.
    const uint32_t end = c.innerOffset != 0 ? c.innerOffset : (c.headerLength != 0 ? c.headerLength : header);
    for (uint32_t cut = 0; cut < end; cut++) {
        std::vector<uint8_t> shortFrame(f.begin(), f.begin() + cut);
        uint64_t ignored = 0;
        uint32_t l = BrunGetPacketHeaderLength(shortFrame.data(), cut, &ignored);
        ASSERT_LE(l, cut) << "cut at " << cut;
    }
}

std::string TypeName(const ::testing::TestParamInfo<TypeCase>& info) {
    return "type" + std::to_string(info.param.type) + "_" + std::to_string(info.param.size);
}

INSTANTIATE_TEST_SUITE_P(Types, PacketReadBack, ::testing::ValuesIn(packet_test::TypeCases()), TypeName);

TEST(PacketParse, SctpFrameHeadersRunToTheEndOfItsChunks) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(12, 200);
    std::vector<uint8_t> f = packet_test::Frame();
    const uint32_t length = _BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data());
    ASSERT_EQ(length, 14u + 20 + 12 + 16 + 138 + 2);
    EXPECT_EQ(_BrunGetSctpChunksLength(f.data(), length, 34), 12u + 156);
    EXPECT_EQ(BrunGetPacketHeaderLength(f.data(), length, nullptr), length);
    // A chunk whose length runs past the frame.
    BrunSetBe16(f.data() + 34 + 12 + 2, 400);
    EXPECT_EQ(_BrunGetSctpChunksLength(f.data(), length, 34), 0u);
    EXPECT_EQ(BrunGetPacketHeaderLength(f.data(), length, nullptr), 0u);
}

TEST(PacketParse, L2KindsOfHandMadeFrames) {
    struct Case {
        std::vector<uint8_t> bytes12;  // from offset 12
        uint32_t kind, length;
    };
    const Case cases[] = {
        {{0x81, 0x00, 0x00, 0x01, 0x08, 0x00}, BRUN_HEADER_VLAN, 18},
        {{0x00, 0x40, 0xAA, 0xAA, 0x03}, BRUN_HEADER_SNAP, 22},
        {{0x00, 0x40, 0xAA, 0x00, 0x03}, BRUN_HEADER_8023_FRAME, 14},
        {{0x86, 0xDD}, BRUN_HEADER_ETHERNET, 14},
        {{0x88, 0x87}, BRUN_HEADER_DIAGNOSTIC, 48},
        {{0x88, 0xF7}, BRUN_HEADER_PTP, 48},
        {{0x81, 0x00, 0x00, 0x01, 0x88, 0xF7}, BRUN_HEADER_PTP_VLAN, 52},
        {{0x81, 0x00, 0x00, 0x01, 0x89, 0x06}, BRUN_HEADER_FCOE_DEVICE, 64},
        {{0x81, 0x00, 0x00, 0x01, 0x00, 0x20, 0xAA}, BRUN_HEADER_VLAN_SNAP, 26},
        {{0x88, 0x08}, BRUN_HEADER_ETHERNET, 14},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f(80, 0);
        memcpy(f.data() + 12, c.bytes12.data(), c.bytes12.size());
        uint32_t kind = 0;
        EXPECT_EQ(_BrunParseL2Header(f.data(), 80, &kind), c.length) << c.kind;
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(_BrunParseL2Header(f.data(), c.length - 1, &kind), 0u) << "one byte short, kind " << c.kind;
        EXPECT_EQ(kind, 0u);
    }
    EXPECT_EQ(_BrunParseL2Header(nullptr, 80, nullptr), 0u);
}

TEST(PacketParse, UdpToPort2049IsAnNfsCall) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(39, 200);
    std::vector<uint8_t> f = packet_test::Frame();
    const uint32_t length = _BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data());
    ASSERT_EQ(BrunGetBe16(f.data() + 36), 2049);
    EXPECT_EQ(BrunGetBe32(f.data() + 42 + 4), 2u);
    EXPECT_EQ(BrunGetBe32(f.data() + 42 + 8), 100963u);
    uint64_t chain = 0;
    EXPECT_EQ(BrunGetPacketHeaderLength(f.data(), length, &chain), 94u);
    EXPECT_EQ(chain & 0xFF, BRUN_HEADER_NFS_CALL);
    EXPECT_EQ(BrunGetBe32(f.data() + 42 + 48), 200u - 94) << "the call's length word";
    // A credential length that runs past the frame is refused.
    BrunSetBe32(f.data() + 42 + 20, 0x10000);
    EXPECT_EQ(BrunGetPacketHeaderLength(f.data(), length, &chain), 0u);
}

TEST(PacketParse, TunnelInnerOffsetOfHostFormFrames) {
    // Host form: the IPv4 word at the L3 offset is stored as 0x4500, the protocol at byte 8.
    std::vector<uint8_t> f(120, 0);
    BrunSet16(f.data() + 12, 0x0800);
    BrunSet16(f.data() + 14, 0x4500);
    f[14 + 8] = 47;
    EXPECT_EQ(_BrunGetTunnelInnerOffset(f.data(), 120), 14u + 20 + 8);
    f[14 + 8] = 17;
    EXPECT_EQ(_BrunGetTunnelInnerOffset(f.data(), 120), 0u) << "UDP without the VXLAN flags";
    f[14 + 20 + 8] = 0x08;
    EXPECT_EQ(_BrunGetTunnelInnerOffset(f.data(), 120), 14u + 20 + 16);
    EXPECT_EQ(_BrunGetTunnelInnerOffset(f.data(), 40), 0u) << "the frame ends inside the tunnel headers";
    EXPECT_EQ(_BrunGetIpVersion(f.data(), 120, true), 4u);
}

// An IPv6 frame whose extension chain loops through many headers and then claims more than the
// frame holds.
TEST(PacketParse, Ipv6ExtensionWalkStopsAtTheFrameEnd) {
    std::vector<uint8_t> f(14 + 40 + 8 * 20, 0);
    BrunSetBe16(f.data() + 12, 0x86DD);
    f[14] = 0x60;
    f[14 + 6] = 0;  // hop-by-hop
    for (uint32_t i = 0; i < 20; i++) {
        uint8_t* ext = f.data() + 54 + 8 * i;
        ext[0] = 60;  // each names another destination-options header
        ext[1] = 0;
    }
    const uint32_t length = (uint32_t)f.size();
    uint32_t next = 0;
    EXPECT_EQ(_BrunSkipIpv6Extensions(f.data(), length, 14, &next), 0u) << "the chain runs past the end";
    f[54 + 8 * 19] = 17;  // the last one names UDP
    EXPECT_EQ(_BrunSkipIpv6Extensions(f.data(), length, 14, &next), 40u + 160);
    EXPECT_EQ(next, 17u);
    // A length byte of 255 claims 2 KiB.
    f[54 + 1] = 255;
    EXPECT_EQ(_BrunSkipIpv6Extensions(f.data(), length, 14, &next), 0u);
    uint64_t chain = 0;
    EXPECT_EQ(BrunGetPacketHeaderLength(f.data(), length, &chain), 0u);
}

TEST(PacketParse, L3HeaderOfEthernetFrames) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = packet_test::UsableParameters(5, 200);
    std::vector<uint8_t> f = packet_test::Frame();
    const uint32_t length = _BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data());
    uint32_t l3 = 0, protocol = 0, end = 0, l3Length = 0, l2Kind = 0, l3Kind = 0;
    ASSERT_EQ(_BrunParseL3Header(f.data(), length, &l3, &protocol, &end, &l3Length, &l2Kind, &l3Kind), 1u);
    EXPECT_EQ(l3, 14u);
    EXPECT_EQ(protocol, 6u);
    EXPECT_EQ(l3Length, 40u);
    EXPECT_EQ(l3Kind, BRUN_HEADER_IPV6);
    EXPECT_EQ(_BrunGetIpVersion(f.data(), length, false), 6u);
    // An Ethernet II frame of another type is not walked.
    BrunSetBe16(f.data() + 12, 0x8888);
    EXPECT_EQ(_BrunParseL3Header(f.data(), length, &l3, &protocol, &end, &l3Length, &l2Kind, &l3Kind), 0u);
    EXPECT_EQ(end, 14u);
}

TEST(PacketControlFrames, PauseFlowControlAndCongestionFrames) {
    TestNode n;
    std::vector<uint8_t> f(80, 0xEE);
    const uint16_t pause = 0x1234;
    ASSERT_EQ(_BrunBuildFlowControlFrame(n.get(), packet_test::kPeerMac, BRUN_FLOW_CONTROL_PAUSE, &pause, f.data()),
              60u);
    EXPECT_EQ(memcmp(f.data(), packet_test::kPeerMac, 6), 0);
    EXPECT_EQ(memcmp(f.data() + 6, packet_test::kOwnMac, 6), 0);
    EXPECT_EQ(BrunGetBe16(f.data() + 12), 0x8808);
    EXPECT_EQ(BrunGetBe16(f.data() + 14), 0x0001);
    EXPECT_EQ(f[16], 0x12);
    EXPECT_EQ(f[17], 0x34);
    EXPECT_EQ(f[63], 0) << "64 bytes zeroed";
    EXPECT_EQ(f[64], 0xEE);

    const uint16_t pfc[9] = {0x00FF, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(_BrunBuildFlowControlFrame(n.get(), nullptr, BRUN_FLOW_CONTROL_PFC, pfc, f.data()), 60u);
    EXPECT_EQ(memcmp(f.data(), "\xFF\xFF\xFF\xFF\xFF\xFF", 6), 0);
    EXPECT_EQ(BrunGetBe16(f.data() + 14), 0x0101);
    EXPECT_EQ(BrunGetBe16(f.data() + 16), 0x00FF);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(BrunGetBe16(f.data() + 18 + 2 * i), i + 1);
    }
    ASSERT_EQ(_BrunBuildFlowControlFrame(n.get(), nullptr, BRUN_FLOW_CONTROL_BCN, nullptr, f.data()), 60u);
    EXPECT_EQ(BrunGetBe16(f.data() + 12), 0x8100);
    EXPECT_EQ(BrunGetBe16(f.data() + 16), 0x8886);
    EXPECT_EQ(BrunGetBe16(f.data() + 32), 0x8886);
    ASSERT_EQ(_BrunBuildFlowControlFrame(n.get(), nullptr, 9, pfc, f.data()), 60u);
    EXPECT_EQ(BrunGetBe16(f.data() + 14), 0x0001) << "an unknown type sends PAUSE with time 0";
    EXPECT_EQ(BrunGetBe16(f.data() + 16), 0);
}

TEST(PacketControlFrames, CommandPacketCode) {
    std::vector<uint8_t> f(64, 0);
    memcpy(f.data() + 14, "BRUN COMMAND", 12);
    BrunSet32(f.data() + 26, 0xC0DE);
    EXPECT_EQ(_BrunGetCommandPacketCode(f.data(), 64), 0xC0DEu);
    EXPECT_EQ(_BrunGetCommandPacketCode(f.data(), 29), 0u);
    f[14] = 'X';
    EXPECT_EQ(_BrunGetCommandPacketCode(f.data(), 64), 0u);
}

}  // namespace
