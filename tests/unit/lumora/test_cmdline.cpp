// The update tool's command line: accepted combinations and the option word they set,
// refused ones with their exact message and exit code, the requirement expressions, the
// location format and the usage texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cmdline/lumora_cmdline.h"
#include "core/vem_options.h"

namespace {

// Parses `args` (without the program name) and keeps the message.
struct Parsed {
    uint32_t code;
    std::string message;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "lumoran64e");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    char message[LUMORA_CMDLINE_MESSAGE_SIZE];
    memset(message, 'X', sizeof(message));
    uint32_t code = ParseCommandLine((int)args.size(), argv.data(), message, sizeof(message));
    return {code, message};
}

std::string Describe(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        text += a + " ";
    }
    return text;
}

struct AcceptedCase {
    std::vector<std::string> args;
    uint32_t flags;
    uint32_t mode;
};

TEST(CommandLine, AcceptedCombinationsSetTheirOptionWord) {
    const AcceptedCase cases[] = {
        {{"-u", "-c", "cfg.txt"}, 0, 0},
        {{"-h", "-u"}, 0, 0},  // masks do not overlap
        {{"-u", "-f", "-P", "-b", "-rd"}, 0xF, 0},
        {{"-u", "-sv", "-debug_save_image", "-debug_allow_update"},
         VEM_OPTION_SKIP_VERIFICATION | VEM_OPTION_DEBUG_SAVE_IMAGE | VEM_OPTION_DEBUG_SAVE_IMAGE_COMPANION |
             VEM_OPTION_DEBUG_ALLOW_UPDATE,
         0},
        {{"-r", "-m", "001122334455"}, VEM_OPTION_ROLLBACK | VEM_OPTION_SKIP_BINARY_COMPARE, 0},
        {{"-u", "-debug_skip_device_excluded"}, VEM_OPTION_DEBUG_SKIP_DEVICE_EXCLUDED, 0},
        {{"-u", "-debug_skip_all_excluded"}, VEM_OPTION_DEBUG_SKIP_ALL_EXCLUDED, 0},
        {{"-u", "-debug_full_verify"}, VEM_OPTION_DEBUG_FULL_VERIFY, 0},
        {{"-u", "-RecoveryDevices"}, VEM_OPTION_RECOVERY_DEVICES, LUMORA_FILTER_MODE_RECOVERY_DEVICES},
        {{"-i", "-UpdateDevices"}, VEM_OPTION_UPDATE_DEVICES, LUMORA_FILTER_MODE_UPDATE_DEVICES},
        {{"-optinminsrev", "-c", "cfg.txt"}, VEM_OPTION_OPT_IN_MIN_SREV, 0},
        {{"-u", "-if", "vendor"}, VEM_OPTION_INTERFACE_VENDOR, 0},
        {{"-u", "-if", "devlink"}, VEM_OPTION_INTERFACE_DEVLINK, 0},
        {{"-i", "-oem", "h"}, 0, 0},  // the OEM bits are set when the flow is chosen, not here
        {{"-oem", "h", "-u", "update.xml"}, 0, 0},
        {{"-oem", "h", "-d", "discovery.xml", "-c", "cfg.txt"}, 0, 0},
        {{"-u", "-location", "0:24", "-nvmsettings", "settings.txt"}, 0, 0},
        {{"-u", "-m", "001122334455", "-nvmsettings", "settings.txt"}, 0, 0},
        {{"-u", "-s", "-l", "log.txt"}, 0, 0},
        // names without regard to case, both prefixes
        {{"/u", "-p"}, VEM_OPTION_KEEP_OROM, 0},
        {{"-U", "/recoverydevices"}, VEM_OPTION_RECOVERY_DEVICES, LUMORA_FILTER_MODE_RECOVERY_DEVICES},
        {{"-i", "-FusesRevokeSigROT", "-location", "1:2"}, 0, 0},
    };
    for (const AcceptedCase& c : cases) {
        VemClearOptionFlags(0xFFFFFFFF);
        Parsed parsed = Parse(c.args);
        EXPECT_EQ(parsed.code, 0u) << Describe(c.args) << "-> " << parsed.message;
        EXPECT_EQ(parsed.message, "") << Describe(c.args);
        EXPECT_EQ(SetOptionFlagsFromCommandLine(), c.mode) << Describe(c.args);
        EXPECT_EQ(VemOptionFlags, c.flags) << Describe(c.args);
    }
    VemClearOptionFlags(0xFFFFFFFF);
}

struct RefusedCase {
    std::vector<std::string> args;
    const char* message;
    uint32_t code;
};

TEST(CommandLine, RefusedCombinationsGiveTheirMessageAndCode) {
    const RefusedCase cases[] = {
        // the console parser's failures
        {{"-x"}, "Bad command line parameter '-x'.\n", 5},
        {{"-h", "-s"}, "Conflicting command line parameters detected 's', 'h'.\n", 5},
        {{"-i", "-u"}, "Conflicting command line parameters detected 'u', 'i'.\n", 5},
        {{"-r", "-m", "001122334455", "-c", "cfg.txt"}, "Conflicting command line parameters detected 'c', 'r'.\n", 5},
        {{"-u", "-f", "-sv"}, "Conflicting command line parameters detected 'sv', 'f'.\n", 5},
        {{"-u", "-RecoveryDevices", "-UpdateDevices"},
         "Conflicting command line parameters detected 'UpdateDevices', 'RecoveryDevices'.\n",
         5},
        {{"-u", "-c"}, "Additional parameter is required for 'c'.\n", 5},
        {{"-u", "-c", "-b"}, "Additional parameter is required for 'c'.\n", 5},
        {{"-messages"}, "The name of custom messages configuration file is required for 'messages'.\n", 27},
        {{"-u", "-messages", "-b"}, "The name of custom messages configuration file is required for 'messages'.\n", 27},
        {{"-u", "-u"}, "Duplicated line parameter detected '-u'.\n", 5},
        {{"-u", "-oem", "h", "d"}, "Parsing command line error.\n", 5},
        // the front end's rules
        {{"-s", "-l", "-u"}, "Conflicting command line parameters detected 's', 'l'.\n", 5},
        {{"-s"}, "Command line parameter 's' cannot be used with interactive mode.\n", 5},
        {{"-u", "update.xml"}, "Additional option is only allowed for '-u' in OEM mode.\n", 5},
        {{"-u", "-oem"}, "Additional command line parameter is required for 'oem'.\n", 5},
        {{"-oem", "h", "-u"}, "Additional option is required for '-u' in OEM mode.\n", 5},
        {{"-oem", "h", "-u", "update.xml", "-o", "result.xml"}, "Result XML option is not available in OEM mode.\n", 5},
        {{"-oem", "h", "-u", "update.xml", "-b"}, "Backup is not allowed in OEM mode.\n", 5},
        {{"-m", "001122334455", "-nvmsettings", "s.txt"}, "To use NVM settings, please use Update Mode.\n", 5},
        {{"-r"}, "Additional command line parameter is required for 'r'.\n", 5},
        {{"-u", "-nvmsettings", "s.txt"}, "Additional command line parameter is required for 'nvmsettings'.\n", 5},
        {{"-RecoveryDevices", "-c", "cfg.txt"},
         "Additional command line parameter is required for 'RecoveryDevices'.\n",
         5},
        {{"-location", "0:24", "-c", "cfg.txt"}, "Additional command line parameter is required for 'location'.\n", 5},
        // the first unmet requirement in table order is named
        {{"-u", "-optinminsrev", "-nvmsettings", "s.txt"},
         "Additional command line parameter is required for 'optinminsrev'.\n",
         5},
        {{"-u", "-kzt"}, "Command line parameter '-kzt' is not allowed for VMware", 5},
        // a later rule replaces the requirement's message
        {{"-d", "disc.xml", "-c", "cfg.txt"}, "Discovery option is not available in specified OEM mode.\n", 5},
        {{"-d", "disc.xml", "-c", "cfg.txt", "-oem", "d"},
         "Discovery option is not available in specified OEM mode.\n",
         5},
        {{"-m", "001122334455"}, "Command line parameter 'm' cannot be used with interactive mode.\n", 5},
        {{"-u", "-FusesRevokeSigROT", "-if", "devlink"},
         "FusesRevokeSigROT option is not available in devlink mode.\n",
         5},
    };
    for (const RefusedCase& c : cases) {
        Parsed parsed = Parse(c.args);
        EXPECT_EQ(parsed.code, c.code) << Describe(c.args);
        EXPECT_EQ(parsed.message, c.message) << Describe(c.args);
    }
}

TEST(CommandLine, ValuesFollowBlankEqualsOrComma) {
    Parsed parsed = Parse({"-u", "-c=cfg.txt", "-l,run.log", "-a", "work/"});
    ASSERT_EQ(parsed.code, 0u) << parsed.message;
    EXPECT_STREQ(GetCommandStringParam("c"), "cfg.txt");
    EXPECT_STREQ(GetCommandStringParam("-L"), "run.log");
    EXPECT_STREQ(GetCommandStringParam("a"), "work/");
    EXPECT_EQ(GetCommandStringParam("u"), nullptr);  // given without a value
    EXPECT_EQ(GetCommandStringParam("o"), nullptr);  // not given
    EXPECT_EQ(GetCommandStringParam("b"), nullptr);  // a switch has no value
    EXPECT_EQ(GetCommandStringParam("nosuch"), nullptr);
    EXPECT_TRUE(IsOptionSet("U"));
    EXPECT_FALSE(IsOptionSet("i"));
    EXPECT_FALSE(IsOptionSet(nullptr));
}

TEST(CommandLine, SubOptionsAndInteractiveMode) {
    ASSERT_EQ(Parse({"-oem", "h", "-i"}).code, 0u);
    EXPECT_TRUE(IsSubOptionSet("oem", "h"));
    EXPECT_TRUE(IsSubOptionSet("OEM", "H"));
    EXPECT_FALSE(IsSubOptionSet("oem", "d"));
    EXPECT_FALSE(IsSubOptionSet("if", "devlink"));
    EXPECT_FALSE(IsInteractiveMode());

    // A new parse starts from a fresh table: nothing of the last one stays set.
    ASSERT_EQ(Parse({"-c", "cfg.txt"}).code, 0u);
    EXPECT_FALSE(IsOptionSet("oem"));
    EXPECT_FALSE(IsSubOptionSet("oem", "h"));
    EXPECT_TRUE(IsInteractiveMode());

    for (const char* mode : {"-h", "-?", "-v", "-i", "-u", "-optinminsrev", "-FusesRevokeSigROT"}) {
        Parse({mode});
        EXPECT_FALSE(IsInteractiveMode()) << mode;
    }
}

TEST(CommandLine, RequirementExpressionsReadLeftToRightWithoutPrecedence) {
    ASSERT_EQ(Parse({"-u", "-m", "001122334455", "-b"}).code, 0u);
    struct {
        const char* row;
        const char* expression;
        bool met;
    } cases[] = {
        {"u", "m", true},
        {"u", "location", false},
        {"u", "location && m", false},
        {"u", "location && b || m", true},   // (location and b) or m
        {"u", "m || location && c", false},  // (m or location) and c
        {"u", "location || b", true},
        {"u", "m ^^ location", true},  // an unknown operator is skipped
        {"u", "m &&", true},           // an unpaired last token ends the walk
        {"u", "location ||", false},
        {"u", "", true},
        {"u", nullptr, true},
        {"r", "location", true},        // a row that was not given meets its requirement
        {"u", "  m   &&   b  ", true},  // runs of blanks separate tokens
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCommandLineRequirementMet(c.row, c.expression), c.met)
            << c.row << " [" << (c.expression ? c.expression : "null") << "]";
    }
}

TEST(CommandLine, LocationFormat) {
    struct {
        const char* text;
        bool valid;
    } cases
        [] =
            {
                {"1:2", true},      {"0:24", true},   {"00:024", true},  {"12:345", true},
                {"00:", true},  // two segment digits and an empty bus pass the format check
                {"1:", false},      {"123:4", false}, {"1:2345", false}, {"1:2:3", false},
                {":12", false},     {"a:12", false},  {"12345", false},  {"", false},
                {"01:0245", false}, {"1 :2", false},  {"-1:2", false},
            };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLocationParameterValid(c.text), c.valid) << c.text;
    }
    EXPECT_FALSE(IsLocationParameterValid(nullptr));
}

std::string Written(void (*writer)(FILE*)) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    writer(stream);
    fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(CommandLine, UsageTexts) {
    std::string generic = Written(LumoraWriteUsageGeneric);
    EXPECT_EQ(generic.rfind("\nUsage:\n    -? / -h             Displays supported commands with description\n", 0), 0u);
    EXPECT_NE(generic.find("    -a <path>           Set the working directory path for all specified input\n"
                           "                        and output files\n    -AllowMissingCert"),
              std::string::npos);
    const std::string genericEnd = "    -nvmsettings <file> Specifies the name of the NVM settings file\n";
    EXPECT_EQ(generic.substr(generic.size() - genericEnd.size()), genericEnd);

    std::string custom = Written(LumoraWriteUsageCustom1);
    EXPECT_EQ(custom.rfind("\nUsage:\n    -? / -h        Displays supported commands with description\n", 0), 0u);
    const std::string customEnd = "                   and ZT driver for Windows)\n";
    EXPECT_EQ(custom.substr(custom.size() - customEnd.size()), customEnd);

    // Hidden options are listed in neither text.
    for (const std::string& text : {generic, custom}) {
        for (const char* hidden : {"-messages", "-kzt", "-oem", "-debug_"}) {
            EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
        }
    }
}

}  // namespace

namespace {

TEST(OptionWord, SetClearAndTestMasks) {
    VemClearOptionFlags(0xFFFFFFFF);
    EXPECT_TRUE(VemAreOptionFlagsSet(0));
    VemSetOptionFlags(VEM_OPTION_BACKUP | VEM_OPTION_ROLLBACK);
    EXPECT_TRUE(VemAreOptionFlagsSet(VEM_OPTION_BACKUP));
    EXPECT_TRUE(VemAreOptionFlagsSet(VEM_OPTION_BACKUP | VEM_OPTION_ROLLBACK));
    EXPECT_FALSE(VemAreOptionFlagsSet(VEM_OPTION_BACKUP | VEM_OPTION_KEEP_OROM));  // every bit must be set
    VemClearOptionFlags(VEM_OPTION_ROLLBACK);
    EXPECT_EQ(VemOptionFlags, VEM_OPTION_BACKUP);
    VemClearOptionFlags(0xFFFFFFFF);

    EXPECT_TRUE(VemIsBaseDriverMode());
    VemSetBaseDriverMode(false);
    EXPECT_FALSE(VemIsBaseDriverMode());
    VemSetBaseDriverMode(true);
    EXPECT_TRUE(VemIsBaseDriverMode());
}

}  // namespace
