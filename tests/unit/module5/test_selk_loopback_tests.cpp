// The 40-gigabit loopback tests end to end: nodes of the adapter list on a virtual-time host run
// MAC, PHY and PCS loopback through the test dispatcher over the simulated wire, with the
// frames moved by the model's queues from the contexts in the host memory cache. A clean wire
// passes with every frame checked; each fault of the wire fails the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "diag/selk_diag_loopback.h"
#include "host/virtual_clock.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"
#include "wire/wire_port.h"
#include "wire_cleaner.h"

namespace {

using namespace selktest;

constexpr KOR_STATUS kExternalLoopbackFailed = 0xC86B7017;
constexpr uint32_t kPacketsPerRun = 5000;

struct LoopbackCase {
    const char* name;
    uint16_t deviceId;
    BRUN_TEST_ID id;
    hostsim::wire::Loopback point;  // where the model turned the frames
};
void PrintTo(const LoopbackCase& c, std::ostream* out) { *out << c.name; }

const LoopbackCase kCases[] = {
    {"Mac40g", 0x1572, BRUN_TEST_MAC_LOOPBACK, hostsim::wire::Loopback::Mac},
    // The internal switch: a VEB under the main VSI hands the frames back at the MAC.
    {"Switch40g", 0x1572, BRUN_TEST_SWITCH_LOOPBACK, hostsim::wire::Loopback::Mac},
    {"PhyWindowPhy", 0x15FF, BRUN_TEST_PHY_LOOPBACK, hostsim::wire::Loopback::PcsPma},
    {"PcsWindowPhy", 0x15FF, BRUN_TEST_PCS_PHY_LOOPBACK, hostsim::wire::Loopback::PcsPma},
    {"PhyRask", 0x158A, BRUN_TEST_PHY_LOOPBACK, hostsim::wire::Loopback::Phy},
    {"PcsRask", 0x158A, BRUN_TEST_PCS_PHY_LOOPBACK, hostsim::wire::Loopback::PcsPma},
    // The copper PHY's system-side loopback.
    {"PhyCopper", 0x1589, BRUN_TEST_PHY_LOOPBACK, hostsim::wire::Loopback::Phy},
};

class SelkLoopbackKinds : public SelkTraffic, public ::testing::WithParamInterface<LoopbackCase> {};

TEST_P(SelkLoopbackKinds, CleanWirePassesWithEveryFrameVerified) {
    const LoopbackCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId));
    const hostsim::wire::PortCounters before =
        hostsim::wire::readPortCounters(*host().function(*hostsim::PciLocation::parse("0000:5e:00.0")));
    ASSERT_EQ(Run(c.id), KOR_SUCCESS);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_EQ(s.PacketsSent, kPacketsPerRun);
    EXPECT_EQ(s.PacketsReceived, kPacketsPerRun);
    EXPECT_EQ(s.DataVerifySuccesses, kPacketsPerRun);
    EXPECT_EQ(s.DataVerifyErrors, 0u);
    EXPECT_EQ(BrunGetMismatchCapture(node_), nullptr);
    // The frames went through the function's port and came back.
    const hostsim::wire::PortCounters after =
        hostsim::wire::readPortCounters(*host().function(*hostsim::PciLocation::parse("0000:5e:00.0")));
    EXPECT_EQ(after.receivedFrames - before.receivedFrames, kPacketsPerRun);
    EXPECT_EQ(after.dropped, before.dropped);
    EXPECT_EQ(Model().dataPath().lastLoopback(), c.point) << "the frames turned where the mode puts them";
    // The test leaves the loopback off.
    EXPECT_EQ(Model().dataPath().loopback(), hostsim::wire::Loopback::None);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SelkLoopbackKinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoopbackCase>& info) {
                             return std::string(info.param.name);
                         });

// A knob of the wire and what it makes of the MAC loopback on the default 40-gigabit adapter.
struct WireFault {
    const char* name;
    const char* knob;
    int64_t value;
    KOR_STATUS expected;
    bool capturesMismatch;
};
void PrintTo(const WireFault& c, std::ostream* out) { *out << c.name; }

const WireFault kFaults[] = {
    {"Corrupt", "corrupt_every", 7, BRUN_STATUS_PACKET_FAILED_VALIDATION, true},
    {"Drop", "drop_every", 50, BRUN_STATUS_PACKET_NOT_RECEIVED, false},
    // The MAC drops a frame with a bad FCS (bad frames are not stored) and counts it.
    {"BadFcs", "bad_fcs_every", 9, BRUN_STATUS_PACKET_NOT_RECEIVED, false},
    {"LinkDown", "link_down", 1, BRUN_STATUS_PACKET_NOT_RECEIVED, false},
};

class SelkLoopbackFaults : public SelkTraffic, public ::testing::WithParamInterface<WireFault> {};

TEST_P(SelkLoopbackFaults, AFaultyWireFailsTheMacLoopback) {
    const WireFault& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode());
    // Inside the smallest frame of the random sizes (64 bytes), past the addresses.
    constexpr int64_t kCorruptByte = 50;
    SetFault(std::string("wire.") + c.knob, c.value);
    SetFault("wire.corrupt_byte", kCorruptByte);
    EXPECT_EQ(Run(BRUN_TEST_MAC_LOOPBACK), c.expected);
    const BRUN_TEST_STATISTICS& s = node_->TestStatistics;
    EXPECT_LT(s.DataVerifySuccesses, kPacketsPerRun) << "the run ended at the fault";
    const uint8_t* capture = BrunGetMismatchCapture(node_);
    EXPECT_EQ(capture != nullptr, c.capturesMismatch);
    if (c.capturesMismatch && capture != nullptr) {
        EXPECT_EQ(node_->MismatchOffset, (uint32_t)kCorruptByte);
        EXPECT_NE(node_->MismatchBufferA[kCorruptByte], node_->MismatchBufferB[kCorruptByte]);
    }
    if (std::string(c.knob) == "bad_fcs_every") {
        EXPECT_NE(DeviceRegister(hostsim::selk::kStatCrcErrors), 0u) << "the MAC counted the CRC errors";
    }
}

INSTANTIATE_TEST_SUITE_P(Knobs, SelkLoopbackFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<WireFault>& info) { return std::string(info.param.name); });

// One frame lost, then a clean wire: the retry sends everything, but the run still fails for
// the frame that never came back. (The node's periodic callback takes the knob off.)
TEST_F(SelkTraffic, ALostFrameFailsTheRunEvenWhenTheRetryGoesThrough) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    SetFault("wire.drop_every", 2000);
    wire_cleaner::Cleaner() = [this] { SetFault("wire.drop_every", 0); };
    volatile uint32_t stop = 0;
    const KOR_STATUS status = BrunPerformDiagnosticTest(node_, wire_cleaner::CleanOnceThreeThousandWereSent, 1,
                                                        BRUN_TEST_MAC_LOOPBACK, &stop, nullptr, nullptr);
    wire_cleaner::Cleaner() = nullptr;
    EXPECT_EQ(status, BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_EQ(node_->TestStatistics.DataVerifyErrors, 0u);
    EXPECT_GE(node_->TestStatistics.DataVerifySuccesses, kPacketsPerRun) << "the retry went through";
}

// The link poll (slot 83) without a time-out: 20 s of the virtual clock on most boards, 120 s on
// the Rask PHY's, in 100 ms steps; a link that is up answers at the first step.
struct PollCase {
    const char* name;
    uint16_t deviceId;
    bool linkDown;
    uint64_t waitedMs;
};
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

const PollCase kPolls[] = {
    {"DownPlain", 0x1572, true, 20000}, {"DownRask", 0x158A, true, 120000}, {"Up", 0x1572, false, 100},  // one step
};

class SelkLinkPoll : public SelkTraffic, public ::testing::WithParamInterface<PollCase> {};

TEST_P(SelkLinkPoll, WaitsForTheLinkUpToItsDefaultTimeOut) {
    const PollCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartNode(c.deviceId, c.linkDown ? std::map<std::string, int64_t>{{"mac_link_down", 1}}
                                                             : std::map<std::string, int64_t>{}));
    auto poll = reinterpret_cast<bool (*)(BRUN_ADAPTER_NODE*, volatile uint32_t*, uint32_t)>(
        node_->Diagnostics.BrunFuncPollForValidLink);
    ASSERT_NE(poll, nullptr);
    // Held, the host's time stamps the poll measures with move only by what is waited; the link
    // checks between its steps take virtual time of their own: the virtual clock shows a wait
    // of the time-out (20 s and 120 s apart), not a later one.
    hostsim::VirtualClock(dir()).hold(true);
    const uint64_t before = hostsim::VirtualClock(dir()).offsetNs() / 1000000ull;
    EXPECT_EQ(poll(node_, nullptr, 0), !c.linkDown);
    const uint64_t waited = hostsim::VirtualClock(dir()).offsetNs() / 1000000ull - before;
    EXPECT_GE(waited, c.waitedMs) << "the poll waits for its time-out";
    EXPECT_LT(waited, c.waitedMs + 100) << "and ends there, not a step later";
}

INSTANTIATE_TEST_SUITE_P(Boards, SelkLinkPoll, ::testing::ValuesIn(kPolls),
                         [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

// Test ids the 40-gigabit table installs no slot for answer Not Implemented, never success.
TEST_F(SelkTraffic, TestsTheTableDoesNotInstallAnswerNotImplemented) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    for (BRUN_TEST_ID id : {BRUN_TEST_TDR, BRUN_TEST_MODEM, BRUN_TEST_QRP}) {
        EXPECT_EQ(Run(id), KOR_NOT_IMPLEMENTED) << id;
    }
    BRUN_TXRX_PARAMETERS record = {};
    EXPECT_EQ(Run(BRUN_TEST_IP_SECURITY, &record), KOR_NOT_IMPLEMENTED);
    // The table lists the network test, which is the engine's own: without a responder on the
    // network it finds none.
    EXPECT_EQ(Run(BRUN_TEST_NETWORK), BRUN_STATUS_RESPONDER_NOT_FOUND);
}

// External loopback (slot 81): a loopback plug hands every frame back at 40 Gb/s; without it
// nothing comes back and the caller's message buffer says at which speed it failed.
TEST_F(SelkTraffic, ExternalLoopbackThroughAPlugPassesAndFailsWithoutOne) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    BRUN_SELK_EXTERNAL_COUNTS counts = {};
    counts.Gbps40 = 40;
    char message[80] = "stale";
    SetFault("wire.loopback_plug", 1);
    ASSERT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message), KOR_SUCCESS);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 40u);
    EXPECT_EQ(Model().dataPath().lastLoopback(), hostsim::wire::Loopback::None) << "the frames left the port";

    SetFault("wire.loopback_plug", 0);
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message), BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_STREQ(message, "External Loopback Test failed loopback at 40000Mbps.\n");
    // A plug that corrupts what it hands back fails the data check.
    SetFault("wire.loopback_plug", 1);
    SetFault("wire.corrupt_every", 3);
    EXPECT_NE(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message), KOR_SUCCESS);
    // No count at all is a bad parameter.
    BRUN_SELK_EXTERNAL_COUNTS none = {};
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &none, message), KOR_INVALID_PARAMETER);
}

// Every speed the link offers runs its own round through the plug, the others are skipped
// whatever their counts; the plug's frames each pass the data check.
TEST_F(SelkTraffic, ExternalLoopbackRunsEachSpeedTheLinkOffers) {
    ASSERT_NO_FATAL_FAILURE(StartNode());
    uint32_t speeds = 0;
    ASSERT_EQ(KorGetLinkCapabilities(node_->AdapterHandle, &speeds), KOR_SUCCESS);
    const uint32_t bits[] = {0x8, 0x20, 0x400, 0x800, 0x80, 0x1000, 0x200};
    uint32_t offered = 0;
    for (const uint32_t bit : bits) {
        offered += (speeds & bit) != 0 ? 1 : 0;
    }
    ASSERT_GE(offered, 2u) << std::hex << speeds;
    constexpr uint32_t kEach = 6;
    BRUN_SELK_EXTERNAL_COUNTS counts = {};
    counts.Mbps100 = counts.Gbps1 = counts.Gbps2_5 = counts.Gbps5 = counts.Gbps10 = counts.Gbps25 = counts.Gbps40 = kEach;
    char message[80] = {};
    SetFault("wire.loopback_plug", 1);
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message); });
    EXPECT_EQ(status, KOR_SUCCESS) << log;
    uint32_t rounds = 0;
    for (size_t at = log.find("External Loopback success"); at != std::string::npos;
         at = log.find("External Loopback success", at + 1)) {
        rounds++;
    }
    EXPECT_EQ(rounds, offered) << log;
    EXPECT_NE(log.find("ExternalLoopback test - successful.\n"), std::string::npos) << log;
}

// The 0x1589 board's copper PHY turns the frames back itself: its system-side loopback for the
// PHY loopback test, its line-side loopback for the external loopback test (at 10 Gb/s only, no
// plug needed). A PHY that takes the loopback bits but turns no frame fails both.
TEST_F(SelkTraffic, CopperPhyLoopbacksTurnTheFramesAndFailWhenThePhyDoesNot) {
    ASSERT_NO_FATAL_FAILURE(StartNode(0x1589));
    BRUN_SELK_EXTERNAL_COUNTS counts = {};
    counts.Gbps10 = 40;
    counts.Gbps40 = 40;  // not a speed of this board
    char message[80] = "stale";
    ASSERT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message), KOR_SUCCESS);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 40u) << "10 Gb/s alone";
    EXPECT_EQ(Model().dataPath().lastLoopback(), hostsim::wire::Loopback::Phy);
    EXPECT_EQ(Model().dataPath().loopback(), hostsim::wire::Loopback::None) << "the loopback is off again";

    SetFault("phy_loopback_ignored", 1);
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message), BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_STREQ(message, "External Loopback Test failed loopback at 10000Mbps.\n");
    EXPECT_EQ(Run(BRUN_TEST_PHY_LOOPBACK), BRUN_STATUS_PACKET_NOT_RECEIVED);
}

// A cable to another function (`hostsim connect`) takes the frames away from the sender: the
// external loopback needs the frames back, so it fails, and passes again once the plug is in.
TEST_F(SelkTraffic, ExternalLoopbackOverACableToAnotherFunction) {
    ASSERT_NO_FATAL_FAILURE(StartNodes({SelkFunction(kBus, 0, 0x1572), SelkFunction(kBus, 1, 0x1572)}));
    hostsim::wire::connectPorts(host(), *hostsim::PciLocation::parse("0000:5e:00.0"),
                                *hostsim::PciLocation::parse("0000:5e:00.1"), 3);
    BRUN_SELK_EXTERNAL_COUNTS counts = {};
    counts.Gbps40 = 10;
    char message[80] = {};
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message), BRUN_STATUS_PACKET_NOT_RECEIVED);
    const hostsim::wire::PortCounters far =
        hostsim::wire::readPortCounters(*host().function(*hostsim::PciLocation::parse("0000:5e:00.1")));
    EXPECT_GT(far.receivedFrames, 0u) << "the frames reached the far end of the cable";
    hostsim::wire::disconnectPort(host(), *hostsim::PciLocation::parse("0000:5e:00.0"));
    SetFault("wire.loopback_plug", 1);
    EXPECT_EQ(Run(BRUN_TEST_EXTERNAL_LOOPBACK, &counts, message), KOR_SUCCESS);
}

// The batch lock-step sends eight frames, then takes eight back and compares them.
TEST_F(SelkTraffic, BatchLockStepPassesOnACleanWireAndFailsOnACorruptedFrame) {
    ASSERT_NO_FATAL_FAILURE(StartMacLoopback());
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = 64;
    p.PacketsToReceive = 64;
    p.PacketSize = 512;
    p.PacketFormat = 0xFF020001;
    p.PacketVerifyPercentage = 100;
    p.VerifyReceiveData = 1;
    p.ConfirmEveryTransmit = 1;
    p.GenerateRandomPacketData = 1;
    volatile uint32_t stop = 0;
    (void)BrunResetStatistics(node_);
    EXPECT_EQ(_BrunSelkTestTransmitAndReceiveLockStep(node_, &p, node_->MacAddress, 0, nullptr, &stop), KOR_SUCCESS);
    EXPECT_EQ(node_->TestStatistics.PacketsSent, 64u);
    EXPECT_EQ(node_->TestStatistics.PacketsReceived, 64u);
    EXPECT_EQ(node_->TestStatistics.DataVerifySuccesses, 64u);

    // The third frame of a batch corrupted: the batch fails whichever frame it was.
    SetFault("wire.corrupt_every", 19);
    SetFault("wire.corrupt_byte", 60);
    (void)BrunResetStatistics(node_);
    EXPECT_EQ(_BrunSelkTestTransmitAndReceiveLockStep(node_, &p, node_->MacAddress, 0, nullptr, &stop),
              BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_NE(node_->TestStatistics.DataVerifyErrors, 0u);
    EXPECT_EQ(_BrunSelkTestTransmitAndReceiveLockStep(node_, &p, nullptr, 0, nullptr, &stop), KOR_INVALID_PARAMETER);
}

}  // namespace
