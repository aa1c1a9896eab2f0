// The simulated direct flash access of the older 10-gigabit MACs (tqa, tqb, Tqd) at the
// register level: the serial part answering on the flash access register's SPI lines, the size
// register, the window that reads and (write-enabled only) programs, the sector and device
// erases with their busy bit on the virtual clock; and the Tqd's shadow-RAM banks in that
// flash with the flash update that copies the shadow RAM into the other bank.
#include "model/parvox/parvox_direct_flash.h"
#include "model/parvox/parvox_identity.h"
#include "model/parvox/parvox_tqd_nvm.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "test_parvox_sim_support.h"

namespace {

using namespace hostsim::parvox;

constexpr uint32_t kEec = 0x10010;
constexpr uint32_t kFla = 0x1001C;
constexpr uint32_t kEerd = 0x10014;
constexpr uint32_t kEewr = 0x10018;

class ParvoxDirectFlash : public parvoxsim::ParvoxSimTest {
protected:
    // One SPI command over the flash access register's pins: the bytes out, then `answer`
    // bytes in, chip select released at the end.
    std::vector<uint8_t> Spi(const std::vector<uint8_t>& out, size_t answer) {
        uint32_t base = kFlaRequest;  // chip select low, clock low
        Wr(kFla, base);
        EXPECT_NE(Rd(kFla) & kFlaGrant, 0u) << "the request is granted";
        for (uint8_t byte : out) {
            for (int bit = 7; bit >= 0; bit--) {
                const uint32_t d = (byte >> bit & 1) != 0 ? 0x4 : 0;
                Wr(kFla, base | d);
                Wr(kFla, base | d | 0x1);
                Wr(kFla, base | d);
            }
        }
        std::vector<uint8_t> in;
        for (size_t i = 0; i < answer; i++) {
            uint8_t byte = 0;
            for (int bit = 7; bit >= 0; bit--) {
                byte = (uint8_t)(byte | ((Rd(kFla) & 0x8) != 0 ? 1 : 0) << bit);
                Wr(kFla, base | 0x1);
                Wr(kFla, base);
            }
            in.push_back(byte);
        }
        Wr(kFla, base | 0x2);
        Wr(kFla, 0);
        return in;
    }
    uint32_t WindowAt(const DirectFlashGeometry& g, uint32_t offset) { return Rd(g.windowStart + offset); }
    uint16_t ReadWord(uint32_t word) {
        Wr(kEerd, word << 2 | 1);
        return (uint16_t)(Rd(kEerd) >> 16);
    }
    void WriteWord(uint32_t word, uint16_t value) { Wr(kEewr, (uint32_t)value << 16 | word << 2 | 1); }
};

struct GenerationCase {
    const char* deviceId;
    Generation generation;
    uint8_t capacity;       // the 0x9F answer's last byte: log2 of the part
    uint32_t bar0;          // BAR0 the host gives the function
    uint32_t sizeRegister;  // 0: none
    uint32_t sizeValue;
};

TEST_F(ParvoxDirectFlash, EachGenerationHasItsPartSizeRegisterAndWindow) {
    const GenerationCase cases[] = {
        {"0x10C8", Generation::Tqa, 17, 0x20000, 0, 0},
        {"0x10FB", Generation::Tqb, 19, 0x100000, kRegFlashSizeOlder, 0x400},
        {"0x1528", Generation::Tqd, 20, 0x200000, kRegFlashSizeOlder, 0x500},
    };
    for (const GenerationCase& c : cases) {
        SCOPED_TRACE(c.deviceId);
        Make(c.deviceId);
        const DirectFlashGeometry g = *directFlashGeometry(c.generation);
        EXPECT_EQ(f().description().bar0Size, c.bar0);
        EXPECT_EQ(Spi({0x9F}, 3), (std::vector<uint8_t>{0xEF, 0x40, c.capacity}));
        if (c.sizeRegister != 0) {
            EXPECT_EQ(Rd(c.sizeRegister), c.sizeValue);
            // The window is BAR0 after the registers, as the size code says without bit 13.
            EXPECT_EQ((0x10000u << ((c.sizeValue >> 8) & 7)) - 0x20000, g.windowBytes);
        }
        // The window shows the part's bytes: what a read command over the pins gives.
        const uint32_t at = 0x1000;
        const std::vector<uint8_t> bytes = Spi({0x03, 0x00, 0x10, 0x00}, 4);
        EXPECT_EQ(WindowAt(g, at), (uint32_t)bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (uint32_t)bytes[3] << 24);
        // The last dword of the window is reachable; past it the MSI-X window (the next memory
        // BAR), and past that nothing answers.
        uint32_t v = 0;
        EXPECT_TRUE(f().readRegister(g.windowStart + g.windowBytes - 4, &v));
        EXPECT_TRUE(f().readRegister(g.windowStart + g.windowBytes, &v));
        EXPECT_FALSE(f().readRegister(g.windowStart + g.windowBytes + hostsim::parvox::kMsixWindow, &v));
    }
}

TEST_F(ParvoxDirectFlash, TheWindowProgramsOnlyWhileWritesAreEnabledAndOnlyClearsBits) {
    Make("0x10FB");
    const DirectFlashGeometry g = *directFlashGeometry(Generation::Tqb);
    const uint32_t at = 0x30000;
    ASSERT_EQ(WindowAt(g, at), 0xFFFFFFFFu) << "an erased sector";
    const uint32_t eec = Rd(kEec) & ~kEecWriteEnableMask;
    for (uint32_t field : {0x00u, 0x10u}) {
        Wr(kEec, eec | field);
        Wr(g.windowStart + at, 0x12345678);
        EXPECT_EQ(WindowAt(g, at), 0xFFFFFFFFu) << "write-enable field " << field;
    }
    Wr(kEec, eec | kEecWriteEnable);
    Wr(g.windowStart + at, 0x12345678);
    EXPECT_EQ(WindowAt(g, at), 0x12345678u);
    Wr(g.windowStart + at, 0xFF00FFFF);
    EXPECT_EQ(WindowAt(g, at), 0x12005678u) << "programming clears bits and sets none";
}

TEST_F(ParvoxDirectFlash, SectorAndDeviceErasesRunBusyOnTheVirtualClock) {
    Make("0x10FB");
    const DirectFlashGeometry g = *directFlashGeometry(Generation::Tqb);
    Wr(kEec, (Rd(kEec) & ~kEecWriteEnableMask) | kEecWriteEnable);
    for (uint32_t at : {0x2000u, 0x3000u}) {
        Wr(g.windowStart + at, 0);
    }
    Wr(kEec, Rd(kEec) & ~kEecWriteEnableMask);
    // Held, the host's clock moves only by what is advanced: the erases still run at the reads
    // however long a loaded machine takes over them.
    HoldClock();
    Wr(kFla, 3u << kFlaSectorShift | kFlaSectorErase);
    EXPECT_NE(Rd(kFla) & kFlaBusy, 0u);
    AdvanceNs(kSectorEraseNs - 1);
    EXPECT_NE(Rd(kFla) & kFlaBusy, 0u) << "a nanosecond before the end";
    AdvanceNs(1);
    EXPECT_EQ(Rd(kFla) & (kFlaBusy | kFlaSectorErase), 0u);
    EXPECT_EQ(WindowAt(g, 0x3000), 0xFFFFFFFFu) << "sector 3 erased";
    EXPECT_EQ(WindowAt(g, 0x2000), 0u) << "sector 2 kept";
    // Well past a sector erase's time the device erase still runs.
    Wr(kFla, kFlaDeviceErase);
    AdvanceMs(5 * kSectorEraseNs / 1000000);
    EXPECT_NE(Rd(kFla) & kFlaBusy, 0u) << "a device erase takes longer";
    AdvanceNs(kDeviceEraseNs - 5 * kSectorEraseNs - 1);
    EXPECT_NE(Rd(kFla) & kFlaBusy, 0u) << "a nanosecond before the end";
    AdvanceNs(1);
    EXPECT_EQ(Rd(kFla) & kFlaBusy, 0u);
    EXPECT_EQ(WindowAt(g, 0x2000), 0xFFFFFFFFu);
}

TEST_F(ParvoxDirectFlash, TqdFlashUpdateCopiesTheShadowRamToTheOtherBank) {
    Make("0x1528");
    const DirectFlashGeometry g = *directFlashGeometry(Generation::Tqd);
    EXPECT_EQ(WindowAt(g, 0) & 0xFF, kTqdBankMarker) << "bank 0 holds the factory's shadow RAM";
    EXPECT_EQ(Rd(kEec) & kEecSector1Valid, 0u);
    EXPECT_EQ(ReadWord(kTqdWordEmpImage), 0x8000 | kTqdEmpImageAt / 0x1000);
    const uint16_t factory = ReadWord(0x30);
    WriteWord(0x30, (uint16_t)(factory ^ 0x00FF));
    // Lost at power-on without a flash update.
    f().model().powerCycle();
    EXPECT_EQ(ReadWord(0x30), factory);
    WriteWord(0x30, 0x4321);
    Wr(kEec, Rd(kEec) | 0x00800000);
    EXPECT_NE(Rd(kEec) & 0x04000000, 0u) << "the update is done";
    EXPECT_NE(Rd(kEec) & kEecSector1Valid, 0u) << "bank 1 is now the valid one";
    EXPECT_EQ(WindowAt(g, 0x1000 + 0x60) & 0xFFFF, 0x4321u);
    EXPECT_EQ(WindowAt(g, 0) & 0xFF, 0u) << "the old bank's marker is cleared";
    f().model().powerCycle();
    EXPECT_EQ(ReadWord(0x30), 0x4321);
    // A second update goes back into bank 0.
    Wr(kEec, Rd(kEec) | 0x00800000);
    EXPECT_EQ(Rd(kEec) & kEecSector1Valid, 0u);
}

TEST_F(ParvoxDirectFlash, TqdFlashUpdateCutByPowerLossKeepsTheOldBank) {
    // The cut at the word write, in the pages, at the new bank's marker and at the old one's.
    for (int64_t cut : {1, 8, 19, 20}) {
        SCOPED_TRACE(cut);
        Make("0x1528", {{"power_loss_after", cut}});
        const uint16_t factory = ReadWord(0x30);
        WriteWord(0x30, 0x1111);
        Wr(kEec, Rd(kEec) | 0x00800000);
        f().model().powerCycle();
        EXPECT_EQ(ReadWord(0x30), factory) << "the shadow RAM comes back from the old bank";
    }
}

}  // namespace

namespace {

// The Tqe's flash belongs to its firmware: only in debug mode does it answer on the pins and
// in the window behind BAR0, and a window write programs it there.
TEST_F(ParvoxDirectFlash, TqeFlashIsReachedDirectlyInDebugModeOnly) {
    const DirectFlashGeometry g = *directFlashGeometry(Generation::Tqe);
    for (bool debug : {true, false}) {
        SCOPED_TRACE(debug ? "debug mode" : "secure mode");
        Make("0x1563", {{"debug_mode", debug ? 1 : 0}});
        hostsim::FlashStore& flash = *model().firmwareFlash();
        EXPECT_EQ((Rd(kFla) & kTqeFlashSecure) != 0, !debug);
        uint32_t first = 0;
        ASSERT_TRUE(flash.read(0x100, &first, 4));
        // Outside debug mode the MSI-X table answers there (memory BAR 1), not the flash.
        ASSERT_TRUE(f().writeRegister(g.windowStart + 0x100, ~first));
        uint32_t through = 0;
        EXPECT_TRUE(f().readRegister(g.windowStart + 0x100, &through));
        EXPECT_EQ(through == first, debug);
        if (!debug) {
            Wr(kFla, kFlaRequest);
            EXPECT_EQ(Rd(kFla) & kFlaGrant, 0u) << "the pins are not granted";
            continue;
        }
        EXPECT_EQ(through, first);
        EXPECT_EQ(Spi({0x9F}, 3), (std::vector<uint8_t>{0xEF, 0x40, 21}));
        // A write-enabled window programs (bits only cleared).
        const uint32_t erasedAt = g.windowBytes - 0x1000;
        Wr(kEec, (Rd(kEec) & ~kEecWriteEnableMask) | kEecWriteEnable);
        Wr(g.windowStart + erasedAt, 0x12345678);
        uint32_t programmed = 0;
        ASSERT_TRUE(flash.read(erasedAt, &programmed, 4));
        EXPECT_EQ(programmed, 0x12345678u);
    }
}

}  // namespace
