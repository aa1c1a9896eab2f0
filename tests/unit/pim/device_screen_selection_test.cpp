// The device pickers on the default simulated host (one adapter of each family): the
// full-screen menu and the plain numbered list, their rows, keys and answers.
#include <string>

#include "device_screen_fixture.h"

namespace {

using namespace lumora_test;

class DeviceSelection : public PimDeviceScreenFixture {};

TEST_F(DeviceSelection, FullScreenMenuListsEveryFunctionAndAnswersTheChosenLocation) {
    OpenOnHost({"select", "1", "always"});
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("[Select a Device]"));
    ASSERT_TRUE(WaitForAnywhere("Num Description", &row, &column));
    EXPECT_TRUE(WaitForAnywhere("Blink Adapter = B"));
    EXPECT_TRUE(WaitForAnywhere("Switch Description = N"));
    // One row per function, in location order: the number, the name padded to 52 columns,
    // the ids and the location; then the Exit item.
    const char* locations[] = {"0000:18:00.0", "0000:3B:00.0", "0000:5E:00.0", "0000:AF:00.0"};
    const char* ids[] = {"1E6C-1521", "1E6C-1563", "1E6C-1572", "1E6C-1592"};
    for (int i = 0; i < 4; i++) {
        ExpectText(row + 1 + i, column + 53, std::string(ids[i]) + " " + locations[i]);
        EXPECT_EQ(term.Text(row + 1 + i, column, 4), "00" + std::to_string(i + 1) + " ");
    }
    ExpectText(row + 5, column, "    Exit");
    // The first row starts focused.
    EXPECT_TRUE(FocusedAt(row + 1, column, 20)) << term.Dump();
    Press(keys::Down);
    Press(keys::Down);
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 0000:5e:00.0 count=4");
}

TEST_F(DeviceSelection, ExitItemAndItsHotKeyLeaveWithUserExit) {
    for (const std::string& how : {std::string("x"), std::string("enter")}) {
        SCOPED_TRACE(how);
        OpenOnHost({"select", "1", "always"});
        ASSERT_TRUE(WaitForAnywhere("    Exit"));
        if (how == "x") {
            Press("x");
        } else {
            for (int i = 0; i < 4; i++) {
                Press(keys::Down);
            }
            Press(keys::Enter);
        }
        EXPECT_EQ(Finish(), "486C2000 0000:00:00.0 count=4");
    }
}

TEST_F(DeviceSelection, ASingleFunctionIsChosenWithoutAScreenUnlessAlwaysAsked) {
    auto onlyFirst = [](nlohmann::json& d) { d["functions"] = nlohmann::json::array({d["functions"][0]}); };
    OpenOnHost({"select", "1"}, "default", onlyFirst);
    EXPECT_EQ(Finish(), "0 0000:18:00.0 count=1");
    EXPECT_EQ(term.Raw().find("[Select a Device]"), std::string::npos);
    OpenOnHost({"select", "1", "always"}, "default", onlyFirst);
    ASSERT_TRUE(WaitForAnywhere("[Select a Device]"));
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 0000:18:00.0 count=1");
}

TEST_F(DeviceSelection, AnEmptyHostSaysSoAndAnswersUserExit) {
    OpenOnHost({"select", "1"}, "empty");
    ASSERT_TRUE(WaitForAnywhere("No devices located"));
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "486C2000 0000:00:00.0 count=0");
}

TEST_F(DeviceSelection, TheInUseAdapterIsMarkedAndCanStillBeChosen) {
    OpenOnHost({"select", "1", "inuse", "0x3b"});
    ASSERT_TRUE(WaitForAnywhere("*** Currently in-use adapter - do not select! ***"));
    int row = -1;
    WaitForAnywhere("*** Currently in-use", &row);
    EXPECT_NE(term.Row(row).find("0000:3B:00.0"), std::string::npos) << term.Row(row);
    Press(keys::Down);
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 0000:3b:00.0 count=4");
}

TEST_F(DeviceSelection, AFunctionNoModuleKnowsShowsItsClassName) {
    // A display adapter of another vendor beside the default functions.
    auto withDisplay = [](nlohmann::json& d) {
        nlohmann::json other = d["functions"][0];
        other["location"] = "0000:02:00.0";
        other["vendor_id"] = "0x1234";
        other["device_id"] = "0x5678";
        other["class"] = "0x030000";
        other["interface"] = "vmnic9";
        other.erase("driver");
        d["functions"].push_back(other);
    };
    OpenOnHost({"select", "1", "always"}, "default", withDisplay);
    ASSERT_TRUE(WaitForAnywhere("Unsupported"));
    int row = -1;
    WaitForAnywhere("Unsupported", &row);
    EXPECT_NE(term.Row(row).find("001 Unsupported Display Adapter"), std::string::npos) << term.Dump();
    EXPECT_NE(term.Row(row).find("1234-5678 0000:02:00.0"), std::string::npos) << term.Dump();
    Press("x");
    EXPECT_EQ(Finish(), "486C2000 0000:00:00.0 count=5");
}

TEST_F(DeviceSelection, PlainListTakesANumberAndAsksAgainForAnythingElse) {
    OpenOnHost({"plain", "1", "always"});
    ASSERT_TRUE(WaitForAnywhere("Enter Device Number or 'exit' to quit (Driverless Mode): "));
    EXPECT_TRUE(WaitForAnywhere(" 01) "));
    EXPECT_TRUE(WaitForAnywhere("1E6C-1592  175:00.0 "));
    // 0, a number past the count and a word ask again; 2 is the second function.
    for (const std::string& typed : {std::string("0"), std::string("5"), std::string("two")}) {
        const size_t prompts = term.Raw().size();
        ASSERT_TRUE(term.Type(typed + "\r"));
        EXPECT_TRUE(term.WaitFor([&] { return term.Raw().find("Enter Device Number", prompts) != std::string::npos; }))
            << typed << term.Dump();
    }
    ASSERT_TRUE(term.Type("2\r"));
    EXPECT_EQ(Finish(), "0 0000:3b:00.0 count=4");
}

TEST_F(DeviceSelection, PlainListLeavesOnExitOrQuitInAnyCase) {
    for (const std::string& word : {std::string("EXIT"), std::string("Quit")}) {
        SCOPED_TRACE(word);
        OpenOnHost({"plain", "1", "always"});
        ASSERT_TRUE(WaitForAnywhere("Enter Device Number"));
        ASSERT_TRUE(term.Type(word + "\r"));
        EXPECT_EQ(Finish(), "486C2000 0000:00:00.0 count=4");
    }
}

TEST_F(DeviceSelection, NSwitchesTheDescriptionToTheInterfaceName) {
    OpenOnHost({"select", "1", "always"});
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("Num Description", &row, &column));
    ExpectText(row + 1, column + 4, "Gigabit Ethernet Controller");
    Press("n");
    ASSERT_TRUE(WaitForAnywhere("Showing friendly interface name as description."));
    Press(keys::Enter);
    // Escape shows the list again, now with the host's interface names.
    Press(keys::Escape);
    ExpectText(row + 1, column + 4, "vmnic0 ");
    ExpectText(row + 4, column + 4, "vmnic3 ");
    Press("N");
    ASSERT_TRUE(WaitForAnywhere("Showing branding name as description."));
    Press(keys::Enter);
    Press(keys::Escape);
    ExpectText(row + 1, column + 4, "Gigabit Ethernet Controller");
    Press("x");
    EXPECT_EQ(Finish(), "486C2000 0000:00:00.0 count=4");
}

TEST_F(DeviceSelection, ASubstitutedDeviceIdShowsAfterTheRefresh) {
    OpenOnHost({"select", "1", "impersonate"});
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("Num Description", &row, &column));
    EXPECT_TRUE(WaitForAnywhere(" Select = Up/Down/[Enter]   Exit = X    Blink Adapter = B   Impersonate = I"));
    Press("i");
    ASSERT_TRUE(WaitForAnywhere("Enter the device ID to use for this function (vendor ID 1E6C)"));
    EXPECT_TRUE(WaitForAnywhere("1521"));
    ASSERT_TRUE(term.Type("1533"));
    Press(keys::Enter);  // on to OK
    Press(keys::Enter);
    ASSERT_TRUE(WaitForAnywhere("The device has been set to device id 0x1533."));
    Press(keys::Enter);
    Press(keys::Escape);
    ExpectText(row + 1, column + 53, "1E6C-1533 0000:18:00.0");
    ExpectText(row + 2, column + 53, "1E6C-1563 0000:3B:00.0");
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 0000:18:00.0 count=4");
}

TEST_F(DeviceSelection, BBlinksTheAdapterAndGivesTheListBack) {
    OpenOnHost({"select", "1", "always"});
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("Num Description", &row, &column));
    ExpectText(row + 5, column, "    Exit");
    Press(keys::Down);
    Press("b");
    EXPECT_TRUE(
        term.WaitFor([&] { return term.Raw().find("Blinking Adapter, press [ESC] to stop..") != std::string::npos; }));
    // A key typed while the adapter blinks is taken by the blink (only Escape stops it):
    // wait until its window is gone. The list is back as it was, the second row focused.
    EXPECT_TRUE(term.WaitFor([&] { return !Shows("Blinking Adapter"); })) << term.Dump();
    ExpectText(row + 2, column + 53, "1E6C-1563 0000:3B:00.0");
    EXPECT_TRUE(FocusedAt(row + 2, column, 20)) << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 0000:3b:00.0 count=4");
}

TEST_F(DeviceSelection, EighteenDevicesOrMoreAreCountedInTheTitleAndScroll) {
    OpenOnHost({"select", "1", "always"}, "gigabit");
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("Num Description", &row, &column));
    ASSERT_TRUE(WaitForAnywhere("[Select a Device ("));
    int titleRow = -1, titleColumn = -1;
    term.Find("[Select a Device (", &titleRow, &titleColumn);
    const std::string title = term.Text(titleRow, titleColumn, 30);
    const int count = std::stoi(title.substr(18));
    EXPECT_GE(count, 18) << title;
    EXPECT_EQ(title.substr(18, title.find(')') - 18), std::to_string(count) + " found") << title;
    // Seventeen rows at a time: going down past them scrolls the list.
    for (int i = 0; i < 17; i++) {
        Press(keys::Down);
    }
    EXPECT_TRUE(WaitForAnywhere("018 "));
    EXPECT_FALSE(Shows("001 ")) << term.Dump();
    Press(keys::Enter);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, 2), "0 ") << result;
    EXPECT_EQ(result.substr(result.find("count=")), "count=" + std::to_string(count));
}

}  // namespace
