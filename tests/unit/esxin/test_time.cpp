#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kor_os.h"

namespace {

// A fake clock that moves on by a fixed step at every reading.
uint64_t g_now = 0;
uint64_t g_step = 0;
uint64_t g_reads = 0;
bool g_monotonicWorks = true;
bool g_realtimeWorks = true;
constexpr uint64_t kRealtimeOffset = 7000000000000ull;
std::vector<uint64_t> g_delayCalls;
bool g_delayAnswer = false;

bool FakeMonotonic(uint64_t* ns) {
    if (!g_monotonicWorks) {
        return false;
    }
    *ns = g_now;
    g_now += g_step;
    ++g_reads;
    return true;
}

bool FakeRealtime(uint64_t* ns) {
    if (!g_realtimeWorks) {
        return false;
    }
    *ns = kRealtimeOffset + g_now;
    return true;
}

bool FakeDelay(uint64_t microseconds) {
    g_delayCalls.push_back(microseconds);
    return g_delayAnswer;
}

class FakeClock : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000000;
        g_step = 0;
        g_reads = 0;
        g_monotonicWorks = true;
        g_realtimeWorks = true;
        g_delayCalls.clear();
        g_delayAnswer = false;
        _KorOsSpecSetClockSourceForTest(FakeMonotonic, FakeRealtime, FakeDelay);
    }
    void TearDown() override { _KorOsSpecSetClockSourceForTest(nullptr, nullptr, nullptr); }
};

TEST_F(FakeClock, TimeStampFallsBackToRealTimeThenZero) {
    g_now = 42;
    EXPECT_EQ(KorGetTimeStamp(), 42u);
    g_monotonicWorks = false;
    EXPECT_EQ(KorGetTimeStamp(), kRealtimeOffset + 42);
    g_realtimeWorks = false;
    EXPECT_EQ(KorGetTimeStamp(), 0u);
}

TEST_F(FakeClock, BusyWaitSpinsUntilTheStampPassesTheDeadline) {
    struct Case {
        uint32_t microseconds;
        uint64_t step;
        uint64_t reads;  // the start, every reading up to the deadline, the first beyond it
    };
    const Case cases[] = {
        {50, 1000, 52},
        {1, 1000, 3},  // a reading exactly at the deadline is not yet beyond it
        {0, 1000, 2},
        // 5 s does not fit the deadline in 32-bit nanoseconds; it must still be waited in full.
        {5000000, 1000000, 5002},
    };
    for (const Case& c : cases) {
        g_reads = 0;
        g_step = c.step;
        g_delayCalls.clear();
        uint64_t start = g_now;
        KorDelayMicroseconds(c.microseconds);
        EXPECT_EQ(g_reads, c.reads) << c.microseconds << " us";
        EXPECT_GT(g_now - c.step, start + (uint64_t)c.microseconds * 1000) << c.microseconds << " us";
        // The seam is asked first and said no.
        ASSERT_EQ(g_delayCalls.size(), 1u);
        EXPECT_EQ(g_delayCalls[0], c.microseconds);
    }
}

TEST_F(FakeClock, SeamThatTakesTheWaitEndsItWithoutSpinning) {
    g_delayAnswer = true;
    g_step = 1000;
    KorDelayMicroseconds(250);
    EXPECT_EQ(g_reads, 0u);
    EXPECT_EQ(g_delayCalls, std::vector<uint64_t>{250});
}

TEST_F(FakeClock, MillisecondDelayIsASequenceOfThousandMicrosecondWaits) {
    g_delayAnswer = true;
    KorDelayMilliseconds(0);
    EXPECT_TRUE(g_delayCalls.empty());
    KorDelayMilliseconds(3);
    EXPECT_EQ(g_delayCalls, (std::vector<uint64_t>{1000, 1000, 1000}));
}

TEST_F(FakeClock, BothClocksFailingStillEndsTheWait) {
    g_monotonicWorks = false;
    g_realtimeWorks = false;
    KorDelayMicroseconds(100);  // would spin for ever on a stamp that stays 0
    EXPECT_EQ(g_delayCalls.size(), 1u);
}

TEST(RealClock, DelaysWaitAtLeastTheirDuration) {
    uint64_t before = KorGetTimeStamp();
    KorDelayMicroseconds(2000);
    uint64_t middle = KorGetTimeStamp();
    KorDelayMilliseconds(3);
    uint64_t after = KorGetTimeStamp();
    EXPECT_GE(middle - before, 2000000u);
    EXPECT_GE(after - middle, 3000000u);
}

TEST(RealClock, CalibrationIsMeasuredOnceAndKept) {
    uint64_t perMillisecond = KorGetTimeStampsPerMillisecond();
    EXPECT_GE(perMillisecond, 1000000u);
    EXPECT_EQ(KorGetTimeStampsPerMillisecond(), perMillisecond);
    uint64_t perMicrosecond = KorGetTimeStampsPerMicrosecond();
    EXPECT_GE(perMicrosecond, 1000u);
    EXPECT_EQ(KorGetTimeStampsPerMicrosecond(), perMicrosecond);
}

TEST(ToolDriverDelay, AnswersNotConnectedUntilTheConnectionProvidesIt) {
    EXPECT_EQ(_KorOsSpecZtDelay(10), 0xC86A8022u);
}

}  // namespace
