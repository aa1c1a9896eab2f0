// Reads the whole EEPROM of a simulated tqb function through the EEPROM read register and by
// bit-banging the serial EEPROM, and writes 16 KB by bit-bang, with the registers reached
// through the base driver and through the tool kernel driver. Prints the wall time, the
// register calls per word beside the count the access sequences need, the write's virtual
// time beside its 10 ms a page, and the ratio of each figure to the register-interface read
// of the same run.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parvox_mac_types.h"
#include "bench_counting_module.h"
#include "host/host.h"
#include "shared/parvox_api.h"
#include "shared/parvox_eeprom.h"
#include "shared/parvox_mac.h"
#include "shared/parvox_phy.h"

namespace {

constexpr uint8_t kBus = 0x3C;
constexpr uint32_t kWriteWords = 8192;  // 16 KB
constexpr uint32_t kPageWords = 32;     // the simulated part's page

// The calls the sequences need. A bit shifted out is three line writes, each with its flush;
// a bit shifted in is the clock's rise and fall (a write and a flush each) and a read; a
// shift starts with a read of the register and a shift out ends by clearing the data line.
constexpr double kShiftOut(uint32_t bits) { return 1 + 6.0 * bits + 2; }
constexpr double kShiftIn(uint32_t bits) { return 1 + 5.0 * bits; }
constexpr double kStandby = 5;
// EERD: the start write and the done poll that carries the data.
constexpr double kEerdCallsPerWord = 2;
// A bit-banged read is one command a word: standby, opcode, 16-bit address, 16 data bits.
constexpr double kBitBangReadCallsPerWord = kStandby + kShiftOut(8) + kShiftOut(16) + kShiftIn(16);
// A page write: standby, write enable, standby, opcode, address, then the page's words, standby.
constexpr double kBitBangWriteCallsPerWord =
    kShiftOut(16) + (3 * kStandby + kShiftOut(8) + kShiftOut(8) + kShiftOut(16)) / kPageWords;

const bench::CountingModule kModule = {
    .module = KOR_PARVOX_MODULE_ID, .firstBus = kBus, .buses = 1, .macType = 0x30002, .setsAdapterMacType = true};

struct Figure {
    double wall = 0;
    double callsPerWord = 0;
    double virtualSeconds = 0;
};

bool Run(const std::string& dir, bool toolDriver) {
    char location[16];
    snprintf(location, sizeof(location), "0000:%02x:00.0", kBus);
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"},
          {"loaded_drivers", {"parvoxn"}},
          {"driver_versions", {{"parvoxn", "1.13.1.0"}}},
          {"tool_driver", {{"installed", true}, {"loaded", true}, {"references", 0}, {"version", "1.0.12"}}}}},
        {"functions",
         {{{"location", location},
           {"family", "10g"},
           {"device_id", "0x10FB"},
           {"mac_type", "2"},
           {"driver", "parvoxn"},
           {"interface", "vmnic1"},
           {"mac_address", "00:1e:6c:12:34:56"},
           {"faults", {{"eeprom_page_words", kPageWords}}}}}}};
    const std::string host = dir + (toolDriver ? "/tool" : "/base");
    if (!bench::StartCountingHost(host, description, toolDriver, kModule)) {
        return false;
    }
    KOR_DEVICE_LOCATION where = {};
    where.Bus = kBus;
    KOR_ADAPTER_HANDLE handle = nullptr;
    bool ok = KorInitializeAdapter(where, nullptr, &handle, 0) == KOR_SUCCESS;
    parvox_hw hw = {};
    hw.adapter = handle;
    hw.vendor_id = KOR_MAKER_VENDOR_ID;
    hw.device_id = 0x10FB;
    ok = ok && parvox_set_mac_type(&hw) == PARVOX_SUCCESS && parvox_init_phy_ops_generic(&hw) == PARVOX_SUCCESS &&
         parvox_init_ops_generic(&hw) == PARVOX_SUCCESS && parvox_init_eeprom_params(&hw) == PARVOX_SUCCESS;
    const uint32_t words = hw.eeprom.word_size;
    std::vector<uint16_t> viaRegister(words);
    std::vector<uint16_t> viaBitBang(words);
    auto measure = [&](auto&& step, uint32_t count, Figure* figure) {
        const uint64_t virtualStart = KorGetTimeStamp();
        bench::Counted counted;
        const int status = bench::CountCalls(step, &counted);
        figure->wall = counted.wall;
        figure->virtualSeconds = (KorGetTimeStamp() - virtualStart) / 1e9;
        figure->callsPerWord = (double)counted.calls / count;
        return status == PARVOX_SUCCESS;
    };
    Figure eerd, bitRead, bitWrite;
    ok = ok && measure([&] { return parvox_read_eerd_buffer_generic(&hw, 0, (uint16_t)words, viaRegister.data()); },
                       words, &eerd);
    ok = ok &&
         measure([&] { return parvox_read_eeprom_buffer_bit_bang_generic(&hw, 0, (uint16_t)words, viaBitBang.data()); },
                 words, &bitRead);
    ok = ok && viaRegister == viaBitBang;
    std::vector<uint16_t> data(kWriteWords);
    for (uint32_t i = 0; i < kWriteWords; ++i) {
        data[i] = (uint16_t)(i * 7 + 1);
    }
    ok = ok && measure([&] { return parvox_write_eeprom_buffer_bit_bang_generic(&hw, 0, kWriteWords, data.data()); },
                       kWriteWords, &bitWrite);
    std::vector<uint16_t> back(kWriteWords);
    ok = ok && parvox_read_eerd_buffer_generic(&hw, 0, kWriteWords, back.data()) == PARVOX_SUCCESS && back == data;
    if (handle != nullptr) {
        KorReleaseAdapter(handle);
    }
    bench::StopCountingHost(toolDriver);
    if (!ok) {
        printf("%s: a step failed\n", toolDriver ? "tool-driver" : "base-driver");
        return false;
    }
    const char* mode = toolDriver ? "tool-driver" : "base-driver";
    const double pages = (double)kWriteWords / kPageWords;
    printf("%s: EEPROM %u words (tqb, 16-bit addressing), page %u words\n", mode, words, kPageWords);
    printf("  EERD read       wall %.3f s  %.2f us/word  calls/word %.2f (sequence %.2f, ratio %.3f)\n", eerd.wall,
           eerd.wall * 1e6 / words, eerd.callsPerWord, kEerdCallsPerWord, eerd.callsPerWord / kEerdCallsPerWord);
    printf("  bit-bang read   wall %.3f s  %.2f us/word  calls/word %.2f (sequence %.2f, ratio %.3f)  "
           "wall/word ratio to EERD %.1f\n",
           bitRead.wall, bitRead.wall * 1e6 / words, bitRead.callsPerWord, kBitBangReadCallsPerWord,
           bitRead.callsPerWord / kBitBangReadCallsPerWord, bitRead.wall / eerd.wall);
    printf("  bit-bang write  %u words  wall %.3f s  calls/word %.2f (sequence %.2f, ratio %.3f)  "
           "wall/word ratio to EERD read %.1f\n"
           "                  virtual %.3f s, of which the page waits %.3f s (%.0f pages x 10 ms); ratio %.3f\n",
           kWriteWords, bitWrite.wall, bitWrite.callsPerWord, kBitBangWriteCallsPerWord,
           bitWrite.callsPerWord / kBitBangWriteCallsPerWord, (bitWrite.wall / kWriteWords) / (eerd.wall / words),
           bitWrite.virtualSeconds, pages * 0.010, pages, bitWrite.virtualSeconds / (pages * 0.010));
    return true;
}

}  // namespace

int main() { return bench::RunBaseThenToolDriver("bench_parvox_eeprom", Run); }
