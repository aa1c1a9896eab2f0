// The file-system part of the platform seam: every absolute host path the OS layer opens
// (or names inside a host command) is taken relative to the host root, "/" on a real host.
#pragma once

#include <cstddef>

// The host root without a trailing slash ("" for "/").
const char* KorSeamHostRoot();
// Writes the host path for `absolutePath` into `out` (a relative path is left as it is);
// false when it does not fit.
bool KorSeamHostPath(const char* absolutePath, char* out, size_t outSize);
// Selects the host root (tests): a simulated host's folder, or "" / "/" for no simulated
// host; NULL forgets the selection, so that the next use chooses from the environment again.
// A real host has the one root "/" and ignores this.
void KorSeamSetHostRoot(const char* root);
