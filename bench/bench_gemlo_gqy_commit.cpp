// Commits a whole 2048-word chipset-hub NVM image through the class's checksum update on the
// simulated 0x1502 (older controller layout, byte cycles) and 0x15B7 (newer layout, dword
// cycles), every word changed in the shadow copy. Prints per word the flash cycles and the
// controller register accesses beside the floor of program cycles (two byte cycles a word on
// the older layout, one dword cycle per two words on the newer), their ratio, the MAC register
// calls, the virtual time of the commit beside its floor (the 100 us waits before each program:
// at least 0.4 s and 0.1 s) and the wall time.
//
// `bench_gemlo_gqy_commit sweep [older|newer]` cuts the power at every program or erase cycle
// of such a commit in turn (knob hub_cut_at), one cut a commit, until a commit runs to its
// end. After each cut the power comes back and a fresh hardware record reads the image: it
// must be the whole old one or the whole new one, with a valid checksum, and the platform's
// regions of the flash outside the LAN region must hold what the platform put there. Prints
// the cut points tried, how many left the old image, the new one or neither (torn), and
// whether the platform sectors stayed intact.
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
#include "model/vosk/vosk_chipset_flash.h"
#include "model/vosk/vosk_model.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqy.h"

namespace {

constexpr uint8_t kBus = 0x18;
const bench::CountingModule kModule = {.module = KOR_TREMIX_MODULE_ID, .firstBus = kBus, .buses = 2, .macType = 54};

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

// A fresh record on the open adapter, through the class's MAC and NVM initialisers: what the
// software knows after a power-on.
bool PowerOn(KOR_ADAPTER_HANDLE handle, const Layout& layout, gemlo_hw* hw) {
    *hw = {};
    hw->adapter = handle;
    hw->reg_base = (uint8_t*)_KorGetAdapterFromHandle(handle)->RegisterBase;
    hw->device_id = layout.deviceId;
    bool ok = gemlo_setup_init_funcs(hw, false) == GEMLO_STATUS_SUCCESS;
    if (layout.older) {
        hw->flash_base = hw->reg_base + hostsim::vosk::kRegisterWindow;  // the simulated BAR1
    }
    return ok && gemlo_init_mac_params(hw) == GEMLO_STATUS_SUCCESS && gemlo_init_nvm_params(hw) == GEMLO_STATUS_SUCCESS;
}

void SetKnob(uint8_t bus, const char* knob, int64_t value) {
    hostsim::PciLocation at;
    at.bus = bus;
    hostsim::activeHost()->function(at)->update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
}

// The platform's regions (every byte outside the LAN region's two banks) hold their fill.
bool PlatformIntact(hostsim::vosk::ChipsetHub& hub) {
    const uint32_t lanStart = hub.lanBase();
    const uint32_t lanEnd = lanStart + 2 * 2 * hostsim::vosk::kChipsetBankWords;
    for (uint32_t i = 0; i < hostsim::vosk::kChipsetFlashBytes; ++i) {
        if ((i < lanStart || i >= lanEnd) && hub.flash().byte(i) != hostsim::vosk::kChipsetPlatformFill) {
            return false;
        }
    }
    return true;
}

struct Sweep {
    uint32_t cuts = 0;  // cut points tried (the last commit ran uncut)
    uint32_t oldImage = 0;
    uint32_t newImage = 0;
    uint32_t torn = 0;
    bool platformIntact = true;
    bool completed = false;  // a commit ran to its end
};

enum class Found { Old, New, Torn };

// The image a fresh record reads after the power comes back, against the old and the new one.
// Words 0x40 and up all differ between the two; the words below stay as they were except the
// signature word and the checksum, which the commit sets.
Found Classify(KOR_ADAPTER_HANDLE handle, const Layout& layout, const std::vector<uint16_t>& before,
               const std::vector<uint16_t>& after, bool* open) {
    gemlo_hw hw;
    std::vector<uint16_t> image(GEMLO_NVM_WORDS_GQY);
    *open = PowerOn(handle, layout, &hw);
    const bool read = *open && hw.nvm.ops.read(&hw, 0, GEMLO_NVM_WORDS_GQY, image.data()) == GEMLO_STATUS_SUCCESS;
    const bool valid = read && hw.nvm.ops.validate(&hw) == GEMLO_STATUS_SUCCESS;
    if (!valid) {
        return Found::Torn;
    }
    for (uint32_t i = 0; i < GEMLO_NVM_CHECKSUM_REG; ++i) {
        if (i != 0x13 && image[i] != before[i]) {
            return Found::Torn;
        }
    }
    bool allOld = true;
    bool allNew = true;
    for (uint32_t i = 0x40; i < GEMLO_NVM_WORDS_GQY; ++i) {
        allOld = allOld && image[i] == before[i];
        allNew = allNew && image[i] == after[i];
    }
    return allOld ? Found::Old : allNew ? Found::New : Found::Torn;
}

// One cut a commit, at program or erase cycle 1, 2, ... until a commit runs through.
bool SweepLayout(uint8_t bus, const Layout& layout, Sweep* sweep) {
    constexpr uint32_t kMaxCut = 20000;  // far past the cycles of one commit
    hostsim::vosk::ChipsetHub* hub = Hub(bus);
    KOR_DEVICE_LOCATION at = {};
    at.Bus = bus;
    KOR_ADAPTER_HANDLE handle = nullptr;
    if (hub == nullptr || KorInitializeAdapter(at, nullptr, &handle, 0) != KOR_SUCCESS) {
        return false;
    }
    bool ok = true;
    for (uint32_t cut = 1; cut <= kMaxCut && ok && !sweep->completed; ++cut) {
        gemlo_hw hw;
        std::vector<uint16_t> before(GEMLO_NVM_WORDS_GQY);
        ok = PowerOn(handle, layout, &hw) &&
             hw.nvm.ops.read(&hw, 0, GEMLO_NVM_WORDS_GQY, before.data()) == GEMLO_STATUS_SUCCESS;
        std::vector<uint16_t> after = before;
        for (uint32_t i = 0x40; i < GEMLO_NVM_WORDS_GQY; ++i) {
            after[i] = (uint16_t)~before[i];
        }
        ok = ok &&
             hw.nvm.ops.write(&hw, 0x40, (uint16_t)(GEMLO_NVM_WORDS_GQY - 0x40), &after[0x40]) == GEMLO_STATUS_SUCCESS;
        int32_t status = GEMLO_STATUS_NVM_ERROR;
        if (ok) {
            SetKnob(bus, "hub_cut_at", cut);
            status = hw.nvm.ops.update(&hw);
            SetKnob(bus, "hub_cut_at", 0);  // the power comes back
        }
        bool opened = false;
        const Found found = ok ? Classify(handle, layout, before, after, &opened) : Found::Torn;
        ok = ok && opened;
        if (!ok) {
            break;
        }
        if (status == GEMLO_STATUS_SUCCESS) {
            sweep->completed = true;  // the cut came after the commit's last cycle
        } else {
            ++sweep->cuts;
            sweep->oldImage += found == Found::Old ? 1 : 0;
            sweep->newImage += found == Found::New ? 1 : 0;
            sweep->torn += found == Found::Torn ? 1 : 0;
        }
        if (status == GEMLO_STATUS_SUCCESS && found != Found::New) {
            ++sweep->torn;  // a commit that reports success must leave the new image
        }
        sweep->platformIntact = sweep->platformIntact && PlatformIntact(*hub);
    }
    KorReleaseAdapter(handle);
    return ok && sweep->completed;
}

bool Commit(uint8_t bus, const Layout& layout, Result* result) {
    KOR_DEVICE_LOCATION at = {};
    at.Bus = bus;
    KOR_ADAPTER_HANDLE handle = nullptr;
    if (KorInitializeAdapter(at, nullptr, &handle, 0) != KOR_SUCCESS) {
        return false;
    }
    gemlo_hw hw;
    bool ok = PowerOn(handle, layout, &hw);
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

int main(int argc, char** argv) {
    const bool sweep = argc > 1 && std::string(argv[1]) == "sweep";
    const std::string only = sweep && argc > 2 ? argv[2] : "";
    if ((argc > 1 && !sweep) || (only != "" && only != "older" && only != "newer")) {
        fprintf(stderr, "usage: %s [sweep [older|newer]]\n", argv[0]);
        return 2;
    }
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
    Sweep sweeps[2];
    bool swept[2] = {false, false};
    for (uint32_t i = 0; i < 2 && ok; ++i) {
        if (!sweep) {
            ok = Commit((uint8_t)(kBus + i), kLayouts[i], &results[i]);
        } else if (only == "" || (only == "older") == kLayouts[i].older) {
            const double start = bench::Now();
            ok = SweepLayout((uint8_t)(kBus + i), kLayouts[i], &sweeps[i]);
            swept[i] = true;
            results[i].wallS = bench::Now() - start;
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
    if (sweep) {
        bool sound = true;
        printf("chipset-hub commit, a power cut at every program or erase cycle (base driver, virtual time):\n");
        for (uint32_t i = 0; i < 2; ++i) {
            if (!swept[i]) {
                continue;
            }
            const Sweep& s = sweeps[i];
            printf("  %-22s cut points %5u  old image %5u  new image %5u  torn %u  platform sectors %s  "
                   "wall %.1f s\n",
                   kLayouts[i].name, s.cuts, s.oldImage, s.newImage, s.torn, s.platformIntact ? "intact" : "CHANGED",
                   results[i].wallS);
            sound = sound && s.torn == 0 && s.platformIntact;
        }
        return sound ? 0 : 1;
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
