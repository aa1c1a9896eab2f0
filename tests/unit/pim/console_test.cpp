// The terminal console driven through a pseudo-terminal: raw modes and their restore on
// every way out, the screen model (cursor, colours, clipping, line drawing, shadow
// buffer), key decoding, hot keys, key macros and the break handler.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "kor_debug.h"
#include "pim.h"
#include "support.h"

namespace {

using lumora_test::readFile;
using lumora_test::ScopedEnv;
using lumora_test::TempDir;

// A pseudo-terminal whose far end plays the keyboard; the console writes into a file.
class PimConsoleTest : public ::testing::Test {
protected:
    // The console reads keys from the slave end and writes the screen to a plain file, so a test
    // types through the master and compares the exact bytes written. The terminal's modes are
    // saved before the console touches them and are the reference for every restore check.
    void SetUp() override {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal, so its break keys and hang-ups do not turn into signals for the test run.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
        outputPath = dir.str() + "/screen.out";
        output = open(outputPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(output, 0);
        PimSetConsoleDescriptors(slave, output);
    }
    // A failed ASSERT leaves a test early, so everything a test may have started is undone here.
    // The console is left while its descriptors are still open, since restoring the modes needs
    // the slave; the standard descriptors go back before the three files are closed.
    void TearDown() override {
        PimStopKeyMacro();
        PimExitConsole(false);
        PimSetBreakHandler(false);
        PimSetConsoleDescriptors(STDIN_FILENO, STDOUT_FILENO);
        close(output);
        close(slave);
        close(master);
    }
    // An ASSERT that fails in here returns from this helper alone, and the calling test runs on.
    // Keys that must arrive as separate reads need separate calls.
    void Type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        usleep(20000);  // let the bytes reach the far end before the next one
    }
    std::string Output() { return readFile(outputPath); }
    void ResetOutput() {
        ASSERT_EQ(ftruncate(output, 0), 0);
        // Truncating does not move the file offset. Without the seek the next write would land at
        // the old position and the file would start with a run of zero bytes.
        lseek(output, 0, SEEK_SET);
    }
    // Compares the four flag words; the control characters such as VMIN are not part of this
    // check.
    void ExpectOriginalModes() {
        struct termios now;
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_iflag, original.c_iflag);
        EXPECT_EQ(now.c_oflag, original.c_oflag);
        EXPECT_EQ(now.c_cflag, original.c_cflag);
        EXPECT_EQ(now.c_lflag, original.c_lflag);
    }
    // Reads the shadow buffer, not the output file, so it shows what the console believes is on
    // the screen. The caller keeps from + count within the 80 columns.
    std::string RowText(uint32_t row, uint32_t from, uint32_t count) {
        std::string text;
        for (uint32_t c = from; c < from + count; c++) {
            text.push_back((char)PimGetShadowCell(row, c)->Character);
        }
        return text;
    }

    TempDir dir;
    int master = -1, slave = -1, output = -1;
    std::string outputPath;
    struct termios original {};
};

TEST_F(PimConsoleTest, RawModesAppliedAndRestoredAtExit) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    // Without ICANON bytes arrive without waiting for a newline, and without ECHO the terminal
    // does not print them over the screen.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IXON | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    // VMIN and VTIME both 0 make a read return at once even when no byte is there, which lets a
    // poll answer that no key was pressed.
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_EQ(raw.c_lflag & ISIG, original.c_lflag & ISIG) << "break keys still raise signals";
    std::string start = Output();
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(start.rfind("\033c\033%@", 0), 0u) << "terminal reset and default character set come first";
    EXPECT_NE(start.find("\033[2J"), std::string::npos);
    PimExitConsole(true);
    ExpectOriginalModes();
    // The reset sequence is two bytes, ESC and c, so the last two bytes of the output are
    // compared. It belongs to the exit with true; an exit with false ends with the default colours
    // instead.
    EXPECT_EQ(Output().substr(Output().size() - 2), "\033c");
}

TEST_F(PimConsoleTest, ExitClosesTheDebugLog) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    ASSERT_EQ(KorOpenDebugLogFile((dir.str() + "/debug.log").c_str()), KOR_SUCCESS);
    ASSERT_TRUE(KorIsDebugLogFileOpen());
    PimExitConsole(false);
    EXPECT_FALSE(KorIsDebugLogFileOpen());
}

TEST_F(PimConsoleTest, LineModeKeepsOutputProcessing) {
    ASSERT_EQ(PimInitializeConsole(false, false), KOR_SUCCESS);
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_oflag & OPOST, original.c_oflag & OPOST);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    PimExitConsole(false);
    ExpectOriginalModes();
}

TEST_F(PimConsoleTest, StartFailsWithoutATerminal) {
    int file = open(outputPath.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // A regular file has no terminal modes to read or change, so the start has to fail rather than
    // run without raw mode.
    PimSetConsoleDescriptors(file, output);
    EXPECT_EQ(PimInitializeFullScreenConsole(false), PIM_STATUS_INIT_FAILED);
    // The slave goes back in before the file is closed, otherwise the console exit in the teardown
    // would work on a closed descriptor.
    PimSetConsoleDescriptors(slave, output);
    close(file);
    ExpectOriginalModes();
}

// Every way out of a process that started the console gives the terminal its modes back.
TEST_F(PimConsoleTest, TerminalRestoredWhenTheProcessEndsWithoutExitingTheConsole) {
    struct Way {
        const char* label;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*end)();
        bool bySignal;
        // The exit status when bySignal is false, the signal number when it is true.
        int code;
    };
    const std::vector<Way> ways = {
        {"exit", [] { exit(3); }, false, 3},
        {"SIGTERM", [] { raise(SIGTERM); }, true, SIGTERM},
        {"SIGHUP", [] { raise(SIGHUP); }, true, SIGHUP},
    };
    for (const Way& way : ways) {
        // Terminal modes belong to the device, not to a process. What the child changes is visible
        // to the parent through the same slave, so the parent can check the restore after the
        // child is gone.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child leaves with _exit on failure, which skips the exit handlers and the rest
            // of the test run. The codes 100 to 102 differ from the expected 3, so a broken setup
            // cannot pass as a good ending.
            if (PimInitializeFullScreenConsole(false) != KOR_SUCCESS) {
                _exit(100);
            }
            struct termios raw;
            tcgetattr(slave, &raw);
            if ((raw.c_lflag & ICANON) != 0) {
                _exit(101);
            }
            way.end();
            // Reached when the chosen ending returns, for example when a signal was caught and
            // swallowed.
            _exit(102);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (way.bySignal) {
            // The process must die of the signal itself. A handler that restored the modes and
            // then called exit would fail here, because the parent would see a normal exit.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.code) << way.label;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == way.code) << way.label;
        }
        ExpectOriginalModes();
    }
}

// The closing key wait: line mode and echo off while it waits, the terminal's modes back
// after a key, after the end of input, and when a termination signal ends the process.
TEST_F(PimConsoleTest, KeyPressWaitRestoresTheModesOnEveryWayOut) {
    // The key is typed before the wait begins, so the switch of modes must not discard pending
    // input; if it did, the wait would block with nobody left to type.
    Type("k");
    PimWaitForKeyPress(slave);
    ExpectOriginalModes();
    int bytesLeft = -1;
    ASSERT_EQ(ioctl(slave, FIONREAD, &bytesLeft), 0);
    EXPECT_EQ(bytesLeft, 0) << "the key was taken, not left for the next read";

    for (int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // SIGQUIT dumps core by default; a limit of zero keeps the child from leaving a core
            // file behind.
            struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            PimWaitForKeyPress(slave);
            _exit(0);
        }
        struct termios now;
        // The cleared ICANON flag tells the parent that the child has changed the modes. A signal
        // sent earlier could end the child before there was anything to restore, and the check
        // would prove nothing. 500 tries of 10 ms give it about five seconds.
        for (int tries = 0; tries < 500; tries++) {
            ASSERT_EQ(tcgetattr(slave, &now), 0);
            if ((now.c_lflag & ICANON) == 0) {
                break;
            }
            usleep(10000);
        }
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
        // Here a read blocks until one byte arrives, unlike in the console, where VMIN is 0.
        EXPECT_EQ(now.c_cc[VMIN], 1);
        kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
        ExpectOriginalModes();
    }
}

// The key wait has to put back the modes it found, which here are the console's and not the
// terminal's first ones. VMIN is compared too, because the wait sets it to 1 while the console
// runs with 0; a leftover 1 would make later polls block.
TEST_F(PimConsoleTest, KeyPressWaitInsideTheConsoleKeepsTheConsoleModes) {
    ASSERT_EQ(PimInitializeConsole(false, false), KOR_SUCCESS);
    struct termios console;
    ASSERT_EQ(tcgetattr(slave, &console), 0);
    Type("k");
    PimWaitForKeyPress(slave);
    struct termios now;
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_EQ(now.c_lflag, console.c_lflag);
    EXPECT_EQ(now.c_cc[VMIN], console.c_cc[VMIN]);
    PimExitConsole(false);
    ExpectOriginalModes();
}

TEST_F(PimConsoleTest, CursorRangeFollowsTheScreenRows) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    EXPECT_FALSE(PimIsFiftyRowMode());
    // With 25 rows the valid positions are rows 0 to 24 and columns 0 to 79, so this is the last
    // cell.
    EXPECT_EQ(PimSetCursorPosition(24, 79), KOR_SUCCESS);
    EXPECT_EQ(PimSetCursorPosition(25, 0), PIM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(PimSetCursorPosition(0, 80), PIM_STATUS_OUT_OF_RANGE);
    // 256 would turn into row 0 if it were narrowed to a byte before the range check.
    EXPECT_EQ(PimSetCursorPosition(256, 0), PIM_STATUS_OUT_OF_RANGE);
    uint8_t row = 0, column = 0;
    // The refused moves left the cursor at the last accepted position.
    ASSERT_EQ(PimGetCursorPosition(&row, &column), KOR_SUCCESS);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 79);
    EXPECT_EQ(PimGetCursorPosition(&row, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(PimPrintAt(30, 0, "never"), PIM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(Output().find("never"), std::string::npos);
    PimExitConsole(false);

    // The row count is chosen at each start, so the same process can leave a 25 row console and
    // start one with 50, where row 49 is the last.
    ASSERT_EQ(PimInitializeFullScreenConsole(true), KOR_SUCCESS);
    EXPECT_TRUE(PimIsFiftyRowMode());
    EXPECT_EQ(PimSetCursorPosition(49, 0), KOR_SUCCESS);
    EXPECT_EQ(PimSetCursorPosition(50, 0), PIM_STATUS_OUT_OF_RANGE);
}

TEST_F(PimConsoleTest, PrintIsCutAtTheRowEndAndMirrored) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    ASSERT_EQ(PimSetCursorPosition(3, 75), KOR_SUCCESS);
    // Emptied after the cursor move, so the comparison below sees the bytes of the print alone.
    ResetOutput();
    PimPrint("%s", "0123456789");
    uint8_t row = 0, column = 0;
    PimGetCursorPosition(&row, &column);
    // From column 75 five cells are left, so "01234" is printed and the rest is cut. The cursor
    // then stands at 80, one past the last cell, a value PimSetCursorPosition itself refuses.
    EXPECT_EQ(column, 80);
    EXPECT_EQ(RowText(3, 75, 5), "01234");
    EXPECT_EQ(Output(), "\033[0;37m\033[40m01234");
    // At the row end nothing more is written.
    PimPrint("more");
    // The output was not emptied in between, so the first print is still there. The second adds
    // its two colour sequences but no text.
    EXPECT_EQ(Output(), "\033[0;37m\033[40m01234\033[0;37m\033[40m");

    PimSetCursorPosition(5, 0);
    // Text too long for the row does not wrap: 80 of the 300 characters are kept and row 6 stays
    // blank.
    PimPrint("%s", std::string(300, 'w').c_str());
    PimGetCursorPosition(&row, &column);
    EXPECT_EQ(column, 80);
    EXPECT_EQ(RowText(5, 0, 80), std::string(80, 'w'));
    EXPECT_EQ(RowText(6, 0, 3), "   ");

    EXPECT_EQ(PimPrintCentered(7, "%s", "abcd"), KOR_SUCCESS);
    // Four characters centred in 80 columns start at (80 - 4) / 2 = 38.
    EXPECT_EQ(RowText(7, 38, 4), "abcd");
    EXPECT_EQ(PimPrintAt(8, 0, "%s", std::string(100, 'x').c_str()), KOR_SUCCESS);
    // Column 78 holds the 79th and last x and column 79 stays blank, whereas PimPrint above filled
    // all 80 columns.
    EXPECT_EQ(RowText(8, 78, 2), "x ") << "texts placed on a row are cut to 79 characters";
}

TEST_F(PimConsoleTest, ColoursAreCheckedAndRecorded) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    ResetOutput();
    EXPECT_EQ(PimSetForegroundColor(12), KOR_SUCCESS);
    EXPECT_EQ(PimSetBackgroundColor(1), KOR_SUCCESS);
    EXPECT_EQ(PimSetForegroundColor(16), KOR_INVALID_PARAMETER);
    EXPECT_EQ(PimSetBackgroundColor(16), KOR_INVALID_PARAMETER);
    // 8 lies within the 16 colours but is refused as a background, and a status of its own tells
    // that apart from a number out of range.
    EXPECT_EQ(PimSetBackgroundColor(8), PIM_STATUS_BAD_BACKGROUND);
    EXPECT_EQ(PimGetForegroundColor(), 12u);
    EXPECT_EQ(PimGetBackgroundColor(), 1u);
    // Colour numbers follow the PC order, not the terminal's. 12 is 8 + 4, bright red, written as
    // 1;31; background 1 is blue, written as 44. The three refused calls wrote nothing and left
    // both colours as they were.
    EXPECT_EQ(Output(), "\033[1;31m\033[44m");
    PimPrintAt(0, 0, "z");
    const PIM_SCREEN_CELL* cell = PimGetShadowCell(0, 0);
    EXPECT_EQ(cell->Foreground, 12u);
    EXPECT_EQ(cell->Background, 1u);
    // The console's exit writes the default colours.
    ResetOutput();
    PimExitConsole(false);
    EXPECT_EQ(Output(), "\033[0;37m\033[40m");
}

TEST_F(PimConsoleTest, BoxCharactersByTerminal) {
    // The corners, the horizontal and the vertical line of a double box, as single bytes of the PC
    // character set.
    const std::string box = "\xC9\xCD\xBB\xBA\xC8\xBC";
    struct Case {
        const char* term;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"ansi", "---|--"},
        {"xterm", "\033(0l\033(B\033(0q\033(B\033(0k\033(B\033(0x\033(B\033(0m\033(B\033(0j\033(B"},
    };
    // TERM is set before the console starts and the console is left again in the same pass, so no
    // case inherits the terminal type of the one before.
    for (const Case& c : cases) {
        ScopedEnv term("TERM", std::string(c.term));
        ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
        PimSetCursorPosition(2, 0);
        ResetOutput();
        PimPrint("%s", box.c_str());
        // For xterm each character is wrapped in ESC ( 0, which selects the line drawing set, and
        // ESC ( B, which returns to ASCII; \xC9 becomes l, the upper left corner. For ansi the
        // vertical line becomes a bar and the other five a dash.
        EXPECT_EQ(Output(), "\033[0;37m\033[40m" + c.written) << c.term;
        // The shadow buffer keeps the box bytes themselves, whatever was written to the terminal.
        EXPECT_EQ(RowText(2, 0, 6), box) << c.term;
        PimExitConsole(false);
    }
}

TEST_F(PimConsoleTest, SavedScreenIsRestored) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    PimSetForegroundColor(14);
    PimPrintAt(0, 0, "top");
    PimSetForegroundColor(2);
    PimPrintAt(24, 70, "bottom");
    // Sized for the largest screen, so the buffer is big enough in either row mode.
    std::vector<PIM_SCREEN_CELL> saved(PIM_SCREEN_MAX_ROWS * PIM_SCREEN_COLUMNS);
    ASSERT_EQ(PimSaveScreen(saved.data()), KOR_SUCCESS);
    PimClearScreen();
    // Clearing wipes the shadow buffer as well, so the texts and colours found further down must
    // come from the saved copy.
    EXPECT_EQ(RowText(0, 0, 3), "   ");
    ASSERT_EQ(PimRestoreScreen(saved.data()), KOR_SUCCESS);
    EXPECT_EQ(RowText(0, 0, 3), "top");
    EXPECT_EQ(RowText(24, 70, 6), "bottom");
    EXPECT_EQ(PimGetShadowCell(0, 0)->Foreground, 14u);
    EXPECT_EQ(PimGetShadowCell(24, 70)->Foreground, 2u);
    EXPECT_EQ(PimSaveScreen(nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(PimRestoreScreen(nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(PimConsoleTest, StatusLinePutsTheCursorBack) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    PimSetCursorPosition(4, 10);
    // The status line lies on row 23, the last but one of 25, from column 1. Of the 90 characters
    // 78 fit, which fills columns 1 to 78 and leaves 79 blank.
    PimPrintStatusLine("%s", std::string(90, 's').c_str());
    EXPECT_EQ(RowText(23, 1, 78), std::string(78, 's'));
    EXPECT_EQ(RowText(23, 79, 1), " ");
    uint8_t row = 0, column = 0;
    PimGetCursorPosition(&row, &column);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 10);
    // The text is not shown; its length says how many cells to blank. Five characters clear
    // columns 1 to 5, and column 6 keeps its s.
    PimClearStatusLine("%s", "12345");
    EXPECT_EQ(RowText(23, 1, 6), "     s");
    PimGetCursorPosition(&row, &column);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 10);
}

// The decoder works on bytes alone, so no terminal or fixture is needed. Ordinary is 1 for a plain
// byte and 0 for a function or cursor key.
TEST(PimKeyDecoding, SequencesAndBytes) {
    struct Case {
        std::string bytes;
        uint8_t code;
        uint8_t ordinary;
    };
    // Terminals send different sequences for the same key, so F1, F5 and Home appear in two forms.
    // A sequence that breaks off early, such as ESC [ 1, counts as Escape, and so does ESC [ 3 ~.
    // Byte 0x7F becomes 8, the backspace code.
    const std::vector<Case> cases = {
        {"\033OP", PIM_KEY_F1, 0},
        {"\033[[A", PIM_KEY_F1, 0},
        {"\033OS", PIM_KEY_F4, 0},
        {"\033[[E", PIM_KEY_F5, 0},
        {"\033[15~", PIM_KEY_F5, 0},
        {"\033[21~", PIM_KEY_F10, 0},
        {"\033[23~", PIM_KEY_F11, 0},
        {"\033[24~", PIM_KEY_F12, 0},
        {"\033[1~", PIM_KEY_HOME, 0},
        {"\033OH", PIM_KEY_HOME, 0},
        {"\033[A", PIM_KEY_UP, 0},
        {"\033OB", PIM_KEY_DOWN, 0},
        {"\033[D", PIM_KEY_LEFT, 0},
        {"\033OC", PIM_KEY_RIGHT, 0},
        {"\033[4~", PIM_KEY_END, 0},
        {"\033[5~", PIM_KEY_PAGE_UP, 0},
        {"\033[6~", PIM_KEY_PAGE_DOWN, 0},
        {"\033[2~", PIM_KEY_INSERT, 0},
        {"\033[3~", PIM_KEY_ESCAPE, 0},
        {"\033", PIM_KEY_ESCAPE, 0},
        {"\033[", PIM_KEY_ESCAPE, 0},
        {"\033[1", PIM_KEY_ESCAPE, 0},
        {"\x7F", 8, 1},
        {"a", 'a', 1},
        {"\033[Axyz", PIM_KEY_UP, 0},  // further bytes of the read are dropped
    };
    for (const Case& c : cases) {
        // Filled with 99 so that a field the decoder leaves alone shows up as a mismatch.
        PIM_KEY key{99, 99};
        PimDecodeKey(reinterpret_cast<const uint8_t*>(c.bytes.data()), (uint32_t)c.bytes.size(), &key);
        // The label leaves out the leading escape byte; for a one byte case substr(1) is an empty
        // string, not an error.
        EXPECT_EQ(key.Code, c.code) << c.bytes.substr(1);
        EXPECT_EQ(key.Ordinary, c.ordinary) << c.bytes.substr(1);
    }
    PIM_KEY key{99, 99};
    PimDecodeKey(nullptr, 0, &key);
    EXPECT_EQ(key.Code, 0);
}

TEST_F(PimConsoleTest, KeysAreReadFromTheTerminal) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    PIM_KEY key{};
    // Nothing was typed yet, so the read has to come back at once instead of blocking.
    EXPECT_EQ(PimReadKey(&key), PIM_STATUS_NO_KEYSTROKE);
    EXPECT_EQ(key.Code, 0);
    Type("\033[A");
    ASSERT_EQ(PimReadKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, PIM_KEY_UP);
    EXPECT_EQ(key.Ordinary, 0);
    Type("\r");  // raw mode: no carriage-return translation
    ASSERT_EQ(PimWaitForKey(&key), KOR_SUCCESS);
    // With ICRNL still set the terminal would have delivered a newline here.
    EXPECT_EQ(key.Code, '\r');
    EXPECT_EQ(key.Ordinary, 1);
    EXPECT_EQ(PimPollKey(&key), PIM_STATUS_NO_KEYSTROKE);
}

TEST_F(PimConsoleTest, WaitingOnAnEndedInputDoesNotHang) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // With the write end closed each read reports the end of input at once. A wait that just tried
    // again until a byte came would loop for ever.
    close(pipeFds[1]);
    PimSetConsoleDescriptors(pipeFds[0], output);
    // Starts at 7 to show that the code is set to 0 even when no key was read.
    PIM_KEY key{7, 7};
    EXPECT_EQ(PimWaitForKey(&key), PIM_STATUS_NO_KEYSTROKE);
    EXPECT_EQ(key.Code, 0);
    EXPECT_EQ(PimGetKey(&key), PIM_STATUS_NO_KEYSTROKE);
    PimSetConsoleDescriptors(slave, output);
    close(pipeFds[0]);
}

// Records each call; with a terminal given it types the next key, as the bytes of one
// read beyond the first key are dropped.
struct HotKeyLog {
    std::vector<uint8_t> codes;
    int typeInto = -1;
    std::string next;
};

// The callback gets the pointer given at registration, which here is the log to fill, and the
// entry that matched.
void RecordHotKey(void* userData, PIM_HOT_KEY* table, PIM_HOT_KEY* entry, uint8_t code) {
    EXPECT_NE(table, nullptr);
    EXPECT_EQ(entry->Code, code);
    HotKeyLog* log = static_cast<HotKeyLog*>(userData);
    log->codes.push_back(code);
    if (log->typeInto >= 0 && !log->next.empty()) {
        EXPECT_EQ(write(log->typeInto, log->next.data(), log->next.size()), (ssize_t)log->next.size());
        // Emptied after one use, so a later call of the callback types nothing.
        log->next.clear();
    }
}

TEST_F(PimConsoleTest, HotKeysConsumeTheirKeys) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    HotKeyLog first, second{{}, master, "x"};
    ASSERT_EQ(PimRegisterHotKey(PIM_KEY_F5, RecordHotKey, &first), KOR_SUCCESS);
    ASSERT_EQ(PimRegisterHotKey(PIM_KEY_F5, RecordHotKey, &second), KOR_SUCCESS);  // replaces the first
    Type("\033[15~");
    PIM_KEY key{};
    // F5 goes to the callback and is not returned. The callback types x while PimGetKey is still
    // running, and that x is the key the caller receives.
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, 'x');
    EXPECT_TRUE(first.codes.empty());
    EXPECT_EQ(second.codes, std::vector<uint8_t>{PIM_KEY_F5});

    // Polling runs the callback and answers at once.
    Type("\033[15~");
    ASSERT_EQ(PimPollKey(&key), KOR_SUCCESS);
    EXPECT_EQ(second.codes.size(), 2u);

    // Ordinary bytes never trigger a hot key, even with the same code.
    ASSERT_EQ(PimRegisterHotKey('a', RecordHotKey, &first), KOR_SUCCESS);
    Type("a");
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, 'a');
    EXPECT_TRUE(first.codes.empty());

    // One removal succeeds and the second fails, which shows that registering F5 twice left a
    // single entry.
    EXPECT_EQ(PimUnregisterHotKey(PIM_KEY_F5), KOR_SUCCESS);
    EXPECT_EQ(PimUnregisterHotKey(PIM_KEY_F5), PIM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(PimUnregisterHotKey('a'), KOR_SUCCESS);
    Type("\033[15~");
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, PIM_KEY_F5);

    // The table holds 25 entries.
    for (uint8_t code = 1; code <= PIM_HOT_KEY_COUNT; code++) {
        ASSERT_EQ(PimRegisterHotKey(code, nullptr, nullptr), KOR_SUCCESS);
    }
    EXPECT_EQ(PimRegisterHotKey(200, nullptr, nullptr), PIM_STATUS_OUT_OF_RANGE);
    // The teardown does not unregister hot keys, so the test empties the table itself.
    for (uint8_t code = 1; code <= PIM_HOT_KEY_COUNT; code++) {
        ASSERT_EQ(PimUnregisterHotKey(code), KOR_SUCCESS);
    }
}

TEST_F(PimConsoleTest, MacroRecordsAndPlaysKeysBack) {
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    std::string macro = dir.str() + "/keys.mac";
    ASSERT_EQ(PimStartKeyRecording(macro.c_str()), KOR_SUCCESS);
    PIM_KEY key{};
    Type("\033[23~");
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    Type("a");
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    Type("\033OP");  // F1 ends the recording and is not recorded
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, PIM_KEY_F1);
    // One decimal number per line. F11 is stored as its code 133; an ordinary key has 256 added,
    // so a becomes 97 + 256 = 353. That keeps a byte apart from a special key with the same code.
    EXPECT_EQ(readFile(macro), "133\n353\n");

    ASSERT_EQ(PimStartKeyPlayback(macro.c_str()), KOR_SUCCESS);
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, PIM_KEY_F11);
    EXPECT_EQ(key.Ordinary, 0);
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    // Playback reverses the sum: 353 - 256 = 97, with Ordinary set to 1.
    EXPECT_EQ(key.Code, 'a');
    EXPECT_EQ(key.Ordinary, 1);
    // The end of the file stops the playback; the keyboard is read again.
    EXPECT_EQ(PimGetKey(&key), PIM_STATUS_NO_KEYSTROKE);
    Type("q");
    ASSERT_EQ(PimGetKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, 'q');

    EXPECT_EQ(PimStartKeyPlayback(nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(PimStartKeyPlayback((dir.str() + "/absent").c_str()), KOR_INVALID_PARAMETER);
    // The parent directory does not exist, so the file cannot be created; this is reported with
    // the same status as a null name.
    EXPECT_EQ(PimStartKeyRecording((dir.str() + "/no/such/dir").c_str()), KOR_INVALID_PARAMETER);
}

TEST_F(PimConsoleTest, PollDuringPlaybackTakesTheMacro) {
    std::string macro = dir.str() + "/poll.mac";
    int fd = open(macro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 375 - 256 = 119, the code of w.
    ASSERT_EQ(write(fd, "375\n", 4), 4);  // 'w' as an ordinary key
    close(fd);
    ASSERT_EQ(PimInitializeFullScreenConsole(false), KOR_SUCCESS);
    ASSERT_EQ(PimStartKeyPlayback(macro.c_str()), KOR_SUCCESS);
    PIM_KEY key{};
    ASSERT_EQ(PimPollKey(&key), KOR_SUCCESS);
    EXPECT_EQ(key.Code, 'w');
    EXPECT_EQ(key.Ordinary, 1);
    // The first poll meets the end of the macro, the second shows that playback stays stopped and
    // the idle keyboard is asked.
    EXPECT_EQ(PimPollKey(&key), PIM_STATUS_NO_KEYSTROKE);
    EXPECT_EQ(PimPollKey(&key), PIM_STATUS_NO_KEYSTROKE);
}

TEST(PimBreakHandler, BreakSignalsAreRecordedNotFatal) {
    PimSetBreakHandler(true);
    EXPECT_FALSE(PimIsBreakRequested());
    for (int signalNumber : {SIGINT, SIGABRT, SIGTRAP}) {
        // Cleared before each signal, so the flag can come from this one alone. raise is used for
        // SIGABRT because abort would end the process even after a handler returned.
        PimClearBreak();
        raise(signalNumber);
        EXPECT_TRUE(PimIsBreakRequested()) << signalNumber;
    }
    // The handler stays installed after it ran.
    PimClearBreak();
    // A one-shot handler would be gone by now, and this second SIGINT would end the test process.
    raise(SIGINT);
    EXPECT_TRUE(PimIsBreakRequested());
    PimSetBreakHandler(true);
    EXPECT_FALSE(PimIsBreakRequested()) << "installing clears the flag";

    PimSetBreakHandler(false);
    for (int signalNumber : {SIGINT, SIGABRT, SIGTRAP}) {
        struct sigaction action;
        // Without a new action sigaction just reports the current one.
        ASSERT_EQ(sigaction(signalNumber, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signalNumber;
    }
}

// Does nothing; its address is what the test recognises when the old action comes back.
void _PimTestOwnHandler(int) {}

// A held SIGTERM or SIGHUP is kept, not fatal, through nested holds; the outermost release
// gives each signal back the action it had, and enabling the break handler forgets it.
TEST(PimTerminationHold, HeldSignalsAreKeptAndTheirActionsComeBack) {
    // Enabling the break handler also drops a signal held earlier, so the test starts from 0.
    PimSetBreakHandler(true);
    struct sigaction own = {};
    own.sa_handler = _PimTestOwnHandler;
    sigemptyset(&own.sa_mask);
    // SIGHUP gets a handler of its own and SIGTERM the default, so the release has two different
    // actions to give back.
    ASSERT_EQ(sigaction(SIGHUP, &own, nullptr), 0);
    ASSERT_NE(signal(SIGTERM, SIG_DFL), SIG_ERR);

    EXPECT_EQ(PimGetHeldTerminationSignal(), 0);
    // Holds are counted: two holds give 2, the inner release leaves 1, the outer one reaches 0 and
    // restores the actions. SIGTERM is raised at depth 1, where its default action would end the
    // test process if the inner release had already let go.
    PimHoldTerminationSignals(true);
    PimHoldTerminationSignals(true);
    raise(SIGHUP);
    PimHoldTerminationSignals(false);  // the inner release keeps the hold
    raise(SIGTERM);
    EXPECT_EQ(PimGetHeldTerminationSignal(), SIGHUP) << "the first signal is the one answered";
    PimHoldTerminationSignals(false);
    PimHoldTerminationSignals(false);  // a release without a hold changes nothing

    struct sigaction now = {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, _PimTestOwnHandler);
    EXPECT_EQ(PimGetHeldTerminationSignal(), SIGHUP) << "kept after the release";

    PimSetBreakHandler(true);
    EXPECT_EQ(PimGetHeldTerminationSignal(), 0);
    PimSetBreakHandler(false);
    // The test's own handler is removed so that it does not stay in force for later tests in the
    // same process.
    signal(SIGHUP, SIG_DFL);
}

}  // namespace
