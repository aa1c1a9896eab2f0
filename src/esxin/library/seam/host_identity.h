// The identity part of the platform seam: what the host says about itself and about the
// process. On a real host these are uname(2) and getuid(2); on a simulated host they come
// from the host's settings (system name "VMkernel" and user id 0 unless changed).
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the kernel's system name (uname's sysname) into `name`, cut to size - 1
// characters. false when it cannot be read or the arguments are unusable.
bool KorSeamSystemName(char* name, size_t size);

// The real user id of the process.
uint32_t KorSeamRealUserId();
