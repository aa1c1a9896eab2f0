// The knobs of the flash parts a family model embeds, on the gqab model that hosts the serial NOR
// chip and the FLSW block in front of it: each knob set on the function changes what a FLSW
// cycle does, and an unset one changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../module0/test_vosk_sim_support.h"
#include "model/vosk/vosk_flash_nvm.h"

namespace {

using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::Write;

constexpr const char* kPartKnobsBoard = "0000:30:00.0";
constexpr uint32_t kCycleAccepted = 1u << 28;
constexpr uint32_t kCycleBusy = 1u << 29;
constexpr uint32_t kCycleDone = 1u << 30;
constexpr uint32_t kCycleError = 1u << 31;
constexpr uint32_t kFlswReadCommand = 0x0000000;
constexpr uint32_t kFlswWriteCommand = 0x1000000;
constexpr uint32_t kFlswEraseCommand = 0x2000000;
constexpr uint32_t kPartKnobsErasedAt = kFreeAreaAt;  // the factory leaves the free area erased

uint32_t PartKnobsFlashDword(FlashNvm& nvm, uint32_t at) {
    uint32_t v = 0;
    EXPECT_TRUE(nvm.flash()->read(at, &v, 4));
    return v;
}

// One FLSW command of `bytes` at `address`; the control register as it reads right after.
uint32_t PartKnobsIssue(hostsim::Function* f, uint32_t command, uint32_t address, uint32_t bytes) {
    Write(f, kRegFlswCount, bytes);
    Write(f, kRegFlswControl, command | address);
    return Read(f, kRegFlswControl);
}

TEST(FlashPartKnobs, TheGqabChipAndItsFlswFollowTheFunctionsKnobs) {
    enum class Step { Read, Write, Erase };
    struct Case {
        const char* knob;
        int64_t value;
        Step step;
        bool ends;       // the cycle ends (bit 30) within a second of the clock
        bool error;      // and shows the error bit
        bool changes;    // the flash took the write or the erase
        uint32_t polls;  // control reads that still show the cycle running after its time (busy reads)
    };
    const Case cases[] = {
        {"none", 0, Step::Write, true, false, true, 0},
        {"nor_busy_reads", 3, Step::Write, true, false, true, 3},
        {"nor_program_fail_at", 1, Step::Write, false, false, false, 0},
        {"nor_protect_at_power_on", 0x3C, Step::Write, true, false, false, 0},
        {"nor_erase_fail", 1, Step::Erase, false, false, false, 0},
        {"flsw_cycle_error", 1, Step::Read, true, true, false, 0},
        // A failed NVM write step: the command is taken, does nothing, and its cycle ends with
        // the error bit.
        {"flash_write_fail_after", 1, Step::Write, true, true, false, 0},
        {"flash_write_fail_after", 1, Step::Erase, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        nlohmann::json faults = nlohmann::json::object();
        if (std::string(c.knob) != "none") {
            faults[c.knob] = c.value;
        }
        vosktest::Host host({{kPartKnobsBoard, "0x1533", faults}});
        hostsim::Function* f = host.at(kPartKnobsBoard);
        FlashNvm& nvm = *vosktest::Model(f).flashNvm();
        const uint32_t sector = kPartKnobsErasedAt & ~(hostsim::kFlashSector - 1);
        if (c.step == Step::Erase) {
            ASSERT_TRUE(nvm.flash()->replace(sector, "\x5A\x5A\x5A\x5A", 4));
        }
        uint32_t control = 0;
        switch (c.step) {
        case Step::Read: control = PartKnobsIssue(f, kFlswReadCommand, 0, 4); break;
        case Step::Write:
            control = PartKnobsIssue(f, kFlswWriteCommand, kPartKnobsErasedAt, 4);
            Write(f, kRegFlswData, 0x12345678);
            break;
        case Step::Erase: control = PartKnobsIssue(f, kFlswEraseCommand, sector, 0); break;
        }
        EXPECT_NE(control & kCycleAccepted, 0u);
        host.advanceUs(1000000);
        uint32_t running = 0;
        for (uint32_t i = 0; i < 10 && ((control = Read(f, kRegFlswControl)) & kCycleDone) == 0; ++i) {
            EXPECT_NE(control & kCycleBusy, 0u);
            ++running;
        }
        EXPECT_EQ((control & kCycleDone) != 0, c.ends);
        EXPECT_EQ((control & kCycleError) != 0, c.error);
        if (c.ends) {
            EXPECT_EQ(running, c.polls);
        }
        switch (c.step) {
        case Step::Read: break;
        case Step::Write:
            EXPECT_EQ(PartKnobsFlashDword(nvm, kPartKnobsErasedAt), c.changes ? 0x12345678u : 0xFFFFFFFFu);
            break;
        case Step::Erase: EXPECT_EQ(PartKnobsFlashDword(nvm, sector), c.changes ? 0xFFFFFFFFu : 0x5A5A5A5Au); break;
        }
    }
}

// The failed step fails once: the next command runs and its cycle shows no error.
TEST(FlashPartKnobs, AFailedFlswStepFailsOnce) {
    vosktest::Host host({{kPartKnobsBoard, "0x1533", {{"flash_write_fail_after", 1}}}});
    hostsim::Function* f = host.at(kPartKnobsBoard);
    FlashNvm& nvm = *vosktest::Model(f).flashNvm();
    for (uint32_t value : {0x12345678u, 0x12005600u}) {
        PartKnobsIssue(f, kFlswWriteCommand, kPartKnobsErasedAt, 4);
        Write(f, kRegFlswData, value);
        host.advanceUs(1000000);
    }
    EXPECT_EQ(Read(f, kRegFlswControl) & (kCycleDone | kCycleError), kCycleDone);
    EXPECT_EQ(PartKnobsFlashDword(nvm, kPartKnobsErasedAt), 0x12005600u);
}

}  // namespace
