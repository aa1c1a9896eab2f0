// The single-register screens and the virtual-function picker on simulated adapters: the
// selectors a screen starts with, an edited selector re-reading the register, a value
// written at once (read back through the access layer after the screen).
#include <string>

#include "device_screen_fixture.h"

namespace {

using namespace lumora_test;

class SingleRegister : public PimDeviceScreenFixture {};

TEST_F(SingleRegister, PhyScreenStartsOnTheFamilysPage) {
    struct Case {
        const char* bus;
        const char* page;
    };
    for (const Case& c : {Case{"0x18", "0000"}, Case{"0x3b", "0001"}}) {
        SCOPED_TRACE(c.bus);
        OpenOnHost({"single", c.bus, "phy"});
        ASSERT_TRUE(WaitForAnywhere("[PHY Register]"));
        ExpectText(9, 31, "      PHY Page");
        ExpectText(11, 31, "        Offset");
        ExpectText(13, 31, "Register Value");
        ExpectText(15, 31, "[ESC] to Exit");
        ExpectText(9, 46, c.page);
        ExpectText(11, 46, "0000");
        Press(keys::Escape);
        EXPECT_EQ(Finish().substr(0, 2), "0 ");
    }
}

TEST_F(SingleRegister, AnEditedOffsetRereadsAndAnEditedValueIsWrittenAtOnce) {
    // The 10-gigabit adapter (its PHY starts on page 1).
    OpenOnHost({"single", "0x3b", "phy", "4", "2"});
    ASSERT_TRUE(WaitForAnywhere("[PHY Register]"));
    ASSERT_TRUE(term.WaitFor([&] { return term.Text(13, 46, 4).find(' ') == std::string::npos; })) << term.Dump();
    const std::string control = term.Text(13, 46, 4);
    Press(keys::Down);
    TypeIntoPopUp("0002");
    ExpectText(11, 46, "0002");
    // Register 2 (the upper half of the PHY identifier) is read at once.
    ASSERT_TRUE(term.WaitFor([&] { return term.Text(13, 46, 4) != control; })) << term.Dump();
    const std::string identifier = term.Text(13, 46, 4);
    // Every pass starts again on the first field.
    Press(keys::Down);
    TypeIntoPopUp("0004");
    Press(keys::Down);
    Press(keys::Down);
    TypeIntoPopUp("0DE1");
    ExpectText(13, 46, "0DE1");
    Press(keys::Escape);
    const std::string result = Finish();
    auto trimmed = identifier.substr(identifier.find_first_not_of('0'));
    EXPECT_EQ(result, "0 page=1 port=0 DE1 " + trimmed) << result;
}

TEST_F(SingleRegister, SidebandPortKeepsItsLowSixteenBits) {
    OpenOnHost({"single", "0x5e", "sideband"});
    ASSERT_TRUE(WaitForAnywhere("[QRHB SB Register]"));
    ExpectText(2, 3, "  QRHB Address");
    ExpectText(2, 18, "00000000");
    TypeIntoPopUp("12345678");
    ExpectText(2, 18, "00005678");
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "0 page=0 port=5678");
}

TEST_F(SingleRegister, VirtualFunctionPickerListsTheFunctionsOfThePhysicalFunction) {
    OpenOnHost({"vf", "0x18"}, "gigabit");
    ASSERT_TRUE(WaitForAnywhere("[Select a Virtual Function]"));
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere(" 01) ", &row, &column));
    EXPECT_NE(term.Row(row).find("1E6C-1520   24:16.0"), std::string::npos) << term.Dump();
    ExpectText(row + 1, column, "     Exit");
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "0 0000:18:10.0 vfs=1");
}

TEST_F(SingleRegister, VirtualFunctionPickerAnswersOneWithoutVirtualFunctions) {
    OpenOnHost({"vf", "0x18"});
    EXPECT_EQ(Finish(), "1 0000:00:00.0 vfs=0");
}

TEST_F(SingleRegister, EveryScreenDrawsItsWindowLabelsAndFields) {
    struct Case {
        const char* kind;
        const char* title;
        int labelRow;
        const char* label;
        int fieldRow;
        const char* field;
    };
    const Case cases[] = {
        {"sideband", "[QRHB SB Register]", 4, "        Offset", 4, "00000000"},
        {"mphy", "[mPHY Register]", 6, "Register Value", 4, "0000"},
        {"analog", "[Analog Register]", 2, "          Page", 2, "00"},
        {"i2c", "[I2C Combined Register]", 6, "   I2C Address", 2, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        OpenOnHost({"single", "0x5e", c.kind});
        ASSERT_TRUE(WaitForAnywhere(c.title));
        ExpectText(c.labelRow, 3, c.label);
        ExpectText(8, 3, "[ESC] to Exit");
        ExpectText(c.fieldRow, 18, c.field);
        Press(keys::Escape);
        EXPECT_EQ(Finish().substr(0, 2), "0 ");
    }
}

TEST_F(SingleRegister, TheAnalogPageOutlivesTheScreenInThePhyPage) {
    OpenOnHost({"single", "0x5e", "analog"});
    ASSERT_TRUE(WaitForAnywhere("[Analog Register]"));
    ExpectText(2, 18, "00");
    TypeIntoPopUp("3C");
    ExpectText(2, 18, "3C");
    Press(keys::Escape);
    EXPECT_EQ(Finish().substr(0, 9), "0 page=3C");
}

TEST_F(SingleRegister, MphyMenuReportsAModeChangeTheFamilyCannotMake) {
    OpenOnHost({"single", "0x5e", "menu"});
    ASSERT_TRUE(WaitForAnywhere("[mPHY Configuration Menu]"));
    EXPECT_TRUE(WaitForAnywhere(" SAPIS Mode"));
    Press("g");
    ASSERT_TRUE(WaitForAnywhere("Mode configuration failed!"));
    Press(keys::Enter);
    ASSERT_TRUE(WaitForAnywhere("[mPHY Configuration Menu]"));
    Press(keys::Escape);
    EXPECT_EQ(Finish().substr(0, 2), "0 ");
}

}  // namespace
