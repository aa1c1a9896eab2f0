// Interval timers of the diagnostics engine. The process has one real-time interval timer:
// the alarm handler serves only the first record, and a second registration re-programs the
// timer with its own period.
#include <cerrno>
#include <csignal>
#include <sys/time.h>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

// Debug class of the OS layer's own lines.
constexpr uint32_t kOsDebugClass = 0x4000;
// Extra wait after disarming, so that an alarm already under way has been handled.
constexpr uint32_t kReleaseSettleMs = 11;
constexpr int kTimerCount = 2;

struct KOR_TIMER_RECORD {
    KOR_TIMER_CALLBACK Callback;
    uint32_t Id;  // 1 while in use, 0 when free
    itimerval Timing;
    void* UserData;
};

KOR_TIMER_RECORD g_timers[kTimerCount];

// Keeps the alarm handler from seeing a record half written.
class _KorTimerSignalBlock {
public:
    _KorTimerSignalBlock() {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, &saved_);
    }
    ~_KorTimerSignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    _KorTimerSignalBlock(const _KorTimerSignalBlock&) = delete;
    _KorTimerSignalBlock& operator=(const _KorTimerSignalBlock&) = delete;

private:
    sigset_t saved_;
};

void _KorTimerAlarmHandler(int /*signal*/) {
    int savedErrno = errno;
    if (g_timers[0].Callback != nullptr) {
        g_timers[0].Callback(g_timers[0].UserData);
    }
    errno = savedErrno;
}

void _KorTimerInstallHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
}

}  // namespace

KOR_STATUS KorRegisterTimerCallback(KOR_TIMER_CALLBACK callback, uint32_t* periodMs, void* userData, uint32_t* id) {
    if (callback == nullptr || periodMs == nullptr || id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TIMER_RECORD* record = nullptr;
    itimerval timing{};
    {
        _KorTimerSignalBlock block;
        for (KOR_TIMER_RECORD& candidate : g_timers) {
            if (candidate.Id == 0) {
                record = &candidate;
                break;
            }
        }
        if (record == nullptr) {
            return KOR_TIMER_CALLBACK_FAILED;
        }
        timing.it_interval.tv_sec = (time_t)(*periodMs / 1000);
        timing.it_interval.tv_usec = (suseconds_t)((*periodMs % 1000) * 1000);
        timing.it_value = timing.it_interval;
        record->UserData = userData;
        record->Callback = callback;
        record->Timing = timing;
        record->Id = 1;
    }
    // The handler goes in before the timer is armed: an alarm without it would end the process.
    _KorTimerInstallHandler(_KorTimerAlarmHandler);
    if (setitimer(ITIMER_REAL, &timing, nullptr) != 0) {
        int error = errno;
        {
            _KorTimerSignalBlock block;
            *record = KOR_TIMER_RECORD{};
        }
        KorDebugPrint(kOsDebugClass, "KorRegisterTimerCallback: settimer failed, errno = %d\n", error);
        return KOR_INVALID_PARAMETER;
    }
    *id = 1;
    return KOR_SUCCESS;
}

KOR_STATUS KorUnregisterTimerCallback(uint32_t id) {
    // Free records carry id 0, so id 0 names no registration.
    if (id == 0) {
        return KOR_TIMER_CALLBACK_FAILED;
    }
    KOR_TIMER_RECORD* record = nullptr;
    for (KOR_TIMER_RECORD& candidate : g_timers) {
        if (candidate.Id == id) {
            record = &candidate;
            break;
        }
    }
    if (record == nullptr) {
        return KOR_TIMER_CALLBACK_FAILED;
    }
    uint32_t periodRemainderMs = (uint32_t)(record->Timing.it_interval.tv_usec / 1000);
    {
        // Callback and user data stay; only the timing and the in-use word are cleared.
        _KorTimerSignalBlock block;
        record->Timing = itimerval{};
        record->Id = 0;
    }
    itimerval disarmed{};
    setitimer(ITIMER_REAL, &disarmed, nullptr);
    KorDelayMilliseconds(periodRemainderMs + kReleaseSettleMs);
    _KorTimerInstallHandler(SIG_IGN);
    return KOR_SUCCESS;
}

void _KorOsSpecClearTimerRecords() {
    _KorTimerSignalBlock block;
    for (KOR_TIMER_RECORD& record : g_timers) {
        record = KOR_TIMER_RECORD{};
    }
}
