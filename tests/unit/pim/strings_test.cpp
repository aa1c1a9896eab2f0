// String services and the value-syntax tests shared with the update library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pim.h"

namespace {

TEST(PimStrings, CompareIgnoresCaseAndCountsHighBytesAsNegative) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"", "", 0},       {"Location", "location", 0}, {"abc", "ABD", -1},    {"ab", "abc", -99},
        {"abc", "ab", 99}, {"\x80", "a", -128 - 'a'},   {"[", "{", '[' - '{'},  // only letters are folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PimCompareStringsNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
}

TEST(PimStrings, CaseConversionTouchesAsciiLettersOnly) {
    for (int c = -128; c < 256; c++) {
        int up = PimCharToUpper(c), low = PimCharToLower(c);
        if (c >= 'a' && c <= 'z') {
            EXPECT_EQ(up, c - 32);
            EXPECT_EQ(low, c);
        } else if (c >= 'A' && c <= 'Z') {
            EXPECT_EQ(low, c + 32);
            EXPECT_EQ(up, c);
        } else {
            EXPECT_EQ(up, c);
            EXPECT_EQ(low, c);
        }
    }
    char text[] = "Mixed 9-case\xE4z";
    PimStringToUpper(text);
    EXPECT_STREQ(text, "MIXED 9-CASE\xE4Z");
    PimStringToLower(text);
    EXPECT_STREQ(text, "mixed 9-case\xE4z");
}

TEST(PimStrings, ReplaceAndPad) {
    char path[] = "C:\\dir\\file";
    PimBackslashToSlash(path);
    EXPECT_STREQ(path, "C:/dir/file");
    PimReplaceChar(path, '/', '|');
    EXPECT_STREQ(path, "C:|dir|file");

    struct Case {
        const char* text;
        uint32_t width;
        const char* expected;
    };
    const std::vector<Case> cases = {{"ab", 5, "ab..."}, {"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"", 2, ".."}};
    for (const Case& c : cases) {
        char buffer[16] = {0};
        snprintf(buffer, sizeof buffer, "%s", c.text);
        PimPadString(buffer, c.width, '.');
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(PimValueSyntax, TextTests) {
    struct Case {
        const char* text;
        bool decimal, signedDecimal, hex, prefixedHex, printable;
    };
    const std::vector<Case> cases = {
        {"0123", true, true, true, false, true},     {"", false, false, false, false, true},
        {"-12", false, true, false, false, true},    {"-", false, false, false, false, true},
        {"1-2", false, false, false, false, true},   {"1aF", false, false, true, false, true},
        {"0x", false, false, true, true, true},      {"0X1f", false, false, true, true, true},
        {"0x1g", false, false, false, false, true},  {"x1", false, false, false, false, true},
        {"a b", false, false, false, false, true},   {"tab\t", false, false, false, false, false},
        {"\x7F", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PimIsDecimalString(c.text), c.decimal) << c.text;
        EXPECT_EQ(PimIsSignedDecimalString(c.text), c.signedDecimal) << c.text;
        EXPECT_EQ(PimIsHexString(c.text), c.hex) << c.text;
        EXPECT_EQ(PimIsPrefixedHexString(c.text), c.prefixedHex) << c.text;
        EXPECT_EQ(PimIsPrintableString(c.text), c.printable) << c.text;
    }
    EXPECT_FALSE(PimIsDecimalString(nullptr));
    EXPECT_FALSE(PimIsSignedDecimalString(nullptr));
    EXPECT_FALSE(PimIsHexString(nullptr));
    EXPECT_FALSE(PimIsPrefixedHexString(nullptr));
    EXPECT_FALSE(PimIsPrintableString(nullptr));

    PIM_COMMAND_PARSE_OPTION table[] = {{"u", PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr},
                                        {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr}};
    EXPECT_TRUE(PimIsOptionValueString("/tmp", table));
    EXPECT_FALSE(PimIsOptionValueString("/U", table));
    EXPECT_FALSE(PimIsOptionValueString("/tmp", nullptr));
    EXPECT_FALSE(PimIsOptionValueString("", table));
    EXPECT_FALSE(PimIsOptionValueString("caf\xE9", table));
}

TEST(PimValueSyntax, HexConversion) {
    struct Case {
        const char* text;
        uint32_t length;
        uint64_t value;
    };
    const std::vector<Case> cases = {
        {"1A", 2, 0x1A},
        {"0x1A", 4, 0x1A},
        {"ffff", 2, 0xFF},
        {"123456789ABCDEF01", 17, 0x123456789ABCDEF0ull},  // at most 16 characters
        {"0x123456789ABCDEF0", 18, 0x123456789ABCDEull},
        {"1A", 10, 0x1A},  // stops at the end of the text
        {"1A", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PimHexToUint64(c.text, c.length), c.value) << c.text;
    }
    EXPECT_EQ(PimHexToUint64(nullptr, 4), 0u);
    EXPECT_EQ(PimHexStringToUint64("0xFFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFull);
    EXPECT_EQ(PimHexStringToUint64("FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(PimHexStringToUint64(nullptr), 0u);
}

}  // namespace
