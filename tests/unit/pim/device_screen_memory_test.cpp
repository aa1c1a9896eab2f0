// The memory display over a buffer (grid, labels, ASCII column, edits, commit, refresh,
// paging, save) and the PCI and PCI Express configuration displays of a simulated function,
// whose write-back changes only the dwords that were edited.
#include <fstream>
#include <sstream>
#include <string>

#include "device_screen_fixture.h"

namespace {

using namespace lumora_test;

class MemoryDisplay : public PimDeviceScreenFixture {
protected:
    // A host whose tool driver is there: configuration space is written and the extended
    // space read through it.
    static void WithToolDriver(nlohmann::json& d) {
        d["settings"]["tool_driver"] = {{"installed", true}, {"loaded", true}};
    }
    // The same on a host whose firmware tables list no MCFG table.
    static void WithToolDriverWithoutMcfg(nlohmann::json& d) {
        WithToolDriver(d);
        d["settings"]["faults"]["acpi_no_mcfg"] = 1;
    }
};

// The program's buffer holds byte i = i * 7 + 1.
std::string ByteText(int i) {
    char text[4];
    snprintf(text, sizeof text, "%02X", (unsigned)((i * 7 + 1) & 0xFF));
    return text;
}

TEST_F(MemoryDisplay, HundredBytesMakeSevenRowsOfSixteenOnOnePage) {
    OpenOnHost({"memory", "100", "8", "0"});
    ASSERT_TRUE(WaitForAnywhere("[ Buffer ]"));
    // Rows start on row 2 with an eight-digit byte label; values three columns apart.
    ExpectText(2, 1, "0x00000000");
    ExpectText(8, 1, "0x00000060");
    for (int i : {0, 1, 15}) {
        ExpectText(2, 1 + 11 + 3 * i, ByteText(i));
    }
    // The last row holds four values and nothing after them.
    ExpectText(8, 12 + 9, ByteText(99));
    EXPECT_EQ(term.Text(8, 12 + 12, 2), "  ");
    // One page: no paging legend; the legends of the other buttons.
    ExpectText(13 - 3, 2, "[F5] - Refresh Screen  [ESC] - Exit No Save");
    ExpectText(13 - 2, 2, "[F6] - Commit and Exit [F7] - Save to File");
    EXPECT_FALSE(Shows("[PGDN]"));
    Press(keys::F(6));
    EXPECT_EQ(Finish(), "0 changed=0 1 8 F 16 1D 24 2B 32");
}

TEST_F(MemoryDisplay, AnEditCommittedWithF6ChangesTheBuffer) {
    OpenOnHost({"memory", "32", "8", "0"});
    ASSERT_TRUE(WaitForAnywhere("[ Buffer ]"));
    Press(keys::Right);
    TypeIntoPopUp("5A");
    ExpectText(2, 15, "5A");
    Press(keys::F(6));
    EXPECT_EQ(Finish(), "0 changed=1 1 5A F 16 1D 24 2B 32");
}

TEST_F(MemoryDisplay, EscapeAndF5PutTheFirstContentsBack) {
    OpenOnHost({"memory", "32", "16", "0"});
    ASSERT_TRUE(WaitForAnywhere("[ Buffer ]"));
    TypeIntoPopUp("ABCD");
    Press(keys::Right);
    TypeIntoPopUp("1234");
    ExpectText(2, 12 + 5, "1234");
    Press(keys::F(5));
    ExpectText(2, 12, "0801");
    ExpectText(2, 12 + 5, "160F");
    TypeIntoPopUp("FFFF");
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "0 changed=0 1 8 F 16 1D 24 2B 32");
}

TEST_F(MemoryDisplay, TheAsciiColumnShowsUnprintableBytesAsDots) {
    // Byte 0 is 0x01 (a control byte), byte 9 0x40 '@', byte 13 0x5C '\\' and byte 15 0x6A 'j';
    // the terminal is never sent a byte that is no printable character.
    OpenOnHost({"memory", "16", "8", "0x4000"});
    ASSERT_TRUE(WaitForAnywhere("[ Buffer ]"));
    const int bar = 11 + 3 * 16 + 2;
    ExpectText(2, bar, "\u2502");
    ExpectText(2, bar + 2, ".");
    ExpectText(2, bar + 2 + 9, "@");
    ExpectText(2, bar + 2 + 15, "j");
    Press(keys::Escape);
    Finish();
}

TEST_F(MemoryDisplay, PagesWrapAroundAtBothEnds) {
    // 1024 dwords, 4 a row, 16 rows: 64 values a page, 16 pages.
    OpenOnHost({"memory", "1024", "32", "0x20"});
    ASSERT_TRUE(WaitForAnywhere("[PGDN] - Page Down     [PGUP] - Page Up"));
    ExpectText(2, 1, "0x00000000");
    Press(keys::PageUp);
    ExpectText(2, 1, "0x000003C0");
    Press(keys::PageDown);
    ExpectText(2, 1, "0x00000000");
    Press(keys::PageDown);
    ExpectText(2, 1, "0x00000040");
    Press(keys::Escape);
    Finish();
}

TEST_F(MemoryDisplay, AThirtyTwoBitGridWithColumnLabelsTooWideIsRefused) {
    // Eight labels digits, eight values a row and a label before each: 82 columns.
    OpenOnHost({"memory", "64", "32", "0x0880"});
    EXPECT_EQ(Finish(), "1 changed=0 1 8 F 16 1D 24 2B 32");
}

TEST_F(MemoryDisplay, SaveWritesEveryValueAndPadsTheLastLineWithZeros) {
    OpenOnHost({"memory", "10", "8", "0"});
    ASSERT_TRUE(WaitForAnywhere("[ Buffer ]"));
    Press(keys::F(7));
    ASSERT_TRUE(WaitForAnywhere("Enter Legal File Name for this OS"));
    const std::string path = hostDir + "/saved.txt";
    ASSERT_TRUE(term.Type("saved.txt"));
    Press(keys::Enter);  // on to OK
    Press(keys::Enter);
    ExpectText(2, 12, "01");
    Press(keys::Escape);
    Finish();
    EXPECT_EQ(ReadWholeFile(path), "01 08 0F 16 1D 24 2B 32 39 40 00 00 00 00 00 00\n");
}

TEST_F(MemoryDisplay, ADmaBlockOfTheSimulatedKernelShowsAndTakesItsBytes) {
    // The tool driver hands out the kernel's DMA memory.
    OpenOnHost({"dma", "0x18"}, "default", WithToolDriver);
    ASSERT_TRUE(WaitForAnywhere("[ DMA block ]"));
    ExpectText(2, 12, "A0 A1 A2 A3");
    ExpectText(5, 12 + 3 * 15, "DF");
    TypeIntoPopUp("5C");
    Press(keys::F(6));
    EXPECT_EQ(Finish(), "0 changed=1 5C A1 A2 A3");
}

TEST_F(MemoryDisplay, PciDisplayWritesBackOnlyTheEditedDword) {
    // Dword 15 holds the interrupt line (writable); dword 1 the command and status.
    OpenOnHost({"pci", "0x18", "1", "15"}, "default", WithToolDriver);
    ASSERT_TRUE(WaitForAnywhere("[ PCI Raw Register Display ]"));
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("0x00000030", &row, &column));
    ExpectText(row - 3, column, "0x00000000");
    // The vendor and device ids of the gigabit function in dword 0.
    ExpectText(row - 3, column + 11, "15211E6C");
    const std::string command = term.Text(row - 3, column + 20, 8);
    for (const std::string& key : {keys::Down, keys::Down, keys::Down, keys::Right, keys::Right, keys::Right}) {
        Press(key);
    }
    ASSERT_TRUE(FocusedAt(row, column + 38, 8)) << term.Dump();
    const std::string before = term.Text(row, column + 38, 8);
    TypeIntoPopUp(before.substr(0, 6) + "2B");
    ExpectText(row, column + 38, before.substr(0, 6) + "2B");
    Press(keys::F(6));
    auto hexOf = [](const std::string& digits) {
        std::ostringstream text;
        text << std::uppercase << std::hex << std::stoul(digits, nullptr, 16);
        return text.str();
    };
    EXPECT_EQ(Finish(), "0 " + hexOf(command) + " " + hexOf(before.substr(0, 6) + "2B"));
}

TEST_F(MemoryDisplay, TheExtendedSpaceGridHasFourDigitLabelsAndOneLabelPerValue) {
    // 1024 dwords with the flags of the PCI Express display: 4-digit byte labels, a label
    // before every value after the first, 4 a row, centred.
    OpenOnHost({"memory", "1024", "32", "0x2484", "view", "16"});
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("0x0000 ", &row, &column));
    ExpectText(row, column + 7, "160F0801");
    ExpectText(row, column + 7 + 14 - 5, "0004");
    ExpectText(row, column + 7 + 3 * 14 - 5, "000C");
    ExpectText(row + 1, column, "0x0010");
    ExpectText(row + 15, column, "0x00F0");
    // Read-only: no commit button.
    EXPECT_FALSE(Shows("[F6] - Commit"));
    Press(keys::PageDown);
    ExpectText(row, column, "0x0100");
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "0 changed=0 1 8 F 16 1D 24 2B 32");
}

TEST_F(MemoryDisplay, TheExtendedDisplayShowsTheFunctionsCapabilitiesAndWritesBackOneDword) {
    // The 100-gigabit function: advanced error reporting at 0x100, its serial number at 0x150.
    // Dwords 0x15C, 0x160 and 0x164 (indices 87-89) are read back afterwards.
    OpenOnHost({"pci", "0xaf", "express", "87", "88", "89"}, "default", WithToolDriver);
    ASSERT_TRUE(WaitForAnywhere("[ PCI Express Raw Display ]"));
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("0x0000 ", &row, &column));
    // Dword 0: the vendor and device ids; values 14 columns apart, each after its label.
    ExpectText(row, column + 7, "15921E6C");
    ExpectText(row, column + 7 + 14 - 5, "0004");
    Press(keys::PageDown);
    ExpectText(row, column, "0x0100");
    // The capability header: id 1, version 1, the next one at 0x150.
    ExpectText(row, column + 7, "15010001");
    ExpectText(row + 5, column, "0x0150");
    ExpectText(row + 5, column + 7, "00010003");
    // The serial number: the MAC address with ff:fe in its middle, low dword first.
    ExpectText(row + 5, column + 7 + 14, "FE");
    ExpectText(row + 5, column + 7 + 28 + 6, "FF");
    // The values on both sides of the one to be edited, once drawn.
    auto drawnValue = [&](int r, int c) {
        std::string text;
        EXPECT_TRUE(term.WaitFor([&] {
            text = term.Text(r, c, 8);
            return text.find(' ') == std::string::npos;
        })) << term.Dump();
        return text;
    };
    const std::string before = drawnValue(row + 5, column + 7 + 42), after = drawnValue(row + 6, column + 7 + 14);

    for (int i = 0; i < 6; ++i) {
        Press(keys::Down);
    }
    ASSERT_TRUE(FocusedAt(row + 6, column + 7, 8)) << term.Dump();
    TypeIntoPopUp("CAFE0123");
    ExpectText(row + 6, column + 7, "CAFE0123");
    Press(keys::F(6));
    auto hexOf = [](const std::string& digits) {
        std::ostringstream text;
        text << std::uppercase << std::hex << std::stoul(digits, nullptr, 16);
        return text.str();
    };
    EXPECT_EQ(Finish(), "0 " + hexOf(before) + " CAFE0123 " + hexOf(after));
}

TEST_F(MemoryDisplay, TheExtendedSpaceIsShownOnlyWhenItCanBeRead) {
    struct Case {
        bool toolDriver;
        const char* message;
        const char* status;
    };
    // With the tool driver on a host whose firmware gives no MCFG table there is no
    // memory-mapped extended space; without the tool driver the space cannot be read at all.
    for (const Case& c : {Case{true, "This System does not support OS independent memory mapping for PCI", "C86A1002"},
                          Case{false, "Cannot read PCI Express Config Space (status 0xC86A4003)", "C86A4003"}}) {
        SCOPED_TRACE(c.status);
        OpenOnHost({"pci", "0x18", "express"}, "default", c.toolDriver ? WithToolDriverWithoutMcfg : nullptr);
        ASSERT_TRUE(WaitForAnywhere(c.message));
        EXPECT_FALSE(Shows("[ PCI Express Raw Display ]"));
        Press(keys::Enter);
        EXPECT_EQ(Finish(), c.status);
    }
}

TEST_F(MemoryDisplay, AFailedPciWriteBackIsReported) {
    // Without the tool driver the configuration space cannot be written.
    OpenOnHost({"pci", "0x18", "15"});
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("0x00000030", &row, &column));
    for (const std::string& key : {keys::Down, keys::Down, keys::Down, keys::Right, keys::Right, keys::Right}) {
        Press(key);
    }
    ASSERT_TRUE(FocusedAt(row, column + 38, 8)) << term.Dump();
    const std::string before = term.Text(row, column + 38, 8);
    TypeIntoPopUp(before.substr(0, 6) + (before.substr(6) == "2B" ? "2C" : "2B"));
    Press(keys::F(6));
    ASSERT_TRUE(WaitForAnywhere("Writing dword 15 of the PCI configuration space failed"));
    Press(keys::Enter);
    const std::string result = Finish();
    EXPECT_NE(result.substr(0, 2), "0 ") << result;
    EXPECT_EQ(result.substr(result.find(' ') + 1), before.substr(before.find_first_not_of('0'))) << result;
}

TEST_F(MemoryDisplay, AFailedExtendedWriteBackIsReported) {
    // The space is read through the window; then the tool driver's configuration requests
    // (callback 17), which write the dwords back, stop being delivered.
    OpenOnHost({"pci", "0xaf", "express"}, "default", WithToolDriver);
    int row = -1, column = -1;
    ASSERT_TRUE(WaitForAnywhere("0x0000 ", &row, &column));
    hostsim::Host::open(hostDir)->updateSettings([](hostsim::HostSettings& s) { s.faults["tool_fail_callback"] = 17; });
    Press(keys::PageDown);
    ExpectText(row + 6, column, "0x0160");
    for (int i = 0; i < 6; ++i) {
        Press(keys::Down);
    }
    ASSERT_TRUE(FocusedAt(row + 6, column + 7, 8)) << term.Dump();
    TypeIntoPopUp("CAFE0123");
    Press(keys::F(6));
    ASSERT_TRUE(WaitForAnywhere("Writing dword 88 of the PCI Express configuration space failed"));
    Press(keys::Enter);
    const std::string result = Finish();
    EXPECT_NE(result.substr(0, 2), "0 ") << result;
    EXPECT_NE(result, "0") << result;
}

TEST_F(MemoryDisplay, AnExtraKeyHasItsButtonAndEndsTheDisplay) {
    OpenOnHost({"memory", "16", "8", "0"}, "default", nullptr, {{"PIM_TEST_HOT_KEY", "1"}});
    ASSERT_TRUE(WaitForAnywhere("[ Buffer ]"));
    // The key's button and its second label on the row of [F5], from column 50.
    ExpectText(13 - 3 - 6, 50, "[F8] Mark");
    Press(keys::F(8));
    EXPECT_EQ(Finish(), "0 changed=0 hot=1 1 8 F 16 1D 24 2B 32");
}

}  // namespace
