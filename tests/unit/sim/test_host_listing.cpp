// The NIC list kept per change of the host's state: every listing run after a change, by
// any writer in any process, prints what the host then holds; a listing run again before a
// change prints the kept text without reading the functions.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "commands/host_commands.h"
#include "host/host_changes.h"
#include "host/host_files.h"
#include "model/function.h"
#include "seam/host_paths.h"
#include "seam/shell_commands.h"
#include "test_host_fixture.h"

namespace {

using hostsim::FunctionDescription;
using hostsim::Host;
using hostsim::HostSettings;

const hostsim::PciLocation kVexa{0, 0xAF, 0, 0};

struct Listing {
    int status = -1;  // exit status of the command
    std::string text;
};

// Runs the NIC list as the programs do: through the shell, in a process of its own.
Listing listed() {
    Listing l;
    FILE* p = KorSeamOpenCommand("esxcli network nic list 2>/dev/null");
    if (p == nullptr) {
        return l;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) {
        l.text.append(buffer, n);
    }
    const int st = KorSeamCloseCommand(p);
    l.status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return l;
}

// The listing built from the host's files read whole, with nothing kept.
Listing builtFresh(const std::string& dir) {
    Listing l;
    auto host = Host::open(dir);
    std::ostringstream out, err;
    l.status = hostsim::runHostCommand(*host, {"esxcli", "network", "nic", "list"}, out, err);
    l.text = out.str();
    return l;
}

class KeptListing : public ::testing::Test {
protected:
    simtest::TempHost h{simtest::mixedDescription()};
    void SetUp() override { KorSeamSetHostRoot(h.dir.c_str()); }
    void TearDown() override { KorSeamSetHostRoot(""); }
};

}  // namespace

TEST_F(KeptListing, EveryChangeIsSeenByTheNextListing) {
    struct Case {
        const char* what;
        std::function<void(simtest::TempHost&)> change;
        const char* shown;   // a piece of the listing after the change ("" when it fails)
        const char* hidden;  // a piece it no longer has (nullptr: none)
        int status;
    };
    auto setLink = [](Host& host, const char* link) {
        host.function(kVexa)->update([&](FunctionDescription& d) { d.link = link; });
    };
    const Case cases[] = {
        {"link down through the host command",
         [](simtest::TempHost&) { ASSERT_EQ(KorSeamRunCommand("esxcli network nic down -n vmnic3 >/dev/null"), 0); },
         "vmnic3   0000:af:00.0 vexan        Down", nullptr, 0},
        {"link up by another process's host object", [&](simtest::TempHost& t) { setLink(*Host::open(t.dir), "Up"); },
         "vmnic3   0000:af:00.0 vexan        Up", nullptr, 0},
        {"interface renamed",
         [](simtest::TempHost& t) {
             t.host->function(kVexa)->update([](FunctionDescription& d) { d.interfaceName = "vmnic9"; });
         },
         "vmnic9   0000:af:00.0", "vmnic3", 0},
        {"base driver unloaded hides its interfaces",
         [](simtest::TempHost& t) {
             t.host->updateSettings([](HostSettings& s) { std::erase(s.loadedDrivers, "vexan"); });
         },
         "vmnic2   0000:5e:00.0", "0000:af:00.0", 0},
        {"esxcli broken",
         [](simtest::TempHost& t) { t.host->updateSettings([](HostSettings& s) { s.faults["esxcli_fail"] = 1; }); }, "",
         "vmnic2", 1},
        {"esxcli mended",
         [](simtest::TempHost& t) { t.host->updateSettings([](HostSettings& s) { s.faults.erase("esxcli_fail"); }); },
         "vmnic7   0000:81:00.1 vosk", nullptr, 0},
        {"host made again in the folder, then its link changed",
         [&](simtest::TempHost& t) {
             Host::create(t.dir, Host::preset("default"));
             t.host = Host::open(t.dir);
             ASSERT_EQ(listed().status, 0);  // kept for the new host
             setLink(*t.host, "Down");
         },
         "vmnic3   0000:af:00.0 vexan        Down", "vmnic7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing before = listed();
        ASSERT_EQ(listed().text, before.text) << "a listing run again without a change";
        c.change(h);
        const Listing after = listed();
        EXPECT_EQ(after.status, c.status);
        EXPECT_NE(after.text, before.text) << "the change does not show";
        EXPECT_NE(after.text.find(c.shown), std::string::npos) << after.text;
        if (c.hidden != nullptr) {
            EXPECT_EQ(after.text.find(c.hidden), std::string::npos) << after.text;
        }
        const Listing fresh = builtFresh(h.dir);
        EXPECT_EQ(after.status, fresh.status);
        EXPECT_EQ(after.text, fresh.text);
        EXPECT_EQ(listed().text, after.text) << "the listing kept after the change";
    }
}

// Until the host's state changes the kept listing is printed as it is: a function file
// changed behind the counter's back is not read, and the first listing after the next
// change reads the host whole again (and so names the damaged file).
TEST_F(KeptListing, NothingIsReadUntilTheStateChanges) {
    const Listing kept = listed();
    ASSERT_EQ(kept.status, 0);
    const std::string file = h.dir + "/functions/0000:af:00.0/function.json";
    hostsim::files::writeText(file, "{");
    EXPECT_EQ(listed().text, kept.text);
    EXPECT_EQ(listed().status, 0);

    hostsim::noteHostChange(h.dir);
    std::ostringstream out, err;
    EXPECT_THROW(hostsim::runHostCommand(h.dir, {"esxcli", "network", "nic", "list"}, out, err), hostsim::HostError);
    EXPECT_EQ(listed().status, 1);
    EXPECT_EQ(out.str(), "");
}

TEST(KeptListingFolder, AFolderWithoutAHostIsRefusedAndLeftAsItWas) {
    lumora_test::TempDir tmp;
    const std::string file = tmp.write("plain.txt", "text");
    struct Case {
        const char* what;
        std::string dir;
    } cases[] = {{"empty folder", tmp.str()}, {"a file", file}, {"missing", tmp.str() + "/none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out, err;
        EXPECT_THROW(hostsim::runHostCommand(c.dir, {"esxcli", "network", "nic", "list"}, out, err),
                     hostsim::HostError);
        EXPECT_EQ(out.str(), "");
    }
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
        entries.push_back(e.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"plain.txt"});
}

// A folder whose host is made again and again within one process: each new host's listing
// follows its own state, and the counters of the hosts that went hold no descriptor.
TEST(KeptListingFolder, AHostMadeAgainInItsFolderIsListedAnewEachTime) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/host";
    auto openDescriptors = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            ++n;
        }
        return n;
    };
    Host::create(dir, Host::preset("default"));
    const size_t before = openDescriptors();
    constexpr int kTimes = 24;
    for (int i = 0; i < kTimes; ++i) {
        SCOPED_TRACE(i);
        Host::create(dir, i % 2 == 0 ? simtest::mixedDescription() : Host::preset("default"));
        auto host = Host::open(dir);
        host->function(kVexa)->update([&](FunctionDescription& d) { d.link = i % 3 == 0 ? "Down" : "Up"; });
        std::ostringstream out, err;
        ASSERT_EQ(hostsim::runHostCommand(dir, {"esxcli", "network", "nic", "list"}, out, err), 0);
        EXPECT_EQ(out.str(), builtFresh(dir).text);
        EXPECT_EQ(out.str().find("vmnic7") != std::string::npos, i % 2 == 0);
    }
    EXPECT_LT(openDescriptors(), before + kTimes / 2);
}

namespace {

// A reader that took a host's counter before the host was made again in its folder sees the
// new host's changes, and never takes the new counter's first values for ones it saw before.
TEST(HostChangesCounter, AHolderOfTheOldCounterFollowsTheHostMadeAgain) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/host";
    Host::create(dir, Host::preset("default"));
    hostsim::HostChanges* old = hostsim::HostChanges::of(dir);
    ASSERT_NE(old, nullptr);
    hostsim::noteHostChange(dir);
    const uint64_t seen = old->value();

    Host::create(dir, Host::preset("default"));
    hostsim::HostChanges* made = hostsim::HostChanges::of(dir);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, old);
    // The new host's counter may stand where the old one stood; the holder still sees a move.
    EXPECT_NE(old->value(), seen);
    EXPECT_EQ(old->value(), made->value());
    const uint64_t now = old->value();
    hostsim::noteHostChange(dir);
    EXPECT_NE(old->value(), now);
    // Raising through the old object reaches the new host's file, which other processes map.
    const uint64_t before = made->value();
    old->note();
    EXPECT_EQ(made->value(), before + 1);
}

}  // namespace
