// The writer behind the debug print when no debug log file is open: the system log, or the
// OS-layer debug log file. The debug print holds its debug mutex around every call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_status.h"
#include "seam/host_paths.h"

namespace {

constexpr const char* kOsDebugLogPath = "/var/log/kztesxin.log";
constexpr const char* kEnabledMarker = "--- Enabled Debug Print ---";
// Destinations this platform supports: bits 0, 1, 3 and 4.
constexpr uint32_t kDebugPrintTargets = 27;
constexpr size_t kLogBufferSize = 1024;
constexpr size_t kHostPathSize = 4096;

bool g_useSyslog = false;
FILE* g_debugLog = nullptr;
char g_debugLogBuffer[kLogBufferSize];

// Characters that stand in a shell command as they are.
bool _KorDebugSinkIsPlainPath(const char* path) {
    for (const char* c = path; *c != '\0'; ++c) {
        bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                     strchr("/._-+", *c) != nullptr;
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Writes `path` as one shell word into `out`: as it is when it holds only plain characters,
// otherwise in single quotes, so that a host root cannot change what the command does.
bool _KorDebugSinkQuotePath(const char* path, char* out, size_t outSize) {
    if (_KorDebugSinkIsPlainPath(path)) {
        return KorPrintStringFormattedSafe(out, outSize, "%s", path) < (int)outSize;
    }
    size_t used = 0;
    auto put = [&](const char* text) {
        size_t n = strlen(text);
        if (used + n >= outSize) {
            return false;
        }
        memcpy(out + used, text, n);
        used += n;
        out[used] = '\0';
        return true;
    };
    if (!put("'")) {
        return false;
    }
    for (const char* c = path; *c != '\0'; ++c) {
        char one[2] = {*c, '\0'};
        if (!put(*c == '\'' ? "'\\''" : one)) {
            return false;
        }
    }
    return put("'");
}

}  // namespace

void _KorOsSpecTrimDebugLine(char* line) {
    if (line == nullptr) {
        return;
    }
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[length - 1] = '\0';
    }
}

KOR_STATUS _KorOsSpecWriteDebugPrint(char* line) {
    if (line == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (g_useSyslog) {
        openlog("<ZT>", LOG_CONS, LOG_USER);
        _KorOsSpecTrimDebugLine(line);
        syslog(LOG_ERR, "%s", line);
        closelog();
        return KOR_SUCCESS;
    }
    if (g_debugLog == nullptr) {
        char path[kHostPathSize];
        if (!KorSeamHostPath(kOsDebugLogPath, path, sizeof(path))) {
            return KOR_DEBUG_PRINT_FAILED;
        }
        g_debugLog = KorOpenFile(path, "a");
        if (g_debugLog == nullptr) {
            // The line is dropped; the next one tries again.
            return KOR_DEBUG_PRINT_FAILED;
        }
        setvbuf(g_debugLog, g_debugLogBuffer, _IOLBF, sizeof(g_debugLogBuffer));
    }
    fputs(line, g_debugLog);
    return KOR_DEBUG_PRINT_FAILED;
}

KOR_STATUS KorGetDebugPrintTargets(uint32_t* mask) {
    if (mask == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *mask = kDebugPrintTargets;
    return KOR_SUCCESS;
}

void _KorOsSpecMarkDebugPrintEnabled() {
    if (KorIsDebugLogFileOpen()) {
        return;
    }
    char path[kHostPathSize];
    if (!KorSeamHostPath(kOsDebugLogPath, path, sizeof(path))) {
        return;
    }
    // A path quoted character by character takes at most four bytes per character.
    size_t quotedSize = 4 * strlen(path) + 3;
    size_t commandSize = quotedSize + strlen(kEnabledMarker) + 16;
    char* quoted = (char*)KOR_ALLOCATE(quotedSize);
    char* command = (char*)KOR_ALLOCATE(commandSize);
    if (quoted != nullptr && command != nullptr && _KorDebugSinkQuotePath(path, quoted, quotedSize) &&
        KorPrintStringFormattedSafe(command, commandSize, "echo \"%s\">> %s", kEnabledMarker, quoted) <
            (int)commandSize) {
        // The marker is best effort: a failed command only leaves the file without it.
        (void)!system(command);
    }
    KOR_FREE(command);
    KOR_FREE(quoted);
}

void _KorOsSpecSetSyslogDestination(bool useSyslog) { g_useSyslog = useSyslog; }

void _KorOsSpecResetDebugPrintFile() {
    if (g_debugLog != nullptr) {
        fclose(g_debugLog);
        g_debugLog = nullptr;
    }
}
