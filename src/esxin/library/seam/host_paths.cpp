// Host paths: an absolute path of the host below the host root.
#include "seam/host_paths.h"

#include <cstdio>

#include "seam/host_implementation.h"

namespace {
constexpr size_t KOR_SEAM_ROOT_SIZE = 4096;
}  // namespace

bool KorSeamHostPath(const char* absolutePath, char* out, size_t outSize) {
    if (absolutePath == nullptr || out == nullptr || outSize == 0) {
        return false;
    }
    char root[KOR_SEAM_ROOT_SIZE] = "";
    if (absolutePath[0] == '/' && !_KorSeamCopyHostRoot(root, sizeof(root))) {
        return false;
    }
    int n = snprintf(out, outSize, "%s%s", root, absolutePath);
    return n >= 0 && (size_t)n < outSize;
}
