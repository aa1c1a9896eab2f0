// The parallel flash of gqf 0x1079 behind its flash window, reached as the simulated drivers
// reach it: sized accesses (the tool driver's byte cycles) and whole dwords (the base driver's
// register requests, a narrow write arriving as a read and a write of its dword). Autoselect,
// the three ways of programming by part id, the chip erase with its toggle bit on the virtual
// clock, and the knobs.
#include <gtest/gtest.h>

#include "../module0/test_vosk_sim_support.h"
#include "kernel/register_window.h"
#include "model/vosk/vosk_parallel_flash.h"

namespace parallel_flash_test {

using namespace hostsim::vosk;
using hostsim::kernel::ReadBar0;
using hostsim::kernel::ReadBar0Sized;
using hostsim::kernel::WriteBar0;
using hostsim::kernel::WriteBar0Sized;

constexpr const char* kGqfAt = "0000:27:00.0";
constexpr uint32_t kEraseUs = 10000;  // the chip's erase time

nlohmann::json Knob(const char* name, int64_t value) {
    nlohmann::json j = nlohmann::json::object();
    j[name] = value;
    return j;
}

struct ParallelBoard {
    explicit ParallelBoard(nlohmann::json faults = nlohmann::json::object())
        : host({{kGqfAt, "0x1079", faults}}),
          f(host.at(kGqfAt)),
          flash(*vosktest::Model(f).parallelFlash()) {}

    void enableWrites(bool on) { vosktest::Write(f, kRegEecd, on ? kEecdFlashWriteEnabled : 0); }
    // Byte cycles of the tool driver's sized accesses.
    void put(uint32_t at, uint8_t value) { EXPECT_TRUE(WriteBar0Sized(*f, kRegisterWindow + at, 1, value)); }
    uint8_t get(uint32_t at) {
        uint32_t v = 0;
        EXPECT_TRUE(ReadBar0Sized(*f, kRegisterWindow + at, 1, &v));
        return (uint8_t)v;
    }
    // The same byte as the base driver's requests carry it: the dword read, one lane changed,
    // the dword written.
    void putDword(uint32_t at, uint8_t value) {
        const uint32_t base = kRegisterWindow + (at & ~3u);
        const uint32_t shift = (at & 3) * 8;
        const uint32_t v = vosktest::Read(f, base);
        vosktest::Write(f, base, (v & ~(0xFFu << shift)) | (uint32_t)value << shift);
    }
    uint8_t getDword(uint32_t at) {
        return (uint8_t)(vosktest::Read(f, kRegisterWindow + (at & ~3u)) >> ((at & 3) * 8));
    }
    void unlock(bool dwords) {
        for (const auto& [at, value] : {std::pair<uint32_t, uint8_t>{0x5555, 0xAA}, {0x2AAA, 0x55}}) {
            dwords ? putDword(at, value) : put(at, value);
        }
    }
    uint8_t stored(uint32_t at) {
        uint8_t v = 0;
        EXPECT_TRUE(flash.store().read(at, &v, 1));
        return v;
    }

    vosktest::Host host;
    hostsim::Function* f;
    ParallelFlash& flash;
};

TEST(VoskParallelFlash, TheWindowIsTheSecondMemoryBarAndLeavesTheFactoryWithAnOptionRom) {
    ParallelBoard b;
    const auto& d = b.f->description();
    const uint64_t flash = d.bar0Address + d.bar0Size;
    EXPECT_EQ(b.f->readConfig32(0x1C), (uint32_t)(flash & 0xFFFFFFF0u) | 0x4);
    EXPECT_EQ(b.f->readConfig32(0x20), (uint32_t)(flash >> 32));
    EXPECT_EQ(b.flash.id(), kParallelFlashDefaultId);
    EXPECT_EQ(b.flash.window().size(), 0x10000u);
    EXPECT_EQ(b.get(0), 0x55);
    EXPECT_EQ(b.get(1), 0xAA);
    // Past the window the access fails.
    uint32_t v = 0;
    EXPECT_FALSE(ReadBar0Sized(*b.f, kRegisterWindow + 0x10000, 1, &v));
}

// The tool driver's byte write reaches the part as one cycle; the same byte through dwords
// reaches it only when it changes what the array holds (a command byte equal to the array byte
// under it is lost there), and a register outside the window keeps working on dwords.
TEST(VoskParallelFlash, SizedAccessesAreBusCyclesAndDwordsOnlyCarryChangedLanes) {
    ParallelBoard b;
    b.enableWrites(true);
    const uint64_t before = b.flash.chip().writesSeen();
    b.put(0, 0x55);  // the array byte there is 0x55
    EXPECT_EQ(b.flash.chip().writesSeen(), before + 1);
    b.putDword(0, 0x55);
    EXPECT_EQ(b.flash.chip().writesSeen(), before + 1);
    b.putDword(0x5555, 0xF0);
    EXPECT_EQ(b.flash.chip().writesSeen(), before + 2);

    ASSERT_TRUE(WriteBar0Sized(*b.f, 0x5400, 4, 0x11223344));
    ASSERT_TRUE(WriteBar0Sized(*b.f, 0x5401, 1, 0xAB));
    uint32_t v = 0;
    ASSERT_TRUE(ReadBar0(*b.f, 0x5400, 4, &v));
    EXPECT_EQ(v, 0x1122AB44u);
}

TEST(VoskParallelFlash, AutoselectGivesTheIdOnBothPathsUntilReset) {
    for (bool dwords : {false, true}) {
        SCOPED_TRACE(dwords ? "dwords" : "bytes");
        ParallelBoard b;
        b.enableWrites(true);
        b.unlock(dwords);
        dwords ? b.putDword(0x5555, 0x90) : b.put(0x5555, 0x90);
        EXPECT_EQ(dwords ? b.getDword(0) : b.get(0), 0xBF);
        EXPECT_EQ(dwords ? b.getDword(1) : b.get(1), 0xB4);
        b.unlock(dwords);
        dwords ? b.putDword(0x5555, 0xF0) : b.put(0x5555, 0xF0);
        EXPECT_EQ(dwords ? b.getDword(0) : b.get(0), 0x55);
    }
}

// Each programming method of the part the knob picks, through byte cycles; nothing reaches the
// array while the adapter's flash writes are disabled.
TEST(VoskParallelFlash, ThePartTheKnobPicksProgramsItsOwnWay) {
    struct Case {
        uint16_t id;
        ParallelProgramming programming;
    };
    for (const Case& c : {Case{0xBFB4, ParallelProgramming::Byte}, Case{0x1FBA, ParallelProgramming::Page},
                          Case{0x31B4, ParallelProgramming::Verified}}) {
        SCOPED_TRACE(c.id);
        ParallelBoard b(Knob("parallel_flash_id", c.id));
        ASSERT_EQ(b.flash.id(), c.id);
        ASSERT_EQ(parallelFlashKindOf(c.id)->programming, c.programming);
        const uint8_t data[2] = {0x12, 0x34};
        auto program = [&] {
            if (c.programming == ParallelProgramming::Verified) {
                for (uint32_t i = 0; i < 2; ++i) {
                    b.put(0, 0x40);
                    b.put(0x8000 + i, data[i]);
                    b.host.advanceUs(20);
                    b.put(0, 0xC0);
                }
            } else if (c.programming == ParallelProgramming::Page) {
                b.unlock(false);
                b.put(0x5555, 0xA0);
                b.put(0x8000, data[0]);
                b.put(0x8001, data[1]);
                (void)b.get(0x8000);  // a read ends the page load
            } else {
                for (uint32_t i = 0; i < 2; ++i) {
                    b.unlock(false);
                    b.put(0x5555, 0xA0);
                    b.put(0x8000 + i, data[i]);
                    b.host.advanceUs(50);
                }
            }
            b.host.advanceUs(100);
        };
        b.enableWrites(false);
        program();
        EXPECT_EQ(b.stored(0x8000), 0xFF);
        b.enableWrites(true);
        program();
        EXPECT_EQ(b.stored(0x8000), 0x12);
        EXPECT_EQ(b.stored(0x8001), 0x34);
        EXPECT_EQ(b.get(0x8001), 0x34);
    }
}

// The chip erase runs on the virtual clock: bit 6 toggles between two reads of offset 0 while it
// runs, in byte cycles and in whole dwords alike; afterwards the array reads erased. With the
// stuck knob the toggling never ends.
TEST(VoskParallelFlash, ChipEraseTogglesBitSixUntilItsTimeIsOver) {
    for (bool dwords : {false, true}) {
        for (bool stuck : {false, true}) {
            SCOPED_TRACE(std::string(dwords ? "dwords" : "bytes") + (stuck ? ", stuck" : ""));
            ParallelBoard b(Knob("parallel_toggle_stuck", stuck ? 1 : 0));
            // Held, the host's time moves only by what is advanced: a loaded machine's real
            // time between the looks cannot run the erase out.
            b.host.clock.hold(true);
            b.enableWrites(true);
            auto write = [&](uint32_t at, uint8_t value) { dwords ? b.putDword(at, value) : b.put(at, value); };
            auto read = [&] { return dwords ? b.getDword(0) : b.get(0); };
            b.unlock(dwords);
            write(0x5555, 0x80);
            b.unlock(dwords);
            write(0x5555, 0x10);
            EXPECT_NE((read() ^ read()) & 0x40, 0) << "at once";
            b.host.advanceUs(kEraseUs / 2);
            EXPECT_NE((read() ^ read()) & 0x40, 0) << "half way";
            b.host.advanceUs(kEraseUs / 2 - 1);
            EXPECT_NE((read() ^ read()) & 0x40, 0) << "a microsecond before the end";
            b.host.advanceUs(1);
            if (stuck) {
                EXPECT_NE((read() ^ read()) & 0x40, 0) << "stuck: toggles past its time";
                b.host.advanceUs(kEraseUs);
                EXPECT_NE((read() ^ read()) & 0x40, 0) << "stuck: toggles long past its time";
            } else {
                EXPECT_EQ(read(), 0xFF);
                EXPECT_EQ(read(), 0xFF);
                EXPECT_EQ(b.stored(1), 0xFF);
            }
        }
    }
}

TEST(VoskParallelFlash, AByteThatNeverVerifiesKeepsItsOldValue) {
    ParallelBoard b(Knob("parallel_never_verifies", 0x8001));
    b.enableWrites(true);
    for (uint32_t at : {0x8000u, 0x8001u}) {
        b.unlock(false);
        b.put(0x5555, 0xA0);
        b.put(at, 0x00);
        b.host.advanceUs(50);
    }
    // The knob holds the offset + 1: 0x8000 is the byte that never programs.
    EXPECT_EQ(b.stored(0x8000), 0xFF);
    EXPECT_EQ(b.stored(0x8001), 0x00);
}

}  // namespace parallel_flash_test
