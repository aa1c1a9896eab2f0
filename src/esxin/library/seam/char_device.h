// The host's character devices of older network drivers: /dev/char/vmkdriver/<interface>,
// opened, driven by ioctl and closed. These calls behave like open(2), ioctl(2) and
// close(2): failures answer -1 and set errno.
#pragma once

#include <cstdint>

// Opens the device at the host's absolute path (as on the real host, for example
// "/dev/char/vmkdriver/vmnic5"); the seam applies the host root itself, so the caller
// must not. `flags` are open(2) flags (O_RDWR). Answers a descriptor above 0, or -1.
int KorSeamCharDeviceOpen(const char* path, int flags);

// Issues `request` on an open device with `argument` pointing at the request's argument
// block. Answers 0 or more on success, -1 with errno on failure.
int KorSeamCharDeviceIoctl(int descriptor, unsigned long request, void* argument);

// Closes a descriptor of KorSeamCharDeviceOpen. Answers 0, or -1 with errno.
int KorSeamCharDeviceClose(int descriptor);
