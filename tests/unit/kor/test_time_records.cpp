// The time-record arithmetic: making records from a period, aligning two records and
// converting values between units.
#include <gtest/gtest.h>

#include "kor_ops_logic.h"

namespace {

TEST(TimeRecords, RecordsAreMadeAlignedAndConverted) {
    struct Case {
        uint64_t period;
        int32_t digits;
        uint64_t value;
        uint32_t exponent;
        KOR_STATUS status;
    };
    const Case cases[] = {
        {8, 2, 125, 3, KOR_SUCCESS},        // 1000 / 8 at k = 0
        {64, 2, 15625, 2, KOR_SUCCESS},     // 1000^2 / 64 at k = 1
        {7, 1, 142857142, 0, KOR_SUCCESS},  // never divisible: 1000^3 / 7
        {4, -1, 250, 0, KOR_SUCCESS},      {0, 2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        KOR_TIME_RECORD record = {};
        EXPECT_EQ(KorMakeTimeRecord(c.period, c.digits, &record), c.status) << c.period;
        EXPECT_EQ(record.Value, c.value) << c.period;
        EXPECT_EQ(record.Exponent, c.exponent) << c.period;
    }
    KOR_TIME_RECORD a = {5, 1, 0};
    KOR_TIME_RECORD b = {7, 3, 0};
    ASSERT_EQ(KorAlignTimeRecords(&a, &b), KOR_SUCCESS);
    EXPECT_EQ(b.Value, 7000000u);
    EXPECT_EQ(b.Exponent, 1u);
    EXPECT_EQ(a.Value, 5u);
    EXPECT_EQ(KorAlignTimeRecords(&a, nullptr), 1u);

    EXPECT_EQ(KorConvertTimeUnits(2, 1, 8, 2), 4000u);
    EXPECT_EQ(KorConvertTimeUnits(2, 2, 8000, 1), 4u);
    EXPECT_EQ(KorConvertTimeUnits(0, 1, 8, 2), 0u);
}

}  // namespace
