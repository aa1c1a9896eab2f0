// Port and VSI statistics of the 100-gigabit module on a simulated adapter: totals follow
// the counter registers across their wraps, refreshes by group leave the other totals alone,
// and clearing keeps the raw values so that only later traffic counts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "private/vexa_i_statistics.h"
#include "test_vexa_bringup_fixture.h"

namespace {

using namespace vexatest;

TEST(VexaStatisticsCounter, DifferencesAreTakenAtTheCounterWidth) {
    struct Case {
        uint64_t last;
        uint64_t raw;
        uint32_t width;
        uint64_t added;
    };
    const Case cases[] = {
        {100, 250, 40, 150},
        {(1ull << 40) - 10, 5, 40, 15},  // a 40-bit counter that wrapped between two reads
        {0xFFFFFFF0u, 0x10, 32, 0x20},   // a 32-bit one
        {7, 7, 32, 0},
        {~0ull - 1, 3, 64, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last " << c.last << " raw " << c.raw << " width " << c.width);
        uint64_t total = 1000;
        uint64_t last = c.last;
        _KorVexaUpdateCounter(c.raw, c.width, &total, &last);
        EXPECT_EQ(total, 1000 + c.added);
        EXPECT_EQ(last, c.raw);
    }
}

TEST(VexaStatisticsCounter, RegistersOfPortAndVsiTotals) {
    struct Case {
        uint32_t index;
        uint32_t reg;
        uint32_t width;
    };
    // Port 3, VSI 5.
    const Case cases[] = {
        {0, 0x380018, 40},  {3, 0x381398, 40},  {9, 0x381258, 40},  {32, 0x3804D8, 32}, {71, 0x380A98, 40},
        {82, 0x380D18, 40}, {83, 0x3800D8, 32}, {90, 0x3B6028, 40}, {91, 0x294C18, 32}, {93, 0x300028, 40},
        {96, 0x30E028, 40}, {98, 0x312014, 32}, {4, 0, 0},          {92, 0, 0},         {100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "total " << c.index);
        uint32_t width = 99;
        EXPECT_EQ(_KorVexaStatisticsRegister(c.index, 3, 5, &width), c.reg);
        EXPECT_EQ(width, c.width);
    }
}

class VexaStatisticsHost : public VexaHost {
protected:
    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xAF, 0, 0x1592)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
        port = _KorVexaGetPfPortNumber(handle);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    // Sets the raw counter that feeds `index` (both halves of a 40-bit one).
    void SetRaw(uint32_t index, uint64_t raw) {
        uint32_t width = 0;
        const uint32_t reg = _KorVexaStatisticsRegister(index, port, context->VsiNumber, &width);
        ASSERT_NE(width, 0u);
        ASSERT_EQ(KorWriteMacRegister32(handle, reg, (uint32_t)raw), KOR_SUCCESS);
        if (width > 32) {
            ASSERT_EQ(KorWriteMacRegister32(handle, reg + 4, (uint32_t)(raw >> 32)), KOR_SUCCESS);
        }
    }
    uint64_t Total(uint32_t index) const { return context->Statistics.Counter[index]; }

    KOR_ADAPTER_HANDLE handle = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    uint32_t port = 0;
};

TEST_F(VexaStatisticsHost, GroupRefreshesTouchOnlyTheirTotals) {
    SetRaw(93, 1000);  // first group (VSI transmit bytes)
    SetRaw(87, 2000);  // second group (VSI receive bytes)
    SetRaw(15, 30);    // full refresh only
    ASSERT_EQ(_KorVexaRefreshStatisticsGroups(handle, KOR_VEXA_STATISTICS_FIRST_GROUP), KOR_SUCCESS);
    EXPECT_EQ(Total(93), 1000u);
    EXPECT_EQ(Total(87), 0u);
    EXPECT_EQ(Total(15), 0u);
    ASSERT_EQ(_KorVexaRefreshStatisticsGroups(handle, KOR_VEXA_STATISTICS_SECOND_GROUP), KOR_SUCCESS);
    EXPECT_EQ(Total(87), 2000u);
    EXPECT_EQ(Total(15), 0u);

    std::vector<uint64_t> block(KOR_VEXA_STATISTICS_COUNTERS, 0xAAAA);
    ASSERT_EQ(_KorVexaGetAdapterStatistics(handle, block.data()), KOR_SUCCESS);
    EXPECT_EQ(block[15], 30u);
    EXPECT_EQ(block[93], 1000u);
    EXPECT_EQ(block[87], 2000u);
    EXPECT_EQ(block[4], 0u);  // a total no register feeds
    EXPECT_EQ(_KorVexaGetAdapterStatisticsSized(handle, block.data(), 807), KOR_NOT_ENOUGH_SPACE);
}

TEST_F(VexaStatisticsHost, TotalsRunOnAcrossAWrapAndAfterAClear) {
    SetRaw(6, (1ull << 40) - 100);
    ASSERT_EQ(_KorVexaUpdatePacketCounters(handle), KOR_SUCCESS);
    const uint64_t first = Total(6);
    SetRaw(6, 50);  // wrapped at 40 bits
    ASSERT_EQ(_KorVexaUpdatePacketCounters(handle), KOR_SUCCESS);
    EXPECT_EQ(Total(6) - first, 150u);

    SetRaw(91, 400);
    ASSERT_EQ(_KorVexaClearAdapterStatistics(handle), KOR_SUCCESS);
    EXPECT_EQ(Total(6), 0u);
    EXPECT_EQ(Total(91), 0u);
    SetRaw(91, 410);
    SetRaw(6, 60);
    ASSERT_EQ(_KorVexaUpdatePacketCounters(handle), KOR_SUCCESS);
    EXPECT_EQ(Total(91), 10u);  // only what came after the clear
    EXPECT_EQ(Total(6), 10u);
}

}  // namespace
