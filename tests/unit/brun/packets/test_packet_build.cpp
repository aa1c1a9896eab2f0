// Building test frames: sizes and padding, the inline frames, the FTAG prefix, the records
// each packet type pushes, the checks of the copy, the counters and FCoE frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "packet_test_node.h"

namespace {

using packet_test::TestNode;
using packet_test::UsableParameters;

TEST(PacketBuild, TcpFrameOfSixtyBytes) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = UsableParameters(6, 60);
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data()), 64u)
        << "60 bytes padded to the minimum";
    EXPECT_EQ(memcmp(f.data(), packet_test::kPeerMac, 6), 0);
    EXPECT_EQ(memcmp(f.data() + 6, packet_test::kOwnMac, 6), 0);
    EXPECT_EQ(BrunGetBe16(f.data() + 12), 0x0800);
    EXPECT_EQ(BrunGetBe16(f.data() + 16), 46) << "IPv4 total length: 20 + 20 + 6";
    EXPECT_EQ(f[14 + 9], 6);
    EXPECT_EQ(f[14 + 8], 64) << "TTL from the parameters";
    EXPECT_EQ(BrunGetBe32(f.data() + 26), 0x0A000001u);
    EXPECT_EQ(BrunGetBe16(f.data() + 34), 40000);
    EXPECT_EQ(BrunGetBe16(f.data() + 36), 5001);
    EXPECT_EQ(f[46] >> 4, 5) << "TCP data offset";
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.begin() + 60), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 60, f.begin() + 64), std::vector<uint8_t>(4, 0)) << "zero padding";
}

TEST(PacketBuild, ShortEthernetFrameIsPaddedTo64Bytes) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = UsableParameters(3, 20, 5);
    std::vector<uint8_t> f = packet_test::Frame();
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 64u);
    EXPECT_EQ(BrunGetBe16(f.data() + 12), 0x8888);
    EXPECT_EQ(f[14], 0xFF);
    EXPECT_EQ(f[19], 0xFF);
    EXPECT_EQ(f[20], 0x00) << "padding behind the 6 payload bytes";
}

TEST(PacketBuild, EthernetCrcIsAppendedOverTheWireBytes) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = UsableParameters(8, 100);
    p.EnableCustomProtocolInfo = 1;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_ETHERNET)->options[BRUN_OPT_L2_APPEND_CRC] = 1;
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildPacketFromHeaders(n.get(), &p, nullptr, 0, f.data()), 104u);
    uint32_t crc = _BrunCalculateCrc32(f.data(), 100);
    EXPECT_EQ(f[100] | (f[101] << 8) | (f[102] << 16) | ((uint32_t)f[103] << 24), crc);
}

TEST(PacketBuild, EmptyStackBuildsNothing) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = UsableParameters(44, 100);  // a type that pushes nothing
    std::vector<uint8_t> f = packet_test::Frame();
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 0u);
    EXPECT_EQ(_BrunBuildTestPacket(nullptr, &p, nullptr, 0, nullptr, f.data()), 0u);
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), nullptr, nullptr, 0, nullptr, f.data()), 0u);
}

TEST(PacketBuild, DiagnosticFrameCarriesCounterAndDataCrc) {
    TestNode n;
    n.stack()->packet_counter = 0x01020304;
    BRUN_PACKET_PARAMETERS p = UsableParameters(2, 200, 0);
    p.CalculatePacketDataCrc = 1;
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data()), 200u);
    EXPECT_EQ(BrunGetBe16(f.data() + 12), 0x8887);
    EXPECT_EQ(memcmp(f.data() + 18, "ADAPTER DIAGNOSTIC", 18), 0);
    EXPECT_EQ(BrunGetBe32(f.data() + 36), 186u);
    EXPECT_EQ(BrunGetBe32(f.data() + 40), 0x01020304u);
    EXPECT_EQ(n.stack()->packet_counter, 0x01020305u);
    std::vector<uint8_t> zeroed(f.begin(), f.begin() + 200);
    memset(zeroed.data() + 44, 0, 4);
    EXPECT_EQ(BrunGetBe32(f.data() + 44), _BrunCalculateCrc32(zeroed.data(), 200));
    EXPECT_TRUE(_BrunVerifyPacketDataCrc(f.data(), 200)) << "the builder's CRC and the check agree";
    f[100] ^= 0x40;
    EXPECT_FALSE(_BrunVerifyPacketDataCrc(f.data(), 200));

    p.CalculatePacketDataCrc = 0;
    ASSERT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 200u);
    EXPECT_EQ(BrunGetBe32(f.data() + 44), 0u);
    EXPECT_EQ(memcmp(f.data(), "\xFF\xFF\xFF\xFF\xFF\xFF", 6), 0);
}

TEST(PacketBuild, InlineFramesGrowToTheirHeaderLength) {
    TestNode n;
    std::vector<uint8_t> f = packet_test::Frame();
    BRUN_PACKET_PARAMETERS p = UsableParameters(1, 10, 6);
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 14u);
    EXPECT_EQ(p.PacketSize, 14u);
    p = UsableParameters(1, 100, 6);
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 100u);
    EXPECT_EQ(BrunGetBe16(f.data() + 12), 86);
    EXPECT_EQ(f[14], 0xAA);
    p = UsableParameters(0, 30, 7);
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 30u);
    EXPECT_EQ(f[0], 0x5A);
    p = UsableParameters(2, 0, 0);
    p.GenerateRandomPacketSize = 1;
    p.MinRandomPacketSize = 10;
    p.MaxRandomPacketSize = 20;
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 48u);
    EXPECT_EQ(p.MinRandomPacketSize, 48u);
}

TEST(PacketBuild, FabricTagPrefixesTheFrame) {
    TestNode n;
    n.stack()->ftag_word1 = 0x11223344;
    n.stack()->ftag_word2 = 0x55667788;
    BRUN_PACKET_PARAMETERS p = UsableParameters(8, 100);
    std::vector<uint8_t> plain = packet_test::Frame();
    ASSERT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, plain.data()), 100u);
    p.AddFabricTag = 1;
    std::vector<uint8_t> tagged = packet_test::Frame();
    ASSERT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, tagged.data()), 108u);
    EXPECT_EQ(p.PacketSize, 108u);
    EXPECT_EQ(BrunGetBe32(tagged.data()), 0x11223344u);
    EXPECT_EQ(BrunGetBe32(tagged.data() + 4), 0x55667788u);
    EXPECT_EQ(n.stack()->Adapter.FtagGeneration, 1);
    // Apart from the counter-driven fields the frame behind the tag is the plain one.
    EXPECT_EQ(memcmp(tagged.data() + 8, plain.data(), 14), 0);
    EXPECT_EQ(memcmp(tagged.data() + 8 + 42, plain.data() + 42, 58), 0);
}

TEST(PacketBuild, SourceDataBecomesThePayload) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = UsableParameters(8, 1000, 3);
    const uint8_t source[5] = {9, 8, 7, 6, 5};
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 5, source, f.data()), 64u);
    EXPECT_EQ(BrunGetBe16(f.data() + 16), 33) << "IPv4 total length: the source is the payload";
    EXPECT_EQ(memcmp(f.data() + 42, source, 5), 0);
}

TEST(PacketBuild, OversizedFrameIsRefused) {
    TestNode n;
    BRUN_PACKET_PARAMETERS p = UsableParameters(8, BRUN_MAX_FRAME);
    std::vector<uint8_t> f = packet_test::Frame();
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 0u);
    p = UsableParameters(0, BRUN_MAX_FRAME);
    EXPECT_EQ(_BrunBuildTestPacket(n.get(), &p, nullptr, 0, nullptr, f.data()), 0u);
}

// Records that break a rule of the copy make the build fail instead of sending a wrong frame.
TEST(PacketBuild, CopyChecksRefuseInconsistentRecords) {
    struct Case {
        const char* what;
        void (*spoil)(TestNode&);
    };
    const Case cases[] = {
        {"VLAN id 0", [](TestNode& n) { BrunSet16(n.record(2)->header + 14, 0); }},
        {"VLAN id 4095", [](TestNode& n) { BrunSet16(n.record(2)->header + 14, 4095); }},
        {"IPv4 protocol not the inner one", [](TestNode& n) { n.record(1)->header[8] = 6; }},
        {"IPv4 checksum already set", [](TestNode& n) { BrunSet16(n.record(1)->header + 10, 1); }},
        {"UDP checksum already set", [](TestNode& n) { BrunSet16(n.record(0)->header + 6, 1); }},
        {"IPv4 version nibble", [](TestNode& n) { BrunSet16(n.record(1)->header, 0x6500); }},
    };
    for (const Case& c : cases) {
        TestNode n;
        BRUN_PACKET_PARAMETERS p = UsableParameters(17, 200);
        p.EnableCustomProtocolInfo = 1;
        BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP);
        BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
        BrunAddPacketHeader(n.get(), BRUN_HEADER_VLAN);
        std::vector<uint8_t> f = packet_test::Frame();
        // Untouched, the stack builds.
        ASSERT_EQ(_BrunBuildPacketFromHeaders(n.get(), &p, nullptr, 0, f.data()), 200u) << c.what;
        BrunClearPacketHeaders(n.get());
        BrunAddPacketHeader(n.get(), BRUN_HEADER_UDP);
        BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
        BrunAddPacketHeader(n.get(), BRUN_HEADER_VLAN);
        c.spoil(n);
        EXPECT_EQ(_BrunBuildPacketFromHeaders(n.get(), &p, nullptr, 0, f.data()), 0u) << c.what;
        // With the lengths kept as they stand nothing is checked.
        n.stack()->keep_lengths = 1;
        EXPECT_NE(_BrunBuildPacketFromHeaders(n.get(), &p, nullptr, 0, f.data()), 0u) << c.what;
    }
}

TEST(PacketBuild, TcpSequenceAdvancesByThePayload) {
    TestNode n;
    n.stack()->sequence = 1000;
    BRUN_PACKET_PARAMETERS p = UsableParameters(6, 154);
    p.EnableCustomProtocolInfo = 1;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_TCP)->options[BRUN_OPT_TCP_ADVANCE_SEQUENCE] = 1;
    BrunAddPacketHeader(n.get(), BRUN_HEADER_IPV4);
    BrunAddPacketHeader(n.get(), BRUN_HEADER_ETHERNET);
    std::vector<uint8_t> f = packet_test::Frame();
    ASSERT_EQ(_BrunBuildPacketFromHeaders(n.get(), &p, nullptr, 0, f.data()), 154u);
    EXPECT_EQ(BrunGetBe32(f.data() + 38), 1000u);
    EXPECT_EQ(n.stack()->sequence, 1100u);
    EXPECT_EQ(n.stack()->packet_counter, 2u);
    EXPECT_EQ(n.stack()->Context.flags, BRUN_CONTEXT_IPV4 | BRUN_CONTEXT_TCP | BRUN_CONTEXT_ETHERNET);
    EXPECT_EQ(n.stack()->Context.tcp_offset, 34u);
    EXPECT_EQ(n.stack()->Context.payload_length, 100u);
    EXPECT_EQ(n.stack()->Context.context_version, BRUN_CONTEXT_VERSION);
}

TEST(PacketBuild, FcoeFramesCarryTheirFcCrc) {
    for (uint32_t type : {10u, 11u, 22u, 23u}) {
        TestNode n;
        BRUN_PACKET_PARAMETERS p = UsableParameters(type, 201, 0);
        const uint8_t fcoeSource[6] = {0x0E, 0xFC, 0x00, 0x01, 0x02, 0x03};
        memcpy(p.FcoeSourceAddress, fcoeSource, 6);
        std::vector<uint8_t> f = packet_test::Frame();
        const bool device = type == 10 || type == 22;
        const uint32_t h = device ? 128 : 64;
        const uint32_t length = _BrunBuildTestPacket(n.get(), &p, packet_test::kPeerMac, 0, nullptr, f.data());
        const uint32_t payload = 201 - h;
        const uint32_t padding = (4 - ((h - 8 + payload) % 4)) % 4;
        ASSERT_EQ(length, 201u + padding) << type;
        EXPECT_EQ(memcmp(f.data(), packet_test::kPeerMac, 6), 0);
        EXPECT_EQ(memcmp(f.data() + 6, fcoeSource, 6), 0);
        EXPECT_EQ(BrunGetBe16(f.data() + 12), 0x8100);
        EXPECT_EQ(BrunGetBe16(f.data() + 16), 0x8906);
        EXPECT_EQ(f[31], (type == 10 || type == 11) ? 0x0E : 0x0D);
        EXPECT_EQ(f[32], 0x06);
        EXPECT_EQ(BrunGetBe32(f.data() + 32) & 0xFFFFFF, 0x22u);
        EXPECT_EQ(f[45], device ? 3 : 0);
        const uint32_t crcAt = length - 8;
        const uint32_t crc = _BrunCalculateCrc32(f.data() + 32, length - 40);
        EXPECT_EQ(f[crcAt] | (f[crcAt + 1] << 8) | (f[crcAt + 2] << 16) | ((uint32_t)f[crcAt + 3] << 24), crc);
        EXPECT_EQ(f[crcAt + 4], 0x42) << "EOF";
        EXPECT_EQ(n.stack()->Adapter.FcoeFrameLength, length);
    }
}

}  // namespace
