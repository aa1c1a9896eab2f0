// The engine's time-to-link measurement on the loopback adapter, whose link comes up a set
// time after each link reset on the virtual clock and may flop at set times, and the generic
// IEEE statistics slot over a family's hardware counters.
#include <gtest/gtest.h>

#include <vector>

#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "diagnostics_fixture.h"

namespace time_to_link_test {

using diagnostics_test::DiagnosticsHost;

uint64_t NowMs() { return KorGetTimeStamp() / KorGetTimeStampsPerMillisecond(); }

class TimeToLink : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        // Times are measured on the host's clock: held, it moves only by what the test waits.
        hostsim::VirtualClock* clock = hostsim::activeVirtualClock();
        ASSERT_NE(clock, nullptr);
        clock->hold(true);
        current_ = this;
        device_.loopbackMode = 0;
        KOR_ADAPTER_OPERATIONS& o = _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations;
        o.ResetLink = [](KOR_ADAPTER_HANDLE, void*, void*) {
            current_->resets_++;
            current_->resetAt_ = NowMs();
            current_->lastQuery_ = current_->resetAt_;
            return KOR_SUCCESS;
        };
        o.GetLinkState = [](KOR_ADAPTER_HANDLE, uint32_t* record) {
            auto* state = reinterpret_cast<KOR_LINK_STATE*>(record);
            const bool up =
                current_->linkAfterMs_ >= 0 && NowMs() >= current_->resetAt_ + (uint64_t)current_->linkAfterMs_;
            state->LinkUp = up ? 1 : 0;
            state->Speed = up ? 0x20 : 0;
            state->Loopback = 0;
            return KOR_SUCCESS;
        };
        // The latch: whether a flop (milliseconds after the reset) fell since the last query.
        o.HasLinkChanged = [](KOR_ADAPTER_HANDLE) {
            const uint64_t now = NowMs();
            bool changed = false;
            for (uint64_t at : current_->flopsMs_) {
                const uint64_t when = current_->resetAt_ + at;
                changed = changed || (when > current_->lastQuery_ && when <= now);
            }
            current_->lastQuery_ = now;
            return changed;
        };
    }
    void TearDown() override {
        current_ = nullptr;
        DiagnosticsHost::TearDown();
    }

    static inline TimeToLink* current_ = nullptr;
    int64_t linkAfterMs_ = 1500;  // -1: never
    std::vector<uint64_t> flopsMs_;
    uint64_t resetAt_ = 0, lastQuery_ = 0;
    uint32_t resets_ = 0;
};

// The link poll looks every 100 ms: the time is at least the link's delay, and well below the
// first flop check's 600 ms more (the host's clock may run on a little while the test runs).
TEST_F(TimeToLink, MeasuresFromTheLinkResetToTheFirstValidLink) {
    KOR_LINK_SETTINGS settings = {};
    for (const int64_t delay : {1500, 2730, 40}) {
        linkAfterMs_ = delay;
        const uint32_t ms = _BrunGenericTestTimeToLink(node_, delay == 1500 ? &settings : nullptr, nullptr);
        EXPECT_GE(ms, (uint32_t)delay) << delay;
        EXPECT_LT(ms, (uint32_t)delay + 600) << delay;
    }
    EXPECT_EQ(resets_, 3u);
}

// A flop during the first attempt's checks: the second attempt finds the link up at once and
// the clock ran on from the first reset, through the checks up to the flop.
TEST_F(TimeToLink, AFlopRestartsTheCheckButNotTheClock) {
    flopsMs_ = {1500 + 900};  // falls in the second check of the first attempt
    const uint32_t ms = _BrunGenericTestTimeToLink(node_, nullptr, nullptr);
    EXPECT_GE(ms, 1500u + 2 * 600u);
    EXPECT_LT(ms, 1500u + 2 * 600u + 600u);  // not through the second attempt's checks
    EXPECT_EQ(resets_, 1u);
}

TEST_F(TimeToLink, FailsWithoutLinkOrWhenEveryAttemptFlops) {
    linkAfterMs_ = -1;
    EXPECT_EQ(_BrunGenericTestTimeToLink(node_, nullptr, nullptr), BRUN_TIME_TO_LINK_FAILED);
    linkAfterMs_ = 100;
    for (uint64_t at = 150; at < 30000; at += 600) {
        flopsMs_.push_back(at);
    }
    EXPECT_EQ(_BrunGenericTestTimeToLink(node_, nullptr, nullptr), BRUN_TIME_TO_LINK_FAILED);
    EXPECT_EQ(_BrunGenericTestTimeToLink(nullptr, nullptr, nullptr), BRUN_TIME_TO_LINK_FAILED);
}

// The entry point: the family's slot and its time when it has one, the engine's measurement
// when it has none or answers Not Implemented.
KOR_STATUS FamilyTimeToLink(BRUN_ADAPTER_NODE*, KOR_LINK_SETTINGS*, uint32_t value, uint32_t* timeToLink) {
    *timeToLink = 4321 + value;
    return value == 99 ? KOR_NOT_IMPLEMENTED : KOR_SUCCESS;
}

TEST_F(TimeToLink, TheEntryPointTakesTheFamilysTimeOrMeasuresItself) {
    EXPECT_EQ(BrunTestTimeToLink(nullptr, nullptr, 0, nullptr), 0u);
    linkAfterMs_ = 700;
    const uint32_t measured = BrunTestTimeToLink(node_, nullptr, 0, nullptr);
    EXPECT_GE(measured, 699u);  // the link's delay counts from the reset's whole millisecond
    EXPECT_LT(measured, 1300u);
    EXPECT_EQ(resets_, 1u);
    node_->Diagnostics.BrunFuncTestTimeToLink = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(FamilyTimeToLink);
    EXPECT_EQ(BrunTestTimeToLink(node_, nullptr, 1, nullptr), 4322u);
    EXPECT_EQ(resets_, 1u);  // the family measured
    EXPECT_GE(BrunTestTimeToLink(node_, nullptr, 99, nullptr), 699u);
    EXPECT_EQ(resets_, 2u);
}

// ---- IEEE statistics ---------------------------------------------------------------------------

KOR_STATUS HardwareCounters(BRUN_ADAPTER_NODE*, void* record) {
    auto* counters = static_cast<uint64_t*>(record);
    for (uint64_t i = 0; i < 7; i++) {
        counters[i] = 100 + i;
    }
    return KOR_SUCCESS;
}

TEST_F(TimeToLink, IeeeStatisticsTakeTheirCountersFromTheHardwareStatistics) {
    uint64_t record[BRUN_IEEE_STATISTICS_COUNTERS] = {};
    EXPECT_EQ(_BrunGenericGetIeeeStatistics(node_, record), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(record[0], 0u);
    node_->Diagnostics.BrunFuncGetHardwareStatistics = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(HardwareCounters);
    ASSERT_EQ(_BrunGenericGetIeeeStatistics(node_, record), KOR_SUCCESS);
    EXPECT_EQ(std::vector<uint64_t>(record, record + 4), (std::vector<uint64_t>{105, 101, 100, 106}));
    EXPECT_EQ(_BrunGenericGetIeeeStatistics(node_, nullptr), KOR_INVALID_PARAMETER);
    // Through the node's slot, as the families install it.
    node_->Diagnostics.BrunFuncGetIeeeStatistics =
        reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericGetIeeeStatistics);
    uint64_t viaSlot[BRUN_IEEE_STATISTICS_COUNTERS] = {};
    ASSERT_EQ(BrunGetIeeeStatistics(node_, viaSlot), KOR_SUCCESS);
    EXPECT_EQ(viaSlot[3], 106u);
}

}  // namespace time_to_link_test
