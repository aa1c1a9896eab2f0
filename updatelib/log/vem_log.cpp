// User log, debug trace and time stamps of the update library.
#include "vem_log.h"

#include <cstdarg>
#include <cstring>
#include <syslog.h>
#include <unistd.h>

#include "kor_debug.h"
#include "kor_os.h"
#include "log_state.h"
#include "readers/vem_readers.h"

// Debug-print class of every user-log and trace line.
constexpr uint32_t VEM_DEBUG_PRINT_CLASS = 0x1;
// Size of the environment buffers read by VemOpenDebugLog.
constexpr size_t VEM_ENV_BUFFER_SIZE = 100;

VEM_LOG_STATE gVemLog = {
    /*Stream*/ nullptr,
    /*Flags*/ 0,
    /*ErrorPrefix*/ "",
    /*WarningPrefix*/ "",
    /*InfoPrefix*/ "",
    /*Title*/ "",
    /*DebugMask*/ 0,
    /*StartTime*/ 0,
    /*PreviousTime*/ 0,
    /*ProgressStart*/ 0,
    /*ProgressEnd*/ 100,
    /*FillCharacter*/ '*',
    /*StepCounter*/ 0,
    /*FillCounter*/ 0,
    /*SystemLogOpen*/ false,
};

static const char* _VemLogLevelPrefix(uint32_t level) {
    switch (level) {
    case VEM_LOG_ERROR: return gVemLog.ErrorPrefix;
    case VEM_LOG_WARNING: return gVemLog.WarningPrefix;
    case VEM_LOG_INFO: return gVemLog.InfoPrefix;
    default: return "";
    }
}

static void _VemLogWrite(FILE* stream, const char* prefix, const char* stamps, const char* message) {
    fputs(prefix, stream);
    fputs(stamps, stream);
    fputs(message, stream);
    fflush(stream);
}

static void _VemLogMessageV(uint32_t level, const char* format, va_list args) {
    char stamps[VEM_LOG_MESSAGE_SIZE];
    char message[VEM_LOG_MESSAGE_SIZE];

    stamps[0] = '\0';
    if ((gVemLog.DebugMask & VEM_DEBUG_TIMESTAMPS) != 0 && level != VEM_LOG_NONE) {
        _VemGetTimeStampPrefix(VEM_STAMP_SINCE_START | VEM_STAMP_SINCE_PREVIOUS, stamps, sizeof(stamps));
    }
    const char* prefix = _VemLogLevelPrefix(level);

    message[0] = '\0';
    if (format != nullptr) {
        KorPrintStringFormattedSafeV(message, sizeof(message), format, args);
    }

    KorDebugPrint(VEM_DEBUG_PRINT_CLASS, "VEMKT: %s%s", prefix, message);

    FILE* stream = gVemLog.Stream;
    if ((gVemLog.Flags & VEM_LOG_FLAG_PROGRESS) != 0) {
        // While the spinner runs the console shows only the spinner.
        if (stream != nullptr && stream != stdout) {
            _VemLogWrite(stream, prefix, stamps, message);
        }
        _VemProgressStep();
        return;
    }
    if (stream == nullptr) {
        return;
    }
    _VemLogWrite(stream, prefix, stamps, message);
}

void VemLogMessage(uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    _VemLogMessageV(level, format, args);
    va_end(args);
}

void VemDebugTrace(const char* format, ...) {
    char stamps[VEM_LOG_MESSAGE_SIZE];
    char message[VEM_LOG_MESSAGE_SIZE];

    stamps[0] = '\0';
    if ((gVemLog.DebugMask & VEM_DEBUG_TIMESTAMPS) != 0) {
        _VemGetTimeStampPrefix(VEM_STAMP_SINCE_START | VEM_STAMP_SINCE_PREVIOUS, stamps, sizeof(stamps));
    }
    if ((gVemLog.DebugMask & VEM_DEBUG_TRACE) == 0 || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    KorPrintStringFormattedSafeV(message, sizeof(message), format, args);
    va_end(args);
    VemLogMessage(VEM_LOG_NONE, "%s%s", stamps, message);
}

void VemLogSystemMessage(uint32_t level, const char* format, ...) {
    if (format == nullptr) {
        VemDebugTrace("Invalid input parameter.\n");
        return;
    }
    if (!gVemLog.SystemLogOpen) {
        return;
    }
    char message[VEM_SYSLOG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    KorPrintStringFormattedSafeV(message, sizeof(message), format, args);
    va_end(args);
    int priority = LOG_INFO;
    if (level == VEM_LOG_ERROR) {
        priority = LOG_ERR;
    } else if (level == VEM_LOG_WARNING) {
        priority = LOG_WARNING;
    }
    syslog(LOG_USER | priority, "%s", message);
}

void VemOpenSystemLog(const char* identity) {
    openlog(identity, LOG_CONS, LOG_USER);
    gVemLog.SystemLogOpen = true;
}

void VemCloseSystemLog() {
    if (gVemLog.SystemLogOpen) {
        closelog();
        gVemLog.SystemLogOpen = false;
    }
}

void VemQdlTrace(uint32_t number, const char* text) {
    if ((gVemLog.DebugMask & VEM_DEBUG_QDL) != 0) {
        KorDebugPrint(VEM_DEBUG_PRINT_CLASS, "qdl: %04X: %s", number, text != nullptr ? text : "");
    }
}

void _VemLogModuleStep(uint32_t level, const char* module, const char* action, const char* stage, bool enabled) {
    if (!enabled) {
        return;
    }
    VemLogMessage(level, "\t%s %s %s.\n", module != nullptr ? module : "", action != nullptr ? action : "",
                  stage != nullptr ? stage : "");
}

VEM_STATUS _VemGetTimeStampPrefix(uint32_t flags, char* text, uint32_t size) {
    if (text == nullptr || size <= 64) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint64_t now = KorGetTimeStamp();
    if ((flags & VEM_STAMP_RESTART) != 0 || gVemLog.StartTime == 0) {
        gVemLog.StartTime = now;
    }
    // The first stamped line has no previous line: its distance to it is 0.
    uint64_t previous = gVemLog.PreviousTime != 0 ? gVemLog.PreviousTime : now;
    uint64_t units = KorGetTimeStampsPerMillisecond();
    if (units == 0) {
        units = 1;
    }

    text[0] = '\0';
    struct {
        uint32_t Flag;
        const char* Format;
        uint64_t Difference;
    } const parts[] = {
        {VEM_STAMP_SINCE_START, "SD%02d.%02d.%02d.%03d: ", now - gVemLog.StartTime},
        {VEM_STAMP_SINCE_PREVIOUS, "PD%02d.%02d.%02d.%03d: ", now - previous},
    };
    for (const auto& part : parts) {
        if ((flags & part.Flag) == 0) {
            continue;
        }
        uint64_t rest = part.Difference;
        int hours = (int)(rest / (3600000 * units));
        rest %= 3600000 * units;
        int minutes = (int)(rest / (60000 * units));
        rest %= 60000 * units;
        int seconds = (int)(rest / (1000 * units));
        rest %= 1000 * units;
        int milliseconds = (int)(rest / units);
        size_t used = strlen(text);
        KorPrintStringFormattedSafe(text + used, size - used, part.Format, hours, minutes, seconds, milliseconds);
    }
    gVemLog.PreviousTime = now;
    return VEM_STATUS_SUCCESS;
}

uint32_t VemGetDebugMask() { return gVemLog.DebugMask; }

void VemSetDebugMask(uint32_t mask) { gVemLog.DebugMask = mask; }

VEM_STATUS VemOpenDebugLog() {
    char sdkMask[VEM_ENV_BUFFER_SIZE];
    char libraryMask[VEM_ENV_BUFFER_SIZE];

    const char* sdkValue = KorGetEnvironmentVariable("ZT_DEBUG_LOG", sdkMask, sizeof(sdkMask));
    const char* libraryValue = KorGetEnvironmentVariable("VEM_DEBUGLOG", libraryMask, sizeof(libraryMask));

    if (libraryValue != nullptr) {
        // Work on a bounded copy: the environment's own string is never modified.
        KorStringCopySafe(libraryMask, sizeof(libraryMask), libraryValue, sizeof(libraryMask) - 1);
        _VemTrimLeft(libraryMask, " \t");
        _VemTrimRight(libraryMask, " \t");
        uint32_t mask = 0;
        VEM_STATUS status = _VemConvertHexStringToUint32(libraryMask, &mask);
        if (status != VEM_STATUS_SUCCESS) {
            gVemLog.DebugMask = 0;
            return status;
        }
        gVemLog.DebugMask = mask;
    }
    if (sdkValue == nullptr && libraryValue == nullptr) {
        return VEM_STATUS_SUCCESS;
    }

    KorSetDebugPrintMask(KorGetDebugPrintMask() | VEM_DEBUG_PRINT_CLASS);
    char name[64];
    KorPrintStringFormattedSafe(name, sizeof(name), "lumora_%d.log", (int)getpid());
    if (KorOpenDebugLogFile(name) != KOR_SUCCESS) {
        fprintf(stderr, "Can't open debuglog file %s.\n", name);
        return VEM_STATUS_FILE_ERROR;
    }
    return VEM_STATUS_SUCCESS;
}
