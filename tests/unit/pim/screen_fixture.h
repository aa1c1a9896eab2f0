// The screens of the console library run in the screen program on a pseudo-terminal and
// read back through a terminal emulator: one fixture for every screen test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "pim.h"
#include "support.h"
#include "terminal_screen.h"

namespace lumora_test {

// Box characters as the terminal draws them from the console's line-drawing output.
inline const std::string kTopLeft = "\u250C", kTopRight = "\u2510", kBottomLeft = "\u2514", kBottomRight = "\u2518",
                         kHorizontal = "\u2500", kVertical = "\u2502";

class PimScreenFixture : public ::testing::Test {
protected:
    // Starts the program on the screen `arguments` name; its host is an empty folder.
    void Open(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> environment = {}) {
        arguments.insert(arguments.begin(), PIM_SCREEN_PROGRAM);
        environment.emplace_back("HOSTSIM_DIR", host.str());
        ASSERT_TRUE(term.Start(arguments, environment));
    }
    // Waits for `text` at row, column (the screen is drawn).
    void ExpectText(int row, int column, const std::string& text) {
        EXPECT_TRUE(term.WaitForText(row, column, text))
            << "wanted \"" << text << "\" at " << row << "," << column << term.Dump();
    }
    void Press(const std::string& key) { ASSERT_TRUE(term.Press(key)) << term.Dump(); }
    // The program ends normally with the terminal in its original modes; its result.
    std::string Finish() {
        int status = 0;
        EXPECT_TRUE(term.WaitForExit(&status)) << term.Dump();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(term.ModesAreOriginal());
        return term.Result();
    }
    // Waits for `width` cells at row, column in the focus colours of the default scheme.
    bool FocusedAt(int row, int column, int width) {
        return term.WaitFor([&] { return CellsHaveColors(row, column, width, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY); });
    }
    // Waits for the cursor to stand at row, column.
    bool CursorAt(int row, int column) {
        int r = -1, c = -1;
        bool at = term.WaitFor([&] {
            term.Cursor(&r, &c);
            return r == row && c == column;
        });
        EXPECT_TRUE(at) << "cursor at " << r << "," << c << ", wanted " << row << "," << column;
        return at;
    }
    // Colours of a run of cells, all alike: foreground, background.
    bool CellsHaveColors(int row, int column, int count, int foreground, int background) {
        for (int c = column; c < column + count; c++) {
            if (term.Foreground(row, c) != foreground || term.Background(row, c) != background) {
                return false;
            }
        }
        return true;
    }

    TempDir host;
    TerminalScreen term;
};

}  // namespace lumora_test
