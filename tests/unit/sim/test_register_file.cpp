// The plain register file behind a function's BAR0: every offset keeps its own value, in the
// paged low space and above it, and writes of several threads into fresh blocks are all kept.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/register_file.h"

namespace {

using hostsim::RegisterFile;

TEST(RegisterFile, EveryOffsetKeepsItsOwnValueAndTheRestReadZero) {
    constexpr uint32_t kBlock = RegisterFile::kBlockBytes;
    constexpr uint32_t kPaged = RegisterFile::kPagedBytes;
    // Block edges, the last paged dword, the first one kept by exact offset, offsets that are
    // no multiple of 4 (each a register of its own, not a byte of the dword around it) and the
    // top of the 32-bit space.
    const uint32_t offsets[] = {0,      4,      kBlock - 4, kBlock,     kBlock + 4, kPaged - 4, kPaged,    kPaged + 4,
                                0x1001, 0x1002, 0x1003,     kPaged + 1, 0x7FFFFFFC, 0xFFFFFFFC, 0xFFFFFFFF};
    RegisterFile file;
    for (const uint32_t offset : offsets) {
        EXPECT_EQ(file.load(offset), 0u) << std::hex << offset;
    }
    uint32_t value = 0x11111111;
    for (const uint32_t offset : offsets) {
        file.store(offset, value);
        value += 0x01010101;
    }
    value = 0x11111111;
    for (const uint32_t offset : offsets) {
        EXPECT_EQ(file.load(offset), value) << std::hex << offset;
        value += 0x01010101;
    }
    // Neighbours never written read 0: the rest of a block, a block never touched, the offset
    // after the unaligned keys, the dwords around the first one kept by exact offset.
    for (const uint32_t offset : {8u, kBlock - 8, kBlock + 8, 2 * kBlock, 0x1005u, kPaged - 8, kPaged + 8}) {
        EXPECT_EQ(file.load(offset), 0u) << std::hex << offset;
    }
    file.store(kBlock, 0);
    EXPECT_EQ(file.load(kBlock), 0u);
    EXPECT_EQ(file.load(kBlock + 4), 0x15151515u);
}

TEST(RegisterFile, WritesOfSeveralThreadsIntoFreshBlocksAreAllKept) {
    constexpr uint32_t kThreads = 8;
    constexpr uint32_t kDwords = 4 * RegisterFile::kBlockBytes / 4;  // four blocks, shared by all threads
    for (int round = 0; round < 20; ++round) {
        RegisterFile file;
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&file, t] {
                for (uint32_t i = t; i < kDwords; i += kThreads) {
                    file.store(i * 4, i + 1);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (uint32_t i = 0; i < kDwords; ++i) {
            ASSERT_EQ(file.load(i * 4), i + 1) << "round " << round << " dword " << i;
        }
    }
}

}  // namespace
