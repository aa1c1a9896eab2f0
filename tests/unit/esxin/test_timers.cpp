#include <gtest/gtest.h>

#include <csignal>
#include <sys/time.h>

#include "kor_os.h"

namespace {

volatile sig_atomic_t g_firstCalls = 0;
volatile sig_atomic_t g_secondCalls = 0;
void* volatile g_seenUserData = nullptr;

void FirstCallback(void* userData) {
    g_seenUserData = userData;
    g_firstCalls = g_firstCalls + 1;
}

void SecondCallback(void* /*userData*/) { g_secondCalls = g_secondCalls + 1; }

itimerval CurrentTimer() {
    itimerval now{};
    getitimer(ITIMER_REAL, &now);
    return now;
}

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        g_firstCalls = 0;
        g_secondCalls = 0;
        g_seenUserData = nullptr;
    }
    void TearDown() override {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        signal(SIGALRM, SIG_IGN);
        _KorOsSpecClearTimerRecords();
    }
};

TEST_F(Timers, RegistrationProgramsIntervalAndFirstExpiryAndReleaseDisarms) {
    uint32_t period = 1500;
    uint32_t id = 99;
    ASSERT_EQ(KorRegisterTimerCallback(FirstCallback, &period, nullptr, &id), KOR_SUCCESS);
    EXPECT_EQ(id, 1u);
    itimerval armed = CurrentTimer();
    EXPECT_EQ(armed.it_interval.tv_sec, 1);
    EXPECT_EQ(armed.it_interval.tv_usec, 500000);
    uint64_t firstExpiryUs = (uint64_t)armed.it_value.tv_sec * 1000000u + (uint64_t)armed.it_value.tv_usec;
    EXPECT_GT(firstExpiryUs, 0u);
    EXPECT_LE(firstExpiryUs, 1500000u);

    // Release waits (1500 mod 1000) + 11 ms after disarming.
    uint64_t before = KorGetTimeStamp();
    EXPECT_EQ(KorUnregisterTimerCallback(id), KOR_SUCCESS);
    EXPECT_GE(KorGetTimeStamp() - before, 511u * 1000000u);
    itimerval off = CurrentTimer();
    EXPECT_EQ(off.it_value.tv_sec, 0);
    EXPECT_EQ(off.it_value.tv_usec, 0);
    EXPECT_EQ(off.it_interval.tv_sec, 0);
    EXPECT_EQ(off.it_interval.tv_usec, 0);
    struct sigaction action {};
    sigaction(SIGALRM, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    // The record is free again.
    EXPECT_EQ(KorUnregisterTimerCallback(1), 0xC86A800Cu);
}

TEST_F(Timers, TwoRecordsAtMostAndAThirdRegistrationChangesNothing) {
    uint32_t first = 1500;
    uint32_t second = 250;
    uint32_t idFirst = 0;
    uint32_t idSecond = 0;
    ASSERT_EQ(KorRegisterTimerCallback(FirstCallback, &first, nullptr, &idFirst), KOR_SUCCESS);
    ASSERT_EQ(KorRegisterTimerCallback(SecondCallback, &second, nullptr, &idSecond), KOR_SUCCESS);
    EXPECT_EQ(idFirst, 1u);
    EXPECT_EQ(idSecond, 1u);
    // One interval timer per process: the second registration re-programmed it.
    EXPECT_EQ(CurrentTimer().it_interval.tv_sec, 0);
    EXPECT_EQ(CurrentTimer().it_interval.tv_usec, 250000);

    uint32_t third = 3000;
    uint32_t idThird = 55;
    EXPECT_EQ(KorRegisterTimerCallback(FirstCallback, &third, nullptr, &idThird), 0xC86A800Cu);
    EXPECT_EQ(idThird, 55u);
    EXPECT_EQ(CurrentTimer().it_interval.tv_usec, 250000);

    EXPECT_EQ(KorUnregisterTimerCallback(1), KOR_SUCCESS);
    EXPECT_EQ(KorUnregisterTimerCallback(1), KOR_SUCCESS);
    EXPECT_EQ(KorUnregisterTimerCallback(1), 0xC86A800Cu);
}

TEST_F(Timers, MissingArgumentsAndUnknownIds) {
    uint32_t period = 100;
    uint32_t id = 0;
    EXPECT_EQ(KorRegisterTimerCallback(nullptr, &period, nullptr, &id), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorRegisterTimerCallback(FirstCallback, nullptr, nullptr, &id), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorRegisterTimerCallback(FirstCallback, &period, nullptr, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(CurrentTimer().it_interval.tv_usec, 0);
    EXPECT_EQ(KorUnregisterTimerCallback(1), 0xC86A800Cu);

    // Id 0 is the mark of a free record, not a registration: it must not disarm a live timer.
    period = 1500;
    ASSERT_EQ(KorRegisterTimerCallback(FirstCallback, &period, nullptr, &id), KOR_SUCCESS);
    EXPECT_EQ(KorUnregisterTimerCallback(0), 0xC86A800Cu);
    EXPECT_EQ(KorUnregisterTimerCallback(2), 0xC86A800Cu);
    EXPECT_EQ(CurrentTimer().it_interval.tv_sec, 1);
}

TEST_F(Timers, AlarmCallsOnlyTheFirstRecordsCallbackWithItsUserData) {
    int marker = 0;
    uint32_t period = 20;
    uint32_t id = 0;
    ASSERT_EQ(KorRegisterTimerCallback(FirstCallback, &period, &marker, &id), KOR_SUCCESS);
    ASSERT_EQ(KorRegisterTimerCallback(SecondCallback, &period, nullptr, &id), KOR_SUCCESS);
    // Wait for a few alarms; the bound only keeps a broken timer from hanging the test.
    for (int i = 0; i < 1000 && g_firstCalls < 3; ++i) {
        KorDelayMilliseconds(10);
    }
    EXPECT_GE(g_firstCalls, 3);
    EXPECT_EQ(g_seenUserData, &marker);
    EXPECT_EQ(g_secondCalls, 0);
    EXPECT_EQ(KorUnregisterTimerCallback(1), KOR_SUCCESS);
    EXPECT_EQ(KorUnregisterTimerCallback(1), KOR_SUCCESS);
    // Disarmed and ignored: no further calls.
    sig_atomic_t settled = g_firstCalls;
    KorDelayMilliseconds(60);
    EXPECT_EQ(g_firstCalls, settled);
}

}  // namespace
