// Opens and releases 1, 16 and 128 simulated gigabit functions (gqai, device 0x1521) in both
// OS modes (base drivers only, and the tool kernel driver), printing the wall and CPU time
// per adapter, the ratio to the one-adapter figure and whether the CPU time per adapter stays
// under its 5 ms budget.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_gigabit_function.h"
#include "bench_open_release.h"
#include "tremix_i.h"

namespace {

constexpr uint32_t kNvmFlags = 0x60000000;  // EEPROM and flash operations
constexpr int kPasses = 3;
constexpr int kOpensPerPass = 128;
constexpr double kCpuBudgetMs = 5.0;

struct Mode {
    const char* name;
    uint32_t osFlags;
    bool toolDriver;
};
const Mode kModes[] = {
    {"base drivers", bench::kOsFlagsDriverless, false},
    {"tool driver", bench::kOsFlagsToolDriver, true},
};

nlohmann::json Function(uint8_t bus) { return bench::GigabitFunction(bus); }

// Opens and releases every function of a host of `count`; the best of kPasses passes, per
// adapter, each pass opening at least kOpensPerPass adapters.
bool OpenRelease(const std::string& root, int count, const Mode& mode, bench::OpenFigures* best) {
    const std::string dir = root + "/" + (mode.toolDriver ? "tool" : "base") + std::to_string(count);
    if (!bench::StartHost(dir, count, Function, mode.toolDriver, mode.osFlags, KorTremixRegisterModule)) {
        return false;
    }
    const bool ok = bench::OpenReleasePasses(count, kNvmFlags, kPasses, kOpensPerPass, best);
    bench::StopHost(KOR_TREMIX_MODULE_ID);
    return ok;
}

}  // namespace

// Without an argument all sizes run; "open COUNT..." opens and releases only those (1 to 128).
int main(int argc, char** argv) {
    std::vector<int> counts;
    if (!bench::OpenCounts(argc, argv, &counts)) {
        return 2;
    }
    char pattern[] = "/tmp/bench_tremix_open.XXXXXX";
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
