// The parameter record, the sender verdict and the throughput measurement from the family's
// byte counters on the virtual clock.
#include <gtest/gtest.h>

#include "diagnostics_fixture.h"
#include "kor_debug.h"

namespace {

using diagnostics_test::DiagnosticsHost;

TEST(TxRxParameters, AFreshRecordIsZeroedWithOrWithoutTheDefaults) {
    BRUN_TXRX_PARAMETERS* plain = BrunCreateTxRxParameters(false);
    BRUN_TXRX_PARAMETERS* preset = BrunCreateTxRxParameters(true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(preset, nullptr);
    const BRUN_TXRX_PARAMETERS zero = {};
    EXPECT_EQ(memcmp(plain, &zero, sizeof(zero)), 0);
    EXPECT_EQ(preset->ClearStatsCounts, 1);
    EXPECT_EQ(preset->PacketFormat, 0xFF020000u);
    preset->ClearStatsCounts = 0;
    preset->PacketFormat = 0;
    EXPECT_EQ(memcmp(preset, &zero, sizeof(zero)), 0) << "nothing else is preset";
    KOR_FREE(plain);
    KOR_FREE(preset);
}

TEST(SenderResults, AQuarterOfTheSentPacketsMustComeBack) {
    struct Case {
        uint64_t sent, received;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {8, 2, BRUN_STATUS_TOO_MANY_MISSING_PACKETS},      {8, 3, KOR_SUCCESS},
        {0, 0, BRUN_STATUS_TOO_MANY_MISSING_PACKETS},      {3, 1, KOR_SUCCESS},
        {1000, 250, BRUN_STATUS_TOO_MANY_MISSING_PACKETS},
    };
    for (const Case& c : cases) {
        BRUN_ADAPTER_NODE node = {};
        node.TestStatistics.PacketsSent = c.sent;
        node.TestStatistics.PacketsReceived = c.received;
        EXPECT_EQ(_BrunDetermineSenderResults(&node), c.expected) << c.sent << "/" << c.received;
    }
}

// Byte counters the test moves by hand.
uint64_t g_txBytes = 0;
uint64_t g_rxBytes = 0;
KOR_STATUS TxBytes(BRUN_ADAPTER_NODE*, uint64_t* count) {
    *count = g_txBytes;
    return KOR_SUCCESS;
}
KOR_STATUS RxBytes(BRUN_ADAPTER_NODE*, uint64_t* count) {
    *count = g_rxBytes;
    return KOR_SUCCESS;
}

class Throughput : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        node_->Diagnostics.BrunFuncGetTxByteCount = loopback_family::Slot(TxBytes);
        node_->Diagnostics.BrunFuncGetRxByteCount = loopback_family::Slot(RxBytes);
        g_txBytes = 0;
        g_rxBytes = 0;
        ASSERT_EQ(BrunMeasureThroughput(node_), KOR_SUCCESS);  // the starting point
    }
};

// The rate the counters moved by over the time the two measurements took, in bits per second,
// by the clock the engine reads.
double ExpectedBitsPerSecond(uint64_t bytes, const BRUN_TEST_STATISTICS& s, uint64_t previousStamp) {
    const double seconds =
        (double)(s.ThroughputTimeStamp - previousStamp) / ((double)KorGetTimeStampsPerMillisecond() * 1000.0);
    return (double)bytes * 8.0 / seconds;
}

TEST_F(Throughput, RatesFollowTheCountersOverTheVirtualSecond) {
    g_txBytes = 1000000;
    g_rxBytes = 2000000;
    const uint64_t previous = node_->TestStatistics.ThroughputTimeStamp;
    KorDelayMilliseconds(1000);
    ASSERT_EQ(BrunMeasureThroughput(node_), KOR_SUCCESS);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    const double tx = ExpectedBitsPerSecond(1000000, s, previous);
    const double rx = ExpectedBitsPerSecond(2000000, s, previous);
    EXPECT_NEAR((double)s.TxBitsPerSecond, tx, tx * 0.005);
    EXPECT_NEAR((double)s.RxBitsPerSecond, rx, rx * 0.005);
    // The calibrated stamps stretch on a loaded machine; a unit slip would be a factor of 1000.
    EXPECT_NEAR(tx, 8000000.0, 8000000.0 * 0.5) << "about a second went by";
    EXPECT_EQ(s.TxMegabitsPerSecond, s.TxBitsPerSecond >> 20);
    EXPECT_EQ(s.RxMegabitsPerSecond, s.RxBitsPerSecond >> 20);
    EXPECT_EQ(s.TotalMegabitsPerSecond, s.TxMegabitsPerSecond + s.RxMegabitsPerSecond);
    EXPECT_EQ(s.PreviousTxByteCount, 1000000u);
    EXPECT_EQ(s.PreviousThroughputTimeStamp, s.ThroughputTimeStamp);
}

TEST_F(Throughput, ACounterThatRunsBackwardsCountsAsNoTraffic) {
    g_txBytes = 5000000;
    g_rxBytes = 5000000;
    KorDelayMilliseconds(1000);
    ASSERT_EQ(BrunMeasureThroughput(node_), KOR_SUCCESS);
    g_txBytes = 1000;  // the family's counter was cleared
    g_rxBytes = 6000000;
    uint64_t previous = node_->TestStatistics.ThroughputTimeStamp;
    KorDelayMilliseconds(1000);
    ASSERT_EQ(BrunMeasureThroughput(node_), KOR_SUCCESS);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_EQ(s.TxBitsPerSecond, 0u);
    EXPECT_EQ(s.TxMegabitsPerSecond, 0u);
    const double rx = ExpectedBitsPerSecond(1000000, s, previous);
    EXPECT_NEAR((double)s.RxBitsPerSecond, rx, rx * 0.005);
    EXPECT_EQ(s.TotalMegabitsPerSecond, s.RxMegabitsPerSecond);
    // The next measurement starts from the cleared counter.
    g_txBytes = 1000 + 125000;
    previous = s.ThroughputTimeStamp;
    KorDelayMilliseconds(1000);
    ASSERT_EQ(BrunMeasureThroughput(node_), KOR_SUCCESS);
    const double tx = ExpectedBitsPerSecond(125000, node_->TestStatistics, previous);
    EXPECT_NEAR((double)node_->TestStatistics.TxBitsPerSecond, tx, tx * 0.005);
}

TEST_F(Throughput, TheForwarderNeedsANodeAndAFilledSlot) {
    EXPECT_EQ(BrunMeasureThroughput(nullptr), KOR_INVALID_PARAMETER);
    node_->Diagnostics.BrunFuncUpdateThroughput = nullptr;
    EXPECT_EQ(BrunMeasureThroughput(node_), KOR_NOT_IMPLEMENTED);
    uint64_t count = 0;
    EXPECT_EQ(BrunGetTxByteCount(node_, &count), KOR_SUCCESS);
    EXPECT_EQ(BrunGetTxByteCount(node_, nullptr), KOR_INVALID_PARAMETER);
    node_->Diagnostics.BrunFuncGetRxByteCount = nullptr;
    EXPECT_EQ(BrunGetRxByteCount(node_, &count), KOR_NOT_IMPLEMENTED);
}

}  // namespace

namespace {

using ParameterDump = diagnostics_test::DiagnosticsHost;

TEST_F(ParameterDump, AZeroedRecordPrintsZerosFalsesAndTheFieldsInTheirOrder) {
    KorSetDebugPrintMask(BRUN_DEBUG_PARAMETERS);
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 7;
    p.GenerateRandomPacketSize = 1;
    _BrunPrintTxrxParameters(&p);
    KorSetDebugPrintMask(0);
    _KorOsSpecResetDebugPrintFile();
    const std::string log = lumora_test::readFile(SelectedRoot() + "/var/log/kztesxin.log");
    const std::string lines[] = {
        "           BRUN_TXRX_PARAMETERS\n",
        "TxrxParameters->PacketCountLimit............... 0\n",
        "TxrxParameters->PacketsToReceive............... 0\n",
        "TxrxParameters->PacketsToSend.................. 7\n",
        "TxrxParameters->ExpectedSourceAddress.......... 00-00-00-00-00-00\n",
        "TxrxParameters->PacketFormat................... 0x0\n",
        "TxrxParameters->GenerateRandomPacketSize....... TRUE\n",
        "TxrxParameters->GenerateRandomPayloadData...... FALSE\n",
        "TxrxParameters->DisableK1...................... FALSE\n",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in order, in\n" << log;
        at = found + line.size();
    }
    EXPECT_EQ(log.find("TxrxParameters->Ipv4SourceAddress"), std::string::npos) << "header values are not printed";
}

}  // namespace
