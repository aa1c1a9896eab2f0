#include "seam/host_paths.h"

#include <cstdio>
#include <cstring>

namespace {
char g_hostRoot[4096] = "";
}

const char* KorSeamHostRoot() { return g_hostRoot; }

void KorSeamSetHostRoot(const char* root) {
    if (root == nullptr || strcmp(root, "/") == 0) {
        g_hostRoot[0] = '\0';
        return;
    }
    size_t n = strlen(root);
    while (n > 0 && root[n - 1] == '/') {
        --n;
    }
    if (n >= sizeof(g_hostRoot)) {
        n = sizeof(g_hostRoot) - 1;
    }
    memcpy(g_hostRoot, root, n);
    g_hostRoot[n] = '\0';
}

bool KorSeamHostPath(const char* absolutePath, char* out, size_t outSize) {
    if (absolutePath == nullptr || out == nullptr || outSize == 0) {
        return false;
    }
    int n = snprintf(out, outSize, "%s%s", absolutePath[0] == '/' ? g_hostRoot : "", absolutePath);
    return n >= 0 && (size_t)n < outSize;
}
