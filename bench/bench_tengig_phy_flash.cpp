// The external PHY's flash of a simulated TQF_x copper function (0x15AD): the whole flash read
// through the module's image read on the base drivers alone and on the tool kernel driver, with
// the NVR register accesses and the management-interface calls per KiB beside the read's own
// count (per dword one command write, at least one status read and the two data reads: 1024 NVR
// accesses a KiB), the virtual time per KiB beside its 50 ms semaphore gap, wall and CPU time;
// then the virtual and wall time of a whole-image write (erase, pages, no read-back).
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
#include "parvox_i.h"
#include "private/parvox_i_phy_flash.h"
#include "seam/host_paths.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;  // quiet, base drivers only
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;  // quiet, the tool kernel driver
constexpr uint32_t kNvmFlags = 0x60000000;
constexpr uint32_t kNvrDevice = 0x1E;
// The read's own count: four NVR register accesses a dword, 256 dwords a KiB.
constexpr double kNvrAccessesPerKiB = 1024;
constexpr double kGapMsPerKiB = 50;

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

bool StartHost(const std::string& dir, bool toolDriver) {
    nlohmann::json description = hostsim::Host::preset("empty");
    description["settings"] = hostsim::Host::preset("default")["settings"];
    description["settings"]["time_mode"] = "virtual";
    if (toolDriver) {
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    }
    description["functions"].push_back({{"location", "0000:63:00.0"},
                                        {"family", "10g"},
                                        {"device_id", "0x15AD"},
                                        {"subsystem_id", "0x0001"},
                                        {"driver", "parvoxn"},
                                        {"interface", "vmnic6"}});
    hostsim::Host::create(dir, description);
    KorSeamSetHostRoot(dir.c_str());
    return KorInitializeOsEx(toolDriver ? kOsFlagsToolDriver : kOsFlagsDriverless) == KOR_SUCCESS &&
           KorParvoxRegisterModule() == KOR_SUCCESS;
}

void StopHost() {
    _KorRegisterModule(KOR_PARVOX_MODULE_ID, nullptr);
    KorExitOs();
}

// The MDIO cycles to the PHY's NVR device, counted on the MAC's register slot.
KOR_SLOT_WriteMacRegister32 g_write = nullptr;
uint64_t g_nvrAccesses = 0;

KOR_STATUS CountingWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    const uint32_t op = (value >> 26) & 3;
    if (offset == PARVOX_MDIO_COMMAND && (value & PARVOX_MDIO_BUSY) != 0 && op != 0 &&
        ((value >> 16) & 0x1F) == kNvrDevice) {
        ++g_nvrAccesses;  // a read or write cycle (its address cycle is not counted)
    }
    return g_write(handle, offset, value);
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    double virtualMs = 0;
    double nvrPerKiB = 0;
    double callsPerKiB = 0;
    uint32_t bytes = 0;
};

bool Run(const std::string& dir, bool toolDriver, Figures* read, Figures* write) {
    if (!StartHost(dir, toolDriver)) {
        return false;
    }
    KOR_DEVICE_LOCATION location = {};
    location.Bus = 0x63;
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(location, nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
    uint32_t size = 0;
    ok = ok && KorGetPhyFlashSize(handle, &size) == KOR_SUCCESS && size != 0;
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = (uint8_t)(i * 7 + (i >> 10));
    }
    if (ok) {
        // The write first, so that the read moves a full flash.
        const uint64_t virtual0 = KorGetTimeStamp();
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        ok = KorWritePhyFlashImage(handle, image.data(), size, 1, nullptr) == KOR_SUCCESS;
        write->wall = Now(CLOCK_MONOTONIC) - wall0;
        write->cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        write->virtualMs = (double)(KorGetTimeStamp() - virtual0) / 1e6;
        write->bytes = size;
    }
    if (ok) {
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        g_write = adapter->Operations.WriteMacRegister32;
        adapter->Operations.WriteMacRegister32 = CountingWrite;
        g_nvrAccesses = 0;
        std::vector<uint8_t> back(size);
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        const uint64_t virtual0 = KorGetTimeStamp();
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        ok = _KorParvoxReadExternalPhyFlashImage(handle, back.data(), size, nullptr) == KOR_SUCCESS && back == image;
        const double kib = size / 1024.0;
        read->wall = Now(CLOCK_MONOTONIC) - wall0;
        read->cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        read->virtualMs = (double)(KorGetTimeStamp() - virtual0) / 1e6;
        read->nvrPerKiB = (double)g_nvrAccesses / kib;
        read->callsPerKiB = (double)(hostsim::kernel::MgmtInvokeCount() - calls0) / kib;
        read->bytes = size;
        adapter->Operations.WriteMacRegister32 = g_write;
    }
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    StopHost();
    return ok;
}

void Report(const char* mode, const Figures& r, const Figures& w) {
    const double kib = r.bytes / 1024.0;
    printf("%-13s read %4u KiB: NVR accesses/KiB %7.1f (own count %4.0f, ratio %.3f)  mgmt calls/KiB %8.1f  "
           "virtual ms/KiB %6.2f (gap %2.0f, ratio %.3f)  wall %8.1f ms  cpu %8.1f ms\n",
           mode, r.bytes / 1024, r.nvrPerKiB, kNvrAccessesPerKiB, r.nvrPerKiB / kNvrAccessesPerKiB, r.callsPerKiB,
           r.virtualMs / kib, kGapMsPerKiB, r.virtualMs / kib / kGapMsPerKiB, r.wall * 1e3, r.cpu * 1e3);
    printf("%-13s write %4u KiB: virtual %9.1f ms (%.3f ms/KiB)  wall %8.1f ms  cpu %8.1f ms\n", mode, w.bytes / 1024,
           w.virtualMs, w.virtualMs / (w.bytes / 1024.0), w.wall * 1e3, w.cpu * 1e3);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_tengig_phy_flash.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    bool ok = true;
    for (const bool tool : {false, true}) {
        Figures read;
        Figures write;
        const char* mode = tool ? "tool driver" : "base drivers";
        if (Run(root + (tool ? "/tool" : "/base"), tool, &read, &write)) {
            Report(mode, read, write);
        } else {
            printf("%s: the PHY flash write or read failed\n", mode);
            ok = false;
        }
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
