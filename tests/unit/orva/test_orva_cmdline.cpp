// The port tool's command line: what the parse accepts and refuses with its messages, the
// location and power-value syntax, the feature words of a "set" value, the usage texts,
// and the tables that turn a status into its text and exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdline/orva_cmdline.h"
#include "status/orva_status.h"

namespace {

ORVA_STATUS Parse(std::vector<std::string> arguments, std::string* out) {
    arguments.insert(arguments.begin(), "orvan64e");
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    ORVA_STATUS status = OrvaParseCommandLine((int)arguments.size(), argv.data());
    *out = testing::internal::GetCapturedStdout();
    return status;
}

TEST(OrvaCommandLine, AcceptsAndRefusesWithThePartsMessages) {
    struct Case {
        std::vector<std::string> arguments;
        ORVA_STATUS expected;
        const char* message;
    } cases[] = {
        {{}, ORVA_SUCCESS, ""},
        {{"-devices"}, ORVA_SUCCESS, ""},
        {{"-devices", "branding"}, ORVA_SUCCESS, ""},
        {{"/DEVICES", "siov"}, ORVA_SUCCESS, ""},
        {{"-nic", "1", "-get"}, ORVA_SUCCESS, ""},
        {{"-nic", "1", "-set", "2x2x50"}, ORVA_SUCCESS, ""},
        {{"-location", "0:175", "-get"}, ORVA_SUCCESS, ""},
        {{"-nic", "1", "-cage", "2", "-set", "max_pwr 3.5"}, ORVA_SUCCESS, ""},
        {{"-devices", "-nic", "1"},
         ORVA_BAD_COMMAND_LINE,
         "Error: Two conflicting parameters were detected.\nError in parameter \"nic\".\n"},
        {{"-get", "-set", "x", "-nic", "1"},
         ORVA_BAD_COMMAND_LINE,
         "Error: Two conflicting parameters were detected.\nError in parameter \"set\".\n"},
        {{"-nic", "1"}, ORVA_BAD_COMMAND_LINE, "Error: Parameter 'nic' requires 'get' or 'set' parameter.\n"},
        {{"-get"}, ORVA_BAD_COMMAND_LINE, "Error: Parameter 'get' requires 'nic' or 'location' parameter.\n"},
        {{"-cage", "1"}, ORVA_BAD_COMMAND_LINE, "Error: Parameter 'cage' requires 'nic' or 'set' parameter.\n"},
        {{"-debug_zt_driver"},
         ORVA_BAD_COMMAND_LINE,
         "Error: Parameter 'debug_zt_driver' requires 'devices' or 'get' or 'set' parameter.\n"},
        {{"-nic", "1", "-set", "max_pwr 12"},
         ORVA_BAD_COMMAND_LINE,
         "Error: Parameter 'max_pwr' requires 'cage' parameter.\n"},
        {{"-nic", "1", "-get", "foo"}, ORVA_BAD_COMMAND_LINE, "Error: Invalid argument for parameter 'get'.\n"},
        {{"-devices", "max_pwr"}, ORVA_BAD_COMMAND_LINE, "Error: Invalid argument for parameter 'devices'.\n"},
        {{"-devices", "-devices"},
         ORVA_BAD_COMMAND_LINE,
         "Error: Parameter \"devices\" was found on the command line more than once.\n"},
        {{"-frobnicate"}, ORVA_BAD_COMMAND_LINE, "Error: Bad command line parameter \"-frobnicate\".\n"},
        {{"-nic", "1", "-set"}, ORVA_BAD_COMMAND_LINE, "Error: Additional parameters were expected for \"set\".\n"},
        {{"-location", "1234:5", "-get"}, ORVA_BAD_COMMAND_LINE, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        std::string out;
        EXPECT_EQ(Parse(c.arguments, &out), c.expected);
        EXPECT_EQ(out, c.message);
    }
}

TEST(OrvaCommandLine, LocationAndPowerValueSyntax) {
    for (const char* good : {"1:2", "123:456", "12:3", "0:24", "12:"}) {
        EXPECT_TRUE(OrvaIsLocationValid(good)) << good;
    }
    for (const char* bad : {"1234:5", "1:2345", "0x1:2", "12", ":12", "1:2:3", "a:1", ""}) {
        EXPECT_FALSE(OrvaIsLocationValid(bad)) << bad;
    }
    for (const char* good : {"", "12", "12.5", "-3", "3.", "0.5"}) {
        EXPECT_TRUE(OrvaIsPowerValueValid(good)) << good;
    }
    for (const char* bad : {"1.2.3", ".5", "-", "1-2", "1,5", "x"}) {
        EXPECT_FALSE(OrvaIsPowerValueValid(bad)) << bad;
    }
}

// A feature is named by the whole first word of the value; anything else is a port option.
TEST(OrvaCommandLine, FeatureWordsOfASetValueAreWholeWords) {
    struct Case {
        const char* set;
        ORVA_STATUS expected;
        const char* value;
        const char* option;
    } cases[] = {
        {"tx_balancing enable", ORVA_SUCCESS, "tx_balancing", "enable"},
        {"siov disable", ORVA_SUCCESS, "siov", "disable"},
        {"max_pwr 3.5", ORVA_SUCCESS, "max_pwr", "3.5"},
        {"tx_balancing on", ORVA_BAD_COMMAND_LINE, "", ""},
        {"max_pwr 1.2.3", ORVA_BAD_COMMAND_LINE, "", ""},
        {"siovx enable", ORVA_SUCCESS, "siovx enable", ""},
        {"my_tx_balancing on", ORVA_SUCCESS, "my_tx_balancing on", ""},
        {"2x2x50", ORVA_SUCCESS, "2x2x50", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        std::string out;
        const bool power = std::string(c.set).rfind("max_pwr", 0) == 0;
        ASSERT_EQ(Parse(power ? std::vector<std::string>{"-nic", "1", "-cage", "1", "-set", c.set}
                              : std::vector<std::string>{"-nic", "1", "-set", c.set},
                        &out),
                  ORVA_SUCCESS)
            << out;
        char value[ORVA_VALUE_SIZE] = {};
        char option[ORVA_VALUE_SIZE] = {};
        EXPECT_EQ(OrvaGetStringCmdLineArgumentAndOption("set", value, option), c.expected);
        EXPECT_STREQ(value, c.value);
        EXPECT_STREQ(option, c.option);
    }
}

// A numeric option holds its number, not a text: asking it for a text is refused.
TEST(OrvaCommandLine, ValueQueriesTakeOnlyTheirKindOfOption) {
    std::string out;
    ASSERT_EQ(Parse({"-nic", "3", "-cage", "0x2", "-get"}, &out), ORVA_SUCCESS) << out;
    char value[ORVA_VALUE_SIZE] = "untouched";
    EXPECT_EQ(OrvaGetStringCmdLineArgument("nic", value), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaGetStringCmdLineArgument("debug_zt_driver", value), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaGetStringCmdLineArgument("nonsense", value), ORVA_INVALID_PARAMETER);
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(OrvaGetStringCmdLineArgument("get", value), ORVA_SUCCESS) << "given without a value";
    EXPECT_STREQ(value, "untouched");
    uint32_t number = 0;
    EXPECT_EQ(OrvaGetNumericCmdLineArgument("nic", &number), ORVA_SUCCESS);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(OrvaGetNumericCmdLineArgument("cage", &number), ORVA_SUCCESS);
    EXPECT_EQ(number, 2u);
    bool equal = true;
    EXPECT_EQ(OrvaIsSetValue("x", &equal), ORVA_SUCCESS);
    EXPECT_FALSE(equal);
}

TEST(OrvaCommandLine, UsageByTheHelpValue) {
    struct Case {
        std::vector<std::string> arguments;
        ORVA_STATUS expected;
        const char* first;
        const char* last;
    } cases[] = {
        {{"-h"}, ORVA_SUCCESS, "Options:\n", "      Selects device with specified PCIe Address.\n"},
        {{"-?", "get"},
         ORVA_SUCCESS,
         "Usage:\n Get available port options for specified device:\n",
         "  Segment:Bus  - PCIe Address in one of following formats: X:X, X:XX, X:XXX, XX:X, XX:XX, XX:XXX\n"},
        {{"-help", "set"},
         ORVA_SUCCESS,
         "Usage:\n Set port option for specified device:\n",
         "  Segment:Bus  - PCIe Address in one of following formats: X:X, X:XX, X:XXX, XX:X, XX:XX, XX:XXX\n"},
        {{"-h", "foo"}, ORVA_BAD_COMMAND_LINE, "Incorrect parameter for -help switch.\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        std::string out;
        ASSERT_EQ(Parse(c.arguments, &out), ORVA_SUCCESS);
        testing::internal::CaptureStdout();
        EXPECT_EQ(OrvaPrintUsage(), c.expected);
        out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind(c.first, 0), 0u) << out;
        EXPECT_EQ(out.size() >= strlen(c.last) && out.compare(out.size() - strlen(c.last), strlen(c.last), c.last) == 0,
                  true)
            << out;
    }
}

TEST(OrvaStatusTables, TextAndExitCodeOfEachKindOfStatus) {
    struct Case {
        ORVA_STATUS status;
        const char* text;
        int exitCode;
    } cases[] = {
        {ORVA_SUCCESS, "All actions succeeded.", 0},
        {ORVA_BAD_COMMAND_LINE, "Error: Incorrect command line parameter.", 5},
        {ORVA_INVALID_ADAPTER_SELECTED, "Error: Invalid adapter selected.", 6},
        {ORVA_ADAPTER_ACCESS_FAILED, "Error: Cannot access the adapter.", 10},
        {ORVA_CORRUPTED_PORT_CONFIG, "Error: Corrupted port configuration.", 12},
        {ORVA_PENDING_REBOOT, "Cannot set new port option. Pending reboot detected.", 13},
        {ORVA_FEATURE_NOT_SUPPORTED, "Error: Requested feature is not supported on this device.", 15},
        {ORVA_VALUE_OUT_OF_RANGE, "Setting value is out of range.", 25},
        {ORVA_NO_SUPPORTED_ADAPTERS, "No supported adapters found.", 1},
        // A file that could not be opened is a failure, not a success.
        {ORVA_CANNOT_OPEN_FILE, "Cannot open file.", 100},
        {ORVA_INCONSISTENT_NVM, "Internal error: unknown.", 100},
        {ORVA_SAME_OPTION, "Internal error: unknown.", 100},
        {0xFFFF, "Internal error: unknown.", 100},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(OrvaErrorToString(c.status), c.text) << c.status;
        EXPECT_EQ(OrvaStatusToExitCode(c.status), c.exitCode) << c.status;
    }
}

}  // namespace
