// The gigabit QAV and DMA-coalescing tests: their register set-up, the bandwidth windows, and
// whole runs through the test dispatcher on the model's transmit scheduler on a held clock,
// each failing under the knob that breaks what it measures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "debug_log_capture.h"
#include "diag/tremix_diag_qav.h"
#include "long_pass.h"
#include "test_tremix_diag_node_fixture.h"

namespace tremixqavtest {

using namespace tremixtest;

constexpr uint16_t kQavGqab = 0x1533;  // MAC type 70
constexpr uint16_t kQavGqag = 0x15F2;  // MAC type 72
constexpr uint16_t kQavGqai = 0x1521;  // without the QAV tests
constexpr uint32_t kBenchmarkClass = 1;  // the debug class of the engine's bandwidth readings

class TremixQav : public TremixDiagNode {
protected:
    uint32_t R(uint32_t offset) { return Reg(node_->AdapterHandle, offset); }
    void W(uint32_t offset, uint32_t value) { SetReg(node_->AdapterHandle, offset, value); }
    BRUN_QAV_CONFIGURATION Configuration(uint8_t queues) {
        BRUN_QAV_CONFIGURATION c = {};
        c.TxPacketMaxSize = 4096;
        c.NumberOfQueues = queues;
        c.Queues = queue_;
        return c;
    }
    // An adapter with the QAV engine on a held clock, under a knob unless it is null.
    void StartRun(uint16_t deviceId, const char* knob, int64_t value) {
        ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, deviceId)}));
        ASSERT_NO_FATAL_FAILURE(HoldClock());
        ASSERT_NE(node_->Diagnostics.BrunFuncQavTestsEngine, nullptr);
        if (knob != nullptr) {
            SetFault(knob, value);
        }
    }
    BRUN_QAV_QUEUE_PARAMETERS queue_[16] = {};
};

struct GlobalCase {
    const char* name;
    uint32_t maxSize;
    uint32_t fetching;
    uint32_t launch;
    uint8_t fetchTimer;
    uint8_t launchTimer;
    KOR_STATUS expected;
    uint32_t maxPacket;  // 0x355C after the call
    uint32_t control;    // 0x3570 after the call, from 0xFFFF0331 before
};

const GlobalCase kGlobalCases[] = {
    {"LargestSizeAccepted", 0x25FF, 0, 0, 0, 0, 0, 0x97, 0xFFFF0001},
    {"SizeOneAboveRefused", 0x2600, 0, 0, 0, 0, 1, 0x3F, 0xFFFF0331},
    {"MostEmptyFirstAndSr", 4096, 1, 1, 0, 0, 0, 0x40, 0xFFFF0111},
    {"FetchTimer", 4096, 0, 0, 1, 0, 0, 0x40, 0xFFFF0021},
    {"LaunchTimerReplacesTheUpperHalf", 4096, 0, 0, 0, 1, 0, 0x40, 0x00100201},
    {"UnknownFetchingPolicyRefused", 4096, 2, 0, 0, 0, 1, 0x3F, 0xFFFF0331},
    {"UnknownLaunchPolicyRefused", 4096, 0, 2, 0, 0, 1, 0x3F, 0xFFFF0331},
};

class TremixQavGlobal : public TremixQav, public ::testing::WithParamInterface<GlobalCase> {};

TEST_P(TremixQavGlobal, ProgramsOrRefusesBeforeWriting) {
    const GlobalCase& g = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kQavGqab)}));
    W(BRUN_QAV_REG_MAX_PACKET, 0x3F);
    W(BRUN_QAV_REG_CONTROL, 0xFFFF0331);
    BRUN_QAV_CONFIGURATION c = Configuration(1);
    c.TxPacketMaxSize = g.maxSize;
    c.QavModeActive = 1;
    c.FetchingPolicy = g.fetching;
    c.LaunchPolicy = g.launch;
    c.FetchTimerEnabled = g.fetchTimer;
    c.LaunchTimerEnabled = g.launchTimer;
    EXPECT_EQ(_BrunSetQavConfigurationGlobalParameters(node_, &c), g.expected);
    EXPECT_EQ(R(BRUN_QAV_REG_MAX_PACKET), g.maxPacket);
    EXPECT_EQ(R(BRUN_QAV_REG_CONTROL), g.control);
}

INSTANTIATE_TEST_SUITE_P(Cases, TremixQavGlobal, ::testing::ValuesIn(kGlobalCases),
                         [](const ::testing::TestParamInfo<GlobalCase>& info) { return std::string(info.param.name); });

TEST_F(TremixQav, AQueueSetWritesEveryFieldAndARefusalStopsWhereItIsFound) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kQavGqab)}));
    BRUN_QAV_CONFIGURATION c = Configuration(4);
    W(_BrunQavShaper(1), 0x12340000);
    W(_BrunQavCreditMax(1), 0xABCD0000);
    queue_[1] = {1, 17, 9, 1, 2, 1, 0x1234, 0x5678};
    ASSERT_EQ(_BrunSetQavConfigurationQueueParameters(node_, 1, &c), 0);
    EXPECT_EQ((R(BRUN_QAV_REG_TX_BUFFER_SIZES) >> 6) & 0x3F, 17u);
    const uint32_t control = R(_BrunQavTxDescriptorControl(1));
    EXPECT_EQ(control & 0x1F, 9u);
    EXPECT_NE(control & (1u << 25), 0u);
    EXPECT_NE(control & (1u << 27), 0u);
    EXPECT_EQ(R(_BrunQavShaper(1)), 0x80000000u | 0x12340000u | 0x1234u);
    EXPECT_EQ(R(_BrunQavCreditMax(1)), 0xABCD5678u);
    EXPECT_EQ((R(BRUN_QAV_REG_PRIORITIES) >> 2) & 3, 2u);

    // A buffer size of 61 is refused before any register is written.
    const uint32_t sizes = R(BRUN_QAV_REG_TX_BUFFER_SIZES);
    queue_[2] = {1, 61, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(_BrunSetQavConfigurationQueueParameters(node_, 2, &c), 1);
    EXPECT_EQ(R(BRUN_QAV_REG_TX_BUFFER_SIZES), sizes);
    EXPECT_EQ(R(_BrunQavTxDescriptorControl(2)) & (1u << 25), 0u);

    // An idle slope of 61035 on queue 1 is refused after the buffer and descriptor writes.
    queue_[1] = {1, 5, 3, 0, 0, 1, 61035, 0};
    EXPECT_EQ(_BrunSetQavConfigurationQueueParameters(node_, 1, &c), 1);
    EXPECT_EQ((R(BRUN_QAV_REG_TX_BUFFER_SIZES) >> 6) & 0x3F, 5u);
    EXPECT_EQ(R(_BrunQavTxDescriptorControl(1)) & 0x1F, 3u);
    EXPECT_EQ(R(_BrunQavShaper(1)) & 0xFFFF, 0x1234u) << "the shaper keeps its old slope";
    // A queue beyond the configuration's count is refused.
    EXPECT_EQ(_BrunSetQavConfigurationQueueParameters(node_, 4, &c), 1);
}

struct SlopeCase {
    const char* name;
    uint16_t deviceId;
    uint32_t test;
    uint32_t slope;
};

const SlopeCase kSlopeCases[] = {
    {"Type70OneQueue", kQavGqab, BRUN_QAV_TEST_ONE_QUEUE, 15258},
    {"Type70FetchTime", kQavGqab, BRUN_QAV_TEST_FETCH_TIME, 61034},
    {"Type72OneQueue", kQavGqag, BRUN_QAV_TEST_ONE_QUEUE, 6103},
    {"Type72FetchTime", kQavGqag, BRUN_QAV_TEST_FETCH_TIME, 24413},
};

class TremixQavSlope : public TremixQav, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(TremixQavSlope, TheSetUpProgramsQueue0sIdleSlopeAndTheRestoreUndoesIt) {
    const SlopeCase& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, s.deviceId)}));
    const uint32_t before = R(_BrunQavShaper(0));
    const uint32_t controlBefore = R(BRUN_QAV_REG_CONTROL);
    BRUN_QAV_CONFIGURATION c = Configuration(0);
    KOR_LINK_SETTINGS settings = {};
    ASSERT_EQ(_BrunConfigureQavTest(node_, s.test, &settings, &c), 0);
    EXPECT_EQ(R(_BrunQavShaper(0)) & 0xFFFF, s.slope);
    EXPECT_NE(R(_BrunQavShaper(0)) & 0x80000000u, 0u);
    EXPECT_NE(R(BRUN_QAV_REG_CONTROL) & 1u, 0u) << "QAV mode on";
    _BrunGqabSaveRestoreQavRegisters(node_, BRUN_QAV_RESTORE);
    EXPECT_EQ(R(_BrunQavShaper(0)), before);
    EXPECT_EQ(R(BRUN_QAV_REG_CONTROL), controlBefore);
}

INSTANTIATE_TEST_SUITE_P(Generations, TremixQavSlope, ::testing::ValuesIn(kSlopeCases),
                         [](const ::testing::TestParamInfo<SlopeCase>& info) { return std::string(info.param.name); });

TEST_F(TremixQav, AnUnknownTestIsRefusedByTheSetUp) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kQavGqab)}));
    BRUN_QAV_CONFIGURATION c = Configuration(0);
    KOR_LINK_SETTINGS settings = {};
    EXPECT_EQ(_BrunConfigureQavTest(node_, 55, &settings, &c), 1);
    EXPECT_EQ(_BrunConfigureQavTest(node_, BRUN_QAV_TEST_ONE_QUEUE, nullptr, &c), 1);
    _BrunGqabSaveRestoreQavRegisters(node_, BRUN_QAV_RESTORE);
}

// Queue 0's readings, in percent of its expectation, stage by stage, and the check's verdicts.
struct WindowCase {
    const char* name;
    std::vector<uint32_t> percents;
    std::vector<uint32_t> verdicts;
};

const WindowCase kWindowCases[] = {
    {"FourPercentAboveWithinTheSpread", {104, 104, 103}, {1, 1, 1}},
    {"SpreadOfSixPercentInsideTheWindow", {97, 103}, {1, 0}},
    {"BelowTheWindow", {94}, {0}},
    {"AboveTheWindow", {106}, {0}},
};

class TremixQavWindow : public TremixQav, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(TremixQavWindow, JudgesEachStageOnTheVirtualClock) {
    const WindowCase& w = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kQavGqab)}));
    ASSERT_NO_FATAL_FAILURE(HoldClock());
    constexpr uint32_t kStageMs = 500;
    ASSERT_EQ(_BrunGqabQavCheckBandwidth(node_, BRUN_QAV_TEST_ONE_QUEUE, 0), 1u);
    for (size_t i = 0; i < w.percents.size(); ++i) {
        KorDelayMilliseconds(kStageMs);
        // 25% of the line: the packets of 8192 bits that fill a quarter of the stage at 1 Gb/s.
        const uint64_t packets = 1000000000ull / 4 * kStageMs / 1000 / 8192 * w.percents[i] / 100;
        W(_BrunQavPacketCounter(0), (uint32_t)packets);
        EXPECT_EQ(_BrunGqabQavCheckBandwidth(node_, BRUN_QAV_TEST_ONE_QUEUE, (uint32_t)i + 1), w.verdicts[i])
            << "stage " << i + 1;
        EXPECT_EQ(R(_BrunQavPacketCounter(0)), 0u) << "the counter is cleared by the check";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TremixQavWindow, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Each queue's bandwidth the engine measured, stage by stage, from its benchmark log.
std::map<uint32_t, std::vector<uint64_t>> MeasuredBandwidths(const std::string& log) {
    std::map<uint32_t, std::vector<uint64_t>> measured;
    const std::string mark = "]\n\tBWmin\t:";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t open = log.rfind('[', at);
        const size_t bw = log.find("\tBW\t:", at);
        if (open == std::string::npos || bw == std::string::npos) {
            break;
        }
        measured[(uint32_t)std::stoul(log.substr(open + 1, at - open - 1))].push_back(
            std::stoull(log.substr(bw + 5)));
    }
    return measured;
}

// A whole run through the dispatcher: the adapter, the test, a knob (or none) and the result.
struct RunCase {
    const char* name;
    uint16_t deviceId;
    BRUN_TEST_ID test;
    const char* knob;
    int64_t value;
    KOR_STATUS expected;
};

// Whole bandwidth runs on the model's credit shaper, the clock held: the engine's reading of
// every stage must be the shaped bandwidth (a quarter of the line on queue 0, 12% on queue 1
// of test 52; the shaper's credit covers the frames' line overhead too, so the reading is 97.7%
// of it), and a wrong shaping must fail the test by the bandwidth it measured.
// A run sends frames for every stage it measures, a long pass that checks values: the
// sanitizer build runs one of each test (51 passing, 52 failing at its first stage) and the
// g++ build every case.
struct BandwidthCase : RunCase {
    uint32_t lowPercent;  // every reading, in percent of its queue's expectation
    uint32_t highPercent;
    bool inSanitizerBuild;
};

const BandwidthCase kBandwidthCases[] = {
    {{"OneQueue70", kQavGqab, 51, nullptr, 0, KOR_SUCCESS}, 97, 99, true},
    {{"OneQueue72", kQavGqag, 51, nullptr, 0, KOR_SUCCESS}, 97, 99, false},
    {{"TwoQueues70", kQavGqab, 52, nullptr, 0, KOR_SUCCESS}, 97, 99, false},
    {{"TwoQueues72", kQavGqag, 52, nullptr, 0, KOR_SUCCESS}, 97, 99, false},
    // Not shaped, the queue takes the whole line: four times its expectation.
    {{"OneQueueAtLineRate", kQavGqab, 51, "qav_bandwidth_ignored", 1, BRUN_STATUS_QAV_ONE_QUEUE_FAILED}, 300, 400, false},
    {{"TwoQueuesAtLineRate", kQavGqag, 52, "qav_bandwidth_ignored", 1, BRUN_STATUS_QAV_TWO_QUEUES_FAILED}, 150, 400,
     true},
    {{"OneQueueTenPercentSlow", kQavGqab, 51, "qav_bandwidth_percent", 90, BRUN_STATUS_QAV_ONE_QUEUE_FAILED}, 87, 89,
     false},
};

class TremixQavBandwidth : public TremixQav, public ::testing::WithParamInterface<BandwidthCase> {};

TEST_P(TremixQavBandwidth, MeasuresTheShapedBandwidth) {
    const BandwidthCase& b = GetParam();
    if (!b.inSanitizerBuild) {
        LUMORA_LONG_PASS_IN_GXX_BUILD("a bandwidth run measures every stage; one run of each test runs in both builds");
    }
    ASSERT_NO_FATAL_FAILURE(StartRun(b.deviceId, b.knob, b.value));
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = lumora_test::CaptureDebugLog([&] {
        KorSetDebugPrintMask(kBenchmarkClass);  // the engine's readings alone
        status = Run(b.test);
    });
    EXPECT_EQ(status, b.expected) << std::hex << status;
    const std::map<uint32_t, std::vector<uint64_t>> measured = MeasuredBandwidths(log);
    const uint64_t expected[2] = {250000000, b.test == 52 ? 120000000u : 0u};
    // A passing run judged the nine stages after the start; a failing one stopped at the first
    // queue out of its window, queue 0 here.
    ASSERT_EQ(measured.count(0), 1u) << "no reading of queue 0";
    for (uint32_t q = 0; q < 2 && expected[q] != 0 && (q == 0 || b.expected == KOR_SUCCESS); ++q) {
        ASSERT_EQ(measured.count(q), 1u) << "no reading of queue " << q;
        const std::vector<uint64_t>& readings = measured.at(q);
        if (b.expected == KOR_SUCCESS) {
            EXPECT_EQ(readings.size(), 9u);
        }
        for (size_t i = 0; i < readings.size(); ++i) {
            EXPECT_GE(readings[i] * 100, expected[q] * b.lowPercent) << "queue " << q << " stage " << i + 1;
            EXPECT_LE(readings[i] * 100, expected[q] * b.highPercent) << "queue " << q << " stage " << i + 1;
        }
    }
    EXPECT_EQ(R(BRUN_QAV_REG_CONTROL) & 1u, 0u) << "QAV mode is put back";
}

INSTANTIATE_TEST_SUITE_P(Runs, TremixQavBandwidth, ::testing::ValuesIn(kBandwidthCases),
                         [](const ::testing::TestParamInfo<BandwidthCase>& info) {
                             return std::string(info.param.name);
                         });

// Whole runs of the priority and fetch-time tests: each passes on a clean model and fails
// under its knob.

const RunCase kRunCases[] = {
    {"Priority70", kQavGqab, 53, nullptr, 0, KOR_SUCCESS},
    {"PriorityRoundRobin", kQavGqab, 53, "qav_round_robin", 1, BRUN_STATUS_QAV_PRIORITY_FAILED},
    {"FetchTime70", kQavGqab, 54, nullptr, 0, KOR_SUCCESS},
    {"FetchTime72", kQavGqag, 54, nullptr, 0, KOR_SUCCESS},
    {"FetchTimeLaunchIgnored", kQavGqab, 54, "qav_launch_time_ignored", 1, BRUN_STATUS_QAV_FETCH_TIME_FAILED},
};

class TremixQavRun : public TremixQav, public ::testing::WithParamInterface<RunCase> {};

TEST_P(TremixQavRun, MeasuresWhatTheSchedulerDid) {
    const RunCase& r = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRun(r.deviceId, r.knob, r.value));
    const uint32_t sizes = R(BRUN_QAV_REG_TX_BUFFER_SIZES);
    EXPECT_EQ(Run(r.test), r.expected);
    EXPECT_EQ(R(BRUN_QAV_REG_CONTROL) & 1u, 0u) << "QAV mode is put back";
    EXPECT_EQ(R(BRUN_QAV_REG_TX_BUFFER_SIZES), sizes);
}

INSTANTIATE_TEST_SUITE_P(Runs, TremixQavRun, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

struct DmacCase {
    const char* name;
    const char* knob;
    bool passes;
};

const DmacCase kDmacCases[] = {
    {"Clean", nullptr, true},
    {"CoalescingNeverEngages", "dmac_inactive", false},
};

class TremixDmac : public TremixQav, public ::testing::WithParamInterface<DmacCase> {};

TEST_P(TremixDmac, APacedTransferUnderCoalescingLeavesItOn) {
    const DmacCase& d = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kQavGqab)}));
    if (d.knob != nullptr) {
        SetFault(d.knob, 1);
    }
    W(BRUN_QAV_REG_DMAC_CONTROL, 2);  // a watchdog of 2: packets paced 128 us apart
    const uint32_t before = R(BRUN_QAV_REG_DMAC_COUNT);
    const KOR_STATUS status = Run(50);
    EXPECT_EQ(status == KOR_SUCCESS, d.passes) << std::hex << status;
    EXPECT_NE(R(BRUN_QAV_REG_DMAC_CONTROL) & 0x80000000u, 0u) << "coalescing stays enabled";
    EXPECT_EQ(R(BRUN_QAV_REG_DMAC_COUNT) > before, d.passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, TremixDmac, ::testing::ValuesIn(kDmacCases),
                         [](const ::testing::TestParamInfo<DmacCase>& info) { return std::string(info.param.name); });

TEST_F(TremixQav, OtherGenerationsHaveNeitherSlot) {
    ASSERT_NO_FATAL_FAILURE(StartNode({TremixFunction(kBus, kQavGqai)}));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestDmac, nullptr);
    EXPECT_EQ(node_->Diagnostics.BrunFuncQavTestsEngine, nullptr);
    EXPECT_NE(Run(51), KOR_SUCCESS);
    EXPECT_NE(Run(50), KOR_SUCCESS);
}

}  // namespace tremixqavtest
