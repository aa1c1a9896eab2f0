// The server gigabit generations of the simulated adapter: what each device id brings (adapter
// MAC type, NVM behind the EEPROM registers, checksum areas, PHY on the MDIO bus) and the
// `gigabit` preset's functions.
#include "test_vosk_sim_support.h"

#include "model/vosk/vosk_eeprom_image.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::Write;

namespace {

// One MDIC read as the software makes it (polls 50 us apart); nothing when never ready or
// ended with the error bit.
std::optional<uint16_t> MdicRead(vosktest::Host& host, Function* f, uint32_t address, uint32_t reg) {
    Write(f, kRegMdic, reg << kMdicRegisterShift | address << kMdicAddressShift | kMdicRead);
    for (int i = 0; i < 100; ++i) {
        host.advanceUs(50);
        const uint32_t v = Read(f, kRegMdic);
        if ((v & kMdicReady) != 0) {
            if ((v & kMdicError) != 0) {
                return std::nullopt;
            }
            return (uint16_t)v;
        }
    }
    return std::nullopt;
}

uint16_t Word(vosktest::Host& host, Function* f, uint32_t w) {
    const uint32_t raw = vosktest::EerdRaw(host, f, w);
    EXPECT_NE(raw & kEerdDone, 0u) << "word " << w;
    return (uint16_t)(raw >> kEerdDataShift);
}

struct Row {
    const char* deviceId;
    const char* name;
    uint32_t adapterMacType;
    uint32_t words;  // EECD's size field
    bool flash;      // EECD bits 15 and 16
    uint32_t areas;  // LAN sections with their own checksum
    uint32_t phyId;  // 0: no PHY answers on MDIO
    bool mailbox;
};

const Row kRows[] = {
    {"0x150E", "gqs", 66, 4096, false, 4, 0x015403A0, false}, {"0x10C9", "gqn", 64, 4096, false, 1, 0x02A80390, true},
    {"0x10A7", "gqm", 63, 4096, false, 1, 0x01410CC0, false}, {"0x1F45", "gqaj", 69, 4096, false, 1, 0x01410C90, false},
    {"0x105E", "gqi", 20, 4096, false, 1, 0x02A80380, false}, {"0x108C", "gqk", 30, 2048, true, 1, 0x01410CC0, false},
    {"0x10D3", "gql", 31, 2048, true, 1, 0x01410CB0, false},  {"0x1096", "gqu", 40, 4096, false, 1, 0x01410CA0, false},
    {"0x1098", "gqu", 40, 4096, false, 1, 0, false},
};

TEST(VoskSimGenerations, EachDeviceIdHasItsGenerationsNvmChecksumAreasAndPhy) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.deviceId);
        vosktest::Host host({{"0000:30:00.0", r.deviceId}});
        Function* f = host.at("0000:30:00.0");
        ASSERT_NE(f, nullptr);
        VoskModel& m = vosktest::Model(f);
        EXPECT_STREQ(m.generation().name, r.name);
        EXPECT_EQ(f->description().macType, r.adapterMacType);

        // EECD: the size field, and on the flash parts both flash bits (never one alone).
        Write(f, kRegEecd, kEecdRequest);
        const uint32_t eecd = Read(f, kRegEecd);
        EXPECT_EQ(1u << (((eecd >> kEecdSizeShift) & kEecdSizeMask) + 6), r.words);
        EXPECT_EQ(eecd & kEecdFlashPresent, r.flash ? kEecdFlashPresent : 0u);
        Write(f, kRegEecd, 0);

        // Word 3 bit 15 says four checksummed LAN sections; each that the generation has sums to
        // 0xBABA and starts with its port's MAC address.
        EXPECT_EQ((Word(host, f, kWordInitControl3) & kInitControl3FourAreas) != 0, r.areas == 4);
        const std::vector<uint32_t> areas = checksumAreas(m.generation());
        ASSERT_EQ(areas.size(), r.areas);
        for (uint32_t area : areas) {
            uint16_t sum = 0;
            for (uint32_t i = 0; i < kAreaWords; ++i) {
                sum = (uint16_t)(sum + Word(host, f, area + i));
            }
            EXPECT_EQ(sum, kChecksumTarget) << "area " << area;
        }
        const MacAddress mac = parseMac(f->description().macAddress);
        EXPECT_EQ(Word(host, f, 0), (uint16_t)(mac[0] | mac[1] << 8));
        EXPECT_EQ(Word(host, f, kWordVersion), kGqaiVersion);

        // The PHY's identifier in registers 2 and 3 (revision bits in 3's low nibble).
        const auto high = MdicRead(host, f, m.generation().phyAddress, 2);
        const auto low = MdicRead(host, f, m.generation().phyAddress, 3);
        if (r.phyId == 0) {
            EXPECT_FALSE(high.has_value());
        } else {
            ASSERT_TRUE(high && low);
            EXPECT_EQ((uint32_t)*high << 16 | (*low & 0xFFF0u), r.phyId);
        }

        // The PF mailbox only where the generation has one: a message sent by virtual function
        // 0 (owning the buffer) raises bit 0 of the message cause register; elsewhere 0xC80 is a plain register.
        m.mailbox().vfWriteControl(0, kVfOwn);
        m.mailbox().vfWriteControl(0, kVfSent);
        EXPECT_EQ(Read(f, kRegMailboxCause) & 1u, r.mailbox ? 1u : 0u);
    }
}

TEST(VoskSimGenerations, GigabitPresetGivesGqaiFourPortsOnOneSharedEeprom) {
    simtest::TempHost temp(Host::preset("gigabit"));
    std::vector<Function*> ports;
    for (uint8_t fn = 0; fn < 4; ++fn) {
        PciLocation at = *PciLocation::parse("0000:18:00.0");
        at.function = fn;
        Function* f = temp.host->function(at);
        ASSERT_NE(f, nullptr) << (int)fn;
        EXPECT_EQ(f->description().deviceId, 0x1521);
        ports.push_back(f);
    }
    // Every port's MAC sits in its own LAN section of the one EEPROM, and a word changed
    // through port 0's EEPROM is what port 3 reads.
    VoskModel& first = vosktest::Model(ports[0]);
    for (uint32_t port = 0; port < 4; ++port) {
        EXPECT_EQ(macText(portMac(
                      first.generation(), [&](uint32_t i) { return first.eeprom().word(i); }, port)),
                  ports[port]->description().macAddress)
            << port;
    }
    first.eeprom().setWord(0x200, 0x1234);
    EXPECT_EQ(vosktest::Model(ports[3]).eeprom().word(0x200), 0x1234);
    EXPECT_EQ(vosktest::Model(ports[1]).stationAddress(), parseMac(ports[1]->description().macAddress));
}

}  // namespace

namespace {

// The flash parts behind the EEPROM registers: EEWR writes the loaded words, EECD bit 19
// commits them to the bank not in use.
struct FlashPart {
    explicit FlashPart(const char* deviceId, nlohmann::json faults = nlohmann::json::object())
        : host({{"0000:30:00.0", deviceId, faults}}),
          f(host.at("0000:30:00.0")),
          m(vosktest::Model(f)) {}

    void eewr(uint32_t word, uint16_t data) {
        Write(f, kRegEewr, word << kEerdAddressShift | (uint32_t)data << kEerdDataShift | kEerdStart);
        host.advanceUs(5);
        EXPECT_NE(Read(f, kRegEewr) & kEerdDone, 0u);
    }
    uint16_t bankWord(uint32_t bank, uint32_t word) { return m.flash()->word(bank * m.eeprom().words() + word); }
    void startCommit() { Write(f, kRegEecd, Read(f, kRegEecd) | kEecdFlashUpdate); }
    bool committing() { return (Read(f, kRegEecd) & kEecdFlashUpdate) != 0; }
    void deviceReset() {
        Write(f, kRegCtrl, kCtrlDeviceReset);
        host.advanceUs(kResetNs / 1000 + 1);
    }

    vosktest::Host host;
    Function* f;
    VoskModel& m;
};

TEST(VoskSimGenerations, FlashCommitFillsTheOtherBankAndSwitchesOnlyWhenDone) {
    for (const char* id : {"0x108C", "0x10D3"}) {
        SCOPED_TRACE(id);
        FlashPart p(id);
        ASSERT_NE(p.m.flash(), nullptr);
        const uint16_t before = Word(p.host, p.f, 0x30);
        EXPECT_EQ(p.m.activeBank(), 0u);
        EXPECT_EQ(p.bankWord(0, 0x30), before);
        p.eewr(0x30, 0xA55A);
        // The EEPROM registers see the new word at once; the flash does not.
        EXPECT_EQ(Word(p.host, p.f, 0x30), 0xA55A);
        EXPECT_EQ(p.bankWord(0, 0x30), before);
        EXPECT_EQ(p.bankWord(1, 0x30), 0xFFFF);

        p.startCommit();
        EXPECT_TRUE(p.committing());
        p.host.advanceUs(kFlashCommitNs / 2000);
        EXPECT_TRUE(p.committing());
        EXPECT_EQ(p.m.activeBank(), 0u);
        p.host.advanceUs(kFlashCommitNs / 1000);
        EXPECT_FALSE(p.committing());
        EXPECT_EQ(p.m.activeBank(), 1u);
        EXPECT_EQ(p.bankWord(1, 0x30), 0xA55A);
        EXPECT_EQ(p.bankWord(1, 0x00), p.bankWord(0, 0x00));  // every word, not only the changed one
        EXPECT_EQ(p.bankWord(0, 0x30), before);               // the previous bank stays as it was

        // After a reset the device loads the committed bank.
        p.deviceReset();
        EXPECT_EQ(Word(p.host, p.f, 0x30), 0xA55A);
    }
}

TEST(VoskSimGenerations, ResetBeforeTheCommitIsDoneLeavesThePreviousBank) {
    FlashPart p("0x108C");
    const uint16_t before = Word(p.host, p.f, 0x31);
    p.eewr(0x31, 0x1234);
    p.startCommit();
    p.host.advanceUs(1000);
    p.deviceReset();
    EXPECT_FALSE(p.committing());
    p.host.advanceUs(kFlashCommitNs / 1000 * 2);
    EXPECT_EQ(p.m.activeBank(), 0u);
    EXPECT_EQ(p.bankWord(1, 0x31), 0xFFFF);
    EXPECT_EQ(Word(p.host, p.f, 0x31), before);  // the uncommitted word is gone
}

TEST(VoskSimGenerations, FlashUpdateKnobsAndTheSetUpBit) {
    {
        // Busy before any commit for two reads, then idle; nothing is written.
        FlashPart p("0x108C", {{"flash_update_busy", 2}});
        EXPECT_TRUE(p.committing());
        EXPECT_TRUE(p.committing());
        EXPECT_FALSE(p.committing());
        EXPECT_EQ(p.m.activeBank(), 0u);
    }
    {
        // A commit that never finishes keeps bit 19 set and the banks as they were.
        FlashPart p("0x10D3", {{"flash_update_never", 1}});
        p.eewr(0x30, 0x4321);
        p.startCommit();
        p.host.advanceUs(2'000'000);
        EXPECT_TRUE(p.committing());
        EXPECT_EQ(p.m.activeBank(), 0u);
        EXPECT_EQ(p.bankWord(1, 0x30), 0xFFFF);
    }
    {
        // Bit 20 is set at power-on and stays clear once the software clears it; parts with an
        // EEPROM show neither the flash bits nor bit 20.
        FlashPart p("0x108C");
        EXPECT_NE(Read(p.f, kRegEecd) & kEecdFlashBit20, 0u);
        Write(p.f, kRegEecd, Read(p.f, kRegEecd) & ~kEecdFlashBit20);
        EXPECT_EQ(Read(p.f, kRegEecd) & kEecdFlashBit20, 0u);
        FlashPart spi("0x105E");
        EXPECT_EQ(spi.m.flash(), nullptr);
        EXPECT_EQ(Read(spi.f, kRegEecd) & (kEecdFlashBit20 | kEecdFlashUpdate | kEecdFlashPresent), 0u);
    }
}

}  // namespace

namespace {

// The software semaphore as the software takes it: a read of SWSM that finds SMBI clear takes
// it, then SWESMBI is set.
void TakeSemaphore(Function* f) {
    ASSERT_EQ(Read(f, kRegSwsm) & kSwsmSmbi, 0u);
    Write(f, kRegSwsm, kSwsmSmbi | kSwsmSwesmbi);
    ASSERT_NE(Read(f, kRegSwsm) & kSwsmSwesmbi, 0u);
}

TEST(VoskSimGenerations, SwFwSyncChangesOnlyUnderTheSemaphoreAndOnlyTheSoftwareHalf) {
    vosktest::Host host({{"0000:30:00.0", "0x1521"}, {"0000:30:00.1", "0x1521"}});
    Function* port0 = host.at("0000:30:00.0");
    Function* port1 = host.at("0000:30:00.1");
    EXPECT_EQ(Read(port0, kRegSwFwSync), 0u);
    // Without the semaphore a write does not stick.
    Write(port0, kRegSwFwSync, 0x1);
    EXPECT_EQ(Read(port0, kRegSwFwSync), 0u);
    // Under it the software bits change; the firmware half is not the software's to set.
    TakeSemaphore(port0);
    Write(port0, kRegSwFwSync, 0x00010002);
    EXPECT_EQ(Read(port0, kRegSwFwSync), 0x2u);
    Write(port0, kRegSwsm, 0);
    // Device-wide: the other port sees the bit and cannot clear it without the semaphore.
    EXPECT_EQ(Read(port1, kRegSwFwSync), 0x2u);
    Write(port1, kRegSwFwSync, 0);
    EXPECT_EQ(Read(port1, kRegSwFwSync), 0x2u);
}

TEST(VoskSimGenerations, SimulatedFirmwareHoldsItsResourcesForTheKnobsTime) {
    struct Case {
        int64_t ms;         // 0: for ever
        uint64_t afterUs;   // virtual time waited after the first read
        uint32_t firmware;  // bits 31..16 then
    } cases[] = {{5, 4000, 0x5}, {5, 6000, 0}, {0, 10'000'000, 0x5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        vosktest::Host host({{"0000:30:00.0", "0x10C9", {{"fw_sync_mask", 0x5}, {"fw_sync_ms", c.ms}}}});
        // Held, the host's time moves only by what is advanced: a loaded machine's real time
        // between the reads cannot run the hold out.
        host.clock.hold(true);
        Function* f = host.at("0000:30:00.0");
        EXPECT_EQ(Read(f, kRegSwFwSync) >> 16, 0x5u);
        host.advanceUs(c.afterUs);
        EXPECT_EQ(Read(f, kRegSwFwSync) >> 16, c.firmware);
        // The software clearing its half under the semaphore leaves the firmware's bits.
        TakeSemaphore(f);
        Write(f, kRegSwFwSync, 0);
        EXPECT_EQ(Read(f, kRegSwFwSync) >> 16, c.firmware);
    }
    // A generation without the register keeps what is written at 0x5B5C as a plain register,
    // with no firmware half.
    vosktest::Host gqi({{"0000:30:00.0", "0x105E", {{"fw_sync_mask", 0x5}}}});
    Write(gqi.at("0000:30:00.0"), kRegSwFwSync, 0x1);
    EXPECT_EQ(Read(gqi.at("0000:30:00.0"), kRegSwFwSync), 0x1u);
}

}  // namespace

namespace {

struct Mdio {
    vosktest::Host& host;
    Function* f;
    uint32_t address;

    uint16_t read(uint32_t reg) {
        const auto v = MdicRead(host, f, address, reg);
        EXPECT_TRUE(v.has_value()) << reg;
        return v.value_or(0);
    }
    void write(uint32_t reg, uint16_t value) {
        Write(f, kRegMdic, reg << kMdicRegisterShift | address << kMdicAddressShift | kMdicWrite | value);
        host.advanceUs(50);
        EXPECT_NE(Read(f, kRegMdic) & kMdicReady, 0u);
    }
};

TEST(VoskSimGenerations, GqggPagesRegisters30And31ThroughRegister29AndTheRestThrough22) {
    vosktest::Host host({{"0000:30:00.0", "0x1096"}});
    Function* f = host.at("0000:30:00.0");
    Mdio mdio{host, f, vosktest::Model(f).generation().phyAddress};
    // Both page registers read back what was written.
    mdio.write(22, 3);
    mdio.write(29, 5);
    EXPECT_EQ(mdio.read(22), 3);
    EXPECT_EQ(mdio.read(29), 5);
    // Register 30 lands on register 29's page, register 21 on register 22's.
    mdio.write(30, 0x1111);
    mdio.write(21, 0x2222);
    Phy* phy = vosktest::Model(f).phy();
    ASSERT_NE(phy, nullptr);
    EXPECT_EQ(phy->paged(5, 30), 0x1111);
    EXPECT_EQ(phy->paged(3, 30), 0);
    EXPECT_EQ(phy->paged(3, 21), 0x2222);
    EXPECT_EQ(phy->paged(5, 21), 0);
    // Register 31 selects no page on this PHY: it is a register of register 29's page.
    mdio.write(31, 0x00A0);
    EXPECT_EQ(mdio.read(22), 3);
    EXPECT_EQ(phy->paged(5, 31), 0x00A0);
    // Another PHY kind still pages through 31 (page << 5).
    vosktest::Host other({{"0000:30:00.0", "0x10A7"}});
    Function* g = other.at("0000:30:00.0");
    Mdio m88{other, g, vosktest::Model(g).generation().phyAddress};
    m88.write(31, 2 << 5);
    EXPECT_EQ(m88.read(22), 2);
}

TEST(VoskSimGenerations, GqusMacPhyInterfaceRegistersReadBackThroughTheReadBit) {
    vosktest::Host host({{"0000:30:00.0", "0x1098"}, {"0000:31:00.0", "0x10A7"}});
    Function* f = host.at("0000:30:00.0");
    Write(f, kRegMacPhy, 9u << kMacPhyRegisterShift | 0x0123);
    Write(f, kRegMacPhy, 31u << kMacPhyRegisterShift | 0x0004);
    Write(f, kRegMacPhy, 9u << kMacPhyRegisterShift | kMacPhyRead);
    EXPECT_EQ(Read(f, kRegMacPhy) & 0xFFFF, 0x0123u);
    Write(f, kRegMacPhy, 31u << kMacPhyRegisterShift | kMacPhyRead);
    EXPECT_EQ(Read(f, kRegMacPhy) & 0xFFFF, 0x0004u);
    Write(f, kRegMacPhy, 5u << kMacPhyRegisterShift | kMacPhyRead);
    EXPECT_EQ(Read(f, kRegMacPhy) & 0xFFFF, 0u);  // never written: its power-on 0
    // A part without the interface keeps 0x0034 as a plain register.
    Function* gqm = host.at("0000:31:00.0");
    Write(gqm, kRegMacPhy, 9u << kMacPhyRegisterShift | kMacPhyRead);
    EXPECT_EQ(Read(gqm, kRegMacPhy), 9u << kMacPhyRegisterShift | kMacPhyRead);
}

}  // namespace

namespace {

TEST(VoskSimGenerations, InternalThermalSensorOfTheGqmClass) {
    vosktest::Host host({{"0000:30:00.0", "0x1521"}, {"0000:31:00.0", "0x105E"}});
    Function* f = host.at("0000:30:00.0");
    EXPECT_EQ(Read(f, kRegThermalTemperature), kThermalPowerOnTemperature);
    EXPECT_EQ(Read(f, kRegThermalMaximum), kThermalPowerOnMaximum);
    EXPECT_EQ(Read(f, kRegThermalCaution), kThermalPowerOnCaution);
    // The thresholds take what is written; the temperature is measured.
    Write(f, kRegThermalCaution, 0x50);
    Write(f, kRegThermalTemperature, 0x10);
    EXPECT_EQ(Read(f, kRegThermalCaution), 0x50u);
    EXPECT_EQ(Read(f, kRegThermalTemperature), kThermalPowerOnTemperature);
    // The gqi class has no such sensor: plain registers.
    EXPECT_EQ(Read(host.at("0000:31:00.0"), kRegThermalTemperature), 0u);
}

}  // namespace

namespace {

TEST(VoskSimGenerations, ExtCnfSoftwareFlagIsDeviceWideAndRefusedWhileTheFirmwareHoldsIt) {
    vosktest::Host host({{"0000:30:00.0", "0x108C"}, {"0000:30:00.1", "0x108C"}, {"0000:31:00.0", "0x10D3"}});
    Function* port0 = host.at("0000:30:00.0");
    Function* port1 = host.at("0000:30:00.1");
    Write(port0, kRegExtCnfCtrl, 0x1 | kExtCnfSoftwareFlag);
    EXPECT_EQ(Read(port0, kRegExtCnfCtrl), 0x1u | kExtCnfSoftwareFlag);
    EXPECT_NE(Read(port1, kRegExtCnfCtrl) & kExtCnfSoftwareFlag, 0u);  // the other port sees it
    Write(port1, kRegExtCnfCtrl, 0);
    EXPECT_EQ(Read(port0, kRegExtCnfCtrl), 0x1u);
    Function* gql = host.at("0000:31:00.0");
    vosktest::SetKnob(gql, "extcnf_refused", 1);
    Write(gql, kRegExtCnfCtrl, kExtCnfSoftwareFlag);
    EXPECT_EQ(Read(gql, kRegExtCnfCtrl) & kExtCnfSoftwareFlag, 0u);
}

}  // namespace

namespace {

TEST(VoskSimGenerations, CtrlExtLinkModeIsTheBoardsAndComesBackAfterAReset) {
    struct Case {
        const char* deviceId;
        int64_t knob;  // link_mode (0: the generation's)
        uint32_t bits;
    } cases[] = {
        {"0x1521", 0, 0x000000}, {"0x1F45", 0, 0x400000}, {"0x10A7", 3, 0x800000},
        {"0x150E", 4, 0xC00000}, {"0x1F45", 1, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deviceId) + " " + std::to_string(c.knob));
        vosktest::Host host({{"0000:30:00.0", c.deviceId, {{"link_mode", c.knob}}}});
        Function* f = host.at("0000:30:00.0");
        EXPECT_EQ(Read(f, kRegCtrlExt) & 0xC00000u, c.bits);
        // The software changes the mode; a device reset brings the board's back.
        Write(f, kRegCtrlExt, (Read(f, kRegCtrlExt) & ~0xC00000u) | 0x800000u);
        EXPECT_EQ(Read(f, kRegCtrlExt) & 0xC00000u, 0x800000u);
        Write(f, kRegCtrl, kCtrlDeviceReset);
        host.advanceUs(kResetNs / 1000 + 1);
        EXPECT_EQ(Read(f, kRegCtrlExt) & 0xC00000u, c.bits);
    }
}

}  // namespace

namespace {

TEST(VoskSimGenerations, ModuleKindAndComplianceBytesByKnobKeepTheChecksum) {
    struct Case {
        int64_t identifier;
        int64_t compliance;
        uint8_t byte0;
        uint8_t byte6;
    } cases[] = {{0, 0, 0x03, 0x01}, {0x02, 0, 0x02, 0x01}, {0x0B, 0x22, 0x0B, 0x22}, {0, 0x08, 0x03, 0x08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier * 256 + c.compliance);
        vosktest::Host host(
            {{"0000:30:00.0",
              "0x10A7",
              {{"sfp_module", 1}, {"sfp_identifier", c.identifier}, {"sfp_compliance", c.compliance}}}});
        Function* f = host.at("0000:30:00.0");
        auto byte = [&](uint32_t offset) {
            Write(f, kRegI2cCmd, offset << kI2cRegisterShift | kI2cRead);
            host.advanceUs(50);
            const uint32_t v = Read(f, kRegI2cCmd);
            EXPECT_EQ(v & (kI2cReady | kI2cError), kI2cReady);
            return (uint8_t)v;
        };
        EXPECT_EQ(byte(0), c.byte0);
        EXPECT_EQ(byte(6), c.byte6);
        uint8_t sum = 0;
        for (uint32_t i = 0; i < 63; ++i) {
            sum = (uint8_t)(sum + byte(i));
        }
        EXPECT_EQ(byte(63), sum);
    }
}

}  // namespace
