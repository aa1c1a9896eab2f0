// Payload patterns, the random frame size, the two CRC-32 variants on published vectors, the
// diagnostic frame's data CRC pair, the host-form checksums and the IPv4 address reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "packet_test_node.h"

namespace {

using packet_test::TestNode;

std::vector<uint8_t> Fill(BRUN_ADAPTER_NODE* node, uint32_t pattern, uint32_t length, const uint8_t* source = nullptr,
                          uint32_t sourceLength = 0, uint32_t* written = nullptr) {
    std::vector<uint8_t> out(length + 4, 0xEE);
    uint32_t n = _BrunFillPacketPayload(node, pattern, out.data(), length, source, sourceLength);
    if (written != nullptr) {
        *written = n;
    }
    EXPECT_EQ(out[length], 0xEE) << "nothing written past the length, pattern " << pattern;
    out.resize(length);
    return out;
}

TEST(PacketPayload, FixedPatterns) {
    TestNode n;
    struct Case {
        uint32_t pattern;
        std::vector<uint8_t> head;
    };
    const std::vector<Case> cases = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {5, {0xFF, 0xFF, 0xFF}},
        {6, {0xAA, 0xAA}},
        {7, {0x5A, 0x5A}},
        {8, {0x0A, 0x0C, 0x0E, 0x05, 0x03, 0x0A, 0x0C}},
        {9, {0x2C, 0x01, 0x2C, 0x01}},  // 300 bytes: low byte, high byte
        {10, {0x00, 0x08, 0x80, 0x00, 0x08}},
        {11, {0x55, 0x55}},
        {4, {0, 0, 0}},
        {12, {0, 0, 0}},
        {13, {0, 0}},
        {15, {0, 0}},
        {200, {0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out = Fill(n.get(), c.pattern, 300);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.head.size()), c.head) << c.pattern;
    }
    EXPECT_EQ(Fill(n.get(), 0, 300)[256], 0) << "pattern 0 wraps at 256";
    EXPECT_EQ(Fill(n.get(), 8, 300)[299], 0x03);
}

TEST(PacketPayload, SourceAndMacPatterns) {
    TestNode n;
    const uint8_t source[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(Fill(n.get(), 3, 10, source, 4),
              (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD}));
    EXPECT_EQ(Fill(n.get(), 3, 3, source, 4), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE}));
    uint32_t written = 99;
    (void)Fill(n.get(), 3, 10, nullptr, 0, &written);
    EXPECT_EQ(written, 0u);

    std::vector<uint8_t> mac = Fill(n.get(), 14, 20);
    std::vector<uint8_t> expected(6, 0xFF);
    for (uint32_t i = 6; i < 20; i++) {
        expected.push_back(packet_test::kOwnMac[i % 6]);
    }
    EXPECT_EQ(mac, expected);
    (void)Fill(nullptr, 14, 20, nullptr, 0, &written);
    EXPECT_EQ(written, 6u) << "without a node only the six 0xFF bytes";
    EXPECT_EQ(_BrunFillPacketPayload(n.get(), 0, nullptr, 10, nullptr, 0), 0u);
}

TEST(PacketPayload, RandomPatternsWalkTheNodesTable) {
    TestNode n;
    // A table whose bytes are all at most 250 - any byte of the walk must come from it.
    for (uint32_t i = 0; i < BRUN_RANDOM_TABLE_SIZE; i++) {
        n.get()->RandomTable[i] = (uint8_t)(i < 251 ? 0x80 | (i & 0x3F) : 0x01);
    }
    for (uint32_t pattern : {1u, 2u}) {
        std::vector<uint8_t> out = Fill(n.get(), pattern, 1000);
        for (uint32_t i = 0; i < out.size(); i++) {
            ASSERT_EQ(out[i] & 0xC0, 0x80) << "byte " << i << " is not an entry 0..250 of the table";
        }
    }
}

TEST(PacketPayload, RandomSizeStaysWithinItsBounds) {
    BRUN_PACKET_PARAMETERS p;
    memset(&p, 0, sizeof(p));
    p.MinRandomPacketSize = 100;
    p.MaxRandomPacketSize = 200;
    bool sawAbove = false;
    for (int i = 0; i < 2000; i++) {
        uint16_t size = _BrunGetRandomPacketSize(&p);
        ASSERT_GE(size, 100);
        ASSERT_LE(size, 200);
        sawAbove = sawAbove || size > 150;
    }
    EXPECT_TRUE(sawAbove) << "the sizes spread over the range";
    p.MaxRandomPacketSize = 100;
    EXPECT_EQ(_BrunGetRandomPacketSize(&p), 100);
}

TEST(PacketCrc, PublishedVectors) {
    const std::string check = "123456789";
    const uint8_t* digits = (const uint8_t*)check.data();
    EXPECT_EQ(_BrunCalculateCrc32(digits, 9), 0xCBF43926u);
    // CRC-32C check value 0xE3069283, returned byte-swapped.
    EXPECT_EQ(_BrunCalculateCrc32c(digits, 9), 0x839206E3u);
    std::vector<uint8_t> zeros(32, 0x00);
    std::vector<uint8_t> ones(32, 0xFF);
    std::vector<uint8_t> rising(32);
    for (uint32_t i = 0; i < 32; i++) {
        rising[i] = (uint8_t)i;
    }
    // The iSCSI CRC-32C vectors.
    EXPECT_EQ(__builtin_bswap32(_BrunCalculateCrc32c(zeros.data(), 32)), 0x8A9136AAu);
    EXPECT_EQ(__builtin_bswap32(_BrunCalculateCrc32c(ones.data(), 32)), 0x62A8AB43u);
    EXPECT_EQ(__builtin_bswap32(_BrunCalculateCrc32c(rising.data(), 32)), 0x46DD794Eu);
    EXPECT_EQ(_BrunCalculateCrc32(digits, 0), 0u);
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(_BrunCalculateCrc32((const uint8_t*)fox.data(), (uint32_t)fox.size()), 0x414FA339u);
}

TEST(PacketDataCrc, StoredCrcVerifiesAndAnyChangeFailsIt) {
    std::vector<uint8_t> frame(128);
    for (uint32_t i = 0; i < frame.size(); i++) {
        frame[i] = (uint8_t)(i * 7);
    }
    const uint32_t crc = _BrunStorePacketDataCrc(frame.data(), 128);
    EXPECT_EQ(BrunGetBe32(frame.data() + 44), crc);
    std::vector<uint8_t> zeroed = frame;
    memset(zeroed.data() + 44, 0, 4);
    EXPECT_EQ(crc, _BrunCalculateCrc32(zeroed.data(), 128)) << "the CRC of the frame with its word zero";
    EXPECT_TRUE(_BrunVerifyPacketDataCrc(frame.data(), 128));
    for (uint32_t at : {0u, 43u, 44u, 47u, 48u, 127u}) {
        std::vector<uint8_t> bad = frame;
        bad[at] ^= 0x01;
        EXPECT_FALSE(_BrunVerifyPacketDataCrc(bad.data(), 128)) << at;
    }
    EXPECT_FALSE(_BrunVerifyPacketDataCrc(frame.data(), 127)) << "a shortened frame";
    EXPECT_FALSE(_BrunVerifyPacketDataCrc(frame.data(), 47));
    EXPECT_EQ(_BrunStorePacketDataCrc(frame.data(), 47), 0u);
}

// A host-form IPv4/UDP frame built by hand: Ethernet II, IPv4 and UDP fields stored in host
// order at their wire offsets.
std::vector<uint8_t> HostUdpFrame(uint32_t src, uint32_t dst, uint16_t sport, uint16_t dport,
                                  const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(14 + 20 + 8 + data.size());
    BrunSet16(f.data() + 12, 0x0800);
    uint8_t* ip = f.data() + 14;
    BrunSet16(ip, 0x4500);
    BrunSet16(ip + 2, (uint16_t)(28 + data.size()));
    ip[8] = 17;
    ip[9] = 64;
    BrunSet32(ip + 12, src);
    BrunSet32(ip + 16, dst);
    uint8_t* udp = ip + 20;
    BrunSet16(udp, sport);
    BrunSet16(udp + 2, dport);
    BrunSet16(udp + 4, (uint16_t)(8 + data.size()));
    memcpy(udp + 8, data.data(), data.size());
    return f;
}

// The reference one's-complement sum over network-order bytes.
uint16_t Reference(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum += (bytes[i] << 8) | bytes[i + 1];
    }
    if (bytes.size() % 2) {
        sum += bytes.back() << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return (uint16_t)~sum;
}

TEST(PacketChecksums, HostFormSumsEqualTheNetworkOrderSums) {
    TestNode n;
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56};
    std::vector<uint8_t> f = HostUdpFrame(0x0A000001, 0x0A000002, 40000, 5001, data);
    uint32_t position = 0;
    uint16_t ipSum = _BrunCalculateIpv4HeaderChecksum(n.get(), f.data(), &position);
    EXPECT_EQ(position, 24u);
    // Network-order header for the reference.
    std::vector<uint8_t> wire = {0x45, 0, 0, 31, 0, 0, 0, 0, 64, 17, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
    EXPECT_EQ(ipSum, Reference(wire));

    uint16_t udpSum = _BrunCalculateUdpChecksum(n.get(), f.data(), &position, false);
    EXPECT_EQ(position, 40u);
    std::vector<uint8_t> pseudo = {10, 0, 0, 1, 10, 0, 0, 2, 0, 17, 0, 11, 0x9C, 0x40, 0x13, 0x89, 0, 11, 0, 0};
    pseudo.insert(pseudo.end(), data.begin(), data.end());
    EXPECT_EQ(udpSum, Reference(pseudo));
    // The pseudo-header-only form: addresses, protocol and length, not complemented.
    uint16_t partial = _BrunCalculateUdpChecksum(n.get(), f.data(), &position, true);
    EXPECT_EQ(partial, (uint16_t)~Reference({10, 0, 0, 1, 10, 0, 0, 2, 0, 17, 0, 11}));
}

TEST(PacketChecksums, UdpSumOfZeroIsSentAsAllOnes) {
    TestNode n;
    // Find a data word that makes the full sum come to zero.
    std::vector<uint8_t> f = HostUdpFrame(0x0A000001, 0x0A000002, 1, 2, {0, 0});
    uint32_t position = 0;
    uint16_t sum = _BrunCalculateUdpChecksum(n.get(), f.data(), &position, false);
    // Adding the checksum value as data makes the complemented sum 0 (or 0xFFFF before the fix-up).
    f[42] = (uint8_t)(sum >> 8);
    f[43] = (uint8_t)sum;
    EXPECT_EQ(_BrunCalculateUdpChecksum(n.get(), f.data(), &position, false), 0xFFFF);
}

TEST(PacketChecksums, TcpModesGiveFullPartialAndPseudoOnlySums) {
    TestNode n;
    std::vector<uint8_t> f(14 + 20 + 20 + 6, 0);
    BrunSet16(f.data() + 12, 0x0800);
    uint8_t* ip = f.data() + 14;
    BrunSet16(ip, 0x4500);
    BrunSet16(ip + 2, 46);
    ip[8] = 6;
    BrunSet32(ip + 12, 0xC0A80001);
    BrunSet32(ip + 16, 0xC0A80002);
    uint8_t* tcp = ip + 20;
    BrunSet16(tcp, 1021);
    BrunSet16(tcp + 2, 1022);
    BrunSet16(tcp + 12, 0x5000);
    memset(tcp + 20, 0xAB, 6);
    const uint32_t length = (uint32_t)f.size();
    uint32_t position = 0;
    const std::vector<uint8_t> pseudo = {192, 168, 0, 1, 192, 168, 0, 2, 0, 6};
    EXPECT_EQ(_BrunCalculateTcpChecksum(n.get(), f.data(), &position, 2, length), (uint16_t)~Reference(pseudo));
    EXPECT_EQ(position, 14u + 20 + 16);
    std::vector<uint8_t> withLength = pseudo;
    withLength.insert(withLength.end(), {0, 26});
    EXPECT_EQ(_BrunCalculateTcpChecksum(n.get(), f.data(), &position, 1, length), (uint16_t)~Reference(withLength));
    std::vector<uint8_t> full = withLength;
    const std::vector<uint8_t> header = {0x03, 0xFD, 0x03, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0};
    full.insert(full.end(), header.begin(), header.end());
    full.insert(full.end(), 6, 0xAB);
    EXPECT_EQ(_BrunCalculateTcpChecksum(n.get(), f.data(), &position, 0, length), Reference(full));
}

TEST(PacketHexText, PairsOfDigitsUpToTheCountOrTheEndMark) {
    struct Case {
        const char* text;
        uint32_t count;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"0A 1b ff", 3, {0x0A, 0x1B, 0xFF}},
        {"0A 1b;ff", 4, {0x0A, 0x1B}},
        {"zz12 x3-4", 2, {0x12, 0x34}},
        {"0a1", 2, {0x0A, 0x10}},  // the end of the file wraps to its start
        {"12", 5, {0x12, 0x12, 0x12, 0x12, 0x12}},
        {"", 3, {}},
        {"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq12", 2, {}},  // 20 characters read at the most
        {"12", 0, {}},
    };
    for (const Case& c : cases) {
        FILE* file = tmpfile();
        ASSERT_NE(file, nullptr);
        fputs(c.text, file);
        rewind(file);
        std::vector<uint8_t> buffer(8, 0xEE);
        const uint32_t n = _BrunReadHexBytes(file, buffer.data(), c.count);
        fclose(file);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), c.bytes) << c.text;
        EXPECT_EQ(buffer[n], 0xEE) << c.text;
    }
    EXPECT_EQ(_BrunReadHexBytes(nullptr, nullptr, 3), 0u);
}

TEST(PacketAddressText, DottedQuads) {
    EXPECT_EQ(_BrunParseIpv4Address("192.168.0.1"), 0xC0A80001u);
    EXPECT_EQ(_BrunParseIpv4Address("10.1"), 0x0A010000u);
    EXPECT_EQ(_BrunParseIpv4Address("10.256.0.1"), 0u);
    EXPECT_EQ(_BrunParseIpv4Address(""), 0u);
    EXPECT_EQ(_BrunParseIpv4Address(nullptr), 0u);
}

}  // namespace
