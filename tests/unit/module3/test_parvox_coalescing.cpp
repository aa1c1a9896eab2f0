// Receive-side coalescing on the 10-gigabit table: the engine's RSC test passes over a MAC
// that gathers each flow's segments into one receive and fails when the MAC coalesces
// nothing; and the MAC's own rules for what ends a coalescing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brun_diagnostics.h"
#include "debug_log_capture.h"
#include "model/parvox/parvox_coalescing.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

// One row per device and model setting. `name` is also the suffix of the generated test's name, so
// it must be unique in the table and hold only characters gtest accepts there.
struct RscCase {
    const char* name;
    uint16_t deviceId;
    const char* knob;  // "": a clean model
    KOR_STATUS expected;
};
// gtest finds this overload by argument-dependent lookup and prints a failing row by its name;
// without it the struct would be dumped as raw bytes.
void PrintTo(const RscCase& c, std::ostream* out) { *out << c.name; }

const RscCase kRscCases[] = {
    {"tqb", kTqb, "", KOR_SUCCESS},
    {"Tqe", kTqe, "", KOR_SUCCESS},
    {"Vqh", 0x126F, "", KOR_SUCCESS},
    {"tqbNothingCoalesced", kTqb, "rsc_ignored", BRUN_STATUS_NO_RSC_PACKETS},
    {"TqeNothingCoalesced", kTqe, "rsc_ignored", BRUN_STATUS_NO_RSC_PACKETS},
};

class ParvoxRscTest : public ParvoxOffloadTests, public ::testing::WithParamInterface<RscCase> {};

TEST_P(ParvoxRscTest, EachFlowComesBackInOneReceive) {
    const RscCase& c = GetParam();
    // The test looks at the knob's first character: "" gives an empty object, "rsc_ignored" gives
    // {"rsc_ignored": 1}.
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, *c.knob != 0 ? nlohmann::json{{c.knob, 1}} : nlohmann::json::object()));
    ASSERT_NE(node_->Diagnostics.BrunFuncTestRscOffload, nullptr);
    volatile uint32_t stop = 0;
    // The capture has to exist before the run, since its text is the only explanation a failing
    // status gets.
    lumora_test::DebugLogCapture capture;
    const KOR_STATUS status = BrunTestRscOffload(node_, nullptr, &stop);
    const std::string log = capture.Text();
    // Only the last 4000 characters are shown. The size check keeps the unsigned subtraction from
    // wrapping on a shorter log: 5000 characters start at 1000, 300 start at 0.
    EXPECT_EQ(status, c.expected) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    // Checked for the failing rows too: the offload mode must be back at 0 whatever the status.
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
    Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxRscTest, ::testing::ValuesIn(kRscCases),
                         [](const ::testing::TestParamInfo<RscCase>& info) { return std::string(info.param.name); });

// tqa coalesces nothing: its table has no RSC test.
TEST_F(ParvoxOffloadTests, TqaHasNoRscTest) {
    ASSERT_NO_FATAL_FAILURE(Open(0x10C8));
    volatile uint32_t stop = 0;
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestRscOffload, nullptr);
    EXPECT_NE(BrunTestRscOffload(node_, nullptr, &stop), KOR_SUCCESS);
    Close();
}

// An IPv4 TCP segment of a flow: `flags` in the TCP header, `payload` bytes from `sequence`.
std::vector<uint8_t> Segment(uint16_t sourcePort, uint32_t sequence, size_t payload, uint8_t flags) {
    // Ethernet, IPv4 and TCP headers without options, then the payload. The zero fill leaves both
    // checksums 0 and supplies the low byte of EtherType 0x0800.
    std::vector<uint8_t> f(14 + 20 + 20 + payload, 0);
    f[12] = 0x08;
    uint8_t* ip = f.data() + 14;
    ip[0] = 0x45;
    // The IP total length leaves out the Ethernet header: a payload of 100 gives 140, stored as
    // 0x00, 0x8C.
    ip[2] = (uint8_t)((20 + 20 + payload) >> 8);
    ip[3] = (uint8_t)(20 + 20 + payload);
    ip[8] = 64;
    ip[9] = 6;
    ip[15] = 1;
    ip[19] = 2;
    uint8_t* tcp = ip + 20;
    tcp[0] = (uint8_t)(sourcePort >> 8);
    tcp[1] = (uint8_t)sourcePort;
    tcp[3] = 80;
    for (int i = 0; i < 4; ++i) {
        tcp[4 + i] = (uint8_t)(sequence >> (24 - 8 * i));
    }
    // The high nibble is the TCP header length in 32-bit words: 5 words, 20 bytes.
    tcp[12] = 0x50;
    tcp[13] = flags;
    // Each byte is the low byte of its own sequence number, so segments that follow on from each
    // other join into one unbroken ramp, and a lost or misplaced byte shows.
    for (size_t i = 0; i < payload; ++i) {
        tcp[20 + i] = (uint8_t)(sequence + i);
    }
    return f;
}

TEST(ParvoxCoalescingRules, WhatATcpSegmentIsAndWhatContinuesAFlow) {
    using hostsim::parvox::ReceiveCoalescing;
    using hostsim::parvox::tcpSegmentOf;
    struct Row {
        const char* what;
        uint8_t flags;
        size_t payload;
        bool valid;
        bool closes;
    };
    // The flags are ACK 0x10, PSH 0x08, FIN 0x01, SYN 0x02 and RST 0x04. A segment that is not
    // valid must not report `closes` either.
    const Row rows[] = {
        {"ACK with data", 0x10, 100, true, false}, {"PSH ends it", 0x18, 100, true, true},
        {"FIN ends it", 0x11, 100, true, true},    {"SYN is never taken", 0x02, 100, false, false},
        {"RST is never taken", 0x14, 100, false, false}, {"no payload", 0x10, 0, false, false},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t> f = Segment(1000, 5000, r.payload, r.flags);
        const hostsim::parvox::TcpSegment s = tcpSegmentOf(f.data(), f.size());
        EXPECT_EQ(s.valid, r.valid) << r.what;
        EXPECT_EQ(s.closes, r.closes) << r.what;
    }
    ReceiveCoalescing c;
    const std::vector<uint8_t> first = Segment(1000, 5000, 100, 0x10);
    const hostsim::parvox::TcpSegment s1 = tcpSegmentOf(first.data(), first.size());
    hostsim::parvox::OpenCoalescing& open = c.open(0, s1, first.data(), first.size(), 0x1000, 0x2000);
    // The first segment covers 5000 to 5099, so 5100 continues it, while `gap` at 5200 would leave
    // 100 bytes missing.
    const std::vector<uint8_t> next = Segment(1000, 5100, 100, 0x10);
    const hostsim::parvox::TcpSegment s2 = tcpSegmentOf(next.data(), next.size());
    const std::vector<uint8_t> gap = Segment(1000, 5200, 100, 0x10);
    const std::vector<uint8_t> other = Segment(1001, 5100, 100, 0x10);
    EXPECT_EQ(c.find(0, s2), &open);
    EXPECT_EQ(c.find(1, s2), nullptr) << "another queue's flow";
    const hostsim::parvox::TcpSegment s3 = tcpSegmentOf(other.data(), other.size());
    EXPECT_EQ(c.find(0, s3), nullptr) << "another port's flow";
    EXPECT_TRUE(ReceiveCoalescing::continues(open, s2, 2048));
    EXPECT_FALSE(ReceiveCoalescing::continues(open, tcpSegmentOf(gap.data(), gap.size()), 2048)) << "a gap";
    // The limit counts the whole frame: 154 bytes held plus 100 of payload need 254, and 253 is
    // one short.
    EXPECT_FALSE(ReceiveCoalescing::continues(open, s2, first.size() + 99)) << "no room for it";
    // Only the payload of the second frame is added; its 54 header bytes are dropped.
    ReceiveCoalescing::append(open, next.data(), s2);
    // The first segment's headers, both payloads, the IP total length of both.
    ASSERT_EQ(open.frame.size(), first.size() + 100);
    // Bytes 16 and 17 are the IP total length, 14 bytes of Ethernet header plus offset 2; it must
    // have grown from 140 to 240.
    EXPECT_EQ(open.frame[16] << 8 | open.frame[17], 20 + 20 + 200);
    for (size_t i = 0; i < 200; ++i) {
        ASSERT_EQ(open.frame[54 + i], (uint8_t)(5000 + i)) << i;
    }
    EXPECT_EQ(open.segments, 2u);
    EXPECT_EQ(open.nextSequence, 5200u);
    // `open` refers to the entry held by `c`, so its fields are read before this close; afterwards
    // the flow is no longer found.
    EXPECT_EQ(c.close(0, false).size(), 1u);
    EXPECT_EQ(c.find(0, s2), nullptr);
}

TEST(ParvoxCoalescingRules, ThrottleRegisters) {
    using hostsim::parvox::isInterruptThrottle;
    // The first block is 24 registers of 4 bytes, 0x820 to 0x87C; 0x880 is past its end and 0x822
    // is not on a register boundary.
    EXPECT_TRUE(isInterruptThrottle(0x820));
    EXPECT_TRUE(isInterruptThrottle(0x820 + 4 * 23));
    EXPECT_FALSE(isInterruptThrottle(0x820 + 4 * 24));
    EXPECT_FALSE(isInterruptThrottle(0x822));
    // The second block is indexed by the overall register number, so it starts at index 24
    // (0x12300), and index 23 (0x122FC) lies below it.
    EXPECT_TRUE(isInterruptThrottle(0x122A0 + 4 * 24));
    EXPECT_TRUE(isInterruptThrottle(0x122A0 + 4 * 63));
    EXPECT_FALSE(isInterruptThrottle(0x122A0 + 4 * 23));
}

}  // namespace
}  // namespace parvoxitest
