// The gigabit per-queue packet-buffer split of the MAC types from 63 and the chipset hubs'
// jumbo-frame workaround.
#include <gtest/gtest.h>

#include "test_tremix_txrx_fixture.h"

namespace {

using namespace tremixtest;

struct SplitCase {
    const char* name;
    uint16_t deviceId;
    uint32_t totalBytes;    // the per-queue memory
    uint32_t receiveWords;  // the receive part's end
};

// gqm: 4 + 4 queues of 1 KB; gqn: 16 + 16 of 512 bytes; gqai: 8 receive queues of 256 bytes
// and 8 transmit queues of 384.
const SplitCase kSplitCases[] = {
    {"Gqm", 0x10A7, 8 * 1024, 4 * 1024 / 4},
    {"Gqn", 0x10C9, 32 * 512, 16 * 512 / 4},
    {"Gqai", 0x1521, 8 * 256 + 8 * 384, 8 * 256 / 4},
};

class TremixPacketBufferSplit : public TremixTraffic, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(TremixPacketBufferSplit, TheReceivePartComesFirstAndTheTransmitPartEndsTheMemory) {
    const SplitCase& c = GetParam();
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({c.deviceId}, &h));
    EXPECT_EQ(KorGetTotalPacketBufferSize(h), c.totalBytes);
    uint32_t start = 1;
    uint32_t end = 0;
    ASSERT_EQ(KorGetPacketBufferSplit(h, 0, &start, &end), KOR_SUCCESS);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, c.receiveWords);
    ASSERT_EQ(KorGetPacketBufferSplit(h, 1, &start, &end), KOR_SUCCESS);
    EXPECT_EQ(start, c.receiveWords);
    EXPECT_EQ(end, c.totalBytes / 4);
    EXPECT_NE(KorGetPacketBufferSplit(h, 0, nullptr, &end), KOR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Generations, TremixPacketBufferSplit, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST_F(TremixTraffic, AnAdapterWithoutPerQueueMemoryHasNoSplit) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({0x105E}, &h));
    EXPECT_EQ(KorGetTotalPacketBufferSize(h), 0u);
    uint32_t start = 0;
    uint32_t end = 0;
    EXPECT_EQ(KorGetPacketBufferSplit(h, 0, &start, &end), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(KorSetJumboFramesWorkaround(h, true), KOR_NOT_IMPLEMENTED) << "a hub's workaround only";
}

TEST_F(TremixTraffic, TheJumboWorkaroundFillsTheEntryAfterTheAddressesAndMarksThemAllValid) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({0x1502}, &h));
    const uint32_t n = KorGetVirtualDeviceCount(h);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 16u);
    ASSERT_EQ(KorSetJumboFramesWorkaround(h, true), KOR_SUCCESS);
    EXPECT_EQ(Reg(h, 0x5400 + 8 * n), 0xFFFFFFFFu);
    EXPECT_EQ(Reg(h, 0x5404 + 8 * n) & 0xFFFF, 0xFFFFu);
    for (uint32_t i = 0; i <= n; ++i) {
        EXPECT_NE(Reg(h, 0x5404 + 8 * i) & 0x80000000, 0u) << i;
    }
    EXPECT_NE(Reg(h, 0x18) & 0x1000, 0u) << "the extended control's bit";
    ASSERT_EQ(KorSetJumboFramesWorkaround(h, false), KOR_SUCCESS);
    EXPECT_EQ(Reg(h, 0x18) & 0x1000, 0u);
}

}  // namespace
