// Public interface of the ESXi OS layer: memory, string, file and environment wrappers,
// time stamps and delays, mutexes, timers and workers, and the debug-print sink.
// Every layer allocates, copies, formats and waits through these calls.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <pthread.h>

#include "kor_types.h"

// ---- Memory -------------------------------------------------------------------------
// Zero-filled block of `size` bytes, or NULL. File and line name the requester.
void* KorAllocateMemory(uint32_t size, const char* file, int line);
// Frees a block of KorAllocateMemory; NULL is ignored.
void KorFreeMemory(void* block, const char* file, int line);
// Plain copy of `count` bytes of non-overlapping memory; returns the destination.
void* KorMemoryCopy(void* destination, const void* source, size_t count);
// Copies min(destinationSize, count) bytes; NULL (and nothing copied) for a NULL pointer.
void* KorMemoryCopySafe(void* destination, size_t destinationSize, const void* source, size_t count);

#define KOR_ALLOCATE(size) KorAllocateMemory((uint32_t)(size), __FILE__, __LINE__)
#define KOR_FREE(block) KorFreeMemory((block), __FILE__, __LINE__)

#if defined(KOR_TRACK_ALLOCATIONS)
// Test builds only: blocks handed out by KorAllocateMemory and not yet freed.
int64_t KorGetOutstandingAllocations();

// Test builds only: allocation faults and the origin of each outstanding block, for sweeps
// that fail every allocation of a scenario in turn and check that nothing is lost.
// Every request to KorAllocateMemory takes the next serial number (refused ones too).
uint64_t KorGetAllocationSerial();  // the serial the next request takes
// Arms the fault: the `nth` request from now (1 = the next) is refused with NULL; with
// `persistent`, every later request as well. 0 disarms. Resets the count of refusals.
void KorSetAllocationFault(uint64_t nth, bool persistent);
// Requests the armed fault refused since it was armed.
uint64_t KorGetAllocationFaultsFired();
// File (and line) of the first request the armed fault refused; NULL when none was.
const char* KorGetAllocationFaultSite(int* line);

// An outstanding block: where it was asked for, its size and its serial number.
struct KOR_ALLOCATION_RECORD {
    const char* File;
    int Line;
    uint32_t Size;
    uint64_t Serial;
};
typedef void (*KOR_ALLOCATION_VISITOR)(const KOR_ALLOCATION_RECORD* record, void* context);
// Calls `visit` (may be NULL) for each outstanding block with a serial of at least
// `fromSerial`, oldest first; returns how many there are.
uint32_t KorListOutstandingAllocations(uint64_t fromSerial, KOR_ALLOCATION_VISITOR visit, void* context);
#endif

// ---- Strings ------------------------------------------------------------------------
// Copies at most min(count, destinationSize - 1) characters. The terminator follows when the
// source ends inside that span (pass count = length + 1 for a whole string); a copy cut short by
// the destination size is terminated in its last byte. NULL (nothing copied) for a NULL
// pointer or a zero size or count.
char* KorStringCopySafe(char* destination, size_t destinationSize, const char* source, size_t count);
// Length of the full text, or -1 for a missing buffer, size or format. The buffer always ends
// in a terminator; the text is cut to bufferSize - 1 characters.
int KorPrintStringFormattedSafe(char* buffer, size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int KorPrintStringFormattedSafeV(char* buffer, size_t bufferSize, const char* format, va_list args);
// Fields converted (-1 at the end of input, or for a NULL text or format).
int KorScanFormattedString(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));
// Appends at most `count` characters, never beyond destinationSize - 1 in all. NULL (nothing
// appended) for a NULL pointer, a zero size or count, or a destination without a terminator
// inside its size.
char* KorStringConcatenateSafe(char* destination, size_t destinationSize, const char* source, size_t count);
// The C library's tokenizer: NULL text continues the previous one (one tokenising at a time in
// the whole process). NULL delimiters give NULL.
char* KorStringTokenize(char* text, const char* delimiters);
// True when `ending` is non-empty and is the tail of `text`.
bool KorStringEndsWith(const char* text, const char* ending);

// ---- Files and environment ------------------------------------------------------------
// Opens a file as fopen does; NULL when the path names a directory (a final symbolic link is
// not followed), when the path cannot be examined, or when the open fails. A path that does
// not exist is handed to fopen, so "w" and "a" create it.
FILE* KorOpenFile(const char* path, const char* mode);
// Fields converted; 0 for a NULL stream or format.
int KorScanFormattedFile(FILE* stream, const char* format, ...) __attribute__((format(scanf, 2, 3)));
// The result of fclose (-1 on failure); a NULL stream is logged and gives 0.
int KorCloseFile(FILE* stream);
// The system's error number of the last failed file call (errno), and its text, for the
// messages that name why a file could not be made or written. A path KorOpenFile refuses
// as a directory sets the number for one.
int KorGetLastFileError();
const char* KorGetFileErrorText(int error);
// The file a host path names: `absolutePath` ("/var/run/...") below the host root, written
// into `out`; false when it does not fit. Relative paths are left as they are.
bool KorGetHostFilePath(const char* absolutePath, char* out, size_t outSize);
// The instance lock file both programs share (a host path): a run holds a record lock on the
// whole file, or on the one byte KorInstanceLockOffset gives for the adapter it changes.
constexpr const char* KOR_INSTANCE_LOCK_FILE = "/var/run/lumora.pid";
constexpr uint64_t KorInstanceLockOffset(uint32_t segment, uint32_t bus) { return (uint64_t)segment * 65536u + bus; }
// The variable's value (the process's own string) or NULL. With a buffer, the value and its
// terminator are copied only when the value is shorter than bufferSize; otherwise the buffer
// is left as it was.
const char* KorGetEnvironmentVariable(const char* name, char* buffer, size_t bufferSize);

// ---- Time, delays ---------------------------------------------------------------------
// Nanoseconds of the monotonic clock (the real-time clock when it fails, 0 when both fail).
uint64_t KorGetTimeStamp();
// Waits at least `microseconds`: the tool driver's delay in tool-driver mode, otherwise a
// busy wait on the time stamp.
void KorDelayMicroseconds(uint32_t microseconds);
// The host's calendar time in seconds since the epoch.
int64_t KorGetCalendarSeconds();
// `milliseconds` waits of 1000 microseconds.
void KorDelayMilliseconds(uint32_t milliseconds);
// Time-stamp units per millisecond / microsecond, measured on first use and cached.
uint64_t KorGetTimeStampsPerMillisecond();
uint64_t KorGetTimeStampsPerMicrosecond();
// The tool driver's delay request. Answers 0xC86A8022 (not connected) until the tool-driver
// connection provides it; KorDelayMicroseconds then busy-waits instead.
KOR_STATUS _KorOsSpecZtDelay(uint32_t microseconds);
// Test hook: stand-ins for the clock seam's monotonic and real-time readings and its delay
// (a NULL argument puts the seam's own primitive back).
void _KorOsSpecSetClockSourceForTest(bool (*monotonic)(uint64_t*), bool (*realtime)(uint64_t*),
                                     bool (*delay)(uint64_t));

// ---- Timers (diagnostics only) ---------------------------------------------------------
typedef void (*KOR_TIMER_CALLBACK)(void* userData);
KOR_STATUS KorRegisterTimerCallback(KOR_TIMER_CALLBACK callback, uint32_t* periodMs, void* userData, uint32_t* id);
KOR_STATUS KorUnregisterTimerCallback(uint32_t id);
// Clears both timer records (OS-layer start-up). Does not touch the process interval timer.
void _KorOsSpecClearTimerRecords();

// ---- Mutexes ------------------------------------------------------------------------
// Host POSIX mutexes with default attributes. Failures of release, initialise and destroy
// are written as debug lines (class 0x20000); a NULL mutex is ignored.
typedef pthread_mutex_t KOR_MUTEX;
// 0 when locked, 1 for a NULL mutex, 0xC86A8008 when locking fails.
KOR_STATUS KorAcquireMutex(KOR_MUTEX* mutex);
void KorReleaseMutex(KOR_MUTEX* mutex);
void KorInitializeMutex(KOR_MUTEX* mutex);
void KorDestroyMutex(KOR_MUTEX* mutex);

// ---- Workers ------------------------------------------------------------------------
typedef uint32_t (*KOR_THREAD_FUNCTION)(void* argument);
struct KOR_THREAD {
    uint64_t Reserved;  // not used on this platform
    void* Argument;
    KOR_THREAD_FUNCTION Function;
    uint8_t Running;
};
// Configured processors of the host (at least 1), cached.
uint32_t KorGetProcessorCount();
// The programs are single-threaded: the worker runs to completion in the caller.
KOR_STATUS KorCreateThread(KOR_THREAD_FUNCTION worker, void* argument, KOR_THREAD* thread);
bool KorIsThreadRunning(const KOR_THREAD* thread);
KOR_STATUS KorEndThread(KOR_THREAD* thread);
void _KorThreadEntry(KOR_THREAD* thread);

// ---- Debug-print sink (OS side) --------------------------------------------------------
// Writes one finished debug line: to the system log (0; one trailing newline is removed from
// the caller's buffer) or appended to the OS-layer debug log "/var/log/kztesxin.log"
// (0xC86A800B, also when the file cannot be opened; the next line tries again).
KOR_STATUS _KorOsSpecWriteDebugPrint(char* line);
// The debug-print destinations of this platform: mask 27. 1 for a NULL mask.
KOR_STATUS KorGetDebugPrintTargets(uint32_t* mask);
// Unless the debug log file is open, appends "--- Enabled Debug Print ---" to
// the OS-layer debug log through the shell.
void _KorOsSpecMarkDebugPrintEnabled();
// Selects the system log (true) or the OS-layer debug log file (false) for the sink.
void _KorOsSpecSetSyslogDestination(bool useSyslog);
// Removes one trailing newline from a line (the form the system log gets).
void _KorOsSpecTrimDebugLine(char* line);
// Closes the OS-layer debug log stream so that the next line opens it again (tests, and a
// host root that changes).
void _KorOsSpecResetDebugPrintFile();
