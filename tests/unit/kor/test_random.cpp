// The 48-bit pseudo-random generator and its seed from the calendar time.
#include <gtest/gtest.h>

#include <cstdint>

#include "kor_debug.h"

namespace {

// One step of the 48-bit generator, written out independently of the product code.
uint64_t lcgStep(uint64_t state) { return (state * 25214903917ull + 11) % (1ull << 48); }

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

}  // namespace
