// The 40-gigabit frame bursts: loading stages the frames in transmit buffers and the
// descriptors in the ring's software copy only, the frames used in turn; transmitting hands
// the staged descriptors to the device at once, and the model sends every one of them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "private/selk_i_bursts.h"
#include "private/selk_i_txrx.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kFrameBytes = 128;
constexpr uint32_t kFrames = 10;
constexpr uint32_t kDescriptors = 25;

class SelkBursts : public SelkHost {
protected:
    void SetUp() override {
        SelkHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
        ASSERT_EQ(Open(KOR_INIT_FLAG_TX_RX | kNvmFlags, &handle_), KOR_SUCCESS);
        ASSERT_EQ(KorStartAdapter(handle_), KOR_SUCCESS);
    }
    uint32_t SentFrames() {
        uint32_t value = 0;
        EXPECT_TRUE(dynamic_cast<hostsim::selk::SelkModel&>(
                        host().function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model())
                        .dataPath()
                        .read(hostsim::selk::kStatVsiTxUnicast, &value));
        return value;
    }
    // The buffer address of a staged descriptor.
    uint64_t StagedAddress(uint32_t slot) {
        uint64_t address = 0;
        memcpy(&address, Context(handle_)->TxControl[0].SoftwareRing + slot * KOR_SELK_TX_DESCRIPTOR_BYTES,
               sizeof(address));
        return address;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

TEST_F(SelkBursts, TenFramesFillTwentyFiveDescriptorsInTurnAndGoOutTogether) {
    std::vector<uint8_t> frames(kFrames * kFrameBytes, 0);
    for (uint32_t i = 0; i < kFrames; ++i) {
        uint8_t* f = &frames[i * kFrameBytes];
        const uint8_t header[14] = {0x00, 0x1E, 0x6C, 0x00, 0x5E, 0x00, 0x00, 0x1E, 0x6C, 0x00, 0x5E, 0x00, 0x88, 0xB5};
        memcpy(f, header, sizeof(header));
        f[14] = (uint8_t)i;
    }
    const uint32_t tail = Context(handle_)->TxControl[0].NextToUse;
    const uint32_t before = SentFrames();
    uint32_t count = kDescriptors;
    ASSERT_EQ(KorLoadPackets(handle_, 0, frames.data(), (uint32_t)frames.size(), kFrameBytes, &count), KOR_SUCCESS);
    EXPECT_EQ(count, kDescriptors);
    EXPECT_EQ(SentFrames(), before) << "loading hands the device nothing";
    for (uint32_t k = 0; k + kFrames < kDescriptors; ++k) {
        EXPECT_EQ(StagedAddress(tail + k), StagedAddress(tail + k + kFrames)) << "descriptor " << k;
        EXPECT_NE(StagedAddress(tail + k), StagedAddress(tail + k + 1)) << "descriptor " << k;
    }
    ASSERT_EQ(KorTransmitPackets(handle_, 0, 0, 0, 0, &count), KOR_SUCCESS);
    EXPECT_EQ(count, kDescriptors);
    EXPECT_EQ(SentFrames(), before + kDescriptors);
    EXPECT_EQ(Context(handle_)->TxControl[0].NextToUse, tail + kDescriptors);
    // A load of less than one frame is refused.
    EXPECT_EQ(_KorSelkSlotLoadPackets(handle_, 0, frames.data(), kFrameBytes - 1, kFrameBytes, &count), 1u);
}

TEST_F(SelkBursts, AWholeRingIsStagedAndTheTransmitTakesWhatTheRingHasFree) {
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    const uint32_t ring = Context(handle_)->TxControl[0].DescriptorCount;
    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(KorLoadPackets(handle_, 0, frame.data(), kFrameBytes, kFrameBytes, &count), KOR_SUCCESS);
    EXPECT_EQ(count, ring);
    const uint32_t before = SentFrames();
    uint32_t free = 0;
    ASSERT_EQ(KorGetTransmitDescriptorCountOnQueue(handle_, 0, &free), KOR_SUCCESS);
    ASSERT_LT(free, ring) << "the ring keeps its tail off its head";
    ASSERT_EQ(KorTransmitPackets(handle_, 0, 0, 0, 0, &count), KOR_SUCCESS);
    EXPECT_EQ(count, free);
    EXPECT_EQ(SentFrames(), before + free);
}

}  // namespace
