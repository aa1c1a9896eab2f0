// The payload echo test through its entry point on the gigabit adapter of the default host,
// with a loopback plug in the port: a clean wire passes with every frame back and compared, and
// each wire fault fails the run with its own status, never success.
#include <gtest/gtest.h>

#include <cstring>

#include "traffic_fixture.h"

namespace payload_echo_on_gigabit {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;

constexpr uint32_t kFrames = 60;

BRUN_TXRX_PARAMETERS EchoParameters() {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = kFrames;
    p.PacketSize = 500;
    p.MinRandomPacketSize = 60;
    p.MaxRandomPacketSize = 1500;
    p.ConfirmEveryTransmit = 1;
    p.AcceptBroadcastPackets = 1;
    return p;
}

struct EchoCase {
    const char* name;
    const char* knob;  // nullptr: a clean wire
    int64_t every;
    int64_t corruptByte;
    bool plug;
    KOR_STATUS expected;
};
const EchoCase kCases[] = {
    {"CleanWire", nullptr, 0, 0, true, KOR_SUCCESS},
    // A payload byte changed on the way back.
    {"CorruptedPayload", "wire.corrupt_every", 13, 200, true, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    // The length field itself changed: the frame claims other bytes than it carries; it is
    // judged over what arrived and fails.
    {"CorruptedLength", "wire.corrupt_every", 5, 12, true, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    // One echo lost among frames that all came back: the run still fails at its end.
    {"LostEcho", "wire.drop_every", 17, 0, true, BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"NoLink", nullptr, 0, 0, false, BRUN_STATUS_ADAPTER_HAS_NO_LINK},
};

class PayloadEcho : public GigabitTraffic, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(PayloadEcho, PassesOnACleanWireAndFailsAsTheWireDoes) {
    const EchoCase& c = GetParam();
    if (c.plug) {
        Plug(kFirstPort);
    }
    if (c.knob != nullptr) {
        SetKnob(kFirstPort, c.knob, c.every);
        SetKnob(kFirstPort, "wire.corrupt_byte", c.corruptByte);
    }
    uint8_t destination[6] = {1, 2, 3, 4, 5, 6};
    volatile uint32_t stop = 0;
    (void)BrunResetStatistics(first_);
    EXPECT_EQ(BrunTestTransmitReceiveWithPayload(first_, destination, &stop, EchoParameters()), c.expected);
    const BRUN_TEST_STATISTICS& s = first_->TestStatistics;
    if (c.expected == KOR_SUCCESS) {
        EXPECT_EQ(s.PacketsSent, kFrames);
        EXPECT_EQ(s.PacketsReceived, kFrames) << "every frame came back";
        EXPECT_EQ(s.DataVerifySuccesses, kFrames);
        const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(memcmp(destination, broadcast, 6), 0) << "the test says where it sent";
    } else if (c.knob != nullptr) {
        EXPECT_EQ(s.PacketsSent, Offered(kFirstPort));
        EXPECT_GT(s.PacketsSent, 0u);
        if (c.expected == BRUN_STATUS_PACKET_FAILED_VALIDATION) {
            EXPECT_EQ(s.DataVerifyErrors, 1u) << "the run ended at the first changed frame";
        }
    } else {
        EXPECT_EQ(Offered(kFirstPort), 0u) << "nothing goes out without a link";
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, PayloadEcho, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EchoCase>& info) { return info.param.name; });

// Without a packet limit the test runs until the caller's callback stops it.
struct Stopper {
    BRUN_ADAPTER_NODE* node;
    volatile uint32_t* stop;
};
void StopAfterTwenty(void* context) {
    auto* stopper = static_cast<Stopper*>(context);
    if (stopper->node->TestStatistics.PacketsReceived >= 20) {
        *stopper->stop = BRUN_STOP;
    }
}

TEST_F(GigabitTraffic, PayloadEchoWithoutALimitRunsUntilTheCallbackStopsIt) {
    Plug(kFirstPort);
    volatile uint32_t stop = 0;
    Stopper stopper = {first_, &stop};
    ASSERT_EQ(BrunRegisterTxRxCallback(first_, StopAfterTwenty, 1, &stopper), KOR_SUCCESS);
    BRUN_TXRX_PARAMETERS p = EchoParameters();
    p.PacketsToSend = BRUN_NO_PACKET_LIMIT;
    (void)BrunResetStatistics(first_);
    EXPECT_EQ(BrunTestTransmitReceiveWithPayload(first_, nullptr, &stop, p), KOR_SUCCESS);
    EXPECT_EQ(stop, BRUN_STOP);
    EXPECT_GE(first_->TestStatistics.PacketsReceived, 20u);
    EXPECT_EQ(first_->TestStatistics.DataVerifyErrors, 0u);
    (void)BrunUnregisterTxRxCallback(first_);
}

}  // namespace payload_echo_on_gigabit
