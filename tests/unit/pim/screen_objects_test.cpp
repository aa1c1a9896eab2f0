// Boxes, text windows, message and input boxes, the line editor, the focus ring of screen
// objects, progress bars and activity indicators, shown on a pseudo-terminal and read back
// through a terminal emulator; and the word wrapping they share.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "pim.h"
#include "screen_fixture.h"

namespace {

using lumora_test::kBottomLeft;
using lumora_test::kBottomRight;
using lumora_test::kHorizontal;
using lumora_test::kTopLeft;
using lumora_test::kTopRight;
using lumora_test::kVertical;
using lumora_test::PimScreenFixture;
namespace keys = lumora_test::keys;

constexpr int kScreenRows = 25;

// ---- Message boxes -------------------------------------------------------------------------

struct MessageCase {
    uint32_t kind;
    const char* text;
    int width;  // inside width
    std::vector<std::string> buttons;
    std::vector<uint32_t> ids;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class PimMessageBoxScreen : public PimScreenFixture, public ::testing::WithParamInterface<MessageCase> {};

// The frame is sized from the text and the kind, centred, bordered in the scheme's border
// colours; the buttons sit centred on the row below the text with the focus on the first;
// Right moves the focus, Enter answers the focused button's id and Escape answers CANCEL.
TEST_P(PimMessageBoxScreen, FrameButtonsAndAnswers) {
    const MessageCase& c = GetParam();
    const int left = (80 - c.width) / 2 - 3, right = left + c.width + 4;
    const int top = (kScreenRows - 1 - 7) / 2, bottom = top + 6;
    const int buttonRow = top + 4;
    const int firstButton = left + 2 + (c.width - 10 * (int)c.buttons.size()) / 2;
    for (size_t answer = 0; answer <= c.buttons.size(); answer++) {
        SCOPED_TRACE("answer " + std::to_string(answer));
        lumora_test::TerminalScreen& t = term;
        Open({"message", std::to_string(c.kind), c.text, "0"});
        // The focused first button is drawn last.
        ASSERT_TRUE(t.WaitFor([&] {
            return CellsHaveColors(buttonRow, firstButton, 10, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY);
        })) << t.Dump();
        EXPECT_EQ(t.Text(top + 2, left + 2, (int)strlen(c.text)), c.text);
        EXPECT_EQ(t.Text(top, left, 1), kTopLeft);
        EXPECT_EQ(t.Text(top, right, 1), kTopRight);
        EXPECT_EQ(t.Text(bottom, left, 1), kBottomLeft);
        EXPECT_EQ(t.Text(bottom, right, 1), kBottomRight);
        EXPECT_EQ(t.Text(top + 1, left, 1), kVertical);
        EXPECT_EQ(t.Text(top, left + 1, 1), kHorizontal);
        EXPECT_EQ(t.Foreground(top, left), PIM_COLOR_WHITE);
        EXPECT_EQ(t.Background(top, left), PIM_COLOR_BLUE);
        for (size_t b = 0; b < c.buttons.size(); b++) {
            EXPECT_EQ(t.Text(buttonRow, firstButton + 10 * (int)b, 10), c.buttons[b]) << t.Dump();
        }
        if (c.buttons.size() > 1) {
            EXPECT_TRUE(CellsHaveColors(buttonRow, firstButton + 10, 10, PIM_COLOR_WHITE, PIM_COLOR_BLUE));
        }
        uint32_t expected = 11;
        if (answer < c.buttons.size()) {
            for (size_t step = 0; step < answer; step++) {
                Press(keys::Right);
            }
            if (answer > 0) {
                EXPECT_TRUE(t.WaitFor([&] {
                    return CellsHaveColors(buttonRow, firstButton + 10 * (int)answer, 10, PIM_COLOR_BLACK,
                                           PIM_COLOR_LIGHT_GREY);
                })) << t.Dump();
                EXPECT_TRUE(CellsHaveColors(buttonRow, firstButton, 10, PIM_COLOR_WHITE, PIM_COLOR_BLUE));
            }
            Press(keys::Enter);
            expected = c.ids[answer];
        } else {
            Press(keys::Escape);
        }
        EXPECT_EQ(Finish(), std::to_string(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PimMessageBoxScreen,
    ::testing::Values(MessageCase{0, "Hello", 10, {"    OK    "}, {0}},
                      MessageCase{1, "Sure?", 20, {"    OK    ", "  CANCEL  "}, {0, 11}},
                      MessageCase{3, "Save the changes?", 30, {"    YES   ", "    NO    ", "  CANCEL  "}, {7, 8, 11}},
                      // Three buttons need 30 columns in every kind that has them.
                      MessageCase{5, "Disk error", 30, {"  ABORT   ", "  RETRY   ", "  CANCEL  "}, {9, 10, 11}},
                      MessageCase{2, "A question that is rather longer", 32, {"    YES   ", "    NO    "}, {7, 8}}));

// ---- Input boxes and the line editor -----------------------------------------------------

class PimInputBoxScreen : public PimScreenFixture {};

TEST_F(PimInputBoxScreen, TextAnswerAfterEditingAndOk) {
    Open({"input", "text", "Name of the file", "ab"});
    const int top = (kScreenRows - 1 - 7) / 2, left = 2, fieldRow = top + 4;
    // The field is 68 columns wide in the focus colours; the cursor starts on its first column.
    ASSERT_TRUE(term.WaitFor([&] {
        return CellsHaveColors(fieldRow, left + 2, 68, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY);
    })) << term.Dump();
    EXPECT_EQ(term.Text(fieldRow, left + 2, 3), "ab ");
    EXPECT_TRUE(CursorAt(fieldRow, left + 2));
    EXPECT_EQ(term.Text(fieldRow + 2, 29, 20), "    OK      CANCEL  ");
    // Typing overwrites from the cursor and extends the text; Backspace takes the last one.
    ASSERT_TRUE(term.Type("xyz"));
    Press(keys::Backspace);
    ExpectText(fieldRow, left + 2, "xy ");
    EXPECT_TRUE(CursorAt(fieldRow, left + 4));
    Press(keys::Right);  // arrows end the edit of a text field: on to OK
    EXPECT_TRUE(term.WaitFor([&] {
        return CellsHaveColors(fieldRow + 2, 29, 10, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY);
    })) << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "[xy]");
}

TEST_F(PimInputBoxScreen, EscapeAndCancelGiveAnEmptyAnswer) {
    for (const std::vector<std::string>& way :
         {std::vector<std::string>{keys::Escape}, std::vector<std::string>{keys::Down, keys::Right, keys::Enter}}) {
        lumora_test::TerminalScreen t;
        std::vector<std::pair<std::string, std::string>> env = {{"HOSTSIM_DIR", host.str()}};
        ASSERT_TRUE(t.Start({PIM_SCREEN_PROGRAM, "input", "text", "Value", "kept"}, env));
        ASSERT_TRUE(t.WaitForText((kScreenRows - 1 - 7) / 2 + 4, 4, "kept"));
        for (const std::string& key : way) {
            ASSERT_TRUE(t.Press(key));
        }
        int status = 0;
        ASSERT_TRUE(t.WaitForExit(&status));
        EXPECT_EQ(t.Result(), "[]");
        EXPECT_TRUE(t.ModesAreOriginal());
    }
}

TEST_F(PimInputBoxScreen, DecimalFieldIgnoresLetters) {
    Open({"input", "decimal", "Count", ""});
    const int fieldRow = (kScreenRows - 1 - 7) / 2 + 4;
    EXPECT_TRUE(term.WaitFor([&] { return CellsHaveColors(fieldRow, 4, 68, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY); }));
    // Keys that arrive in one read are all taken, one after the other.
    Press("1a2-3");
    ExpectText(fieldRow, 4, "123 ");
    Press(keys::Enter);
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "[123]");
}

// ---- The focus ring ----------------------------------------------------------------------------

class PimFocusRing : public PimScreenFixture {
protected:
    bool Focused(int row, int column) { return FocusedAt(row, column, 8); }
};

// Tab and Enter go on to the next object, Shift-Tab back to the previous one, Up and Down
// along the column; each field edits only what its type accepts; OK activates.
TEST_F(PimFocusRing, KeysMoveTheFocusAndFieldsFilterTheirInput) {
    Open({"form"});
    ExpectText(3, 4, "Name:");
    ASSERT_TRUE(Focused(3, 12)) << term.Dump();
    EXPECT_TRUE(CellsHaveColors(4, 12, 8, PIM_COLOR_WHITE, PIM_COLOR_BLUE));
    ASSERT_TRUE(term.Type("ok"));
    Press(keys::Tab);
    ASSERT_TRUE(Focused(4, 12)) << term.Dump();
    EXPECT_TRUE(CellsHaveColors(3, 12, 8, PIM_COLOR_WHITE, PIM_COLOR_BLUE));
    ASSERT_TRUE(term.Type("4x2"));
    Press(keys::ShiftTab);
    ASSERT_TRUE(Focused(3, 12)) << term.Dump();
    Press(keys::Down);
    Press(keys::Down);
    ASSERT_TRUE(Focused(5, 12)) << term.Dump();
    // The hexadecimal field starts after its text and ignores Backspace and non-digits.
    EXPECT_TRUE(CursorAt(5, 14));
    Press(keys::Backspace);
    ASSERT_TRUE(term.Type("g1"));
    ExpectText(5, 12, "AB1");
    Press(keys::Enter);
    ASSERT_TRUE(Focused(6, 12)) << term.Dump();
    ASSERT_TRUE(term.Type("1021"));
    ExpectText(6, 12, "101 ");
    Press(keys::Down);
    ASSERT_TRUE(Focused(9, 12)) << term.Dump();
    Press(keys::Right);
    ASSERT_TRUE(Focused(9, 24)) << term.Dump();
    Press(keys::Left);
    ASSERT_TRUE(Focused(9, 12)) << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "event=0 button=0 [ok]* [42]* [AB1]* [101]*");
}

TEST_F(PimFocusRing, EscapeCancelsOnlyWhereAnObjectHasACancel) {
    Open({"form"});
    ASSERT_TRUE(Focused(3, 12)) << term.Dump();
    Press(keys::Escape);  // a field without a cancel operation stays
    Press(keys::ShiftTab);
    ASSERT_TRUE(Focused(9, 24)) << term.Dump();
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "event=2 button=1 [] [] [AB] []");
}

// ---- Boxes ---------------------------------------------------------------------------------------

class PimBoxScreen : public PimScreenFixture {};

// A window larger than the screen, or without an inside, is refused and nothing is drawn.
TEST_F(PimBoxScreen, RefusesFramesOffTheScreenOrWithoutInside) {
    struct Case {
        std::vector<std::string> frame;
        const char* status;
    };
    const std::vector<Case> cases = {
        {{"0", "0", "25", "79"}, "0xC86C0006"}, {{"0", "0", "24", "80"}, "0xC86C0006"},
        {{"5", "5", "6", "20"}, "0xC86C0006"},  {{"5", "5", "10", "6"}, "0xC86C0006"},
        {{"0", "0", "24", "79"}, "0x0"},
    };
    for (const Case& c : cases) {
        lumora_test::TerminalScreen t;
        std::vector<std::string> args = {PIM_SCREEN_PROGRAM, "box"};
        args.insert(args.end(), c.frame.begin(), c.frame.end());
        ASSERT_TRUE(t.Start(args, {{"HOSTSIM_DIR", host.str()}}));
        ASSERT_TRUE(t.WaitForText(24, 0, "READY"));
        bool drawn = t.Text(0, 0, 1) == kTopLeft;
        EXPECT_EQ(drawn, std::string(c.status) == "0x0") << c.frame[2] << "," << c.frame[3] << t.Dump();
        ASSERT_TRUE(t.Press("x"));
        int status = 0;
        ASSERT_TRUE(t.WaitForExit(&status));
        EXPECT_EQ(t.Result(), c.status);
    }
}

// A shadow takes the given last row and column (blanks on black) and the frame shrinks by
// one of each; the title is centred in the top line; the inner panel sits two cells in.
TEST_F(PimBoxScreen, ShadowTitleAndInnerPanel) {
    Open({"box", "5", "10", "12", "30", "1", "1", "Title"});
    ExpectText(24, 0, "READY");
    EXPECT_EQ(term.Text(5, 10, 1), kTopLeft);
    EXPECT_EQ(term.Text(5, 29, 1), kTopRight);
    EXPECT_EQ(term.Text(11, 10, 1), kBottomLeft);
    EXPECT_EQ(term.Text(11, 29, 1), kBottomRight);
    EXPECT_EQ(term.Foreground(5, 10), PIM_COLOR_YELLOW);
    EXPECT_EQ(term.Background(5, 10), PIM_COLOR_CYAN);
    EXPECT_EQ(term.Text(5, 10 + (19 - 5) / 2, 5), "Title");
    for (int row = 6; row <= 12; row++) {
        EXPECT_EQ(term.Background(row, 30), PIM_COLOR_BLACK) << row;
    }
    EXPECT_TRUE(CellsHaveColors(12, 11, 20, term.Foreground(12, 11), PIM_COLOR_BLACK));
    EXPECT_EQ(term.Background(12, 10), PIM_COLOR_BLUE);  // the desktop
    EXPECT_EQ(term.Background(6, 11), PIM_COLOR_MAGENTA);
    EXPECT_EQ(term.Background(7, 12), PIM_COLOR_GREEN);
    EXPECT_EQ(term.Background(9, 27), PIM_COLOR_GREEN);
    EXPECT_EQ(term.Background(9, 28), PIM_COLOR_MAGENTA);
    EXPECT_EQ(term.Background(10, 12), PIM_COLOR_MAGENTA);
    Press("x");
    EXPECT_EQ(Finish(), "0x0");
}

TEST_F(PimBoxScreen, LongTitleIsCut) {
    Open({"box", "2", "0", "6", "10", "0", "0", "ABCDEFGHIJKLMNOP"});
    ExpectText(24, 0, "READY");
    // The title stays between the corners.
    EXPECT_EQ(term.Text(2, 0, 11), kTopLeft + "ABCDEFGHI" + kTopRight);
    Press("x");
    EXPECT_EQ(Finish(), "0x0");
}

// ---- Progress bar and activity indicator -----------------------------------------------------

TEST_F(PimBoxScreen, ProgressBarFillsItsShareAndCentresThePercentage) {
    Open({"progress", "50", "3", "2"});
    ExpectText(20, 0, "READY");
    EXPECT_EQ(term.Text(2, 1, 1), kTopLeft);
    EXPECT_EQ(term.Text(2, 78, 1), kTopRight);
    EXPECT_EQ(term.Text(4, 1, 1), kBottomLeft);
    // 76 inner columns: 38 filled in the focus colours, the percentage centred over the bar.
    EXPECT_TRUE(CellsHaveColors(3, 2, 38, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY)) << term.Dump();
    EXPECT_EQ(term.Background(3, 40), PIM_COLOR_BLUE);
    EXPECT_EQ(term.Text(3, 2 + (76 - 3) / 2, 3), "50%");
    // Two steps of each indicator.
    EXPECT_EQ(term.Text(12, 5, 1), "|");
    EXPECT_EQ(term.Text(13, 5, 3), ".  ");
    Press("x");
    EXPECT_EQ(Finish(), "done");
}

TEST_F(PimBoxScreen, FullProgressBarWithShadowAndPanel) {
    Open({"progress", "100", "6", "5"});
    ExpectText(20, 0, "READY");
    // Style 6: panel and shadow; inner width 78 - 2 - 2 - 1 = 73, all filled.
    EXPECT_TRUE(CellsHaveColors(4, 3, 73, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY)) << term.Dump();
    EXPECT_EQ(term.Text(4, 3 + (73 - 4) / 2, 4), "100%");
    EXPECT_EQ(term.Background(7, 78), PIM_COLOR_BLACK);  // the shadow column
    // Five steps: the spinner is back at its start, the dots have started over.
    EXPECT_EQ(term.Text(12, 5, 1), "\\");
    EXPECT_EQ(term.Text(13, 5, 3), "   ");
    Press("x");
    EXPECT_EQ(Finish(), "done");
}

// ---- Text windows -------------------------------------------------------------------------------

TEST_F(PimBoxScreen, TextWindowWrapsCentresAndIsRestored) {
    std::string text = "The quick brown fox jumps over the lazy dog and keeps running far away from the hunter";
    Open({"textwindow", text});
    ExpectText(24, 0, "READY");
    // Two lines of at most 70 columns, broken at the last blank within reach; the window
    // is centred on the longer one.
    const std::string first = "The quick brown fox jumps over the lazy dog and keeps running far away";
    const int longest = (int)first.size(), left = (80 - longest) / 2, top = (kScreenRows - 2 - 7) / 2;
    EXPECT_EQ(term.Text(top, left, 1), kTopLeft) << term.Dump();
    EXPECT_EQ(term.Text(top + 1, left + 2, longest), first);
    EXPECT_EQ(term.Text(top + 2, left + 2, 16), "from the hunter ");
    EXPECT_EQ(term.Text(top + 3, left + longest + 3, 1), kBottomRight);
    Press("x");
    ExpectText(24, 0, "AFTER");
    EXPECT_EQ(term.Text(top, left, 1), " ");
    EXPECT_EQ(term.Background(top, left), PIM_COLOR_BLUE);
    Press("x");
    EXPECT_EQ(Finish(), "0");
}

// ---- The terminal after signals ---------------------------------------------------------------

class PimScreenSignals : public PimScreenFixture {};

TEST_F(PimScreenSignals, TerminationInTheMiddleOfAScreenRestoresTheTerminal) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        lumora_test::TerminalScreen t;
        ASSERT_TRUE(t.Start({PIM_SCREEN_PROGRAM, "message", "1", "Waiting", "0"}, {{"HOSTSIM_DIR", host.str()}}));
        ASSERT_TRUE(t.WaitForText(10, 29, "Waiting")) << t.Dump();
        EXPECT_FALSE(t.ModesAreOriginal());  // raw while the screen runs
        t.Signal(signalNumber);
        int status = 0;
        ASSERT_TRUE(t.WaitForExit(&status));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_TRUE(t.ModesAreOriginal()) << signalNumber;
    }
}

TEST_F(PimScreenSignals, BreakKeepsTheScreenRunning) {
    Open({"message", "1", "Waiting", "0"});
    ExpectText(10, 29, "Waiting");
    term.Signal(SIGINT);
    Press(keys::Right);
    EXPECT_TRUE(term.WaitFor([&] { return CellsHaveColors(12, 39, 10, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY); }))
        << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "11");
}

// ---- Word wrapping ---------------------------------------------------------------------------------

TEST(PimWrapText, BreaksAtBlanksNewlinesAndWidth) {
    struct Case {
        const char* text;
        uint32_t mostLines, width;
        std::vector<std::string> lines;
        uint32_t longest;
    };
    const std::vector<Case> cases = {
        {"", 5, 10, {}, 0},
        {"abc", 0, 10, {}, 0},
        {"abc", 5, 81, {}, 0},
        {"\r\n\nhello world", 5, 20, {"hello world"}, 11},
        // A blank just after the width gives a line of exactly the width.
        {"abcde fgh", 5, 5, {"abcde", "fgh"}, 5},
        {"ab cd efgh", 5, 6, {"ab cd", "efgh"}, 5},
        // No blank within reach: cut at the width.
        {"abcdefghij", 5, 4, {"abcd", "efgh", "ij"}, 4},
        // Each further newline adds an empty line; blanks after a break are skipped.
        {"one\n\n\ntwo\n   three", 9, 10, {"one", "", "", "two", "three"}, 5},
        {"a b c d e f", 2, 3, {"a b", "c d"}, 3},
        {"line\r\nnext", 5, 10, {"line", "next"}, 4},
    };
    for (const Case& c : cases) {
        char lines[10][PIM_WRAP_LINE_SIZE] = {};
        uint32_t count = 99, longest = 99;
        ASSERT_EQ(PimWrapText(c.text, lines, &count, &longest, c.mostLines, c.width), KOR_SUCCESS);
        std::vector<std::string> got(lines, lines + count);
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_EQ(longest, c.longest) << c.text;
    }
}

}  // namespace
