// Reading an update package's configuration file with the keyword-table engine, for packages
// of growing size (device sections). Reports the time per section so that a rise in the cost
// of one section shows as a ratio, whatever the machine: ConfigFileCostPerSection prints it
// at 1k, 10k and 100k sections with the ratio of each to the 1k figure of the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "config/vem_config.h"
#include "readers/vem_readers.h"

namespace {

std::string Section(int index) {
    char ids[64];
    snprintf(ids, sizeof(ids), "  DEVICE: %X\n", 0x1500 + index);
    return std::string("BEGIN DEVICE\n  VENDOR: 1E6C\n") + ids +
           "  REPLACES: 00000001\n  NVM IMAGE: nvm.bin\n  IMAGE DOWNGRADE: TRUE\nEND DEVICE\n";
}

// A package in a private temporary folder: its configuration file of `sections` device
// sections (device ids cycling through 0x100 values) and the image file they name, set as the
// archive path while it lives. `Ready()` is false when the folder could not be made.
class PackageFolder {
public:
    explicit PackageFolder(int64_t sections) {
        if (mkdtemp(folder_) == nullptr) {
            return;
        }
        const std::string dir = folder_;
        std::string text = "CONFIG VERSION: 1.27.0\n";
        for (int64_t i = 0; i < sections; i++) {
            text += Section((int)(i % 0x100));
        }
        path_ = dir + "/package.cfg";
        image_ = dir + "/nvm.bin";
        FILE* f = fopen(path_.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        f = fopen(image_.c_str(), "w");
        fputs("image", f);
        fclose(f);
        _VemSetArchivePath((dir + "/").c_str());
    }
    ~PackageFolder() {
        if (path_.empty()) {
            return;
        }
        _VemSetArchivePath("");
        unlink(path_.c_str());
        unlink(image_.c_str());
        rmdir(folder_);
    }
    PackageFolder(const PackageFolder&) = delete;
    PackageFolder& operator=(const PackageFolder&) = delete;

    bool Ready() const { return !path_.empty(); }
    const char* ConfigPath() const { return path_.c_str(); }

private:
    char folder_[32] = "/tmp/lumora-bench-XXXXXX";
    std::string path_;
    std::string image_;
};

void ReadConfigFile(benchmark::State& state) {
    const PackageFolder package(state.range(0));
    if (!package.Ready()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (auto _ : state) {
        VEM_LIST list = {};
        VemListInitialize(&list);
        if (_VemReadConfigFileText(package.ConfigPath(), &list) != 0) {
            state.SkipWithError("the configuration file was refused");
            break;
        }
        VemFreeConfigDeviceList(&list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadConfigFile)->RangeMultiplier(4)->Range(1, 256);

// The time one device section costs at 1k, 10k and 100k sections, and its ratio to the
// 1k figure of the same run: a parse that is linear in its sections keeps the ratio near 1.
// The 1k size runs first (the library may run a size more than once to reach its minimum
// time; its last run gives the reference).
constexpr int64_t kReferenceSections = 1000;
double gPerSectionAtReference = 0;

void ConfigFileCostPerSection(benchmark::State& state) {
    const int64_t sections = state.range(0);
    const PackageFolder package(sections);
    if (!package.Ready()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VEM_LIST list = {};
        VemListInitialize(&list);
        if (_VemReadConfigFileText(package.ConfigPath(), &list) != 0 || VemListGetCount(&list) != (uint32_t)sections) {
            state.SkipWithError("the configuration file was refused");
            break;
        }
        VemFreeConfigDeviceList(&list);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perSection =
        state.iterations() > 0 ? seconds * 1e9 / ((double)state.iterations() * (double)sections) : 0;
    if (sections == kReferenceSections) {
        gPerSectionAtReference = perSection;
    }
    state.counters["ns_per_section"] = perSection;
    state.counters["ratio_to_1k"] = gPerSectionAtReference > 0 ? perSection / gPerSectionAtReference : 0;
}
BENCHMARK(ConfigFileCostPerSection)
    ->Arg(kReferenceSections)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
