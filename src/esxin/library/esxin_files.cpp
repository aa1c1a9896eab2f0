// File and environment wrappers.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "kor_debug.h"
#include "kor_os.h"
#include "seam/host_paths.h"

namespace {
// Debug class of the OS layer's own lines.
constexpr uint32_t kOsDebugClass = 0x4000;
}  // namespace

FILE* KorOpenFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    struct stat info {};
    if (lstat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
    } else if (errno != ENOENT) {
        return nullptr;
    }
    return fopen(path, mode);
}

int KorScanFormattedFile(FILE* stream, const char* format, ...) {
    if (stream == nullptr || format == nullptr) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    int n = vfscanf(stream, format, args);
    va_end(args);
    return n;
}

int KorCloseFile(FILE* stream) {
    if (stream == nullptr) {
        KorDebugPrint(kOsDebugClass, "There was an attempt to close NULL Stream\n");
        return 0;
    }
    return fclose(stream);
}

int KorGetLastFileError() { return errno; }

const char* KorGetFileErrorText(int error) { return error != 0 ? strerror(error) : "unknown cause"; }

const char* KorGetEnvironmentVariable(const char* name, char* buffer, size_t bufferSize) {
    if (name == nullptr) {
        return nullptr;
    }
    const char* value = getenv(name);
    if (value != nullptr && buffer != nullptr) {
        size_t length = strlen(value);
        if (length < bufferSize) {
            memcpy(buffer, value, length + 1);
        }
    }
    return value;
}

bool KorGetHostFilePath(const char* absolutePath, char* out, size_t outSize) {
    return KorSeamHostPath(absolutePath, out, outSize);
}
