// The shadow-RAM parts on simulated functions, with the registers reached through the base
// driver: a whole read of gqab's 2048-word shadow RAM through its read slot (register calls
// per word beside the floor of one EERD write and one read a word, and the locks of its
// 512-word chunks), and the sweep of a power cut at every flash cycle of gqag's erase-and-copy
// without firmware: after each cut and a power cycle the NVM must be the whole old or the whole
// new image. An argument N sweeps every N-th cut only (the cuts around the signature always).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vosk_mac_types.h"
#include "bench_counting_module.h"
#include "host/active_host.h"
#include "host/host.h"
#include "model/function.h"
#include "model/vosk/vosk_model.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqab.h"
#include "shared/gemlo_gqag.h"
#include "shared/gemlo_nvm.h"

namespace {

constexpr uint8_t kBus = 0x30;
constexpr double kEerdFloor = 2;  // the start write and one read that finds the word done
constexpr uint32_t kWords = hostsim::vosk::kBankWords;
const bench::CountingModule kModule = {.module = KOR_TREMIX_MODULE_ID, .firstBus = kBus, .buses = 2, .macType = 70};

nlohmann::json Function(const char* location, const char* deviceId, const char* mac, nlohmann::json faults) {
    return {{"location", location},  {"family", "gigabit"}, {"device_id", deviceId}, {"driver", "voskn"},
            {"interface", "vmnic0"}, {"mac_address", mac},  {"faults", faults}};
}

struct Part {
    KOR_ADAPTER_HANDLE handle = nullptr;
    gemlo_hw hw = {};
};

bool Open(uint8_t bus, uint16_t deviceId, Part* part) {
    KOR_DEVICE_LOCATION at = {};
    at.Bus = bus;
    if (KorInitializeAdapter(at, nullptr, &part->handle, 0) != KOR_SUCCESS) {
        return false;
    }
    part->hw.adapter = part->handle;
    part->hw.reg_base = (uint8_t*)_KorGetAdapterFromHandle(part->handle)->RegisterBase;
    part->hw.device_id = deviceId;
    return gemlo_setup_init_funcs(&part->hw, false) == GEMLO_STATUS_SUCCESS &&
           gemlo_init_mac_params(&part->hw) == GEMLO_STATUS_SUCCESS &&
           gemlo_init_nvm_params(&part->hw) == GEMLO_STATUS_SUCCESS;
}

// The cut: after `gCutAfter` data words (0: after the erase) the device takes no write and
// every read finds 0, which ends the copy at its next command.
int64_t gCutAfter = -1;
uint32_t gDataWrites = 0;
bool gCut = false;

KOR_STATUS _CutRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (gCut) {
        *value = 0;
        return KOR_SUCCESS;
    }
    return bench::counting::_Read(handle, offset, value);
}

KOR_STATUS _CutWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (gCut) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = bench::counting::_Write(handle, offset, value);
    if ((offset == GEMLO_FLSWCTL && gCutAfter == 0) ||
        (offset == GEMLO_FLSWDATA && (int64_t)++gDataWrites == gCutAfter)) {
        gCut = true;
    }
    return status;
}

std::vector<uint16_t> Shadow(hostsim::vosk::VoskModel& m) {
    std::vector<uint16_t> v(kWords);
    for (uint32_t i = 0; i < kWords; i++) {
        v[i] = m.eeprom().word(i);
    }
    return v;
}

// One word changed and its area's checksum kept, through the part's own write.
bool NewImage(Part* part, uint16_t value) {
    uint16_t word = value;
    if (part->hw.nvm.ops.write(&part->hw, 0x21, 1, &word) != GEMLO_STATUS_SUCCESS) {
        return false;
    }
    uint16_t sum = 0;
    for (uint16_t i = 0; i < 0x3F; i++) {
        uint16_t w = 0;
        if (gemlo_read_nvm_eerd(&part->hw, i, 1, &w) != GEMLO_STATUS_SUCCESS) {
            return false;
        }
        sum = (uint16_t)(sum + w);
    }
    uint16_t checksum = (uint16_t)(0xBABA - sum);
    return part->hw.nvm.ops.write(&part->hw, 0x3F, 1, &checksum) == GEMLO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t stride = argc > 1 ? (uint32_t)atoi(argv[1]) : 1;
    char pattern[] = "/tmp/bench_gemlo_gqab.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"}, {"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.5.2.0"}}}}},
        {"functions",
         {Function("0000:30:00.0", "0x1533", "02:00:30:00:00:00", nlohmann::json::object()),
          Function("0000:31:00.0", "0x15F2", "02:00:31:00:00:00", {{"fw_invalid", 1}})}}};
    description["functions"][1]["interface"] = "vmnic1";
    const bool started = bench::StartCountingHost(root + "/host", description, false, kModule);
    bool ok = started;
    Part gqab;
    Part gqag;
    ok = ok && Open(kBus, 0x1533, &gqab) && Open(kBus + 1, 0x15F2, &gqag);

    // The read.
    double callsPerWord = 0, usPerWord = 0, lockCalls = 0;
    if (ok) {
        std::vector<uint16_t> data(kWords, 0);
        bench::Counted counted;
        ok = bench::CountCalls([&] { return gqab.hw.nvm.ops.read(&gqab.hw, 0, kWords, data.data()); }, &counted) ==
             GEMLO_STATUS_SUCCESS;
        callsPerWord = (double)counted.calls / kWords;
        usPerWord = counted.wall * 1e6 / kWords;
        bench::gRegisterCalls = 0;
        ok = ok && gqab.hw.nvm.ops.acquire(&gqab.hw) == GEMLO_STATUS_SUCCESS;
        gqab.hw.nvm.ops.release(&gqab.hw);
        lockCalls = (double)bench::gRegisterCalls;
    }

    // The sweep.
    uint32_t cuts = 0, oldKept = 0, newKept = 0, torn = 0;
    if (ok) {
        KorAdapter* adapter = _KorGetAdapterFromHandle(gqag.handle);
        hostsim::Host* host = hostsim::activeHost();
        hostsim::PciLocation at = *hostsim::PciLocation::parse("0000:31:00.0");
        auto& model = static_cast<hostsim::vosk::VoskModel&>(host->function(at)->model());
        adapter->Operations.ReadMacRegister32 = _CutRead;
        adapter->Operations.WriteMacRegister32 = _CutWrite;
        // Every cut from after the erase to after the old sector's signature is cleared.
        for (uint32_t after = 0; after <= kWords + 1 && ok; after++) {
            if (after % stride != 0 && after + 2 < kWords) {
                continue;
            }
            gCut = false;
            gCutAfter = -1;
            model.powerCycle();
            const std::vector<uint16_t> old = Shadow(model);
            ok = NewImage(&gqag, (uint16_t)(0x4000 + after));
            const std::vector<uint16_t> image = Shadow(model);
            gCutAfter = after;
            gDataWrites = 0;
            (void)gemlo_update_flash_gqag(&gqag.hw);
            gCut = false;
            model.powerCycle();
            const std::vector<uint16_t> now = Shadow(model);
            cuts++;
            oldKept += now == old ? 1 : 0;
            newKept += now == image && image != old ? 1 : 0;
            torn += now != old && now != image ? 1 : 0;
        }
    }
    for (Part* part : {&gqab, &gqag}) {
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
    printf("gqab shadow-RAM read (base driver):\n");
    printf("  %5u words  calls/word %6.2f (floor %.2f: one write, one read; ratio %.3f)  %.2f us/word\n", kWords,
           callsPerWord, kEerdFloor, callsPerWord / kEerdFloor, usPerWord);
    printf("  NVM lock (acquire + release) %.0f calls, taken %u times: %.3f calls/word\n", lockCalls,
           (kWords + GEMLO_SR_CHUNK_WORDS - 1) / GEMLO_SR_CHUNK_WORDS,
           lockCalls * ((kWords + GEMLO_SR_CHUNK_WORDS - 1) / GEMLO_SR_CHUNK_WORDS) / kWords);
    printf("gqag erase-and-copy, a power cut at every %u-th flash cycle: %u cuts, %u old NVM, %u new NVM, %u torn\n",
           stride, cuts, oldKept, newKept, torn);
    return torn == 0 ? 0 : 1;
}
