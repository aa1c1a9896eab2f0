// The debug-output menu on a pseudo-terminal: its check boxes follow the debug-print mask,
// F6 switches every category, F7 walks the output modes the platform supports.
#include <filesystem>
#include <string>

#include "kor_debug.h"
#include "pim.h"
#include "screen_fixture.h"

namespace {

namespace keys = lumora_test::keys;

class PimDebugMenuScreen : public lumora_test::PimScreenFixture {
protected:
    bool Star(int row, int column) { return term.Text(row, column - 3, 1) == "*"; }
};

// 26 categories stand 13 in each column; Enter switches one, F6 twice from 0x5 gives 0
// and then every category; Right goes across.
TEST_F(PimDebugMenuScreen, CheckBoxesFollowTheMask) {
    Open({"debugmenu", host.str(), "26", "0"});
    ASSERT_TRUE(FocusedAt(2, 8, 18)) << term.Dump();
    EXPECT_EQ(term.Text(0, 28, 21), "[Debug Print Options]");
    EXPECT_EQ(term.Text(2, 4, 22), "(*) Application Prints");
    EXPECT_EQ(term.Text(3, 4, 4), "( ) ");
    EXPECT_TRUE(Star(4, 8));  // MAC Register Writes, 0x4
    EXPECT_EQ(term.Text(14, 8, 15), "Link Reset Flow");
    EXPECT_EQ(term.Text(2, 48, 13), "Get Link Flow");
    EXPECT_EQ(term.Text(14, 48, 17), "Reserved For User");
    EXPECT_EQ(term.Text(15, 8, 2), "  ");
    Press(keys::Enter);
    EXPECT_TRUE(term.WaitFor([&] { return !Star(2, 8); })) << term.Dump();
    Press(keys::F(6));  // 0x4 is not 0: everything off
    EXPECT_TRUE(term.WaitFor([&] { return !Star(4, 8); })) << term.Dump();
    Press(keys::F(6));  // 0: everything on
    EXPECT_TRUE(term.WaitFor([&] { return Star(14, 48) && Star(3, 8); })) << term.Dump();
    Press(keys::Right);
    ASSERT_TRUE(FocusedAt(2, 48, 13)) << term.Dump();
    Press(keys::Enter);
    EXPECT_TRUE(term.WaitFor([&] { return !Star(2, 48); })) << term.Dump();
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "0 0xFFFFDFFF 0");
}

// This platform supports all three outputs: F7 goes from the debugger to the file, to the
// system log and back; a menu ending in file mode leaves the log open.
TEST_F(PimDebugMenuScreen, F7WalksTheOutputModes) {
    const std::string log = "debug.log";
    Open({"debugmenu", host.str(), "15", "0"});
    ASSERT_TRUE(FocusedAt(2, 8, 3)) << term.Dump();
    EXPECT_EQ(term.Text(16, 8, 7), "Fifteen");  // 15 categories: one column
    EXPECT_EQ(term.Text(2, 48, 3), "   ");
    EXPECT_TRUE(term.WaitForText(19, 4, "[ESC]   - Exit with current options. (Mode: Output to Debugger)"));
    EXPECT_EQ(term.Text(22, 4, 4), "[F7]");
    EXPECT_TRUE(term.WaitForText(22, 12, "- Send debug output to file")) << term.Dump();
    Press(keys::F(7));
    EXPECT_TRUE(term.WaitForText(19, 4, "[ESC]   - Exit with current options. (Mode: Output to File " + log + ")"))
        << term.Dump();
    EXPECT_TRUE(term.WaitForText(22, 12, "- Send debug output to syslog")) << term.Dump();
    Press(keys::F(7));
    EXPECT_TRUE(term.WaitForText(19, 4, "[ESC]   - Exit with current options. (Mode: Output to Syslog)    "))
        << term.Dump();
    EXPECT_TRUE(term.WaitForText(22, 12, "- Send debug output to debugger")) << term.Dump();
    Press(keys::F(7));
    EXPECT_TRUE(term.WaitForText(19, 4, "[ESC]   - Exit with current options. (Mode: Output to Debugger)"))
        << term.Dump();
    Press(keys::F(7));
    EXPECT_TRUE(term.WaitForText(22, 12, "- Send debug output to syslog")) << term.Dump();
    // Up from the first category goes round to the last button: [F7] switches the mode as
    // the key does.
    Press(keys::Up);
    ASSERT_TRUE(FocusedAt(22, 4, 4)) << term.Dump();
    Press(keys::Enter);
    EXPECT_TRUE(term.WaitForText(22, 12, "- Send debug output to debugger")) << term.Dump();
    Press(keys::Enter);
    EXPECT_TRUE(term.WaitForText(22, 12, "- Send debug output to file")) << term.Dump();
    Press(keys::Enter);
    EXPECT_TRUE(term.WaitForText(22, 12, "- Send debug output to syslog")) << term.Dump();
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "1 0x5 1");
    EXPECT_TRUE(std::filesystem::exists(host.str() + "/" + log));
}

}  // namespace
