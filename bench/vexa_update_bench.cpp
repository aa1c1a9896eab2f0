// Times a full update of 1, 4 and 16 simulated 100-gigabit adapters (a 16 MiB flash image in a
// firmware package, written into the free banks and activated) through the update tool's own
// run, in base-driver and in tool-driver mode. The host runs in virtual time, so the waits of
// the firmware cost nothing and the figures are the tool's own cost: wall time, CPU time, peak
// resident memory (its growth over the process's size before the update, per adapter and as a
// multiple of the package), and management-interface calls per KiB the firmware's NVM update
// commands actually took. The reference is a plain copy of the same 16 MiB package file on
// this machine in the same run.
//
// Each pass runs in a child process of its own (a fresh copy of the host, a fresh process for
// the peak-memory figure), which reports its figures through a pipe.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_child_run.h"
#include "bench_file_copy.h"
#include "commands/image_command.h"
#include "host/host.h"
#include "kernel/mgmt_library.h"
#include "kor_adapter_modules.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "model/vexa/vexa_nvm_engine.h"
#include "run/lumora_run.h"
#include "seam/host_paths.h"

namespace {

using bench::CopySeconds;
using bench::Now;

// The tool starts the OS layer quiet and driverless, as its own start-up does; -debug_zt_driver then
// switches the run to the tool kernel driver.
constexpr uint32_t kOsFlags = 0x01000001;
constexpr const char* kLocation = "0000:af:00.0";  // the default host's 100-gigabit function
constexpr int kPasses = 3;                         // the best of three at one adapter (other load only adds)
constexpr int kAdapterCounts[] = {1, 4, 16};       // adapters of the host, all matching the package

// The exit code of an update that wrote and activated the image (the reset it still needs is
// named in the closing message, not in the exit code).
bool UpdateSucceeded(uint32_t exitCode) { return exitCode == 0; }

struct Figures {
    bool ok = false;
    uint32_t exitCode = 0;
    double wall = 0;
    double cpu = 0;
    double calls = 0;
    double writtenKib = 0;  // bytes the firmware's NVM update commands took, in KiB
    double peakRssKib = 0;  // peak resident size of the process that ran the update
    double baseRssKib = 0;  // its resident size before the update began
};

// Makes the host the update runs on: the default preset in virtual time with the tool kernel
// driver installed and loaded, so that both modes can run on it, and `adapters` 100-gigabit
// functions alike (the preset's own at 0000:af:00.0 and copies of it on the next buses).
void MakeHost(const std::string& dir, int adapters) {
    nlohmann::json description = hostsim::Host::preset("default");
    description["settings"]["time_mode"] = "virtual";
    description["settings"]["tool_driver"] = {
        {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    nlohmann::json functions = nlohmann::json::array();
    for (const nlohmann::json& function : description["functions"]) {
        if (function["location"] == kLocation) {
            for (int n = 0; n < adapters; ++n) {
                nlohmann::json copy = function;
                char location[32];
                snprintf(location, sizeof location, "0000:%02x:00.0", 0xaf + n);
                copy["location"] = location;
                copy["interface"] = "vmnic" + std::to_string(3 + n);
                functions.push_back(copy);
            }
        }
    }
    description["functions"] = functions;
    hostsim::Host::create(dir, description);
}

// The package (a newer ETrack and NVM version than the factory image) and its configuration.
bool MakePackage(const std::string& host, const std::string& root, std::string* config, std::string* package) {
    *package = root + "/update.bin";
    std::ostringstream out, err;
    if (hostsim::runImageCommand(
            {"image", host, kLocation, "--etrack", "0x80020000", "--nvm-version", "4.50", "-o", *package}, out, err) !=
        0) {
        fprintf(stderr, "hostsim image failed: %s\n", err.str().c_str());
        return false;
    }
    *config = root + "/update.cfg";
    std::ofstream cfg(*config);
    cfg << "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
           "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: "
        << *package << "\nEND DEVICE\n";
    return (bool)cfg;
}

double RssKib(int who) {
    rusage usage = {};
    getrusage(who, &usage);
    return (double)usage.ru_maxrss;
}

// Runs one update in this process (the child): the OS layer in the given mode, the family
// modules registered, the update tool's run with -u.
Figures RunUpdate(const std::string& host, const std::string& config, const std::string& workDir, bool toolDriver) {
    Figures f;
    if (chdir(workDir.c_str()) != 0) {
        return f;
    }
    VemOpenDebugLog();  // as the tool does: VEM_DEBUGLOG / ZT_DEBUG_LOG ask for it
    setenv("HOSTSIM_DIR", host.c_str(), 1);
    KorSeamSetHostRoot(host.c_str());
    if (KorInitializeOsEx(kOsFlags) != KOR_SUCCESS || KorRegisterAdapterModules() != KOR_SUCCESS) {
        return f;
    }
    std::vector<std::string> args = {"lumoran64e", "-u", "-c", config, "-l", workDir + "/update.log"};
    if (toolDriver) {
        args.push_back("-debug_zt_driver");
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    f.baseRssKib = RssKib(RUSAGE_SELF);
    const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
    const uint64_t written0 = hostsim::vexa::NvmUpdateBytes();
    const double wall0 = Now(CLOCK_MONOTONIC);
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    f.exitCode = LumoraMain((int)args.size(), argv.data());
    f.wall = Now(CLOCK_MONOTONIC) - wall0;
    f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    f.calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0);
    f.writtenKib = (double)(hostsim::vexa::NvmUpdateBytes() - written0) / 1024.0;
    f.peakRssKib = RssKib(RUSAGE_SELF);
    KorExitOs();
    f.ok = UpdateSucceeded(f.exitCode);
    return f;
}

// One pass of a mode: a fresh copy of the host, the update in a child process.
Figures Pass(const std::string& root, const std::string& pristine, const std::string& config, bool toolDriver,
             int adapters, int pass) {
    const std::string host =
        root + (toolDriver ? "/tool-driver" : "/base-driver") + std::to_string(adapters) + "-" + std::to_string(pass);
    return bench::RunInChild<Figures>(pristine, host,
                                      [&](const std::string& h) { return RunUpdate(h, config, h, toolDriver); });
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_vexa_update.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    std::string config, package;
    MakeHost(root + "/host1", 1);
    if (!MakePackage(root + "/host1", root, &config, &package)) {
        std::filesystem::remove_all(root);
        return 1;
    }
    const double imageKib = (double)std::filesystem::file_size(package) / 1024.0;

    double copy = -1;
    for (int pass = 0; pass < kPasses; ++pass) {
        const double t = CopySeconds(package, root + "/copy.bin");
        if (t >= 0 && (copy < 0 || t < copy)) {
            copy = t;
        }
    }
    printf("reference: plain copy of the %.0f KiB package, best of %d: %.4f s\n", imageKib, kPasses, copy);

    bool ok = copy > 0;
    bool keep = false;  // a failed pass keeps its folder for a look
    const struct {
        const char* name;
        bool toolDriver;
    } modes[] = {{"base-driver", false}, {"tool-driver", true}};
    for (const int adapters : kAdapterCounts) {
        const std::string pristine = root + "/host" + std::to_string(adapters);
        if (adapters != 1) {
            MakeHost(pristine, adapters);
        }
        // One pass of the larger hosts: their figures are per adapter over many adapters.
        const int passes = adapters == 1 ? kPasses : 1;
        for (const auto& mode : modes) {
            Figures best;
            for (int pass = 0; pass < passes; ++pass) {
                const Figures f = Pass(root, pristine, config, mode.toolDriver, adapters, pass);
                if (!f.ok) {
                    printf(
                        "%s, %d adapters: the update did not succeed (exit code %u; console and log in %s/%s%d-%d)\n",
                        mode.name, adapters, f.exitCode, root.c_str(), mode.name, adapters, pass);
                    keep = true;
                    ok = false;
                    break;
                }
                if (!best.ok || f.wall < best.wall) {
                    best = f;
                }
            }
            if (!best.ok) {
                continue;
            }
            const double grownKib = best.peakRssKib - best.baseRssKib;
            printf("%s, %d adapter%s: wall %.3f s  cpu %.3f s  peak RSS %.1f MiB (%.1f MiB before the update)\n"
                   "    peak growth %.1f MiB: %.2fx the image, per adapter %.1f MiB (%.2fx the image)\n"
                   "    calls %.0f  written %.0f KiB  calls/KiB written %.1f  exit code %u  ratio to the plain copy: "
                   "wall %.1f\n",
                   mode.name, adapters, adapters == 1 ? "" : "s", best.wall, best.cpu, best.peakRssKib / 1024.0,
                   best.baseRssKib / 1024.0, grownKib / 1024.0, grownKib / imageKib, grownKib / adapters / 1024.0,
                   grownKib / adapters / imageKib, best.calls, best.writtenKib,
                   best.writtenKib > 0 ? best.calls / best.writtenKib : 0.0, best.exitCode, best.wall / copy);
            printf("    goals: cpu under 1 s per adapter: %s; peak growth at most 3x the image: %s\n",
                   best.cpu < 1.0 * adapters ? "met" : "not met", grownKib <= 3 * imageKib ? "met" : "not met");
        }
    }
    if (!keep) {
        std::filesystem::remove_all(root);
    }
    return ok ? 0 : 1;
}
