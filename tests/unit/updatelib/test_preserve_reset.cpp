// Resets after an update: the HICR reset on the registers of simulated adapters (plain
// device model, no family module), the order, messages and results of the reset step, and
// the configuration check of a requested HICR reset.
#include <memory>

#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "match/vem_match.h"
#include "model/function.h"
#include "modules/vem_module_state.h"
#include "test_match_host.h"
#include "test_preserve_fixture.h"

using namespace preserve_test;

namespace {

// Register access straight to a simulated function; delays are added up, not waited.
struct SimulatedRegisters {
    hostsim::Function* function = nullptr;
    uint64_t waitedMs = 0;
    uint32_t reads = 0;
    std::vector<std::pair<uint32_t, uint32_t>> writes;

    static KOR_STATUS Read(void* context, uint32_t offset, uint32_t* value) {
        auto* self = static_cast<SimulatedRegisters*>(context);
        ++self->reads;
        return self->function->readRegister(offset, value) ? KOR_SUCCESS : 0xC86A2000;
    }
    static KOR_STATUS Write(void* context, uint32_t offset, uint32_t value) {
        auto* self = static_cast<SimulatedRegisters*>(context);
        self->writes.emplace_back(offset, value);
        return self->function->writeRegister(offset, value) ? KOR_SUCCESS : 0xC86A2000;
    }
    static void Delay(void* context, uint32_t milliseconds) {
        static_cast<SimulatedRegisters*>(context)->waitedMs += milliseconds;
    }
    VEM_REGISTER_ACCESS access() { return {Read, Write, Delay, this}; }
};

class PreserveResetTest : public PreserveTest {
protected:
    void SetUp() override {
        PreserveTest::SetUp();
        nlohmann::json d = hostsim::Host::preset("default");
        d["functions"].push_back(
            {{"location", "0000:19:00.0"}, {"family", "gigabit"}, {"device_id", "0x1531"}, {"mac_type", "0x45"}});
        d["functions"].push_back(
            {{"location", "0000:3c:00.0"}, {"family", "10g"}, {"device_id", "0x1563"}, {"mac_type", "6"}});
        hostDir = dir.str() + "/host";
        hostsim::Host::create(hostDir, d);
        host = hostsim::Host::open(hostDir);
    }
    hostsim::Function* At(const char* location) { return host->function(*hostsim::PciLocation::parse(location)); }

    std::string hostDir;
    std::unique_ptr<hostsim::Host> host;
};

TEST_F(PreserveResetTest, HicrResetOnSimulatedAdapters) {
    struct Row {
        const char* name;
        const char* location;
        KOR_MAC_TYPE mac;
        const char* knob;  // a fault knob of the function, or ""
        int64_t knobValue;
        VEM_STATUS status;
        uint64_t waitedMs;
    } rows[] = {
        {"counter advances at once", "0000:3c:00.0", 0x30004, "", 0, 0, 0},
        {"firmware back after 3 status reads", "0000:3c:00.0", 0x30004, "hicr_restart_polls", 3, 0, 30},
        {"counter absent: a fixed wait", "0000:3c:00.0", 0x30004, "hicr_counter_absent", 1, 0, 2000},
        {"firmware never comes back", "0000:3c:00.0", 0x30004, "hicr_firmware_stuck", 1, 18, 5000},
        {"register access fails", "0000:3c:00.0", 0x30004, "register_fail", 1, 8, 0},
        {"gigabit: no counter", "0000:19:00.0", 0x45, "", 0, 0, 0},
        {"a MAC type without the reset", "0000:3c:00.0", 0x30005, "", 0, 102, 0},
    };
    for (const Row& row : rows) {
        hostsim::Function* f = At(row.location);
        const std::string knob = row.knob;
        const int64_t value = row.knobValue;
        f->update([&](hostsim::FunctionDescription& d) {
            d.faults.clear();
            if (!knob.empty()) {
                d.faults[knob] = value;
            }
        });
        SimulatedRegisters registers;
        registers.function = f;
        const VEM_REGISTER_ACCESS access = registers.access();
        EXPECT_EQ(_VemResetHicrRegisters(row.mac, &access), row.status) << row.name;
        EXPECT_EQ(registers.waitedMs, row.waitedMs) << row.name;
        if (row.status == 0) {
            const uint32_t control = row.mac == 0x45 ? 0x8F00 : 0x15F00;
            const std::vector<std::pair<uint32_t, uint32_t>> writes = {{control, 0x40}, {control, 0xC0}};
            EXPECT_EQ(registers.writes, writes) << row.name;
        }
    }
}

class ResetStepTest : public PreserveTest {
protected:
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    VEM_FUNCTION function{};
    VEM_PHY phy{};

    void SetUp() override {
        PreserveTest::SetUp();
        function.Device = device.get();
        device->CurrentFunction = &function;
    }
};

bool g_supported = false;
bool Supported(VEM_FUNCTION*, uint32_t) { return g_supported; }

TEST_F(ResetStepTest, FlagsDecideWhichResetsRun) {
    struct Row {
        const char* name;
        uint32_t functionFlags;
        uint32_t deviceFlags;
        bool phyPresent;
        uint32_t phyState;
        bool supported;
        VEM_STATUS status;
        const char* log;
    } rows[] = {
        {"nothing asked", 0, 0, true, VEM_MODULE_DONE, true, 0, ""},
        {"PHY reset after a failed PHY update does nothing", VEM_ACTION_PHY_RESET, 0, true, VEM_MODULE_SKIPPED, true, 0,
         "\tPHY reset started.\n\tPHY reset successful.\n"},
        {"PHY reset the device cannot do", VEM_ACTION_PHY_RESET, 0, true, VEM_MODULE_DONE, false, 0,
         "\tPHY reset started.\nWarning: PHY reset not supported for this device.\n\tPHY reset successful.\n"},
        {"PHY reset without a PHY record", VEM_ACTION_PHY_RESET, 0, false, 0, true, 101,
         "\tPHY reset started.\nError:   PHY reset failed.\n"},
        {"HICR the device cannot do is only a warning", 0, VEM_ACTION_HICR_RESET, true, 0, false, 0,
         "\tHICR reset started.\nWarning: HICR reset not supported for this device.\n"},
        {"HICR without an adapter fails", 0, VEM_ACTION_HICR_RESET, true, 0, true, 8,
         "\tHICR reset started.\nError:   HICR reset failed.\n"},
    };
    device->KfoFunctions.VemFuncIsResetSupported = Supported;
    for (const Row& row : rows) {
        g_supported = row.supported;
        function.ResetFlags = row.functionFlags;
        device->RequiredActions = row.deviceFlags;
        phy.ModuleState = {row.phyState, 0, 0};
        function.Phy = row.phyPresent ? &phy : nullptr;
        EXPECT_EQ(_VemExecuteReset(device.get(), &function), row.status) << row.name;
        EXPECT_EQ(Log(), row.log) << row.name;
    }
    EXPECT_EQ(_VemExecuteReset(nullptr, &function), VEM_STATUS_BAD_PARAMETER);
}

TEST_F(ResetStepTest, ResetFlagWords) {
    uint32_t flags = 0;
    VemSetResetFlag(&flags, VEM_ACTION_HICR_RESET | VEM_ACTION_REBOOT);
    EXPECT_TRUE(VemIsResetFlagSet(flags, VEM_ACTION_REBOOT));
    VemUnsetResetFlag(&flags, 0x7F);
    VemSetResetFlag(&flags, VEM_ACTION_POWER_CYCLE);
    EXPECT_EQ(flags, VEM_ACTION_POWER_CYCLE) << "clearing all bits and setting one replaces the action";
    EXPECT_FALSE(VemIsResetFlagSet(flags, VEM_ACTION_HICR_RESET));
    VemSetResetFlag(nullptr, 1);
    VemUnsetResetFlag(nullptr, 1);
}

}  // namespace

namespace {

class HicrConfigurationCheck : public matchtest::MatchHost {};

// RESET TYPE HICR is taken for the MAC types that have the reset's registers only.
TEST_F(HicrConfigurationCheck, RefusedWhereTheAdapterHasNoHicrRegisters) {
    Start({{"0000:5e:00.0"}});
    ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
    VEM_DEVICE* device = Device(0);
    std::unique_ptr<VEM_CONFIG_DEVICE> section = matchtest::NewSection(0x1572);
    const std::string logPath = tmp_.str() + "/user.log";
    VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    ASSERT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
    struct Row {
        KOR_MAC_TYPE mac;
        uint32_t resetType;
        VEM_STATUS status;
    } rows[] = {{0x40, VEM_CONFIG_RESET_HICR, 0},
                {0x45, VEM_CONFIG_RESET_HICR, 0},
                {0x30004, VEM_CONFIG_RESET_HICR, 0},
                {0x30005, VEM_CONFIG_RESET_HICR, VEM_CONFIG_FILE_ERROR},
                {0x46, VEM_CONFIG_RESET_HICR, VEM_CONFIG_FILE_ERROR},
                {0x30005, 0, 0}};
    for (const Row& row : rows) {
        matchtest::behaviour().MacType = row.mac;
        section->ResetType = row.resetType;
        EXPECT_EQ(_VemValidateResetType(device, section.get()), row.status) << std::hex << row.mac;
    }
    // Without the device or the section there is nothing to check, whatever the section asks.
    EXPECT_EQ(_VemValidateResetType(nullptr, section.get()), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(_VemValidateResetType(device, nullptr), VEM_STATUS_BAD_PARAMETER);
    VemCloseLogFile();
    const std::string log = lumora_test::readFile(logPath);
    EXPECT_NE(log.find("Error:   HICR reset not supported for the adapter '"), std::string::npos) << log;
}

}  // namespace
