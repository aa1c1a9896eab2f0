// The simulated 10-gigabit MAC's TCP segmentation of one frame: each segment carries the
// frame's headers with its own lengths, identification, TCP sequence number, flags and
// checksums; behind an AH header each segment also gets its own AH sequence number and IV; a
// payload that fits one segment still leaves with its checksums made.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/parvox/parvox_segmentation.h"
#include "wire/frame_bytes.h"
#include "wire/frame_checksums.h"

namespace parvoxsegmentstest {
namespace {

using namespace hostsim;

constexpr size_t kIp = 14;
constexpr size_t kAhRecord = 40;  // the 36-byte AH header and four bytes the builder keeps with it
constexpr uint32_t kTcpSequence = 1000;
constexpr uint32_t kAhSequence = 9;
constexpr uint16_t kIpId = 0x0100;
constexpr uint8_t kAckPshFin = 0x19;

// An Ethernet/IPv4 frame with an AH header (or none) before its TCP header and `payload`
// counting bytes; the checksums are left for the MAC (zero).
std::vector<uint8_t> TcpFrame(bool ah, size_t payload) {
    const size_t l3 = 20 + (ah ? kAhRecord : 0);
    std::vector<uint8_t> f(kIp + l3 + 20 + payload, 0);
    f[12] = 0x08;
    uint8_t* ip = f.data() + kIp;
    ip[0] = 0x45;
    wire::putBe16(ip + 2, (uint16_t)(l3 + 20 + payload));
    wire::putBe16(ip + 4, kIpId);
    ip[8] = 64;
    ip[9] = ah ? 51 : 6;
    wire::putBe32(ip + 12, 0xC0440001);
    wire::putBe32(ip + 16, 0x0A000009);
    if (ah) {
        uint8_t* a = ip + 20;
        a[0] = 6;
        a[1] = 7;
        wire::putBe32(a + 4, 0x1234);
        wire::putBe32(a + 8, kAhSequence);
        for (size_t i = 0; i < 8; ++i) {
            a[12 + i] = (uint8_t)(0xF0 + i);  // IV, low byte 0xF7
        }
    }
    uint8_t* tcp = ip + l3;
    wire::putBe16(tcp, 1025);
    wire::putBe16(tcp + 2, 23);
    wire::putBe32(tcp + 4, kTcpSequence);
    tcp[12] = 0x50;
    tcp[13] = kAckPshFin;
    for (size_t i = 0; i < payload; ++i) {
        tcp[20 + i] = (uint8_t)(i * 7);
    }
    return f;
}

// The context descriptor of a TCP/IPv4 frame: header lengths and the segment size.
std::array<uint32_t, 4> Context(bool ah, uint32_t mss) {
    const uint32_t l3 = 20 + (ah ? kAhRecord : 0);
    return {14u << 9 | l3, 0, 1u << 11 | 1u << 10 | 0x20200000, mss << 16 | 20u << 8};
}

TEST(ParvoxSegmentation, EverySegmentCarriesItsOwnHeadersBehindAnAhHeaderOrNone) {
    struct Case {
        bool ah;
        size_t payload;
        uint32_t mss;
        std::vector<size_t> slices;
    };
    const Case cases[] = {
        {true, 2500, 1000, {1000, 1000, 500}},
        {true, 300, 1000, {300}},  // fits one segment: still made as one
        {false, 2000, 1000, {1000, 1000}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> frame = TcpFrame(c.ah, c.payload);
        const size_t l3 = 20 + (c.ah ? kAhRecord : 0);
        const size_t tcpAt = kIp + l3;
        const std::vector<std::vector<uint8_t>> segments = parvox::segmentFrame(frame, Context(c.ah, c.mss));
        ASSERT_EQ(segments.size(), c.slices.size()) << c.payload;
        size_t offset = 0;
        for (size_t k = 0; k < segments.size(); ++k) {
            const std::vector<uint8_t>& s = segments[k];
            const std::string what =
                (c.ah ? "AH " : "plain ") + std::to_string(c.payload) + ", segment " + std::to_string(k);
            ASSERT_EQ(s.size(), tcpAt + 20 + c.slices[k]) << what;
            const uint8_t* ip = s.data() + kIp;
            EXPECT_EQ(wire::be16(ip + 2), l3 + 20 + c.slices[k]) << what;
            EXPECT_EQ(wire::be16(ip + 4), kIpId + k) << what;
            EXPECT_EQ(wire::be32(s.data() + tcpAt + 4), kTcpSequence + offset) << what;
            const bool last = k + 1 == segments.size();
            EXPECT_EQ(s[tcpAt + 13], last ? kAckPshFin : 0x10) << what << ": FIN and PSH on the last only";
            EXPECT_TRUE(std::equal(s.begin() + (std::ptrdiff_t)(tcpAt + 20), s.end(),
                                   frame.begin() + (std::ptrdiff_t)(tcpAt + 20 + offset)))
                << what;
            if (c.ah) {
                EXPECT_EQ(wire::be32(ip + 20 + 8), kAhSequence + k) << what;
                const std::array<uint8_t, 8> iv = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, (uint8_t)(0xF7 + k)};
                EXPECT_TRUE(std::equal(iv.begin(), iv.end(), s.begin() + (std::ptrdiff_t)(kIp + 20 + 12))) << what;
            }
            const wire::FrameLayout layout = wire::tcpLayoutBehindIpSec(s.data(), s.size(), tcpAt);
            ASSERT_EQ(layout.l4Offset, tcpAt) << what;
            EXPECT_TRUE(wire::ipv4ChecksumGood(s.data(), layout)) << what;
            EXPECT_TRUE(wire::l4ChecksumGood(s.data(), layout)) << what;
            EXPECT_NE(wire::be16(s.data() + tcpAt + 16), 0) << what << ": the TCP checksum is made";
            offset += c.slices[k];
        }
    }
}

}  // namespace
}  // namespace parvoxsegmentstest
