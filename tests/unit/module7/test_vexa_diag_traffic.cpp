// The engine's traffic tests in the 100-gigabit table (link, transmit, transmit and receive,
// lock step) on the simulated adapter through a loopback plug in its port: each passes on a
// clean wire and fails when the line is down or the wire loses or breaks frames; a fixed packet
// goes through the same-packet slots and the module's batch loading.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "test_vexa_diag_node_fixture.h"
#include "wire/wire_port.h"

namespace {

using namespace vexatest;

constexpr uint32_t kPackets = 40;

BRUN_TXRX_PARAMETERS Parameters() {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = kPackets;
    p.PacketSize = 300;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.PacketVerifyPercentage = 100;
    p.VerifyReceiveData = 1;
    return p;
}

using Run = std::function<KOR_STATUS(BRUN_ADAPTER_NODE*, volatile uint32_t*)>;

struct TrafficCase {
    const char* name;
    Run run;
    std::map<std::string, int64_t> faults;
    KOR_STATUS expected;
};
void PrintTo(const TrafficCase& c, std::ostream* out) { *out << c.name; }

// Frames of random sizes go packet by packet; a fixed packet through the same-packet slots.
BRUN_TXRX_PARAMETERS RandomSizes(bool random) {
    BRUN_TXRX_PARAMETERS p = Parameters();
    p.GenerateRandomPacketSize = random ? 1 : 0;
    p.MinRandomPacketSize = 100;
    p.MaxRandomPacketSize = 1000;
    return p;
}
KOR_STATUS TransmitAndReceive(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) {
    return BrunTestTransmitAndReceive(n, nullptr, n->MacAddress, 0, nullptr, stop, RandomSizes(true));
}
KOR_STATUS TransmitAndReceiveFixed(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) {
    return BrunTestTransmitAndReceive(n, nullptr, n->MacAddress, 0, nullptr, stop, RandomSizes(false));
}
KOR_STATUS Transmit(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) {
    return BrunTestTransmit(n, nullptr, nullptr, 0, nullptr, stop, RandomSizes(true));
}
KOR_STATUS TransmitFixed(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) {
    return BrunTestTransmit(n, nullptr, nullptr, 0, nullptr, stop, RandomSizes(false));
}
KOR_STATUS LockStep(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) {
    return BrunTestTransmitAndReceiveLockStep(n, n->MacAddress, 0, nullptr, stop, Parameters());
}
KOR_STATUS Link(BRUN_ADAPTER_NODE* n, volatile uint32_t* stop) { return BrunTestLink(n, stop); }

const TrafficCase kTrafficCases[] = {
    {"Link", Link, {}, KOR_SUCCESS},
    {"LinkDown", Link, {{"wire.link_down", 1}}, BRUN_STATUS_LINK_TEST_FAILED},
    {"TransmitAndReceive", TransmitAndReceive, {}, KOR_SUCCESS},
    {"TransmitAndReceiveLost", TransmitAndReceive, {{"wire.drop_every", 1}}, BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"TransmitAndReceiveFixedPacket", TransmitAndReceiveFixed, {}, KOR_SUCCESS},
    {"TransmitAndReceiveFixedPacketLost", TransmitAndReceiveFixed, {{"wire.drop_every", 1}},
     BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"TransmitAndReceiveFixedPacketCorrupt", TransmitAndReceiveFixed, {{"wire.corrupt_every", 1}, {"wire.corrupt_byte", 60}},
     0xC86B8008},
    {"Transmit", Transmit, {}, KOR_SUCCESS},
    {"TransmitFixedPacket", TransmitFixed, {}, KOR_SUCCESS},
    {"TransmitFixedPacketNoLink", TransmitFixed, {{"wire.link_down", 1}}, BRUN_STATUS_ADAPTER_HAS_NO_LINK},
    {"TransmitNoLink", Transmit, {{"wire.link_down", 1}}, BRUN_STATUS_ADAPTER_HAS_NO_LINK},
    {"LockStep", LockStep, {}, KOR_SUCCESS},
    {"LockStepLost", LockStep, {{"wire.drop_every", 1}}, BRUN_STATUS_PACKET_NOT_RECEIVED},
};

class VexaDiagTraffic : public VexaDiagNode, public ::testing::WithParamInterface<TrafficCase> {
protected:
    void SetUp() override {
        VexaDiagNode::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    }
};

TEST_P(VexaDiagTraffic, PassesOnACleanWireAndFailsWhenFramesAreLost) {
    const TrafficCase& c = GetParam();
    SetFaults({{"wire.loopback_plug", 1}});
    SetFaults(c.faults);
    volatile uint32_t stop = 0;
    KOR_STATUS status = KOR_SUCCESS;
    const uint64_t offered = hostsim::wire::readPortCounters(Fn()).offered;
    const uint64_t sent = node_->TestStatistics.PacketsSent;
    const std::string log = Logged([&] { status = c.run(node_, &stop); });
    EXPECT_EQ(status, c.expected) << log;
    const std::string name = c.name;
    if (name.rfind("Transmit", 0) == 0) {
        const uint64_t left = hostsim::wire::readPortCounters(Fn()).offered - offered;
        EXPECT_EQ(left, node_->TestStatistics.PacketsSent - sent) << "every frame counted as sent left the port";
        if (c.expected == KOR_SUCCESS) {
            EXPECT_EQ(left, kPackets);
        }
        if (c.expected == KOR_SUCCESS && name.rfind("TransmitAndReceive", 0) == 0) {
            EXPECT_EQ(node_->TestStatistics.PacketsReceived, kPackets);
        }
    }
}

// A fixed packet more times than the transmit ring holds: the batch is sent again from the
// shadow ring until exactly the packets asked for have left.
TEST_F(VexaDiagNode, AFixedPacketRunLongerThanTheRingSendsExactlyWhatWasAsked) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    SetFaults({{"wire.loopback_plug", 1}});
    BRUN_TXRX_PARAMETERS p = RandomSizes(false);
    p.PacketsToSend = 300;
    volatile uint32_t stop = 0;
    const uint64_t offered = hostsim::wire::readPortCounters(Fn()).offered;
    ASSERT_EQ(BrunTestTransmit(node_, nullptr, nullptr, 0, nullptr, &stop, p), KOR_SUCCESS);
    EXPECT_EQ(hostsim::wire::readPortCounters(Fn()).offered - offered, 300u);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 300u);
}

// The IEEE statistics (slot 10, built from the traffic statistics) count the frames a transmit
// run sent, as the wire carried them.
TEST_F(VexaDiagNode, IeeeStatisticsCountTheFramesSent) {
    ASSERT_NO_FATAL_FAILURE(Start(0x1592));
    SetFaults({{"wire.loopback_plug", 1}});
    uint64_t before[BRUN_IEEE_STATISTICS_COUNTERS] = {};
    ASSERT_EQ(BrunGetIeeeStatistics(node_, before), KOR_SUCCESS);
    const uint64_t offered = hostsim::wire::readPortCounters(Fn()).offered;
    volatile uint32_t stop = 0;
    ASSERT_EQ(Transmit(node_, &stop), KOR_SUCCESS);
    uint64_t after[BRUN_IEEE_STATISTICS_COUNTERS] = {};
    ASSERT_EQ(BrunGetIeeeStatistics(node_, after), KOR_SUCCESS);
    EXPECT_EQ(hostsim::wire::readPortCounters(Fn()).offered - offered, kPackets);
    EXPECT_EQ(after[3] - before[3], kPackets) << "frames transmitted";
}

INSTANTIATE_TEST_SUITE_P(Cases, VexaDiagTraffic, ::testing::ValuesIn(kTrafficCases),
                         [](const ::testing::TestParamInfo<TrafficCase>& info) { return std::string(info.param.name); });

}  // namespace
