// Opens and releases 1, 16 and 128 simulated Tqk functions (10-gigabit, admin command
// generation) in base-driver mode with EEPROM and flash asked for, so every bring-up takes the
// tools command interface, checks the firmware API, reads the flash layout and the
// capabilities and probes the flash size; and counts the management-interface calls a 4 KB
// shadow-RAM read through the tools command interface takes against the transport's floor.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_open_release.h"
#include "parvox_i.h"
#include "shared/parvox_aci_nvm.h"

namespace {

constexpr uint32_t kNvmFlags = 0x60000000;  // EEPROM and flash through the tools ACI
constexpr int kPasses = 3;
constexpr int kOpensPerPass = 128;
constexpr int kReads = 16;
constexpr uint16_t kChunk = 4096;
// The fewest register accesses (one management call each) one 4 KB read through the tools
// mailbox can take while the module holds the mailbox: 1024 buffer reads, 7 descriptor
// writes (dword 3 is the owner's stamp), 8 descriptor reads, the enable and busy reads, the
// control read and write that start the command and one poll, and the stamp's read and write
// of the nested hold.
constexpr double kFloorPer4K = 1024 + 7 + 8 + 2 + 2 + 1 + 2;

nlohmann::json Function(uint8_t bus) {
    char location[32];
    snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
    return {{"location", location},     {"family", "10g"},     {"device_id", "0x57B0"},
            {"subsystem_id", "0x0001"}, {"driver", "parvoxn"}, {"interface", "vmnic" + std::to_string(bus)}};
}

bool StartHost(const std::string& dir, int count) {
    return bench::StartHost(dir, count, Function, false, bench::kOsFlagsDriverless, KorParvoxRegisterModule);
}

// Opens and releases every function of a host of `count`; the best of kPasses passes, per
// adapter, over at least kOpensPerPass bring-ups each.
bool OpenRelease(const std::string& root, int count, bench::OpenFigures* best) {
    if (!StartHost(root + "/open" + std::to_string(count), count)) {
        return false;
    }
    const bool ok = bench::OpenReleasePasses(count, kNvmFlags, kPasses, kOpensPerPass, best);
    bench::StopHost(KOR_PARVOX_MODULE_ID);
    return ok;
}

// Management calls of one 4 KB shadow-RAM read, the mailbox and the NVM resource held around
// the batch so that taking them is not counted.
bool CallsPerChunk(const std::string& root, double* calls) {
    if (!StartHost(root + "/read", 1)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(bench::Location(1), nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
    if (ok) {
        ok = _KorParvoxAcquireToolsAci(handle) == KOR_SUCCESS && _KorTqkAcquireFlashOwnership(handle, 0) == KOR_SUCCESS;
        parvox_hw* hw = &_KorParvoxGetContext(handle)->Hw;
        std::vector<uint8_t> chunk(kChunk);
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        for (int i = 0; i < kReads && ok; ++i) {
            ok = parvox_aci_read_nvm(hw, 0, 0, kChunk, chunk.data(), true, true) == PARVOX_SUCCESS;
        }
        *calls = (double)(hostsim::kernel::MgmtInvokeCount() - calls0) / kReads;
        _KorTqkReleaseFlashOwnership(handle);
        _KorParvoxReleaseToolsAci(handle);
        KorReleaseAdapter(handle);
    }
    bench::StopHost(KOR_PARVOX_MODULE_ID);
    return ok;
}

}  // namespace

// Without an argument all sizes run; "open COUNT..." opens and releases only those (1 to 128).
int main(int argc, char** argv) {
    std::vector<int> counts;
    if (!bench::OpenCounts(argc, argv, &counts)) {
        return 2;
    }
    char pattern[] = "/tmp/bench_parvox_open.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    bool ok = true;
    bench::OpenFigures one;
    for (int count : counts) {
        bench::OpenFigures f;
        if (!OpenRelease(root, count, &f)) {
            printf("open/release of %d adapters failed\n", count);
            ok = false;
            break;
        }
        if (count == counts.front()) {
            one = f;
        }
        printf("Tqk adapters %3d  per adapter (best of %d): wall %.3f ms  cpu %.3f ms  calls %.0f  "
               "ratio to %d: wall %.2f  cpu %.2f  calls %.2f\n",
               count, kPasses, f.wall * 1e3, f.cpu * 1e3, f.calls, counts.front(), f.wall / one.wall, f.cpu / one.cpu,
               f.calls / one.calls);
    }
    double calls = 0;
    if (ok && CallsPerChunk(root, &calls)) {
        printf("4 KB shadow-RAM read through the tools ACI: calls per KiB %.2f  floor %.2f  ratio to floor %.3f\n",
               calls / 4, kFloorPer4K / 4, calls / kFloorPer4K);
    } else {
        printf("shadow-RAM read count failed\n");
        ok = false;
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
