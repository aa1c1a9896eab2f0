// The gigabit module's rings on a simulated host: what start allocates and programs, that every
// DMA block comes back at release, the queue records handed out per direction, the descriptor
// and resource-counting settings, and the receive unit and filters.
#include <gtest/gtest.h>

#include "test_tremix_txrx_fixture.h"

namespace {

using namespace tremixtest;

// One row for each parameterised run. The name becomes the end of the generated test's name, so it
// has to be unique and made of letters, digits or underscores.
struct RingCase {
    const char* name;
    uint16_t deviceId;
    uint32_t txQueues;
    bool headWriteback;  // MAC types 63 and above
};

// Adds GetParam to the shared traffic fixture, so the parameterised test and the plain TEST_F
// tests below run on the same set-up.
class TremixRingSizes : public TremixTraffic, public ::testing::WithParamInterface<RingCase> {};

// Counts blocks relative to a baseline, so the test depends on what start adds and not on what
// opening the adapter already holds.
TEST_P(TremixRingSizes, StartAllocatesTheDefaultRingsAndReleaseGivesEveryBlockBack) {
    const RingCase& c = GetParam();
    KOR_ADAPTER_HANDLE handle = nullptr;
    // A fatal assertion inside a helper returns from that helper alone; this wrapper makes the
    // test stop too, before it uses a null handle.
    ASSERT_NO_FATAL_FAILURE(OpenTraffic({c.deviceId}, &handle));
    const size_t before = Dma().blockCount();
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    // Checked with ASSERT because the block arithmetic and the loop below both use c.txQueues.
    ASSERT_EQ(KorGetTransmitQueueCount(handle), c.txQueues);
    // 64 transmit buffers, a ring per transmit queue (and its head write-back word), receive
    // queue 0's ring and its 64 buffers.
    const size_t txBlocks = c.txQueues * (c.headWriteback ? 2 : 1);
    // For Gqai this is 64 + 8 * 2 + 1 + 64 = 145 blocks; for Gqi, without head write-back, it is
    // 64 + 2 + 1 + 64 = 131.
    EXPECT_EQ(Dma().blockCount() - before, 64 + txBlocks + 1 + 64);

    for (uint32_t q = 0; q < c.txQueues; ++q) {
        const KOR_TREMIX_TX_RING tx = TxRing(handle, q);
        // Queue 0 gets the large default ring and the other transmit queues get 8 descriptors
        // each.
        EXPECT_EQ(tx.Count, q == 0 ? 32u : 8u) << q;
        EXPECT_EQ(tx.RingPhysical % 4096, 0u);
        EXPECT_EQ(tx.HeadWriteback != nullptr, c.headWriteback);
    }
    const KOR_TREMIX_RX_RING rx = RxRing(handle, 0);
    EXPECT_EQ(rx.Count, 64u);
    EXPECT_EQ(rx.BufferCount, 64u);
    for (uint32_t i = 0; i < rx.BufferCount; ++i) {
        // Each receive buffer has to start on a 256-byte boundary, a looser rule than the 4096
        // bytes asked of the transmit rings.
        EXPECT_EQ(rx.BufferPhysical[i] % 256, 0u) << i;
    }

    // The free slots give every block back; a second start allocates again, release frees all.
    EXPECT_EQ(KorFreeTransmitResources(handle), KOR_SUCCESS);
    EXPECT_EQ(KorFreeReceiveResources(handle), KOR_SUCCESS);
    EXPECT_EQ(Dma().blockCount(), before);
    // The rings were freed through the slots and not by a stop, so the test marks the context
    // stopped itself before it starts the adapter again.
    Context(handle)->Stopped = 1;
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    EXPECT_GT(Dma().blockCount(), before);
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    open_.clear();
    // This baseline dates from before the open, unlike the local one above, so the blocks that
    // opening took must be back as well.
    EXPECT_EQ(Dma().blockCount(), blocksBeforeOpen_);
}

// The rows cover both values of headWriteback and three different queue counts, so a fixed count
// or a write-back word that is allocated regardless would fail in at least one of them.
const RingCase kRingCases[] = {
    {"Gqai", 0x1521, 8, true},
    {"Gqm", 0x10A7, 4, true},
    {"Gqi", 0x105E, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Generations, TremixRingSizes, ::testing::ValuesIn(kRingCases),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

// The requested 13 becomes 16, the next multiple of eight. The second half asks for a count where
// that same rounding leaves the 32-bit range.
TEST_F(TremixTraffic, ARequestedCountIsRoundedUpToAMultipleOfEight) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    // Points at the live record of queue 1, so the checks after the new allocation read its
    // current state through the same pointer.
    KOR_TREMIX_TX_RING* ring = _KorTremixTxRing(Context(handle), 1);
    ASSERT_NE(ring, nullptr);
    // Start has already given the queues their default rings; they are freed first so that the
    // count of 13 applies to a fresh allocation.
    ASSERT_EQ(KorFreeTransmitResources(handle), KOR_SUCCESS);
    ASSERT_EQ(KorAllocateTransmitResources(handle, 13, 0), KOR_SUCCESS);
    EXPECT_EQ(TxRing(handle, 0).Count, 16u);
    // An explicit count goes to queue 1 as well as queue 0, whereas the defaults differ between
    // them (32 and 8).
    EXPECT_EQ(ring->Count, 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        // A new ring holds no buffer in any slot, which is marked by KOR_TREMIX_NO_BUFFER.
        EXPECT_EQ(ring->BufferIndex[i], KOR_TREMIX_NO_BUFFER);
    }
    // A count too large for the pool or the ring allocates nothing.
    ASSERT_EQ(KorFreeTransmitResources(handle), KOR_SUCCESS);
    const size_t blocks = Dma().blockCount();
    // The next multiple of eight above 0xFFFFFFF9 is 0x100000000, which wraps to 0 in 32 bits.
    // Rounding without a range check would turn this huge request into an empty one, so the call
    // has to fail instead.
    EXPECT_EQ(KorAllocateTransmitResources(handle, 0xFFFFFFF9, 0), KOR_RESOURCE_ALLOCATION_FAILED);
    EXPECT_EQ(Dma().blockCount(), blocks);
    EXPECT_EQ(TxRing(handle, 0).Ring, nullptr);
}

// Reads the registers back and compares them with the ring records, first for transmit queues 0
// and 5, then for receive queue 0 and its descriptors.
TEST_F(TremixTraffic, StartProgramsEveryQueueFromItsRingRecord) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    const KOR_TREMIX_TX_RING tx = TxRing(handle, 0);
    EXPECT_EQ(Reg(handle, 0x3800), (uint32_t)tx.RingPhysical);
    EXPECT_EQ(Reg(handle, 0x3804), (uint32_t)(tx.RingPhysical >> 32));
    // The length register counts bytes: 32 descriptors of 16 bytes make 512.
    EXPECT_EQ(Reg(handle, 0x3808), 32u * 16);
    EXPECT_EQ(Reg(handle, 0x3810), 0u);
    EXPECT_EQ(Reg(handle, 0x3818), 0u);
    // The record names the same head and tail registers that were read as zero just above, so code
    // that works from the record reaches this queue.
    EXPECT_EQ(tx.HeadRegister, 0x3810u);
    EXPECT_EQ(tx.TailRegister, 0x3818u);
    // Queue 5's block lies in the upper bank.
    const KOR_TREMIX_TX_RING tx5 = TxRing(handle, 5);
    // The upper bank places queues 0x40 apart, so queue 5 starts at 0xE140 and its length register
    // is 0xE148, holding 8 * 16 = 128 bytes.
    EXPECT_EQ(Reg(handle, 0xE000 + 0x40 * 5), (uint32_t)tx5.RingPhysical);
    EXPECT_EQ(Reg(handle, 0xE008 + 0x40 * 5), 8u * 16);

    const KOR_TREMIX_RX_RING rx = RxRing(handle, 0);
    EXPECT_EQ(Reg(handle, 0x2800), (uint32_t)rx.RingPhysical);
    EXPECT_EQ(Reg(handle, 0x2808), 64u * 16);
    EXPECT_EQ(Reg(handle, 0x2810), 0u);
    // Head equal to tail means an empty ring, so a tail that came round to the head at 0 would
    // offer the hardware nothing. Holding one descriptor back gives 64 - 1 = 63.
    EXPECT_EQ(Reg(handle, 0x2818), 63u) << "every descriptor but one belongs to the hardware";
    EXPECT_NE(Reg(handle, 0x2828) & (1u << 25), 0u) << "the queue is enabled";
    EXPECT_NE(Reg(handle, 0x0100) & 0x2, 0u) << "receiver enabled";
    // Each receive descriptor carries its buffer's address; the buffers are not the same.
    for (uint32_t i = 0; i < rx.Count; ++i) {
        // Fetched through the ring's physical address, which is also what the base registers hold,
        // so this checks the memory the device is pointed at.
        const Descriptor d = DeviceDescriptor(rx.RingPhysical, i);
        EXPECT_EQ(d.d[0], (uint32_t)rx.BufferPhysical[i]) << i;
        EXPECT_EQ(d.d[1], (uint32_t)(rx.BufferPhysical[i] >> 32)) << i;
        // The two upper words are zero in a descriptor that has been handed over but not yet
        // filled.
        EXPECT_EQ(d.d[2] | d.d[3], 0u) << i;
        // Entry 0 has no predecessor; without the guard the unsigned i - 1 would wrap round and
        // read far outside the array.
        if (i > 0) {
            EXPECT_NE(rx.BufferPhysical[i], rx.BufferPhysical[i - 1]);
        }
    }
}

TEST_F(TremixTraffic, TheQueueInfoSlotsCopyTheRecordOfTheDirectionTheyName) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    // Pointers to the adapter's own records serve as the reference for the copies that the slots
    // hand out.
    const KOR_TREMIX_TX_RING* txRecord = _KorTremixTxRing(Context(handle), 0);
    const KOR_TREMIX_RX_RING* rxRecord = _KorTremixRxRing(Context(handle), 0);
    KOR_TREMIX_TX_RING tx = {};
    KOR_TREMIX_RX_RING rx = {};
    ASSERT_EQ(KorGetTransmitQueueInfo(handle, &tx), KOR_SUCCESS);
    ASSERT_EQ(KorGetReceiveQueueInfo(handle, &rx), KOR_SUCCESS);
    // Comparing the whole structure covers every field, including ones added later.
    EXPECT_EQ(memcmp(&tx, txRecord, sizeof(tx)), 0);
    EXPECT_EQ(memcmp(&rx, rxRecord, sizeof(rx)), 0);
    EXPECT_EQ(tx.Count, 32u);
    EXPECT_EQ(rx.Count, 64u);
    EXPECT_NE(tx.RingPhysical, rx.RingPhysical);

    // By index: the transmit slot bounded by the transmit queues, the receive slot by the
    // receive queues.
    KOR_TREMIX_TX_RING tx7 = {};
    // In spite of its name this call fills the caller's structure: tx7 starts zeroed and ends
    // equal to the record of queue 7.
    ASSERT_EQ(KorSetTransmitQueueInfo(handle, 7, &tx7, 0), KOR_SUCCESS);
    EXPECT_EQ(memcmp(&tx7, _KorTremixTxRing(Context(handle), 7), sizeof(tx7)), 0);
    EXPECT_EQ(tx7.Count, 8u);
    KOR_TREMIX_RX_RING rx1 = {};
    ASSERT_EQ(KorSetReceiveQueueInfo(handle, 1, &rx1, 0), KOR_SUCCESS);
    EXPECT_EQ(memcmp(&rx1, _KorTremixRxRing(Context(handle), 1), sizeof(rx1)), 0);
    // The queue count is the first index past the end. With 8 transmit queues 0 to 7 are valid and
    // 8 is refused.
    EXPECT_EQ(KorSetTransmitQueueInfo(handle, KorGetTransmitQueueCount(handle), &tx7, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorSetReceiveQueueInfo(handle, KorGetReceiveQueueCount(handle), &rx1, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetTransmitQueueInfo(handle, nullptr), KOR_INVALID_PARAMETER);
}

// Walks one receive and one transmit queue through selection, then disables the receive queue. The
// queries without a queue argument must follow the selection.
TEST_F(TremixTraffic, SelectingAQueueAllocatesProgramsAndEnablesIt) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    // Receive queue 3 has no ring until it is selected.
    EXPECT_EQ(RxRing(handle, 3).Ring, nullptr);
    const size_t blocks = Dma().blockCount();
    ASSERT_EQ(KorSetCurrentRxQueue(handle, 3), KOR_SUCCESS);
    EXPECT_EQ(KorGetCurrentRxQueue(handle), 3u);
    const KOR_TREMIX_RX_RING rx3 = RxRing(handle, 3);
    EXPECT_EQ(rx3.Count, 16u);
    // One block for the ring and one for each of its 16 buffers, so 17 new blocks in total.
    EXPECT_EQ(Dma().blockCount() - blocks, 1u + 16u);
    // Receive queue blocks lie 0x100 apart here, so queue 3 starts at 0x2B00. Its tail is 15,
    // again one less than the ring's 16 descriptors.
    EXPECT_EQ(Reg(handle, 0x2800 + 0x300), (uint32_t)rx3.RingPhysical);
    EXPECT_EQ(Reg(handle, 0x2818 + 0x300), 15u);
    uint32_t amount = 0;
    ASSERT_EQ(KorGetRxResourceAllocationAmount(handle, &amount), KOR_SUCCESS);
    // The amount is that of the current queue: 16 for queue 3, where queue 0 would give 64.
    EXPECT_EQ(amount, 16u);

    // A transmit queue is enabled in its control register when it is made current.
    SetReg(handle, 0x3800 + 0x200 + 0x28, 0);
    // The last argument picks the direction: 1 asks about the transmit queue, 0 about the receive
    // queue of that number.
    EXPECT_FALSE(KorGetQueueEnableStatus(handle, 2, 1));
    ASSERT_EQ(KorSetCurrentTxQueue(handle, 2), KOR_SUCCESS);
    EXPECT_TRUE(KorGetQueueEnableStatus(handle, 2, 1));
    ASSERT_EQ(KorGetTransmitDescriptorCount(handle, &amount), KOR_SUCCESS);
    EXPECT_EQ(amount, 8u);
    EXPECT_EQ(KorSetCurrentTxQueue(handle, 8), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetCurrentTxQueue(handle), 2u) << "a refused queue is not made current";

    ASSERT_EQ(KorDisableReceiveQueue(handle, 3), KOR_SUCCESS);
    EXPECT_FALSE(KorGetQueueEnableStatus(handle, 3, 0));
    EXPECT_EQ(KorDisableReceiveQueue(handle, 8), KOR_INVALID_PARAMETER);
}

TEST_F(TremixTraffic, DescriptorTypeAndCountingMethodSettings) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    EXPECT_EQ(KorSetRxDescriptorType(handle, 2), KOR_INVALID_PARAMETER);
    ASSERT_EQ(KorSetRxDescriptorType(handle, 1), KOR_SUCCESS);
    EXPECT_EQ(KorGetRxDescriptorType(handle), 1u);
    // The ring is set up again: advanced descriptors carry the buffer address in both halves,
    // and the queue's split control names the type.
    const KOR_TREMIX_RX_RING rx = RxRing(handle, 0);
    const Descriptor d = DeviceDescriptor(rx.RingPhysical, 5);
    EXPECT_EQ(d.d[0], (uint32_t)rx.BufferPhysical[5]);
    EXPECT_EQ(d.d[2], (uint32_t)rx.BufferPhysical[5]);
    // The descriptor type is a three-bit field at bits 25 to 27.
    EXPECT_EQ((Reg(handle, 0x280C) >> 25) & 0x7, 1u);
    ASSERT_EQ(KorSetTxDescriptorType(handle, 1), KOR_SUCCESS);
    EXPECT_EQ(KorGetTxDescriptorType(handle), 1u);

    struct Method {
        uint32_t method;
        bool transmit;
        KOR_STATUS status;
    };
    // The order matters for the checks after the loop. Each refused method follows an accepted one
    // of the same direction, so the stored values 4 and 2 also show that a refusal leaves the
    // earlier setting in place.
    for (const Method& m : {Method{0, true, 0}, Method{1, true, 0}, Method{2, false, 0}, Method{4, true, 0},
                            Method{4, false, 1}, Method{3, true, 1}}) {
        EXPECT_EQ(KorSetResourceCalculationMethod(handle, m.method, m.transmit), m.status)
            << m.method << " " << m.transmit;
    }
    // Index 0 holds the transmit setting and index 1 the receive setting.
    EXPECT_EQ(Adapter(handle)->TxResourceCounting[0], 4u);
    EXPECT_EQ(Adapter(handle)->TxResourceCounting[1], 2u);
    // The getter returns a mask of what is supported, not the current method: 7 is 1 | 2 | 4,
    // while the receive side's 3 lacks the 4 that was refused above.
    EXPECT_EQ(KorGetResourceCalculationMethod(handle, true), 7u);
    EXPECT_EQ(KorGetResourceCalculationMethod(handle, false), 3u);
}

TEST_F(TremixTraffic, DescriptorTypesAreRefusedOnTheOldestTypes) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1076, &handle));  // gqb, MAC type 11
    // The status differs from the one for an unknown type: type 1 is valid in itself, but this
    // adapter does not have it.
    EXPECT_EQ(KorSetRxDescriptorType(handle, 1), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    EXPECT_EQ(KorSetResourceCalculationMethod(handle, 4, true), KOR_INVALID_PARAMETER) << "no head write-back";
    EXPECT_EQ(KorGetResourceCalculationMethod(handle, true), 3u);
}

TEST_F(TremixTraffic, ReceiveUnitAndFilters) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    ASSERT_EQ(KorSetReceiveUnit(handle, 1), KOR_SUCCESS);
    // The mask joins receiver enable (0x2), storing bad packets (0x4) and the three promiscuous
    // bits (0x8, 0x10, 0x8000), and all five must be set.
    EXPECT_EQ(Reg(handle, 0x0100) & 0x801E, 0x801Eu);
    EXPECT_NE(Reg(handle, 0x5404) & (1u << 31), 0u);
    // Pools on: the promiscuous bits stay off.
    SetReg(handle, 0x5818, 3);
    ASSERT_EQ(KorSetReceiveUnit(handle, 1), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, 0x0100) & 0x8018, 0u);
    ASSERT_EQ(KorSetReceiveUnit(handle, 0), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, 0x0100) & 0x801E, 0u);
    // Turning the unit off must also drop the valid bit, bit 31, of each of these 15 address
    // entries, which lie 8 bytes apart.
    for (uint32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(Reg(handle, 0x5404 + 8 * i) & (1u << 31), 0u) << i;
    }

    struct Promiscuous {
        uint32_t flags;
        uint32_t bits;
    };
    for (const Promiscuous& p : {Promiscuous{1, 0x8}, Promiscuous{2, 0x10}, Promiscuous{4, 0x8000},
                                 Promiscuous{7, 0x8018}, Promiscuous{0, 0}}) {
        // All three promiscuous bits start set, so each row shows clearing as well as setting.
        // With flags 2, 0x801A must become 0x12; the receiver enable bit, 0x2, has to survive.
        SetReg(handle, 0x0100, 0x8018 | 0x2);
        ASSERT_EQ(KorSetPromiscuousMode(handle, p.flags), KOR_SUCCESS);
        EXPECT_EQ(Reg(handle, 0x0100), p.bits | 0x2) << p.flags;
    }
    KorSetStoreBadPackets(handle, 1);
    EXPECT_NE(Reg(handle, 0x0100) & 0x4, 0u);
    KorSetStoreBadPackets(handle, 0);
    EXPECT_EQ(Reg(handle, 0x0100) & 0x4, 0u);

    const uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(KorSetReceiveAddress(handle, address, 3), KOR_SUCCESS);
    // Entry 3 lies at 3 * 8 = 24 bytes. The first address byte goes lowest, so 02 11 22 33 reads
    // as 0x33221102.
    EXPECT_EQ(Reg(handle, 0x5400 + 24), 0x33221102u);
    // Masked to 16 bits because the upper half of this register also carries the valid bit and the
    // pool bits.
    EXPECT_EQ(Reg(handle, 0x5404 + 24) & 0xFFFF, 0x5544u);

    uint32_t pools = 0;
    uint32_t second = 0;
    uint8_t flag = 0;
    ASSERT_EQ(KorGetQueueConfiguration(handle, &pools, &second, &flag), KOR_SUCCESS);
    EXPECT_EQ(pools, 8u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(flag, 1);
}

}  // namespace

namespace {

using namespace tremixtest;

TEST_F(TremixTraffic, VlanFilteringFillsTheTableAndTheSupportQueryReadsIt) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    ASSERT_EQ(KorSetupVlanFiltering(handle, true), KOR_SUCCESS);
    EXPECT_NE(Reg(handle, 0x0) & (1u << 30), 0u);
    // Bit 18 must be set and its neighbour, bit 19, clear, hence the two-bit mask.
    EXPECT_EQ(Reg(handle, 0x0100) & (3u << 18), 1u << 18);
    // The table has one bit for each VLAN id, in 128 words of 32: id / 32 picks the word and id %
    // 32 the bit. Word 0 accepts ids 0 to 31, and the last word accepts odd ids.
    EXPECT_EQ(Reg(handle, 0x5600), 0xFFFFFFFFu);
    EXPECT_EQ(Reg(handle, 0x5604), 0u);
    EXPECT_EQ(Reg(handle, 0x5600 + 4 * 127), 0xAAAAAAAAu);
    struct Case {
        uint16_t id;
        bool accepted;
    };
    // Id 5 is bit 5 of word 0, which is set; 40 is bit 8 of the empty word 1. 4065 and 4064 are
    // bits 1 and 0 of word 127, and 0xAAAAAAAA has just the first of them.
    for (const Case& c : {Case{5, true}, Case{40, false}, Case{127 * 32 + 1, true}, Case{127 * 32, false}}) {
        EXPECT_EQ(KorGetVlanFilterSupport(handle, c.id), c.accepted) << c.id;
    }
    ASSERT_EQ(KorSetupVlanFiltering(handle, false), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, 0x0) & (1u << 30), 0u);
    EXPECT_EQ(Reg(handle, 0x0100) & (1u << 18), 0u);
    EXPECT_FALSE(KorGetVlanFilterSupport(handle, 5)) << "the table is cleared";
}

TEST_F(TremixTraffic, TheReceiveQueueModeSpreadsTheAddressesOverThePoolsAndOffClearsThemAll) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    const uint32_t entries = KorGetVirtualDeviceCount(handle);
    // More than eight entries are needed for the pool number to wrap round in the loop below.
    ASSERT_GT(entries, 8u);
    ASSERT_EQ(KorConfigureReceiveQueueMode(handle, 1), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, 0x5818) & 0x7, 3u);
    for (uint32_t i = 0; i < entries; ++i) {
        // The address entries lie in two banks. Entry 15 has its high word at 0x547C, while entry
        // 16 continues at 0x54E4.
        const uint32_t high = Reg(handle, i < 16 ? 0x5404 + 8 * i : 0x5464 + 8 * i);
        EXPECT_NE(high & (1u << 31), 0u) << i;
        // Pool bits start at bit 18. Entry 9, for example, belongs to pool 9 % 8 = 1 and needs bit
        // 19.
        EXPECT_NE(high & (1u << (18 + i % 8)), 0u) << i << ": pool " << i % 8;
    }
    ASSERT_EQ(KorConfigureReceiveQueueMode(handle, 0), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, 0x5818) & 0x7, 0u);
    EXPECT_EQ(Reg(handle, 0x5400), 0u) << "the adapter's own address goes too";
    EXPECT_EQ(Reg(handle, 0x5404), 0u);
}

TEST_F(TremixTraffic, OffloadModeChangesSetAndClearTheirBitsAndRefuseWhatIsNotBuilt) {
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(0x1521, &handle));
    KorAdapter* adapter = Adapter(handle);
    // With every capability claimed, a refusal further down comes from the set-up of the engine
    // and not from the capability check.
    adapter->OffloadCapabilities = 0xFFFFFFFF;
    adapter->OffloadMode = 0;
    // Starting from zero lets the next checks compare the whole register instead of single bits.
    SetReg(handle, 0x5000, 0);
    ASSERT_EQ(KorSetOffloadMode(handle, 0x2000 | 0x10 | 0x20), KOR_SUCCESS);
    EXPECT_NE(Reg(handle, 0x0400) & 0x8, 0u) << "segmentation";
    EXPECT_EQ(Reg(handle, 0x5000), (1u << 8) | (1u << 10));
    // Leaves out 0x2000 and 0x20 and adds 0x1000000, so one call has to keep, clear and set bits
    // at once.
    ASSERT_EQ(KorSetOffloadMode(handle, 0x10 | 0x1000000), KOR_SUCCESS);
    EXPECT_NE(Reg(handle, 0x0400) & 0x8, 0u) << "segmentation is never turned off";
    EXPECT_EQ(Reg(handle, 0x5000), (1u << 8) | (1u << 13)) << "bit 10 cleared, scaling on";
    EXPECT_EQ(Reg(handle, 0x5C80), 0xDA565A6Du) << "the hash key, first byte lowest";
    EXPECT_EQ(Reg(handle, 0x5818) & 0x330002, 0x330002u);
    uint32_t queues = 0;
    uint32_t size = 0;
    ASSERT_EQ(KorGetRssHwSpecs(handle, &queues, &size), KOR_SUCCESS);
    // Also protects the modulo below from a division by zero.
    ASSERT_GT(queues, 0u);
    const uint32_t word = Reg(handle, 0x5C00 + 4);  // table bytes 4..7
    for (uint32_t b = 0; b < 4; ++b) {
        // Each table byte names a queue, and the entries go round the queues in turn. With 8
        // queues this word would read 0x07060504.
        EXPECT_EQ((word >> (8 * b)) & 0xFF, (4 + b) % queues) << b;
    }
    ASSERT_EQ(KorSetOffloadMode(handle, 0x10), KOR_SUCCESS);
    EXPECT_EQ(Reg(handle, 0x5818), 0u);
    EXPECT_EQ(Reg(handle, 0x5000) & (1u << 13), 0u);
    // IPsec with LinkSec is refused, and so is the mode, although the step after it (the
    // checksum bit dropped) works.
    EXPECT_NE(KorSetOffloadMode(handle, 0x4000 | 0x8000), KOR_SUCCESS);
    EXPECT_EQ(KorGetOffloadMode(handle), 0u);
    EXPECT_EQ(Reg(handle, 0x5000) & (1u << 8), 0u);
    // Starts again from no mode, so the next request differs from the current state by the IPsec
    // bit alone.
    adapter->OffloadMode = 0;
    EXPECT_EQ(KorSetOffloadMode(handle, 0x8000), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER) << "IPsec is gqn's only";
    // An engine this module does not set up is never reported as on.
    EXPECT_EQ(KorSetOffloadMode(handle, 0x10000), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(KorGetOffloadMode(handle), 0u);
}

}  // namespace
