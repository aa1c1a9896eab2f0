// The gigabit cable tests end to end: a simulated copper function with a cable record in its
// port, brought up for transmit and receive, its node's slots 44 and 82 as the family installs
// them by MAC and PHY type, on every PHY kind with a TDR method (the pulse-capture one among
// them): where a fault is, what kind it is, a good cable, mismatches, the operator texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "brun_cable_diagnostics.h"
#include "brun_diagnostics.h"
#include "diag/tremix_diag.h"
#include "test_tremix_fixture.h"
#include "wire/cable_record.h"

namespace {

using namespace tremixtest;

// One PHY kind with a TDR method: the function that carries it and what the method reports.
struct PhyKindCase {
    // Kind() finds a row by this text and KindName puts it in the test's name, so it must be
    // unique within the table.
    const char* name;
    uint16_t device;
    uint32_t phyId;        // 0: the device's own PHY
    uint32_t shortStatus;  // what a short reads as (the 0x0154 engine tells no short from an open)
    bool pairLengths;      // the method fills PairLength
    uint32_t pairs;        // the pairs it measures (0 .. pairs - 1)
    bool tellsMismatch;    // a mismatch is an impaired pair, not a good one
};

// Each row runs through every TEST_P below. Device 0x1502 stands here twice: once with its own PHY
// and once with phyId 0x004DD040 forced on it, so the device number alone does not identify a row.
const PhyKindCase kPhyKinds[] = {
    {"M88Pages0To3", 0x100E, 0, BRUN_CABLE_SHORT, true, 4, false},
    {"M88Page7", 0x1533, 0, BRUN_CABLE_SHORT, true, 4, false},
    {"PulseCapture380", 0x105E, 0, BRUN_CABLE_SHORT, true, 4, false},
    {"PulseCapture390", 0x10C9, 0, BRUN_CABLE_SHORT, true, 4, false},
    {"Paged88EC022Flat", 0x1096, 0, BRUN_CABLE_SHORT, true, 4, false},
    {"Paged88EC022Type8", 0x10D3, 0, BRUN_CABLE_SHORT, true, 4, false},
    {"Phy015403A0", 0x1521, 0, BRUN_CABLE_OPEN, false, 4, true},
    {"Phy01540050", 0x1502, 0, BRUN_CABLE_OPEN, false, 4, true},
    {"Phy015400A0Window", 0x15B7, 0, BRUN_CABLE_SHORT, false, 4, false},
    {"Phy004DD040", 0x1502, 0x004DD040, BRUN_CABLE_SHORT, false, 4, false},
    {"Phy10_100Type7", 0x10BD, 0x02A80310, BRUN_CABLE_SHORT, true, 2, false},
};

// A simulated host with one such function whose cable is `cable`, and its node.
class TremixCable : public TremixHost {
protected:
    // The node holds the adapter handle that Bring stored in it, so it is dropped before the base
    // fixture takes its own state down.
    void TearDown() override {
        node_.reset();
        TremixHost::TearDown();
    }

    // Turns the cable text into knobs of the simulated function, opens the adapter on it and
    // builds the node whose slots the tests call. A fatal assertion in here only returns from
    // Bring, so callers wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with
    // an empty or stale node_. The faults come by value because the PHY id and the cable's knobs
    // are added to them.
    void Bring(const PhyKindCase& kind, const std::string& cable, nlohmann::json faults = nlohmann::json::object()) {
        if (kind.phyId != 0) {
            faults["phy_id"] = kind.phyId;
        }
        hostsim::wire::CableRecord record;
        // The parser answers with its error text, and an empty text means that the record is
        // filled.
        ASSERT_EQ(hostsim::wire::parseCableText(cable, &record), "") << cable;
        std::map<std::string, int64_t> knobs;
        hostsim::wire::storeCableKnobs(record, knobs);
        // The cable's knobs go in last, so they win over a caller's fault of the same name.
        for (const auto& [knob, value] : knobs) {
            faults[knob] = value;
        }
        ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, kind.device, faults)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(KOR_INIT_FLAG_TX_RX, &handle), KOR_SUCCESS);
        // A new node for each call: make_unique value-initialises it, so the slot found non-null
        // below was set by the family's install function and not left from an earlier round.
        node_ = std::make_unique<BRUN_ADAPTER_NODE>();
        node_->AdapterHandle = handle;
        node_->InitFlags = KOR_INIT_FLAG_TX_RX;
        ASSERT_EQ(_BrunTremixInitFunctionPointers(node_.get()), KOR_SUCCESS);
        ASSERT_NE(node_->Diagnostics.BrunFuncGetCableQuality, nullptr) << kind.name;
    }

    // Asks for the cable quality through the public entry point. Both outputs are first filled
    // with values that no test expects, -1 and bytes of 0xEE, so a field the method leaves
    // unwritten fails its check instead of passing on a zero or on the previous round's result.
    KOR_STATUS Quality() {
        quality_ = -1;
        memset(&details_, 0xEE, sizeof(details_));
        return BrunGetCableQuality(node_.get(), &quality_, &details_);
    }

    std::unique_ptr<BRUN_ADAPTER_NODE> node_;
    int32_t quality_ = -1;
    BRUN_CABLE_DETAILS details_ = {};
};

class TremixCableKinds : public TremixCable, public ::testing::WithParamInterface<PhyKindCase> {};

// Without this, googletest would number the instances; the text it returns must be unique and hold
// only letters, digits and underscores.
std::string KindName(const ::testing::TestParamInfo<PhyKindCase>& info) { return info.param.name; }

// The fault lies where the cable has it, within the methods' metre of resolution.
void ExpectNear(uint32_t metres, uint32_t expected, const char* what) {
    // The casts come before the subtraction: as unsigned numbers, 22 - 23 would wrap to 4294967295
    // instead of giving -1, and a fault read one metre short would fail.
    EXPECT_LE(std::abs((int)metres - (int)expected), 1) << what << ": " << metres << " m, expected " << expected;
}

TEST_P(TremixCableKinds, FindsTheOpenPairOfAFiftyMetreCable) {
    const PhyKindCase& kind = GetParam();
    // The 10/100 PHY measures pairs 0 and 1 only: its open lies on pair 1.
    const uint32_t pair = kind.pairs > 2 ? 2 : 1;
    ASSERT_NO_FATAL_FAILURE(Bring(kind, "length=50,pair" + std::to_string(pair) + "=open@23"));
    ASSERT_EQ(Quality(), KOR_SUCCESS);
    EXPECT_EQ(quality_, BRUN_CABLE_QUALITY_FAULT);
    EXPECT_EQ(details_.Status, BRUN_CABLE_OPEN);
    EXPECT_EQ(details_.FaultCount, 1u);
    ExpectNear(details_.Distance, 23, "distance");
    // Only the pairs this PHY measures are compared, and every one but the faulty pair must still
    // read good.
    for (uint32_t p = 0; p < kind.pairs; p++) {
        EXPECT_EQ(details_.Pair[p].PairStatus, p == pair ? BRUN_CABLE_OPEN : BRUN_CABLE_GOOD) << "pair " << p;
    }
    // Methods that fill no PairLength are held to the overall Distance alone.
    if (kind.pairLengths) {
        ExpectNear(details_.Pair[pair].PairLength, 23, "pair length");
    }
}

TEST_P(TremixCableKinds, AGoodCableGivesTheGoodResult) {
    ASSERT_NO_FATAL_FAILURE(Bring(GetParam(), "length=50"));
    ASSERT_EQ(Quality(), KOR_SUCCESS);
    EXPECT_EQ(quality_, BRUN_CABLE_QUALITY_GOOD);
    EXPECT_EQ(details_.Status, BRUN_CABLE_GOOD);
    EXPECT_EQ(details_.FaultCount, 0u);
    // This loop covers all BRUN_CABLE_PAIRS, not just kind.pairs: on the two-pair PHY the
    // unmeasured pairs must read good too, rather than keep the 0xEE fill.
    for (uint32_t p = 0; p < BRUN_CABLE_PAIRS; p++) {
        EXPECT_EQ(details_.Pair[p].PairStatus, BRUN_CABLE_GOOD) << "pair " << p;
    }
}

TEST_P(TremixCableKinds, TellsEachFaultKindAtItsDistance) {
    const PhyKindCase& kind = GetParam();
    // Distances run from 4 m to 140 m on a 150 m cable, so both a fault close to the port and one
    // near the far end are tried. A crossed pair is expected to read exactly as a short does.
    const struct {
        const char* kind;
        uint32_t pair;
        uint32_t metres;
    } faults[] = {{"open", 0, 4}, {"short", 1, 23}, {"crossed", 1, 61}, {"short", 3, 97}, {"open", 2, 140}};
    for (const auto& f : faults) {
        // The two-pair PHY skips the faults on pairs 2 and 3 and so runs three of the five.
        if (f.pair >= kind.pairs) {
            continue;
        }
        const std::string cable =
            "length=150,pair" + std::to_string(f.pair) + "=" + f.kind + "@" + std::to_string(f.metres);
        SCOPED_TRACE(cable);
        // Each round needs a host of its own, so the previous one is ended first. On the first
        // pass nothing has been started yet, and Finish has to accept that.
        Finish();
        ASSERT_NO_FATAL_FAILURE(Bring(kind, cable));
        ASSERT_EQ(Quality(), KOR_SUCCESS);
        // Anything but an open takes the row's shortStatus. For a row where that is
        // BRUN_CABLE_OPEN, a short at 23 m is still checked for its pair and distance, only under
        // the other name.
        const uint32_t expected = std::string(f.kind) == "open" ? BRUN_CABLE_OPEN : kind.shortStatus;
        EXPECT_EQ(quality_, BRUN_CABLE_QUALITY_FAULT);
        EXPECT_EQ(details_.Status, expected);
        EXPECT_EQ(details_.Pair[f.pair].PairStatus, expected);
        ExpectNear(details_.Distance, f.metres, "distance");
    }
}

TEST_P(TremixCableKinds, AMismatchIsAnImpairedPairWhereThePhyTellsIt) {
    const PhyKindCase& kind = GetParam();
    // Two mismatched pairs, so that a method which tells them must count both: FaultCount 2 on
    // such a PHY, 0 on the others.
    ASSERT_NO_FATAL_FAILURE(Bring(kind, "length=80,pair1=mismatch@30,pair0=mismatch@40"));
    ASSERT_EQ(Quality(), KOR_SUCCESS);
    if (kind.tellsMismatch) {
        EXPECT_EQ(quality_, 5) << "two impaired pairs";
        EXPECT_EQ(details_.Status, BRUN_CABLE_IMPAIRED);
        EXPECT_EQ(details_.FaultCount, 2u);
    } else {
        EXPECT_EQ(quality_, BRUN_CABLE_QUALITY_GOOD) << "a small echo is no fault";
        EXPECT_EQ(details_.FaultCount, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(PhyKinds, TremixCableKinds, ::testing::ValuesIn(kPhyKinds), KindName);

// Returns a reference into the static table, so it stays valid for the whole run. An unknown name
// aborts the test program, since there is no row to fall back on.
const PhyKindCase& Kind(const char* name) {
    for (const PhyKindCase& k : kPhyKinds) {
        if (strcmp(k.name, name) == 0) {
            return k;
        }
    }
    abort();
}

TEST_F(TremixCable, TheNearestOfSeveralFaultsIsTheOneReported) {
    // The nearest fault sits on the highest pair and in the middle of the text, so neither the
    // first pair scanned nor the last one given would yield 17 m by luck. Status has to come from
    // the same pair as Distance: short, although the other two are open.
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("M88Pages0To3"), "length=120,pair0=open@90,pair3=short@17,pair1=open@60"));
    ASSERT_EQ(Quality(), KOR_SUCCESS);
    EXPECT_EQ(details_.FaultCount, 3u);
    EXPECT_EQ(details_.Status, BRUN_CABLE_SHORT);
    ExpectNear(details_.Distance, 17, "distance");
    ExpectNear(details_.Pair[0].PairLength, 90, "pair 0");
    ExpectNear(details_.Pair[1].PairLength, 60, "pair 1");
}

TEST_F(TremixCable, ACableWithoutAPartnerReadsOpenAtItsEnd) {
    // The cable itself has no fault. With nobody at the far end each of the four pairs echoes
    // there, hence four opens, all at the full 42 m.
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("PulseCapture380"), "length=42", {{"partner_absent", 1}}));
    ASSERT_EQ(Quality(), KOR_SUCCESS);
    EXPECT_EQ(quality_, BRUN_CABLE_QUALITY_FAULT);
    EXPECT_EQ(details_.Status, BRUN_CABLE_OPEN);
    EXPECT_EQ(details_.FaultCount, 4u);
    ExpectNear(details_.Distance, 42, "distance");
}

TEST_F(TremixCable, PulseCaptureAveragesThroughNoiseAndHistoryKeepsEachIteration) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("PulseCapture390"), "length=100,pair2=short@37", {{"tdr_noise", 6}}));
    ASSERT_EQ(Quality(), KOR_SUCCESS);
    EXPECT_EQ(details_.Status, BRUN_CABLE_SHORT);
    EXPECT_EQ(details_.Pair[2].PairStatus, BRUN_CABLE_SHORT);
    ExpectNear(details_.Distance, 37, "distance");
    BRUN_PULSE_HISTORY history = {};
    uint32_t perPair = 0;
    // The history call takes no node or handle, so it is read straight after the measurement it
    // belongs to.
    _BrunPulseCaptureGetHistory(&history, &perPair);
    ASSERT_EQ(perPair, BRUN_PULSE_ITERATIONS);
    uint32_t shorts = 0;
    for (uint32_t i = 0; i < BRUN_PULSE_ITERATIONS; i++) {
        // Verdicts lie pair after pair, with BRUN_PULSE_ITERATIONS entries for each: with 8
        // iterations, pair 2 begins at 2 * 8 = 16 and ends at 23.
        shorts += history.Verdict[2 * BRUN_PULSE_ITERATIONS + i] == BRUN_PULSE_SHORT ? 1 : 0;
    }
    // Noise may spoil single iterations, so half of the eight naming the short is enough here,
    // while the pair's overall verdict above must be right.
    EXPECT_GE(shorts, 4u) << "pair 2's iterations in entries 16-23";
}

// Ten times the noise of the test before. The failure status does not leave the outputs alone:
// quality and Status are written as well, so a caller that looks only at them still sees no good
// cable.
TEST_F(TremixCable, PulseCaptureUnderHeavyNoiseIsATestErrorNeverAGoodCable) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("PulseCapture380"), "length=50", {{"tdr_noise", 60}}));
    EXPECT_EQ(Quality(), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
    EXPECT_EQ(quality_, BRUN_CABLE_QUALITY_FAULT);
    EXPECT_EQ(details_.Status, BRUN_CABLE_TEST_ERROR);
}

// Phy015403A0 and Phy015400A0Window get the same quality function although they report shorts
// differently, so that difference is decided inside the method and not by the slot. Just
// M88Pages0To3 and Phy10_100Type7 bring a TDR test of their own; the other rows share the generic
// one.
TEST_F(TremixCable, TheFamilyChoosesTheMethodsByMacTypeThenPhyType) {
    const struct {
        const char* kind;
        BRUN_CABLE_QUALITY_SLOT quality;
        BRUN_TDR_TEST_SLOT test;
    } cases[] = {
        {"M88Pages0To3", _BrunM88GetCableQuality, _BrunM88TdrTest},
        {"M88Page7", _BrunM88Page7GetCableQuality, _BrunGenericTdrTest},
        {"PulseCapture380", _BrunPulseCaptureGetCableQuality, _BrunGenericTdrTest},
        {"PulseCapture390", _BrunPulseCaptureGetCableQuality, _BrunGenericTdrTest},
        {"Paged88EC022Flat", _Brun88EC022FlatGetCableQuality, _BrunGenericTdrTest},
        {"Paged88EC022Type8", _Brun88EC022GetCableQualityType8, _BrunGenericTdrTest},
        {"Phy015403A0", _BrunPhy0154GetCableQuality, _BrunGenericTdrTest},
        {"Phy015400A0Window", _BrunPhy0154GetCableQuality, _BrunGenericTdrTest},
        {"Phy004DD040", _BrunPhy004DGetCableQuality, _BrunGenericTdrTest},
        {"Phy10_100Type7", _BrunPhy7GetCableQuality, _BrunPhy7TdrTest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Finish();
        ASSERT_NO_FATAL_FAILURE(Bring(Kind(c.kind), "length=20"));
        // Slots are stored under one common function type, so the expected functions are cast to
        // it before the pointers are compared.
        EXPECT_EQ(node_->Diagnostics.BrunFuncGetCableQuality, reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(c.quality));
        EXPECT_EQ(node_->Diagnostics.BrunFuncTestTdr, reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(c.test));
    }
}

TEST_F(TremixCable, AnAdapterWithoutAMethodAnswersNotImplemented) {
    // The yqg PHY's MAC type has no TDR method; a fibre port gets no cable slots at all.
    const PhyKindCase yqg = {"Yqg", 0x15F2, 0, 0, false, 4, false};
    // Bring cannot serve here, because it insists on a quality slot that is not null; the same
    // steps are done by hand.
    ASSERT_NO_FATAL_FAILURE(Start(true, {TremixFunction(kBus, yqg.device)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(KOR_INIT_FLAG_TX_RX, &handle), KOR_SUCCESS);
    BRUN_ADAPTER_NODE node = {};
    node.AdapterHandle = handle;
    node.InitFlags = KOR_INIT_FLAG_TX_RX;
    ASSERT_EQ(_BrunTremixInitFunctionPointers(&node), KOR_SUCCESS);
    int32_t quality = -1;
    BRUN_CABLE_DETAILS details = {};
    EXPECT_EQ(BrunGetCableQuality(&node, &quality, &details), KOR_NOT_IMPLEMENTED);
    // A refused call must leave the caller's value as it was.
    EXPECT_EQ(quality, -1);
    EXPECT_EQ(BrunTestTdr(&node, nullptr, nullptr), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(BrunGetCableQuality(nullptr, &quality, &details), KOR_INVALID_PARAMETER);
    EXPECT_EQ(BrunGetCableQuality(&node, nullptr, &details), KOR_INVALID_PARAMETER);
}

// Slot 82 as the family installs it: the operator text and the statuses.
TEST_F(TremixCable, TheGenericTdrTestNamesTheFaultAfterThreeAttempts) {
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("PulseCapture380"), "length=50,pair1=open@12"));
    // The old content proves that the test overwrites the buffer. The second run reuses it with
    // the open's text still inside, and a good cable must leave it empty.
    char text[BRUN_TDR_TEXT_SIZE] = "left over";
    EXPECT_EQ(BrunTestTdr(node_.get(), text, nullptr), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
    EXPECT_STREQ(text, " Cable is OPEN\n");
    Finish();
    ASSERT_NO_FATAL_FAILURE(Bring(Kind("PulseCapture380"), "length=50"));
    EXPECT_EQ(BrunTestTdr(node_.get(), text, nullptr), KOR_SUCCESS);
    EXPECT_STREQ(text, "");
}

TEST_F(TremixCable, ThePhy7TestNamesShortAndOpen) {
    const struct {
        const char* cable;
        KOR_STATUS status;
        const char* text;
    } cases[] = {{"length=30,pair0=short@9", BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE, "TDR Test located problem: Short\n"},
                 {"length=30,pair1=open@20", BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE, "TDR Test located problem: Open\n"},
                 {"length=30", KOR_SUCCESS, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cable);
        Finish();
        ASSERT_NO_FATAL_FAILURE(Bring(Kind("Phy10_100Type7"), c.cable));
        char text[BRUN_TDR_TEXT_SIZE] = "";
        EXPECT_EQ(BrunTestTdr(node_.get(), text, nullptr), c.status);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(TremixCable, TheM88TestTellsNearPairsFromALostCableAndHearsTheCancel) {
    // The same open at 20 m passes on pair 0 but counts as a lost cable on pair 2. Where the stop
    // word is set, the cancel decides the status, with or without a fault.
    const struct {
        const char* cable;
        uint32_t cancel;
        KOR_STATUS status;
        const char* lastLine;
    } cases[] = {
        {"length=60,pair0=open@20", 0, KOR_SUCCESS, "   Pair 0 - Open [0x"},
        {"length=60,pair2=open@20", 0, BRUN_STATUS_CABLE_NOT_FOUND,
         "Connection test failed to locate valid CAT-5 cable.\n"},
        {"length=60,pair1=short@20", 1, BRUN_STATUS_OPERATOR_TERMINATION, "Connection test cancelled by user.\n"},
        {"length=60", 1, BRUN_STATUS_OPERATOR_TERMINATION, "Connection test cancelled by user.\n"},
        {"length=60", 0, KOR_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cable);
        Finish();
        ASSERT_NO_FATAL_FAILURE(Bring(Kind("M88Pages0To3"), c.cable));
        // Bring checks the quality slot only, and this one is about to be called directly.
        ASSERT_NE(node_->Diagnostics.BrunFuncTestTdr, nullptr);
        char text[BRUN_TDR_TEXT_SIZE] = "";
        volatile uint32_t cancel = c.cancel;
        // Straight to the slot: the entry point clears the stop word before it runs.
        EXPECT_EQ(reinterpret_cast<BRUN_TDR_TEST_SLOT>(node_->Diagnostics.BrunFuncTestTdr)(node_.get(), text, &cancel),
                  c.status);
        // The text stops at its 80 bytes: a last line that does not fit is cut there.
        const std::string t(text);
        ASSERT_LT(t.size(), (size_t)BRUN_TDR_TEXT_SIZE);
        // A text of size - 1 characters filled the buffer. The heading takes 38 of the 79 usable
        // characters, so the 52 characters of the not-found message cannot follow it whole. What
        // stands after the last newline must then be a beginning of the expected line; an empty
        // rest passes too.
        if (t.size() == BRUN_TDR_TEXT_SIZE - 1) {
            EXPECT_EQ(std::string(c.lastLine).find(t.substr(t.rfind('\n') + 1)), 0u) << t;
        } else {
            EXPECT_NE(t.find(c.lastLine), std::string::npos) << t;
        }
        // The heading, 38 characters with its newline, must appear exactly when the cable text
        // names a pair. A cancelled run on a good cable therefore must not show it.
        if (c.status != KOR_SUCCESS || strlen(c.lastLine) != 0) {
            EXPECT_EQ(strncmp(text, "TDR Test located problems on pair(s):\n", 38) == 0,
                      strstr(c.cable, "pair") != nullptr)
                << text;
        }
    }
}

}  // namespace
