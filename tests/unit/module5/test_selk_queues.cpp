// The 40-gigabit queues and the host memory cache behind them: setting up and tearing down the
// data path gives back every DMA block, segment descriptor and firmware filter; a transmit
// queue that will not disable keeps its ring; a confirmed transmission gives back the buffer
// it used; the loopback state of the MAC register method belongs to each adapter; and the
// context tables pack their fields where the device reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "private/selk_i_link.h"
#include "private/selk_i_txrx.h"
#include "shared/selk_hmc.h"
#include "shared/selk_osdep.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr KOR_STATUS kQueueDisableTimeout = 0xC86A1004;
constexpr uint32_t kTxRxFlags = KOR_INIT_FLAG_TX_RX | kNvmFlags;

class SelkQueues : public SelkHost {
protected:
    KOR_ADAPTER_HANDLE OpenTxRx(KOR_DEVICE_LOCATION location = Location()) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kTxRxFlags, &handle, location), KOR_SUCCESS);
        return handle;
    }
    hostsim::selk::DataPath& Path(const char* location = "0000:5e:00.0") {
        return dynamic_cast<hostsim::selk::SelkModel&>(host().function(*hostsim::PciLocation::parse(location))->model())
            .dataPath();
    }
    static size_t DmaBlocks() { return hostsim::kernel::ToolDriverInterface::shared()->memory().blockCount(); }
    uint32_t FreeBuffers(KOR_ADAPTER_HANDLE handle) { return _KorCountFreeTransmitBuffers(Adapter(handle)); }
};

// Open, start, stop and release, twice: the simulated kernel's DMA blocks, the model's segment
// descriptors and its MAC filters are back where they were, and no queue is left enabled.
TEST_F(SelkQueues, SetUpAndTearDownLeaveNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    const size_t blocks = DmaBlocks();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        KOR_ADAPTER_HANDLE handle = OpenTxRx();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        EXPECT_GT(DmaBlocks(), blocks) << "rings, buffers and the host memory cache are in DMA memory";
        EXPECT_EQ(Path().validSegments(), 1u) << "64 + 64 queue contexts fit one segment";
        EXPECT_TRUE(KorGetQueueEnableStatus(handle, 0, 1));
        EXPECT_TRUE(KorGetQueueEnableStatus(handle, 0, 0));
        uint8_t mac[6] = {0x02, 0, 0, 0, 0, 1};
        EXPECT_EQ(KorSetMacAddress(handle, 1, mac), KOR_SUCCESS);
        EXPECT_EQ(Path().macFilters(), 1u);
        ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(Path().validSegments(), 0u) << "the stop took the host memory cache down";
        EXPECT_EQ(Context(handle)->Hw.hmc.hmc_obj, nullptr);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        EXPECT_EQ(DmaBlocks(), blocks) << "every DMA block went back";
        EXPECT_TRUE(Path().report()["enabled_queues"].empty());
    }
    EXPECT_EQ(OutstandingAllocations(), allocations_);
}

// A transmit queue whose disable never completes keeps its ring (the device may still read it)
// and the failure is reported; once the queue disables, the ring goes.
TEST_F(SelkQueues, ATransmitQueueThatWillNotDisableKeepsItsRing) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = OpenTxRx();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    KOR_SELK_QUEUE_CONTROL& q = Context(handle)->TxControl[0];
    ASSERT_NE(q.Ring, nullptr);
    const size_t blocks = DmaBlocks();
    SetFault("queue_disable_stuck", 1);
    EXPECT_EQ(KorFreeTransmitResources(handle), kQueueDisableTimeout);
    EXPECT_NE(q.Ring, nullptr) << "the ring stays while the queue runs";
    EXPECT_NE(q.HeadWb, nullptr);
    EXPECT_EQ(DmaBlocks(), blocks) << "nothing the device may reach was freed";
    SetFault("queue_disable_stuck", 0);
    EXPECT_EQ(KorFreeTransmitResources(handle), KOR_SUCCESS);
    EXPECT_EQ(q.Ring, nullptr);
    EXPECT_LT(DmaBlocks(), blocks);
}

// Each confirmed transmission gives back the buffer of the descriptor it used, so the pool is
// whole again after every frame (descriptor write-back and head write-back alike).
TEST_F(SelkQueues, AConfirmedTransmissionFreesTheBufferItUsed) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    for (uint32_t method : {KOR_SELK_METHOD_DEFAULT, KOR_SELK_METHOD_HEAD_WB}) {
        SCOPED_TRACE(method);
        KOR_ADAPTER_HANDLE handle = OpenTxRx();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(KorSetResourceCalculationMethod(handle, method, true), KOR_SUCCESS);
        ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
        const uint32_t pool = FreeBuffers(handle);
        ASSERT_GT(pool, 0u);
        uint8_t frame[128] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x1E, 0x6C, 0x00, 0x00, 0x01, 0x88, 0xB5};
        for (int i = 0; i < 5; ++i) {
            uint32_t options = 1;
            ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, frame, sizeof(frame), 100, &options), KOR_SUCCESS)
                << i;
            EXPECT_EQ(FreeBuffers(handle), pool) << "frame " << i << ": its buffer is back in the pool";
        }
        EXPECT_EQ(Context(handle)->TxControl[0].NextToUse, 5u);
        ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    }
}

// The MAC register method of MAC loopback (firmware older than 6.0) saves the MAC control
// register of the adapter it changes: two adapters in loopback at once each get their own
// value back.
TEST_F(SelkQueues, TheMacRegisterLoopbackKeepsEachAdaptersOwnControlValue) {
    constexpr int64_t kOldFirmware = 0x50002;
    // Two adapters on their own buses (each the first function of its device).
    nlohmann::json second = SelkFunction(kBus + 1, 0, 0x1572, {{"fw_version", kOldFirmware}});
    second["interface"] = "vmnic9";
    second["mac_address"] = "00:1e:6c:00:5f:00";
    ASSERT_NO_FATAL_FAILURE(
        StartToolDriverHost({SelkFunction(kBus, 0, 0x1572, {{"fw_version", kOldFirmware}}), second}));
    KOR_ADAPTER_HANDLE a = OpenTxRx(Location(kBus, 0));
    KOR_ADAPTER_HANDLE b = OpenTxRx(Location(kBus + 1, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(KorStartAdapter(a), KOR_SUCCESS);
    ASSERT_EQ(KorStartAdapter(b), KOR_SUCCESS);
    const char* where[] = {"0000:5e:00.0", "0000:5f:00.0"};
    const uint32_t ka = 4 * Context(a)->Hw.port;
    const uint32_t kb = 4 * Context(b)->Hw.port;
    SetDeviceRegister(KOR_SELK_REG_MAC_CONTROL + ka, 0x20000300, where[0]);
    SetDeviceRegister(KOR_SELK_REG_MAC_CONTROL + kb, 0x00000500, where[1]);
    ASSERT_TRUE(_KorSelkSetLoopbackMode(Adapter(a), KOR_SELK_LOOPBACK_MAC));
    ASSERT_TRUE(_KorSelkSetLoopbackMode(Adapter(b), KOR_SELK_LOOPBACK_MAC));
    EXPECT_EQ(Path(where[0]).loopback(), hostsim::wire::Loopback::Mac);
    EXPECT_EQ(Path(where[1]).loopback(), hostsim::wire::Loopback::Mac);
    uint32_t mode = 0;
    ASSERT_EQ(_KorSelkGetLoopbackMode(Adapter(a), &mode), KOR_SUCCESS);
    EXPECT_EQ(mode, KOR_SELK_LOOPBACK_MAC);
    ASSERT_TRUE(_KorSelkSetLoopbackMode(Adapter(a), KOR_SELK_LOOPBACK_NONE));
    ASSERT_TRUE(_KorSelkSetLoopbackMode(Adapter(b), KOR_SELK_LOOPBACK_NONE));
    EXPECT_EQ(DeviceRegister(KOR_SELK_REG_MAC_CONTROL + ka, where[0]) & 0x20000700u, 0x20000300u);
    EXPECT_EQ(DeviceRegister(KOR_SELK_REG_MAC_CONTROL + kb, where[1]) & 0x20000700u, 0x00000500u);
    EXPECT_EQ(Path(where[0]).loopback(), hostsim::wire::Loopback::None);
    EXPECT_EQ(Path(where[1]).loopback(), hostsim::wire::Loopback::None);
}

// ---- The host memory cache -----------------------------------------------------------------------------
// The shared code's sizing, objects and packing on a real hardware record of an open adapter.
class SelkHmc : public SelkQueues {
protected:
    void SetUp() override {
        SelkQueues::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        handle_ = OpenTxRx();
        ASSERT_NE(handle_, nullptr);
        hw_ = &Context(handle_)->Hw;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    selk_hw* hw_ = nullptr;
};

TEST_F(SelkHmc, SizingCountsTheRegionAndRefusesTooManyQueues) {
    ASSERT_EQ(selk_init_lan_hmc(hw_, 64, 64, 0, 0), SELK_SUCCESS);
    const selk_hmc_obj_info* obj = hw_->hmc.hmc_obj;
    EXPECT_EQ(obj[SELK_HMC_LAN_FULL].size, 8192u + 2048u);
    EXPECT_EQ(hw_->hmc.sd_table.sd_cnt, 1u);
    EXPECT_EQ(obj[SELK_HMC_LAN_TX].base, 0u);
    EXPECT_EQ(obj[SELK_HMC_LAN_RX].base, 8192u);
    EXPECT_EQ(obj[SELK_HMC_LAN_TX].size, 128u);
    EXPECT_EQ(obj[SELK_HMC_LAN_RX].size, 32u);
    // A second sizing keeps the segment table and changes only the size.
    selk_hmc_sd_entry* table = hw_->hmc.sd_table.sd_entry;
    selk_free_virtual_memory(hw_, &hw_->hmc.hmc_obj_virt_mem);
    ASSERT_EQ(selk_init_lan_hmc(hw_, 32, 32, 0, 0), SELK_SUCCESS);
    EXPECT_EQ(hw_->hmc.sd_table.sd_entry, table);
    EXPECT_EQ(hw_->hmc.hmc_obj[SELK_HMC_LAN_FULL].size, 4096u + 1024u);
    EXPECT_EQ(selk_configure_lan_hmc(hw_, 3), SELK_ERR_HMC_SEGMENT_TYPE);
    EXPECT_EQ(Path().validSegments(), 0u) << "an unknown model creates nothing";
    EXPECT_EQ(selk_shutdown_lan_hmc(hw_), SELK_SUCCESS) << "nothing was created: nothing to remove";
    EXPECT_EQ(hw_->hmc.sd_table.sd_entry, nullptr);
    EXPECT_EQ(hw_->hmc.sd_table.sd_cnt, 0u);
    // More transmit queues than the function may have: refused, nothing kept.
    EXPECT_EQ(selk_init_lan_hmc(hw_, hostsim::selk::kHmcQueueMax + 1, 1, 0, 0), SELK_ERR_HMC_OBJECT_COUNT);
    EXPECT_EQ(hw_->hmc.hmc_obj, nullptr);
}

// Paged and direct segments: the model finds each context through what the driver programmed,
// and a page two users added stays until the second removal.
TEST_F(SelkHmc, ObjectsOfBothSegmentKindsAreWhereTheDeviceLooks) {
    for (uint32_t model : {SELK_HMC_MODEL_DIRECT_ONLY, SELK_HMC_MODEL_PAGED_ONLY}) {
        SCOPED_TRACE(model);
        const size_t blocks = DmaBlocks();
        ASSERT_EQ(selk_init_lan_hmc(hw_, 64, 64, 0, 0), SELK_SUCCESS);
        ASSERT_EQ(selk_configure_lan_hmc(hw_, model), SELK_SUCCESS);
        EXPECT_EQ(Path().validSegments(), 1u);
        selk_hmc_sd_entry& sd = hw_->hmc.sd_table.sd_entry[0];
        EXPECT_EQ(sd.entry_type, model == SELK_HMC_MODEL_PAGED_ONLY ? SELK_SD_TYPE_PAGED : SELK_SD_TYPE_DIRECT);
        uint8_t* first = nullptr;
        uint8_t* last = nullptr;
        ASSERT_EQ(selk_hmc_get_object_va(hw_, &first, SELK_HMC_LAN_RX, 0), SELK_SUCCESS);
        ASSERT_EQ(selk_hmc_get_object_va(hw_, &last, SELK_HMC_LAN_RX, 63), SELK_SUCCESS);
        EXPECT_EQ(selk_hmc_get_object_va(hw_, &last, SELK_HMC_LAN_RX, 64), SELK_ERR_HMC_OBJECT_INDEX);
        if (model == SELK_HMC_MODEL_PAGED_ONLY) {
            // Three pages back the region: 8 KB of transmit and 2 KB of receive contexts.
            EXPECT_EQ(sd.pd_ref_cnt, 3u);
            EXPECT_EQ(selk_add_pd_table_entry(hw_, &hw_->hmc, 2, nullptr), SELK_SUCCESS);
            EXPECT_EQ(selk_remove_pd_bp(hw_, &hw_->hmc, 2), SELK_SUCCESS);
            EXPECT_TRUE(sd.pd_entry[2].valid) << "a page two users added stays after the first removal";
        }
        EXPECT_EQ(selk_shutdown_lan_hmc(hw_), SELK_SUCCESS);
        EXPECT_EQ(Path().validSegments(), 0u);
        EXPECT_EQ(DmaBlocks(), blocks);
    }
}

// A 13-bit field at bit 161 (the transmit queue length) goes into bytes 20-21 shifted by one and
// leaves bit 160 and the bits from 174 alone; the read gives every value back.
TEST_F(SelkHmc, ContextPackingPutsEachFieldAtItsBits) {
    uint8_t context[128];
    memset(context, 0xFF, sizeof(context));
    selk_hmc_context_record record = {};
    selk_hmc_record_set(&record, selk_hmc_txq_ce_info, SELK_TXQ_QLEN, 0x1234 & 0x1FFF);
    selk_hmc_record_set(&record, selk_hmc_txq_ce_info, SELK_TXQ_HEAD_WB_ENABLE, 0);
    uint8_t packed[128];
    memcpy(packed, context, sizeof(packed));
    // Only the queue length row: pack with a table that ends after it.
    selk_ctx_ele one[2] = {selk_hmc_txq_ce_info[SELK_TXQ_QLEN], {0, 0, 0, 0}};
    selk_hmc_set_ctx(packed, &record, one);
    EXPECT_EQ(packed[20] & 0x01, 0x01) << "bit 160 untouched";
    EXPECT_EQ((packed[20] >> 1) | ((packed[21] & 0x3F) << 7), 0x1234 & 0x1FFF);
    EXPECT_EQ(packed[21] & 0xC0, 0xC0) << "bits 174 and 175 untouched";
    for (uint32_t i = 0; i < sizeof(packed); ++i) {
        if (i != 20 && i != 21) {
            ASSERT_EQ(packed[i], 0xFF) << i;
        }
    }
    // Every row of both tables round-trips through a packed context.
    for (const selk_ctx_ele* table : {selk_hmc_txq_ce_info, selk_hmc_rxq_ce_info}) {
        selk_hmc_context_record in = {};
        for (uint32_t r = 0; table[r].width != 0; ++r) {
            const uint64_t mask = table[r].width >= 64 ? ~0ull : (1ull << table[r].width) - 1;
            selk_hmc_record_set(&in, table, r, (0x9E3779B97F4A7C15ull * (r + 1)) & mask);
        }
        uint8_t bytes[128] = {};
        selk_hmc_set_ctx(bytes, &in, table);
        selk_hmc_context_record out = {};
        selk_hmc_get_ctx(bytes, &out, table);
        for (uint32_t r = 0; table[r].width != 0; ++r) {
            EXPECT_EQ(selk_hmc_record_get(&out, table, r), selk_hmc_record_get(&in, table, r)) << "row " << r;
        }
    }
}

// A receive queue that kept its ring through a stop (it was disabled, not freed) gets its
// context written into the new host memory cache when it is selected again; enabling it alone
// would leave the device reading a zeroed context.
TEST_F(SelkQueues, AQueueThatKeptItsRingThroughAStopIsSetUpAgainWhenSelected) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = OpenTxRx();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(KorSetCurrentRxQueue(handle, 1), KOR_SUCCESS);
    const KOR_SELK_QUEUE_CONTROL& rx1 = Context(handle)->RxControl[1];
    ASSERT_NE(rx1.Ring, nullptr);
    ASSERT_EQ(KorDisableReceiveQueue(handle, 1), KOR_SUCCESS);
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_NE(rx1.Ring, nullptr) << "the ring stayed through the stop";
    ASSERT_EQ(KorSetCurrentRxQueue(handle, 1), KOR_SUCCESS);
    EXPECT_TRUE(KorGetQueueEnableStatus(handle, 1, 0));
    selk_hmc_context_record record = {};
    ASSERT_EQ(selk_get_lan_rx_queue_context(&Context(handle)->Hw, 1, &record), SELK_SUCCESS);
    EXPECT_EQ(selk_hmc_record_get(&record, selk_hmc_rxq_ce_info, SELK_RXQ_QLEN), rx1.DescriptorCount);
    EXPECT_EQ(selk_hmc_record_get(&record, selk_hmc_rxq_ce_info, SELK_RXQ_BASE), rx1.RingPhysical >> 7);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

// The queue-record slots hand out the queue's own record: the current receive queue, a receive
// queue by index, the current transmit queue, a transmit queue by index, each kind with its own
// last fields; an index past the queues is refused without touching the caller's buffer.
TEST_F(SelkQueues, QueueRecordCopiesShowEachQueueAsItIs) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = OpenTxRx();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(KorSetCurrentTxQueue(handle, 1), KOR_SUCCESS);
    const KOR_SELK_QUEUE_CONTROL& tx1 = Context(handle)->TxControl[1];
    const KOR_SELK_QUEUE_CONTROL& rx0 = Context(handle)->RxControl[0];
    ASSERT_NE(tx1.Ring, nullptr);
    ASSERT_NE(tx1.Ring, Context(handle)->TxControl[0].Ring);

    KOR_SELK_QUEUE_RECORD r = {};
    ASSERT_EQ(KorGetTransmitQueueInfo(handle, &r), KOR_SUCCESS);  // the current receive queue
    EXPECT_EQ(r.Ring, rx0.Ring);
    EXPECT_EQ(r.RingPhysical, rx0.RingPhysical);
    EXPECT_EQ(r.BufferCount, rx0.BufferCount);
    EXPECT_EQ(r.Rx.InitialTail, rx0.DescriptorCount - 1);
    EXPECT_EQ(r.PerDescriptor, rx0.PerDescriptor);

    memset(&r, 0, sizeof(r));
    ASSERT_EQ(KorGetReceiveQueueInfo(handle, &r), KOR_SUCCESS);  // the current transmit queue: 1
    EXPECT_EQ(r.Ring, tx1.Ring);
    EXPECT_EQ(r.HeadWb, tx1.HeadWb);
    EXPECT_EQ(r.HeadWbPhysical, tx1.HeadWbPhysical);
    EXPECT_EQ(r.DescriptorCount, tx1.DescriptorCount);

    memset(&r, 0, sizeof(r));
    ASSERT_EQ(KorSetReceiveQueueInfo(handle, 0, &r, 0), KOR_SUCCESS);  // transmit queue 0 by index
    EXPECT_EQ(r.Ring, Context(handle)->TxControl[0].Ring);
    memset(&r, 0, sizeof(r));
    ASSERT_EQ(KorSetTransmitQueueInfo(handle, 0, &r, 0), KOR_SUCCESS);  // receive queue 0 by index
    EXPECT_EQ(r.Ring, rx0.Ring);

    memset(&r, 0xA5, sizeof(r));
    const uint32_t past = KorGetTransmitQueueCount(handle);
    EXPECT_EQ(KorSetReceiveQueueInfo(handle, past, &r, 0), (KOR_STATUS)1);
    EXPECT_EQ(KorSetTransmitQueueInfo(handle, KorGetReceiveQueueCount(handle), &r, 0), (KOR_STATUS)1);
    EXPECT_EQ(r.RingPhysical, 0xA5A5A5A5A5A5A5A5ull) << "a refused copy leaves the buffer alone";
    ASSERT_EQ(KorStopAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

}  // namespace
