// Reads the whole EEPROM of the legacy gigabit parts through their own generation's set-up
// (a 256-word Microwire gqa, a 256-word SPI gqb and a 64-word Microwire gqd) and 1000 PHY
// registers through gqd's bit-banged management pins, with the registers reached through the
// base driver and through the tool kernel driver. Prints the register calls per EEPROM word
// and per PHY register beside the floors the access sequences give, their ratio, and the
// virtual time per PHY register beside its floor (46 bits shifted out at three 10 us waits
// each and 18 clock cycles in at two).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "host/virtual_clock.h"
#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "seam/host_paths.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_nvm.h"

namespace {

constexpr uint32_t kOsFlags = 0x01000001;  // quiet, base drivers only (the tool driver is connected after)
constexpr uint8_t kBus = 0x18;
constexpr uint8_t kParts = 3;
constexpr uint32_t kWindow = 0x20000;
constexpr uint32_t kPhyReads = 1000;

// A line change is a write and its flush read; a bit shifted out sets the data line and
// raises and lowers the clock; a shift starts with a read of the control register.
constexpr double kShiftOut(uint32_t bits) { return 1 + 6.0 * bits; }
// The EEPROM pins: a bit shifted in raises the clock, reads the data line and lowers it; a
// shift out ends by clearing the data line.
constexpr double kEecShiftOut(uint32_t bits) { return 1 + 6.0 * bits + 1; }
constexpr double kEecShiftIn(uint32_t bits) { return 1 + 5.0 * bits; }
constexpr double kMicrowireStandby = 1 + 4 * 2;
constexpr double kMicrowirePerWord(uint32_t addressBits) {
    return kEecShiftOut(3) + kEecShiftOut(addressBits) + kEecShiftIn(16) + kMicrowireStandby;
}
constexpr double kSpiPerWord = kEecShiftIn(16);
// A bit-banged PHY read: preamble (32 bits) and command (14 bits) shifted out; then the data
// pin turned to an input (a read, a write and its flush), the turnaround cycle (two line
// changes), 16 cycles of raise, read and lower, and the closing cycle.
constexpr double kPhyReadFloor = kShiftOut(32) + kShiftOut(14) + 3 + 4 + 16 * 5 + 4;
constexpr double kPhyReadFloorUs = (46 * 3 + 18 * 2) * 10;

uint64_t gCalls = 0;

KOR_STATUS _Read(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    gCalls++;
    *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + offset);
    return KOR_SUCCESS;
}
KOR_STATUS _Write(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    gCalls++;
    return KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value) ? KOR_SUCCESS : 1;
}

// The benchmark's own adapter module: claims the functions on its bus and maps their registers.
bool _Claims(KOR_DEVICE_LOCATION location) { return location.Bus >= kBus && location.Bus < kBus + kParts; }
KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? 7 : 0;
    return KOR_SUCCESS;
}
KOR_STATUS _Initialize(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle, uint32_t) {
    if (!_Claims(location)) {
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint64_t physical = device != nullptr ? KorGetDeviceBarAddress(device, 0, 2) : 0;
    void* mapped = nullptr;
    uint32_t length = kWindow;
    if (physical == 0 || KorMmapAddress(&mapped, physical, &length) != KOR_SUCCESS) {
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    adapter->RegisterBase = (uintptr_t)mapped;
    adapter->Operations.ReadMacRegister32 = _Read;
    adapter->Operations.WriteMacRegister32 = _Write;
    return KOR_SUCCESS;
}
bool _Present() { return true; }
uint32_t _InterfaceVersion() { return KorModuleInterfaceVersions[KOR_MODULE_GIGABIT]; }
const KOR_MODULE_INTERFACE kInterface = {_Claims, nullptr,  _MacType,          _Initialize, nullptr,
                                         nullptr, _Present, _InterfaceVersion, nullptr,     nullptr};

double Now() {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Part {
    const char* name;
    uint16_t deviceId;
    double floorPerWord;
};

bool Run(const std::string& dir, bool toolDriver) {
    const Part parts[kParts] = {
        {"gqa Microwire, 256 words", 0x100E, kMicrowirePerWord(8)},
        {"gqb SPI, 256 words", 0x1076, kSpiPerWord},
        {"gqd Microwire, 64 words", 0x1004, kMicrowirePerWord(6)},
    };
    nlohmann::json functions = nlohmann::json::array();
    for (uint8_t i = 0; i < kParts; i++) {
        char location[16];
        char id[8];
        char mac[24];
        snprintf(location, sizeof(location), "0000:%02x:00.0", kBus + i);
        snprintf(id, sizeof(id), "0x%04X", parts[i].deviceId);
        snprintf(mac, sizeof(mac), "02:00:%02x:00:00:00", kBus + i);
        functions.push_back({{"location", location},
                             {"family", "gigabit"},
                             {"device_id", id},
                             {"driver", "voskn"},
                             {"interface", "vmnic" + std::to_string(i)},
                             {"mac_address", mac}});
    }
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"},
          {"loaded_drivers", {"voskn"}},
          {"driver_versions", {{"voskn", "1.5.2.0"}}},
          {"tool_driver", {{"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}}}}},
        {"functions", functions}};
    const std::string host = dir + (toolDriver ? "/tool" : "/base");
    hostsim::Host::create(host, description);
    KorSeamSetHostRoot(host.c_str());
    if (KorInitializeOsEx(kOsFlags) != KOR_SUCCESS) {
        printf("OS layer start failed\n");
        return false;
    }
    if (toolDriver) {
        if (KorInitializeZtDriverConnection(false) != KOR_SUCCESS) {
            printf("tool driver connection failed\n");
            KorExitOs();
            return false;
        }
        _KorOsSpecSetZtDriverMode();
    }
    _KorRegisterModule(KOR_MODULE_GIGABIT, &kInterface);
    const char* mode = toolDriver ? "tool-driver" : "base-driver";
    printf("%s:\n", mode);
    bool ok = true;
    KOR_ADAPTER_HANDLE handles[kParts] = {};
    gemlo_hw hws[kParts] = {};
    for (uint8_t i = 0; i < kParts && ok; i++) {
        KOR_DEVICE_LOCATION at = {};
        at.Bus = (uint8_t)(kBus + i);
        ok = KorInitializeAdapter(at, nullptr, &handles[i], 0) == KOR_SUCCESS;
        gemlo_hw& hw = hws[i];
        hw.adapter = handles[i];
        hw.reg_base = ok ? (uint8_t*)_KorGetAdapterFromHandle(handles[i])->RegisterBase : nullptr;
        hw.device_id = parts[i].deviceId;
        ok = ok && gemlo_setup_init_funcs(&hw, true) == GEMLO_STATUS_SUCCESS;
        if (!ok) {
            break;
        }
        std::vector<uint16_t> words(hw.nvm.word_size);
        gCalls = 0;
        const double start = Now();
        ok = gemlo_read_nvm(&hw, 0, hw.nvm.word_size, words.data()) == GEMLO_STATUS_SUCCESS;
        const double wall = Now() - start;
        const double perWord = (double)gCalls / hw.nvm.word_size;
        ok = ok && gemlo_validate_nvm_checksum(&hw) == GEMLO_STATUS_SUCCESS;
        printf("  %-26s calls/word %7.2f (floor %7.2f, ratio %.3f)  %.2f us/word\n", parts[i].name, perWord,
               parts[i].floorPerWord, perWord / parts[i].floorPerWord, wall * 1e6 / hw.nvm.word_size);
    }
    if (ok) {
        gemlo_hw& gqd = hws[2];
        hostsim::VirtualClock clock(host);
        const uint64_t virtualStart = clock.offsetNs();
        gCalls = 0;
        const double start = Now();
        for (uint32_t i = 0; i < kPhyReads && ok; i++) {
            uint16_t value = 0;
            ok = gemlo_read_phy_reg(&gqd, i % 2 == 0 ? 2 : 3, &value) == GEMLO_STATUS_SUCCESS &&
                 value == (i % 2 == 0 ? 0x0141 : 0x0C50);
        }
        const double wall = Now() - start;
        const double perRead = (double)gCalls / kPhyReads;
        const double virtualUs = (double)(clock.offsetNs() - virtualStart) / 1000 / kPhyReads;
        printf("  %-26s calls/reg  %7.2f (floor %7.2f, ratio %.3f)  %.0f virtual us/reg (floor %.0f, ratio %.3f)  "
               "%.2f us/reg\n",
               "gqd bit-banged PHY reads", perRead, kPhyReadFloor, perRead / kPhyReadFloor, virtualUs, kPhyReadFloorUs,
               virtualUs / kPhyReadFloorUs, wall * 1e6 / kPhyReads);
    }
    for (KOR_ADAPTER_HANDLE handle : handles) {
        if (handle != nullptr) {
            KorReleaseAdapter(handle);
        }
    }
    _KorRegisterModule(KOR_MODULE_GIGABIT, nullptr);
    if (toolDriver) {
        _KorOsSpecExitZtDriver();
    }
    KorExitOs();
    if (!ok) {
        printf("%s: a step failed\n", mode);
    }
    return ok;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_gemlo_legacy.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    const bool ok = Run(root, false) && Run(root, true);
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
