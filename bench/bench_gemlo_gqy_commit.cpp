// Commits a whole 2048-word chipset-hub NVM image through the class's checksum update on the
// simulated 0x1502 (older controller layout, byte cycles) and 0x15B7 (newer layout, dword
// cycles), every word changed in the shadow copy. Prints per word the flash cycles and the
// controller register accesses beside the floor of program cycles (two byte cycles a word on
// the older layout, one dword cycle per two words on the newer), their ratio, the MAC register
// calls, the virtual time of the commit beside its floor (the 100 us waits before each program:
// at least 0.4 s and 0.1 s) and the wall time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_counting_module.h"
#include "host/active_host.h"
#include "host/host.h"
#include "model/function.h"
#include "model/vosk/vosk_chipset_flash.h"
#include "model/vosk/vosk_model.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqy.h"

namespace {

constexpr uint8_t kBus = 0x18;
const bench::CountingModule kModule = {.module = KOR_MODULE_GIGABIT, .firstBus = kBus, .buses = 2, .macType = 54};

struct Layout {
    const char* name;
    uint16_t deviceId;
    bool older;
    double programFloor;  // program cycles a word
    double virtualFloorS;
};
constexpr Layout kLayouts[] = {{"older layout (0x1502)", 0x1502, true, 2.0, 0.4},
                               {"newer layout (0x15B7)", 0x15B7, false, 0.5, 0.1}};

nlohmann::json Function(uint8_t bus, uint16_t deviceId) {
    char location[16];
    char id[8];
    snprintf(location, sizeof(location), "0000:%02x:00.0", bus);
    snprintf(id, sizeof(id), "0x%04X", deviceId);
    return {{"location", location},
            {"family", "gigabit"},
            {"device_id", id},
            {"driver", "voskn"},
            {"interface", bus == kBus ? "vmnic0" : "vmnic1"}};
}

hostsim::vosk::ChipsetHub* Hub(uint8_t bus) {
    hostsim::PciLocation at;
    at.bus = bus;
    hostsim::Function* f = hostsim::activeHost() != nullptr ? hostsim::activeHost()->function(at) : nullptr;
    auto* model = f != nullptr ? dynamic_cast<hostsim::vosk::VoskModel*>(&f->model()) : nullptr;
    return model != nullptr ? model->chipset() : nullptr;
}

struct Result {
    double cyclesPerWord = 0;
    double accessesPerWord = 0;
    double macCallsPerWord = 0;
    double virtualS = 0;
    double wallS = 0;
};

bool Commit(uint8_t bus, const Layout& layout, Result* result) {
    KOR_DEVICE_LOCATION at = {};
    at.Bus = bus;
    KOR_ADAPTER_HANDLE handle = nullptr;
    if (KorInitializeAdapter(at, nullptr, &handle, 0) != KOR_SUCCESS) {
        return false;
    }
    gemlo_hw hw = {};
    hw.adapter = handle;
    hw.reg_base = (uint8_t*)_KorGetAdapterFromHandle(handle)->RegisterBase;
    hw.device_id = layout.deviceId;
    bool ok = gemlo_setup_init_funcs(&hw, false) == GEMLO_STATUS_SUCCESS;
    if (layout.older) {
        hw.flash_base = hw.reg_base + hostsim::vosk::kRegisterWindow;  // the simulated BAR1
    }
    ok = ok && gemlo_init_mac_params(&hw) == GEMLO_STATUS_SUCCESS && gemlo_init_nvm_params(&hw) == GEMLO_STATUS_SUCCESS;
    std::vector<uint16_t> image(GEMLO_NVM_WORDS_GQY);
    ok = ok && hw.nvm.ops.read(&hw, 0, GEMLO_NVM_WORDS_GQY, image.data()) == GEMLO_STATUS_SUCCESS;
    for (uint32_t i = 0x40; i < GEMLO_NVM_WORDS_GQY; ++i) {
        image[i] = (uint16_t)(i * 0x0101);
    }
    ok = ok && hw.nvm.ops.write(&hw, 0, GEMLO_NVM_WORDS_GQY, image.data()) == GEMLO_STATUS_SUCCESS;
    hostsim::vosk::ChipsetHub* hub = Hub(bus);
    ok = ok && hub != nullptr;
    if (ok) {
        const uint64_t cycles = hub->cycles();
        const uint64_t accesses = hub->windowAccesses();
        const uint64_t virtualStart = KorGetTimeStamp();
        const uint64_t perMs = KorGetTimeStampsPerMillisecond();
        bench::Counted counted;
        ok = bench::CountCalls([&] { return hw.nvm.ops.update(&hw); }, &counted) == GEMLO_STATUS_SUCCESS;
        const double words = GEMLO_NVM_WORDS_GQY;
        result->cyclesPerWord = (double)(hub->cycles() - cycles) / words;
        result->accessesPerWord = (double)(hub->windowAccesses() - accesses) / words;
        result->macCallsPerWord = (double)counted.calls / words;
        result->virtualS = (double)(KorGetTimeStamp() - virtualStart) / (double)perMs / 1000.0;
        result->wallS = counted.wall;
        ok = ok && hub->validBank() == 1 && hub->bankWord(1, 0x7FF) == (uint16_t)(0x7FF * 0x0101);
    }
    KorReleaseAdapter(handle);
    return ok;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_gemlo_gqy_commit.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    nlohmann::json description = {
        {"settings",
         {{"time_mode", "virtual"}, {"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.5.2.0"}}}}},
        {"functions", {Function(kBus, kLayouts[0].deviceId), Function(kBus + 1, kLayouts[1].deviceId)}}};
    const bool started = bench::StartCountingHost(root + "/host", description, false, kModule);
    bool ok = started;
    Result results[2];
    for (uint32_t i = 0; i < 2 && ok; ++i) {
        ok = Commit((uint8_t)(kBus + i), kLayouts[i], &results[i]);
    }
    if (started) {
        bench::StopCountingHost(false);
    }
    std::filesystem::remove_all(root);
    if (!ok) {
        printf("a step failed\n");
        return 1;
    }
    printf("chipset-hub commit of 2048 words (base driver, virtual time):\n");
    for (uint32_t i = 0; i < 2; ++i) {
        const Result& r = results[i];
        printf("  %-22s flash cycles/word %6.3f (program floor %.2f, ratio %.3f)  controller accesses/word %7.2f  "
               "MAC calls/word %6.3f  virtual %.3f s (floor %.1f, ratio %.3f)  wall %.3f s\n",
               kLayouts[i].name, r.cyclesPerWord, kLayouts[i].programFloor, r.cyclesPerWord / kLayouts[i].programFloor,
               r.accessesPerWord, r.macCallsPerWord, r.virtualS, kLayouts[i].virtualFloorS,
               r.virtualS / kLayouts[i].virtualFloorS, r.wallS);
    }
    return 0;
}
