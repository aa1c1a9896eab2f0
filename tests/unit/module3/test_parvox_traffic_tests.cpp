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

namespace parvoxitest {
namespace {

// Frames of random sizes, each checked byte for byte when it comes back: every size the run
// draws from the range must make the trip through the rings, whatever the generation.
struct RandomSizeCase {
    const char* name;
    uint16_t deviceId;
    uint32_t largest;
};
void PrintTo(const RandomSizeCase& c, std::ostream* out) { *out << c.name; }

class ParvoxRandomSizes : public ParvoxOffloadTests, public ::testing::WithParamInterface<RandomSizeCase> {};

TEST_P(ParvoxRandomSizes, EveryDrawnSizeComesBackWholeAndLostFramesFail) {
    const RandomSizeCase& c = GetParam();
    for (const char* knob : {"", "wire.drop_every"}) {
        SCOPED_TRACE(*knob != 0 ? knob : "clean wire");
        nlohmann::json faults = {{"wire.loopback_plug", 1}};
        if (*knob != 0) {
            faults[knob] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, faults));
        BRUN_TXRX_PARAMETERS p = TrafficParameters();
        p.GenerateRandomPacketSize = 1;
        p.MinRandomPacketSize = 60;
        p.MaxRandomPacketSize = c.largest;
        volatile uint32_t stop = 0;
        EXPECT_EQ(BrunTestTransmitAndReceive(node_, nullptr, node_->MacAddress, 0, nullptr, &stop, p),
                  *knob != 0 ? BRUN_STATUS_PACKET_NOT_RECEIVED : KOR_SUCCESS);
        if (*knob == 0) {
            EXPECT_EQ(node_->TestStatistics.PacketsReceived, kFrames);
        }
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxRandomSizes,
                         ::testing::Values(RandomSizeCase{"tqb", kTqb, 1514}, RandomSizeCase{"Tqe", kTqe, 1514},
                                           RandomSizeCase{"TqeJumbo", kTqe, 9000},
                                           RandomSizeCase{"tqbJumbo", kTqb, 9000}),
                         [](const ::testing::TestParamInfo<RandomSizeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace parvoxitest

namespace parvoxitest {
namespace {

// The throughput update (slot 77) turns the change of the transmitted and received byte counts
// (slots 78 and 79, kept by the statistics read) over the virtual clock into rates: over a clean
// loop the frames come back and the receive rate equals the transmit rate; when the wire loses
// every frame the receive rate stays 0 while the transmit rate does not.
TEST_F(ParvoxOffloadTests, ThroughputFollowsTheBytesThatCrossedTheWire) {
    for (const char* knob : {"", "wire.drop_every"}) {
        SCOPED_TRACE(*knob != 0 ? knob : "clean wire");
        nlohmann::json faults = {{"wire.loopback_plug", 1}};
        if (*knob != 0) {
            faults[knob] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(Open(kTqe, faults));
        ASSERT_NE(node_->Diagnostics.BrunFuncUpdateThroughput, nullptr);
        std::vector<uint64_t> statistics(202);
        ASSERT_EQ(KorGetAdapterStatistics(node_->AdapterHandle, statistics.data()), KOR_SUCCESS);
        ASSERT_EQ(BrunMeasureThroughput(node_), KOR_SUCCESS);
        const BRUN_TEST_STATISTICS before = node_->TestStatistics;
        volatile uint32_t stop = 0;
        (void)BrunTestTransmitAndReceive(node_, nullptr, node_->MacAddress, 0, nullptr, &stop, TrafficParameters());
        ASSERT_EQ(KorGetAdapterStatistics(node_->AdapterHandle, statistics.data()), KOR_SUCCESS);
        ASSERT_EQ(BrunMeasureThroughput(node_), KOR_SUCCESS);
        const BRUN_TEST_STATISTICS& after = node_->TestStatistics;
        ASSERT_GT(after.ThroughputTimeStamp, before.ThroughputTimeStamp);
        // Every frame of the run left with its 300 bytes and FCS.
        EXPECT_GE(after.TxByteCount - before.TxByteCount, kFrames * 300);
        EXPECT_GT(after.TxBitsPerSecond, 0u);
        if (*knob == 0) {
            EXPECT_EQ(after.RxByteCount - before.RxByteCount, after.TxByteCount - before.TxByteCount);
            EXPECT_EQ(after.RxBitsPerSecond, after.TxBitsPerSecond);
        } else {
            EXPECT_EQ(after.RxByteCount, before.RxByteCount);
            EXPECT_EQ(after.RxBitsPerSecond, 0u);
        }
        EXPECT_EQ(after.TotalMegabitsPerSecond, after.TxMegabitsPerSecond + after.RxMegabitsPerSecond);
        Close();
    }
}

}  // namespace
}  // namespace parvoxitest

namespace parvoxitest {
namespace {

// The transmit test of slot 29 loads its frames into the transmit rings once (the module's
// custom blast load) and the custom blast of slot 5 has the MAC send them again and again until
// its packet limit: what leaves the adapter is whole loaded frames, more of them than were
// loaded. A head write-back that never moves (the hardware withholding its status) leaves the
// blast nothing more to send; a line that is down ends it before anything is sent.
typedef KOR_STATUS (*TransmitExSlot)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, const uint8_t*,
                                     const char*, volatile uint32_t*);

struct BlastCase {
    const char* name;
    uint16_t deviceId;
    const char* knob;
    KOR_STATUS expected;
    bool headWriteBack;  // the transmit queues count through the head write-back
    bool sentAgain;      // the loaded frames leave more than once
};
constexpr uint32_t kCountByHeadWriteBack = 4;
void PrintTo(const BlastCase& c, std::ostream* out) { *out << c.name; }

class ParvoxCustomBlast : public ParvoxOffloadTests, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(ParvoxCustomBlast, TheLoadedFramesLeaveAgainAndAgainUntilTheLimit) {
    const BlastCase& c = GetParam();
    nlohmann::json faults = {{"wire.loopback_plug", 1}};
    if (*c.knob != 0) {
        faults[c.knob] = 1;
    }
    ASSERT_NO_FATAL_FAILURE(Open(c.deviceId, faults));
    ASSERT_NE(node_->Diagnostics.BrunFuncCustomBlastTransmit, nullptr);
    ASSERT_NE(node_->Diagnostics.BrunFuncTestTransmitEx, nullptr);
    if (c.headWriteBack) {
        ASSERT_EQ(KorSetResourceCalculationMethod(node_->AdapterHandle, kCountByHeadWriteBack, true), KOR_SUCCESS);
    }
    constexpr uint32_t kFrameBytes = 300;
    BRUN_TXRX_PARAMETERS p = TrafficParameters();
    p.PacketSize = kFrameBytes;
    p.PacketsToSend = 24;
    p.PacketCountLimit = 2000;
    volatile uint32_t stop = 0;
    const auto slot = reinterpret_cast<TransmitExSlot>(node_->Diagnostics.BrunFuncTestTransmitEx);
    EXPECT_EQ(slot(node_, &p, nullptr, nullptr, "", &stop), c.expected);
    std::vector<uint64_t> statistics(202);
    ASSERT_EQ(KorGetAdapterStatistics(node_->AdapterHandle, statistics.data()), KOR_SUCCESS);
    const uint64_t frames = statistics[63];
    const uint64_t octets = statistics[65];
    if (c.expected != KOR_SUCCESS) {
        EXPECT_EQ(frames, 0u);
        return;
    }
    EXPECT_GE(node_->TestStatistics.PacketsSent, p.PacketCountLimit);
    if (c.sentAgain) {
        // More frames left than were loaded: the blast sent them more than once.
        EXPECT_GT(frames, p.PacketsToSend);
    } else {
        // A head write-back that never moves leaves the blast nothing to send after its first
        // rewind, which starts each ring up to one before its head: every loaded frame but the
        // last of each ring the load filled to its end. The blast rings share the frames out in
        // multiples of 8 per queue.
        const uint32_t queues = KorGetTransmitQueueCount(node_->AdapterHandle);
        ASSERT_GT(queues, 0u);
        const uint64_t perQueue = ((p.PacketsToSend + queues - 1) / queues + 7) / 8 * 8;
        EXPECT_EQ(frames, p.PacketsToSend - p.PacketsToSend / perQueue);
    }
    // Each is a whole loaded frame with its FCS.
    EXPECT_EQ(octets, frames * (kFrameBytes + 4));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxCustomBlast,
                         ::testing::Values(BlastCase{"tqb", kTqb, "", KOR_SUCCESS, false, true},
                                           BlastCase{"Tqe", kTqe, "", KOR_SUCCESS, false, true},
                                           BlastCase{"TqeHeadWriteBack", kTqe, "", KOR_SUCCESS, true, true},
                                           BlastCase{"TqeHeadWriteBackWithheld", kTqe, "tx_status_withheld",
                                                     KOR_SUCCESS, true, false},
                                           BlastCase{"TqeLinkDown", kTqe, "wire.link_down",
                                                     BRUN_STATUS_ADAPTER_HAS_NO_LINK, false, false}),
                         [](const ::testing::TestParamInfo<BlastCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parvoxitest
