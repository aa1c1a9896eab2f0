// What the open-and-release benchmarks of the adapter families share: a simulated host of N
// functions of one family on virtual time, the OS layer started on it with or without the tool
// kernel driver, the timed open-and-release passes (wall, CPU and management calls per
// adapter, the best of the passes) and the "open COUNT..." argument list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "kernel/mgmt_library.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "seam/host_paths.h"

namespace bench {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;  // quiet, base drivers only
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;  // quiet, the tool kernel driver
constexpr int kOpenSizeLimit = 128;                  // functions a benchmark host may hold

inline double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The function on bus `bus` of segment 0, device 0, function 0.
inline KOR_DEVICE_LOCATION Location(uint8_t bus) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    return location;
}

// Makes the host at `dir` (once: a host already there is reused) with `count` functions,
// bus i + 1 described by `function(i + 1)`, on virtual time, the tool kernel driver installed
// and loaded when `toolDriver`; then starts the OS layer on it with `osFlags` and registers
// the family's module.
inline bool StartHost(const std::string& dir, int count, const std::function<nlohmann::json(uint8_t)>& function,
                      bool toolDriver, uint32_t osFlags, KOR_STATUS (*registerModule)()) {
    nlohmann::json description = hostsim::Host::preset("empty");
    description["settings"] = hostsim::Host::preset("default")["settings"];
    description["settings"]["time_mode"] = "virtual";
    if (toolDriver) {
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    }
    for (int i = 0; i < count; ++i) {
        description["functions"].push_back(function((uint8_t)(i + 1)));
    }
    if (!std::filesystem::exists(dir + "/host.json")) {
        hostsim::Host::create(dir, description);
    }
    KorSeamSetHostRoot(dir.c_str());
    return KorInitializeOsEx(osFlags) == KOR_SUCCESS && registerModule() == KOR_SUCCESS;
}

inline void StopHost(uint32_t moduleId) {
    _KorRegisterModule(moduleId, nullptr);
    KorExitOs();
}

struct OpenFigures {
    double wall = 0;   // seconds per adapter, the best pass
    double cpu = 0;    // seconds per adapter, the best pass
    double calls = 0;  // management calls per adapter, the last pass
};

// Opens and releases the `count` functions of the started host, `passes` times, each pass
// opening at least `opensPerPass` adapters so that every size is measured over as many
// bring-ups. False when an open failed.
inline bool OpenReleasePasses(int count, uint32_t nvmFlags, int passes, int opensPerPass, OpenFigures* best) {
    const int rounds = (opensPerPass + count - 1) / count;
    const int opens = rounds * count;
    bool ok = true;
    for (int pass = 0; pass < passes && ok; ++pass) {
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        for (int round = 0; round < rounds && ok; ++round) {
            std::vector<KOR_ADAPTER_HANDLE> handles(count, nullptr);
            for (int i = 0; i < count && ok; ++i) {
                ok = KorInitializeAdapter(Location((uint8_t)(i + 1)), nullptr, &handles[i], nvmFlags) == KOR_SUCCESS;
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
        best->calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0) / opens;
    }
    return ok;
}

// The host sizes to measure: 1, 16 and 128 without arguments; "open COUNT..." names them (1 to
// 128). False, with the usage printed, for anything else.
inline bool OpenCounts(int argc, char** argv, std::vector<int>* counts) {
    *counts = {1, 16, kOpenSizeLimit};
    if (argc <= 1) {
        return true;
    }
    bool ok = std::string(argv[1]) == "open" && argc >= 3;
    counts->clear();
    for (int i = 2; i < argc && ok; ++i) {
        const int count = atoi(argv[i]);
        ok = count >= 1 && count <= kOpenSizeLimit;
        counts->push_back(count);
    }
    if (!ok) {
        fprintf(stderr, "usage: %s [open COUNT...]\n", argv[0]);
    }
    return ok;
}

}  // namespace bench
