#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "kor_os.h"

namespace {

constexpr size_t kBuffer = 12;

std::string Bytes(const char* buffer) { return std::string(buffer, kBuffer); }

// Expected buffer content: `text` followed by `fill` up to kBuffer bytes.
std::string Expect(const std::string& text, char fill = '#') { return text + std::string(kBuffer - text.size(), fill); }

TEST(StringCopySafe, CopiesWithinCountAndSize) {
    struct Case {
        const char* name;
        size_t size;
        const char* source;
        size_t count;
        std::string expected;
    };
    const Case cases[] = {
        // Cut by the destination size: seven characters and a terminator in the last byte.
        {"cut by size", 8, "0123456789", 11, Expect(std::string("0123456\0", 8))},
        {"whole string fills exactly", 8, "1234567", 8, Expect(std::string("1234567\0", 8))},
        // Cut by the caller's count: a prefix without terminator, the next byte untouched.
        {"prefix by count", kBuffer, "abcdef", 3, Expect("abc")},
        // Count = length + 1: the terminator is copied, nothing beyond the count is touched.
        {"length plus one", kBuffer, "abc", 4, Expect(std::string("abc\0", 4))},
        // A short source is padded with terminators up to the span.
        {"short source pads", kBuffer, "ab", 11, Expect(std::string("ab") + std::string(9, '\0'))},
        {"one-byte destination", 1, "abc", 5, Expect(std::string("\0", 1))},
    };
    for (const Case& c : cases) {
        char buffer[kBuffer];
        memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(KorStringCopySafe(buffer, c.size, c.source, c.count), buffer) << c.name;
        EXPECT_EQ(Bytes(buffer), c.expected) << c.name;
    }
}

TEST(StringCopySafe, MissingArgumentCopiesNothing) {
    char buffer[kBuffer];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(KorStringCopySafe(nullptr, 8, "abc", 4), nullptr);
    EXPECT_EQ(KorStringCopySafe(buffer, 0, "abc", 4), nullptr);
    EXPECT_EQ(KorStringCopySafe(buffer, 8, nullptr, 4), nullptr);
    EXPECT_EQ(KorStringCopySafe(buffer, 8, "abc", 0), nullptr);
    EXPECT_EQ(Bytes(buffer), Expect(""));
}

TEST(StringConcatenateSafe, AppendsWithinCountAndSize) {
    struct Case {
        const char* name;
        size_t size;
        const char* initial;
        const char* source;
        size_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"room for one", 5, "abc", "12345", 5, "abc1"}, {"bounded by count", 10, "abc", "12345", 2, "abc12"},
        {"whole source", 10, "ab", "xyz", 10, "abxyz"}, {"empty destination", 4, "", "xyzw", 9, "xyz"},
        {"already full", 4, "abc", "z", 1, "abc"},
    };
    for (const Case& c : cases) {
        char buffer[kBuffer];
        memset(buffer, '#', sizeof(buffer));
        strcpy(buffer, c.initial);
        EXPECT_EQ(KorStringConcatenateSafe(buffer, c.size, c.source, c.count), buffer) << c.name;
        EXPECT_STREQ(buffer, c.expected) << c.name;
        // Nothing is written past the destination size.
        for (size_t i = c.size; i < kBuffer; ++i) {
            EXPECT_EQ(buffer[i], '#') << c.name << " byte " << i;
        }
    }
}

TEST(StringConcatenateSafe, RefusesMissingArgumentsAndUnterminatedDestination) {
    char buffer[kBuffer];
    memset(buffer, '#', sizeof(buffer));
    strcpy(buffer, "ab");
    EXPECT_EQ(KorStringConcatenateSafe(nullptr, 8, "x", 1), nullptr);
    EXPECT_EQ(KorStringConcatenateSafe(buffer, 0, "x", 1), nullptr);
    EXPECT_EQ(KorStringConcatenateSafe(buffer, 8, nullptr, 1), nullptr);
    EXPECT_EQ(KorStringConcatenateSafe(buffer, 8, "x", 0), nullptr);
    EXPECT_STREQ(buffer, "ab");
    // Four bytes without a terminator: appending would have to read and write past them.
    char unterminated[kBuffer];
    memset(unterminated, 'q', sizeof(unterminated));
    EXPECT_EQ(KorStringConcatenateSafe(unterminated, 4, "x", 1), nullptr);
    EXPECT_EQ(Bytes(unterminated), std::string(kBuffer, 'q'));
}

int FormatV(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = KorPrintStringFormattedSafeV(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(PrintStringFormattedSafe, TruncatesTerminatesAndReportsFullLength) {
    char buffer[kBuffer];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(KorPrintStringFormattedSafe(buffer, 5, "%s-%d", "abc", 42), 6);
    EXPECT_EQ(Bytes(buffer), Expect(std::string("abc-\0", 5)));

    EXPECT_EQ(KorPrintStringFormattedSafe(buffer, kBuffer, "%04X", 0xBEEFu), 4);
    EXPECT_STREQ(buffer, "BEEF");
}

TEST(PrintStringFormattedSafe, MissingArgumentGivesMinusOneAndWritesNothing) {
    char buffer[kBuffer];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(KorPrintStringFormattedSafe(buffer, 0, "%s", "x"), -1);
    EXPECT_EQ(KorPrintStringFormattedSafe(nullptr, 8, "%s", "x"), -1);
    const char* noFormat = nullptr;
    EXPECT_EQ(FormatV(buffer, 8, noFormat, 1), -1);
    EXPECT_EQ(Bytes(buffer), Expect(""));
}

TEST(ScanFormattedString, ConvertsTheFormsCallersUse) {
    unsigned int hex = 0;
    int decimal = 0;
    int prefixedHex = 0;
    int octal = 0;
    uint16_t shortHex = 0;
    char word[8] = {};
    char letter = 0;
    EXPECT_EQ(KorScanFormattedString("1E6c -17 0x1f 017 BEEF name Z", "%X %d %i %i %hX %7s %c", &hex, &decimal,
                                     &prefixedHex, &octal, &shortHex, word, &letter),
              7);
    EXPECT_EQ(hex, 0x1E6Cu);
    EXPECT_EQ(decimal, -17);
    EXPECT_EQ(prefixedHex, 31);
    EXPECT_EQ(octal, 15);
    EXPECT_EQ(shortHex, 0xBEEF);
    EXPECT_STREQ(word, "name");
    EXPECT_EQ(letter, 'Z');
}

TEST(ScanFormattedString, PartialInputEndOfInputAndNull) {
    int a = 0;
    int b = 0;
    EXPECT_EQ(KorScanFormattedString("12 zz", "%d %d", &a, &b), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(KorScanFormattedString("", "%d", &a), -1);
    EXPECT_EQ(KorScanFormattedString(nullptr, "%d", &a), -1);
    const char* noFormat = nullptr;
    EXPECT_EQ(KorScanFormattedString("1", noFormat, &a), -1);
}

TEST(StringTokenize, KeepsPositionBetweenCallsAndSkipsDelimiterRuns) {
    char text[] = ",, alpha,,beta  gamma,";
    EXPECT_STREQ(KorStringTokenize(text, ", "), "alpha");
    EXPECT_STREQ(KorStringTokenize(nullptr, ", "), "beta");
    EXPECT_STREQ(KorStringTokenize(nullptr, ", "), "gamma");
    EXPECT_EQ(KorStringTokenize(nullptr, ", "), nullptr);
    // A new text starts over.
    char other[] = "x=y";
    EXPECT_STREQ(KorStringTokenize(other, "="), "x");
    EXPECT_STREQ(KorStringTokenize(nullptr, "="), "y");
    EXPECT_EQ(KorStringTokenize(other, nullptr), nullptr);
}

TEST(StringEndsWith, MatchesNonEmptyTails) {
    struct Case {
        const char* text;
        const char* ending;
        bool expected;
    };
    const Case cases[] = {
        {"image.bin", ".bin", true}, {"image.bin", "image.bin", true},
        {"bin", "a.bin", false},     {"image.bin", ".BIN", false},
        {"image.bin", "", false},    {"", "", false},
        {nullptr, "x", false},       {"x", nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KorStringEndsWith(c.text, c.ending), c.expected)
            << (c.text ? c.text : "(null)") << " / " << (c.ending ? c.ending : "(null)");
    }
}

}  // namespace
