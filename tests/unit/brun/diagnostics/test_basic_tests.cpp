// The generic basic tests over the loopback wire: the responder probe, the bridge-frame wait,
// the receive count and the receive test with its packet check, each ended by what came in,
// a time-out on the virtual clock or the caller's stop word.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "diagnostics_fixture.h"

namespace {

using diagnostics_test::DiagnosticsHost;
using BasicTests = DiagnosticsHost;

// Each byte after the destination holds `fill`, source address and type included, so two frames
// with different fills can be told apart. `length` must be at least 6, because the address is
// copied over the first six bytes without a check.
loopback_family::Frame FrameTo(const uint8_t* destination, uint32_t length, uint8_t fill) {
    loopback_family::Frame frame;
    frame.bytes.assign(length, fill);
    memcpy(frame.bytes.data(), destination, 6);
    return frame;
}

// Both halves run the same probe and differ only in the transmit operation. The first goes through
// the family's own TransmitConfirm, which counts the frame and puts it back on the receive queue.
TEST_F(BasicTests, ProbeTakesADiagnosticFrameThatComesBackAsTheAnswer) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 8;
    p.PacketSize = 128;
    volatile uint32_t stop = 0;
    uint8_t responder[6] = {};
    // The wire hands the probe back: its source, the node's own address, is the responder.
    EXPECT_EQ(_BrunProbeForResponder(node_, &p, loopback_family::kMac, responder, &stop), BRUN_STATUS_RESPONDER_FOUND);
    EXPECT_EQ(memcmp(responder, loopback_family::kMac, 6), 0);
    EXPECT_EQ(device_.framesSent, 1u);
    EXPECT_EQ(p.PacketFormat, BRUN_FORMAT_DIAGNOSTIC_FRAME) << "the probe sends the adapter-diagnostic frame";
    // Empties the queue so that no intact frame from the first probe can answer the second one.
    device_.rx.clear();
    // A wire that corrupts the signature of every frame: none is an answer.
    static uint32_t corrupted = 0;
    // The counter is static because the replacement below must convert to a plain function pointer
    // and so cannot capture a local. A static keeps its value if the test is repeated in one
    // process, hence the reset.
    corrupted = 0;
    _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations.TransmitDataAndConfirmOnQueue =
        [](KOR_ADAPTER_HANDLE h, uint32_t q, void* data, uint32_t size, uint32_t, uint32_t* o) {
            std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            // BuildFrame writes the signature text to bytes 18 to 35, so byte 20 lies inside it.
            // The flip is made on a copy, which leaves the sender's buffer as it was for the next
            // frame.
            copy[20] ^= 0xFF;
            corrupted++;
            return loopback_family::Transmit(h, q, copy.data(), size, o);
        };
    EXPECT_EQ(_BrunProbeForResponder(node_, &p, loopback_family::kMac, responder, &stop),
              BRUN_STATUS_RESPONDER_NOT_FOUND);
    EXPECT_EQ(corrupted, 8u) << "PacketsToSend frames, then the cycle ends";
    // A null address is refused as a bad parameter, not reported as a missing responder.
    EXPECT_EQ(_BrunProbeForResponder(node_, &p, nullptr, responder, &stop), KOR_INVALID_PARAMETER);
}

TEST_F(BasicTests, TooManyWaitingPacketsForTheDescriptorsIsAnUnexpectedPacket) {
    // ReceiveDescriptors now reports a ring of one while ReceiveCount reports the two frames
    // queued below, more than such a ring could hold. Register puts the value back to 256 for the
    // next test.
    loopback_family::g_receiveDescriptors = 1;
    device_.rx = {FrameTo(loopback_family::kMac, 64, 1), FrameTo(loopback_family::kMac, 64, 2)};
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToReceive = 5;
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunGenericTestReceiveCount(node_, nullptr, &p, &stop), BRUN_STATUS_UNEXPECTED_PACKET);
    // The test sets the caller's stop word itself on this failure, so other work that watches the
    // same word ends too.
    EXPECT_EQ(stop, BRUN_STOP);
}

TEST_F(BasicTests, ReceiveCountEndsWhenTheCountArrived) {
    // Five frames wait and three are asked for, so two must stay queued. The second call below
    // takes its packet from those two.
    for (uint8_t i = 0; i < 5; i++) {
        device_.rx.push_back(FrameTo(loopback_family::kMac, 64, i));
    }
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToReceive = 3;
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunGenericTestReceiveCount(node_, nullptr, &p, &stop), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsReceived, 3u);
    EXPECT_EQ(device_.rx.size(), 2u);
    p.PacketsToReceive = 0;  // ends after the first packet
    EXPECT_EQ(_BrunGenericTestReceiveCount(node_, nullptr, &p, &stop), KOR_SUCCESS);
    // A count of 4 here would mean that the three packets of the first call were still included.
    EXPECT_EQ(node_->TestStatistics.PacketsReceived, 1u) << "statistics reset by the test";
}

TEST_F(BasicTests, BridgeFrameWaitFindsTheFrameOrTimesOutOnTheVirtualClock) {
    // The bridge group address of the spanning tree protocol. The frame to the node's own address
    // stands ahead of it in the queue, so the wait has to pass over a frame that does not match.
    const uint8_t bridge[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};
    device_.rx = {FrameTo(loopback_family::kMac, 64, 0), FrameTo(bridge, 64, 0)};
    uint8_t found = 0;
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunWaitForBridgeFrame(node_, 1000, &found, &stop), KOR_SUCCESS);
    EXPECT_EQ(found, 1);
    const uint64_t start = KorGetTimeStamp();
    // A time-out is not an error: the status is still success, and only `found` tells the two
    // outcomes apart. It holds 1 from the call before, so the 0 expected below must have been
    // written by this call.
    EXPECT_EQ(BrunWaitForBridgeFrame(node_, 500, &found, &stop), KOR_SUCCESS);
    EXPECT_EQ(found, 0) << "nothing came within the time-out";
    // The bound is loose on purpose of the check: 250 against a time-out of 500 shows that the
    // clock moved during the wait, not how exactly it was measured.
    EXPECT_GE((KorGetTimeStamp() - start) / 1000000, 250u);
    // With the device's reset failing, the wait reports an adapter that is not ready instead of
    // running into its time-out.
    device_.resetFails = true;
    EXPECT_EQ(_BrunWaitForBridgeFrame(node_, 500, &found, &stop), BRUN_STATUS_ADAPTER_NOT_READY);
}

// Stops the receive test after a few rounds of its loop.
int g_rounds = 0;
// `context` is the address of the caller's stop word. g_rounds must be zero before each run; left
// at 20, it would stop the next run at the first callback.
void StopAfterRounds(void* context) {
    auto* stop = static_cast<volatile uint32_t*>(context);
    if (++g_rounds >= 20) {
        *stop = BRUN_STOP;
    }
}

// No packet count is set, so once the queued frames are used up the first run ends through the
// callback's stop word. The second run ends by itself at the bad packet.
TEST_F(BasicTests, ReceiveTestChecksEachPacketAndFailsOnACorruptedOne) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 200;
    p.VerifyReceiveData = 1;
    uint8_t expected[BRUN_PACKET_BUFFER_SIZE];
    // The test's frames from 44 on depend only on their number; the receive test builds its
    // expected frame as the first one built, so the first frame on the wire matches it.
    loopback_family::g_framesBuilt = 0;
    const uint8_t any[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const uint32_t length = _BrunBuildTestFrame(node_, &p, any, 0, nullptr, expected);
    loopback_family::g_framesBuilt = 0;
    loopback_family::Frame good;
    good.bytes.assign(expected, expected + length);
    // The frame was built for a placeholder destination; the node's own address replaces it. Those
    // six bytes then differ from the expected frame, yet the packets count as valid.
    memcpy(good.bytes.data(), loopback_family::kMac, 6);
    device_.rx = {good, good};
    volatile uint32_t stop = 0;
    g_rounds = 0;
    ASSERT_EQ(BrunRegisterTxRxCallback(node_, StopAfterRounds, 1, (void*)&stop), KOR_SUCCESS);
    EXPECT_EQ(_BrunGenericTestReceive(node_, &p, nullptr, 0, nullptr, &stop), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsValid, 2u);
    EXPECT_EQ(node_->TestStatistics.PacketsInvalid, 0u);

    loopback_family::Frame bad = good;
    // One flipped bit in the payload, which runs from byte 44 to 199 in this frame of 200 bytes.
    bad.bytes[150] ^= 0x40;
    device_.rx = {good, bad, good};
    // The callback left the word at BRUN_STOP in the first run.
    stop = 0;
    g_rounds = 0;
    // The first run built a frame too. Without the reset the next expected frame would get number
    // 2, and as each payload byte is `i * 7 + number`, even the good frames would differ from byte
    // 44 on.
    loopback_family::g_framesBuilt = 0;
    EXPECT_EQ(_BrunGenericTestReceive(node_, &p, nullptr, 0, nullptr, &stop), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    // The offset counts from the start of the frame, not from the start of the payload.
    EXPECT_EQ(node_->MismatchOffset, 150u);
    EXPECT_EQ(device_.rx.size(), 1u) << "the test ended at the corrupted packet";
    (void)BrunUnregisterTxRxCallback(node_);
}

}  // namespace

namespace {

// A transmit ring of 64 descriptors that sends what it is told, 64 at a time at most.
std::vector<uint32_t> g_transmitCalls;
uint32_t g_loaded = 0;
KOR_STATUS RingSize(KOR_ADAPTER_HANDLE, uint32_t* count) {
    *count = 64;
    return KOR_SUCCESS;
}
// Sends nothing; it only records the count asked for, so that a test can tell an exact load from a
// request to fill the ring.
KOR_STATUS Load(KOR_ADAPTER_HANDLE, uint32_t, void*, uint32_t, uint32_t, uint32_t* count) {
    g_loaded = *count;
    return KOR_SUCCESS;
}
// `count` goes in as the number wanted and comes back as the number sent. The wanted number is
// recorded before it is capped, so a request for 0xFFFFFFFF is logged as such although 64 is
// reported as sent.
KOR_STATUS SendLoaded(KOR_ADAPTER_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* count) {
    g_transmitCalls.push_back(*count);
    *count = *count < 64 ? *count : 64;
    return KOR_SUCCESS;
}

// The family's Initialize sets neither a maximum frame size nor the ring operations, so this
// fixture adds them to the opened adapter. The base SetUp has to come first, since it opens the
// node whose handle is used here.
class SamePacket : public BasicTests {
protected:
    void SetUp() override {
        BasicTests::SetUp();
        KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
        adapter->MaxFrameSize = 9018;
        adapter->Operations.GetTransmitDescriptorCount = RingSize;
        adapter->Operations.LoadPackets = Load;
        adapter->Operations.TransmitPackets = SendLoaded;
        // Both records are globals and outlive a test, so each test starts by emptying them.
        g_transmitCalls.clear();
        g_loaded = 0;
    }
};

TEST_F(SamePacket, ACountTheRingHoldsGoesOutInOneCallALargerOneInRingSizedBatches) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 256;
    p.PacketsToSend = 10;
    volatile uint32_t stop = 0;
    EXPECT_EQ(_BrunGenericTransmitSamePacket(node_, &p, loopback_family::kMac, 0, nullptr, &stop), KOR_SUCCESS);
    EXPECT_EQ(g_loaded, 10u);
    EXPECT_EQ(g_transmitCalls, (std::vector<uint32_t>{10}));
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 10u);

    g_transmitCalls.clear();
    // Zeroed so that the 150 expected below is the second run's count alone.
    node_->TestStatistics.PacketsSent = 0;
    p.PacketsToSend = 150;
    EXPECT_EQ(_BrunGenericTransmitSamePacket(node_, &p, loopback_family::kMac, 0, nullptr, &stop), KOR_SUCCESS);
    EXPECT_EQ(g_loaded, 0xFFFFFFFFu) << "more than the ring: the ring is filled";
    // 150 packets on a ring of 64 leave 86 after the first call and 22 after the second. While
    // more than a ring remains the call asks for 0xFFFFFFFF; the last one asks for exactly 22.
    EXPECT_EQ(g_transmitCalls, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 22}));
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 150u);
}

TEST_F(SamePacket, NoLimitRunsUntilTheStopWordAndATransmitFailureEndsIt) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketSize = 256;
    p.PacketsToSend = BRUN_NO_PACKET_LIMIT;
    volatile uint32_t stop = 0;
    g_rounds = 0;
    ASSERT_EQ(BrunRegisterTxRxCallback(node_, StopAfterRounds, 1, (void*)&stop), KOR_SUCCESS);
    EXPECT_EQ(_BrunGenericTransmitSamePacket(node_, &p, loopback_family::kMac, 0, nullptr, &stop), KOR_SUCCESS);
    // The callback stops the run after 20 rounds. The bound of 10 only shows that sending went on,
    // without tying one transmit call to one round.
    EXPECT_GE(g_transmitCalls.size(), 10u);
    (void)BrunUnregisterTxRxCallback(node_);
    _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations.TransmitPackets =
        [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*) { return KOR_TIMEOUT_ERROR; };
    // Cleared because the callback set it; the next run must end through the failing transmit and
    // not through an old stop.
    stop = 0;
    EXPECT_EQ(_BrunGenericTransmitSamePacket(node_, &p, loopback_family::kMac, 0, nullptr, &stop),
              BRUN_STATUS_TRANSMIT_FAILURE);
    EXPECT_EQ(_BrunGenericTransmitSamePacket(node_, &p, nullptr, 0, nullptr, &stop), KOR_INVALID_PARAMETER);
}

}  // namespace
