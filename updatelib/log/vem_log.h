// User log, debug trace, time stamps, the library's debug log switch and the console
// progress display of the update library.
//
// User messages carry a level and go to the log file named with -l, or to the console when
// -l has no file name; every user-log and trace line is also offered to the access layer's
// debug print. Process-wide state, single-threaded use.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vem_result_codes.h"

// Levels of VemLogMessage; any other level is written without a prefix.
constexpr uint32_t VEM_LOG_NONE = 0;
constexpr uint32_t VEM_LOG_ERROR = 1;
constexpr uint32_t VEM_LOG_WARNING = 2;
constexpr uint32_t VEM_LOG_INFO = 3;

// Log flags.
constexpr uint32_t VEM_LOG_FLAG_PROGRESS = 0x1;    // progress display active
constexpr uint32_t VEM_LOG_FLAG_OPEN_WRITE = 0x2;  // open the log file for writing (truncating)

// Bits of the library debug mask (environment variable VEM_DEBUGLOG).
constexpr uint32_t VEM_DEBUG_TRACE = 0x1;
constexpr uint32_t VEM_DEBUG_QDL = 0x40000000;
constexpr uint32_t VEM_DEBUG_TIMESTAMPS = 0x80000000;

// Flags of the time-stamp prefix.
constexpr uint32_t VEM_STAMP_RESTART = 0x1;  // the start time becomes now
constexpr uint32_t VEM_STAMP_SINCE_START = 0x2;
constexpr uint32_t VEM_STAMP_SINCE_PREVIOUS = 0x4;

// Field sizes (terminator included).
constexpr uint32_t VEM_LOG_PREFIX_SIZE = 16;
constexpr uint32_t VEM_LOG_TITLE_SIZE = 512;
constexpr uint32_t VEM_LOG_MESSAGE_SIZE = 8192;
constexpr uint32_t VEM_SYSLOG_MESSAGE_SIZE = 1024;

// ---- User log and trace ---------------------------------------------------------------
void VemLogMessage(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VemDebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VemLogSystemMessage(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VemQdlTrace(uint32_t number, const char* text);
// The system-log channel of VemLogSystemMessage; the update tool leaves it closed.
void VemOpenSystemLog(const char* identity);
void VemCloseSystemLog();
// The step line "\t<module> <action> <stage>.\n" at the level, only when enabled is true.
void _VemLogModuleStep(uint32_t level, const char* module, const char* action, const char* stage, bool enabled);

// Failure line of a library step: "file:function:line: message [0xSTATUS]".
#define VEM_TRACE_FAILURE(message, status) \
    VemDebugTrace("%s:%s:%d: %s [0x%llX]\n", __FILE_NAME__, __func__, __LINE__, (message), (unsigned long long)(status))

// ---- Debug log and mask ---------------------------------------------------------------
// Reads ZT_DEBUG_LOG and VEM_DEBUGLOG; opens "lumora_<pid>.log" when either is set.
// 0, 104 when the file cannot be opened, or the conversion error of the mask.
VEM_STATUS VemOpenDebugLog();
uint32_t VemGetDebugMask();
void VemSetDebugMask(uint32_t mask);

// Builds "SD..: " / "PD..: " stamps into text; 101 when size is 64 or less.
VEM_STATUS _VemGetTimeStampPrefix(uint32_t flags, char* text, uint32_t size);

// ---- Log file ---------------------------------------------------------------------------
// Any argument may be NULL: that text is kept.
void VemSetLogPrefixes(const char* title, const char* errorPrefix, const char* warningPrefix, const char* infoPrefix);
void VemSetLogFlags(uint32_t mask);
void VemClearLogFlags(uint32_t mask);
uint32_t VemGetLogFlags();
// NULL or "" selects the console. 0; 1 when no open mode is set; 7 when the file cannot be
// opened. The open never waits: a FIFO without a reader is refused, a folder too; a device
// (/dev/null, a terminal) or a FIFO with a reader is written as it is.
VEM_STATUS VemOpenLogFile(const char* path);
// Writes out what the log file holds so far. 0, or 7 when that fails (a full device, no
// room): the file is then given up and the log goes nowhere. 0 on the console.
VEM_STATUS VemFlushLogFile();
// 0; 7 after "Can't close log file." when closing fails or a write to the file failed.
VEM_STATUS VemCloseLogFile();
bool VemIsLogOnConsole();
// The current log stream: NULL, stdout or the open log file.
FILE* VemGetLogStream();

// ---- Progress display -------------------------------------------------------------------
void VemStartProgress();
void VemStopProgress();
void VemShowProgress(uint32_t percent);
void VemEndProgress();
// start <= end <= 100; other ranges are refused with 101.
VEM_STATUS VemSetProgressRange(uint32_t start, uint32_t end);
void VemResetProgressRange();
