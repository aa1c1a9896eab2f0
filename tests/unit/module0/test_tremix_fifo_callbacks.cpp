// The gigabit per-queue packet-buffer memory of the MAC types from 63 (its split and its paged
// word reads) and the chipset hubs' jumbo-frame workaround.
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

// A word of the per-queue memory through the model's paged windows: the receive part first, a
// word past a page's 1024 selects its page in bits 7..0 of the page register (a page left there
// by an earlier read is cleared, the register's other bits are kept), and the total is refused.
TEST_F(TremixTraffic, PerQueueMemoryWordsAreReadThroughTheirPagedWindows) {
    struct Case {
        const char* name;
        uint16_t deviceId;
        uint32_t word;
        uint32_t pageRegister;
        uint32_t pageBefore;
        uint32_t pageAfter;
        uint32_t window;  // the register the word is read from
    } const cases[] = {
        {"gqn receive, page 0", 0x10C9, 6, 0x25FC, 0xAB00, 0xAB00, 0x6018},
        {"gqn receive, page 1 over a stale page", 0x10C9, 1030, 0x25FC, 0xAB7C, 0xAB01, 0x6018},
        {"gqn transmit, page 1", 0x10C9, 2048 + 1025, 0x35FC, 0, 1, 0x7004},
        {"gqm transmit", 0x10A7, 1024 + 3, 0x35FC, 0, 0, 0x700C},
        {"gqai transmit after 512 receive words", 0x1521, 512 + 700, 0x35FC, 0, 0, 0x7000 + 4 * 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_HANDLE h = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenTraffic({c.deviceId}, &h));
        // The word's own page holds the value, the other pages something else.
        for (uint32_t page = 0; page < 3; ++page) {
            SetReg(h, c.pageRegister, page);
            SetReg(h, c.window, page == (c.pageAfter & 0xFF) ? 0x600DF00D : 0xBAD00000 | page);
        }
        SetReg(h, c.pageRegister, c.pageBefore);
        uint32_t value = 0;
        ASSERT_EQ(KorSetPacketBufferSplit(h, c.word, &value), KOR_SUCCESS);
        EXPECT_EQ(value, 0x600DF00Du);
        EXPECT_EQ(Reg(h, c.pageRegister), c.pageAfter);
        const uint32_t total = KorGetTotalPacketBufferSize(h) / 4;
        EXPECT_EQ(KorSetPacketBufferSplit(h, total, &value), 1) << "the word at the total";
        Finish();
    }
}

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
