// Test traffic on a simulated 100-gigabit adapter: the queues set up by a start with the
// Tx/Rx flag and taken down by the stop (no firmware queue or DMA block left behind), frames
// sent on a transmit queue coming back through the MAC loopback into the receive ring with
// the statistics counting them, the wire's knobs breaking them, and the queue slots.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/tool_driver.h"
#include "kor_adapter.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_txrx.h"
#include "test_vexa_bringup_fixture.h"
#include "wire/wire_port.h"

namespace {

using namespace vexatest;

constexpr uint32_t kTrafficFlags = kUpdateFlags | KOR_INIT_FLAG_TX_RX;

class VexaTraffic : public VexaHost {
protected:
    static hostsim::kernel::ToolMemory& Dma() { return hostsim::kernel::ToolDriverInterface::shared()->memory(); }

    void SetUp() override {
        VexaHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    // The default function answers the transmit scheduler's compatibility capability and so
    // takes one queue pair; without it, the function's whole queue range.
    void Open(bool oneQueuePair = true) {
        if (handle != nullptr) {
            ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            handle = nullptr;
            VexaHost::TearDown();
            VexaHost::SetUp();
        }
        std::map<std::string, int64_t> faults;
        if (!oneQueuePair) {
            faults["tx_sched_compat_absent"] = 1;
        }
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({VexaFunction(0xAF, 0, 0x1592, faults)}));
        blocksBefore = Dma().blockCount();
        ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kTrafficFlags), KOR_SUCCESS);
        context = _KorVexaGetContext(handle);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            EXPECT_EQ(Dma().blockCount(), blocksBefore) << "every DMA block is given back";
        }
        VexaHost::TearDown();
    }
    hostsim::Function& Fn() { return *host().function(hostsim::PciLocation{0, 0xAF, 0, 0}); }
    hostsim::vexa::LanQueues& FirmwareQueues() {
        return dynamic_cast<hostsim::vexa::VexaModel&>(Fn().model()).firmware().lanQueues();
    }
    void SetKnob(const std::string& knob, int64_t value) {
        Fn().update([&](hostsim::FunctionDescription& d) { d.faults[knob] = value; });
    }
    void MacLoopback(bool on) { ASSERT_EQ(SetMacLoopback(handle, on), on ? 1u : 0u); }
    static std::vector<uint8_t> Frame(uint8_t seed, size_t length) {
        std::vector<uint8_t> f(length);
        const uint8_t header[14] = {0x00, 0x1e, 0x6c, 0x00, 0x00, 0x00, 0x00, 0x1e, 0x6c, 0x00, 0x00, 0x00, 0x88, 0xB5};
        memcpy(f.data(), header, sizeof(header));
        for (size_t i = sizeof(header); i < length; ++i) {
            f[i] = (uint8_t)(seed + i);
        }
        return f;
    }
    // Receives one frame from queue 0: its status and bytes.
    KOR_STATUS Receive(std::vector<uint8_t>* bytes, uint32_t* status) {
        bytes->assign(KOR_VEXA_MAX_FRAME_SIZE, 0);
        uint32_t length = (uint32_t)bytes->size();
        const KOR_STATUS s = KorReceiveDataOnQueue(handle, 0, bytes->data(), &length, status);
        bytes->resize(s == KOR_SUCCESS ? length : 0);
        return s;
    }

    size_t blocksBefore = 0;
    KOR_ADAPTER_HANDLE handle = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
};

TEST_F(VexaTraffic, StartAddsEachTransmitQueueUnderItsOwnIdAndStopTakesThemAllAway) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    ASSERT_GT(context->TxQueueCount, 1u);
    EXPECT_EQ(FirmwareQueues().count(), context->TxQueueCount);
    std::set<uint32_t> teids;
    for (uint32_t q = 0; q < context->TxQueueCount; ++q) {
        const KOR_VEXA_TX_QUEUE* tx = _KorVexaTxQueue(context, q);
        EXPECT_EQ(tx->QueueHandle, q);
        ASSERT_NE(FirmwareQueues().find((uint16_t)q), nullptr) << "queue " << q;
        EXPECT_EQ(FirmwareQueues().find((uint16_t)q)->teid, tx->QueueTeid);
        EXPECT_EQ(FirmwareQueues().find((uint16_t)q)->context[hostsim::vexa::kTxLength], 128u);
        EXPECT_EQ(FirmwareQueues().find((uint16_t)q)->context[hostsim::vexa::kTxBase] << 7, tx->RingPhysical);
        teids.insert(tx->QueueTeid);
    }
    EXPECT_EQ(teids.size(), context->TxQueueCount) << "every queue has its own leaf";
    EXPECT_TRUE(KorGetQueueEnableStatus(handle, 0, 0));

    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    EXPECT_EQ(FirmwareQueues().count(), 0u);
    EXPECT_FALSE(KorGetQueueEnableStatus(handle, 0, 0));
    EXPECT_EQ(_KorVexaTxQueue(context, 0)->Ring, nullptr);
}

TEST_F(VexaTraffic, FramesComeBackThroughTheMacLoopbackAndAreCounted) {
    ASSERT_NO_FATAL_FAILURE(MacLoopback(true));
    const uint64_t txBytes = context->Statistics.Counter[93];
    struct Case {
        uint8_t seed;
        size_t length;
    };
    const Case cases[] = {{1, 60}, {2, 1514}, {3, 9000}};
    uint64_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        std::vector<uint8_t> frame = Frame(c.seed, c.length);
        ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), nullptr), KOR_SUCCESS);
        std::vector<uint8_t> got;
        uint32_t status = 0;
        ASSERT_EQ(Receive(&got, &status), KOR_SUCCESS);
        EXPECT_EQ(status, 1u);
        EXPECT_EQ(got, frame);
        sent += c.length;
    }
    std::vector<uint8_t> none;
    uint32_t status = 0;
    EXPECT_EQ(Receive(&none, &status), KOR_RESOURCE_UNAVAILABLE);
    ASSERT_EQ(KorUpdatePacketCounters(handle), KOR_SUCCESS);
    EXPECT_EQ(context->Statistics.Counter[93] - txBytes, sent);  // VSI transmit bytes
    EXPECT_EQ(context->Statistics.Counter[87], sent);            // VSI receive bytes
    EXPECT_EQ(context->Statistics.Counter[94], 3u);              // VSI unicast frames sent
    EXPECT_EQ(context->Statistics.Counter[6], sent);             // port transmit bytes
}

TEST_F(VexaTraffic, WithoutLoopbackFramesLeaveAndTheKnobsBreakWhatComesBack) {
    std::vector<uint8_t> frame = Frame(7, 128);
    std::vector<uint8_t> got;
    uint32_t status = 0;
    ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), nullptr), KOR_SUCCESS);
    EXPECT_EQ(Receive(&got, &status), KOR_RESOURCE_UNAVAILABLE) << "the frame left through the port";

    ASSERT_NO_FATAL_FAILURE(MacLoopback(true));
    struct Case {
        const char* knob;
        KOR_STATUS received;
        uint32_t status;
        bool same;
    };
    const Case cases[] = {
        {"wire.drop_every", KOR_RESOURCE_UNAVAILABLE, 0, false},
        {"wire.bad_fcs_every", KOR_RESOURCE_UNAVAILABLE, 0, false},
        {"wire.corrupt_every", KOR_SUCCESS, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        SetKnob(c.knob, 1);
        ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), nullptr), KOR_SUCCESS);
        status = 0;
        EXPECT_EQ(Receive(&got, &status), c.received);
        if (c.received == KOR_SUCCESS) {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(got == frame, c.same);
        }
        SetKnob(c.knob, 0);
    }
    // The frame the MAC dropped for its FCS counts as a CRC error of the port.
    std::vector<uint64_t> totals(KOR_VEXA_STATISTICS_COUNTERS);
    ASSERT_EQ(KorGetAdapterStatistics(handle, totals.data()), KOR_SUCCESS);
    EXPECT_EQ(totals[15], 1u);
}

TEST_F(VexaTraffic, QueueRecordsAndResourceMethods) {
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // The transmit slots answer transmit records, the receive slots receive records.
    KOR_VEXA_TX_QUEUE tx = {};
    ASSERT_EQ(KorGetTransmitQueueInfo(handle, &tx), KOR_SUCCESS);
    EXPECT_EQ(tx.DescriptorCount, KOR_VEXA_DEFAULT_TX_DESCRIPTORS);
    EXPECT_EQ(tx.RingPhysical, _KorVexaTxQueue(context, 0)->RingPhysical);
    KOR_VEXA_RX_QUEUE rx = {};
    ASSERT_EQ(KorGetReceiveQueueInfo(handle, &rx), KOR_SUCCESS);
    EXPECT_EQ(rx.DescriptorCount, KOR_VEXA_DEFAULT_RX_DESCRIPTORS);
    EXPECT_EQ(rx.RingPhysical, _KorVexaRxQueue(context, 0)->RingPhysical);
    KOR_VEXA_TX_QUEUE other = {};
    ASSERT_EQ(KorSetTransmitQueueInfo(handle, 3, &other, 0), KOR_SUCCESS);
    EXPECT_EQ(other.QueueId, 3u);
    // A set takes the indexes of a whole record.
    uint8_t* const ring = _KorVexaTxQueue(context, 3)->Ring;
    other.NextToUse = 5;
    other.Head = 5;
    other.Ring = nullptr;
    ASSERT_EQ(KorSetTransmitQueueInfo(handle, 3, &other, sizeof(other)), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaTxQueue(context, 3)->NextToUse, 5u);
    EXPECT_EQ(_KorVexaTxQueue(context, 3)->Ring, ring) << "the ring stays the module's";
    other.NextToUse = 1000;
    EXPECT_EQ(KorSetTransmitQueueInfo(handle, 3, &other, sizeof(other)), KOR_INVALID_PARAMETER);

    // Counting through the completion queue is refused; the other methods keep data moving.
    EXPECT_EQ(KorSetResourceCalculationMethod(handle, KOR_VEXA_RESOURCE_COMPLETION_QUEUE, true),
              KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    EXPECT_EQ(KorGetResourceCalculationMethod(handle, true) & KOR_VEXA_RESOURCE_COMPLETION_QUEUE, 0u);
    ASSERT_NO_FATAL_FAILURE(MacLoopback(true));
    for (uint32_t method : {KOR_VEXA_RESOURCE_HEAD_REGISTER, KOR_VEXA_RESOURCE_DESCRIPTOR_WRITE_BACK}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(KorSetResourceCalculationMethod(handle, method, true), KOR_SUCCESS);
        std::vector<uint8_t> frame = Frame((uint8_t)method, 200);
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), 10, nullptr),
                  KOR_SUCCESS);
        std::vector<uint8_t> got;
        uint32_t status = 0;
        ASSERT_EQ(Receive(&got, &status), KOR_SUCCESS);
        EXPECT_EQ(got, frame);
    }
}

TEST_F(VexaTraffic, ARingKeepsMovingPastItsEnd) {
    ASSERT_NO_FATAL_FAILURE(MacLoopback(true));
    // Three times round the receive ring and twice round the transmit ring.
    for (uint32_t i = 0; i < 3 * KOR_VEXA_DEFAULT_RX_DESCRIPTORS; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> frame = Frame((uint8_t)i, 64 + i % 50);
        ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), nullptr), KOR_SUCCESS);
        std::vector<uint8_t> got;
        uint32_t status = 0;
        ASSERT_EQ(Receive(&got, &status), KOR_SUCCESS);
        ASSERT_EQ(got, frame);
    }
}

// A batch: the packets go into the shadow ring only, one tail write sends them in the order
// loaded (the loaded packets in turn over the batch's descriptors), and a batch over the whole
// ring is sent again and again from the shadow ring, two descriptors short of the ring.
TEST_F(VexaTraffic, ABatchIsSentWithOneTailWriteAndAgainFromTheShadowRing) {
    ASSERT_NO_FATAL_FAILURE(MacLoopback(true));
    const std::vector<uint8_t> a = Frame(1, 200);
    const std::vector<uint8_t> b = Frame(2, 200);
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    uint32_t count = 5;
    ASSERT_EQ(KorLoadPackets(handle, 0, both.data(), (uint32_t)both.size(), 200, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 5u);
    std::vector<uint8_t> got;
    uint32_t status = 0;
    EXPECT_EQ(Receive(&got, &status), KOR_RESOURCE_UNAVAILABLE) << "loading sends nothing";
    ASSERT_EQ(KorTransmitPackets(handle, 0, 0, 0, 0, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Receive(&got, &status), KOR_SUCCESS);
        EXPECT_EQ(got, i % 2 == 0 ? a : b);
    }
    EXPECT_EQ(Receive(&got, &status), KOR_RESOURCE_UNAVAILABLE);

    ASSERT_NO_FATAL_FAILURE(MacLoopback(false));
    const uint32_t ring = _KorVexaTxQueue(context, 0)->DescriptorCount;
    count = 0xFFFFFFFF;
    ASSERT_EQ(KorLoadPackets(handle, 0, both.data(), (uint32_t)both.size(), 200, &count), KOR_SUCCESS);
    EXPECT_EQ(count, ring);
    const uint64_t offered = hostsim::wire::readPortCounters(Fn()).offered;
    for (uint32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        count = ring;
        ASSERT_EQ(KorTransmitPackets(handle, 0, 0, 0, 0, &count), KOR_SUCCESS);
        EXPECT_EQ(count, ring - 2);
        EXPECT_EQ(hostsim::wire::readPortCounters(Fn()).offered - offered, (uint64_t)round * (ring - 2));
    }
}

TEST_F(VexaTraffic, ABatchThatCannotBeLoadedIsRefused) {
    std::vector<uint8_t> frame = Frame(3, 200);
    uint32_t count = 4;
    // Less data than one packet.
    EXPECT_EQ(_KorVexaLoadPackets(handle, 0, frame.data(), 100, 200, &count), 1u);
    // A queue the adapter does not have, and no count.
    EXPECT_EQ(_KorVexaLoadPackets(handle, context->TxQueueCount, frame.data(), 200, 200, &count), 1u);
    EXPECT_EQ(_KorVexaTransmitPackets(handle, 0, 0, 0, 0, nullptr), 1u);
    // Every transmit buffer taken: nothing to load the packet into.
    std::vector<uint32_t> taken;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    for (uint32_t index; (index = KorGetFreeTransmitBuffer(adapter, 0)) != KOR_NO_TRANSMIT_BUFFER;) {
        taken.push_back(index);
    }
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(KorLoadPackets(handle, 0, frame.data(), 200, 200, &count), KOR_RESOURCE_UNAVAILABLE);
    for (uint32_t& index : taken) {
        EXPECT_EQ(KorReleaseTransmitBuffer(adapter, &index, 0), KOR_SUCCESS);
    }
}

}  // namespace
