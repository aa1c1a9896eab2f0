// The file-system part of the platform seam: every absolute host path the OS layer opens
// (or names inside a host command) is taken relative to the host root, "/" on a real host.
#pragma once

#include <cstddef>

// The host root without a trailing slash ("" for "/").
const char* KorSeamHostRoot();
// Writes the host path for `absolutePath` into `out`; false when it does not fit.
bool KorSeamHostPath(const char* absolutePath, char* out, size_t outSize);
// Changes the host root (tests, and the simulated host's start-up).
void KorSeamSetHostRoot(const char* root);
