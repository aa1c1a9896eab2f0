// Times a full update of the default host's 40-gigabit adapter (device 0x1572 at 0000:5e:00.0)
// from the 8 MB image `hostsim image` writes for it, through the update tool's own run
// (`lumoran64e -u -c`), in base-driver and in tool-driver mode. The host runs in virtual time,
// so the firmware's waits cost nothing and the figures are the tool's own cost: wall time, CPU
// time, peak resident memory (its growth over the process's size before the update, as a
// multiple of the image), and management-interface calls per KiB of the image. The reference
// is a plain copy of the same 8 MB image file on this machine in the same run.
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
#include "run/lumora_run.h"
#include "seam/host_paths.h"

namespace {

using bench::CopySeconds;
using bench::Now;

// The tool starts the OS layer quiet and driverless, as its own start-up does; -debug_zt_driver
// then switches the run to the tool kernel driver.
constexpr uint32_t kOsFlags = 0x01000001;
constexpr const char* kLocation = "0000:5e:00.0";  // the default host's 40-gigabit function
constexpr int kPasses = 3;                         // the best of three (other load only adds)
constexpr const char* kRebootText = "A reboot is required to complete the update process.";
constexpr double kCpuGoalSeconds = 1.0;  // the update's CPU time stays under this
constexpr double kPeakGoalImages = 4.0;  // its peak memory growth stays under this many images

struct Figures {
    bool ok = false;
    uint32_t exitCode = 0;
    double wall = 0;
    double cpu = 0;
    double calls = 0;
    double peakRssKib = 0;  // peak resident size of the process that ran the update
    double baseRssKib = 0;  // its resident size before the update began
};

// The default host in virtual time with the tool kernel driver installed and loaded (so that
// both modes run on it), holding only its 40-gigabit function.
void MakeHost(const std::string& dir) {
    nlohmann::json description = hostsim::Host::preset("default");
    description["settings"]["time_mode"] = "virtual";
    description["settings"]["tool_driver"] = {
        {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    nlohmann::json functions = nlohmann::json::array();
    for (const nlohmann::json& function : description["functions"]) {
        if (function["location"] == kLocation) {
            functions.push_back(function);
        }
    }
    description["functions"] = functions;
    hostsim::Host::create(dir, description);
}

// The image (a newer ETrack and NVM version than the factory image) and its package file.
bool MakePackage(const std::string& host, const std::string& root, std::string* config, std::string* image) {
    *image = root + "/new40.bin";
    std::ostringstream out, err;
    if (hostsim::runImageCommand(
            {"image", host, kLocation, "--etrack", "0x80000200", "--nvm-version", "6.01", "-o", *image}, out, err) !=
        0) {
        fprintf(stderr, "hostsim image failed: %s\n", err.str().c_str());
        return false;
    }
    *config = root + "/pkg40.cfg";
    std::ofstream cfg(*config);
    cfg << "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter40\n\tVENDOR: 1E6C\n\tDEVICE: 1572\n"
           "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: "
        << *image << "\n\tRESET TYPE: REBOOT\nEND DEVICE\n";
    return (bool)cfg;
}

double RssKib() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_maxrss;
}

// Runs one update in this process (the child): the OS layer, the family modules registered,
// the update tool's run with -u.
Figures RunUpdate(const std::string& host, const std::string& config, bool toolDriver) {
    Figures f;
    if (chdir(host.c_str()) != 0) {
        return f;
    }
    VemOpenDebugLog();  // as the tool does: VEM_DEBUGLOG / ZT_DEBUG_LOG ask for it
    setenv("HOSTSIM_DIR", host.c_str(), 1);
    KorSeamSetHostRoot(host.c_str());
    if (KorInitializeOsEx(kOsFlags) != KOR_SUCCESS || KorRegisterAdapterModules() != KOR_SUCCESS) {
        return f;
    }
    std::vector<std::string> args = {"lumoran64e", "-u", "-c", config, "-l", host + "/update.log"};
    if (toolDriver) {
        args.push_back("-debug_zt_driver");
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    f.baseRssKib = RssKib();
    const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
    const double wall0 = Now(CLOCK_MONOTONIC);
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    f.exitCode = LumoraMain((int)args.size(), argv.data());
    f.wall = Now(CLOCK_MONOTONIC) - wall0;
    f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    f.calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0);
    f.peakRssKib = RssKib();
    KorExitOs();
    // The update wrote the image when it ends with 0 (the reboot it still needs is named in the
    // closing message, not in the exit code).
    f.ok = f.exitCode == 0;
    return f;
}

// One pass of a mode: a fresh copy of the host, the update in a child process.
Figures Pass(const std::string& root, const std::string& pristine, const std::string& config, bool toolDriver,
             int pass) {
    const std::string host = root + (toolDriver ? "/tool-driver-" : "/base-driver-") + std::to_string(pass);
    Figures f = bench::RunInChild<Figures>(pristine, host,
                                           [&](const std::string& h) { return RunUpdate(h, config, toolDriver); });
    // An exit code of 0 also ends a run that found nothing to write: the pass counts only when
    // the tool's log closes with the reboot the written image needs.
    std::ifstream log(host + "/update.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (text.find(kRebootText) == std::string::npos) {
        f.ok = false;
    }
    return f;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_selk_update.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    const std::string pristine = root + "/host";
    std::string config, image;
    MakeHost(pristine);
    if (!MakePackage(pristine, root, &config, &image)) {
        std::filesystem::remove_all(root);
        return 1;
    }
    const double imageKib = (double)std::filesystem::file_size(image) / 1024.0;

    double copy = -1;
    for (int pass = 0; pass < kPasses; ++pass) {
        const double t = CopySeconds(image, root + "/copy.bin");
        if (t >= 0 && (copy < 0 || t < copy)) {
            copy = t;
        }
    }
    printf("reference: plain copy of the %.0f KiB image, best of %d: %.4f s\n", imageKib, kPasses, copy);

    bool ok = copy > 0;
    bool keep = false;  // a failed pass keeps its folder for a look
    const struct {
        const char* name;
        bool toolDriver;
    } modes[] = {{"base-driver", false}, {"tool-driver", true}};
    for (const auto& mode : modes) {
        Figures best;
        for (int pass = 0; pass < kPasses; ++pass) {
            const Figures f = Pass(root, pristine, config, mode.toolDriver, pass);
            if (!f.ok) {
                printf("%s: the update did not write the image (exit code %u; console and log in %s/%s-%d)\n",
                       mode.name, f.exitCode, root.c_str(), mode.name, pass);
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
        printf("%s: wall %.3f s  cpu %.3f s  peak RSS %.1f MiB (%.1f MiB before the update)\n"
               "    peak growth %.1f MiB: %.2fx the image (peak RSS %.2fx the image)\n"
               "    calls %.0f  calls/KiB of the image %.1f  exit code %u  ratio to the plain copy: wall %.1f\n",
               mode.name, best.wall, best.cpu, best.peakRssKib / 1024.0, best.baseRssKib / 1024.0, grownKib / 1024.0,
               grownKib / imageKib, best.peakRssKib / imageKib, best.calls, best.calls / imageKib, best.exitCode,
               best.wall / copy);
        printf("    goals: cpu under %.0f s: %s; peak growth under %.0fx the image: %s\n", kCpuGoalSeconds,
               best.cpu < kCpuGoalSeconds ? "met" : "not met", kPeakGoalImages,
               grownKib < kPeakGoalImages * imageKib ? "met" : "not met");
    }
    if (!keep) {
        std::filesystem::remove_all(root);
    }
    return ok ? 0 : 1;
}
