// The instance lock between real processes: the holder is this test process, the contender
// a forked child that tries the lock and exits with its result. A contender that waited for
// the lock instead of failing at once would never exit on its own; the guard below ends it
// and fails the test rather than hanging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "lock/wix_lock.h"
#include "seam/host_paths.h"
#include "host_fixture.h"

namespace {

constexpr int CHILD_WAITED = 1000;  // the contender had to be ended: it waited for the lock

// Waits for the child; a child still running after a generous guard time is killed.
int WaitForChild(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return CHILD_WAITED;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InstanceLock : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        std::filesystem::create_directories(host_.path() / "var/run");
        SelectRoot(host_.str());
    }
    void TearDown() override {
        WixUnlockInstance();
        SimulatedHostTest::TearDown();
    }

    // Another run of the tool: a child that takes the lock for `location` on `root` (this
    // test's host when empty) and exits with the result.
    int Contend(const char* location, const std::string& root = "") {
        pid_t pid = fork();
        if (pid == 0) {
            if (!root.empty()) {
                KorSeamSetHostRoot(root.c_str());
            }
            _exit((int)WixLockInstance(location));
        }
        return WaitForChild(pid);
    }

    std::string LockFile() const { return host_.str() + WIX_LOCK_FILE; }

    lumora_test::TempDir host_;
};

TEST_F(InstanceLock, WholeFileLockExcludesEveryOtherRun) {
    ASSERT_EQ(WixLockInstance(nullptr), 0u);
    EXPECT_EQ(Contend(nullptr), 15);
    EXPECT_EQ(Contend("0:24"), 15);
    EXPECT_EQ(Contend("12:255"), 15);
    ASSERT_EQ(WixUnlockInstance(), 0u);
    EXPECT_EQ(Contend(nullptr), 0);
}

TEST_F(InstanceLock, LocationLocksExcludeOnlyTheSameSegmentAndBus) {
    ASSERT_EQ(WixLockInstance("0:24"), 0u);
    EXPECT_EQ(Contend("0:25"), 0);  // another bus of the same segment
    EXPECT_EQ(Contend("1:24"), 0);  // the same bus of another segment
    EXPECT_EQ(Contend("00:024"), 15);
    EXPECT_EQ(Contend(nullptr), 15);  // a run on every adapter
}

TEST_F(InstanceLock, LocationLockCoversOneByteAtSegmentTimes65536PlusBus) {
    ASSERT_EQ(WixLockInstance("1:2"), 0u);
    pid_t holder = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(LockFile().c_str(), O_RDWR);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_len = 1;
        int answer = 0;
        probe.l_start = 65538;
        if (fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK && probe.l_pid == holder &&
            probe.l_start == 65538 && probe.l_len == 1) {
            answer |= 1;
        }
        for (off_t beside : {(off_t)65537, (off_t)65539}) {
            struct flock other = {};
            other.l_type = F_WRLCK;
            other.l_whence = SEEK_SET;
            other.l_start = beside;
            other.l_len = 1;
            if (fcntl(fd, F_GETLK, &other) == 0 && other.l_type == F_UNLCK) {
                answer |= beside == 65537 ? 2 : 4;
            }
        }
        _exit(answer);
    }
    EXPECT_EQ(WaitForChild(pid), 7);
}

TEST_F(InstanceLock, UnreadableLocationGivesFiveOnConflict) {
    ASSERT_EQ(WixLockInstance(nullptr), 0u);
    EXPECT_EQ(Contend("bus"), 5);
    EXPECT_EQ(Contend("-1:3"), 5);
    ASSERT_EQ(WixUnlockInstance(), 0u);
    // Unreadable numbers count as 0: the run locks segment 0, bus 0.
    ASSERT_EQ(WixLockInstance("bus"), 0u);
    EXPECT_EQ(Contend("0:0"), 15);
    EXPECT_EQ(Contend("0:1"), 0);
}

TEST_F(InstanceLock, LockFileIsCreatedEmptyAndKeptAfterTheRun) {
    ASSERT_FALSE(std::filesystem::exists(LockFile()));
    ASSERT_EQ(WixLockInstance("0:24"), 0u);
    ASSERT_EQ(WixUnlockInstance(), 0u);
    struct stat info = {};
    ASSERT_EQ(stat(LockFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);  // never readable or writable by others
    // An existing lock file is reused, not truncated or refused.
    ASSERT_EQ(WixLockInstance(nullptr), 0u);
    EXPECT_EQ(Contend(nullptr), 15);
}

TEST_F(InstanceLock, UnusableLockFolderRefusesTheRunAndSaysWhereAndWhy) {
    lumora_test::TempDir bare;
    std::filesystem::create_directories(bare.path() / "var");
    bare.write("var/run", "");  // the lock file's folder is a file
    KorSeamSetHostRoot(bare.str().c_str());
    EXPECT_EQ(WixLockInstance(nullptr), 15u);
    EXPECT_TRUE(WixLockFileUnusable());
    EXPECT_EQ(std::string(WixLockFileProblem()), bare.str() + "/var/run/lumora.pid: " + strerror(ENOTDIR));
    EXPECT_EQ(WixLockInstance("0:24"), 15u);
    EXPECT_EQ(WixLockInstance("x"), 5u);
    EXPECT_TRUE(WixLockFileUnusable());
    EXPECT_EQ(WixUnlockInstance(), 15u);  // nothing was locked
    KorSeamSetHostRoot(host_.str().c_str());

    // A lock held by another run is a conflict, not a problem of the file.
    ASSERT_EQ(WixLockInstance(nullptr), 0u);
    EXPECT_FALSE(WixLockFileUnusable());
    EXPECT_STREQ(WixLockFileProblem(), "");
    EXPECT_EQ(Contend(nullptr), 15);
}

TEST_F(InstanceLock, UnlockWithoutLockFailsButLeavesNothingOpen) {
    EXPECT_EQ(WixUnlockInstance(), 15u);
    ASSERT_EQ(WixLockInstance(nullptr), 0u);
    EXPECT_EQ(WixUnlockInstance(), 0u);
    EXPECT_EQ(WixUnlockInstance(), 15u);
}

TEST_F(InstanceLock, AKilledRunLeavesNoLockBehind) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        char answer = (char)WixLockInstance(nullptr);
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 99;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(WixLockInstance(nullptr), 15u);  // the child holds it
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WixLockInstance(nullptr), 0u);
}

TEST_F(InstanceLock, RunsOnDifferentHostsDoNotShareALock) {
    lumora_test::TempDir otherHost;
    std::filesystem::create_directories(otherHost.path() / "var/run");
    ASSERT_EQ(WixLockInstance(nullptr), 0u);
    EXPECT_EQ(Contend(nullptr, otherHost.str()), 0);
    EXPECT_EQ(Contend(nullptr), 15);
    EXPECT_TRUE(std::filesystem::exists(otherHost.str() + WIX_LOCK_FILE));
}

}  // namespace
