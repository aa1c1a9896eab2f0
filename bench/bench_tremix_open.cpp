// Opens and releases 1, 16 and 128 simulated gigabit functions (gqai, device 0x1521) in both
// OS modes (base drivers only, and the tool kernel driver), printing the wall and CPU time
// per adapter, the ratio to the one-adapter figure and whether the CPU time per adapter stays
// under its 5 ms budget.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "seam/host_paths.h"
#include "tremix_i.h"

namespace {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;  // quiet, base drivers only
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;  // quiet, the tool kernel driver
constexpr uint32_t kNvmFlags = 0x60000000;           // EEPROM and flash operations
constexpr int kPasses = 3;
constexpr int kOpensPerPass = 128;
constexpr double kCpuBudgetMs = 5.0;

struct Mode {
    const char* name;
    uint32_t osFlags;
    bool toolDriver;
};
const Mode kModes[] = {
    {"base drivers", kOsFlagsDriverless, false},
    {"tool driver", kOsFlagsToolDriver, true},
};

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

nlohmann::json Function(uint8_t bus) {
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
    char mac[24];
    snprintf(mac, sizeof(mac), "02:00:%02x:00:00:00", bus);
    return {{"location", location},
            {"family", "gigabit"},
            {"device_id", "0x1521"},
            {"driver", "voskn"},
            {"interface", "vmnic" + std::to_string(bus)},
            {"mac_address", mac}};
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
    return KorInitializeOsEx(mode.osFlags) == KOR_SUCCESS && KorTremixRegisterModule() == KOR_SUCCESS;
}

void StopHost() {
    _KorRegisterModule(KOR_TREMIX_MODULE_ID, nullptr);
    KorExitOs();
}

struct Figures {
    double wall = 0;
    double cpu = 0;
};

// Opens and releases every function of a host of `count`; the best of kPasses passes, per
// adapter, each pass opening at least kOpensPerPass adapters.
bool OpenRelease(const std::string& root, int count, const Mode& mode, Figures* best) {
    if (!StartHost(root + "/" + (mode.toolDriver ? "tool" : "base") + std::to_string(count), count, mode)) {
        return false;
    }
    const int rounds = (kOpensPerPass + count - 1) / count;
    const int opens = rounds * count;
    bool ok = true;
    for (int pass = 0; pass < kPasses && ok; ++pass) {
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
        const double wall = (Now(CLOCK_MONOTONIC) - wall0) / opens;
        const double cpu = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / opens;
        if (pass == 0 || wall < best->wall) {
            best->wall = wall;
        }
        if (pass == 0 || cpu < best->cpu) {
            best->cpu = cpu;
        }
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
    char pattern[] = "/tmp/bench_tremix_open.XXXXXX";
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
            const bool withinBudget = f.cpu * 1e3 < kCpuBudgetMs;
            printf("%-13s adapters %3d  per adapter (best of %d): wall %.3f ms  cpu %.3f ms (budget %.0f ms: %s)  "
                   "ratio to %d: wall %.2f  cpu %.2f\n",
                   mode.name, count, kPasses, f.wall * 1e3, f.cpu * 1e3, kCpuBudgetMs, withinBudget ? "met" : "MISSED",
                   counts.front(), f.wall / one.wall, f.cpu / one.cpu);
            ok = ok && withinBudget;
        }
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
