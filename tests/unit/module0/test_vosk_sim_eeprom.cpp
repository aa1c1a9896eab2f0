// The simulated gigabit EEPROMs behind the EEPROM control pins (SPI and Microwire, driven bit
// by bit as the family's software does), the EEPROM read register's echo and virtual delay,
// and the EEPROM knobs.
#include "test_vosk_sim_support.h"

#include "model/vosk/vosk_eeprom_image.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::SetKnob;
using vosktest::Write;

namespace {

// The software's side of the pins: request/grant, clock edges, shifting, standby, as the
// family's generic NVM access drives them.
class Pins {
public:
    Pins(vosktest::Host& host, Function* f, bool spi) : host_(host), f_(f), spi_(spi) {}

    bool acquire() {
        uint32_t v = Read(f_, kRegEecd);
        Write(f_, kRegEecd, v | kEecdRequest);
        for (int i = 0; i < 1000; ++i) {
            v = Read(f_, kRegEecd);
            if ((v & kEecdGrant) != 0) {
                return true;
            }
            host_.advanceUs(5);
        }
        Write(f_, kRegEecd, v & ~kEecdRequest);
        return false;
    }
    void release() {
        stop();
        Write(f_, kRegEecd, Read(f_, kRegEecd) & ~kEecdRequest);
    }
    void set(uint32_t v) {
        Write(f_, kRegEecd, v);
        Read(f_, kRegStatus);  // flush
        host_.advanceUs(1);
    }
    void clockHigh(uint32_t& v) { set(v |= kEecdClock); }
    void clockLow(uint32_t& v) { set(v &= ~kEecdClock); }
    void shiftOut(uint32_t data, uint32_t count) {
        uint32_t v = Read(f_, kRegEecd);
        v = spi_ ? v | kEecdDataOut : v & ~kEecdDataOut;
        for (uint32_t mask = 1u << (count - 1); mask != 0; mask >>= 1) {
            v = (data & mask) != 0 ? v | kEecdDataIn : v & ~kEecdDataIn;
            set(v);
            clockHigh(v);
            clockLow(v);
        }
        Write(f_, kRegEecd, v & ~kEecdDataIn);
    }
    uint16_t shiftIn(uint32_t count) {
        uint32_t v = Read(f_, kRegEecd) & ~(kEecdDataOut | kEecdDataIn);
        uint16_t data = 0;
        for (uint32_t i = 0; i < count; ++i) {
            data = (uint16_t)(data << 1);
            clockHigh(v);
            const uint32_t r = Read(f_, kRegEecd);
            v = r & ~kEecdDataIn;
            if ((r & kEecdDataOut) != 0) {
                data |= 1;
            }
            clockLow(v);
        }
        return data;
    }
    void standby() {
        uint32_t v = Read(f_, kRegEecd);
        if (spi_) {
            set(v | kEecdChipSelect);
            set(v & ~kEecdChipSelect);
        } else {
            v &= ~(kEecdChipSelect | kEecdClock);
            set(v);
            clockHigh(v);
            set(v |= kEecdChipSelect);
            clockLow(v);
        }
    }
    void stop() {
        uint32_t v = Read(f_, kRegEecd);
        if (spi_) {
            set((v | kEecdChipSelect) & ~kEecdClock);
        } else {
            v &= ~(kEecdChipSelect | kEecdDataIn);
            Write(f_, kRegEecd, v);
            clockHigh(v);
            clockLow(v);
        }
    }
    // The ready step: SPI polls the status register (answers the busy reads seen), Microwire
    // selects the part.
    int ready() {
        uint32_t v = Read(f_, kRegEecd);
        if (!spi_) {
            set(v & ~(kEecdDataIn | kEecdClock));
            set((v & ~(kEecdDataIn | kEecdClock)) | kEecdChipSelect);
            return 0;
        }
        set(v & ~(kEecdChipSelect | kEecdClock));
        for (int busy = 0; busy < 5000; ++busy) {
            shiftOut(kSpiReadStatus, 8);
            if ((shiftIn(8) & kSpiStatusBusy) == 0) {
                return busy;
            }
            host_.advanceUs(5);
            standby();
        }
        return -1;
    }

private:
    vosktest::Host& host_;
    Function* f_;
    bool spi_;
};

struct Spi {
    Spi(vosktest::Host& host, Function* f, uint32_t addressBits = 16, uint32_t pageBytes = 32)
        : host(host),
          pins(host, f, true),
          bits(addressBits),
          page(pageBytes) {}

    std::vector<uint16_t> read(uint32_t offset, uint32_t count) {
        EXPECT_TRUE(pins.acquire());
        EXPECT_GE(pins.ready(), 0);
        pins.standby();
        const uint32_t op = kSpiRead | (bits == 8 && offset >= 128 ? kSpiAddress8 : 0);
        pins.shiftOut(op, 8);
        pins.shiftOut(offset * 2, bits);
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t w = pins.shiftIn(16);
            out.push_back((uint16_t)(w >> 8 | w << 8));
        }
        pins.release();
        return out;
    }
    // Page by page; the ninth address bit goes per page (the mended rule).
    void write(uint32_t offset, const std::vector<uint16_t>& words) {
        uint32_t i = 0;
        while (i < words.size()) {
            EXPECT_TRUE(pins.acquire());
            EXPECT_GE(pins.ready(), 0);
            pins.standby();
            pins.shiftOut(kSpiWriteEnable, 8);
            pins.standby();
            const uint32_t at = offset + i;
            pins.shiftOut(kSpiWrite | (bits == 8 && at >= 128 ? kSpiAddress8 : 0), 8);
            pins.shiftOut(at * 2, bits);
            while (i < words.size()) {
                pins.shiftOut((uint16_t)(words[i] >> 8 | words[i] << 8), 16);
                ++i;
                if (((offset + i) * 2) % page == 0) {
                    pins.standby();
                    break;
                }
            }
            host.advanceUs(10000);
            pins.release();
        }
    }

    vosktest::Host& host;
    Pins pins;
    uint32_t bits;
    uint32_t page;
};

struct Microwire {
    Microwire(vosktest::Host& host, Function* f, uint32_t addressBits = 6)
        : host(host),
          f(f),
          pins(host, f, false),
          bits(addressBits) {}

    std::vector<uint16_t> read(uint32_t offset, uint32_t count) {
        pins.ready();
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < count; ++i) {
            pins.shiftOut(0x6, 3);
            pins.shiftOut(offset + i, bits);
            out.push_back(pins.shiftIn(16));
            pins.standby();
        }
        pins.stop();
        return out;
    }
    // Answers the polls each word's write cycle took (-1: never ready).
    std::vector<int> write(uint32_t offset, const std::vector<uint16_t>& words) {
        pins.ready();
        pins.shiftOut(0x13, 5);
        pins.shiftOut(0, bits - 2);
        pins.standby();
        std::vector<int> polls;
        for (uint32_t i = 0; i < words.size(); ++i) {
            pins.shiftOut(0x5, 3);
            pins.shiftOut(offset + i, bits);
            pins.shiftOut(words[i], 16);
            pins.standby();
            int n = -1;
            for (int k = 0; k < 200; ++k) {
                if ((Read(f, kRegEecd) & kEecdDataOut) != 0) {
                    n = k;
                    break;
                }
                host.advanceUs(50);
            }
            polls.push_back(n);
            pins.standby();
        }
        pins.shiftOut(0x10, 5);
        pins.shiftOut(0, bits - 2);
        pins.stop();
        return polls;
    }

    vosktest::Host& host;
    Function* f;
    Pins pins;
    uint32_t bits;
};

TEST(VoskSimEeprom, SpiReadsBitByBitWhatEerdReads) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Spi spi(host, f);
    const std::vector<uint16_t> words = spi.read(0x7E, 6);  // across the end of area 1's start
    for (uint32_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i], vosktest::EerdRaw(host, f, 0x7E + i) >> 16) << i;
    }
    // The last word and a read that runs past the end wraps to word 0.
    const std::vector<uint16_t> wrap = spi.read(4095, 2);
    EXPECT_EQ(wrap[1], vosktest::EerdRaw(host, f, 0) >> 16);
}

TEST(VoskSimEeprom, SpiWritesPageByPageWithTheWriteCycleOnTheVirtualClock) {
    struct Case {
        uint32_t pageWords;
        uint32_t addressBits;
        uint32_t offset;
        uint32_t count;
    } cases[] = {{4, 16, 2, 6}, {16, 16, 0x200, 40}, {64, 16, 0x3F0, 80}, {16, 8, 120, 20}};
    for (const Case& c : cases) {
        vosktest::Host host(
            {{"0000:18:00.0", "0x1521", {{"eeprom_page_words", c.pageWords}, {"eeprom_addr_bits", c.addressBits}}}});
        Function* f = host.at("0000:18:00.0");
        Spi spi(host, f, c.addressBits, c.pageWords * 2);
        std::vector<uint16_t> data;
        for (uint32_t i = 0; i < c.count; ++i) {
            data.push_back((uint16_t)(0xA500 + i * 0x101));
        }
        spi.write(c.offset, data);
        EXPECT_EQ(spi.read(c.offset, c.count), data) << "page " << c.pageWords << " bits " << c.addressBits;
        // The words around stay.
        EXPECT_EQ(spi.read(c.offset - 1, 1)[0], vosktest::EerdRaw(host, f, c.offset - 1) >> 16);
    }
}

TEST(VoskSimEeprom, SpiPageWrapsAndEightBitPartsTakeTheNinthBitInTheOpcode) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"eeprom_addr_bits", 8}, {"eeprom_page_words", 4}}}});
    Function* f = host.at("0000:18:00.0");
    Spi spi(host, f, 8, 8);
    // Without the ninth bit a write meant for word 130 lands at word 2.
    Pins& p = spi.pins;
    const uint16_t before130 = spi.read(130, 1)[0];
    ASSERT_TRUE(p.acquire());
    p.ready();
    p.standby();
    p.shiftOut(kSpiWriteEnable, 8);
    p.standby();
    p.shiftOut(kSpiWrite, 8);
    p.shiftOut(130 * 2, 8);
    p.shiftOut(0x3412, 16);  // word 0x1234, low byte first
    // Three more words run past the 8-byte page's end and wrap to its start (word 0).
    p.shiftOut(0x0100, 16);
    p.shiftOut(0x0200, 16);
    p.shiftOut(0x0300, 16);
    p.standby();
    host.advanceUs(10000);
    p.release();
    EXPECT_EQ(spi.read(2, 2), (std::vector<uint16_t>{0x1234, 0x0001}));
    EXPECT_EQ(spi.read(0, 2), (std::vector<uint16_t>{0x0002, 0x0003}));
    EXPECT_EQ(spi.read(130, 1)[0], before130);
    spi.write(130, {0xBEEF});
    EXPECT_EQ(spi.read(130, 1)[0], 0xBEEF);
    EXPECT_EQ(spi.read(2, 1)[0], 0x1234);
}

TEST(VoskSimEeprom, SpiBusyDuringTheWriteCycleAndForTheKnobsStatusReads) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Spi spi(host, f);
    Pins& p = spi.pins;
    ASSERT_TRUE(p.acquire());
    EXPECT_EQ(p.ready(), 0);
    p.standby();
    p.shiftOut(kSpiWriteEnable, 8);
    p.standby();
    p.shiftOut(kSpiWrite, 8);
    p.shiftOut(0x400, 16);
    p.shiftOut(0xCDAB, 16);
    // The deselect starts the 5 ms write cycle. The host's clock is real time plus the
    // virtual waits, so the cycle is checked against both: the chip answers busy until at
    // least 5 ms of host time have passed since the deselect, and the status polls (5 us of
    // virtual time each) never have to wait out more than the 5 ms of the cycle.
    const uint64_t deselected = vosktest::Model(f).nowNs();
    const uint64_t offsetAtDeselect = host.clock.offsetNs();
    p.standby();
    host.advanceUs(4000);
    const int busy = p.ready();
    EXPECT_GE(vosktest::Model(f).nowNs(), deselected + 5'000'000);
    EXPECT_GE(busy, 0);
    EXPECT_LE(host.clock.offsetNs() - offsetAtDeselect, 5'000'000u + 5'000u);
    p.release();
    EXPECT_EQ(vosktest::EerdRaw(host, f, 0x200) >> 16, 0xABCDu);
    // Past the cycle the first status read finds it ready.
    p.release();
    spi.write(0x201, {0x1111});  // a last page ends with the release, which starts its cycle
    host.advanceUs(5000);
    ASSERT_TRUE(p.acquire());
    EXPECT_EQ(p.ready(), 0);
    p.release();
    SetKnob(f, "spi_busy", 7);
    ASSERT_TRUE(p.acquire());
    EXPECT_EQ(p.ready(), 7);
    p.release();
}

TEST(VoskSimEeprom, TheNthProgramFailsAndGqaiFlagsItUntilCleared) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"eeprom_write_fail_at", 2}, {"eeprom_page_words", 4}}}});
    Function* f = host.at("0000:18:00.0");
    Spi spi(host, f, 16, 8);
    const std::vector<uint16_t> old = spi.read(0x300, 8);
    spi.write(0x300, {1, 2, 3, 4, 5, 6, 7, 8});  // two pages: the second fails
    EXPECT_EQ(spi.read(0x300, 4), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(spi.read(0x304, 4), std::vector<uint16_t>(old.begin() + 4, old.end()));
    EXPECT_NE(Read(f, kRegEecd) & kEecdWriteError, 0u);
    Write(f, kRegEecd, Read(f, kRegEecd) | kEecdClearError);
    EXPECT_EQ(Read(f, kRegEecd) & kEecdWriteError, 0u);
    spi.write(0x304, {5, 6, 7, 8});
    EXPECT_EQ(spi.read(0x304, 4), (std::vector<uint16_t>{5, 6, 7, 8}));
    EXPECT_EQ(Read(f, kRegEecd) & kEecdWriteError, 0u);
}

TEST(VoskSimEeprom, WithoutTheGrantThePinsDoNotReachTheChip) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"eecd_grant_never", 1}}}});
    Function* f = host.at("0000:18:00.0");
    Pins p(host, f, true);
    EXPECT_FALSE(p.acquire());
    EXPECT_EQ(Read(f, kRegEecd) & (kEecdRequest | kEecdGrant), 0u);
    // Driven anyway, a read gives nothing on data out.
    p.set(0);
    p.shiftOut(kSpiRead, 8);
    p.shiftOut(0, 16);
    EXPECT_EQ(p.shiftIn(16), 0);
}

TEST(VoskSimEeprom, MicrowireReadsWritesAndWrapsOnGqc) {
    vosktest::Host host({{"0000:19:00.0", "0x1000"}});
    Function* f = host.at("0000:19:00.0");
    // No request/grant on gqc: the pins reach the part directly.
    Microwire mw(host, f);
    const std::vector<uint16_t> start = mw.read(0, 3);
    const MacAddress mac = parseMac(f->description().macAddress);
    EXPECT_EQ(start[0], (uint16_t)(mac[0] | mac[1] << 8));
    uint16_t sum = 0;
    for (uint16_t w : mw.read(0, 64)) {
        sum = (uint16_t)(sum + w);
    }
    EXPECT_EQ(sum, kChecksumTarget);
    // A write shows busy on data out, then ready, within the software's 200 polls.
    const std::vector<int> polls = mw.write(0x10, {0x1234, 0xFEDC});
    for (int n : polls) {
        EXPECT_GT(n, 0);
        EXPECT_LT(n, 200);
    }
    EXPECT_EQ(mw.read(0x10, 2), (std::vector<uint16_t>{0x1234, 0xFEDC}));
}

TEST(VoskSimEeprom, MicrowireAddressesWrapAtThePartSize) {
    // A 64-word part with eight address bits: word 0x50 is word 0x10.
    vosktest::Host host({{"0000:19:00.0", "0x1000", {{"eeprom_addr_bits", 8}}}});
    Function* f = host.at("0000:19:00.0");
    Microwire mw(host, f, 8);
    mw.write(0x50, {0x4321});
    EXPECT_EQ(mw.read(0x10, 1)[0], 0x4321);
    // A read runs on through the words and wraps at the end: word 63, then word 0.
    mw.pins.ready();
    mw.pins.shiftOut(0x6, 3);
    mw.pins.shiftOut(63, 8);
    const uint16_t last = mw.pins.shiftIn(16);
    const uint16_t first = mw.pins.shiftIn(16);
    mw.pins.stop();
    EXPECT_EQ(last, mw.read(63, 1)[0]);
    EXPECT_EQ(first, mw.read(0, 1)[0]);
}

TEST(VoskSimEeprom, MicrowireIgnoresWritesWithoutWriteEnable) {
    vosktest::Host host({{"0000:19:00.0", "0x1000"}});
    Function* f = host.at("0000:19:00.0");
    Microwire mw(host, f);
    const uint16_t before = mw.read(0x20, 1)[0];
    mw.pins.ready();
    mw.pins.shiftOut(0x5, 3);
    mw.pins.shiftOut(0x20, 6);
    mw.pins.shiftOut(0x5555, 16);
    mw.pins.standby();
    host.advanceUs(10000);
    mw.pins.stop();
    EXPECT_EQ(mw.read(0x20, 1)[0], before);
    // Enabled, then disabled again at the end of the write: a later bare write is ignored too.
    mw.write(0x20, {0x0A0A});
    mw.pins.ready();
    mw.pins.shiftOut(0x5, 3);
    mw.pins.shiftOut(0x20, 6);
    mw.pins.shiftOut(0x5555, 16);
    mw.pins.standby();
    host.advanceUs(10000);
    mw.pins.stop();
    EXPECT_EQ(mw.read(0x20, 1)[0], 0x0A0A);
}

TEST(VoskSimEeprom, MicrowireEraseAndWholeChipCommands) {
    vosktest::Host host({{"0000:19:00.0", "0x1000"}});
    Function* f = host.at("0000:19:00.0");
    Microwire mw(host, f);
    // Each command after write enable (10011 + zeros); erase 111 + address; erase all 10010;
    // write all 10001 + data. Leading zeros before the start bit are not looked at.
    auto command = [&](uint32_t bits, uint32_t count, uint32_t address, uint32_t addressBits, bool data,
                       uint16_t value) {
        mw.pins.ready();
        mw.pins.shiftOut(0x13, 5);
        mw.pins.shiftOut(0, 4);
        mw.pins.standby();
        mw.pins.shiftOut(bits, count);
        mw.pins.shiftOut(address, addressBits);
        if (data) {
            mw.pins.shiftOut(value, 16);
        }
        mw.pins.standby();
        host.advanceUs(10000);
        mw.pins.stop();
    };
    mw.write(0x21, {0x2121});
    command(0x07, 3, 0x21, 6, false, 0);  // erase word 0x21
    EXPECT_EQ(mw.read(0x21, 1)[0], 0xFFFF);
    command(0x11, 5, 0, 4, true, 0x5A5A);  // write all
    EXPECT_EQ(mw.read(0, 3), std::vector<uint16_t>(3, 0x5A5A));
    EXPECT_EQ(mw.read(63, 1)[0], 0x5A5A);
    command(0x0012, 8, 0, 4, false, 0);  // erase all, with three leading zeros
    EXPECT_EQ(mw.read(0, 2), std::vector<uint16_t>(2, 0xFFFF));
}

TEST(VoskSimEeprom, SpiWriteDisableDropsTheEnable) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Spi spi(host, f);
    Pins& p = spi.pins;
    const uint16_t before = spi.read(0x500, 1)[0];
    ASSERT_TRUE(p.acquire());
    p.ready();
    p.standby();
    p.shiftOut(kSpiWriteEnable, 8);
    p.standby();
    p.shiftOut(kSpiWriteDisable, 8);
    p.standby();
    p.shiftOut(kSpiWrite, 8);
    p.shiftOut(0x500 * 2, 16);
    p.shiftOut(0x0102, 16);
    p.standby();
    host.advanceUs(10000);
    p.release();
    EXPECT_EQ(spi.read(0x500, 1)[0], before);
}

TEST(VoskSimEeprom, EerdEchoesTheAddressAfterAVirtualDelayAndFollowsItsKnobs) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    int polls = 0;
    uint32_t v = vosktest::EerdRaw(host, f, 0x43, &polls);
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, 2);  // done within one 5 us wait
    EXPECT_EQ((v & 0xFFFC) | 1, 0x43u << 2 | 1);
    EXPECT_EQ(v >> 16, kGqaiEtrack >> 16);
    // The echo knob: the next two answers carry another word's address (and its data).
    SetKnob(f, "eerd_echo_wrong", 2);
    for (int i = 0; i < 2; ++i) {
        v = vosktest::EerdRaw(host, f, 0x43);
        EXPECT_NE((v & 0xFFFC) | 1, 0x43u << 2 | 1);
    }
    v = vosktest::EerdRaw(host, f, 0x43);
    EXPECT_EQ((v & 0xFFFC) | 1, 0x43u << 2 | 1);
    // Never done for the knob's count.
    SetKnob(f, "eerd_stuck", 1);
    vosktest::EerdRaw(host, f, 5, &polls);
    EXPECT_EQ(polls, -1);
    EXPECT_EQ(vosktest::EerdRaw(host, f, 5) >> 16, kGqaiVersion);
}

TEST(VoskSimEeprom, EepromIsOnePerDeviceAndKeptAcrossModels) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:18:00.1", "0x1521"}});
    Function* f0 = host.at("0000:18:00.0");
    Function* f1 = host.at("0000:18:00.1");
    vosktest::Model(f1).eeprom().setWord(0x300, 0x7777);
    EXPECT_EQ(vosktest::EerdRaw(host, f0, 0x300) >> 16, 0x7777u);
    // A second host object (another process) maps the same chip.
    auto other = Host::open(host.temp.dir);
    Function* g0 = other->function(*PciLocation::parse("0000:18:00.0"));
    Write(g0, kRegEerd, 0x300u << 2 | 1);
    host.advanceUs(5);
    EXPECT_EQ(Read(g0, kRegEerd) >> 16, 0x7777u);
}

}  // namespace
