// The clock part of the platform seam. Every time stamp, delay and calendar time of the
// OS layer goes through these calls, so that a host can supply virtual time.
#pragma once

#include <cstdint>

// Monotonic time in nanoseconds; false when the clock cannot be read.
bool KorSeamMonotonicNs(uint64_t* ns);
// Real-time (wall) clock in nanoseconds since the epoch; false when it cannot be read.
bool KorSeamRealtimeNs(uint64_t* ns);
// Calendar time in seconds since the epoch.
int64_t KorSeamCalendarSeconds();
// Called by the busy waits with the number of microseconds still to wait. On a host with
// virtual time it advances the clock and answers true (the wait is over); on real time it
// answers false and the caller spins on the monotonic clock.
bool KorSeamDelay(uint64_t microseconds);
