// The simulated legacy gigabit parts: the management pins of gqd's copper part and its PHY
// reset line, the duplicate control register, the EEPROM-control kind and size bits, the SPI
// parts' size word, the fibre part's signal pin and the packet-buffer split.
#include "test_vosk_sim_support.h"

#include "model/vosk/vosk_eeprom_image.h"
#include "model/vosk/vosk_legacy.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::SetKnob;
using vosktest::Write;

namespace {

// A host's side of the management pins, written here from the frame layout alone.
struct Pins {
    Function* f;
    uint32_t ctrl() { return Read(f, kRegCtrl); }
    void edge(uint32_t v, bool high) {
        Write(f, kRegCtrl, high ? v | kCtrlMdioClock | kCtrlMdioClockOut : (v & ~kCtrlMdioClock) | kCtrlMdioClockOut);
    }
    void out(uint64_t bits, int count) {
        uint32_t v = ctrl() | kCtrlMdioDataOut | kCtrlMdioClockOut;
        for (int i = count - 1; i >= 0; --i) {
            v = ((bits >> i) & 1) != 0 ? v | kCtrlMdioData : v & ~kCtrlMdioData;
            Write(f, kRegCtrl, v);
            edge(v, true);
            edge(v, false);
        }
    }
    uint16_t in() {
        uint32_t v = ctrl() & ~(kCtrlMdioDataOut | kCtrlMdioData);
        Write(f, kRegCtrl, v);
        edge(v, true);  // turnaround
        edge(v, false);
        uint16_t value = 0;
        for (int i = 0; i < 16; ++i) {
            edge(v, true);
            value = (uint16_t)(value << 1 | ((ctrl() & kCtrlMdioData) != 0 ? 1 : 0));
            edge(v, false);
        }
        edge(v, true);
        edge(v, false);
        return value;
    }
    uint16_t read(uint32_t address, uint32_t reg) {
        out(0xFFFFFFFF, 32);
        out(0x1800 | address << 5 | reg, 14);
        return in();
    }
    void write(uint32_t address, uint32_t reg, uint16_t value) {
        out(0xFFFFFFFF, 32);
        out(0x50020000u | address << 23 | reg << 18 | value, 32);
    }
};

TEST(VoskSimLegacy, ManagementPinsCarryFramesToThePhy) {
    vosktest::Host host({{"0000:18:00.0", "0x1004"}});
    Pins pins{host.at("0000:18:00.0")};
    EXPECT_EQ(pins.read(1, 2), 0x0141);  // the identifier's high half
    EXPECT_EQ(pins.read(1, 3), 0x0C50);
    pins.write(1, 4, 0x0DE1);
    EXPECT_EQ(pins.read(1, 4), 0x0DE1);
    // Nothing answers at another address, and a frame without its preamble is not seen.
    EXPECT_EQ(pins.read(2, 2), 0xFFFF);
    pins.out(0x1800 | 1 << 5 | 2, 14);
    EXPECT_EQ(pins.in(), 0xFFFF);
    EXPECT_EQ(pins.read(1, 2), 0x0141);  // and the next proper frame is
    SetKnob(pins.f, "mdio_all_ones", 1);
    EXPECT_EQ(pins.read(1, 2), 0xFFFF);
}

TEST(VoskSimLegacy, PhyResetLineHoldsAndRestoresThePhy) {
    vosktest::Host host({{"0000:18:00.0", "0x1004"}});
    Pins pins{host.at("0000:18:00.0")};
    const uint16_t powerOn = pins.read(1, 4);
    pins.write(1, 4, 0x0DE1);
    const uint32_t ext = Read(pins.f, kRegCtrlExt);
    Write(pins.f, kRegCtrlExt, (ext & ~kCtrlExtPhyResetLine) | kCtrlExtPhyResetOut);  // held
    EXPECT_EQ(pins.read(1, 2), 0xFFFF);
    Write(pins.f, kRegCtrlExt, ext | kCtrlExtPhyResetOut | kCtrlExtPhyResetLine);  // released
    EXPECT_EQ(pins.read(1, 2), 0x0141);
    EXPECT_EQ(pins.read(1, 4), powerOn);
}

TEST(VoskSimLegacy, DuplicateControlRegisterResetsOnlyOnGqf) {
    vosktest::Host host({{"0000:18:00.0", "0x1079"}, {"0000:19:00.0", "0x100E"}});
    for (const char* at : {"0000:18:00.0", "0000:19:00.0"}) {
        Function* f = host.at(at);
        Write(f, kRegRal, 0x11111111);
        EXPECT_EQ(Read(f, kRegCtrlDuplicate), Read(f, kRegCtrl));
        // A reset that never ends keeps its bit in view however long the reads take (the
        // model's clock also runs with real time).
        SetKnob(f, "reset_stuck", 1);
        Write(f, kRegCtrlDuplicate, Read(f, kRegCtrl) | kCtrlDeviceReset);
    }
    Function* gqf = host.at("0000:18:00.0");
    Function* gqa = host.at("0000:19:00.0");
    EXPECT_NE(Read(gqf, kRegCtrl) & kCtrlDeviceReset, 0u);
    EXPECT_NE(Read(gqf, kRegRal), 0x11111111u);  // the reset reloaded the station address
    EXPECT_EQ(Read(gqa, kRegCtrl) & kCtrlDeviceReset, 0u);
    EXPECT_EQ(Read(gqa, kRegRal), 0x11111111u);
    // Both have an I/O BAR, which the platform's port I/O does not reach.
    EXPECT_EQ(gqa->readConfig32(0x18) & 1u, 1u);
}

TEST(VoskSimLegacy, EepromControlShowsKindAndSize) {
    struct Case {
        const char* id;
        int64_t addressBits;  // knob (0: the generation's)
        uint32_t expected;    // bits 9, 10 and 13
    };
    const Case cases[] = {
        {"0x100E", 0, kEecdMicrowireLarge},  // gqa's 256-word part
        {"0x100E", 6, 0},
        {"0x1079", 0, 0},
        {"0x1076", 0, kEecdKindSpi},  // gqb SPI, 8 address bits
        {"0x1076", 16, kEecdKindSpi | kEecdAddressLarge},
        {"0x1075", 0, kEecdKindSpi | kEecdAddressLarge},
        {"0x1004", 0, 0},
        {"0x1008", 8, 0},  // gqd and gqe show no size
    };
    for (const Case& c : cases) {
        nlohmann::json faults = nlohmann::json::object();
        if (c.addressBits != 0) {
            faults["eeprom_addr_bits"] = c.addressBits;
        }
        vosktest::Host host({{"0000:18:00.0", c.id, faults}});
        Function* f = host.at("0000:18:00.0");
        const uint32_t bits = kEecdMicrowireLarge | kEecdAddressLarge | kEecdKindSpi;
        EXPECT_EQ(Read(f, kRegEecd) & bits, c.expected) << c.id << " " << c.addressBits;
        EXPECT_NE(Read(f, kRegEecd) & kEecdPresent, 0u);
    }
}

TEST(VoskSimLegacy, FactoryImagesAndPowerOnValues) {
    vosktest::Host host({{"0000:18:00.0", "0x1076"}, {"0000:19:00.0", "0x1075"}, {"0000:1a:00.0", "0x100E"}});
    VoskModel& gqb = vosktest::Model(host.at("0000:18:00.0"));
    VoskModel& gqh = vosktest::Model(host.at("0000:19:00.0"));
    VoskModel& gqa = vosktest::Model(host.at("0000:1a:00.0"));
    EXPECT_EQ(gqb.eeprom().words(), 256u);
    EXPECT_EQ(gqb.eeprom().word(kWordSize), 0x0400);  // 1 << (1 + 7) words
    EXPECT_EQ(gqh.eeprom().word(kWordSize), 0x0C00);  // 1 << (3 + 7)
    EXPECT_EQ(gqa.eeprom().words(), 256u);
    EXPECT_EQ(gqa.eeprom().word(kWordPba0), kGqcPba0);  // the packed part number
    const WordReader word = [&](uint32_t i) { return gqa.eeprom().word(i); };
    EXPECT_TRUE(areaValid(word, 0));
    EXPECT_EQ(Read(host.at("0000:18:00.0"), kRegPacketBufferAllocation), 0x00100030u);  // 48 KB receive, 16 KB transmit
    EXPECT_EQ(Read(host.at("0000:18:00.0"), kRegLedCtl), kLedCtlPowerOn);
}

TEST(VoskSimLegacy, FibreSignalPinFollowsTheKnob) {
    vosktest::Host host({{"0000:18:00.0", "0x1001"}});
    Function* f = host.at("0000:18:00.0");
    EXPECT_EQ(Read(f, kRegCtrl) & kCtrlSignalDetect, 0u);  // a signal: the pin reads clear
    SetKnob(f, "fibre_no_signal", 1);
    EXPECT_NE(Read(f, kRegCtrl) & kCtrlSignalDetect, 0u);
}

}  // namespace
