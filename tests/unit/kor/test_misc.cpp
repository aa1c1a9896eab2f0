// Small services: OS names, bit reversal, the pseudo-random generator, time and release year.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kor_debug.h"

namespace {

TEST(OsTypeName, NamesAreFifteenCharactersAndGapsAreUnknown) {
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "DOS            "},  {15, "FREEBSD64e     "}, {17, "ESXI32         "}, {18, "ESXI64E        "},
        {23, "LINUXPPC64     "}, {25, "COUNT          "}, {28, "SOLARIS_SPARC32"}, {29, "SOLARIS_SPARC64"},
        {0, "Unknown"},          {24, "Unknown"},         {30, "Unknown"},         {0xFFFFFFFF, "Unknown"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_STREQ(KorGetOsTypeName(id), name) << id;
    }
    for (uint32_t id = 1; id <= 29; ++id) {
        if (id != 24) {
            EXPECT_EQ(strlen(KorGetOsTypeName(id)), 15u) << id;
        }
    }
}

TEST(ReverseBits, LowBitsAreMirroredAndHigherBitsDropped) {
    struct Case {
        uint32_t value, count, reversed;
    };
    const Case cases[] = {
        {0b0011, 4, 0b1100},
        {0xF3, 4, 0b1100},  // only the low four bits count
        {0b10110, 5, 0b01101},
        {0x1, 1, 0x1},
        {0x1, 8, 0x80},
        {0xFFFFFFFF, 0, 0},
        {0x1, 32, 0x80000000},
        {0x12345678, 32, 0x1E6A2C48},
        {0x12345678, 16, 0x1E6A},
        {0x1, 40, 0x80000000},  // counts above 32 act as 32
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KorReverseBits(c.value, c.count), c.reversed) << std::hex << c.value << " " << std::dec << c.count;
    }
}

// One step of the 48-bit generator, written out independently of the product code.
uint64_t lcgStep(uint64_t state) {
    return (state * 25214903917ull + 11) % (1ull << 48);
}

TEST(RandomNumber, FollowsThe48BitGeneratorSeededFromTheCalendarTime) {
    const int64_t before = KorGetTime();
    _KorSeedRandom();
    const int64_t after = KorGetTime();
    uint32_t outputs[4];
    for (uint32_t& out : outputs) {
        out = KorGetRandomNumber();
        EXPECT_LT(out, 0x80000000u);
    }
    // The output shows bits 15 to 45 of the state; bits 46 and 47 never reach a later output.
    // Recover the 15 hidden low bits of the first state from the outputs that follow it.
    constexpr uint64_t kVisible = (1ull << 46) - 1;
    int matches = 0;
    uint64_t firstState = 0;
    for (uint64_t low = 0; low < (1u << 15); ++low) {
        uint64_t s = ((uint64_t)outputs[0] << 15) | low;
        const uint64_t state = s;
        bool all = true;
        for (int i = 1; i < 4 && all; ++i) {
            s = lcgStep(s);
            all = (uint32_t)((s >> 15) & 0x7FFFFFFF) == outputs[i];
        }
        if (all) {
            ++matches;
            firstState = state;
        }
    }
    ASSERT_EQ(matches, 1);
    // Seeding: the state became the calendar time and made one step; the first number is the
    // next step.
    bool seededFromTime = false;
    for (int64_t t = before; t <= after; ++t) {
        seededFromTime = seededFromTime || (lcgStep(lcgStep((uint64_t)t)) & kVisible) == firstState;
    }
    EXPECT_TRUE(seededFromTime);
}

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
