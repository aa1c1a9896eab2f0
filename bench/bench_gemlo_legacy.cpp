// Reads the whole EEPROM of the legacy gigabit parts through their own generation's set-up
// (a 256-word Microwire gqa, a 256-word SPI gqb and a 64-word Microwire gqd) and 1000 PHY
// registers through gqd's bit-banged management pins, with the registers reached through the
// base driver and through the tool kernel driver. Prints the register calls per EEPROM word
// and per PHY register beside the floors the access sequences give, their ratio, and the
// virtual time per PHY register beside its floor (46 bits shifted out at three 10 us waits
// each and 18 clock cycles in at two).
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vosk_mac_types.h"
#include "bench_counting_module.h"
#include "host/host.h"
#include "host/virtual_clock.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_nvm.h"

namespace {

constexpr uint8_t kBus = 0x18;
constexpr uint8_t kParts = 3;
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

const bench::CountingModule kModule = {.module = KOR_TREMIX_MODULE_ID, .firstBus = kBus, .buses = kParts, .macType = 7};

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
    if (!bench::StartCountingHost(host, description, toolDriver, kModule)) {
        return false;
    }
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
        bench::Counted read;
        ok = bench::CountCalls([&] { return gemlo_read_nvm(&hw, 0, hw.nvm.word_size, words.data()); }, &read) ==
             GEMLO_STATUS_SUCCESS;
        const double wall = read.wall;
        const double perWord = (double)read.calls / hw.nvm.word_size;
        ok = ok && gemlo_validate_nvm_checksum(&hw) == GEMLO_STATUS_SUCCESS;
        printf("  %-26s calls/word %7.2f (floor %7.2f, ratio %.3f)  %.2f us/word\n", parts[i].name, perWord,
               parts[i].floorPerWord, perWord / parts[i].floorPerWord, wall * 1e6 / hw.nvm.word_size);
    }
    if (ok) {
        gemlo_hw& gqd = hws[2];
        hostsim::VirtualClock clock(host);
        const uint64_t virtualStart = clock.offsetNs();
        bench::Counted reads;
        ok = bench::CountCalls(
            [&] {
                bool same = true;
                for (uint32_t i = 0; i < kPhyReads && same; i++) {
                    uint16_t value = 0;
                    same = gemlo_read_phy_reg(&gqd, i % 2 == 0 ? 2 : 3, &value) == GEMLO_STATUS_SUCCESS &&
                           value == (i % 2 == 0 ? 0x0141 : 0x0C50);
                }
                return same;
            },
            &reads);
        const double wall = reads.wall;
        const double perRead = (double)reads.calls / kPhyReads;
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
    bench::StopCountingHost(toolDriver);
    if (!ok) {
        printf("%s: a step failed\n", mode);
    }
    return ok;
}

}  // namespace

int main() { return bench::RunBaseThenToolDriver("bench_gemlo_legacy", Run); }
