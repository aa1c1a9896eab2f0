// The pulse-capture TDR on the adapter: the PHY's preparation, one pulse on a pair and the
// capture of its echo frames through the receive path, eight analyses per pair, and the
// quality method over the four pairs.
#include <cstdio>
#include <cstring>

#include "brun_cable_diagnostics.h"
#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;
constexpr uint32_t kAttempts = 50;
constexpr uint32_t kFrameBytes = 2048;
constexpr uint32_t kResetSettleMs = 2;
constexpr uint32_t kPhyResetMs = 100;
constexpr uint32_t kReadyReads = 10;
constexpr uint32_t kReadyRetryMs = 20;
constexpr uint32_t kStatusReadsSet = 1000;
constexpr uint32_t kStatusReadsClear = 960;
constexpr uint32_t kRxControl = 0x0100;
constexpr uint32_t kRxControlCapture = 0x801C;

constexpr uint32_t kRegGigabitControl = 9;
constexpr uint32_t kRegStatus = 17;
constexpr uint16_t kStatusBusy = 0x0400;
constexpr uint32_t kRegReady = 0x1FB6;
constexpr uint16_t kReadyBits = 0x7000;
constexpr uint32_t kRegPulseControl = 0x4010;
constexpr uint32_t kRegPulsePair = 0x4012;
constexpr uint32_t kRegPulse = 0xB9;
constexpr uint16_t kPulseFire = 0x0001;
constexpr uint16_t kPulseGate = 0x0080;
constexpr uint32_t kRegPulseWidth1 = 0xF5;
constexpr uint32_t kRegPulseWidth2 = 0xF6;
constexpr uint32_t kRegIterationDone = 0x1F97;
constexpr uint16_t kIterationDone = 0x28;

// The pulse of each pair: the value written to 0xB9 and the bits set in 0x4012.
struct PulseOfPair {
    uint16_t Value;
    uint16_t Bits;
};
constexpr PulseOfPair kPulses[BRUN_CABLE_PAIRS] = {{0x0A, 0xA000}, {0x2A, 0xA400}, {0x4A, 0xA800}, {0x6A, 0xAC00}};

// One write of the preparation: value, or bits set and cleared in what the register holds.
struct SetupWrite {
    uint32_t Reg;
    uint16_t Set;
    uint16_t Clear;
    bool Plain;
};
constexpr SetupWrite kSetupFirst[] = {
    {0, 0x4140, 0, true}, {0x1F91, 1, 0, true}, {0x1F92, 1, 0, true},  {0x1F93, 1, 0, true},       {0x1F33, 1, 0, true},
    {0x1F33, 2, 0, true}, {0, 0x0140, 0, true}, {0x4011, 2, 0, false}, {0x1F76, 0, 0xC000, false},
};
constexpr SetupWrite kSetupSecond[] = {
    {kRegGigabitControl, 0x1800, 0, false},
    {0xB5, 7, 0, false},
    {kRegPulse, 10, 0, true},
    {0x1F75, 0x795F, 0, true},
    {0x1F72, 0xFFF0, 0, true},
    {0x2F90, 6, 0, false},
    {0x1F70, 1, 0, false},
    {0x2F5B, 0, 0, false},  // its own value written back
};
constexpr SetupWrite kSetupLast[] = {
    {0x1F34, 4, 0, true},          {kRegPulseControl, 0x0780, 0x0800, false},
    {0x1F32, 0x3FFF, 0, true},     {kRegPulseWidth2, 1, 0, true},
    {kRegPulseWidth1, 1, 0, true},
};

constexpr uint32_t kDumpRegisters[] = {0x0000, 0x2F58, 0x2F52, 0x2FB1, 0x2FB2, 0x2010, 0x2011, 0x20DD, 0x20DE, 0x28B4,
                                       0x2F70, 0x1F30, 0x1F31, 0x1F35, 0x1F3E, 0x1F54, 0x1F55, 0x1F56, 0x1F72, 0x1F76,
                                       0x1F77, 0x1F78, 0x1F79, 0x1895, 0x1796, 0x1F98, 0x187A, 0x4012};

void _Update(KOR_ADAPTER_HANDLE h, uint32_t reg, uint16_t set, uint16_t clear) {
    uint16_t value = 0;
    (void)KorReadPhyRegister16(h, reg, &value);
    (void)KorWritePhyRegister16(h, reg, (uint16_t)((value & ~clear) | set));
}

void _Apply(KOR_ADAPTER_HANDLE h, const SetupWrite* writes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const SetupWrite& w = writes[i];
        if (w.Plain) {
            (void)KorWritePhyRegister16(h, w.Reg, w.Set);
        } else {
            _Update(h, w.Reg, w.Set, w.Clear);
        }
    }
}

// Appends the capture and fifteen stars to the dump file: false when it cannot be written.
bool _DumpCapture(const uint8_t* buffer, uint32_t length) {
    FILE* file = fopen("GcdRxPac.hex", "ab");
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(buffer, 1, length, file) == length && fwrite("***************", 1, 15, file) == 15;
    return fclose(file) == 0 && written;
}

}  // namespace

KOR_STATUS _BrunPulseCaptureWaitPhyStatus(BRUN_ADAPTER_NODE* node, uint32_t wanted) {
    const uint32_t reads = wanted != 0 ? kStatusReadsSet : kStatusReadsClear;
    for (uint32_t i = 0; i < reads; i++) {
        KorDelayMicroseconds(1);
        uint16_t status = 0;
        if (KorReadPhyRegister16(node->AdapterHandle, kRegStatus, &status) == KOR_SUCCESS &&
            ((status & kStatusBusy) != 0) == (wanted != 0)) {
            return KOR_SUCCESS;
        }
    }
    return BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
}

KOR_STATUS _BrunPulseCaptureTdrSetup(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint32_t rx = 0;
    (void)KorReadMacRegister32(h, kRxControl, &rx);
    (void)KorWriteMacRegister32(h, kRxControl, rx | kRxControlCapture);
    (void)KorResetPhy(h);
    KorDelayMilliseconds(kPhyResetMs);
    _Apply(h, kSetupFirst, sizeof(kSetupFirst) / sizeof(kSetupFirst[0]));
    bool ready = false;
    for (uint32_t i = 0; i < kReadyReads && !ready; i++) {
        if (i != 0) {
            KorDelayMilliseconds(kReadyRetryMs);
        }
        uint16_t value = 0;
        ready = KorReadPhyRegister16(h, kRegReady, &value) == KOR_SUCCESS && (value & kReadyBits) == kReadyBits;
    }
    if (!ready) {
        return BRUN_STATUS_PHY_SETUP_FAILURE;
    }
    _Apply(h, kSetupSecond, sizeof(kSetupSecond) / sizeof(kSetupSecond[0]));
    if (_BrunPulseCaptureWaitPhyStatus(node, 0) != KOR_SUCCESS) {
        return BRUN_STATUS_PHY_SETUP_FAILURE;
    }
    _Apply(h, kSetupLast, sizeof(kSetupLast) / sizeof(kSetupLast[0]));
    return KOR_SUCCESS;
}

KOR_STATUS _BrunPulseCaptureCapture(BRUN_ADAPTER_NODE* node, uint32_t* length, uint8_t* buffer, uint32_t secondCapacity,
                                    bool firstFrameSwitches) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const uint32_t capacity = *length;
    uint8_t* frame = static_cast<uint8_t*>(KOR_ALLOCATE(kFrameBytes));
    *length = 0;
    if (frame == nullptr) {
        return KOR_SUCCESS;
    }
    (void)KorSetReceiveUnit(h, 1);
    bool counting = firstFrameSwitches && secondCapacity != 0;
    uint32_t limit = counting ? secondCapacity : capacity;
    uint32_t stored = 0;
    for (;;) {
        // Each frame may be as long as the frame buffer, whatever the one before it was.
        uint32_t size = kFrameBytes;
        uint32_t status = 0;
        if (KorReceiveData(h, frame, &size, &status) != KOR_SUCCESS) {
            break;
        }
        if (counting && size == 64) {
            counting = false;
            limit = capacity;
            stored = 0;
            continue;
        }
        if (size <= kFrameBytes && stored + size <= limit) {
            memcpy(buffer + stored, frame, size);
            stored += size;
        }
    }
    KOR_FREE(frame);
    *length = stored;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunPulseCaptureTdrPulseAndExtract(BRUN_ADAPTER_NODE* node, uint32_t pair, uint32_t* length,
                                               uint8_t* buffer) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    (void)KorWritePhyRegister16(h, kRegPulseWidth2, 1);
    (void)KorWritePhyRegister16(h, kRegPulseWidth1, 1);
    (void)KorSetReceiveUnit(h, 1);
    (void)KorWritePhyRegister16(h, kRegPulsePair, 0);
    if (pair < BRUN_CABLE_PAIRS) {
        const PulseOfPair& p = kPulses[pair];
        _Update(h, kRegPulsePair, p.Bits, 0);
        _Update(h, kRegPulseControl, kPulseGate, 0);
        (void)KorWritePhyRegister16(h, kRegPulse, p.Value);
        _Update(h, kRegPulse, kPulseFire, 0);
        _Update(h, kRegPulseControl, 0, kPulseGate);
    } else {
        KorDebugPrint(kDebug, "_BrunPulseCaptureTdrPulseAndExtract: We shouldn't be here\n");
    }
    const KOR_STATUS status = _BrunPulseCaptureCapture(node, length, buffer, 0, false);
    (void)KorSetReceiveUnit(h, 0);
    return status == KOR_SUCCESS ? KOR_SUCCESS : BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
}

KOR_STATUS _BrunPulseCaptureTdr(BRUN_ADAPTER_NODE* node, BRUN_PULSE_PAIR* pairs, uint32_t pair) {
    BRUN_PULSE_ITERATION* iterations =
        static_cast<BRUN_PULSE_ITERATION*>(KOR_ALLOCATE(sizeof(BRUN_PULSE_ITERATION) * BRUN_PULSE_ITERATIONS));
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PULSE_CAPTURE_BYTES));
    KOR_STATUS result = BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE;
    if (iterations == nullptr || buffer == nullptr) {
        KorDebugPrint(kDebug, "_BrunPulseCaptureTdr : Mem Alloc failed\n");
    } else {
        const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
        (void)KorResetAdapter(h);
        KorDelayMilliseconds(kResetSettleMs);
        uint32_t length = BRUN_PULSE_CAPTURE_BYTES;
        memset(buffer, 0, BRUN_PULSE_CAPTURE_BYTES);
        if (_BrunPulseCaptureTdrSetup(node) == KOR_SUCCESS &&
            _BrunPulseCaptureTdrPulseAndExtract(node, pair, &length, buffer) == KOR_SUCCESS) {
            uint32_t done = 0;
            for (uint32_t attempt = 0; attempt < kAttempts && done < BRUN_PULSE_ITERATIONS; attempt++) {
                memset(buffer, 0, BRUN_PULSE_CAPTURE_BYTES);
                length = BRUN_PULSE_CAPTURE_BYTES;
                if (_BrunPulseCaptureTdrPulseAndExtract(node, pair, &length, buffer) != KOR_SUCCESS ||
                    _BrunPulseCaptureTdrAnalyze(&iterations[done], length, buffer) != KOR_SUCCESS) {
                    continue;
                }
                if (_BrunPulseCaptureIsCaptureDumpEnabled() && !_DumpCapture(buffer, length)) {
                    break;
                }
                (void)KorWritePhyRegister16(h, kRegIterationDone, kIterationDone);
                done++;
            }
            if (done == BRUN_PULSE_ITERATIONS) {
                _BrunPulseCaptureStoreHistory(pair, iterations);
                (void)_BrunPulseCaptureTdrGetAverageResults(iterations, &pairs[pair]);
                result = KOR_SUCCESS;
            }
        }
    }
    KOR_FREE(iterations);
    KOR_FREE(buffer);
    return result;
}

KOR_STATUS _BrunPulseCaptureGetCableQuality(BRUN_ADAPTER_NODE* node, int32_t* quality, BRUN_CABLE_DETAILS* details) {
    if (node == nullptr || quality == nullptr || details == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_PULSE_PAIR* pairs = static_cast<BRUN_PULSE_PAIR*>(KOR_ALLOCATE(sizeof(BRUN_PULSE_PAIR) * BRUN_CABLE_PAIRS));
    if (pairs == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    for (uint32_t p = 0; p < BRUN_CABLE_PAIRS; p++) {
        pairs[p] = {BRUN_PULSE_UNDETERMINED, (int32_t)BRUN_CABLE_NO_DISTANCE};
    }
    KOR_STATUS last = KOR_SUCCESS;
    for (uint32_t p = 0; p < BRUN_CABLE_PAIRS; p++) {
        last = _BrunPulseCaptureTdr(node, pairs, p);
        if (last == BRUN_STATUS_CABLE_DIAGNOSTIC_FAILURE) {
            last = _BrunPulseCaptureTdr(node, pairs, p);
        }
    }
    const KOR_STATUS status = _BrunPulseCaptureCombine(pairs, last, quality, details);
    KOR_FREE(pairs);
    return status;
}

void _BrunPulseCaptureDumpRegisters(KOR_ADAPTER_HANDLE handle) {
    FILE* file = fopen("RegDump.txt", "ab");
    if (file == nullptr) {
        return;
    }
    for (uint32_t reg : kDumpRegisters) {
        uint16_t value = 0;
        (void)KorReadPhyRegister16(handle, reg, &value);
        fprintf(file, "reg 0x%04X value: 0x%x\n", reg, value);
    }
    fclose(file);
}
