// The simulated chipset-hub LAN's flash controller, driven register by register: cycles of 1,
// 2 and 4 bytes, programming that only clears bits, erases kept inside the LAN region, the
// access error outside it, the knobs, the software flag the platform firmware may hold, the
// LANPHYPC power cycle, and what `hostsim show` tells of the banks.
#include <gtest/gtest.h>

#include "host/host_changes.h"
#include "host/host_files.h"
#include "model/function.h"
#include "model/vosk/vosk_chipset_flash.h"
#include "model/vosk/vosk_model.h"
#include "model/vosk/vosk_registers.h"
#include "test_host_fixture.h"

namespace {

namespace vosk = hostsim::vosk;

constexpr uint32_t kStatusDone = 0x1;
constexpr uint32_t kStatusError = 0x2;
constexpr uint32_t kStatusAccessError = 0x4;
constexpr uint32_t kStatusInProgress = 0x20;
constexpr uint32_t kDescriptorValid = 0x4000;

struct ChipsetHost {
    explicit ChipsetHost(const char* deviceId, nlohmann::json faults = nlohmann::json::object())
        : temp([&] {
              nlohmann::json d = hostsim::Host::preset("empty");
              d["settings"]["time_mode"] = "virtual";
              d["functions"].push_back(
                  {{"location", "0000:00:19.0"}, {"family", "gigabit"}, {"device_id", deviceId}, {"faults", faults}});
              return d;
          }()),
          f(temp.host->function(*hostsim::PciLocation::parse("0000:00:19.0"))) {}

    vosk::ChipsetHub& hub() { return *static_cast<vosk::VoskModel&>(f->model()).chipset(); }
    uint32_t window() { return hub().newerLayout() ? vosk::kChipsetWindowNewer : vosk::kRegisterWindow; }
    uint32_t read(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_TRUE(f->readRegister(offset, &v)) << std::hex << offset;
        return v;
    }
    void write(uint32_t offset, uint32_t value) { EXPECT_TRUE(f->writeRegister(offset, value)) << std::hex << offset; }
    void knob(const std::string& name, int64_t value) {
        f->host().withLock([&] {
            const std::string path = f->folder() + "/function.json";
            nlohmann::json j = hostsim::files::readJson(path);
            j["faults"][name] = value;
            hostsim::files::writeJson(path, j);
            hostsim::noteHostChange(f->host().dir());
        });
    }
    // One cycle: kind 0 read, 2 write, 3 erase, of `count` bytes at the controller's address.
    uint32_t cycle(uint32_t kind, uint32_t count, uint32_t address, uint32_t data = 0) {
        write(window() + 0x04, kStatusDone | kStatusError | kStatusAccessError);
        write(window() + 0x08, address);
        write(window() + 0x10, data);
        write(window() + 0x04, ((count - 1) << 8 | kind << 1 | 1) << 16);
        return read(window() + 0x04) & (kStatusDone | kStatusError | kStatusAccessError | kStatusInProgress);
    }

    simtest::TempHost temp;
    hostsim::Function* f;
};

TEST(VoskChipset, CyclesProgramOnlyInsideTheLanRegion) {
    ChipsetHost h("0x1502");
    ASSERT_NE(&h.hub(), nullptr);
    EXPECT_FALSE(h.hub().newerLayout());
    const uint32_t lan = h.hub().lanBase();
    EXPECT_EQ(h.read(h.window()), vosk::kChipsetLanFirstSector | vosk::kChipsetLanLastSector << 16);
    EXPECT_NE(h.read(h.window() + 0x04) & kDescriptorValid, 0u);

    // Bank 0 holds a valid signature; bank 1 is erased.
    EXPECT_EQ(h.hub().validBank(), 0);
    EXPECT_EQ(h.cycle(0, 2, lan + 0x26) & (kStatusDone | kStatusError), kStatusDone);
    EXPECT_EQ(h.read(h.window() + 0x10) & 0xC000, 0x8000u);

    // Programming clears bits only; an erase brings back 0xFF for its block.
    const uint32_t at = lan + 0x1000 + 0x10;  // bank 1
    EXPECT_EQ(h.cycle(2, 2, at, 0x0F3C), kStatusDone);
    EXPECT_EQ(h.cycle(2, 1, at, 0xF0), kStatusDone);
    EXPECT_EQ(h.cycle(0, 2, at), kStatusDone);
    EXPECT_EQ(h.read(h.window() + 0x10) & 0xFFFF, 0x0F30u);
    EXPECT_EQ(h.cycle(3, 1, at), kStatusDone);
    EXPECT_EQ(h.hub().bankWord(1, 8), 0xFFFF);
    EXPECT_EQ(h.hub().bankWord(0, 0x13) & 0xC000, 0x8000) << "the 4 KB block of bank 1 only";

    // The platform's regions refuse every cycle with the access error.
    for (uint32_t kind : {0u, 2u, 3u}) {
        EXPECT_EQ(h.cycle(kind, 1, 0x10, 0), kStatusDone | kStatusError | kStatusAccessError) << kind;
    }
    EXPECT_EQ(h.hub().flash().byte(0x10), vosk::kChipsetPlatformFill);

    // A 64 KB erase block stays inside the LAN region too.
    h.knob("hub_erase_block", 4);
    EXPECT_EQ((h.read(h.window() + 0x04) >> 3) & 3, 3u);
    EXPECT_EQ(h.cycle(3, 1, lan), kStatusDone);
    EXPECT_EQ(h.hub().validBank(), -1);
    EXPECT_EQ(h.hub().flash().byte(lan - 1), vosk::kChipsetPlatformFill);
    EXPECT_EQ(h.hub().flash().byte(lan + 0x2000), vosk::kChipsetPlatformFill);
}

TEST(VoskChipset, SoftwareSequencingReadsTheJedecId) {
    ChipsetHost h("0x10BD");
    const uint32_t ss = h.window() + 0x90;
    // Data cycle, three bytes, menu entry 5, go; the status byte's done and access error clear.
    h.write(ss, (0x4250u | 0x2u) << 8 | 0x0C);
    EXPECT_EQ(h.read(ss) & 0xFF, 0x04u);
    EXPECT_EQ(h.read(h.window() + 0x10) & 0xFFFFFF, (uint32_t)vosk::kChipsetFlashJedec[0] |
                                                        vosk::kChipsetFlashJedec[1] << 8 |
                                                        vosk::kChipsetFlashJedec[2] << 16);
    // Another menu entry is refused.
    h.write(ss, (0x4230u | 0x2u) << 8 | 0x0C);
    EXPECT_EQ(h.read(ss) & 0xFF, 0x08u);
}

TEST(VoskChipset, NewerLayoutAddressesTheLanRegionInDwords) {
    ChipsetHost h("0x15B7");
    EXPECT_TRUE(h.hub().newerLayout());
    EXPECT_EQ((h.read(0x0000C) >> 1) & 0x1F, 1u) << "banks of 2 x 1024 words";
    EXPECT_EQ(h.cycle(0, 4, 0x24), kStatusDone);
    EXPECT_EQ(h.read(h.window() + 0x10), (uint32_t)h.hub().bankWord(0, 0x13) << 16 | h.hub().bankWord(0, 0x12));
    EXPECT_EQ(h.cycle(0, 4, 0x2000), kStatusDone | kStatusError | kStatusAccessError) << "past both banks";
    // A status write in the one 32-bit register clears the done bit and leaves no cycle running.
    h.write(h.window() + 0x04, kStatusDone);
    EXPECT_EQ(h.read(h.window() + 0x04) & kStatusDone, 0u);
}

TEST(VoskChipset, Knobs) {
    ChipsetHost h("0x10BD", {{"hub_banks", 2}});
    EXPECT_EQ(h.hub().bankWord(1, 0x13) & 0xC000, 0x8000) << "both banks valid";
    EXPECT_EQ(h.read(vosk::kRegEecd) & 0x00400300u, 0x00000300u) << "EECD: the bank is known, bank 0";
    h.knob("hub_eecd_bank_unknown", 1);
    EXPECT_EQ(h.read(vosk::kRegEecd) & 0x00000300u, 0u);

    const uint32_t lan = h.hub().lanBase();
    h.knob("hub_descriptor_invalid", 1);
    EXPECT_EQ(h.read(h.window() + 0x04) & kDescriptorValid, 0u);
    h.knob("hub_descriptor_invalid", 0);

    h.knob("hub_cycle_error", 2);
    EXPECT_EQ(h.cycle(0, 1, lan), kStatusDone | kStatusError);
    EXPECT_EQ(h.cycle(0, 1, lan), kStatusDone | kStatusError);
    EXPECT_EQ(h.cycle(0, 1, lan), kStatusDone);

    // A hung cycle shows in progress until the knob is cleared, then ends with the error.
    h.knob("hub_cycle_hang", 1);
    EXPECT_EQ(h.cycle(0, 1, lan) & (kStatusDone | kStatusInProgress), kStatusInProgress);
    h.knob("hub_cycle_hang", 0);
    h.write(h.window() + 0x04, 0);
    EXPECT_EQ(h.read(h.window() + 0x04) & (kStatusDone | kStatusError), kStatusDone | kStatusError);

    // The cut: the second program cycle from now and every one after it do nothing.
    const uint32_t spot = lan + 0x1000 + 0x7E;  // bank 1, word 0x3F
    const uint8_t before = h.hub().flash().byte(spot);
    ASSERT_NE(before, 0);
    h.knob("hub_cut_at", 2);
    EXPECT_EQ(h.cycle(2, 1, lan + 0x1000, 0x00), kStatusDone);
    EXPECT_EQ(h.cycle(2, 1, spot, 0x00), kStatusDone | kStatusError);
    EXPECT_EQ(h.cycle(0, 1, spot), kStatusDone) << "reads still answer";
    EXPECT_EQ(h.read(h.window() + 0x10) & 0xFF, before);
    h.knob("hub_cut_at", 0);
    EXPECT_EQ(h.cycle(2, 1, spot, 0x00), kStatusDone);
    EXPECT_EQ(h.hub().flash().byte(spot), 0);

    // The platform firmware's hold on the software flag.
    h.write(vosk::kRegExtCnfCtrl, vosk::kExtCnfSoftwareFlag);
    EXPECT_NE(h.read(vosk::kRegExtCnfCtrl) & vosk::kExtCnfSoftwareFlag, 0u);
    h.write(vosk::kRegExtCnfCtrl, 0);
    EXPECT_EQ(h.read(vosk::kRegExtCnfCtrl) & vosk::kExtCnfSoftwareFlag, 0u);
    h.knob("hub_swflag_held", 1);
    EXPECT_NE(h.read(vosk::kRegExtCnfCtrl) & vosk::kExtCnfSoftwareFlag, 0u);
    h.write(vosk::kRegExtCnfCtrl, 0);
    EXPECT_NE(h.read(vosk::kRegExtCnfCtrl) & vosk::kExtCnfSoftwareFlag, 0u) << "ours to take, not to clear";
}

// power_loss_after counts the program and erase cycles among the device's NVM write steps: the
// cut cycle changes nothing and the device goes dark; reads are no write steps.
TEST(VoskChipset, PowerLossAfterCountsProgramCycles) {
    ChipsetHost h("0x10BD");
    const uint32_t lan = h.hub().lanBase();
    const uint32_t spot = lan + 0x1000 + 0x20;  // bank 1, erased
    h.knob("power_loss_after", 2);
    EXPECT_EQ(h.cycle(0, 1, lan), kStatusDone);
    EXPECT_EQ(h.cycle(2, 1, spot, 0x00), kStatusDone);
    h.cycle(3, 1, lan + 0x1000);  // the cut: bank 1's erase
    EXPECT_EQ(h.hub().flash().byte(spot), 0x00) << "the cut erase erased nothing";
    EXPECT_EQ(h.read(h.window() + 0x04), 0xFFFFFFFFu) << "no power after the cut";
    h.write(h.window() + 0x04, ((0u << 8 | 2u << 1 | 1u) << 16));
    EXPECT_EQ(h.hub().flash().byte(spot + 1), 0xFF) << "nothing reaches the flash without power";
}

TEST(VoskChipset, LanPhyPcToggleWakesThePhy) {
    ChipsetHost h("0x15B7", {{"hub_phy_inaccessible", 1}});
    auto& model = static_cast<vosk::VoskModel&>(h.f->model());
    EXPECT_EQ(model.phy(), nullptr);
    EXPECT_EQ(h.read(vosk::kRegCtrlExt) & 0x4u, 0u);
    h.write(vosk::kRegCtrl, 0x00010000);  // override on, value low: the PHY off
    EXPECT_EQ(model.phy(), nullptr);
    h.write(vosk::kRegCtrl, 0);
    EXPECT_NE(model.phy(), nullptr);
    EXPECT_NE(h.read(vosk::kRegCtrlExt) & 0x4u, 0u);
}

TEST(VoskChipset, ResetSetsLanInitDoneAndPhyResetAsserted) {
    ChipsetHost h("0x15B7");
    EXPECT_EQ(h.read(vosk::kRegStatus) & 0x600u, 0u);
    h.write(vosk::kRegCtrl, 0x04000000);
    EXPECT_EQ(h.read(vosk::kRegStatus) & 0x600u, 0x600u);
    h.write(vosk::kRegStatus, h.read(vosk::kRegStatus) & ~0x200u);
    EXPECT_EQ(h.read(vosk::kRegStatus) & 0x600u, 0x400u) << "each cleared by itself";
    h.write(vosk::kRegStatus, 0);
    EXPECT_EQ(h.read(vosk::kRegStatus) & 0x600u, 0u);
}

TEST(VoskChipset, ShowTellsTheBanks) {
    ChipsetHost h("0x1502", {{"hub_banks", 1}});
    nlohmann::json state;
    h.f->model().addToShow(state);
    const nlohmann::json& flash = state["vosk"]["chipset_flash"];
    EXPECT_EQ(flash["layout"], "older");
    EXPECT_EQ(flash["valid_bank"], -1);
    EXPECT_EQ(flash["banks"][0]["signature"], "00");
    EXPECT_EQ(flash["banks"][1]["signature"], "11");
}

}  // namespace
