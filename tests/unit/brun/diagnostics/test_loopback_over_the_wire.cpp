// MAC loopback through the dispatcher, the link test and the lock-step engine on a wire that
// hands every frame back: a clean wire passes with every frame counted and checked, and each
// fault of the wire fails the test with its own status and counters.
#include <gtest/gtest.h>

#include <cstring>

#include "diagnostics_fixture.h"

namespace {

using diagnostics_test::DiagnosticsHost;

using LoopbackOverTheWire = DiagnosticsHost;

TEST_F(LoopbackOverTheWire, CleanWirePassesWithEveryFrameCheckedAndNothingLeft) {
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              KOR_SUCCESS);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_EQ(s.PacketsSent, 40u);
    EXPECT_EQ(s.PacketsReceived, 40u);
    EXPECT_EQ(s.DataVerifySuccesses, 40u);
    EXPECT_EQ(s.DataVerifyErrors, 0u);
    EXPECT_EQ(s.PacketsInvalid, 0u);
    EXPECT_EQ(device_.framesSent, 40u);
    EXPECT_TRUE(device_.rx.empty());
    EXPECT_EQ(BrunGetMismatchCapture(node_), nullptr);
    EXPECT_EQ(node_->TestState, BRUN_STATE_IDLE);
}

TEST_F(LoopbackOverTheWire, GenericLoopbackIdRunsTheMacLoopbackTheFamilyLists) {
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_LOOPBACK, &stop, nullptr, nullptr), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 40u);
}

struct WireFault {
    const char* name;
    uint32_t dropFrame;
    uint32_t corruptFrame;
    uint32_t corruptByte;
    uint32_t badFcsFrame;
    KOR_STATUS expected;
    uint64_t received;      // PacketsReceived at the end
    uint64_t crcErrors;     // CrcVerifyErrors at the end
    bool capturesMismatch;  // the corrupted frame is stored
};

class WireFaults : public DiagnosticsHost, public ::testing::WithParamInterface<WireFault> {};

TEST_P(WireFaults, FailTheTestWithTheirOwnStatus) {
    const WireFault& f = GetParam();
    device_.dropFrame = f.dropFrame;
    device_.corruptFrame = f.corruptFrame;
    device_.corruptByte = f.corruptByte;
    device_.badFcsFrame = f.badFcsFrame;
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              f.expected);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_EQ(s.PacketsReceived, f.received);
    EXPECT_EQ(s.CrcVerifyErrors, f.crcErrors);
    const uint8_t* capture = BrunGetMismatchCapture(node_);
    EXPECT_EQ(capture != nullptr, f.capturesMismatch);
    if (f.capturesMismatch && capture != nullptr) {
        // The stored frames name the packet: the received one (A) and the one sent (B), and
        // the first differing byte.
        EXPECT_EQ(node_->MismatchOffset, f.corruptByte);
        uint32_t numberA = 0;
        uint32_t numberB = 0;
        memcpy(&numberA, node_->MismatchBufferA + 40, 4);
        memcpy(&numberB, node_->MismatchBufferB + 40, 4);
        EXPECT_EQ(numberA, f.corruptFrame);
        EXPECT_EQ(numberB, f.corruptFrame);
        EXPECT_EQ((uint8_t)(node_->MismatchBufferA[f.corruptByte] ^ 0xFF), node_->MismatchBufferB[f.corruptByte]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WireFaults,
    ::testing::Values(
        // The preconfigured run goes on after a lost frame and still fails at its end.
        WireFault{"Drop", 5, 0, 0, 0, BRUN_STATUS_PACKET_NOT_RECEIVED, 39, 0, false},
        WireFault{"CorruptPayload", 0, 7, 100, 0, BRUN_STATUS_PACKET_FAILED_VALIDATION, 7, 0, true},
        // A corrupted destination is not the test's packet: it is rejected, never compared.
        WireFault{"CorruptDestination", 0, 3, 0, 0, BRUN_STATUS_PACKET_FAILED_VALIDATION, 2, 0, false},
        WireFault{"BadFcs", 0, 0, 0, 4, BRUN_STATUS_PACKET_FAILED_VALIDATION, 4, 1, false}),
    [](const ::testing::TestParamInfo<WireFault>& info) { return std::string(info.param.name); });

TEST_F(LoopbackOverTheWire, LinkTestPassesWithLinkAndFailsAfterThePollWithout) {
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_LINK, &stop, nullptr, nullptr), KOR_SUCCESS);
    device_.linkUp = false;
    device_.loopbackMode = 0;
    const uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_LINK, &stop, nullptr, nullptr),
              BRUN_STATUS_LINK_TEST_FAILED);
    const uint64_t waitedMs = (KorGetTimeStamp() - start) / 1000000;
    // The time-stamp rate is measured once, so the 20 s of the default poll only roughly.
    EXPECT_GE(waitedMs, 15000u) << "the default link poll runs its 20 s";
}

TEST_F(LoopbackOverTheWire, LoopbackWithoutLinkOrLoopbackModeFails) {
    device_.linkUp = false;
    device_.loopbackMode = 0;
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              BRUN_STATUS_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(device_.framesSent, 0u);
}

TEST_F(LoopbackOverTheWire, WhenNoFrameIsBuiltNothingIsSentAndTheTestFails) {
    static const BRUN_PACKET_STEPS nothing = {[](BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, const uint8_t*, uint32_t,
                                                 const uint8_t*, uint8_t*) { return 0u; },
                                              nullptr, nullptr, 0};
    BrunSetPacketSteps(&nothing);
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              BRUN_STATUS_PACKET_NOT_SENT);
    EXPECT_EQ(device_.framesSent, 0u);
}

TEST_F(LoopbackOverTheWire, ThePacketBuildersOwnFramesMakeTheTripToo) {
    BrunSetPacketSteps(nullptr);
    ASSERT_EQ(BrunGetPacketSteps(), &BRUN_BUILDER_PACKET_STEPS);
    ASSERT_NE(node_->PacketHeaders, nullptr) << "bring-up made the header stack";
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 40u);
    device_.corruptFrame = device_.framesSent + 3;
    device_.corruptByte = 60;
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, nullptr, 0, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_EQ(node_->MismatchOffset, 60u);
}

TEST_F(LoopbackOverTheWire, PeriodicCallbackRunsInsideTheLoopbackLoops) {
    static int calls = 0;
    calls = 0;
    volatile uint32_t stop = 0;
    auto callback = [](void* context) {
        calls++;
        EXPECT_NE(context, nullptr);
    };
    EXPECT_EQ(BrunPerformDiagnosticTest(node_, callback, 1, BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr),
              KOR_SUCCESS);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(node_->TxRxCallback, nullptr) << "unregistered after the test";
}

}  // namespace
