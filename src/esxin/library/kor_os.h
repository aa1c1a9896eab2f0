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
void* KorMemoryCopy(void* destination, const void* source, size_t count);
void* KorMemoryCopySafe(void* destination, size_t destinationSize, const void* source, size_t count);

#define KOR_ALLOCATE(size) KorAllocateMemory((uint32_t)(size), __FILE__, __LINE__)
#define KOR_FREE(block) KorFreeMemory((block), __FILE__, __LINE__)

#if defined(KOR_TRACK_ALLOCATIONS)
// Test builds only: blocks handed out by KorAllocateMemory and not yet freed.
int64_t KorGetOutstandingAllocations();
#endif

// ---- Strings ------------------------------------------------------------------------
char* KorStringCopySafe(char* destination, size_t destinationSize, const char* source, size_t count);
int KorPrintStringFormattedSafe(char* buffer, size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int KorPrintStringFormattedSafeV(char* buffer, size_t bufferSize, const char* format, va_list args);
int KorScanFormattedString(const char* text, const char* format, ...);
char* KorStringConcatenateSafe(char* destination, size_t destinationSize, const char* source, size_t count);
char* KorStringTokenize(char* text, const char* delimiters);
bool KorStringEndsWith(const char* text, const char* ending);

// ---- Files and environment ------------------------------------------------------------
FILE* KorOpenFile(const char* path, const char* mode);
int KorScanFormattedFile(FILE* stream, const char* format, ...);
int KorCloseFile(FILE* stream);
const char* KorGetEnvironmentVariable(const char* name, char* buffer, size_t bufferSize);

// ---- Time, delays ---------------------------------------------------------------------
uint64_t KorGetTimeStamp();
void KorDelayMicroseconds(uint32_t microseconds);
void KorDelayMilliseconds(uint32_t milliseconds);
uint64_t KorGetTimeStampsPerMillisecond();
uint64_t KorGetTimeStampsPerMicrosecond();

// ---- Timers (diagnostics only) ---------------------------------------------------------
typedef void (*KOR_TIMER_CALLBACK)(void* userData);
KOR_STATUS KorRegisterTimerCallback(KOR_TIMER_CALLBACK callback, uint32_t* periodMs, void* userData,
                                    uint32_t* id);
KOR_STATUS KorUnregisterTimerCallback(uint32_t id);

// ---- Mutexes ------------------------------------------------------------------------
typedef pthread_mutex_t KOR_MUTEX;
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
uint32_t KorGetProcessorCount();
KOR_STATUS KorCreateThread(KOR_THREAD_FUNCTION worker, void* argument, KOR_THREAD* thread);
bool KorIsThreadRunning(const KOR_THREAD* thread);
KOR_STATUS KorEndThread(KOR_THREAD* thread);
void _KorThreadEntry(KOR_THREAD* thread);

// ---- Debug-print sink (OS side) --------------------------------------------------------
// Writes one finished debug line to the system log or the OS-layer debug log.
KOR_STATUS _KorOsSpecWriteDebugPrint(char* line);
KOR_STATUS KorGetDebugPrintTargets(uint32_t* mask);
void _KorOsSpecMarkDebugPrintEnabled();
// Selects the system log (true) or the OS-layer debug log file (false) for the sink.
void _KorOsSpecSetSyslogDestination(bool useSyslog);
