// Reads the whole flash of one simulated 100-gigabit function through the public flash read
// in both update-library modes, counting the management-interface calls it takes against
// the transport's floor, and times opening and releasing 1, 16 and 128 such functions.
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

constexpr uint32_t kOsFlags = 0x01000001;            // quiet, no tool driver
constexpr uint32_t kUpdateFlags = 0x68001020;        // tools queue for the NVM, CSR mailbox
constexpr uint32_t kUpdateFlagsForced = 0x68002020;  // the same with registers through the base driver
constexpr double kNvmChunkBytes = 4096.0;            // the largest NVM read one call carries
constexpr double kRegisterBatchBytes = 4.0;          // the base driver's register record holds one value

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

nlohmann::json Function(uint8_t bus) {
    hostsim::PciLocation location;
    location.bus = bus;
    location.function = 0;
    hostsim::FunctionDescription d = hostsim::vexa::makeFunctionDescription(location, 0x1592, "00:1e:6c:00:00:00", 2);
    d.driver = "vexan";
    d.interfaceName = "vmnic" + std::to_string(bus);
    return hostsim::toJson(d);
}

KOR_DEVICE_LOCATION Location(uint8_t bus) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = bus;
    return location;
}

// Makes a host of `count` functions on buses 1.. in `dir`, selects it and starts the OS layer.
bool StartHost(const std::string& dir, int count) {
    nlohmann::json description = hostsim::Host::preset("default");
    description["settings"]["time_mode"] = "virtual";
    std::vector<nlohmann::json> functions;
    for (int i = 0; i < count; ++i)
        functions.push_back(Function((uint8_t)(i + 1)));
    description["functions"] = functions;
    hostsim::Host::create(dir, description);
    KorSeamSetHostRoot(dir.c_str());
    return KorInitializeOsEx(kOsFlags) == KOR_SUCCESS && KorVexaRegisterModule() == KOR_SUCCESS;
}

void StopHost() {
    _KorRegisterModule(KOR_VEXA_MODULE_ID, nullptr);
    KorExitOs();
}

bool FlashRead(const char* mode, uint32_t flags) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    if (KorInitializeAdapter(Location(1), nullptr, &handle, flags) != KOR_SUCCESS) {
        printf("%s: open failed\n", mode);
        return false;
    }
    uint32_t size = 0;
    KorGetFlashSize(handle, &size);
    std::vector<uint8_t> buffer(size != 0 ? size : 16u << 20);
    uint32_t length = (uint32_t)buffer.size();
    const uint64_t callsBefore = hostsim::kernel::MgmtInvokeCount();
    const double start = Now(CLOCK_MONOTONIC);
    const KOR_STATUS status = KorReadFlashImage(handle, buffer.data(), &length);
    const double wall = Now(CLOCK_MONOTONIC) - start;
    const uint64_t calls = hostsim::kernel::MgmtInvokeCount() - callsBefore;
    KorReleaseAdapter(handle);
    if (status != KOR_SUCCESS) {
        printf("%s: flash read failed (status 0x%x)\n", mode, (unsigned)status);
        return false;
    }
    const double kib = length / 1024.0;
    const double perKib = calls / kib;
    const double nvmFloor = 1024.0 / kNvmChunkBytes;
    const double registerFloor = 1024.0 / kRegisterBatchBytes;
    printf("%s (flags 0x%08x): flash %u bytes  wall %.3f s  calls %llu  calls/KiB %.3f  bytes/call %.1f\n"
           "    NVM-read floor %.3f calls/KiB (%.0f bytes/call): measured/floor %.2f\n"
           "    register floor %.3f calls/KiB (%.0f bytes/call): measured/floor %.2f\n",
           mode, flags, length, wall, (unsigned long long)calls, perKib, calls ? length / (double)calls : 0.0, nvmFloor,
           kNvmChunkBytes, perKib / nvmFloor, registerFloor, kRegisterBatchBytes, perKib / registerFloor);
    return true;
}

// Opens and releases every function of a host of `count`; the time per adapter.
bool OpenRelease(const std::string& root, int count, double* wallPer, double* cpuPer) {
    if (!StartHost(root + "/open" + std::to_string(count), count))
        return false;
    std::vector<KOR_ADAPTER_HANDLE> handles(count, nullptr);
    const double wall0 = Now(CLOCK_MONOTONIC);
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        ok = KorInitializeAdapter(Location((uint8_t)(i + 1)), nullptr, &handles[i], kUpdateFlags) == KOR_SUCCESS;
    for (KOR_ADAPTER_HANDLE h : handles)
        if (h != nullptr)
            KorReleaseAdapter(h);
    *wallPer = (Now(CLOCK_MONOTONIC) - wall0) / count;
    *cpuPer = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / count;
    StopHost();
    return ok;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_vexa_flash.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string root = pattern;
    bool ok = StartHost(root + "/flash", 1);
    if (ok) {
        ok = FlashRead("base-driver", kUpdateFlags) && ok;
        ok = FlashRead("tool-driver", kUpdateFlagsForced) && ok;
        StopHost();
    }
    double wall1 = 0, cpu1 = 0;
    for (int count : {1, 16, 128}) {
        double wall = 0, cpu = 0;
        if (!OpenRelease(root, count, &wall, &cpu)) {
            printf("open/release of %d adapters failed\n", count);
            ok = false;
            break;
        }
        if (count == 1) {
            wall1 = wall;
            cpu1 = cpu;
        }
        printf("adapters %3d  per adapter: wall %.3f ms  cpu %.3f ms  ratio to 1: wall %.2f  cpu %.2f\n", count,
               wall * 1e3, cpu * 1e3, wall / wall1, cpu / cpu1);
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
