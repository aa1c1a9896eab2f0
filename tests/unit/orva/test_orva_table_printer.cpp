// The table printer's hidden fields and wrapping columns, and the names the tool gives to
// 100-gigabit port options from their lane speeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "families/vexa/orva_vexa.h"
#include "views/orva_table_printer.h"

namespace {

template <typename... Args>
std::string Table(const char* format, Args... args) {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    OrvaPrintTable(stream, format, args...);
    fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(OrvaTablePrinter, HiddenFieldsConsumeTheirArguments) {
    EXPECT_EQ(Table("%2d) %03d:%03d:%02d%!02d    %04x-%04X %s\n", 1, 0, 24, 0, 3, 0x1e6c, 0x1592, "QSFP"),
              " 1) 000:024:00    1e6c-1592 QSFP\n");
    EXPECT_EQ(Table("%!2d    %03d:%03d:%02d-%02d|%-4s|%c%%\n", 7, 0, 24, 1, 2, "N/A", 'x'),
              "    000:024:01-02|N/A |x%\n");
}

TEST(OrvaTablePrinter, WrappingColumnsContinueOnBlankedLines) {
    // The name breaks after a blank within 39 characters; the mode after '-' or ','.
    const std::string name = "Ethernet Network Adapter with a rather long name E8-Q2";
    EXPECT_EQ(Table("%2d) %#11@-,@s %#39@ @s\n", 1, "2x50-2x1x100", name.c_str()),
              " 1) 2x50-       Ethernet Network Adapter with a rather \n"
              "    2x1x100     long name E8-Q2                        \n");
    // A hard wrap without break characters.
    EXPECT_EQ(Table("[%#4s] %d\n", "abcdefghij", 42), "[abcd] 42\n efgh    \n ij      \n");
    // A text that fits prints once, padded.
    EXPECT_EQ(Table("%#6s|\n", "ab"), "ab    |\n");
}

TEST(OrvaPortOptionNames, NamesFollowTheQuadsSpeeds) {
    struct Case {
        uint32_t speeds[8];
        const char* name;
    } cases[] = {
        {{6, 6, 6, 6, 6, 6, 6, 6}, "8x25"},
        {{9, 0, 0, 0, 9, 0, 0, 0}, "2x1x100"},
        {{8, 8, 0, 0, 8, 8, 0, 0}, "2x2x50"},
        {{6, 5, 0, 0, 0, 0, 0, 0}, "25+10"},
        {{8, 0, 8, 0, 9, 0, 0, 0}, "2x50-100"},
        {{0, 0, 0, 0, 9, 0, 0, 0}, ""},  // nothing on quad 0: quad 1 is not looked at
        {{6, 6, 6, 6, 0, 0, 0, 0}, "4x25"},
        {{1, 3, 3, 1, 0, 0, 0, 0}, "0.1+2x2.5+0.1"},
        {{6, 6, 5, 5, 6, 6, 5, 5}, "2x2x25+2x10"},
    };
    for (const Case& c : cases) {
        char name[80] = {};
        _OrvaVexaNamePortOption(c.speeds, name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST(OrvaPortOptionNames, ConnectorAndSpeedTexts) {
    EXPECT_STREQ(_OrvaVexaConnectorOfDeviceId(0x1591), "Backplane");
    EXPECT_STREQ(_OrvaVexaConnectorOfDeviceId(0x12DD), "QSFP");
    EXPECT_STREQ(_OrvaVexaConnectorOfDeviceId(0x124A), "SFP");
    EXPECT_STREQ(_OrvaVexaConnectorOfDeviceId(0x189A), "RJ45");
    EXPECT_STREQ(_OrvaVexaConnectorOfDeviceId(0x1572), "N/A");
    const char* texts[] = {"-", "0.1", "1", "2.5", "5", "10", "25", "40", "50", "100", "200", "-"};
    for (uint32_t code = 0; code < 12; code++) {
        EXPECT_STREQ(_OrvaVexaSpeedText(code), texts[code]) << code;
    }
}

}  // namespace
