// Reads the whole flash of a simulated 100-gigabit function through the public flash read
// over each transport the module can use, counting the management-interface calls it takes
// against that transport's floor, and times opening and releasing 1, 16 and 128 functions.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "kernel/mgmt_library.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "model/vexa/vexa_identity.h"
#include "seam/host_paths.h"
#include "vexa_i.h"

namespace {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;  // quiet, base drivers only
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;  // quiet, the tool kernel driver
constexpr uint32_t kUpdateFlags = 0x68001020;        // tools queue for the NVM
constexpr uint32_t kUpdateFlagsForced = 0x68002020;  // the same with registers through the base driver
constexpr double kNvmChunkBytes = 4096.0;            // the largest NVM read one command carries
constexpr double kRegisterBatchBytes = 4.0;          // one register access moves one dword
constexpr uint8_t kMailboxBus = 1;                   // revision 2: the tools queue runs in the CSR mailbox
constexpr uint8_t kRingBus = 2;                      // revision 0: the tools queue runs on DMA rings

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

nlohmann::json Function(uint8_t bus, uint8_t revision) {
    hostsim::PciLocation location;
    location.bus = bus;
    location.function = 0;
    hostsim::FunctionDescription d =
        hostsim::vexa::makeFunctionDescription(location, 0x1592, "00:1e:6c:00:00:00", revision);
    d.driver = "vexan";
    d.interfaceName = "vmnic" + std::to_string(bus);
    return hostsim::toJson(d);
}

KOR_DEVICE_LOCATION Location(uint8_t bus) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    return location;
}

// Makes a host of `functions` in `dir` (the tool kernel driver installed and loaded), selects
// it and starts the OS layer with `osFlags`.
bool StartHost(const std::string& dir, const std::vector<nlohmann::json>& functions, uint32_t osFlags) {
    nlohmann::json description = hostsim::Host::preset("default");
    description["settings"]["time_mode"] = "virtual";
    description["settings"]["tool_driver"] = {
        {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    description["functions"] = functions;
    if (!std::filesystem::exists(dir + "/host.json")) {
        hostsim::Host::create(dir, description);
    }
    KorSeamSetHostRoot(dir.c_str());
    return KorInitializeOsEx(osFlags) == KOR_SUCCESS && KorVexaRegisterModule() == KOR_SUCCESS;
}

void StopHost() {
    _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
    KorExitOs();
}

// One whole-flash read; `floorBytes` is what one call of the mode's transport moves at most.
bool FlashRead(const char* mode, uint8_t bus, uint32_t flags, double floorBytes) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    if (KorInitializeAdapter(Location(bus), nullptr, &handle, flags) != KOR_SUCCESS) {
        printf("%s: open failed\n", mode);
        return false;
    }
    uint32_t size = 0;
    KorGetFlashSize(handle, &size);
    std::vector<uint8_t> buffer(size != 0 ? size : 16u << 20);
    uint32_t length = (uint32_t)buffer.size();
    const uint64_t callsBefore = hostsim::kernel::MgmtInvokeCount();
    const double start = Now(CLOCK_MONOTONIC);
    const double cpuStart = Now(CLOCK_PROCESS_CPUTIME_ID);
    const KOR_STATUS status = KorReadFlashImage(handle, buffer.data(), &length);
    const double wall = Now(CLOCK_MONOTONIC) - start;
    const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    const uint64_t calls = hostsim::kernel::MgmtInvokeCount() - callsBefore;
    KorReleaseAdapter(handle);
    if (status != KOR_SUCCESS) {
        printf("%s: flash read failed (status 0x%x)\n", mode, (unsigned)status);
        return false;
    }
    const double kib = length / 1024.0;
    const double perKib = calls / kib;
    const double nvmFloor = 1024.0 / kNvmChunkBytes;
    const double transportFloor = 1024.0 / floorBytes;
    printf("%s (flags 0x%08x): flash %u bytes  wall %.3f s  cpu %.3f s  calls %llu  cpu/call %.3f us  "
           "calls/KiB %.3f  bytes/call %.1f\n"
           "    transport floor %.3f calls/KiB (%.0f bytes/call): measured/floor %.3f\n"
           "    NVM-read floor %.3f calls/KiB (%.0f bytes/call): measured/floor %.2f\n",
           mode, flags, length, wall, cpu, (unsigned long long)calls, calls ? cpu * 1e6 / (double)calls : 0.0, perKib,
           calls ? length / (double)calls : 0.0, transportFloor, floorBytes, perKib / transportFloor, nvmFloor,
           kNvmChunkBytes, perKib / nvmFloor);
    return true;
}

// One open/release pass over the functions of a host of `count`, per adapter.
struct OpenReleaseFigures {
    double wall = 0;
    double cpu = 0;          // this process
    double commandsCpu = 0;  // the host-command processes a bring-up starts, reaped meanwhile
    double calls = 0;
};

// Opens and releases every function of a host of `count`, `kPasses` times; the best pass's
// time per adapter (the machine's other load only ever adds to a pass). A pass opens at least
// kOpensPerPass adapters (all `count` of them, again and again), so that every size is
// measured over as many bring-ups.
constexpr int kPasses = 3;
constexpr int kOpensPerPass = 128;

double ChildrenCpu() {
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool OpenRelease(const std::string& root, int count, OpenReleaseFigures* best) {
    std::vector<nlohmann::json> functions;
    for (int i = 0; i < count; ++i)
        functions.push_back(Function((uint8_t)(i + 1), 2));
    if (!StartHost(root + "/open" + std::to_string(count), functions, kOsFlagsDriverless))
        return false;
    const int rounds = (kOpensPerPass + count - 1) / count;
    const int opens = rounds * count;
    bool ok = true;
    for (int pass = 0; pass < kPasses && ok; ++pass) {
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        const double children0 = ChildrenCpu();
        for (int round = 0; round < rounds && ok; ++round) {
            std::vector<KOR_ADAPTER_HANDLE> handles(count, nullptr);
            for (int i = 0; i < count && ok; ++i)
                ok =
                    KorInitializeAdapter(Location((uint8_t)(i + 1)), nullptr, &handles[i], kUpdateFlags) == KOR_SUCCESS;
            for (KOR_ADAPTER_HANDLE h : handles)
                if (h != nullptr)
                    KorReleaseAdapter(h);
        }
        OpenReleaseFigures f;
        f.wall = (Now(CLOCK_MONOTONIC) - wall0) / opens;
        f.cpu = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / opens;
        f.commandsCpu = (ChildrenCpu() - children0) / opens;
        f.calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0) / opens;
        if (pass == 0 || f.wall < best->wall)
            best->wall = f.wall;
        if (pass == 0 || f.cpu < best->cpu)
            best->cpu = f.cpu;
        if (pass == 0 || f.commandsCpu < best->commandsCpu)
            best->commandsCpu = f.commandsCpu;
        best->calls = f.calls;
    }
    StopHost();
    return ok;
}

// The whole-flash read over each transport.
bool FlashReads(const std::string& root) {
    const std::vector<nlohmann::json> flashHost = {Function(kMailboxBus, 2), Function(kRingBus, 0)};
    bool ok = StartHost(root + "/flash", flashHost, kOsFlagsDriverless);
    if (ok) {
        ok = FlashRead("base-driver, mailbox", kMailboxBus, kUpdateFlags, kRegisterBatchBytes) && ok;
        ok = FlashRead("base-driver registers forced, mailbox", kMailboxBus, kUpdateFlagsForced, kRegisterBatchBytes) &&
             ok;
        StopHost();
    }
    if (ok && StartHost(root + "/flash", flashHost, kOsFlagsToolDriver)) {
        ok = FlashRead("tool-driver, mailbox", kMailboxBus, kUpdateFlags, kRegisterBatchBytes) && ok;
        ok = FlashRead("tool-driver, rings", kRingBus, kUpdateFlags, kNvmChunkBytes) && ok;
        StopHost();
    } else {
        printf("tool-driver host failed to start\n");
        ok = false;
    }
    return ok;
}

// Open and release at each of `counts` adapters, each against the first count's figure.
bool OpenReleases(const std::string& root, const std::vector<int>& counts) {
    OpenReleaseFigures one;
    for (int count : counts) {
        OpenReleaseFigures f;
        if (!OpenRelease(root, count, &f)) {
            printf("open/release of %d adapters failed\n", count);
            return false;
        }
        if (count == counts.front())
            one = f;
        printf("adapters %3d  per adapter (best of %d): wall %.3f ms  cpu %.3f ms  host commands cpu %.3f ms  "
               "calls %.0f  ratio to %d: wall %.2f  cpu %.2f  host commands cpu %.2f\n",
               count, kPasses, f.wall * 1e3, f.cpu * 1e3, f.commandsCpu * 1e3, f.calls, counts.front(),
               f.wall / one.wall, f.cpu / one.cpu, f.commandsCpu / one.commandsCpu);
    }
    return true;
}

}  // namespace

// Without an argument both parts run; "flash" or "open" runs only that one (for a profiler),
// "open" followed by adapter counts (each 1 to 128) opens and releases only those.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    std::vector<int> counts = {1, 16, 128};
    if (only == "open" && argc > 2) {
        counts.clear();
        for (int i = 2; i < argc; ++i)
            counts.push_back(atoi(argv[i]));
    }
    bool usage = !only.empty() && only != "flash" && only != "open";
    usage = usage || (only != "open" && argc > 2);
    for (int count : counts)
        usage = usage || count < 1 || count > 128;
    if (usage) {
        fprintf(stderr, "usage: %s [flash | open [COUNT...]]\n", argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/bench_vexa_flash.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = pattern;
    bool ok = true;
    if (only != "open")
        ok = FlashReads(root);
    if (ok && only != "flash")
        ok = OpenReleases(root, counts);
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
