// The tool's debug log: opened before the command line is parsed and closed as the last
// step of the run; everything logged outside that time is dropped. No lock of its own.
#include "log/orva_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kor_os.h"
#include "status/orva_status.h"

namespace {

// Reads two hexadecimal masks from the environment, opens a log for each one present, and then
// filters, formats and distributes the tool's messages. The mask and file set on opening are
// shared by the later calls: the mask decides whether a line is made at all, the file is only one
// of its destinations. Closing clears both.
constexpr size_t ORVA_ENVIRONMENT_VALUE_SIZE = 17;  // up to 16 characters
constexpr size_t ORVA_LOG_LINE_SIZE = 1024;
constexpr const char* ORVA_LOG_OPENING_LINE = "---------- Opening debug log file ----------\n";
constexpr const char* ORVA_LOG_CLOSING_LINE = "---------- Closing debug log file ----------\n\n";

uint32_t _orvaDebugMask = 0;
FILE* _orvaDebugFile = nullptr;

// The variable's value as a hexadecimal mask; false when it is absent or empty.
bool _OrvaReadMask(const char* name, uint32_t* mask) {
    char value[ORVA_ENVIRONMENT_VALUE_SIZE] = {};
    KorGetEnvironmentVariable(name, value, sizeof value);
    if (value[0] == '\0') {
        return false;
    }
    *mask = (uint32_t)strtoul(value, nullptr, 16);
    // Text that is not hexadecimal gives mask 0 but still counts as present, so the log file is
    // opened.
    return true;
}

}  // namespace

uint32_t OrvaGetDebugMask() { return _orvaDebugMask; }

uint32_t OrvaOpenDebugLog() {
    uint32_t status = ORVA_SUCCESS;
    uint32_t mask = 0;
    if (_OrvaReadMask(ORVA_DEBUG_LOG_VARIABLE, &mask)) {
        // The mask stays set if the file cannot be opened; lines then still reach the access layer
        // and, if chosen, stdout.
        _orvaDebugMask = mask;
        _orvaDebugFile = KorOpenFile(ORVA_DEBUG_LOG_FILE, "a");
        if (_orvaDebugFile != nullptr) {
            fputs(ORVA_LOG_OPENING_LINE, _orvaDebugFile);
        } else {
            fprintf(stderr, "Can't open debuglog file %s.\n", ORVA_DEBUG_LOG_FILE);
            status = ORVA_CANNOT_OPEN_FILE;
        }
    }
    uint32_t sdkMask = 0;
    if (_OrvaReadMask(ORVA_SDK_DEBUG_LOG_VARIABLE, &sdkMask)) {
        // The tool's lines carry their own class, which is added so the access layer lets them
        // through: 0x1 becomes 0x80000001. This needs the tool's mask to be read first.
        KorSetDebugPrintMask(_orvaDebugMask != 0 ? sdkMask | ORVA_KOR_LOG_CLASS : sdkMask);
        if (KorOpenDebugLogFile(ORVA_SDK_DEBUG_LOG_FILE) != 0) {
            fprintf(stderr, "Can't open debuglog file %s.\n", ORVA_SDK_DEBUG_LOG_FILE);
            status = ORVA_CANNOT_OPEN_FILE;
        }
    }
    return status;
}

void OrvaCloseDebugLog() {
    // From here on `OrvaDebugPrint` drops its lines; the closing line is written directly.
    _orvaDebugMask = 0;
    KorCloseDebugLogFile();
    if (_orvaDebugFile != nullptr) {
        fputs(ORVA_LOG_CLOSING_LINE, _orvaDebugFile);
        KorCloseFile(_orvaDebugFile);
        _orvaDebugFile = nullptr;
    }
}

void OrvaDebugPrint(uint32_t debugClass, const char* format, ...) {
    // One shared bit is enough: class 0x82 passes with mask 0x80. The echo bit alone selects no
    // class, so it prints nothing.
    if ((debugClass & _orvaDebugMask & ORVA_LOG_CLASS_BITS) == 0 || format == nullptr) {
        return;
    }
    char line[ORVA_LOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut, including its newline.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Passed through "%s" so that percent signs in the finished text are not read as a format
    // again.
    KorDebugPrint(ORVA_KOR_LOG_CLASS, "ORVA: %s", line);
    if (_orvaDebugFile != nullptr) {
        fputs(line, _orvaDebugFile);
        // Flushed per line so that what was logged survives a crash.
        fflush(_orvaDebugFile);
    }
    if ((_orvaDebugMask & ORVA_LOG_ECHO_TO_STDOUT) != 0) {
        fputs(line, stdout);
    }
}
