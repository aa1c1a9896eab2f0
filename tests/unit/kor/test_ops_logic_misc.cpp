// Name strings, interface type, link-mode lists and the time-record arithmetic.
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;

// Checks calls that derive or look up a value: the interface type from the media type, names by
// code, link-mode lists and time records. Types and lists go through an adapter with a fake slot;
// names and time records need no adapter and so no fixture.
uint32_t g_media;
uint32_t Media(KOR_ADAPTER_HANDLE) { return g_media; }
// Writes three entries without checking codes or count, so KorGetLinkModeString must hand it an
// array of its own when the caller passes null.
KOR_STATUS ThreeModes(KOR_ADAPTER_HANDLE, uint32_t* codes, uint32_t* count) {
    codes[0] = 10;
    codes[1] = 20;
    codes[2] = 30;
    *count = 3;
    return KOR_SUCCESS;
}

class MiscOpsTest : public AdapterTest {};

TEST_F(MiscOpsTest, InterfaceTypeFallsBackToTheMediaTypeAndRegistersItsName) {
    adapter->Operations.GetMediaType = Media;
    const std::pair<uint32_t, uint32_t> cases[] = {{0, KOR_INTERFACE_COPPER}, {1, KOR_INTERFACE_FIBER},
                                                   {3, KOR_INTERFACE_SERDES}, {2, KOR_INTERFACE_UNKNOWN}};
    for (const auto& [media, type] : cases) {
        g_media = media;
        EXPECT_EQ(KorGetInterfaceType(handle), type) << media;
    }
    // Read after the loop, because asking for the type is what registers its name.
    EXPECT_STREQ(KorGetNameString(KOR_INTERFACE_COPPER), "Copper");
    EXPECT_STREQ(KorGetNameString(KOR_INTERFACE_SERDES), "SerDes");
    EXPECT_EQ(KorGetInterfaceType(kor_ops_test::StrayHandle()), KOR_INTERFACE_UNKNOWN);
}

TEST(NameStrings, FirstTextOfACodeStaysAndLongTextsAreCut) {
    const uint32_t code = 0x7F001;
    EXPECT_EQ(KorRegisterNameString(code, "First"), code);
    KorRegisterNameString(code, "Second");
    EXPECT_STREQ(KorGetNameString(code), "First");
    const std::string longText(200, 'x');
    KorRegisterNameString(code + 1, longText.c_str());
    EXPECT_EQ(strlen(KorGetNameString(code + 1)), KOR_NAME_STRING_LENGTH);
    EXPECT_EQ(KorGetNameString(0x7F999), nullptr);
}

TEST_F(MiscOpsTest, LinkModeListAnswersSizeQueriesWithTheNeededCount) {
    uint32_t count = 0;
    EXPECT_EQ(KorGetLinkModeString(handle, nullptr, nullptr), 0xC86A0002u);
    adapter->Operations.GetLinkModeString = ThreeModes;
    EXPECT_EQ(KorGetLinkModeString(handle, nullptr, &count), 0xC86A0002u);
    EXPECT_EQ(count, 3u);
    uint32_t codes[3] = {};
    count = 2;
    EXPECT_EQ(KorGetLinkModeString(handle, codes, &count), 0xC86A0002u);
    EXPECT_EQ(count, 3u);
    // Works because the refusal before it raised count from 2 to the needed 3.
    ASSERT_EQ(KorGetLinkModeString(handle, codes, &count), KOR_SUCCESS);
    EXPECT_EQ(codes[2], 30u);
}

TEST(TimeRecords, RecordsAreMadeAlignedAndConverted) {
    struct Case {
        uint64_t period;
        int32_t digits;
        uint64_t value;
        uint32_t exponent;
        KOR_STATUS status;
    };
    // The value is 1000^(k+1) / period for the first k that divides evenly, or k = 2 rounded down,
    // and the exponent is digits + 1 - k. For 64, 1000 leaves a remainder, 1000000 gives 15625,
    // and 2 + 1 - 1 is 2.
    const Case cases[] = {
        {8, 2, 125, 3, KOR_SUCCESS},     // 1000 / 8 at k = 0
        {64, 2, 15625, 2, KOR_SUCCESS},  // 1000^2 / 64 at k = 1
        {7, 1, 142857142, 0, KOR_SUCCESS},  // never divisible: 1000^3 / 7
        {4, -1, 250, 0, KOR_SUCCESS},
        {0, 2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        KOR_TIME_RECORD record = {};
        EXPECT_EQ(KorMakeTimeRecord(c.period, c.digits, &record), c.status) << c.period;
        EXPECT_EQ(record.Value, c.value) << c.period;
        EXPECT_EQ(record.Exponent, c.exponent) << c.period;
    }
    // The larger exponent is brought down to the smaller: from 3 to 1 is two steps of 1000, so 7
    // becomes 7000000.
    KOR_TIME_RECORD a = {5, 1, 0};
    KOR_TIME_RECORD b = {7, 3, 0};
    ASSERT_EQ(KorAlignTimeRecords(&a, &b), KOR_SUCCESS);
    EXPECT_EQ(b.Value, 7000000u);
    EXPECT_EQ(b.Exponent, 1u);
    EXPECT_EQ(a.Value, 5u);
    EXPECT_EQ(KorAlignTimeRecords(&a, nullptr), 1u);

    // 8 is multiplied by 1000 for the step from exponent 2 to 1, then divided by 2. The next call
    // steps the other way, 8000 / 1000 / 2, and a zero divisor gives 0.
    EXPECT_EQ(KorConvertTimeUnits(2, 1, 8, 2), 4000u);
    EXPECT_EQ(KorConvertTimeUnits(2, 2, 8000, 1), 4u);
    EXPECT_EQ(KorConvertTimeUnits(0, 1, 8, 2), 0u);
}

}  // namespace
