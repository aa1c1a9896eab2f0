// The update library's user log, trace, time stamps and progress display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>

#include "kor_debug.h"
#include "log/log_state.h"
#include "log/vem_log.h"
#include "support.h"

using lumora_test::readFile;
using lumora_test::ScopedEnv;
using lumora_test::TempDir;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // The log state is global and outlives a test, so it is put back both before and after each
    // one.
    static void Reset() {
        // The file is closed before Stream is cleared; the other way round the open stream would
        // be lost.
        VemCloseLogFile();
        gVemLog.Stream = nullptr;
        VemClearLogFlags(0xFFFFFFFF);
        VemSetDebugMask(0);
        // Empty strings are needed to clear the prefixes, since a null argument keeps the old
        // text.
        VemSetLogPrefixes("", "", "", "");
        VemResetProgressRange();
        gVemLog.StartTime = 0;
        gVemLog.PreviousTime = 0;
    }

    // Opens a log file in the test folder the way the tool does for -l.
    std::string OpenLogFile(const char* title = "") {
        std::string path = dir.str() + "/run.log";
        VemSetLogPrefixes(title, "Error:   ", "Warning: ", "");
        // The open mode has to be set before the call, as opening a named file without one fails
        // with status 1.
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(path.c_str()), 0u);
        return path;
    }

    // The file is closed before it is read, so that lines still buffered by the stream are in it.
    std::string CloseAndRead(const std::string& path) {
        EXPECT_EQ(VemCloseLogFile(), 0u);
        return readFile(path);
    }

    TempDir dir;
};

TEST_F(LogTest, ConsoleLogCarriesLevelPrefixes) {
    struct Case {
        uint32_t Level;
        const char* Expected;
    };
    // Only the error and warning levels show a prefix here: the one for information is set to an
    // empty string, and the unknown level 7 is printed without one.
    const Case cases[] = {
        {VEM_LOG_ERROR, "Error:   disk 1\n"},
        {VEM_LOG_WARNING, "Warning: disk 1\n"},
        {VEM_LOG_INFO, "disk 1\n"},
        {VEM_LOG_NONE, "disk 1\n"},
        {7, "disk 1\n"},
    };
    VemSetLogPrefixes(nullptr, "Error:   ", "Warning: ", "");
    // An empty file name sends the log to the console, as a null name does in the progress bar
    // test.
    ASSERT_EQ(VemOpenLogFile(""), 0u);
    ASSERT_TRUE(VemIsLogOnConsole());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Level);
        testing::internal::CaptureStdout();
        VemLogMessage(test.Level, "disk %d\n", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), test.Expected);
    }
}

TEST_F(LogTest, WithoutLogOptionNothingReachesTheConsole) {
    VemSetLogPrefixes(nullptr, "Error:   ", "Warning: ", "");
    ASSERT_EQ(VemGetLogStream(), nullptr);
    testing::internal::CaptureStdout();
    VemLogMessage(VEM_LOG_ERROR, "lost\n");
    // Turning the trace on does not open a destination: with no stream, trace and error lines
    // alike are dropped from the console.
    VemSetDebugMask(VEM_DEBUG_TRACE);
    VemDebugTrace("trace\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LogTest, LogFileGetsTitleMessagesAndTraceWhenEnabled) {
    std::string path = OpenLogFile("Update tool log");
    VemLogMessage(VEM_LOG_WARNING, "low %s\n", "battery");
    // The trace mask is still 0 here, so this line must be missing from the file, while the same
    // call after the mask is set is written.
    VemDebugTrace("hidden %d\n", 1);
    VemSetDebugMask(VEM_DEBUG_TRACE);
    VemDebugTrace("shown %d\n", 2);
    // The last argument decides between these two steps: true writes a line made of level prefix,
    // tab, module, action and result, and false leaves none.
    _VemLogModuleStep(VEM_LOG_ERROR, "NVM", "update", "failed", true);
    _VemLogModuleStep(VEM_LOG_INFO, "OROM", "update", "started", false);
    EXPECT_EQ(CloseAndRead(path), "Update tool log.\nWarning: low battery\nshown 2\nError:   \tNVM update failed.\n");
    EXPECT_EQ(VemGetLogStream(), nullptr);
}

TEST_F(LogTest, OpenLogFileFailures) {
    // No open mode chosen.
    EXPECT_EQ(VemOpenLogFile((dir.str() + "/a.log").c_str()), 1u);
    EXPECT_EQ(VemGetLogStream(), nullptr);
    // From here on the mode is valid, so status 7 comes from the path itself: a folder that does
    // not exist, or a directory in place of a file.
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    EXPECT_EQ(VemOpenLogFile((dir.str() + "/missing/a.log").c_str()), 7u);
    EXPECT_EQ(VemOpenLogFile(dir.str().c_str()), 7u);  // a directory
    EXPECT_EQ(VemGetLogStream(), nullptr);
}

TEST_F(LogTest, PrefixesAreCutToTheirFields) {
    // The field keeps 15 characters and the terminator, so of these 20 the text ends at E.
    VemSetLogPrefixes(nullptr, "0123456789ABCDEFGHIJ", nullptr, nullptr);
    EXPECT_STREQ(gVemLog.ErrorPrefix, "0123456789ABCDE");
    VemSetLogPrefixes(nullptr, nullptr, "W: ", nullptr);
    EXPECT_STREQ(gVemLog.ErrorPrefix, "0123456789ABCDE");  // NULL keeps the old text
    EXPECT_STREQ(gVemLog.WarningPrefix, "W: ");
}

TEST_F(LogTest, SpinnerAdvancesOncePerMessageWhileTheFileGetsEveryLine) {
    std::string path = OpenLogFile();
    testing::internal::CaptureStdout();
    VemStartProgress();
    for (int i = 0; i < 4; i++) {
        VemLogMessage(VEM_LOG_INFO, "line %d\n", i);
    }
    VemStopProgress();
    std::string console = testing::internal::GetCapturedStdout();
    // The start draws a frame of 12 columns and steps back 11, which puts the cursor on the first
    // dot. Each message then draws a glyph and steps back over it; the fourth first writes a star
    // as fill, which moves the spinner one column on.
    EXPECT_EQ(console, "[..........]" + std::string(11, '\b') + "|\b+\b*\b*-\b");
    EXPECT_EQ(CloseAndRead(path), "line 0\nline 1\nline 2\nline 3\n");
}

TEST_F(LogTest, SpinnerFillsTheFrameThenSwapsTheFillCharacter) {
    testing::internal::CaptureStdout();
    VemStartProgress();
    // The output of the start is taken out before a new capture begins, so the counts below see
    // the steps alone.
    std::string start = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 44; i++) {
        VemShowProgress(10);  // not on the console: advances the spinner
    }
    std::string steps = testing::internal::GetCapturedStdout();
    VemStopProgress();
    // Ten stars fill the frame (the glyph '*' turns in between), the cursor goes back ten
    // columns and dots follow.
    size_t backTen = steps.find(std::string(10, '\b'));
    ASSERT_NE(backTen, std::string::npos);
    // Ten fills take 40 steps. In these the four glyphs go round ten times, showing a star once
    // per round, which makes 20 stars in all.
    EXPECT_EQ(std::count(steps.begin(), steps.begin() + backTen, '*'), 10 + 10);  // fills + glyphs
    EXPECT_EQ(steps.substr(steps.size() - 3), ".-\b");                            // 44th step: first dot
    EXPECT_EQ(start.substr(0, 12), "[..........]");
}

TEST_F(LogTest, ProgressBarLayout) {
    struct Case {
        uint32_t Start, End, Percent;
        std::string Line;
    };
    // A line is 52 columns: two bars, two halves of 22 cells and a label of 6. In the range 50 to
    // 100, half way is 75 percent, and the arrow stands in column 37 of the 50 between the bars:
    // 22 cells, 6 of label, 8 signs and the arrow. A percentage above 100 is shown as 100.
    const Case cases[] = {
        {0, 100, 0, "|>" + std::string(21, '.') + "[  0%]" + std::string(22, '.') + "|"},
        {0, 100, 100, "|" + std::string(22, '=') + "[100%]" + std::string(22, '=') + "|"},
        {0, 100, 250, "|" + std::string(22, '=') + "[100%]" + std::string(22, '=') + "|"},
        {50, 100, 50, "|" + std::string(22, '=') + "[ 75%]" + std::string(8, '=') + ">" + std::string(13, '.') + "|"},
        {0, 100, 10, "|====>" + std::string(17, '.') + "[ 10%]" + std::string(22, '.') + "|"},
    };
    ASSERT_EQ(VemOpenLogFile(nullptr), 0u);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Percent);
        ASSERT_EQ(VemSetProgressRange(test.Start, test.End), 0u);
        testing::internal::CaptureStdout();
        VemShowProgress(test.Percent);
        std::string shown = testing::internal::GetCapturedStdout();
        // The carriage return comes first and no newline follows, so each call redraws the same
        // line; ending the progress supplies the newline.
        EXPECT_EQ(shown, "\r" + test.Line);
        EXPECT_EQ(test.Line.size(), 52u);
    }
    testing::internal::CaptureStdout();
    VemEndProgress();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
    // A range whose start lies above its end, or whose end lies above 100, is refused with 101.
    EXPECT_EQ(VemSetProgressRange(60, 50), 101u);
    EXPECT_EQ(VemSetProgressRange(0, 101), 101u);
}

TEST_F(LogTest, TimeStampsPrecedeTraceAndUserLines) {
    char tiny[64];
    EXPECT_EQ(_VemGetTimeStampPrefix(6, tiny, sizeof(tiny)), 101u);

    std::string path = OpenLogFile();
    VemSetDebugMask(VEM_DEBUG_TRACE | VEM_DEBUG_TIMESTAMPS);
    VemDebugTrace("first\n");
    VemLogMessage(VEM_LOG_ERROR, "second\n");
    VemLogMessage(VEM_LOG_NONE, "unstamped\n");
    std::string text = CloseAndRead(path);
    // The level prefix stands before the two stamps, and a line of level none gets no stamp. The
    // later digits vary from run to run, so just the leading zero fields are fixed, which holds
    // while the test runs quickly.
    const std::regex expected("SD00\\.00\\.\\d\\d\\.\\d{3}: PD00\\.00\\.\\d\\d\\.\\d{3}: first\n"
                              "Error:   SD00\\.00\\.\\d\\d\\.\\d{3}: PD00\\.00\\.\\d\\d\\.\\d{3}: second\n"
                              "unstamped\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

// The debug log is created in the current folder under a name with the process id, so these tests
// work inside the temporary folder.
class DebugLogTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        ASSERT_TRUE(getcwd(saved, sizeof(saved)) != nullptr);
        ASSERT_EQ(chdir(dir.str().c_str()), 0);
    }
    void TearDown() override {
        // The debug log is closed and the old folder restored before the temporary folder is
        // destroyed with the fixture.
        KorCloseDebugLogFile();
        EXPECT_EQ(chdir(saved), 0);
        LogTest::TearDown();
    }
    std::string DebugLogName() const { return dir.str() + "/lumora_" + std::to_string(getpid()) + ".log"; }
    char saved[4096];
};

TEST_F(DebugLogTest, EnvironmentSetsTheMaskAndOpensTheDebugLog) {
    struct Case {
        std::optional<std::string> Sdk;
        std::optional<std::string> Library;
        VEM_STATUS Status;
        uint32_t Mask;
        bool Opened;
    };
    // The library variable is read as hexadecimal of up to eight digits, with blanks around it
    // allowed; nine digits or other letters give 101, a zero mask and no file. The other variable
    // alone opens the log and leaves the library's mask as it was.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, 0, false},
        {std::nullopt, std::string("0x80000001"), 0, 0x80000001, true},
        {std::nullopt, std::string(" 1 \t"), 0, 1, true},
        {std::nullopt, std::string("123456789"), 101, 0, false},
        {std::nullopt, std::string("xyz"), 101, 0, false},
        {std::string("0x1"), std::nullopt, 0, 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Library.value_or("<unset>"));
        ScopedEnv sdk("ZT_DEBUG_LOG", test.Sdk);
        ScopedEnv library("VEM_DEBUGLOG", test.Library);
        // The start mask 0x55 tells a mask left alone from one set to 0.
        VemSetDebugMask(0x55);
        EXPECT_EQ(VemOpenDebugLog(), test.Status);
        // The Mask column counts when the library variable is set or the call fails; otherwise the
        // mask must still be 0x55.
        EXPECT_EQ(VemGetDebugMask(), test.Library || test.Status != 0 ? test.Mask : 0x55u);
        EXPECT_EQ(KorIsDebugLogFileOpen(), test.Opened);
        EXPECT_EQ(std::filesystem::exists(DebugLogName()), test.Opened);
        if (test.Opened) {
            EXPECT_NE(KorGetDebugPrintMask() & 1u, 0u);
        }
        KorCloseDebugLogFile();
        // The process id gives each case the same file name, so a file left behind would make the
        // next case look as if it had opened one.
        std::filesystem::remove(DebugLogName());
    }
}

TEST_F(DebugLogTest, UserLinesReachTheDebugLog) {
    ScopedEnv library("VEM_DEBUGLOG", std::string("1"));
    ASSERT_EQ(VemOpenDebugLog(), 0u);
    VemSetLogPrefixes(nullptr, "Error:   ", nullptr, nullptr);
    // No user log is open in this test, yet the line must reach the debug log, with its level
    // prefix and a tag in front.
    VemLogMessage(VEM_LOG_ERROR, "broken %s\n", "flash");
    KorCloseDebugLogFile();
    EXPECT_NE(readFile(DebugLogName()).find("VEMKT: Error:   broken flash"), std::string::npos);
}

}  // namespace
