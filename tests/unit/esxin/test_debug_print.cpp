// The debug print: class filter, line form, sinks, mask stack, logs, environment and threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kor_debug.h"
#include "kor_os.h"
#include "host_fixture.h"

namespace {

using lumora_test::readFile;
using lumora_test::ScopedEnv;
using lumora_test::TempDir;

constexpr KOR_STATUS kResourceUnavailable = 0xC86A2014;
constexpr KOR_STATUS kStackFull = 0xC86A8010;
const std::string kOpening = "-------------Opening debuglog file-------------\n";
const std::string kClosing = "-------------Closing debuglog file-------------\n";
const std::string kDumpEnd = "==========================================\n";
const std::string kIncorrectMask =
    "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What a log holds after the environment dump that follows its opening line.
std::string afterDump(const std::string& log) {
    const size_t end = log.rfind(kDumpEnd);
    return end == std::string::npos ? log : log.substr(end + kDumpEnd.size());
}

// Puts the debug print back to its start state around each test: no logs, masks 0, the OS
// layer's sink in a temporary host root, and the current directory in a temporary folder
// (the SDK debug log is written there).
class DebugPrintTest : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        std::filesystem::create_directories(host_.path() / "var/log");
        SelectRoot(host_.str());
        _KorOsSpecResetDebugPrintFile();
        savedCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(cwd_.path());
        reset();
    }
    void TearDown() override {
        reset();
        _KorOsSpecResetDebugPrintFile();
        std::filesystem::current_path(savedCwd_);
        SimulatedHostTest::TearDown();
    }
    static void reset() {
        _KorSetDebugPrintDestination(0);
        KorCloseDebugLogFile();
        _KorCloseSdkDebugLog();
        KorSetDebugPrintMask(0);
        _KorSetDebugLogMask(0);
    }

    std::string osSink() {
        _KorOsSpecResetDebugPrintFile();  // flush what the sink holds
        return readFile((host_.path() / "var/log/kztesxin.log").string());
    }
    std::string sdkLog() const { return readFile((cwd_.path() / "ZTSDK.LOG").string()); }
    std::string logPath() const { return (cwd_.path() / "debug.log").string(); }
    std::string debugLog() const { return readFile(logPath()); }
    void openDebugLog() { ASSERT_EQ(KorOpenDebugLogFile(logPath().c_str()), 0u); }

    TempDir host_;
    TempDir cwd_;

private:
    std::filesystem::path savedCwd_;
};

TEST_F(DebugPrintTest, ALineIsWrittenOnlyWhenItsClassSharesABitWithEitherMask) {
    struct Case {
        uint32_t printMask, sdkMask, debugClass;
        bool written;
    };
    const Case cases[] = {
        {0x4, 0, 0x4, true},           {0x4, 0, 0x8, false},
        {0, 0x400000, 0x400000, true},  // the SDK log mask alone enables it
        {0x10, 0x1, 0x11, true},       {0x10, 0x1, 0x6, false},
        {0, 0, 0xFFFFFFFF, false},
    };
    openDebugLog();
    for (const Case& c : cases) {
        KorSetDebugPrintMask(c.printMask);
        _KorSetDebugLogMask(c.sdkMask);
        const size_t before = debugLog().size();
        EXPECT_EQ(KorDebugPrint(c.debugClass, "class line\n"), 0u);
        const std::string added = debugLog().substr(before);
        EXPECT_EQ(added.find("class line\n") != std::string::npos, c.written)
            << std::hex << c.printMask << " " << c.sdkMask << " " << c.debugClass;
        // The form for per-access lines writes the same, and with its class off it does not
        // even evaluate its arguments.
        int evaluated = 0;
        const size_t beforeGuarded = debugLog().size();
        KOR_DEBUG_PRINT_IF_ENABLED(c.debugClass, "guarded line %d\n", ++evaluated);
        EXPECT_EQ(debugLog().substr(beforeGuarded).find("guarded line 1\n") != std::string::npos, c.written);
        EXPECT_EQ(evaluated, c.written ? 1 : 0);
    }
    KorSetDebugPrintMask(0xFFFFFFFF);
    const size_t before = debugLog().size();
    EXPECT_EQ(KorDebugPrint(0x4, nullptr), 0u);
    EXPECT_EQ(debugLog().size(), before);
}

TEST_F(DebugPrintTest, LinesCarryClassAndElapsedTimeAndAreCutToTheLineBuffer) {
    KorSetDebugPrintMask(0x4);
    openDebugLog();
    KorDebugPrint(0x4, "value %d", 7);  // no newline is added
    KorDebugPrint(0x4, "next %s\n", "line");
    KorDebugPrint(0x4, "%s\n", std::string(1000, 'x').c_str());
    const std::vector<std::string> lines = splitLines(afterDump(debugLog()));
    ASSERT_EQ(lines.size(), 2u);
    const std::regex joined(R"(^00000004:(\d{5}:)? value 700000004:(\d{5}:)? next line$)");
    EXPECT_TRUE(std::regex_match(lines[0], joined)) << lines[0];
    // 550 bytes with the terminator: the message is cut, its newline lost.
    EXPECT_EQ(lines[1].size(), KOR_DEBUG_LINE_SIZE - 1);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(^00000004:(\d{5}:)? x+$)"))) << lines[1].substr(0, 40);
}

TEST_F(DebugPrintTest, LocationAndDefaultForms) {
    KorSetDebugPrintMask(0x4);
    openDebugLog();
    EXPECT_EQ(KorDebugPrintWithLocation(0x4, "adapter.cpp", 42, "failed %d\n", 3), 0u);
    EXPECT_EQ(KorDebugPrintWithLocation(0x8, "adapter.cpp", 43, "disabled\n"), 0u);
    // The default form needs bit 0x1 of the debug-print mask.
    EXPECT_EQ(KorDebugPrintDefault("not shown\n"), 0u);
    KorSetDebugPrintMask(0x5);
    EXPECT_EQ(KorDebugPrintDefault("plain %s\n", "text"), 0u);
    // The caller's message is formatted into 500 bytes first.
    KorDebugPrintWithLocation(0x4, "f.cpp", 1, "%s\n", std::string(700, 'y').c_str());

    const std::vector<std::string> lines = splitLines(afterDump(debugLog()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(^00000004:(\d{5}:)? adapter\.cpp:42: failed 3$)")))
        << lines[0];
    EXPECT_EQ(lines[1], "plain text");  // no class prefix, no time stamp
    const size_t start = lines[2].find(": f.cpp:1: ");
    ASSERT_NE(start, std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].substr(start + 11), std::string(KOR_DEBUG_MESSAGE_SIZE - 1, 'y'));
}

TEST_F(DebugPrintTest, WithoutADebugLogFileLinesGoToTheOsSinkAndTheSdkLog) {
    ASSERT_EQ(_KorOpenSdkDebugLog(), 0u);
    EXPECT_TRUE(_KorIsSdkDebugLogOpen());
    _KorSetDebugLogMask(0x8);
    KorSetDebugPrintMask(0x1);
    KorDebugPrint(0x8, "both sinks\n");
    KorDebugPrintDefault("default line\n");

    const std::string sdk = sdkLog();
    EXPECT_EQ(sdk.rfind(kOpening, 0), 0u);
    EXPECT_NE(afterDump(sdk).find("both sinks\n"), std::string::npos);
    EXPECT_EQ(sdk.find("default line"), std::string::npos);  // the default form skips the SDK log
    const std::string os = osSink();
    EXPECT_NE(os.find("both sinks\n"), std::string::npos);
    EXPECT_NE(os.find("default line\n"), std::string::npos);

    // Once the SDK log is closed, lines still reach the OS sink, not the closed log.
    EXPECT_EQ(_KorCloseSdkDebugLog(), 0u);
    EXPECT_FALSE(_KorIsSdkDebugLogOpen());
    KorDebugPrint(0x8, "after close\n");
    const std::string closed = sdkLog();
    EXPECT_EQ(closed.size() - kClosing.size(), closed.rfind(kClosing));
    EXPECT_NE(osSink().find("after close\n"), std::string::npos);
}

TEST_F(DebugPrintTest, DebugLogFileOpeningClosingAndRefusals) {
    lumora_test::TempDir dir;
    const std::string path = dir.write("tool.log", "earlier run\n");
    EXPECT_EQ(KorOpenDebugLogFile(nullptr), kResourceUnavailable);
    EXPECT_EQ(KorOpenDebugLogFile((dir.path() / "missing/tool.log").c_str()), kResourceUnavailable);
    EXPECT_EQ(KorOpenDebugLogFile(dir.str().c_str()), kResourceUnavailable);  // a directory
    EXPECT_FALSE(KorIsDebugLogFileOpen());

    KorSetDebugPrintMask(0x2);
    ASSERT_EQ(KorOpenDebugLogFile(path.c_str()), 0u);
    EXPECT_TRUE(KorIsDebugLogFileOpen());
    EXPECT_EQ(KorOpenDebugLogFile(path.c_str()), kResourceUnavailable);
    EXPECT_EQ(KorOpenDebugLogFile(logPath().c_str()), kResourceUnavailable);
    KorDebugPrint(0x2, "to the file\n");
    EXPECT_EQ(KorCloseDebugLogFile(), 0u);
    EXPECT_FALSE(KorIsDebugLogFileOpen());
    EXPECT_EQ(KorCloseDebugLogFile(), 0u);  // closing again writes nothing
    KorDebugPrint(0x2, "to the sink\n");

    const std::string log = readFile(path);
    EXPECT_EQ(log.rfind("earlier run\n" + kOpening, 0), 0u);  // appended
    const std::string tail = afterDump(log);
    EXPECT_TRUE(std::regex_match(tail, std::regex("^00000002:(\\d{5}:)? to the file\n" + kClosing + "$"))) << tail;
    EXPECT_EQ(osSink().find("to the file"), std::string::npos);
    EXPECT_NE(osSink().find("to the sink\n"), std::string::npos);
}

TEST_F(DebugPrintTest, SdkLogOpensOnceAndADebugLogFileTakesItsPlace) {
    ASSERT_EQ(_KorOpenSdkDebugLog(), 0u);
    EXPECT_EQ(_KorOpenSdkDebugLog(), kResourceUnavailable);
    _KorSetDebugLogMask(0x10);
    KorDebugPrint(0x10, "sdk line\n");

    // With the SDK log enabled, opening a debug log file closes the SDK debug log first, even
    // when the debug log file itself cannot be opened.
    EXPECT_EQ(KorOpenDebugLogFile((cwd_.path() / "no/such.log").c_str()), kResourceUnavailable);
    EXPECT_FALSE(_KorIsSdkDebugLogOpen());
    const std::string sdk = sdkLog();
    EXPECT_EQ(sdk.size() - kClosing.size(), sdk.rfind(kClosing));
    EXPECT_NE(sdk.find("sdk line\n"), std::string::npos);

    ASSERT_EQ(_KorOpenSdkDebugLog(), 0u);
    openDebugLog();
    EXPECT_FALSE(_KorIsSdkDebugLogOpen());
    KorDebugPrint(0x10, "file line\n");
    EXPECT_NE(afterDump(debugLog()).find("file line\n"), std::string::npos);
    EXPECT_EQ(sdkLog().find("file line"), std::string::npos);
    EXPECT_EQ(osSink().find("file line"), std::string::npos);
}

TEST_F(DebugPrintTest, EnvironmentDumpFollowsEachOpening) {
    for (const bool validMask : {false, true}) {
        SCOPED_TRACE(validMask);
        ScopedEnv mask("ZT_DEBUG_LOG", validMask ? std::optional<std::string>("0x00000010") : std::nullopt);
        KorSetDebugPrintMask(0x00C0FFEE);
        _KorSetDebugLogMask(0x00000010);
        openDebugLog();
        KorCloseDebugLogFile();
        const std::string log = debugLog();
        std::filesystem::remove(logPath());

        std::vector<std::string> lines = splitLines(log);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front() + "\n", kOpening);
        EXPECT_EQ(lines.back() + "\n", kClosing);
        // Every dump line is a line of class 0xFFFFFFFF; strip the prefixes.
        std::vector<std::string> dump;
        const std::regex prefix(R"(^ffffffff:(\d{5}:)? (.*)$)");
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[i], m, prefix)) << lines[i];
            dump.push_back(m[2]);
        }
        const std::vector<std::string> fixedStart = {
            "=========== ENVIRONMENTAL INFO ===========",
            "     SDK mask            : 0x00000010                  ",
            "     DBG mask            : 0x00C0FFEE                  ",
        };
        ASSERT_GE(dump.size(), 13u);  // six fixed lines, six drivers, the end line
        for (size_t i = 0; i < fixedStart.size(); ++i) {
            EXPECT_EQ(dump[i], fixedStart[i]);
        }
        EXPECT_TRUE(std::regex_match(
            dump[3],
            std::regex(R"(^     OS Type             : ESXI64E         \((CORRECT|INCORRECT)\)                 $)")))
            << dump[3];
        EXPECT_TRUE(std::regex_match(
            dump[4],
            std::regex(
                R"(^     ZT Driver           : (NOT )?INSTALLED, (NOT )?LOADED, (NOT )?CONNECTED              $)")))
            << dump[4];
        EXPECT_EQ(dump[5], "     Expected ZT driver version  : 1.0.x.x       ");
        size_t next = 6;
        if (dump[4].find(" LOADED") != std::string::npos && dump[4].find("NOT LOADED") == std::string::npos) {
            EXPECT_EQ(dump[next].rfind("     ZT driver version : ", 0), 0u) << dump[next];
            ++next;
        }
        // Base drivers in their order, the ENS ones because the OS id is 18.
        const char* const drivers[] = {
            "     SELK      Version   : ",  "     SELK-ENS  Version   : ",  "     PARVOX     Version   : ",
            "     PARVOX-ENS Version   : ", "     VOSK       Version   : ", "     VEXA       Version   : "};
        for (const char* driver : drivers) {
            ASSERT_LT(next, dump.size());
            EXPECT_EQ(dump[next].rfind(driver, 0), 0u) << dump[next];
            EXPECT_GT(dump[next].size(), strlen(driver) + 22) << "version or status text: " << dump[next];
            ++next;
        }
        // The legacy packages only when ZT_DEBUG_LOG holds a valid mask.
        if (validMask) {
            ASSERT_LT(next, dump.size());
            if (dump[next] == "     Legacy drivers not available") {
                ++next;
            } else {
                for (const char* legacy : {"     SELK  Legacy Version: ", "     PARVOX Legacy Version: ",
                                           "     VOSK   Legacy Version: ", "     VEXA   Legacy Version: "}) {
                    EXPECT_EQ(dump[next].rfind(legacy, 0), 0u) << dump[next];
                    ++next;
                }
            }
        }
        ASSERT_EQ(next + 1, dump.size());
        EXPECT_EQ(dump[next] + "\n", kDumpEnd);
    }
}

TEST_F(DebugPrintTest, MaskFromTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        bool accepted;
        uint32_t mask;
        bool reported;  // the incorrect-mask message reaches the OS sink
    };
    const Case cases[] = {
        {std::nullopt, false, 0, false},
        {"0x00400000", true, 0x00400000, false},
        {" \t\r\n0x00400000", true, 0x00400000, false},
        {"0XdeadBEEF", true, 0xDEADBEEF, false},
        {"0x0000ABCD trailing words", true, 0xABCD, false},
        {"0x0000zz01", true, 0x1, false},  // characters outside the digits count as 0
        {"0x00000000", false, 0, true},
        {"0x000000zz", false, 0, true},
        {"0x1234", false, 0, true},
        {"1234567890", false, 0, true},
        {"0x123456789", false, 0, true},
        {"x0x1234567", false, 0, true},
        {"", false, 0, true},
        {"   ", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        ScopedEnv env("ZT_DEBUG_LOG", c.value);
        const size_t before = osSink().size();
        uint32_t mask = 0x5A5A5A5A;
        EXPECT_EQ(_KorGetDebugMaskFromEnvironment(&mask), c.accepted);
        EXPECT_EQ(mask, c.accepted ? c.mask : 0x5A5A5A5Au);
        EXPECT_EQ(_KorGetDebugMaskFromEnvironment(nullptr), c.accepted);  // the out mask may be NULL
        const std::string added = osSink().substr(before);
        EXPECT_EQ(added, c.reported ? kIncorrectMask + kIncorrectMask : std::string());
    }
}

TEST_F(DebugPrintTest, SyslogSwitchIsExactlyTrueInOneOfTwoSpellings) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"TRUE", true},   {"true", true},
        {"True", false},       {"TRUE ", false}, {" true", false},
        {"1", false},          {"", false},      {std::string(150, 'T'), false},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv env("ZT_DEBUG_SYSLOG", value);
        EXPECT_EQ(_KorGetDebugSyslogSetting(), expected) << value.value_or("<unset>");
    }
}

TEST_F(DebugPrintTest, StartUpFromTheEnvironment) {
    {
        // A valid mask without the syslog switch opens the SDK debug log.
        ScopedEnv mask("ZT_DEBUG_LOG", "0x00004000");
        ScopedEnv syslogSwitch("ZT_DEBUG_SYSLOG", std::nullopt);
        _KorSetupDebugPrintFromEnvironment();
        EXPECT_TRUE(_KorIsSdkDebugLogOpen());
        EXPECT_EQ(_KorGetDebugLogMask(), 0x4000u);
        EXPECT_EQ(KorGetDebugPrintMask(), 0u);
        const std::string tail = afterDump(sdkLog());
        EXPECT_TRUE(
            std::regex_match(tail, std::regex(R"(^00004000:(\d{5}:)? Debug print enabled by system variable\n$)")))
            << tail;
    }
    reset();
    std::filesystem::remove(cwd_.path() / "ZTSDK.LOG");
    {
        // With the switch the SDK debug log stays closed; the line goes to the primary sink,
        // here an open debug log file (so that nothing reaches the real system log).
        openDebugLog();
        ScopedEnv mask("ZT_DEBUG_LOG", "0x00024000");
        ScopedEnv syslogSwitch("ZT_DEBUG_SYSLOG", "TRUE");
        _KorSetupDebugPrintFromEnvironment();
        EXPECT_FALSE(_KorIsSdkDebugLogOpen());
        EXPECT_FALSE(std::filesystem::exists(cwd_.path() / "ZTSDK.LOG"));
        EXPECT_EQ(_KorGetDebugLogMask(), 0x24000u);
        EXPECT_NE(afterDump(debugLog()).find("Debug print enabled by system variable\n"), std::string::npos);
    }
    reset();
    {
        // A mask of the wrong shape leaves the debug print off.
        ScopedEnv mask("ZT_DEBUG_LOG", "0x4000");
        _KorSetupDebugPrintFromEnvironment();
        EXPECT_FALSE(_KorIsSdkDebugLogOpen());
        EXPECT_EQ(_KorGetDebugLogMask(), 0u);
        EXPECT_NE(osSink().find(kIncorrectMask), std::string::npos);
    }
}

TEST_F(DebugPrintTest, MaskStackPushAndRestore) {
    uint32_t index = 99;
    KorSetDebugPrintMask(0x3);
    EXPECT_EQ(KorPushDebugPrintMask(0x1, 0x10, nullptr, false), KOR_INVALID_PARAMETER);

    // The condition must be contained in the current top entry.
    EXPECT_EQ(KorPushDebugPrintMask(0x4, 0x10, &index, false), 0u);
    EXPECT_EQ(index, 99u);
    EXPECT_EQ(KorGetDebugPrintMask(), 0x3u);

    EXPECT_EQ(KorPushDebugPrintMask(0x1, 0x10, &index, false), 0u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(KorGetDebugPrintMask(), 0x10u);
    EXPECT_EQ(KorPushDebugPrintMask(0x10, 0x100, &index, true), 0u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(KorGetDebugPrintMask(), 0x110u);

    EXPECT_EQ(KorRestoreDebugPrintMask(0, 3), 0u);    // above the top
    EXPECT_EQ(KorRestoreDebugPrintMask(0x1, 2), 0u);  // entry 2 lacks the condition
    EXPECT_EQ(KorGetDebugPrintMask(), 0x110u);
    EXPECT_EQ(KorRestoreDebugPrintMask(0x100, 2), 0x110u);
    EXPECT_EQ(KorGetDebugPrintMask(), 0x10u);
    EXPECT_EQ(KorRestoreDebugPrintMask(0x1, 0), 0x10u);  // one level per restore
    EXPECT_EQ(KorGetDebugPrintMask(), 0x3u);
    EXPECT_EQ(KorRestoreDebugPrintMask(0x1, 0), 0x3u);  // never below the first entry
    EXPECT_EQ(KorGetDebugPrintMask(), 0x3u);

    // Setting the mask leaves it as the only entry.
    KorPushDebugPrintMask(0, 0x20, &index, false);
    KorPushDebugPrintMask(0, 0x40, &index, false);
    KorSetDebugPrintMask(0x8);
    EXPECT_EQ(KorGetDebugPrintMask(), 0x8u);
    EXPECT_EQ(KorRestoreDebugPrintMask(0, 1), 0u);
    EXPECT_EQ(KorRestoreDebugPrintMask(0x8, 0), 0x8u);
    EXPECT_EQ(KorGetDebugPrintMask(), 0x8u);
}

// Every change of either mask (set, push, restore, the SDK log mask) decides at once which lines
// are written, for the call in line and for the function reached through its address alike; the
// arguments of a call are evaluated whether its class is on or off, as for any call.
TEST_F(DebugPrintTest, LinesFollowEveryChangeOfTheMasks) {
    openDebugLog();
    uint32_t index = 0;
    struct Step {
        const char* what;
        std::function<void()> change;
        uint32_t onClass, offClass;
    };
    const Step steps[] = {
        {"set", [] { KorSetDebugPrintMask(0x2); }, 0x2, 0x8},
        {"push", [&] { KorPushDebugPrintMask(0x2, 0x8, &index, false); }, 0x8, 0x2},
        {"push or", [&] { KorPushDebugPrintMask(0x8, 0x20, &index, true); }, 0x20, 0x4},
        {"restore", [&] { KorRestoreDebugPrintMask(0x20, index); }, 0x8, 0x20},
        {"restore to first", [&] { KorRestoreDebugPrintMask(0x8, 1); }, 0x2, 0x8},
        {"sdk log mask", [] { _KorSetDebugLogMask(0x100); }, 0x100, 0x8},
        {"sdk log mask cleared", [] { _KorSetDebugLogMask(0); }, 0x2, 0x100},
        {"set clear", [] { KorSetDebugPrintMask(0); }, 0, 0x2},
    };
    KOR_STATUS (*const outOfLine)(uint32_t, const char*, ...) = KorDebugPrint;
    for (const Step& step : steps) {
        step.change();
        for (const uint32_t debugClass : {step.onClass, step.offClass}) {
            if (debugClass == 0) {
                continue;
            }
            const bool written = debugClass == step.onClass;
            int evaluated = 0;
            size_t before = debugLog().size();
            EXPECT_EQ(KorDebugPrint(debugClass, "inline %d\n", ++evaluated), 0u);
            EXPECT_EQ(debugLog().substr(before).find("inline 1\n") != std::string::npos, written)
                << step.what << " class " << std::hex << debugClass;
            EXPECT_EQ(evaluated, 1) << step.what;
            before = debugLog().size();
            EXPECT_EQ(outOfLine(debugClass, "through the address %d\n", ++evaluated), 0u);
            EXPECT_EQ(debugLog().substr(before).find("through the address 2\n") != std::string::npos, written)
                << step.what << " class " << std::hex << debugClass;
            EXPECT_EQ(KorIsDebugClassEnabled(debugClass), written) << step.what;
        }
    }
}

TEST_F(DebugPrintTest, FullMaskStackRefusesWithoutChange) {
    KorSetDebugPrintMask(0x1);
    uint32_t index = 0;
    // The set mask is the first of 256 entries: 255 pushes fit.
    for (uint32_t i = 1; i < KOR_DEBUG_MASK_STACK_SIZE; ++i) {
        ASSERT_EQ(KorPushDebugPrintMask(0x1, 0x1 | (i << 8), &index, false), 0u) << i;
        ASSERT_EQ(index, i);
    }
    const uint32_t top = KorGetDebugPrintMask();
    EXPECT_EQ(KorPushDebugPrintMask(0x1, 0x2, &index, false), kStackFull);
    EXPECT_EQ(KorGetDebugPrintMask(), top);
    EXPECT_EQ(index, KOR_DEBUG_MASK_STACK_SIZE - 1);
    EXPECT_EQ(KorRestoreDebugPrintMask(0x1, index), top);
    EXPECT_EQ(KorGetDebugPrintMask(), 0x1u | (254u << 8));
}

TEST_F(DebugPrintTest, LinesOfSeveralThreadsStayWholeAndInTheSameOrderInEverySink) {
    // Both the debug log file and the SDK debug log open: each line must reach both while the
    // debug mutex is held, so the two files list the lines in one order.
    KorSetDebugPrintMask(0x40);
    openDebugLog();
    ASSERT_EQ(_KorOpenSdkDebugLog(), 0u);
    _KorSetDebugLogMask(0x40);
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                EXPECT_EQ(
                    KorDebugPrint(0x40, "thread %d line %03d %s\n", t, i, std::string(60, (char)('a' + t)).c_str()),
                    0u);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<std::string> fileLines = splitLines(afterDump(debugLog()));
    const std::vector<std::string> sdkLines = splitLines(afterDump(sdkLog()));
    ASSERT_EQ(fileLines.size(), size_t(kThreads * kLines));
    EXPECT_EQ(fileLines, sdkLines);
    const std::regex form(R"(^00000040:(\d{5}:)? thread (\d) line (\d{3}) ([a-d]{60})$)");
    int nextLine[kThreads] = {};
    for (const std::string& line : fileLines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        const int t = std::stoi(m[2]);
        EXPECT_EQ(std::stoi(m[3]), nextLine[t]++);
        EXPECT_EQ(m[4].str(), std::string(60, (char)('a' + t)));
    }
}

}  // namespace
