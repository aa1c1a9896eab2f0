// The 100-gigabit transmit checksum offloads: the fields the module gives a data descriptor and
// the context descriptor it sends before it, from the offload mode and the packet context; and
// the engine's transmit checksum test on the family's table, through the MAC loopback of the
// simulated adapter, passing on a clean model and failing when the model ignores the request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brun_packet_builder.h"
#include "packet_context.h"
#include "private/vexa_i_events.h"
#include "private/vexa_i_tx_offloads.h"
#include "test_vexa_diag_node_fixture.h"

namespace {

using namespace vexatest;

constexpr uint32_t kCapabilities = 0x0BF33FFF;  // what the module stores for every 100G function
constexpr uint64_t kLengthsTcp = (14 / 2) << 16 | (20 / 4) << 23 | (uint64_t)(20 / 4) << 30;
constexpr uint64_t kLengthsUdp = (14 / 2) << 16 | (20 / 4) << 23 | (uint64_t)(8 / 4) << 30;
constexpr uint64_t kTunnelPlain = 0x003 | 0x200;  // no outer header, a UDP tunnel kind

using lumora_test::PacketContextOf;

struct FieldCase {
    const char* name;
    uint32_t mode;
    uint32_t capabilities;
    BRUN_PACKET_CONTEXT context;
    uint64_t fields;  // ORed into the data descriptor's word
    uint64_t contextWord[2];  // {0, 0}: no context descriptor
};
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

BRUN_PACKET_CONTEXT Tunnelled() {
    BRUN_PACKET_CONTEXT c = PacketContextOf(BRUN_CONTEXT_UDP, 8, 0);
    c.flags |= BRUN_CONTEXT_NVGRE;
    c.outer_ipv4_length = 0x17;
    c.tunnel_length = 50;
    return c;
}
BRUN_PACKET_CONTEXT Segmented() {
    BRUN_PACKET_CONTEXT c = PacketContextOf(BRUN_CONTEXT_TCP, 20, 1);
    c.payload_length = 300;
    c.segment_size = 100;
    return c;
}

const FieldCase kFieldCases[] = {
    // A checksum request on an adapter with tunnel offload goes behind a tunnel context.
    {"Ipv4Header", 0x1, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 0x600 | kLengthsTcp, {kTunnelPlain, 1}},
    {"Ipv4AndTcp", 0x5, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 0x600 | 0x1000 | kLengthsTcp,
     {kTunnelPlain, 1}},
    {"Ipv4AndUdp", 0x9, kCapabilities, PacketContextOf(BRUN_CONTEXT_UDP, 8, 0), 0x600 | 0x3000 | kLengthsUdp,
     {kTunnelPlain, 1}},
    {"SctpOnIpv6", 0x200000, kCapabilities, PacketContextOf(BRUN_CONTEXT_SCTP, 12, 2, 0),
     0x2000 | (14 / 2) << 16 | (40 / 4) << 23 | (uint64_t)(12 / 4) << 30, {kTunnelPlain, 1}},
    {"Ipv4WithoutHeaderChecksum", 0x1, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1, 2), 0x400 | kLengthsTcp,
     {kTunnelPlain, 1}},
    // Without tunnel offload there is no context; without checksum capabilities no types.
    {"NoTunnelOffload", 0x5, kCapabilities & ~0x1800u, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1),
     0x600 | 0x1000 | kLengthsTcp, {0, 0}},
    {"NoChecksumOffload", 0x5, 0x1800, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), kLengthsTcp, {kTunnelPlain, 1}},
    {"GreTunnel", 0x8, kCapabilities, Tunnelled(), 0x3000 | kLengthsUdp, {0x14 | 0x003 | 0x400 | 25 << 12, 1}},
    // Segmentation adds the checksums of the frame's own headers and its context.
    {"Segmentation", 0x2000, kCapabilities, Segmented(), 0x600 | 0x1000 | kLengthsTcp,
     {0, 0x11 | 300ull << 30 | 100ull << 50}},
};

class VexaTxOffloadFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(VexaTxOffloadFields, DescriptorFieldsFollowModeAndContext) {
    const FieldCase& c = GetParam();
    KorAdapter adapter = {};
    memcpy(adapter.AdapterSettings, &c.context, sizeof(c.context));
    adapter.OffloadMode = c.mode;
    adapter.OffloadCapabilities = c.capabilities;
    uint64_t word = 0x30;
    uint64_t context[2] = {0xAA, 0xBB};
    bool made = false;
    _KorVexaSetupHwOffloadInDesc(&adapter, &word, context, &made);
    EXPECT_EQ(word, 0x30 | c.fields);
    EXPECT_EQ(made, c.contextWord[1] != 0);
    if (made) {
        EXPECT_EQ(context[0], c.contextWord[0]);
        EXPECT_EQ(context[1], c.contextWord[1]);
    }
    EXPECT_EQ(adapter.OffloadMode, c.mode) << "the request stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Cases, VexaTxOffloadFields, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// The request is taken while offloads are on and the held context describes the frame, for
// every frame of one layout (not only the first after a change), and the changed mark goes.
TEST(VexaTxOffloadRequest, TakenForEveryFrameTheContextDescribes) {
    KorAdapter adapter = {};
    const BRUN_PACKET_CONTEXT c = PacketContextOf(BRUN_CONTEXT_TCP, 20, 1);
    memcpy(adapter.AdapterSettings, &c, sizeof(c));
    adapter.AdapterSettings[KOR_VEXA_PACKET_CONTEXT_CHANGED] = 1;
    std::vector<uint8_t> frame(14 + 20 + 20 + 10, 0);
    frame[14] = 0x45;
    EXPECT_FALSE(_KorVexaTakeOffloadRequest(&adapter, frame.data(), (uint32_t)frame.size())) << "offloads off";
    adapter.OffloadMode = 0x5;
    EXPECT_TRUE(_KorVexaTakeOffloadRequest(&adapter, frame.data(), (uint32_t)frame.size()));
    EXPECT_EQ(adapter.AdapterSettings[KOR_VEXA_PACKET_CONTEXT_CHANGED], 0);
    EXPECT_TRUE(_KorVexaTakeOffloadRequest(&adapter, frame.data(), (uint32_t)frame.size())) << "the same layout again";
    frame[14] = 0x60;  // an IPv6 frame under an IPv4 context
    EXPECT_FALSE(_KorVexaTakeOffloadRequest(&adapter, frame.data(), (uint32_t)frame.size()));
    frame[14] = 0x45;
    EXPECT_FALSE(_KorVexaTakeOffloadRequest(&adapter, frame.data(), 40)) << "shorter than its headers";
}

// ---- The engine's test on the 100G table ---------------------------------------------------------
struct EngineCase {
    const char* name;
    std::map<std::string, int64_t> faults;
    KOR_STATUS expected;
};
void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.name; }

const EngineCase kEngineCases[] = {
    {"Clean", {}, KOR_SUCCESS},
    {"RequestIgnored", {{"tx_offload_ignored", 1}}, BRUN_STATUS_PACKET_FAILED_VALIDATION},
};

class VexaTxChecksumTest : public VexaDiagNode, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override {
        VexaDiagNode::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    }
};

TEST_P(VexaTxChecksumTest, EngineTestSeesTheInsertedChecksums) {
    const EngineCase& c = GetParam();
    ASSERT_NE(node_->Diagnostics.BrunFuncTestTxChecksumOffload, nullptr);
    SetFaults(c.faults);
    volatile uint32_t stop = 0;
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = Logged([&] { status = BrunTestTxChecksumOffload(node_, nullptr, &stop); });
    EXPECT_EQ(status, c.expected) << log;
    if (c.expected != KOR_SUCCESS) {
        EXPECT_NE(log.find("TX Checksum offload failure."), std::string::npos) << log;
    } else {
        for (const char* line : {"Testing IPv4 TX checksum offload.", "Testing IPv4/TCP TX checksum offload.",
                                 "Testing IPv4/UDP TX checksum offload."}) {
            EXPECT_NE(log.find(line), std::string::npos) << line;
        }
        EXPECT_EQ(log.find("TX Checksum offload failure."), std::string::npos) << log;
    }
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, VexaTxChecksumTest, ::testing::ValuesIn(kEngineCases),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

}  // namespace
