// The debug print and debug logs, and the small services beside them.
//
// A debug line carries a class (a 32-bit bit mask chosen by the caller) and is written only
// when the class shares a bit with the debug-print mask or the SDK log mask. An enabled line
// goes, under the one debug mutex, to the debug log file when the program opened one, else
// to the OS layer's sink (system log or the OS-layer log file), and in addition to the SDK
// debug log "ZTSDK.LOG" while that is open. The debug mutex is always the innermost lock.
// The masks, the mask stack and the log handles are changed only by the program's one
// thread (at start-up and around verbose stretches).
//
// Both layers write debug lines, so the declarations live in the base. The debug print itself
// is the OS layer's (esxin_debug_print.cpp, esxin_debug_environment.cpp): it is built on the OS
// layer's files, mutexes, clock and sink, and its environment dump asks the OS layer about the
// host and the drivers. The OS-type names are the base's (kor_os_type_names.cpp); the other
// small services below are the access layer's.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "kor_types.h"

// Classes with a fixed meaning here.
constexpr uint32_t KOR_DEBUG_CLASS_DEFAULT = 0x1;             // KorDebugPrintDefault
constexpr uint32_t KOR_DEBUG_CLASS_OS = 0x4000;               // OS layer
constexpr uint32_t KOR_DEBUG_CLASS_KERNEL = 0x20000;          // enabling it marks the OS-layer log
constexpr uint32_t KOR_DEBUG_CLASS_ENVIRONMENT = 0xFFFFFFFF;  // the environment dump

// Sizes of the line buffers.
constexpr uint32_t KOR_DEBUG_LINE_SIZE = 550;     // one finished line with its prefix
constexpr uint32_t KOR_DEBUG_MESSAGE_SIZE = 500;  // caller message of the Default/WithLocation forms
constexpr uint32_t KOR_DEBUG_MASK_STACK_SIZE = 256;

// Environment variables read by the debug print.
constexpr const char* KOR_DEBUG_MASK_VARIABLE = "ZT_DEBUG_LOG";
constexpr const char* KOR_DEBUG_SYSLOG_VARIABLE = "ZT_DEBUG_SYSLOG";
// The SDK debug log, relative to the current directory.
constexpr const char* KOR_SDK_DEBUG_LOG_NAME = "ZTSDK.LOG";

// ---- Debug lines ---------------------------------------------------------------------
// The classes a line is written for now: the debug-print mask ORed with the SDK log mask, kept
// by the debug print whenever either changes, so that a caller tests a class without a call.
extern uint32_t _korDebugWrittenClasses;

// Writes one line "%08x:%05d: " (class, milliseconds since the first time-stamped line,
// wrapping after 65,535) or "%08x: " (no time-stamp rate) followed by the message, cut to the
// 550-byte line; no newline is added. 0 (also for a NULL format or a disabled class) or the
// mutex status when the debug mutex cannot be taken.
KOR_STATUS KorDebugPrint(uint32_t debugClass, const char* format, ...) __attribute__((format(printf, 2, 3)));
// KorDebugPrint by another name, for the in-line class test to call once it has passed (a C
// name, so that the debug print can define KorDebugPrint as the same function).
extern "C" KOR_STATUS _KorDebugPrintWritten(uint32_t debugClass, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
#if defined(__GNUC__) && !defined(__clang__)
// Where the compiler can forward a variadic call, every KorDebugPrint call tests its class in
// line first: with the class off the line costs one test and no call (its arguments are still
// evaluated, as for any call). This form is never compiled on its own; the out-of-line
// KorDebugPrint stays for any use of its address.
extern inline __attribute__((always_inline, gnu_inline, format(printf, 2, 3))) KOR_STATUS
KorDebugPrint(uint32_t debugClass, const char* format, ...) {
    if ((debugClass & _korDebugWrittenClasses) == 0) {
        return KOR_SUCCESS;
    }
    return _KorDebugPrintWritten(debugClass, format, __builtin_va_arg_pack());
}
#endif
KOR_STATUS KorDebugPrintV(uint32_t debugClass, const char* format, va_list args);
// Whether a line of `debugClass` would be written now (to the debug print or the SDK log), so
// that a caller can skip building text nobody reads.
inline bool KorIsDebugClassEnabled(uint32_t debugClass) { return (debugClass & _korDebugWrittenClasses) != 0; }
// As KorDebugPrint with the message prefixed "file:line: ".
KOR_STATUS KorDebugPrintWithLocation(uint32_t debugClass, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// KorDebugPrint for a line on a path taken once per register access: the class is tested
// before anything else, so that with its class off the line costs one test and its
// arguments are neither gathered nor evaluated (they must have no side effects).
#define KOR_DEBUG_PRINT_IF_ENABLED(debugClass, ...)         \
    do {                                                    \
        if (KorIsDebugClassEnabled(debugClass)) {           \
            (void)KorDebugPrint((debugClass), __VA_ARGS__); \
        }                                                   \
    } while (0)
// Only when bit 0x1 of the debug-print mask is set; no prefix, not written to the SDK log.
KOR_STATUS KorDebugPrintDefault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Masks ---------------------------------------------------------------------------
uint32_t KorGetDebugPrintMask();
// The mask becomes the debug-print mask and the only entry of the mask stack.
void KorSetDebugPrintMask(uint32_t mask);
// Pushes `newMask` (ORed with the current mask when `orCurrent`) when the top entry holds every
// bit of `conditionMask`; `stackIndex` receives the top index after the push. 1 for a NULL
// index, 0 when the condition does not hold (nothing pushed), 0xC86A8010 on a full stack.
KOR_STATUS KorPushDebugPrintMask(uint32_t conditionMask, uint32_t newMask, uint32_t* stackIndex, bool orCurrent);
// Pops one level when `stackIndex` is not above the top and its entry holds every bit of
// `conditionMask`; gives the mask current before the pop, or 0 when nothing was popped.
uint32_t KorRestoreDebugPrintMask(uint32_t conditionMask, uint32_t stackIndex);
// The SDK log mask ("SDK mask" of the environment dump).
uint32_t _KorGetDebugLogMask();
// Installs the SDK log mask and enables the SDK log.
void _KorSetDebugLogMask(uint32_t mask);

// ---- Destination and environment -------------------------------------------------------
// 1: the OS layer's sink writes to the system log; 0: to the OS layer's log file.
void _KorSetDebugPrintDestination(uint8_t toSyslog);
// True when "ZT_DEBUG_SYSLOG" is exactly "TRUE" or "true".
bool _KorGetDebugSyslogSetting();
// True and the mask when "ZT_DEBUG_LOG" holds "0x"/"0X" and 8 hexadecimal digits with a
// non-zero value (leading blanks and line ends allowed). A value of another shape, or 0,
// writes the incorrect-mask message to the OS layer's sink and gives false.
bool _KorGetDebugMaskFromEnvironment(uint32_t* mask);
// The start-up step of the OS layer: when the environment holds a mask, either selects the
// system log (syslog switch set; the SDK log mask becomes the mask) or opens the SDK debug
// log and installs the mask, then writes "Debug print enabled by system variable\n" in class
// 0x4000. Nothing happens without a mask.
void _KorSetupDebugPrintFromEnvironment();

// ---- Logs ----------------------------------------------------------------------------
// Opens "ZTSDK.LOG" for appending and writes the opening line and the environment dump;
// 0xC86A2014 when it is already open or cannot be opened.
KOR_STATUS _KorOpenSdkDebugLog();
// Writes the closing line and closes the SDK debug log when it is open; 0.
KOR_STATUS _KorCloseSdkDebugLog();
bool _KorIsSdkDebugLogOpen();
// Opens the program's debug log file for appending (closing the SDK debug log first when the
// SDK log is enabled) and writes the opening line and the environment dump; from then on
// lines go to it instead of the OS layer's sink. 0xC86A2014 for a NULL path, a file already
// open or a file that cannot be opened.
KOR_STATUS KorOpenDebugLogFile(const char* path);
// Writes the closing line and closes the debug log file when it is open; 0.
KOR_STATUS KorCloseDebugLogFile();
bool KorIsDebugLogFileOpen();

// ---- Small services ------------------------------------------------------------------
// The 15-character blank-padded name of an OS id, "Unknown" for ids without one.
const char* KorGetOsTypeName(uint32_t osId);
// The low `bitCount` bits of `value` in reverse order (bit i goes to bit bitCount-1-i);
// higher bits are dropped. Counts above 32 are taken as 32.
uint32_t KorReverseBits(uint32_t value, uint32_t bitCount);
// The next 31-bit number of the 48-bit linear congruential generator (multiplier
// 0x5DEECE66D, increment 11), seeded once per process from the calendar time.
uint32_t KorGetRandomNumber();
// Seeds the generator from the calendar time (done by the first KorGetRandomNumber).
void _KorSeedRandom();
// The calendar time in seconds.
int64_t KorGetTime();
// The four-digit year of the build.
const char* KorGetReleaseYear();

// ---- Between the debug print and its environment dump ------------------------------------
// Writes one debug line of `debugClass` (with the usual prefix) to `stream` only, under the
// debug mutex and whatever the masks; the environment dump writes into the log just opened.
void _KorDebugWriteLineTo(FILE* stream, uint32_t debugClass, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Writes the environment dump into a log that has just been opened.
void _KorWriteEnvironmentDump(FILE* stream);
// Parses a debug-mask value of the "0xXXXXXXXX" shape without reporting; true for a correct
// shape with a non-zero value.
bool _KorParseDebugMask(const char* value, uint32_t* mask);
