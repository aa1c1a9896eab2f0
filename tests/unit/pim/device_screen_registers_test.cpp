// The register list screens on a simulated gigabit adapter: live values of the listed
// registers, in-place edits written back by read-modify-write (read back through the
// access layer after the screen), bit-fields, the dump file, read-only lists and the
// layout limits.
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device_screen_fixture.h"

namespace {

using namespace lumora_test;

class RegisterList : public PimDeviceScreenFixture {};

TEST_F(RegisterList, MacListShowsLiveValuesAndAnEditReachesTheDevice) {
    OpenOnHost({"regs", "0x18", "0", "0x5400:0:0:0:0:RAL0", "0x5408:0:0:0:0:RAL1"});
    ASSERT_TRUE(WaitForAnywhere("[ Registers ]"));
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("RAL0", &row, &column));
    EXPECT_EQ(column, 2);
    ExpectText(row, 7, "0x05400");
    ExpectText(row + 1, 7, "0x05408");
    ExpectText(22, 2, "[F3] Dump to File  [F5] Refresh Screen  [ESC] Exit");
    // The first value field has the focus; typing a value writes it at once.
    EXPECT_TRUE(FocusedAt(row, 16, 8)) << term.Dump();
    TypeIntoPopUp("12345678");
    ExpectText(row, 16, "12345678");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, 11), "0 12345678 ") << result;
}

TEST_F(RegisterList, ABitFieldEditChangesOnlyItsBits) {
    OpenOnHost({"regs", "0x18", "0", "0x5400:0:0:0:0:RAL0", "0x5400:28:1:0:0:RAL0 bit 28", "0x5400:4:8:0:0:RAL0 7:4"});
    int row = -1;
    ASSERT_TRUE(WaitForAnywhere("RAL0 bit 28", &row));
    TypeIntoPopUp("A0000005");
    ExpectText(row - 1, 23, "A0000005");
    // The one-bit field shows one digit, the eight-bit field two, both from the new value.
    ExpectText(row, 23, "0");
    EXPECT_EQ(term.Text(row, 24, 1), " ");
    ExpectText(row + 1, 23, "00");
    Press(keys::Down);
    TypeIntoPopUp("1");
    Press(keys::Down);
    Press(keys::Down);
    TypeIntoPopUp("7C");
    ExpectText(row - 1, 23, "B00007C5");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, 11), "0 B00007C5 ") << result;
}

TEST_F(RegisterList, DumpWritesTheHeadingAndOneLinePerRegister) {
    OpenOnHost({"regs", "0x18", "0", "0x5400:0:0:0:0:RAL0", "0x5408:0:0:0:0:RAL1"});
    ASSERT_TRUE(WaitForAnywhere("RAL1"));
    TypeIntoPopUp("0000BEEF");
    ExpectText(2, 16, "0000BEEF");
    Press(keys::F(3));
    ASSERT_TRUE(WaitForAnywhere("Please enter filename to dump contents:"));
    const std::string path = hostDir + "/dump.txt";
    ASSERT_TRUE(term.Type("dump.txt"));
    Press(keys::Enter);  // on to OK
    Press(keys::Enter);
    ExpectText(2, 16, "0000BEEF");
    Press(keys::Escape);
    Finish();
    const std::string dump = ReadWholeFile(path);
    const std::string ral1 = dump.substr(dump.rfind("0x05408  "));
    EXPECT_EQ(dump.substr(0, dump.find("0x05408")),
              "MAC Registers\nOffset   Value     Description\n0x05400  0000BEEF  RAL0\n");
    EXPECT_EQ(ral1.size(), std::string("0x05408  00000000  RAL1\n").size()) << dump;
    EXPECT_EQ(ral1.substr(ral1.size() - 7), "  RAL1\n") << dump;
}

TEST_F(RegisterList, ReadOnlyListIgnoresEnterAndRereadsOnF5) {
    OpenOnHost({"regs", "0x18", "0", "view", "0x5400:0:0:0:0:RAL0"});
    ASSERT_TRUE(WaitForAnywhere("[ MAC view ]"));
    ExpectText(2, 2, "RAL0");
    ASSERT_TRUE(term.WaitFor([&] { return term.Text(2, 16, 8).find(' ') == std::string::npos; })) << term.Dump();
    const std::string before = term.Text(2, 16, 8);
    Press(keys::Enter);
    Press(keys::F(7));
    Press("5");
    Press(keys::F(5));
    ExpectText(2, 16, before);
    EXPECT_FALSE(Shows("Hex: ")) << term.Dump();
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, result.find(" page")), "0 " + before.substr(before.find_first_not_of('0'))) << result;
}

TEST_F(RegisterList, AListWiderThanTheScreenIsRefusedBeforeAnythingIsDrawn) {
    const std::string name(70, 'N');
    OpenOnHost({"regs", "0x18", "0", "0x5400:0:0:0:0:" + name});
    // 8 value digits + 70 + 4 + an offset column of 8 is 90 columns: 15 too many.
    ASSERT_TRUE(WaitForAnywhere("Internal Error: Screen exceeds horizontal columns by 15 characters"));
    EXPECT_FALSE(Shows("[ Registers ]"));
    Press(keys::Enter);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, 9), "C86C1007 ") << result;
}

TEST_F(RegisterList, TwentyOneRegistersStandInTwoColumns) {
    std::vector<std::string> arguments = {"regs", "0x18", "0"};
    for (int i = 0; i < 21; i++) {
        char entry[64];
        snprintf(entry, sizeof entry, "0x%X:0:0:0:0:R%02d", 0x5400 + 8 * i, i);
        arguments.push_back(entry);
    }
    OpenOnHost(arguments);
    ASSERT_TRUE(WaitForAnywhere("R20"));
    // Ten on the left (names of 3, offsets of 8, values of 8), eleven on the right.
    ExpectText(2, 2, "R00");
    ExpectText(11, 2, "R09");
    ExpectText(2, 3 + 8 + 8 + 6, "R10");
    ExpectText(12, 25, "R20");
    ExpectText(2, 3 + 3 + 8 + 8 + 7, "0x05450");
    // The right column's values: eight hexadecimal digits from column 38.
    EXPECT_TRUE(term.WaitFor([&] {
        const std::string value = term.Text(12, 3 + 3 + 16 + 8 + 8, 8);
        return value.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    })) << term.Dump();
    // Right goes across to the entry ten further on.
    Press(keys::Right);
    EXPECT_TRUE(FocusedAt(2, 3 + 3 + 16 + 8 + 8, 8)) << term.Dump();
    Press(keys::Escape);
    EXPECT_EQ(Finish().substr(0, 2), "0 ");
}

TEST_F(RegisterList, AFailedReadShowsItsStatusInsteadOfAValue) {
    // The gigabit family has no auxiliary register space.
    OpenOnHost({"regs", "0x18", "6", "0x10:0:0:6:0:AUX"});
    ASSERT_TRUE(WaitForAnywhere("AUX"));
    ASSERT_TRUE(WaitForAnywhere("Read of 0x10 failed: status 0xC86A0003"));
    Press(keys::Escape);
    EXPECT_EQ(Finish().substr(0, 2), "0 ");
}

TEST_F(RegisterList, MixedListRightAlignsNarrowFieldsAndWritesEachInItsOwnSpace) {
    // A MAC register and a PHY register (page 1, whole register: four digits) in one list.
    OpenOnHost({"regs", "0x3b", "9", "0xA200:0:0:0:0:RAL0", "0x4:0:0:1:1:PHY advert"});
    int row = -1;
    ASSERT_TRUE(WaitForAnywhere("PHY advert", &row));
    // Names of 10, an offset column of 7: the value area starts at column 21.
    ExpectText(row, 10 + 3, "0x00004");
    // Four digits at the right end of the area, blanks before them.
    EXPECT_TRUE(term.WaitFor([&] {
        return term.Text(row, 25, 4).find_first_not_of("0123456789ABCDEF") == std::string::npos;
    })) << term.Dump();
    EXPECT_EQ(term.Text(row, 21, 4), "    ");
    Press(keys::Down);
    TypeIntoPopUp("0DE1");
    ExpectText(row, 25, "0DE1");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_NE(result.find(" DE1 "), std::string::npos) << result;
}

TEST_F(RegisterList, PhyListShowsTheDetailsPaneAndRefusesOffsetsOnATenGigabitAdapter) {
    OpenOnHost({"regs", "0x3b", "1", "0x2", "0x3", "0x4"});
    ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
    ExpectText(2, 3, "[PHY Registers]");
    ExpectText(4, 33, "PHY Address:  0x");
    ExpectText(10, 33, "PHY Page:     0x1");
    ExpectText(21, 2, "[F7] Set PHY Page  [F8] Set Phy Address [F9] Set Offset");
    // The window stops at column 58; the offsets of PHY lists have four digits; the values
    // are the PHY's: register 2 is the upper half of the identifier the vendor line names.
    ExpectText(0, 58, kTopRight);
    ExpectText(4, 3, "0x0002");
    ExpectText(4, 10, "0154");
    ExpectText(8, 33, "PHY Vendor:   Ostra");
    Press(keys::F(9));
    ASSERT_TRUE(WaitForAnywhere("Not Supported by this adapter"));
    Press(keys::Enter);
    // F7 sets the page the registers are read with.
    Press(keys::F(7));
    ASSERT_TRUE(WaitForAnywhere("Enter PHY Page in Hexadecimal"));
    Press(keys::Backspace);
    ASSERT_TRUE(term.Type("2"));
    Press(keys::Enter);
    Press(keys::Enter);
    ExpectText(10, 33, "PHY Page:     0x2");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_NE(result.find("page=2 "), std::string::npos) << result;
}

TEST_F(RegisterList, PhyListOnACopperGigabitAdapterShowsItsPhyAndAnEditReachesIt) {
    // The default host's gigabit adapter (gqai, copper) has its PHY at MDIO address 1 with
    // the identifier 0x015403A0; register 18 of that PHY keeps what is written.
    OpenOnHost({"regs", "0x18", "1", "0x2", "0x3", "0x12"});
    ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
    // The details pane, row by row from the identifier: OUI bits 31..10, model 9..4, revision 3..0.
    const struct {
        int row;
        const char* text;
    } pane[] = {{4, "PHY Address:  0x00000001"}, {5, "PHY OUI:      0x005500"}, {6, "PHY Model:    0x3A"},
                {7, "PHY Revision: 0x0"},        {8, "PHY Vendor:   Ostra "},   {10, "PHY Page:     0x0"}};
    for (const auto& line : pane) {
        ExpectText(line.row, 33, line.text);
    }
    EXPECT_FALSE(Shows("No PHY Found")) << term.Dump();
    // The values are the PHY's own: registers 2 and 3 are the two halves of its identifier.
    ExpectText(4, 3, "0x0002");
    ExpectText(4, 10, "0154");
    ExpectText(5, 3, "0x0003");
    ExpectText(5, 10, "03A0");
    ExpectText(6, 3, "0x0012");
    Press(keys::Down);
    Press(keys::Down);
    TypeIntoPopUp("BEEF");
    ExpectText(6, 10, "BEEF");
    // F5 reads every register again: the PHY holds the new value, the others are unchanged.
    Press(keys::F(5));
    ExpectText(6, 10, "BEEF");
    ExpectText(4, 10, "0154");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, result.find(" page=")), "0 154 3A0 BEEF") << result;
}

TEST_F(RegisterList, AGigabitFunctionWithoutAPhySaysSoAndShowsNoValue) {
    auto withoutPhy = [](nlohmann::json& d) {
        for (nlohmann::json& f : d["functions"]) {
            if (f["location"] == "0000:18:00.0") {
                f["faults"]["phy_absent"] = 1;
            }
        }
    };
    OpenOnHost({"regs", "0x18", "1", "0x2"}, "default", withoutPhy);
    ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
    ExpectText(4, 33, "No PHY Found");
    EXPECT_FALSE(Shows("PHY Address:")) << term.Dump();
    ASSERT_TRUE(WaitForAnywhere("Read of 0x2 failed: status 0x"));
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, 7), "0 fail:") << result;
}

TEST_F(RegisterList, PagedPhyEditOnAGigabitAdapterWritesOnlyTheSelectedPage) {
    // The gqn of the gigabit preset (copper) has a PHY whose registers 16 to 30 are paged
    // through register 31; F7 selects the page the list reads and writes.
    OpenOnHost({"regs", "0x1b", "1", "0x10"}, "gigabit");
    ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
    ExpectText(8, 33, "PHY Vendor:   Ostra ");
    ExpectText(10, 33, "PHY Page:     0x0");
    ExpectText(4, 3, "0x0010");
    ASSERT_TRUE(term.WaitFor([&] {
        return term.Text(4, 10, 4).find_first_not_of("0123456789ABCDEF") == std::string::npos;
    })) << term.Dump();
    const std::string pageZero = term.Text(4, 10, 4);
    ASSERT_NE(pageZero, "0ABC");
    const auto selectPage = [&](const std::string& page) {
        Press(keys::F(7));
        ASSERT_TRUE(WaitForAnywhere("Enter PHY Page in Hexadecimal"));
        Press(keys::Backspace);
        ASSERT_TRUE(term.Type(page));
        Press(keys::Enter);
        Press(keys::Enter);
        ExpectText(10, 33, "PHY Page:     0x" + page);
    };
    selectPage("2");
    TypeIntoPopUp("0ABC");
    ExpectText(4, 10, "0ABC");
    // Back on page 0 the register holds what it held; page 2 kept the edit.
    selectPage("0");
    ExpectText(4, 10, pageZero);
    selectPage("2");
    ExpectText(4, 10, "0ABC");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, result.find(" base=")), "0 ABC page=2") << result;
}

TEST_F(RegisterList, AWriteToTheGigabitPhyPageSelectMovesTheListToThatPage) {
    // Register 31 of the gqn's PHY selects the page by its bits 15..5; a write to any other
    // register leaves the page as it is.
    OpenOnHost({"regs", "0x1b", "1", "0x10", "0x1F"}, "gigabit");
    ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
    ExpectText(10, 33, "PHY Page:     0x0");
    TypeIntoPopUp("1234");
    ExpectText(4, 10, "1234");
    ExpectText(10, 33, "PHY Page:     0x0");
    Press(keys::Down);
    TypeIntoPopUp("0060");
    ExpectText(10, 33, "PHY Page:     0x3");
    // Page 3's register 16 is not page 0's.
    EXPECT_TRUE(term.WaitFor([&] { return term.Text(4, 10, 4) != "1234"; })) << term.Dump();
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_NE(result.find(" page=3 "), std::string::npos) << result;
}

TEST_F(RegisterList, OffsetsOnPhyListsAreRefusedBeyondTheFortyGigabitFamily) {
    OpenOnHost({"regs", "0xaf", "1", "0x2"});
    ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
    Press(keys::F(8));
    ASSERT_TRUE(WaitForAnywhere("Not Supported by this adapter"));
    Press(keys::Enter);
    Press(keys::Escape);
    EXPECT_EQ(Finish().substr(0, 2), "0 ");
}

TEST_F(RegisterList, AnEepromWordEditIsWrittenAndTheChecksumsFollow) {
    OpenOnHost({"regs", "0x18", "7", "0x3:0:0:7:0:Word 3", "0x4:0:0:7:0:Word 4"});
    int row = -1;
    ASSERT_TRUE(WaitForAnywhere("Word 4", &row));
    // EEPROM lists start on row 4 with four-digit words and offsets.
    EXPECT_EQ(row, 5);
    ExpectText(4, 9, "0x0003");
    TypeIntoPopUp("ABCD");
    ExpectText(4, 16, "ABCD");
    EXPECT_FALSE(Shows("KorUpdateManageabilityCrcs returned")) << term.Dump();
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, 7), "0 ABCD ") << result;
}

TEST_F(RegisterList, ATerminationSignalInTheMiddleOfAListRestoresTheTerminal) {
    OpenOnHost({"regs", "0x18", "0", "0x5400:0:0:0:0:RAL0"});
    ASSERT_TRUE(WaitForAnywhere("RAL0"));
    EXPECT_FALSE(term.ModesAreOriginal());
    term.Signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(term.WaitForExit(&status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(term.ModesAreOriginal());
}

TEST_F(RegisterList, EighteenPhyRegistersStandInOneColumnNineteenInTwo) {
    struct Case {
        int count;
        bool twoColumns;
    };
    for (const Case& c : {Case{18, false}, Case{19, true}}) {
        SCOPED_TRACE(c.count);
        std::vector<std::string> arguments = {"regs", "0x3b", "1"};
        for (int i = 0; i < c.count; i++) {
            arguments.push_back(std::to_string(i));
        }
        OpenOnHost(arguments);
        ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
        // One column: all 18 from row 4 down; two: 9 on the left, the rest beside them.
        ExpectText(4, 3, "0x0000");
        if (c.twoColumns) {
            ExpectText(12, 3, "0x0008");
            // The right column's offsets at A + B + L + V + 7 (names empty, L 6, V 4): column 17.
            ExpectText(4, 6 + 4 + 7, "0x0009");
            ExpectText(13, 6 + 4 + 7, "0x0012");
            EXPECT_EQ(term.Text(13, 3, 6), "      ");
        } else {
            ExpectText(21, 3, "0x0011");
        }
        Press(keys::Escape);
        EXPECT_EQ(Finish().substr(0, 2), "0 ");
    }
}

TEST_F(RegisterList, ABaseOffsetMovesEveryEntryButNotTheDump) {
    // The 40-gigabit family takes a base offset on its PHY lists (F9).
    OpenOnHost({"regs", "0x5e", "1", "0x2"});
    ASSERT_TRUE(WaitForAnywhere("[PHY Details]"));
    ExpectText(4, 3, "0x0002");
    Press(keys::F(9));
    ASSERT_TRUE(WaitForAnywhere("Enter PHY Register Offset in Hexadecimal"));
    Press(keys::Backspace);
    ASSERT_TRUE(term.Type("100"));
    Press(keys::Enter);
    Press(keys::Enter);
    ExpectText(4, 3, "0x0102");
    Press(keys::F(3));
    ASSERT_TRUE(WaitForAnywhere("Please enter filename to dump contents:"));
    ASSERT_TRUE(term.Type("phy.txt"));
    Press(keys::Enter);
    Press(keys::Enter);
    ExpectText(4, 3, "0x0102");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_NE(result.find("base=100"), std::string::npos) << result;
    const std::string dump = ReadWholeFile(hostDir + "/phy.txt");
    EXPECT_EQ(dump.substr(0, dump.find('\n', dump.find('\n') + 1) + 1), "PHY Registers\nOffset   Value\n") << dump;
    EXPECT_EQ(dump.substr(dump.rfind("0x")).substr(0, 9), "0x00002  ") << dump;
}

TEST_F(RegisterList, AnExtraKeyIsOfferedInTheFooterAndEndsTheList) {
    OpenOnHost({"regs", "0x18", "9", "0x5400:0:0:0:0:RAL0"}, "default", nullptr, {{"PIM_TEST_HOT_KEY", "1"}});
    ExpectText(22, 2, "[F3] Dump to File  [F5] Refresh Screen  [F8] Mark [ESC] Exit");
    Press(keys::F(8));
    const std::string result = Finish();
    EXPECT_NE(result.find(" hot=1 "), std::string::npos) << result;
}

}  // namespace
