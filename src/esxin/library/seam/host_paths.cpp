#include "seam/host_paths.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "seam/host_select.h"

namespace {
std::mutex g_rootMutex;
// The root handed out by KorSeamHostRoot; refreshed from the active host on each call so
// that a new selection is seen at once.
char g_hostRoot[4096] = "";

void _KorSeamRefreshRoot() {
    std::string dir = _KorSeamActiveHostDir();
    if (dir.size() >= sizeof(g_hostRoot)) {
        dir.clear();  // a root that does not fit would name another folder
    }
    memcpy(g_hostRoot, dir.c_str(), dir.size() + 1);
}
}  // namespace

const char* KorSeamHostRoot() {
    std::lock_guard<std::mutex> guard(g_rootMutex);
    _KorSeamRefreshRoot();
    return g_hostRoot;
}

void KorSeamSetHostRoot(const char* root) {
    std::lock_guard<std::mutex> guard(g_rootMutex);
    _KorSeamSelectHost(root);
    _KorSeamRefreshRoot();
}

bool KorSeamHostPath(const char* absolutePath, char* out, size_t outSize) {
    if (absolutePath == nullptr || out == nullptr || outSize == 0) {
        return false;
    }
    std::lock_guard<std::mutex> guard(g_rootMutex);
    _KorSeamRefreshRoot();
    int n = snprintf(out, outSize, "%s%s", absolutePath[0] == '/' ? g_hostRoot : "", absolutePath);
    return n >= 0 && (size_t)n < outSize;
}
