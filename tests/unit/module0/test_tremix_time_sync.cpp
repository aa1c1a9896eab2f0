// The gigabit IEEE 1588 clock on the simulated adapter: the system time follows the host's
// virtual clock at the rate the increment gives, steps by the adjustment, PTP frames latch
// their timestamps where they leave and arrive (also across a cable), and the diagnostics'
// timestamp check fails, or reports, a missing one.
#include <gtest/gtest.h>

#include "host/virtual_clock.h"
#include "private/tremix_i_time_sync.h"
#include "test_tremix_txrx_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqai = 0x1521;
constexpr uint16_t kGqn = 0x10C9;
constexpr uint32_t kIncrementRegister = 0xB608;
constexpr KOR_STATUS kNoTimestampFound = 0xC86A2030;
constexpr KOR_STATUS kTimestampCheckFailed = 0xC86A202F;
constexpr uint32_t kPtpConfirmTries = 500;

// A PTP event frame (EtherType 0x88F7) with its sequence id.
std::vector<uint8_t> PtpFrame(uint16_t sequence) {
    std::vector<uint8_t> f(64, 0);
    memset(f.data(), 0xFF, 6);
    f[6] = 0x02;
    f[12] = 0x88;
    f[13] = 0xF7;
    f[14] = 0x00;  // Sync
    f[15] = 0x02;  // version 2
    f[14 + 30] = (uint8_t)(sequence >> 8);
    f[14 + 31] = (uint8_t)sequence;
    return f;
}

// Register accesses take a little of the host's virtual time too: a measured span may exceed
// the one asked for by this much, never fall short of it. The rate checks hold the host's
// clock, so that the real time a loaded machine spends between the readings adds nothing, and
// wait long enough on it that a wrong rate lies far outside the slack.
constexpr uint64_t kRateSlackNs = 1'000'000;

class TremixTimeSync : public TremixTraffic {
protected:
    static void ExpectSpan(uint64_t measured, uint64_t expected, const char* what) {
        EXPECT_GE(measured, expected) << what;
        EXPECT_LE(measured, expected + kRateSlackNs) << what;
    }
    // From here the host's clock moves only by what is waited.
    void HoldTheClock() { hostsim::VirtualClock(dir()).hold(true); }
    // Starts the clock of the counting generations (a period of 8 ns: 2 every 16 ns).
    static void StartCounting(KOR_ADAPTER_HANDLE handle) {
        KOR_TIME_RECORD eight = {8, 2, 0};
        ASSERT_EQ(_KorTremixSetTimeSyncClockPeriod(handle, eight), KOR_SUCCESS);
    }
    uint64_t Now(KOR_ADAPTER_HANDLE handle) {
        uint64_t t = 0;
        EXPECT_EQ(KorGetSystemTime(handle, &t), KOR_SUCCESS);
        return t;
    }
    void SendOne(KOR_ADAPTER_HANDLE from, const std::vector<uint8_t>& frame) {
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(from, 0, (void*)frame.data(), (uint32_t)frame.size(),
                                                   kPtpConfirmTries, nullptr),
                  KOR_SUCCESS);
    }
    void Drain(KOR_ADAPTER_HANDLE to) {
        std::vector<uint8_t> buffer(4096);
        uint32_t size = (uint32_t)buffer.size();
        uint32_t word = 0;
        ASSERT_EQ(KorReceiveDataOnQueue(to, 0, buffer.data(), &size, &word), KOR_SUCCESS);
    }
};

TEST_F(TremixTimeSync, TheClockFollowsVirtualTimeAtTheIncrementsRateAndStepsByTheAdjustment) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(kGqai, &handle));
    HoldTheClock();
    const uint64_t t0 = Now(handle);
    KorDelayMicroseconds(10'000'000);
    ExpectSpan(Now(handle) - t0, 10'000'000'000u, "one nanosecond a nanosecond");

    // A correction of one part in a thousand (adjustment 1 over scale 1000).
    ASSERT_EQ(_KorTremixSetTimeIncrement(handle, 1000, 1), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, kIncrementRegister), (uint32_t)((1ull << 35) / 1000));
    const uint64_t t1 = Now(handle);
    KorDelayMicroseconds(10'000'000);
    // The increment holds the correction truncated to its fraction bits: a little under one in
    // a thousand.
    const uint64_t corrected = 10'000'000'000ull + (10'000'000'000ull * ((1ull << 35) / 1000) >> 35);
    ExpectSpan(Now(handle) - t1, corrected, "one part in a thousand faster");
    ASSERT_EQ(_KorTremixSetTimeIncrement(handle, 1000, -2), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, kIncrementRegister), 0x80000000u | (uint32_t)((1ull << 35) / 1000))
        << "the sign-magnitude sum of both corrections";
    EXPECT_EQ(_KorTremixSetTimeIncrement(handle, 0, 5), 1) << "a scale of 0 is refused";

    const struct {
        int64_t delta;
    } steps[] = {{1'000'000}, {-1}, {0}, {-(int64_t)(5ull << 32)}, {(int64_t)(5ull << 32)}};
    ASSERT_EQ(_KorTremixSetTimeIncrement(handle, 1000, 1), KOR_SUCCESS);  // back to no correction
    for (const auto& s : steps) {
        const uint64_t before = Now(handle);
        ASSERT_EQ(KorAdjustSystemTime(handle, s.delta), KOR_SUCCESS);
        const int64_t moved = (int64_t)(Now(handle) - before);
        EXPECT_GE(moved, s.delta) << "the clock stepped by " << s.delta;
        EXPECT_LE(moved, s.delta + (int64_t)kRateSlackNs) << "the clock stepped by " << s.delta;
    }
}

TEST_F(TremixTimeSync, TheCountingGenerationsAddTheirIncrementValue) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(kGqn, &handle));
    ASSERT_NO_FATAL_FAILURE(StartCounting(handle));
    HoldTheClock();
    EXPECT_EQ(Reg(handle, kIncrementRegister), 0x01000002u);
    const uint64_t t0 = Now(handle);
    KorDelayMicroseconds(160'000);
    ExpectSpan(Now(handle) - t0, 20'000'000u, "2 every 16 ns");

    SetReg(handle, kIncrementRegister, 16);
    ASSERT_EQ(_KorTremixSetTimeIncrement(handle, 1000, -2000), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, kIncrementRegister), 0x01000001u) << "clamped to 1";
    SetReg(handle, kIncrementRegister, 0x100);
    ASSERT_EQ(_KorTremixSetTimeIncrement(handle, 1000, 500), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, kIncrementRegister), 0x01000180u);
    ASSERT_EQ(_KorTremixSetTimeIncrement(handle, 0, 500), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, kIncrementRegister), 0x01000180u) << "a scale of 0 leaves the clock";

    // A stopped clock (increment 0) steps exactly.
    SetReg(handle, kIncrementRegister, 0);
    const uint64_t before = Now(handle);
    ASSERT_EQ(KorAdjustSystemTime(handle, -1), KOR_SUCCESS);
    EXPECT_EQ(Now(handle), before - 1);
}

TEST_F(TremixTimeSync, PtpFramesLatchTheirTimestampsAcrossACable) {
    KOR_ADAPTER_HANDLE first = nullptr;
    KOR_ADAPTER_HANDLE second = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCabledPorts(kGqai, &first, &second));
    ASSERT_NO_FATAL_FAILURE(LinkForTraffic(first, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));
    ASSERT_NO_FATAL_FAILURE(LinkForTraffic(second, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));

    uint64_t stamp = 0;
    EXPECT_EQ(KorGetTxTimestamp(first, &stamp), kNoTimestampFound) << "nothing sent yet";
    const uint64_t sendTime = Now(first);
    ASSERT_NO_FATAL_FAILURE(SendOne(first, PtpFrame(0x1234)));
    const uint64_t sentTime = Now(first);
    ASSERT_NO_FATAL_FAILURE(Drain(second));
    ASSERT_EQ(KorGetTxTimestamp(first, &stamp), KOR_SUCCESS);
    EXPECT_GE(stamp, sendTime) << "latched when the frame left";
    EXPECT_LE(stamp, sentTime) << "latched when the frame left";
    EXPECT_EQ(KorGetTxTimestamp(first, &stamp), kNoTimestampFound) << "the read released the latch";
    EXPECT_EQ(stamp, 0u);
    uint16_t sequence = 0;
    ASSERT_EQ(KorGetRxTimestampSequenceId(second, &sequence), KOR_SUCCESS);
    EXPECT_EQ(sequence, 0x1234);
    EXPECT_EQ(KorCheckRxTimestamp(second), KOR_SUCCESS);
    EXPECT_EQ(KorCheckRxTimestamp(second), kNoTimestampFound);

    // A frame that is not PTP latches nothing.
    std::vector<uint8_t> plain = PtpFrame(1);
    plain[13] = 0xB5;
    ASSERT_NO_FATAL_FAILURE(SendOne(first, plain));
    ASSERT_NO_FATAL_FAILURE(Drain(second));
    EXPECT_EQ(KorCheckTxTimestamp(first), kNoTimestampFound);
    EXPECT_EQ(KorCheckRxTimestamp(second), kNoTimestampFound);

    // The knob that drops timestamps: the frame arrives, the sender latches nothing.
    SetFault("ptp_no_timestamp", 1);
    ASSERT_NO_FATAL_FAILURE(SendOne(first, PtpFrame(7)));
    ASSERT_NO_FATAL_FAILURE(Drain(second));
    EXPECT_EQ(KorCheckTxTimestamp(first), kNoTimestampFound);
    EXPECT_EQ(KorCheckRxTimestamp(second), KOR_SUCCESS);
}

struct CheckCase {
    const char* name;
    uint16_t deviceId;
    int64_t linkMode;  // the link_mode knob (0: the generation's)
    bool dropTimestamps;
    KOR_STATUS expected;
};

class TremixTimestampCheck : public TremixTimeSync, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TremixTimestampCheck, BothTimestampsOfALoopedFrameOrAFailure) {
    const CheckCase& c = GetParam();
    nlohmann::json faults = nlohmann::json::object();
    if (c.linkMode != 0) {
        faults["link_mode"] = c.linkMode;
    }
    if (c.dropTimestamps) {
        faults["ptp_no_timestamp"] = 1;
    }
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, c.deviceId, faults)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kTrafficFlags, &handle), KOR_SUCCESS);
    SetFault("partner_absent", 1);
    ASSERT_NO_FATAL_FAILURE(LinkForTraffic(handle, KOR_TREMIX_LOOPBACK_MAC));
    ASSERT_NO_FATAL_FAILURE(StartCounting(handle));
    _KorTremixResetToleratedTimestampMisses();
    EXPECT_EQ(KorReadPtpTimestamps(handle), kTimestampCheckFailed) << "no frame, no receive timestamp";
    ASSERT_NO_FATAL_FAILURE(SendOne(handle, PtpFrame(3)));
    ASSERT_NO_FATAL_FAILURE(Drain(handle));
    EXPECT_EQ(KorReadPtpTimestamps(handle), c.expected);
}

const CheckCase kCheckCases[] = {
    {"Gqai", kGqai, 0, false, KOR_SUCCESS},
    {"GqaiDropped", kGqai, 0, true, kTimestampCheckFailed},
    {"Gqn", kGqn, 0, false, KOR_SUCCESS},
    {"GqnDropped", kGqn, 0, true, kTimestampCheckFailed},
};

INSTANTIATE_TEST_SUITE_P(Generations, TremixTimestampCheck, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(TremixTimeSync, ASerdesGqnReportsEveryMissingTransmitTimestamp) {
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kGqn, {{"link_mode", 4}, {"ptp_no_timestamp", 1}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kTrafficFlags, &handle), KOR_SUCCESS);
    ASSERT_EQ(KorGetMediaType(handle), 3u) << "SerDes";
    SetFault("partner_absent", 1);
    ASSERT_NO_FATAL_FAILURE(LinkForTraffic(handle, KOR_TREMIX_LOOPBACK_MAC));
    ASSERT_NO_FATAL_FAILURE(StartCounting(handle));
    _KorTremixResetToleratedTimestampMisses();
    for (uint32_t miss = 1; miss <= 100; ++miss) {
        ASSERT_NO_FATAL_FAILURE(SendOne(handle, PtpFrame((uint16_t)miss)));
        ASSERT_NO_FATAL_FAILURE(Drain(handle));
        const KOR_STATUS expected = miss < 100 ? kNoTimestampFound : kTimestampCheckFailed;
        ASSERT_EQ(KorReadPtpTimestamps(handle), expected) << "miss " << miss;
    }
}

}  // namespace
