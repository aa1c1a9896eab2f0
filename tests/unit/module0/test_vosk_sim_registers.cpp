// The simulated gigabit MAC's registers: reset and the NVM reload, status, receive addresses
// in both layouts, tables, clear-on-read counters, the device-wide software semaphore,
// manageability, and the configuration-space window (tool driver only).
#include "test_vosk_sim_support.h"

#include "model/vosk/vosk_eeprom_image.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::SetKnob;
using vosktest::Write;

namespace {

uint32_t RalOf(const MacAddress& m) { return m[0] | m[1] << 8 | m[2] << 16 | (uint32_t)m[3] << 24; }
uint32_t RahOf(const MacAddress& m) { return m[4] | m[5] << 8 | kRahValid; }

TEST(VoskSimRegisters, DeviceResetSelfClearsOnTheVirtualClockAndReloadsPowerOnValues) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    const uint32_t ral = Read(f, kRegRal);
    Write(f, kRegRal, 0x11111111);
    Write(f, kRegLedCtl, 0x0000000F);
    Write(f, kRegMta + 8, 0xFFFF);
    Write(f, kRegCtrl, Read(f, kRegCtrl) | kCtrlPrimaryDisable);
    // Held, the host's clock moves only by what is advanced: the reset still runs at the reads
    // however long a loaded machine takes over them.
    host.clock.hold(true);
    Write(f, kRegCtrl, Read(f, kRegCtrl) | kCtrlDeviceReset);
    EXPECT_NE(Read(f, kRegCtrl) & kCtrlDeviceReset, 0u);
    EXPECT_EQ(Read(f, kRegEecd) & kEecdAutoReadDone, 0u);
    host.advanceUs(kResetNs / 1000 - 1);
    EXPECT_NE(Read(f, kRegCtrl) & kCtrlDeviceReset, 0u) << "a microsecond before the end";
    host.advanceUs(1);
    EXPECT_EQ(Read(f, kRegCtrl), kCtrlPowerOn);
    EXPECT_NE(Read(f, kRegEecd) & kEecdAutoReadDone, 0u);
    EXPECT_EQ(Read(f, kRegRal), ral);  // the station address from the NVM again
    EXPECT_EQ(Read(f, kRegLedCtl), kLedCtlPowerOn);
    EXPECT_EQ(Read(f, kRegMta + 8), 0u);
    // reset_stuck: the bit never clears.
    SetKnob(f, "reset_stuck", 1);
    Write(f, kRegCtrl, kCtrlDeviceReset);
    host.advanceUs(10 * kResetNs / 1000);
    EXPECT_NE(Read(f, kRegCtrl) & kCtrlDeviceReset, 0u);
}

TEST(VoskSimRegisters, StatusShowsThePortLinkAndPendingRequestsUntilThePrimaryIsDisabled) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:18:00.3", "0x1521"}});
    Function* f0 = host.at("0000:18:00.0");
    Function* f3 = host.at("0000:18:00.3");
    EXPECT_EQ((Read(f0, kRegStatus) >> 2) & 3, 0u);
    EXPECT_EQ((Read(f3, kRegStatus) >> 2) & 3, 3u);
    EXPECT_NE(Read(f0, kRegStatus) & kStatusLinkUp, 0u);
    EXPECT_NE(Read(f0, kRegStatus) & kStatusPrimaryEnabled, 0u);
    Write(f0, kRegCtrl, Read(f0, kRegCtrl) | kCtrlPrimaryDisable);
    EXPECT_EQ(Read(f0, kRegStatus) & kStatusPrimaryEnabled, 0u);
    Write(f0, kRegStatus, 0);  // read-only
    EXPECT_NE(Read(f0, kRegStatus) & kStatusLinkUp, 0u);
    SetKnob(f0, "status_all_ones", 1);
    EXPECT_EQ(Read(f0, kRegStatus), 0xFFFFFFFFu);
}

TEST(VoskSimRegisters, ReceiveAddressesComeFromEachPortsLanSectionInTheGenerationsLayout) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:18:00.2", "0x1521"}, {"0000:19:00.0", "0x1000"}});
    for (const char* at : {"0000:18:00.0", "0000:18:00.2"}) {
        Function* f = host.at(at);
        const MacAddress mac = parseMac(f->description().macAddress);
        EXPECT_EQ(Read(f, kRegRal), RalOf(mac)) << at;
        EXPECT_EQ(Read(f, kRegRal + 4), RahOf(mac)) << at;
    }
    Function* gqc = host.at("0000:19:00.0");
    const MacAddress mac = parseMac(gqc->description().macAddress);
    EXPECT_EQ(Read(gqc, kOldRal), RalOf(mac));
    EXPECT_EQ(Read(gqc, kOldRal + 4), RahOf(mac));
    EXPECT_EQ(Read(gqc, kRegRal), 0u);  // nothing at the later offset on gqc
    // Entries above 15 sit at 0x54E0 on gqai; the model places them where the software does.
    auto& m = vosktest::Model(host.at("0000:18:00.0"));
    EXPECT_EQ(m.rarOffset(15), 0x5478u);
    EXPECT_EQ(m.rarOffset(16), 0x54E0u);
    EXPECT_EQ(m.rarOffset(31), 0x54E0u + 8 * 15);
    EXPECT_EQ(vosktest::Model(gqc).rarOffset(14), kOldRal + 8 * 14);
}

TEST(VoskSimRegisters, CtrlExtReloadTakesTheStationAddressFromTheNvmAgain) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Write(f, kRegRal, 0);
    Write(f, kRegRal + 4, 0);
    // A new MAC in the NVM, then the reload.
    vosktest::Model(f).eeprom().setWord(0, 0x3322);
    vosktest::Model(f).eeprom().setWord(1, 0x5544);
    vosktest::Model(f).eeprom().setWord(2, 0x7766);
    Write(f, kRegCtrlExt, Read(f, kRegCtrlExt) | kCtrlExtReload);
    EXPECT_EQ(Read(f, kRegCtrlExt) & kCtrlExtReload, 0u);  // self-clearing
    EXPECT_EQ(Read(f, kRegRal), 0x55443322u);
    EXPECT_EQ(Read(f, kRegRal + 4), 0x7766u | kRahValid);
}

TEST(VoskSimRegisters, CountersAndInterruptCauseClearOnReadOtherRegistersKeepTheirValues) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    struct Case {
        uint32_t offset;
        bool clears;
    } cases[] = {{0x4000, true},      {0x4074, true}, {0x40FC, true}, {kRegMta, false}, {kRegVfta + 0x1FC, false},
                 {kRegLedCtl, false}, {0x4100, true}, {0x4138, true}, {0x413C, false}};
    for (const Case& c : cases) {
        Write(f, c.offset, 0x1234);
        EXPECT_EQ(Read(f, c.offset), 0x1234u) << std::hex << c.offset;
        EXPECT_EQ(Read(f, c.offset), c.clears ? 0u : 0x1234u) << std::hex << c.offset;
    }
    Write(f, kRegIcs, 0x81);
    EXPECT_EQ(Read(f, kRegIcr), 0x81u);
    EXPECT_EQ(Read(f, kRegIcr), 0u);
}

TEST(VoskSimRegisters, SoftwareSemaphoreIsDeviceWideAndFollowsItsKnobs) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:18:00.1", "0x1521"}});
    Function* f0 = host.at("0000:18:00.0");
    Function* f1 = host.at("0000:18:00.1");
    // The read that finds SMBI clear takes it; the other port then finds it held.
    EXPECT_EQ(Read(f0, kRegSwsm) & kSwsmSmbi, 0u);
    EXPECT_NE(Read(f1, kRegSwsm) & kSwsmSmbi, 0u);
    Write(f0, kRegSwsm, kSwsmSmbi | kSwsmSwesmbi);
    EXPECT_NE(Read(f1, kRegSwsm) & kSwsmSwesmbi, 0u);
    Write(f0, kRegSwsm, 0);
    EXPECT_EQ(Read(f1, kRegSwsm) & (kSwsmSmbi | kSwsmSwesmbi), 0u);
    Write(f1, kRegSwsm, 0);
    // SMBI held by another agent for two reads; SWESMBI refused while the firmware holds it.
    SetKnob(f0, "smbi_stuck", 2);
    EXPECT_NE(Read(f0, kRegSwsm) & kSwsmSmbi, 0u);
    EXPECT_NE(Read(f0, kRegSwsm) & kSwsmSmbi, 0u);
    EXPECT_EQ(Read(f0, kRegSwsm) & kSwsmSmbi, 0u);
    SetKnob(f0, "swesmbi_refused", 1);
    Write(f0, kRegSwsm, kSwsmSmbi | kSwsmSwesmbi);
    EXPECT_EQ(Read(f0, kRegSwsm) & kSwsmSwesmbi, 0u);
    // gqc has no such register: it keeps what is written.
    vosktest::Host old({{"0000:19:00.0", "0x1000"}});
    Function* g = old.at("0000:19:00.0");
    Write(g, kRegSwsm, 0);
    EXPECT_EQ(Read(g, kRegSwsm), 0u);
}

TEST(VoskSimRegisters, ManageabilityBlocksPhyResetsOnTheKnob) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Write(f, kRegManc, 0x1);
    EXPECT_EQ(Read(f, kRegManc), 0x1u);
    SetKnob(f, "phy_reset_blocked", 1);
    EXPECT_EQ(Read(f, kRegManc), 0x1u | kMancBlockPhyReset);
}

TEST(VoskSimRegisters, ConfigurationWindowReachesTheRegistersWhenEnabled) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:19:00.0", "0x1000"}});
    Function* f = host.at("0000:18:00.0");
    EXPECT_EQ(f->readConfig32(kConfigWindowData), 0xFFFFFFFFu);  // not enabled
    ASSERT_TRUE(f->writeConfig32(kConfigWindowAddress, kConfigWindowEnable | kRegStatus));
    EXPECT_EQ(f->readConfig32(kConfigWindowData), Read(f, kRegStatus));
    ASSERT_TRUE(f->writeConfig32(kConfigWindowAddress, kConfigWindowEnable | kRegLedCtl));
    ASSERT_TRUE(f->writeConfig32(kConfigWindowData, 0x00C0FFEE));
    EXPECT_EQ(Read(f, kRegLedCtl), 0x00C0FFEEu);
    // Past the register window the window answers all ones; gqc has no window.
    ASSERT_TRUE(f->writeConfig32(kConfigWindowAddress, kConfigWindowEnable | kRegisterWindow));
    EXPECT_EQ(f->readConfig32(kConfigWindowData), 0xFFFFFFFFu);
    Function* g = host.at("0000:19:00.0");
    g->writeConfig32(kConfigWindowAddress, kConfigWindowEnable | kRegStatus);
    EXPECT_NE(g->readConfig32(kConfigWindowData), Read(g, kRegStatus));
}

TEST(VoskSimRegisters, RegisterFailKnobFailsEveryAccess) {
    vosktest::Host host({{"0000:18:00.0", "0x1521", {{"register_fail", 1}}}});
    Function* f = host.at("0000:18:00.0");
    uint32_t v = 0;
    EXPECT_FALSE(f->readRegister(kRegStatus, &v));
    EXPECT_FALSE(f->writeRegister(kRegCtrl, 0));
}

}  // namespace
