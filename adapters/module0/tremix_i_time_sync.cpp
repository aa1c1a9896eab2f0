// The IEEE 1588 clock of the gigabit adapters that have one: the system time, the latched
// transmit and receive timestamps, stepping and slewing the clock, its increment from a
// period, the target time that drives the time-sync pin, and the diagnostics' check that both
// timestamps of an exchange were taken.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "private/tremix_i_time_sync.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kSystemTimeLow = 0xB600;
constexpr uint32_t kSystemTimeHigh = 0xB604;
constexpr uint32_t kTimeReadFirst = 0xB6F8;
constexpr uint32_t kIncrement = 0xB608;
constexpr uint32_t kAdjustLow = 0xB60C;
constexpr uint32_t kAdjustHigh = 0xB610;
constexpr uint32_t kTxControl = 0xB614;
constexpr uint32_t kTxStampLow = 0xB618;
constexpr uint32_t kTxStampHigh = 0xB61C;
constexpr uint32_t kRxControl = 0xB620;
constexpr uint32_t kRxStampLow = 0xB624;
constexpr uint32_t kRxStampHigh = 0xB628;
constexpr uint32_t kRxSequence = 0xB630;
constexpr uint32_t kAuxiliaryControl = 0xB640;
constexpr uint32_t kTargetLow = 0xB644;
constexpr uint32_t kTargetHigh = 0xB648;
constexpr uint32_t kDeviceControl = 0x0000;
constexpr uint32_t kPinLevel = 1u << 18;
constexpr uint32_t kTargetEnable = 1u << 0;
constexpr uint32_t kLatched = 1u << 0;
constexpr uint32_t kAdjustNegative = 0x80000000;
constexpr uint32_t kIncrementValueMask = 0xFFFFFF;
constexpr uint32_t kIncrementPeriodOne = 0x01000000;
constexpr uint32_t kSignBit = 0x80000000;
constexpr int kCorrectionShift = 35;
constexpr KOR_MAC_TYPE kFirstSignMagnitudeMac = 66;
constexpr KOR_MAC_TYPE kFirstReadFirstMac = 66;
constexpr uint32_t kMediaSerdes = 3;
constexpr uint32_t kToleratedMisses = 100;
constexpr uint32_t KOR_TREMIX_TRACE_TIME_SYNC = 0x100000;
constexpr KOR_STATUS kNoTimestamp = 0xC86A2030;
constexpr KOR_STATUS kTimestampCheckFailed = 0xC86A202F;
// The clock's base period: 16 units of 10^-9 s on the types below 66, 1 on the others.
constexpr KOR_TIME_RECORD kBasePeriodCounting = {16, 2, 0};
constexpr KOR_TIME_RECORD kBasePeriodSignMagnitude = {1, 2, 0};

// The transmit-timestamp misses tolerated so far on a SerDes gqn, for the process.
uint32_t g_toleratedTxMisses = 0;

uint32_t _KorTremixClockRead(KOR_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, offset, &value);
    return value;
}

KOR_MAC_TYPE _KorTremixClockMac(KOR_ADAPTER_HANDLE h) { return KorGetMacType(h); }

// A latched timestamp: the control register's bit 0, then the low and high halves (reading
// the high half releases the latch).
KOR_STATUS _KorTremixLatched(KOR_ADAPTER_HANDLE h, uint32_t control, uint32_t low, uint32_t high, uint64_t* time) {
    if ((_KorTremixClockRead(h, control) & kLatched) == 0) {
        if (time != nullptr) {
            *time = 0;
        }
        return kNoTimestamp;
    }
    const uint64_t l = _KorTremixClockRead(h, low);
    const uint64_t hi = _KorTremixClockRead(h, high);
    if (time != nullptr) {
        *time = hi << 32 | l;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetSystemTime(KOR_ADAPTER_HANDLE h, uint64_t* time) {
    if (_KorTremixClockMac(h) >= kFirstReadFirstMac) {
        (void)_KorTremixClockRead(h, kTimeReadFirst);
    }
    const uint64_t low = _KorTremixClockRead(h, kSystemTimeLow);
    *time = (uint64_t)_KorTremixClockRead(h, kSystemTimeHigh) << 32 | low;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetTxTimestamp(KOR_ADAPTER_HANDLE h, uint64_t* time) {
    return _KorTremixLatched(h, kTxControl, kTxStampLow, kTxStampHigh, time);
}
KOR_STATUS _KorTremixGetRxTimestamp(KOR_ADAPTER_HANDLE h, uint64_t* time) {
    return _KorTremixLatched(h, kRxControl, kRxStampLow, kRxStampHigh, time);
}
KOR_STATUS _KorTremixCheckTxTimestamp(KOR_ADAPTER_HANDLE h) {
    return _KorTremixLatched(h, kTxControl, kTxStampLow, kTxStampHigh, nullptr);
}
KOR_STATUS _KorTremixCheckRxTimestamp(KOR_ADAPTER_HANDLE h) {
    return _KorTremixLatched(h, kRxControl, kRxStampLow, kRxStampHigh, nullptr);
}

KOR_STATUS _KorTremixGetRxTimestampSequenceId(KOR_ADAPTER_HANDLE h, uint16_t* id) {
    *id = (uint16_t)(_KorTremixClockRead(h, kRxSequence) >> 16);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixAdjustSystemTime(KOR_ADAPTER_HANDLE h, int64_t delta) {
    const uint64_t magnitude = delta < 0 ? 0 - (uint64_t)delta : (uint64_t)delta;
    (void)KorWriteMacRegister32(h, kAdjustLow, (uint32_t)magnitude);
    (void)KorWriteMacRegister32(h, kAdjustHigh, (uint32_t)(magnitude >> 32) | (delta < 0 ? kAdjustNegative : 0));
    return KOR_SUCCESS;
}

// The slot's four words: the scale, then the adjustment as a sign-extended 64-bit value (low
// word, high word), then a word the caller logs with it.
KOR_STATUS _KorTremixSetTimeIncrementSlot(KOR_ADAPTER_HANDLE h, uint32_t scale, uint32_t adjustmentLow,
                                          uint32_t adjustmentHigh, uint32_t /*logged*/) {
    return _KorTremixSetTimeIncrement(h, scale, (int64_t)((uint64_t)adjustmentHigh << 32 | adjustmentLow));
}

KOR_STATUS _KorTremixDumpTimeSyncRegisters(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint64_t period = adapter->TimeSync.Delay;
    if (period == 0) {
        return 1;
    }
    const uint32_t auxiliary = _KorTremixClockRead(h, kAuxiliaryControl);
    uint64_t now = 0;
    (void)_KorTremixGetSystemTime(h, &now);
    if ((auxiliary & kTargetEnable) != 0) {
        const uint64_t low = _KorTremixClockRead(h, kTargetLow);
        const uint64_t target = (uint64_t)_KorTremixClockRead(h, kTargetHigh) << 32 | low;
        KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "SystemTime   %08X'%08X\n", (uint32_t)(now >> 32), (uint32_t)now);
        KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "TargetTime   %08X'%08X\n", (uint32_t)(target >> 32),
                      (uint32_t)target);
        if (target >= now && target - now <= period) {
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "Reset\n");
    const uint64_t next = period * (now / period + 1);
    const bool pinHigh = (_KorTremixClockRead(h, kDeviceControl) & kPinLevel) != 0;
    const bool odd = ((next / period) & 1) != 0;
    if (odd != pinHigh) {
        return KOR_SUCCESS;
    }
    (void)KorWriteMacRegister32(h, kTargetLow, (uint32_t)next);
    (void)KorWriteMacRegister32(h, kTargetHigh, (uint32_t)(next >> 32));
    (void)KorWriteMacRegister32(h, kAuxiliaryControl, auxiliary | kTargetEnable);
    return KOR_SUCCESS;
}

bool _KorTremixToleratesTxMiss(KOR_ADAPTER_HANDLE h) {
    return KorGetMacType(h) == KOR_MAC_TYPE_GEMLO_GQN && KorGetMediaType(h) == kMediaSerdes;
}

KOR_STATUS _KorTremixReadPtpTimestamps(KOR_ADAPTER_HANDLE h) {
    const uint32_t rx = _KorTremixClockRead(h, kRxControl);
    if ((rx & kLatched) == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "Valid Bit not set for Rx 0x%X\n", rx);
        g_toleratedTxMisses = 0;
        return kTimestampCheckFailed;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "TSYNCRXCTL set to Rx 0x%X\n", rx);
    const uint32_t tx = _KorTremixClockRead(h, kTxControl);
    bool tolerated = false;
    if ((tx & kLatched) == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "Valid Bit not set for Tx %d\n", (int)tx);
        if (!_KorTremixToleratesTxMiss(h)) {
            g_toleratedTxMisses = 0;
            return kTimestampCheckFailed;
        }
        g_toleratedTxMisses++;
        tolerated = true;
    }
    KOR_STATUS result = KOR_SUCCESS;
    const uint32_t rxHigh = _KorTremixClockRead(h, kRxStampHigh);
    const uint32_t rxLow = _KorTremixClockRead(h, kRxStampLow);
    if (rxHigh == 0 && rxLow == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "Timestamp is 0 for Rx %d %d\n", (int)rxHigh, (int)rxLow);
        result = kTimestampCheckFailed;
    } else {
        const uint32_t txHigh = _KorTremixClockRead(h, kTxStampHigh);
        const uint32_t txLow = _KorTremixClockRead(h, kTxStampLow);
        if (txHigh == 0 && txLow == 0) {
            KorDebugPrint(KOR_TREMIX_TRACE_TIME_SYNC, "Timestamp is 0 for Tx %d %d\n", (int)txHigh, (int)txLow);
            if (!tolerated) {
                g_toleratedTxMisses = 0;
                return kTimestampCheckFailed;
            }
        }
    }
    if (!tolerated) {
        g_toleratedTxMisses = 0;
        return result;
    }
    // A missing transmit timestamp is tolerated on a SerDes gqn, but it is no success: the
    // check reports it (and every miss from the 100th on).
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Transmit timestamp missing (%u in a row)\n", g_toleratedTxMisses);
    return g_toleratedTxMisses < kToleratedMisses && result == KOR_SUCCESS ? kNoTimestamp : kTimestampCheckFailed;
}

}  // namespace

KOR_STATUS _KorTremixSetTimeIncrement(KOR_ADAPTER_HANDLE h, uint64_t scale, int64_t adjustment) {
    const KOR_MAC_TYPE mac = KorGetMacType(h);
    if (mac >= kFirstSignMagnitudeMac) {
        if ((int64_t)scale == 0) {
            return 1;
        }
        const uint32_t raw = _KorTremixClockRead(h, kIncrement);
        const int64_t current = (raw & kSignBit) != 0 ? -(int64_t)(raw & ~kSignBit) : (int64_t)(raw & ~kSignBit);
        const int64_t step = (int64_t)(((__int128)adjustment << kCorrectionShift) / (int64_t)scale);
        const int32_t next = (int32_t)(current + step);
        const uint32_t word = next >= 0 ? (uint32_t)next : ((uint32_t)(-(int64_t)next) | kSignBit);
        return KorWriteMacRegister32(h, kIncrement, word);
    }
    if (scale == 0) {
        return KOR_SUCCESS;
    }
    const uint64_t increment = _KorTremixClockRead(h, kIncrement) & kIncrementValueMask;
    const uint64_t magnitude = adjustment < 0 ? 0 - (uint64_t)adjustment : (uint64_t)adjustment;
    const uint64_t d = increment * magnitude / scale;
    int64_t next = adjustment > 0 ? (int64_t)(increment + d) : (int64_t)increment - (int64_t)d;
    next = (int32_t)next;
    if (next > (int64_t)kIncrementValueMask) {
        next = kIncrementValueMask;
    }
    if (next <= 0) {
        next = 1;
    }
    (void)KorWriteMacRegister32(h, kIncrement, (uint32_t)next | kIncrementPeriodOne);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetTimeSyncClockPeriod(KOR_ADAPTER_HANDLE h, KOR_TIME_RECORD period) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool signMagnitude = adapter->MacType >= kFirstSignMagnitudeMac;
    KOR_TIME_RECORD base = signMagnitude ? kBasePeriodSignMagnitude : kBasePeriodCounting;
    (void)KorAlignTimeRecords(&period, &base);
    if (signMagnitude) {
        if (period.Value != base.Value) {
            adapter->TimeSync.TimeRecord = base;
        }
        return KorWriteMacRegister32(h, kIncrement, 0);
    }
    if (period.Value != 0 && base.Value >= period.Value) {
        return KorWriteMacRegister32(h, kIncrement, (uint32_t)(base.Value / period.Value) | kIncrementPeriodOne);
    }
    adapter->TimeSync.TimeRecord = base;
    return KorWriteMacRegister32(h, kIncrement, kIncrementPeriodOne | 1);
}

void _KorTremixResetToleratedTimestampMisses() { g_toleratedTxMisses = 0; }

void _KorTremixInstallTimeSyncOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool clock = mac == 31 || mac == 52 || mac == 64 || (mac >= 66 && mac <= 72);
    if (!clock) {
        return;
    }
    ops.GetSystemTime = _KorTremixGetSystemTime;
    ops.GetTxTimestamp = _KorTremixGetTxTimestamp;
    ops.GetRxTimestamp = _KorTremixGetRxTimestamp;
    ops.CheckTxTimestamp = _KorTremixCheckTxTimestamp;
    ops.CheckRxTimestamp = _KorTremixCheckRxTimestamp;
    ops.DumpTimeSyncRegisters = _KorTremixDumpTimeSyncRegisters;
    ops.ReadPtpTimestamps = _KorTremixReadPtpTimestamps;
    ops.SetTimeIncrement = _KorTremixSetTimeIncrementSlot;
    if (mac <= 69) {
        ops.GetRxTimestampSequenceId = _KorTremixGetRxTimestampSequenceId;
        ops.AdjustSystemTime = _KorTremixAdjustSystemTime;
    }
}
