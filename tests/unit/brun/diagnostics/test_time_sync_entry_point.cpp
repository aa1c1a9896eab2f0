// The time-sync test through its entry point, between the two ports of the default host's
// gigabit adapter joined by a cable: the first port runs the primary loop the entry point
// starts, the second port's secondary passes run from its periodic callback. The exchange
// completes on a clean cable, fails when the adapter keeps no transmit time stamps, and an
// adapter without the time-sync offloads is refused before any slot runs.
#include <gtest/gtest.h>

#include "traffic_fixture.h"

namespace time_sync_entry_point {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;
using traffic_test::kSecondPort;

constexpr uint64_t kExchanges = 12;
constexpr uint64_t kCallbackLimit = 500;
constexpr uint32_t kPassesPerCallback = 8;

struct Peer {
    BRUN_TIMESYNC_RUN run;
    BRUN_TIMESYNC_PARAMETERS* secondary;
    volatile uint32_t* primaryStop;
    uint64_t callbacks;
};
Peer* g_peer = nullptr;

void SecondaryPasses(void*) {
    for (uint32_t i = 0; i < kPassesPerCallback; i++) {
        _BrunTimesyncSecondaryPass(&g_peer->run);
    }
    if (g_peer->secondary->DelayResponsesReceived >= kExchanges || ++g_peer->callbacks > kCallbackLimit) {
        *g_peer->primaryStop = BRUN_STOP;
    }
}

class TimeSyncEntryPoint : public GigabitTraffic {
protected:
    void SetUp() override {
        GigabitTraffic::SetUp();
        Cable();
        for (BRUN_TIMESYNC_PARAMETERS* r : {&primary_, &secondary_}) {
            r->IncrementValue = 1;
            r->IncrementUnit = 0;
            r->SyncInterval = 2;  // 2 ms
            r->SyncIntervalUnit = 2;
            r->AdjustmentBufferSize = 4;
        }
        secondary_.Mode = 1;
    }
    void TearDown() override {
        g_peer = nullptr;
        GigabitTraffic::TearDown();
    }
    // Runs the primary through the entry point with the secondary served from its callback;
    // the primary's and the secondary's statuses.
    void RunBoth(KOR_STATUS* primary, KOR_STATUS* secondary) {
        ASSERT_EQ(_BrunStartAdapterForTest(second_, &secondary_.TxRx, nullptr, 1), KOR_SUCCESS);
        volatile uint32_t secondaryStop = 0;
        Peer peer = {{}, &secondary_, &stop_, 0};
        ASSERT_EQ(_BrunTimesyncSecondaryBegin(second_, &secondary_, &secondaryStop, &peer.run), KOR_SUCCESS);
        g_peer = &peer;
        ASSERT_EQ(BrunRegisterTxRxCallback(first_, SecondaryPasses, 1, nullptr), KOR_SUCCESS);
        *primary = BrunTestTimeSync(first_, &primary_, &stop_);
        (void)BrunUnregisterTxRxCallback(first_);
        *secondary = _BrunTimesyncSecondaryEnd(&peer.run);
        g_peer = nullptr;
    }

    BRUN_TIMESYNC_PARAMETERS primary_ = {};
    BRUN_TIMESYNC_PARAMETERS secondary_ = {};
    volatile uint32_t stop_ = 0;
};

TEST_F(TimeSyncEntryPoint, ThePrimaryLoopItStartsServesTheSecondaryAcrossTheCable) {
    KOR_STATUS primary = 1;
    KOR_STATUS secondary = 1;
    ASSERT_NO_FATAL_FAILURE(RunBoth(&primary, &secondary));
    EXPECT_EQ(primary, KOR_SUCCESS);
    EXPECT_EQ(secondary, KOR_SUCCESS);
    EXPECT_GE(secondary_.DelayResponsesReceived, kExchanges) << "the run ended on its exchanges";
    EXPECT_EQ(primary_.FollowUpsSent, primary_.SyncsSent);
    EXPECT_EQ(primary_.DelayResponsesSent, primary_.DelayRequestsReceived);
    EXPECT_EQ(first_->TestState, BRUN_STATE_IDLE);
    uint32_t mode = 7;
    ASSERT_EQ(KorGetDiagnosticParameter(first_->AdapterHandle, &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, 0u) << "the adapter was told its mode";
}

TEST_F(TimeSyncEntryPoint, WithoutTransmitTimeStampsThePrimaryFails) {
    for (const char* port : {kFirstPort, kSecondPort}) {
        SetKnob(port, "ptp_no_timestamp", 1);
    }
    KOR_STATUS primary = 0;
    KOR_STATUS secondary = 0;
    ASSERT_NO_FATAL_FAILURE(RunBoth(&primary, &secondary));
    EXPECT_EQ(primary, BRUN_STATUS_TIME_SYNC_FAILED);
    EXPECT_EQ(secondary, BRUN_STATUS_TIME_SYNC_FAILED);
    EXPECT_EQ(primary_.SyncsSent, 0u);
}

TEST_F(TimeSyncEntryPoint, AnAdapterWithoutTheOffloadsIsRefusedBeforeAnySlotRuns) {
    EXPECT_EQ(BrunTestTimeSync(first_, nullptr, &stop_), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunTestTimeSync(nullptr, &primary_, &stop_), KOR_INVALID_PARAMETER);
    _KorGetAdapterFromHandle(first_->AdapterHandle)->OffloadCapabilities = 0;
    const uint64_t before = Offered(kFirstPort);
    EXPECT_EQ(BrunTestTimeSync(first_, &primary_, &stop_), BRUN_STATUS_TEST_NOT_SUPPORTED);
    EXPECT_EQ(Offered(kFirstPort), before) << "no Sync went out";
    EXPECT_EQ(primary_.SyncsSent, 0u);
}

TEST_F(TimeSyncEntryPoint, AnEmptySlotAnswersNotImplemented) {
    first_->Diagnostics.BrunFuncTestTimesyncSecondaryMode = nullptr;
    EXPECT_EQ(BrunTestTimeSync(first_, &secondary_, &stop_), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(first_->TestState, BRUN_STATE_IDLE);
}

}  // namespace time_sync_entry_point
