// Selection screens, menu screens, menu bars and the file-open dialog on a pseudo-terminal,
// read back through a terminal emulator; and the limits of a selection screen's set-up.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pim.h"
#include "screen_fixture.h"

namespace {

using lumora_test::kTopLeft;
using lumora_test::PimScreenFixture;
namespace keys = lumora_test::keys;

class PimSelectionScreen : public PimScreenFixture {};

// Seven items in five visible rows: the window (12 x 9, centred, one row up for scrolling)
// shows marks above and below the list, and follows the focus down.
TEST_F(PimSelectionScreen, ScrollingListShowsMarksAndFollowsTheFocus) {
    Open({"select", "5", "0"});
    ASSERT_TRUE(FocusedAt(9, 35, 5)) << term.Dump();
    EXPECT_EQ(term.Text(7, 34, 1), kTopLeft);
    EXPECT_EQ(term.Text(7, 35, 8), "[ Pick ]");
    const std::vector<std::string> shown = {"Alpha  ", "Bravo  ", "Charlie", "Delta  ", "Echo   "};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(term.Text(9 + i, 35, 7), shown[i]) << term.Dump();
    }
    EXPECT_EQ(term.Text(8, 38, 3), "---");
    EXPECT_EQ(term.Text(14, 38, 3), " \\/");
    EXPECT_EQ(term.Text(23, 2, 11), "About Alpha");
    // The hot-key letter of an unfocused item stands in the hot-key colours.
    EXPECT_EQ(term.Foreground(10, 35), PIM_COLOR_YELLOW);
    EXPECT_EQ(term.Foreground(10, 36), PIM_COLOR_WHITE);
    for (int i = 0; i < 5; i++) {
        Press(keys::Down);
    }
    ASSERT_TRUE(FocusedAt(13, 35, 7)) << term.Dump();
    EXPECT_EQ(term.Text(13, 35, 7), "Foxtrot");
    EXPECT_EQ(term.Text(9, 35, 5), "Bravo");
    EXPECT_EQ(term.Text(8, 38, 3), " /\\");
    EXPECT_EQ(term.Text(23, 2, 13), "About Foxtrot");
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 5 5");
}

// Six visible rows for seven items do not scroll: all seven rows are shown, without marks.
TEST_F(PimSelectionScreen, SixVisibleRowsOfSevenDoNotScroll) {
    Open({"select", "6", "1"});
    ASSERT_TRUE(FocusedAt(10, 35, 5)) << term.Dump();  // Bravo, selected, on the second row
    EXPECT_EQ(term.Text(9, 35, 5), "Alpha");
    EXPECT_EQ(term.Text(15, 35, 5), "Romeo");
    EXPECT_EQ(term.Text(8, 34, 1), kTopLeft);
    // Without scrolling a page is the whole list less one.
    Press(keys::PageDown);
    ASSERT_TRUE(FocusedAt(15, 35, 5)) << term.Dump();
    Press(keys::Up);
    ASSERT_TRUE(FocusedAt(14, 35, 7)) << term.Dump();
    Press(keys::PageUp);
    ASSERT_TRUE(FocusedAt(9, 35, 5)) << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 0 0");
}

// Capital R and Insert ask for a refresh (-2) even though an item's hot key is R; a small
// r picks that item; Escape and a closing key action cancel (-1).
TEST_F(PimSelectionScreen, KeysThatEndTheScreen) {
    struct Case {
        std::string key;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"R", "0 254 -2"}, {keys::Insert, "0 254 -2"}, {"r", "0 6 6"}, {"c", "0 2 2"},
        {"x", "0 255 -1"}, {keys::Escape, "0 255 -1"}, {"q", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Open({"select", "0", "0"});
        ASSERT_TRUE(FocusedAt(9, 35, 5)) << term.Dump();
        Press(c.key);
        if (c.result == nullptr) {
            // A key that is neither an action nor a hot key changes nothing.
            Press(keys::Down);
            ASSERT_TRUE(FocusedAt(10, 35, 5)) << term.Dump();
            Press(keys::Enter);
            EXPECT_EQ(Finish(), "0 1 1");
        } else {
            EXPECT_EQ(Finish(), c.result);
        }
    }
}

TEST_F(PimSelectionScreen, HotKeysOffIgnoreLetters) {
    Open({"select", "0", "0", "0"});
    ASSERT_TRUE(FocusedAt(9, 35, 5)) << term.Dump();
    EXPECT_EQ(term.Foreground(10, 35), PIM_COLOR_WHITE);
    Press("c");
    Press(keys::Down);
    ASSERT_TRUE(FocusedAt(10, 35, 5)) << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 1 1");
}

// A menu with descriptions: the duplicated hot key is reported, the menu is still built,
// the description of the focused row stands in the box below, and a hot key chooses.
TEST_F(PimSelectionScreen, MenuReportsADuplicatedHotKeyAndAnswersTheRow) {
    Open({"menu", "full", "0"});
    int row = 0, column = 0;
    ASSERT_TRUE(term.WaitFor([&] { return term.Find("Duplicated 'a' HotKey detected !!!", &row, &column); }))
        << term.Dump();
    Press(keys::Enter);
    ASSERT_TRUE(FocusedAt(9, 35, 3)) << term.Dump();
    EXPECT_EQ(term.Text(10, 35, 6), "Delete");
    EXPECT_EQ(term.Text(11, 35, 5), "Again");
    EXPECT_TRUE(term.Find("[Action Description]", &row, &column));
    EXPECT_EQ(row, 21);
    EXPECT_EQ(term.Text(22, 3, 13), "Adds an entry");
    Press(keys::Down);
    EXPECT_TRUE(term.WaitForText(22, 3, "Deletes the entry")) << term.Dump();
    Press("d");
    EXPECT_EQ(Finish(), "0 1");
}

TEST_F(PimSelectionScreen, FilteredMenuAnswersTheTableRow) {
    for (const auto& [key, result] : std::vector<std::pair<std::string, std::string>>{
             {keys::Down, "0 2"}, {keys::Escape, "0 255"}, {"R", "0 254"}}) {
        Open({"menu", "filtered", "0"});
        // The rows shown share a hot key: the warning comes first.
        ASSERT_TRUE(term.WaitForText(10, 22, "Duplicated 'a' HotKey detected !!!")) << term.Dump();
        Press(keys::Enter);
        ASSERT_TRUE(FocusedAt(10, 35, 3)) << term.Dump();
        EXPECT_EQ(term.Text(11, 35, 5), "Again");
        Press(key);
        if (key == keys::Down) {
            ASSERT_TRUE(FocusedAt(11, 35, 5)) << term.Dump();
            Press(keys::Enter);
        }
        EXPECT_EQ(Finish(), result) << key;
    }
}

TEST_F(PimSelectionScreen, MenuBarRunsAlongRowZero) {
    Open({"menu", "bar", "0"});
    ASSERT_TRUE(FocusedAt(0, 1, 3)) << term.Dump();
    EXPECT_EQ(term.Text(0, 6, 6), "Delete");
    EXPECT_EQ(term.Text(0, 14, 5), "Again");
    Press(keys::Right);
    ASSERT_TRUE(FocusedAt(0, 6, 6)) << term.Dump();
    Press(keys::Right);
    ASSERT_TRUE(FocusedAt(0, 14, 5)) << term.Dump();
    Press(keys::Left);
    ASSERT_TRUE(FocusedAt(0, 6, 6)) << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 1");
}

// ---- File-open dialog ------------------------------------------------------------------------

class PimFileDialogScreen : public PimSelectionScreen {
protected:
    void SetUp() override {
        root = host.str() + "/files";
        std::filesystem::create_directories(root + "/sub");
        std::ofstream(root + "/sub/inner.txt") << "x";
        std::ofstream(root + "/top.txt") << "x";
        folder = std::filesystem::canonical(root).string() + "/";
    }
    std::string root, folder;
};

// Directories first; choosing one lists it; a file gives the folder and its name; the
// working directory is the first one afterwards.
TEST_F(PimFileDialogScreen, EntersAFolderAndPicksAFile) {
    Open({"filedialog", root, "0"});
    ASSERT_TRUE(FocusedAt(9, 25, 2)) << term.Dump();
    EXPECT_EQ(term.Text(10, 25, 3), "sub");
    EXPECT_EQ(term.Text(11, 25, 7), "top.txt");
    EXPECT_EQ(term.Text(22, 3, 19 + (int)folder.size()), "[F8] Manual Entry  " + folder);
    Press(keys::Down);
    ASSERT_TRUE(FocusedAt(10, 25, 3)) << term.Dump();
    Press(keys::Enter);
    // Two entries: the window is one row lower.
    ASSERT_TRUE(term.WaitForText(11, 25, "inner.txt")) << term.Dump();
    ASSERT_TRUE(FocusedAt(10, 25, 2)) << term.Dump();
    EXPECT_EQ(term.Text(22, 3, 23 + (int)folder.size()), "[F8] Manual Entry  " + folder + "sub/");
    Press(keys::Down);
    Press(keys::Enter);
    EXPECT_EQ(Finish(), folder + "sub/inner.txt in " + folder);
}

TEST_F(PimFileDialogScreen, ParentFolderAndEscape) {
    Open({"filedialog", root + "/sub", "1"});
    ASSERT_TRUE(FocusedAt(10, 25, 2)) << term.Dump();
    EXPECT_EQ(term.Text(22, 3, 4 + (int)folder.size()), folder + "sub/");
    Press(keys::Enter);  // ".." lists the parent folder
    ASSERT_TRUE(term.WaitForText(11, 25, "top.txt")) << term.Dump();
    EXPECT_TRUE(term.WaitForText(22, 3, folder + " ")) << term.Dump();
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "(none) in " + folder + "sub/");
}

TEST_F(PimFileDialogScreen, ManualEntryThroughF8) {
    Open({"filedialog", root, "0"});
    ASSERT_TRUE(FocusedAt(9, 25, 2)) << term.Dump();
    Press(keys::F(8));
    ASSERT_TRUE(term.WaitFor([&] { return CellsHaveColors(12, 4, 68, PIM_COLOR_BLACK, PIM_COLOR_LIGHT_GREY); }))
        << term.Dump();
    ASSERT_TRUE(term.Type("/some/file"));
    Press(keys::Enter);
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "/some/file in " + folder);
}

// ---- Limits of the set-up (no drawing) --------------------------------------------------------

TEST(PimSelectionLimits, ItemsActionsAndMenuTables) {
    PIM_SELECTION_SCREEN screen;
    ASSERT_EQ(PimInitializeSelectionScreen(&screen), KOR_SUCCESS);
    uint8_t index = 0;
    for (uint32_t i = 0; i < 255; i++) {
        ASSERT_EQ(PimAddSelectionItemChecked(&screen, "item", false, 0, &index), KOR_SUCCESS);
    }
    EXPECT_EQ(index, 254);
    EXPECT_EQ(PimAddSelectionItemChecked(&screen, "item", false, 0, &index), PIM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(PimCheckSelectionItemCount(&screen), 255u);
    uint32_t wide = 0;
    ASSERT_EQ(PimAddSelectionItem(&screen, "one more", false, 0, &wide), KOR_SUCCESS);
    EXPECT_EQ(wide, 255u);
    EXPECT_EQ(PimCheckSelectionItemCount(&screen), 0xFFFFFFFFu);
    uint8_t result = 7;
    EXPECT_EQ(PimShowSelectionScreen(&screen, &result), PIM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(result, 7);
    // Removing an item keeps every Id its index.
    ASSERT_EQ(PimRemoveSelectionItem(&screen, 3), KOR_SUCCESS);
    EXPECT_EQ(PimGetSelectionItem(&screen, 3)->Control.Id, 3u);
    EXPECT_EQ(PimGetSelectionItemCount(&screen), 255u);
    EXPECT_EQ(PimRemoveSelectionItem(&screen, 255), KOR_INVALID_PARAMETER);
    for (uint32_t i = 0; i < PIM_SELECTION_MAX_ACTIONS; i++) {
        ASSERT_EQ(PimAddSelectionKeyAction(&screen, PimCloseSelectionScreen, 'a', &screen), KOR_SUCCESS);
    }
    EXPECT_EQ(PimAddSelectionExtendedKeyAction(&screen, PimCloseSelectionScreen, 1, &screen), PIM_STATUS_OUT_OF_RANGE);
    // Texts are cut to 79 characters; a long description is cut in the caller's buffer.
    std::string long_text(100, 'x');
    ASSERT_EQ(PimSetSelectionItemDescription(&screen, 0, long_text.data()), KOR_SUCCESS);
    EXPECT_EQ(strlen(long_text.c_str()), 79u);
    EXPECT_EQ(strlen(PimGetSelectionItem(&screen, 0)->Description), 79u);
    EXPECT_EQ(PimSetSelectionItemDescription(&screen, 999, long_text.data()), KOR_INVALID_PARAMETER);
    EXPECT_EQ(PimSelectSelectionItem(&screen, 255), KOR_INVALID_PARAMETER);
    EXPECT_EQ(PimFreeSelectionScreen(&screen), KOR_SUCCESS);
    EXPECT_EQ(PimGetSelectionItemCount(&screen), 0u);

    // A menu table of 256 rows is refused before anything is drawn.
    std::vector<PIM_MENU_ITEM> table(256, PIM_MENU_ITEM{'a', "row", nullptr});
    table.push_back({0, "End", nullptr});
    result = 3;
    EXPECT_EQ(PimCreateMenuScreen(&screen, "t", table.data(), &result, true), PIM_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(result, 3);
}

}  // namespace
