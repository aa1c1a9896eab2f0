// The clock calls of the seam: the machine's clocks, ahead by what a virtual-time host has
// skipped.
#include "seam/host_clock.h"

#include <ctime>

#include "seam/host_implementation.h"

namespace {
bool _KorSeamClockNs(clockid_t id, uint64_t* ns) {
    timespec ts{};
    if (ns == nullptr || clock_gettime(id, &ts) != 0) {
        return false;
    }
    *ns = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    (void)_KorSeamHostClockNs(id == CLOCK_MONOTONIC, ns);
    return true;
}
}  // namespace

bool KorSeamMonotonicNs(uint64_t* ns) { return _KorSeamClockNs(CLOCK_MONOTONIC, ns); }

bool KorSeamRealtimeNs(uint64_t* ns) { return _KorSeamClockNs(CLOCK_REALTIME, ns); }

int64_t KorSeamCalendarSeconds() {
    uint64_t ns = 0;
    if (!KorSeamRealtimeNs(&ns)) {
        return (int64_t)time(nullptr);
    }
    return (int64_t)(ns / 1000000000ull);
}

bool KorSeamDelay(uint64_t microseconds) { return _KorSeamAdvanceClock(microseconds * 1000ull); }
