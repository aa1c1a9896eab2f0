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

}  // namespace multi_queue_receive_on_gigabit
