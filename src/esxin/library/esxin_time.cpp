// Time stamps, busy waits and their calibration. Every reading of the clock and every wait
// goes through the clock seam, so that a host with virtual time can take them over.
#include <atomic>
#include <cerrno>
#include <ctime>

#include "kor_os.h"
#include "kor_os_host.h"
#include "seam/host_clock.h"

namespace {

// The clock primitives: the seam's, unless a test has put stand-ins in their place.
bool (*g_monotonic)(uint64_t*) = KorSeamMonotonicNs;
bool (*g_realtime)(uint64_t*) = KorSeamRealtimeNs;
bool (*g_delay)(uint64_t) = KorSeamDelay;

std::atomic<uint64_t> g_stampsPerMillisecond{0};
std::atomic<uint64_t> g_stampsPerMicrosecond{0};

// Last resort when neither clock can be read: a spin on a clock that always answers 0 would
// never end, so the wait sleeps instead.
void _KorTimeSleep(uint64_t microseconds) {
    timespec left{(time_t)(microseconds / 1000000u), (long)((microseconds % 1000000u) * 1000u)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

uint64_t KorGetTimeStamp() {
    uint64_t ns = 0;
    if (g_monotonic(&ns)) {
        return ns;
    }
    if (g_realtime(&ns)) {
        return ns;
    }
    return 0;
}

int64_t KorGetCalendarSeconds() { return KorSeamCalendarSeconds(); }

void _KorOsSpecSetClockSourceForTest(bool (*monotonic)(uint64_t*), bool (*realtime)(uint64_t*),
                                     bool (*delay)(uint64_t)) {
    g_monotonic = monotonic != nullptr ? monotonic : KorSeamMonotonicNs;
    g_realtime = realtime != nullptr ? realtime : KorSeamRealtimeNs;
    g_delay = delay != nullptr ? delay : KorSeamDelay;
}

void KorDelayMicroseconds(uint32_t microseconds) {
    if (_KorOsSpecIsZtDriverConnected() && _KorOsSpecZtDelay(microseconds) == KOR_SUCCESS) {
        return;
    }
    if (g_delay(microseconds)) {
        return;
    }
    uint64_t start = KorGetTimeStamp();
    if (start == 0) {
        _KorTimeSleep(microseconds);
        return;
    }
    // The deadline is computed in 64 bits: every count of microseconds is waited in full.
    uint64_t deadline = start + (uint64_t)microseconds * 1000u;
    while (KorGetTimeStamp() <= deadline) {
        // Spin: microsecond waits between register accesses must not oversleep.
    }
}

void KorDelayMilliseconds(uint32_t milliseconds) {
    for (uint32_t i = 0; i < milliseconds; ++i) {
        KorDelayMicroseconds(1000);
    }
}

uint64_t KorGetTimeStampsPerMillisecond() {
    uint64_t cached = g_stampsPerMillisecond.load();
    if (cached == 0) {
        uint64_t before = KorGetTimeStamp();
        KorDelayMicroseconds(10000);
        uint64_t after = KorGetTimeStamp();
        cached = after > before ? (after - before) / 10 : 0;
        g_stampsPerMillisecond.store(cached);
    }
    return cached;
}

uint64_t KorGetTimeStampsPerMicrosecond() {
    uint64_t cached = g_stampsPerMicrosecond.load();
    if (cached == 0) {
        uint64_t before = KorGetTimeStamp();
        KorDelayMilliseconds(100);
        uint64_t after = KorGetTimeStamp();
        cached = after > before ? (after - before) / 100000 : 0;
        g_stampsPerMicrosecond.store(cached);
    }
    return cached;
}
