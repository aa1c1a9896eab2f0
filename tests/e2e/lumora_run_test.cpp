// The update tool run as a user would run it, against simulated hosts made by hostsim: the
// console, the log file and the exit code of the informational options, command-line
// errors, runs that find no supported adapter, the instance lock and the closing dialogue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;
using lumora_e2e::RunningProgram;

constexpr const char* kVersionLine = "Lumora version 1.43.36.0";
constexpr const char* kUsageFirstRow = "    -? / -h             Displays supported commands with description";
constexpr const char* kPressAnyKey = "Press any key to exit.";
constexpr const char* kLockedWarning = "Warning: Another instance of the Lumora is running. Exiting.\n";

// An update package without a device section for any adapter of the host.
constexpr const char* kPackage = "CONFIG VERSION: 1.27.0\n"
                                 "BEGIN DEVICE\n"
                                 "\tDEVICENAME: Adapter of no host\n"
                                 "\tVENDOR: 1E6C\n"
                                 "\tDEVICE: 7FFF\n"
                                 "\tSUBVENDOR: 1E6C\n"
                                 "\tSUBDEVICE: 0001\n"
                                 "END DEVICE\n";

class LumoraRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host, {"--preset", "empty"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        // A real host always has the folder of the instance lock file.
        std::filesystem::create_directories(host + "/var/run");
    }

    RunOptions options(const std::string& input = "") const {
        RunOptions o = lumora_e2e::HostRunOptions(tmp.str(), host);
        o.input = input;
        return o;
    }

    RunResult run(const std::vector<std::string>& arguments, const RunOptions& o) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, o);
    }
    RunResult run(const std::vector<std::string>& arguments) const { return run(arguments, options()); }

    void setHost(const std::string& key, const std::string& value) const {
        RunResult set = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"set", host, key, value}, {});
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    }

    std::string log(const std::string& name = "log.txt") const { return lumora_test::readFile(tmp.str() + "/" + name); }
    bool lockFileExists() const { return std::filesystem::exists(host + "/var/run/lumora.pid"); }

    lumora_test::TempDir tmp;
    std::string host;
};

// ---- Informational options -------------------------------------------------------------------

TEST_F(LumoraRunTest, HelpPrintsBannerAndUsageWithoutTakingTheLock) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-h"}, {"-?"}, {"-h", "-u"}, {"/H"}}) {
        SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
        RunResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find(kVersionLine), std::string::npos);
        EXPECT_NE(result.out.find("\nUsage:\n"), std::string::npos);
        EXPECT_NE(result.out.find(kUsageFirstRow), std::string::npos);
        EXPECT_FALSE(lockFileExists());
    }
}

TEST_F(LumoraRunTest, VersionsListTheAccessLayerAndEveryBaseDriverWithoutTakingTheLock) {
    RunResult result = run({"-v"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Version:\nZT SDK    - 2.43.36.00\n"), std::string::npos) << result.out;
    // The empty host has no base driver loaded: every version is unknown, in the fixed order.
    EXPECT_NE(result.out.find("vosk      - unknown\nparvox    - unknown\nselk      - unknown\n"
                              "voskn     - unknown\nparvoxn   - unknown\nselkn     - unknown\n"
                              "vexan     - unknown\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("Usage:"), std::string::npos);
    EXPECT_FALSE(lockFileExists());
}

TEST_F(LumoraRunTest, AnInventoryRunTakesTheLock) {
    // The counterpart of the checks above: the lock file appears once a run gets that far.
    EXPECT_EQ(run({"-i"}).exitCode, 19);
    EXPECT_TRUE(lockFileExists());
}

// ---- Command-line errors ------------------------------------------------------------------------

struct CommandLineCase {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
};

TEST_F(LumoraRunTest, CommandLineErrorsPrintBannerAndMessageAndEndTheRun) {
    const CommandLineCase cases[] = {
        {{"-i", "-x"}, 5, "Bad command line parameter '-x'.\n"},
        {{"-s", "-l"}, 5, "Conflicting command line parameters detected 's', 'l'.\n"},
        {{"-i", "-s", "-l"}, 5, "Conflicting command line parameters detected 's', 'l'.\n"},
        {{"-h", "-s"}, 5, "Conflicting command line parameters detected 's', 'h'.\n"},
        {{"-i", "-messages"}, 27, "The name of custom messages configuration file is required for 'messages'.\n"},
        {{"-r"}, 5, "Additional command line parameter is required for 'r'.\n"},
        // The limits of the command line are named as such, not blamed on the token before.
        {{"-" + std::string(8191, 'A')},
         5,
         "Bad command line parameter '-" + std::string(31, 'A') + "...' (too long).\n"},
        {{"-i", "-c=" + std::string(9000, 'B')},
         5,
         "Bad command line parameter '" + std::string(32, 'B') + "...' (too long).\n"},
        {std::vector<std::string>(254, "-i"), 5, "Duplicated line parameter detected '-i'.\n"},
        {std::vector<std::string>(255, "-i"), 5, "Too many command line parameters.\n"},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The banner comes first even with -s, and an empty line follows the message.
        size_t banner = result.out.find(kVersionLine);
        size_t message = result.out.find(c.message + "\n");
        EXPECT_NE(banner, std::string::npos) << result.out;
        EXPECT_NE(message, std::string::npos) << result.out;
        EXPECT_LT(banner, message);
        EXPECT_FALSE(lockFileExists());
    }
}

TEST_F(LumoraRunTest, SilentRunWithLogFileKeepsTheConsoleQuiet) {
    RunResult result = run({"-i", "-s", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 19);
    EXPECT_EQ(result.out.find(kVersionLine), std::string::npos) << result.out;
    EXPECT_NE(log().find("No devices to inventory.\n"), std::string::npos) << log();
}

// ---- Runs that find no supported adapter ---------------------------------------------------------

TEST_F(LumoraRunTest, InventoryWithoutAdaptersSaysSoInTheLogAndEnds19) {
    RunResult result = run({"-i", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 19);
    std::string text = log();
    // The log's header: product lines, then the command line as given, then a blank line.
    EXPECT_NE(text.find(kVersionLine), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(LUMORA_PROGRAM_PATH) + " -i -l log.txt \n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Config file will not be read.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("No devices to inventory.\n"), std::string::npos) << text;
    // User messages reach the console only when -l names no file.
    EXPECT_EQ(result.out.find("No devices to inventory."), std::string::npos);
    EXPECT_NE(result.out.find(kVersionLine), std::string::npos);
}

TEST_F(LumoraRunTest, LogWithoutFileNameGoesToTheConsole) {
    RunResult result = run({"-i", "-l"});
    EXPECT_EQ(result.exitCode, 19);
    EXPECT_NE(result.out.find("No devices to inventory.\n"), std::string::npos) << result.out;
}

// The default host has one adapter of each family and every module is built, so the functions
// at 0:24, 0:59, 0:94 and 0:175 are the devices. The gigabit one comes up through its base
// driver and lists its identity; the 10-gigabit one (Tqe) lists what its shadow RAM holds,
// read through its firmware, and reaches its option ROM; the 40-gigabit one lists what its NVM holds (MAC address, ETrack id, NVM version,
// part number, a valid checksum, the flash inventory that reads the flash size) through its base
// driver, and the same through the tool kernel driver when that is installed and loaded; the
// 100-gigabit report is the one it always was. The inventory ends with 0, and its XML form is
// well formed and holds them.
TEST_F(LumoraRunTest, InventoryOnTheDefaultHostListsTheAdaptersOfEveryFamily) {
    for (bool toolDriver : {false, true}) {
        SCOPED_TRACE(toolDriver ? "tool driver loaded" : "base drivers only");
        const std::string full = tmp.str() + (toolDriver ? "/tool" : "/full");
        RunResult made = lumora_e2e::MakeHost(full, {"--preset", "default"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        if (toolDriver) {
            for (const char* setting : {"tool_driver.installed", "tool_driver.loaded"}) {
                RunResult set = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"set", full, setting, "true"}, {});
                ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
            }
        }
        std::filesystem::create_directories(full + "/var/run");
        RunOptions o = options();
        o.environment["HOSTSIM_DIR"] = full;
        o.guardSeconds = 20;
        RunResult result = run({"-i", "-l"}, o);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find("Inventory\n[00:024:00:00]: Gigabit Ethernet Controller (gqai)\n"), std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("[00:059:00:00]: Ethernet Controller 10G\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("No devices to inventory."), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Communication with base driver failed"), std::string::npos) << result.out;
        // One block of the text report per device: their identity lines come once each.
        size_t devices = 0;
        for (size_t at = result.out.find("\tVendor "); at != std::string::npos;
             at = result.out.find("\tVendor ", at + 1)) {
            ++devices;
        }
        EXPECT_EQ(devices, 4u) << result.out;
        EXPECT_NE(result.out.find("[00:059:00:00]: Ethernet Controller 10G\n\tVendor                 : 1E6C\n"
                                  "\tDevice                 : 1563\n"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(
            result.out.find("[00:024:00:00]: Gigabit Ethernet Controller (gqai)\n\tVendor                 : 1E6C\n"
                            "\tDevice                 : 1521\n"),
            std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("[00:094:00:00]: Ethernet Controller 40G for SFP\n\tVendor                 : 1E6C\n"
                                  "\tDevice                 : 1572\n"),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("[00:175:00:00]: Ethernet Controller 100G for QSFP\n\tVendor                 : 1E6C\n"
                                  "\tDevice                 : 1592\n"),
                  std::string::npos)
            << result.out;
        for (const char* line : {"\tLAN MAC                : 0200AF000003\n", "\tETrackId               : 80018A5C\n",
                                 "\tNVM Version            : 4.40(4.28)\n", "\tPBA                    : K91258-000\n",
                                 "\t  Netlist version      : 1.4.3\n"}) {
            EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
        }
        // The 10-gigabit report block: the version word 0x3010 reads "3.10", a hexadecimal minor.
        const size_t tengig = result.out.find("[00:059:00:00]: Ethernet Controller 10G\n\tVendor ");
        ASSERT_NE(tengig, std::string::npos) << result.out;
        const std::string tengigBlock = result.out.substr(tengig, result.out.find("\n[", tengig) - tengig);
        for (const char* line : {"\tLAN MAC                : 02003B000001\n",
                                 "\tSAN MAC                : 02003B800001\n", "\tETrackId               : 80001563\n",
                                 "\tNVM Version            : 3.16(3.10)\n", "\tPBA                    : G12345-001\n",
                                 "\tNVM update             : No config file entry\n\t  checksum             : Valid\n",
                                 "\tOROM update            : No config file entry\n"}) {
            EXPECT_NE(tengigBlock.find(line), std::string::npos) << line << tengigBlock;
        }
        // The 40-gigabit report block, from its heading to the next device's.
        const size_t heading = result.out.find("[00:094:00:00]: Ethernet Controller 40G for SFP\n\tVendor ");
        ASSERT_NE(heading, std::string::npos) << result.out;
        const std::string block = result.out.substr(heading, result.out.find("\n[", heading) - heading);
        for (const char* line : {"\tLAN MAC                : 02005E000002\n", "\tETrackId               : 80000150\n",
                                 "\tNVM Version            : 8.80(8.50)\n", "\tPBA                    : H54321-002\n",
                                 "\tNVM update             : No config file entry\n\t  checksum             : Valid"}) {
            EXPECT_NE(block.find(line), std::string::npos) << line << block;
        }
        // Its flash inventory read the flash size ("Can't read flash size." otherwise).
        EXPECT_NE(result.out.find("[00:094:00:00]: Ethernet Controller 40G for SFP\n\tFlash inventory started.\n"
                                  "\tShadow RAM inventory started.\n\tShadow RAM inventory finished.\n"
                                  "\tFlash inventory finished.\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("Can't read flash size."), std::string::npos) << result.out;

        const std::string xmlPath = full + "/inv.xml";
        RunResult xml = run({"-i", "-o", xmlPath}, o);
        EXPECT_EQ(xml.exitCode, 0) << xml.out;
        const std::string inventory = lumora_test::readFile(xmlPath);
        EXPECT_NE(inventory.find("device=\"1572\""), std::string::npos) << inventory;
        EXPECT_NE(inventory.find("<Module type=\"NVM\" version=\"80000150\""), std::string::npos) << inventory;
        EXPECT_NE(inventory.find("<MAC address=\"02005E000002\">"), std::string::npos) << inventory;
        if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("xmllint --noout '" + xmlPath + "'").c_str()), 0) << inventory;
        }
    }
}

TEST_F(LumoraRunTest, UpdateWithoutAdaptersReadsThePackageAndEnds19) {
    tmp.write("package.cfg", kPackage);
    RunResult result = run({"-u", "-c", "package.cfg", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 19);
    std::string text = log();
    EXPECT_NE(text.find("Config file read.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("No devices to update.\n"), std::string::npos) << text;
}

TEST_F(LumoraRunTest, OptInAndKeyRevocationWithoutAdaptersEnd19LikeTheModes) {
    tmp.write("package.cfg", kPackage);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-optinminsrev", "-c", "package.cfg"},
                                                      {"-FusesRevokeSigROT"},
                                                      {"-i", "-FusesRevokeSigROT"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments.back());
        std::vector<std::string> withLog = arguments;
        withLog.insert(withLog.end(), {"-l", "log.txt"});
        RunResult result = run(withLog);
        EXPECT_EQ(result.exitCode, 19);
        EXPECT_NE(log().find("No devices to "), std::string::npos) << log();
    }
}

TEST_F(LumoraRunTest, LocationOnAnEmptyBusWarnsAndEnds19) {
    for (const char* mode : {"-i", "-u"}) {
        SCOPED_TRACE(mode);
        tmp.write("package.cfg", kPackage);
        RunResult result = run({mode, "-c", "package.cfg", "-location", "00:005", "-l", "log.txt"});
        EXPECT_EQ(result.exitCode, 19);
        std::string text = log();
        EXPECT_NE(text.find("Warning: No device was found at the specified location.\n"), std::string::npos) << text;
        // The run ends before the configuration is read and before the mode.
        EXPECT_EQ(text.find("Config file read."), std::string::npos) << text;
        EXPECT_EQ(text.find("No devices to"), std::string::npos) << text;
    }
}

TEST_F(LumoraRunTest, MalformedLocationIsRefusedWith5) {
    RunResult result = run({"-i", "-location", "1:2:3", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_NE(log().find("Warning: Incorrect format of location parameter.\n"), std::string::npos) << log();
    EXPECT_FALSE(lockFileExists());
}

TEST_F(LumoraRunTest, MalformedPackageEndsTheRunWithItsMessageAndWritesNothing) {
    tmp.write("package.cfg", "CONFIG VERSION: banana\nBEGIN DEVICE\n");
    auto before = std::distance(std::filesystem::directory_iterator(tmp.path()), {});
    RunResult result = run({"-u", "-c", "package.cfg", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 2);
    std::string text = log();
    EXPECT_NE(text.find("Error:   "), std::string::npos) << text;
    EXPECT_EQ(text.find("No devices to update."), std::string::npos) << text;
    // Only the log file is new in the working folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), before + 1);
}

TEST_F(LumoraRunTest, OverLongPackageLinesAreRefusedWithTheirOwnNumberOrSkippedWholeWhenComments) {
    const std::string longText(9000, 'A');
    const std::string package = kPackage;
    const std::string section = package.substr(package.find("BEGIN DEVICE"));
    const std::string afterName = package.substr(package.find("\tVENDOR"));
    struct LongLineCase {
        const char* what;
        std::string package;
        int exitCode;
        std::string logged;  // "" for a package that reads
    };
    const LongLineCase cases[] = {
        {"comment", "CONFIG VERSION: 1.27.0\n; " + longText + "\n" + section, 19, ""},
        {"value with its comment inside the limit",
         "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: x ;" + longText + "\n" + afterName, 19, ""},
        {"value", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: " + longText + "\n" + afterName, 2,
         "Read config file error. Incorrect line 3.\n"},
        {"keyword", "CONFIG VERSION: 1.27.0\n\n" + longText + ": 1\n" + section, 2,
         "Read config file error. Incorrect line 3.\n"},
    };
    for (const LongLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        tmp.write("package.cfg", c.package);
        RunResult result = run({"-u", "-c", "package.cfg", "-l", "log.txt"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        const std::string text = log();
        EXPECT_EQ(text.find("Unknown keyword"), std::string::npos) << text;
        if (c.logged.empty()) {
            EXPECT_NE(text.find("Config file read.\n"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
    }
}

TEST_F(LumoraRunTest, UpdateReadsTheDefaultPackageWhenNoneIsNamed) {
    RunResult missing = run({"-u", "-l", "log.txt"});
    EXPECT_EQ(missing.exitCode, 2);
    tmp.write("lumora.cfg", kPackage);
    RunResult present = run({"-u", "-l", "log.txt"});
    EXPECT_EQ(present.exitCode, 19);
    EXPECT_NE(log().find("No devices to update.\n"), std::string::npos) << log();
}

// ---- Failures before and around the run -------------------------------------------------------------

TEST_F(LumoraRunTest, StartUpFailuresEndWith1) {
    struct StartCase {
        const char* key;
        const char* value;
        const char* message;
    };
    for (const StartCase& c :
         {StartCase{"real_user_id", "1000", "Administrator privileges are needed to run application.\n"},
          StartCase{"system_name", "Linux", "OS layer initialization failed.\n"}}) {
        SCOPED_TRACE(c.key);
        RunResult made = lumora_e2e::MakeHost(host + c.key, {"--preset", "empty"});
        ASSERT_EQ(made.exitCode, 0);
        RunResult set = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"set", host + c.key, c.key, c.value}, {});
        ASSERT_EQ(set.exitCode, 0) << set.err;
        RunOptions o = options();
        o.environment["HOSTSIM_DIR"] = host + c.key;
        RunResult result = run({"-i"}, o);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        // Nothing of the run itself happened.
        EXPECT_EQ(result.out.find(kVersionLine), std::string::npos);
    }
}

TEST_F(LumoraRunTest, AHostThatCannotBeUsedIsNamedWithItsReasonAndNothingElseRuns) {
    tmp.write("a-file", "");
    tmp.write("corrupt/host.json", "not a host");
    struct HostCase {
        std::string hostDir;  // HOSTSIM_DIR; empty: unset
        std::string stateHome;
        std::string message;
    };
    const HostCase cases[] = {
        {tmp.str() + "/missing", tmp.str() + "/state",
         "The simulated host " + tmp.str() + "/missing named by HOSTSIM_DIR does not exist."},
        {tmp.str() + "/a-file", tmp.str() + "/state",
         "The simulated host " + tmp.str() + "/a-file named by HOSTSIM_DIR is not a folder."},
        {tmp.str() + "/corrupt", tmp.str() + "/state",
         "The simulated host " + tmp.str() + "/corrupt named by HOSTSIM_DIR cannot be used: "},
        {"/", tmp.str() + "/state", "HOSTSIM_DIR names the machine's root \"/\", which a simulated build never uses."},
        // The default host cannot be made below a state folder that is a file; the run never
        // falls back to the machine it runs on.
        {"", tmp.str() + "/a-file",
         "The default simulated host could not be made in " + tmp.str() + "/a-file/lumora/host: "},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.message);
        RunOptions o = options();
        o.environment["HOSTSIM_DIR"] = c.hostDir.empty() ? std::nullopt : std::optional<std::string>(c.hostDir);
        o.environment["XDG_STATE_HOME"] = c.stateHome;
        RunResult result = run({"-i"}, o);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("OS layer initialization failed.\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(kVersionLine), std::string::npos);
    }
}

TEST_F(LumoraRunTest, AnEmptyFolderIsAHostAndALockFileThatCannotBeMadeIsNotAnotherRun) {
    std::filesystem::create_directories(tmp.path() / "empty");
    RunOptions o = options();
    o.environment["HOSTSIM_DIR"] = tmp.str() + "/empty";
    RunResult bare = run({"-i", "-l", "bare.txt"}, o);
    EXPECT_EQ(bare.exitCode, 19);
    EXPECT_NE(log("bare.txt").find("No devices to inventory."), std::string::npos) << log("bare.txt");

    std::filesystem::remove_all(host + "/var/run");
    tmp.write("host/var/run", "");
    RunResult refused = run({"-i", "-l", "refused.txt"});
    EXPECT_EQ(refused.exitCode, 15);
    EXPECT_NE(log("refused.txt")
                  .find("Error:   Cannot open the instance lock file " + host +
                        "/var/run/lumora.pid: Not a directory. Exiting.\n"),
              std::string::npos)
        << log("refused.txt");
    EXPECT_EQ(log("refused.txt").find(kLockedWarning), std::string::npos);
}

TEST_F(LumoraRunTest, LogFileThatCannotBeOpenedEndsWith7) {
    RunResult result = run({"-i", "-l", "missing/log.txt"});
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_NE(result.out.find("Can't open log file (missing/log.txt).\n"), std::string::npos) << result.out;
    EXPECT_FALSE(lockFileExists());
}

// Files the tool reads must be regular files: a FIFO, a folder or a device given as one is
// refused with its name at once (never waited on), in the message of that kind of file.
TEST_F(LumoraRunTest, InputFilesThatAreNotRegularFilesAreRefusedAtOnceWithTheirName) {
    ASSERT_EQ(mkfifo((tmp.str() + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(tmp.path() / "folder");
    const std::string package = kPackage;
    const auto withImage = [&](const char* image) {
        return package.substr(0, package.find("END DEVICE")) + "\tNVM IMAGE: " + image + "\nEND DEVICE\n";
    };
    struct SpecialCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string package;  // lumora.cfg, "" for none
        int exitCode;
        std::string logged;
    };
    const SpecialCase cases[] = {
        {"FIFO configuration", {"-u", "-c", "fifo"}, "", 2, "Error:   Can't open config file 'fifo'.\n"},
        {"folder configuration", {"-u", "-c", "folder"}, "", 2, "Error:   Can't open config file 'folder'.\n"},
        {"device configuration", {"-u", "-c", "/dev/zero"}, "", 2, "Error:   Can't open config file '/dev/zero'.\n"},
        {"FIFO messages file", {"-i", "-messages", "fifo"}, "", 27, "Error:   Can't open config file 'fifo'.\n"},
        {"folder image", {"-u"}, withImage("folder"), 2, "Not a file: 'folder'\n"},
        {"FIFO image", {"-u"}, withImage("fifo"), 2, "Not a file: 'fifo'\n"},
        {"missing image", {"-u"}, withImage("absent.bin"), 2, "File does not exist: 'absent.bin'\n"},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(tmp.path() / "lumora.cfg");
        if (!c.package.empty()) {
            tmp.write("lumora.cfg", c.package);
        }
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-l", "log.txt"});
        RunResult result = run(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    }
}

// The log is an output: a device takes it as it is, but a FIFO nobody reads, a folder or a
// device that takes no text is the log-file error.
TEST_F(LumoraRunTest, LogFileThatCannotBeWrittenEndsWith7AndADeviceTakesIt) {
    ASSERT_EQ(mkfifo((tmp.str() + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(tmp.path() / "folder");
    for (const char* name : {"fifo", "folder", "/dev/full"}) {
        SCOPED_TRACE(name);
        RunResult result = run({"-i", "-l", name});
        EXPECT_EQ(result.exitCode, 7);
        EXPECT_NE(result.out.find(std::string("Can't open log file (") + name + ").\n"), std::string::npos)
            << result.out;
        EXPECT_FALSE(lockFileExists());
    }
    RunResult toNull = run({"-i", "-l", "/dev/null"});
    EXPECT_EQ(toNull.exitCode, 19);
    EXPECT_EQ(toNull.out.find("Can't"), std::string::npos) << toNull.out;
}

TEST_F(LumoraRunTest, ArchiveFolderThatIsNotThereIsReported) {
    tmp.write("plain.txt", "not a folder");
    for (const char* folder : {"absent", "plain.txt"}) {
        SCOPED_TRACE(folder);
        RunResult result = run({"-i", "-a", folder});
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_NE(result.out.find(std::string("Can't open archive folder (") + folder + ").\n"), std::string::npos)
            << result.out;
        EXPECT_FALSE(lockFileExists());
    }
}

TEST_F(LumoraRunTest, ArchivePathIsPutInFrontOfTheLogAndPackageNames) {
    std::filesystem::create_directories(tmp.path() / "pkg");
    tmp.write("pkg/package.cfg", kPackage);
    RunResult result = run({"-u", "-a", "pkg", "-c", "package.cfg", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 19);
    EXPECT_NE(log("pkg/log.txt").find("No devices to update.\n"), std::string::npos) << result.out;
}

TEST_F(LumoraRunTest, MessagesFileFailuresEndWith27) {
    RunResult result = run({"-i", "-messages", "absent.txt", "-l", "log.txt"});
    EXPECT_EQ(result.exitCode, 27);
    std::string text = log();
    EXPECT_NE(text.find("Error:   Messages file not specified.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error:   Error loading messages from file.\n"), std::string::npos) << text;
    EXPECT_FALSE(lockFileExists());
}

TEST_F(LumoraRunTest, InterfaceChoicesAreRefusedOnThisPlatform) {
    const std::pair<const char*, const char*> cases[] = {
        {"devlink", "Warning: Devlink interface is available only under Linux OS.\n"},
        {"vendor", "Warning: Vendor interface is available only under Linux & FreeBSD OSes.\n"},
        {"ioctl", "Warning: Please note that 'ioctl' interface has been changed to 'vendor'.\n"},
    };
    for (const auto& [interface, message] : cases) {
        SCOPED_TRACE(interface);
        RunResult result = run({"-i", "-if", interface, "-l", "log.txt"});
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_NE(log().find(message), std::string::npos) << log();
    }
}

// ---- Instance lock and the interactive closing dialogue ---------------------------------------------

TEST_F(LumoraRunTest, SecondRunWhileTheFirstHoldsTheLockEnds15AtOnce) {
    tmp.write("lumora.cfg", kPackage);
    // An interactive run holds the lock while it waits for the closing key.
    RunningProgram first(LUMORA_PROGRAM_PATH, {}, options());
    ASSERT_TRUE(first.waitForOutput(kPressAnyKey));

    RunResult second = run({"-i", "-l", "second.txt"});
    EXPECT_EQ(second.exitCode, 15);
    EXPECT_NE(log("second.txt").find(kLockedWarning), std::string::npos) << log("second.txt");
    EXPECT_EQ(log("second.txt").find("No devices to inventory."), std::string::npos);

    // An interactive second run goes through its closing dialogue all the same.
    RunOptions noKeyWait = options();
    noKeyWait.environment["TAV_CONFIG"] = "1";
    RunResult interactive = run({}, noKeyWait);
    EXPECT_EQ(interactive.exitCode, 15);
    EXPECT_NE(interactive.out.find("\nTool execution completed with the following status: "), std::string::npos)
        << interactive.out;

    // The informational options take no lock and still answer.
    EXPECT_EQ(run({"-h"}).exitCode, 0);
    EXPECT_EQ(run({"-v"}).exitCode, 0);

    first.writeInput("k");
    RunResult firstResult = first.finish();
    EXPECT_EQ(firstResult.exitCode, 19);

    // With the first run gone, the lock is free again.
    EXPECT_EQ(run({"-i"}).exitCode, 19);
}

TEST_F(LumoraRunTest, InteractiveRunShowsItsStatusAndWaitsForAKeyUnlessTheEnvironmentSaysNot) {
    tmp.write("lumora.cfg", kPackage);
    struct KeyWaitCase {
        std::optional<std::string> value;
        bool waits;
    };
    const KeyWaitCase cases[] = {
        {std::nullopt, true}, {"1", false}, {"0x1", false}, {" \t1 ", false}, {"0x3", false},
        {"0", true},          {"0x", true}, {"2", true},    {"zz", true},     {"100000001", true},
    };
    for (const KeyWaitCase& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        RunOptions o = options();
        o.environment["TAV_CONFIG"] = c.value;
        // Standard input ends at once: the key wait must end with it.
        RunResult result = run({}, o);
        EXPECT_EQ(result.exitCode, 19);
        EXPECT_NE(result.out.find("WARNING: To avoid damage to your device"), std::string::npos);
        EXPECT_NE(result.out.find("\nTool execution completed with the following status: Device not found.\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find(kPressAnyKey) != std::string::npos, c.waits) << result.out;
    }
}

// A signal that ends the run while it waits for the closing key leaves the terminal as it was.
TEST_F(LumoraRunTest, TerminalModesComeBackWhenASignalEndsTheClosingKeyWait) {
    tmp.write("lumora.cfg", kPackage);
    struct rlimit savedCore = {};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &savedCore), 0);
    struct rlimit noCore = {0, savedCore.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);  // SIGQUIT would write a core file
    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        struct termios original = {};
        ASSERT_EQ(tcgetattr(terminal, &original), 0);
        ASSERT_NE(original.c_lflag & ICANON, 0u);

        RunOptions o = options();
        o.inputTerminal = terminal;
        RunningProgram program(LUMORA_PROGRAM_PATH, {}, o);
        ASSERT_TRUE(program.waitForOutput(kPressAnyKey));
        // The wait switches line mode off right after the prompt.
        struct termios now = {};
        for (int tries = 0; tries < 500; tries++) {
            ASSERT_EQ(tcgetattr(terminal, &now), 0);
            if ((now.c_lflag & ICANON) == 0) {
                break;
            }
            usleep(10000);
        }
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
        program.sendSignal(signalNumber);
        RunResult result = program.finish();
        EXPECT_EQ(result.signal, signalNumber);
        ASSERT_EQ(tcgetattr(terminal, &now), 0);
        EXPECT_EQ(now.c_lflag, original.c_lflag);
        EXPECT_EQ(now.c_iflag, original.c_iflag);
        close(terminal);
        close(master);
    }
    setrlimit(RLIMIT_CORE, &savedCore);
}

TEST_F(LumoraRunTest, InteractiveRunEndingWith5OnlyLogsItsClosingText) {
    // A run without a mode option whose command line is refused.
    RunResult result = run({"-location", "1:2:3"});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.out.find("Tool execution completed"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(kPressAnyKey), std::string::npos);
}

// ---- The fuzz target of the flash-part table, run as its user would -------------------------

// The target reads its table from a folder of its own, yet the corpus is named relative to
// where it was started. Only the test build has fuzz targets.
TEST(FuzzTargetRun, FlashPartTableTargetReadsACorpusNamedRelativeToItsStartFolder) {
    const std::filesystem::path build = std::filesystem::path(LUMORA_PROGRAM_PATH).parent_path().parent_path();
    const std::string target = (build / "tests" / "fuzz_fparts").string();
    if (!std::filesystem::exists(target)) {
        GTEST_SKIP() << "this build has no fuzz targets";
    }
    lumora_test::TempDir tmp;
    tmp.write("seeds/one.txt", "0xAB12, 1048576, 4096, 65536, Part One, 0, C7, 20, D8, 03, 02, 0006, 1\n");
    tmp.write("seeds/two.txt", "; only a comment\n");
    tmp.write("seeds/three.txt", "0xC8, 1, 2\n");
    RunOptions o;
    o.workingDirectory = tmp.str();
    RunResult result = lumora_e2e::runProgram(target, {"-runs=0", "seeds"}, o);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The three seeds are found and run, not only listed: the corpus line names them and the
    // fuzzer's count of runs at the end of its start (its own empty input, the seeds, and any
    // input it repeats) covers all three.
    EXPECT_NE(result.err.find("seed corpus: files: 3 "), std::string::npos) << result.err;
    const size_t inited = result.err.find("\tINITED cov: ");
    ASSERT_NE(inited, std::string::npos) << result.err;
    const size_t hash = result.err.rfind('#', inited);
    ASSERT_NE(hash, std::string::npos) << result.err;
    EXPECT_GE(std::stoul(result.err.substr(hash + 1, inited - hash - 1)), 4u) << result.err;
}

}  // namespace
