// The port configuration tool run as a user would run it, against simulated hosts made by
// hostsim: usage, the command-line errors and their exit codes, the device views, the
// port-option table and the set of a port option across a power cycle, transmit balancing,
// S-IOV and the maximum power of a cage with the NVM words hostsim reads back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_model.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

// The 100-gigabit function in hostsim's hexadecimal notation. The tool prints and takes the bus in
// decimal, so 0xAF shows up as 175 in the expected rows and in "-location 0:175".
constexpr const char* kVexa = "0000:af:00.0";
constexpr const char* kBanner = "ORVA version: v1.43.36.0\n";
// The leading newline belongs to the constant. Used with EndsWith, it also proves that the run
// printed nothing after its closing line.
constexpr const char* kSucceeded = "\nAll actions succeeded.\n";
constexpr const char* kBadCommandLine = "\nError: Incorrect command line parameter.\n";
// Title, rule and column heads of the port-option table, up to the line before the first option. A
// row appended to it in an expectation must therefore be the first row of the table.
constexpr const char* kOptionTableHead = "Available Port Options:\n"
                                         "==========================================================================\n"
                                         "        Port                             Quad 0           Quad 1          \n"
                                         "Option  Option (Gbps)                    L0  L1  L2  L3   L4  L5  L6  L7  \n"
                                         "======= =============================    ================ ================\n";
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// The size test comes first because text.size() - end.size() is unsigned: with a shorter text it
// would wrap to a huge position and compare would throw std::out_of_range instead of the check
// just failing.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// GoogleTest builds a new fixture for each test, so every test starts from its own temporary
// directory and a newly made host. Faults and settings planted by one test can't reach another.
// Within a test they stay until they are set back or a step such as a power cycle changes them, so
// the order of steps in a test body matters.
class OrvaRunTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the host
    // being there.
    void SetUp() override {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }

    // Environment and host for one run of the tool. An empty mask is handed on as nullopt and not
    // as an empty string; any other mask becomes the value of ORVA_DEBUG_LOG.
    RunOptions options(const std::string& debugMask = "") const {
        RunOptions o = lumora_e2e::HostRunOptions(tmp.str(), host);
        o.environment["ORVA_DEBUG_LOG"] = debugMask.empty() ? std::nullopt : std::optional<std::string>(debugMask);
        return o;
    }
    // Runs the tool to its end and returns its exit code and output. The fixture remembers nothing
    // between calls: what one run leaves for the next lies in the host directory.
    RunResult run(const std::vector<std::string>& arguments, const std::string& debugMask = "") const {
        return lumora_e2e::runProgram(ORVA_PROGRAM_PATH, arguments, options(debugMask));
    }
    // Changes the host between runs of the tool. The ASSERT leaves just this helper when hostsim
    // fails; the calling test is marked failed but goes on with its next line.
    void hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }

    // What hostsim reads back of the function's port settings.
    nlohmann::json portSettings() const {
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value. If hostsim prints something that is not JSON, parse throws and the test fails
        // there.
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kVexa}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The return type is a value, so the settings are copied out of the temporary document
        // before it is destroyed. Results of two calls can be kept and compared as before and
        // after.
        return nlohmann::json::parse(r.out)["flash"]["port_settings"];
    }
    // Sets a value word of a PFA TLV in the adapter's NVM, as a board could come with it.
    void plantTlvWord(uint16_t type, uint32_t index, uint16_t value) const {
        // The host is opened inside the test process here, not through the hostsim program. h has
        // to stay in scope to the end of the function, because model and nvm refer into it.
        auto h = hostsim::Host::open(host);
        hostsim::PciLocation location;
        location.bus = 0xAF;
        // The cast gives null if the function at this location is modelled by another class; the
        // assertion below stops before that pointer is used.
        auto* model = dynamic_cast<hostsim::vexa::VexaModel*>(&h->function(location)->model());
        ASSERT_NE(model, nullptr);
        hostsim::vexa::NvmEngine& nvm = model->firmware().nvm();
        // The whole view is read, changed in memory and written back in one piece, because the
        // checksum is computed over all of it.
        std::vector<uint16_t> view(hostsim::vexa::kShadowRamWords);
        for (uint32_t i = 0; i < view.size(); i++) {
            view[i] = nvm.viewWord(i);
        }
        uint32_t lengthWord = 0;
        uint16_t length = 0;
        // Besides telling whether the TLV exists, the search gives the position of its length
        // word, from which the value word is addressed below.
        ASSERT_TRUE(hostsim::vexa::findPfaTlv(view.data(), (uint32_t)view.size(), type, &lengthWord, &length));
        // The value words follow the length word directly: index 0 is lengthWord + 1, index 2
        // would be lengthWord + 3. The caller has to keep index below the TLV's length, as it is
        // not compared with it here.
        view[lengthWord + 1 + index] = value;
        // This has to come after the value is changed, or the stored checksum would belong to the
        // old words. Tests that later expect shadow_ram_checksum_valid need to start from a
        // matching one.
        view[hostsim::vexa::kSrChecksum] = hostsim::vexa::shadowRamChecksum(view.data(), (uint32_t)view.size());
        ASSERT_TRUE(nvm.writeViewWords(0, view.data(), (uint32_t)view.size()));
        nvm.commit();
    }

    lumora_test::TempDir tmp;
    std::string host;
};

// Calling the tool with no arguments counts as a request for help and not as an error, hence exit
// code 0 and the usual closing line after the last line of the usage.
TEST_F(OrvaRunTest, WithoutOptionsTheGeneralUsageIsShown) {
    RunResult r = run({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, kBanner)) << r.out;
    EXPECT_TRUE(Contains(r.out, "\nOptions:\n    -? [get | set] | -h [get | set] | -help [get | set]\n")) << r.out;
    EXPECT_TRUE(EndsWith(r.out, "      Selects device with specified PCIe Address.\n" + std::string(kSucceeded)))
        << r.out;
}

// Each case names a line found in the block asked for and the way the output has to end. An
// unknown block name is a command-line error, with its own message followed by the general one.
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
        // The second argument is read only if there is one: the "-bogus" case has a single
        // argument.
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_TRUE(Contains(r.out, c.message)) << r.out;
        EXPECT_TRUE(EndsWith(r.out, kBadCommandLine)) << r.out;
    }
}

// The device list counts from 1 and this host has one supported adapter, so index 0 lies below the
// list and index 2 above it. Bus 99 has no adapter of the tool.
TEST_F(OrvaRunTest, ASelectionOfNoDeviceExitsWithSix) {
    // The first list spells out its type because the element type of the braced range is deduced
    // from it; with bare braces throughout, the loop would not compile.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-nic", "0", "-get"}, {"-nic", "2", "-get"}, {"-location", "0:99", "-get"}}) {
        RunResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 6) << r.out;
        EXPECT_TRUE(EndsWith(r.out, "\nError: Invalid adapter selected.\n")) << r.out;
    }
}

// Exit code 1 means that there is nothing to choose from, as opposed to 6, where adapters exist
// but the selection matches none of them.
TEST_F(OrvaRunTest, AHostWithoutAdaptersOfTheFamilyExitsWithOne) {
    // Without its base driver the 100-gigabit function is not reported at all.
    hostsim({"set", host, "driver.vexan", "unloaded"});
    RunResult r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(EndsWith(r.out, "\nNo supported adapters found.\n")) << r.out;
}

// The outputs are compared whole, not searched: a refused run prints its reason without the banner
// and without any device data.
TEST_F(OrvaRunTest, WrongSystemOrUserExitsWithTwo) {
    hostsim({"set", host, "system_name", "Linux"});
    RunResult r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "\nError: Attempt to run the binary on a wrong operating system.\n");
    // The system name is put back first, so that the user id is the one thing wrong in the next
    // run and the second message can't be hidden by the first.
    hostsim({"set", host, "system_name", "VMkernel"});
    hostsim({"set", host, "real_user_id", "1000"});
    r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "\nError: Administrator privileges are required to run the tool.\n");
    // A host that cannot be used at all: its reason comes before the same refusal.
    RunOptions missing = options();
    // Replaces the host directory for this run alone; options() returns a new object each time, so
    // the fixture's host stays as it is.
    missing.environment["HOSTSIM_DIR"] = tmp.str() + "/missing";
    r = lumora_e2e::runProgram(ORVA_PROGRAM_PATH, {"-devices"}, missing);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "The simulated host " + tmp.str() +
                         "/missing named by HOSTSIM_DIR does not exist.\n"
                         "\nError: Attempt to run the binary on a wrong operating system.\n");
}

// The closing line follows directly on row 1 of the default view, which also proves that the
// host's adapters of other families are not listed.
TEST_F(OrvaRunTest, DevicesShowsTheDefaultAndTheBrandingView) {
    RunResult r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "NIC Seg:Bus:Fun   Ven-Dev   Connector Ports Speed    Quads  Lanes per PF\n"
                                "=== ============= ========= ========= ===== ======== ====== ============\n"
                                " 1) 000:175:00    1e6c-1592 QSFP      1     100 Gbps Dual   4\n" +
                                    std::string(kSucceeded)))
        << r.out;

    // The branding row is compared up to the start of the adapter name, so the name itself is not
    // pinned here. The mode column has to show the active port option, 2x1x100.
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

// Selecting by index and by location has to give the same table. The rows can be checked against
// the option names: 2x1x100 has one lane at 100 in each of the two quads (L0 and L4), 2x2x50 has
// two lanes at 50 in each (L0, L1 and L4, L5).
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

// A feature the device lacks: the scheduler capability for transmit balancing.
TEST_F(OrvaRunTest, FeaturesTheDeviceLacksAreNotSupported) {
    // The fault stays set for all three cases. Asking for the feature on one device is an error
    // with exit code 15, while the list of all devices still succeeds and shows N/A in the row.
    hostsim({"set", host, kVexa, "fault.tx_sched_compat_absent", "1"});
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* shown;
    } cases[] = {
        {{"-nic", "1", "-get", "tx_balancing"}, 15, "\nError: Requested feature is not supported on this device.\n"},
        {{"-nic", "1", "-set", "tx_balancing enable"},
         15,
         "\nError: Requested feature is not supported on this device.\n"},
        {{"-devices", "tx_balancing"},
         0,
         "NIC Seg:Bus:Fun   Ven-Dev   tx_balancing\n=== ============= ========= ==============\n"
         " 1) 000:175:00-00 1e6c-1592 N/A\n"},
    };
    for (const Case& c : cases) {
        // The last argument is used for the trace because the first one, "-nic", is the same in
        // two of the cases.
        SCOPED_TRACE(c.arguments.back());
        RunResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(Contains(r.out, c.shown)) << r.out;
        EXPECT_FALSE(Contains(r.out, "has been changed")) << r.out;
    }
    EXPECT_EQ(portSettings()["tx_balancing_tlv"], nlohmann::json::array({"0x0000"})) << "nothing written";
}

// The word is planted with other bits set, switched on, switched off and then refused, and its
// stored value is checked after each of these steps. That shows the tool reads the word and
// changes one bit of it instead of writing a fixed value.
TEST_F(OrvaRunTest, TransmitBalancingIsSwitchedByItsBitAlone) {
    RunResult r = run({"-devices", "tx_balancing"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "NIC Seg:Bus:Fun   Ven-Dev   tx_balancing\n=== ============= ========= ==============\n"
                                " 1) 000:175:00-00 1e6c-1592 Disabled\n" +
                                    std::string(kSucceeded)))
        << r.out;

    // Enabling sets bit 4 (0x0010), so 0x0021 has to become 0x0031, and disabling has to bring
    // back exactly 0x0021. A tool that wrote the plain values 0x0010 and 0x0000 would lose bits 0
    // and 5.
    plantTlvWord(0x14B, 0, 0x0021);  // another bit of the word is set
    r = run({"-nic", "1", "-set", "tx_balancing enable"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "\nThe tx_balancing setting has been changed on this device. Please ensure that you "
                                "have the right drivers that support this feature. You must reboot the system for the "
                                "change to take effect.\n" +
                                    std::string(kSucceeded)))
        << r.out;
    nlohmann::json settings = portSettings();
    EXPECT_EQ(settings["tx_balancing_tlv"], nlohmann::json::array({"0x0031"}));
    EXPECT_EQ(settings["shadow_ram_checksum_valid"], true);

    // There is no power cycle in between: both views show the stored setting at once, even though
    // the message of the set asks for a reboot before it takes effect.
    r = run({"-nic", "1", "-get", "tx_balancing"});
    EXPECT_TRUE(Contains(r.out, "Seg:Bus:Fun   Ven-Dev   tx_balancing\n============= ========= ==============\n"
                                "000:175:00-00 1e6c-1592 Enabled\n"))
        << r.out;
    r = run({"-devices", "tx_balancing"});
    EXPECT_TRUE(Contains(r.out, " 1) 000:175:00-00 1e6c-1592 Enabled\n")) << r.out;

    // Asking for the state the word already has is a success, but it must not claim a change.
    r = run({"-nic", "1", "-set", "tx_balancing enable"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "The same Tx balancing setting has been selected - no change is needed.\n" +
                                    std::string(kSucceeded)))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "has been changed")) << r.out;

    r = run({"-nic", "1", "-set", "tx_balancing disable"});
    EXPECT_EQ(r.exitCode, 0);
    settings = portSettings();
    EXPECT_EQ(settings["tx_balancing_tlv"], nlohmann::json::array({"0x0021"}));
    EXPECT_EQ(settings["shadow_ram_checksum_valid"], true);

    // With an update already waiting for a reboot the set is refused before anything is stored:
    // the word stays 0x0021, where an accepted enable would have made it 0x0031.
    hostsim({"set", host, kVexa, "fault.nvm_update_pending", "1"});
    r = run({"-nic", "1", "-set", "tx_balancing enable"});
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_TRUE(EndsWith(r.out, "\nCannot set new port option. Pending reboot detected.\n")) << r.out;
    EXPECT_EQ(portSettings()["tx_balancing_tlv"], nlohmann::json::array({"0x0021"}));
}

// The setting lives in records 21 and 25, which have to agree: value 1 in both is enabled, value 2
// in both is disabled.
TEST_F(OrvaRunTest, SiovIsSetInBothRecords) {
    RunResult r = run({"-nic", "1", "-get", "siov"});
    EXPECT_TRUE(Contains(r.out, "Seg:Bus:Fun   Ven-Dev   S-IOV\n============= ========= ========\n"
                                "000:175:00-00 1e6c-1592 Enabled\n"))
        << r.out;

    // The firmware refuses the second record: the first is put back and the run fails.
    hostsim({"set", host, kVexa, "fault.nvm_config_write_fail_id", "25"});
    r = run({"-nic", "1", "-set", "siov disable"});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_TRUE(EndsWith(r.out, "\nError: Invalid image on the adapter.\n")) << r.out;
    // Had the first record not been put back, this would read 2 for record 21 and 1 for record 25.
    // The parentheses around the JSON value are needed because the macro would otherwise split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(portSettings()["feature_records"], (nlohmann::json{{"21", 1}, {"25", 1}}));

    // With the id set to 0 neither record's write fails any more, so the same command now goes
    // through.
    hostsim({"set", host, kVexa, "fault.nvm_config_write_fail_id", "0"});
    r = run({"-nic", "1", "-set", "siov disable"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "\nThe S-IOV setting has been changed on this device. You must reboot the system for "
                                "the change to take effect.\n" +
                                    std::string(kSucceeded)))
        << r.out;
    EXPECT_EQ(portSettings()["feature_records"], (nlohmann::json{{"21", 2}, {"25", 2}}));
    r = run({"-devices", "siov"});
    EXPECT_TRUE(Contains(r.out, "NIC Seg:Bus:Fun   Ven-Dev   S-IOV\n=== ============= ========= ========\n"
                                " 1) 000:175:00-00 1e6c-1592 Disabled\n"))
        << r.out;
    r = run({"-nic", "1", "-set", "siov disable"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "The same SIOV setting has been selected - no change is needed.\n")) << r.out;
}

// Power is stored in half watts in the low byte of the cage's word: the factory value 0x0A is 10
// halves, shown as 5 W. Setting a value also sets bit 8 of the word, and the remaining bits have
// to survive.
TEST_F(OrvaRunTest, ACagesMaximumPowerIsSetInItsOverrideWord) {
    const std::string table = "Seg:Bus Ven-Dev   Cage MIN PWR ALLOWED [W] MAX PWR ALLOWED [W] MAX PWR SET [W]\n"
                              "======= ========= ==== =================== =================== ===============\n";
    RunResult r = run({"-nic", "1", "-get", "max_pwr"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, table +
                                    "000:175 1e6c-1592   1)                 1.5                13.5               5\n"
                                    "                    2)                 1.5                13.5               5\n" +
                                    kSucceeded))
        << r.out;

    // Traced for 3.5 W: the low byte 0x0A becomes 7 halves, 0x07, and the high byte 0x4A with bit
    // 8 added becomes 0x4B, giving 0x4B07. The bits of 0x4A are all still there.
    plantTlvWord(0x153, 0, 0x4A0A);  // bits of the word the tool does not own
    r = run({"-nic", "1", "-cage", "1", "-set", "max_pwr 3.5"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "\nThe max power setting has been changed on this device. Please reboot the system for "
                                "the change to take effect.\n" +
                                    std::string(kSucceeded)))
        << r.out;
    nlohmann::json settings = portSettings();
    nlohmann::json words = nlohmann::json::array({"0x4B07"});
    // The TLV has a word for eight cages. The seven others must keep the factory word 0x000A,
    // without bit 8.
    for (int i = 1; i < 8; i++) {
        words.push_back("0x000A");
    }
    EXPECT_EQ(settings["cage_power_tlv"], words);
    EXPECT_EQ(settings["shadow_ram_checksum_valid"], true);
    r = run({"-nic", "1", "-get", "max_pwr"});
    EXPECT_TRUE(Contains(r.out, "000:175 1e6c-1592   1)                 1.5                13.5             3.5\n"))
        << r.out;
    r = run({"-devices", "max_pwr"});
    EXPECT_EQ(r.exitCode, 5) << "not a view of -devices";

    // The limits are the 1.5 W and 13.5 W of the table, so 1 and 14 fall outside. 3.7 W lies
    // inside but is 7.4 half watts, which the word can't hold, and gets another code. Cages 0 and
    // 9 lie outside the eight words; cage 3 has a word, but the adapter shows only two cages.
    // "1.2.3" is not a number and already fails as a command line.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* end;
    } refusals[] = {
        {{"-cage", "0", "-set", "max_pwr 3"}, 25, "\nSetting value is out of range.\n"},
        {{"-cage", "9", "-set", "max_pwr 3"}, 25, "\nSetting value is out of range.\n"},
        {{"-cage", "1", "-set", "max_pwr 14"}, 25, "\nSetting value is out of range.\n"},
        {{"-cage", "1", "-set", "max_pwr 1"}, 25, "\nSetting value is out of range.\n"},
        {{"-cage", "1", "-set", "max_pwr 3.7"}, 100, "\nError: Invalid function parameters.\n"},
        {{"-cage", "3", "-set", "max_pwr 3"},
         7,
         "\nError: Requested port configuration is not supported by this adapter.\n"},
        {{"-cage", "1", "-set", "max_pwr 1.2.3"}, 5, "\nError: Incorrect command line parameter.\n"},
    };
    // The reference is not const because the device selection is put in front of the case's own
    // arguments below. The trace is built before that, while positions 1 and 3 are still the cage
    // and the setting.
    for (Case& c : refusals) {
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments[3]);
        c.arguments.insert(c.arguments.begin(), {"-nic", "1"});
        r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(EndsWith(r.out, c.end)) << r.out;
        // Comparing all eight words with those left by the accepted 3.5 W change shows that a
        // refusal touches neither the cage named nor another one.
        EXPECT_EQ(portSettings()["cage_power_tlv"], words) << "nothing written";
    }
}

// The words are written but the firmware cannot bring the checksum up to date: the run
// fails and claims no change.
TEST_F(OrvaRunTest, AChangeWhoseChecksumUpdateFailsIsAFailure) {
    // The fault stays in place for the three runs below, one for each kind of setting. They all
    // have to end with exit code 10, and what one failed run leaves behind must not make the next
    // one end differently.
    hostsim({"set", host, kVexa, "fault.fw_fail_opcode", "0x0706"});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-nic", "1", "-set", "tx_balancing enable"},
          {"-nic", "1", "-cage", "2", "-set", "max_pwr 4"},
          {"-nic", "1", "-set", "siov disable"}}) {
        SCOPED_TRACE(arguments.back());
        RunResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 10);
        EXPECT_TRUE(EndsWith(r.out, "\nError: Cannot access the adapter.\n")) << r.out;
        EXPECT_FALSE(Contains(r.out, "has been changed")) << r.out;
    }
}

TEST_F(OrvaRunTest, ASetOptionIsPendingAndActiveAfterAPowerCycle) {
    // The one run of this test with debug mask 1; the later runs pass no mask.
    RunResult r = run({"-nic", "1", "-set", "2x2x50"}, "1");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.out, "New configuration was set: 2x2x50\nRestart the system to apply the changes.\n"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "\nThe port options have changed for this device. You must reboot for the device to "
                                "function correctly.\n"))
        << r.out;

    // Until the power cycle the table carries both marks: the old option is still the active one
    // and the new one is pending. The blank after the option name keeps a longer name from
    // matching.
    r = run({"-nic", "1", "-get"});
    EXPECT_TRUE(Contains(r.out, "Active  2x1x100 ")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Pending 2x2x50 ")) << r.out;
    // Selecting the pending option again gets a different answer from selecting the active one,
    // which is tried after the power cycle. Both are successes without a change.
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

    // From here on the active option is 2x2x50 and nothing is pending, so the refusal of 8x25
    // comes from the fault alone.
    hostsim({"set", host, "0000:af:00.0", "fault.nvm_update_pending", "1"});
    r = run({"-nic", "1", "-set", "8x25"});
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_TRUE(EndsWith(r.out, "\nCannot set new port option. Pending reboot detected.\n")) << r.out;
    // This power cycle would turn a stored option into the active one. That 2x2x50 is still active
    // afterwards proves that 8x25 was not written.
    hostsim({"power-cycle", host, "0000:af:00.0"});
    r = run({"-nic", "1", "-get"});
    EXPECT_TRUE(Contains(r.out, "Active  2x2x50 ")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Pending")) << "the refused set left nothing pending";
}

// A change is a read of the adapter's NVM and a write of it changed: it holds the adapter's
// byte of the instance lock file the update tool takes over both. A change that finds the
// byte held waits, writes nothing meanwhile, and then writes on top of what the holder left;
// changes of two cages started together both stay.
TEST_F(OrvaRunTest, ConcurrentChangesOfOneAdapterFollowEachOther) {
    const std::string lockFile = host + "/var/run/lumora.pid";
    // The test process plays the other tool. The file is created if no run has made it yet, since
    // the lock is taken on a byte of an open file.
    const int held = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The offset of the locked byte is derived from the adapter's bus, here byte 175 for segment
    // 0. A record lock may lie beyond the end of the file, so the file needs no content.
    lock.l_start = 0xAF;  // segment 0, bus 0xAF
    lock.l_len = 1;
    // F_SETLK does not wait: if another process held the byte the call would fail at once. The
    // lock belongs to this process and is not inherited by the programs it starts, so the tool
    // finds the byte held by someone else.
    ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);
    const nlohmann::json before = portSettings()["cage_power_tlv"];
    {
        lumora_e2e::RunningProgram waiting(ORVA_PROGRAM_PATH, {"-nic", "1", "-cage", "1", "-set", "max_pwr 3.5"},
                                           options());
        // Waiting for this message proves that the tool has reached the lock. Without it the words
        // could be unchanged merely because the program had not got that far.
        EXPECT_TRUE(waiting.waitForOutput("Waiting for another tool working on the adapter to finish.\n"));
        EXPECT_EQ(portSettings()["cage_power_tlv"], before) << "written while the adapter was held";
        // Closing the file gives up the lock. It has to come before finish(), which waits for the
        // end of a program that is itself waiting for this byte.
        close(held);
        const RunResult r = waiting.finish();
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    // 3.5 W is 7 half watts, with bit 8 set: 0x0107. The cage's word was still the factory 0x000A,
    // so the high byte holds nothing else.
    EXPECT_EQ(portSettings()["cage_power_tlv"][0], "0x0107");

    // Two cages changed at the same moment, a few times over (each time both values are new):
    // neither change is lost.
    struct Round {
        // The power given for cage 1 and cage 2 with the word expected for each. For example 4.5 W
        // is 9 half watts, 0x0109, and 5.5 W is 11, 0x010B.
        const char *first, *firstWord, *second, *secondWord;
    } rounds[] = {
        {"4", "0x0108", "5.5", "0x010B"},
        {"4.5", "0x0109", "4", "0x0108"},
        {"5.5", "0x010B", "4.5", "0x0109"},
        {"4", "0x0108", "5.5", "0x010B"},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(std::string(round.first) + " and " + round.second);
        // Both programs are started before either is waited for, so that their runs can overlap.
        // Calling finish() on the first before starting the second would put them in sequence and
        // test nothing about the lock.
        lumora_e2e::RunningProgram one(
            ORVA_PROGRAM_PATH, {"-nic", "1", "-cage", "1", "-set", std::string("max_pwr ") + round.first}, options());
        lumora_e2e::RunningProgram two(
            ORVA_PROGRAM_PATH, {"-nic", "1", "-cage", "2", "-set", std::string("max_pwr ") + round.second}, options());
        const RunResult a = one.finish();
        const RunResult b = two.finish();
        EXPECT_EQ(a.exitCode, 0) << a.out;
        EXPECT_EQ(b.exitCode, 0) << b.out;
        // Read once after both have ended. If one program had written back a copy read before the
        // other's change, one of the two cages would show its word from the round before: in the
        // second round, for instance, 0x0108 instead of 0x0109 for cage 1.
        const nlohmann::json words = portSettings()["cage_power_tlv"];
        EXPECT_EQ(words[0], round.firstWord);
        EXPECT_EQ(words[1], round.secondWord);
    }
}

}  // namespace
