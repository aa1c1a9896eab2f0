// The calendar time and the release year of the build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kor_debug.h"

namespace {

TEST(CalendarAndBuild, TimeIsTheCalendarTimeAndTheReleaseYearIsFourDigits) {
    const int64_t now = (int64_t)time(nullptr);
    EXPECT_LE(std::llabs(KorGetTime() - now), 2);

    const char* year = KorGetReleaseYear();
    ASSERT_NE(year, nullptr);
    ASSERT_EQ(strlen(year), 4u);
    const int value = std::atoi(year);
    tm local{};
    const time_t t = (time_t)now;
    localtime_r(&t, &local);
    // Built no later than now, and not before this code existed.
    EXPECT_GE(value, 2024);
    EXPECT_LE(value, local.tm_year + 1900);
    EXPECT_EQ(KorGetReleaseYear(), year);  // one static text
}

}  // namespace
