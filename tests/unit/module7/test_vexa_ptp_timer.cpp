// The timing hardware of a simulated 100-gigabit adapter through the shared code: the time set
// and read back on virtual time, the frequency and phase adjustments, an adjustment at a
// target time, and the transmit timestamp of a frame on the wire taken by the PHY's timer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "private/vexa_i_internal.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_ptp.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

constexpr uint32_t kTrafficFlags = kUpdateFlags | KOR_INIT_FLAG_TX_RX;
constexpr uint64_t kSecond = 1000000000ull;
constexpr uint64_t kStart = 1700000000ull * kSecond;
// The increment of a nominal clock: 2^32 ns a second over the reference clock's cycles.
const uint64_t kNominal = (uint64_t)(((unsigned __int128)kSecond << 32) / vexa_ptp_clock_freq(0));

// The host's time (virtual time included): what passed around a step bounds the clock.
uint64_t HostNs() { return KorGetTimeStamp(); }

class VexaPtpTimer : public VexaHost {
protected:
    void Open(uint32_t flags = kUpdateFlags, const std::map<std::string, int64_t>& faults = {}) {
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({RingFunction(0xAF, 0, faults)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle_, flags), KOR_SUCCESS);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        hw_ = &_KorVexaGetContext(handle_)->Hw;
        vexa_ptp_pick_phy_model(hw_);
        ASSERT_EQ(hw_->ptp_phy_model, VEXA_PTP_MODEL_1) << "device 0x1592 has the one-device PHY";
        ASSERT_EQ(vexa_ptp_start_phc(hw_), VEXA_SUCCESS);
        ASSERT_EQ(vexa_ptp_set_incval(hw_, kNominal, true), VEXA_SUCCESS);
        setAt_ = HostNs();
        ASSERT_EQ(vexa_ptp_set_time(hw_, kStart, true), VEXA_SUCCESS);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            _KorVexaReleaseToolsAq(handle_);
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    uint64_t Now() {
        uint64_t t = 0;
        EXPECT_EQ(vexa_ptp_read_time(hw_, &t), VEXA_SUCCESS);
        return t;
    }
    // How far the clock ran while `ms` passed: at least the wait at `rate`, at most the host
    // time the two readings and the wait took at that rate.
    void ExpectRun(uint32_t ms, double rate) {
        const uint64_t host0 = HostNs();
        const uint64_t t0 = Now();
        KorDelayMilliseconds(ms);
        const uint64_t t1 = Now();
        const uint64_t host = HostNs() - host0;
        const double low = (double)ms * 1e6 * rate - 2.0;
        const double high = (double)host * rate + 2.0;
        EXPECT_GE((double)(t1 - t0), low) << "after " << ms << " ms";
        EXPECT_LE((double)(t1 - t0), high) << "after " << ms << " ms";
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    vexa_hw* hw_ = nullptr;
    uint64_t setAt_ = 0;  // the host's time just before the clock was set
};

TEST_F(VexaPtpTimer, TheTimeSetIsReadBackAndRunsWithVirtualTime) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const uint64_t t = Now();
    EXPECT_GE(t, kStart);
    // The clock ran from its set at most as long as the host's time did since just before it.
    EXPECT_LE(t, kStart + (HostNs() - setAt_) + 1000000) << "read right after it was set";
    ExpectRun(5000, 1.0);

    // A new time replaces the old one, backwards too.
    ASSERT_EQ(vexa_ptp_set_time(hw_, 42 * kSecond, true), VEXA_SUCCESS);
    EXPECT_LT(Now(), 43 * kSecond);
    EXPECT_GE(Now(), 42 * kSecond);
}

TEST_F(VexaPtpTimer, AFastReferenceIsCorrectedByTheIncrement) {
    constexpr int64_t kDriftPpb = 100000;  // 100 ppm fast
    ASSERT_NO_FATAL_FAILURE(Open(kUpdateFlags, {{"ptp_drift_ppb", kDriftPpb}}));
    ExpectRun(10000, 1.0 + (double)kDriftPpb / 1e9);

    const uint64_t corrected = (uint64_t)((unsigned __int128)kNominal * kSecond / (kSecond + kDriftPpb));
    ASSERT_EQ(vexa_ptp_set_incval_locked(hw_, corrected), VEXA_SUCCESS);
    EXPECT_EQ(vexa_ptp_read_src_incval(hw_), corrected);
    ExpectRun(10000, 1.0);
    // The semaphore was given back: another locked write takes it again.
    EXPECT_EQ(vexa_ptp_set_incval_locked(hw_, kNominal), VEXA_SUCCESS);
}

TEST_F(VexaPtpTimer, PhaseAdjustmentsMoveTheClockBothWays) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const int32_t steps[] = {250000000, -750000000, 1};
    for (int32_t step : steps) {
        const uint64_t real0 = HostNs();
        const uint64_t before = Now();
        ASSERT_EQ(vexa_ptp_shift_time(hw_, step, true), VEXA_SUCCESS);
        const uint64_t after = Now();
        const int64_t moved = (int64_t)(after - before);
        EXPECT_GE(moved, (int64_t)step) << step;
        EXPECT_LE(moved, (int64_t)step + (int64_t)(HostNs() - real0) + 2) << step;
    }
}

TEST_F(VexaPtpTimer, AnAdjustmentAtATargetTimeWaitsForIt) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const uint64_t target = Now() + 2 * kSecond;
    ASSERT_EQ(vexa_ptp_shift_time_at(hw_, target, 500000000), VEXA_SUCCESS);
    ExpectRun(1000, 1.0);  // before the target: nothing yet
    const uint64_t real0 = HostNs();
    const uint64_t before = Now();
    KorDelayMilliseconds(2000);
    const uint64_t after = Now();
    EXPECT_GE(after - before, 2 * kSecond + 500000000ull) << "the target passed: the clock jumped";
    EXPECT_LE(after - before, 2 * kSecond + 500000000ull + (HostNs() - real0) + 2);
}

// A PTP event frame leaving the port of a board whose timer and timestamps are host registers
// is timestamped by the function's timer: set to a known time, the clock's run since then
// bounds the timestamp by the host time around the send. The frame that is not a PTP frame
// takes no slot.
TEST_F(VexaPtpTimer, AFrameOnTheWireIsTimestampedByTheClock) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x12D3)}));
    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle_, kTrafficFlags), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    hw_ = &_KorVexaGetContext(handle_)->Hw;
    vexa_ptp_pick_phy_model(hw_);
    ASSERT_EQ(hw_->ptp_phy_model, VEXA_PTP_MODEL_3);
    ASSERT_EQ(vexa_ptp_start_phc(hw_), VEXA_SUCCESS);
    ASSERT_EQ(vexa_ptp_set_incval(hw_, kNominal, true), VEXA_SUCCESS);
    EXPECT_EQ(vexa_ptp_read_src_incval(hw_), kNominal);
    const uint64_t setBefore = HostNs();
    ASSERT_EQ(vexa_ptp_set_time(hw_, kStart, true), VEXA_SUCCESS);
    const uint64_t setAfter = HostNs();

    std::vector<uint8_t> frame(64, 0);
    const uint8_t header[14] = {0x01, 0x1b, 0x19, 0, 0, 0, 0x00, 0x1e, 0x6c, 0, 0, 1, 0x88, 0xF7};
    memcpy(frame.data(), header, sizeof(header));
    std::vector<uint8_t> other = frame;
    other[12] = 0x08;
    other[13] = 0x00;
    for (uint8_t index = 0; index < 2; ++index) {
        KorDelayMilliseconds(1500);
        uint64_t ready = 0;
        ASSERT_EQ(vexa_ptp_tx_tstamp_ready(hw_, 0, &ready), VEXA_SUCCESS);
        const uint64_t sendBefore = HostNs();
        ASSERT_EQ(KorTransmitDataOnQueue(handle_, 0, other.data(), (uint32_t)other.size(), nullptr), KOR_SUCCESS);
        ASSERT_EQ(KorTransmitDataOnQueue(handle_, 0, frame.data(), (uint32_t)frame.size(), nullptr), KOR_SUCCESS);
        const uint64_t sendAfter = HostNs();
        ASSERT_EQ(vexa_ptp_tx_tstamp_ready(hw_, 0, &ready), VEXA_SUCCESS);
        EXPECT_EQ(ready, 1ull << index) << "the slot the frame took is ready";
        uint64_t ts = 0;
        ASSERT_EQ(vexa_ptp_get_tstamp(hw_, 0, index, &ts), VEXA_SUCCESS);
        ASSERT_LT(ts, 1ull << 40);
        const uint64_t earliest = kStart + (sendBefore - setAfter);
        const uint64_t latest = kStart + (sendAfter - setBefore);
        const uint64_t at = vexa_ptp_extend_tstamp(earliest, ts);
        EXPECT_GE(at + 1, earliest) << "index " << (int)index;
        EXPECT_LE(at, latest) << "index " << (int)index;
    }
    uint64_t unused = 0;
    EXPECT_EQ(vexa_ptp_get_tstamp(hw_, 0, 2, &unused), VEXA_SUCCESS);
    EXPECT_EQ(unused, 0u) << "no third slot was taken";
}

}  // namespace
