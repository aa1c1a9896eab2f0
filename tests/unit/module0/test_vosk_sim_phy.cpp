// The simulated gigabit PHY behind MDIC (identifiers, the paged access schemes of the family's
// PHY kinds, MMD access, knobs) and the module cage behind I2CCMD.
#include "test_vosk_sim_support.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::SetKnob;
using vosktest::Write;

namespace {

// A PHY of a kind that pages its registers 16-30 through register 22 or 31 (the gqai's own
// PHY has no page registers).
constexpr uint32_t kPagedPhy = 0x01540050;

struct Mdio {
    vosktest::Host& host;
    Function* f;
    uint32_t address;

    // One MDIC transaction as the software makes it: the command, then polls 50 us apart.
    // Answers the last value read (0 when it never showed ready).
    uint32_t command(uint32_t reg, uint32_t opcode, uint16_t data = 0) {
        Write(f, kRegMdic, reg << kMdicRegisterShift | address << kMdicAddressShift | opcode | data);
        for (int i = 0; i < 1920; ++i) {
            host.advanceUs(50);
            const uint32_t v = Read(f, kRegMdic);
            if ((v & kMdicReady) != 0) {
                return v;
            }
        }
        return 0;
    }
    uint16_t read(uint32_t reg) {
        const uint32_t v = command(reg, kMdicRead);
        EXPECT_NE(v & kMdicReady, 0u);
        EXPECT_EQ(v & kMdicError, 0u);
        EXPECT_EQ((v >> kMdicRegisterShift) & 0x1F, reg);  // the register field is echoed
        return (uint16_t)v;
    }
    void write(uint32_t reg, uint16_t value) {
        const uint32_t v = command(reg, kMdicWrite, value);
        EXPECT_NE(v & kMdicReady, 0u);
        EXPECT_EQ(v & kMdicError, 0u);
    }
};

TEST(VoskSimPhy, IdentifierPerGenerationAndKnobs) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:19:00.0", "0x1000"}});
    Function* f = host.at("0000:18:00.0");
    Mdio mdio{host, f, vosktest::Model(f).generation().phyAddress};
    EXPECT_EQ((uint32_t)mdio.read(2) << 16 | mdio.read(3), 0x015403A0u);
    // No PHY at another address, none on gqc (fibre), none with phy_absent: the error bit.
    Mdio elsewhere{host, f, 5};
    EXPECT_NE(elsewhere.command(2, kMdicRead) & kMdicError, 0u);
    Function* gqc = host.at("0000:19:00.0");
    for (uint32_t a = 0; a < 8; ++a) {
        Mdio none{host, gqc, a};
        EXPECT_NE(none.command(2, kMdicRead) & kMdicError, 0u) << a;
    }
    SetKnob(f, "phy_id", 0x01410C30);
    SetKnob(f, "phy_addr", 3);
    Mdio moved{host, f, 3};
    EXPECT_EQ(moved.read(3), 0x0C30);
    SetKnob(f, "mdio_stuck", 1);
    EXPECT_EQ(moved.command(2, kMdicRead), 0u);  // never ready
    EXPECT_EQ(moved.read(2), 0x0141);
    SetKnob(f, "mdic_error", 1);
    EXPECT_NE(moved.command(2, kMdicRead) & kMdicError, 0u);
    SetKnob(f, "phy_absent", 1);
    EXPECT_NE(moved.command(2, kMdicRead) & kMdicError, 0u);
}

TEST(VoskSimPhy, PagedSchemesReachTheSamePagedRegisters) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"phy_id", kPagedPhy}}}});
    Function* f = host.at("0000:18:00.0");
    Mdio mdio{host, f, 1};
    auto* phy = vosktest::Model(f).phy();
    ASSERT_NE(phy, nullptr);
    // Each row selects a page its own way, then writes a paged register.
    struct Case {
        const char* scheme;
        uint32_t selectRegister;
        uint16_t selectValue;
        uint32_t page;
        uint32_t reg;
    } cases[] = {
        {"register 31 with the whole offset", 31, (uint16_t)(3 << 5 | 20), 3, 20},
        {"register 31 with page << 5", 31, (uint16_t)(770 << 5), 770, 25},
        {"register 22 with the page", 22, 2, 2, 16},
        {"register 22 with offset >> 16", 22, 0x12, 0x12, 30},
    };
    uint16_t value = 0x1000;
    for (const Case& c : cases) {
        mdio.write(c.selectRegister, c.selectValue);
        EXPECT_EQ(phy->page(), c.page) << c.scheme;
        mdio.write(c.reg, ++value);
        EXPECT_EQ(mdio.read(c.reg), value) << c.scheme;
        EXPECT_EQ(phy->paged(c.page, c.reg), value) << c.scheme;
        EXPECT_EQ(phy->paged(0, c.reg), 0) << c.scheme;  // another page's register is untouched
    }
    // Registers below 16 are the same on every page.
    mdio.write(22, 5);
    mdio.write(4, 0x01E1);
    mdio.write(22, 0);
    EXPECT_EQ(mdio.read(4), 0x01E1);
}

TEST(VoskSimPhy, WakeupRegistersOpenThroughThePortControlPage) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"phy_id", kPagedPhy}}}});
    Function* f = host.at("0000:18:00.0");
    Mdio mdio{host, f, 1};
    auto* phy = vosktest::Model(f).phy();
    // Open: page 769 register 17 with bit 2, then page 800.
    mdio.write(31, 769 << 5);
    const uint16_t saved = mdio.read(17);
    mdio.write(17, (uint16_t)((saved & 0xFFCF) | kPhyWakeupEnable));
    mdio.write(31, 800 << 5);
    mdio.write(17, 0x0101);  // the wake-up register
    mdio.write(18, 0xABCD);  // its data
    EXPECT_EQ(phy->wakeup(0x0101), 0xABCD);
    EXPECT_EQ(mdio.read(18), 0xABCD);
    // Closed again, page 800's registers 17/18 are plain paged registers.
    mdio.write(31, 769 << 5);
    mdio.write(17, saved);
    mdio.write(31, 800 << 5);
    mdio.write(18, 0x1111);
    EXPECT_EQ(phy->wakeup(0x0101), 0xABCD);
}

TEST(VoskSimPhy, TwoAddressesAndDebugPortsForThePagedKindsThatUseThem) {
    vosktest::Host host(
        {{"0000:18:00.0", "0x1521", {{"phy_id", kPagedPhy}, {"phy_extra_addr", 2}, {"phy_debug_port", 29}}}});
    Function* f = host.at("0000:18:00.0");
    Mdio at1{host, f, 1};
    Mdio at2{host, f, 2};
    auto* phy = vosktest::Model(f).phy();
    // A page selected at address 2 through register 22 is the page address 1 sees.
    at2.write(22, 0x0123);
    EXPECT_EQ(at1.read(31), 0x0123 << 5);
    at2.write(20, 0x7777);
    EXPECT_EQ(at1.read(20), 0x7777);
    EXPECT_EQ(phy->paged(0x0123, 20), 0x7777);
    // Debug ports 29/30 on every page: register 0x43 and another keep their own values.
    at2.write(29, 0x43);
    at2.write(30, 0x7EFF);
    at2.write(29, 0x05);
    at2.write(30, 0x1234);
    at2.write(22, 0);
    at2.write(29, 0x43);
    EXPECT_EQ(at2.read(30), 0x7EFF);
    EXPECT_EQ(phy->debug(0x05), 0x1234);
    // Address 3 has nothing.
    Mdio at3{host, f, 3};
    EXPECT_NE(at3.command(2, kMdicRead) & kMdicError, 0u);
}

TEST(VoskSimPhy, MmdAccessAndResetToPowerOnValues) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Mdio mdio{host, f, 1};
    // Clause-45 style access through registers 13 and 14: device 7, register 0x3C.
    mdio.write(13, 7);
    mdio.write(14, 0x3C);
    mdio.write(13, 0x4000 | 7);
    mdio.write(14, 0x0006);
    mdio.write(13, 0);
    EXPECT_EQ(vosktest::Model(f).phy()->mmd(7, 0x3C), 0x0006);
    mdio.write(13, 7);
    mdio.write(14, 0x3C);
    mdio.write(13, 0x4000 | 7);
    EXPECT_EQ(mdio.read(14), 0x0006);
    // Link and autonegotiation in the status register follow the function's link.
    EXPECT_NE(mdio.read(1) & 0x0024, 0);
    mdio.write(22, 3);
    mdio.write(16, 0x4444);
    mdio.write(0, 0x8000);  // reset
    EXPECT_EQ(mdio.read(0), 0x1140);
    mdio.write(22, 3);
    EXPECT_EQ(mdio.read(16), 0);
}

TEST(VoskSimPhy, I2cCommandReachesThePluggedModulesBytes) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:19:00.0", "0x1000"}});
    Function* f = host.at("0000:18:00.0");
    auto i2c = [&](Function* fn, uint32_t offset, uint32_t op, uint8_t byte = 0) {
        Write(fn, kRegI2cCmd, offset << kI2cRegisterShift | op | byte);
        for (int i = 0; i < 200; ++i) {
            host.advanceUs(50);
            const uint32_t v = Read(fn, kRegI2cCmd);
            if ((v & kI2cReady) != 0) {
                return v;
            }
        }
        return 0u;
    };
    EXPECT_NE(i2c(f, 0, kI2cRead) & kI2cError, 0u);  // an empty cage
    SetKnob(f, "sfp_module", 1);
    uint32_t v = i2c(f, 0, kI2cRead);
    EXPECT_EQ(v & kI2cError, 0u);
    EXPECT_EQ(v & 0xFF, 0x03u);         // an SFP module
    EXPECT_EQ(v & kI2cRead, kI2cRead);  // the command reads back with its opcode
    // Offsets 256-511 (the address bit above the register field) reach the second page.
    v = i2c(f, 0x1FF, 0);
    EXPECT_EQ(v & kI2cError, 0u);
    i2c(f, 0x1FF, 0, 0x5A);
    EXPECT_EQ(vosktest::Model(f).sfpByte(0x1FF), 0x5A);
    EXPECT_EQ(i2c(f, 0x1FF, kI2cRead) & 0xFF, 0x5Au);
    // Nothing answers at addresses 2-7; gqc has no I2C command register: never ready.
    EXPECT_NE(i2c(f, 0x200, kI2cRead) & kI2cError, 0u);
    EXPECT_EQ(i2c(host.at("0000:19:00.0"), 0, kI2cRead), 0u);
}

}  // namespace
