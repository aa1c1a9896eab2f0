// The device steps that talk to the base driver, on a simulated host: the base-driver status
// with its retries, the base-driver version check, a failing fill of the operation table, and
// the inventory of a device whose EEPROM map cannot be read or whose base driver never answers.
#include <cstdio>
#include <cstring>
#include <string>

#include "selk_mac_types.h"
#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host/virtual_clock.h"
#include "inventory/vem_inventory.h"
#include "kor_adapter.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "seam/host_paths.h"
#include "test_match_host.h"

namespace {

using matchtest::behaviour;

constexpr uint64_t kSecondNs = 1000ull * 1000 * 1000;

// NVM word 0 through the adapter's slot: fails the first `g_eepromFailures` reads.
int g_eepromFailures = 0;
int g_eepromReads = 0;
KOR_STATUS CountedReadEeprom16(KOR_ADAPTER_HANDLE, uint32_t, uint16_t* value) {
    g_eepromReads++;
    if (g_eepromFailures > 0) {
        g_eepromFailures--;
        return 0xC86A2052;
    }
    *value = 0x1234;
    return KOR_SUCCESS;
}

KOR_MAC_TYPE g_versionMacType = 0;
VEM_STATUS g_versionAnswer = 0;
VEM_STATUS RecordingVersionCheck(VEM_DEVICE*, KOR_MAC_TYPE macType) {
    g_versionMacType = macType;
    return g_versionAnswer;
}

// One 40-gigabit adapter, initialised, on a host whose clock is virtual, so that every wait
// of the steps shows in the clock's offset.
class BaseDriverSteps : public matchtest::MatchHost {
protected:
    void StartVirtual() {
        Start({{"0000:5e:00.0"}});
        const std::string dir = tmp_.str() + "/host";
        hostsim::Host::open(dir)->updateSettings([](hostsim::HostSettings& s) { s.timeMode = "virtual"; });
        KorSeamSetHostRoot(dir.c_str());
        clock_ = std::make_unique<hostsim::VirtualClock>(dir);
        ASSERT_EQ(VemInitializeDevices(&devices_), 0u);
        ASSERT_NE(_VemGetDeviceAdapterHandle(Device(0)), nullptr);
        Adapter()->Operations.ReadEeprom16 = CountedReadEeprom16;
        g_eepromFailures = 0;
        g_eepromReads = 0;
    }
    KorAdapter* Adapter() { return _KorGetAdapterFromHandle(_VemGetDeviceAdapterHandle(Device(0))); }

    std::unique_ptr<hostsim::VirtualClock> clock_;
};

TEST_F(BaseDriverSteps, BaseDriverStatusReadsWordZeroUntilTheDriverAnswers) {
    StartVirtual();
    struct Case {
        const char* Name;
        int Failures;
        VEM_STATUS Status;
        int Reads;
        uint64_t Waited;
    };
    const Case cases[] = {
        {"answers at once", 0, 0, 1, 0},
        {"answers on the fourth read", 3, 0, 4, 3 * kSecondNs},
        {"answers on the thirtieth read", 29, 0, 30, 29 * kSecondNs},
        {"never answers", 1000, VEM_BASE_DRIVER_ERROR, 30, 30 * kSecondNs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        g_eepromFailures = c.Failures;
        g_eepromReads = 0;
        const uint64_t before = clock_->offsetNs();
        EXPECT_EQ(_VemGetBaseDriverStatus(Device(0)), c.Status);
        EXPECT_EQ(g_eepromReads, c.Reads);
        EXPECT_EQ(clock_->offsetNs() - before, c.Waited);
    }

    // A devlink function is not asked.
    g_eepromFailures = 1000;
    g_eepromReads = 0;
    Function(0, 0)->UsesDevlink = 1;
    EXPECT_EQ(_VemGetBaseDriverStatus(Device(0)), 0u);
    EXPECT_EQ(g_eepromReads, 0);
    Function(0, 0)->UsesDevlink = 0;
    // Nor is a base driver the run does not go through.
    KorSelectDriverMode(true);
    EXPECT_EQ(_VemGetBaseDriverStatus(Device(0)), 0u);
    EXPECT_EQ(g_eepromReads, 0);
    KorSelectDriverMode(false);
    // Without an adapter handle there is nothing to ask.
    VEM_DEVICE bare{};
    VemListInitialize(&bare.Functions);
    EXPECT_EQ(_VemGetBaseDriverStatus(&bare), VEM_DEVICE_ERROR);
}

TEST_F(BaseDriverSteps, BaseDriverVersionCheckGoesToTheFamilySlotWithTheMacType) {
    StartVirtual();
    // No family check installed: nothing to refuse.
    Device(0)->KfoFunctions.VemFuncValidateBaseDriverVersion = nullptr;
    EXPECT_EQ(_VemValidateBaseDriverVersion(Device(0)), 0u);

    Device(0)->KfoFunctions.VemFuncValidateBaseDriverVersion = RecordingVersionCheck;
    for (VEM_STATUS answer : {VEM_STATUS_SUCCESS, VEM_BASE_DRIVER_ERROR}) {
        g_versionAnswer = answer;
        g_versionMacType = 0;
        EXPECT_EQ(_VemValidateBaseDriverVersion(Device(0)), answer);
        EXPECT_EQ(g_versionMacType, behaviour().MacType);
    }
    // An adapter without a MAC type cannot be checked.
    const KOR_MAC_TYPE macType = Adapter()->MacType;
    Adapter()->MacType = 0;
    g_versionMacType = 7;
    EXPECT_EQ(_VemValidateBaseDriverVersion(Device(0)), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(g_versionMacType, 7u);
    Adapter()->MacType = macType;
    VEM_DEVICE bare{};
    VemListInitialize(&bare.Functions);
    EXPECT_EQ(_VemValidateBaseDriverVersion(&bare), VEM_DEVICE_ERROR);
    EXPECT_EQ(_VemValidateBaseDriverVersion(nullptr), VEM_STATUS_BAD_PARAMETER);
}

// The host's module, but the adapters it opens report no MAC type.
const KOR_MODULE_INTERFACE* g_hostModule = nullptr;
KOR_STATUS OpenWithoutMacType(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                              uint32_t flags) {
    const KOR_STATUS status = g_hostModule->InitializeAdapter(location, device, handle, flags);
    if (status == KOR_SUCCESS) {
        _KorGetAdapterFromHandle(handle)->MacType = 0;
    }
    return status;
}

TEST_F(BaseDriverSteps, AFailingTableFillLeavesTheFunctionUninitialised) {
    Start({{"0000:5e:00.0"}, {"0000:60:00.0"}});
    g_hostModule = _KorGetRegisteredModule(KOR_SELK_MODULE_ID);
    KOR_MODULE_INTERFACE withoutMacType = *g_hostModule;
    withoutMacType.InitializeAdapter = OpenWithoutMacType;
    ASSERT_EQ(_KorRegisterModule(KOR_SELK_MODULE_ID, &withoutMacType), KOR_SUCCESS);
    // The 40-gigabit operation table cannot be filled without a MAC type.
    EXPECT_EQ(VemInitializeDevices(&devices_), VEM_GENERIC_ERROR);
    for (uint32_t d = 0; d < 2; d++) {
        SCOPED_TRACE(d);
        EXPECT_NE(Function(d, 0)->State & VEM_STATE_NOT_INITIALIZED, 0u);
        EXPECT_EQ(Function(d, 0)->State & (VEM_STATE_INITIALIZED | VEM_STATE_SELECTED), 0u);
        EXPECT_EQ(Function(d, 0)->Status, VEM_FUNCTION_STATUS_TABLE_FAILED);
    }
    ASSERT_EQ(_KorRegisterModule(KOR_SELK_MODULE_ID, g_hostModule), KOR_SUCCESS);
}

// ---- The inventory's early ends ------------------------------------------------------------

class InventoryEarlyEnds : public BaseDriverSteps {
protected:
    // The inventory of the one device with the user log captured.
    VEM_STATUS Inventory(std::string* log) {
        const std::string path = tmp_.str() + "/inventory.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(path.c_str()), 0u);
        const VEM_STATUS status = VemInventoryDevices(&devices_, VEM_INVENTORY_PRE_UPDATE);
        VemCloseLogFile();
        *log = lumora_test::readFile(path);
        return status;
    }
};

TEST_F(InventoryEarlyEnds, AnUnreadableMapAloneIsTheDevicesResult) {
    StartVirtual();
    // The test's own module has no flash: the family's flash inventory is left out, so that
    // nothing but the map fails.
    Device(0)->KfoFunctions.VemFuncInventoryFlash = nullptr;
    std::string log;
    ASSERT_EQ(Inventory(&log), 0u) << log;
    EXPECT_EQ(log.find("EEPROM map read incorrectly"), std::string::npos);

    const std::string map = tmp_.str() + "/map.txt";
    FILE* file = fopen(map.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("EEPROM MAP FILE VERSION: 9.0.0\n", file);
    fclose(file);
    snprintf(Device(0)->NvmMapPath, sizeof(Device(0)->NvmMapPath), "%s", map.c_str());
    Function(0, 0)->InventoryResult = 77;
    // The map reader's status (12) is the device's result when nothing else failed.
    EXPECT_EQ(Inventory(&log), 12u);
    EXPECT_EQ(Device(0)->InventoryStatus, 12u);
    EXPECT_NE(log.find("Error:   \tEEPROM map read incorrectly.\n"), std::string::npos) << log;
    // The modules were still read: the device's function took part in the inventory.
    EXPECT_EQ(Function(0, 0)->InventoryResult, 0u);
}

TEST_F(InventoryEarlyEnds, ABaseDriverThatNeverAnswersEndsTheDeviceBeforeItsModules) {
    StartVirtual();
    Function(0, 0)->InventoryResult = 77;
    g_eepromFailures = 1000;
    std::string log;
    EXPECT_EQ(Inventory(&log), VEM_BASE_DRIVER_ERROR);
    EXPECT_EQ(Device(0)->InventoryStatus, VEM_BASE_DRIVER_ERROR);
    EXPECT_NE(log.find("Error:   \tCommunication with base driver failed. Please verify base driver presence.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(g_eepromReads, 30);
    EXPECT_EQ(Function(0, 0)->InventoryResult, 77u);  // no module of the device was read
}

}  // namespace
