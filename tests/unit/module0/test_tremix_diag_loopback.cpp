// The gigabit family's loopback tests end to end: a node of the adapter list on a virtual-time
// host runs MAC, PHY and external loopback and the link test through the test dispatcher over
// the simulated wire. A clean wire passes with every frame checked; each fault of the wire
// fails the test with its own status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brun_diagnostics.h"
#include "diag/tremix_diag_loopback.h"
#include "test_tremix_diag_node_fixture.h"
#include "wire/wire_port.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kCopperDevice = 0x1521;
constexpr KOR_STATUS kLoopbackModeNotSet = 0xC86B701B;
// Expected both for a null count record and for a record whose counts are all zero.
constexpr KOR_STATUS kNoCountRecord = 1;

class TremixDiagLoopback : public TremixDiagNode {
protected:
    void StartNode(const std::vector<nlohmann::json>& functions = {TremixFunction(kBus, kCopperDevice)}) {
        // A fatal failure in here does not stop the calling test, so the tests wrap this call in
        // ASSERT_NO_FATAL_FAILURE.
        TremixDiagNode::StartNode(functions);
    }
};

struct LoopbackKind {
    const char* name;
    BRUN_TEST_ID id;
};
// Both test suites below draw on this table, so a kind added here also runs against each wire
// fault.
const LoopbackKind kKinds[] = {{"Mac", BRUN_TEST_MAC_LOOPBACK}, {"Phy", BRUN_TEST_PHY_LOOPBACK}};

class TremixLoopbackKinds : public TremixDiagLoopback, public ::testing::WithParamInterface<LoopbackKind> {};

TEST_P(TremixLoopbackKinds, CleanWirePassesWithEveryFrameVerified) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("partner_absent", 1);  // only the loopback brings frames back
    ASSERT_EQ(Run(GetParam().id), KOR_SUCCESS);
    // A reference into the node, not a copy: it shows the figures of the latest run.
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    // The last of the two passes: 50,000 frames of random size, all back and all verified.
    EXPECT_EQ(s.PacketsSent, 50000u);
    EXPECT_EQ(s.PacketsReceived, 50000u);
    EXPECT_EQ(s.DataVerifySuccesses, 50000u);
    EXPECT_EQ(s.DataVerifyErrors, 0u);
    EXPECT_EQ(s.CrcVerifyErrors, 0u);
    EXPECT_EQ(BrunGetMismatchCapture(node_), nullptr);
    EXPECT_NE(Context(node_->AdapterHandle)->Stopped, 0) << "the adapter is stopped after the test";
}

// A knob of the wire and what it makes of the test.
struct WireFault {
    const char* name;
    const char* knob;
    // The fault hits one frame in this many; 0 turns it off.
    int64_t every;
    KOR_STATUS expected;
    // Corrupt data and a bad FCS end in the same status. This flag and the next tell them apart:
    // corrupt data leaves a captured pair of frames, a bad FCS leaves none but counts a CRC error.
    bool capturesMismatch;
    bool crcError;
};

const WireFault kFaults[] = {
    {"Corrupt", "corrupt_every", 7, BRUN_STATUS_PACKET_FAILED_VALIDATION, true, false},
    {"Drop", "drop_every", 50, BRUN_STATUS_PACKET_NOT_RECEIVED, false, false},
    {"BadFcs", "bad_fcs_every", 9, BRUN_STATUS_PACKET_FAILED_VALIDATION, false, true},
};

struct FaultCase {
    LoopbackKind kind;
    WireFault fault;
};

class TremixLoopbackFaults : public TremixDiagLoopback, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TremixLoopbackFaults, AFaultyWireFailsWithItsStatus) {
    const FaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("partner_absent", 1);
    // Inside the smallest frame of the random sizes (64 bytes), past the addresses.
    constexpr int64_t kCorruptByte = 50;
    SetFault(std::string("wire.") + c.fault.knob, c.fault.every);
    // The byte position matters just to the corruption knob; the other two faults do not alter a
    // data byte.
    if (std::string(c.fault.knob) == "corrupt_every") {
        SetFault("wire.corrupt_byte", kCorruptByte);
    }
    EXPECT_EQ(Run(c.kind.id), c.fault.expected);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    // A full pass is 50,000 frames, so a smaller count shows that the run stopped early instead of
    // going on to the end.
    EXPECT_LT(s.PacketsReceived, 50000u) << "the run ended at the fault";
    EXPECT_EQ(s.CrcVerifyErrors != 0, c.fault.crcError);
    const uint8_t* capture = BrunGetMismatchCapture(node_);
    EXPECT_EQ(capture != nullptr, c.fault.capturesMismatch);
    // The null check is repeated because the EXPECT above does not end the test, and the buffers
    // are read next.
    if (c.fault.capturesMismatch && capture != nullptr) {
        // The frame received (A) and the frame sent (B) differ first at the corrupted byte.
        EXPECT_EQ(node_->MismatchOffset, (uint32_t)kCorruptByte);
        EXPECT_NE(node_->MismatchBufferA[kCorruptByte], node_->MismatchBufferB[kCorruptByte]);
        // The corrupted frame itself counts as received: with one in 7 corrupted, six good frames
        // and the bad one make 7.
        EXPECT_EQ(s.PacketsReceived, (uint64_t)c.fault.every) << "the run ended at the corrupted frame";
    }
}

// Crosses 2 kinds with 3 faults into 6 cases, from MacCorrupt to PhyBadFcs.
std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases;
    for (const LoopbackKind& kind : kKinds) {
        for (const WireFault& fault : kFaults) {
            cases.push_back({kind, fault});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, TremixLoopbackKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<LoopbackKind>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Knobs, TremixLoopbackFaults, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             // The kind goes into the name because gtest needs unique names within
                             // a suite, and each fault occurs once per kind.
                             return std::string(info.param.kind.name) + info.param.fault.name;
                         });

TEST_F(TremixDiagLoopback, CopperNodeGetsTheLoopbackSlotsButNoTransceiverLoopback) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    // An empty slot means that the test is not installed for this node.
    const BRUN_DIAGNOSTIC_FUNCTIONS& d = node_->Diagnostics;
    EXPECT_NE(d.BrunFuncLoopback, nullptr);
    EXPECT_NE(d.BrunFuncTestLoopback, nullptr);
    EXPECT_NE(d.BrunFuncTestMacLoopback, nullptr);
    EXPECT_NE(d.BrunFuncTestPhyLoopback, nullptr);
    EXPECT_EQ(d.BrunFuncTestTcvrLoopback, nullptr) << "a copper node has no transceiver loopback";
    EXPECT_NE(d.BrunFuncTestExternalLoopback, nullptr);
    EXPECT_NE(d.BrunFuncPreconfiguredLoopbackTest, nullptr);
    EXPECT_NE(d.BrunFuncPreconfiguredExtendedLoopbackTest, nullptr);
    for (BRUN_TEST_ID id :
         {BRUN_TEST_MAC_LOOPBACK, BRUN_TEST_PHY_LOOPBACK, BRUN_TEST_EXTERNAL_LOOPBACK, BRUN_TEST_LINK}) {
        EXPECT_NE(BrunIsTestSupported(node_, id), 0u) << id;
    }
    // Transceiver loopback is not installed: the engine answers Not Implemented, never success.
    volatile uint32_t stop = 0;
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 10;
    EXPECT_EQ(BrunTestTcvrLoopback(node_, nullptr, 0, nullptr, &stop, p), KOR_NOT_IMPLEMENTED);
}

TEST_F(TremixDiagLoopback, OneLostFrameFailsTheRunEvenWhenTheRetryGoesThrough) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("partner_absent", 1);
    // One frame in 250 is lost, so a run of 300 loses just the 250th; the next loss would come at
    // the 500th.
    SetFault("wire.drop_every", 250);
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 300;
    p.PacketSize = 200;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    // A limit of 10 leaves room for the single loss, so the failure below does not come from
    // passing this limit.
    p.DiagTestMaxMissingPackets = 10;
    p.VerifyReceiveData = 1;
    // With each frame verified, the clean run at the end can be held to exactly 300 successes.
    p.PacketVerifyPercentage = 100;
    p.ConfirmEveryTransmit = 1;
    volatile uint32_t stop = 0;
    // The slot is stored under a generic function type. It must be cast back to the exact
    // signature of the installed function, as a call through another type is undefined.
    auto slot = reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, uint16_t,
                                                void*, volatile uint32_t*)>(node_->Diagnostics.BrunFuncTestMacLoopback);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot(node_, &p, nullptr, 0, nullptr, &stop), BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_GE(node_->TestStatistics.PacketsReceived, 299u) << "the retry sent the rest";
    // The same run over a clean wire passes.
    SetFault("wire.drop_every", 0);
    EXPECT_EQ(slot(node_, &p, nullptr, 0, nullptr, &stop), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 300u);
}

// A wire that loses every frame: how many transfers the loopback tries before it gives up,
// by the packet count (its retry limit and cycles) and the missing-packet limit.
struct RetryCase {
    uint64_t packets;
    uint32_t maxMissing;
    // Frames the port is offered before the test gives up, the first attempt included.
    uint64_t transfers;
};

TEST_F(TremixDiagLoopback, ALosingWireIsRetriedUpToTheLimitsOfThePacketCount) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("partner_absent", 1);
    // One in 1 means that each frame is lost, so the run can end only at one of its limits.
    SetFault("wire.drop_every", 1);
    const RetryCase cases[] = {
        {4999, 100, 3},     // retry limit 3, one cycle
        {20000, 100, 3},    // retry limit 4, four cycles: the fourth attempt would reach them
        {30000, 100, 5},    // retry limit 6, six cycles
        {100000, 100, 19},  // retry limit 20, twenty cycles
        {100000, 2, 3},     // the third missing packet passes the missing-packet limit
    };
    auto slot = reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, uint16_t,
                                                void*, volatile uint32_t*)>(node_->Diagnostics.BrunFuncTestMacLoopback);
    ASSERT_NE(slot, nullptr);
    // The location names the node's own function on the simulated host; its port counters are read
    // there, independently of the engine's statistics.
    const hostsim::Function& function = *host().function(*hostsim::PciLocation::parse("0000:18:00.0"));
    for (const RetryCase& c : cases) {
        // Zeroed afresh for each row, so that nothing a run wrote into the parameters reaches the
        // next one.
        BRUN_TXRX_PARAMETERS p = {};
        p.PacketsToSend = c.packets;
        p.PacketSize = 200;
        p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p.DiagTestMaxMissingPackets = c.maxMissing;
        p.ConfirmEveryTransmit = 1;
        p.VerifyReceiveData = 1;
        volatile uint32_t stop = 0;
        // The counter runs on across the rows, so each row is measured as a difference.
        const uint64_t before = hostsim::wire::readPortCounters(function).offered;
        EXPECT_EQ(slot(node_, &p, nullptr, 0, nullptr, &stop), BRUN_STATUS_PACKET_NOT_RECEIVED) << c.packets;
        // Offered frames are counted even though the wire drops them. With 30,000 packets the run
        // stops after 5 transfers, one short of its retry limit of 6; with a missing limit of 2
        // the third loss ends it, whatever the packet count.
        EXPECT_EQ(hostsim::wire::readPortCounters(function).offered - before, c.transfers)
            << c.packets << " packets, missing-packet limit " << c.maxMissing;
    }
}

TEST_F(TremixDiagLoopback, ALoopbackModeTheLinkDoesNotTakeFailsBeforeAnyFrame) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 10;
    p.PacketSize = 200;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    // Starting from the adapter's current settings leaves the loopback mode as the one thing wrong
    // with the request.
    ASSERT_EQ(KorGetLinkSettings(node_->AdapterHandle, &settings), KOR_SUCCESS);
    // The macro yields a field of the settings that can be assigned to.
    BRUN_LINK_LOOPBACK_MODE(settings) = 0x77;  // no such loopback mode
    volatile uint32_t stop = 0;
    // Called directly, because the mode has to come from the caller's settings and the MAC and PHY
    // tests stand for a mode of their own.
    EXPECT_EQ(_BrunTremixLoopback(node_, &p, &settings, 0, nullptr, &stop), kLoopbackModeNotSet);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 0u);
    // The adapter's own register backs up the engine's statistic, which alone could miss a frame
    // sent but not counted.
    EXPECT_EQ(Reg(node_->AdapterHandle, 0x40D4), 0u) << "nothing was transmitted";
}

TEST_F(TremixDiagLoopback, LinkTestPassesWithLinkAndFailsAfterItsPollWhenTheLinkIsDown) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    // The link test is run here on an adapter that has already been started.
    ASSERT_EQ(KorStartAdapter(node_->AdapterHandle), KOR_SUCCESS);
    EXPECT_EQ(Run(BRUN_TEST_LINK), KOR_SUCCESS);
    SetFault("wire.link_down", 1);
    const uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(Run(BRUN_TEST_LINK), BRUN_STATUS_LINK_TEST_FAILED);
    // Time stamps are ticks, so the difference is divided by ticks per millisecond. The clock is
    // virtual, so a poll of 15 seconds need not take that long in real time.
    const uint64_t waitedMs = (KorGetTimeStamp() - start) / KorGetTimeStampsPerMillisecond();
    // A lower bound only: the clock is not held in this test and may also advance for other
    // reasons.
    EXPECT_GE(waitedMs, 15000u) << "the link poll ran before the failure";
}

TEST_F(TremixDiagLoopback, ExternalLoopbackThroughAPlugPassesAndFailsWithoutOne) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("wire.loopback_plug", 1);
    // One count per speed. The third belongs to 1000 Mbps, as the failure text below shows, and
    // the zeros leave the other two speeds out.
    uint32_t counts[3] = {0, 0, 200};
    char message[128];
    // The buffer starts without a terminator, so the empty string expected below must have been
    // written by the test itself.
    memset(message, 'x', sizeof(message));
    ASSERT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message), KOR_SUCCESS);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 200u);
    EXPECT_EQ(node_->TestStatistics.DataVerifyErrors, 0u);

    // A plug that corrupts what it hands back.
    SetFault("wire.corrupt_every", 5);
    SetFault("wire.corrupt_byte", 60);
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_STREQ(message, "External Loopback Test failed loopback at 1000Mbps.\n");
    // Turned off so that the next failure can come only from the missing plug.
    SetFault("wire.corrupt_every", 0);

    // No plug and no partner: nothing comes back.
    SetFault("wire.loopback_plug", 0);
    SetFault("partner_absent", 1);
    const KOR_STATUS unplugged = Run(BRUN_TEST_EXTERNAL_LOOPBACK, counts, message);
    EXPECT_NE(unplugged, KOR_SUCCESS);
    // The buffer still held the same line from the run before. Finding it once shows that each run
    // starts its message afresh instead of appending to the old one.
    EXPECT_STREQ(message, "External Loopback Test failed loopback at 1000Mbps.\n");
}

TEST_F(TremixDiagLoopback, ExternalLoopbackCountsAndMessageBuffer) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("partner_absent", 1);
    uint32_t none[3] = {0, 0, 0};
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, none), kNoCountRecord);
    volatile uint32_t stop = 0;
    // A null record gives the same answer as zero counts, and the null message buffer is accepted
    // along with it.
    EXPECT_EQ(_BrunTremixTestExternalLoopback(node_, nullptr, nullptr, &stop), kNoCountRecord);
    EXPECT_EQ(Reg(node_->AdapterHandle, 0x40D4), 0u) << "nothing was sent";

    // Failures at two speeds never write past the 80 bytes of the message buffer.
    char message[160];
    memset(message, 'x', sizeof(message));
    // The call per speed appends to the text already there, so the buffer must begin as an empty
    // string; the x bytes behind it serve as guards.
    message[0] = '\0';
    EXPECT_NE(_BrunTremixExternalLoopbackAtSpeed(node_, 100, 20, message, &stop), KOR_SUCCESS);
    EXPECT_NE(_BrunTremixExternalLoopbackAtSpeed(node_, 1000, 20, message, &stop), KOR_SUCCESS);
    // The two lines are 51 and 52 characters, 103 together. The text is cut at 79 so that the
    // terminator takes byte 79, the last of the 80.
    EXPECT_EQ(strlen(message), 79u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check:
    // the first message survives whole and the second is the one cut.
    EXPECT_EQ(std::string(message).rfind("External Loopback Test failed loopback at 100Mbps.\n", 0), 0u);
    EXPECT_EQ(message[80], 'x') << "nothing past the 80 bytes";
}

TEST_F(TremixDiagLoopback, PacketHookWritesTheSentCountIntoPacketsSent) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
    ASSERT_EQ(KorStartAdapter(handle), KOR_SUCCESS);
    ASSERT_EQ(KorSetTransmitUnit(handle, 1), KOR_SUCCESS);
    const std::vector<uint8_t> frame = Frame(200, 9);
    for (int i = 0; i < 5; i++) {
        // These frames go straight to the adapter, not through a diagnostic test, so the engine
        // has not counted them itself.
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(handle, 0, (void*)frame.data(), 200, 500, nullptr), KOR_SUCCESS);
    }
    // Cleared after sending, so a count of 5 can come only from the hook.
    node_->TestStatistics = {};
    // A marker that would reveal a hook that clears or recalculates the rate along with the count.
    node_->TestStatistics.TxBitsPerSecond = 12345;
    auto hook = reinterpret_cast<KOR_STATUS (*)(BRUN_ADAPTER_NODE*)>(node_->Diagnostics.BrunFuncPacketHook);
    ASSERT_NE(hook, nullptr);
    ASSERT_EQ(hook(node_), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 5u) << "the adapter's transmitted-packets total";
    EXPECT_EQ(node_->TestStatistics.TxBitsPerSecond, 12345u) << "the rate field is left alone";
}

}  // namespace
