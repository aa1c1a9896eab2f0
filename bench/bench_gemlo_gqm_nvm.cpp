// Reads whole gqm-class NVMs of simulated gqai functions through the class's own read slot, as
// its NVM initialiser sets it up: a 4096-word part (the EEPROM read register) and a 32768-word
// part (at 0x8000 words the class bit-bangs the SPI part under the NVM ownership), with the
// registers reached through the base driver. Prints the register calls per word beside the
// EEPROM read register's floor (one write and one read a word) and the SPI sequence's floor,
// their ratio, the wall time per word, and what one acquisition and release of the NVM costs
// (the software/firmware synchronisation under the hardware semaphore, and the EEPROM grant),
// in the calls of words read through the EEPROM read register in the same run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vosk_mac_types.h"
#include "bench_counting_module.h"
#include "host/host.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_nvm.h"

namespace {

constexpr uint8_t kBus = 0x18;
// EERD floor: the start write and one read that finds the word done.
constexpr double kEerdFloor = 2;
// SPI: one read command for the whole part; a word is 16 bits shifted in (a raise of the
// clock, a read of the data line and a lowering, each line change a write and its flush read).
constexpr double kSpiFloor = 1 + 5.0 * 16;
const bench::CountingModule kModule = {.module = KOR_TREMIX_MODULE_ID, .firstBus = kBus, .buses = 2, .macType = 67};

nlohmann::json Function(const char* location, uint32_t words) {
    return {{"location", location},
            {"family", "gigabit"},
            {"device_id", "0x1521"},
            {"driver", "voskn"},
            {"interface", "vmnic0"},
            {"mac_address", "02:00:18:00:00:00"},
            {"faults", {{"eeprom_words", words}}}};
}

struct Part {
    KOR_ADAPTER_HANDLE handle = nullptr;
    gemlo_hw hw = {};
};

bool Open(uint8_t bus, Part* part) {
    KOR_DEVICE_LOCATION at = {};
    at.Bus = bus;
    if (KorInitializeAdapter(at, nullptr, &part->handle, 0) != KOR_SUCCESS) {
        return false;
    }
    part->hw.adapter = part->handle;
    part->hw.reg_base = (uint8_t*)_KorGetAdapterFromHandle(part->handle)->RegisterBase;
    part->hw.device_id = 0x1521;
    // The class's MAC and NVM initialisers (the PHY's is not needed for the NVM).
    return gemlo_setup_init_funcs(&part->hw, false) == GEMLO_STATUS_SUCCESS &&
           gemlo_init_mac_params(&part->hw) == GEMLO_STATUS_SUCCESS &&
           gemlo_init_nvm_params(&part->hw) == GEMLO_STATUS_SUCCESS;
}

bool ReadAll(Part* part, double* callsPerWord, double* usPerWord) {
    const uint16_t words = part->hw.nvm.word_size;
    std::vector<uint16_t> data(words, 0);
    bench::Counted counted;
    const bool ok = bench::CountCalls([&] { return gemlo_read_nvm(&part->hw, 0, words, data.data()); }, &counted) ==
                    GEMLO_STATUS_SUCCESS;
    *usPerWord = counted.wall * 1e6 / words;
    *callsPerWord = (double)counted.calls / words;
    return ok && data[0x3F] != 0xFFFF;
}

bool OwnershipCost(Part* part, double* calls) {
    constexpr uint32_t kRounds = 100;
    bench::gRegisterCalls = 0;
    for (uint32_t i = 0; i < kRounds; i++) {
        if (gemlo_acquire_nvm_gqm(&part->hw) != GEMLO_STATUS_SUCCESS) {
            return false;
        }
        gemlo_release_nvm_gqm(&part->hw);
    }
    *calls = (double)bench::gRegisterCalls / kRounds;
    return true;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_gemlo_gqm_nvm.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"}, {"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.5.2.0"}}}}},
        {"functions", {Function("0000:18:00.0", 4096), Function("0000:19:00.0", 32768)}}};
    description["functions"][1]["interface"] = "vmnic1";
    description["functions"][1]["mac_address"] = "02:00:19:00:00:00";
    const std::string host = root + "/host";
    const bool started = bench::StartCountingHost(host, description, false, kModule);
    bool ok = started;
    Part small;
    Part large;
    ok = ok && Open(kBus, &small) && Open(kBus + 1, &large);
    ok = ok && small.hw.nvm.word_size == 4096 && large.hw.nvm.word_size == 32768;
    double smallCalls = 0, smallUs = 0, largeCalls = 0, largeUs = 0, ownership = 0;
    ok = ok && ReadAll(&small, &smallCalls, &smallUs) && ReadAll(&large, &largeCalls, &largeUs);
    ok = ok && OwnershipCost(&small, &ownership);
    for (Part* part : {&small, &large}) {
        if (part->handle != nullptr) {
            KorReleaseAdapter(part->handle);
        }
    }
    if (started) {
        bench::StopCountingHost(false);
    }
    std::filesystem::remove_all(root);
    if (!ok) {
        printf("a step failed\n");
        return 1;
    }
    printf("gqm-class NVM reads (gqai, base driver):\n");
    printf("  %-28s %5u words  calls/word %7.2f (EERD floor %.2f, ratio %.3f)  %.2f us/word\n",
           "EERD, below 0x8000 words", 4096u, smallCalls, kEerdFloor, smallCalls / kEerdFloor, smallUs);
    printf("  %-28s %5u words  calls/word %7.2f (EERD floor %.2f, ratio %.3f; SPI floor %.2f, ratio %.3f)  %.2f "
           "us/word\n",
           "SPI, at 0x8000 words", 32768u, largeCalls, kEerdFloor, largeCalls / kEerdFloor, kSpiFloor,
           largeCalls / kSpiFloor, largeUs);
    // The ownership's cost in the reference measured in this run: words read through EERD.
    printf("  %-28s calls/call %7.2f (the calls of %.2f EERD words; %.4f per word of the SPI read)\n",
           "NVM acquire + release", ownership, ownership / smallCalls, ownership / 32768.0);
    return 0;
}
