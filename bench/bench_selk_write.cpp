// Times a full structured NVM write (a newer image of the device's own layout, every module)
// of a simulated 40-gigabit function in both OS modes, and prints per KiB written the admin
// commands the module sent (on the rings: NVM updates, erases, the rest) and the management
// calls of the route, beside the floor of one 4096-byte update and one completion per 4 KB;
// the NVM resource requests per module written; and the wall and CPU time of the write.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "kernel/mgmt_library.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_identity.h"
#include "seam/host_paths.h"
#include "selk_i.h"

namespace {

constexpr uint32_t kOsFlagsDriverless = 0x01000001;
constexpr uint32_t kOsFlagsToolDriver = 0x01000000;
constexpr uint32_t kNvmFlags = 0x60000000;
constexpr uint16_t kDevice = 0x1583;
constexpr double kFloorPerKiB = 0.25;  // one 4096-byte command and one completion per 4 KB
constexpr int kPasses = 3;

struct Mode {
    const char* name;
    uint32_t osFlags;
    bool toolDriver;
};
const Mode kModes[] = {{"base driver", kOsFlagsDriverless, false}, {"tool-driver rings", kOsFlagsToolDriver, true}};

double Now(clockid_t clock) {
    timespec t = {};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Every admin command the module sends, by opcode (the send service of its hardware record).
std::map<uint16_t, uint64_t> g_commands;
selk_status (*g_send)(selk_hw*, selk_aq_desc*, void*, uint16_t, selk_asq_cmd_details*) = nullptr;
selk_status CountingSend(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t size, selk_asq_cmd_details* details) {
    ++g_commands[desc->opcode];
    return g_send(hw, desc, buffer, size, details);
}

bool StartHost(const std::string& dir, const Mode& mode) {
    nlohmann::json description = hostsim::Host::preset("empty");
    description["settings"] = hostsim::Host::preset("default")["settings"];
    description["settings"]["time_mode"] = "virtual";
    if (mode.toolDriver) {
        description["settings"]["tool_driver"] = {
            {"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}};
    }
    hostsim::PciLocation location;
    location.bus = 1;
    hostsim::FunctionDescription d = hostsim::selk::makeFunctionDescription(location, kDevice, "00:1e:6c:00:01:00");
    d.driver = "selkn";
    d.interfaceName = "vmnic1";
    description["functions"].push_back(hostsim::toJson(d));
    std::filesystem::remove_all(dir);
    hostsim::Host::create(dir, description);
    KorSeamSetHostRoot(dir.c_str());
    if (KorInitializeOsEx(mode.osFlags) != KOR_SUCCESS || KorSelkRegisterModule() != KOR_SUCCESS) {
        return false;
    }
    if (mode.toolDriver) {
        if (KorInitializeZtDriverConnection(false) != KOR_SUCCESS) {
            return false;
        }
        _KorOsSpecSetZtDriverMode();
    }
    return true;
}

void StopHost(const Mode& mode) {
    if (mode.toolDriver) {
        _KorOsSpecExitZtDriver();
    }
    _KorRegisterModule(KOR_SELK_MODULE_ID, nullptr);
    KorExitOs();
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    double kib = 0;
    uint64_t calls = 0;
    std::map<uint16_t, uint64_t> commands;
    uint32_t modules = 0;
};

bool WriteOnce(const std::string& dir, const Mode& mode, Figures* f) {
    if (!StartHost(dir, mode)) {
        return false;
    }
    KOR_DEVICE_LOCATION location = {};
    location.Bus = 1;
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(location, nullptr, &handle, kNvmFlags) == KOR_SUCCESS;
    if (ok) {
        KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
        KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
        hostsim::selk::FactorySpec spec = hostsim::selk::factorySpecFrom(kDevice, 0x50001, 0, {0x02, 0, 0, 0x42, 0, 0},
                                                                         2, [](const char*) { return (int64_t)0; });
        spec.etrack = 0x8000E000;
        std::vector<uint8_t> image = hostsim::selk::buildFactoryImage(spec);
        // What the write sends: every module the device supports, in bytes.
        for (uint32_t module = 0; module <= 27; ++module) {
            uint8_t* data = nullptr;
            uint32_t length = 0;
            if (KorIsFlashModuleSupported(handle, module) &&
                KorGetModuleFromComboImage(handle, module, image.data(), (uint32_t)image.size(), &data, &length) ==
                    KOR_SUCCESS) {
                f->kib += length / 1024.0;
                ++f->modules;
            }
        }
        g_commands.clear();
        g_send = context->Hw.osdep.send_aq_cmd;
        context->Hw.osdep.send_aq_cmd = CountingSend;
        const uint64_t calls0 = hostsim::kernel::MgmtInvokeCount();
        const double wall0 = Now(CLOCK_MONOTONIC);
        const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        ok = KorWriteSharedFlashImageEx(handle, image.data(), (uint32_t)image.size(), 0, nullptr) == KOR_SUCCESS;
        f->wall = Now(CLOCK_MONOTONIC) - wall0;
        f->cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        f->calls = hostsim::kernel::MgmtInvokeCount() - calls0;
        f->commands = g_commands;
        context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(_KorGetAdapterFromHandle(handle)->ModuleContext);
        if (context != nullptr && context->Hw.osdep.send_aq_cmd == CountingSend) {
            context->Hw.osdep.send_aq_cmd = g_send;
        }
        KorReleaseAdapter(handle);
    }
    StopHost(mode);
    return ok;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_selk_write.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    bool ok = true;
    for (const Mode& mode : kModes) {
        Figures best;
        for (int pass = 0; pass < kPasses && ok; ++pass) {
            Figures f;
            ok = WriteOnce(root + "/" + std::to_string(pass), mode, &f);
            if (ok && (pass == 0 || f.wall < best.wall)) {
                best = f;
            }
        }
        if (!ok) {
            printf("%s: the structured write failed\n", mode.name);
            break;
        }
        uint64_t total = 0;
        for (const auto& [opcode, n] : best.commands) {
            total += n;
        }
        const uint64_t updates = best.commands.count(0x0703) ? best.commands.at(0x0703) : 0;
        const uint64_t erases = best.commands.count(0x0702) ? best.commands.at(0x0702) : 0;
        const uint64_t requests = best.commands.count(0x0008) ? best.commands.at(0x0008) : 0;
        printf("%s: %.0f KiB in %u modules; wall %.3f s, CPU %.3f s\n", mode.name, best.kib, best.modules, best.wall,
               best.cpu);
        printf("  admin commands per KiB %.3f (NVM updates %.3f, erases %.4f) beside the floor %.3f: ratio %.2f\n",
               total / best.kib, updates / best.kib, erases / best.kib, kFloorPerKiB,
               (updates / best.kib) / kFloorPerKiB);
        printf("  management calls per KiB %.3f; NVM resource requests per module %.2f\n", best.calls / best.kib,
               (double)requests / best.modules);
        printf("  commands by opcode:");
        for (const auto& [opcode, n] : best.commands) {
            printf(" %04X x %llu", opcode, (unsigned long long)n);
        }
        printf("\n");
    }
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
