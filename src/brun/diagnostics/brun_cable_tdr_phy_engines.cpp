// The cable tests of the PHYs whose TDR engine gives a verdict per pair: the 10/100 PHYs of
// PHY type 7 (one distance count, pair 0 then pair 1), the 0x0154 PHYs (register 30/31, and
// 0x015400A0 through its indirect window) and the 0x004D PHYs (register 22/28, a pair at a
// time).
#include <cstring>

#include "brun_cable_diagnostics.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;

// PHY type 7.
constexpr uint32_t kRegControl = 0;
constexpr uint16_t kPhy7Control = 0x2100;
constexpr uint32_t kRegPhy7Select = 28;
constexpr uint16_t kPhy7SecondPair = 0x40;
constexpr uint32_t kRegPhy7Tdr = 29;
constexpr uint16_t kPhy7Start = 0xA000;
constexpr uint32_t kPhy7Readings = 100;
constexpr uint32_t kPhy7WaitUs = 100;
constexpr uint16_t kPhy7Compared = 0x07FF;  // the count (bits 8..0), open (9), short (10)
constexpr uint16_t kPhy7CountMask = 0x01FF;
constexpr uint16_t kPhy7Open = 0x0200;
constexpr uint16_t kPhy7Short = 0x0400;

// The 0x0154 PHYs.
constexpr uint32_t kId015400A0 = 0x015400A0;
constexpr uint32_t kRegPhyIdHigh = 2;
constexpr uint32_t kRegPhyIdLow = 3;
constexpr uint32_t kReg0154Config = 23;
constexpr uint16_t k0154ConfigClear = 0x6000;
constexpr uint16_t k015400A0ConfigClear = 0x2000;
constexpr uint32_t kReg0154Control = 18;
constexpr uint16_t k0154Standby = 0x0004;
constexpr uint32_t kReg0154Status = 26;
constexpr uint16_t k0154StandbyEntered = 0x8000;
constexpr uint32_t kReg0154Tdr = 30;
constexpr uint16_t k0154Start = 0xC000;
constexpr uint16_t k0154Busy = 0x8000;
constexpr uint16_t k0154Valid = 0x4000;
constexpr uint32_t kReg0154Result = 31;
constexpr uint32_t k0154Polls = 10000;
constexpr uint32_t k0154PollMs = 1;
constexpr uint32_t k0154InvalidWaitMs = 1000;
constexpr uint32_t k0154RetryMs = 1500;
constexpr uint32_t kAnalyses = 3;
constexpr uint32_t kRegWindowAddress = 16;
constexpr uint32_t kRegWindowData = 17;
constexpr uint16_t kWindowControl = 0xBA1B;
constexpr uint16_t kWindowCodes = 0xBA1C;
constexpr uint16_t kWindowFirstLength = 0xBA1D;
constexpr uint16_t kWindowStart = 0x8400;
constexpr uint16_t kWindowBusy = 0x0800;

// The 0x004D PHYs.
constexpr uint32_t kReg004DControl = 22;
constexpr uint16_t k004DStart = 0x0001;
constexpr uint32_t kReg004DResult = 28;
constexpr uint32_t k004DTries = 3;
constexpr uint32_t k004DInvalidWaitMs = 10000;

// What an analysis found per pair.
struct PairFindings {
    uint32_t Status[BRUN_CABLE_PAIRS];
    uint32_t Length[BRUN_CABLE_PAIRS];
    bool Good;
};

bool _BadArguments(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    return node == nullptr || quality == nullptr || details == nullptr;
}

void _Update(KOR_ADAPTER_HANDLE h, uint32_t reg, uint16_t clear, uint16_t set) {
    uint16_t value = 0;
    (void)KorReadPhyRegister16(h, reg, &value);
    (void)KorWritePhyRegister16(h, reg, (uint16_t)((value & ~clear) | set));
}

// ---- PHY type 7 ----

void _BrunPhy7TdrCheck(KOR_ADAPTER_HANDLE h, uint32_t pair, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    _BrunCableChannelGood(quality, details);
    uint16_t last[3] = {};
    uint16_t reading = 0;
    for (uint32_t i = 0; i < kPhy7Readings; i++) {
        (void)KorWritePhyRegister16(h, kRegPhy7Tdr, kPhy7Start);
        KorDelayMicroseconds(kPhy7WaitUs);
        (void)KorReadPhyRegister16(h, kRegPhy7Tdr, &reading);
        last[0] = last[1];
        last[1] = last[2];
        last[2] = (uint16_t)(reading & kPhy7Compared);
        if (i >= 2 && last[0] == last[1] && last[1] == last[2]) {
            break;
        }
    }
    (void)KorWritePhyRegister16(h, kRegPhy7Tdr, 0);
    const bool open = (reading & kPhy7Open) != 0;
    const bool shorted = (reading & kPhy7Short) != 0;
    uint32_t code = BRUN_CABLE_GOOD;
    if (open && !shorted) {
        code = BRUN_CABLE_OPEN;
        KorDebugPrint(kDebug, "Cable open detected.\n");
    } else if (shorted && !open) {
        code = BRUN_CABLE_SHORT;
        KorDebugPrint(kDebug, "Cable short detected.\n");
    }
    if (code == BRUN_CABLE_GOOD) {
        return;
    }
    const uint32_t metres = (reading & kPhy7CountMask) * 80u / 100u;
    *quality = BRUN_CABLE_QUALITY_FAULT;
    details->Status = code;
    details->FaultCount = 1;
    details->Distance = metres;
    // The fault is reported on the pair the check measured.
    details->Pair[pair].PairStatus = code;
    details->Pair[pair].PairLength = metres;
    KorDebugPrint(kDebug, "Distance to cable problem: %dm\n", (int)metres);
}

// ---- The 0x0154 PHYs ----

void _WaitStandby(KOR_ADAPTER_HANDLE h, bool* entered) {
    *entered = false;
    for (uint32_t attempt = 1; attempt <= k0154Polls; attempt++) {
        uint16_t status = 0;
        if (KorReadPhyRegister16(h, kReg0154Status, &status) == KOR_SUCCESS && (status & k0154StandbyEntered) != 0) {
            KorDebugPrint(kDebug, "Standby entered on attempt %d\n", (int)attempt);
            *entered = true;
            return;
        }
        KorDelayMilliseconds(k0154PollMs);
    }
}

bool _BrunPhy0154PerformTdrCheck(KOR_ADAPTER_HANDLE h, PairFindings* found) {
    (void)KorResetAdapter(h);
    found->Good = false;
    _Update(h, kReg0154Config, k0154ConfigClear, 0);
    _Update(h, kReg0154Control, 0, k0154Standby);
    bool standby = false;
    _WaitStandby(h, &standby);
    _Update(h, kReg0154Tdr, 0, k0154Start);
    uint16_t tdr = 0;
    bool busy = true;
    for (uint32_t i = 0; i < k0154Polls && busy; i++) {
        (void)KorReadPhyRegister16(h, kReg0154Tdr, &tdr);
        busy = (tdr & k0154Busy) != 0;
        if (busy) {
            KorDelayMilliseconds(k0154PollMs);
        }
    }
    bool result = false;
    if (busy && (tdr & k0154Valid) != 0) {
        KorDebugPrint(kDebug, "The TDR test did not complete\n");
    } else if ((tdr & k0154Valid) == 0 || busy) {
        KorDebugPrint(kDebug, "The TDR test results were invalid, delaying 1 seconds for link to stabilize at the "
                              "link partner\n");
        KorDelayMilliseconds(k0154InvalidWaitMs);
    } else {
        found->Good = true;
        result = true;
        for (uint32_t pass = 1; pass <= BRUN_CABLE_PAIRS; pass++) {
            uint16_t word = 0;
            (void)KorReadPhyRegister16(h, kReg0154Result, &word);
            const uint32_t pair = word & 3;
            const uint32_t length = (word >> 2) & 0xFF;
            KorDebugPrint(kDebug, "Analysis pass %d of 4, looking at pair %d\n", (int)pass, (int)pair);
            switch (word >> 14) {
            case 2:
                found->Status[pair] = BRUN_CABLE_OPEN;
                found->Length[pair] = length;
                found->Good = false;
                KorDebugPrint(kDebug, "Analysis pair is open/short at %d meters\n", (int)length);
                break;
            case 1:
                found->Status[pair] = BRUN_CABLE_IMPAIRED;
                found->Length[pair] = length;
                found->Good = false;
                KorDebugPrint(kDebug, "Analysis pair is mismatched at %d meters\n", (int)length);
                break;
            case 3:
                KorDebugPrint(kDebug, "Analysis says test was invalid\n");
                result = false;
                break;
            default:
                found->Status[pair] = BRUN_CABLE_GOOD;
                KorDebugPrint(kDebug, "Analysis pair is good\n");
                break;
            }
        }
    }
    (void)KorResetAdapter(h);
    return result;
}

bool _BrunPhy015400A0PerformTdrCheck(KOR_ADAPTER_HANDLE h, PairFindings* found) {
    (void)KorResetAdapter(h);
    found->Good = false;
    _Update(h, kReg0154Config, k015400A0ConfigClear, 0);
    _Update(h, kReg0154Control, 0, k0154Standby);
    bool standby = false;
    _WaitStandby(h, &standby);
    bool result = false;
    if (!standby) {
        KorDebugPrint(kDebug, "PHY can not enter standby mode.\n");
    } else {
        (void)KorWritePhyRegister16(h, kRegWindowAddress, kWindowControl);
        _Update(h, kRegWindowData, 0, kWindowStart);
        bool busy = true;
        for (uint32_t i = 0; i < k0154Polls && busy; i++) {
            uint16_t value = 0;
            (void)KorReadPhyRegister16(h, kRegWindowData, &value);
            busy = (value & kWindowBusy) != 0;
            if (busy) {
                KorDelayMilliseconds(k0154PollMs);
            }
        }
        if (busy) {
            KorDebugPrint(kDebug, "The TDR test did not complete\n");
        } else {
            found->Good = true;
            result = true;
            uint16_t codes = 0;
            (void)KorWritePhyRegister16(h, kRegWindowAddress, kWindowCodes);
            (void)KorReadPhyRegister16(h, kRegWindowData, &codes);
            for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
                uint16_t length = 0;
                (void)KorWritePhyRegister16(h, kRegWindowAddress, (uint16_t)(kWindowFirstLength + pair));
                (void)KorReadPhyRegister16(h, kRegWindowData, &length);
                const uint32_t code = (codes >> (4 * pair)) & 0xF;
                switch (code) {
                case 0:
                    found->Status[pair] = BRUN_CABLE_TEST_ERROR;
                    result = false;
                    KorDebugPrint(kDebug, "Analysis pair (%d) is invalid\n", (int)pair);
                    break;
                case 1:
                    found->Status[pair] = BRUN_CABLE_GOOD;
                    KorDebugPrint(kDebug, "Analysis pair (%d) is well terminated\n", (int)pair);
                    break;
                case 2:
                    found->Status[pair] = BRUN_CABLE_OPEN;
                    found->Length[pair] = length;
                    found->Good = false;
                    KorDebugPrint(kDebug, "Analysis pair (%d) is open at %d meters\n", (int)pair, (int)length);
                    break;
                case 3:
                case 4:
                    found->Status[pair] = BRUN_CABLE_SHORT;
                    found->Length[pair] = length;
                    found->Good = false;
                    KorDebugPrint(kDebug, "Analysis pair (%d) is short at %d meters\n", (int)pair, (int)length);
                    break;
                case 9:
                    found->Status[pair] = BRUN_CABLE_TEST_ERROR;
                    KorDebugPrint(kDebug, "Analysis pair (%d) is busy\n", (int)pair);
                    break;
                default: break;
                }
            }
        }
    }
    (void)KorResetAdapter(h);
    return result;
}

bool _BrunPhy004DPerformTdrCheck(KOR_ADAPTER_HANDLE h, PairFindings* found) {
    (void)KorResetAdapter(h);
    found->Good = false;
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        bool valid = false;
        uint16_t status = 0;
        for (uint32_t attempt = 1; attempt <= k004DTries && !valid; attempt++) {
            const uint16_t control = (uint16_t)(pair * 256 + k004DStart);
            (void)KorWritePhyRegister16(h, kReg004DControl, control);
            KorDebugPrint(kDebug, "Control register %d\n", (int)control);
            bool busy = true;
            for (uint32_t i = 0; i < k0154Polls && busy; i++) {
                uint16_t value = 0;
                (void)KorReadPhyRegister16(h, kReg004DControl, &value);
                busy = (value & k004DStart) != 0;
                if (busy) {
                    KorDelayMilliseconds(k0154PollMs);
                }
            }
            if (busy) {
                KorDebugPrint(kDebug, "The TDR test did not complete, will try again\n");
                continue;
            }
            (void)KorReadPhyRegister16(h, kReg004DResult, &status);
            KorDebugPrint(kDebug, "Status register %d\n", (int)status);
            if ((status & 0x0300) == 0x0300) {
                KorDebugPrint(kDebug, "The TDR test results were invalid, delaying 10 seconds for link to stabilize "
                                      "at the link partner\n");
                KorDelayMilliseconds(k004DInvalidWaitMs);
                continue;
            }
            valid = true;
            KorDebugPrint(kDebug, "Analysis pass %d of 3, looking at pair %d\n", (int)attempt, (int)pair + 1);
        }
        if (!valid) {
            found->Good = false;
            KorDebugPrint(kDebug, "The TDR test didnot succeed for pair %d\n", (int)pair + 1);
            (void)KorResetAdapter(h);
            return false;
        }
        KorDebugPrint(kDebug, "Test completed for pair %d\n", (int)pair + 1);
        if (pair == 0) {
            found->Good = true;
        }
        const uint32_t length = status & 0xFF;
        if ((status & 0x0300) == 0x0200) {
            found->Status[pair] = BRUN_CABLE_OPEN;
            found->Length[pair] = length;
            found->Good = false;
            KorDebugPrint(kDebug, "Analysis pair is open at %d meters\n", (int)length);
        } else if ((status & 0x0100) != 0) {
            found->Status[pair] = BRUN_CABLE_SHORT;
            found->Length[pair] = length;
            found->Good = false;
            KorDebugPrint(kDebug, "Analysis pair is short at %d meters\n", (int)length);
        } else {
            found->Status[pair] = BRUN_CABLE_GOOD;
            KorDebugPrint(kDebug, "Analysis pair is good\n");
        }
    }
    (void)KorResetAdapter(h);
    return true;
}

// The findings into the record: opens and shorts give quality 0, impaired pairs 7 - n; each
// faulty pair counts, the last one gives `Status` and `Distance`.
KOR_STATUS _FindingsToRecord(const PairFindings& found, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    _BrunCableChannelGood(quality, details);
    if (found.Good) {
        return KOR_SUCCESS;
    }
    uint32_t impaired = 0;
    for (uint32_t pair = 0; pair < BRUN_CABLE_PAIRS; pair++) {
        const uint32_t status = found.Status[pair];
        details->Pair[pair].PairStatus = status;
        if (status != BRUN_CABLE_OPEN && status != BRUN_CABLE_SHORT && status != BRUN_CABLE_IMPAIRED) {
            continue;
        }
        details->FaultCount++;
        details->Status = status;
        details->Distance = found.Length[pair];
        if (status == BRUN_CABLE_IMPAIRED) {
            impaired++;
        } else {
            *quality = BRUN_CABLE_QUALITY_FAULT;
        }
    }
    if (*quality == BRUN_CABLE_QUALITY_GOOD && impaired != 0) {
        (void)_BrunCablePairCountToQuality(impaired, quality);
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunPhy7GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (node == nullptr || quality == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_CABLE_DETAILS scratch = {};
    if (details == nullptr) {
        details = &scratch;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint16_t control = 0;
    uint16_t select = 0;
    (void)KorReadPhyRegister16(h, kRegControl, &control);
    (void)KorReadPhyRegister16(h, kRegPhy7Select, &select);
    (void)KorWritePhyRegister16(h, kRegControl, kPhy7Control);
    (void)KorWritePhyRegister16(h, kRegPhy7Select, 0);
    KorDelayMicroseconds(kPhy7WaitUs);
    _BrunPhy7TdrCheck(h, 0, quality, details);
    if (details->Status == BRUN_CABLE_GOOD) {
        (void)KorWritePhyRegister16(h, kRegPhy7Select, kPhy7SecondPair);
        _BrunPhy7TdrCheck(h, 1, quality, details);
    }
    (void)KorWritePhyRegister16(h, kRegPhy7Select, select);
    (void)KorWritePhyRegister16(h, kRegControl, control);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunPhy7TdrTest(BRUN_ADAPTER_NODE* node, char* text, volatile uint32_t* cancel) {
    (void)cancel;
    int32_t quality = BRUN_CABLE_QUALITY_GOOD;
    BRUN_CABLE_DETAILS details = {};
    const KOR_STATUS status = _BrunPhy7GetCableQuality(node, &quality, &details);
    if (status == KOR_SUCCESS && details.Status == BRUN_CABLE_GOOD) {
        return KOR_SUCCESS;
    }
    if (text == nullptr) {
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    text[0] = '\0';
    _BrunCableAppendText(text, "TDR Test located problem: ");
    _BrunCableAppendText(text, details.Status == BRUN_CABLE_SHORT  ? "Short\n"
                               : details.Status == BRUN_CABLE_OPEN ? "Open\n"
                                                                   : "Internal TDR Test Error\n");
    return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
}

KOR_STATUS _BrunPhy0154GetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (_BadArguments(node, quality, details)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "... In _BrunPhy0154GetCableQuality\n");
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint16_t high = 0;
    uint16_t low = 0;
    (void)KorReadPhyRegister16(h, kRegPhyIdHigh, &high);
    (void)KorReadPhyRegister16(h, kRegPhyIdLow, &low);
    const uint32_t id = (uint32_t)high << 16 | low;
    PairFindings found = {};
    bool valid = false;
    for (uint32_t analysis = 0; analysis < kAnalyses && !valid; analysis++) {
        if (analysis != 0) {
            KorDelayMilliseconds(k0154RetryMs);
        }
        found = {};
        valid = id == kId015400A0 ? _BrunPhy015400A0PerformTdrCheck(h, &found) : _BrunPhy0154PerformTdrCheck(h, &found);
    }
    if (!valid) {
        KorDebugPrint(kDebug, "_BrunPhy0154PerformTdrCheck did not get a valid cable status\n");
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    return _FindingsToRecord(found, quality, details);
}

KOR_STATUS _BrunPhy004DGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (_BadArguments(node, quality, details)) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_ENTRY, "... In _BrunPhy004DGetCableQuality\n");
    PairFindings found = {};
    bool valid = false;
    for (uint32_t analysis = 0; analysis < kAnalyses && !valid; analysis++) {
        found = {};
        valid = _BrunPhy004DPerformTdrCheck(node->AdapterHandle, &found);
    }
    if (!valid) {
        KorDebugPrint(kDebug, "_BrunPhy004DPerformTdrCheck did not get a valid cable status\n");
        return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    }
    return _FindingsToRecord(found, quality, details);
}
