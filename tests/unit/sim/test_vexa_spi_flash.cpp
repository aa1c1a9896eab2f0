// The SPI flash controller registers and the SPI NOR chip of the simulated 100-gigabit
// adapter, and the blank-flash states the NVM status and flash access registers report.
#include "model/vexa/vexa_spi_flash.h"

#include "support.h"
#include "test_vexa_nvm_support.h"

namespace {

using namespace hostsim::vexa;
using namespace hostsim;
using vexatest::NvmHost;

// Checks a SPI NOR chip on its own, then the same kind of chip behind the adapter's controller
// registers, and last what the status registers say about blank or failing flash. On the chip each
// program or erase needs a write enable first and leaves it busy until a status read has reported
// that once. Through the controller, the fixture's helpers set command, address and count, start
// the transfer with the control register and return the status register, where 0 means success.
// The controller and the firmware work on one flash, so a test can write on one side and check on
// the other.
TEST(VexaSpiNor, ProgramAndEraseNeedWriteEnableAndReportWriteInProgress) {
    lumora_test::TempDir tmp;
    FlashStore chip(tmp.str() + "/flash.bin", kFlashSize8M);
    SpiNor nor(chip);
    uint8_t data[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_FALSE(nor.command(0x02, 0x1000, data, 4)) << "no write enable";
    ASSERT_TRUE(nor.command(0x06, 0, nullptr, 0));
    EXPECT_EQ(nor.status(), 0x02);
    ASSERT_TRUE(nor.command(0x02, 0x1000, data, 4));
    uint8_t status = 0;
    ASSERT_TRUE(nor.command(0x05, 0, &status, 1));
    EXPECT_EQ(status & 0x03, 0x01) << "busy, write enable dropped";
    // The read before this one reported busy and ended it, so the second status read finds the
    // chip idle.
    ASSERT_TRUE(nor.command(0x05, 0, &status, 1));
    EXPECT_EQ(status & 0x01, 0x00);
    uint8_t back[4] = {};
    ASSERT_TRUE(nor.command(0x03, 0x1000, back, 4));
    EXPECT_EQ(memcmp(back, data, 4), 0);
    // A page program wraps inside its 256-byte page.
    ASSERT_TRUE(nor.command(0x06, 0, nullptr, 0));
    uint8_t wrap[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // Two bytes go to 0x20FE and 0x20FF; the other two wrap to 0x2000 and 0x2001 instead of
    // entering page 0x2100.
    ASSERT_TRUE(nor.command(0x02, 0x20FE, wrap, 4));
    // Needed for its effect: this status read ends the busy state, without which the next read
    // command would be ignored.
    nor.command(0x05, 0, &status, 1);
    ASSERT_TRUE(nor.command(0x03, 0x20FE, back, 2));
    EXPECT_EQ(back[0], 0xA1);
    EXPECT_EQ(back[1], 0xA2);
    ASSERT_TRUE(nor.command(0x03, 0x2000, back, 2));
    EXPECT_EQ(back[0], 0xA3);
    // Commands other than status are ignored while busy; 4 KB erase and bulk erase.
    ASSERT_TRUE(nor.command(0x06, 0, nullptr, 0));
    // An address inside a sector selects the whole sector: 0x1234 erases 0x1000 to 0x1FFF, which
    // holds the first test bytes.
    ASSERT_TRUE(nor.command(0x20, 0x1234, nullptr, 0));
    EXPECT_FALSE(nor.command(0x03, 0x1000, back, 4));
    nor.command(0x05, 0, &status, 1);
    ASSERT_TRUE(nor.command(0x03, 0x1000, back, 4));
    EXPECT_EQ(back[0], 0xFF);
    ASSERT_TRUE(nor.command(0x03, 0x2000, back, 1));
    EXPECT_EQ(back[0], 0xA3) << "the next sector stays";
    ASSERT_TRUE(nor.command(0x06, 0, nullptr, 0));
    ASSERT_TRUE(nor.command(0x60, 0, nullptr, 0));
    nor.command(0x05, 0, &status, 1);
    EXPECT_TRUE(chip.erased(0, kFlashSize8M));
}

// Each helper is one complete controller transfer. Sizes are passed on unchecked, so tests can
// also ask for transfers the controller must refuse.
struct SpiHost : NvmHost {
    // One controller transfer as the module drives it; the status register comes back.
    uint32_t spiRead(hostsim::Function& f, uint32_t address, uint32_t count, std::vector<uint32_t>& out,
                     uint32_t dwords = 0) {
        wr(f, kRegSpiCommand, kSpiCommandRead);
        wr(f, kRegSpiAddress, address);
        wr(f, kRegSpiCount, count);
        // Bit 31 starts the transfer, so this write comes after the other three. The dword count
        // goes in from bit 8: 64 bytes are 16 dwords, giving 0x80001003. A nonzero dwords argument
        // overrides that count.
        wr(f, kRegSpiControl, 0x80000003u | (dwords != 0 ? dwords : count / 4) << 8);
        EXPECT_EQ(rd(f, kRegSpiControl) & kSpiBusy, 0u);
        const uint32_t status = rd(f, kRegSpiStatus);
        out.clear();
        for (uint32_t i = 0; i < count / 4; ++i) {
            // The same register is read again and again; each read gives the next dword of the
            // transfer.
            out.push_back(rd(f, kRegSpiReadData));
        }
        return status;
    }
    // The count is separate from the data so that a test can make the two disagree.
    uint32_t spiWrite(hostsim::Function& f, uint32_t address, const std::vector<uint32_t>& dwords, uint32_t count) {
        wr(f, kRegSpiCommand, kSpiCommandWrite);
        wr(f, kRegSpiAddress, address);
        wr(f, kRegSpiCount, count);
        for (uint32_t v : dwords) {
            // The data dwords are queued through one register and must all be in before the
            // control write starts the transfer.
            wr(f, kRegSpiWriteData, v);
        }
        // Writes and erases set bit 30 in addition to the start bit; a read leaves it clear.
        wr(f, kRegSpiControl, 0xC0000003u);
        return rd(f, kRegSpiStatus);
    }
    uint32_t spiErase(hostsim::Function& f, uint32_t address) {
        wr(f, kRegSpiCommand, kSpiCommandErase);
        wr(f, kRegSpiAddress, address);
        wr(f, kRegSpiCount, 16);
        wr(f, kRegSpiControl, 0xC0000003u);
        return rd(f, kRegSpiStatus);
    }
};

TEST_F(SpiHost, ControllerReadsWritesAndErasesInsideOneWindow) {
    hostsim::Function& f = fn("0000:a0:00.0");
    std::vector<uint32_t> out;
    ASSERT_EQ(spiRead(f, 0, 4, out), 0u);
    EXPECT_EQ(out[0] & 0xFFFF, word(f, 0)) << "the shadow-RAM control word";
    struct Refused {
        uint32_t address, count, dwords;
    } refused[] = {{0x3C, 8, 0}, {0x00, 68, 0}, {0x10, 6, 0}, {0x10, 8, 1}};
    // Windows are 64 bytes. 0x3C + 8 ends at 0x44, past the window; 68 is longer than a window; 6
    // is not a whole number of dwords; 8 bytes are two dwords, not the one declared.
    for (const Refused& r : refused) {
        EXPECT_EQ(spiRead(f, r.address, r.count, out, r.dwords), kSpiStatusSizeMismatch) << std::hex << r.address;
    }
    // 0x3C + 4 ends exactly at 0x40, so the last dword of a window is still readable.
    EXPECT_EQ(spiRead(f, 0x3C, 4, out), 0u);
    const uint32_t sector = 0x7F0000;
    ASSERT_EQ(spiErase(f, sector), 0u);
    std::vector<uint32_t> data(16);
    for (uint32_t i = 0; i < 16; ++i) {
        // Each dword differs, so a swapped or repeated one would show. The dword at +0x44 is
        // number 1, 0x01010101.
        data[i] = 0x01010101u * i;
    }
    ASSERT_EQ(spiWrite(f, sector + 0x40, data, 64), 0u);
    ASSERT_EQ(spiRead(f, sector + 0x40, 64, out), 0u);
    EXPECT_EQ(out, data);
    EXPECT_EQ(rawDword(f, sector + 0x44), 0x01010101u) << "the firmware sees the same chip";
    // 0x20 + 64 ends at 0x60, past the boundary at 0x40, although the length alone would fit.
    EXPECT_EQ(spiWrite(f, sector + 0x20, data, 64), kSpiStatusSizeMismatch) << "crosses a window";
    EXPECT_EQ(spiWrite(f, sector, {1}, 8), kSpiStatusSizeMismatch) << "fewer data dwords than the count";
    // The unaligned address erases the sector around it, including the data at +0x40 below the
    // address given.
    ASSERT_EQ(spiErase(f, sector + 0x123), 0u);
    ASSERT_EQ(spiRead(f, sector + 0x40, 4, out), 0u);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
}

TEST_F(SpiHost, BlankAndGloballyBlankFlash) {
    struct Case {
        const char* location;
        int64_t knob;
        uint32_t access;  // bits 7:6 of 0xB6108
        bool spiWorks;
    } cases[] = {{"0000:a0:00.0", 0, 0xC0, true}, {"0000:a1:00.1", 1, 0x80, true}, {"0000:a2:00.0", 2, 0x00, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        hostsim::Function& f = fn(c.location);
        if (c.knob != 0) {
            setFault(f, "blank_flash", c.knob);  // before the chip is made: it stays erased
        }
        // Normal flash reports both bits, blank flash loses bit 6, and the last case loses both
        // and refuses SPI transfers too.
        EXPECT_EQ(rd(f, 0xB6108) & 0xC0, c.access);
        const uint32_t status = rd(f, 0xB6100);
        EXPECT_EQ(status & 1, 1u);
        EXPECT_EQ((status >> 5) & 7, 6u) << "0x8000-word shadow RAM";
        EXPECT_EQ((status >> 25) & 1, c.knob == 0 ? 1u : 0u) << "shadow RAM ready";
        std::vector<uint32_t> out;
        const uint32_t spi = spiRead(f, 0, 4, out);
        EXPECT_EQ(spi, c.spiWorks ? 0u : kSpiStatusError);
        if (c.spiWorks) {
            // The first flash dword holds shadow-RAM words 0 and 1, the lower word in the low
            // half; blank flash reads all ones.
            EXPECT_EQ(out[0], c.knob == 0 ? (uint32_t)word(f, 0) | (uint32_t)word(f, 1) << 16 : 0xFFFFFFFFu);
        }
    }
    // A flash whose shadow-RAM banks are both invalid reads as blank without the knob.
    hostsim::Function& g = fn("0000:a3:00.0");
    EXPECT_EQ(rd(g, 0xB6108) & 0x40, 0x40u);
    ASSERT_EQ(spiErase(g, 0), 0u);
    // There is no power cycle after the erase: the register follows the flash contents as they are
    // now.
    EXPECT_EQ(rd(g, 0xB6108) & 0xC0, 0x80u);
}

TEST_F(SpiHost, CountedKnobsMakeTransfersBusyOrFail) {
    hostsim::Function& f = fn("0000:a0:00.0");
    std::vector<uint32_t> out;
    // This knob counts transfers: two fail and the third works.
    setFault(f, "spi_error", 2);
    EXPECT_EQ(spiRead(f, 0, 4, out), kSpiStatusError);
    EXPECT_EQ(spiRead(f, 0, 4, out), kSpiStatusError);
    EXPECT_EQ(spiRead(f, 0, 4, out), 0u);
    setFault(f, "spi_size_mismatch", 1);
    EXPECT_EQ(spiWrite(f, 0x7F0000, {0}, 4), kSpiStatusSizeMismatch);
    EXPECT_EQ(rawDword(f, 0x7F0000), 0xFFFFFFFFu) << "nothing written";
    setFault(f, "spi_busy", 3);
    // This knob counts reads of the control register, so each check here uses up one busy answer.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rd(f, kRegSpiControl) & kSpiBusy, kSpiBusy) << i;
    }
    EXPECT_EQ(rd(f, kRegSpiControl) & kSpiBusy, 0u);
}

}  // namespace
