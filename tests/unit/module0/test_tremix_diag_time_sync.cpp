// The engine's time-sync tests on two gigabit ports joined by a cable, on virtual time: the
// primary and secondary loops bring the two clocks together, fail when the adapter drops its
// transmit time stamps, refuse a step beyond their bound and keep no buffer; the support test
// passes on looped frames and fails without time stamps; generations without the clock leave the
// slots empty.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "test_tremix_txrx_fixture.h"
#include "time_sync_peers.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqai = 0x1521;
constexpr uint16_t kGqi = 0x105E;
constexpr KOR_STATUS kNotSupported = 0xC86B8014;
constexpr KOR_STATUS kTimeSyncFailed = 0xC86B8017;
constexpr uint64_t kNsPerMs = 1'000'000;
// Two reads of the clocks a few register accesses apart (each takes some virtual time, more on a
// loaded machine): agreement within this, against clocks milliseconds apart, is convergence.
constexpr uint64_t kAgreementNs = 200'000;
// The time a frame takes through the cable, on the host's clock.
constexpr int64_t kCableDelayUs = 5;

using time_sync_test::TimesyncLoop;
typedef KOR_STATUS (*TimesyncSupport)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*,
                                      volatile uint32_t*);

class TremixDiagTimeSync : public TremixTraffic {
protected:
    // Two cabled ports as nodes of the adapter list, started for a test and linked.
    void StartCabledNodes(uint16_t deviceId = kGqai) {
        ASSERT_NO_FATAL_FAILURE(StartCabledHost(deviceId));
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        for (int i = 0; i < 2; i++) {
            nodes_[i] = BrunGetNthAdapter(list_, i);
            ASSERT_NE(nodes_[i], nullptr);
            ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, nodes_[i]), KOR_SUCCESS);
        }
    }
    // From here the host's clock moves only by what the program waits and the cable takes a
    // fixed time: how busy the machine is changes neither the loops' pace nor the clocks'
    // readings.
    void HoldTheClock() {
        for (const char* location : {"0000:18:00.0", "0000:18:00.1"}) {
            host().function(*hostsim::PciLocation::parse(location))->update([](hostsim::FunctionDescription& d) {
                d.faults["wire.delay_us"] = kCableDelayUs;
            });
        }
        hostsim::VirtualClock(dir()).hold(true);
    }
    void PrepareForLoops() {
        peers_.PrepareRecords();  // system time counts nanoseconds: unit exponent 0
        for (int i = 0; i < 2; i++) {
            ASSERT_EQ(_BrunStartAdapterForTest(nodes_[i], &records_[i].TxRx, nullptr, 1), KOR_SUCCESS);
            ASSERT_NO_FATAL_FAILURE(LinkForTraffic(nodes_[i]->AdapterHandle, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));
        }
    }
    void TearDown() override {
        BrunFreeAdapterList(&list_);
        TremixTraffic::TearDown();
    }
    void DropTimestamps() {
        for (const char* location : {"0000:18:00.0", "0000:18:00.1"}) {
            host().function(*hostsim::PciLocation::parse(location))->update([](hostsim::FunctionDescription& d) {
                d.faults["ptp_no_timestamp"] = 1;
            });
        }
    }
    int64_t SecondaryOffset() { return peers_.SecondaryOffset(); }
    TimesyncLoop Slot(int i) { return peers_.Slot(i); }
    void RunLoops(int looping, KOR_STATUS* primary, KOR_STATUS* secondary) {
        peers_.RunLoops(looping, primary, secondary);
    }

    BRUN_ADAPTER_LIST list_ = nullptr;
    time_sync_test::TimeSyncPeers peers_;
    BRUN_ADAPTER_NODE** nodes_ = peers_.Nodes;
    BRUN_TIMESYNC_PARAMETERS* records_ = peers_.Records;
};

struct LoopCase {
    const char* name;
    int looping;            // the node whose slot runs the loop (0 primary, 1 secondary)
    int64_t initialStepNs;  // the primary's clock is this far ahead of the secondary's at the start
};

class TremixTimeSyncConvergence : public TremixDiagTimeSync, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TremixTimeSyncConvergence, TheSecondaryClockMeetsThePrimarysAndTheLoopsStopOnTheStopWord) {
    const LoopCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartCabledNodes());
    HoldTheClock();
    ASSERT_NO_FATAL_FAILURE(PrepareForLoops());
    // A clock is only ever moved forward here: the primary's for a positive step, else the
    // secondary's.
    const int stepped = c.initialStepNs > 0 ? 0 : 1;
    ASSERT_EQ(KorAdjustSystemTime(nodes_[stepped]->AdapterHandle, std::llabs(c.initialStepNs)), KOR_SUCCESS);
    const int64_t offsetBefore = SecondaryOffset();
    ASSERT_GT(std::llabs(offsetBefore), (long long)kAgreementNs) << "the clocks start apart";
    const int64_t outstanding = OutstandingAllocations();

    KOR_STATUS primary = 0;
    KOR_STATUS secondary = 0;
    ASSERT_NO_FATAL_FAILURE(RunLoops(c.looping, &primary, &secondary));
    EXPECT_EQ(primary, KOR_SUCCESS);
    EXPECT_EQ(secondary, KOR_SUCCESS);
    const BRUN_TIMESYNC_PARAMETERS& p = records_[0];
    const BRUN_TIMESYNC_PARAMETERS& s = records_[1];
    EXPECT_GE(s.DelayResponsesReceived, peers_.Exchanges) << "the run ended on its exchanges, not its time limit";
    EXPECT_GE(p.SyncsSent, s.SyncsReceived);
    EXPECT_EQ(p.FollowUpsSent, p.SyncsSent);
    EXPECT_GE(s.FollowUpsReceived, s.DelayRequestsSent);
    EXPECT_EQ(p.DelayResponsesSent, p.DelayRequestsReceived);
    EXPECT_EQ(s.RefusedSteps, 0u);
    EXPECT_GT(s.PathDelay, 0) << "the cable takes time";
    EXPECT_LT(s.PathDelay, (int64_t)kAgreementNs);
    EXPECT_LT(std::llabs(SecondaryOffset()), (long long)kAgreementNs) << "offset before: " << offsetBefore;
    EXPECT_EQ(s.AdjustmentBuffer, nullptr);
    EXPECT_EQ(OutstandingAllocations(), outstanding) << "the loops free what they allocate";
    EXPECT_EQ(nodes_[c.looping]->TestState, BRUN_STATE_IDLE);
}

const LoopCase kLoopCases[] = {
    {"PrimaryLoopAhead", 0, 5 * (int64_t)kNsPerMs},
    {"SecondaryLoopAhead", 1, 5 * (int64_t)kNsPerMs},
    {"SecondaryLoopBehind", 1, -3 * (int64_t)kNsPerMs},
};
INSTANTIATE_TEST_SUITE_P(Cable, TremixTimeSyncConvergence, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

TEST_F(TremixDiagTimeSync, DroppedTransmitTimestampsFailBothLoopsAndLeaveTheClockAlone) {
    ASSERT_NO_FATAL_FAILURE(StartCabledNodes());
    HoldTheClock();  // the two clocks are read apart: real time between the reads would move them
    ASSERT_NO_FATAL_FAILURE(PrepareForLoops());
    ASSERT_EQ(KorAdjustSystemTime(nodes_[0]->AdapterHandle, 5 * (int64_t)kNsPerMs), KOR_SUCCESS);
    const int64_t offsetBefore = SecondaryOffset();
    DropTimestamps();
    KOR_STATUS primary = 0;
    KOR_STATUS secondary = 0;
    ASSERT_NO_FATAL_FAILURE(RunLoops(0, &primary, &secondary));
    EXPECT_EQ(primary, kTimeSyncFailed);
    EXPECT_EQ(secondary, kTimeSyncFailed);
    EXPECT_EQ(records_[0].SyncsSent, 0u);
    EXPECT_EQ(records_[0].FollowUpsSent, 0u);
    EXPECT_GT(records_[1].SyncsReceived, 0u) << "the Syncs still arrive";
    EXPECT_EQ(records_[1].DelayResponsesReceived, 0u);
    EXPECT_LT(std::llabs(SecondaryOffset() - offsetBefore), (long long)kAgreementNs);
}

TEST_F(TremixDiagTimeSync, AStepBeyondTheBoundIsRefusedAndReported) {
    ASSERT_NO_FATAL_FAILURE(StartCabledNodes());
    HoldTheClock();  // the two clocks are read apart: real time between the reads would move them
    ASSERT_NO_FATAL_FAILURE(PrepareForLoops());
    // 100 s ahead: beyond the 64 s the secondary steps by at most.
    ASSERT_EQ(KorAdjustSystemTime(nodes_[0]->AdapterHandle, 100'000 * (int64_t)kNsPerMs), KOR_SUCCESS);
    const int64_t offsetBefore = SecondaryOffset();
    KOR_STATUS primary = 0;
    KOR_STATUS secondary = 0;
    ASSERT_NO_FATAL_FAILURE(RunLoops(1, &primary, &secondary));
    EXPECT_EQ(primary, KOR_SUCCESS);
    EXPECT_EQ(secondary, kTimeSyncFailed);
    // Every exchange that completed was refused; none reached the averaging.
    EXPECT_GE(records_[1].DelayResponsesReceived, peers_.Exchanges);
    EXPECT_GT(records_[1].RefusedSteps, 0u);
    EXPECT_EQ(records_[1].AdjustmentCount, 0u);
    EXPECT_LT(std::llabs(SecondaryOffset() - offsetBefore), (long long)kAgreementNs) << "the clock was not stepped";
}

TEST_F(TremixDiagTimeSync, TheSecondaryRefusesAnEmptyAdjustmentBufferAndFreesItOnEveryPath) {
    ASSERT_NO_FATAL_FAILURE(StartCabledNodes());
    ASSERT_NO_FATAL_FAILURE(PrepareForLoops());
    TimesyncLoop secondary = Slot(1);
    ASSERT_NE(secondary, nullptr);
    const int64_t outstanding = OutstandingAllocations();
    volatile uint32_t stop = BRUN_STOP;
    records_[1].AdjustmentBufferSize = 0;
    EXPECT_EQ(secondary(nodes_[1], &records_[1], &stop), KOR_INVALID_PARAMETER);
    EXPECT_EQ(records_[1].AdjustmentBuffer, nullptr);
    EXPECT_EQ(OutstandingAllocations(), outstanding);

    // Stopped at once: both buffers come and go.
    records_[1].AdjustmentBufferSize = 4;
    EXPECT_EQ(secondary(nodes_[1], &records_[1], &stop), kTimeSyncFailed) << "no exchange completed";
    EXPECT_EQ(records_[1].AdjustmentBuffer, nullptr);
    EXPECT_EQ(OutstandingAllocations(), outstanding);

#if defined(KOR_TRACK_ALLOCATIONS)
    // Either allocation refused: "Not enough space", nothing kept.
    for (uint64_t nth = 1; nth <= 2; nth++) {
        KorSetAllocationFault(nth, false);
        EXPECT_EQ(secondary(nodes_[1], &records_[1], &stop), KOR_NOT_ENOUGH_SPACE) << nth;
        KorSetAllocationFault(0, false);
        EXPECT_EQ(records_[1].AdjustmentBuffer, nullptr);
        EXPECT_EQ(OutstandingAllocations(), outstanding) << nth;
    }
#endif
    EXPECT_EQ(secondary(nullptr, &records_[1], &stop), KOR_INVALID_PARAMETER);
    EXPECT_EQ(Slot(0)(nullptr, &records_[0], &stop), KOR_INVALID_PARAMETER);
}

struct SupportCase {
    const char* name;
    uint16_t deviceId;
    bool dropTimestamps;
    bool clock;  // the generation's module has the IEEE 1588 clock
    KOR_STATUS expected;
};
class TremixTimeSyncSupport : public TremixDiagTimeSync, public ::testing::WithParamInterface<SupportCase> {};

TEST_P(TremixTimeSyncSupport, LoopedFramesWithReadableTimestampsOrTheEmptySlot) {
    const SupportCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartCabledNodes(c.deviceId));
    if (c.dropTimestamps) {
        DropTimestamps();
    }
    volatile uint32_t stop = 0;
    EXPECT_EQ(BrunTestTimeSyncOffload(nodes_[0], nullptr, &stop), c.expected);
    const BRUN_DIAGNOSTIC_FUNCTIONS& d = nodes_[0]->Diagnostics;
    EXPECT_EQ(d.BrunFuncTestTimeSyncOffload != nullptr, c.clock);
    EXPECT_EQ(d.BrunFuncTestTimesyncPrimaryMode != nullptr, c.clock);
    EXPECT_EQ(d.BrunFuncTestTimesyncSecondaryMode != nullptr, c.clock);
}

const SupportCase kSupportCases[] = {
    {"Gqai", kGqai, false, true, KOR_SUCCESS},
    {"GqaiDropped", kGqai, true, true, kTimeSyncFailed},
    // The entry point refuses it from the capability word before it would reach the empty slot.
    {"GqiWithoutClock", kGqi, false, false, kNotSupported},
};
INSTANTIATE_TEST_SUITE_P(Generations, TremixTimeSyncSupport, ::testing::ValuesIn(kSupportCases),
                         [](const ::testing::TestParamInfo<SupportCase>& i) { return std::string(i.param.name); });

}  // namespace
