// Cable diagnostics: the result record of a cable test, its quality number, the entry point of
// slot 44 (GetCableQuality) and the cable-test methods the families install in slots 44 and
// 82 (TestTdr) by the PHY of the adapter. Each method runs the PHY's time-domain reflectometry
// through the access layer's PHY and MAC register operations and waits on the OS layer's
// clock; a run resets the adapter or the PHY, so the link drops while it runs.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// The gigabit MAC register the cable methods and the compliance modes change bits of while
// the PHY runs its test.
constexpr uint32_t BRUN_GIGABIT_MAC_LINK_CONTROL = 0x0E14;

// ---- The result record ----------------------------------------------------------------------
// Codes of `Status` and `PairStatus`.
constexpr uint32_t BRUN_CABLE_GOOD = 0;
constexpr uint32_t BRUN_CABLE_SHORT = 1;
constexpr uint32_t BRUN_CABLE_OPEN = 2;
constexpr uint32_t BRUN_CABLE_TEST_ERROR = 3;  // or undetermined
constexpr uint32_t BRUN_CABLE_IMPAIRED = 4;    // impedance mismatch or an impaired pair
constexpr uint32_t BRUN_CABLE_PAIRS = 4;
// The distance the methods start from before they keep the nearest fault.
constexpr uint32_t BRUN_CABLE_NO_DISTANCE = 300;

struct BRUN_CABLE_PAIR {
    uint32_t PairStatus;
    uint32_t PairLength;  // metres
};
struct BRUN_CABLE_DETAILS {
    uint32_t Status;      // the worst result
    uint32_t Distance;    // metres to the reported fault
    uint32_t FaultCount;  // pairs with a fault
    BRUN_CABLE_PAIR Pair[BRUN_CABLE_PAIRS];
};
static_assert(sizeof(BRUN_CABLE_DETAILS) == 11 * sizeof(uint32_t));

// The quality number: 9 the channel is good, 0 an open, a short or a test error was found,
// 7 - n: n pairs are impaired and nothing worse.
constexpr int32_t BRUN_CABLE_QUALITY_GOOD = 9;
constexpr int32_t BRUN_CABLE_QUALITY_FAULT = 0;
constexpr int32_t BRUN_CABLE_QUALITY_IMPAIRED_BASE = 7;

constexpr KOR_STATUS BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE = 0xC86B6010;
constexpr KOR_STATUS BRUN_STATUS_CABLE_NOT_FOUND = 0x486B7003;
constexpr KOR_STATUS BRUN_STATUS_PHY_SETUP_FAILURE = 0xC86B6012;
// The operator text of slot 82.
constexpr uint32_t BRUN_TDR_TEXT_SIZE = 80;

// Slot 44's form and slot 82's (the text of BRUN_TDR_TEXT_SIZE bytes may be absent; the
// cancel word is the test's stop word).
typedef KOR_STATUS (*BRUN_CABLE_QUALITY_SLOT)(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
typedef KOR_STATUS (*BRUN_TDR_TEST_SLOT)(BRUN_ADAPTER_NODE* node, char* text, volatile uint32_t* cancel);

// The node's slot 44: 1 without a node or an out-parameter, 0xC86A0003 when the family has
// no method for the adapter, else the method's status.
KOR_STATUS BrunGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// n impaired pairs as a quality number: 1 → 6, 2 → 5, 3 → 4, 4 → 3; other counts 0xC86B6010.
KOR_STATUS _BrunCablePairCountToQuality(uint32_t count, int32_t* quality);
// The record of a good channel (all zeros) and quality 9.
void _BrunCableChannelGood(int32_t* quality, BRUN_CABLE_DETAILS* details);
// Appends to the operator text, never past its BRUN_TDR_TEXT_SIZE bytes (no text: nothing).
void _BrunCableAppendText(char* text, const char* line);

// ---- Slot 82 methods ------------------------------------------------------------------------
// Up to three runs of the node's slot 44, 1000 ms apart, until one answers 0 with a quality
// other than 0 (its status is the result); else the last record's verdict in the text and
// 0xC86B6010.
KOR_STATUS _BrunGenericTdrTest(BRUN_ADAPTER_NODE* node, char* text, volatile uint32_t* cancel);
KOR_STATUS _BrunPhy7TdrTest(BRUN_ADAPTER_NODE* node, char* text, volatile uint32_t* cancel);
KOR_STATUS _BrunM88TdrTest(BRUN_ADAPTER_NODE* node, char* text, volatile uint32_t* cancel);

// ---- Slot 44 methods by PHY -----------------------------------------------------------------
// 10/100 PHYs of identifiers 0x02A80310/20/30 and 0x001378E0 (pair 0, then pair 1).
KOR_STATUS _BrunPhy7GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// The 0x0154 PHYs (0x015400A0 through its indirect window).
KOR_STATUS _BrunPhy0154GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// The 0x004D PHYs, one pair at a time.
KOR_STATUS _BrunPhy004DGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// The 88EC022 PHYs: 0x01410CA0 paged (page 5 register 23) or flat (PHY registers 0xB0-0xB3,
// the form an adapter family chooses for its MAC type 40), and 0x01410CB0/CB1 (paged, its own
// result form).
KOR_STATUS _Brun88EC022GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
KOR_STATUS _Brun88EC022FlatGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
KOR_STATUS _Brun88EC022GetCableQualityType8(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// The M88 PHYs: pages 0-3 register 28, or page 7 (the form of the newer MACs, chosen by the
// adapter family).
KOR_STATUS _BrunM88GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
KOR_STATUS _BrunM88Page7GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);
// The pulse-capture PHYs (shared-code PHY types 4 and 6): the echo of a pulse sampled through
// the receive path, analysed eight times per pair and averaged.
KOR_STATUS _BrunPulseCaptureGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details);

// ---- The pieces of the methods, for their tests ---------------------------------------------
// The M88 check up to MAC type 68: true when the channel is good; `completed` false on a
// timeout. `results` gets the four pairs' words.
bool _BrunM88PerformTdrCheck(BRUN_ADAPTER_NODE* node, uint32_t* results, bool* completed);
// The verdict words of the 88EC022 and M88 checks into the record (bits 14..13: 1 short, 2
// open, 3 error; `lengthOf` turns a word into metres): 0, or 0xC86B6010 at an error before
// any fault.
typedef uint32_t (*BRUN_CABLE_LENGTH_OF)(uint32_t word);
KOR_STATUS _BrunDecodeVerdictWords(const uint32_t* results, BRUN_CABLE_LENGTH_OF lengthOf, int32_t* quality,
                                   BRUN_CABLE_DETAILS* details);
// The count of the 88EC022 PHYs' words in metres (count × 0.8018 − offset, 0 below zero).
uint32_t _BrunCableCountToMetres(uint32_t count, double offset);

// ---- The pulse-capture method's pieces ------------------------------------------------------
// Verdicts of one analysis and of a pair (0 undetermined is a pair's only).
constexpr uint32_t BRUN_PULSE_UNDETERMINED = 0;
constexpr uint32_t BRUN_PULSE_GOOD = 1;
constexpr uint32_t BRUN_PULSE_IMPAIRED = 2;  // counted by the averaging, never produced
constexpr uint32_t BRUN_PULSE_OPEN = 3;
constexpr uint32_t BRUN_PULSE_SHORT = 4;
constexpr uint32_t BRUN_PULSE_ITERATIONS = 8;
constexpr uint32_t BRUN_PULSE_CAPTURE_BYTES = 256 * 1024;
constexpr uint32_t BRUN_PULSE_SAMPLES = 251;      // positions 0-250
constexpr uint32_t BRUN_PULSE_MIN_CAPTURE = 270;  // bytes from the marker on
constexpr uint8_t BRUN_PULSE_MARKER = 0x7F;

struct BRUN_PULSE_ITERATION {
    int32_t Meters;
    uint32_t Verdict;
    uint32_t SampleIndex;
    int32_t Amplitude;  // DC-corrected sample at the verdict
    int32_t Threshold;
    int32_t PeakAmplitude;
    int32_t ValleyAmplitude;
};
struct BRUN_PULSE_PAIR {
    uint32_t Verdict;
    int32_t Meters;
};
// The six judging thresholds: the near-end DC threshold, three the analysis does not use, the
// short and the open threshold in percent of the calibration tables.
struct BRUN_PULSE_THRESHOLDS {
    int32_t NearEndDc;
    int32_t Unused[3];
    int32_t ShortPercent;
    int32_t OpenPercent;
};
// Each iteration of each pair (entry pair × 8 + iteration).
constexpr uint32_t BRUN_PULSE_HISTORY_ENTRIES = BRUN_CABLE_PAIRS * BRUN_PULSE_ITERATIONS;
struct BRUN_PULSE_HISTORY {
    uint32_t Verdict[BRUN_PULSE_HISTORY_ENTRIES];
    int32_t Meters[BRUN_PULSE_HISTORY_ENTRIES];
    uint32_t SampleIndex[BRUN_PULSE_HISTORY_ENTRIES];
    int32_t PeakAmplitude[BRUN_PULSE_HISTORY_ENTRIES];
    int32_t ValleyAmplitude[BRUN_PULSE_HISTORY_ENTRIES];
    int32_t Threshold[BRUN_PULSE_HISTORY_ENTRIES];
};

// The process-wide thresholds (no record: the defaults), history and capture dump switch.
void _BrunPulseCaptureSetThresholds(const BRUN_PULSE_THRESHOLDS* thresholds);
void _BrunPulseCaptureGetThresholds(BRUN_PULSE_THRESHOLDS* thresholds);
void _BrunPulseCaptureGetHistory(BRUN_PULSE_HISTORY* history, uint32_t* iterationsPerPair);
void _BrunPulseCaptureStoreHistory(uint32_t pair, const BRUN_PULSE_ITERATION* iterations);
void _BrunPulseCaptureEnableCaptureDump();
void _BrunPulseCaptureDisableCaptureDump();
bool _BrunPulseCaptureIsCaptureDumpEnabled();
// The calibration: metres at a sample position (0-251).
double _BrunPulseCaptureDistance(uint32_t position);
// One capture of `length` bytes into the record: 0, or 0xC86B6010 for a capture it rejects
// (no marker, fewer than 270 bytes from it, an empty capture, a DC offset beyond ±100).
KOR_STATUS _BrunPulseCaptureTdrAnalyze(BRUN_PULSE_ITERATION* iteration, uint32_t length, const uint8_t* buffer);
// Eight analyses into the pair's verdict: the number of them counted good or verdict 2.
uint32_t _BrunPulseCaptureTdrGetAverageResults(const BRUN_PULSE_ITERATION* iterations, BRUN_PULSE_PAIR* pair);
// The pairs' verdicts into the record and the quality number (0, or 0xC86B6010 undetermined).
KOR_STATUS _BrunPulseCaptureCombine(const BRUN_PULSE_PAIR* pairs, KOR_STATUS lastRun, int32_t* quality,
                                    BRUN_CABLE_DETAILS* details);
// The steps on the adapter.
KOR_STATUS _BrunPulseCaptureTdr(BRUN_ADAPTER_NODE* node, BRUN_PULSE_PAIR* pairs, uint32_t pair);
KOR_STATUS _BrunPulseCaptureTdrSetup(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunPulseCaptureTdrPulseAndExtract(BRUN_ADAPTER_NODE* node, uint32_t pair, uint32_t* length,
                                               uint8_t* buffer);
KOR_STATUS _BrunPulseCaptureCapture(BRUN_ADAPTER_NODE* node, uint32_t* length, uint8_t* buffer, uint32_t secondCapacity,
                                    bool firstFrameSwitches);
KOR_STATUS _BrunPulseCaptureWaitPhyStatus(BRUN_ADAPTER_NODE* node, uint32_t wanted);
void _BrunPulseCaptureDumpRegisters(KOR_ADAPTER_HANDLE handle);
