// The port configuration tool run as a user would run it, against simulated hosts made by
// hostsim: usage, the command-line errors and their exit codes, the device views, the
// port-option table and the set of a port option across a power cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kBanner = "ORVA version: v1.43.36.0\n";
constexpr const char* kSucceeded = "\nAll actions succeeded.\n";
constexpr const char* kBadCommandLine = "\nError: Incorrect command line parameter.\n";
constexpr const char* kOptionTableHead = "Available Port Options:\n"
                                         "==========================================================================\n"
                                         "        Port                             Quad 0           Quad 1          \n"
                                         "Option  Option (Gbps)                    L0  L1  L2  L3   L4  L5  L6  L7  \n"
                                         "======= =============================    ================ ================\n";
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class OrvaRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"create", host}, {});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }

    RunOptions options(const std::string& debugMask = "") const {
        RunOptions o;
        o.workingDirectory = tmp.str();
        o.environment = {
            {"HOSTSIM_DIR", host},
            {"HOME", tmp.str()},
            {"XDG_STATE_HOME", tmp.str() + "/state"},
            {"ZT_DEBUG_LOG", std::nullopt},
            {"ZT_DEBUG_SYSLOG", std::nullopt},
            {"ORVA_DEBUG_LOG", debugMask.empty() ? std::nullopt : std::optional<std::string>(debugMask)},
        };
        return o;
    }
    RunResult run(const std::vector<std::string>& arguments, const std::string& debugMask = "") const {
        return lumora_e2e::runProgram(ORVA_PROGRAM_PATH, arguments, options(debugMask));
    }
    void hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(OrvaRunTest, WithoutOptionsTheGeneralUsageIsShown) {
    RunResult r = run({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, kBanner)) << r.out;
    EXPECT_TRUE(Contains(r.out, "\nOptions:\n    -? [get | set] | -h [get | set] | -help [get | set]\n")) << r.out;
    EXPECT_TRUE(EndsWith(r.out, "      Selects device with specified PCIe Address.\n" + std::string(kSucceeded)))
        << r.out;
}

TEST_F(OrvaRunTest, HelpShowsTheUsageBlockAsked) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* shown;
        const char* end;
    } cases[] = {
        {{"-h"}, 0, "    -devices [branding | tx_balancing]\n", kSucceeded},
        {{"-?", "get"},
         0,
         " Get MAX Cage Power settings for specified device:\n  orva -nic <device_index> -get max_pwr\n",
         kSucceeded},
        {{"-help", "set"},
         0,
         "  cage_index   - cage index returned by the tool invoked with '-get max_pwr' switch\n",
         kSucceeded},
        {{"-h", "foo"}, 5, "Incorrect parameter for -help switch.\n", kBadCommandLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(Contains(r.out, c.shown)) << r.out;
        EXPECT_TRUE(EndsWith(r.out, c.end)) << r.out;
    }
}

TEST_F(OrvaRunTest, CommandLineErrorsExitWithFive) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"-devices", "-nic", "1"}, "Error: Two conflicting parameters were detected.\nError in parameter \"nic\".\n"},
        {{"-nic", "1"}, "Error: Parameter 'nic' requires 'get' or 'set' parameter.\n"},
        {{"-cage", "1"}, "Error: Parameter 'cage' requires 'nic' or 'set' parameter.\n"},
        {{"-nic", "1", "-set", "max_pwr 12"}, "Error: Parameter 'max_pwr' requires 'cage' parameter.\n"},
        {{"-nic", "1", "-get", "foo"}, "Error: Invalid argument for parameter 'get'.\n"},
        {{"-devices", "-devices"}, "Error: Parameter \"devices\" was found on the command line more than once.\n"},
        {{"-bogus"}, "Error: Bad command line parameter \"-bogus\".\n"},
        {{"-nic", "1", "-set"}, "Error: Additional parameters were expected for \"set\".\n"},
        {{"-location", "1234:5", "-get"}, "Copyright"},
        {{"-nic", "1", "-set", "tx_balancing on"}, "Copyright"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_TRUE(Contains(r.out, c.message)) << r.out;
        EXPECT_TRUE(EndsWith(r.out, kBadCommandLine)) << r.out;
    }
}

TEST_F(OrvaRunTest, ASelectionOfNoDeviceExitsWithSix) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-nic", "0", "-get"}, {"-nic", "2", "-get"}, {"-location", "0:99", "-get"}}) {
        RunResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 6) << r.out;
        EXPECT_TRUE(EndsWith(r.out, "\nError: Invalid adapter selected.\n")) << r.out;
    }
}

TEST_F(OrvaRunTest, AHostWithoutAdaptersOfTheFamilyExitsWithOne) {
    // Without its base driver the 100-gigabit function is not reported at all.
    hostsim({"set", host, "driver.vexan", "unloaded"});
    RunResult r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(EndsWith(r.out, "\nNo supported adapters found.\n")) << r.out;
}

TEST_F(OrvaRunTest, WrongSystemOrUserExitsWithTwo) {
    hostsim({"set", host, "system_name", "Linux"});
    RunResult r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "\nError: Attempt to run the binary on a wrong operating system.\n");
    hostsim({"set", host, "system_name", "VMkernel"});
    hostsim({"set", host, "real_user_id", "1000"});
    r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "\nError: Administrator privileges are required to run the tool.\n");
}

TEST_F(OrvaRunTest, DevicesShowsTheDefaultAndTheBrandingView) {
    RunResult r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "NIC Seg:Bus:Fun   Ven-Dev   Connector Ports Speed    Quads  Lanes per PF\n"
                                "=== ============= ========= ========= ===== ======== ====== ============\n"
                                " 1) 000:175:00    1e6c-1592 QSFP      1     100 Gbps Dual   4\n" +
                                    std::string(kSucceeded)))
        << r.out;

    r = run({"-devices", "branding"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "NIC Seg:Bus:Fun   Ven-Dev   Mode        Adapter Name\n"
                                "=== ============= ========= =========== =======================================\n"
                                " 1) 000:175:00    1e6c-1592 2x1x100     "))
        << r.out;
    EXPECT_TRUE(
        EndsWith(r.out, "\nWarning: Any changes to the port option configuration will require a reboot before the "
                        "device will function correctly.\n" +
                            std::string(kSucceeded)))
        << r.out;
}

TEST_F(OrvaRunTest, GetShowsThePortOptionsWithTheActiveOne) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-nic", "1", "-get"}, {"-location", "0:175", "-get"}}) {
        RunResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(Contains(r.out, std::string(kOptionTableHead) +
                                        "Active  2x1x100                       -> 100   -   -   -  100   -   -   -\n"
                                        "        2x2x50                        ->  50  50   -   -   50  50   -   -\n"))
            << r.out;
        EXPECT_FALSE(Contains(r.out, "Pending")) << r.out;
        EXPECT_FALSE(Contains(r.out, "8x50")) << "an option the firmware marks invalid is not offered";
    }
}

// Transmit balancing, S-IOV and cage power are not offered by this family's table yet.
TEST_F(OrvaRunTest, FeaturesWithoutTheirFamilyOperationsAreNotSupported) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* shown;
    } cases[] = {
        {{"-nic", "1", "-get", "tx_balancing"}, 15, "\nError: Requested feature is not supported on this device.\n"},
        {{"-nic", "1", "-get", "siov"}, 15, "\nError: Requested feature is not supported on this device.\n"},
        {{"-nic", "1", "-set", "siov enable"}, 15, "\nError: Requested feature is not supported on this device.\n"},
        {{"-nic", "1", "-cage", "1", "-set", "max_pwr 3.5"},
         15,
         "\nError: Requested feature is not supported on this device.\n"},
        {{"-devices", "tx_balancing"},
         0,
         "NIC Seg:Bus:Fun   Ven-Dev   tx_balancing\n=== ============= ========= ==============\n"
         " 1) 000:175:00-00 1e6c-1592 N/A\n"},
        {{"-devices", "siov"},
         0,
         "NIC Seg:Bus:Fun   Ven-Dev   S-IOV\n=== ============= ========= ========\n 1) 000:175:00-00 1e6c-1592 N/A\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(Contains(r.out, c.shown)) << r.out;
        EXPECT_FALSE(Contains(r.out, "has been changed")) << r.out;
        EXPECT_FALSE(Contains(r.out, "New configuration was set")) << r.out;
    }
}

TEST_F(OrvaRunTest, ASetOptionIsPendingAndActiveAfterAPowerCycle) {
    RunResult r = run({"-nic", "1", "-set", "2x2x50"}, "1");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "New configuration was set: 2x2x50\nRestart the system to apply the changes.\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "\nThe port options have changed for this device. You must reboot for the device to "
                                "function correctly.\n"))
        << r.out;

    r = run({"-nic", "1", "-get"});
    EXPECT_TRUE(Contains(r.out, "Active  2x1x100 ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Pending 2x2x50 ")) << r.out;
    r = run({"-nic", "1", "-set", "2x2x50"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "Specified port option is already pending.\n" + std::string(kSucceeded))) << r.out;

    hostsim({"power-cycle", host});
    r = run({"-nic", "1", "-get"});
    EXPECT_TRUE(Contains(r.out, "Active  2x2x50 ")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Pending")) << r.out;
    r = run({"-nic", "1", "-set", "2x2x50"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(
        Contains(r.out, "The same port option has been selected - no change is needed.\n" + std::string(kSucceeded)))
        << r.out;

    hostsim({"set", host, "0000:af:00.0", "fault.nvm_update_pending", "1"});
    r = run({"-nic", "1", "-set", "8x25"});
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_TRUE(EndsWith(r.out, "\nCannot set new port option. Pending reboot detected.\n")) << r.out;
    hostsim({"power-cycle", host, "0000:af:00.0"});
    r = run({"-nic", "1", "-get"});
    EXPECT_TRUE(Contains(r.out, "Active  2x2x50 ")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Pending")) << "the refused set left nothing pending";
}

}  // namespace
