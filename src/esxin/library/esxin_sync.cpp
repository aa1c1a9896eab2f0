// Mutexes, the processor count and workers. The programs are single-threaded: a worker runs
// to completion in its caller.
#include <atomic>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

// Debug class of the mutex failure lines.
constexpr uint32_t kMutexDebugClass = 0x20000;

std::atomic<uint32_t> g_processorCount{0};

}  // namespace

KOR_STATUS KorAcquireMutex(KOR_MUTEX* mutex) {
    if (mutex == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return pthread_mutex_lock(mutex) == 0 ? KOR_SUCCESS : KOR_SPINLOCK_FAILURE;
}

void KorReleaseMutex(KOR_MUTEX* mutex) {
    if (mutex == nullptr) {
        return;
    }
    int rc = pthread_mutex_unlock(mutex);
    if (rc != 0) {
        KorDebugPrint(kMutexDebugClass, "Error while release mutex: %s", strerror(rc));
    }
}

void KorInitializeMutex(KOR_MUTEX* mutex) {
    if (mutex == nullptr) {
        return;
    }
    int rc = pthread_mutex_init(mutex, nullptr);
    if (rc != 0) {
        KorDebugPrint(kMutexDebugClass, "Error while initialize mutex: %s", strerror(rc));
    }
}

void KorDestroyMutex(KOR_MUTEX* mutex) {
    if (mutex == nullptr) {
        return;
    }
    int rc = pthread_mutex_destroy(mutex);
    if (rc != 0) {
        KorDebugPrint(kMutexDebugClass, "Error while destroying mutex: %s", strerror(rc));
    }
}

uint32_t KorGetProcessorCount() {
    uint32_t count = g_processorCount.load();
    if (count == 0) {
        long configured = sysconf(_SC_NPROCESSORS_CONF);
        count = configured > 0 ? (uint32_t)configured : 1;
        g_processorCount.store(count);
    }
    return count;
}

KOR_STATUS KorCreateThread(KOR_THREAD_FUNCTION worker, void* argument, KOR_THREAD* thread) {
    if (worker == nullptr || thread == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    thread->Function = worker;
    thread->Argument = argument;
    thread->Running = 0;
    // The worker's result is not kept.
    (void)worker(argument);
    return KOR_SUCCESS;
}

bool KorIsThreadRunning(const KOR_THREAD* thread) { return thread != nullptr && thread->Running != 0; }

KOR_STATUS KorEndThread(KOR_THREAD* thread) {
    if (thread == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    thread->Running = 0;
    return KOR_SUCCESS;
}

void _KorThreadEntry(KOR_THREAD* thread) {
    if (thread == nullptr || thread->Function == nullptr) {
        return;
    }
    thread->Running = 1;
    (void)thread->Function(thread->Argument);
    thread->Running = 0;
}
