// The multi-adapter registry's tests on the two ports of the gigabit adapter: a sender and a
// receiver joined by a cable, and both ports in lock-step through loopback plugs, on a clean
// wire and under the knobs that break it.
#include <gtest/gtest.h>

#include "traffic_fixture.h"

namespace {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;
using traffic_test::kSecondPort;

class MultiAdapter : public GigabitTraffic {
protected:
    void TearDown() override {
        BrunClearMultiAdapterList();
        GigabitTraffic::TearDown();
    }
    static BRUN_TXRX_PARAMETERS Parameters(uint64_t packets) {
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketsToSend = packets;
        p.PacketSize = 600;
        p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p.VerifyReceiveData = 1;
        p.PacketVerifyPercentage = 100;
        p.TxPacketPacingDisabled = 1;
        return p;
    }
    volatile uint32_t stop_ = 0;
};

TEST_F(MultiAdapter, AnEmptyRegistryIsRefused) {
    BRUN_TXRX_PARAMETERS p = Parameters(10);
    EXPECT_EQ(BrunTestMultipleAdapterTxRx(&p, nullptr, 0, nullptr, &stop_), BRUN_STATUS_MULTI_ADAPTER_LIST_EMPTY);
    EXPECT_EQ(_BrunGenericMultiTransmitAndReceiveLockStep(&p, &stop_), KOR_INVALID_PARAMETER);
}

// A send-only entry and a receive-only one: the first only transmits, the second counts what
// arrives, good or bad.
struct RoleCase {
    const char* name;
    const char* knob;
    uint64_t received;  // good packets on the receiving port
    uint64_t invalid;   // bad ones
};
const RoleCase kRoleCases[] = {
    {"Clean", nullptr, 19, 0},
    {"Corrupt", "wire.corrupt_every", 16, 3},  // frames 5, 10 and 15 (the twentieth is never read)
};

class MultiAdapterRoles : public MultiAdapter, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(MultiAdapterRoles, TheSenderOnlySendsAndTheReceiverCountsWhatArrives) {
    const RoleCase& c = GetParam();
    Cable();
    if (c.knob != nullptr) {
        SetKnob(kFirstPort, c.knob, 5);
        SetKnob(kFirstPort, "wire.corrupt_byte", 100);
    }
    ASSERT_EQ(BrunAddMultiAdapterEntry(first_, second_->MacAddress, 2), KOR_SUCCESS);
    ASSERT_EQ(BrunAddMultiAdapterEntry(second_, second_->MacAddress, 3), KOR_SUCCESS);
    BRUN_TXRX_PARAMETERS p = Parameters(20);
    EXPECT_EQ(BrunTestMultipleAdapterTxRx(&p, nullptr, 0, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(first_->TestStatistics.PacketsSent, 20u);
    EXPECT_EQ(first_->TestStatistics.PacketsReceived, 0u) << "a send-only entry receives nothing";
    EXPECT_EQ(second_->TestStatistics.PacketsSent, 0u) << "a receive-only entry sends nothing";
    EXPECT_EQ(Offered(kSecondPort), 0u);
    // The run ends at the sender's twentieth packet, before the receiver's turn for it.
    EXPECT_EQ(second_->TestStatistics.PacketsReceived, c.received);
    EXPECT_EQ(second_->TestStatistics.PacketsInvalid, c.invalid);
}

INSTANTIATE_TEST_SUITE_P(Wire, MultiAdapterRoles, ::testing::ValuesIn(kRoleCases),
                         [](const ::testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });

TEST_F(MultiAdapter, PacketSizeAboveTheCapIsLoweredInTheCallersRecord) {
    Cable();
    ASSERT_EQ(BrunAddMultiAdapterEntry(first_, second_->MacAddress, 2), KOR_SUCCESS);
    BRUN_TXRX_PARAMETERS p = Parameters(1);
    p.PacketSize = 16000;
    (void)BrunTestMultipleAdapterTxRx(&p, nullptr, 0, nullptr, &stop_);
    EXPECT_EQ(p.PacketSize, 12272u);
}

// Both ports in lock-step through their plugs; a lost or corrupted packet in any turn fails.
struct LockStepCase {
    const char* name;
    const char* knob;
    KOR_STATUS expected;
};
const LockStepCase kLockStepCases[] = {
    {"Clean", nullptr, KOR_SUCCESS},
    {"Drop", "wire.drop_every", KOR_INVALID_PARAMETER},
    {"Corrupt", "wire.corrupt_every", KOR_INVALID_PARAMETER},
};

class MultiAdapterLockStep : public MultiAdapter, public ::testing::WithParamInterface<LockStepCase> {};

TEST_P(MultiAdapterLockStep, EachEntrysPacketComesBack) {
    const LockStepCase& c = GetParam();
    Plug(kFirstPort);
    Plug(kSecondPort);
    if (c.knob != nullptr) {
        SetKnob(kSecondPort, c.knob, 6);
        SetKnob(kSecondPort, "wire.corrupt_byte", 100);
    }
    for (BRUN_ADAPTER_NODE* node : {first_, second_}) {
        BRUN_TXRX_PARAMETERS start = {};
        ASSERT_EQ(_BrunStartAdapterForTest(node, &start, nullptr, 1), KOR_SUCCESS);
        (void)BrunResetStatistics(node);
        ASSERT_EQ(BrunAddMultiAdapterEntry(node, node->MacAddress, 1), KOR_SUCCESS);
    }
    BRUN_TXRX_PARAMETERS p = Parameters(15);
    EXPECT_EQ(_BrunGenericMultiTransmitAndReceiveLockStep(&p, &stop_), c.expected);
    EXPECT_EQ(first_->TestStatistics.PacketsSent, 15u);
    EXPECT_EQ(first_->TestStatistics.PacketsReceived, 15u) << "the clean port lost nothing";
    // The targets are kept across entries: the first port's fifteenth packet ends the run.
    EXPECT_EQ(second_->TestStatistics.PacketsSent, 14u) << "turns alternate";
    if (c.knob == nullptr) {
        EXPECT_EQ(second_->TestStatistics.PacketsReceived, 14u);
    } else {
        EXPECT_LT(second_->TestStatistics.PacketsReceived, second_->TestStatistics.PacketsSent);
    }
}

INSTANTIATE_TEST_SUITE_P(Wire, MultiAdapterLockStep, ::testing::ValuesIn(kLockStepCases),
                         [](const ::testing::TestParamInfo<LockStepCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MultiAdapter, ThreadCountIsTheLeastOfQueuesThreadsAndProcessors) {
    BRUN_TXRX_PARAMETERS p = {};
    p.Threads = 16;
    EXPECT_EQ(_BrunGetTestThreadCount(first_, &p), 1u) << "without the threaded mode";
    p.EnableThreadedTxrx = 1;
    uint32_t expected = 16;
    for (uint32_t limit : {KorGetReceiveQueueCount(first_->AdapterHandle),
                           KorGetTransmitQueueCount(first_->AdapterHandle), KorGetProcessorCount()}) {
        expected = limit < expected ? limit : expected;
    }
    EXPECT_EQ(_BrunGetTestThreadCount(first_, &p), expected != 0 ? expected : 1);
    p.Threads = 1;
    EXPECT_EQ(_BrunGetTestThreadCount(first_, &p), 1u);
}

}  // namespace
