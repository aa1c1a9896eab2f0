// Opening the host: the first thing the OS layer's start asks of the seam. On a simulated host
// this is where the host is chosen and the default host made; on a real host there is nothing
// to open.
#pragma once

#include <cstddef>

// True when the host can be used. Otherwise false, with the reason (where and why, one line
// without a newline) in `reason`, cut to reasonSize - 1 characters.
bool KorSeamOpenHost(char* reason, size_t reasonSize);
