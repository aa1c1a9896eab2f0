// Text and number utilities of the boot-configuration values.
#include <gtest/gtest.h>

#include <string>

#include "zor.h"
#include "zor_value_text.h"

TEST(ZorValueText, Ipv4TextsAndMasks) {
    const std::pair<const char*, bool> addresses[] = {
        {"192.168.000.001", true}, {"", true},           {"1.2.3", false},
        {"1.2.3.4.5", false},      {"256.1.1.1", false}, {"1..2.3", false},
        {"1.2.3.4 ", false},       {"10.0.0.255", true}, {"a.b.c.d", false}};
    for (auto [text, valid] : addresses) {
        EXPECT_EQ(_ZorIsValidIpv4(text), valid) << '"' << text << '"';
    }
    EXPECT_FALSE(_ZorIsValidIpv4(nullptr));
    const std::pair<const char*, bool> masks[] = {{"255.255.255.0", true}, {"0.0.0.0", true},
                                                  {"255.0.255.0", false},  {"255.255.255.255", true},
                                                  {"128.0.0.0", true},     {"255.255.254.1", false}};
    for (auto [text, valid] : masks) {
        EXPECT_EQ(_ZorIsValidNetmask(text), valid) << text;
    }
    EXPECT_EQ(_ZorParseIpv4("[10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(_ZorParseIpv4("10.1.2"), 0u) << "a missing '.'";
    EXPECT_EQ(_ZorParseIpv4("300.1.2.3"), (300u & 0xFF) << 24 | 0x010203u) << "each part gives its low 8 bits";
    char buffer[16];
    _ZorFormatIpv4(buffer, 0xC0A80001);
    EXPECT_STREQ(buffer, "192.168.0.1");
}

TEST(ZorValueText, NumbersAndStrings) {
    char buffer[40];
    const std::tuple<uint32_t, uint32_t, const char*, const char*> numbers[] = {
        {10, 16, "A", "0A"},
        {0, 10, "0", "00"},
        {255, 2, "11111111", "11111111"},
        {0xDEADBEEF, 16, "DEADBEEF", "DEADBEEF"},
        {7, 17, "", ""}};
    for (auto [value, base, plain, padded] : numbers) {
        _ZorFormatUnsigned(value, buffer, base);
        EXPECT_STREQ(buffer, plain);
        _ZorFormatUnsignedPadded(value, buffer, base);
        EXPECT_STREQ(buffer, padded);
    }
    uint32_t count = 9;
    EXPECT_EQ(_ZorParseDecimal("0420x", &count), 420);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(_ZorParseDecimal("x", &count), 0);
    EXPECT_EQ(count, 0u);

    char fill[8];
    memset(fill, 'z', sizeof fill);
    _ZorCopyStringFill(fill, "abc", 6);
    EXPECT_EQ(std::string(fill, 8), std::string("abc\0\0\0zz", 8));
    char text[32] = "ab";
    _ZorAppendStringBounded(text, "cdef", 2);
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(_ZorAppendString(text, nullptr), text);
    EXPECT_STREQ(_ZorAppendString(text, "!"), "abcd!");
    EXPECT_EQ(_ZorFindChar(text, 'c'), text + 2);
    EXPECT_EQ(_ZorFindChar(nullptr, 'c'), nullptr);
    EXPECT_EQ(_ZorFindSubstring(text, "cd"), text + 2);
    EXPECT_EQ(_ZorStringLength(nullptr), 0u);
    char lower[4] = {};
    _ZorToLowerCopy(lower, "AbZ", 3);
    EXPECT_STREQ(lower, "abz");
    EXPECT_TRUE(_ZorIsValidNameText("host-1.example:x"));
    EXPECT_FALSE(_ZorIsValidNameText("a b"));
    EXPECT_FALSE(_ZorIsValidNameText("a_b"));
}

TEST(ZorValueText, WorldWideNamesAndMacAddresses) {
    const uint8_t wwn[8] = {0x20, 0x00, 0x00, 0x1B, 0x21, 0x01, 0x02, 0x03};
    char text[32];
    ASSERT_EQ(_ZorFormatWwn(wwn, text), 0u);
    EXPECT_STREQ(text, "20:00:00:1B:21:01:02:03");
    uint8_t back[8] = {};
    ASSERT_EQ(_ZorParseWwn("20:00:00:1b:21:01:02:03", back), 0u);
    EXPECT_EQ(memcmp(back, wwn, 8), 0);
    for (const char* bad :
         {"20:00:00:1B:21:01:02:3", "20:00:00:1B:21:01:02:033", "20:00:00:1B-21:01:02:03", "2G:00:00:1B:21:01:02:03"}) {
        EXPECT_EQ(_ZorParseWwn(bad, back), 0xC86E0005u) << bad;
    }

    struct Case {
        const char* text;
        bool ok;
        size_t consumed;
    };
    const Case macs[] = {{"001B21010203", true, 12},      {"00:1B:21:01:02:03,next", true, 17},
                         {"00-1b-21-01-02-03", true, 17}, {"00:1B:21:01:0203", false, 0},
                         {"001B2101020", false, 0},       {"00:1B:21:01:02:0G", false, 0}};
    for (const Case& c : macs) {
        const char* cursor = c.text;
        uint8_t mac[6] = {};
        ZOR_STATUS status = _ZorParseMacAddress(&cursor, mac);
        EXPECT_EQ(status == 0, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ((size_t)(cursor - c.text), c.consumed) << c.text;
            EXPECT_EQ(mac[2], 0x21);
        } else {
            EXPECT_EQ(status, 0xC86E0005u);
            EXPECT_EQ(cursor, c.text) << "the cursor stays on failure";
        }
    }
    const uint8_t mac[6] = {0x00, 0x1B, 0x21, 0xAB, 0x02, 0x03};
    _ZorFormatMacAddress(mac, text, true);
    EXPECT_STREQ(text, "00:1B:21:AB:02:03");
    _ZorFormatMacAddress(mac, text, false);
    EXPECT_STREQ(text, "001B21AB0203");
    uint8_t copy[6] = {};
    _ZorCopyMacAddress(mac, copy);
    EXPECT_EQ(memcmp(copy, mac, 6), 0);

    uint8_t bytes[4] = {};
    char stop = 'x';
    EXPECT_EQ(_ZorParseHexBytes("\"0a:1B-2c\" rest", bytes, 4, &stop), 3u);
    EXPECT_EQ(bytes[2], 0x2C);
    EXPECT_EQ(stop, '"');
    EXPECT_EQ(_ZorParseHexBytes("0102030405", bytes, 4, &stop), 4u);
    EXPECT_EQ(stop, '0') << "the limit stops the read";
    EXPECT_EQ(_ZorParseHexBytes("0102", bytes, 4, &stop), 2u);
    EXPECT_EQ(stop, '\0');
}

TEST(ZorValueText, PercentDistribution) {
    struct Case {
        std::vector<uint8_t> weights, minimums, expected;
    };
    const Case cases[] = {
        {{1, 1, 1}, {0, 0, 0}, {34, 33, 33}},           {{50, 50}, {0, 60}, {50, 60}},  // the minimum wins
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {25, 25, 25, 25}}, {{1, 200}, {0, 0}, {1, 99}},    // the smallest share stays at 1
        {{30, 30, 30}, {0, 0, 0}, {34, 33, 33}},        {{100}, {0}, {100}},
    };
    for (const Case& c : cases) {
        uint32_t n = (uint32_t)c.weights.size();
        std::vector<uint8_t> shares(n), result(n);
        ASSERT_EQ(_ZorDistributePercent(n, c.weights.data(), shares.data(), c.minimums.data(), result.data()), 0u);
        EXPECT_EQ(result, c.expected);
    }
    std::vector<uint8_t> many(100, 1), shares(101), result(101), zero(101, 0);
    ASSERT_EQ(_ZorDistributePercent(100, many.data(), shares.data(), zero.data(), result.data()), 0u);
    EXPECT_EQ(result[99], 1);
    EXPECT_EQ(_ZorDistributePercent(0, many.data(), shares.data(), zero.data(), result.data()), 0xC86E0005u);
    many.push_back(1);
    EXPECT_EQ(_ZorDistributePercent(101, many.data(), shares.data(), zero.data(), result.data()), 0xC86E0005u);
}
