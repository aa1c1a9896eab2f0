// The seam on a simulated host: choosing the host, identity, host paths and virtual time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "seam/host_clock.h"
#include "seam/host_identity.h"
#include "seam/host_open.h"
#include "seam/host_paths.h"
#include "test_host_fixture.h"

namespace fs = std::filesystem;
using lumora_test::ScopedEnv;

TEST(HostChoice, EnvironmentNamesTheHostAndPathsFollowIt) {
    simtest::TempHost h;
    ScopedEnv env("HOSTSIM_DIR", h.dir);
    KorSeamSetHostRoot(nullptr);
    EXPECT_EQ(std::string(KorSeamHostRoot()), h.dir);
    char path[4096];
    ASSERT_TRUE(KorSeamHostPath("/proc/bus/pci", path, sizeof(path)));
    EXPECT_EQ(std::string(path), h.dir + "/proc/bus/pci");
    ASSERT_TRUE(KorSeamHostPath("relative/file", path, sizeof(path)));
    EXPECT_STREQ(path, "relative/file");
    char tiny[8];
    EXPECT_FALSE(KorSeamHostPath("/etc/vmware/esx.conf", tiny, sizeof(tiny)));
}

TEST(HostChoice, WithoutEnvironmentTheDefaultHostIsMadeInTheStateFolder) {
    lumora_test::TempDir state;
    ScopedEnv env("HOSTSIM_DIR", std::nullopt);
    ScopedEnv xdg("XDG_STATE_HOME", state.str());
    KorSeamSetHostRoot(nullptr);
    const std::string expected = state.str() + "/lumora/host";
    EXPECT_EQ(std::string(KorSeamHostRoot()), expected);
    ASSERT_NE(hostsim::activeHost(), nullptr);
    EXPECT_EQ(hostsim::activeHost()->functions().size(), 4u);
    // A second choice reuses the host that is there.
    hostsim::activeHost()->updateSettings([](hostsim::HostSettings& s) { s.systemName = "Kept"; });
    KorSeamSetHostRoot(nullptr);
    char name[32];
    ASSERT_TRUE(KorSeamSystemName(name, sizeof(name)));
    EXPECT_STREQ(name, "Kept");
}

TEST(HostChoice, AHostThatCannotBeOpenedGivesItsReasonAndIsNeverReplaced) {
    lumora_test::TempDir t;
    const std::string dir = t.str();
    t.write("host.json", "{\"settings\": ");
    std::string loadError;
    try {
        hostsim::Host::open(dir)->settings();
    } catch (const std::exception& e) {
        loadError = e.what();
    }
    ASSERT_FALSE(loadError.empty());

    KorSeamSetHostRoot(dir.c_str());
    char reason[2048] = {};
    EXPECT_FALSE(KorSeamOpenHost(reason, sizeof(reason)));
    // The simulator's own words, whatever they are.
    EXPECT_EQ(std::string(reason), "The simulated host " + dir + " cannot be used: " + loadError + ".");
    // The folder stays the root, so no host path reaches the machine's own files, and the
    // identity is nobody's.
    EXPECT_EQ(std::string(KorSeamHostRoot()), dir);
    char name[16];
    EXPECT_FALSE(KorSeamSystemName(name, sizeof(name)));
    EXPECT_EQ(KorSeamRealUserId(), 0xFFFFFFFFu);
    char cut[12] = {};
    EXPECT_FALSE(KorSeamOpenHost(cut, sizeof(cut)));
    EXPECT_STREQ(cut, "The simulat");

    // A bare folder is a host with default settings and gets the run-time folder of a host.
    lumora_test::TempDir bare;
    KorSeamSetHostRoot(bare.str().c_str());
    EXPECT_TRUE(KorSeamOpenHost(reason, sizeof(reason)));
    EXPECT_TRUE(fs::is_directory(bare.path() / "var/run"));

    KorSeamSetHostRoot("/");
    EXPECT_FALSE(KorSeamOpenHost(reason, sizeof(reason)));
    EXPECT_STREQ(reason, "No simulated host is selected.");
    // Without a simulated host no absolute host path can be formed: nothing reaches the
    // machine's own /var/log or /dev.
    char path[256];
    EXPECT_FALSE(KorSeamHostPath("/var/log/kztesxin.log", path, sizeof(path)));
    ASSERT_TRUE(KorSeamHostPath("relative/file", path, sizeof(path)));
    EXPECT_STREQ(path, "relative/file");
}

TEST(HostIdentity, SystemNameAndUserIdComeFromTheHostSettings) {
    simtest::TempHost h;
    KorSeamSetHostRoot(h.dir.c_str());
    char name[64];
    ASSERT_TRUE(KorSeamSystemName(name, sizeof(name)));
    EXPECT_STREQ(name, "VMkernel");
    EXPECT_EQ(KorSeamRealUserId(), 0u);
    h.host->updateSettings([](hostsim::HostSettings& s) {
        s.systemName = "VMkernel2";
        s.realUserId = 1000;
    });
    ASSERT_TRUE(KorSeamSystemName(name, sizeof(name)));
    EXPECT_STREQ(name, "VMkernel2");
    EXPECT_EQ(KorSeamRealUserId(), 1000u);
    char cut[4];
    ASSERT_TRUE(KorSeamSystemName(cut, sizeof(cut)));
    EXPECT_STREQ(cut, "VMk");
    EXPECT_FALSE(KorSeamSystemName(nullptr, 8));
    EXPECT_FALSE(KorSeamSystemName(name, 0));

    // A bare folder used as a host root still reports a simulated host's defaults.
    lumora_test::TempDir bare;
    KorSeamSetHostRoot(bare.str().c_str());
    ASSERT_TRUE(KorSeamSystemName(name, sizeof(name)));
    EXPECT_STREQ(name, "VMkernel");

    // Without a simulated host nothing is asked of the machine: no system name, no user.
    KorSeamSetHostRoot("/");
    EXPECT_FALSE(KorSeamSystemName(name, sizeof(name)));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(KorSeamRealUserId(), 0xFFFFFFFFu);
}

TEST(VirtualTime, DelaysAdvanceTheClocksAndReturnAtOnce) {
    simtest::TempHost h;
    h.host->updateSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
    KorSeamSetHostRoot(h.dir.c_str());
    uint64_t mono0 = 0, real0 = 0;
    ASSERT_TRUE(KorSeamMonotonicNs(&mono0));
    ASSERT_TRUE(KorSeamRealtimeNs(&real0));
    const int64_t cal0 = KorSeamCalendarSeconds();
    // 120 busy retries of 500 ms: a minute of virtual time.
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(KorSeamDelay(500000));
    }
    uint64_t mono1 = 0, real1 = 0;
    ASSERT_TRUE(KorSeamMonotonicNs(&mono1));
    ASSERT_TRUE(KorSeamRealtimeNs(&real1));
    EXPECT_GE(mono1 - mono0, 60000000000ull);
    EXPECT_GE(real1 - real0, 60000000000ull);
    EXPECT_GE(KorSeamCalendarSeconds() - cal0, 60);
    EXPECT_EQ(hostsim::VirtualClock(h.dir).offsetNs(), 60000000000ull);
}

TEST(VirtualTime, TheClockIsSharedByTheProcessesOfOneHost) {
    simtest::TempHost h;
    h.host->updateSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
    KorSeamSetHostRoot(h.dir.c_str());
    ASSERT_TRUE(KorSeamDelay(1000));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        hostsim::VirtualClock clock(h.dir);
        clock.advance(5000000000ull);
        _exit(clock.offsetNs() >= 5001000000ull ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(hostsim::VirtualClock(h.dir).offsetNs(), 5001000000ull);
}

// A held clock moves by what is advanced and by nothing else, in every process of the host;
// let go, it follows real time again from where it stood.
TEST(VirtualTime, AHeldClockTakesRealTimeOutUntilItIsLetGo) {
    simtest::TempHost h;
    h.host->updateSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
    KorSeamSetHostRoot(h.dir.c_str());
    hostsim::VirtualClock clock(h.dir);
    clock.hold(true);
    uint64_t mono0 = 0, mono1 = 0, mono2 = 0;
    ASSERT_TRUE(KorSeamMonotonicNs(&mono0));
    usleep(20000);
    ASSERT_TRUE(KorSeamDelay(3000));
    ASSERT_TRUE(KorSeamMonotonicNs(&mono1));
    // 3 ms advanced; the 20 ms slept are not there.
    EXPECT_EQ(mono1 - mono0, 3000000ull);
    // Another mapping of the clock sees it held too.
    uint64_t real0 = 0, real1 = 0;
    ASSERT_TRUE(KorSeamRealtimeNs(&real0));
    usleep(10000);
    hostsim::VirtualClock other(h.dir);
    ASSERT_TRUE(KorSeamRealtimeNs(&real1));
    EXPECT_EQ(real1, real0);
    clock.hold(false);
    usleep(20000);
    ASSERT_TRUE(KorSeamMonotonicNs(&mono2));
    EXPECT_GE(mono2 - mono1, 20000000ull);
}

TEST(VirtualTime, RealTimeHostsLeaveDelaysToTheCaller) {
    simtest::TempHost a, b;
    b.host->updateSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
    KorSeamSetHostRoot(a.dir.c_str());
    EXPECT_FALSE(KorSeamDelay(1000));
    EXPECT_FALSE(fs::exists(a.dir + "/state/clock"));
    // Switching hosts switches clocks; the real-time host's wait did not touch the other.
    KorSeamSetHostRoot(b.dir.c_str());
    EXPECT_TRUE(KorSeamDelay(1000));
    EXPECT_EQ(hostsim::VirtualClock(b.dir).offsetNs(), 1000000ull);
}
