#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kor_os.h"

namespace {

TEST(Memory, BlocksAreZeroFilledEvenWhenReused) {
    // A block freed dirty and handed out again must come back zeroed.
    for (int round = 0; round < 4; ++round) {
        auto* block = static_cast<unsigned char*>(KOR_ALLOCATE(4096));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < 4096; ++i) {
            ASSERT_EQ(block[i], 0) << "byte " << i << " round " << round;
        }
        memset(block, 0xAA, 4096);
        KOR_FREE(block);
    }
}

TEST(Memory, ZeroSizeGivesAFreeableBlockAndNullFreeIsIgnored) {
    void* block = KOR_ALLOCATE(0);
    EXPECT_NE(block, nullptr);
    KOR_FREE(block);
    KOR_FREE(nullptr);
}

#if defined(KOR_TRACK_ALLOCATIONS)
TEST(Memory, OutstandingCountFollowsAllocateAndFree) {
    int64_t base = KorGetOutstandingAllocations();
    void* a = KOR_ALLOCATE(16);
    void* b = KOR_ALLOCATE(32);
    EXPECT_EQ(KorGetOutstandingAllocations(), base + 2);
    KOR_FREE(a);
    KOR_FREE(nullptr);
    EXPECT_EQ(KorGetOutstandingAllocations(), base + 1);
    KOR_FREE(b);
    EXPECT_EQ(KorGetOutstandingAllocations(), base);
}

TEST(Memory, OutstandingCountIsExactUnderConcurrentUse) {
    int64_t base = KorGetOutstandingAllocations();
    constexpr int kWorkers = 8;
    void* kept[kWorkers] = {};
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t) {
        workers.emplace_back([&kept, t] {
            for (int i = 0; i < 2000; ++i) {
                void* block = KOR_ALLOCATE(24);
                KOR_FREE(block);
            }
            // Each worker keeps one block so that a lost update shows as a wrong total.
            kept[t] = KOR_ALLOCATE(8);
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(KorGetOutstandingAllocations(), base + kWorkers);
    for (void* block : kept) {
        KOR_FREE(block);
    }
    EXPECT_EQ(KorGetOutstandingAllocations(), base);
}
#endif

TEST(Memory, CopySafeCopiesTheSmallerSizeAndRefusesNull) {
    struct Case {
        size_t destinationSize;
        size_t count;
        size_t copied;
    };
    const Case cases[] = {{4, 8, 4}, {8, 3, 3}, {8, 8, 8}, {0, 5, 0}, {5, 0, 0}};
    const char source[] = "ABCDEFGH";
    for (const Case& c : cases) {
        char destination[9];
        memset(destination, '.', sizeof(destination));
        EXPECT_EQ(KorMemoryCopySafe(destination, c.destinationSize, source, c.count), destination);
        for (size_t i = 0; i < sizeof(destination); ++i) {
            EXPECT_EQ(destination[i], i < c.copied ? source[i] : '.')
                << "size " << c.destinationSize << " count " << c.count << " byte " << i;
        }
    }
    char destination[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(KorMemoryCopySafe(nullptr, 4, source, 4), nullptr);
    EXPECT_EQ(KorMemoryCopySafe(destination, 4, nullptr, 4), nullptr);
    EXPECT_EQ(destination[0], 'x');
}

TEST(Memory, CopyCopiesExactlyCountBytes) {
    char destination[6] = "-----";
    EXPECT_EQ(KorMemoryCopy(destination, "abc", 3), destination);
    EXPECT_STREQ(destination, "abc--");
}

}  // namespace
