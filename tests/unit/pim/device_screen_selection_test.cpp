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

}  // namespace
