// The pulse-capture TDR's analysis: the calibration tables, the judging thresholds, the
// analysis of one capture (DC offset, the echo's peak and valley and their distances, the
// short, near-end and open tests), the averaging of a pair's eight analyses, the history and
// the combination of the four pairs into the cable record.
#include <cstring>

#include "brun_cable_diagnostics.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr uint32_t kLastPosition = BRUN_PULSE_SAMPLES - 1;  // 250
constexpr uint32_t kDcOffset = 5;
constexpr uint32_t kDcSamples = 10;
constexpr int32_t kDcLimit = 100;
constexpr uint32_t kFirstSample = 19;
constexpr uint32_t kPeakFirst = 5;
constexpr uint32_t kNearEndSamples = 5;
constexpr int32_t kSampleLimit = 125;
constexpr int32_t kAverageWindowMetres = 14;
constexpr int32_t kNoDistance = (int32_t)BRUN_CABLE_NO_DISTANCE;

// The calibration tables as their anchor rows (position, value); the values between two rows
// lie on the straight line between them. Metres at positions 0-251 (251 repeats 250), the
// short threshold base by the valley's position and the open threshold base by the peak's.
struct Anchor {
    uint32_t Position;
    double Value;
};
constexpr Anchor kDistanceAnchors[] = {{0, 0.0},    {1, 0.0},     {2, 0.1},     {3, 0.9},     {10, 6.6},   {50, 39.2},
                                       {100, 79.9}, {150, 120.6}, {200, 161.3}, {250, 202.1}, {251, 202.1}};
constexpr Anchor kShortBaseAnchors[] = {{0, -147},  {67, -147}, {120, -80}, {160, -50},
                                        {200, -32}, {202, -32}, {248, -11}, {250, -11}};
constexpr Anchor kOpenBaseAnchors[] = {{0, 92},   {4, 92},   {5, 93},   {23, 93},  {24, 94},  {36, 94},
                                       {37, 93},  {72, 93},  {73, 92},  {104, 92}, {130, 72}, {160, 50},
                                       {199, 34}, {202, 34}, {242, 20}, {249, 20}, {250, 19}};

template <size_t N>
double _Interpolate(const Anchor (&anchors)[N], uint32_t position) {
    if (position <= anchors[0].Position) {
        return anchors[0].Value;
    }
    for (size_t i = 1; i < N; i++) {
        if (position <= anchors[i].Position) {
            const Anchor& a = anchors[i - 1];
            const Anchor& b = anchors[i];
            return a.Value + (b.Value - a.Value) * (double)(position - a.Position) / (double)(b.Position - a.Position);
        }
    }
    return anchors[N - 1].Value;
}

// Distances are kept to a tenth of a metre, the bases to whole numbers.
double _Distance(uint32_t position) {
    const double d = _Interpolate(kDistanceAnchors, position);
    return (double)(int64_t)(d * 10.0 + 0.5) / 10.0;
}
int32_t _Base(double value) { return (int32_t)(value < 0 ? value - 0.5 : value + 0.5); }

constexpr BRUN_PULSE_THRESHOLDS kDefaultThresholds = {200, {400, 60, 100}, 75, 75};

// Process-wide: shared by all adapters without a lock (the method runs on one at a time).
BRUN_PULSE_THRESHOLDS g_thresholds = {};
bool g_thresholdsSet = false;
BRUN_PULSE_HISTORY g_history = {};
bool g_captureDump = false;

void _InitialiseThresholds() {
    if (!g_thresholdsSet) {
        g_thresholds = kDefaultThresholds;
        g_thresholdsSet = true;
    }
}

// The distance of an extreme at `p` from its neighbours (peak: the weighted form needs a
// positive neighbour; valley: a negative one). `p` may move one position on over a plateau.
double _ExtremeDistance(const int32_t* s, uint32_t* p, bool peak) {
    const uint32_t at = *p;
    if (at == kLastPosition) {
        return _Distance(kLastPosition);
    }
    if (!peak && at == 0) {
        return _Distance(0);
    }
    const int32_t l = s[at - 1];
    const int32_t c = s[at];
    const int32_t r = s[at + 1];
    if (c != r) {
        const bool signedNeighbour = peak ? (r > 0 || l > 0) : (r < 0 || l < 0);
        const int32_t sum = l + c + r;
        if (signedNeighbour && r - 3 < l && l < r + 3 && sum != 0) {
            const float weighted = (float)c * (float)_Distance(at) + (float)l * (float)_Distance(at - 1) +
                                   (float)r * (float)_Distance(at + 1);
            return (double)(weighted / (float)sum);
        }
        return _Distance(at);
    }
    if (at + 2 <= kLastPosition && s[at + 2] == c) {
        *p = at + 1;
        return _Distance(*p);
    }
    return (_Distance(at) + _Distance(at + 1)) / 2.0;
}

void _Verdict(BRUN_PULSE_ITERATION* it, uint32_t verdict, double metres, uint32_t index, int32_t amplitude,
              int32_t threshold) {
    it->Verdict = verdict;
    it->Meters = (int32_t)metres;
    it->SampleIndex = index;
    it->Amplitude = amplitude;
    it->Threshold = threshold;
}

uint32_t _Rank(uint32_t verdict) {
    switch (verdict) {
    case BRUN_PULSE_OPEN:
    case BRUN_PULSE_SHORT: return 3;
    case BRUN_PULSE_IMPAIRED: return 2;
    case BRUN_PULSE_UNDETERMINED: return 1;
    default: return 0;
    }
}

}  // namespace

double _BrunPulseCaptureDistance(uint32_t position) { return _Distance(position); }

void _BrunPulseCaptureSetThresholds(const BRUN_PULSE_THRESHOLDS* thresholds) {
    g_thresholds = thresholds != nullptr ? *thresholds : kDefaultThresholds;
    g_thresholdsSet = true;
}

void _BrunPulseCaptureGetThresholds(BRUN_PULSE_THRESHOLDS* thresholds) {
    _InitialiseThresholds();
    if (thresholds != nullptr) {
        *thresholds = g_thresholds;
    }
}

void _BrunPulseCaptureGetHistory(BRUN_PULSE_HISTORY* history, uint32_t* iterationsPerPair) {
    if (history != nullptr) {
        *history = g_history;
    }
    if (iterationsPerPair != nullptr) {
        *iterationsPerPair = BRUN_PULSE_ITERATIONS;
    }
}

void _BrunPulseCaptureStoreHistory(uint32_t pair, const BRUN_PULSE_ITERATION* iterations) {
    const uint32_t first = pair < BRUN_CABLE_PAIRS ? pair * BRUN_PULSE_ITERATIONS : 0;
    for (uint32_t i = 0; i < BRUN_PULSE_ITERATIONS; i++) {
        const BRUN_PULSE_ITERATION& it = iterations[i];
        g_history.Verdict[first + i] = it.Verdict;
        g_history.Meters[first + i] = it.Meters;
        g_history.SampleIndex[first + i] = it.SampleIndex;
        g_history.PeakAmplitude[first + i] = it.PeakAmplitude;
        g_history.ValleyAmplitude[first + i] = it.ValleyAmplitude;
        g_history.Threshold[first + i] = it.Threshold;
    }
}

void _BrunPulseCaptureEnableCaptureDump() { g_captureDump = true; }
void _BrunPulseCaptureDisableCaptureDump() { g_captureDump = false; }
bool _BrunPulseCaptureIsCaptureDumpEnabled() { return g_captureDump; }

KOR_STATUS _BrunPulseCaptureTdrAnalyze(BRUN_PULSE_ITERATION* iteration, uint32_t length, const uint8_t* buffer) {
    if (iteration == nullptr || buffer == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    _InitialiseThresholds();
    // An empty capture has no echo to judge: judging the cleared buffer would call any cable
    // good, so it is rejected like a capture without its marker.
    const void* found = length == 0 ? nullptr : memchr(buffer, BRUN_PULSE_MARKER, length);
    if (found == nullptr) {
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    const uint32_t marker = (uint32_t)(static_cast<const uint8_t*>(found) - buffer);
    if (length - marker < BRUN_PULSE_MIN_CAPTURE) {
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    const uint8_t* data = buffer + marker;
    int32_t sum = 0;
    for (uint32_t i = 0; i < kDcSamples; i++) {
        sum += (int8_t)data[kDcOffset + i];
    }
    const int32_t dc = sum / (int32_t)kDcSamples;
    if (dc < -kDcLimit || dc > kDcLimit) {
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    int32_t s[BRUN_PULSE_SAMPLES];
    for (uint32_t i = 0; i < BRUN_PULSE_SAMPLES; i++) {
        s[i] = (int8_t)data[kFirstSample + i];
    }
    uint32_t peak = kPeakFirst;
    uint32_t valley = 0;
    for (uint32_t i = kPeakFirst; i < BRUN_PULSE_SAMPLES; i++) {
        if (s[i] > s[peak]) {
            peak = i;
        }
        if (s[i] < s[valley]) {
            valley = i;
        }
    }
    const double peakMetres = _ExtremeDistance(s, &peak, true);
    const double valleyMetres = _ExtremeDistance(s, &valley, false);
    *iteration = {};
    iteration->PeakAmplitude = s[peak] - dc;
    iteration->ValleyAmplitude = s[valley] - dc;

    const int32_t shortThreshold =
        (int32_t)((double)g_thresholds.ShortPercent / 100.0 * _Base(_Interpolate(kShortBaseAnchors, valley)));
    if (s[valley] - dc <= shortThreshold || s[valley] < -kSampleLimit) {
        KorDebugPrint(kDebug, "Short at %.1f meters\n", valleyMetres);
        _Verdict(iteration, BRUN_PULSE_SHORT, valleyMetres, valley, s[valley] - dc, shortThreshold);
        return KOR_SUCCESS;
    }
    int32_t nearEnd = -(int32_t)kNearEndSamples * dc;
    uint32_t nearest = 0;
    for (uint32_t i = 0; i < kNearEndSamples; i++) {
        nearEnd += s[i];
        if (s[i] > s[nearest]) {
            nearest = i;
        }
    }
    const int32_t magnitude = nearEnd < 0 ? -nearEnd : nearEnd;
    KorDebugPrint(kDebug, "PulseNear0 substract DC Value %d", magnitude);
    if (magnitude > g_thresholds.NearEndDc) {
        KorDebugPrint(kDebug, "OpenS at %.1f meters\n", _Distance(nearest));
        _Verdict(iteration, nearEnd > 0 ? BRUN_PULSE_OPEN : BRUN_PULSE_SHORT, _Distance(nearest), nearest, nearEnd,
                 g_thresholds.NearEndDc);
        return KOR_SUCCESS;
    }
    const int32_t openThreshold =
        (int32_t)((double)g_thresholds.OpenPercent / 100.0 * _Base(_Interpolate(kOpenBaseAnchors, peak)));
    if (s[peak] - dc < openThreshold && s[peak] <= kSampleLimit) {
        KorDebugPrint(kDebug, "No problem found in channel\n");
        _Verdict(iteration, BRUN_PULSE_GOOD, 0, peak, s[peak] - dc, openThreshold);
    } else {
        KorDebugPrint(kDebug, "Open at %.1f meters\n", peakMetres);
        _Verdict(iteration, BRUN_PULSE_OPEN, peakMetres, peak, s[peak] - dc, openThreshold);
    }
    return KOR_SUCCESS;
}

uint32_t _BrunPulseCaptureTdrGetAverageResults(const BRUN_PULSE_ITERATION* iterations, BRUN_PULSE_PAIR* pair) {
    int32_t total = 0;
    for (uint32_t i = 0; i < BRUN_PULSE_ITERATIONS; i++) {
        total += iterations[i].Meters;
    }
    const int32_t mean = total / (int32_t)BRUN_PULSE_ITERATIONS;
    // Counts and metre sums by verdict 1-4 (index 0 unused).
    uint32_t count[5] = {};
    int32_t metres[5] = {};
    for (uint32_t i = 0; i < BRUN_PULSE_ITERATIONS; i++) {
        const BRUN_PULSE_ITERATION& it = iterations[i];
        const int32_t off = it.Meters - mean;
        if (off > kAverageWindowMetres || off < -kAverageWindowMetres) {
            continue;
        }
        if (it.Verdict < BRUN_PULSE_GOOD || it.Verdict > BRUN_PULSE_SHORT) {
            KorDebugPrint(kDebug,
                          "_BrunPulseCaptureTdrGetAverageResults: Error ChannelStatus of iteration %u is "
                          "undefined\n",
                          i);
            continue;
        }
        count[it.Verdict]++;
        metres[it.Verdict] += it.Meters;
    }
    const uint32_t good = count[BRUN_PULSE_GOOD];
    const uint32_t impaired = count[BRUN_PULSE_IMPAIRED];
    const uint32_t open = count[BRUN_PULSE_OPEN];
    const uint32_t shorted = count[BRUN_PULSE_SHORT];
    auto decide = [&](uint32_t verdict) {
        pair->Verdict = verdict;
        pair->Meters = metres[verdict] / (int32_t)count[verdict];
    };
    if ((shorted < 4 || good > 1) && good > 3 && shorted < 2 && open < 2) {
        decide(BRUN_PULSE_GOOD);
    } else if ((shorted < 4 || good > 1) && open > 3 && good < 2 && shorted < 2) {
        decide(BRUN_PULSE_OPEN);
    } else if (shorted >= 4 && good <= 1 && open < 2) {
        decide(BRUN_PULSE_SHORT);
    } else if (impaired > 3) {
        decide(BRUN_PULSE_IMPAIRED);
    } else {
        pair->Verdict = BRUN_PULSE_UNDETERMINED;
    }
    return good + impaired;
}

KOR_STATUS _BrunPulseCaptureCombine(const BRUN_PULSE_PAIR* pairs, KOR_STATUS lastRun, int32_t* quality,
                                    BRUN_CABLE_DETAILS* details) {
    *details = {};
    uint32_t verdict = pairs[0].Verdict;
    int32_t distance = pairs[0].Meters;
    uint32_t impaired = 0;
    for (uint32_t p = 0; p < BRUN_CABLE_PAIRS; p++) {
        const BRUN_PULSE_PAIR& pair = pairs[p];
        if (p != 0) {
            const uint32_t rank = _Rank(pair.Verdict);
            const uint32_t current = _Rank(verdict);
            // A current distance of 300 is no distance: any pair of its rank replaces it. A pair of
            // a lower rank never does, so a pair that gave no result is not hidden by a good one.
            if (rank > current || (rank == current && (pair.Meters < distance || distance == kNoDistance))) {
                verdict = pair.Verdict;
                distance = pair.Meters;
            }
        }
        uint32_t status = BRUN_CABLE_TEST_ERROR;
        switch (pair.Verdict) {
        case BRUN_PULSE_OPEN: status = BRUN_CABLE_OPEN; break;
        case BRUN_PULSE_SHORT: status = BRUN_CABLE_SHORT; break;
        case BRUN_PULSE_IMPAIRED: status = BRUN_CABLE_IMPAIRED; break;
        case BRUN_PULSE_GOOD: status = BRUN_CABLE_GOOD; break;
        default: break;
        }
        details->Pair[p].PairStatus = status;
        details->Pair[p].PairLength = pair.Meters < 0 ? 0 : (uint32_t)pair.Meters;
        if (status != BRUN_CABLE_GOOD) {
            details->FaultCount++;
        }
        impaired += pair.Verdict == BRUN_PULSE_IMPAIRED ? 1 : 0;
    }
    details->Distance = distance < 0 ? 0 : (uint32_t)distance;
    switch (verdict) {
    case BRUN_PULSE_GOOD:
        details->Status = BRUN_CABLE_GOOD;
        *quality = BRUN_CABLE_QUALITY_GOOD;
        return lastRun;
    case BRUN_PULSE_OPEN:
        details->Status = BRUN_CABLE_OPEN;
        *quality = BRUN_CABLE_QUALITY_FAULT;
        return lastRun;
    case BRUN_PULSE_SHORT:
        details->Status = BRUN_CABLE_SHORT;
        *quality = BRUN_CABLE_QUALITY_FAULT;
        return lastRun;
    case BRUN_PULSE_IMPAIRED:
        details->Status = BRUN_CABLE_IMPAIRED;
        (void)_BrunCablePairCountToQuality(impaired, quality);
        return lastRun;
    default:
        details->Status = BRUN_CABLE_TEST_ERROR;
        *quality = BRUN_CABLE_QUALITY_FAULT;
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
}
