// A 10-gigabit virtual function's frames on the simulated adapter: its rings lie in its block
// of the parent's queues and its DMA memory, a unicast frame for another virtual function's
// address passes the adapter's switch into that function's queue, a broadcast leaves through
// the parent's port, and each function counts what it moved; a switch that passes over the
// pools, pools steering ignored, or a closed pool enable each lose the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "private/parvox_i_txrx.h"
#include "test_parvox_vf_fixture.h"

namespace parvox_vf_test {
namespace {

constexpr uint32_t kTxRx = KOR_INIT_FLAG_TX_RX | kHardwareInitFlag;
constexpr uint32_t kFrameBytes = 200;
constexpr uint32_t kConfirmMs = 100;
// A transmit's options word: bit 0, the frame ends with this buffer.
constexpr uint32_t kWholeFrame = 1;
// The parent's queue block of virtual function v's queue 0 (four queues a function).
constexpr uint32_t kQueuesPerVf = 4;
constexpr uint32_t kParentRxQueues = 0x1000;
constexpr uint32_t kParentTxQueues = 0x6000;
constexpr uint32_t kQueueStride = 0x40;
// Statistics record counters of a virtual function.
constexpr uint32_t kGoodReceived = 60;
constexpr uint32_t kGoodTransmitted = 63;
constexpr uint32_t kRecordCounters = 202;

class ParvoxVfDataPath : public ParvoxVf {
protected:
    // Virtual functions 0 and 1 of a parent, opened for traffic and started with both units on.
    void OpenPair(uint16_t parent) {
        ASSERT_NO_FATAL_FAILURE(OpenParent(parent));
        ASSERT_NO_FATAL_FAILURE(EnableAndScan());
        for (uint32_t i = 0; i < 2; i++) {
            ASSERT_EQ(Open(kTxRx, &vf_[i], vfs_[i]), KOR_SUCCESS);
            ASSERT_EQ(KorStartAdapter(vf_[i]), KOR_SUCCESS);
            ASSERT_EQ(KorSetTransmitUnit(vf_[i], 1), KOR_SUCCESS);
            ASSERT_EQ(KorSetReceiveUnit(vf_[i], 1), KOR_SUCCESS);
            ASSERT_EQ(KorReadAdapterMacAddress(vf_[i], mac_[i]), KOR_SUCCESS);
        }
    }
    std::vector<uint8_t> Frame(const uint8_t* destination, uint8_t seed) {
        std::vector<uint8_t> f(kFrameBytes);
        memcpy(f.data(), destination, 6);
        memcpy(f.data() + 6, mac_[0], 6);
        f[12] = 0x88;
        f[13] = 0xB5;
        for (uint32_t i = 14; i < kFrameBytes; i++) {
            f[i] = (uint8_t)(seed + i);
        }
        return f;
    }
    KOR_STATUS Send(uint32_t from, std::vector<uint8_t> frame) {
        uint32_t options = kWholeFrame;
        return KorTransmitDataAndConfirm(vf_[from], frame.data(), (uint32_t)frame.size(), kConfirmMs, &options);
    }
    // The frame the function received, empty when none came.
    std::vector<uint8_t> Received(uint32_t at) {
        std::vector<uint8_t> buffer(KOR_PARVOX_DMA_BUFFER_SIZE);
        uint32_t size = (uint32_t)buffer.size();
        if (KorReceiveData(vf_[at], buffer.data(), &size, nullptr) != KOR_SUCCESS) {
            return {};
        }
        buffer.resize(size);
        return buffer;
    }
    std::vector<uint64_t> Statistics(uint32_t at) {
        std::vector<uint64_t> record(kRecordCounters, 0);
        EXPECT_EQ(KorGetAdapterStatistics(vf_[at], record.data()), KOR_SUCCESS);
        return record;
    }

    KOR_ADAPTER_HANDLE vf_[2] = {};
    uint8_t mac_[2][6] = {};
};

TEST_F(ParvoxVfDataPath, AFrameForAnotherFunctionPassesTheSwitchIntoItsQueue) {
    for (uint16_t parent : {kTqb, kTqd}) {
        SCOPED_TRACE(parent);
        ASSERT_NO_FATAL_FAILURE(OpenPair(parent));
        // Function 1's rings are the parent's queue 4, in memory of its own.
        const KOR_PARVOX_ADAPTER_INTERFACE* context = Context(vf_[1]);
        const uint32_t rx = kParentRxQueues + kQueueStride * kQueuesPerVf;
        const uint32_t tx = kParentTxQueues + kQueueStride * kQueuesPerVf;
        EXPECT_EQ(DeviceRegister(rx), (uint32_t)context->RxQueues[0].RingPhysical);
        EXPECT_EQ(DeviceRegister(rx + 0x8), context->RxQueues[0].DescriptorCount * 16);
        EXPECT_EQ(DeviceRegister(rx + 0x18), context->RxQueues[0].DescriptorCount - 1);
        EXPECT_EQ(DeviceRegister(rx + 0x14) & 0x0E00003F, 0x02000010u) << "advanced descriptors, 16 KB buffers";
        EXPECT_NE(DeviceRegister(rx + 0x28) & (1u << 25), 0u);
        EXPECT_EQ(DeviceRegister(tx), (uint32_t)context->TxQueues[0].RingPhysical);
        EXPECT_NE(DeviceRegister(tx + 0x28) & (1u << 25), 0u);
        EXPECT_NE(DeviceRegister(0xF000 + 4 * 1) & 0x19000000, 0u) << "the pool's offload bits";
        EXPECT_NE(context->RxQueues[0].RingPhysical, Context(vf_[0])->RxQueues[0].RingPhysical);

        (void)DeviceRegister(0x4080);  // the parent's good-transmitted count, cleared by the read
        const std::vector<uint8_t> frame = Frame(mac_[1], 3);
        ASSERT_EQ(Send(0, frame), KOR_SUCCESS);
        EXPECT_EQ(Received(1), frame);
        EXPECT_TRUE(Received(0).empty()) << "the sender's own queue takes nothing";
        EXPECT_EQ(Statistics(0)[kGoodTransmitted], 1u);
        EXPECT_EQ(Statistics(1)[kGoodReceived], 1u);
        EXPECT_EQ(Statistics(1)[kGoodTransmitted], 0u);
        EXPECT_EQ(DeviceRegister(0x4080), 1u) << "counted by the parent's MAC";

        // A broadcast is not switched: it leaves through the port, and with the parent's MAC
        // turned back it arrives where the steering sends what no pool address holds.
        SetDeviceRegister(0x4240, DeviceRegister(0x4240) | 0x8000);
        const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::vector<uint8_t> broadcast = Frame(all, 9);
        ASSERT_EQ(Send(1, broadcast), KOR_SUCCESS);
        EXPECT_EQ(Received(0), broadcast);

        ASSERT_EQ(KorReleaseAdapter(vf_[0]), KOR_SUCCESS);
        ASSERT_EQ(KorReleaseAdapter(vf_[1]), KOR_SUCCESS);
        ASSERT_EQ(KorReleaseAdapter(pf_), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

TEST_F(ParvoxVfDataPath, ABrokenSwitchSteeringOrClosedPoolLosesTheFrame) {
    struct Case {
        const char* name;
        const char* knob;
        uint32_t closedReceivePools;  // bits of 0x51E0 cleared on the parent
    } cases[] = {
        {"switch ignores the pools", "pool_switch_ignored", 0},
        {"pools not steered", "pool_steering_ignored", 0},
        {"receive pool closed", nullptr, 1u << 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenPair(kTqb));
        if (c.knob != nullptr) {
            SetFault(c.knob, 1);
        }
        SetDeviceRegister(0x51E0, DeviceRegister(0x51E0) & ~c.closedReceivePools);
        ASSERT_EQ(Send(0, Frame(mac_[1], 5)), KOR_SUCCESS);
        EXPECT_TRUE(Received(1).empty());
        EXPECT_EQ(Statistics(1)[kGoodReceived], 0u);
        ASSERT_EQ(KorReleaseAdapter(vf_[0]), KOR_SUCCESS);
        ASSERT_EQ(KorReleaseAdapter(vf_[1]), KOR_SUCCESS);
        ASSERT_EQ(KorReleaseAdapter(pf_), KOR_SUCCESS);
        open_.clear();
        Finish();
    }
}

// A closed transmit pool holds the function's frame until the parent opens it again; a
// queue selected later gets its ring when it has none.
TEST_F(ParvoxVfDataPath, AClosedTransmitPoolHoldsTheFrameUntilItOpens) {
    ASSERT_NO_FATAL_FAILURE(OpenPair(kTqd));
    SetDeviceRegister(0x8110, DeviceRegister(0x8110) & ~1u);
    const std::vector<uint8_t> frame = Frame(mac_[1], 7);
    uint32_t options = kWholeFrame;
    std::vector<uint8_t> copy = frame;
    ASSERT_EQ(KorTransmitData(vf_[0], copy.data(), (uint32_t)copy.size(), &options), KOR_SUCCESS);
    EXPECT_TRUE(Received(1).empty());
    SetDeviceRegister(0x8110, DeviceRegister(0x8110) | 1u);
    EXPECT_EQ(Received(1), frame);

    EXPECT_EQ(KorSetCurrentTxQueue(vf_[0], 1), 1u) << "a function has one queue each way";
    EXPECT_EQ(KorSetCurrentRxQueue(vf_[0], 1), KOR_INVALID_ADAPTER_HANDLE);
}

}  // namespace
}  // namespace parvox_vf_test
