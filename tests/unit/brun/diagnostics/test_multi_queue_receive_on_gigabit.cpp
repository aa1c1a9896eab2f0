// The multi-queue receive test on the gigabit adapter of the default host with a loopback plug:
// frames sent beforehand wait on receive queue 0; the test counts them on the queues marked in
// use until the caller's callback stops it. A queue not in use is not emptied, the wire's lost
// frames are not counted, and queue indexes outside the node's records are refused.
#include <gtest/gtest.h>

#include "kor_ops_logic.h"
#include "traffic_fixture.h"

namespace multi_queue_receive_on_gigabit {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;

constexpr uint32_t kFrames = 24;
constexpr uint32_t kCallbacksBeforeStop = 20;

struct Stopper {
    volatile uint32_t* stop;
    uint32_t calls;
};
void StopLater(void* context) {
    auto* s = static_cast<Stopper*>(context);
    if (++s->calls >= kCallbacksBeforeStop) {
        *s->stop = BRUN_STOP;
    }
}

class MultiQueueReceive : public GigabitTraffic {
protected:
    void SetUp() override {
        GigabitTraffic::SetUp();
        Plug(kFirstPort);
        ASSERT_NE(first_->QueueCounters, nullptr);
        queues_ = first_->QueueCounterCount;
        ASSERT_GE(queues_, 2u) << "the gigabit port has several receive queues";
        BRUN_TXRX_PARAMETERS p = {};
        ASSERT_EQ(_BrunStartAdapterForTest(first_, &p, nullptr, 1), KOR_SUCCESS);
        ASSERT_TRUE(BrunWaitForValidLink(first_, nullptr, 0));
        (void)KorSetCurrentRxQueue(first_->AdapterHandle, 0);
    }
    void SendFrames() {
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p.PacketSize = 200;
        uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};
        const uint32_t length = _BrunBuildTestFrame(first_, &p, first_->MacAddress, 0, nullptr, frame);
        for (uint32_t i = 0; i < kFrames; i++) {
            ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(first_->AdapterHandle, 0, frame, length, 500, nullptr),
                      KOR_SUCCESS);
        }
    }
    KOR_STATUS Run() {
        stopper_ = {&stop_, 0};
        EXPECT_EQ(BrunRegisterTxRxCallback(first_, StopLater, 1, &stopper_), KOR_SUCCESS);
        const KOR_STATUS status = BrunMultiQueueReceive(first_, nullptr, &stop_);
        (void)BrunUnregisterTxRxCallback(first_);
        return status;
    }
    uint64_t Counted() {
        uint64_t total = 0;
        for (uint32_t q = 0; q < queues_; q++) {
            total += BrunGetQueuePacketCount(first_, q);
        }
        return total;
    }

    uint32_t queues_ = 0;
    volatile uint32_t stop_ = 0;
    Stopper stopper_ = {};
};

struct QueueCase {
    const char* name;
    uint32_t enable;  // BrunEnableReceiveQueue's argument
    const char* knob;
    uint64_t expectedOnQueue0;
};
const QueueCase kCases[] = {
    {"QueueZeroInUse", 0, nullptr, kFrames},
    {"EveryQueueInUse", BRUN_ALL_QUEUES, nullptr, kFrames},
    // The frames wait on queue 0, which is not in use: nothing is taken or counted.
    {"OnlyQueueOneInUse", 1, nullptr, 0},
    // Every sixth frame is lost on the wire: only what arrived is counted.
    {"LostFrames", 0, "wire.drop_every", kFrames - kFrames / 6},
};

class MultiQueueCases : public MultiQueueReceive, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(MultiQueueCases, CountsWhatArrivedOnTheQueuesInUse) {
    const QueueCase& c = GetParam();
    if (c.knob != nullptr) {
        SetKnob(kFirstPort, c.knob, 6);
    }
    ASSERT_NO_FATAL_FAILURE(SendFrames());
    ASSERT_EQ(BrunEnableReceiveQueue(first_, c.enable), KOR_SUCCESS);
    EXPECT_EQ(Run(), KOR_SUCCESS);
    EXPECT_EQ(stopper_.calls, kCallbacksBeforeStop) << "the callback ended the test";
    EXPECT_EQ(BrunGetQueuePacketCount(first_, 0), c.expectedOnQueue0);
    EXPECT_EQ(Counted(), c.expectedOnQueue0) << "no frame is counted twice or on another queue";
}

INSTANTIATE_TEST_SUITE_P(Queues, MultiQueueCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QueueCase>& info) { return info.param.name; });

TEST_F(MultiQueueReceive, QueueMarksAreCheckedAndClearedAndATestWithoutOneIsRefused) {
    EXPECT_EQ(BrunEnableReceiveQueue(first_, queues_), KOR_INVALID_PARAMETER) << "one past the last queue";
    EXPECT_EQ(BrunGetQueuePacketCount(first_, queues_), 0u);
    EXPECT_EQ(BrunMultiQueueReceive(first_, nullptr, &stop_), KOR_INVALID_PARAMETER) << "no queue is in use";
    ASSERT_EQ(BrunEnableReceiveQueue(first_, BRUN_ALL_QUEUES), KOR_SUCCESS);
    for (uint32_t q = 0; q < queues_; q++) {
        EXPECT_EQ(first_->QueueCounters[q].InUse, 1u) << q;
    }
    ASSERT_EQ(BrunEnableReceiveQueue(first_, BRUN_CLEAR_ALL_QUEUES), KOR_SUCCESS);
    EXPECT_EQ(BrunMultiQueueReceive(first_, nullptr, &stop_), KOR_INVALID_PARAMETER) << "the marks were cleared";
    EXPECT_EQ(BrunEnableReceiveQueue(nullptr, 0), KOR_INVALID_PARAMETER);
}

TEST_F(MultiQueueReceive, WithoutLinkNothingIsTaken) {
    ASSERT_NO_FATAL_FAILURE(SendFrames());
    SetKnob(kFirstPort, "wire.loopback_plug", 0);
    SetKnob(kFirstPort, "partner_absent", 1);
    ASSERT_EQ(BrunEnableReceiveQueue(first_, 0), KOR_SUCCESS);
    EXPECT_EQ(Run(), BRUN_STATUS_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(Counted(), 0u);
}

// The set-up of several receive queues gives entries 1 to 3 the base address with the entry
// added to its third byte: frames to those come in through the adapter's address filter, a
// frame to the next derived address does not.
TEST_F(MultiQueueReceive, TheSetUpGivesEachQueueItsOwnReceiveAddress) {
    const uint8_t base[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(_BrunSetupMultipleRxQueues(first_, base, 4, true), KOR_SUCCESS);
    ASSERT_EQ(KorSetPromiscuousMode(first_->AdapterHandle, 0), KOR_SUCCESS) << "only the filter's addresses come in";
    const auto waiting = [&]() {
        uint64_t total = 0;
        for (uint32_t q = 0; q < KorGetReceiveQueueCount(first_->AdapterHandle); q++) {
            uint32_t n = 0;
            (void)KorGetReceiveResourceCountOnQueue(first_->AdapterHandle, q, &n);
            total += n;
        }
        return total;
    };
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.PacketSize = 200;
    uint8_t frame[BRUN_PACKET_BUFFER_SIZE] = {};
    for (uint32_t entry = 1; entry <= 4; entry++) {
        uint8_t address[6] = {};
        ASSERT_EQ(_BrunDeriveMacAddress(base, entry, address), KOR_SUCCESS);
        EXPECT_EQ(address[2], 0x22 + entry);
        const uint32_t length = _BrunBuildTestFrame(first_, &p, address, 0, nullptr, frame);
        const uint64_t before = waiting();
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(first_->AdapterHandle, 0, frame, length, 500, nullptr), KOR_SUCCESS);
        KorDelayMilliseconds(1);
        EXPECT_EQ(waiting() - before, entry < 4 ? 1u : 0u) << "entry " << entry;
    }
    EXPECT_EQ(_BrunSetupMultipleRxQueues(first_, base, 0, true), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_BrunSetupMultipleRxQueues(first_, base, 256, true), KOR_INVALID_PARAMETER)
        << "index 255 would wrap the third byte";
    uint8_t address[6] = {};
    EXPECT_EQ(_BrunDeriveMacAddress(base, 255, address), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_BrunSetupMultipleRxQueues(first_, nullptr, 4, false), KOR_SUCCESS);
    EXPECT_EQ(KorGetCurrentRxQueue(first_->AdapterHandle), 0u);
}

}  // namespace multi_queue_receive_on_gigabit
