// The pieces of the cable tests that need no PHY: the quality number of impaired pairs, the
// operator text's limit, the decoding of the verdict words, the pulse-capture analysis of one
// capture (its rejections and its distance rules), the averaging of eight analyses, the
// combination of four pairs, and the generic TDR test's attempts on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "brun_cable_diagnostics.h"
#include "diagnostics_fixture.h"
#include "kor_os.h"

namespace {

// From one to four impaired pairs the quality is 7 minus the count, so 2 pairs give 5. A count of
// 0 or of more than four is refused, as a cable has four pairs and a count of none is not an
// impairment.
TEST(CableQuality, ImpairedPairsCountDownFromSix) {
    const struct {
        uint32_t count;
        KOR_STATUS status;
        int32_t quality;
    } cases[] = {{0, BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE, -1},
                 {1, KOR_SUCCESS, 6},
                 {2, KOR_SUCCESS, 5},
                 {3, KOR_SUCCESS, 4},
                 {4, KOR_SUCCESS, 3},
                 {5, BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE, -1}};
    for (const auto& c : cases) {
        // Starts at -1, the value the two refused counts expect to find afterwards.
        int32_t quality = -1;
        EXPECT_EQ(_BrunCablePairCountToQuality(c.count, &quality), c.status) << c.count;
        EXPECT_EQ(quality, c.quality) << c.count;
    }
}

TEST(CableQuality, TheOperatorTextNeverPassesItsEightyBytes) {
    // Eight spare bytes follow the text's own 80. Filled with 'X', they show a write past the
    // limit without the test overrunning its array.
    char text[BRUN_TDR_TEXT_SIZE + 8];
    memset(text, 'X', sizeof(text));
    text[0] = '\0';
    const std::string line = "0123456789012345678901234567890123456789\n";  // 41 bytes
    _BrunCableAppendText(text, line.c_str());
    _BrunCableAppendText(text, line.c_str());
    // The first line leaves room for 38 more characters (79 - 41), so the second is cut there.
    // This third call finds the text full and must change nothing.
    _BrunCableAppendText(text, line.c_str());
    EXPECT_EQ(strlen(text), BRUN_TDR_TEXT_SIZE - 1);
    EXPECT_EQ(std::string(text), (line + line).substr(0, BRUN_TDR_TEXT_SIZE - 1));
    EXPECT_EQ(text[BRUN_TDR_TEXT_SIZE], 'X') << "nothing written past the buffer";
    _BrunCableAppendText(nullptr, line.c_str());  // no text: nothing to do
}

// Only the low byte is the count; the bits above it carry the verdict. 0x4000 | 65 therefore gives
// the same 23 m as a plain 65.
uint32_t LengthOf(uint32_t word) { return _BrunCableCountToMetres(word & 0xFF, 28.751); }

// In the rows 0x2000 marks a short, 0x4000 an open and 0x6000 an error. The decoding goes through
// the pairs in order, which is why the same error word ends it on the first pair but only marks
// its pair after a fault.
TEST(CableQuality, VerdictWordsKeepTheNearestFaultAndStopAtAnEarlyError) {
    EXPECT_EQ(_BrunCableCountToMetres(10, 28.751), 0u) << "below zero is 0 m";
    EXPECT_EQ(_BrunCableCountToMetres(65, 28.751), 23u);
    const struct {
        uint32_t words[4];
        KOR_STATUS status;
        int32_t quality;
        uint32_t state;
        uint32_t distance;
        // An error that follows a fault is not counted: the row with an open and then an error
        // expects 1. The error on the first pair does count as one.
        uint32_t faults;
        // The codes in these rows are 1 for a short, 2 for an open, 3 for an error and 0 for a
        // pair with no verdict.
        uint32_t pairStatus[4];
    } cases[] = {
        // Open at 23 m on pair 1, short at 3 m on pair 3: the short is nearer.
        {{0, 0x4000 | 65, 0, 0x2000 | 40}, KOR_SUCCESS, 0, BRUN_CABLE_SHORT, 3, 2, {0, 2, 0, 1}},
        // An error on the first pair ends the decoding there.
        {{0x6000 | 50, 0x4000 | 65, 0, 0},
         BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE,
         0,
         BRUN_CABLE_TEST_ERROR,
         11,
         1,
         {3, 0, 0, 0}},
        // An error after a fault only marks its pair.
        {{0x4000 | 65, 0x6000 | 50, 0, 0}, KOR_SUCCESS, 0, BRUN_CABLE_OPEN, 23, 1, {2, 3, 0, 0}},
        // No verdict at all leaves the quality good.
        {{0, 0, 0, 0}, KOR_SUCCESS, 9, BRUN_CABLE_GOOD, BRUN_CABLE_NO_DISTANCE, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        int32_t quality = -1;
        BRUN_CABLE_DETAILS details = {};
        // The caller sets this start value, and clearing the details would otherwise leave 0, a
        // real distance of 0 m. The row without any verdict expects to find it unchanged.
        details.Distance = BRUN_CABLE_NO_DISTANCE;
        EXPECT_EQ(_BrunDecodeVerdictWords(c.words, LengthOf, &quality, &details), c.status);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(details.Status, c.state);
        EXPECT_EQ(details.Distance, c.distance);
        EXPECT_EQ(details.FaultCount, c.faults);
        for (uint32_t p = 0; p < 4; p++) {
            EXPECT_EQ(details.Pair[p].PairStatus, c.pairStatus[p]) << p;
        }
    }
}

// ---- One capture ----

// A capture: `lead` bytes before the marker, the ten DC samples, the 251 samples and `tail`
// bytes after them.
std::vector<uint8_t> Capture(const std::vector<int8_t>& samples, int8_t dc = 0, size_t lead = 14, size_t tail = 0) {
    // The filler must differ from the marker byte, or the analysis could find its start too early.
    std::vector<uint8_t> c(lead, 0x11);
    const size_t marker = c.size();
    // From the marker on there are 19 + 251 = 270 bytes, the least the analysis accepts. The
    // resize keeps the lead and sets the new bytes to zero.
    c.resize(marker + 19 + BRUN_PULSE_SAMPLES + tail, 0);
    c[marker] = BRUN_PULSE_MARKER;
    // The ten DC samples take bytes 5 to 14 after the marker; bytes 15 to 18 stay zero.
    for (uint32_t i = 0; i < 10; i++) {
        c[marker + 5 + i] = (uint8_t)dc;
    }
    // A list shorter than 251 samples leaves the rest at zero, and a longer one is cut. Negative
    // samples are stored as two's complement bytes, so -120 becomes 0x88.
    for (uint32_t i = 0; i < BRUN_PULSE_SAMPLES && i < samples.size(); i++) {
        c[marker + 19 + i] = (uint8_t)samples[i];
    }
    return c;
}

std::vector<int8_t> Flat() { return std::vector<int8_t>(BRUN_PULSE_SAMPLES, 0); }

// The thresholds are shared state outside the fixture, and a null pointer brings back the
// defaults. Doing so before and after each test keeps changed thresholds from leaking in either
// direction.
class PulseAnalysis : public ::testing::Test {
protected:
    void SetUp() override { _BrunPulseCaptureSetThresholds(nullptr); }
    void TearDown() override { _BrunPulseCaptureSetThresholds(nullptr); }
    KOR_STATUS Analyse(const std::vector<uint8_t>& capture) {
        // Cleared before each run so that a verdict left by an earlier capture cannot satisfy a
        // check.
        it_ = {};
        return _BrunPulseCaptureTdrAnalyze(&it_, (uint32_t)capture.size(), capture.data());
    }
    BRUN_PULSE_ITERATION it_ = {};
};

TEST_F(PulseAnalysis, ACaptureNeedsItsMarkerAndTwoHundredSeventyBytesFromIt) {
    std::vector<uint8_t> exact = Capture(Flat());  // 270 bytes from the marker on
    EXPECT_EQ(Analyse(exact), KOR_SUCCESS);
    EXPECT_EQ(it_.Verdict, BRUN_PULSE_GOOD);
    // With the lead of 14 bytes the capture still has 283 in all. It fails because only 269 of
    // them count from the marker, so the total length alone is not enough.
    exact.pop_back();
    EXPECT_EQ(Analyse(exact), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE) << "269 bytes from the marker";
    // No lead: the marker is the first byte, and the cut to 200 bytes below removes only samples.
    const std::vector<uint8_t> shortOne = Capture(Flat(), 0, 0);
    EXPECT_EQ(Analyse(std::vector<uint8_t>(shortOne.begin(), shortOne.begin() + 200)),
              BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE)
        << "a capture shorter than 270 bytes";
    // Long enough at 400 bytes, so the absent marker is the one thing wrong with it.
    std::vector<uint8_t> noMarker(400, 0x11);
    EXPECT_EQ(Analyse(noMarker), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
    // An empty capture has nothing to judge: never a good channel.
    it_.Verdict = 77;
    // Calls the analysis directly because Analyse would clear `it_` and with it the 77 that must
    // survive the refused call.
    EXPECT_EQ(_BrunPulseCaptureTdrAnalyze(&it_, 0, noMarker.data()), BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE);
    EXPECT_EQ(it_.Verdict, 77u);
}

TEST_F(PulseAnalysis, TheDcOffsetMayBeAHundredEitherWayButNoMore) {
    const struct {
        int8_t dc;
        KOR_STATUS status;
    } cases[] = {{100, KOR_SUCCESS},
                 {-100, KOR_SUCCESS},
                 {101, BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE},
                 {-101, BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE}};
    for (const auto& c : cases) {
        // The samples carry the same offset as the DC bytes, so an accepted capture is a flat line
        // once the offset is taken off. The offset itself is then the only thing that can be
        // refused.
        std::vector<int8_t> s(BRUN_PULSE_SAMPLES, c.dc);
        EXPECT_EQ(Analyse(Capture(s, c.dc)), c.status) << (int)c.dc;
    }
}

TEST_F(PulseAnalysis, VerdictsAndDistancesOfTheEcho) {
    // The three values lie on one line of about 0.81 m a sample: (202.1 - 39.2) / 200. Sample 2 is
    // already near zero at 0.1 m.
    EXPECT_DOUBLE_EQ(_BrunPulseCaptureDistance(250), 202.1);
    EXPECT_DOUBLE_EQ(_BrunPulseCaptureDistance(50), 39.2);
    EXPECT_DOUBLE_EQ(_BrunPulseCaptureDistance(2), 0.1);
    struct Case {
        const char* what;
        // Position and value of the samples laid over a flat capture; the positions not named stay
        // 0.
        std::vector<std::pair<uint32_t, int8_t>> samples;
        uint32_t verdict;
        // Whole metres with the fraction cut off: sample 50 lies at 39.2 m and is expected as 39.
        int32_t meters;
        // A good verdict still reports the sample it looked at: the small echo at 50 gives index
        // 50 with 0 m.
        uint32_t index;
    };
    // The mean of three distances, each weighted by its sample's amplitude; 201 is the sum 100 +
    // 50 + 51.
    const double weighted = (100 * _BrunPulseCaptureDistance(100) + 50 * _BrunPulseCaptureDistance(99) +
                             51 * _BrunPulseCaptureDistance(101)) /
                            201.0;
    // The two near-end rows sit on either side of the default limit of 200. Five samples of 40 add
    // up to exactly 200 and are no fault; one sample of 41 makes it 201 and an open. The last row
    // shows a short from a single sample of -126.
    const Case cases[] = {
        {"a peak at the last position", {{250, 110}}, BRUN_PULSE_OPEN, 202, 250},
        {"a single open echo", {{50, 110}}, BRUN_PULSE_OPEN, 39, 50},
        {"neighbours weigh the distance", {{99, 50}, {100, 100}, {101, 51}}, BRUN_PULSE_OPEN, (int32_t)weighted, 100},
        {"three equal valley samples move it one on",
         {{60, -120}, {61, -120}, {62, -120}},
         BRUN_PULSE_SHORT,
         (int32_t)_BrunPulseCaptureDistance(61),
         61},
        {"two equal valley samples take the middle",
         {{60, -120}, {61, -120}},
         BRUN_PULSE_SHORT,
         (int32_t)((_BrunPulseCaptureDistance(60) + _BrunPulseCaptureDistance(61)) / 2),
         60},
        {"a near-end sum at the threshold is no fault",
         {{0, 40}, {1, 40}, {2, 40}, {3, 40}, {4, 40}},
         BRUN_PULSE_GOOD,
         0,
         6},  // the flat peak moves on
        {"one more is an open at the near end",
         {{0, 40}, {1, 41}, {2, 40}, {3, 40}, {4, 40}},
         BRUN_PULSE_OPEN,
         (int32_t)_BrunPulseCaptureDistance(1),
         1},
        {"a small echo stays under the open threshold", {{50, 60}}, BRUN_PULSE_GOOD, 0, 50},
        {"a sample below -125 is a short anywhere",
         {{245, -126}},
         BRUN_PULSE_SHORT,
         (int32_t)_BrunPulseCaptureDistance(245),
         245},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int8_t> s = Flat();
        for (const auto& [at, value] : c.samples) {
            s[at] = value;
        }
        ASSERT_EQ(Analyse(Capture(s)), KOR_SUCCESS);
        EXPECT_EQ(it_.Verdict, c.verdict);
        EXPECT_EQ(it_.Meters, c.meters);
        EXPECT_EQ(it_.SampleIndex, c.index);
    }
}

// The same capture is judged twice, so only the changed percentage can turn the verdict from good
// to open.
TEST_F(PulseAnalysis, TheThresholdsAreTheCallersUntilTheDefaultsComeBack) {
    std::vector<int8_t> s = Flat();
    s[50] = 60;  // below 75 % of the open base there (93), above 50 %
    ASSERT_EQ(Analyse(Capture(s)), KOR_SUCCESS);
    EXPECT_EQ(it_.Verdict, BRUN_PULSE_GOOD);
    // 75 % of 93 is 69.75, kept as 69; the echo of 60 stays below it.
    EXPECT_EQ(it_.Threshold, 69);
    BRUN_PULSE_THRESHOLDS t = {};
    // Reads the whole set first, so that changing one field below keeps the other thresholds at
    // their defaults.
    _BrunPulseCaptureGetThresholds(&t);
    EXPECT_EQ(t.NearEndDc, 200);
    EXPECT_EQ(t.ShortPercent, 75);
    t.OpenPercent = 50;
    _BrunPulseCaptureSetThresholds(&t);
    ASSERT_EQ(Analyse(Capture(s)), KOR_SUCCESS);
    EXPECT_EQ(it_.Verdict, BRUN_PULSE_OPEN);
    // 50 % of 93 is 46.5, kept as 46, and the echo of 60 now passes it.
    EXPECT_EQ(it_.Threshold, 46);
    _BrunPulseCaptureSetThresholds(nullptr);
    _BrunPulseCaptureGetThresholds(&t);
    EXPECT_EQ(t.OpenPercent, 75);
}

// ---- Eight analyses and four pairs ----

struct Iterations {
    std::vector<std::pair<uint32_t, int32_t>> runs;  // verdict, metres, in order, eight in all
};

// Each row gives the verdicts and distances of eight iterations. In the second, seven shorts at 40
// m and an open at 60 m average 42.5 m; the open lies 17.5 m off, and the result is the shorts' 40
// m.
TEST(PulseAveraging, TheDecisionCountsOnlyIterationsNearTheMean) {
    using V = std::vector<std::pair<uint32_t, int32_t>>;
    auto repeat = [](uint32_t n, uint32_t verdict, int32_t metres) { return V(n, {verdict, metres}); };
    // Takes `a` by value and appends to that copy, so the runs passed in stay as they were.
    auto join = [](V a, const V& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char* what;
        V runs;
        uint32_t verdict;
        int32_t meters;
        // The function's return value. In these rows it is the number of good and impaired
        // iterations together: five impaired and three good give 8, eight opens give 0.
        uint32_t counted;
    } cases[] = {
        {"eight opens", repeat(8, BRUN_PULSE_OPEN, 23), BRUN_PULSE_OPEN, 23, 0},
        {"an open far from the mean is left out", join(repeat(7, BRUN_PULSE_SHORT, 40), repeat(1, BRUN_PULSE_OPEN, 60)),
         BRUN_PULSE_SHORT, 40, 0},
        {"good with two shorts is undetermined",
         join(join(repeat(5, BRUN_PULSE_GOOD, 0), repeat(1, BRUN_PULSE_OPEN, 3)), repeat(2, BRUN_PULSE_SHORT, 4)),
         BRUN_PULSE_UNDETERMINED, 0, 5},
        {"impaired pairs", join(repeat(5, BRUN_PULSE_IMPAIRED, 10), repeat(3, BRUN_PULSE_GOOD, 0)), BRUN_PULSE_IMPAIRED,
         10, 8},
        {"half good, half open", join(repeat(4, BRUN_PULSE_GOOD, 0), repeat(4, BRUN_PULSE_OPEN, 5)),
         BRUN_PULSE_UNDETERMINED, 0, 4},
        {"an undefined verdict is not counted", join(repeat(7, BRUN_PULSE_OPEN, 10), repeat(1, 9, 10)), BRUN_PULSE_OPEN,
         10, 0},
        {"seven good", join(repeat(7, BRUN_PULSE_GOOD, 0), repeat(1, BRUN_PULSE_OPEN, 2)), BRUN_PULSE_GOOD, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop below reads eight entries of the row without a check, so a row of another
        // length has to end the test here.
        ASSERT_EQ(c.runs.size(), BRUN_PULSE_ITERATIONS);
        BRUN_PULSE_ITERATION it[BRUN_PULSE_ITERATIONS] = {};
        for (uint32_t i = 0; i < BRUN_PULSE_ITERATIONS; i++) {
            it[i].Verdict = c.runs[i].first;
            it[i].Meters = c.runs[i].second;
        }
        // Neither 99 nor -1 is expected by any row, so a result that was not written shows up.
        BRUN_PULSE_PAIR pair = {99, -1};
        EXPECT_EQ(_BrunPulseCaptureTdrGetAverageResults(it, &pair), c.counted);
        EXPECT_EQ(pair.Verdict, c.verdict);
        // The distance of an undetermined pair is not checked; the 0 in those rows is only a
        // filler.
        if (c.verdict != BRUN_PULSE_UNDETERMINED) {
            EXPECT_EQ(pair.Meters, c.meters);
        }
    }
}

TEST(PulseAveraging, HistoryKeepsEachPairsEightIterationsInItsPlace) {
    BRUN_PULSE_ITERATION it[BRUN_PULSE_ITERATIONS] = {};
    for (uint32_t i = 0; i < BRUN_PULSE_ITERATIONS; i++) {
        // The values differ from field to field, and two of them also from iteration to iteration,
        // so a swapped field or a wrong place in the history is noticed.
        it[i] = {(int32_t)(100 + i), BRUN_PULSE_OPEN, 40 + i, 90, 69, 91, -5};
    }
    // The history is one flat array per field with eight places for each pair. Pair 3 starts at 3
    // * 8 = 24 and fills places 24 to 31.
    _BrunPulseCaptureStoreHistory(3, it);
    BRUN_PULSE_HISTORY h = {};
    uint32_t per = 0;
    _BrunPulseCaptureGetHistory(&h, &per);
    EXPECT_EQ(per, 8u);
    for (uint32_t i = 0; i < BRUN_PULSE_ITERATIONS; i++) {
        EXPECT_EQ(h.Meters[24 + i], (int32_t)(100 + i));
        EXPECT_EQ(h.SampleIndex[24 + i], 40 + i);
        EXPECT_EQ(h.PeakAmplitude[24 + i], 91);
        EXPECT_EQ(h.ValleyAmplitude[24 + i], -5);
        EXPECT_EQ(h.Threshold[24 + i], 69);
    }
}

// Rank comes before distance: an open at 60 m decides the result although an impaired pair lies at
// 8 m. Between an open at 30 m and a short at 20 m, which rank alike, the nearer one wins.
TEST(PulseAveraging, PairsCombineByRankThenByDistance) {
    const struct {
        const char* what;
        // Verdict and metres of each pair. The rows use 0 for undetermined, 1 for good, 2 for
        // impaired, 3 for open and 4 for short.
        BRUN_PULSE_PAIR pairs[4];
        KOR_STATUS status;
        // With impaired pairs only, the quality follows their number as in the first test: two
        // pairs give 5.
        int32_t quality;
        uint32_t state;
        uint32_t distance;
        uint32_t faults;
        // These codes are not the verdict numbers of the pairs: an open goes in as 3 and comes out
        // as 2, a short goes in as 4 and comes out as 1, and an impaired pair turns from 2 into 4.
        uint32_t pairStatus[4];
    } cases[] = {
        {"all good", {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, KOR_SUCCESS, 9, BRUN_CABLE_GOOD, 0, 0, {0, 0, 0, 0}},
        {"the nearer of an open and a short",
         {{1, 0}, {3, 30}, {1, 0}, {4, 20}},
         KOR_SUCCESS,
         0,
         BRUN_CABLE_SHORT,
         20,
         2,
         {0, 2, 0, 1}},
        {"an open outranks impaired pairs",
         {{2, 10}, {2, 8}, {3, 60}, {1, 0}},
         KOR_SUCCESS,
         0,
         BRUN_CABLE_OPEN,
         60,
         3,
         {4, 4, 2, 0}},
        {"two impaired pairs",
         {{2, 10}, {1, 0}, {2, 15}, {1, 0}},
         KOR_SUCCESS,
         5,
         BRUN_CABLE_IMPAIRED,
         10,
         2,
         {4, 0, 4, 0}},
        {"an undetermined pair",
         {{1, 0}, {1, 0}, {0, 300}, {1, 0}},
         BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE,
         0,
         BRUN_CABLE_TEST_ERROR,
         300,
         1,
         {0, 0, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t quality = -1;
        BRUN_CABLE_DETAILS details = {};
        EXPECT_EQ(_BrunPulseCaptureCombine(c.pairs, KOR_SUCCESS, &quality, &details), c.status);
        EXPECT_EQ(quality, c.quality);
        EXPECT_EQ(details.Status, c.state);
        EXPECT_EQ(details.Distance, c.distance);
        EXPECT_EQ(details.FaultCount, c.faults);
        for (uint32_t p = 0; p < 4; p++) {
            EXPECT_EQ(details.Pair[p].PairStatus, c.pairStatus[p]) << p;
            // Each pair keeps its own length, whichever pair decided the overall distance.
            EXPECT_EQ(details.Pair[p].PairLength, (uint32_t)c.pairs[p].Meters) << p;
        }
    }
}

// ---- The generic TDR test on a node whose slot 44 answers from a script ----

struct Answer {
    KOR_STATUS status;
    int32_t quality;
    uint32_t state;
};
std::vector<Answer> g_answers;
uint32_t g_calls = 0;

// Takes the place of the family's cable quality function. It is called through a cast slot, so its
// parameters must match what the generic test passes; the compiler cannot check that.
KOR_STATUS ScriptedQuality(BRUN_ADAPTER_NODE*, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    // Once the script is used up its last answer repeats, so one entry can serve all three
    // attempts. The script must not be empty, as there would be no last entry to take.
    const Answer& a = g_answers[g_calls < g_answers.size() ? g_calls : g_answers.size() - 1];
    g_calls++;
    *quality = a.quality;
    *details = {};
    // Set after the details are cleared, or the state would be lost.
    details->Status = a.state;
    return a.status;
}

class GenericTdrTest : public diagnostics_test::DiagnosticsHost {};

// An attempt ends the test when it succeeds with a quality above zero, as 6 and 9 do here. A
// failed status or a quality of 0 leads to another attempt, three at most.
TEST_F(GenericTdrTest, ThreeAttemptsASecondApartThenTheLastVerdictInTheText) {
    // The waits are measured on the host's clock: held, it moves only by what the test waits,
    // however long the host's processes take.
    hostsim::VirtualClock* clock = hostsim::activeVirtualClock();
    // Ends the test here if the host has no virtual clock, because the next line uses the pointer.
    ASSERT_NE(clock, nullptr);
    clock->hold(true);
    node_->Diagnostics.BrunFuncGetCableQuality = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(ScriptedQuality);
    const struct {
        // The second row fails once and then succeeds, which is why it expects two calls.
        std::vector<Answer> answers;
        bool text;
        KOR_STATUS status;
        uint32_t calls;
        // Null in the row that passes no text buffer: there is nothing to compare, and the test
        // must cope with the null pointer.
        const char* said;
    } cases[] = {
        {{{KOR_SUCCESS, 6, BRUN_CABLE_IMPAIRED}}, true, KOR_SUCCESS, 1, ""},
        {{{KOR_HARDWARE_FAILURE, 9, 0}, {KOR_SUCCESS, 9, 0}}, true, KOR_SUCCESS, 2, ""},
        {{{KOR_SUCCESS, 0, BRUN_CABLE_SHORT}}, true, BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE, 3, " Cable is SHORT\n"},
        {{{KOR_SUCCESS, 0, BRUN_CABLE_OPEN}}, true, BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE, 3, " Cable is OPEN\n"},
        {{{KOR_SUCCESS, 0, BRUN_CABLE_TEST_ERROR}},
         true,
         BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE,
         3,
         " Cable TEST ERROR\n"},
        {{{KOR_SUCCESS, 0, BRUN_CABLE_IMPAIRED}},
         true,
         BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE,
         3,
         " Cable UNDETERMINED\n"},
        {{{KOR_SUCCESS, 0, BRUN_CABLE_OPEN}}, false, BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE, 3, nullptr},
    };
    for (const auto& c : cases) {
        g_answers = c.answers;
        g_calls = 0;
        // The old content has to go even when the cable passes: those rows expect an empty text,
        // not "stale".
        char text[BRUN_TDR_TEXT_SIZE] = "stale";
        const uint64_t before = KorGetTimeStamp();
        const KOR_STATUS status = _BrunGenericTdrTest(node_, c.text ? text : nullptr, nullptr);
        const uint64_t elapsedMs = (KorGetTimeStamp() - before) / KorGetTimeStampsPerMillisecond();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(g_calls, c.calls);
        // The stamps' calibration may be a little off the clock's milliseconds.
        EXPECT_GE(elapsedMs + 10, 1000u * (c.calls - (c.status == KOR_SUCCESS ? 1 : 0)));
        // A wait follows each failed attempt, the last included. Three failures take about 3000 ms
        // and must stay below 3100; a success on the second call has waited once, about 1000 ms.
        EXPECT_LT(elapsedMs, 1000u * c.calls + 100);
        if (c.said != nullptr) {
            EXPECT_STREQ(text, c.said);
        }
    }
}

}  // namespace
