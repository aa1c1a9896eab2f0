// The engine's traffic tests in the 10-gigabit table, through their entry points on a simulated
// adapter with a loopback plug: each passes over a clean wire and fails when the line is down
// or every frame is lost.
#include <gtest/gtest.h>

#include <functional>

#include "brun_diagnostics.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint64_t kFrames = 50;

BRUN_TXRX_PARAMETERS TrafficParameters() {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = kFrames;
    p.PacketSize = 300;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.PacketVerifyPercentage = 100;
    p.VerifyReceiveData = 1;
    return p;
}

using TrafficRun = std::function<KOR_STATUS(BRUN_ADAPTER_NODE*, volatile uint32_t*)>;

struct TrafficCase {
    const char* name;
    TrafficRun run;
    const char* knob;
    KOR_STATUS expected;
};
void PrintTo(const TrafficCase& c, std::ostream* out) { *out << c.name; }

KOR_STATUS Link(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) { return BrunTestLink(n, stop); }
KOR_STATUS TransmitAndReceiveFixed(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) {
    return BrunTestTransmitAndReceive(n, nullptr, n->MacAddress, 0, nullptr, stop, TrafficParameters());
}
KOR_STATUS LockStep(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) {
    return BrunTestTransmitAndReceiveLockStep(n, n->MacAddress, 0, nullptr, stop, TrafficParameters());
}

const TrafficCase kTrafficCases[] = {
    {"Link", Link, "", KOR_SUCCESS},
    {"LinkDown", Link, "wire.link_down", BRUN_STATUS_LINK_TEST_FAILED},
    {"TransmitAndReceiveFixedPacket", TransmitAndReceiveFixed, "", KOR_SUCCESS},
    {"TransmitAndReceiveFixedPacketLost", TransmitAndReceiveFixed, "wire.drop_every", BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"LockStep", LockStep, "", KOR_SUCCESS},
    {"LockStepLost", LockStep, "wire.drop_every", BRUN_STATUS_PACKET_NOT_RECEIVED},
};

class ParvoxTraffic : public ParvoxOffloadTests, public ::testing::WithParamInterface<TrafficCase> {};

TEST_P(ParvoxTraffic, PassesOnACleanWireAndFailsWhenTheLineOrTheFramesAreLost) {
    const TrafficCase& c = GetParam();
    nlohmann::json faults = {{"wire.loopback_plug", 1}};
    if (*c.knob != 0) {
        faults[c.knob] = 1;
    }
    ASSERT_NO_FATAL_FAILURE(Open(kTqe, faults));
    volatile uint32_t stop = 0;
    EXPECT_EQ(c.run(node_, &stop), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxTraffic, ::testing::ValuesIn(kTrafficCases),
                         [](const ::testing::TestParamInfo<TrafficCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parvoxitest
