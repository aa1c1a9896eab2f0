// The feature test entry points on the test family's adapter: the record each hands its slot,
// the tag variants the capability word selects, the offload bit a test needs, the empty slot,
// and the entry points without a record (congestion-notification receive, alarms, self tests).
#include <gtest/gtest.h>

#include <vector>

#include "diagnostics_fixture.h"

namespace {

using diagnostics_test::DiagnosticsHost;

// Each tag is one bit, used in two places: in the capability word a test sets, and in the
// EnableOffloads value expected from the matching variant, alone for the checksum tests or
// combined with the test's own bit for RSS and SCTP.
constexpr uint32_t kCtsL2 = 0x10000000;
constexpr uint32_t kCtsL3 = 0x20000000;
constexpr uint32_t kSia = 0x40000000;

// The parameters are copied by value, so a test can read the record after the slot has returned.
// The `value` pointer is kept only to be compared with null or with the caller's address, and what
// it pointed to is read through `settings`.
struct SlotCall {
    BRUN_TXRX_PARAMETERS parameters;
    void* value;
    KOR_LINK_SETTINGS settings;  // what `value` pointed to, for the rows that pass link settings
};
// The slots are plain functions without a context argument, so they report through namespace-scope
// state. SetUp empties this log and the answers for each test, and tests that loop over rows clear
// the log themselves where they count calls per row.
std::vector<SlotCall> g_calls;
std::vector<KOR_STATUS> g_answers;  // one per call; the last repeats

// The slot must log its call before asking for the answer, because the answer is chosen by the
// number of calls logged so far. With no answers set, each call succeeds.
KOR_STATUS Answer() {
    if (g_answers.empty()) {
        return KOR_SUCCESS;
    }
    // The newest call's zero-based position picks the answer, and positions past the end take the
    // last one. With two answers, the first call gets entry 0, while the second and third calls
    // both get entry 1.
    const size_t n = g_calls.size() - 1;
    return g_answers[n < g_answers.size() ? n : g_answers.size() - 1];
}

KOR_STATUS RecordingSlot(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* value,
                         volatile uint32_t*) {
    SlotCall call{*parameters, value, {}};
    if (value != nullptr) {
        // The settings are copied while the call is still running, since the pointer may refer to
        // storage that lives only as long as the entry point.
        call.settings = *value;
    }
    g_calls.push_back(call);
    return Answer();
}

uint32_t g_bcnIndexes[16];
KOR_STATUS BcnRxSlot(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS* parameters, uint32_t index, volatile uint32_t*) {
    // The store comes before the push, so the log's size is still this call's own position: the
    // first call writes element 0. The modulo keeps an unexpected seventeenth call inside the
    // array.
    g_bcnIndexes[g_calls.size() % 16] = index;
    g_calls.push_back({*parameters, nullptr, {}});
    return Answer();
}

// Its arguments are ignored. What counts is that the operation pointer is filled, because test 36
// is refused while it is empty.
KOR_STATUS BcnFilterPresent(KOR_ADAPTER_HANDLE, uint8_t, uint8_t, uint16_t, uint8_t) { return KOR_SUCCESS; }

// An empty entry is logged so that calls can be counted and answers picked by position. When two
// slots share this function, the order in which they are called decides which answer each one
// gets.
KOR_STATUS NodeSlot(BRUN_ADAPTER_NODE*) {
    g_calls.push_back({});
    return Answer();
}

// SetUp does not empty this list, so a test that reads it has to clear it first.
std::vector<uint32_t> g_qavIds;
KOR_STATUS QavSlot(BRUN_ADAPTER_NODE*, uint32_t id, void*, volatile uint32_t*) {
    g_qavIds.push_back(id);
    return KOR_SUCCESS;
}

// The fixture gives each test a node and its adapter, with an empty call log and no scripted
// answers. Tests fill the slots they need and go through Run, so the dispatch by test id is
// exercised along with the entry point.
class FeatureEntryPoints : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        g_calls.clear();
        g_answers.clear();
        // The base set-up has to come first, because the lookup reads the handle from node_.
        adapter_ = _KorGetAdapterFromHandle(node_->AdapterHandle);
    }
    // The whole word is replaced, not merged, so a row's capabilities never include bits left by
    // the row before it.
    void SetCapabilities(uint32_t bits) { adapter_->OffloadCapabilities = bits; }
    // Each run gets a fresh stop flag of zero that lives until the dispatcher returns. The
    // argument is what becomes the slot's link settings in the tests that pass them on.
    KOR_STATUS Run(BRUN_TEST_ID id, void* argument = nullptr) {
        volatile uint32_t stop = 0;
        return BrunPerformDiagnosticTest(node_, nullptr, 0, id, &stop, argument, nullptr);
    }
    // A failed query gives 0, which the expected VLAN bound below turns into its minimum of 64.
    uint32_t MaxFrame() {
        uint32_t size = 0;
        return KorGetMaxFrameSize(node_->AdapterHandle, &size) == KOR_SUCCESS ? size : 0;
    }
    KorAdapter* adapter_ = nullptr;
};

// Without all three tags the slot runs once with 15000 packets. With all three it runs four times,
// first untagged and then once per tag, with 3500 packets each.
TEST_F(FeatureEntryPoints, TheChecksumTestsRepeatTheSlotForEachTagOnlyWhenAllThreeAreOffered) {
    node_->Diagnostics.BrunFuncTestTxChecksumOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestRxChecksumOffload = loopback_family::Slot(RecordingSlot);
    struct Case {
        BRUN_TEST_ID id;
        uint32_t capabilities;
        std::vector<int32_t> offloads;
        std::vector<uint64_t> formats;  // empty: the record's format stays 0
        uint64_t packets;
    };
    const Case cases[] = {
        {20, 0, {1}, {}, 15000},
        {20, kCtsL2 | kSia, {1}, {}, 15000},  // two of the three tags are not enough
        {20, kCtsL2 | kCtsL3 | kSia, {1, (int32_t)kCtsL2, (int32_t)kCtsL3, (int32_t)kSia}, {}, 3500},
        {21, 0, {16}, {0xFF1F0001}, 15000},
        {21,
         kCtsL2 | kCtsL3 | kSia,
         {16, (int32_t)kCtsL2, (int32_t)kCtsL3, (int32_t)kSia},
         {0xFF1F0001, 0xFF2D0001, 0xFF2E0001, 0xFF2F0001},
         3500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " capabilities " << std::hex << c.capabilities);
        g_calls.clear();
        SetCapabilities(c.capabilities);
        EXPECT_EQ(Run(c.id), KOR_SUCCESS);
        // This has to be a fatal assertion: the loop below uses the call's position to index the
        // row's expected offloads and formats, so a surplus call would read past their ends.
        ASSERT_EQ(g_calls.size(), c.offloads.size());
        for (size_t i = 0; i < g_calls.size(); ++i) {
            const BRUN_TXRX_PARAMETERS& p = g_calls[i].parameters;
            EXPECT_EQ(p.EnableOffloads, c.offloads[i]);
            EXPECT_EQ(p.PacketFormat, c.formats.empty() ? 0u : c.formats[i]);
            EXPECT_EQ(p.PacketsToSend, c.packets);
            EXPECT_EQ(p.PacketSize, 1008u);
            EXPECT_EQ(p.PacketVerifyPercentage, 100u);
            EXPECT_EQ(p.MinRandomPacketSize, 64u);
            EXPECT_TRUE(p.ClearStatsCounts && p.ConfirmEveryTransmit && p.GenerateRandomPacketData &&
                        p.GenerateRandomPayloadData && p.GenerateRandomPacketSize && p.VerifyReceiveData);
        }
    }
}

TEST_F(FeatureEntryPoints, AFailingVariantEndsTheSeriesWithItsStatus) {
    node_->Diagnostics.BrunFuncTestTxChecksumOffload = loopback_family::Slot(RecordingSlot);
    SetCapabilities(kCtsL2 | kCtsL3 | kSia);
    // The third answer is a success on purpose. If the series went on after the failure, the later
    // variants would succeed and a last-status result would hide the failing one.
    g_answers = {KOR_SUCCESS, BRUN_STATUS_PACKET_FAILED_VALIDATION, KOR_SUCCESS};
    EXPECT_EQ(Run(20), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_EQ(g_calls.size(), 2u) << "the CTS L3 and SIA variants do not run";
}

TEST_F(FeatureEntryPoints, TheRssAndSctpTestsRunTheVariantsTheirTagsAllow) {
    node_->Diagnostics.BrunFuncTestRssOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestSctpTxCrcOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestSctpRxCrcOffload = loopback_family::Slot(RecordingSlot);
    struct Case {
        BRUN_TEST_ID id;
        uint32_t capabilities;
        std::vector<int32_t> offloads;
    };
    // A tagged variant's offload word is the test's own bit combined with the tag, as in 0x1000000
    // | 0x20000000 = 0x21000000. RSS takes each offered tag on its own, so L3 alone adds one run,
    // while the SCTP tests add their two tagged runs only when L2 and SIA are both present.
    const Case cases[] = {
        {41, 0x1000000 | kCtsL3, {0x1000000, 0x21000000}},
        {41, 0x1000000 | kCtsL2 | kSia, {0x1000000, 0x11000000, 0x41000000}},
        {33, 0x200000 | kCtsL2, {0x200000}},  // the tagged SCTP variants need both tags
        {33, 0x200000 | kCtsL2 | kSia, {0x200000, 0x10200000, 0x40200000}},
        {40, 0x400000 | kCtsL2 | kSia, {0x400000, 0x10400000, 0x40400000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " capabilities " << std::hex << c.capabilities);
        g_calls.clear();
        SetCapabilities(c.capabilities);
        EXPECT_EQ(Run(c.id), KOR_SUCCESS);
        std::vector<int32_t> seen;
        for (const SlotCall& call : g_calls) {
            seen.push_back(call.parameters.EnableOffloads);
        }
        EXPECT_EQ(seen, c.offloads);
        // The two SCTP tests share the record fields checked here, while the RSS record is
        // recognised by its larger minimum size of 74 bytes.
        if (c.id != 41) {
            EXPECT_EQ(g_calls[0].parameters.AcceptBroadcastPackets, 1);
            EXPECT_EQ(g_calls[0].parameters.MaxRandomPacketSize, 1008u);
        } else {
            EXPECT_EQ(g_calls[0].parameters.MinRandomPacketSize, 74u);
        }
    }
}

TEST_F(FeatureEntryPoints, AMissingOffloadBitRefusesTheTestWithoutCallingTheSlot) {
    struct Case {
        BRUN_TEST_ID id;
        uint32_t capabilities;  // lacks what the test needs
        KOR_STATUS expected;
    };
    // Several rows offer a bit that belongs to another test, so checking the wrong bit would let
    // the test run: 33 gets the 0x400000 that 40 needs, and 40 gets the 0x200000 that 33 needs.
    // The two SCTP tests refuse with a different status from the others.
    const Case cases[] = {
        {27, 0, BRUN_STATUS_TEST_NOT_SUPPORTED},
        {28, 0x4000, BRUN_STATUS_TEST_NOT_SUPPORTED},
        {29, 0x8000, BRUN_STATUS_TEST_NOT_SUPPORTED},
        {41, 0x2000000, BRUN_STATUS_TEST_NOT_SUPPORTED},
        {33, 0x400000, KOR_NOT_IMPLEMENTED},
        {40, 0x200000, KOR_NOT_IMPLEMENTED},
        {32, 0x1000000, BRUN_STATUS_TEST_NOT_SUPPORTED},
        {30, 0x8000, BRUN_STATUS_TEST_NOT_SUPPORTED},
    };
    // The slots these rows could reach are filled, so a refusal below comes from the capability
    // word and not from an empty slot.
    node_->Diagnostics.BrunFuncTestMacSecOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestIpSecOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestIpSecTsoOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestRssOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestSctpTxCrcOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestSctpRxCrcOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestTupleOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestTimeSyncOffload = loopback_family::Slot(RecordingSlot);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        SetCapabilities(c.capabilities);
        EXPECT_EQ(Run(c.id), c.expected);
    }
    // The log is not cleared between rows, so this one check covers all eight refusals, and the
    // count of 1 below belongs to the tuple run alone.
    EXPECT_TRUE(g_calls.empty());
    // Either of the tuple test's two bits lets it run.
    SetCapabilities(0x40000);
    // This run offers 0x40000 alone. The record test further down runs the same id with the other
    // bit, 0x4000000, so the two together cover both ways in.
    EXPECT_EQ(Run(32), KOR_SUCCESS);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(FeatureEntryPoints, EveryFeatureTestWithAnEmptySlotIsNotImplementedNeverSuccess) {
    SetCapabilities(0xFFFFFFFF);  // no test is refused for its offload bit
    // Id 47 is left out because the alarm test succeeds when neither of its slots is filled, as
    // its own test below shows.
    for (BRUN_TEST_ID id : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                            41, 42, 43, 45, 46, 48, 49, 50, 51, 52, 53, 54, 55, 57, 58, 59, 60, 61, 62, 64, 66}) {
        EXPECT_TRUE(_BrunIsFeatureTest(id)) << id;
        EXPECT_EQ(Run(id), KOR_NOT_IMPLEMENTED) << "test id " << id;
    }
    EXPECT_FALSE(_BrunIsFeatureTest(63)) << "the flash test has its own entry point";
}

TEST_F(FeatureEntryPoints, RecordsFollowTheirRowsAndTheTupleTestGetsThePreferredLoopback) {
    node_->Diagnostics.BrunFuncTestVlan = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestTupleOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestRscOffload = loopback_family::Slot(RecordingSlot);
    node_->Diagnostics.BrunFuncTestWakeUpFilters = loopback_family::Slot(RecordingSlot);
    // The first bit lets the tuple test run and the second the RSC test. Each comes back as the
    // EnableOffloads value of its record.
    SetCapabilities(0x4000000 | 0x20000);
    node_->PreferredLoopbackMode = 2;

    ASSERT_EQ(Run(22), KOR_SUCCESS);
    // This reference points into the call log, and the next run may reallocate the log, so all
    // checks on it must come before that run. The same holds for `rsc` below.
    const BRUN_TXRX_PARAMETERS& vlan = g_calls.back().parameters;
    EXPECT_EQ(vlan.PacketFormat, 0xFF020001u);
    EXPECT_EQ(vlan.HwStatErrorThreshold, 1u);
    EXPECT_TRUE(vlan.StopOnDescWbError && vlan.ContinueOnMissingPacket && vlan.StopOnHwStatError);
    const uint32_t frame = MaxFrame();
    // The bound is the frame size less 4, but at least 64: a frame size of 1518 gives 1514, and 60
    // gives 64. At 4 or below nothing is subtracted, because 3 - 4 in unsigned arithmetic would
    // become 4294967295, so the result is again 64.
    EXPECT_EQ(vlan.MaxRandomPacketSize, frame > 4 ? (frame - 4 < 64 ? 64 : frame - 4) : (frame < 64 ? 64 : frame))
        << "never a wrapped bound";
    EXPECT_GE(vlan.MaxRandomPacketSize, vlan.MinRandomPacketSize);

    ASSERT_EQ(Run(32), KOR_SUCCESS);
    ASSERT_NE(g_calls.back().value, nullptr) << "the default link settings stand in for the caller's";
    // The loopback mode is read from the copy made during the call and must be the preferred mode
    // set on the node above.
    EXPECT_EQ(BRUN_LINK_LOOPBACK_MODE(g_calls.back().settings), 2u);
    EXPECT_EQ(g_calls.back().parameters.EnableOffloads, 0x4000000);
    KOR_LINK_SETTINGS mine = {};
    ASSERT_EQ(Run(32, &mine), KOR_SUCCESS);
    EXPECT_EQ(g_calls.back().value, &mine) << "the caller's settings go through";

    // The counter runs on across tests within the fixture, so it is compared with a snapshot taken
    // just before the run. The check asks for at least one more reset, not an exact number.
    const uint32_t resets = device_.resets;
    ASSERT_EQ(Run(37), KOR_SUCCESS);
    const BRUN_TXRX_PARAMETERS& rsc = g_calls.back().parameters;
    EXPECT_GT(device_.resets, resets) << "the RSC test resets first";
    EXPECT_EQ(rsc.PacketSize, 1800u);
    EXPECT_EQ(rsc.PacketFormat, 0xFF060001u);
    EXPECT_EQ(rsc.EnableOffloads, 0x20000);
    EXPECT_TRUE(rsc.DontResetAdapter && rsc.StopOnHwStatError && !rsc.GenerateRandomPacketSize);

    ASSERT_EQ(Run(46), KOR_SUCCESS);
    EXPECT_EQ(g_calls.back().value, nullptr) << "the wake-up slot gets no value";
    EXPECT_TRUE(g_calls.back().parameters.AcceptBroadcastPackets && g_calls.back().parameters.ClearStatsCounts);
    // These last calls bypass Run, which supplies a node and a stop flag each time. With
    // everything null the two entry points differ: the SCTP one answers not implemented, the VLAN
    // one invalid parameter.
    EXPECT_EQ(BrunTestWakeUp(node_, nullptr), KOR_INVALID_PARAMETER) << "the stop flag is required";
    EXPECT_EQ(BrunTestSctpTxCrcOffload(nullptr, nullptr, nullptr), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(BrunTestVlan(nullptr, nullptr, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(FeatureEntryPoints, CongestionNotificationReceiveRunsEveryPassAndReturnsTheLast) {
    // This slot takes a pass index by value where the recording slot takes a link settings
    // pointer, so it needs a function of its own. It is filled before the first run, which leaves
    // the missing filter operation as the reason for the refusal.
    node_->Diagnostics.BrunFuncTestBcnRx = loopback_family::Slot(BcnRxSlot);
    // Without the adapter's filter set-up the test is not supported and no pass runs.
    EXPECT_EQ(Run(36), KOR_NOT_IMPLEMENTED);
    EXPECT_TRUE(g_calls.empty());

    adapter_->Operations.SetupBcnFilter = BcnFilterPresent;
    // The first and last answers are different failures, so the result tells which pass decided
    // it. Stopping at the first failure, or remembering it, would give the not-received status
    // instead.
    g_answers = {BRUN_STATUS_PACKET_NOT_RECEIVED,
                 KOR_SUCCESS,
                 KOR_SUCCESS,
                 KOR_SUCCESS,
                 KOR_SUCCESS,
                 KOR_SUCCESS,
                 KOR_SUCCESS,
                 BRUN_STATUS_PACKET_FAILED_VALIDATION};
    EXPECT_EQ(Run(36), BRUN_STATUS_PACKET_FAILED_VALIDATION) << "the eighth pass's status";
    ASSERT_EQ(g_calls.size(), 8u) << "a failing first pass does not end the run";
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(g_bcnIndexes[i], i);
    }
    EXPECT_EQ(g_calls[0].parameters.PacketFormat, 0xFF020000u);
    EXPECT_EQ(g_calls[0].parameters.PacketSize, 60u);
    EXPECT_EQ(g_calls[0].parameters.PacketCountLimit, 100u);

    // Clearing the log also sends the next index back to element 0. That element held 0 from the
    // long run, so finding 4 there shows that the short test wrote it.
    g_calls.clear();
    g_answers = {KOR_SUCCESS};
    EXPECT_EQ(Run(35), KOR_SUCCESS);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_bcnIndexes[0], 4u) << "the short test's single pass has index 4";
}

TEST_F(FeatureEntryPoints, TheAlarmTestAsksTheOverheatingSlotOnlyAfterAPassingThermalCheck) {
    struct Case {
        bool thermal;
        KOR_STATUS thermalAnswer;
        bool overheating;
        KOR_STATUS overheatingAnswer;
        KOR_STATUS expected;
        size_t calls;
    };
    // In the third row the overheating slot would succeed, so going on past the failed thermal
    // check would change both the status and the call count. A thermal answer in a row without
    // that slot is never used.
    const Case cases[] = {
        {false, 0, false, 0, KOR_SUCCESS, 0},  // neither slot: the missing overheating slot passes
        {true, KOR_SUCCESS, true, 0xC86B8030, 0xC86B8030, 2},
        {true, 0xC86B8031, true, KOR_SUCCESS, 0xC86B8031, 1},  // a failing thermal check ends it
        {false, 0, true, KOR_SUCCESS, KOR_SUCCESS, 1},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        // Answers go by call order, not by slot. With a thermal slot, position 0 is its answer and
        // position 1 the overheating one; without it, the overheating slot is called first and
        // must find its answer at position 0.
        g_answers = {c.thermal ? c.thermalAnswer : c.overheatingAnswer, c.overheatingAnswer};
        // Both pointers are written in each row, null included, so a slot filled for an earlier
        // row cannot be called in a later one.
        node_->Diagnostics.BrunFuncCheckThermalAlarm = c.thermal ? loopback_family::Slot(NodeSlot) : nullptr;
        node_->Diagnostics.BrunFuncTestOverheatingAlarms = c.overheating ? loopback_family::Slot(NodeSlot) : nullptr;
        EXPECT_EQ(Run(47), c.expected);
        EXPECT_EQ(g_calls.size(), c.calls);
    }
}

TEST_F(FeatureEntryPoints, SelfTestsThatResetFirstFailWhenTheAdapterDoesNotComeBack) {
    node_->Diagnostics.BrunFuncTestShadowRam = loopback_family::Slot(NodeSlot);
    node_->Diagnostics.BrunFuncTestDmac = loopback_family::Slot(NodeSlot);
    node_->Diagnostics.BrunFuncTestFlashSecurity = loopback_family::Slot(NodeSlot);
    // From here each reset fails, so a filled slot is reached only by a test that does not reset
    // first. The single logged call below therefore belongs to the flash security test.
    device_.resetFails = true;
    EXPECT_EQ(Run(49), BRUN_STATUS_ADAPTER_NOT_READY);
    EXPECT_EQ(Run(50), KOR_INVALID_PARAMETER) << "the DMAC test answers 1 for a failed reset";
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Run(55), KOR_SUCCESS) << "the flash security test does not reset";
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(node_->TestState, BRUN_STATE_IDLE);

    // One engine slot serves ids 51 to 54 and gets the id as an argument, so the recorded list
    // proves both that each test ran and that they were told apart.
    node_->Diagnostics.BrunFuncQavTestsEngine = loopback_family::Slot(QavSlot);
    g_qavIds.clear();
    EXPECT_EQ(Run(51), BRUN_STATUS_ADAPTER_NOT_READY);
    EXPECT_TRUE(g_qavIds.empty()) << "no QAV test runs on an adapter that did not come back";
    device_.resetFails = false;
    for (BRUN_TEST_ID id : {51, 52, 53, 54}) {
        EXPECT_EQ(Run(id), KOR_SUCCESS);
    }
    EXPECT_EQ(g_qavIds, (std::vector<uint32_t>{51, 52, 53, 54})) << "the engine slot is told which test";
}

uint32_t g_flashAccessMode = 0;
uint32_t FlashAccessMode(KOR_ADAPTER_HANDLE) { return g_flashAccessMode; }

TEST_F(FeatureEntryPoints, TheFlashSecurityCheckPassesOnlyAnOpenFlash) {
    // The real check is installed as the slot here, so the run covers the dispatcher, the entry
    // point and the check's reading of the access mode.
    node_->Diagnostics.BrunFuncTestFlashSecurity = loopback_family::Slot(BrunGenericTestFlashSecurity);
    EXPECT_EQ(Run(55), BRUN_STATUS_TEST_NOT_SUPPORTED) << "an adapter without the query has no such check";
    adapter_->Operations.GetFlashAccessMode = FlashAccessMode;
    // Mode 0 passes and mode 3 gives the same answer as a missing query. The failing modes lie on
    // both sides of 3, so the result cannot be reduced to a simple threshold.
    const struct {
        uint32_t mode;
        KOR_STATUS expected;
    } cases[] = {{0, KOR_SUCCESS},
                 {1, BRUN_STATUS_FLASH_SECURITY_FAILED},
                 {2, BRUN_STATUS_FLASH_SECURITY_FAILED},
                 {3, BRUN_STATUS_TEST_NOT_SUPPORTED},
                 {4, BRUN_STATUS_FLASH_SECURITY_FAILED}};
    for (const auto& c : cases) {
        g_flashAccessMode = c.mode;
        EXPECT_EQ(Run(55), c.expected) << "mode " << c.mode;
    }
    EXPECT_EQ(BrunGenericTestFlashSecurity(nullptr), KOR_INVALID_PARAMETER);
}

uint32_t g_rssQueues = 0;
uint32_t g_rssTable = 0;
KOR_STATUS RssSpecs(KOR_ADAPTER_HANDLE, uint32_t* queues, uint32_t* table) {
    *queues = g_rssQueues;
    *table = g_rssTable;
    return KOR_SUCCESS;
}

TEST_F(FeatureEntryPoints, TheRssTestRefusesAnAdapterWithoutQueuesBeforeSending) {
    // The slot holds the real engine test, and the capability word below has the RSS bit without
    // tags, so a single untagged variant is asked for.
    node_->Diagnostics.BrunFuncTestRssOffload = loopback_family::Slot(_BrunGenericTestRssOffload);
    SetCapabilities(0x1000000);
    adapter_->Operations.GetRssHwSpecs = RssSpecs;
    // The row with neither queues nor table succeeds, which fixes the order of the checks: an
    // empty table ends the test before the queue count is judged. Only a table that has entries
    // needs a queue count other than zero.
    const struct {
        uint32_t queues;
        uint32_t table;
        KOR_STATUS expected;
    } cases[] = {
        {0, 128, BRUN_STATUS_HW_CONFIGURATION_FAILURE},  // no queue to divide by
        {0, 0, KOR_SUCCESS},                             // no table: nothing to test
        {4, 0, KOR_SUCCESS},
    };
    for (const auto& c : cases) {
        g_rssQueues = c.queues;
        g_rssTable = c.table;
        // The frame counter is cumulative, so each row compares it with its own starting value.
        const uint32_t sent = device_.framesSent;
        EXPECT_EQ(Run(41), c.expected) << c.queues << " queues, table " << c.table;
        EXPECT_EQ(device_.framesSent, sent) << "nothing is sent";
    }
}

std::vector<uint32_t> g_wakeCauses;  // what each status read answers, in turn
size_t g_wakeReads = 0;
uint32_t g_wakeControl = 0;
// The last control value written is kept, so the test can check which filters were switched on.
KOR_STATUS WakeControl(KOR_ADAPTER_HANDLE, uint32_t value) {
    g_wakeControl = value;
    return KOR_SUCCESS;
}
// Clearing leaves the scripted causes alone; it is each status read that moves on to the next one.
KOR_STATUS WakeClear(KOR_ADAPTER_HANDLE) { return KOR_SUCCESS; }
// Reads beyond the script answer 0, meaning no cause was latched, and they still count. The
// counter therefore shows how many checks ran, even if there were more than the script foresaw.
KOR_STATUS WakeStatus(KOR_ADAPTER_HANDLE, uint32_t* causes) {
    *causes = g_wakeReads < g_wakeCauses.size() ? g_wakeCauses[g_wakeReads] : 0;
    ++g_wakeReads;
    return KOR_SUCCESS;
}

TEST_F(FeatureEntryPoints, EachWakeUpCheckNeedsItsCauseAndNoOtherThanItAllows) {
    node_->Diagnostics.BrunFuncTestWakeUpFilters = loopback_family::Slot(BrunTestWakeUpFilters);
    adapter_->Operations.SetWakeUpFilterControl = WakeControl;
    adapter_->Operations.ClearWakeUpStatus = WakeClear;
    adapter_->Operations.GetWakeUpStatus = WakeStatus;
    constexpr uint32_t kMag = 0x2, kEx = 0x4, kMc = 0x8, kBc = 0x10;
    // The number of reads shows where the run stopped: a failure in the first check leaves 1, one
    // in the third leaves 3. The rows with kMag alone reach the third check, so the extra causes
    // in the first row are allowed but not required. In the third check kBc passes alone and fails
    // once kMag joins it.
    const struct {
        const char* what;
        std::vector<uint32_t> causes;  // checks 1 (magic), 2 (magic to the own address), 3 (plain)
        KOR_STATUS expected;
        size_t reads;
    } cases[] = {
        {"every check sees its causes", {kMag | kMc, kMag | kEx, kBc}, KOR_SUCCESS, 3},
        {"the directed bit in the first check", {kMag | kEx, kMag | kEx, kBc}, BRUN_STATUS_WAKE_UP_NOT_DETECTED, 1},
        {"a magic packet that latched no magic cause", {kMc, kMag | kEx, kBc}, BRUN_STATUS_WAKE_UP_NOT_DETECTED, 1},
        {"a plain frame that latched nothing", {kMag, kMag, 0}, BRUN_STATUS_WAKE_UP_NOT_DETECTED, 3},
        {"a plain frame taken for a magic packet", {kMag, kMag, kBc | kMag}, BRUN_STATUS_WAKE_UP_NOT_DETECTED, 3},
    };
    for (const auto& c : cases) {
        g_wakeCauses = c.causes;
        // The read position goes back to zero with each new script; otherwise the second row would
        // start past the end of its causes and see none.
        g_wakeReads = 0;
        EXPECT_EQ(Run(46), c.expected) << c.what;
        EXPECT_EQ(g_wakeReads, c.reads) << c.what;
        EXPECT_EQ(g_wakeControl, 0xF00FFu);
    }
}

}  // namespace
