// The 40-gigabit tunnelled frames: the tunnel context descriptor the module puts in front of a
// tunnelled frame whose checksums it asks for, the model making the outer and inner checksums
// that context and the data descriptor describe, and the engine's NVGRE and VXLAN offload tests
// on the 40G table, which pass over a clean model and fail when the model drops the tunnel
// context (transmit pass) or flags no checksum error (receive pass).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brun_packet_builder.h"
#include "model/selk/selk_tunnels.h"
#include "private/selk_i_tx_offloads.h"
#include "test_selk_traffic_fixture.h"
#include "wire/frame_checksums.h"

namespace {

using namespace selktest;

constexpr size_t kL2 = 18;  // an Ethernet header with a VLAN tag, outside and inside
constexpr size_t kIp = 20;
constexpr size_t kTcp = 20;
constexpr size_t kPayload = 24;
constexpr uint16_t kVxlanPort = 1023;

void PutTunnel16(uint8_t* p, size_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void TaggedEthernet(uint8_t* at, uint16_t type) {
    memset(at, 0x02, 12);
    PutTunnel16(at + 12, 0x8100);
    PutTunnel16(at + 14, 5);
    PutTunnel16(at + 16, type);
}

void TunnelIpv4(uint8_t* ip, size_t total, uint8_t protocol) {
    ip[0] = 0x45;
    PutTunnel16(ip + 2, total);
    ip[8] = 64;
    ip[9] = protocol;
    ip[12] = 10;
    ip[15] = (uint8_t)(protocol + 1);
    ip[16] = 10;
    ip[19] = 2;
}

// An NVGRE (GRE, 8-byte header) or VXLAN (UDP to kVxlanPort and an 8-byte VXLAN header)
// frame around an inner TCP frame, every checksum left 0.
std::vector<uint8_t> TunnelledFrame(bool vxlan) {
    const size_t tunnel = vxlan ? 16 : 8;
    const size_t innerIp = kIp + kTcp + kPayload;
    const size_t outerIp = kIp + tunnel + kL2 + innerIp;
    std::vector<uint8_t> f(kL2 + outerIp, 0);
    TaggedEthernet(f.data(), 0x0800);
    TunnelIpv4(f.data() + kL2, outerIp, vxlan ? 17 : 47);
    uint8_t* t = f.data() + kL2 + kIp;
    if (vxlan) {
        PutTunnel16(t, 4000);
        PutTunnel16(t + 2, kVxlanPort);
        PutTunnel16(t + 4, tunnel + kL2 + innerIp);
        t[8] = 0x08;
    } else {
        PutTunnel16(t, 0x2000);
        PutTunnel16(t + 2, 0x6558);
    }
    uint8_t* inner = t + tunnel;
    TaggedEthernet(inner, 0x0800);
    TunnelIpv4(inner + kL2, innerIp, 6);
    inner[kL2 + kIp + 12] = 0x50;
    for (size_t i = 0; i < kPayload; ++i) {
        inner[kL2 + kIp + kTcp + i] = (uint8_t)(i * 5 + 1);
    }
    return f;
}

BRUN_PACKET_CONTEXT TunnelContext(bool vxlan) {
    BRUN_PACKET_CONTEXT c = {};
    c.flags = (uint16_t)(BRUN_CONTEXT_ETHERNET | BRUN_CONTEXT_IPV4 | BRUN_CONTEXT_TCP |
                         (vxlan ? BRUN_CONTEXT_VXLAN : BRUN_CONTEXT_NVGRE));
    c.l2_length = kL2;
    c.l3_length = kIp;
    c.is_ipv4 = 1;
    c.l4_length = kTcp;
    c.l4_type = 1;
    c.outer_ipv4_length = kIp;
    c.tunnel_length = vxlan ? 16 : 8;
    return c;
}

// The module: a tunnelled frame with checksums asked for goes behind a tunnel context whose
// first word describes the outer header and the tunnel; the data descriptor keeps the inner
// frame's lengths.
TEST_F(SelkTraffic, TunnelledFrameGetsItsTunnelContext) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    ASSERT_NE(adapter, nullptr);
    struct Case {
        bool vxlan;
        uint64_t first;
    };
    // 3 (outer IPv4 with its checksum) + 20 (the length's 4-byte words from bit 2) + the type,
    // and the tunnel header's 2-byte words from bit 12.
    for (const Case c : {Case{false, 3 + 20 + 1024 + (4ull << 12)}, Case{true, 3 + 20 + 512 + (8ull << 12)}}) {
        BRUN_PACKET_CONTEXT context = TunnelContext(c.vxlan);
        ASSERT_EQ(KorUpdatePacketContextInfo(node_->AdapterHandle, &context), KOR_SUCCESS);
        adapter->OffloadMode = BRUN_OFFLOAD_IPV4_CHECKSUM | BRUN_OFFLOAD_TCP_CHECKSUM;
        std::vector<uint8_t> frame = TunnelledFrame(c.vxlan);
        uint64_t word = 0x30;
        uint64_t made[2] = {};
        EXPECT_TRUE(_KorSelkTxOffloadFields(adapter, frame.data(), (uint32_t)frame.size(), &word, made)) << c.vxlan;
        EXPECT_EQ(made[0], c.first) << c.vxlan;
        EXPECT_EQ(made[1], 1u) << c.vxlan;
        EXPECT_EQ(word, 0x30 | 0x40 | 0x600 | 0x1000 | (kL2 / 2) << 16 | (kIp / 4) << 23 | (uint64_t)(kTcp / 4) << 30);
        // Without a checksum asked for, nothing goes in front of the frame.
        adapter->OffloadMode = 0x1000000;  // RSS alone
        word = 0x30;
        EXPECT_FALSE(_KorSelkTxOffloadFields(adapter, frame.data(), (uint32_t)frame.size(), &word, made));
        EXPECT_EQ(word, 0x30u);
    }
    adapter->OffloadMode = 0;
}

// The model: the outer IPv4 header and the inner IPv4 and TCP checksums are made where the
// tunnel context and the data descriptor put them; the receiver finds no error in the result,
// and flags the inner and outer errors of the frame as it was before.
TEST(SelkTunnelChecksums, ContextAndDescriptorPlaceTheChecksums) {
    const uint64_t word = 3ull << 9 | 0x1000 | (kL2 / 2) << 16 | (kIp / 4) << 23 | (uint64_t)(kTcp / 4) << 30;
    const uint16_t ports[2] = {0, kVxlanPort};
    for (const bool vxlan : {false, true}) {
        const uint64_t tunnel = 3 + 20 + (vxlan ? 512 : 1024) + ((vxlan ? 8ull : 4ull) << 12);
        std::vector<uint8_t> frame = TunnelledFrame(vxlan);
        const std::vector<uint8_t> sent = frame;
        size_t inner = 0;
        size_t innerLength = 0;
        ASSERT_TRUE(hostsim::selk::innerFrameOf(frame.data(), frame.size(), ports, 2, &inner, &innerLength));
        EXPECT_EQ(inner, kL2 + kIp + (vxlan ? 16u : 8u));
        EXPECT_EQ(innerLength, kL2 + kIp + kTcp + kPayload);
        hostsim::selk::insertTunnelTxChecksums(frame, word, tunnel, false);
        const hostsim::wire::FrameLayout outer = hostsim::wire::layoutOf(frame.data(), frame.size());
        EXPECT_TRUE(hostsim::wire::ipv4ChecksumGood(frame.data(), outer)) << vxlan;
        const hostsim::wire::FrameLayout in = hostsim::wire::layoutOf(frame.data() + inner, innerLength);
        ASSERT_NE(in.l4Offset, 0u);
        EXPECT_TRUE(hostsim::wire::ipv4ChecksumGood(frame.data() + inner, in)) << vxlan;
        EXPECT_TRUE(hostsim::wire::l4ChecksumGood(frame.data() + inner, in)) << vxlan;
        // Only the three checksum fields changed.
        std::vector<uint8_t> masked = frame;
        for (size_t at : {kL2 + 10, inner + kL2 + 10, inner + kL2 + kIp + 16}) {
            masked[at] = masked[at + 1] = 0;
        }
        EXPECT_EQ(masked, sent) << vxlan;
        std::vector<uint8_t> ignored = sent;
        hostsim::selk::insertTunnelTxChecksums(ignored, word, tunnel, true);
        EXPECT_EQ(ignored, sent);
    }
    // A frame cut short behind its tunnel headers is still tunnelled (the engine's filtering
    // test sends every frame with the plain frame's length), up to where it ends.
    for (const bool vxlan : {false, true}) {
        const std::vector<uint8_t> whole = TunnelledFrame(vxlan);
        for (const size_t behind : {20, 0}) {  // inside the inner frame, right behind the tunnel header
            const size_t cut = kL2 + kIp + (vxlan ? 16 : 8) + behind;
            size_t inner = 0;
            size_t innerLength = 0;
            ASSERT_TRUE(hostsim::selk::innerFrameOf(whole.data(), cut, ports, 2, &inner, &innerLength)) << vxlan;
            EXPECT_EQ(inner + innerLength, cut) << vxlan;
        }
        size_t inner = 0;
        size_t innerLength = 0;
        EXPECT_FALSE(hostsim::selk::innerFrameOf(whole.data(), kL2 + kIp + 4, ports, 2, &inner, &innerLength))
            << "the tunnel header itself cut";
    }
    // A UDP datagram to a port that is no tunnel's carries no inner frame.
    const std::vector<uint8_t> vxlan = TunnelledFrame(true);
    size_t inner = 0;
    size_t innerLength = 0;
    const uint16_t other[1] = {4789};
    EXPECT_FALSE(hostsim::selk::innerFrameOf(vxlan.data(), vxlan.size(), other, 1, &inner, &innerLength));
}

// ---- The engine's tunnel offload tests on the 40G table -------------------------------------------
struct TunnelEngineCase {
    const char* name;
    bool vxlan;
    const char* knob;  // nullptr: a clean model
    const char* line;  // what the failure logs
};
void PrintTo(const TunnelEngineCase& c, std::ostream* out) { *out << c.name; }

const TunnelEngineCase kTunnelEngineCases[] = {
    {"NvgreClean", false, nullptr, nullptr},
    {"VxlanClean", true, nullptr, nullptr},
    {"NvgreContextIgnored", false, "tunnel_context_ignored", "Tx offload failed - checksum corruption detected."},
    {"VxlanContextIgnored", true, "tunnel_context_ignored", "Tx offload failed - checksum corruption detected."},
    {"NvgreReceiverBlind", false, "rx_checksum_blind", "Rx offload failed - no checksum corruption detected."},
    {"VxlanReceiverBlind", true, "rx_checksum_blind", "Rx offload failed - no checksum corruption detected."},
};

class SelkTunnelOffloadTest : public SelkTraffic, public ::testing::WithParamInterface<TunnelEngineCase> {};

TEST_P(SelkTunnelOffloadTest, EngineTestSeesTheTunnelledChecksums) {
    const TunnelEngineCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const BRUN_DIAGNOSTIC_FUNCTIONS& slots = node_->Diagnostics;
    std::string log;
    const KOR_STATUS status =
        RunTunnelTest(c.vxlan ? slots.BrunFuncTestVxlanOffload : slots.BrunFuncTestNvgreOffload, c.knob, &log);
    const KOR_STATUS expected = c.knob == nullptr ? KOR_SUCCESS : BRUN_STATUS_PACKET_FAILED_VALIDATION;
    EXPECT_EQ(status, expected) << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    if (c.line != nullptr) {
        EXPECT_NE(log.find(c.line), std::string::npos);
    }
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
    // The VXLAN port is given back to the firmware.
    for (uint16_t port : Model().dataPath().udpTunnels()) {
        EXPECT_EQ(port, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkTunnelOffloadTest, ::testing::ValuesIn(kTunnelEngineCases),
                         [](const ::testing::TestParamInfo<TunnelEngineCase>& info) { return std::string(info.param.name); });

}  // namespace
