// The cable tests of the M88 and 88EC022 PHYs: their checks (pages 0-3 register 28, page 7,
// page 5, and the flat form at PHY registers 0xB0-0xB3), the quality methods and the M88
// operator test.
#include <cstdio>

#include "brun_cable_diagnostics.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;

constexpr uint32_t kRegControl = 0;
constexpr uint16_t kControlReset = 0x8000;
constexpr uint32_t kWordVerdicts = 0x6000;
constexpr uint32_t kWordAnyBit = 0x7FFF;

// The M88 check of pages 0-3.
constexpr uint32_t kRegM88PageSelect = 22;
constexpr uint32_t kRegM88Tdr = 28;
constexpr uint32_t kRegM88DebugAddress = 29;
constexpr uint32_t kRegM88DebugData = 30;
constexpr uint16_t kM88DebugPage = 0x1E;
constexpr uint16_t kM88DebugFirst = 0xCC00;
constexpr uint16_t kM88DebugStep = 0x400;
constexpr uint16_t kM88DebugSecond = 0xC100;
constexpr uint16_t kTdrStart = 0x8000;
constexpr uint32_t kM88StepMs = 10;
constexpr uint32_t kM88PairReadMs = 20;
constexpr uint32_t kM88FirstWaitMs = 3000;
constexpr uint32_t kM88Polls = 70;
constexpr uint32_t kM88PollMs = 100;

// The page-7 check.
constexpr uint32_t kPage7 = 7;
constexpr uint32_t kRegPage7Control = 21;
constexpr uint16_t kPage7Start = 0x8400;
constexpr uint16_t kPage7Busy = 0x0800;
constexpr uint32_t kRegPage7Codes = 20;
constexpr uint32_t kRegPage7FirstPair = 16;

// The 88EC022 paged check.
constexpr uint32_t kPage5 = 5;
constexpr uint32_t kRegPagedEnable = 28;
constexpr uint16_t kPagedEnable = 0x80;
constexpr uint32_t kRegPagedTdr = 23;
constexpr uint16_t kPagedValid = 0x4000;
constexpr uint32_t kRegPagedFirstPair = 16;
constexpr uint32_t kPagedResetMs = 1000;
constexpr uint32_t kPagedFirstWaitMs = 4000;
constexpr uint32_t kPagedPolls = 130;
constexpr uint32_t kPagedPollMs = 100;
// The flat form of MAC type 40: PHY registers 0xB0-0xB3.
constexpr uint32_t kRegFlatTdr = 0xB0;
constexpr uint32_t kFlatFirstWaitMs = 10;

// The count conversions.
constexpr double kCountOffset = 28.751;
constexpr double kCountOffsetType8 = 8.751;
constexpr uint16_t kType8Open = 0x8000;

const char* const kVerdictNames[] = {"", "Short", "Open", "Internal TDR Test Error"};

KOR_ADAPTER_HANDLE _Handle(BRUN_ADAPTER_NODE* node) { return node->AdapterHandle; }

void _PhyReset(KOR_ADAPTER_HANDLE h) {
    uint16_t control = 0;
    (void)KorReadPhyRegister16(h, kRegControl, &control);
    (void)KorWritePhyRegister16(h, kRegControl, (uint16_t)(control | kControlReset));
}

bool _AnyBits(const uint32_t* results, uint32_t mask) {
    bool bad = false;
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        KorDebugPrint(kDebug, "TDR test results - %08X\n", results[pair]);
        bad = bad || (results[pair] & mask) != 0;
    }
    if (bad) {
        KorDebugPrint(kDebug, "TDR results indicate bad CAT-5 cable\n");
    }
    return bad;
}

// Polls a busy bit: true when it cleared within `polls` reads `pollMs` apart.
bool _PollClear(KOR_ADAPTER_HANDLE h, uint32_t page, uint32_t reg, uint16_t busy, uint32_t polls, uint32_t pollMs,
                uint32_t* used) {
    for (uint32_t i = 0; i < polls; i++) {
        uint16_t value = 0;
        const KOR_STATUS status =
            page == 0 ? KorReadPhyRegister16(h, reg, &value) : KorReadPhyRegister16Ex(h, page, reg, &value);
        if (status == KOR_SUCCESS && (value & busy) == 0) {
            *used = i;
            return true;
        }
        KorDelayMilliseconds(pollMs);
    }
    *used = polls;
    return false;
}

void _LogTime(uint32_t polls, uint64_t startStamp) {
    KorDebugPrint(kDebug, "TDR time was: 3000 + (%u * 100) milliseconds.\n", polls);
    KorDebugPrint(kDebug, "TDR delta timestamps: 0x%016llX\n", (unsigned long long)(KorGetTimeStamp() - startStamp));
}

// The M88 checks' wait: 3000 ms, then up to 70 polls 100 ms apart of the busy bit, with the
// time lines logged; true when the bit cleared.
bool _WaitM88Done(KOR_ADAPTER_HANDLE h, uint32_t page, uint32_t reg, uint16_t busy) {
    const uint64_t stamp = KorGetTimeStamp();
    KorDelayMilliseconds(kM88FirstWaitMs);
    uint32_t polls = 0;
    const bool done = _PollClear(h, page, reg, busy, kM88Polls, kM88PollMs, &polls);
    _LogTime(polls, stamp);
    if (!done) {
        KorDebugPrint(kDebug, "TDR function did not complete in 10 sec.\n");
    }
    return done;
}

// The page-7 check above MAC type 68: true when the channel is good.
bool _BrunM88Page7TdrCheck(BRUN_ADAPTER_NODE* node, uint32_t* results, bool* completed) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        results[pair] = 0;
    }
    uint32_t saved = 0;
    (void)KorReadMacRegister32(h, BRUN_GIGABIT_MAC_LINK_CONTROL, &saved);
    (void)KorWriteMacRegister32(h, BRUN_GIGABIT_MAC_LINK_CONTROL, saved & ~1u);
    uint16_t control = 0;
    (void)KorReadPhyRegister16Ex(h, kPage7, kRegPage7Control, &control);
    (void)KorWritePhyRegister16Ex(h, kPage7, kRegPage7Control, (uint16_t)(control | kPage7Start));
    KorDelayMilliseconds(kM88StepMs);
    *completed = _WaitM88Done(h, kPage7, kRegPage7Control, kPage7Busy);
    bool good = false;
    if (*completed) {
        uint16_t codes = 0;
        (void)KorReadPhyRegister16Ex(h, kPage7, kRegPage7Codes, &codes);
        for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
            uint16_t word = 0;
            (void)KorReadPhyRegister16Ex(h, kPage7, kRegPage7FirstPair + pair, &word);
            const uint32_t code = (codes >> (4 * pair)) & 0xF;
            uint32_t merged = word & ~kWordVerdicts;
            switch (code) {
            case 1: merged = word; break;
            case 2: merged |= 0x4000; break;
            case 3:
            case 4: merged |= 0x2000; break;
            default:
                merged |= kWordVerdicts;
                KorDebugPrint(kDebug, "Pair #%d is invalid, busy or wrong TDR codewas returned: 0x%04X\n", (int)pair,
                              (unsigned)code);
                break;
            }
            results[pair] = merged;
        }
        good = !_AnyBits(results, kWordVerdicts);
    }
    _PhyReset(h);
    (void)KorWriteMacRegister32(h, BRUN_GIGABIT_MAC_LINK_CONTROL, saved);
    return good;
}

// The 88EC022 check, paged (5.23) or flat (0xB0): true when the test completed.
bool _Brun88EC022Check(BRUN_ADAPTER_NODE* node, bool flat, uint32_t* results, bool* good) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    KorDebugPrint(kDebug, "Reset the adapter..\n");
    (void)KorResetAdapter(h);
    _PhyReset(h);
    KorDelayMilliseconds(kPagedResetMs);
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        results[pair] = 0;
    }
    *good = false;
    uint32_t polls = 0;
    bool done = false;
    if (flat) {
        (void)KorWritePhyRegister16(h, kRegFlatTdr, kTdrStart);
        KorDelayMilliseconds(kFlatFirstWaitMs);
        KorDelayMilliseconds(kPagedFirstWaitMs);
        done = _PollClear(h, 0, kRegFlatTdr, kTdrStart, kPagedPolls, kPagedPollMs, &polls);
    } else {
        uint16_t enable = 0;
        (void)KorReadPhyRegister16Ex(h, kPage5, kRegPagedEnable, &enable);
        (void)KorWritePhyRegister16Ex(h, kPage5, kRegPagedEnable, (uint16_t)(enable | kPagedEnable));
        (void)KorWritePhyRegister16Ex(h, kPage5, kRegPagedTdr, kTdrStart);
        KorDelayMilliseconds(kPagedFirstWaitMs);
        done = _PollClear(h, kPage5, kRegPagedTdr, kTdrStart, kPagedPolls, kPagedPollMs, &polls);
        if (done) {
            uint16_t status = 0;
            (void)KorReadPhyRegister16Ex(h, kPage5, kRegPagedTdr, &status);
            if ((status & kPagedValid) == 0) {
                KorDebugPrint(kDebug, "PHY says TDR data is not valid.\n");
                done = false;
            } else {
                KorDebugPrint(kDebug, "PHY says TDR data is valid.\n");
            }
        }
    }
    if (!done) {
        KorDebugPrint(kDebug, "TDR function did not complete in 20 sec.\n");
        _PhyReset(h);
        return false;
    }
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        uint16_t word = 0;
        (void)(flat ? KorReadPhyRegister16(h, kRegFlatTdr + pair, &word)
                    : KorReadPhyRegister16Ex(h, kPage5, kRegPagedFirstPair + pair, &word));
        results[pair] = word;
    }
    *good = !_AnyBits(results, flat ? kWordVerdicts : kWordAnyBit);
    _PhyReset(h);
    return true;
}

uint32_t _LengthOf88EC022(uint32_t word) { return _BrunCableCountToMetres(word & 0xFF, kCountOffset); }
uint32_t _LengthOfPage7(uint32_t word) { return word & 0xFF; }

bool _BadArguments(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    return node == nullptr || quality == nullptr || details == nullptr;
}

void _Start(int32_t* quality, BRUN_CABLE_DETAILS* details) {
    *details = {};
    *quality = BRUN_CABLE_QUALITY_GOOD;
    details->Distance = BRUN_CABLE_NO_DISTANCE;
}

KOR_STATUS _TestError(int32_t* quality, BRUN_CABLE_DETAILS* details) {
    *quality = BRUN_CABLE_QUALITY_FAULT;
    details->Status = BRUN_CABLE_TEST_ERROR;
    return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
}

}  // namespace

bool _BrunM88PerformTdrCheck(BRUN_ADAPTER_NODE* node, uint32_t* results, bool* completed) {
    const KOR_ADAPTER_HANDLE h = _Handle(node);
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        results[pair] = 0;
    }
    (void)KorWritePhyRegister16(h, kRegM88DebugAddress, kM88DebugPage);
    for (uint32_t i = 0; i < BRUN_CABLE_PAIRS; i++) {
        KorDelayMilliseconds(kM88StepMs);
        (void)KorWritePhyRegister16(h, kRegM88DebugData, (uint16_t)(kM88DebugFirst - kM88DebugStep * i));
        KorDelayMilliseconds(kM88StepMs);
        (void)KorWritePhyRegister16(h, kRegM88DebugData, kM88DebugSecond);
    }
    KorDelayMilliseconds(kM88StepMs);
    (void)KorWritePhyRegister16(h, kRegM88PageSelect, 0);
    KorDelayMilliseconds(kM88StepMs);
    (void)KorWritePhyRegister16(h, kRegM88Tdr, kTdrStart);
    *completed = _WaitM88Done(h, 0, kRegM88Tdr, kTdrStart);
    bool good = false;
    if (*completed) {
        for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
            (void)KorWritePhyRegister16(h, kRegM88PageSelect, (uint16_t)pair);
            KorDelayMilliseconds(kM88PairReadMs);
            uint16_t word = 0;
            (void)KorReadPhyRegister16(h, kRegM88Tdr, &word);
            results[pair] = word;
        }
        (void)KorWritePhyRegister16(h, kRegM88PageSelect, 0);
        good = !_AnyBits(results, kWordVerdicts);
    }
    _PhyReset(h);
    return good;
}

namespace {

// The tail of the verdict-word methods: a check that never completed found nothing (a test
// error, not a good channel); a good channel; else the words decoded.
KOR_STATUS _Conclude(bool completed, bool good, const uint32_t* results, BRUN_CABLE_LENGTH_OF lengthOf,
                     int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (!completed) {
        return _TestError(quality, details);
    }
    if (good) {
        KorDebugPrint(kDebug, "Final Result: Channel Good\n");
        _BrunCableChannelGood(quality, details);
        return KOR_SUCCESS;
    }
    return _BrunDecodeVerdictWords(results, lengthOf, quality, details);
}

KOR_STATUS _M88Quality(BRUN_ADAPTER_NODE* node, bool page7, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (_BadArguments(node, quality, details)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "... In _BrunM88GetCableQuality\n");
    _Start(quality, details);
    uint32_t results[BRUN_CABLE_PAIRS] = {};
    bool completed = false;
    const bool good =
        page7 ? _BrunM88Page7TdrCheck(node, results, &completed) : _BrunM88PerformTdrCheck(node, results, &completed);
    return _Conclude(completed, good, results, page7 ? _LengthOfPage7 : _LengthOf88EC022, quality, details);
}

KOR_STATUS _88EC022Quality(BRUN_ADAPTER_NODE* node, bool flat, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (_BadArguments(node, quality, details)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "... In _Brun88EC022GetCableQuality");
    _Start(quality, details);
    uint32_t results[BRUN_CABLE_PAIRS] = {};
    bool good = false;
    const bool completed = _Brun88EC022Check(node, flat, results, &good);
    return _Conclude(completed, good, results, _LengthOf88EC022, quality, details);
}

}  // namespace

KOR_STATUS _BrunM88GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    return _M88Quality(node, false, quality, details);
}

KOR_STATUS _BrunM88Page7GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    return _M88Quality(node, true, quality, details);
}

KOR_STATUS _Brun88EC022GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    return _88EC022Quality(node, false, quality, details);
}

KOR_STATUS _Brun88EC022FlatGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    return _88EC022Quality(node, true, quality, details);
}

KOR_STATUS _Brun88EC022GetCableQualityType8(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (_BadArguments(node, quality, details)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "... In _Brun88EC022GetCableQuality");
    _Start(quality, details);
    uint32_t results[BRUN_CABLE_PAIRS] = {};
    bool good = false;
    if (!_Brun88EC022Check(node, false, results, &good)) {
        return _TestError(quality, details);
    }
    if (good) {
        KorDebugPrint(kDebug, "Final Result: Channel Good\n");
        _BrunCableChannelGood(quality, details);
        return KOR_SUCCESS;
    }
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        const uint32_t word = results[pair];
        // Any bit of the word marks the pair: its count (bits 7..0) is the distance and bit 15
        // tells an open from a short. (A count whose low four bits are zero is a fault too.)
        if (word == 0) {
            continue;
        }
        const uint32_t length = _BrunCableCountToMetres(word & 0xFF, kCountOffsetType8);
        const uint32_t verdict = (word & kType8Open) != 0 ? BRUN_CABLE_OPEN : BRUN_CABLE_SHORT;
        details->Pair[pair].PairStatus = verdict;
        details->Pair[pair].PairLength = length;
        details->FaultCount++;
        if (length < details->Distance) {
            details->Distance = length;
            details->Status = verdict;
        }
        *quality = BRUN_CABLE_QUALITY_FAULT;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunM88TdrTest(BRUN_ADAPTER_NODE* node, char* text, volatile uint32_t* cancel) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (text != nullptr) {
        text[0] = '\0';
    }
    uint32_t results[BRUN_CABLE_PAIRS] = {};
    bool completed = false;
    if (!_BrunM88PerformTdrCheck(node, results, &completed)) {
        if (!completed) {
            // No result at all is no verdict on the cable.
            _BrunCableAppendText(text, "TDR function did not complete.\n");
            return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
        }
        KorDebugPrint(kDebug, "TDR test - Some bad pairs found.\n");
        bool anyGood = false;
        bool farPairBad = false;
        bool headed = false;
        for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
            const uint32_t verdict = (results[pair] >> 13) & 3;
            if (verdict == 0) {
                anyGood = true;
                continue;
            }
            farPairBad = farPairBad || pair >= 2;
            char line[64];
            snprintf(line, sizeof(line), "   Pair %d - %s [0x%04X]\n", (int)pair, kVerdictNames[verdict],
                     (unsigned)(results[pair] & 0xFFFF));
            KorDebugPrint(kDebug, "%s", line);
            if (!headed) {
                _BrunCableAppendText(text, "TDR Test located problems on pair(s):\n");
                headed = true;
            }
            _BrunCableAppendText(text, line);
        }
        if (!anyGood || farPairBad) {
            const char* failed = "Connection test failed to locate valid CAT-5 cable.\n";
            KorDebugPrint(kDebug, "%s", failed);
            _BrunCableAppendText(text, failed);
            return BRUN_STATUS_CABLE_NOT_FOUND;
        }
    }
    if (cancel != nullptr && *cancel == 1) {
        _BrunCableAppendText(text, "Connection test cancelled by user.\n");
        KorDebugPrint(kDebug, "TDR test cancelled by user.\n");
        return BRUN_STATUS_OPERATOR_TERMINATION;
    }
    return KOR_SUCCESS;
}
