// The simulated 10-gigabit adapter's registers: control and its resets, status, the EEPROM
// read and write registers and the EEPROM's factory contents, link status, the module cage
// pin, and clear-on-read statistics.
#include <gtest/gtest.h>

#include "model/parvox/parvox_eeprom_image.h"
#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::SetKnob;
using parvoxtest::Write;

namespace {

constexpr const char* kTqb = "0000:3d:00.0";
// Port 1 differs from port 0 in the function number alone. That number picks the function field in
// the status register and the LAN section in the EEPROM, so both ports are needed to tell the two
// cases apart.
constexpr const char* kTqbPort1 = "0000:3d:00.1";
constexpr const char* kTqe = "0000:3b:00.0";
constexpr const char* kTqk = "0000:41:00.0";

parvoxtest::Host MakeHost() {
    return parvoxtest::Host({{kTqb, "0x10FB"}, {kTqbPort1, "0x10FB"}, {kTqe, "0x1563"}, {kTqk, "0x57B0"}});
}

// Starts a read by writing the word address from bit 2 up with the start bit 0 (word 0x2D is
// written as 0xB5), then polls until bit 1 says done and takes the data from the upper half.
// `polls` gets the 1-based number of the read that saw done. After ten polls without it, the test
// is marked failed, 0 is returned and `polls` stays as it was.
uint16_t EerdRead(hostsim::Function* f, uint32_t word, int* polls = nullptr) {
    Write(f, 0x10014, word << 2 | 1);
    for (int i = 1; i <= 10; ++i) {
        const uint32_t v = Read(f, 0x10014);
        if ((v & 2) != 0) {
            if (polls != nullptr) {
                *polls = i;
            }
            return (uint16_t)(v >> 16);
        }
    }
    ADD_FAILURE() << "EERD never done";
    return 0;
}

// Same layout as the read register, with the data in the upper half: 0xBEEF for word 0x1234 is
// written as 0xBEEF48D1. Done is expected on the very first read, so this helper does not fit an
// access made with eerd_stuck set.
void EewrWrite(hostsim::Function* f, uint32_t word, uint16_t value) {
    Write(f, 0x10018, word << 2 | (uint32_t)value << 16 | 1);
    EXPECT_NE(Read(f, 0x10018) & 2, 0u);
}

// The first address byte sits in the lowest bits of 0x5400 and the last two in the low half of
// 0x5404. The masks drop the upper half of 0x5404, so its bit 31 needs a check of its own.
std::string MacOf(hostsim::Function* f) {
    const uint32_t low = Read(f, 0x5400);
    const uint32_t high = Read(f, 0x5404);
    char text[32];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", low & 0xFF, (low >> 8) & 0xFF, (low >> 16) & 0xFF,
             low >> 24, high & 0xFF, (high >> 8) & 0xFF);
    return text;
}

}  // namespace

TEST(ParvoxRegisters, ResetBitsClearThemselvesAndAResetRestoresTheTables) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqb);
    EXPECT_EQ(MacOf(f), f->description().macAddress) << "entry 0 holds the EEPROM's address";
    EXPECT_NE(Read(f, 0x5404) & 0x80000000u, 0u);
    Write(f, 0x5408, 0x11223344);  // entry 1
    Write(f, 0x5200, 0xFFFF);      // a multicast-table word
    // Entry 0 is spoiled on purpose: the later MacOf match then shows that the reset loaded the
    // address again and did not just leave it alone.
    Write(f, 0x5400, 0xAABBCCDD);
    Write(f, 0x0, 0x04000000);
    // The read itself moves the reset on, so these two checks depend on their order. The mask also
    // covers the link reset bit 0x8, which must not appear here.
    EXPECT_EQ(Read(f, 0x0) & 0x04000008u, 0x04000000u) << "the first read still sees the reset";
    EXPECT_EQ(Read(f, 0x0) & 0x04000008u, 0u);
    EXPECT_EQ(Read(f, 0x5408), 0u);
    EXPECT_EQ(Read(f, 0x5200), 0u);
    EXPECT_EQ(MacOf(f), f->description().macAddress);
    EXPECT_EQ(Read(f, 0x200), 0x0F040100u) << "the LEDs' reset modes";
    // A link reset touches no table.
    Write(f, 0x5200, 0x5);
    // Both bits go in with one write, 0xC, but only 0x8 is a reset bit: the first read gives 0xC
    // and the second 0x4.
    Write(f, 0x0, 0x8 | 0x4);
    EXPECT_EQ(Read(f, 0x0), 0xCu);
    EXPECT_EQ(Read(f, 0x0), 0x4u) << "primary disable stays";
    EXPECT_EQ(Read(f, 0x5200), 0x5u);
    // reset_stuck: the next reset's bits never clear; the one after it works again.
    SetKnob(f, "reset_stuck", 1);
    // This reset uses up the knob's count of one. An ordinary reset shows its bit for one read, so
    // twenty set reads in a row can only come from the knob.
    Write(f, 0x0, 0x04000000);
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(Read(f, 0x0) & 0x04000000u, 0u);
    }
    Write(f, 0x0, 0x04000000);
    // Discards the one read that still sees the reset, so the next one must find the bit clear.
    Read(f, 0x0);
    EXPECT_EQ(Read(f, 0x0) & 0x04000000u, 0u);
    EXPECT_EQ(parvoxtest::Knob(f, "reset_stuck"), 0);
}

TEST(ParvoxRegisters, StatusShowsTheFunctionAndThePrimaryDisable) {
    auto h = MakeHost();
    EXPECT_EQ(Read(h.at(kTqb), 0x8) & 0xC, 0x0u);
    // Bits 2 and 3 carry the function number, so function 1 reads as 0x4.
    EXPECT_EQ(Read(h.at(kTqbPort1), 0x8) & 0xC, 0x4u);
    for (const char* location : {kTqe, kTqk}) {
        SCOPED_TRACE(location);
        hostsim::Function* f = h.at(location);
        EXPECT_NE(Read(f, 0x8) & (1u << 19), 0u) << "requests may be pending while the primary is enabled";
        Write(f, 0x0, 0x4);
        EXPECT_EQ(Read(f, 0x8) & (1u << 19), 0u);
        uint16_t status = 0;
        // Level 1 sets only the status register's bit 19, level 2 also sets bit 5 of the
        // config-space word at 0xAA, and level 0 gives control back to the primary disable. That
        // disable is still set from above, so a set bit 19 here comes from the knob.
        struct Row {
            int64_t level;
            bool bit19;
            bool transactions;
        } rows[] = {{1, true, false}, {2, true, true}, {0, false, false}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.level);
            SetKnob(f, "primary_pending", row.level);
            EXPECT_EQ((Read(f, 0x8) & (1u << 19)) != 0, row.bit19);
            ASSERT_TRUE(f->readConfig(0xAA, &status, 2));
            EXPECT_EQ((status & 0x20) != 0, row.transactions);
        }
    }
}

TEST(ParvoxRegisters, EerdAndEewrReachTheEepromWords) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqb);
    // The model gives direct access to the EEPROM words, so a write can be checked without relying
    // on the read register under test.
    auto* model = dynamic_cast<hostsim::parvox::ParvoxModel*>(&f->model());
    ASSERT_NE(model, nullptr);
    int polls = 0;
    EXPECT_EQ(EerdRead(f, 0x2D, &polls), 0x10FB) << "ETrack id low half: the device id";
    EXPECT_EQ(polls, (int)hostsim::parvox::kEerdBusyReads + 1) << "done on the poll after the busy ones";
    EXPECT_EQ(EerdRead(f, 0x2E), 0x8000);
    EXPECT_NE(Read(f, 0x10018) & 2, 0u) << "the write register is idle (done) before a first write";
    EewrWrite(f, 0x1234, 0xBEEF);
    EXPECT_EQ(model->eeprom().word(0x1234), 0xBEEF);
    EXPECT_EQ(EerdRead(f, 0x1234), 0xBEEF);
    // The EEPROM is the function's file: another process (here a new host object) sees it.
    auto again = hostsim::Host::open(h.temp.dir);
    hostsim::Function* g = again->function(*hostsim::PciLocation::parse(kTqb));
    EXPECT_EQ(EerdRead(g, 0x1234), 0xBEEF);

    // eerd_stuck: the next access never finishes (an EEWR is not carried out).
    SetKnob(f, "eerd_stuck", 1);
    // Written by hand because EewrWrite expects done at once. The read after the loop finishes
    // normally and still finds 0xBEEF, so the knob held up a single access and 0x5555 was not
    // stored.
    Write(f, 0x10018, 0x1234u << 2 | 0x5555u << 16 | 1);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Read(f, 0x10018) & 2, 0u);
    }
    EXPECT_EQ(EerdRead(f, 0x1234), 0xBEEF);
    // eeprom_absent: no part answers.
    SetKnob(f, "eeprom_absent", 1);
    EXPECT_EQ(Read(f, 0x10010) & 0x100, 0u);
    // With no part, accesses still finish: a read gives all ones and a write is dropped. The last
    // read, once the knob is cleared, finds the old 0xBEEF and so proves the drop.
    EXPECT_EQ(EerdRead(f, 0x1234), 0xFFFF);
    EewrWrite(f, 0x1234, 0x0000);
    SetKnob(f, "eeprom_absent", 0);
    EXPECT_EQ(EerdRead(f, 0x1234), 0xBEEF);
}

TEST(ParvoxRegisters, TheFactoryEepromHoldsWhatTheSharedCodeReads) {
    auto h = MakeHost();
    for (const char* location : {kTqb, kTqbPort1, kTqe}) {
        SCOPED_TRACE(location);
        hostsim::Function* f = h.at(location);
        // This compares pointers, not text. It works because the loop's list is built from the
        // same constants; a location spelled out as a literal or held in a std::string would need
        // a string comparison.
        const uint32_t words = location == kTqe ? 0x4000 : 0x2000;
        std::vector<uint16_t> w(words);
        for (uint32_t i = 0; i < words; ++i) {
            w[i] = dynamic_cast<hostsim::parvox::ParvoxModel&>(f->model()).eeprom().word(i);
        }
        // Checksum: words 0x00-0x3F and the pointer blocks sum to 0xBABA; Tqe's shadow RAM,
        // with its module directory, follows its own rule (parvox_tqe_nvm).
        if (location == kTqe) {
            EXPECT_EQ(w[0x3F], hostsim::parvox::tqeChecksum(w));
            EXPECT_EQ(w[0x41], hostsim::parvox::kTqeModuleUnits);
        } else {
            // The sum wraps at 16 bits and includes word 0x3F, which holds whatever brings the
            // total to 0xBABA. If all the other summed words came to 0xB000, it would hold 0x0ABA.
            uint16_t sum = 0;
            for (uint32_t i = 0; i <= 0x3F; ++i) {
                sum = (uint16_t)(sum + w[i]);
            }
            int blocks = 0;
            for (uint32_t p = 0x03; p <= 0x0E; ++p) {
                // 0 and 0xFFFF mark a pointer without a block; following 0xFFFF would index past
                // the end of `w`.
                if (w[p] == 0 || w[p] == 0xFFFF) {
                    continue;
                }
                ++blocks;
                // A block's first word is its length, which counts the words after it and is not
                // summed itself: a length of 3 at p adds p+1 to p+3.
                for (uint32_t i = 1; i <= w[w[p]]; ++i) {
                    sum = (uint16_t)(sum + w[w[p] + i]);
                }
            }
            EXPECT_EQ(sum, 0xBABA);
            // Without a minimum, an image with no blocks at all would pass and the pointer walk
            // would go untested.
            EXPECT_GE(blocks, 4);
        }
        // The LAN section of the function's port holds its MAC address, low byte first.
        const uint16_t lan = w[(f->description().location.function & 1) != 0 ? 0x0A : 0x09];
        char mac[32];
        snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", w[lan + 1] & 0xFF, w[lan + 1] >> 8,
                 w[lan + 2] & 0xFF, w[lan + 2] >> 8, w[lan + 3] & 0xFF, w[lan + 3] >> 8);
        EXPECT_EQ(mac, f->description().macAddress);
        // Part number in string form, its block's length first.
        ASSERT_EQ(w[0x15], 0xFAFA);
        std::string pba;
        // This length counts its own word, hence `<` where the checksum blocks use `<=`: ten
        // characters take five words, so the length is 6. The high byte comes first, the reverse
        // of the MAC address.
        for (uint32_t i = 1; i < w[w[0x16]]; ++i) {
            pba += (char)(w[w[0x16] + i] >> 8);
            pba += (char)(w[w[0x16] + i] & 0xFF);
        }
        EXPECT_EQ(pba, "G12345-001");
        // ETrack id 0x8000xxxx (bit 15 of word 0x2E: that word is the high half).
        EXPECT_EQ((uint32_t)w[0x2E] << 16 | w[0x2D], 0x80000000u | f->description().deviceId);
        // OEM version words, SAN MAC block, world-wide-name prefixes, device capabilities.
        EXPECT_NE(w[w[0x17] + 0x83], 0xFFFF);
        EXPECT_NE(w[w[0x17] + 0x84], 0xFFFF);
        EXPECT_NE(w[0x28], 0xFFFF);
        EXPECT_EQ(w[w[0x27]] & 1, 1);
        EXPECT_EQ(w[w[0x27] + 7], 0x1000);
        EXPECT_EQ(w[w[0x27] + 8], 0x2000);
        EXPECT_EQ(w[0x2C] & 0x80, 0x80);
        // The thermal-sensor block on tqb only: configuration bits 3-5 clear, three sensors.
        if (location == kTqe) {
            EXPECT_EQ(w[0x26], 0xFFFF);
        } else {
            EXPECT_EQ(w[w[0x26]] & 0x38, 0);
            EXPECT_EQ(w[w[0x26]] & 0x7, 3);
        }
    }
}

// The image builder is called directly with a default description. At 0x100 words the pointers
// stay 0xFFFF and words 0x15 and 0x16 hold the part number itself instead of a marker and a
// pointer, so the checksum covers words 0x00-0x3F alone.
TEST(ParvoxRegisters, AnEepromTooSmallForTheBlocksKeepsTheNumberForm) {
    const std::vector<uint16_t> w = hostsim::parvox::buildFactoryEeprom(hostsim::FunctionDescription{}, 0x100);
    EXPECT_EQ(w.size(), 0x100u);
    EXPECT_EQ(w[0x15], 0x1234);
    EXPECT_EQ(w[0x16], 0x5678);
    uint16_t sum = 0;
    for (uint32_t i = 0; i <= 0x3F; ++i) {
        sum = (uint16_t)(sum + w[i]);
    }
    EXPECT_EQ(sum, 0xBABA);
    for (uint32_t p = 0x03; p <= 0x0E; ++p) {
        EXPECT_EQ(w[p], 0xFFFF);
    }
}

// The same knob value can read differently by generation: 0x800 gives 0xD8000000 on Tqe and Tqk
// but 0xD0000000 on tqb, which lacks bit 27. Knob 1 forces the link down, while 0 leaves it to the
// function's description.
TEST(ParvoxRegisters, LinkStatusFollowsTheLinkKnob) {
    auto h = MakeHost();
    struct Row {
        const char* location;
        int64_t knob;
        uint32_t links;
    } rows[] = {
        {kTqb, 0, 0xF0000000},     {kTqb, 1, 0},
        {kTqb, 0x20, 0xE0000000},  {kTqb, 0x8, 0xD0000000},
        {kTqb, 0x2, 0xC0000000},   {kTqb, 0x400, 0xF0000000},
        {kTqe, 0x400, 0xF8000000}, {kTqe, 0x800, 0xD8000000},
        {kTqk, 0x800, 0xD8000000}, {kTqb, 0x800, 0xD0000000},
        {kTqe, 0x80, 0xF0000000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.location) + " " + std::to_string(row.knob));
        hostsim::Function* f = h.at(row.location);
        SetKnob(f, "link", row.knob);
        EXPECT_EQ(Read(f, 0x42A4), row.links);
    }
    hostsim::Function* f = h.at(kTqb);
    // The knob must be back at 0, since the last tqb row left 0x800 in it and only 0 lets the
    // description's "Down" show.
    SetKnob(f, "link", 0);
    f->update([](hostsim::FunctionDescription& d) { d.link = "Down"; });
    EXPECT_EQ(Read(f, 0x42A4), 0u);
}

TEST(ParvoxRegisters, TheModuleCagePinAndClearOnReadStatistics) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqb);
    EXPECT_NE(Read(f, 0x20) & 0x4, 0u) << "tqb's cage holds its default module";
    // Module value 1 stands for an empty cage, so the pin drops.
    SetKnob(f, "module", 1);
    EXPECT_EQ(Read(f, 0x20) & 0x4, 0u);
    for (uint32_t counter : {0x4000u, 0x3FA0u, 0x405Cu, 0x1030u + 0x40 * 3, 0x8704u}) {
        // The write seeds the counter with a value that cannot be mistaken for a cleared one; the
        // first read returns it and clears it. The per-queue entry is queue 3, at 0x10F0.
        Write(f, counter, 17);
        EXPECT_EQ(Read(f, counter), 17u);
        EXPECT_EQ(Read(f, counter), 0u) << std::hex << counter;
    }
    Write(f, 0x1028, 17);  // a queue's control register is no counter
    EXPECT_EQ(Read(f, 0x1028), 17u);
    EXPECT_EQ(Read(f, 0x1028), 17u);
}
