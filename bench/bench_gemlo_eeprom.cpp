// Reads the EEPROMs of simulated gigabit functions through the gigabit shared code: the
// 4096 words of a gqai part through the EEPROM read register and by bit-banging its SPI
// EEPROM, and the 64 words of a gqc Microwire EEPROM by bit-bang, with the registers reached
// through the base driver and through the tool kernel driver. Prints the register calls per
// word beside the floor (the EEPROM read register: one write and one read a word; bit-bang:
// the access sequence itself), their ratio, and the wall time per word.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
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
constexpr uint32_t kWindow = 0x20000;

// The calls of the bit-banged sequences: a line change is a write and its flush read; a bit
// shifted out sets the data line and raises and lowers the clock (three line changes); a bit
// shifted in raises the clock, reads the data line and lowers the clock. A shift starts with
// a read of the control register and a shift out ends by clearing the data line (a write).
constexpr double kShiftOut(uint32_t bits) { return 1 + 6.0 * bits + 1; }
constexpr double kShiftIn(uint32_t bits) { return 1 + 5.0 * bits; }
constexpr double kMicrowireStandby = 1 + 4 * 2;
// EERD floor: the start write and one read that finds the word done.
constexpr double kEerdFloor = 2;
// SPI: one read command for the whole EEPROM, 16 bits shifted in a word.
constexpr double kSpiPerWord = kShiftIn(16);
// Microwire: a command a word, opcode (3 bits), address (6 bits), 16 data bits, standby.
constexpr double kMicrowirePerWord = kShiftOut(3) + kShiftOut(6) + kShiftIn(16) + kMicrowireStandby;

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
bool _Claims(KOR_DEVICE_LOCATION location) { return location.Bus == kBus || location.Bus == kBus + 1; }
KOR_STATUS _MacType(KOR_DEVICE_LOCATION location, KOR_MAC_TYPE* macType) {
    *macType = _Claims(location) ? 67 : 0;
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

struct Figure {
    double wall = 0;
    double callsPerWord = 0;
};

bool Measure(gemlo_hw* hw, uint16_t words, std::vector<uint16_t>* out, Figure* figure) {
    out->assign(words, 0);
    gCalls = 0;
    const double start = Now();
    const int32_t status = gemlo_read_nvm(hw, 0, words, out->data());
    figure->wall = Now() - start;
    figure->callsPerWord = (double)gCalls / words;
    return status == GEMLO_STATUS_SUCCESS;
}

void Print(const char* what, uint16_t words, const Figure& f, double floor) {
    printf("  %-26s %4u words  calls/word %7.2f (floor %7.2f, ratio %.3f)  %.2f us/word\n", what, words, f.callsPerWord,
           floor, f.callsPerWord / floor, f.wall * 1e6 / words);
}

bool Run(const std::string& dir, bool toolDriver) {
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"},
          {"loaded_drivers", {"voskn"}},
          {"driver_versions", {{"voskn", "1.5.2.0"}}},
          {"tool_driver", {{"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}}}}},
        {"functions",
         {{{"location", "0000:18:00.0"},
           {"family", "gigabit"},
           {"device_id", "0x1521"},
           {"driver", "voskn"},
           {"interface", "vmnic0"},
           {"mac_address", "02:00:18:00:00:00"}},
          {{"location", "0000:19:00.0"},
           {"family", "gigabit"},
           {"device_id", "0x1000"},
           {"driver", "voskn"},
           {"interface", "vmnic1"},
           {"mac_address", "02:00:19:00:00:00"}}}}};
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
    KOR_DEVICE_LOCATION gqaiAt = {};
    gqaiAt.Bus = kBus;
    KOR_DEVICE_LOCATION gqcAt = gqaiAt;
    gqcAt.Bus = kBus + 1;
    KOR_ADAPTER_HANDLE gqai = nullptr;
    KOR_ADAPTER_HANDLE gqc = nullptr;
    bool ok = KorInitializeAdapter(gqaiAt, nullptr, &gqai, 0) == KOR_SUCCESS &&
              KorInitializeAdapter(gqcAt, nullptr, &gqc, 0) == KOR_SUCCESS;

    gemlo_hw spi = {};
    spi.adapter = gqai;
    spi.reg_base = ok ? (uint8_t*)_KorGetAdapterFromHandle(gqai)->RegisterBase : nullptr;
    spi.device_id = 0x1521;
    ok = ok && gemlo_setup_init_funcs(&spi, false) == GEMLO_STATUS_SUCCESS;
    // gqai's EEPROM as its generation sets it up: 4096 words, 16-bit addressing.
    spi.nvm.type = GEMLO_NVM_EEPROM_SPI;
    spi.nvm.word_size = 4096;
    spi.nvm.address_bits = 16;
    spi.nvm.opcode_bits = 8;
    spi.nvm.page_size = 32;
    spi.nvm.clock_delay_us = 1;
    spi.nvm.ops.acquire = gemlo_acquire_nvm_generic;
    spi.nvm.ops.release = gemlo_release_nvm_generic;

    gemlo_hw mw = {};
    mw.adapter = gqc;
    mw.reg_base = ok ? (uint8_t*)_KorGetAdapterFromHandle(gqc)->RegisterBase : nullptr;
    mw.device_id = 0x1000;
    ok = ok && gemlo_setup_init_funcs(&mw, true) == GEMLO_STATUS_SUCCESS;

    std::vector<uint16_t> viaEerd, viaSpi, viaMicrowire;
    Figure eerd, bitSpi, bitMicrowire;
    spi.nvm.ops.read = gemlo_read_nvm_eerd;
    ok = ok && Measure(&spi, 4096, &viaEerd, &eerd);
    spi.nvm.ops.read = gemlo_read_nvm_spi;
    ok = ok && Measure(&spi, 4096, &viaSpi, &bitSpi);
    ok = ok && viaEerd == viaSpi;
    ok = ok && Measure(&mw, 64, &viaMicrowire, &bitMicrowire);
    ok = ok && gemlo_validate_nvm_checksum(&mw) == GEMLO_STATUS_SUCCESS;

    for (KOR_ADAPTER_HANDLE handle : {gqai, gqc}) {
        if (handle != nullptr) {
            KorReleaseAdapter(handle);
        }
    }
    _KorRegisterModule(KOR_MODULE_GIGABIT, nullptr);
    if (toolDriver) {
        _KorOsSpecExitZtDriver();
    }
    KorExitOs();
    const char* mode = toolDriver ? "tool-driver" : "base-driver";
    if (!ok) {
        printf("%s: a step failed\n", mode);
        return false;
    }
    printf("%s:\n", mode);
    Print("EERD (gqai, echo checked)", 4096, eerd, kEerdFloor);
    Print("SPI bit-bang (gqai)", 4096, bitSpi, kSpiPerWord);
    Print("Microwire bit-bang (gqc)", 64, bitMicrowire, kMicrowirePerWord);
    return true;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_gemlo_eeprom.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    const bool ok = Run(root, false) && Run(root, true);
    std::filesystem::remove_all(root);
    return ok ? 0 : 1;
}
