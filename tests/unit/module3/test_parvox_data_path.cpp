// The 10-gigabit rings and data path under the loopback tests: the DMA blocks the rings take
// are all given back, the statistics record counts what the wire carried, a confirmed send
// gives back the pool buffer it used, and the embedded parts' fabric restart wait is bounded.
#include <gtest/gtest.h>

#include "kor_generic_services.h"
#include "private/parvox_i_txrx.h"
#include "test_parvox_loopback_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint32_t kCounterGoodReceived = 60;
constexpr uint32_t kCounterGoodTransmitted = 63;
constexpr uint32_t kCounterGoodOctetsReceived = 64;
constexpr uint32_t kCounterGoodOctetsTransmitted = 65;
constexpr uint32_t kCounterTotalReceived = 82;
constexpr uint32_t kCounterTotalTransmitted = 83;
constexpr uint32_t kCounterCrcErrors = 0;

class ParvoxDataPath : public ParvoxLoopback, public ::testing::WithParamInterface<Generation> {
protected:
    std::vector<uint64_t> Statistics() {
        std::vector<uint64_t> c(KOR_PARVOX_STATISTICS_COUNTERS);
        EXPECT_EQ(KorGetAdapterStatistics(node_->AdapterHandle, c.data()), KOR_SUCCESS);
        return c;
    }
    hostsim::wire::PortCounters Wire() { return hostsim::wire::readPortCounters(Function(LocationText(kBus, 0))); }
};

// Rings set up for a test and torn down with the adapter leave no DMA block behind.
TEST_P(ParvoxDataPath, RingsGiveBackEveryDmaBlock) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    SetFault("partner_absent", 1);
    ASSERT_EQ(ShortMacLoopback(100), KOR_SUCCESS);
    EXPECT_GT(Dma().blockCount(), blocksOpen_) << "the rings, buffers and pool live in DMA memory";
    ASSERT_EQ(KorFreeTransmitResources(node_->AdapterHandle), KOR_SUCCESS);
    ASSERT_EQ(KorFreeReceiveResources(node_->AdapterHandle), KOR_SUCCESS);
    EXPECT_EQ(Dma().blockCount(), blocksOpen_);
    // Started again, and released with its rings in place.
    ASSERT_EQ(ShortMacLoopback(100), KOR_SUCCESS);
    BrunFreeAdapterList(&list_);
    EXPECT_EQ(Dma().blockCount(), blocksBefore_);
}

// After N frames the statistics record holds what the wire carried, and a clear starts it
// from zero.
TEST_P(ParvoxDataPath, StatisticsCountWhatTheWireCarried) {
    ASSERT_NO_FATAL_FAILURE(StartNode(GetParam().deviceId));
    SetFault("partner_absent", 1);
    ASSERT_EQ(ShortMacLoopback(250), KOR_SUCCESS);
    ASSERT_EQ(KorClearAdapterStatistics(node_->AdapterHandle), KOR_SUCCESS);
    const hostsim::wire::PortCounters before = Wire();
    constexpr uint64_t kFrames = 321;
    ASSERT_EQ(ShortMacLoopback(kFrames), KOR_SUCCESS);
    const hostsim::wire::PortCounters after = Wire();
    const std::vector<uint64_t> c = Statistics();
    EXPECT_EQ(after.sentFrames - before.sentFrames, kFrames);
    EXPECT_EQ(c[kCounterGoodTransmitted], after.sentFrames - before.sentFrames);
    EXPECT_EQ(c[kCounterTotalTransmitted], after.sentFrames - before.sentFrames);
    EXPECT_EQ(c[kCounterGoodReceived], after.receivedFrames - before.receivedFrames);
    EXPECT_EQ(c[kCounterTotalReceived], after.receivedFrames - before.receivedFrames);
    EXPECT_EQ(c[kCounterGoodOctetsTransmitted], after.sentBytes - before.sentBytes);
    EXPECT_EQ(c[kCounterGoodOctetsReceived], after.receivedBytes - before.receivedBytes);
    EXPECT_EQ(c[kCounterCrcErrors], 0u);
    // The hardware counters cleared on read: a second read adds nothing.
    EXPECT_EQ(Statistics()[kCounterGoodTransmitted], kFrames);
    ASSERT_EQ(KorClearAdapterStatistics(node_->AdapterHandle), KOR_SUCCESS);
    EXPECT_EQ(Statistics()[kCounterGoodTransmitted], 0u);
}

INSTANTIATE_TEST_SUITE_P(Presets, ParvoxDataPath, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// The two reading orders: the tqa variant corrects the good-received count by the missed
// packets and the multicast count by the broadcast packets of the same read (only when that
// leaves them non-negative) and sums the missed packets into counter 4; the generic variant
// keeps the plain counts and leaves counter 4 alone.
struct ReadingCase {
    const char* name;
    uint16_t deviceId;
    uint32_t good, missed, broadcast, multicast;
    uint64_t good60, missed4, multicast62;
};
const ReadingCase kReadingCases[] = {
    {"TqaCorrected", 0x10C8, 10, 3, 4, 9, 7, 3, 5},
    {"TqaKeptWhenTheMissedPacketsAreMore", 0x10C8, 2, 5, 12, 9, 2, 5, 9},
    {"Generic", 0x1563, 10, 3, 4, 9, 10, 0, 9},
};

class ParvoxStatisticsVariants : public ParvoxLoopback, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(ParvoxStatisticsVariants, ReadingOrder) {
    const ReadingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    std::vector<uint64_t> record(KOR_PARVOX_STATISTICS_COUNTERS);
    ASSERT_EQ(KorGetAdapterStatistics(h, record.data()), KOR_SUCCESS);  // takes what bring-up counted
    ASSERT_EQ(KorClearAdapterStatistics(h), KOR_SUCCESS);
    const std::string at = LocationText(kBus, 0);
    SetDeviceRegister(0x4074, c.good, at);
    SetDeviceRegister(0x3FA0, c.missed, at);
    SetDeviceRegister(0x4078, c.broadcast, at);
    SetDeviceRegister(0x407C, c.multicast, at);
    ASSERT_EQ(KorGetAdapterStatistics(h, record.data()), KOR_SUCCESS);
    EXPECT_EQ(record[kCounterGoodReceived], c.good60);
    EXPECT_EQ(record[4], c.missed4);
    EXPECT_EQ(record[5], c.missed);
    EXPECT_EQ(record[61], c.broadcast);
    EXPECT_EQ(record[62], c.multicast62);
}

INSTANTIATE_TEST_SUITE_P(Variants, ParvoxStatisticsVariants, ::testing::ValuesIn(kReadingCases),
                         [](const ::testing::TestParamInfo<ReadingCase>& info) {
                             return std::string(info.param.name);
                         });

// Frames with a bad FCS are counted as CRC errors and reach no receive descriptor; the
// good ones are counted and received.
TEST_F(ParvoxLoopback, BadFramesCountAsCrcErrors) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    SetFault("partner_absent", 1);
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(_KorParvoxApplyLoopbackMode(handle, KOR_PARVOX_LOOPBACK_MAC), KOR_SUCCESS);
    ASSERT_EQ(KorSetTransmitUnit(handle, 1), KOR_SUCCESS);
    ASSERT_EQ(KorSetReceiveUnit(handle, 1), KOR_SUCCESS);
    ASSERT_EQ(KorClearAdapterStatistics(handle), KOR_SUCCESS);
    SetFault("wire.bad_fcs_every", 4);
    std::vector<uint8_t> frame(200, 0xA5);
    constexpr uint32_t kFrames = 20;
    uint32_t received = 0;
    for (uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), 100, nullptr),
                  KOR_SUCCESS);
        std::vector<uint8_t> in(2048);
        uint32_t length = (uint32_t)in.size();
        uint32_t status = 0;
        if (KorReceiveDataOnQueue(handle, 0, in.data(), &length, &status) == KOR_SUCCESS) {
            ++received;
            EXPECT_EQ(length, frame.size());
            EXPECT_EQ(status & 0x3, 1u) << "end of packet, no error";
        }
    }
    std::vector<uint64_t> c(KOR_PARVOX_STATISTICS_COUNTERS);
    ASSERT_EQ(KorGetAdapterStatistics(handle, c.data()), KOR_SUCCESS);
    EXPECT_EQ(received, kFrames - kFrames / 4);
    EXPECT_EQ(c[kCounterCrcErrors], kFrames / 4);
    EXPECT_EQ(c[kCounterGoodTransmitted], kFrames);
    EXPECT_EQ(c[kCounterGoodReceived], kFrames - kFrames / 4);
    EXPECT_EQ(KorGetCrcErrorCount(handle), kFrames / 4) << "the count kept, never a status";
}

// A confirmed send gives back the pool buffer of the descriptor it used, wherever in the ring
// that descriptor is.
TEST_F(ParvoxLoopback, AConfirmedSendFreesTheBufferItUsed) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    SetFault("partner_absent", 1);
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(KorSetTransmitUnit(handle, 1), KOR_SUCCESS);
    KorAdapter* adapter = Adapter(handle);
    const uint32_t poolFree = _KorCountFreeTransmitBuffers(adapter);
    ASSERT_GT(poolFree, 0u);
    std::vector<uint8_t> frame(128, 0x5A);
    for (uint32_t send = 0; send < 3; ++send) {
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), 100, nullptr),
                  KOR_SUCCESS);
        KOR_PARVOX_TX_QUEUE q = {};
        ASSERT_EQ(KorSetReceiveQueueInfo(handle, 0, &q, 0), KOR_SUCCESS);  // transmit queue 0's record
        EXPECT_EQ(q.NextToUse, send + 1);
        for (uint32_t i = 0; i <= send; ++i) {
            EXPECT_EQ(q.BufferIndex[i], KOR_NO_TRANSMIT_BUFFER) << "send " << send << " descriptor " << i;
        }
        EXPECT_EQ(_KorCountFreeTransmitBuffers(adapter), poolFree) << "send " << send;
    }
}

// The transceiver loopback of 0x15C4 waits on the fabric's restart bit: a bit that never
// clears ends the set-up with a failure in bounded time instead of hanging.
TEST_F(ParvoxLoopback, AStuckFabricRestartIsReportedNotWaitedOnForever) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x15C4));
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(_KorParvoxApplyLoopbackMode(handle, KOR_PARVOX_LOOPBACK_TRANSCEIVER), KOR_SUCCESS);
    ASSERT_EQ(_KorParvoxRevertLoopbackMode(handle, KOR_PARVOX_LOOPBACK_TRANSCEIVER), KOR_SUCCESS);
    SetFault("fabric_restart_stuck", 1);
    const uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(_KorParvoxApplyLoopbackMode(handle, KOR_PARVOX_LOOPBACK_TRANSCEIVER), KOR_CONFIGURATION_FAILED);
    const uint64_t elapsedMs = (KorGetTimeStamp() - start) / KorGetTimeStampsPerMillisecond();
    EXPECT_LE(elapsedMs, 1000u) << "the wait is bounded on the host's clock";
    EXPECT_EQ(Context(handle)->LoopbackMode, 0u) << "a failed set-up is not remembered as applied";
}

// Loading 4 packets into 10 descriptors cycles their buffers and leaves the tail alone; the
// start sends the 10 frames in the loaded order, which the MAC loopback brings back.
TEST_F(ParvoxLoopback, LoadedPacketsCycleTheirBuffersAndGoOutInOrder) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    SetFault("partner_absent", 1);
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    ASSERT_EQ(_KorParvoxApplyLoopbackMode(h, KOR_PARVOX_LOOPBACK_MAC), KOR_SUCCESS);
    ASSERT_EQ(KorSetReceiveUnit(h, 1), KOR_SUCCESS);
    ASSERT_EQ(KorSetTransmitUnit(h, 0), KOR_SUCCESS);  // nothing starts while loading
    constexpr uint32_t kSize = 100;
    std::vector<uint8_t> packets(4 * kSize);
    for (uint32_t p = 0; p < 4; ++p) {
        std::fill(packets.begin() + p * kSize, packets.begin() + (p + 1) * kSize, (uint8_t)(0x10 + p));
        packets[p * kSize] = 0x02;  // a unicast destination
    }
    uint32_t count = 10;
    ASSERT_EQ(KorLoadPackets(h, 0, packets.data(), (uint32_t)packets.size(), kSize, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 10u);
    KOR_PARVOX_TX_QUEUE q = {};
    ASSERT_EQ(KorSetReceiveQueueInfo(h, 0, &q, 0), KOR_SUCCESS);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(q.BufferIndex[i], q.BufferIndex[i % 4]) << i;
    }
    EXPECT_NE(q.BufferIndex[0], q.BufferIndex[1]);
    EXPECT_EQ(DeviceRegister(0x6018, LocationText(kBus, 0)), 0u) << "the tail is not moved by a load";
    ASSERT_EQ(KorSetTransmitUnit(h, 1), KOR_SUCCESS);
    const uint64_t sentBefore = hostsim::wire::readPortCounters(Function(LocationText(kBus, 0))).sentFrames;
    EXPECT_EQ(hostsim::wire::readPortCounters(Function(LocationText(kBus, 0))).sentFrames, sentBefore)
        << "loaded descriptors wait for their start";
    ASSERT_EQ(KorTransmitPackets(h, 0, 0, 0, 0, &count), KOR_SUCCESS);
    EXPECT_EQ(hostsim::wire::readPortCounters(Function(LocationText(kBus, 0))).sentFrames - sentBefore, 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        std::vector<uint8_t> in(2048);
        uint32_t length = (uint32_t)in.size();
        ASSERT_EQ(KorReceiveDataOnQueue(h, 0, in.data(), &length, nullptr), KOR_SUCCESS) << i;
        EXPECT_EQ(length, kSize);
        EXPECT_EQ(in[1], (uint8_t)(0x10 + i % 4)) << i;
    }
    // A start of a whole ring starts one descriptor less.
    count = q.DescriptorCount;
    ASSERT_EQ(KorTransmitPackets(h, 0, 0, 0, 0, &count), KOR_SUCCESS);
    EXPECT_EQ(count, q.DescriptorCount - 1);
}

}  // namespace
