// The value texts of the screens (numbers, bit strings, file-name parts), the text format
// of hexadecimal words, and the action word that the stock field callbacks set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pim.h"
#include "screen_fixture.h"

namespace {

TEST(PimValueTexts, NumbersInHexAndDecimal) {
    char hex[PIM_HEX64_TEXT_SIZE];
    PimFormatHex64(hex, 0x0123456789ABCDEFull);
    EXPECT_STREQ(hex, "0123456789ABCDEF");
    PimFormatHex64Text(hex, 0);
    EXPECT_STREQ(hex, "0000000000000000");
    struct Case {
        uint64_t value;
        bool grouped;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1234567, true, "1,234,567"},
        {999, true, "999"},
        {0, false, "0"},
        {1000, true, "1,000"},
        {1234567, false, "1234567"},
        {18446744073709551615ull, true, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) {
        char decimal[PIM_DECIMAL64_TEXT_SIZE];
        PimFormatUint64(decimal, c.value, true, c.grouped);
        EXPECT_STREQ(decimal, c.text) << c.value;
    }
    char grouped[PIM_DECIMAL64_TEXT_SIZE];
    PimFormatDecimal64Grouped(grouped, 12345);
    EXPECT_STREQ(grouped, "12,345");
    EXPECT_EQ(PimDecimalTextToValue("40961"), 40961u);
}

TEST(PimValueTexts, BitStrings) {
    EXPECT_STREQ(PimValueToBitText(0xA5, 2, true), "1010 0101");
    EXPECT_STREQ(PimValueToBitText(0xA5, 2, false), "10100101");
    // More than eight digits are eight.
    EXPECT_STREQ(PimValueToBitText(0xFFFFFFFFFull, 9, false), std::string(32, '1').c_str());
    EXPECT_STREQ(PimHexTextToBitText("00F1", true), "0000 0000 1111 0001");
    EXPECT_EQ(PimHexTextToBitText(nullptr, true), nullptr);
    EXPECT_EQ(PimBitTextToValue("1011"), 11u);
    EXPECT_EQ(PimBitTextToValue("1x1"), 5u);  // anything but '1' counts as 0
}

TEST(PimValueTexts, FileNamePartsAndStrings) {
    char part[64];
    EXPECT_EQ(PimGetFileBaseName("dir/name.ext", part), 0);
    EXPECT_STREQ(part, "name");
    EXPECT_EQ(PimGetFileBaseName("c:\\dir\\image.v2.bin", part), 0);
    EXPECT_STREQ(part, "image.v2");
    EXPECT_EQ(PimGetFileBaseName("dir/noext", part), 1);
    EXPECT_EQ(PimGetFileBaseName(nullptr, part), 1);
    EXPECT_EQ(PimGetNameBeforeDot("image.v2.bin", part), 0);
    EXPECT_STREQ(part, "image");
    EXPECT_EQ(PimGetFileExtension("dir/image.v2.bin", part), 0);
    EXPECT_STREQ(part, "bin");
    // A dot of a folder is no extension.
    EXPECT_EQ(PimGetFileExtension("dir.d/image", part), 1);
    EXPECT_STREQ(part, "");
    char text[] = "abcdef";
    PimReverseString(text, sizeof text);
    EXPECT_STREQ(text, "fedcba");
    char upper[] = "a1b";
    EXPECT_EQ(PimUpperCase(upper), 0);
    EXPECT_STREQ(upper, "A1B");
}

TEST(PimHexWordText, ValidityAndParse) {
    struct Case {
        std::string text;
        bool valid;
        std::vector<uint16_t> words;
    };
    const std::vector<Case> cases = {
        {"1234 ABCD ; two words\n", true, {0x1234, 0xABCD}},
        {"1234 ABCD ; two words", false, {}},  // the comment must end with its line
        {"1234\r\nabcd\r\n; note\r\n0000 FFFF\n", true, {0x1234, 0xABCD, 0x0000, 0xFFFF}},
        {"12345678", true, {0x1234, 0x5678}},
        // A shorter run is the value of its digits.
        {"12 3\n", true, {0x12, 0x3}},
        // Words that no longer fit in the text's own bytes are not stored.
        {"1 2 3", true, {0x1, 0x2}},
        {"AB\tCD\n", false, {}},
        {"; \x01\n", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PimIsHexWordTextInvalid(c.text.data(), (uint32_t)c.text.size()), c.valid ? 0 : 1) << c.text;
        std::vector<uint8_t> buffer(c.text.begin(), c.text.end());
        uint32_t length = (uint32_t)buffer.size();
        PimParseHexWordText(buffer.data(), &length);
        if (!c.valid) {
            EXPECT_EQ(length, c.text.size()) << c.text;
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.text);
            continue;
        }
        ASSERT_EQ(length, c.words.size() * 2) << c.text;
        for (size_t i = 0; i < c.words.size(); i++) {
            uint16_t word = 0;
            memcpy(&word, buffer.data() + 2 * i, 2);
            EXPECT_EQ(word, c.words[i]) << c.text << " word " << i;
        }
    }
}

TEST(PimActionWord, StockCallbacksSetTheirCodes) {
    PIM_OBJECT field;
    PimInitializeObject(&field, PIM_OBJECT_HEX, false);
    PIM_EXTRA_KEY key = {};
    key.Event = PIM_EVENT_F1 + 2;
    struct Case {
        void (*run)(PIM_OBJECT*);
        uint16_t code;
    };
    const std::vector<Case> cases = {
        {PimActionEscape, 0xF102},   {PimActionRefresh, 0xF10B}, {PimActionCommit, 0xF10C}, {PimActionSave, 0xF10D},
        {PimActionPageDown, 0xF113}, {PimActionPageUp, 0xF114},  {PimActionExit, 0x00FE},
    };
    for (const Case& c : cases) {
        PimActionCode = 0;
        c.run(&field);
        EXPECT_EQ(PimActionCode, c.code);
    }
    PimActionFunctionKey(&field, PIM_EVENT_F1 + 4);  // F5
    EXPECT_EQ(PimActionCode, 0xF10B);
    for (uint32_t f = 3; f <= 9; f++) {
        PimActionCommandKey(&field, PIM_EVENT_F1 + f - 1);
        EXPECT_EQ(PimActionCode, (uint16_t)(0xF000 + (f << 8))) << "F" << f;
    }
    PimActionCode = 7;
    PimActionHotKeyButton(&field);  // no key record: nothing
    EXPECT_EQ(PimActionCode, 7);
    field.UserData = &key;
    PimActionHotKeyButton(&field);
    EXPECT_EQ(PimActionCode, 0xF109);
    PimSetCurrentControl(nullptr);
    PimActionDebugFunctionKey(&field, PIM_EVENT_F1 + 6);  // F7
    EXPECT_EQ(PimActionCode, 0xF10D);
    EXPECT_EQ(PimCurrentControl, &field);
    PimActionDebugFunctionKey(&field, PIM_EVENT_F1 + 1);
    EXPECT_EQ(PimActionCode, 0);
    PIM_OBJECT other;
    PimInitializeObject(&other, PIM_OBJECT_BUTTON, false);
    PimActionCurrentField(&other);
    EXPECT_EQ(PimCurrentControl, &other);
    EXPECT_EQ(PimLinkControls(&field, &other, true), KOR_SUCCESS);
    EXPECT_EQ(field.Down, &other);
    EXPECT_EQ(other.Up, &field);
    EXPECT_EQ(PimLinkControls(&field, nullptr, false), KOR_INVALID_PARAMETER);
}

}  // namespace

// ---- The hexadecimal/bit editor on a pseudo-terminal ----------------------------------------

namespace {

namespace keys = lumora_test::keys;

class PimHexBitsEditor : public lumora_test::PimScreenFixture {};

// Four digits: the pop-up at the cursor shows each nibble's bits and its lowest bit number;
// the last nibble edited to 0001 turns 00FF into 00F1, saved by Enter on the hex field.
TEST_F(PimHexBitsEditor, NibbleEditChangesTheDigit) {
    Open({"hexbits", "00FF", "4"});
    ASSERT_TRUE(FocusedAt(6, 16, 4)) << term.Dump();
    EXPECT_EQ(term.Text(5, 10, 1), lumora_test::kTopLeft);
    EXPECT_EQ(term.Text(5, 36, 1), lumora_test::kTopRight);
    EXPECT_EQ(term.Text(6, 11, 9), "Hex: 00FF");
    EXPECT_EQ(term.Text(7, 11, 24), "Bin: 0000 0000 1111 1111");
    EXPECT_EQ(term.Text(8, 11, 24), "Bit#   12   08   04   00");
    EXPECT_EQ(term.Text(10, 11, 25), "[ENTER]=save   [ESC]=quit");
    Press(keys::Down);
    ASSERT_TRUE(FocusedAt(7, 16, 4)) << term.Dump();
    Press(keys::Left);  // the nibbles are a ring: from the first to the last
    ASSERT_TRUE(FocusedAt(7, 31, 4)) << term.Dump();
    Press(keys::Enter);
    ASSERT_TRUE(FocusedAt(9, 32, 4)) << term.Dump();  // the bit editor below the nibble
    ASSERT_TRUE(term.Type("02001"));                  // only 0 and 1 are taken
    Press(keys::Enter);
    ASSERT_TRUE(FocusedAt(7, 31, 4)) << term.Dump();
    EXPECT_TRUE(term.WaitForText(6, 16, "00F1")) << term.Dump();
    EXPECT_EQ(term.Text(7, 31, 4), "0001");
    Press(keys::Up);
    ASSERT_TRUE(FocusedAt(6, 16, 4)) << term.Dump();
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "1 00F1 0");
}

TEST_F(PimHexBitsEditor, EscapeLeavesTheText) {
    Open({"hexbits", "00FF", "4"});
    ASSERT_TRUE(FocusedAt(6, 16, 4)) << term.Dump();
    ASSERT_TRUE(term.Type("12"));
    Press(keys::Down);
    ASSERT_TRUE(FocusedAt(7, 16, 4)) << term.Dump();
    // Escape in the bit editor goes back to its nibble; Escape on the nibble quits.
    Press(keys::Enter);
    ASSERT_TRUE(FocusedAt(9, 17, 4)) << term.Dump();
    Press(keys::Escape);
    ASSERT_TRUE(FocusedAt(7, 16, 4)) << term.Dump();
    Press(keys::Escape);
    EXPECT_EQ(Finish(), "0 00FF 0");
}

// More than eight digits: the one-line editor, not the pop-up.
TEST_F(PimHexBitsEditor, LongTextUsesTheLineEditor) {
    Open({"hexbits", "0123456789", "10"});
    ASSERT_TRUE(FocusedAt(6, 11, 10)) << term.Dump();
    int row = 0, column = 0;
    EXPECT_FALSE(term.Find("Hex:", &row, &column));
    EXPECT_EQ(term.Text(5, 10, 1), lumora_test::kTopLeft);
    EXPECT_EQ(term.Text(5, 21, 1), lumora_test::kTopRight);
    ASSERT_TRUE(term.Type("ab"));
    Press(keys::Enter);
    EXPECT_EQ(Finish(), "1 AB23456789 0");
}

}  // namespace
