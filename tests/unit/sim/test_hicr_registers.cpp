// The firmware-restart registers of the plain device model: which generations have them, the
// restart that two control writes make, the counter, and the fault knobs.
#include <gtest/gtest.h>

#include "model/device_model.h"
#include "model/function.h"
#include "test_host_fixture.h"

using hostsim::Function;
using hostsim::PciLocation;

namespace {

// The four added functions sit beside the default preset's own, and the tests pick them by
// location. 19:00.0 and 1a:00.0 share family and device id and differ in MAC type, 0x45 against
// 20, so a difference between them comes from the MAC type. 3c:00.0 has both the restart and the
// counter, while 3d:00.0 has the restart without a counter.
nlohmann::json HicrHost() {
    nlohmann::json d = hostsim::Host::preset("default");
    d["functions"].push_back(
        {{"location", "0000:19:00.0"}, {"family", "gigabit"}, {"device_id", "0x1533"}, {"mac_type", "0x45"}});
    d["functions"].push_back(
        {{"location", "0000:1a:00.0"}, {"family", "gigabit"}, {"device_id", "0x1533"}, {"mac_type", "20"}});
    d["functions"].push_back(
        {{"location", "0000:3c:00.0"}, {"family", "10g"}, {"device_id", "0x1563"}, {"mac_type", "6"}});
    d["functions"].push_back(
        {{"location", "0000:3d:00.0"}, {"family", "10g"}, {"device_id", "0x10FB"}, {"mac_type", "2"}});
    return d;
}

// The parsed location is dereferenced unchecked, so the text must be a valid PCI location. The
// returned function is owned by the host and is usable only while `h` lives.
Function* At(simtest::TempHost& h, const char* location) { return h.host->function(*PciLocation::parse(location)); }

// A refused read is reported but does not stop the test: the value then stays 0 unless the call
// wrote it.
uint32_t Read(Function* f, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_TRUE(f->readRegister(offset, &value));
    return value;
}

// The restart needs this order: 0x40 must already stand in the control register when 0xC0 adds bit
// 7 to it. An ASSERT here leaves only this helper, so the calling test goes on after a refused
// write.
void Restart(Function* f, uint32_t control) {
    ASSERT_TRUE(f->writeRegister(control, 0x40));
    ASSERT_TRUE(f->writeRegister(control, 0xC0));
}

}  // namespace

// Each row gives a family and MAC type and the register offsets expected for them. A counter of 0
// on a present row means the generation has a status register but no counter, as for 10g type 2.
// The offsets of a row that is not present are not compared.
TEST(HicrRegisters, GenerationsAndTheirRegisters) {
    struct Row {
        const char* family;
        uint32_t macType;
        bool present;
        uint32_t status;
        uint32_t counter;
    } rows[] = {
        {"gigabit", 0x45, true, 0x5B54, 0}, {"gigabit", 0x40, true, 0x5B54, 0},
        {"gigabit", 0x46, false, 0, 0},     {"gigabit", 34, false, 0, 0},
        {"10g", 2, true, 0x10148, 0},       {"10g", 4, true, 0x10148, 0},
        {"10g", 6, true, 0x10148, 0x15F40}, {"10g", 1, false, 0, 0},
        {"10g", 0x30004, false, 0, 0},      {"40g", 0x50001, false, 0, 0},
    };
    for (const Row& row : rows) {
        hostsim::FunctionDescription d;
        d.family = row.family;
        d.macType = row.macType;
        const auto layout = hostsim::hicrLayout(d);
        EXPECT_EQ(layout.has_value(), row.present) << row.family << " " << row.macType;
        // A wrong presence is already reported above; the offsets are looked at only when there is
        // a layout to read.
        if (layout) {
            EXPECT_EQ(layout->status, row.status);
            EXPECT_EQ(layout->counter, row.counter);
        }
    }
}

TEST(HicrRegisters, TwoControlWritesRestartTheFirmwareAndCountIt) {
    simtest::TempHost h(HicrHost());
    Function* f = At(h, "0000:3c:00.0");
    EXPECT_EQ(Read(f, 0x10148) & 0x8000, 0x8000u) << "the firmware is valid from the start";
    EXPECT_EQ(Read(f, 0x15F40), 0u);
    // With no knob set the restart is complete at once: the very next counter read shows 1 and the
    // valid bit is back.
    Restart(f, 0x15F00);
    EXPECT_EQ(Read(f, 0x15F40), 1u);
    EXPECT_EQ(Read(f, 0x10148) & 0x8000, 0x8000u);
    // 0xC0 alone, or 0x40 alone, restarts nothing.
    ASSERT_TRUE(f->writeRegister(0x15F00, 0x00));
    ASSERT_TRUE(f->writeRegister(0x15F00, 0xC0));
    // The control register is cleared again so that the 0x40 is tried from zero as well. Being the
    // last write, it is also what the read of 0x15F00 shows, with bit 0 added: 0x40 | 0x01 = 0x41.
    ASSERT_TRUE(f->writeRegister(0x15F00, 0x00));
    ASSERT_TRUE(f->writeRegister(0x15F00, 0x40));
    EXPECT_EQ(Read(f, 0x15F40), 1u);
    EXPECT_EQ(Read(f, 0x15F00), 0x41u) << "with the host interface's enable bit";
    // The counter does not take writes; the status keeps its other bits.
    ASSERT_TRUE(f->writeRegister(0x15F40, 7));
    ASSERT_TRUE(f->writeRegister(0x10148, 0x12));
    EXPECT_EQ(Read(f, 0x15F40), 1u);
    // 0x12 was written and bit 15, the valid bit, stays the model's own: 0x8000 | 0x12 = 0x8012.
    EXPECT_EQ(Read(f, 0x10148), 0x8012u);
}

TEST(HicrRegisters, FirmwareComesBackAfterSomeStatusReads) {
    simtest::TempHost h(HicrHost());
    Function* f = At(h, "0000:3c:00.0");
    // The knob counts status reads. With 3, the next three reads of 0x10148 show bit 15 clear and
    // use the count up. The counter read that comes first takes nothing from it.
    f->update([](hostsim::FunctionDescription& d) { d.faults["hicr_restart_polls"] = 3; });
    Restart(f, 0x15F00);
    EXPECT_EQ(Read(f, 0x15F40), 0u) << "still restarting";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Read(f, 0x10148) & 0x8000, 0u) << i;
    }
    // Once the restart has taken its time both registers show it.
    EXPECT_EQ(Read(f, 0x15F40), 1u);
    EXPECT_EQ(Read(f, 0x10148) & 0x8000, 0x8000u);
}

TEST(HicrRegisters, FaultKnobs) {
    simtest::TempHost h(HicrHost());
    Function* f = At(h, "0000:3c:00.0");
    // Unlike a polls count, this knob does not run out: ten status reads still find bit 15 clear,
    // and the counter stays at 0 because the restart does not complete.
    f->update([](hostsim::FunctionDescription& d) { d.faults["hicr_firmware_stuck"] = 1; });
    Restart(f, 0x15F00);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Read(f, 0x10148) & 0x8000, 0u);
    }
    EXPECT_EQ(Read(f, 0x15F40), 0u);
    // An absent counter reads as all ones. The knob is added while the stuck one is still set, so
    // the value changes from 0 to 0xFFFFFFFF without a restart in between.
    f->update([](hostsim::FunctionDescription& d) { d.faults["hicr_counter_absent"] = 1; });
    EXPECT_EQ(Read(f, 0x15F40), 0xFFFFFFFFu);
}

TEST(HicrRegisters, OtherFunctionsKeepPlainRegisters) {
    simtest::TempHost h(HicrHost());
    Function* plain = At(h, "0000:1a:00.0");  // gigabit (adapter) MAC type 20: no such registers
    ASSERT_TRUE(plain->writeRegister(0x8F00, 0x40));
    ASSERT_TRUE(plain->writeRegister(0x8F00, 0xC0));
    EXPECT_EQ(Read(plain, 0x8F00), 0xC0u);
    EXPECT_EQ(Read(plain, 0x5B54), 0u);
    // 10g MAC type 2 has control and status registers but a counter offset of 0 in its layout, so
    // 0x15F40 is ordinary storage: the restart leaves it at 0, and the 9 written below is read
    // back.
    Function* noCounter = At(h, "0000:3d:00.0");
    Restart(noCounter, 0x15F00);
    EXPECT_EQ(Read(noCounter, 0x15F40), 0u) << "a plain register on this generation";
    ASSERT_TRUE(noCounter->writeRegister(0x15F40, 9));
    EXPECT_EQ(Read(noCounter, 0x15F40), 9u);
}
