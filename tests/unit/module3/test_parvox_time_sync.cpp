// The 10-gigabit time synchronisation on the simulated adapters: the clock on the host's
// virtual time, its adjustment and increment, and the engine's time-sync support test (slot
// 68), which passes when both timestamps of a looped PTP frame latch and fails under the knob
// that latches no transmit timestamp.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "kor_os.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

constexpr uint32_t kTimeSyncOffload = 0x10000;

struct TimeSyncCase {
    const char* name;
    uint16_t deviceId;
};

class ParvoxTimeSync : public ParvoxOffloadTests, public ::testing::WithParamInterface<TimeSyncCase> {};

TEST_P(ParvoxTimeSync, BothTimestampsOfALoopedPtpFrameLatchAndAMissingOneFailsTheTest) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    p_.EnableOffloads = kTimeSyncOffload;
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestTimeSyncOffload), KOR_SUCCESS);
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), 0u);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"ptp_no_timestamp", 1}}));
    p_.EnableOffloads = kTimeSyncOffload;
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestTimeSyncOffload), BRUN_STATUS_TIME_SYNC_FAILED);
}

TEST_P(ParvoxTimeSync, TheClockKeepsVirtualTimeAndStepsBothWays) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorSetOffloadMode(h, kTimeSyncOffload), KOR_SUCCESS);
    uint64_t before = 0;
    uint64_t after = 0;
    ASSERT_EQ(KorGetSystemTime(h, &before), KOR_SUCCESS);
    KorDelayMilliseconds(10);
    ASSERT_EQ(KorGetSystemTime(h, &after), KOR_SUCCESS);
    EXPECT_GT(after, before) << "the clock runs";
    // A step forward and one back, of the short form and of one past it.
    for (const int64_t step : {int64_t{5000000}, int64_t{-5000000}, int64_t{1} << 40, -(int64_t{1} << 40)}) {
        ASSERT_EQ(KorGetSystemTime(h, &before), KOR_SUCCESS);
        ASSERT_EQ(KorAdjustSystemTime(h, step), KOR_SUCCESS);
        ASSERT_EQ(KorGetSystemTime(h, &after), KOR_SUCCESS);
        const int64_t moved = (int64_t)(after - before);
        EXPECT_GE(moved, step) << step;
        EXPECT_LT(moved, step + 1000000) << step;  // the step and the time the reads took
    }
    // No timestamp without a PTP frame.
    uint64_t stamp = 1;
    EXPECT_EQ(KorGetRxTimestamp(h, &stamp), BRUN_STATUS_NO_TIMESTAMP);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(KorSetOffloadMode(h, 0), KOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxTimeSync,
                         ::testing::Values(TimeSyncCase{"tqb", 0x10FB}, TimeSyncCase{"Tqe", 0x1563},
                                           TimeSyncCase{"Tqk", 0x57B0}, TimeSyncCase{"Vqh", 0x126F}),
                         [](const ::testing::TestParamInfo<TimeSyncCase>& info) { return info.param.name; });

// Before tqb the family has no clock: no slot, and the set-up is refused.
TEST_F(ParvoxOffloadTests, TqaHasNoTimeSync) {
    ASSERT_NO_FATAL_FAILURE(Open(0x10C8));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestTimeSyncOffload, nullptr);
    uint64_t t = 0;
    EXPECT_EQ(KorGetSystemTime(node_->AdapterHandle, &t), KOR_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace parvoxitest
