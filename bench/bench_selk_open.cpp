// Opens and releases 1, 16 and 128 simulated 40-gigabit functions in both OS modes (the base
// driver's pass-through, and the tools queue on DMA rings with the tool kernel driver), and
// counts the management-interface calls one admin command takes on each route against that
// route's floor.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_open_release.h"
#include "kor_ops_logic.h"
#include "model/selk/selk_identity.h"
#include "selk_i.h"

namespace {

constexpr uint32_t kNvmFlags = 0x60000000;  // EEPROM and flash through the tools queue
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
    {"base-driver pass-through", bench::kOsFlagsDriverless, false, kPassThroughFloor},
    {"tool-driver rings", bench::kOsFlagsToolDriver, true, kRingsFloor},
};

nlohmann::json Function(uint8_t bus) {
    hostsim::PciLocation location;
    location.bus = bus;
    hostsim::FunctionDescription d = hostsim::selk::makeFunctionDescription(location, 0x1572, "00:1e:6c:00:00:00");
    d.driver = "selkn";
    d.interfaceName = "vmnic" + std::to_string(bus);
    return hostsim::toJson(d);
}

bool StartHost(const std::string& dir, int count, const Mode& mode) {
    return bench::StartHost(dir, count, Function, mode.toolDriver, mode.osFlags, KorSelkRegisterModule);
}

// Opens and releases every function of a host of `count`; the best of kPasses passes, per
// adapter. A pass opens at least kOpensPerPass adapters so every size is measured over as
// many bring-ups.
bool OpenRelease(const std::string& root, int count, const Mode& mode, bench::OpenFigures* best) {
    if (!StartHost(root + "/" + (mode.toolDriver ? "tool" : "base") + std::to_string(count), count, mode)) {
        return false;
    }
    const bool ok = bench::OpenReleasePasses(count, kNvmFlags, kPasses, kOpensPerPass, best);
    bench::StopHost(KOR_SELK_MODULE_ID);
    return ok;
}

// Management calls of one admin command (the MAC address read, 24 bytes of answer data)
// on an open adapter, the tools queue held around the batch so that ownership is not counted.
bool CallsPerCommand(const std::string& root, const Mode& mode, double* calls) {
    if (!StartHost(root + "/" + (mode.toolDriver ? "tool" : "base") + "cmd", 1, mode)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(bench::Location(1), nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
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
    bench::StopHost(KOR_SELK_MODULE_ID);
    return ok;
}

}  // namespace

// Without an argument all sizes run; "open COUNT..." opens and releases only those (1 to 128).
int main(int argc, char** argv) {
    std::vector<int> counts;
    if (!bench::OpenCounts(argc, argv, &counts)) {
        return 2;
    }
    char pattern[] = "/tmp/bench_selk_open.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    bool ok = true;
    for (const Mode& mode : kModes) {
        bench::OpenFigures one;
        for (int count : counts) {
            bench::OpenFigures f;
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
