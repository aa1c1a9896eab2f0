// The gigabit module's per-packet path on a simulated host: what a send puts into the ring and
// its buffer as the device reads them, the free-descriptor arithmetic and its refusals, the
// completion wait, preloaded rings, and taking received frames with their status.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "test_tremix_txrx_fixture.h"

namespace {

using namespace tremixtest;

constexpr uint32_t kTdh = 0x3810;
constexpr uint32_t kTdt = 0x3818;

uint64_t Address(const uint32_t* d) { return (uint64_t)d[0] | (uint64_t)d[1] << 32; }

struct SendCase {
    const char* name;
    bool withFlags;
    uint32_t flags;
    uint32_t dword2;  // the command bits besides the length
    uint32_t dword3;
};

class TremixSend : public TremixTraffic, public ::testing::WithParamInterface<SendCase> {};

TEST_P(TremixSend, ASentFrameIsInItsBufferAndItsDescriptorAsTheDeviceReadsThem) {
    const SendCase& c = GetParam();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    const std::vector<uint8_t> frame = Frame(60, 0x31);
    uint32_t flags = c.flags;
    ASSERT_EQ(
        KorTransmitDataOnQueue(handle, 0, (void*)frame.data(), (uint32_t)frame.size(), c.withFlags ? &flags : nullptr),
        KOR_SUCCESS);
    const KOR_TREMIX_TX_RING ring = TxRing(handle, 0);
    const Descriptor d = DeviceDescriptor(ring.RingPhysical, 0);
    EXPECT_EQ(d.d[2], c.dword2 | 60u);
    EXPECT_EQ(d.d[3], c.dword3);
    EXPECT_EQ(DeviceBytes(Address(d.d), frame.size()), frame);
    EXPECT_EQ(Reg(handle, kTdt), 1u) << "the tail follows the descriptor";
    EXPECT_EQ(ring.NextToUse, 1u);
    EXPECT_NE(ring.BufferIndex[0], KOR_TREMIX_NO_BUFFER);
}

const SendCase kSendCases[] = {
    {"NoFlagsInsertsTheFcs", false, 0, 0x0B000000, 0},
    {"FlagBit0InsertsTheFcs", true, 1, 0x0B000000, 0},
    {"WithoutBit0NoFcs", true, 0, 0x0A000000, 0},
    {"VlanTagInTheUpperHalf", true, 0x0ABC0005, 0x4B000000, 0x0ABC0000},
};

INSTANTIATE_TEST_SUITE_P(Flags, TremixSend, ::testing::ValuesIn(kSendCases),
                         [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST_F(TremixTraffic, AnAdvancedRingCarriesThePayloadLengthAndRefusesEnginesItCannotSetUp) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    ASSERT_EQ(KorSetTxDescriptorType(handle, 1), KOR_SUCCESS);
    Adapter(handle)->OffloadMode = 0;
    const std::vector<uint8_t> frame = Frame(100, 2);
    ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, (void*)frame.data(), 100, nullptr), KOR_SUCCESS);
    const Descriptor d = DeviceDescriptor(TxRing(handle, 0).RingPhysical, 0);
    EXPECT_EQ(d.d[2], 0x2B300000u | 100);
    EXPECT_EQ(d.d[3], 100u << 14);
    // An IPsec offload would need an engine this module does not set up: refused, nothing placed.
    Adapter(handle)->OffloadMode = 0x8000;
    EXPECT_EQ(KorTransmitDataOnQueue(handle, 0, (void*)frame.data(), 100, nullptr), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(Reg(handle, kTdt), 1u);
    // A checksum offload for a packet whose kind is not known needs no context.
    Adapter(handle)->OffloadMode = 0x1;
    ASSERT_EQ(KorTransmitDataOnQueue(handle, 0, (void*)frame.data(), 100, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, kTdt), 2u);
}

TEST_F(TremixTraffic, FreeDescriptorsFromHeadAndTail) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    ASSERT_EQ(KorSetResourceCalculationMethod(handle, 2, true), KOR_SUCCESS);
    struct Case {
        uint32_t head;
        uint32_t tail;
        uint32_t free;
    };
    // A 32-descriptor ring.
    for (const Case& c : {Case{5, 10, 26}, Case{10, 5, 4}, Case{0, 0, 31}, Case{7, 6, 0}}) {
        SetReg(handle, kTdh, c.head);
        SetReg(handle, kTdt, c.tail);
        uint32_t free = 0;
        ASSERT_EQ(KorGetTransmitDescriptorCountOnQueue(handle, 0, &free), KOR_SUCCESS);
        EXPECT_EQ(free, c.free) << c.head << "/" << c.tail;
    }
    // A head the ring cannot have frees nothing.
    SetReg(handle, kTdh, 0xFFFFFFFF);
    uint32_t free = 99;
    ASSERT_EQ(KorGetTransmitDescriptorCountOnQueue(handle, 0, &free), KOR_SUCCESS);
    EXPECT_EQ(free, 0u);
}

TEST_F(TremixTraffic, ASendNeedsFourFreeDescriptorsOrThreeWithTheLastOneMarked) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    ASSERT_EQ(KorSetResourceCalculationMethod(handle, 2, true), KOR_SUCCESS);
    const uint64_t ring = TxRing(handle, 0).RingPhysical;
    // Head 4 with tail 0: three free descriptors.
    SetReg(handle, kTdh, 4);
    SetReg(handle, kTdt, 0);
    _KorTremixTxRing(Context(handle), 0)->NextToUse = 0;
    uint32_t plain[4] = {0x11111111, 0, 0x00000040, 0};
    EXPECT_EQ(KorTransmitDescriptorOnQueue(handle, 0, plain), KOR_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(DeviceDescriptor(ring, 0).d[0], 0u) << "a refused send leaves the ring untouched";
    EXPECT_EQ(Reg(handle, kTdt), 0u);
    uint32_t marked[4] = {0x22222222, 0, 0x01000040, 0};
    ASSERT_EQ(KorTransmitDescriptorOnQueue(handle, 0, marked), KOR_SUCCESS);
    const Descriptor d = DeviceDescriptor(ring, 0);
    EXPECT_EQ(d.d[0], 0x22222222u) << "a descriptor without data is placed as given";
    EXPECT_EQ(d.d[2], 0x01000040u);
    EXPECT_EQ(Reg(handle, kTdt), 1u);
}

TEST_F(TremixTraffic, ADescriptorSentOnAnotherQueueGoesToTheCurrentOne) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    uint32_t d[4] = {0x33333333, 0, 0x40, 0};
    ASSERT_EQ(KorTransmitDescriptorOnQueue(handle, 1, d), KOR_SUCCESS);
    EXPECT_EQ(DeviceDescriptor(TxRing(handle, 0).RingPhysical, 0).d[0], 0x33333333u);
    EXPECT_EQ(DeviceDescriptor(TxRing(handle, 1).RingPhysical, 0).d[0], 0u);
}

TEST_F(TremixTraffic, AFrameLargerThanATransmitBufferIsRefused) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    std::vector<uint8_t> frame(16385, 0xAA);
    const uint32_t freeBuffers = _KorCountFreeTransmitBuffers(Adapter(handle));
    EXPECT_EQ(KorTransmitDataOnQueue(handle, 0, frame.data(), (uint32_t)frame.size(), nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorCountFreeTransmitBuffers(Adapter(handle)), freeBuffers);
    EXPECT_EQ(Reg(handle, kTdt), 0u);
}

TEST_F(TremixTraffic, WithHeadWritebackTheFreeCountFollowsTheWordTheDeviceWrites) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({0x1521}, &handle));
    ASSERT_EQ(KorSetResourceCalculationMethod(handle, 4, true), KOR_SUCCESS);
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    const KOR_TREMIX_TX_RING ring = TxRing(handle, 0);
    ASSERT_NE(ring.HeadWriteback, nullptr);
    EXPECT_EQ(Reg(handle, 0x3838), (uint32_t)ring.HeadWritebackPhysical | 1) << "head write-back turned on";
    EXPECT_EQ(Reg(handle, 0x383C), (uint32_t)(ring.HeadWritebackPhysical >> 32));
    struct Case {
        uint32_t head;
        uint32_t free;
    };
    // The tail register stays at 0; the head register is not read.
    SetReg(handle, kTdh, 20);
    for (const Case& c : {Case{10, 9}, Case{0, 31}, Case{32, 0}, Case{0xFFFFFFFF, 0}}) {
        ASSERT_TRUE(Dma().write(ring.HeadWritebackPhysical, &c.head, sizeof(c.head)));
        uint32_t free = 99;
        ASSERT_EQ(KorGetTransmitDescriptorCountOnQueue(handle, 0, &free), KOR_SUCCESS);
        EXPECT_EQ(free, c.free) << c.head;
    }
}

TEST_F(TremixTraffic, TheCompletionWaitTimesOutWhenTheTransmitterIsOff) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    ASSERT_EQ(KorSetTransmitUnit(handle, 0), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, 0x0400) & 0x2, 0u);
    const std::vector<uint8_t> frame = Frame(64, 4);
    EXPECT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, (void*)frame.data(), 64, 20, nullptr), 0xC86A2024u);
    EXPECT_NE(_KorTremixTxRing(Context(handle), 0)->BufferIndex[0], KOR_TREMIX_NO_BUFFER)
        << "the buffer stays with its descriptor";
}

TEST_F(TremixTraffic, LoadedPacketsReuseTheFewBuffersThereAreAndTransmitNeverFillsTheRing) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    KorAdapter* adapter = Adapter(handle);
    // Leave four free transmit buffers.
    std::vector<uint32_t> taken;
    while (_KorCountFreeTransmitBuffers(adapter) > 4) {
        taken.push_back(KorGetFreeTransmitBuffer(adapter, 5));
    }
    std::vector<uint8_t> packets;
    for (uint8_t p = 0; p < 10; ++p) {
        const std::vector<uint8_t> one = Frame(64, (uint8_t)(p * 16));
        packets.insert(packets.end(), one.begin(), one.end());
    }
    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(KorLoadPackets(handle, 0, packets.data(), (uint32_t)packets.size(), 64, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 32u) << "the whole ring";

    const KOR_TREMIX_TX_RING ring = TxRing(handle, 0);
    const auto* items = static_cast<const KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items);
    std::set<uint32_t> distinct;
    for (uint32_t i = 0; i < 32; ++i) {
        const Descriptor d = DeviceDescriptor(ring.RingPhysical, i);
        EXPECT_EQ(d.d[2], 0x0B000000u | 64) << i;
        EXPECT_EQ(d.d[3], 1u) << i;
        const uint32_t buffer = ring.BufferIndex[i];
        ASSERT_LT(buffer, adapter->TransmitPool.ItemCount);
        EXPECT_EQ(Address(d.d), items[buffer].PhysicalAddress);
        distinct.insert(buffer);
    }
    EXPECT_EQ(distinct.size(), 4u) << "four buffers, each used for several descriptors";
    EXPECT_EQ(items[ring.BufferIndex[0]].UseCount, 8u);
    // The first loaded buffer holds the first packet.
    EXPECT_EQ(DeviceBytes(items[ring.BufferIndex[0]].PhysicalAddress, 64), Frame(64, 0));
    EXPECT_EQ(Reg(handle, kTdt), 0u) << "loading does not hand anything to the hardware";

    ASSERT_EQ(KorSetResourceCalculationMethod(handle, 2, true), KOR_SUCCESS);
    uint32_t sent = 32;
    ASSERT_EQ(KorTransmitPackets(handle, 0, 0, 0, 0, &sent), KOR_SUCCESS);
    EXPECT_EQ(sent, 31u);
    EXPECT_EQ(Reg(handle, kTdt), 31u);
    EXPECT_EQ(DeviceDescriptor(ring.RingPhysical, 0).d[3] & 1, 0u) << "released to the hardware";
    EXPECT_EQ(DeviceDescriptor(ring.RingPhysical, 31).d[3] & 1, 1u) << "the one left out";
    for (uint32_t& index : taken) {
        KorReleaseTransmitBuffer(adapter, &index, 5);
    }
}

TEST_F(TremixTraffic, LoadingWithoutAFreeBufferLoadsNothing) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    KorAdapter* adapter = Adapter(handle);
    while (KorGetFreeTransmitBuffer(adapter, 5) != KOR_NO_TRANSMIT_BUFFER) {
    }
    std::vector<uint8_t> packets(128, 1);
    uint32_t count = 2;
    EXPECT_EQ(KorLoadPackets(handle, 0, packets.data(), 128, 64, &count), KOR_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(DeviceDescriptor(TxRing(handle, 0).RingPhysical, 0).d[2], 0u);
}

// What the device writes back into a legacy receive descriptor, and what the caller gets.
struct ReceiveCase {
    const char* name;
    uint8_t status;
    uint8_t errors;
    uint16_t vlan;
    uint32_t expected;
};

class TremixReceive : public TremixTraffic, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(TremixReceive, AReceivedFrameComesWithItsBytesAndStatusAndTheDescriptorGoesBack) {
    const ReceiveCase& c = GetParam();
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    const KOR_TREMIX_RX_RING ring = RxRing(handle, 0);
    const std::vector<uint8_t> frame = Frame(90, 0x55);
    ASSERT_TRUE(Dma().write(ring.BufferPhysical[0], frame.data(), frame.size()));
    Descriptor d = DeviceDescriptor(ring.RingPhysical, 0);
    d.d[2] = 90u;  // length; bytes 10-11 the packet checksum
    d.d[3] = (uint32_t)c.status | (uint32_t)c.errors << 8 | (uint32_t)c.vlan << 16;
    WriteDeviceDescriptor(ring.RingPhysical, 0, d);

    uint32_t ready = 0;
    ASSERT_EQ(KorGetReceiveResourceCountOnQueue(handle, 0, &ready), KOR_SUCCESS);
    EXPECT_EQ(ready, 1u);
    std::vector<uint8_t> buffer(2048, 0);
    uint32_t size = (uint32_t)buffer.size();
    uint32_t status = 0xDEAD;
    ASSERT_EQ(KorReceiveDataOnQueue(handle, 0, buffer.data(), &size, &status), KOR_SUCCESS);
    ASSERT_EQ(size, 90u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
    EXPECT_EQ(status, c.expected);
    // Given back: status cleared, the buffer address kept, the tail at the descriptor.
    const Descriptor back = DeviceDescriptor(ring.RingPhysical, 0);
    EXPECT_EQ(Address(back.d), ring.BufferPhysical[0]);
    EXPECT_EQ(back.d[2] | back.d[3], 0u);
    EXPECT_EQ(Reg(handle, 0x2818), 0u);
    EXPECT_EQ(RxRing(handle, 0).NextToClean, 1u);
    // Nothing more is ready: refused, next-to-clean stays.
    size = (uint32_t)buffer.size();
    EXPECT_EQ(KorReceiveDataOnQueue(handle, 0, buffer.data(), &size, &status), KOR_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(RxRing(handle, 0).NextToClean, 1u);
}

const ReceiveCase kReceiveCases[] = {
    {"Clean", 0x03, 0x00, 0, 0x1},
    {"CrcError", 0x03, 0x01, 0, 0x3},
    {"SymbolAndRxErrors", 0x03, 0x82, 0, 0x85},
    {"ChecksumErrorBitsTcpIp", 0x03, 0x60, 0, 0x61},
    {"VlanTag", 0x0B, 0x00, 0x0123, 0x01230001},
    {"NoEndOfPacketLeavesTheStatus", 0x01, 0x01, 0, 0xDEAD},
};

INSTANTIATE_TEST_SUITE_P(Status, TremixReceive, ::testing::ValuesIn(kReceiveCases),
                         [](const ::testing::TestParamInfo<ReceiveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TremixTraffic, AReceivedFrameIsCutToTheCallersBufferAndNeverReadPastItsOwn) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    const KOR_TREMIX_RX_RING ring = RxRing(handle, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        Descriptor d = DeviceDescriptor(ring.RingPhysical, i);
        d.d[2] = i == 0 ? 200u : 0xFFFFu;  // the second claims 65535 bytes
        d.d[3] = 0x03;                     // done, end of packet
        WriteDeviceDescriptor(ring.RingPhysical, i, d);
    }
    std::vector<uint8_t> small(50);
    uint32_t size = 50;
    ASSERT_EQ(KorReceiveDataOnQueue(handle, 0, small.data(), &size, nullptr), KOR_SUCCESS);
    EXPECT_EQ(size, 50u);
    std::vector<uint8_t> large(70000);
    size = (uint32_t)large.size();
    ASSERT_EQ(KorReceiveDataOnQueue(handle, 0, large.data(), &size, nullptr), KOR_SUCCESS);
    EXPECT_EQ(size, 16384u) << "no more than the receive buffer holds";
}

TEST_F(TremixTraffic, AnAdvancedRingReportsErrorsAndIgnoresAFreshlyRefilledDescriptor) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    ASSERT_EQ(KorSetRxDescriptorType(handle, 1), KOR_SUCCESS);
    const KOR_TREMIX_RX_RING ring = RxRing(handle, 0);
    uint32_t ready = 9;
    ASSERT_EQ(KorGetReceiveResourceCountOnQueue(handle, 0, &ready), KOR_SUCCESS);
    EXPECT_EQ(ready, 0u) << "a buffer address in the second half is not a done bit";
    Descriptor d = {};
    d.d[0] = 0x3;                            // RSS type
    d.d[2] = 0x3 | (1u << 24) | (1u << 31);  // done, end of packet, two error bits
    d.d[3] = 77;                             // length
    WriteDeviceDescriptor(ring.RingPhysical, 0, d);
    uint32_t size = 0;
    uint32_t status = 0;
    uint8_t copy[16] = {};
    ASSERT_EQ(KorReceiveDataAndDescriptorOnQueue(handle, 0, nullptr, &size, &status, copy), KOR_SUCCESS);
    EXPECT_EQ(status, 0x1u | 0x2 | 0x80 | 0x3u << 23);
    EXPECT_EQ(memcmp(copy, d.d, sizeof(copy)), 0) << "the caller gets the descriptor as written back";
    const Descriptor back = DeviceDescriptor(ring.RingPhysical, 0);
    EXPECT_EQ(Address(back.d), ring.BufferPhysical[0]);
    EXPECT_EQ(Address(back.d + 2), ring.BufferPhysical[0]);
}

}  // namespace
