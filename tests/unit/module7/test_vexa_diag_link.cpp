// The 100-gigabit loopback test in a given mode and the link poll on a simulated adapter: the
// loopback passes with every frame back under MAC loopback and fails without it (the frames
// leave on a port with nothing behind it), leaving the adapter stopped with loopback mode 0;
// the link poll answers at once for a link that is up and waits its family's time-out on the
// virtual clock for one that is down.
#include <gtest/gtest.h>

#include <string>

#include "diag/vexa_diag.h"
#include "kor_os.h"
#include "test_vexa_diag_node_fixture.h"

namespace {

using namespace vexatest;

class VexaDiagLink : public VexaDiagNode {
protected:
    static BRUN_TXRX_PARAMETERS Parameters() {
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketsToSend = 300;
        p.PacketSize = 512;
        p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME_PATTERN1;
        p.PacketVerifyPercentage = 100;
        p.ClearStatsCounts = 1;
        p.ConfirmEveryTransmit = 1;
        p.VerifyReceiveData = 1;
        return p;
    }
    uint64_t ElapsedMs(uint64_t since) { return (KorGetTimeStamp() - since) / KorGetTimeStampsPerMillisecond(); }
};

TEST_F(VexaDiagLink, LoopbackTestRunsInTheModeItIsGiven) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    struct Case {
        const char* name;
        uint16_t mode;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"MAC loopback", 1, KOR_SUCCESS},
        // Without a loopback the frames leave on the port, which nothing is connected to.
        {"no loopback", 0, BRUN_STATUS_PACKET_NOT_RECEIVED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_LINK_SETTINGS settings = {};
        settings.Size = sizeof(settings);
        ASSERT_EQ(KorGetLinkSettings(node_->AdapterHandle, &settings), KOR_SUCCESS);
        BRUN_LINK_LOOPBACK_MODE(settings) = c.mode;
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestLoopback(node_, &settings, 0, nullptr, &stop, Parameters()), c.expected);
        const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
        EXPECT_GT(s.PacketsSent, 0u);
        if (c.expected == KOR_SUCCESS) {
            EXPECT_EQ(s.PacketsReceived, s.PacketsSent);
            EXPECT_EQ(s.DataVerifySuccesses, s.PacketsSent);
        } else {
            EXPECT_EQ(s.PacketsReceived, 0u);
        }
        KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(node_->AdapterHandle);
        EXPECT_EQ(context->LoopbackMode, 0u) << "the loopback is taken down";
        EXPECT_EQ(context->AdapterStarted, 0u) << "the adapter is stopped";
    }
    volatile uint32_t stop = 0;
    BRUN_TXRX_PARAMETERS p = Parameters();
    EXPECT_EQ(_BrunVexaTestLoopback(node_, nullptr, nullptr, 0, nullptr, &stop, 1), 1u);
    EXPECT_EQ(_BrunVexaTestLoopback(node_, &p, nullptr, 0, nullptr, nullptr, 1), 1u);
    EXPECT_EQ(_BrunVexaTestLoopback(nullptr, &p, nullptr, 0, nullptr, &stop, 1), 1u);
}

struct LinkPollCase {
    const char* name;
    uint16_t deviceId;
    uint32_t timeoutMs;
    uint64_t waitedMs;
};
void PrintTo(const LinkPollCase& c, std::ostream* out) { *out << c.name; }

const LinkPollCase kLinkPollCases[] = {
    {"MacType2Default", 0x1592, 0, 55000},
    {"MacType3Default", 0x12D3, 0, 20000},
    {"CallersTimeOut", 0x1592, 3000, 3000},
};

class VexaLinkPoll : public VexaDiagLink, public ::testing::WithParamInterface<LinkPollCase> {};

TEST_P(VexaLinkPoll, AnswersAtOnceForAnUpLinkAndWaitsTheTimeOutForADownOne) {
    const LinkPollCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.deviceId));
    uint64_t since = KorGetTimeStamp();
    EXPECT_TRUE(_BrunPollForValidLink(node_, nullptr, c.timeoutMs)) << "the link is up";
    EXPECT_LT(ElapsedMs(since), 1000u);
    Fn().update([](hostsim::FunctionDescription& d) { d.link = "Down"; });
    since = KorGetTimeStamp();
    volatile uint32_t stop = 0;
    EXPECT_FALSE(_BrunPollForValidLink(node_, &stop, c.timeoutMs));
    const uint64_t waited = ElapsedMs(since);
    EXPECT_GE(waited, c.waitedMs);
    EXPECT_LT(waited, c.waitedMs + 1000);
    // A stop ends the poll at its next step.
    stop = BRUN_STOP;
    since = KorGetTimeStamp();
    EXPECT_FALSE(_BrunPollForValidLink(node_, &stop, c.timeoutMs));
    EXPECT_LT(ElapsedMs(since), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Devices, VexaLinkPoll, ::testing::ValuesIn(kLinkPollCases),
                         [](const ::testing::TestParamInfo<LinkPollCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
