// Reads the EEPROMs of simulated gigabit functions through the gigabit shared code: the
// 4096 words of a gqai part through the EEPROM read register and by bit-banging its SPI
// EEPROM, and the 64 words of a gqc Microwire EEPROM by bit-bang, with the registers reached
// through the base driver and through the tool kernel driver. Prints the register calls per
// word beside the floor (the EEPROM read register: one write and one read a word; bit-bang:
// the access sequence itself), their ratio, and the wall time per word.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vosk_mac_types.h"
#include "bench_counting_module.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_nvm.h"

namespace {

constexpr uint8_t kBus = 0x18;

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

const bench::CountingModule kModule = {.module = KOR_TREMIX_MODULE_ID, .firstBus = kBus, .buses = 2, .macType = 67};

struct Figure {
    double wall = 0;
    double callsPerWord = 0;
};

bool Measure(gemlo_hw* hw, uint16_t words, std::vector<uint16_t>* out, Figure* figure) {
    out->assign(words, 0);
    bench::Counted counted;
    const int32_t status = bench::CountCalls([&] { return gemlo_read_nvm(hw, 0, words, out->data()); }, &counted);
    figure->wall = counted.wall;
    figure->callsPerWord = (double)counted.calls / words;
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
    if (!bench::StartCountingHost(host, description, toolDriver, kModule)) {
        return false;
    }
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
    bench::StopCountingHost(toolDriver);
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

int main() { return bench::RunBaseThenToolDriver("bench_gemlo_eeprom", Run); }
