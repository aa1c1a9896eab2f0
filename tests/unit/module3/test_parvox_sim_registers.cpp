// Registers of the simulated Tqk/Vqh around their firmware and the knobs that set them, the
// tools window's foreign owner, the configuration window of every generation after tqb
// with the BAR made unreachable, and what `hostsim show` adds.
#include <ctime>
#include <sstream>

#include "hostsim/cli.h"

#include "model/parvox/parvox_firmware.h"
#include "model/parvox/parvox_registers.h"
#include "test_parvox_sim_support.h"

namespace parvoxsim {
namespace {

using namespace hostsim::parvox;

class ParvoxSimRegisters : public ParvoxSimTest {
protected:
    uint32_t NowSeconds() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return (uint32_t)((ts.tv_sec * 1000000000ull + ts.tv_nsec + hostsim::VirtualClock(dir()).offsetNs()) /
                          1000000000ull);
    }
    // A register through the configuration window: offset with the enable bit, then data.
    uint32_t WindowRead(const ConfigWindow& w, uint32_t reg) {
        EXPECT_TRUE(f().writeConfig32(w.address, reg | kConfigWindowEnable));
        const uint32_t v = f().readConfig32(w.data);
        EXPECT_TRUE(f().writeConfig32(w.address, reg));
        return v;
    }
    void WindowWrite(const ConfigWindow& w, uint32_t reg, uint32_t value) {
        EXPECT_TRUE(f().writeConfig32(w.address, reg | kConfigWindowEnable));
        EXPECT_TRUE(f().writeConfig32(w.data, value));
        EXPECT_TRUE(f().writeConfig32(w.address, reg));
    }
};

TEST_F(ParvoxSimRegisters, KnobsSetTheFlashFirmwareAndRecoveryRegisters) {
    struct Case {
        const char* knob;
        int64_t value;
        uint32_t reg;
        uint32_t mask;
        uint32_t expected;
    };
    const uint32_t sizeCode = kShadowRamSizeCode << kFlashStatusSizeShift;
    const Case cases[] = {
        // What a factory-fresh Tqk shows.
        {nullptr, 0, kRegFlashStatus, 0xFFFFFFFF, kFlashStatusPresent | sizeCode | kFlashStatusAlt | kFlashStatusReady},
        {nullptr, 0, kRegFlashAccess, kFlashNotBlank | kFlashNotGloballyBlank, kFlashNotBlank | kFlashNotGloballyBlank},
        {nullptr, 0, kRegFlashLayout, kFlashLayoutExposed, 0},
        {nullptr, 0, kRegAciFirmwareStatus, 0xFFFFFFFF, 0x8000 | kThermalSensorEnabled},
        {nullptr, 0, kRegFirmwareState, 0x00FF0000, 0},
        {nullptr, 0, kRegFlashAccessBit, kFlashAccessGranted, 0},
        {nullptr, 0, kRegEmpResetCount, 0xFFFFFFFF, 0},
        // Knobs.
        {"blank_flash", 1, kRegFlashAccess, kFlashNotBlank | kFlashNotGloballyBlank, kFlashNotGloballyBlank},
        {"blank_flash", 2, kRegFlashAccess, kFlashNotBlank | kFlashNotGloballyBlank, 0},
        {"flash_in_bar", 1, kRegFlashLayout, 0x1CC, kFlashLayoutInBar},
        {"fw_recovery", 0x31, kRegFirmwareState, 0x00FF0000, 0x310000},
        {"fw_recovery", 0x31, kRegRecoveryState, 0x6, 0},
        {"fw_recovery", 5, kRegRecoveryState, 0x6, 0x4},
        {"fw_recovery", 6, kRegRecoveryState, 0x6, 0x2},
    };
    for (const Case& c : cases) {
        Make("0x57B0", c.knob ? nlohmann::json{{c.knob, c.value}} : nlohmann::json::object());
        EXPECT_EQ(Rd(c.reg) & c.mask, c.expected) << (c.knob ? c.knob : "factory") << " " << std::hex << c.reg;
        Wr(c.reg, ~Rd(c.reg));  // the device's own: a write does not stick
        EXPECT_EQ(Rd(c.reg) & c.mask, c.expected) << "after a write to " << std::hex << c.reg;
    }
}

TEST_F(ParvoxSimRegisters, ToolsOwnerKnobLeavesAForeignMarkerAndStamp) {
    Make();
    EXPECT_EQ(Rd(kToolsOwnerWord), kOwnerFree);
    EXPECT_EQ(Rd(kToolsOwnerStamp), 0u);
    Knob("tools_owner", 30);
    EXPECT_EQ(Rd(kToolsOwnerWord), kForeignOwnerMarker);
    const uint32_t age = NowSeconds() - Rd(kToolsOwnerStamp);
    EXPECT_GE(age, 30u);
    EXPECT_LE(age, 31u);
    // Applied once: the host may take the window over afterwards.
    Wr(kToolsOwnerWord, 0x12345678);
    EXPECT_EQ(Rd(kToolsOwnerWord), 0x12345678u);
    // A new value is a new owner; 0 an owner whose stamp is 0.
    Knob("tools_owner", 0);
    EXPECT_EQ(Rd(kToolsOwnerWord), kForeignOwnerMarker);
    EXPECT_EQ(Rd(kToolsOwnerStamp), 0u);
}

TEST_F(ParvoxSimRegisters, ToolsOwnerWordAndStampOutliveTheProcessThatWroteThem) {
    Make();
    Wr(kToolsOwnerWord, 0x4B4F0001);
    Wr(kToolsOwnerStamp, 1234);
    // Another process of the host opens the same function afresh.
    std::unique_ptr<hostsim::Host> other = hostsim::Host::open(dir());
    hostsim::Function* again = other->function(*hostsim::PciLocation::parse(kLocation));
    ASSERT_NE(again, nullptr);
    uint32_t owner = 0, stamp = 0;
    ASSERT_TRUE(again->readRegister(kToolsOwnerWord, &owner));
    ASSERT_TRUE(again->readRegister(kToolsOwnerStamp, &stamp));
    EXPECT_EQ(owner, 0x4B4F0001u);
    EXPECT_EQ(stamp, 1234u);
    // A power cycle (hostsim's, in its own host object) frees the window.
    std::ostringstream out, err;
    ASSERT_EQ(hostsim::hostsimMain({"power-cycle", dir()}, out, err), 0) << err.str();
    EXPECT_EQ(Rd(kToolsOwnerWord), kOwnerFree);
    EXPECT_EQ(Rd(kToolsOwnerStamp), 0u);
}

TEST_F(ParvoxSimRegisters, ConfigurationWindowReachesTheRegistersWhenTheBarCannot) {
    struct Case {
        const char* id;
        const ConfigWindow* window;
    };
    for (const Case& c :
         {Case{"0x57B0", &kConfigWindowTqk}, Case{"0x1563", &kConfigWindowTqd}, Case{"0x1528", &kConfigWindowTqd}}) {
        Make(c.id, {{"bar_unmappable", 1}});
        EXPECT_EQ(Rd(kRegStatus), 0xFFFFFFFFu) << c.id;
        Wr(kRegLedCtrl, 0x11223344);  // lost behind the BAR
        const uint32_t status = WindowRead(*c.window, kRegStatus);
        EXPECT_NE(status, 0xFFFFFFFFu) << c.id;
        EXPECT_EQ(status & 0xC, 0u);  // function 0
        EXPECT_NE(WindowRead(*c.window, kRegLedCtrl), 0x11223344u);
        WindowWrite(*c.window, kRegLedCtrl, 0x0F0F0F0F);
        EXPECT_EQ(WindowRead(*c.window, kRegLedCtrl), 0x0F0F0F0Fu) << c.id;
        // The probe the module runs: an EEPROM read whose bits 1:0 read 10.
        WindowWrite(*c.window, kRegEerd, 0x19);
        EXPECT_EQ(WindowRead(*c.window, kRegEerd) & 0x3, 0x2u) << c.id;
        // Without the enable bit the data dword reaches nothing.
        EXPECT_TRUE(f().writeConfig32(c.window->address, kRegStatus));
        EXPECT_EQ(f().readConfig32(c.window->data), 0xFFFFFFFFu);
        Knob("bar_unmappable", 0);
        EXPECT_EQ(Rd(kRegLedCtrl), 0x0F0F0F0Fu) << c.id;
    }
    // Tqk's window sits in configuration space above the one of the earlier generations:
    // there 0x98 is ordinary configuration space (its PCIe device control 2).
    // tqb has no window at all.
    for (const char* id : {"0x57B0", "0x10FB"}) {
        Make(id);
        const uint32_t data = f().readConfig32(kConfigWindowTqd.data);
        EXPECT_TRUE(f().writeConfig32(kConfigWindowTqd.address, kRegStatus | kConfigWindowEnable));
        EXPECT_EQ(f().readConfig32(kConfigWindowTqd.data), data) << id;
        EXPECT_NE(f().readConfig32(kConfigWindowTqd.data), Rd(kRegStatus)) << id;
    }
}

TEST_F(ParvoxSimRegisters, ShowReportsTheFirmwareSide) {
    Make("0x57B0", {{"fw_api", 1 << 16 | 10 << 8}, {"fw_recovery", 0x30}});
    nlohmann::json state;
    model().addToShow(state);
    const nlohmann::json& fw = state["parvox"]["firmware"];
    EXPECT_EQ(fw["firmware_version"], "7.1.0");
    EXPECT_EQ(fw["api_version"], "1.10.0");
    EXPECT_EQ(fw["recovery_mode"], "0x30");
    EXPECT_EQ(fw["tools_owner"], "0xffffffff");
    EXPECT_EQ(fw["valid_bank"], 0);
    EXPECT_EQ(fw["etrack"], "0x800057b0");
    EXPECT_EQ(fw["nvm_version"], "4.40");
    EXPECT_EQ(fw["modules"]["nvm"]["active_copy"], 0);
    EXPECT_EQ(fw["modules"]["netlist"]["offset"], "0x700000");

    Make("0x1563");  // the earlier generations have no firmware object
    nlohmann::json older;
    model().addToShow(older);
    EXPECT_FALSE(older["parvox"].contains("firmware"));
}

}  // namespace
}  // namespace parvoxsim
