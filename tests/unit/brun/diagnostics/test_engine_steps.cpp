// The engine's single steps: the data comparison and its mismatch store, the frame's CRC word
// as the builder stores it, the address check, queue rotation, transmit lengths and receive.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "diagnostics_fixture.h"
#include "parvox_mac_types.h"

namespace {

using diagnostics_test::DiagnosticsHost;
using EngineOnAdapter = DiagnosticsHost;

TEST(DataComparison, SamplesFromThePayloadAndStoresTheFirstDifference) {
    auto node = std::make_unique<BRUN_ADAPTER_NODE>();
    *node = {};
    std::vector<uint8_t> a(200), b(200);
    for (size_t i = 0; i < a.size(); i++) {
        a[i] = b[i] = (uint8_t)i;
    }
    b[10] ^= 1;  // in the headers: never compared
    EXPECT_TRUE(_BrunValidatePacketData(node.get(), a.data(), 200, b.data(), 200, 100));
    b[48] ^= 1;
    // At 30 percent every third byte from 44 is compared: 44, 47, 50, ... (48 is skipped).
    EXPECT_TRUE(_BrunValidatePacketData(node.get(), a.data(), 200, b.data(), 200, 30));
    EXPECT_EQ(node->MismatchCaptured, 0);
    for (uint32_t percentage : {100u, 0u, 150u}) {
        EXPECT_FALSE(_BrunValidatePacketData(node.get(), a.data(), 200, b.data(), 200, percentage)) << percentage;
    }
    EXPECT_EQ(node->MismatchCaptured, 1);
    EXPECT_EQ(node->MismatchOffset, 48u);
    EXPECT_EQ(node->MismatchLength, 200u);
    EXPECT_EQ(memcmp(node->MismatchBufferA, a.data(), 200), 0);
    EXPECT_EQ(memcmp(node->MismatchBufferB, b.data(), 200), 0);
    EXPECT_EQ(node->TestStatistics.DataVerifyErrors, 3u);
    EXPECT_EQ(node->TestStatistics.DataVerifySuccesses, 2u);
    // The shorter length decides; 44 bytes or fewer always pass.
    EXPECT_TRUE(_BrunValidatePacketData(node.get(), a.data(), 48, b.data(), 200, 100));
    EXPECT_TRUE(_BrunValidatePacketData(node.get(), a.data(), 44, b.data(), 44, 100));
    EXPECT_FALSE(_BrunValidateWholePacketData(node.get(), a.data(), 44, b.data(), 44, 100)) << "from byte 0";
    EXPECT_FALSE(_BrunValidatePacketDataFromOffset(node.get(), a.data(), 200, b.data(), 200, 48));
    EXPECT_TRUE(_BrunValidatePacketDataFromOffset(node.get(), a.data(), 200, b.data(), 200, 49));
}

TEST(FrameCrc, AFrameTheBuilderStoredItsCrcInPassesAndAChangedOneFails) {
    BrunSetPacketSteps(&loopback_family::kPacketSteps);
    auto node = std::make_unique<BRUN_ADAPTER_NODE>();
    *node = {};
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 300;
    p.CalculatePacketDataCrc = 1;
    p.PacketFormat = 0xFF020001;
    uint8_t frame[BRUN_PACKET_BUFFER_SIZE];
    const uint8_t destination[6] = {1, 2, 3, 4, 5, 6};
    const uint32_t length = _BrunBuildTestFrame(node.get(), &p, destination, 0, nullptr, frame);
    ASSERT_EQ(length, 300u);
    EXPECT_TRUE(_BrunCheckPacketCrc(node.get(), p.PacketFormat, frame, length, frame));
    frame[200] ^= 0x10;
    EXPECT_FALSE(_BrunCheckPacketCrc(node.get(), p.PacketFormat, frame, length, frame));
    EXPECT_TRUE(_BrunCheckPacketCrc(node.get(), 0xFF01FFFF, frame, length, frame)) << "formats not checked";
    EXPECT_EQ(node->TestStatistics.CrcVerifySuccesses, 1u);
    EXPECT_EQ(node->TestStatistics.CrcVerifyErrors, 1u);
    // The received-packet check with only the CRC asked for.
    p.VerifyPacketDataCrc = 1;
    EXPECT_FALSE(_BrunCheckReceivedPacket(node.get(), &p, frame, length, nullptr, 0));
    frame[200] ^= 0x10;
    EXPECT_TRUE(_BrunCheckReceivedPacket(node.get(), &p, frame, length, nullptr, 0));
    EXPECT_EQ(node->TestStatistics.PacketsValid, 1u);
    EXPECT_EQ(node->TestStatistics.PacketsInvalid, 1u);
    EXPECT_FALSE(_BrunCheckPacketCrc(node.get(), p.PacketFormat, frame, 40, frame)) << "too short for its word";
    BrunSetPacketSteps(nullptr);
}

TEST_F(EngineOnAdapter, TheBuildersDiagnosticFrameWithItsDataCrcPassesTheCheck) {
    BrunSetPacketSteps(nullptr);  // the packet builder's own steps
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 512;
    p.CalculatePacketDataCrc = 1;
    p.PacketFormat = 0xFF020001;
    p.VerifyPacketDataCrc = 1;
    uint8_t frame[BRUN_PACKET_BUFFER_SIZE];
    const uint32_t length = BrunBuildPacket(node_, &p, loopback_family::kMac, 0, nullptr, frame);
    ASSERT_GE(length, 48u);
    EXPECT_TRUE(_BrunIsDiagnosticFrame(frame));
    EXPECT_TRUE(_BrunCheckReceivedPacket(node_, &p, frame, length, nullptr, 0)) << "built and checked alike";
    frame[length - 1] ^= 0x01;
    EXPECT_FALSE(_BrunCheckReceivedPacket(node_, &p, frame, length, nullptr, 0));
    EXPECT_EQ(node_->TestStatistics.CrcVerifySuccesses, 1u);
    EXPECT_EQ(node_->TestStatistics.CrcVerifyErrors, 1u);
}

TEST(DiagnosticFrame, RecognisedByItsZeroWordAndSignature) {
    uint8_t frame[64] = {};
    memcpy(frame + 18, "ADAPTER DIAGNOSTIC", 18);
    EXPECT_TRUE(_BrunIsDiagnosticFrame(frame));
    frame[15] = 1;
    EXPECT_FALSE(_BrunIsDiagnosticFrame(frame));
    frame[15] = 0;
    frame[35] = 'c';
    EXPECT_FALSE(_BrunIsDiagnosticFrame(frame));
}

TEST_F(EngineOnAdapter, AddressCheckAcceptsTheTestsOwnPacketsOnly) {
    uint8_t packet[64] = {};
    BRUN_TXRX_PARAMETERS p = {};
    memcpy(packet, loopback_family::kMac, 6);
    memcpy(packet + 6, "\x02\x00\x00\x00\x00\x09", 6);
    EXPECT_TRUE(_BrunCheckPacketAddressesQueue0(node_, packet, &p));
    memset(packet, 0xFF, 6);
    EXPECT_FALSE(_BrunCheckPacketAddressesQueue0(node_, packet, &p)) << "broadcast only when allowed";
    p.AcceptBroadcastPackets = 1;
    EXPECT_TRUE(_BrunCheckPacketAddressesQueue0(node_, packet, &p));
    p.RestrictToExpectedSource = 1;
    EXPECT_TRUE(_BrunCheckPacketAddressesQueue0(node_, packet, &p)) << "an all-zero expected source takes any";
    memcpy(p.ExpectedSourceAddress, "\x02\x00\x00\x00\x00\x08", 6);
    EXPECT_FALSE(_BrunCheckPacketAddressesQueue0(node_, packet, &p));
    memcpy(p.ExpectedSourceAddress, "\x02\x00\x00\x00\x00\x09", 6);
    EXPECT_TRUE(_BrunCheckPacketAddressesQueue0(node_, packet, &p));
}

TEST_F(EngineOnAdapter, ReceiveTakesTheTestsPacketAndSkipsForeignOnes) {
    BRUN_TXRX_PARAMETERS p = {};
    uint8_t buffer[BRUN_PACKET_BUFFER_SIZE];
    uint32_t length = sizeof(buffer);
    EXPECT_EQ(_BrunPollForAndReceivePacket(node_, &p, 0, buffer, &length, nullptr, nullptr),
              BRUN_STATUS_PACKET_NOT_RECEIVED)
        << "nothing came within the poll";
    loopback_family::Frame foreign;
    foreign.bytes.assign(64, 0x11);
    loopback_family::Frame mine;
    mine.bytes.assign(80, 0x22);
    memcpy(mine.bytes.data(), loopback_family::kMac, 6);
    mine.status = 0x00070000;
    device_.rx = {foreign, mine};
    uint32_t status = 0;
    length = sizeof(buffer);
    EXPECT_EQ(_BrunPollForAndReceivePacket(node_, &p, 0, buffer, &length, nullptr, &status), KOR_SUCCESS);
    EXPECT_EQ(length, 80u);
    EXPECT_EQ(status, 0x00070000u);
    EXPECT_EQ(buffer[79], 0x22);
    EXPECT_EQ(node_->TestStatistics.PacketsReceived, 1u) << "the foreign packet is not counted";
    device_.rx = {foreign};
    length = sizeof(buffer);
    EXPECT_EQ(_BrunPollForAndReceivePacket(node_, &p, 0, buffer, &length, nullptr, nullptr),
              BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_EQ(_BrunPollForReceiveResources(node_, 0, 0), 0u) << "a poll of 0 ms asks nothing";
}

TEST_F(EngineOnAdapter, SendCountsAndRoundsLengthsWhereTheAdapterNeedsIt) {
    BRUN_TXRX_PARAMETERS p = {};
    p.TxPacketPacingDisabled = 1;
    uint8_t packet[512] = {};
    ASSERT_EQ(_BrunSendOnePacket(node_, &p, 0, packet, 60, nullptr), KOR_SUCCESS);
    EXPECT_EQ(device_.rx.back().bytes.size(), 60u);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 1u);
    // A family that says its type takes lengths in 128-byte units at revision 0.
    static const BRUN_MAC_TYPE_DIAGNOSTIC_TRAITS types[] = {{0x46, BRUN_MAC_TRAIT_TX_128_BYTE_UNITS_AT_REV0}};
    static const BRUN_FAMILY_DIAGNOSTIC_TRAITS family = {0, types, 1};
    ASSERT_EQ(BrunRegisterFamilyDiagnosticTraits(KOR_TREMIX_MODULE_ID, &family), KOR_SUCCESS);
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    adapter->MacType = 0x46;
    struct Case {
        uint8_t revision;
        uint32_t length, sent;
    };
    for (const Case& c : {Case{0, 60, 128}, Case{0, 200, 128}, Case{0, 300, 256}, Case{1, 60, 60}}) {
        adapter->PciRevision = c.revision;
        ASSERT_EQ(_BrunSendOnePacket(node_, &p, 0, packet, c.length, nullptr), KOR_SUCCESS);
        EXPECT_EQ(device_.rx.back().bytes.size(), c.sent) << c.length << " at revision " << (int)c.revision;
    }
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 5u);
    EXPECT_EQ(_BrunSendOnePacket(node_, &p, 7, packet, 60, nullptr), KOR_INVALID_ADAPTER_HANDLE)
        << "a queue the adapter does not have";
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 5u) << "a failed send is not counted";
    BrunRegisterFamilyDiagnosticTraits(KOR_TREMIX_MODULE_ID, nullptr);
    adapter->PciRevision = 0;
    ASSERT_EQ(_BrunSendOnePacket(node_, &p, 0, packet, 60, nullptr), KOR_SUCCESS);
    EXPECT_EQ(device_.rx.back().bytes.size(), 60u) << "without the family's word the length stays";
}

uint32_t g_queues = 4;
uint32_t g_current = 0;
uint32_t QueueCount(KOR_ADAPTER_HANDLE) { return g_queues; }
uint32_t CurrentQueue(KOR_ADAPTER_HANDLE) { return g_current; }
KOR_STATUS SetQueue(KOR_ADAPTER_HANDLE, uint32_t queue) {
    g_current = queue;
    return KOR_SUCCESS;
}

TEST_F(EngineOnAdapter, RotatingTransmitQueuesStartAtOneAndWrap) {
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    adapter->Operations.GetTransmitQueueCount = QueueCount;
    adapter->Operations.GetCurrentTxQueue = CurrentQueue;
    adapter->Operations.SetCurrentTxQueue = SetQueue;
    g_queues = 4;
    g_current = 0;
    BRUN_TXRX_PARAMETERS p = {};
    p.TxQueueNumber = BRUN_ROTATE_QUEUES;
    std::vector<uint32_t> chosen;
    for (int i = 0; i < 5; i++) {
        _BrunSelectTestQueue(node_, &p, 1);
        chosen.push_back(g_current);
    }
    EXPECT_EQ(chosen, (std::vector<uint32_t>{1, 2, 3, 0, 1}));
    p.TxQueueNumber = 2;
    _BrunSelectTestQueue(node_, &p, 1);
    EXPECT_EQ(g_current, 2u);
}

TEST_F(EngineOnAdapter, LinkPollsWaitOnTheVirtualClock) {
    device_.linkUp = false;
    device_.loopbackMode = 0;
    volatile uint32_t stop = BRUN_STOP;
    uint64_t start = KorGetTimeStamp();
    EXPECT_FALSE(_BrunPollForValidLink(node_, &stop, 0));
    EXPECT_LT((KorGetTimeStamp() - start) / 1000000, 100u) << "stopped: no wait";
    stop = 0;
    start = KorGetTimeStamp();
    EXPECT_TRUE(_BrunPollForValidLinkState(node_, &stop, 0, 1)) << "ignoring the link reports one";
    // Six seconds of waits (the time-stamp rate is measured once, so only roughly).
    EXPECT_GE((KorGetTimeStamp() - start) / 1000000, 4000u);
    // Loopback modes that need no link.
    for (uint32_t mode : {1u, 2u, 3u, 5u, 6u, 7u}) {
        device_.loopbackMode = mode;
        EXPECT_TRUE(_BrunCheckForValidLinkState(node_)) << mode;
    }
    device_.loopbackMode = 4;
    EXPECT_FALSE(_BrunCheckForValidLinkState(node_));
    static const BRUN_MAC_TYPE_DIAGNOSTIC_TRAITS types[] = {
        {KOR_MAC_TYPE_PARVOX_TQK, BRUN_MAC_TRAIT_LOOPBACK_MODE2_NEEDS_LINK}};
    static const BRUN_FAMILY_DIAGNOSTIC_TRAITS family = {0, types, 1};
    ASSERT_EQ(BrunRegisterFamilyDiagnosticTraits(KOR_PARVOX_MODULE_ID, &family), KOR_SUCCESS);
    _KorGetAdapterFromHandle(node_->AdapterHandle)->MacType = KOR_MAC_TYPE_PARVOX_TQK;
    device_.loopbackMode = 2;
    EXPECT_FALSE(_BrunCheckForValidLinkState(node_)) << "the family says this type's mode 2 needs a real link";
    _KorGetAdapterFromHandle(node_->AdapterHandle)->MacType = KOR_MAC_TYPE_PARVOX_VQH;
    EXPECT_TRUE(_BrunCheckForValidLinkState(node_)) << "a type the family did not name";
    BrunRegisterFamilyDiagnosticTraits(KOR_PARVOX_MODULE_ID, nullptr);
}

TEST_F(EngineOnAdapter, RandomTableStaysAPermutation) {
    _BrunShuffleRandomTable(node_, 1);
    std::vector<int> seen(256, 0);
    for (uint8_t value : node_->RandomTable) {
        seen[value]++;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
    bool moved = false;
    for (int i = 0; i < 256; i++) {
        moved = moved || node_->RandomTable[i] != i;
    }
    EXPECT_TRUE(moved);
}

TEST_F(EngineOnAdapter, WorkerContextsAreAllocatedSummedAndFreed) {
    KOR_MUTEX mutex;
    BRUN_WORKER_RECORD* records = _BrunAllocateThreadContexts(node_, &mutex, 3);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(_BrunGetWorkerContextCount(node_), 3u);
    auto* contexts = static_cast<BRUN_WORKER_CONTEXT*>(node_->WorkerContexts);
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_NE(contexts[i].TransmitBuffer, nullptr);
        contexts[i].PacketsSent = 10 * (i + 1);
        contexts[i].PacketsReceived = i + 1;
        records[i].Node = node_;
    }
    _BrunSumThreadCounters(node_, 3);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 60u);
    EXPECT_EQ(node_->TestStatistics.PacketsReceived, 6u);
    _BrunFreeThreadContexts(node_, records, 3);
    EXPECT_EQ(node_->WorkerContexts, nullptr);
    KorDestroyMutex(&mutex);
}

}  // namespace
