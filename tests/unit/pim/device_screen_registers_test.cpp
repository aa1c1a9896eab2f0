// The register list screens on a simulated gigabit adapter: live values of the listed
// registers, in-place edits written back by read-modify-write (read back through the
// access layer after the screen), bit-fields, the dump file, read-only lists and the
// layout limits.
#include <fstream>
#include <sstream>
#include <string>

#include "device_screen_fixture.h"

namespace {

using namespace lumora_test;

class RegisterList : public PimDeviceScreenFixture {
protected:
    // Types a new value into the focused value field through the bit pop-up: the hex field
    // takes the digits, Enter saves.
    void TypeValue(const std::string& digits) {
        Press(keys::Enter);
        ASSERT_TRUE(WaitForAnywhere("Hex: "));
        ASSERT_TRUE(term.Type(digits));
        Press(keys::Enter);
    }
    std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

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
    TypeValue("12345678");
    ExpectText(row, 16, "12345678");
    Press(keys::Escape);
    const std::string result = Finish();
    EXPECT_EQ(result.substr(0, 11), "0 12345678 ") << result;
}

}  // namespace
