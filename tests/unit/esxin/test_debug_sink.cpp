/*
 * Checks the OS layer's debug print sink: the destination mask it reports, the trimming of a line,
 * and the log file it appends to. The file tests run on a temporary host root, so the log path
 * follows whichever root was selected last. They write a line or the mark through the sink and
 * then read the file back, because the write status is the same for a kept and a dropped line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "kor_debug.h"
#include "kor_os.h"
#include "host_fixture.h"

namespace {

using lumora_test::readFile;
using lumora_test::TempDir;

TEST(DebugPrintTargets, AreTheFourDestinationsOfThisPlatform) {
    uint32_t mask = 0;
    EXPECT_EQ(KorGetDebugPrintTargets(&mask), KOR_SUCCESS);
    // 27 is 16 + 8 + 2 + 1, so exactly four destination bits are set.
    EXPECT_EQ(mask, 27u);
    EXPECT_EQ(KorGetDebugPrintTargets(nullptr), KOR_INVALID_PARAMETER);
}

TEST(DebugLineTrim, RemovesExactlyOneTrailingNewline) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"message\n", "message"}, {"message\n\n", "message\n"}, {"message", "message"}, {"\n", ""}, {"", ""},
        {"a\nb", "a\nb"},
    };
    for (const Case& c : cases) {
        // Trimming edits the line in place, so each literal is copied to a writable buffer first;
        // the longest case needs 10 bytes with its terminator.
        char buffer[32];
        strcpy(buffer, c.line);
        _KorOsSpecTrimDebugLine(buffer);
        EXPECT_STREQ(buffer, c.expected) << "line of " << strlen(c.line) << " bytes";
    }
    _KorOsSpecTrimDebugLine(nullptr);
}

// Points the host root at a temporary folder and gives the sink a fresh file stream.
class DebugSinkOnHostRoot : public lumora_test::SimulatedHostTest {
protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        // With syslog as the destination, the lines would not reach the file that these tests
        // read.
        _KorOsSpecSetSyslogDestination(false);
        _KorOsSpecResetDebugPrintFile();
        UseRoot(host_.str());
    }
    void TearDown() override {
        _KorOsSpecResetDebugPrintFile();
        SimulatedHostTest::TearDown();
    }
    // Changes root_ together with the selected root, so that LogPath and MakeLogFolder keep naming
    // the place the sink writes to.
    void UseRoot(const std::string& root) {
        root_ = root;
        SelectRoot(root);
    }
    std::string LogPath() const { return root_ + "/var/log/kztesxin.log"; }
    void MakeLogFolder() const { std::filesystem::create_directories(root_ + "/var/log"); }

    TempDir host_;
    std::string root_;
};

TEST_F(DebugSinkOnHostRoot, AppendsLinesToTheOsLayerLogAsTheyCome) {
    MakeLogFolder();
    std::filesystem::path log = LogPath();
    {
        FILE* existing = fopen(log.c_str(), "w");
        ASSERT_NE(existing, nullptr);
        fputs("earlier\n", existing);
        fclose(existing);
    }
    char first[] = "first line\n";
    EXPECT_EQ(_KorOsSpecWriteDebugPrint(first), 0xC86A800Bu);
    // Line-buffered: the line is in the file before the stream is closed.
    EXPECT_EQ(readFile(LogPath()), "earlier\nfirst line\n");
    EXPECT_STREQ(first, "first line\n");  // the file keeps the newline
    char second[] = "second\n";
    _KorOsSpecWriteDebugPrint(second);
    EXPECT_EQ(readFile(LogPath()), "earlier\nfirst line\nsecond\n");
    EXPECT_EQ(_KorOsSpecWriteDebugPrint(nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(DebugSinkOnHostRoot, LineIsDroppedWhileTheLogCannotBeOpenedAndTheNextOneRetries) {
    char dropped[] = "dropped\n";
    EXPECT_EQ(_KorOsSpecWriteDebugPrint(dropped), 0xC86A800Bu);
    // The sink does not create the missing folder itself, and the failed open must not stop the
    // next line from trying again.
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    MakeLogFolder();
    char kept[] = "kept\n";
    _KorOsSpecWriteDebugPrint(kept);
    EXPECT_EQ(readFile(LogPath()), "kept\n");
}

TEST_F(DebugSinkOnHostRoot, MarkAppendsTheEnabledLineUnlessTheDebugLogFileIsOpen) {
    MakeLogFolder();
    ASSERT_FALSE(KorIsDebugLogFileOpen());
    _KorOsSpecMarkDebugPrintEnabled();
    EXPECT_EQ(readFile(LogPath()), "--- Enabled Debug Print ---\n");

    std::string debugLog = (host_.path() / "debug.log").string();
    ASSERT_EQ(KorOpenDebugLogFile(debugLog.c_str()), KOR_SUCCESS);
    ASSERT_TRUE(KorIsDebugLogFileOpen());
    _KorOsSpecMarkDebugPrintEnabled();
    KorCloseDebugLogFile();
    // Still one mark, not two: the second call added nothing here while the debug log file was
    // open.
    EXPECT_EQ(readFile(LogPath()), "--- Enabled Debug Print ---\n");
}

TEST_F(DebugSinkOnHostRoot, HostRootCannotAddShellCommandsToTheMark) {
    // A host root whose name is shell syntax stays one path in the command.
    std::string root = (host_.path() / "r'oot; touch pwned; echo \"$(touch pwned2)\"").string();
    UseRoot(root);
    MakeLogFolder();
    TempDir work;
    char savedCwd[4096];
    ASSERT_NE(getcwd(savedCwd, sizeof(savedCwd)), nullptr);
    // The touch commands in the root's name use relative paths, so if a shell ran them their files
    // would appear in this empty folder.
    ASSERT_EQ(chdir(work.str().c_str()), 0);
    _KorOsSpecMarkDebugPrintEnabled();
    // The current directory belongs to the whole process, so it is put back before work is
    // removed.
    ASSERT_EQ(chdir(savedCwd), 0);
    EXPECT_EQ(readFile(LogPath()), "--- Enabled Debug Print ---\n");
    EXPECT_FALSE(std::filesystem::exists(work.path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(work.path() / "pwned2"));
}

}  // namespace
