// The 10-gigabit tests between two functions joined by a cable (`hostsim connect`), on virtual
// time: the engine's time-sync loops bring the secondary clock to the primary's, fail when the
// adapter latches no time stamps and refuse a step beyond their bound; the responder echoes
// what its partner sends until the partner's stop command and fails when nothing comes back; the
// time to link is measured on a live cable and fails when the port never links. Tqk and Vqh
// mask the firmware's events around the responder and the time to link.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "brun_packet_builder.h"
#include "diag/parvox_diag_peer.h"
#include "shared/parvox_aci.h"
#include "test_parvox_loopback_fixture.h"
#include "time_sync_peers.h"

namespace parvoxitest {
namespace {

using time_sync_test::TimeSyncPeers;

constexpr uint32_t kTimeSyncOffload = 0x10000;
constexpr uint64_t kNsPerMs = 1'000'000;
// Two reads of the clocks a few register accesses apart: agreement within this, against clocks
// milliseconds apart, is convergence.
constexpr uint64_t kAgreementNs = 200'000;
constexpr int64_t kCableDelayUs = 5;
constexpr KOR_STATUS kTimeSyncFailed = 0xC86B8017;
constexpr uint32_t kLegacyDescriptors = 0;
constexpr uint32_t kAdvancedDescriptors = 1;

class ParvoxPeers : public ParvoxLoopback {
protected:
    // Two functions of one generation on a 3-metre cable, both opened for traffic.
    void StartPair(uint16_t deviceId) {
        ASSERT_NO_FATAL_FAILURE(StartNode(deviceId, {PartnerFunction(deviceId)}));
        hostsim::wire::connectPorts(host(), *hostsim::PciLocation::parse(LocationText(kBus, 0)),
                                    *hostsim::PciLocation::parse(LocationText(kBus + 1, 0)), 3);
        partner_ = BrunGetNthAdapter(list_, 1);
        ASSERT_NE(partner_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, partner_), KOR_SUCCESS);
    }
    static nlohmann::json PartnerFunction(uint16_t deviceId) {
        nlohmann::json f = ParvoxFunction(deviceId, kBus + 1);
        f["revision"] = "0x01";
        return f;
    }
    void OnBoth(const char* knob, int64_t value) {
        SetFault(knob, value, LocationText(kBus, 0));
        SetFault(knob, value, LocationText(kBus + 1, 0));
    }

    BRUN_ADAPTER_NODE* partner_ = nullptr;
};

// ---- Time sync ------------------------------------------------------------------------------------

struct TimeSyncCase {
    const char* name;
    uint16_t deviceId;
    uint64_t nsPerTick;  // what one unit of the generation's system time is worth
};

class ParvoxTimeSyncPeers : public ParvoxPeers, public ::testing::WithParamInterface<TimeSyncCase> {
protected:
    void Prepare() {
        ASSERT_NO_FATAL_FAILURE(StartPair(GetParam().deviceId));
        peers_.Nodes[0] = node_;
        peers_.Nodes[1] = partner_;
        peers_.PrepareRecords(kTimeSyncOffload);  // started with the clock's offload on
        for (int i = 0; i < 2; i++) {
            ASSERT_NE(peers_.Slot(i), nullptr) << "the generation offers both loops";
            ASSERT_EQ(_BrunStartAdapterForTest(peers_.Nodes[i], &peers_.Records[i].TxRx, nullptr, 1), KOR_SUCCESS);
        }
        HoldTheClock();
    }
    // The records of both sides. The side whose slot loops chooses its descriptors itself; the
    // side the harness runs pass by pass gets the ones its slot would choose.
    void PrepareRecords(int looping) {
        peers_.PrepareRecords(kTimeSyncOffload);
        for (int i = 0; i < 2; i++) {
            peers_.Records[i].IncrementValue = GetParam().nsPerTick;
        }
        const KOR_ADAPTER_HANDLE peer = peers_.Nodes[1 - looping]->AdapterHandle;
        ASSERT_EQ(KorSetTxDescriptorType(peer, kAdvancedDescriptors), KOR_SUCCESS);
        ASSERT_EQ(KorSetRxDescriptorType(peer, kAdvancedDescriptors), KOR_SUCCESS);
    }
    int64_t Ns(int64_t ticks) const { return ticks * (int64_t)GetParam().nsPerTick; }
    int64_t Ticks(int64_t ns) const { return ns / (int64_t)GetParam().nsPerTick; }
    // From here the host's clock moves only by what the program waits, and the cable takes a
    // fixed time.
    void HoldTheClock() {
        OnBoth("wire.delay_us", kCableDelayUs);
        hostsim::VirtualClock(dir()).hold(true);
    }

    TimeSyncPeers peers_;
};

TEST_P(ParvoxTimeSyncPeers, TheSecondaryClockMeetsThePrimarysFromEitherLoop) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    for (const int looping : {0, 1}) {
        SCOPED_TRACE(looping == 0 ? "the primary's slot loops" : "the secondary's slot loops");
        ASSERT_NO_FATAL_FAILURE(PrepareRecords(looping));
        // The primary 5 ms ahead of the secondary.
        ASSERT_EQ(KorAdjustSystemTime(node_->AdapterHandle, Ticks(5 * (int64_t)kNsPerMs)), KOR_SUCCESS);
        const int64_t before = Ns(peers_.SecondaryOffset());
        ASSERT_GT(std::llabs(before), (long long)kAgreementNs) << "the clocks start apart";
        const int64_t outstanding = OutstandingAllocations();
        KOR_STATUS primary = 1;
        KOR_STATUS secondary = 1;
        ASSERT_NO_FATAL_FAILURE(peers_.RunLoops(looping, &primary, &secondary));
        EXPECT_EQ(primary, KOR_SUCCESS);
        EXPECT_EQ(secondary, KOR_SUCCESS);
        const BRUN_TIMESYNC_PARAMETERS& p = peers_.Records[0];
        const BRUN_TIMESYNC_PARAMETERS& s = peers_.Records[1];
        EXPECT_GE(s.DelayResponsesReceived, peers_.Exchanges) << "the run ended on its exchanges";
        EXPECT_EQ(p.FollowUpsSent, p.SyncsSent);
        EXPECT_EQ(p.DelayResponsesSent, p.DelayRequestsReceived);
        EXPECT_EQ(s.RefusedSteps, 0u);
        EXPECT_GT(s.PathDelay, 0) << "the cable takes time";
        EXPECT_LT(Ns(s.PathDelay), (int64_t)kAgreementNs);
        EXPECT_LT(std::llabs(Ns(peers_.SecondaryOffset())), (long long)kAgreementNs) << "offset before: " << before;
        EXPECT_EQ(OutstandingAllocations(), outstanding) << "the loops free what they allocate";
        EXPECT_EQ(KorGetTxDescriptorType(peers_.Nodes[looping]->AdapterHandle), kLegacyDescriptors)
            << "the slot puts the legacy descriptors back";
    }
}

TEST_P(ParvoxTimeSyncPeers, WithoutTimeStampsNoExchangeCompletesAndTheClockStaysPut) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ASSERT_EQ(KorAdjustSystemTime(node_->AdapterHandle, Ticks(5 * (int64_t)kNsPerMs)), KOR_SUCCESS);
    const int64_t before = peers_.SecondaryOffset();
    ASSERT_NO_FATAL_FAILURE(PrepareRecords(0));
    OnBoth("ptp_no_timestamp", 1);
    KOR_STATUS primary = 0;
    KOR_STATUS secondary = 0;
    ASSERT_NO_FATAL_FAILURE(peers_.RunLoops(0, &primary, &secondary));
    EXPECT_EQ(primary, kTimeSyncFailed);
    EXPECT_EQ(secondary, kTimeSyncFailed);
    EXPECT_EQ(peers_.Records[0].FollowUpsSent, 0u);
    EXPECT_EQ(peers_.Records[1].DelayResponsesReceived, 0u);
    EXPECT_LT(std::llabs(Ns(peers_.SecondaryOffset() - before)), (long long)kAgreementNs);
}

TEST_P(ParvoxTimeSyncPeers, APeerStepBeyondTheBoundIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    // 100 s ahead: beyond the 64 s the secondary steps by at most.
    ASSERT_EQ(KorAdjustSystemTime(node_->AdapterHandle, Ticks(100'000 * (int64_t)kNsPerMs)), KOR_SUCCESS);
    const int64_t before = peers_.SecondaryOffset();
    ASSERT_NO_FATAL_FAILURE(PrepareRecords(1));
    KOR_STATUS primary = 0;
    KOR_STATUS secondary = 0;
    ASSERT_NO_FATAL_FAILURE(peers_.RunLoops(1, &primary, &secondary));
    EXPECT_EQ(primary, KOR_SUCCESS);
    EXPECT_EQ(secondary, kTimeSyncFailed);
    // Every exchange that completed was refused; none reached the averaging.
    const BRUN_TIMESYNC_PARAMETERS& s = peers_.Records[1];
    EXPECT_GE(s.DelayResponsesReceived, peers_.Exchanges);
    EXPECT_GT(s.RefusedSteps, 0u);
    EXPECT_EQ(s.AdjustmentCount, 0u);
    EXPECT_LT(std::llabs(Ns(peers_.SecondaryOffset() - before)), (long long)kAgreementNs) << "the clock was not stepped";
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxTimeSyncPeers,
                         // Up to Tqd the clock counts 16-ns ticks, later ones nanoseconds.
                         ::testing::Values(TimeSyncCase{"tqb", kTqb, 16}, TimeSyncCase{"Tqe", kTqe, 1},
                                           TimeSyncCase{"Tqk", kTqk, 1}, TimeSyncCase{"Vqh", kVqh, 1}),
                         [](const ::testing::TestParamInfo<TimeSyncCase>& info) { return info.param.name; });

TEST_F(ParvoxPeers, TqaOffersNoTimeSyncLoops) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqa));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestTimesyncPrimaryMode, nullptr);
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestTimesyncSecondaryMode, nullptr);
}


// ---- Responder --------------------------------------------------------------------------------

constexpr uint32_t kResponderFrames = 20;
// Callbacks (a millisecond or more apart) after which a responder that never got the stop
// command is stopped by its caller.
constexpr uint32_t kResponderCallbackLimit = 400;

// The partner's side of a responder run, driven from the responder loop's periodic callback:
// one diagnostic frame to the responder each time until all are out, every echo taken in, then
// the stop command; the caller's stop word only when the responder never stops.
struct Partner {
    BRUN_ADAPTER_NODE* Self;
    BRUN_ADAPTER_NODE* Responder;
    volatile uint32_t* ResponderStop;
    BRUN_TXRX_PARAMETERS Parameters;
    uint32_t Sent;
    uint32_t Echoes;
    uint32_t Swapped;  // echoes addressed back to the partner from the responder
    bool StopSent;
    uint32_t Callbacks;
    uint8_t Buffer[BRUN_PACKET_BUFFER_SIZE];

    static void Pass(void* context) {
        Partner* p = static_cast<Partner*>(context);
        const KOR_ADAPTER_HANDLE h = p->Self->AdapterHandle;
        for (;;) {
            uint32_t size = sizeof(p->Buffer);
            uint32_t word = 0;
            if (KorReceiveData(h, p->Buffer, &size, &word) != KOR_SUCCESS) {
                break;
            }
            p->Echoes++;
            if (memcmp(p->Buffer, p->Self->MacAddress, 6) == 0 &&
                memcmp(p->Buffer + 6, p->Responder->MacAddress, 6) == 0) {
                p->Swapped++;
            }
        }
        if (p->Sent < kResponderFrames) {
            const uint32_t length = BrunBuildPacket(p->Self, &p->Parameters, p->Responder->MacAddress, 0, nullptr,
                                                    p->Buffer);
            if (length != 0 && _BrunSendOnePacket(p->Self, &p->Parameters, 0, p->Buffer, length, nullptr) == KOR_SUCCESS) {
                p->Sent++;
            }
        } else if (!p->StopSent && p->Echoes >= kResponderFrames) {
            p->StopSent = BrunSendCommandPacket(p->Self, p->Responder->MacAddress, BRUN_COMMAND_STOP, nullptr, 0) ==
                          KOR_SUCCESS;
        }
        if (++p->Callbacks > kResponderCallbackLimit) {
            *p->ResponderStop = BRUN_STOP;
        }
    }
};

struct ResponderCase {
    const char* name;
    uint16_t deviceId;
};

class ParvoxResponder : public ParvoxPeers, public ::testing::WithParamInterface<ResponderCase> {
protected:
    void SetUp() override {
        ParvoxPeers::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartPair(GetParam().deviceId));
        partner_side_ = std::make_unique<Partner>();
        Partner& p = *partner_side_;
        p.Self = node_;
        p.Responder = partner_;
        p.ResponderStop = &stop_;
        p.Parameters.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
        p.Parameters.PacketSize = 256;
        p.Parameters.TxPacketPacingDisabled = 1;
        ASSERT_EQ(_BrunStartAdapterForTest(node_, &p.Parameters, nullptr, 1), KOR_SUCCESS);
    }
    // The responder's slot on the second function, its partner served from its callback.
    KOR_STATUS RunResponder() {
        typedef KOR_STATUS (*Slot)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);
        const Slot slot = reinterpret_cast<Slot>(partner_->Diagnostics.BrunFuncTestResponder);
        if (slot == nullptr) {
            return KOR_NOT_IMPLEMENTED;
        }
        EXPECT_EQ(BrunRegisterTxRxCallback(partner_, Partner::Pass, 1, partner_side_.get()), KOR_SUCCESS);
        BRUN_TXRX_PARAMETERS parameters = {};
        const KOR_STATUS status = slot(partner_, &parameters, nullptr, &stop_);
        (void)BrunUnregisterTxRxCallback(partner_);
        return status;
    }

    std::unique_ptr<Partner> partner_side_;
    volatile uint32_t stop_ = 0;
};

TEST_P(ParvoxResponder, EchoesEveryFrameBackToItsPartnerUntilThePartnerStopsIt) {
    EXPECT_EQ(RunResponder(), KOR_SUCCESS);
    const Partner& p = *partner_side_;
    EXPECT_EQ(p.Sent, kResponderFrames);
    EXPECT_EQ(p.Echoes, kResponderFrames);
    EXPECT_EQ(p.Swapped, kResponderFrames) << "each echo goes back from the responder to its partner";
    EXPECT_TRUE(p.StopSent);
    EXPECT_LE(p.Callbacks, kResponderCallbackLimit) << "the stop command ended the run, not its caller";
    EXPECT_EQ(partner_->TestStatistics.PacketsReceived, kResponderFrames);
}

TEST_P(ParvoxResponder, NothingArrivingFailsTheRun) {
    SetFault("wire.drop_every", 1, LocationText(kBus, 0));  // every frame of the partner lost
    EXPECT_EQ(RunResponder(), BRUN_STATUS_TOO_MANY_MISSING_PACKETS);
    EXPECT_EQ(partner_side_->Echoes, 0u);
    EXPECT_EQ(partner_->TestStatistics.PacketsReceived, 0u);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxResponder,
                         ::testing::Values(ResponderCase{"tqa", kTqa}, ResponderCase{"Tqe", kTqe},
                                           ResponderCase{"Tqk", kTqk}, ResponderCase{"Vqh", kVqh}),
                         [](const ::testing::TestParamInfo<ResponderCase>& info) { return info.param.name; });

// On Tqk and Vqh the run needs the firmware to mask its events: a refusal ends it before any
// frame is answered.
TEST_F(ParvoxPeers, ATqkResponderWhoseFirmwareRefusesTheEventMaskAnswersNothing) {
    ASSERT_NO_FATAL_FAILURE(StartPair(kTqk));
    SetFault("fw_fail_opcode", PARVOX_ACI_OPC_SET_EVENT_MASK, LocationText(kBus + 1, 0));
    volatile uint32_t stop = 0;
    BRUN_TXRX_PARAMETERS parameters = {};
    EXPECT_EQ(_BrunTqkTestResponder(partner_, &parameters, nullptr, &stop), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_BrunTqkTestResponder(nullptr, &parameters, nullptr, &stop), KOR_INVALID_PARAMETER);
}


// ---- Time to link ---------------------------------------------------------------------------------

class ParvoxTimeToLink : public ParvoxPeers, public ::testing::WithParamInterface<ResponderCase> {};

TEST_P(ParvoxTimeToLink, MeasuredOnALiveCableAndFailedWhenThePortNeverLinks) {
    ASSERT_NO_FATAL_FAILURE(StartPair(GetParam().deviceId));
    ASSERT_EQ(node_->Diagnostics.BrunFuncTestTimeToLink,
              reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTqkTestTimeToLink));
    uint32_t ms = BRUN_TIME_TO_LINK_FAILED;
    ASSERT_EQ(_BrunTqkTestTimeToLink(node_, nullptr, 0, &ms), KOR_SUCCESS);
    EXPECT_NE(ms, BRUN_TIME_TO_LINK_FAILED);
    volatile uint32_t stop = 0;
    EXPECT_NE(BrunTestTimeToLink(node_, nullptr, 0, &stop), BRUN_TIME_TO_LINK_FAILED) << "through the entry point";

    // The line is down, from either end of the cable: the port never links.
    for (uint32_t end : {(uint32_t)kBus, (uint32_t)kBus + 1}) {
        SCOPED_TRACE(end);
        SetFault("wire.link_down", 1, LocationText(end, 0));
        ms = 0;
        ASSERT_EQ(_BrunTqkTestTimeToLink(node_, nullptr, 0, &ms), KOR_SUCCESS);
        EXPECT_EQ(ms, BRUN_TIME_TO_LINK_FAILED);
        SetFault("wire.link_down", 0, LocationText(end, 0));
    }
    ASSERT_EQ(_BrunTqkTestTimeToLink(node_, nullptr, 0, &ms), KOR_SUCCESS);
    EXPECT_NE(ms, BRUN_TIME_TO_LINK_FAILED) << "the line is back";

    // A firmware that refuses the event mask: nothing is measured.
    SetFault("fw_fail_opcode", PARVOX_ACI_OPC_SET_EVENT_MASK, LocationText(kBus, 0));
    ms = 1234;
    EXPECT_EQ(_BrunTqkTestTimeToLink(node_, nullptr, 0, &ms), BRUN_STATUS_HW_CONFIGURATION_FAILURE);
    EXPECT_EQ(ms, 1234u);
    EXPECT_EQ(_BrunTqkTestTimeToLink(node_, nullptr, 0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_BrunTqkTestTimeToLink(nullptr, nullptr, 0, &ms), KOR_INVALID_PARAMETER);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxTimeToLink,
                         ::testing::Values(ResponderCase{"Tqk", kTqk}, ResponderCase{"Vqh", kVqh}),
                         [](const ::testing::TestParamInfo<ResponderCase>& info) { return info.param.name; });

TEST_F(ParvoxPeers, BeforeTqkTheTimeToLinkSlotStaysEmpty) {
    ASSERT_NO_FATAL_FAILURE(StartNode(kTqe));
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestTimeToLink, nullptr);
    EXPECT_EQ(node_->Diagnostics.BrunFuncTestResponder,
              reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunGenericTestResponder));
}

}  // namespace
}  // namespace parvoxitest
