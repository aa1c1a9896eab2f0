// The instance lock: a POSIX record lock (F_SETLK, never F_SETLKW) on the lock file. The
// file is created when missing, never truncated and never written; only its locks matter.
#include "lock/wix_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/vem_exit_code.h"
#include "kor_os.h"
#include "log/vem_log.h"

namespace {

// The process-wide descriptor of the lock file; -1 while none is open.
int _wixLockDescriptor = -1;

constexpr mode_t WIX_LOCK_FILE_MODE = 0600;
constexpr uint32_t WIX_LOCK_PATH_SIZE = 4096;

// Why the last lock could not be taken because of its file ("" when it was not that).
char _wixLockProblem[WIX_LOCK_PATH_SIZE + 128] = "";

void _WixNoteFileProblem(const char* path, int error) {
    KorPrintStringFormattedSafe(_wixLockProblem, sizeof(_wixLockProblem), "%s: %s", path, strerror(error));
}

}  // namespace

// Failure line of the front end: "file:function:line: message [0xSTATUS]".
#define WIX_TRACE_FAILURE(message, status) \
    VemDebugTrace("%s:%s:%d: %s [0x%X]\n", __FILE_NAME__, __func__, __LINE__, (message), (unsigned)(status))

uint64_t WixLocationLockOffset(uint32_t segment, uint32_t bus) { return KorInstanceLockOffset(segment, bus); }

// Reads "SS:BBB" (decimal segment and bus); false when the text does not give both numbers
// as non-negative values. A number that was not read counts as 0.
static bool _WixParseLocation(const char* text, uint32_t* segment, uint32_t* bus) {
    int segmentValue = 0;
    int busValue = 0;
    int read = KorScanFormattedString(text, "%02d:%03d", &segmentValue, &busValue);
    bool parsed = read == 2;
    // A negative number would make a lock request the system refuses, which counts as held:
    // it is taken as unreadable instead.
    if (segmentValue < 0) {
        segmentValue = 0;
        parsed = false;
    }
    if (busValue < 0) {
        busValue = 0;
        parsed = false;
    }
    *segment = (uint32_t)segmentValue;
    *bus = (uint32_t)busValue;
    return parsed;
}

uint32_t WixLockInstance(const char* location) {
    uint32_t failure = VEM_LOCK_INSTANCE_ERROR;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, and beyond its end
    if (location != nullptr) {
        uint32_t segment = 0;
        uint32_t bus = 0;
        if (!_WixParseLocation(location, &segment, &bus)) {
            VemDebugTrace("Incorrect command line parameter\n");
            failure = VEM_BAD_COMMAND_PARAMETER;
        }
        lock.l_start = (off_t)WixLocationLockOffset(segment, bus);
        lock.l_len = 1;
    }

    if (_wixLockDescriptor >= 0) {
        // A second lock in one run replaces the first.
        close(_wixLockDescriptor);
        _wixLockDescriptor = -1;
    }
    _wixLockProblem[0] = '\0';
    char path[WIX_LOCK_PATH_SIZE] = {};
    if (!KorGetHostFilePath(WIX_LOCK_FILE, path, sizeof(path))) {
        WIX_TRACE_FAILURE("open error", ENAMETOOLONG);
        _WixNoteFileProblem(WIX_LOCK_FILE, ENAMETOOLONG);
        return failure;
    }
    _wixLockDescriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, WIX_LOCK_FILE_MODE);
    if (_wixLockDescriptor < 0) {
        const int error = errno;
        WIX_TRACE_FAILURE("open error", error);
        _WixNoteFileProblem(path, error);
        return failure;
    }
    if (fcntl(_wixLockDescriptor, F_SETLK, &lock) != 0) {
        int error = errno;
        // Both answers mean another process holds an overlapping lock.
        if (error == EAGAIN || error == EACCES) {
            WIX_TRACE_FAILURE("fcntl error", error);
            return failure;
        }
        // Any other refusal is not a conflict: the run goes on as if it held the lock.
        WIX_TRACE_FAILURE("fcntl error", error);
    }
    if (location != nullptr) {
        VemDebugTrace("Instance locks %s.\n", location);
    }
    return VEM_STATUS_SUCCESS;
}

bool WixLockFileUnusable() { return _wixLockProblem[0] != '\0'; }

const char* WixLockFileProblem() { return _wixLockProblem; }

uint32_t WixUnlockInstance() {
    uint32_t result = VEM_STATUS_SUCCESS;
    struct flock unlock = {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    unlock.l_start = 0;
    unlock.l_len = 0;
    if (fcntl(_wixLockDescriptor, F_SETLK, &unlock) != 0) {
        WIX_TRACE_FAILURE("fcntl error", errno);
        result = VEM_LOCK_INSTANCE_ERROR;
    }
    if (_wixLockDescriptor >= 0) {
        close(_wixLockDescriptor);
    }
    _wixLockDescriptor = -1;
    return result;
}
