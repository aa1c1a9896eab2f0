// Reading an update package's configuration file with the keyword-table engine, for packages
// of growing size (device sections). Reports the time per section so that a rise in the cost
// of one section shows as a ratio, whatever the machine.
#include <benchmark/benchmark.h>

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

}  // namespace
