// The 10-gigabit module's receive-filter, queue-pool and FIFO-layout set-ups on simulated
// functions: each set-up leaves the device's registers as the hardware needs them for the
// feature, and undoing it puts them back.
#include <gtest/gtest.h>

#include "brun_diagnostics.h"
#include "private/parvox_i_queries.h"
#include "test_parvox_diag_node_fixture.h"

namespace {

using namespace parvoxitest;

// Calls the module's set-up functions on a simulated device and compares the registers they leave,
// feature by feature. BringNode starts a node for one device id, Handle gives its adapter handle,
// and SetDeviceRegister plants bits beforehand that the call must keep or must clear. Where device
// generations differ, a test walks a table of ids or brings up a second device, dropping the node
// in between. Several tests then switch the feature off again and check that its bits are gone.
constexpr uint16_t kTqd = 0x1528;
constexpr uint32_t kVlanControl = 0x5088;
constexpr uint32_t kVfta = 0xA000;
constexpr uint32_t kMrqc = 0x5818;

class ParvoxFeatureSetups : public ParvoxDiagNode {
protected:
    // Read from node_ at each call, so it follows a test that drops one node and brings up the
    // next. It needs a node that is up.
    KOR_ADAPTER_HANDLE Handle() { return node_->AdapterHandle; }
    // Two register banks, both indexed by the full queue number: queue 63 is at 0x1FE8, and queue
    // 64 at 0xC028 + 0x1000 = 0xD028, not at 0xC028.
    uint32_t RxQueueControl(uint32_t q) { return DeviceRegister(q < 64 ? 0x1028 + 0x40 * q : 0xC028 + 0x40 * q); }
};

TEST_F(ParvoxFeatureSetups, VlanFilteringOnFiltersAllButVlans32To63AndHalfTheLastBlockAndOffClearsIt) {
    struct Row {
        uint16_t deviceId;
        // onBits is the whole control register after switching on. offMask holds the bits that
        // must be clear after switching off, including the canonical bit planted below.
        uint32_t onBits, offMask;
        bool strip;  // the receive queues strip the tag while filtering is on
    } rows[] = {{kTqa, 0xC0008100, 0xE0000000, false}, {kTqb, 0x40008100, 0x60000000, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deviceId);
        ASSERT_NO_FATAL_FAILURE(BringNode(r.deviceId, nlohmann::json::object()));
        // Both planted values have to go: onBits has bit 29 clear and 0x8100 as the ethertype.
        // Without them a set-up that only adds its own bits would pass.
        SetDeviceRegister(kVlanControl, 0x20000000 | 0x88A8);  // a canonical bit and another ethertype
        ASSERT_EQ(KorSetupVlanFiltering(Handle(), true), KOR_SUCCESS);
        EXPECT_EQ(DeviceRegister(kVlanControl), r.onBits);
        // Each table word covers 32 VLANs, so word 1 (32 to 63) is empty and word 126 is full.
        // Word 127 covers 4064 to 4095, and 0xAAAAAAAA sets only the odd ones.
        EXPECT_EQ(DeviceRegister(kVfta), 0xFFFFFFFFu);
        EXPECT_EQ(DeviceRegister(kVfta + 4), 0u);
        EXPECT_EQ(DeviceRegister(kVfta + 0x1F8), 0xFFFFFFFFu);
        EXPECT_EQ(DeviceRegister(kVfta + 0x1FC), 0xAAAAAAAAu);
        // The queues on both sides of the bank boundary and at the ends; those the device does not
        // have are skipped.
        for (uint32_t q : {0u, 63u, 64u, 127u}) {
            if (q < KorGetReceiveQueueCount(Handle())) {
                EXPECT_EQ((RxQueueControl(q) & 0x40000000) != 0, r.strip) << "queue " << q;
            }
        }
        // The look-up reads the bit of the ID's register.
        for (const auto& [id, filtered] : std::initializer_list<std::pair<uint16_t, bool>>{
                 {31, true}, {32, false}, {63, false}, {64, true}, {4064, false}, {4065, true}}) {
            // VLAN 4065 is bit 1 of word 127 (127 * 32 = 4064), which 0xAAAAAAAA sets; 4064 is bit
            // 0, which it leaves clear.
            EXPECT_EQ(KorGetVlanFilterSupport(Handle(), id), filtered) << "VLAN " << id;
        }
        ASSERT_EQ(KorSetupVlanFiltering(Handle(), false), KOR_SUCCESS);
        EXPECT_EQ(DeviceRegister(kVlanControl) & r.offMask, 0u);
        EXPECT_EQ(DeviceRegister(kVlanControl) & 0xFFFF, 0x8100u);
        // An OR of registers is 0 only if each of them is 0.
        EXPECT_EQ(DeviceRegister(kVfta) | DeviceRegister(kVfta + 0x1FC), 0u);
        EXPECT_EQ(RxQueueControl(0) & 0x40000000, 0u);
        EXPECT_FALSE(KorGetVlanFilterSupport(Handle(), 31));
        Drop();
    }
}

TEST_F(ParvoxFeatureSetups, BcnFilterTakesFilterAndQueueModuloTheCountsAndOffClearsIt) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqb, nlohmann::json::object()));
    // Bit 31 must be cleared and the low byte filled, with the bits between kept: 0x81234567
    // becomes 0x012345FF.
    SetDeviceRegister(0x4A90, 0x81234567);
    SetDeviceRegister(0xEC04, 0x007F0012);  // bits the filter keeps besides its queue field
    // Filter 9 of 8 is filter 1; queue 130 of 128 is queue 2.
    ASSERT_EQ(KorSetupBcnFilter(Handle(), 130, 9, 0x8886, 1), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x512C), 0x90008886u);
    EXPECT_EQ(DeviceRegister(0x5128), 0u) << "filter 0 is untouched";
    // Filter 1's queue register. The old queue 0x7F in bits 22:16 gives way to 2, bit 31 enables
    // it, and the low 0x0012 survives.
    EXPECT_EQ(DeviceRegister(0xEC04), 0x80020012u);
    EXPECT_EQ(DeviceRegister(0x8B00) & 0x88860000, 0x88860000u);
    EXPECT_EQ(DeviceRegister(0x4A90), 0x012345FFu);
    // Another ethertype: the filter only, marked as not the BCN one.
    SetDeviceRegister(0x8B00, 0);
    // Filter 3 has its queue register at 0xEC00 + 4 * 3, and queue 5 goes in at bit 16.
    ASSERT_EQ(KorSetupBcnFilter(Handle(), 5, 3, 0x1234, 1), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x5134), 0x80008886u);
    EXPECT_EQ(DeviceRegister(0xEC0C), 0x80050000u);
    EXPECT_EQ(DeviceRegister(0x8B00), 0u);
    // The same 130 and 9 as in the first call, so the modulo again leads to filter 1.
    ASSERT_EQ(KorSetupBcnFilter(Handle(), 130, 9, 0, 0), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x512C) | DeviceRegister(0x8B00) | DeviceRegister(0x4A90), 0u);
    Drop();
    // tqa has no such filter: refused before any register changes.
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqa, nlohmann::json::object()));
    // A planted value shows that the register was not written at all, which a zero could not tell
    // from a clear.
    SetDeviceRegister(0x8B00, 0x5A5A);
    EXPECT_EQ(KorSetupBcnFilter(Handle(), 0, 0, 0x8886, 1), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(DeviceRegister(0x8B00), 0x5A5Au);
    EXPECT_EQ(DeviceRegister(0x5128), 0u);
}

TEST_F(ParvoxFeatureSetups, QueueConfigurationAndRssQueuesFollowTheGenerationAndTheRssRequest) {
    struct Row {
        uint16_t deviceId;
        uint32_t pools, perPool;
        uint8_t byDivision;
    } rows[] = {{kTqa, 16, 8, 0}, {kTqb, 64, 2, 1}, {kTqe, 64, 2, 1}, {kTqk, 1, 1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deviceId);
        ASSERT_NO_FATAL_FAILURE(BringNode(r.deviceId, nlohmann::json::object()));
        uint32_t pools = 0, perPool = 0;
        // Neither 0 nor 1, so an output the call leaves unwritten fails the comparison.
        uint8_t byDivision = 9;
        EXPECT_EQ(KorGetQueueConfiguration(Handle(), &pools, &perPool, &byDivision), KOR_SUCCESS);
        EXPECT_EQ(pools, r.pools);
        EXPECT_EQ(perPool, r.perPool);
        EXPECT_EQ(byDivision, r.byDivision);
        Drop();
    }
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqb, nlohmann::json::object()));
    const struct {
        uint8_t rss;
        uint32_t mode;
        KOR_STATUS status;
        // Without RSS the mode is ignored and 16 is answered; with it, mode 0 also means 16, and 2
        // and 4 mean themselves. Mode 3 is refused with status 1 and no queues.
        uint32_t queues;
    } requests[] = {{0, 4, KOR_SUCCESS, 16}, {1, 0, KOR_SUCCESS, 16}, {1, 2, KOR_SUCCESS, 2},
                    {1, 4, KOR_SUCCESS, 4},  {1, 3, 1, 0}};
    for (const auto& q : requests) {
        SCOPED_TRACE(testing::Message() << "rss " << (int)q.rss << " mode " << q.mode);
        uint8_t record[12] = {q.rss};
        // The record has the RSS flag in byte 0 and a 32-bit mode at offset 4. memcpy avoids an
        // aligned access into a byte array.
        memcpy(record + 4, &q.mode, 4);
        // Storing the request succeeds even for mode 3; the refusal comes only when the specs are
        // asked for below.
        ASSERT_EQ(KorSetQueueConfiguration(Handle(), record), KOR_SUCCESS);
        uint32_t queues = 99, table = 0;
        EXPECT_EQ(KorGetRssHwSpecs(Handle(), &queues, &table), q.status);
        EXPECT_EQ(queues, q.queues);
        EXPECT_EQ(table, 128u);
    }
}

TEST_F(ParvoxFeatureSetups, ReceivePoolsSpreadTheAddressesOverThePoolsAndGiveEachPoolItsRssMode) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqb, nlohmann::json::object()));
    uint8_t record[12] = {1};
    // Byte 4 is the mode's lowest byte on a little-endian host, so this is mode 4. The request has
    // to be stored before the queue mode is configured, which reads it.
    record[4] = 4;  // RSS over four queues in each pool
    ASSERT_EQ(KorSetQueueConfiguration(Handle(), record), KOR_SUCCESS);
    const uint32_t addresses = KorGetVirtualDeviceCount(Handle());
    // With 64 addresses or fewer, no address would wrap round to pool 0 again.
    ASSERT_GT(addresses, 64u);
    ASSERT_EQ(KorConfigureReceiveQueueMode(Handle(), 1), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kMrqc) & 0xF, 0xAu);
    EXPECT_EQ(DeviceRegister(0x51B0), 1u);
    // The AND is all ones only if both words are, which means all 64 pools are enabled.
    EXPECT_EQ(DeviceRegister(0x51E0) & DeviceRegister(0x51E4), 0xFFFFFFFFu);
    // Address i in pool i mod 64: the low map word for pools below 32, the high one above.
    for (uint32_t i : {0u, 5u, 31u, 32u, 40u, 63u, 64u, 69u}) {
        SCOPED_TRACE(i);
        const uint32_t p = i % 64;
        // Entry 40 is in pool 40, so its low word is 0 and its high word is 1 << 8. Entry 69 wraps
        // to pool 5 and has 0x20 in the low word.
        EXPECT_EQ(DeviceRegister(0xA600 + 8 * i), p < 32 ? 1u << p : 0u);
        EXPECT_EQ(DeviceRegister(0xA604 + 8 * i), p < 32 ? 0u : 1u << (p - 32));
    }
    // The mode sits in the top three bits, so 4 << 29 is 0x80000000. Pools 0 to 15 have their
    // registers from 0x5480, and from pool 16 on they are at 0xEA00 + 4 * pool; both ends of each
    // range are checked.
    EXPECT_EQ(DeviceRegister(0x5480), 4u << 29);
    EXPECT_EQ(DeviceRegister(0x54BC), 4u << 29);
    EXPECT_EQ(DeviceRegister(0xEA00 + 4 * 16), 4u << 29);
    EXPECT_EQ(DeviceRegister(0xEA00 + 4 * 63), 4u << 29);
    ASSERT_EQ(KorConfigureReceiveQueueMode(Handle(), 0), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kMrqc) & 0x8, 0u);
    EXPECT_EQ(DeviceRegister(0x51B0) | DeviceRegister(0x51E0) | DeviceRegister(0x51E4), 0u);
    Drop();
    // tqa keeps the pool in the address's high word and switches pools in its own registers.
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqa, nlohmann::json::object()));
    // A different bit is planted, so the result of exactly 1 shows that the register is replaced
    // and not added to.
    SetDeviceRegister(0x581C, 0x2);
    ASSERT_EQ(KorConfigureReceiveQueueMode(Handle(), 1), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x581C), 0x1u);
    EXPECT_NE(DeviceRegister(0x2F00) & 0x20, 0u);
    // The pool number is the four bits from bit 18 of the address's high word, enough for the 16
    // pools of this device.
    EXPECT_EQ(DeviceRegister(0x5404 + 8 * 3) >> 18 & 0xF, 3u);
    EXPECT_EQ(DeviceRegister(0x5404 + 8 * 15) >> 18 & 0xF, 15u);
}

TEST_F(ParvoxFeatureSetups, FindReceiveAddressEntryMatchesOnlyAnAddressOfTheQueuesPool) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqb, nlohmann::json::object()));
    const uint8_t first[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
    const uint8_t second[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x02};
    // Entries 1 and 2 are used because 0 is the answer for no match, and a hit in entry 0 would
    // look the same.
    ASSERT_EQ(KorSetReceiveAddress(Handle(), first, 1), KOR_SUCCESS);
    ASSERT_EQ(KorSetReceiveAddress(Handle(), second, 2), KOR_SUCCESS);
    // Each entry has two map words, eight bytes apart from the next entry's. They are written
    // after the addresses, so the pools tested are these and not what the address call left.
    SetDeviceRegister(0xA600 + 8 * 1, 1u << 3);  // pool 3: queues 6 and 7 (two per pool)
    SetDeviceRegister(0xA604 + 8 * 1, 0);
    SetDeviceRegister(0xA600 + 8 * 2, 0);
    SetDeviceRegister(0xA604 + 8 * 2, 1u << 8);  // pool 40: queues 80 and 81
    EXPECT_EQ(KorFindReceiveAddressEntry(Handle(), first, 6), 1u);
    EXPECT_EQ(KorFindReceiveAddressEntry(Handle(), first, 7), 1u);
    // Queue 81 / 2 is pool 40, which is bit 40 - 32 = 8 of the high word.
    EXPECT_EQ(KorFindReceiveAddressEntry(Handle(), second, 81), 1u);
    // An address of another pool is not found, even after an entry of the asked pool.
    EXPECT_EQ(KorFindReceiveAddressEntry(Handle(), second, 6), 0u);
    EXPECT_EQ(KorFindReceiveAddressEntry(Handle(), first, 80), 0u);
    // An invalid entry is not found.
    SetDeviceRegister(0x5404 + 8 * 1, DeviceRegister(0x5404 + 8 * 1) & 0x7FFFFFFF);
    EXPECT_EQ(KorFindReceiveAddressEntry(Handle(), first, 6), 0u);
}

TEST_F(ParvoxFeatureSetups, MultiQueueFifoSelectsEachClassesQueuesAndOffPutsTheSingleBufferBack) {
    struct Row {
        uint16_t deviceId;
        // The queues left selected are those of the last of eight classes. On the receive side
        // that is 7 * 8 = 56 on tqa and 7 * 16 = 112 on tqe.
        uint32_t lastTx, lastRx;
    } rows[] = {{kTqa, 28, 56}, {kTqe, 120, 112}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deviceId);
        ASSERT_NO_FATAL_FAILURE(BringNode(r.deviceId, nlohmann::json::object()));
        const bool tqa = r.deviceId == kTqa;
        uint32_t classes = 0;
        ASSERT_EQ(KorSetupMultiQueueFifo(Handle(), true, &classes), KOR_SUCCESS);
        EXPECT_EQ(classes, 8u);
        EXPECT_EQ(KorGetCurrentTxQueue(Handle()), r.lastTx);
        EXPECT_EQ(KorGetCurrentRxQueue(Handle()), r.lastRx);
        EXPECT_EQ(KorGetRxDescriptorType(Handle()), 1u);
        if (tqa) {
            // Bit 6 works the other way round from the other bits here: clear while the class
            // layout is on, set when it is off.
            EXPECT_EQ(DeviceRegister(0x3D00) & 0x40, 0u);
            EXPECT_NE(DeviceRegister(0x50A0) & 0x80000000, 0u);
        } else {
            EXPECT_EQ(DeviceRegister(0x2430) & 0x40, 0u);
            EXPECT_NE(DeviceRegister(kMrqc) & 0x2, 0u);
            EXPECT_EQ(DeviceRegister(0x8120) & 0xD, 0xDu);
            // Eight three-bit fields, each holding its own position: 7 << 21 | 6 << 18 | 5 << 15 |
            // 4 << 12 | 3 << 9 | 2 << 6 | 1 << 3 is 0xFAC688.
            EXPECT_EQ(DeviceRegister(0x3020), 0xFAC688u);
            EXPECT_EQ(DeviceRegister(0xC800), 0xFAC688u);
        }
        ASSERT_EQ(KorSetupMultiQueueFifo(Handle(), false, &classes), KOR_SUCCESS);
        // The set-up moved the current queues while walking the classes, so switching off has to
        // bring them back to 0.
        EXPECT_EQ(KorGetCurrentTxQueue(Handle()), 0u);
        EXPECT_EQ(KorGetCurrentRxQueue(Handle()), 0u);
        if (tqa) {
            EXPECT_NE(DeviceRegister(0x3D00) & 0x40, 0u);
            EXPECT_EQ(DeviceRegister(0x50A0) & 0x80000000, 0u);
        } else {
            EXPECT_NE(DeviceRegister(0x2430) & 0x40, 0u);
            EXPECT_EQ(DeviceRegister(0x3020) | DeviceRegister(0xC800), 0u);
            // The receive side leaves the class layout with the FIFOs.
            EXPECT_EQ(DeviceRegister(kMrqc) & 0x2, 0u);
            EXPECT_EQ(DeviceRegister(0x8120) & 0xD, 0u);
        }
        Drop();
    }
}

TEST_F(ParvoxFeatureSetups, SmallFilterAndThrottleSetupsWriteTheirRegisters) {
    ASSERT_NO_FATAL_FAILURE(BringNode(kTqe, nlohmann::json::object()));
    const KOR_ADAPTER_HANDLE h = Handle();
    // Promiscuous flags: bit 0 unicast (register bit 9), bit 1 multicast (8), bit 2 broadcast (10).
    for (const auto& [flags, bits] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
             {0, 0}, {1, 0x200}, {2, 0x100}, {4, 0x400}, {7, 0x700}}) {
        // All three mode bits start set, so flags that are off must clear theirs. Bit 1 belongs to
        // another setting and must survive: flags 4 gives 0x402.
        SetDeviceRegister(0x5080, 0x702);
        ASSERT_EQ(KorSetPromiscuousMode(h, flags), KOR_SUCCESS);
        EXPECT_EQ(DeviceRegister(0x5080), 0x2u | bits) << flags;
    }
    // The loop left bit 1 set, so its clearing is visible here. The call answers false, not a
    // status.
    EXPECT_FALSE(KorSetStoreBadPackets(h, 0));
    EXPECT_EQ(DeviceRegister(0x5080) & 0x2, 0u);
    // The interrupt throttle: the interval in bits 11:3 of the vector's register.
    ASSERT_EQ(KorConfigureRsc(h, 3, 100), KOR_SUCCESS);
    // Vector 3 is at 0x820 + 4 * 3, and an interval of 100 shifted by 3 is 800.
    EXPECT_EQ(DeviceRegister(0x820 + 12), 800u);
    ASSERT_EQ(KorConfigureRsc(h, 30, 0x3FF), KOR_SUCCESS);
    // The second bank is also indexed by the full vector number, 4 * 30 = 120. 0x3FF << 3 is
    // 0x1FF8, and the mask cuts it to bits 11:3, so 0x0FF8 is left.
    EXPECT_EQ(DeviceRegister(0x122A0 + 120), (0x3FFu << 3) & ~0xF007u);
    ASSERT_EQ(KorSetVxlanUdpPort(h, 4789), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x507C), 4789u);
    // FCoE: the 64-entry redirection table over eight queues; off answers 1 and clears it.
    ASSERT_EQ(KorEnableRxFcoeFiltering(h, true), KOR_SUCCESS);
    // Entry i points to queue i mod 8: 13 gives 5 and 63 gives 7.
    EXPECT_EQ(DeviceRegister(0xED10 + 4 * 13), 5u);
    EXPECT_EQ(DeviceRegister(0xED10 + 4 * 63), 7u);
    EXPECT_EQ(DeviceRegister(0x5130), 0x88008906u);
    EXPECT_EQ(DeviceRegister(0xED00), 1u);
    EXPECT_EQ(KorEnableRxFcoeFiltering(h, false), 1u);
    EXPECT_EQ(DeviceRegister(0xED10 + 4 * 13), 0u);
    // The mask is the exact complement of the value, so the expected result is 0.
    EXPECT_EQ(DeviceRegister(0x5130), 0x88008906u & 0x77FF76F9u);
    EXPECT_EQ(DeviceRegister(0xED00) & 1, 0u);
    // Double VLAN switches the transmit DMA's and the extended control's bits together.
    ASSERT_EQ(KorPacketBuilderQuery(h, 1), KOR_SUCCESS);
    // Bit 3 of one register and bit 26 of the other have to change together in both directions.
    EXPECT_NE(DeviceRegister(0x4A80) & 0x8, 0u);
    EXPECT_NE(DeviceRegister(0x18) & 0x4000000, 0u);
    ASSERT_EQ(KorPacketBuilderQuery(h, 0), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x4A80) & 0x8, 0u);
    EXPECT_EQ(DeviceRegister(0x18) & 0x4000000, 0u);
}

}  // namespace
