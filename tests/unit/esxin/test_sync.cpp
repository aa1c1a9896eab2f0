#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kor_debug.h"
#include "kor_os.h"
#include "seam/host_paths.h"
#include "support.h"

namespace {

// Tries the mutex from another thread: true when it was free.
bool LockableFromAnotherThread(KOR_MUTEX* mutex) {
    bool locked = false;
    std::thread other([&] {
        if (pthread_mutex_trylock(mutex) == 0) {
            locked = true;
            pthread_mutex_unlock(mutex);
        }
    });
    other.join();
    return locked;
}

TEST(Mutex, AcquireHoldsTheLockUntilRelease) {
    KOR_MUTEX mutex;
    KorInitializeMutex(&mutex);
    EXPECT_EQ(KorAcquireMutex(&mutex), KOR_SUCCESS);
    EXPECT_FALSE(LockableFromAnotherThread(&mutex));
    KorReleaseMutex(&mutex);
    EXPECT_TRUE(LockableFromAnotherThread(&mutex));
    KorDestroyMutex(&mutex);
}

TEST(Mutex, NullAndLockFailureAnswers) {
    EXPECT_EQ(KorAcquireMutex(nullptr), KOR_INVALID_PARAMETER);
    // The other operations ignore a missing mutex instead of crashing.
    KorInitializeMutex(nullptr);
    KorReleaseMutex(nullptr);
    KorDestroyMutex(nullptr);

    // An error-checking mutex refuses a second lock by its owner: "Spinlock Failure".
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    KOR_MUTEX mutex;
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    EXPECT_EQ(KorAcquireMutex(&mutex), KOR_SUCCESS);
    EXPECT_EQ(KorAcquireMutex(&mutex), 0xC86A8008u);
    KorReleaseMutex(&mutex);
    EXPECT_TRUE(LockableFromAnotherThread(&mutex));
    pthread_mutex_destroy(&mutex);
}

TEST(Mutex, FailuresOfReleaseAndDestroyAreWrittenAsMutexDebugLines) {
    lumora_test::TempDir host;
    std::filesystem::create_directories(host.path() / "var/log");
    std::string savedRoot = KorSeamHostRoot();
    uint32_t savedMask = KorGetDebugPrintMask();
    KorSeamSetHostRoot(host.str().c_str());
    _KorOsSpecSetSyslogDestination(false);
    _KorOsSpecResetDebugPrintFile();
    KorSetDebugPrintMask(0x20000);

    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    KOR_MUTEX mutex;
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    KorReleaseMutex(&mutex);  // not locked by this thread
    ASSERT_EQ(KorAcquireMutex(&mutex), KOR_SUCCESS);
    KorDestroyMutex(&mutex);  // still locked
    pthread_mutex_unlock(&mutex);
    pthread_mutex_destroy(&mutex);

    KorSetDebugPrintMask(savedMask);
    _KorOsSpecResetDebugPrintFile();
    KorSeamSetHostRoot(savedRoot.empty() ? "/" : savedRoot.c_str());
    std::string log = lumora_test::readFile((host.path() / "var/log/kztesxin.log").string());
    EXPECT_NE(log.find(std::string("Error while release mutex: ") + strerror(EPERM)), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("Error while destroying mutex: ") + strerror(EBUSY)), std::string::npos) << log;
}

TEST(ProcessorCount, IsTheConfiguredCountAndAtLeastOne) {
    long configured = sysconf(_SC_NPROCESSORS_CONF);
    uint32_t count = KorGetProcessorCount();
    EXPECT_GE(count, 1u);
    if (configured > 0) {
        EXPECT_EQ(count, (uint32_t)configured);
    }
    EXPECT_EQ(KorGetProcessorCount(), count);
}

struct WorkerLog {
    int calls = 0;
    KOR_THREAD* record = nullptr;
    bool runningInside = false;
};

uint32_t RecordingWorker(void* argument) {
    auto* log = static_cast<WorkerLog*>(argument);
    ++log->calls;
    if (log->record != nullptr) {
        log->runningInside = KorIsThreadRunning(log->record);
    }
    return 77;
}

TEST(Worker, CreateRunsTheWorkerToCompletionInTheCaller) {
    WorkerLog log;
    KOR_THREAD thread{};
    thread.Running = 1;
    log.record = &thread;
    EXPECT_EQ(KorCreateThread(RecordingWorker, &log, &thread), KOR_SUCCESS);
    EXPECT_EQ(log.calls, 1);
    EXPECT_FALSE(log.runningInside);
    EXPECT_FALSE(KorIsThreadRunning(&thread));
    EXPECT_EQ(thread.Function, &RecordingWorker);
    EXPECT_EQ(thread.Argument, &log);

    EXPECT_EQ(KorCreateThread(nullptr, &log, &thread), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorCreateThread(RecordingWorker, &log, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(log.calls, 1);
    EXPECT_FALSE(KorIsThreadRunning(nullptr));
}

TEST(Worker, EntryMarksRunningForTheWorkersDurationAndEndClearsIt) {
    WorkerLog log;
    KOR_THREAD thread{};
    thread.Function = RecordingWorker;
    thread.Argument = &log;
    log.record = &thread;
    _KorThreadEntry(&thread);
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(log.runningInside);
    EXPECT_FALSE(KorIsThreadRunning(&thread));

    thread.Running = 1;
    EXPECT_EQ(KorEndThread(&thread), KOR_SUCCESS);
    EXPECT_FALSE(KorIsThreadRunning(&thread));
    EXPECT_EQ(KorEndThread(nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace
