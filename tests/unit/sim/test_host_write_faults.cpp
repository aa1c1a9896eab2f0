// A full disk met by the simulator's writers: a state change whose write fails leaves every
// state file whole (the old one, or the new one written before), no temporary file behind and
// the cause in the message; a host that cannot be made whole is not left half made; a mapped
// state file that cannot be backed is never mapped. The disk fills by the writers' own hook,
// which fails the N-th write, so every N of a change is tried.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "host/host.h"
#include "host/host_changes.h"
#include "host/host_files.h"
#include "host/virtual_clock.h"
#include "hostsim/cli.h"
#include "model/function.h"
#include "support.h"

namespace fs = std::filesystem;
using hostsim::Host;
using hostsim::HostError;

namespace {

// Ends the fault whatever the test's outcome.
struct WriteFault {
    explicit WriteFault(uint64_t n) { hostsim::files::failNthWrite(n); }
    ~WriteFault() { hostsim::files::failNthWrite(0); }
};

// One 100-gigabit function and one other: every kind of state file, kept small.
nlohmann::json smallHost() {
    nlohmann::json d = Host::preset("default");
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& f : d["functions"]) {
        if (f["location"] == "0000:af:00.0" || f["location"] == "0000:18:00.0") {
            kept.push_back(f);
        }
    }
    d["functions"] = kept;
    return d;
}

// Every regular file of the folder, by its path below it, with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == ".json") {
            files[fs::relative(e.path(), dir).string()] = lumora_test::readFile(e.path().string());
        }
    }
    return files;
}

std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.path().filename().string().find(".tmp.") != std::string::npos) {
            found.push_back(e.path().string());
        }
    }
    return found;
}

int cli(const std::vector<std::string>& args, std::string* err) {
    std::ostringstream out, e;
    const int rc = hostsim::hostsimMain(args, out, e);
    *err = e.str();
    return rc;
}

}  // namespace

// Each change, with its N-th write failing for every N until it no longer fails: the change
// is refused naming the cause, each state file is either as before or whole and new (never
// empty, always parsed), and no temporary file stays.
TEST(HostWriteFaults, EveryFailedWriteOfAChangeLeavesEveryStateFileWhole) {
    struct Change {
        const char* what;
        std::function<int(const std::string& dir, std::string* err)> run;
    };
    const Change changes[] = {
        {"hostsim set (host)",
         [](const std::string& dir, std::string* err) {
             return cli({"set", dir, "time_mode", "virtual"}, err);
         }},
        {"hostsim set (function)",
         [](const std::string& dir, std::string* err) {
             return cli({"set", dir, "0000:af:00.0", "fault.nvm_update_pending", "1"}, err);
         }},
        {"hostsim power-cycle",
         [](const std::string& dir, std::string* err) {
             return cli({"power-cycle", dir}, err);
         }},
        {"a counted knob used up",
         [](const std::string& dir, std::string* err) {
             try {
                 auto host = Host::open(dir);
                 const hostsim::PciLocation at = *hostsim::PciLocation::parse("0000:af:00.0");
                 return host->consumeFault("nvm_busy", &at) ? 0 : 3;
             } catch (const HostError& e) {
                 *err = e.what();
                 return 1;
             }
         }},
    };
    for (const Change& change : changes) {
        lumora_test::TempDir tmp;
        const std::string dir = tmp.str() + "/host";
        Host::create(dir, smallHost());
        std::string err;
        ASSERT_EQ(cli({"set", dir, "0000:af:00.0", "fault.nvm_busy", "5"}, &err), 0) << err;
        ASSERT_EQ(cli({"set", dir, "0000:af:00.0", "fault.power_loss_after", "900"}, &err), 0) << err;
        bool done = false;
        for (uint64_t n = 1; n < 200 && !done; ++n) {
            const std::map<std::string, std::string> before = snapshot(dir);
            int rc = 0;
            {
                WriteFault fault(n);
                rc = change.run(dir, &err);
            }
            if (rc == 0) {
                done = true;  // the N-th write came after the change's last one
                break;
            }
            EXPECT_EQ(rc, 1) << change.what << " N=" << n;
            EXPECT_NE(err.find("No space left on device"), std::string::npos)
                << change.what << " N=" << n << ": " << err;
            EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << change.what << " N=" << n;
            const std::map<std::string, std::string> after = snapshot(dir);
            ASSERT_EQ(after.size(), before.size()) << change.what << " N=" << n;
            for (const auto& [name, bytes] : after) {
                EXPECT_TRUE(nlohmann::json::accept(bytes)) << change.what << " N=" << n << ": " << name;
            }
            if (n == 1) {
                EXPECT_EQ(after, before) << change.what << ": the first write failed, nothing may change";
            }
            // The host still opens and answers, as before the change or after it.
            EXPECT_NO_THROW(Host::open(dir)->functions()) << change.what << " N=" << n;
        }
        EXPECT_TRUE(done) << change.what << " never got through";
    }
}

// A host made on a disk that fills at its N-th write, for every N: refused with the cause and
// removed, so that no program later finds half a host; the first N that passes makes a host.
TEST(HostWriteFaults, AHostThatCannotBeMadeWholeIsRemovedForEveryFailedWrite) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/host";
    bool made = false;
    for (uint64_t n = 1; n < 400 && !made; ++n) {
        std::string err;
        int rc = 0;
        {
            WriteFault fault(n);
            rc = cli({"create", dir}, &err);
        }
        if (rc == 0) {
            made = true;
            break;
        }
        EXPECT_EQ(rc, 1) << "N=" << n;
        EXPECT_NE(err.find("No space left on device"), std::string::npos) << "N=" << n << ": " << err;
        EXPECT_NE(err.find("no host was made"), std::string::npos) << "N=" << n << ": " << err;
        ASSERT_FALSE(fs::exists(dir)) << "N=" << n << " left " << dir;
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(Host::open(dir)->functions().size(), 4u);
}

// A host folder left with its mapped state files empty or as holes (what an earlier failed
// make left behind) is usable: the files are backed when mapped, and when they cannot be
// (the disk is full) the counter is not mapped and the clock is refused, each with the cause,
// instead of a mapping that faults on first touch. Run in a child, so that a fault is a
// failed check rather than a dead test.
TEST(HostWriteFaults, MappedStateFilesAreBackedBeforeTheyAreMapped) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/host";
    Host::create(dir, smallHost());
    struct Leftover {
        const char* what;
        off_t size;  // the file's size, all of it a hole
    };
    const Leftover leftovers[] = {{"empty files", 0}, {"holes of full size", 8}};
    for (const Leftover& left : leftovers) {
        for (const char* name : {"/state/changes", "/state/clock"}) {
            const std::string path = dir + name;
            fs::remove(path);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, left.size), 0);
            close(fd);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failures = 0;
            {
                // Full disk: nothing mapped, the clock refused naming the cause.
                WriteFault fault(1);
                failures += hostsim::HostChanges::of(dir) != nullptr ? 1 : 0;
            }
            {
                // ... and the host refused with the cause, before any of it is used.
                WriteFault fault(1);
                try {
                    (void)Host::open(dir);
                    failures += 128;
                } catch (const HostError& e) {
                    failures +=
                        std::string(e.what()).find("state/changes (No space left on device)") == std::string::npos ? 128
                                                                                                                   : 0;
                }
            }
            {
                WriteFault fault(1);
                try {
                    hostsim::VirtualClock clock(dir);
                    failures += 2;
                } catch (const HostError& e) {
                    failures += std::string(e.what()).find("No space left on device") == std::string::npos ? 4 : 0;
                }
            }
            // With space: mapped, backed, counting.
            hostsim::HostChanges* changes = hostsim::HostChanges::of(dir);
            failures += changes == nullptr ? 8 : 0;
            if (changes != nullptr) {
                const uint64_t seen = changes->value();
                changes->note();
                failures += changes->value() != seen + 1 ? 16 : 0;
            }
            hostsim::VirtualClock clock(dir);
            clock.advance(5);
            failures += clock.offsetNs() != 5 ? 32 : 0;
            struct stat st = {};
            failures += stat((dir + "/state/changes").c_str(), &st) != 0 || st.st_blocks == 0 ? 64 : 0;
            _exit(failures);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << left.what << ": the child died by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << left.what << ": failed checks (bits) " << WEXITSTATUS(status);
    }
}

// `hostsim image -o` on a full disk: refused with the cause, no file cut short under the
// name (a new one is not there, an older one stays whole), no temporary file.
TEST(HostWriteFaults, AnImageThatCannotBeWrittenLeavesNoFileCutShort) {
    lumora_test::TempDir tmp;
    const std::string dir = tmp.str() + "/host";
    Host::create(dir, smallHost());
    const std::string older = tmp.str() + "/older.bin";
    std::string err;
    ASSERT_EQ(cli({"image", dir, "0000:af:00.0", "--raw", "-o", older}, &err), 0) << err;
    const std::string olderBytes = lumora_test::readFile(older);
    ASSERT_GT(olderBytes.size(), 1000000u);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {{"a new file", tmp.str() + "/new.bin"}, {"over an older file", older}};
    for (const Case& c : cases) {
        int rc = 0;
        {
            WriteFault fault(1);
            rc = cli({"image", dir, "0000:af:00.0", "--etrack", "0x80001234", "-o", c.path}, &err);
        }
        EXPECT_EQ(rc, 1) << c.what;
        EXPECT_NE(err.find("cannot write " + c.path + ": No space left on device"), std::string::npos)
            << c.what << ": " << err;
        EXPECT_EQ(temporaries(tmp.str()), std::vector<std::string>{}) << c.what;
    }
    EXPECT_FALSE(fs::exists(tmp.str() + "/new.bin"));
    EXPECT_EQ(lumora_test::readFile(older), olderBytes);
}
