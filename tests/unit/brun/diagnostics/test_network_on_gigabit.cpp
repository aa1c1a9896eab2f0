// The network test (id 12) between the two ports of the default host's gigabit adapter joined
// by a cable: the second port is a responder, served from the first port's periodic callback,
// so the network run finds it and runs lock-step traffic against it. The wire's knobs fail the
// run with the status of what they break; the multi-speed form walks every speed the adapter
// offers and puts the link settings back. The IP security id reaches its slot after a reset.
#include <gtest/gtest.h>

#include <cstring>

#include "host/virtual_clock.h"
#include "kor_ops_logic.h"
#include "traffic_fixture.h"

namespace network_on_gigabit {

using traffic_test::GigabitTraffic;
using traffic_test::kFirstPort;
using traffic_test::kSecondPort;

// The responder the first port's callback serves; the dispatcher hands the callback the node.
BRUN_RESPONDER* g_responder = nullptr;

void ServeResponder(void*) {
    if (g_responder != nullptr && *g_responder->Stop != BRUN_STOP) {
        (void)_BrunResponderServe(g_responder);
    }
}

constexpr uint32_t kPreconfiguredPackets = 5000;
constexpr uint32_t kCallbackMs = 1;
// Probes of one responder search without an answer: attempt n sends 8 n.
constexpr uint64_t kProbesPerSearch = 8u * 45u;

class NetworkOnGigabit : public GigabitTraffic {
protected:
    void SetUp() override {
        GigabitTraffic::SetUp();
        Cable();
        // The responder's port, reset and started with both units on.
        ASSERT_EQ(_BrunStartAdapterForTest(second_, nullptr, nullptr, 1), KOR_SUCCESS);
    }
    void TearDown() override {
        if (g_responder != nullptr) {
            (void)_BrunResponderFinish(g_responder);
            g_responder = nullptr;
        }
        GigabitTraffic::TearDown();
    }
    void StartResponder() {
        ASSERT_EQ(_BrunResponderStart(&responder_, second_, &responderParameters_, &responderStop_), KOR_SUCCESS);
        g_responder = &responder_;
    }
    KOR_STATUS RunNetwork(const void* argument = nullptr) {
        return BrunPerformDiagnosticTest(first_, ServeResponder, kCallbackMs, BRUN_TEST_NETWORK, &stop_,
                                         const_cast<void*>(argument), nullptr);
    }

    BRUN_RESPONDER responder_ = {};
    BRUN_TXRX_PARAMETERS responderParameters_ = {};
    volatile uint32_t responderStop_ = 0;
    volatile uint32_t stop_ = 0;
};

TEST_F(NetworkOnGigabit, TheGigabitFamilyListsTheNetworkTest) {
    EXPECT_EQ(BrunIsTestSupported(first_, BRUN_TEST_NETWORK), 1u);
}

TEST_F(NetworkOnGigabit, FindsTheResponderAndEveryPacketComesBackUnchanged) {
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    const uint32_t fullDuplexGigabit = 0x20;
    for (const uint32_t* argument : {(const uint32_t*)nullptr, &fullDuplexGigabit}) {
        EXPECT_EQ(RunNetwork(argument), KOR_SUCCESS);
        const BRUN_TEST_STATISTICS& s = first_->TestStatistics;
        EXPECT_EQ(s.PacketsSent, kPreconfiguredPackets);
        EXPECT_EQ(s.DataVerifySuccesses, kPreconfiguredPackets) << "every echo compared equal";
        EXPECT_EQ(s.DataVerifyErrors, 0u);
        EXPECT_EQ(memcmp(responder_.Peer, first_->MacAddress, 6), 0) << "the search named the responder's peer";
    }
}

// Each fault of the cable ends the run with its own status; a search that finds nobody is
// tried three times.
struct FaultCase {
    const char* name;
    const char* knob;  // on the first port's side of the cable; nullptr: no responder at all
    int64_t value;
    KOR_STATUS expected;
};
const FaultCase kFaults[] = {
    {"CorruptedEcho", "wire.corrupt_every", 7, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    {"LostEcho", "wire.drop_every", 11, BRUN_STATUS_PACKET_NOT_RECEIVED},
    {"LinkDown", "wire.link_down", 1, BRUN_STATUS_ADAPTER_HAS_NO_LINK},
    {"NoResponder", nullptr, 0, BRUN_STATUS_RESPONDER_NOT_FOUND},
};

class NetworkFaults : public NetworkOnGigabit, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NetworkFaults, TheRunFailsWithTheStatusOfWhatTheWireBroke) {
    const FaultCase& c = GetParam();
    if (c.knob != nullptr) {
        ASSERT_NO_FATAL_FAILURE(StartResponder());
        SetKnob(kFirstPort, c.knob, c.value);
        SetKnob(kFirstPort, "wire.corrupt_byte", 60);
    }
    const uint64_t before = Offered(kFirstPort);
    EXPECT_EQ(RunNetwork(), c.expected);
    if (c.knob == nullptr) {
        EXPECT_EQ(Offered(kFirstPort) - before, 3 * kProbesPerSearch) << "three searches, then it gives up";
    } else if (c.expected != BRUN_STATUS_ADAPTER_HAS_NO_LINK) {
        EXPECT_LT(first_->TestStatistics.DataVerifySuccesses, kPreconfiguredPackets) << "the run ended at the fault";
    }
}

INSTANTIATE_TEST_SUITE_P(Cable, NetworkFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(NetworkOnGigabit, ALostEchoIsRetriedUpToTheSixthRun) {
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    ASSERT_EQ(BrunRegisterTxRxCallback(first_, ServeResponder, kCallbackMs, nullptr), KOR_SUCCESS);
    SetKnob(kFirstPort, "wire.drop_every", 3);
    volatile uint32_t stop = 0;
    const auto elapsedMs = [&](uint8_t retry) {
        const uint64_t before = hostsim::VirtualClock(dir()).offsetNs() / 1000000ull;
        EXPECT_EQ(_BrunRunNetworkTest(first_, nullptr, 100, retry, &stop), BRUN_STATUS_PACKET_NOT_RECEIVED);
        return hostsim::VirtualClock(dir()).offsetNs() / 1000000ull - before;
    };
    const uint64_t once = elapsedMs(0);
    const uint64_t retried = elapsedMs(1);
    // Five more runs, each waiting at least a second for its link to settle, and the 3 s pause
    // before the sixth.
    EXPECT_GE(retried, once + 5 * 1000 + 3000) << "once: " << once << " ms";
}

// The multi-speed form against the responder: every speed the gigabit copper port offers runs
// and the link settings are back as they were.
class MultispeedNetwork : public NetworkOnGigabit {};

TEST_F(MultispeedNetwork, EverySpeedRunsAndTheLinkSettingsAreRestored) {
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    ASSERT_EQ(BrunRegisterTxRxCallback(first_, ServeResponder, kCallbackMs, nullptr), KOR_SUCCESS);
    KOR_LINK_SETTINGS before = {};
    before.Size = sizeof(before);
    ASSERT_EQ(KorGetLinkSettings(first_->AdapterHandle, &before), KOR_SUCCESS);
    EXPECT_EQ(BrunTestMultispeedNetwork(first_, 40, 1, &stop_), KOR_SUCCESS);
    KOR_LINK_SETTINGS after = {};
    after.Size = sizeof(after);
    ASSERT_EQ(KorGetLinkSettings(first_->AdapterHandle, &after), KOR_SUCCESS);
    // Autonegotiation and the advertised and forced speeds are back; the loopback word reads
    // "none" where it was "as it is".
    EXPECT_EQ(BRUN_LINK_AUTONEG_ENABLED(after), BRUN_LINK_AUTONEG_ENABLED(before));
    EXPECT_EQ(BRUN_LINK_ADVERTISED_SPEED_DUPLEX(after), BRUN_LINK_ADVERTISED_SPEED_DUPLEX(before));
    EXPECT_EQ(BRUN_LINK_FORCED_SPEED_DUPLEX(after), BRUN_LINK_FORCED_SPEED_DUPLEX(before));
    EXPECT_EQ(first_->TestStatistics.DataVerifySuccesses, 40u) << "the last speed's run";
    EXPECT_GE(responder_.Echoed, 5u * 40u) << "five speeds (10 and 100 Mb/s both duplexes, 1 Gb/s), 40 packets each";
}

TEST_F(MultispeedNetwork, APartnerWithoutTheLowestSpeedFailsTheWalkThere) {
    ASSERT_NO_FATAL_FAILURE(StartResponder());
    ASSERT_EQ(BrunRegisterTxRxCallback(first_, ServeResponder, kCallbackMs, nullptr), KOR_SUCCESS);
    SetKnob(kFirstPort, "partner_speeds", 0x20);  // the partner offers only 1000 Mb/s full duplex
    EXPECT_EQ(BrunTestMultispeedNetwork(first_, 40, 1, &stop_), BRUN_STATUS_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(first_->TestStatistics.DataVerifySuccesses, 0u) << "the walk stopped at 10 Mb/s";
}

KOR_STATUS NoSpeeds(KOR_ADAPTER_HANDLE, uint32_t* speeds) {
    *speeds = 0;
    return KOR_SUCCESS;
}

TEST_F(MultispeedNetwork, AnAdapterOfferingNoSpeedIsNotReportedAsPassing) {
    _KorGetAdapterFromHandle(first_->AdapterHandle)->Operations.GetLinkCapabilities = NoSpeeds;
    const uint64_t before = Offered(kFirstPort);
    EXPECT_EQ(BrunTestMultispeedNetwork(first_, 40, 1, &stop_), BRUN_STATUS_TEST_NOT_SUPPORTED);
    EXPECT_EQ(Offered(kFirstPort), before) << "nothing was sent";
    EXPECT_EQ(BrunTestMultispeedNetwork(first_, 40, 1, nullptr), KOR_INVALID_PARAMETER);
}

// The IP security id: its record is required, and the family's slot runs after a reset.
struct IpSecuritySlot {
    static inline int calls = 0;
    static inline void* record = nullptr;
    static KOR_STATUS Run(BRUN_ADAPTER_NODE* node, void* parameters, volatile uint32_t*) {
        calls++;
        record = parameters;
        EXPECT_EQ(node->TestState, BRUN_STATE_BUSY);
        return 0xC86B800B;
    }
};

TEST_F(NetworkOnGigabit, IpSecurityReachesItsSlotOrAnswersNotImplemented) {
    BRUN_TXRX_PARAMETERS record = {};
    EXPECT_EQ(BrunPerformDiagnosticTest(first_, nullptr, 0, BRUN_TEST_IP_SECURITY, &stop_, nullptr, nullptr),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunPerformDiagnosticTest(first_, nullptr, 0, BRUN_TEST_IP_SECURITY, &stop_, &record, nullptr),
              KOR_NOT_IMPLEMENTED)
        << "the gigabit family installs no IP security test";
    first_->Diagnostics.BrunFuncTestIpSecurity = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(IpSecuritySlot::Run);
    IpSecuritySlot::calls = 0;
    EXPECT_EQ(BrunPerformDiagnosticTest(first_, nullptr, 0, BRUN_TEST_IP_SECURITY, &stop_, &record, nullptr),
              0xC86B800Bu)
        << "the slot's own status comes back";
    EXPECT_EQ(IpSecuritySlot::calls, 1);
    EXPECT_EQ(IpSecuritySlot::record, &record);
    EXPECT_EQ(first_->TestState, BRUN_STATE_IDLE);
}

}  // namespace network_on_gigabit
