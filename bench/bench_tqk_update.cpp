// Times a full update of a simulated Tqk (0x57B0 on a `tengig` host: the 16 MiB package that
// `hostsim image` writes for it, taken through the update tool's own run with -u, the NVM, option
// ROM and netlist written into the free copies, activated, the EMP reset) and a read of its whole
// flash, each in both modes of the module: the tools command interface with the tool kernel
// driver, and the normal command interface through the base driver. The host runs in virtual
// time, so the firmware's waits cost nothing and the figures are the tool's own cost (the
// simulated host answers in the same process, so its share is counted too): wall time, CPU
// time, peak resident memory (and its growth over the process's size before the work), and
// management calls per KiB beside the floor of the tools interface. The reference is a plain
// copy of the same 16 MiB package file in the same run.
//
// Every pass runs in a child process of its own on a fresh copy of the host (a fresh process for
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
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_child_run.h"
#include "bench_file_copy.h"
#include "commands/image_command.h"
#include "host/host.h"
#include "model/device_model.h"
#include "model/function.h"
#include "kernel/mgmt_library.h"
#include "kor_adapter.h"
#include "kor_adapter_modules.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_status.h"
#include "log/vem_log.h"
#include "run/lumora_run.h"
#include "seam/host_paths.h"

namespace {

using bench::CopySeconds;
using bench::Now;

constexpr const char* kLocation = "0000:41:00.0";  // the Tqk of the `tengig` preset
constexpr uint8_t kBus = 0x41;
constexpr const char* kDeviceId = "57B0";
constexpr int kPasses = 3;  // the best of three (the machine's other load only adds)

// The OS layer as the tool starts it: quiet and driverless; -debug_zt_driver switches the run
// to the tool kernel driver. The flash read starts it in the mode itself.
constexpr uint32_t kOsFlagsDriverless = 0x01000001;
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;
// The flash read's open: flash and NVM work on the tools interface, or the same on the normal
// command interface (the base driver's admin path).
constexpr uint32_t kOpenFlagsTools = 0x68001020;
constexpr uint32_t kOpenFlagsNormal = kOpenFlagsTools | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE;

// The tools interface's floor for one 4 KB page: 1024 buffer accesses (one dword each), 7
// descriptor writes (the stamp dword is never written), the control read and write that start
// the command, one control read that sees the answer, and 8 answer reads of the descriptor.
constexpr double kPageBytes = 4096.0;
constexpr double kFloorCallsPerPage = 1024 + 7 + 2 + 1 + 8;
constexpr double kFloorCallsPerKib = kFloorCallsPerPage / (kPageBytes / 1024.0);

// The goals: under 1 s of CPU, under 4 times the image in resident memory.
constexpr double kCpuGoalSeconds = 1.0;
constexpr double kRssGoalImages = 4.0;

double RssKib() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_maxrss;
}

struct Figures {
    bool ok = false;
    uint32_t code = 0;  // the update's exit code or the read's status
    double wall = 0;
    double cpu = 0;
    double calls = 0;
    double kib = 0;         // the bytes the work moved (the image or the flash read), in KiB
    double peakRssKib = 0;  // peak resident size of the process that did the work
    double baseRssKib = 0;  // its resident size before the work began
    double flashSteps = 0;  // the firmware's flash steps the work took (an update's pages written)
};

// The `tengig` preset in virtual time with the tool kernel driver installed and loaded (both
// modes run on it), cut to its Tqk so that the run's figures are that adapter's alone.
void MakeHost(const std::string& dir) {
    nlohmann::json description = hostsim::Host::preset("tengig");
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

// The flash steps the simulated firmware has taken on the Tqk of the host in `dir` since its
// chip was made (4 KB page programs, copy erases, the steps of a shadow-RAM commit), as the
// host's show reports them; -1 when it cannot say.
double FlashSteps(const std::string& dir) {
    try {
        const std::unique_ptr<hostsim::Host> host = hostsim::Host::open(dir);
        const auto location = hostsim::PciLocation::parse(kLocation);
        hostsim::Function* function = location ? host->function(*location) : nullptr;
        if (function == nullptr) {
            return -1;
        }
        function->reload();
        nlohmann::json state;
        function->model().addToShow(state);
        return state["parvox"]["firmware"]["flash_steps"].get<double>();
    } catch (const std::exception&) {
        return -1;
    }
}

// Runs the update tool in this process with `args`.
uint32_t RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return LumoraMain((int)args.size(), argv.data());
}

bool StartOs(const std::string& host, uint32_t osFlags) {
    setenv("HOSTSIM_DIR", host.c_str(), 1);
    KorSeamSetHostRoot(host.c_str());
    return KorInitializeOsEx(osFlags) == KOR_SUCCESS && KorRegisterAdapterModules() == KOR_SUCCESS;
}

// One update (in the child): the tool's run with -u, in base-driver or tool-driver mode.
Figures Update(const std::string& host, const std::string& config, double imageKib, bool toolDriver) {
    Figures f;
    if (chdir(host.c_str()) != 0) {
        return f;
    }
    VemOpenDebugLog();
    if (!StartOs(host, kOsFlagsDriverless)) {
        return f;
    }
    std::vector<std::string> args = {"lumoran64e", "-u", "-c", config, "-l", host + "/update.log"};
    if (toolDriver) {
        args.push_back("-debug_zt_driver");
    }
    f.baseRssKib = RssKib();
    const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
    const double wall0 = Now(CLOCK_MONOTONIC);
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    f.code = RunTool(args);
    f.wall = Now(CLOCK_MONOTONIC) - wall0;
    f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    f.calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0);
    f.peakRssKib = RssKib();
    f.kib = imageKib;
    KorExitOs();
    // The reset still needed is named in the closing line, not in the exit code; an exit code 0
    // without the written image (nothing to do) is no update.
    std::ifstream log(host + "/update.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    f.ok = f.code == 0 && text.find("\tFlash update successful.\n") != std::string::npos;
    return f;
}

// One whole-flash read (in the child) through the public flash-image read.
Figures Read(const std::string& host, bool toolDriver) {
    Figures f;
    if (!StartOs(host, toolDriver ? kOsFlagsToolDriver : kOsFlagsDriverless)) {
        return f;
    }
    KOR_DEVICE_LOCATION location = {};
    location.Bus = kBus;
    KOR_ADAPTER_HANDLE handle = nullptr;
    const KOR_STATUS opened =
        KorInitializeAdapter(location, nullptr, &handle, toolDriver ? kOpenFlagsTools : kOpenFlagsNormal);
    if (opened != KOR_SUCCESS) {
        f.code = opened;
        KorExitOs();
        return f;
    }
    uint32_t size = 0;
    KorGetFlashSize(handle, &size);
    f.baseRssKib = RssKib();
    std::vector<uint8_t> buffer(size != 0 ? size : 16u << 20);
    uint32_t length = (uint32_t)buffer.size();
    const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
    const double wall0 = Now(CLOCK_MONOTONIC);
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    const KOR_STATUS status = KorReadFlashImage(handle, buffer.data(), &length);
    f.wall = Now(CLOCK_MONOTONIC) - wall0;
    f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    f.calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0);
    f.peakRssKib = RssKib();
    f.kib = length / 1024.0;
    f.code = status;
    f.ok = status == KOR_SUCCESS && length != 0;
    KorReleaseAdapter(handle);
    KorExitOs();
    return f;
}

// Runs `work` in a child process on a fresh copy of the pristine host.
template <typename Work>
Figures InChild(const std::string& pristine, const std::string& host, Work work) {
    return bench::RunInChild<Figures>(pristine, host, work);
}

void Print(const char* what, const char* mode, const Figures& f, double imageKib, double copy) {
    const double grown = f.peakRssKib - f.baseRssKib;
    const double perKib = f.kib > 0 ? f.calls / f.kib : 0.0;
    printf("%s, %s: wall %.3f s  cpu %.3f s  peak RSS %.1f MiB (%.1f MiB before; growth %.1f MiB, %.2fx the image)\n"
           "    calls %.0f over %.0f KiB: calls/KiB %.1f  tools floor %.1f calls/KiB (%.0f a 4 KB page): "
           "measured/floor %.2f\n"
           "    ratio to the plain copy: wall %.1f\n",
           what, mode, f.wall, f.cpu, f.peakRssKib / 1024.0, f.baseRssKib / 1024.0, grown / 1024.0, grown / imageKib,
           f.calls, f.kib, perKib, kFloorCallsPerKib, kFloorCallsPerPage, perKib / kFloorCallsPerKib, f.wall / copy);
    if (f.flashSteps > 0) {
        printf("    flash steps %.0f (4 KB page programs, copy erases, commit steps): %.0f KiB at most written, "
               "calls per step %.1f: measured/page floor %.2f\n",
               f.flashSteps, f.flashSteps * kPageBytes / 1024.0, f.calls / f.flashSteps,
               f.calls / f.flashSteps / kFloorCallsPerPage);
    }
    printf("    goals: cpu under %.0f s: %s; peak RSS under %.0fx the image: %s (growth alone: %s)\n", kCpuGoalSeconds,
           f.cpu < kCpuGoalSeconds ? "met" : "not met", kRssGoalImages,
           f.peakRssKib < kRssGoalImages * imageKib ? "met" : "not met",
           grown < kRssGoalImages * imageKib ? "met" : "not met");
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_tqk_update.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    const std::string pristine = root + "/host";
    MakeHost(pristine);

    // An inventory makes the adapter's flash chip; the package is made from it (a newer ETrack
    // id and NVM version than the factory image).
    const Figures made = InChild(pristine, pristine + "-inventory", [&](const std::string& host) {
        Figures f;
        if (chdir(root.c_str()) == 0 && StartOs(pristine, kOsFlagsDriverless)) {
            f.code = RunTool({"lumoran64e", "-i"});
            f.ok = f.code == 0;
            KorExitOs();
        }
        (void)host;
        return f;
    });
    const std::string package = root + "/update.bin";
    std::ostringstream out, err;
    if (!made.ok || hostsim::runImageCommand({"image", pristine, kLocation, "--etrack", "0x80020000", "--nvm-version",
                                              "4.50", "-o", package},
                                             out, err) != 0) {
        fprintf(stderr, "the package could not be made (inventory exit %u): %s\n", made.code, err.str().c_str());
        return 1;
    }
    const std::string config = root + "/update.cfg";
    {
        std::ofstream cfg(config);
        cfg << "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: " << kDeviceId
            << "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " << package << "\nEND DEVICE\n";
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
    } modes[] = {{"tools interface, tool driver", true}, {"normal interface, base driver", false}};
    for (const auto& mode : modes) {
        for (const bool update : {true, false}) {
            const char* what = update ? "update (lumoran64e -u)" : "whole-flash read";
            Figures best;
            for (int pass = 0; pass < kPasses; ++pass) {
                const std::string host = root + (mode.toolDriver ? "/tool-" : "/base-") +
                                         (update ? "update-" : "read-") + std::to_string(pass);
                Figures f = InChild(pristine, host, [&](const std::string& h) {
                    return update ? Update(h, config, imageKib, mode.toolDriver) : Read(h, mode.toolDriver);
                });
                f.flashSteps = FlashSteps(host) - FlashSteps(pristine);
                if (!f.ok) {
                    printf("%s, %s: did not succeed (code 0x%x; console and log in %s)\n", what, mode.name, f.code,
                           host.c_str());
                    keep = true;
                    ok = false;
                    break;
                }
                if (!best.ok || f.wall < best.wall) {
                    best = f;
                }
            }
            if (best.ok) {
                Print(what, mode.name, best, imageKib, copy);
            }
        }
    }
    if (!keep) {
        std::filesystem::remove_all(root);
    }
    return ok ? 0 : 1;
}
