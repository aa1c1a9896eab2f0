// The update tool's instance lock: an advisory record lock on the lock file, on the whole
// file for a run that may touch every adapter, or on the one byte that stands for a PCI
// segment and bus for a run limited with -location. A conflicting run fails at once; no run
// ever waits. The lock file is a host path (taken below the platform's host root).
#pragma once

#include <cstdint>

#include "kor_os.h"

// The lock file on the host (the port tool locks an adapter's byte of it too).
constexpr const char* WIX_LOCK_FILE = KOR_INSTANCE_LOCK_FILE;

// 0 when the lock is held; 15 when another process holds a conflicting lock or the lock file
// cannot be opened (5 in those cases when the location text did not parse).
uint32_t WixLockInstance(const char* location);
// After a failed WixLockInstance: true when the lock file could not be opened (the run was
// not refused by another run's lock); false after a success or a conflict.
bool WixLockFileUnusable();
// The lock file's path and why it could not be opened ("PATH: reason"); "" when it could.
const char* WixLockFileProblem();
// Releases the lock and closes the lock file; 0, or 15 when the unlock request fails.
uint32_t WixUnlockInstance();

// The byte a location lock covers: segment * 65536 + bus.
uint64_t WixLocationLockOffset(uint32_t segment, uint32_t bus);
