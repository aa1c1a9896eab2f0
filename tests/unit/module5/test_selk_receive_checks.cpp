// The 40-gigabit receive checksum check (slot 12) on the simulated adapter, run by the engine's
// receive checksum offload test: a frame with a good IPv4 header checksum comes back marked
// good and one with a spoiled checksum marked bad on a clean model; a model that marks no error
// fails the test. Without a frame the slot answers 0xC86B7014.
#include <gtest/gtest.h>

#include <string>

#include "diag/selk_diag_receive_checks.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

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
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    ASSERT_EQ(KorGetLinkSettings(node_->AdapterHandle, &settings), KOR_SUCCESS);
    BRUN_LINK_LOOPBACK_MODE(settings) = 1;
    volatile uint32_t stop = 0;
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log =
        CaptureDebugLog([&] { status = _BrunGenericTestRxChecksumOffload(node_, &p, &settings, &stop); });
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

}  // namespace
