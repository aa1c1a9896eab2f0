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
#include "images/vem_images.h"

namespace {

std::string Section(int index) {
    char ids[64];
    snprintf(ids, sizeof(ids), "  DEVICE: %X\n", 0x1500 + index);
    return std::string("BEGIN DEVICE\n  VENDOR: 1E6C\n") + ids +
           "  REPLACES: 00000001\n  NVM IMAGE: nvm.bin\n  IMAGE DOWNGRADE: TRUE\nEND DEVICE\n";
}

void ReadConfigFile(benchmark::State& state) {
    char folder[] = "/tmp/lumora-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    std::string text = "CONFIG VERSION: 1.27.0\n";
    for (int i = 0; i < state.range(0); i++) {
        text += Section(i);
    }
    FILE* f = fopen((dir + "/package.cfg").c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    f = fopen((dir + "/nvm.bin").c_str(), "w");
    fputs("image", f);
    fclose(f);
    _VemSetArchivePath((dir + "/").c_str());
    const std::string path = dir + "/package.cfg";
    for (auto _ : state) {
        VEM_LIST list = {};
        VemListInitialize(&list);
        if (_VemReadConfigFileText(path.c_str(), &list) != 0) {
            state.SkipWithError("the configuration file was refused");
            break;
        }
        VemFreeConfigDeviceList(&list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    _VemSetArchivePath("");
    unlink((dir + "/package.cfg").c_str());
    unlink((dir + "/nvm.bin").c_str());
    rmdir(folder);
}
BENCHMARK(ReadConfigFile)->RangeMultiplier(4)->Range(1, 256);

// The time one device section costs at 1k, 10k and 100k sections, and its ratio to the
// 1k figure of the same run: a parse that is linear in its sections keeps the ratio near 1.
// The 1k size runs first (the library may run a size more than once to reach its minimum
// time; its last run gives the reference).
constexpr int64_t kReferenceSections = 1000;
double gPerSectionAtReference = 0;

void ConfigFileCostPerSection(benchmark::State& state) {
    char folder[] = "/tmp/lumora-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = folder;
    const int64_t sections = state.range(0);
    std::string text = "CONFIG VERSION: 1.27.0\n";
    for (int64_t i = 0; i < sections; i++) {
        text += Section((int)(i % 0x100));
    }
    const std::string path = dir + "/package.cfg";
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    f = fopen((dir + "/nvm.bin").c_str(), "w");
    fputs("image", f);
    fclose(f);
    _VemSetArchivePath((dir + "/").c_str());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VEM_LIST list = {};
        VemListInitialize(&list);
        if (_VemReadConfigFileText(path.c_str(), &list) != 0 || VemListGetCount(&list) != (uint32_t)sections) {
            state.SkipWithError("the configuration file was refused");
            break;
        }
        VemFreeConfigDeviceList(&list);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perSection = state.iterations() > 0 ? seconds * 1e9 / ((double)state.iterations() * (double)sections) : 0;
    if (sections == kReferenceSections) {
        gPerSectionAtReference = perSection;
    }
    state.counters["ns_per_section"] = perSection;
    state.counters["ratio_to_1k"] = gPerSectionAtReference > 0 ? perSection / gPerSectionAtReference : 0;
    _VemSetArchivePath("");
    unlink(path.c_str());
    unlink((dir + "/nvm.bin").c_str());
    rmdir(folder);
}
BENCHMARK(ConfigFileCostPerSection)->Arg(kReferenceSections)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
