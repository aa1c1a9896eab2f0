// The 10-gigabit transmit and receive resources: how many descriptors and pool buffers an
// allocation makes, what the ring programming writes into the queue registers per
// generation, the resource-calculation methods and the receive descriptor type.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_sweep.h"
#include "kor_generic_services.h"
#include "private/parvox_i_txrx.h"
#include "test_parvox_loopback_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint32_t kTdwbal0 = 0x6038;
constexpr uint32_t kSrrctl0 = 0x2100;
constexpr uint32_t kVmolr0 = 0xF000;
constexpr uint32_t kSrrctlDropEnable = 1u << 28;

class ParvoxRings : public ParvoxLoopback {
protected:
    // Gives the adapter `queues` transmit queues (0: as many as it has) with the default
    // resources on them; the records beyond stay as they are and unused.
    void UseTransmitQueues(uint32_t queues) {
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(h);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(KorFreeTransmitResources(h), KOR_SUCCESS);
        if (allQueues_ == 0) {
            allQueues_ = context->TxQueueCount;
        }
        context->TxQueueCount = queues != 0 ? queues : allQueues_;
        ASSERT_EQ(KorAllocateTransmitResources(h, 0xFFFFFFFF, 0), KOR_SUCCESS);
    }
    // Frees the transmit side and gives the adapter back all its queues.
    void RestoreTransmitQueues() {
        if (node_ != nullptr && allQueues_ != 0) {
            EXPECT_EQ(KorFreeTransmitResources(node_->AdapterHandle), KOR_SUCCESS);
            _KorParvoxGetContext(node_->AdapterHandle)->TxQueueCount = allQueues_;
        }
    }
    void TearDown() override {
        RestoreTransmitQueues();
        ParvoxLoopback::TearDown();
    }
    const KOR_PARVOX_TX_BLAST* Blast() {
        return static_cast<const KOR_PARVOX_TX_BLAST*>(Adapter(node_->AdapterHandle)->TransmitPool.Blast);
    }
    uint32_t allQueues_ = 0;
    KOR_PARVOX_TX_QUEUE TxRecord(uint32_t queue) {
        KOR_PARVOX_TX_QUEUE q = {};
        EXPECT_EQ(KorSetReceiveQueueInfo(node_->AdapterHandle, queue, &q, 0), KOR_SUCCESS);
        return q;
    }
    KOR_PARVOX_RX_QUEUE RxRecord(uint32_t queue) {
        KOR_PARVOX_RX_QUEUE q = {};
        EXPECT_EQ(KorSetTransmitQueueInfo(node_->AdapterHandle, queue, &q, 0), KOR_SUCCESS);
        return q;
    }
};

TEST_F(ParvoxRings, TransmitAllocationsByAmount) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    const uint32_t queues = KorGetTransmitQueueCount(h);
    ASSERT_GT(queues, 1u);
    const struct {
        uint32_t amount;
        uint32_t first;  // descriptors of queue 0
        uint32_t other;  // of every other queue
        uint32_t pool;
    } cases[] = {
        {0xFFFFFFFF, 32, 8, queues > 64 ? queues : 64},
        {0, 32, 8, queues > 64 ? queues : 64},
        {10, 16, 16, 10},  // raised to the next multiple of 8, one buffer-index entry each
        {24, 24, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        ASSERT_EQ(KorFreeTransmitResources(h), KOR_SUCCESS);
        ASSERT_EQ(KorAllocateTransmitResources(h, c.amount, 0), KOR_SUCCESS);
        EXPECT_EQ(TxRecord(0).DescriptorCount, c.first);
        EXPECT_EQ(TxRecord(queues - 1).DescriptorCount, c.other);
        EXPECT_EQ(Adapter(h)->TransmitPool.ItemCount, c.pool);
        EXPECT_EQ(TxRecord(queues - 1).BufferIndex[c.other - 1], KOR_NO_TRANSMIT_BUFFER);
    }
    ASSERT_EQ(KorFreeTransmitResources(h), KOR_SUCCESS);
    EXPECT_EQ(TxRecord(0).Ring, nullptr);
    EXPECT_EQ(Adapter(h)->TransmitPool.ItemCount, 0u);
    EXPECT_EQ(Dma().blockCount(), blocksOpen_) << "nothing of the transmit side is left in DMA memory";
}

TEST_F(ParvoxRings, ReceiveQueuesTakeTheirDefaultsAndOutOfRangeQueuesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    EXPECT_EQ(RxRecord(0).DescriptorCount, 64u);
    ASSERT_EQ(KorSetCurrentRxQueue(h, 3), KOR_SUCCESS);
    EXPECT_EQ(RxRecord(3).DescriptorCount, 8u);
    EXPECT_EQ(RxRecord(3).BufferCount, 8u);
    EXPECT_EQ(DeviceRegister(0x1000 + 0x40 * 3 + 0x18, LocationText(kBus, 0)), 7u) << "tail at count - 1";
    const uint32_t count = KorGetReceiveQueueCount(h);
    EXPECT_EQ(KorSetCurrentRxQueue(h, count), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(KorDisableReceiveQueue(h, count), 1u);
    KOR_PARVOX_RX_QUEUE q = {};
    EXPECT_EQ(KorSetTransmitQueueInfo(h, count, &q, 0), 1u);
    EXPECT_EQ(KorSetCurrentTxQueue(h, KorGetTransmitQueueCount(h)), 1u);
    // A queue is not handed its own resources (the copy would then be cleared).
    ASSERT_EQ(KorFreeReceiveResourcesPerQueue(h, 5), KOR_SUCCESS);
    EXPECT_EQ(KorAllocateReceiveResourcesPerQueue(h, 5, 5), KOR_INVALID_ADAPTER_HANDLE);
    ASSERT_EQ(KorAllocateReceiveResourcesPerQueue(h, 5, 3), KOR_SUCCESS);
    EXPECT_EQ(RxRecord(5).DescriptorCount, 8u);
    EXPECT_EQ(RxRecord(3).Ring, nullptr) << "the source gave its ring away";
    EXPECT_EQ(KorGetCurrentRxQueue(h), 5u);
}

TEST_F(ParvoxRings, HeadWritebackOnlyWithItsMethod) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    const struct {
        uint32_t method;
        bool transmitAccepted;
        bool receiveAccepted;
        bool writeback;
    } cases[] = {{0, true, true, false},
                 {1, true, true, false},
                 {2, true, true, false},
                 {3, false, false, false},
                 {4, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        (void)KorSetResourceCalculationMethod(h, 0, true);
        EXPECT_EQ(KorSetResourceCalculationMethod(h, c.method, true) == KOR_SUCCESS, c.transmitAccepted);
        EXPECT_EQ(KorSetResourceCalculationMethod(h, c.method, false) == KOR_SUCCESS, c.receiveAccepted);
        ASSERT_EQ(KorResetAdapter(h), KOR_SUCCESS);  // the registers cleared, the rings programmed again
        const uint32_t low = DeviceRegister(kTdwbal0, LocationText(kBus, 0));
        EXPECT_EQ((low & 1) != 0, c.writeback) << std::hex << low;
        if (c.writeback) {
            EXPECT_EQ(low & ~1u, (uint32_t)TxRecord(0).HeadWritebackPhysical);
        }
    }
    EXPECT_EQ(KorGetResourceCalculationMethod(h, true), 7u);
    EXPECT_EQ(KorGetResourceCalculationMethod(h, false), 3u);
    // The head write-back counts free descriptors and confirms sends.
    SetFault("partner_absent", 1);
    ASSERT_EQ(ShortMacLoopback(60), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 60u);
}

class ParvoxReceiveControl : public ParvoxRings, public ::testing::WithParamInterface<Generation> {};

// SRRCTL of queue 0 by generation: 16 KiB buffers, bit 28 on the admin-command generations;
// the VM offload register is written after tqa only.
TEST_P(ParvoxReceiveControl, ByGeneration) {
    const Generation& g = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(g.deviceId));
    ASSERT_EQ(KorStartAdapter(node_->AdapterHandle), KOR_SUCCESS);
    const std::string at = LocationText(kBus, 0);
    const uint32_t srrctl = DeviceRegister(kSrrctl0, at);
    const bool aci = g.deviceId == 0x57B0 || g.deviceId == 0x126F;
    EXPECT_EQ(srrctl & 0x3F, 16u);
    EXPECT_EQ((srrctl & kSrrctlDropEnable) != 0, aci);
    EXPECT_EQ((srrctl >> 25) & 3, 0u) << "legacy descriptors";
    EXPECT_EQ(DeviceRegister(kVmolr0, at) & 0x19000000, g.deviceId == 0x10C8 ? 0u : 0x19000000u);
}

INSTANTIATE_TEST_SUITE_P(Presets, ParvoxReceiveControl, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });

// Switching the receive descriptor type rewrites the ring: advanced descriptors carry the
// buffer address twice; an unknown type is refused.
TEST_F(ParvoxRings, ReceiveDescriptorTypeReprogramsTheRing) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1563));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    EXPECT_EQ(KorSetRxDescriptorType(h, 2), 1u);
    ASSERT_EQ(KorSetRxDescriptorType(h, 1), KOR_SUCCESS);
    EXPECT_EQ(KorGetRxDescriptorType(h), 1u);
    const KOR_PARVOX_RX_QUEUE q = RxRecord(0);
    for (uint32_t i : {0u, q.DescriptorCount - 1}) {
        uint64_t d[2] = {};
        ASSERT_TRUE(Dma().read(q.RingPhysical + 16ull * i, d, sizeof(d)));
        EXPECT_EQ(d[0], q.BufferPhysical[i]);
        EXPECT_EQ(d[1], q.BufferPhysical[i]);
    }
    EXPECT_EQ((DeviceRegister(kSrrctl0, LocationText(kBus, 0)) >> 25) & 3, 1u);
    // The received frames then come back through the advanced write-back.
    SetFault("partner_absent", 1);
    ASSERT_EQ(ShortMacLoopback(50), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 50u);
}

// The blast resources: every transmit queue's ring and the pool sized for the wanted packets
// in slots of the asked size, the rings programmed in place of the old ones; what cannot be
// set up leaves the default resources, programmed, and no blast record.
struct BlastSizeCase {
    const char* name;
    uint16_t deviceId;
    uint32_t queues;  // 0: all the adapter has
    uint32_t slotSize;
    uint32_t wanted;
    KOR_STATUS status;
    uint32_t count;     // what the caller's count becomes
    uint32_t perQueue;  // descriptors of every ring
    uint32_t buffers;   // in the pool
    uint32_t slot;      // bytes of a packet slot
    uint32_t slotsPerBuffer;
};
void PrintTo(const BlastSizeCase& c, std::ostream* out) { *out << c.name; }

class ParvoxBlastSizes : public ParvoxRings, public ::testing::WithParamInterface<BlastSizeCase> {};

TEST_P(ParvoxBlastSizes, RingsAndPoolFollowTheSlotsAndTheWantedCount) {
    const BlastSizeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(UseTransmitQueues(c.queues));
    const uint32_t queues = KorGetTransmitQueueCount(h);
    ASSERT_EQ(KorSetCurrentTxQueue(h, queues - 1), KOR_SUCCESS);
    uint32_t count = c.wanted;
    EXPECT_EQ(KorAllocateTxBlastResources(h, c.slotSize, &count), c.status);
    const KOR_TRANSMIT_BUFFER_POOL& pool = Adapter(h)->TransmitPool;
    const std::string at = LocationText(kBus, 0);
    if (c.status == KOR_SUCCESS) {
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(pool.ItemCount, c.buffers);
        ASSERT_NE(Blast(), nullptr);
        EXPECT_EQ(Blast()->SlotSize, c.slot);
        EXPECT_EQ(Blast()->SlotsPerBuffer, c.slotsPerBuffer);
        EXPECT_EQ(Blast()->NextSlot, 0u);
        EXPECT_EQ(pool.BlastBuffer, 0u);
        EXPECT_EQ(KorGetCurrentTxQueue(h), 0u) << "the load starts at the first queue";
    } else {
        EXPECT_EQ(Blast(), nullptr);
        EXPECT_EQ(pool.ItemCount, queues > 64 ? queues : 64u) << "the default pool is back";
    }
    for (uint32_t q : {0u, queues - 1}) {
        SCOPED_TRACE(q);
        const KOR_PARVOX_TX_QUEUE r = TxRecord(q);
        const uint32_t expected = c.status == KOR_SUCCESS ? c.perQueue : (q == 0 ? 32u : 8u);
        EXPECT_EQ(r.DescriptorCount, expected);
        ASSERT_NE(r.BufferIndex, nullptr);
        EXPECT_EQ(r.BufferIndex[expected - 1], KOR_NO_TRANSMIT_BUFFER);
        EXPECT_EQ(r.NextToUse, 0u);
        // The device is given the ring that now exists, not the one freed.
        EXPECT_EQ(DeviceRegister(0x6000 + 0x40 * q, at), (uint32_t)r.RingPhysical);
        EXPECT_EQ(DeviceRegister(0x6008 + 0x40 * q, at), expected * 16);
    }
}

const BlastSizeCase kBlastSizes[] = {
    // 1500-byte slots are 1536 bytes, 10 to a buffer; 1000 over 4 queues: 256 each, 26 buffers each.
    {"FourQueues", kTqe, 4, 1500, 1000, KOR_SUCCESS, 1024, 256, 104, 1536, 10},
    {"EveryQueue", kTqe, 0, 1500, 1000, KOR_SUCCESS, 1024, 8, 128, 1536, 10},
    {"SmallestSlot", kTqe, 1, 1, 9, KOR_SUCCESS, 16, 16, 1, 64, 256},
    {"WholeBufferSlots", kTqe, 2, 16384, 20, KOR_SUCCESS, 32, 16, 32, 16384, 1},
    {"LargestRing", kTqe, 1, 64, 8192, KOR_SUCCESS, 8192, 8192, 32, 64, 256},
    {"RingTooLarge", kTqe, 1, 64, 8193, KOR_NOT_ENOUGH_SPACE, 0, 0, 0, 0, 0},
    // tqa takes more descriptors per queue, but no ring is larger than one DMA allocation.
    {"TqaRingBeyondOneAllocation", kTqa, 1, 64, 8193, KOR_NOT_ENOUGH_SPACE, 0, 0, 0, 0, 0},
    {"EveryPacket", kTqe, 0, 64, 0xFFFFFFFF, KOR_NOT_ENOUGH_SPACE, 0, 0, 0, 0, 0},
    {"NoSlot", kTqe, 0, 0, 100, 1, 0, 0, 0, 0, 0},
    {"SlotBeyondABuffer", kTqe, 0, 16385, 100, 1, 0, 0, 0, 0, 0},
    {"NoPackets", kTqe, 0, 64, 0, 1, 0, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParvoxBlastSizes, ::testing::ValuesIn(kBlastSizes),
                         [](const ::testing::TestParamInfo<BlastSizeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ParvoxRings, BlastResourcesNeedTheCountPointer) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    ASSERT_EQ(KorStartAdapter(node_->AdapterHandle), KOR_SUCCESS);
    EXPECT_EQ(KorAllocateTxBlastResources(node_->AdapterHandle, 64, nullptr), KOR_INVALID_ADAPTER_HANDLE);
    EXPECT_EQ(TxRecord(0).DescriptorCount, 32u) << "nothing was freed";
    uint32_t count = 8;
    EXPECT_EQ(KorAllocateTxBlastResources(nullptr, 64, &count), KOR_INVALID_ADAPTER_HANDLE);
}

// The load packs its packets into the blast's slots: each descriptor points at the next slot
// of the current pool buffer and carries the packet's length, its buffer-index entry its own
// position; a full ring moves the load to the next queue, and the next buffer follows the last
// slot. A packet longer than its slot, a load without blast resources and a load beyond the
// pool are refused and write nothing.
TEST_F(ParvoxRings, CustomBlastLoadFillsTheSlotsQueueByQueue) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(UseTransmitQueues(2));
    std::vector<uint8_t> frame(4100);
    EXPECT_EQ(KorLoadCustomBlastPackets(h, frame.data(), 60), 1u) << "no blast resources yet";
    uint32_t count = 12;  // 8 descriptors on each of the 2 queues
    ASSERT_EQ(KorAllocateTxBlastResources(h, 4000, &count), KOR_SUCCESS);
    ASSERT_EQ(count, 16u);
    ASSERT_EQ(Blast()->SlotSize, 4032u);
    ASSERT_EQ(Blast()->SlotsPerBuffer, 4u);
    ASSERT_EQ(Adapter(h)->TransmitPool.ItemCount, 4u);
    const auto* items = static_cast<const KOR_TRANSMIT_BUFFER_ITEM*>(Adapter(h)->TransmitPool.Items);
    EXPECT_EQ(KorLoadCustomBlastPackets(h, frame.data(), 4033), 1u) << "longer than its slot";
    EXPECT_EQ(TxRecord(0).NextToUse, 0u);
    for (uint32_t n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        const uint32_t length = 60 + n;
        std::fill(frame.begin(), frame.end(), (uint8_t)(0x10 + n));
        ASSERT_EQ(KorLoadCustomBlastPackets(h, frame.data(), length), KOR_SUCCESS);
        const uint32_t queue = n / 8;
        const uint32_t position = n % 8;
        const KOR_PARVOX_TX_QUEUE r = TxRecord(queue);
        uint32_t d[4] = {};
        ASSERT_TRUE(Dma().read(r.RingPhysical + 16ull * position, d, sizeof(d)));
        const uint64_t address = items[n / 4].PhysicalAddress + 4032ull * (n % 4);
        EXPECT_EQ(((uint64_t)d[1] << 32) | d[0], address);
        EXPECT_EQ(d[2], 0x0B000000u | length);
        EXPECT_EQ(d[3], 1u);
        EXPECT_EQ(r.BufferIndex[position], position);
        std::vector<uint8_t> copied(length + 1);
        ASSERT_TRUE(Dma().read(address, copied.data(), copied.size()));
        EXPECT_EQ(copied[0], 0x10 + n);
        EXPECT_EQ(copied[length - 1], 0x10 + n);
        EXPECT_EQ(copied[length], 0u) << "nothing beyond the packet";
        EXPECT_EQ(KorGetCurrentTxQueue(h), n < 7 ? 0u : (n < 15 ? 1u : 0u));
    }
    // Every slot is taken: the pool has no room for another packet.
    EXPECT_EQ(KorLoadCustomBlastPackets(h, frame.data(), 60), KOR_RESOURCE_UNAVAILABLE);
    uint32_t d[4] = {};
    ASSERT_TRUE(Dma().read(TxRecord(0).RingPhysical, d, sizeof(d)));
    EXPECT_EQ(d[2], 0x0B000000u | 60) << "the first packet is still in place";
}

// An advanced transmit queue takes the advanced template with the length in its low 16 bits.
TEST_F(ParvoxRings, CustomBlastLoadOnAnAdvancedQueue) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    ASSERT_EQ(KorSetTxDescriptorType(h, 1), KOR_SUCCESS);
    uint32_t count = 8;
    ASSERT_EQ(KorAllocateTxBlastResources(h, 300, &count), KOR_SUCCESS);
    std::vector<uint8_t> frame(300, 0x5A);
    ASSERT_EQ(KorLoadCustomBlastPackets(h, frame.data(), 300), KOR_SUCCESS);
    uint32_t d[4] = {};
    ASSERT_TRUE(Dma().read(TxRecord(0).RingPhysical, d, sizeof(d)));
    EXPECT_EQ(d[2], 0x2B300000u | 300);
    EXPECT_EQ(d[3], 1u);
}

#if defined(KOR_TRACK_ALLOCATIONS)

// Any allocation of the blast resources that fails gives back everything the blast had taken:
// the status is a failure, no blast record is left, and what stays on the transmit side is the
// default resources (or nothing, when they could not be made again either).
TEST_F(ParvoxRings, EveryFailedBlastAllocationLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(h), KOR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(UseTransmitQueues(3));
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "from then on" : "once");
        lumora_test::AllocationFault fault(persistent);
        lumora_test::SweepScenario s;
        size_t dmaBase = 0;
        // Each run starts without transmit resources (the sweep holds a run to give back what
        // it took); the blast's own restoring of the defaults is then the run's to free.
        s.prepare = [h, &dmaBase] {
            ASSERT_EQ(KorFreeTransmitResources(h), KOR_SUCCESS);
            dmaBase = Dma().blockCount();
        };
        s.run = [this, h, &dmaBase] {
            uint32_t count = 40;
            const KOR_STATUS status = KorAllocateTxBlastResources(h, 1500, &count);
            const uint32_t first = TxRecord(0).DescriptorCount;
            if (status == KOR_SUCCESS) {
                EXPECT_EQ(first, 16u);
                EXPECT_NE(Blast(), nullptr);
            } else {
                EXPECT_EQ(Blast(), nullptr);
                EXPECT_TRUE(first == 32 || first == 0) << first;
            }
            EXPECT_EQ(KorFreeTransmitResources(h), KOR_SUCCESS);
            EXPECT_EQ(Dma().blockCount(), dmaBase) << "DMA memory of the transmit side left behind";
            return status;
        };
        const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, s);
        EXPECT_GT(report.chances, 0u);
    }
}

#endif

}  // namespace

// Resets in a row all answer with the restart's status on every generation, a fibre port
// without a module included (its hardware reset reports the missing module once its set-up is
// done), and each leaves the rings programmed.
class ParvoxResets : public ParvoxRings, public ::testing::WithParamInterface<Generation> {};

TEST_P(ParvoxResets, InARowEachRestartTheAdapter) {
    const Generation& g = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(g.deviceId));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(KorResetAdapter(h), KOR_SUCCESS);
        EXPECT_EQ(DeviceRegister(kSrrctl0, LocationText(kBus, 0)) & 0x3F, 16u) << "the receive ring set up again";
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, ParvoxResets, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return std::string(info.param.name); });
