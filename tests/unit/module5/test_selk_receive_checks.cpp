// The 40-gigabit receive checksum check (slot 12) on the simulated adapter, run by the engine's
// receive checksum offload test: a frame with a good IPv4 header checksum comes back marked
// good and one with a spoiled checksum marked bad on a clean model; a model that marks no error
// fails the test. Without a frame the slot answers 0xC86B7014.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/selk_diag_receive_checks.h"
#include "model/selk/selk_rx_checks.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "wire/frame_checksums.h"

namespace {

using namespace selktest;

struct ChecksumCase {
    const char* name;
    const char* knob;  // nullptr: a clean model
    KOR_STATUS expected;
    const char* line;  // nullptr: nothing to look for
};
void PrintTo(const ChecksumCase& c, std::ostream* out) { *out << c.name; }

const ChecksumCase kChecksumCases[] = {
    {"Clean", nullptr, KOR_SUCCESS, nullptr},
    {"ErrorsNeverMarked", "rx_checksum_blind", BRUN_STATUS_PACKET_FAILED_VALIDATION,
     "IPv4 invalid checksum test failed to set IPE bit in RX descriptor correctly."},
};

class SelkReceiveChecksum : public SelkTraffic, public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(SelkReceiveChecksum, GoodAndSpoiledHeadersAreTold) {
    const ChecksumCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    ASSERT_NE(node_->Diagnostics.BrunFuncReceiveAndCheckChecksum, nullptr);
    if (c.knob != nullptr) {
        SetFault(c.knob, 1);
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 8;
    p.PacketsToReceive = 8;
    p.PacketSize = 256;
    p.PacketFormat = 0xFF1F0001;
    p.EnableOffloads = 16;
    std::string log;
    const KOR_STATUS status = RunThroughMacLoopback(_BrunGenericTestRxChecksumOffload, &p, &log);
    EXPECT_EQ(status, c.expected) << log;
    if (c.line != nullptr) {
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkReceiveChecksum, ::testing::ValuesIn(kChecksumCases),
                         [](const ::testing::TestParamInfo<ChecksumCase>& info) {
                             return std::string(info.param.name);
                         });

// Nothing on the receive queue: no packet, 0xC86B7014, and the out byte untouched.
TEST_F(SelkTraffic, ReceiveChecksumWithoutAFrameFindsNone) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    ASSERT_EQ(KorStartAdapter(node_->AdapterHandle), KOR_SUCCESS);
    BRUN_TXRX_PARAMETERS p = {};
    uint8_t good = 7;
    EXPECT_EQ(_BrunSelkReceiveAndCheckChecksum(node_, &p, nullptr, &good), BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_EQ(good, 7);
    (void)KorStopAdapter(node_->AdapterHandle);
}

// The model's checksum error bits for one frame: an IPv4/TCP frame with both checksums right
// has none; a spoiled header checksum is bit 22, a spoiled TCP checksum bit 23; a frame that
// is not IPv4 is not looked at.
struct FrameChecksumCase {
    const char* name;
    uint16_t etherType;
    int spoil;  // 0 nothing, 1 the IPv4 header checksum, 2 the TCP checksum
    uint64_t errors;
};
void PrintTo(const FrameChecksumCase& c, std::ostream* out) { *out << c.name; }

const FrameChecksumCase kFrameChecksumCases[] = {
    {"BothRight", 0x0800, 0, 0},
    {"HeaderSpoiled", 0x0800, 1, hostsim::selk::kRxIpHeaderError},
    {"TcpSpoiled", 0x0800, 2, hostsim::selk::kRxL4Error},
    {"NotIp", 0x88B5, 1, 0},
};

class SelkFrameChecksum : public SelkTraffic, public ::testing::WithParamInterface<FrameChecksumCase> {};

TEST_P(SelkFrameChecksum, ErrorBitsTellWhatIsWrong) {
    const FrameChecksumCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    std::vector<uint8_t> frame(14 + 20 + 20 + 16, 0);
    frame[12] = (uint8_t)(c.etherType >> 8);
    frame[13] = (uint8_t)c.etherType;
    uint8_t* ip = frame.data() + 14;
    ip[0] = 0x45;
    ip[3] = 56;  // total length: header, TCP header and 16 bytes
    ip[8] = 64;
    ip[9] = hostsim::wire::kProtocolTcp;
    ip[12] = 10;
    ip[15] = 1;
    ip[16] = 10;
    ip[19] = 2;
    frame[14 + 20 + 12] = 0x50;  // TCP data offset: 5 words
    for (size_t i = 54; i < frame.size(); ++i) {
        frame[i] = (uint8_t)i;
    }
    const hostsim::wire::FrameLayout layout = hostsim::wire::layoutOf(frame.data(), frame.size());
    if (c.etherType == 0x0800) {
        ASSERT_TRUE(layout.ipv4);
        hostsim::wire::insertIpv4Checksum(frame.data(), layout);
        hostsim::wire::insertL4Checksum(frame.data(), layout);
    }
    if (c.spoil == 1) {
        ip[10] ^= 0x01;
    } else if (c.spoil == 2) {
        frame[14 + 20 + 16] ^= 0x01;
    }
    hostsim::Function& function = *host().function(*hostsim::PciLocation::parse("0000:5e:00.0"));
    EXPECT_EQ(hostsim::selk::receiveChecksumErrors(function, frame.data(), frame.size()), c.errors);
    SetFault("rx_checksum_blind", 1);
    EXPECT_EQ(hostsim::selk::receiveChecksumErrors(function, frame.data(), frame.size()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, SelkFrameChecksum, ::testing::ValuesIn(kFrameChecksumCases),
                         [](const ::testing::TestParamInfo<FrameChecksumCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
