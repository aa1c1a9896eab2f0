// Opens and releases 1, 16 and 128 simulated 40-gigabit functions in both OS modes (the base
// driver's pass-through, and the tools queue on DMA rings with the tool kernel driver), and
// counts the management-interface calls one admin command takes on each route against that
// route's floor.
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
#include "model/selk/selk_identity.h"
#include "seam/host_paths.h"
#include "selk_i.h"

namespace {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;  // quiet, base drivers only
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;  // quiet, the tool kernel driver
constexpr uint32_t kNvmFlags = 0x60000000;           // EEPROM and flash through the tools queue
constexpr int kPasses = 3;
constexpr int kOpensPerPass = 128;
constexpr int kCommands = 256;
// The fewest management calls one command can take: the pass-through asks the driver's
// readiness, sends, reads the write-back and then its data; the rings write the send tail
// and read the head once.
constexpr double kPassThroughFloor = 4;
constexpr double kRingsFloor = 2;

struct Mode {
    const char* name;
    uint32_t osFlags;
    bool toolDriver;
    double floor;
};
const Mode kModes[] = {
    {"base-driver pass-through", kOsFlagsDriverless, false, kPassThroughFloor},
    {"tool-driver rings", kOsFlagsToolDriver, true, kRingsFloor},
};

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

nlohmann::json Function(uint8_t bus) {
    hostsim::PciLocation location;
    location.bus = bus;
    hostsim::FunctionDescription d = hostsim::selk::makeFunctionDescription(location, 0x1572, "00:1e:6c:00:00:00");
    d.driver = "selkn";
    d.interfaceName = "vmnic" + std::to_string(bus);
    return hostsim::toJson(d);
}

KOR_DEVICE_LOCATION Location(uint8_t bus) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    return location;
}

bool StartHost(const std::string& dir, int count, const Mode& mode) {
    nlohmann::json description = hostsim::Host::preset("empty");
    description["settings"] = hostsim::Host::preset("default")["settings"];
    description["settings"]["time_mode"] = "virtual";
    if (mode.toolDriver) {
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    }
    for (int i = 0; i < count; ++i) {
        description["functions"].push_back(Function((uint8_t)(i + 1)));
    }
    if (!std::filesystem::exists(dir + "/host.json")) {
        hostsim::Host::create(dir, description);
    }
    KorSeamSetHostRoot(dir.c_str());
    return KorInitializeOsEx(mode.osFlags) == KOR_SUCCESS && KorSelkRegisterModule() == KOR_SUCCESS;
}

void StopHost() {
    _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
    KorExitOs();
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    double calls = 0;
};

// Opens and releases every function of a host of `count`; the best of kPasses passes, per
// adapter. A pass opens at least kOpensPerPass adapters so every size is measured over as
// many bring-ups.
bool OpenRelease(const std::string& root, int count, const Mode& mode, Figures* best) {
    if (!StartHost(root + "/" + (mode.toolDriver ? "tool" : "base") + std::to_string(count), count, mode)) {
        return false;
    }
    const int rounds = (kOpensPerPass + count - 1) / count;
    const int opens = rounds * count;
    bool ok = true;
    for (int pass = 0; pass < kPasses && ok; ++pass) {
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        for (int round = 0; round < rounds && ok; ++round) {
            std::vector<KOR_ADAPTER_HANDLE> handles(count, nullptr);
            for (int i = 0; i < count && ok; ++i) {
                ok = KorInitializeAdapter(Location((uint8_t)(i + 1)), nullptr, &handles[i], kNvmFlags) == KOR_SUCCESS;
            }
            for (KOR_ADAPTER_HANDLE h : handles) {
                if (h != nullptr) {
                    KorReleaseAdapter(h);
                }
            }
        }
        Figures f;
        f.wall = (Now(CLOCK_MONOTONIC) - wall0) / opens;
        f.cpu = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / opens;
        f.calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0) / opens;
        if (pass == 0 || f.wall < best->wall) {
            best->wall = f.wall;
        }
        if (pass == 0 || f.cpu < best->cpu) {
            best->cpu = f.cpu;
        }
        best->calls = f.calls;
    }
    StopHost();
    return ok;
}

// Management calls of one admin command (the MAC address read, 24 bytes of answer data)
// on an open adapter, the tools queue held around the batch so that ownership is not counted.
bool CallsPerCommand(const std::string& root, const Mode& mode, double* calls) {
    if (!StartHost(root + "/" + (mode.toolDriver ? "tool" : "base") + "cmd", 1, mode)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(Location(1), nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
    if (ok) {
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        ok = _KorSelkAcquireToolsAq(adapter, false) == KOR_SUCCESS;
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        uint8_t mac[6] = {};
        for (int i = 0; i < kCommands && ok; ++i) {
            ok = KorReadAdapterMacAddress(handle, mac) == KOR_SUCCESS;
        }
        *calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0) / kCommands;
        _KorSelkReleaseToolsAq(adapter);
        KorReleaseAdapter(handle);
    }
    StopHost();
    return ok;
}

}  // namespace

// Without an argument all sizes run; "open COUNT..." opens and releases only those (1 to 128).
int main(int argc, char** argv) {
    std::vector<int> counts = {1, 16, 128};
    if (argc > 1) {
        if (std::string(argv[1]) != "open" || argc < 3) {
            fprintf(stderr, "usage: %s [open COUNT...]\n", argv[0]);
            return 2;
        }
        counts.clear();
        for (int i = 2; i < argc; ++i) {
            const int count = atoi(argv[i]);
            if (count < 1 || count > 128) {
                fprintf(stderr, "usage: %s [open COUNT...]\n", argv[0]);
                return 2;
            }
            counts.push_back(count);
        }
    }
    char pattern[] = "/tmp/bench_selk_open.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    bool ok = true;
    for (const Mode& mode : kModes) {
        Figures one;
        for (int count : counts) {
            Figures f;
            if (!OpenRelease(root, count, mode, &f)) {
                printf("%s: open/release of %d adapters failed\n", mode.name, count);
                ok = false;
                break;
            }
            if (count == counts.front()) {
                one = f;
            }
            printf("%-25s adapters %3d  per adapter (best of %d): wall %.3f ms  cpu %.3f ms  calls %.0f  "
                   "ratio to %d: wall %.2f  cpu %.2f  calls %.2f\n",
                   mode.name, count, kPasses, f.wall * 1e3, f.cpu * 1e3, f.calls, counts.front(), f.wall / one.wall,
                   f.cpu / one.cpu, f.calls / one.calls);
        }
        double calls = 0;
        if (ok && CallsPerCommand(root, mode, &calls)) {
            printf("%-25s calls per admin command %.2f  floor %.0f  ratio to floor %.2f\n", mode.name, calls,
                   mode.floor, calls / mode.floor);
        } else {
            printf("%s: admin command count failed\n", mode.name);
            ok = false;
        }
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
