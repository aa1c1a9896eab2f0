#include <gtest/gtest.h>

#include <cstring>
#include <string>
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

// The armed fault refuses exactly the requests its mode names, counts them and names the
// first; disarming gives every request its block again.
TEST(Memory, AllocationFaultRefusesTheNthRequestOnceOrFromThenOn) {
    struct Case {
        uint64_t nth;
        bool persistent;
        std::vector<bool> refused;  // per request, in order
    };
    const Case cases[] = {
        {1, false, {true, false, false, false}},
        {3, false, {false, false, true, false}},
        {2, true, {false, true, true, true}},
        {5, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nth " << c.nth << (c.persistent ? " from then on" : " once"));
        std::vector<void*> blocks;
        std::vector<int> lines;
        KorSetAllocationFault(c.nth, c.persistent);
        for (size_t i = 0; i < c.refused.size(); ++i) {
            lines.push_back(__LINE__ + 1);
            blocks.push_back(KOR_ALLOCATE(8));
        }
        const uint64_t fired = KorGetAllocationFaultsFired();
        int line = 0;
        const char* file = KorGetAllocationFaultSite(&line);
        KorSetAllocationFault(0, false);
        uint64_t expectedFired = 0;
        for (size_t i = 0; i < c.refused.size(); ++i) {
            EXPECT_EQ(blocks[i] == nullptr, c.refused[i]) << "request " << i + 1;
            expectedFired += c.refused[i] ? 1 : 0;
            KOR_FREE(blocks[i]);
        }
        EXPECT_EQ(fired, expectedFired);
        if (expectedFired != 0) {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(std::string(file), __FILE__);
            EXPECT_EQ(line, lines[c.nth - 1]);
        } else {
            EXPECT_EQ(file, nullptr);
        }
        void* after = KOR_ALLOCATE(8);
        EXPECT_NE(after, nullptr) << "disarmed";
        KOR_FREE(after);
    }
}

// Outstanding blocks are listed from a serial on, oldest first, with their origin and size;
// refused requests take a serial but leave no block.
TEST(Memory, OutstandingBlocksAreListedWithTheirOrigin) {
    const uint64_t start = KorGetAllocationSerial();
    void* first = KOR_ALLOCATE(12);
    const int firstLine = __LINE__ - 1;
    KorSetAllocationFault(1, false);
    EXPECT_EQ(KOR_ALLOCATE(99), nullptr);
    KorSetAllocationFault(0, false);
    void* second = KOR_ALLOCATE(34);
    const int secondLine = __LINE__ - 1;
    void* freed = KOR_ALLOCATE(56);
    KOR_FREE(freed);
    EXPECT_EQ(KorGetAllocationSerial(), start + 4);

    std::vector<KOR_ALLOCATION_RECORD> seen;
    const uint32_t count = KorListOutstandingAllocations(
        start,
        [](const KOR_ALLOCATION_RECORD* record, void* context) {
            static_cast<std::vector<KOR_ALLOCATION_RECORD>*>(context)->push_back(*record);
        },
        &seen);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Line, firstLine);
    EXPECT_EQ(seen[0].Size, 12u);
    EXPECT_EQ(seen[0].Serial, start);
    EXPECT_EQ(std::string(seen[0].File), __FILE__);
    EXPECT_EQ(seen[1].Line, secondLine);
    EXPECT_EQ(seen[1].Size, 34u);
    EXPECT_EQ(seen[1].Serial, start + 2);
    EXPECT_EQ(KorListOutstandingAllocations(start + 1, nullptr, nullptr), 1u);
    KOR_FREE(first);
    KOR_FREE(second);
    EXPECT_EQ(KorListOutstandingAllocations(start, nullptr, nullptr), 0u);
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
