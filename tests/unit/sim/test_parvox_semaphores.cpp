// The hardware semaphores of the simulated 10-gigabit adapter: SMBI taken by the read that
// finds it free, SWESMBI as written, SW/FW sync with the bits firmware holds, and REGSMP
// from the Tqd generation on; the counted knobs that make another agent hold them.
#include <gtest/gtest.h>

#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::SetKnob;
using parvoxtest::Write;

namespace {

constexpr const char* kTqb = "0000:3d:00.0";
constexpr const char* kTqd = "0000:3e:00.0";
constexpr const char* kTqk = "0000:41:00.0";

parvoxtest::Host MakeHost() { return parvoxtest::Host({{kTqb, "0x10FB"}, {kTqd, "0x1528"}, {kTqk, "0x57B0"}}); }

// Software semaphore and SW/FW sync of each map.
struct Registers {
    const char* location;
    uint32_t swsm;
    uint32_t swfw;
    bool regsmp;
};
const Registers kRegisters[] = {
    {kTqb, 0x10140, 0x10160, false}, {kTqd, 0x10140, 0x10160, true}, {kTqk, 0x15F70, 0x15F78, true}};

}  // namespace

TEST(ParvoxSemaphores, SmbiIsTakenByTheReadThatFindsItFree) {
    auto h = MakeHost();
    for (const Registers& r : kRegisters) {
        SCOPED_TRACE(r.location);
        hostsim::Function* f = h.at(r.location);
        EXPECT_EQ(Read(f, r.swsm) & 1, 0u) << "free: this read takes it";
        EXPECT_EQ(Read(f, r.swsm) & 1, 1u) << "held now";
        // SWESMBI reads back what was written, SMBI with it.
        Write(f, r.swsm, 0x3);
        EXPECT_EQ(Read(f, r.swsm) & 3, 3u);
        Write(f, r.swsm, 0x0);
        EXPECT_EQ(Read(f, r.swsm) & 3, 0u);
        Write(f, r.swsm, 0x0);
        // smbi_stuck: another agent holds it for the next N reads.
        SetKnob(f, "smbi_stuck", 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Read(f, r.swsm) & 1, 1u) << i;
        }
        EXPECT_EQ(Read(f, r.swsm) & 1, 0u);
        EXPECT_EQ(parvoxtest::Knob(f, "smbi_stuck"), 0);
        Write(f, r.swsm, 0x0);
    }
}

TEST(ParvoxSemaphores, SwFwSyncKeepsSoftwareBitsAndShowsWhatFirmwareHolds) {
    auto h = MakeHost();
    for (const Registers& r : kRegisters) {
        SCOPED_TRACE(r.location);
        hostsim::Function* f = h.at(r.location);
        const uint32_t regsmp = r.regsmp ? 0x80000000u : 0;
        EXPECT_EQ(Read(f, r.swfw), 0u) << "free (REGSMP taken by this read where there is one)";
        EXPECT_EQ(Read(f, r.swfw) & 0x80000000u, regsmp);
        Write(f, r.swfw, 0x1 | 0x800);  // EEPROM and I2C 0; REGSMP released
        EXPECT_EQ(Read(f, r.swfw), 0x801u);
        Write(f, r.swfw, 0x801);
        // Firmware holds the EEPROM (0x20) and the flash is busy (0x10): a software write
        // cannot clear what it does not own.
        SetKnob(f, "swfw_fw_held", 0x30);
        EXPECT_EQ(Read(f, r.swfw) & 0x7FFFFFFFu, 0x831u);
        Write(f, r.swfw, 0x0);
        EXPECT_EQ(Read(f, r.swfw) & 0x7FFFFFFFu, 0x30u);
        Write(f, r.swfw, 0x0);
        SetKnob(f, "swfw_fw_held", 0);
        EXPECT_EQ(Read(f, r.swfw) & 0x7FFFFFFFu, 0u);
        Write(f, r.swfw, 0x0);
        // regsmp_stuck: from Tqd on another agent holds REGSMP for the next N reads.
        SetKnob(f, "regsmp_stuck", 2);
        EXPECT_EQ(Read(f, r.swfw) & 0x80000000u, regsmp);
        EXPECT_EQ(Read(f, r.swfw) & 0x80000000u, regsmp);
        EXPECT_EQ(Read(f, r.swfw) & 0x80000000u, 0u) << "then free, and taken by this read";
        EXPECT_EQ(parvoxtest::Knob(f, "regsmp_stuck"), r.regsmp ? 0 : 2) << "only parts with REGSMP use it";
        Write(f, r.swfw, 0x0);
    }
}

TEST(ParvoxSemaphores, ShowNamesTheHolders) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqd);
    Read(f, 0x10140);        // SMBI taken
    Write(f, 0x10160, 0x2);  // PHY 0, REGSMP free
    SetKnob(f, "swfw_fw_held", 0x40);
    nlohmann::json shown;
    f->model().addToShow(shown);
    const nlohmann::json& s = shown["parvox"]["semaphores"];
    EXPECT_EQ(s["smbi"], true);
    EXPECT_EQ(s["regsmp"], false);
    EXPECT_EQ(s["software_bits"], "0x0002");
    EXPECT_EQ(s["firmware_bits"], "0x0040");
}
