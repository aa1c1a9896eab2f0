// The 10-gigabit transmit and receive resources: how many descriptors and pool buffers an
// allocation makes, what the ring programming writes into the queue registers per
// generation, the resource-calculation methods and the receive descriptor type.
#include <gtest/gtest.h>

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

}  // namespace
