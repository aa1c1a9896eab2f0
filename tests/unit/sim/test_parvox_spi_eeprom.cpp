// The serial EEPROM of the simulated 10-gigabit adapter, bit-banged through the EEPROM/flash
// control register as the family's shared code does it: read opcodes and addressing, the
// status register's busy bit after a write, page writes that wrap inside the page and act at
// deselect, and EERD/EEWR reaching the same words.
#include <gtest/gtest.h>

#include "model/parvox/parvox_model.h"
#include "test_parvox_support.h"

using parvoxtest::Read;
using parvoxtest::Write;

namespace {

constexpr const char* kTqb = "0000:3d:00.0";
constexpr const char* kSmall = "0000:3d:00.1";  // 256 words, 8 address bits
constexpr const char* kPaged = "0000:3c:00.0";  // tqa with 8-word pages
constexpr const char* kTqk = "0000:41:00.0";    // map 5: the control register at 0x15FF8

parvoxtest::Host MakeHost() {
    return parvoxtest::Host({{kTqb, "0x10FB"},
                             {kSmall, "0x10FB", {{"eeprom_words", 256}, {"eeprom_addr_bits", 8}}},
                             {kPaged, "0x10C8", {{"eeprom_page_words", 8}}},
                             {kTqk, "0x57B0"}});
}

constexpr uint32_t kSk = 0x1, kCs = 0x2, kDi = 0x4, kDo = 0x8, kRequest = 0x40, kGrant = 0x80;

// The host's side of the SPI lines, step by step as the shared code drives them.
class Spi {
public:
    explicit Spi(hostsim::Function* f, uint32_t eec = 0x10010) : f_(f), eec_(eec) {}

    void acquire() {
        set(Read(f_, eec_) | kRequest);
        EXPECT_NE(Read(f_, eec_) & kGrant, 0u);
        set(v_ & ~(kSk | kCs));
    }
    void release() {
        set((v_ & ~kSk) | kCs);
        set(v_ & ~kRequest);
    }
    void standby() {
        set(v_ | kCs);
        set(v_ & ~kCs);
    }
    void out(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            set(((value >> i) & 1) != 0 ? v_ | kDi : v_ & ~kDi);
            set(v_ | kSk);
            set(v_ & ~kSk);
        }
        set(v_ & ~kDi);
    }
    uint32_t in(int bits) {
        uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            set(v_ | kSk);
            value = value << 1 | ((Read(f_, eec_) & kDo) != 0 ? 1 : 0);
            set(v_ & ~kSk);
        }
        return value;
    }
    uint8_t status() {
        standby();
        out(0x05, 8);
        return (uint8_t)in(8);
    }
    // One read command from a word: the bytes come low byte first.
    std::vector<uint16_t> read(uint8_t opcode, uint32_t byteAddress, int addressBits, int words) {
        standby();
        out(opcode, 8);
        out(byteAddress, addressBits);
        std::vector<uint16_t> out;
        for (int i = 0; i < words; ++i) {
            const uint32_t v = in(16);
            out.push_back((uint16_t)((v >> 8) | (v & 0xFF) << 8));
        }
        return out;
    }
    // Write enable, then one write command; `deselect` ends it.
    void write(uint8_t opcode, uint32_t byteAddress, int addressBits, const std::vector<uint16_t>& words,
               bool deselect = true) {
        standby();
        out(0x06, 8);
        standby();
        out(opcode, 8);
        out(byteAddress, addressBits);
        for (uint16_t w : words) {
            out((uint32_t)(w & 0xFF) << 8 | w >> 8, 16);
        }
        if (deselect) {
            set(v_ | kCs);
        }
    }
    void deselect() { set(v_ | kCs); }

private:
    void set(uint32_t value) {
        v_ = value & ~(kGrant | kDo);
        Write(f_, eec_, v_);
    }
    hostsim::Function* f_;
    uint32_t eec_;
    uint32_t v_ = 0;
};

uint16_t Word(hostsim::Function* f, uint32_t index) {
    return dynamic_cast<hostsim::parvox::ParvoxModel&>(f->model()).eeprom().word(index);
}

uint16_t Eerd(hostsim::Function* f, uint32_t word) {
    Write(f, 0x10014, word << 2 | 1);
    const uint32_t v = Read(f, 0x10014);
    EXPECT_NE(v & 2, 0u);
    return (uint16_t)(v >> 16);
}

}  // namespace

TEST(ParvoxSpiEeprom, ReadOpcodesAndAddressing) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqb);
    EXPECT_NE(Read(f, 0x10010) & 0x400, 0u) << "16-bit addressing";
    Spi spi(f);
    spi.acquire();
    EXPECT_EQ(spi.status() & 1, 0u) << "ready";
    // 16 address bits: 0x03 at word 128 (byte 256), and 0x0B reads the same (no A8 here).
    const std::vector<uint16_t> expected = {Eerd(f, 128), Eerd(f, 129)};
    EXPECT_EQ(spi.read(0x03, 256, 16, 2), expected);
    EXPECT_EQ(spi.read(0x0B, 256, 16, 2), expected);
    // Reading runs on through the chip and wraps at its end.
    EXPECT_EQ(spi.read(0x03, 2 * 0x1FFF, 16, 2), (std::vector<uint16_t>{Eerd(f, 0x1FFF), Eerd(f, 0)}));
    spi.release();

    hostsim::Function* small = h.at(kSmall);
    EXPECT_EQ(Read(small, 0x10010) & 0x400, 0u) << "8-bit addressing";
    EXPECT_EQ((Read(small, 0x10010) >> 11) & 0xF, 2u) << "256 words";
    Spi s8(small);
    s8.acquire();
    // 8 address bits: word 127 is byte 254; word 128 takes A8 in the opcode (0x0B, byte 0).
    EXPECT_EQ(s8.read(0x03, 254, 8, 2), (std::vector<uint16_t>{Word(small, 127), Word(small, 128)}));
    EXPECT_EQ(s8.read(0x0B, 0, 8, 1), (std::vector<uint16_t>{Word(small, 128)}));
    EXPECT_EQ(s8.read(0x03, 0, 8, 1), (std::vector<uint16_t>{Word(small, 0)}));
    s8.release();

    // Map 5 has the control register elsewhere.
    Spi late(h.at(kTqk), 0x15FF8);
    late.acquire();
    EXPECT_EQ(late.read(0x03, 0x2D * 2, 16, 1), (std::vector<uint16_t>{0x57B0}));
    late.release();
}

TEST(ParvoxSpiEeprom, AWriteIsBusyForItsCycleAndNeedsWriteEnable) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqb);
    Spi spi(f);
    spi.acquire();
    spi.write(0x02, 2 * 0x300, 16, {0x1234});
    EXPECT_EQ(spi.status() & 3, 1u) << "busy, write enable used up";
    EXPECT_EQ(Eerd(f, 0x300), 0x1234);
    // During the cycle the chip takes nothing but the status read.
    spi.write(0x02, 2 * 0x301, 16, {0x5678});
    EXPECT_EQ(spi.status() & 3, 1u);
    h.advanceMs(5);
    EXPECT_EQ(spi.status() & 3, 0u);
    EXPECT_NE(Word(f, 0x301), 0x5678);
    // Without a write enable a write does nothing.
    spi.standby();
    spi.out(0x02, 8);
    spi.out(2 * 0x302, 16);
    spi.out(0xAAAA, 16);
    spi.deselect();
    EXPECT_EQ(spi.status() & 1, 0u);
    EXPECT_NE(Word(f, 0x302), 0xAAAA);
    spi.release();
}

TEST(ParvoxSpiEeprom, PageWritesWrapInsideThePageAndActAtDeselect) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kPaged);
    Spi spi(f);
    spi.acquire();
    std::vector<uint16_t> values;
    for (uint16_t i = 0; i < 10; ++i) {
        values.push_back((uint16_t)(0xA000 + i));
    }
    const uint16_t after = Word(f, 0x108);
    const uint16_t before = Word(f, 0x100);
    spi.write(0x02, 2 * 0x106, 16, values, false);
    EXPECT_EQ(Word(f, 0x100), before) << "nothing is written while the chip stays selected";
    spi.deselect();
    // Word k lands at 0x100 + ((6 + k) & 7): the last two overwrite the first two.
    EXPECT_EQ(Word(f, 0x106), 0xA008);
    EXPECT_EQ(Word(f, 0x107), 0xA009);
    for (uint16_t k = 2; k < 8; ++k) {
        EXPECT_EQ(Word(f, 0x100 + ((6 + k) & 7)), 0xA000 + k);
    }
    EXPECT_EQ(Word(f, 0x108), after) << "the next page is not touched";
    h.advanceMs(5);

    // The shared code's page-size detection: 0..127 written in one command at a page start;
    // the word there then reads 128 minus the page size.
    hostsim::Function* g = h.at(kTqb);
    Spi detect(g);
    detect.acquire();
    std::vector<uint16_t> ramp;
    for (uint16_t i = 0; i < 128; ++i) {
        ramp.push_back(i);
    }
    detect.write(0x02, 2 * 0x400, 16, ramp);
    detect.release();
    EXPECT_EQ(128 - Eerd(g, 0x400), (int)hostsim::parvox::kDefaultPageWords);
    spi.release();
}

TEST(ParvoxSpiEeprom, EerdAndEewrReachTheWordsTheChipHolds) {
    auto h = MakeHost();
    hostsim::Function* f = h.at(kTqb);
    Write(f, 0x10018, 0x500u << 2 | 0xC0DEu << 16 | 1);
    Spi spi(f);
    spi.acquire();
    EXPECT_EQ(spi.read(0x03, 2 * 0x500, 16, 1), (std::vector<uint16_t>{0xC0DE}));
    spi.write(0x02, 2 * 0x501, 16, {0xF00D});
    spi.release();
    EXPECT_EQ(Eerd(f, 0x501), 0xF00D);
    // Without the grant the pins do not reach the chip; an absent chip leaves data-out high.
    parvoxtest::SetKnob(f, "eeprom_absent", 1);
    spi.acquire();
    EXPECT_EQ(spi.status(), 0xFF);
    spi.release();
}
