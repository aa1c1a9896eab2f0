// The debug print: class filter, line building, the sinks, the mask stack and the logs. It is
// the OS layer's because it is built on the OS layer's mutexes, clock, files and sink; both
// layers write through it (declarations in kor_debug.h).
#include "kor_debug.h"
#include "kor_status.h"

#include <cstring>

#include "kor_os.h"

namespace {
constexpr uint32_t KOR_DEBUG_MASK_STACK_TOP = KOR_DEBUG_MASK_STACK_SIZE - 1;

constexpr const char* KOR_DEBUG_LOG_OPENING = "-------------Opening debuglog file-------------\n";
constexpr const char* KOR_DEBUG_LOG_CLOSING = "-------------Closing debuglog file-------------\n";

}  // namespace

uint32_t _korDebugWrittenClasses = 0;

namespace {
// Process-wide state, all zero at start.
struct KOR_DEBUG_STATE {
    uint32_t PrintMask;  // always the top entry of the stack
    uint32_t MaskStack[KOR_DEBUG_MASK_STACK_SIZE];
    uint32_t StackTop;
    uint32_t SdkLogMask;
    uint8_t SdkLogEnabled;
    FILE* SdkLog;
    FILE* DebugLogFile;
    uint8_t DebugLogFileOpen;
    uint8_t SyslogDestination;
    uint64_t FirstLineTimeStamp;  // guarded by the mutex
};

KOR_DEBUG_STATE _korDebug{};

// Statically initialised, so that no later "initialise" can pull the mutex from under a
// thread that holds it.
KOR_MUTEX _korDebugMutex = PTHREAD_MUTEX_INITIALIZER;

// Keeps the classes written in step with the two masks; called after every change of either.
void _KorDebugMasksChanged() { _korDebugWrittenClasses = _korDebug.PrintMask | _korDebug.SdkLogMask; }

// Writes the line prefix for `debugClass` into `line`. Caller holds the mutex (the
// first-line stamp is shared).
void _KorDebugFormatPrefix(char* line, uint64_t rate, uint32_t debugClass) {
    if (rate == 0) {
        KorPrintStringFormattedSafe(line, KOR_DEBUG_LINE_SIZE, "%08x: ", debugClass);
        return;
    }
    const uint64_t now = KorGetTimeStamp();
    if (_korDebug.FirstLineTimeStamp == 0) {
        _korDebug.FirstLineTimeStamp = now;
    }
    // The elapsed milliseconds are shown as a 16-bit number: they wrap after 65,535.
    const uint16_t elapsed = (uint16_t)((now - _korDebug.FirstLineTimeStamp) / rate);
    KorPrintStringFormattedSafe(line, KOR_DEBUG_LINE_SIZE, "%08x:%05d: ", debugClass, (int)elapsed);
}

// Builds the finished line: prefix and message, cut to the line buffer.
void _KorDebugBuildLine(char* line, uint64_t rate, uint32_t debugClass, const char* format, va_list args) {
    line[0] = '\0';
    _KorDebugFormatPrefix(line, rate, debugClass);
    line[KOR_DEBUG_LINE_SIZE - 1] = '\0';
    const size_t prefix = strlen(line);
    line[prefix] = '\0';
    KorPrintStringFormattedSafeV(line + prefix, KOR_DEBUG_LINE_SIZE - prefix, format, args);
    line[KOR_DEBUG_LINE_SIZE - 1] = '\0';
}

// Formats a caller message into a buffer of KOR_DEBUG_MESSAGE_SIZE bytes.
void _KorDebugFormatMessage(char* message, const char* format, va_list args) {
    message[0] = '\0';
    KorPrintStringFormattedSafeV(message, KOR_DEBUG_MESSAGE_SIZE, format, args);
    message[KOR_DEBUG_MESSAGE_SIZE - 1] = '\0';
}

void _KorDebugWriteStream(FILE* stream, const char* text) {
    fputs(text, stream);
    fflush(stream);
}

// The debug log file when open, else the OS layer's sink. The sink may change the buffer it
// gets (the system log drops a trailing newline), so it works on a copy.
void _KorDebugWritePrimary(const char* line) {
    if (_korDebug.DebugLogFileOpen != 0 && _korDebug.DebugLogFile != nullptr) {
        _KorDebugWriteStream(_korDebug.DebugLogFile, line);
        return;
    }
    char copy[KOR_DEBUG_LINE_SIZE];
    KorStringCopySafe(copy, sizeof(copy), line, sizeof(copy));
    (void)_KorOsSpecWriteDebugPrint(copy);
}

// Detaches a log stream (and clears its open byte) under the mutex, so that no line is half
// written across the change, then writes the closing line and closes it.
void _KorDebugCloseStream(FILE** slot, uint8_t* openByte) {
    const bool locked = KorAcquireMutex(&_korDebugMutex) == KOR_SUCCESS;
    FILE* closing = *slot;
    *slot = nullptr;
    if (openByte != nullptr) {
        *openByte = 0;
    }
    if (locked) {
        KorReleaseMutex(&_korDebugMutex);
    }
    if (closing != nullptr) {
        _KorDebugWriteStream(closing, KOR_DEBUG_LOG_CLOSING);
        KorCloseFile(closing);
    }
}

// Opens a log for appending and writes its opening line and the environment dump before the
// stream becomes visible to other threads; then installs it under the mutex.
KOR_STATUS _KorDebugOpenStream(const char* path, FILE** slot, uint8_t* openByte) {
    FILE* log = KorOpenFile(path, "a");
    if (log == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    _KorDebugWriteStream(log, KOR_DEBUG_LOG_OPENING);
    _KorWriteEnvironmentDump(log);
    const bool locked = KorAcquireMutex(&_korDebugMutex) == KOR_SUCCESS;
    *slot = log;
    if (openByte != nullptr) {
        *openByte = 1;
    }
    if (locked) {
        KorReleaseMutex(&_korDebugMutex);
    }
    return KOR_SUCCESS;
}

}  // namespace

// ---- Debug lines ---------------------------------------------------------------------

KOR_STATUS KorDebugPrintV(uint32_t debugClass, const char* format, va_list args) {
    if (format == nullptr || !KorIsDebugClassEnabled(debugClass)) {
        return KOR_SUCCESS;
    }
    const uint64_t rate = KorGetTimeStampsPerMillisecond();
    const KOR_STATUS locked = KorAcquireMutex(&_korDebugMutex);
    if (locked != KOR_SUCCESS) {
        return locked;
    }
    char line[KOR_DEBUG_LINE_SIZE];
    _KorDebugBuildLine(line, rate, debugClass, format, args);
    _KorDebugWritePrimary(line);
    if (_korDebug.SdkLogEnabled != 0 && _korDebug.SdkLog != nullptr) {
        _KorDebugWriteStream(_korDebug.SdkLog, line);
    }
    KorReleaseMutex(&_korDebugMutex);
    return KOR_SUCCESS;
}

extern "C" KOR_STATUS _KorDebugPrintWritten(uint32_t debugClass, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const KOR_STATUS status = KorDebugPrintV(debugClass, format, args);
    va_end(args);
    return status;
}

// The out-of-line KorDebugPrint (a use of its address, a compiler without the in-line test) is
// the same function: the class test inside KorDebugPrintV covers it.
KOR_STATUS KorDebugPrint(uint32_t debugClass, const char* format, ...) __attribute__((alias("_KorDebugPrintWritten")));

KOR_STATUS KorDebugPrintWithLocation(uint32_t debugClass, const char* file, int line, const char* format, ...) {
    if (format == nullptr || !KorIsDebugClassEnabled(debugClass)) {
        return KOR_SUCCESS;
    }
    char message[KOR_DEBUG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    _KorDebugFormatMessage(message, format, args);
    va_end(args);
    return _KorDebugPrintWritten(debugClass, "%s:%d: %s", file != nullptr ? file : "", line, message);
}

KOR_STATUS KorDebugPrintDefault(const char* format, ...) {
    if (format == nullptr || (_korDebug.PrintMask & KOR_DEBUG_CLASS_DEFAULT) == 0) {
        return KOR_SUCCESS;
    }
    char message[KOR_DEBUG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    _KorDebugFormatMessage(message, format, args);
    va_end(args);
    const KOR_STATUS locked = KorAcquireMutex(&_korDebugMutex);
    if (locked != KOR_SUCCESS) {
        return locked;
    }
    _KorDebugWritePrimary(message);
    KorReleaseMutex(&_korDebugMutex);
    return KOR_SUCCESS;
}

void _KorDebugWriteLineTo(FILE* stream, uint32_t debugClass, const char* format, ...) {
    if (stream == nullptr || format == nullptr) {
        return;
    }
    const uint64_t rate = KorGetTimeStampsPerMillisecond();
    if (KorAcquireMutex(&_korDebugMutex) != KOR_SUCCESS) {
        return;
    }
    char line[KOR_DEBUG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    _KorDebugBuildLine(line, rate, debugClass, format, args);
    va_end(args);
    _KorDebugWriteStream(stream, line);
    KorReleaseMutex(&_korDebugMutex);
}

// ---- Masks ---------------------------------------------------------------------------

uint32_t KorGetDebugPrintMask() { return _korDebug.PrintMask; }

void KorSetDebugPrintMask(uint32_t mask) {
    _korDebug.PrintMask = mask;
    _korDebug.StackTop = 0;
    _korDebug.MaskStack[0] = mask;
    _KorDebugMasksChanged();
    if ((mask & KOR_DEBUG_CLASS_KERNEL) != 0) {
        _KorOsSpecMarkDebugPrintEnabled();
    }
}

KOR_STATUS KorPushDebugPrintMask(uint32_t conditionMask, uint32_t newMask, uint32_t* stackIndex, bool orCurrent) {
    if (stackIndex == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if ((_korDebug.MaskStack[_korDebug.StackTop] & conditionMask) != conditionMask) {
        return KOR_SUCCESS;
    }
    const uint32_t mask = orCurrent ? (newMask | _korDebug.PrintMask) : newMask;
    KOR_STATUS status = KOR_SUCCESS;
    if (_korDebug.StackTop >= KOR_DEBUG_MASK_STACK_TOP) {
        status = KOR_DEBUG_STACK_FULL;
    } else {
        _korDebug.StackTop++;
        _korDebug.MaskStack[_korDebug.StackTop] = mask;
        _korDebug.PrintMask = mask;
        _KorDebugMasksChanged();
    }
    *stackIndex = _korDebug.StackTop;
    return status;
}

uint32_t KorRestoreDebugPrintMask(uint32_t conditionMask, uint32_t stackIndex) {
    if (stackIndex > _korDebug.StackTop || (_korDebug.MaskStack[stackIndex] & conditionMask) != conditionMask) {
        return 0;
    }
    const uint32_t previous = _korDebug.PrintMask;
    if (_korDebug.StackTop > 0) {
        _korDebug.StackTop--;
    }
    _korDebug.PrintMask = _korDebug.MaskStack[_korDebug.StackTop];
    _KorDebugMasksChanged();
    return previous;
}

uint32_t _KorGetDebugLogMask() { return _korDebug.SdkLogMask; }

void _KorSetDebugLogMask(uint32_t mask) {
    _korDebug.SdkLogMask = mask;
    _KorDebugMasksChanged();
    if ((mask & KOR_DEBUG_CLASS_KERNEL) != 0) {
        _KorOsSpecMarkDebugPrintEnabled();
    }
    _korDebug.SdkLogEnabled = 1;
}

void _KorSetDebugPrintDestination(uint8_t toSyslog) {
    _korDebug.SyslogDestination = toSyslog;
    _KorOsSpecSetSyslogDestination(toSyslog != 0);
}

// ---- Logs ----------------------------------------------------------------------------

KOR_STATUS _KorOpenSdkDebugLog() {
    if (_korDebug.SdkLog != nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    return _KorDebugOpenStream(KOR_SDK_DEBUG_LOG_NAME, &_korDebug.SdkLog, nullptr);
}

KOR_STATUS _KorCloseSdkDebugLog() {
    _KorDebugCloseStream(&_korDebug.SdkLog, nullptr);
    return KOR_SUCCESS;
}

bool _KorIsSdkDebugLogOpen() { return _korDebug.SdkLog != nullptr; }

KOR_STATUS KorOpenDebugLogFile(const char* path) {
    if (path == nullptr || _korDebug.DebugLogFileOpen != 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (_korDebug.SdkLogEnabled != 0) {
        (void)_KorCloseSdkDebugLog();
    }
    return _KorDebugOpenStream(path, &_korDebug.DebugLogFile, &_korDebug.DebugLogFileOpen);
}

KOR_STATUS KorCloseDebugLogFile() {
    _KorDebugCloseStream(&_korDebug.DebugLogFile, &_korDebug.DebugLogFileOpen);
    return KOR_SUCCESS;
}

bool KorIsDebugLogFileOpen() { return _korDebug.DebugLogFileOpen != 0; }
