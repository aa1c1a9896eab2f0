// The read half of the 40-gigabit NVM benchmark: the whole flash read through the base driver
// in 4 KB pages (management-interface calls per KiB against the floor of one call per 4 KB),
// and module 21 read on the tool driver's rings with the NVM read command (admin commands per
// KiB against the floor of one 4096-byte read per 4 KB), each with its wall and CPU time.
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
#include "model/selk/selk_identity.h"
#include "private/selk_i_nvm.h"
#include "seam/host_paths.h"
#include "selk_i.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;  // quiet, base drivers only
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;  // quiet, the tool kernel driver
constexpr uint32_t kNvmFlags = 0x60000000;           // EEPROM and flash
constexpr int kPasses = 3;
constexpr double kFloorPerKiB = 0.25;  // one call or command per 4 KB

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Builds a host with one function on bus 1, the bus `Open` asks for. `dir` has to differ between
// the two measurements, since each creates its own host there. The module is registered only once
// the OS layer has started; false when either step fails.
bool StartHost(const std::string& dir, bool toolDriver) {
    nlohmann::json description = hostsim::Host::preset("empty");
    description["settings"] = hostsim::Host::preset("default")["settings"];
    description["settings"]["time_mode"] = "virtual";
    if (toolDriver) {
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    }
    hostsim::PciLocation location;
    location.bus = 1;
    hostsim::FunctionDescription d = hostsim::selk::makeFunctionDescription(location, 0x1572, "00:1e:6c:00:00:01");
    d.driver = "selkn";
    d.interfaceName = "vmnic1";
    description["functions"].push_back(hostsim::toJson(d));
    hostsim::Host::create(dir, description);
    // Set before the OS layer starts, so that it comes up on the host just created.
    KorSeamSetHostRoot(dir.c_str());
    return KorInitializeOsEx(toolDriver ? kOsFlagsToolDriver : kOsFlagsDriverless) == KOR_SUCCESS &&
           KorSelkRegisterModule() == KOR_SUCCESS;
}

// Undoes `StartHost` in reverse: the module's entry is set to null while the OS layer is still up,
// then the layer is shut down. Both measurements run in one process, so the first has to end here
// before the second starts its host.
void StopHost() {
    _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
    KorExitOs();
}

KOR_STATUS Open(KOR_ADAPTER_HANDLE* handle) {
    KOR_DEVICE_LOCATION location = {};
    location.Bus = 1;
    return KorInitializeAdapter(location, nullptr, handle, kNvmFlags);
}

// One pass as a whole: wall and CPU in seconds for the full read, not per KiB; `perKiB` holds
// management calls or NVM read commands, depending on the route.
struct Figures {
    double wall = 0;
    double cpu = 0;
    double perKiB = 0;
    uint32_t bytes = 0;
};

void Report(const char* what, const char* unit, const Figures& f) {
    printf("%-44s %7u KiB  wall %8.3f ms  cpu %8.3f ms  %s per KiB %.4f  floor %.2f  ratio to floor %.2f\n", what,
           f.bytes / 1024, f.wall * 1e3, f.cpu * 1e3, unit, f.perKiB, kFloorPerKiB, f.perKiB / kFloorPerKiB);
}

// The whole flash through the base driver, best of kPasses.
bool WholeFlashThroughTheBaseDriver(const std::string& root, Figures* best) {
    if (!StartHost(root + "/base", false)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = Open(&handle) == KOR_SUCCESS;
    uint32_t size = 0;
    ok = ok && KorGetFlashSize(handle, &size) == KOR_SUCCESS;
    // After a failed open or size query `size` is still 0: the buffer is empty and the loop does
    // not run.
    std::vector<uint8_t> flash(size);
    for (int pass = 0; pass < kPasses && ok; ++pass) {
        // Set anew for each pass because the read takes it by pointer; the figures below use the
        // value it holds afterwards.
        uint32_t length = size;
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        ok = _KorSelkBaseDriverReadFlashImage(handle, flash.data(), &length, nullptr) == KOR_SUCCESS;
        Figures f;
        f.wall = Now(CLOCK_MONOTONIC) - wall0;
        f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        f.bytes = length;
        f.perKiB = (double)(hostsim::kernel::MgmtInvokeCount() - calls0) / (length / 1024.0);
        // The first pass is taken unconditionally, as the initial wall of 0 could not be beaten.
        // The whole record is copied, so the CPU time belongs to the pass with the best wall time
        // and need not be the lowest.
        if (pass == 0 || f.wall < best->wall) {
            *best = f;
        }
    }
    // Tests the handle and not `ok`, so an adapter that did open is released even when a later
    // step failed.
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    StopHost();
    return ok;
}

// Admin commands counted on their way to the module's send route.
selk_status (*g_send)(selk_hw*, selk_aq_desc*, void*, uint16_t, selk_asq_cmd_details*) = nullptr;
uint64_t g_nvmReads = 0;

// Stands in for the module's send route and passes every command on unchanged through `g_send`,
// which must be set before this is installed. Only NVM reads are counted, so other admin commands
// sent during a pass don't raise the figure.
selk_status CountingSend(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t size, selk_asq_cmd_details* details) {
    if (desc->opcode == SELK_AQC_NVM_READ) {
        ++g_nvmReads;
    }
    return g_send(hw, desc, buffer, size, details);
}

// Module 21 on the tool driver's rings, best of kPasses.
bool EmpImageOnTheRings(const std::string& root, Figures* best) {
    if (!StartHost(root + "/tool", true)) {
        return false;
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = Open(&handle) == KOR_SUCCESS;
    uint32_t size = 0;
    ok = ok && KorGetFlashModuleSize(handle, SELK_NVM_MODULE_EMP_IMAGE, &size) == KOR_SUCCESS;
    KOR_SELK_ADAPTER_INTERFACE* context = ok ? _KorSelkGetContext(handle) : nullptr;
    ok = ok && context != nullptr;
    std::vector<uint8_t> module(size);
    if (ok) {
        // The original route is saved first, because `CountingSend` forwards through it.
        g_send = context->Hw.osdep.send_aq_cmd;
        context->Hw.osdep.send_aq_cmd = CountingSend;
    }
    for (int pass = 0; pass < kPasses && ok; ++pass) {
        g_nvmReads = 0;
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        ok = KorReadFlashModule(handle, SELK_NVM_MODULE_EMP_IMAGE, 0, module.data(), size) == KOR_SUCCESS;
        Figures f;
        f.wall = Now(CLOCK_MONOTONIC) - wall0;
        f.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        f.bytes = size;
        // A module of 64 KiB read with 16 commands gives 16 / 64 = 0.25, the floor.
        f.perKiB = (double)g_nvmReads / (size / 1024.0);
        if (pass == 0 || f.wall < best->wall) {
            *best = f;
        }
    }
    // Put back after failed passes too, and before the release, while the context still belongs to
    // an open adapter. `g_send` is null when the counter was never installed.
    if (context != nullptr && g_send != nullptr) {
        context->Hw.osdep.send_aq_cmd = g_send;
    }
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    StopHost();
    return ok;
}

}  // namespace

int main() {
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/bench_selk_nvm_read.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    bool ok = true;
    Figures flash;
    if (WholeFlashThroughTheBaseDriver(root, &flash)) {
        Report("whole flash, base driver, 4 KB reads", "calls", flash);
    } else {
        printf("whole flash through the base driver failed\n");
        ok = false;
    }
    // Runs even when the first measurement failed; either failure makes the exit code 1.
    Figures emp;
    if (EmpImageOnTheRings(root, &emp)) {
        Report("module 21, tool-driver rings, 0x0701", "commands", emp);
    } else {
        printf("module 21 on the rings failed\n");
        ok = false;
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
