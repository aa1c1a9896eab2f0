// A management controller sharing the 40-gigabit port: its frames reach the host's receive
// queue ahead of the looped-back test frames (which the wire holds back a little). The engine's
// management-tolerant lock-step, which the 40-gigabit external loopback runs, passes over them;
// the plain lock-step takes one for a corrupted packet and fails.
#include <gtest/gtest.h>

#include <string>

#include "brun_diagnostics.h"
#include "diag/selk_diag_loopback.h"
#include "model/selk/selk_management_frames.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

using LockStep = KOR_STATUS (*)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, const uint8_t*, uint16_t, const uint8_t*,
                                volatile uint32_t*);

struct MngCase {
    const char* name;
    LockStep test;
    bool controller;  // the controller's frames come in
    KOR_STATUS expected;
    const char* line;  // what the run logs about the controller's frame (nullptr: nothing)
};
void PrintTo(const MngCase& c, std::ostream* out) { *out << c.name; }

const MngCase kMngCases[] = {
    {"TolerantClean", _BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance, false, KOR_SUCCESS, nullptr},
    {"TolerantSkipsThem", _BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance, true, KOR_SUCCESS,
     "Unexpected packet detected, possibly MNG packet. Ignoring"},
    {"PlainClean", _BrunGenericTestTransmitAndReceiveLockStep, false, KOR_SUCCESS, nullptr},
    {"PlainCountsThem", _BrunGenericTestTransmitAndReceiveLockStep, true, BRUN_STATUS_PACKET_FAILED_VALIDATION,
     "Breaking due to corrupted packet"},
};

class SelkManagementFrames : public SelkTraffic, public ::testing::WithParamInterface<MngCase> {
protected:
    // The node's data path up in MAC loopback; looped frames take 1 ms on the wire.
    void StartLoopback() {
        ASSERT_NO_FATAL_FAILURE(StartMacLoopback());
        SetFault("wire.delay_us", 1000);
    }
};

TEST_P(SelkManagementFrames, TolerantLockStepSkipsTheControllersFrames) {
    const MngCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartLoopback());
    if (c.controller) {
        SetFault("mng_frame_every", 3);
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 12;
    p.PacketsToReceive = 12;
    p.PacketSize = 256;
    p.PacketFormat = 0xFF020000;
    p.ConfirmEveryTransmit = 1;
    volatile uint32_t stop = 0;
    (void)BrunResetStatistics(node_);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log =
        CaptureDebugLog([&] { status = c.test(node_, &p, node_->MacAddress, 0, nullptr, &stop); });
    EXPECT_EQ(status, c.expected) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    if (c.line != nullptr) {
        EXPECT_NE(log.find(c.line), std::string::npos);
    } else {
        EXPECT_EQ(log.find("possibly MNG packet"), std::string::npos);
        EXPECT_EQ(node_->TestStatistics.PacketsReceived, 12u);
    }
    (void)KorStopAdapter(node_->AdapterHandle);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelkManagementFrames, ::testing::ValuesIn(kMngCases),
                         [](const ::testing::TestParamInfo<MngCase>& info) { return std::string(info.param.name); });

// The external loopback (slot 81) through a plug runs the tolerant lock-step: the controller's
// frames do not fail it, and every test frame is still checked byte for byte.
TEST_F(SelkTraffic, ExternalLoopbackPassesOverTheControllersFrames) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("wire.loopback_plug", 1);
    SetFault("wire.delay_us", 1000);
    SetFault("mng_frame_every", 4);
    BRUN_SELK_EXTERNAL_COUNTS counts = {};
    counts.Gbps40 = 40;
    char message[80] = "stale";
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message); });
    EXPECT_EQ(status, KOR_SUCCESS) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_STREQ(message, "");
    EXPECT_NE(log.find("Unexpected packet detected, possibly MNG packet. Ignoring"), std::string::npos);
    EXPECT_EQ(node_->TestStatistics.DataVerifyErrors, 0u);
    EXPECT_GE(node_->TestStatistics.DataVerifySuccesses, 30u);
}

// The controller's frame: unicast between its own two addresses, never to the adapter.
TEST(SelkManagementFrame, IsUnicastToAnAddressOfTheController) {
    const std::vector<uint8_t> a = hostsim::selk::managementFrame(1);
    const std::vector<uint8_t> b = hostsim::selk::managementFrame(2);
    ASSERT_EQ(a.size(), 60u);
    EXPECT_EQ(a[0] & 1, 0) << "unicast";
    EXPECT_EQ(a[12] << 8 | a[13], 0x88B5);
    EXPECT_NE(a, b) << "each frame carries its number";
}

}  // namespace
