// The user log's stream: the log file named with -l, or the console.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "kor_os.h"
#include "log_state.h"

static void _VemLogCopyField(char* field, size_t size, const char* text) {
    if (text != nullptr) {
        KorStringCopySafe(field, size, text, size - 1);
        if (text[0] == '\0') {
            field[0] = '\0';
        }
    }
}

void VemSetLogPrefixes(const char* title, const char* errorPrefix, const char* warningPrefix, const char* infoPrefix) {
    _VemLogCopyField(gVemLog.Title, sizeof(gVemLog.Title), title);
    _VemLogCopyField(gVemLog.ErrorPrefix, sizeof(gVemLog.ErrorPrefix), errorPrefix);
    _VemLogCopyField(gVemLog.WarningPrefix, sizeof(gVemLog.WarningPrefix), warningPrefix);
    _VemLogCopyField(gVemLog.InfoPrefix, sizeof(gVemLog.InfoPrefix), infoPrefix);
}

void VemSetLogFlags(uint32_t mask) { gVemLog.Flags |= mask; }

void VemClearLogFlags(uint32_t mask) { gVemLog.Flags &= ~mask; }

uint32_t VemGetLogFlags() { return gVemLog.Flags; }

// Opens the log for writing from its start without waiting on the open.
static FILE* _VemOpenLogStream(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        return nullptr;  // a FIFO without a reader answers ENXIO here instead of blocking
    }
    struct stat info = {};
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

VEM_STATUS VemOpenLogFile(const char* path) {
    // A log file still open from an earlier call is closed rather than leaked.
    if (gVemLog.Stream != nullptr && gVemLog.Stream != stdout) {
        KorCloseFile(gVemLog.Stream);
    }
    gVemLog.Stream = nullptr;

    if (path == nullptr || path[0] == '\0') {
        gVemLog.Stream = stdout;
        return VEM_STATUS_SUCCESS;
    }
    const char* mode = (gVemLog.Flags & VEM_LOG_FLAG_OPEN_WRITE) != 0 ? "w" : "";
    if (mode[0] == '\0') {
        return 1;
    }
    FILE* stream = _VemOpenLogStream(path);
    if (stream == nullptr) {
        return 7;
    }
    gVemLog.Stream = stream;
    if (gVemLog.Title[0] != '\0') {
        VemLogMessage(VEM_LOG_INFO, "%s.\n", gVemLog.Title);
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemFlushLogFile() {
    FILE* stream = gVemLog.Stream;
    if (stream == nullptr || stream == stdout) {
        return VEM_STATUS_SUCCESS;
    }
    if (fflush(stream) == 0 && ferror(stream) == 0) {
        return VEM_STATUS_SUCCESS;
    }
    gVemLog.Stream = nullptr;
    KorCloseFile(stream);
    return 7;
}

VEM_STATUS VemCloseLogFile() {
    FILE* stream = gVemLog.Stream;
    if (stream == nullptr || stream == stdout) {
        return VEM_STATUS_SUCCESS;
    }
    gVemLog.Stream = nullptr;
    const bool writeFailed = fflush(stream) != 0 || ferror(stream) != 0;
    if (KorCloseFile(stream) != 0 || writeFailed) {
        printf("Can't close log file.\n");
        fflush(stdout);
        return 7;
    }
    return VEM_STATUS_SUCCESS;
}

bool VemIsLogOnConsole() { return gVemLog.Stream == stdout; }

FILE* VemGetLogStream() { return gVemLog.Stream; }
