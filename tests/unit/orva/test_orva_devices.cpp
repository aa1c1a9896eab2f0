// The device list on simulated hosts: functions grouped into devices by PCI segment and
// bus, selection by location, a selected device initialised alone, the default view of
// several adapters (one of which cannot be initialised), and the debug log the environment
// asks for.
#include <unistd.h>

#include "model/selk/selk_identity.h"
#include "test_orva_fixture.h"

namespace {

using namespace orvatest;

class OrvaDevices : public OrvaHost {
protected:
    // The three adapters: four SFP functions on bus 0x18, a QSFP function on bus 0x3B whose
    // firmware never answers, and a QSFP function on bus 0xAF.
    void StartThreeAdapters() {
        std::vector<nlohmann::json> functions;
        for (uint8_t f = 0; f < 4; f++)
            functions.push_back(VexaFunction(0x18, f, 0x1593));
        functions.push_back(VexaFunction(0x3B, 0, 0x1592, {{"fw_no_answer", 1}}));
        functions.push_back(VexaFunction(0xAF, 0, 0x1592));
        StartHost(functions);
    }
    // OrvaMain in this process, in the test's folder, with its console captured.
    int Run(std::vector<std::string> arguments, std::string* out) {
        arguments.insert(arguments.begin(), "orvan64e");
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        char saved[4096];
        EXPECT_NE(getcwd(saved, sizeof saved), nullptr);
        EXPECT_EQ(chdir(tmp_.str().c_str()), 0);
        testing::internal::CaptureStdout();
        int code = OrvaMain((int)arguments.size(), argv.data());
        *out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(chdir(saved), 0);
        return code;
    }
};

TEST_F(OrvaDevices, FunctionsOfOneBusAreOneDeviceAndALocationSelectsIt) {
    StartThreeAdapters();
    ASSERT_EQ(OrvaGetDevicesList(&list_), ORVA_SUCCESS);
    ASSERT_EQ(VemListGetCount(&list_), 3u);
    EXPECT_EQ(OrvaGetPortCount(Device(0)), 4u);
    EXPECT_EQ(OrvaGetPortCount(Device(1)), 1u);
    EXPECT_EQ(OrvaGetPortCount(Device(2)), 1u);
    KOR_DEVICE_LOCATION l = {};
    ASSERT_EQ(OrvaGetPciLocation(Device(0), 3, &l), ORVA_SUCCESS);
    EXPECT_EQ(l.Bus, 0x18);
    EXPECT_EQ(KorLocationFunction(l), 3u);
    EXPECT_EQ(OrvaGetPciLocation(Device(0), 4, &l), ORVA_INVALID_PARAMETER) << "no fifth port";
    uint16_t vendor = 0, id = 0;
    ASSERT_EQ(OrvaGetDeviceId(Device(2), 0, &vendor, &id, nullptr, nullptr), ORVA_SUCCESS);
    EXPECT_EQ(vendor, KOR_MAKER_VENDOR_ID);
    EXPECT_EQ(id, 0x1592);

    struct Case {
        const char* location;
        uint32_t index;
    } cases[] = {{"0:24", 1}, {"0:59", 2}, {"000:175", 3}, {"0:99", 0}, {"1:24", 0}, {"0:24x", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(OrvaGetDeviceIndex(&list_, c.location), c.index) << c.location;
    }
}

TEST_F(OrvaDevices, ASelectedDeviceIsInitialisedAloneAndTheOthersAreReleased) {
    StartThreeAdapters();
    ASSERT_EQ(OrvaGetDevicesList(&list_), ORVA_SUCCESS);
    EXPECT_EQ(OrvaInitializeDevicesList(&list_, 4), ORVA_INVALID_ADAPTER_SELECTED);
    ASSERT_EQ(OrvaInitializeDevicesList(&list_, 3), ORVA_SUCCESS);
    ASSERT_EQ(VemListGetCount(&list_), 1u);
    ORVA_DEVICE* device = Device(0);
    EXPECT_EQ(device->Status, ORVA_DEVICE_ALL_PORTS_READY);
    ASSERT_NE(device->PrimaryAdapter, nullptr);
    EXPECT_EQ(device->PrimaryAdapter->Location.Bus, 0xAF);
    EXPECT_EQ(device->PrimaryAdapter->InitFlags, ORVA_INIT_FLAGS_BASE | 0x2000) << "base-driver access";
    EXPECT_EQ(device->FirmwareMajor, 4);
    EXPECT_EQ(device->FirmwareMinor, 40);
    EXPECT_EQ(device->ApiMinor, 7);
}

// Each family's table says how its ports are opened: the 100-gigabit ports through the base
// driver unless the run uses the tool's driver, the 40-gigabit ports with mapping access.
TEST_F(OrvaDevices, EachFamilysPortsOpenWithTheFlagsOfItsTable) {
    hostsim::PciLocation selkLocation;
    selkLocation.bus = 0x5E;
    hostsim::FunctionDescription selk =
        hostsim::selk::makeFunctionDescription(selkLocation, 0x1583, "00:1e:6c:00:05:00");
    selk.driver = "selkn";
    const struct {
        const char* family;
        nlohmann::json function;
        bool toolDriver;
        uint32_t flags;
    } cases[] = {
        {"100-gigabit", VexaFunction(0xAF, 0, 0x1592), false, ORVA_INIT_FLAGS_BASE | ORVA_INIT_FLAG_BASE_DRIVER_ACCESS},
        {"100-gigabit, tool driver", VexaFunction(0xAF, 0, 0x1592), true, ORVA_INIT_FLAGS_BASE},
        {"40-gigabit", hostsim::toJson(selk), false, ORVA_INIT_FLAGS_BASE | 0x10001000},
        {"40-gigabit, tool driver", hostsim::toJson(selk), true, ORVA_INIT_FLAGS_BASE | 0x10001000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        StopHost();
        StartHost({c.function});
        ASSERT_EQ(Parse(c.toolDriver ? std::vector<std::string>{"-devices", "-debug_zt_driver"}
                                     : std::vector<std::string>{"-devices"}),
                  ORVA_SUCCESS);
        OpenDevices();
        ASSERT_NE(Device(), nullptr);
        ASSERT_NE(Device()->PrimaryAdapter, nullptr);
        EXPECT_EQ(Device()->PrimaryAdapter->InitFlags, c.flags) << std::hex << Device()->PrimaryAdapter->InitFlags;
    }
    ASSERT_EQ(Parse({"-devices"}), ORVA_SUCCESS);
}

TEST_F(OrvaDevices, DeviceStatusCombinesThePortsOutcomes) {
    struct Case {
        uint32_t from, outcome, expected;
    } cases[] = {
        {0, 1, 1}, {0, 3, 3}, {1, 1, 1}, {1, 3, 2}, {2, 1, 2}, {2, 3, 2}, {3, 1, 2}, {3, 3, 3}, {4, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvaSetDeviceStatus(c.from, c.outcome), c.expected) << c.from << " + " << c.outcome;
    }
}

TEST_F(OrvaDevices, TheDefaultViewShowsEveryAdapterAndWhatCannotBeRead) {
    StartThreeAdapters();
    std::string out;
    EXPECT_EQ(Run({"-devices"}, &out), 10) << out;
    EXPECT_NE(out.find("Cannot initialize port: [00:059:00:00] Ethernet Controller 100G for QSFP\n"), std::string::npos)
        << out;
    const std::string table = "NIC Seg:Bus:Fun   Ven-Dev   Connector Ports Speed    Quads  Lanes per PF\n"
                              "=== ============= ========= ========= ===== ======== ====== ============\n"
                              " 1) 000:024:00-03 1e6c-1593 SFP       4     25  Gbps Single 1\n"
                              " 2) 000:059:00    1e6c-1592 N/A       1     N/A      N/A    N/A\n"
                              " 3) 000:175:00    1e6c-1592 QSFP      1     100 Gbps Dual   4\n"
                              "\nError: Cannot initialize adapter.\n";
    EXPECT_NE(out.find(table), std::string::npos) << out;
}

TEST_F(OrvaDevices, TheDebugLogTakesTheClassesTheEnvironmentNames) {
    struct Case {
        const char* mask;
        bool failureLines, dumps, echoed;
    } cases[] = {
        {"1", true, false, false},
        {"40000001", true, false, true},
        {"80", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        StopHost();
        // The firmware refuses Set Port Option, so the set fails and logs why.
        StartHost({VexaFunction(0xAF, 0, 0x1592, {{"fw_fail_opcode", 0x06EB}, {"fw_fail_retval", 5}})});
        std::filesystem::remove(tmp_.str() + "/orva.log");
        lumora_test::ScopedEnv env("ORVA_DEBUG_LOG", c.mask);
        std::string out;
        std::string getOut;
        EXPECT_EQ(Run({"-nic", "1", "-get"}, &getOut), 0);
        EXPECT_EQ(Run({"-nic", "1", "-set", "2x2x50"}, &out), 10);
        const std::string log = lumora_test::readFile(tmp_.str() + "/orva.log");
        EXPECT_EQ(log.rfind("---------- Opening debug log file ----------\n", 0), 0u) << log;
        EXPECT_NE(log.find("---------- Closing debug log file ----------\n"), std::string::npos);
        const std::string failure = "orva_vexa_device:_OrvaVexaSetPortOption:";
        EXPECT_EQ(log.find(failure) != std::string::npos, c.failureLines) << log;
        if (c.failureLines) {
            EXPECT_NE(log.find("AQC error"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("Get Port Option AQC\n") != std::string::npos, c.dumps) << log;
        EXPECT_EQ(out.find(failure) != std::string::npos, c.echoed) << out;
    }
}

}  // namespace
