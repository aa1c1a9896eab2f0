#include "seam/host_clock.h"

#include <ctime>

bool KorSeamMonotonicNs(uint64_t* ns) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return false;
    }
    *ns = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    return true;
}

bool KorSeamRealtimeNs(uint64_t* ns) {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        return false;
    }
    *ns = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    return true;
}

int64_t KorSeamCalendarSeconds() { return (int64_t)time(nullptr); }

bool KorSeamDelay(uint64_t /*microseconds*/) { return false; }
