// The transmit-offload and per-queue forms of the lock-step test on the gigabit adapter of the
// default host, whose frames come back from a loopback plug in its port: a clean wire passes
// with every frame back and checked, and the knob that breaks each form fails it.
#include <gtest/gtest.h>

#include <string>

#include "brun_packet_builder.h"
#include "traffic_fixture.h"

namespace {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;

constexpr uint32_t kPackets = 20;
constexpr uint32_t kTcpChecksumOffloads = 0x5;  // IPv4 header and TCP checksum insertion
constexpr uint64_t kTcpFrameFormat = 0xFF060001;

struct OffloadCase {
    const char* name;
    const char* knob;
    int64_t value;
    KOR_STATUS expected;
};
const OffloadCase kOffloadCases[] = {
    {"Clean", nullptr, 0, KOR_SUCCESS},
    // The TCP checksum stays as the host left it: the frame back is not the one expected.
    {"NoTxChecksum", "no_tx_checksum", 1, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"DropAll", "wire.drop_every", 1, BRUN_STATUS_PACKET_NOT_RECEIVED},
};

// The record both forms start from: kPackets checked packets, each transmit confirmed.
BRUN_TXRX_PARAMETERS CheckedRun(uint32_t packetSize, uint64_t format) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = kPackets;
    p.PacketSize = packetSize;
    p.PacketFormat = format;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    p.ConfirmEveryTransmit = 1;
    return p;
}

class OffloadOnGigabit : public GigabitTraffic {
protected:
    void Prepare(BRUN_TXRX_PARAMETERS& p, const char* knob, int64_t value) {
        Plug(kFirstPort);
        if (knob != nullptr) {
            SetKnob(kFirstPort, knob, value);
        }
        p = CheckedRun(300, kTcpFrameFormat);
        ASSERT_EQ(_BrunStartAdapterForTest(first_, &p, nullptr, 1), KOR_SUCCESS);
        (void)KorSetTxDescriptorType(first_->AdapterHandle, 1);
        ASSERT_EQ(KorSetOffloadMode(first_->AdapterHandle, kTcpChecksumOffloads), KOR_SUCCESS);
        (void)BrunResetStatistics(first_);
    }
};

class TxOffloadLockStep : public OffloadOnGigabit, public ::testing::WithParamInterface<OffloadCase> {};

TEST_P(TxOffloadLockStep, TheBasicTestHandsTheRunOnAndTheAdapterMustInsertTheChecksums) {
    BRUN_TXRX_PARAMETERS p = {};
    ASSERT_NO_FATAL_FAILURE(Prepare(p, GetParam().knob, GetParam().value));
    ASSERT_TRUE(_BrunIsTxOffloadEnabled(first_, &p));
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunGenericTestTransmitAndReceiveLockStep(first_, &p, first_->MacAddress, 0, nullptr, &stop),
              GetParam().expected);
    const BRUN_TEST_STATISTICS& s = first_->TestStatistics;
    EXPECT_EQ(Offered(kFirstPort), s.PacketsSent) << "every frame sent is counted";
    if (GetParam().expected == KOR_SUCCESS) {
        EXPECT_EQ(s.PacketsSent, kPackets);
        EXPECT_EQ(s.PacketsReceived, kPackets);
        EXPECT_EQ(s.DataVerifySuccesses, kPackets);
        EXPECT_EQ(s.DataVerifyErrors, 0u);
    } else {
        EXPECT_EQ(s.DataVerifySuccesses, 0u) << "the first frame already fails";
        EXPECT_LT(s.PacketsSent, kPackets) << "the run ended at the fault";
    }
}

INSTANTIATE_TEST_SUITE_P(Wires, TxOffloadLockStep, ::testing::ValuesIn(kOffloadCases),
                         [](const ::testing::TestParamInfo<OffloadCase>& info) { return info.param.name; });

// With segmentation on, each 3,000-byte frame leaves the adapter as the segments of the adapter's
// TCP segment size (1,460 bytes: three segments), and each segment must come back as the engine
// cut it: a wire that breaks every third frame fails the first frame's last segment.
TEST_F(OffloadOnGigabit, SegmentedFramesComeBackSegmentBySegment) {
    for (const uint32_t corruptEvery : {0u, 3u}) {
        BRUN_TXRX_PARAMETERS p = {};
        ASSERT_NO_FATAL_FAILURE(Prepare(p, "wire.corrupt_every", corruptEvery));
        SetKnob(kFirstPort, "wire.corrupt_byte", 100);
        p.PacketSize = 3000;
        ASSERT_EQ(KorSetOffloadMode(first_->AdapterHandle, kTcpChecksumOffloads | BRUN_OFFLOAD_SEGMENTATION),
                  KOR_SUCCESS);
        volatile uint32_t stop = 0;
        const KOR_STATUS status =
            _BrunGenericTestTransmitAndReceiveLockStep(first_, &p, first_->MacAddress, 0, nullptr, &stop);
        const BRUN_TEST_STATISTICS& s = first_->TestStatistics;
        if (corruptEvery == 0) {
            EXPECT_EQ(status, KOR_SUCCESS);
            EXPECT_EQ(s.PacketsSent, kPackets);
            EXPECT_EQ(s.PacketsReceived, 3 * kPackets) << "every segment back";
            EXPECT_EQ(s.DataVerifySuccesses, 3 * kPackets);
        } else {
            EXPECT_EQ(status, BRUN_STATUS_PACKET_FAILED_VALIDATION);
            EXPECT_EQ(s.DataVerifySuccesses, 2u) << "the first frame's first two segments pass";
        }
    }
}

TEST_F(OffloadOnGigabit, ContinuingOverMissingPacketsStopsAtTheEleventh) {
    BRUN_TXRX_PARAMETERS p = {};
    ASSERT_NO_FATAL_FAILURE(Prepare(p, "wire.drop_every", 1));
    p.ContinueOnMissingPacket = 1;
    volatile uint32_t stop = 0;
    EXPECT_EQ(
        _BrunGenericTestTransmitAndReceiveLockStepWithTxOffload(first_, &p, first_->MacAddress, 0, nullptr, &stop),
        BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_EQ(first_->TestStatistics.PacketsSent, 11u) << "ten missing packets tolerated, the eleventh ends it";
}

// The per-queue worker on queue 0 of the plugged port.
struct QueueCase {
    const char* name;
    int64_t dropEvery;
    uint8_t continueOnMissing;
    KOR_STATUS expected;
    uint64_t received;
};
const QueueCase kQueueCases[] = {
    {"Clean", 0, 0, KOR_SUCCESS, kPackets},
    {"DropAll", 1, 0, BRUN_STATUS_PACKET_NOT_RECEIVED, 0},
    // Every fifth frame lost: the run goes on but does not call itself a success.
    {"DropFifthContinuing", 5, 1, BRUN_STATUS_PACKET_NOT_RECEIVED, kPackets - kPackets / 5},
};

class QueueWorkerLockStep : public GigabitTraffic, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(QueueWorkerLockStep, CountsInItsQueueContextAndFailsAsTheWireDoes) {
    const QueueCase& c = GetParam();
    Plug(kFirstPort);
    if (c.dropEvery != 0) {
        SetKnob(kFirstPort, "wire.drop_every", c.dropEvery);
    }
    BRUN_TXRX_PARAMETERS p = CheckedRun(200, BRUN_FORMAT_DIAGNOSTIC_FRAME);
    p.ContinueOnMissingPacket = c.continueOnMissing;
    ASSERT_EQ(_BrunStartAdapterForTest(first_, &p, nullptr, 1), KOR_SUCCESS);
    (void)BrunResetStatistics(first_);
    KOR_MUTEX mutex;
    BRUN_WORKER_RECORD* records = _BrunAllocateThreadContexts(first_, &mutex, 1);
    ASSERT_NE(records, nullptr);
    volatile uint32_t stop = 0;
    records[0].Node = first_;
    records[0].Parameters = &p;
    BRUN_LOCK_STEP_WORKER_ARGUMENTS* a = _BrunLockStepWorkerArguments(&records[0]);
    a->Queue = 0;
    a->Stop = &stop;
    a->Result = 0xFFFFFFFF;
    EXPECT_EQ(_BrunRunWorkers(_BrunGenericTransmitReceiveThread, records, 1), KOR_SUCCESS);
    EXPECT_EQ(a->Result, c.expected);
    const BRUN_WORKER_CONTEXT& context = static_cast<const BRUN_WORKER_CONTEXT*>(first_->WorkerContexts)[0];
    EXPECT_EQ(context.PacketsReceived, c.received);
    EXPECT_EQ(Offered(kFirstPort), context.PacketsSent);
    EXPECT_EQ(0, memcmp(context.DestinationAddress, first_->MacAddress, 6)) << "queue 0 keeps the node's address";
    _BrunFreeThreadContexts(first_, records, 1);
}

INSTANTIATE_TEST_SUITE_P(Wires, QueueWorkerLockStep, ::testing::ValuesIn(kQueueCases),
                         [](const ::testing::TestParamInfo<QueueCase>& info) { return info.param.name; });

TEST_F(GigabitTraffic, QueueWorkerRefusesARecordWithoutItsParts) {
    BRUN_WORKER_RECORD record = {};
    BRUN_LOCK_STEP_WORKER_ARGUMENTS* a = _BrunLockStepWorkerArguments(&record);
    EXPECT_EQ(_BrunGenericTransmitReceiveThread(nullptr), 0u);
    EXPECT_EQ(_BrunGenericTransmitReceiveThread(&record), 0u);
    EXPECT_EQ(a->Result, KOR_INVALID_PARAMETER) << "no node";
    BRUN_TXRX_PARAMETERS p = {};
    record.Node = first_;
    record.Parameters = &p;
    a->Result = 0;
    EXPECT_EQ(_BrunGenericTransmitReceiveThread(&record), 0u);
    EXPECT_EQ(a->Result, KOR_INVALID_PARAMETER) << "no worker contexts";
}

}  // namespace
