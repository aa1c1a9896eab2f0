// The module's statistics record: the totals count what the wire carried in loopback, the
// clear-on-read registers give nothing twice, every register of the block feeds the total it
// should on each generation, and a virtual function's counters are extended by their wraps.
#include <gtest/gtest.h>

#include <map>

#include "private/tremix_i_statistics.h"
#include "test_tremix_txrx_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint32_t kStatsConfirmTries = 500;
constexpr uint32_t kFcsBytes = 4;

struct StatisticsRecord {
    uint64_t Total[KOR_TREMIX_STATISTICS_TOTALS];
};

StatisticsRecord ReadStatistics(KOR_ADAPTER_HANDLE handle) {
    StatisticsRecord r = {};
    EXPECT_EQ(KorGetAdapterStatistics(handle, &r), KOR_SUCCESS);
    return r;
}

class TremixStatistics : public TremixTraffic {};

TEST_F(TremixStatistics, TotalsCountWhatTheWireCarriedAndASecondReadAddsNothing) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({0x1521}, &handle));
    SetFault("partner_absent", 1);
    ASSERT_NO_FATAL_FAILURE(LinkForTraffic(handle, KOR_TREMIX_LOOPBACK_MAC));
    ASSERT_EQ(KorClearAdapterStatistics(handle), KOR_SUCCESS);
    const StatisticsRecord cleared = ReadStatistics(handle);
    for (uint32_t i = 0; i < KOR_TREMIX_STATISTICS_TOTALS; ++i) {
        ASSERT_EQ(cleared.Total[i], 0u) << "total " << i << " after the clear";
    }

    const size_t lengths[] = {60, 100, 333, 1000, 1514, 64, 777};
    uint64_t octets = 0;
    std::vector<uint8_t> buffer(4096);
    for (size_t length : lengths) {
        std::vector<uint8_t> frame(length, 0x5A);
        memset(frame.data(), 0xFF, 6);  // broadcast
        ASSERT_EQ(
            KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), (uint32_t)length, kStatsConfirmTries, nullptr),
            KOR_SUCCESS);
        uint32_t size = (uint32_t)buffer.size();
        uint32_t word = 0;
        ASSERT_EQ(KorReceiveDataOnQueue(handle, 0, buffer.data(), &size, &word), KOR_SUCCESS) << length;
        octets += length + kFcsBytes;
    }
    const uint64_t n = std::size(lengths);
    const StatisticsRecord first = ReadStatistics(handle);
    const struct {
        uint32_t total;
        uint64_t expected;
        const char* what;
    } expected[] = {
        {29, n, "good packets transmitted (0x4080)"},
        {26, n, "good packets received (0x4074)"},
        {43, n, "total packets transmitted (0x40D4)"},
        {42, n, "total packets received (0x40D0)"},
        {50, 0, "multicast transmitted (0x40F0)"},
        {51, n, "broadcast transmitted (0x40F4)"},
        {27, n, "broadcast received (0x4078)"},
        {30, octets, "good octets received (0x4088/0x408C)"},
        {31, octets, "good octets transmitted (0x4090/0x4094)"},
        {40, octets, "total octets received (0x40C0/0x40C4)"},
        {41, octets, "total octets transmitted (0x40C8/0x40CC)"},
        {0, 0, "CRC errors (0x4000)"},
        {4, 0, "missed packets (0x4010)"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(first.Total[e.total], e.expected) << e.what;
    }
    const StatisticsRecord second = ReadStatistics(handle);
    for (uint32_t i = 0; i < KOR_TREMIX_STATISTICS_TOTALS; ++i) {
        EXPECT_EQ(second.Total[i], first.Total[i]) << "total " << i << ": the registers cleared when read";
    }
    EXPECT_EQ(Reg(handle, 0x4080), 0u);

    // The packet counters and the CRC count read the same clear-on-read registers.
    std::vector<uint8_t> frame(200, 0xFF);
    ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), 200, kStatsConfirmTries, nullptr), KOR_SUCCESS);
    uint32_t size = (uint32_t)buffer.size();
    uint32_t word = 0;
    ASSERT_EQ(KorReceiveDataOnQueue(handle, 0, buffer.data(), &size, &word), KOR_SUCCESS);
    ASSERT_EQ(KorUpdatePacketCounters(handle), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->Statistics.Total[43], n + 1);
    EXPECT_EQ(Context(handle)->Statistics.Total[42], n + 1);
    EXPECT_EQ(ReadStatistics(handle).Total[29], n + 1);
}

// Which totals a register feeds, by MAC type: the block's layout.
struct Feed {
    uint32_t total;
    uint32_t low;
    uint32_t high;  // 0: one register
    KOR_MAC_TYPE from;
    KOR_MAC_TYPE to;
};

std::vector<Feed> BlockLayout() {
    std::vector<Feed> f = {
        {0, 0x4000, 0, 0, 255},        {1, 0x4004, 0, 3, 255},       {2, 0x4008, 0, 0, 255},
        {3, 0x400C, 0, 3, 255},        {4, 0x4010, 0, 0, 255},       {5, 0x4014, 0, 0, 255},
        {6, 0x4018, 0, 0, 255},        {7, 0x401C, 0, 0, 255},       {8, 0x4020, 0, 0, 255},
        {9, 0x4028, 0, 0, 255},        {10, 0x4030, 0, 0, 255},      {12, 0x4038, 0, 0, 255},
        {13, 0x403C, 0, 3, 62},        {14, 0x4040, 0, 0, 255},      {15, 0x4048, 0, 0, 255},
        {16, 0x404C, 0, 0, 255},       {17, 0x4050, 0, 0, 255},      {18, 0x4054, 0, 0, 255},
        {19, 0x4058, 0, 0, 255},       {26, 0x4074, 0, 0, 255},      {27, 0x4078, 0, 0, 255},
        {28, 0x407C, 0, 0, 255},       {29, 0x4080, 0, 0, 255},      {30, 0x4088, 0x408C, 0, 255},
        {31, 0x4090, 0x4094, 0, 255},  {40, 0x40C0, 0x40C4, 0, 255}, {41, 0x40C8, 0x40CC, 0, 255},
        {42, 0x40D0, 0, 0, 255},       {43, 0x40D4, 0, 0, 255},      {52, 0x40F8, 0, 3, 255},
        {53, 0x40FC, 0, 3, 255},       {63, 0x402C, 0, 63, 255},     {64, 0x403C, 0, 63, 255},
        {65, 0x4044, 0, 63, 255},      {66, 0x4100, 0, 63, 255},     {71, 0x411C, 0, 63, 255},
        {72, 0x4118, 0, 63, 255},      {73, 0x4124, 0, 63, 255},     {74, 0x4128, 0x412C, 63, 255},
        {75, 0x4130, 0x4134, 63, 255}, {76, 0x4138, 0, 63, 255},
    };
    // Runs of consecutive registers feeding consecutive totals.
    const struct {
        uint32_t total;
        uint32_t low;
        uint32_t count;
        KOR_MAC_TYPE from;
    } runs[] = {{20, 0x405C, 6, 0}, {32, 0x40A0, 5, 0}, {37, 0x40B4, 3, 7}, {44, 0x40D8, 8, 0}, {67, 0x4104, 4, 63}};
    for (const auto& run : runs) {
        for (uint32_t i = 0; i < run.count; ++i) {
            f.push_back({run.total + i, run.low + 4 * i, 0, run.from, 255});
        }
    }
    return f;
}

struct GenerationCase {
    const char* name;
    uint16_t deviceId;
    KOR_MAC_TYPE mac;
};

class TremixStatisticsBlock : public TremixStatistics, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(TremixStatisticsBlock, EveryRegisterFeedsItsTotalOnce) {
    const GenerationCase& c = GetParam();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({c.deviceId}, &handle));
    ASSERT_EQ(KorGetMacType(handle), c.mac);
    ASSERT_EQ(KorClearAdapterStatistics(handle), KOR_SUCCESS);
    // Each register of the block holds a value of its own (the offset, and 1 << 32 in a high half).
    for (uint32_t offset = 0x4000; offset <= 0x4138; offset += 4) {
        SetReg(handle, offset, offset);
    }
    const StatisticsRecord r = ReadStatistics(handle);
    std::map<uint32_t, uint64_t> expected;
    for (const Feed& f : BlockLayout()) {
        if (c.mac < f.from || c.mac > f.to) {
            continue;
        }
        expected[f.total] = f.low | (f.high != 0 ? (uint64_t)f.high << 32 : 0);
    }
    if (c.mac > 2 && c.mac != 70 && c.mac != 71) {
        expected[11] = 0x4034;
    }
    for (uint32_t i = 0; i < KOR_TREMIX_STATISTICS_TOTALS; ++i) {
        const uint64_t want = expected.count(i) != 0 ? expected[i] : 0;
        EXPECT_EQ(r.Total[i], want) << c.name << " total " << i;
    }
    const uint32_t crcSum = (uint32_t)(0x4000 + (c.mac > 2 ? 0x4004 : 0));
    SetReg(handle, 0x4000, 0x4000);
    SetReg(handle, 0x4004, 0x4004);
    EXPECT_EQ(KorGetCrcErrorCount(handle), crcSum * 2) << "two readings of each in the totals";
}

const GenerationCase kGenerations[] = {
    {"Gqc", 0x1000, 1}, {"Gqa", 0x100E, 7}, {"Gqi", 0x105E, 20}, {"Gqm", 0x10A7, 63}, {"Gqai", 0x1521, 67},
};

INSTANTIATE_TEST_SUITE_P(Generations, TremixStatisticsBlock, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<GenerationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TremixVfCounter, AReadingBelowTheTotalCountsAWrap) {
    const struct {
        uint64_t total;
        uint32_t wraps;
        uint32_t reading;
        uint64_t expectedTotal;
        uint32_t expectedWraps;
    } cases[] = {
        {0xFFFFFFF0, 0, 5, 0x100000005ull, 1},     {0x100000005ull, 1, 9, 0x100000009ull, 1},
        {0x100000009ull, 1, 9, 0x100000009ull, 1}, {0, 0, 0x1234, 0x1234, 0},
        {0x2FFFFFFFFull, 2, 0, 0x300000000ull, 3},
    };
    for (const auto& c : cases) {
        uint64_t total = c.total;
        uint32_t wraps = c.wraps;
        _KorTremixExtendVfCounter(&total, c.reading, &wraps);
        EXPECT_EQ(total, c.expectedTotal) << std::hex << c.total << " + " << c.reading;
        EXPECT_EQ(wraps, c.expectedWraps) << std::hex << c.total << " + " << c.reading;
    }
}

}  // namespace
