// The 40-gigabit transmit checksum insertion and segmentation: the offload fields the module
// gives a data descriptor for the adapter's offload mode and the last frame's layout, the model
// making the checksums and segments those fields ask for, and the engine's transmit checksum test installed in the
// 40-gigabit table, which passes on a clean model and fails when the model ignores the request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "brun_packet_builder.h"
#include "model/selk/selk_tx_offloads.h"
#include "packet_context.h"
#include "private/selk_i_link.h"
#include "private/selk_i_tx_offloads.h"
#include "private/selk_i_txrx.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "wire/frame_checksums.h"

namespace {

using namespace selktest;

constexpr uint32_t kCapabilities = 0x9E120DD;  // what the module stores for every 40G function
constexpr uint64_t kOffsetsTcp = (14 / 2) << 16 | (20 / 4) << 23 | (uint64_t)(20 / 4) << 30;
constexpr uint64_t kOffsetsUdp = (14 / 2) << 16 | (20 / 4) << 23 | (uint64_t)(8 / 4) << 30;

// A 14-byte Ethernet header, a 20-byte IPv4 header and a TCP (20) or UDP (8) header with
// 32 bytes of payload; both checksums left 0.
std::vector<uint8_t> Ipv4Frame(uint8_t protocol) {
    const size_t l4 = protocol == hostsim::wire::kProtocolTcp ? 20 : 8;
    std::vector<uint8_t> frame(14 + 20 + l4 + 32, 0);
    frame[12] = 0x08;
    uint8_t* ip = frame.data() + 14;
    ip[0] = 0x45;
    const size_t total = 20 + l4 + 32;
    ip[2] = (uint8_t)(total >> 8);
    ip[3] = (uint8_t)total;
    ip[8] = 64;
    ip[9] = protocol;
    ip[12] = 10;
    ip[15] = 1;
    ip[16] = 10;
    ip[19] = 2;
    uint8_t* l4At = ip + 20;
    if (protocol == hostsim::wire::kProtocolTcp) {
        l4At[12] = 0x50;
    } else {
        l4At[5] = (uint8_t)(l4 + 32);
    }
    for (size_t i = 14 + 20 + l4; i < frame.size(); ++i) {
        frame[i] = (uint8_t)(i * 7);
    }
    return frame;
}

using lumora_test::PacketContextOf;

// ---- The module's offload fields ----------------------------------------------------------------
struct FieldCase {
    const char* name;
    uint32_t mode;
    uint32_t capabilities;
    BRUN_PACKET_CONTEXT context;
    uint8_t protocol;      // the frame handed over
    uint8_t frameVersion;  // the IP version nibble the frame carries
    uint64_t fields;       // ORed into the word (0: nothing)
    bool contextDescriptor;
};
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

const FieldCase kFieldCases[] = {
    {"Ipv4HeaderOnly", 0x1, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 6, 4, 0x40 | 0x600 | kOffsetsTcp,
     false},
    {"Ipv4AndTcp", 0x5, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 6, 4,
     0x40 | 0x600 | 0x1000 | kOffsetsTcp, false},
    // The UDP pass keeps the TCP bit of the pass before it; a UDP frame gets the UDP type.
    {"Ipv4AndUdp", 0xD, kCapabilities, PacketContextOf(BRUN_CONTEXT_UDP, 8, 0), 17, 4,
     0x40 | 0x600 | 0x3000 | kOffsetsUdp, false},
    // The UDP checksum alone: asked for by its own mode bit, for a frame with a UDP header.
    {"UdpAlone", 0x9, kCapabilities, PacketContextOf(BRUN_CONTEXT_UDP, 8, 0), 17, 4,
     0x40 | 0x600 | 0x3000 | kOffsetsUdp, false},
    {"Ipv6AndTcp", 0x5, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1, 0), 6, 6,
     0x40 | 0x200 | 0x1000 | (14 / 2) << 16 | (40 / 4) << 23 | (uint64_t)(20 / 4) << 30, false},
    // The context has no L4 header: no L4 checksum is asked for, whatever the mode says.
    {"NoL4Header", 0x5, kCapabilities, PacketContextOf(0, 0, 0), 6, 4, 0x40 | 0x600 | (14 / 2) << 16 | (20 / 4) << 23,
     false},
    {"ModeOff", 0, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 6, 4, 0, false},
    {"NoCapabilities", 0x5, 0, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 6, 4, 0, false},
    {"NoChecksumAsked", 0x1000000, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 6, 4, 0, false},
    // A context left from another frame: the frame's IP header is not where the context says.
    {"StaleContext", 0x5, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1, 0), 6, 4, 0, false},
    {"EmptyContext", 0x5, kCapabilities, BRUN_PACKET_CONTEXT{}, 6, 4, 0, false},
    // Segmentation adds the checksums of the frame's headers and a context descriptor.
    {"Segmentation", 0x2000, kCapabilities, PacketContextOf(BRUN_CONTEXT_TCP, 20, 1), 6, 4,
     0x40 | 0x600 | 0x1000 | kOffsetsTcp, true},
};

class SelkTxOffloadFields : public SelkTraffic, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SelkTxOffloadFields, DescriptorFieldsFollowModeAndContext) {
    const FieldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(KorUpdatePacketContextInfo(node_->AdapterHandle, const_cast<BRUN_PACKET_CONTEXT*>(&c.context)),
              KOR_SUCCESS);
    adapter->OffloadMode = c.mode;
    adapter->OffloadCapabilities = c.capabilities;
    std::vector<uint8_t> frame = Ipv4Frame(c.protocol);
    frame[14] = (uint8_t)(c.frameVersion << 4 | 5);
    frame.resize(frame.size() + 20);  // room for an IPv6 header's length too
    const uint64_t before = 0x30;
    uint64_t word = before;
    uint64_t context[2] = {0xAA, 0xBB};
    const bool made = _KorSelkTxOffloadFields(adapter, frame.data(), (uint32_t)frame.size(), &word, context);
    EXPECT_EQ(word, before | c.fields);
    EXPECT_EQ(made, c.contextDescriptor);
    if (c.contextDescriptor) {
        EXPECT_EQ(context[0], 0u);
        EXPECT_EQ(context[1], 0x11 | (uint64_t)c.context.payload_length << 30 | (uint64_t)c.context.segment_size << 50);
    } else {
        EXPECT_EQ(context[0], 0xAAu);  // untouched
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkTxOffloadFields, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// ---- The model's insertion ------------------------------------------------------------------------
struct InsertCase {
    const char* name;
    uint8_t protocol;
    uint64_t word;
    bool ignore;
    bool ipGood, l4Good;  // after the insertion
};
void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.name; }

constexpr uint64_t kIpv4Checksum = 3ull << 9;
constexpr uint64_t kIpv4NoChecksum = 2ull << 9;
const InsertCase kInsertCases[] = {
    {"Ipv4AndTcp", 6, kIpv4Checksum | 0x1000 | kOffsetsTcp, false, true, true},
    {"Ipv4AndUdp", 17, kIpv4Checksum | 0x3000 | kOffsetsUdp, false, true, true},
    {"TcpOnly", 6, kIpv4NoChecksum | 0x1000 | kOffsetsTcp, false, false, true},
    {"HeaderOnly", 6, kIpv4Checksum | kOffsetsTcp, false, true, false},
    {"NothingAsked", 6, kOffsetsTcp, false, false, false},
    {"Ignored", 6, kIpv4Checksum | 0x1000 | kOffsetsTcp, true, false, false},
    // The IP header is said to lie past the frame's end: nothing is written.
    {"HeaderPastTheEnd", 6, kIpv4Checksum | 0x1000 | (200 / 2) << 16 | (20 / 4) << 23, false, false, false},
};

class SelkTxInsertion : public ::testing::TestWithParam<InsertCase> {};

TEST_P(SelkTxInsertion, ChecksumsAreMadeWhereTheWordSays) {
    const InsertCase& c = GetParam();
    std::vector<uint8_t> frame = Ipv4Frame(c.protocol);
    const std::vector<uint8_t> sent = frame;
    hostsim::selk::insertTxChecksums(frame, c.word, c.ignore);
    const hostsim::wire::FrameLayout layout = hostsim::wire::layoutOf(frame.data(), frame.size());
    ASSERT_TRUE(layout.ipv4);
    ASSERT_NE(layout.l4Offset, 0u);
    EXPECT_EQ(hostsim::wire::ipv4ChecksumGood(frame.data(), layout), c.ipGood);
    EXPECT_EQ(hostsim::wire::l4ChecksumGood(frame.data(), layout), c.l4Good);
    // Only the two checksum fields may change.
    std::vector<uint8_t> masked = frame;
    masked[14 + 10] = masked[14 + 11] = 0;
    const size_t field = 14 + 20 + (c.protocol == 6 ? 16 : 6);
    masked[field] = masked[field + 1] = 0;
    EXPECT_EQ(masked, sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkTxInsertion, ::testing::ValuesIn(kInsertCases),
                         [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

// A segmented TCP frame leaves as frames of the segment size at most, the headers of the first
// made right for each; a frame that asks for no segmentation, or is not TCP, leaves whole.
TEST(SelkTxSegmentation, TcpPayloadIsSplitWithHeadersMadeForEachSegment) {
    std::vector<uint8_t> frame = Ipv4Frame(hostsim::wire::kProtocolTcp);
    frame.resize(14 + 20 + 20 + 100, 0x5A);
    frame[14 + 2] = 0;
    frame[14 + 3] = 140;         // the IPv4 total length
    frame[14 + 20 + 7] = 10;     // sequence 10
    frame[14 + 20 + 13] = 0x19;  // ACK, PSH, FIN
    const uint64_t word = kIpv4Checksum | 0x1000 | kOffsetsTcp;
    const std::vector<std::vector<uint8_t>> whole = hostsim::selk::segmentTx(frame, word, 0);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0], frame);
    ASSERT_EQ(hostsim::selk::segmentTx(Ipv4Frame(17), kIpv4Checksum | 0x3000 | kOffsetsUdp, 40).size(), 1u);
    std::vector<std::vector<uint8_t>> segments = hostsim::selk::segmentTx(frame, word, 40);
    ASSERT_EQ(segments.size(), 3u);
    const size_t payloads[] = {40, 40, 20};
    for (size_t i = 0; i < segments.size(); ++i) {
        std::vector<uint8_t>& s = segments[i];
        hostsim::selk::insertTxChecksums(s, word, false);
        ASSERT_EQ(s.size(), 54 + payloads[i]);
        const hostsim::wire::FrameLayout layout = hostsim::wire::layoutOf(s.data(), s.size());
        ASSERT_TRUE(layout.ipv4);
        EXPECT_EQ(layout.l4Length, 20 + payloads[i]);
        EXPECT_TRUE(hostsim::wire::ipv4ChecksumGood(s.data(), layout)) << i;
        EXPECT_TRUE(hostsim::wire::l4ChecksumGood(s.data(), layout)) << i;
        EXPECT_EQ(s[14 + 5], (uint8_t)i) << "the identification counts up";
        EXPECT_EQ(s[14 + 20 + 7], (uint8_t)(10 + 40 * i)) << "the sequence follows the payload";
        EXPECT_EQ(s[14 + 20 + 13], i + 1 < segments.size() ? 0x10 : 0x19) << "FIN and PSH on the last only";
        EXPECT_TRUE(std::equal(s.begin() + 54, s.end(), frame.begin() + 54 + 40 * (long)i));
    }
}

// Through the module and the MAC loopback: with the segmentation mode a TCP frame goes behind
// its context descriptor and comes back as its segments, each with good checksums.
TEST_F(SelkTraffic, ASegmentedFrameComesBackAsItsSegments) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_TRUE(_KorSelkSetLoopbackMode(_KorGetAdapterFromHandle(handle), KOR_SELK_LOOPBACK_MAC));
    std::vector<uint8_t> frame = Ipv4Frame(hostsim::wire::kProtocolTcp);
    frame.resize(14 + 20 + 20 + 100, 0x5A);
    std::fill(frame.begin(), frame.begin() + 6, 0xFF);
    frame[14 + 3] = 140;
    BRUN_PACKET_CONTEXT c = PacketContextOf(BRUN_CONTEXT_TCP, 20, 1);
    c.payload_length = 100;
    c.segment_size = 40;
    ASSERT_EQ(KorUpdatePacketContextInfo(handle, &c), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(handle, BRUN_OFFLOAD_SEGMENTATION), KOR_SUCCESS);
    uint32_t options = 1;
    ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), 100, &options),
              KOR_SUCCESS);
    for (size_t payload : {40, 40, 20}) {
        uint8_t received[256] = {};
        uint32_t size = sizeof(received);
        uint32_t info = 0;
        ASSERT_EQ(KorReceiveDataOnQueue(handle, 0, received, &size, &info), KOR_SUCCESS);
        ASSERT_GE(size, 54 + payload);
        const hostsim::wire::FrameLayout layout = hostsim::wire::layoutOf(received, size);
        ASSERT_TRUE(layout.ipv4);
        EXPECT_EQ(layout.l4Length, 20 + payload);
        EXPECT_TRUE(hostsim::wire::ipv4ChecksumGood(received, layout));
        EXPECT_TRUE(hostsim::wire::l4ChecksumGood(received, layout));
    }
    uint8_t more[256] = {};
    uint32_t size = sizeof(more);
    EXPECT_NE(KorReceiveDataOnQueue(handle, 0, more, &size, nullptr), KOR_SUCCESS) << "three segments, no more";
    (void)KorSetOffloadMode(handle, 0);
    (void)KorStopAdapter(handle);
}

// ---- The engine's test on the 40G table ---------------------------------------------------------
struct EngineCase {
    const char* name;
    const char* knob;  // nullptr: a clean model
    KOR_STATUS expected;
};
void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.name; }

const EngineCase kEngineCases[] = {
    {"Clean", nullptr, KOR_SUCCESS},
    {"RequestIgnored", "tx_offload_ignored", BRUN_STATUS_PACKET_FAILED_VALIDATION},
};

class SelkTxChecksumTest : public SelkTraffic, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(SelkTxChecksumTest, EngineTestSeesTheInsertedChecksums) {
    const EngineCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const auto slot = reinterpret_cast<FeatureTest>(node_->Diagnostics.BrunFuncTestTxChecksumOffload);
    ASSERT_NE(slot, nullptr);
    if (c.knob != nullptr) {
        SetFault(c.knob, 1);
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 4;
    p.PacketsToReceive = 4;
    p.PacketSize = 256;
    std::string log;
    const KOR_STATUS status = RunThroughMacLoopback(slot, &p, &log);
    // The first run's reset brought the data path up; a second run takes no more DMA memory
    // than it gives back.
    const size_t blocks = DmaBlocks();
    std::string again;
    EXPECT_EQ(RunThroughMacLoopback(slot, &p, &again), c.expected) << again;
    EXPECT_EQ(DmaBlocks(), blocks);
    EXPECT_EQ(status, c.expected) << log;
    if (c.expected != KOR_SUCCESS) {
        EXPECT_NE(log.find("TX Checksum offload failure."), std::string::npos) << log;
    } else {
        for (const char* line : {"Testing IPv4 TX checksum offload.", "Testing IPv4/TCP TX checksum offload.",
                                 "Testing IPv4/UDP TX checksum offload."}) {
            EXPECT_NE(log.find(line), std::string::npos) << line;
        }
    }
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkTxChecksumTest, ::testing::ValuesIn(kEngineCases),
                         [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

}  // namespace
