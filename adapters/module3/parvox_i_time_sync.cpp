// The 10-gigabit module's IEEE 1588 time synchronisation (private/parvox_i_time_sync.h).
#include "private/parvox_i_time_sync.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kTxControl = 0x8C00;
constexpr uint32_t kTxLow = 0x8C04;
constexpr uint32_t kTxHigh = 0x8C08;
constexpr uint32_t kTimeLow = 0x8C0C;
constexpr uint32_t kTimeHigh = 0x8C10;
constexpr uint32_t kIncrement = 0x8C14;
constexpr uint32_t kAdjustLow = 0x8C18;
constexpr uint32_t kAdjustHigh = 0x8C1C;
constexpr uint32_t kHold = 0x8C20;
constexpr uint32_t kRxControl = 0x5188;
constexpr uint32_t kRxLow = 0x51E8;
constexpr uint32_t kRxHigh = 0x51A4;
constexpr uint32_t kRxSequence = 0x51A8;
constexpr uint32_t kEtherTypeFilter = PARVOX_ETHERTYPE_FILTER;
constexpr uint32_t kEtherTypeQueue = 0x5120;
constexpr uint32_t kPtpEtherTypeFilter = 0xC00088F7;
constexpr uint32_t kEtherTypeQueueOn = 1u << 8;
constexpr uint32_t kLatchEnable = 0x10;
constexpr uint32_t kLatchValid = 1u << 0;
constexpr uint32_t kHoldBit = 1u << 31;
constexpr uint32_t kSignBit = 1u << 31;
constexpr uint32_t kIncrementValid = 0x1000000;
constexpr uint32_t kIncrementBits = 0xFFFFFF;
constexpr uint64_t kBaseIncrement = 16;
constexpr uint32_t kBaseIncrementUnit = 2;
constexpr uint64_t kStepLimit = 0x7FFFFFF;
constexpr uint32_t kLaterAdjustBits = 0x3FFFFFFF;
constexpr KOR_STATUS kTimestampCheckFailed = 0xC86A202F;
constexpr uint32_t kTraceTimeSync = 0x100000;

uint32_t _Read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }
void _Write(KorAdapter* adapter, uint32_t offset, uint32_t value) { (void)_KorParvoxWrite(adapter, offset, value); }

// After Tqd the clock has its hold bit and the short adjustment form.
bool _Later(const KorAdapter* adapter) { return adapter->MacType > KOR_MAC_TYPE_PARVOX_TQD; }

void _ProgramIncrement(KorAdapter* adapter) {
    KOR_TIME_RECORD base = {kBaseIncrement, kBaseIncrementUnit, 0};
    KOR_TIME_RECORD period = {adapter->TimeSync.ParameterPair[0], (uint32_t)adapter->TimeSync.ParameterPair[1], 0};
    (void)KorAlignTimeRecords(&base, &period);
    if (period.Value != 0 && period.Value <= base.Value) {
        _Write(adapter, kIncrement, (uint32_t)(base.Value / period.Value) | kIncrementValid);
        return;
    }
    adapter->TimeSync.TimeRecord = base;
    _Write(adapter, kIncrement, kIncrementValid | 1);
}

KOR_STATUS _GetSystemTime(KOR_ADAPTER_HANDLE handle, uint64_t* time) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr || time == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t low = _Read(adapter, kTimeLow);
    *time = (uint64_t)_Read(adapter, kTimeHigh) << 32 | low;
    return KOR_SUCCESS;
}

// A latched timestamp of one side: its value (the getter's), or 0xC86A2030 without one.
KOR_STATUS _Timestamp(KOR_ADAPTER_HANDLE handle, uint32_t control, uint32_t low, uint32_t high, uint64_t* time) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if ((_Read(adapter, control) & kLatchValid) == 0) {
        if (time != nullptr) {
            *time = 0;
        }
        return BRUN_STATUS_NO_TIMESTAMP;
    }
    const uint32_t l = _Read(adapter, low);
    const uint64_t value = (uint64_t)_Read(adapter, high) << 32 | l;
    if (time != nullptr) {
        *time = value;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _GetTxTimestamp(KOR_ADAPTER_HANDLE handle, uint64_t* time) {
    return time == nullptr ? KOR_INVALID_PARAMETER : _Timestamp(handle, kTxControl, kTxLow, kTxHigh, time);
}
KOR_STATUS _CheckTxTimestamp(KOR_ADAPTER_HANDLE handle) {
    return _Timestamp(handle, kTxControl, kTxLow, kTxHigh, nullptr);
}
KOR_STATUS _GetRxTimestamp(KOR_ADAPTER_HANDLE handle, uint64_t* time) {
    return time == nullptr ? KOR_INVALID_PARAMETER : _Timestamp(handle, kRxControl, kRxLow, kRxHigh, time);
}
KOR_STATUS _CheckRxTimestamp(KOR_ADAPTER_HANDLE handle) {
    return _Timestamp(handle, kRxControl, kRxLow, kRxHigh, nullptr);
}

KOR_STATUS _GetRxTimestampSequenceId(KOR_ADAPTER_HANDLE handle, uint16_t* id) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr || id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *id = (uint16_t)(_Read(adapter, kRxSequence) >> 16);
    return KOR_SUCCESS;
}

// The slot's words: the period, then the adjustment as a sign-extended 64-bit value (low word,
// high word), then a word not used here.
KOR_STATUS _SetTimeIncrement(KOR_ADAPTER_HANDLE handle, uint32_t period, uint32_t adjustmentLow,
                             uint32_t adjustmentHigh, uint32_t /*unused*/) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (period == 0) {
        return 1;
    }
    const int64_t adjustment = (int64_t)((uint64_t)adjustmentHigh << 32 | adjustmentLow);
    const uint64_t magnitude = adjustment < 0 ? 0 - (uint64_t)adjustment : (uint64_t)adjustment;
    int64_t v = _Read(adapter, kIncrement) & kIncrementBits;
    const int64_t d = (int64_t)((uint64_t)v * magnitude / period);
    v = adjustment >= 0 ? v + d : v - d;
    v = v < 1 ? 1 : v > (int64_t)kIncrementBits ? (int64_t)kIncrementBits : v;
    _Write(adapter, kIncrement, (uint32_t)v | kIncrementValid);
    return KOR_SUCCESS;
}

KOR_STATUS _AdjustSystemTime(KOR_ADAPTER_HANDLE handle, int64_t a) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint64_t magnitude = a < 0 ? 0 - (uint64_t)a : (uint64_t)a;
    if (!_Later(adapter)) {
        _Write(adapter, kAdjustLow, (uint32_t)magnitude);
        _Write(adapter, kAdjustHigh, (uint32_t)(magnitude >> 32) | (a < 0 ? kSignBit : 0));
        return KOR_SUCCESS;
    }
    if (magnitude > kStepLimit) {
        uint64_t now = 0;
        (void)KorGetSystemTime(handle, &now);
        const uint64_t sum = now + (uint64_t)a;
        const uint32_t hold = _Read(adapter, kHold);
        _Write(adapter, kHold, hold | kHoldBit);
        _Write(adapter, kTimeLow, (uint32_t)sum);
        _Write(adapter, kTimeHigh, (uint32_t)(sum >> 32));
        _Write(adapter, kHold, hold);
        return KOR_SUCCESS;
    }
    if (a == 0) {
        return KOR_SUCCESS;
    }
    uint32_t value = (uint32_t)magnitude & kLaterAdjustBits;
    if (a < 0) {
        value -= kSignBit;
    }
    _Write(adapter, kAdjustLow, value);
    return KOR_SUCCESS;
}

KOR_STATUS _ReadPtpTimestamps(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t rx = _Read(adapter, kRxControl);
    const uint32_t tx = _Read(adapter, kTxControl);
    if ((rx & kLatchValid) == 0) {
        KorDebugPrint(kTraceTimeSync, "Valid Bit not set for Rx: %08X\n", rx);
        return kTimestampCheckFailed;
    }
    if ((tx & kLatchValid) == 0) {
        KorDebugPrint(kTraceTimeSync, "Valid Bit not set for Tx: %08X\n", tx);
        return kTimestampCheckFailed;
    }
    const uint32_t rxHigh = _Read(adapter, kRxHigh);
    const uint32_t rxLow = _Read(adapter, kRxLow);
    if (rxHigh == 0 && rxLow == 0) {
        KorDebugPrint(kTraceTimeSync, "Timestamp is 0 for Rx: %08X'%08X\n", rxHigh, rxLow);
        return kTimestampCheckFailed;
    }
    const uint32_t txHigh = _Read(adapter, kTxHigh);
    const uint32_t txLow = _Read(adapter, kTxLow);
    if (txHigh == 0 && txLow == 0) {
        KorDebugPrint(kTraceTimeSync, "Timestamp is 0 for Tx: %08X'%08X\n", txHigh, txLow);
        return kTimestampCheckFailed;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorParvoxSetTimeSyncDefaults(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool later = adapter->MacType >= KOR_MAC_TYPE_PARVOX_TQE;
    adapter->TimeSync.ParameterPair[0] = later ? 1 : 0;
    adapter->TimeSync.ParameterPair[1] = later ? 2 : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSetupTimeSync(KorAdapter* adapter, bool setDefaults, bool enable) {
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType < KOR_MAC_TYPE_PARVOX_TQB) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    if (setDefaults) {
        (void)_KorParvoxSetTimeSyncDefaults(adapter);
    }
    if (!enable) {
        _Write(adapter, kTxControl, _Read(adapter, kTxControl) & ~kLatchEnable);
        _Write(adapter, kRxControl, _Read(adapter, kRxControl) & ~kLatchEnable);
        (void)_Read(adapter, kRxHigh);
        (void)_Read(adapter, kTxHigh);
        if (_Later(adapter)) {
            _Write(adapter, kHold, _Read(adapter, kHold) | kHoldBit);
        }
        return KOR_SUCCESS;
    }
    _Write(adapter, kTxControl, kLatchEnable);
    _Write(adapter, kRxControl, kLatchEnable);
    _ProgramIncrement(adapter);
    if (_Later(adapter)) {
        _Write(adapter, kHold, _Read(adapter, kHold) & ~kHoldBit);
    }
    // The PTP EtherType filter, its frames on a queue (this module keeps no adapter without one).
    _Write(adapter, kEtherTypeFilter, kPtpEtherTypeFilter);
    _Write(adapter, kEtherTypeQueue, kEtherTypeQueueOn);
    for (int i = 0; i < 2; ++i) {
        for (uint32_t reg : {kRxHigh, kTxHigh, kTxControl, kRxControl}) {
            (void)_Read(adapter, reg);
        }
    }
    return KOR_SUCCESS;
}

void _KorParvoxInstallTimeSyncOperations(KOR_MAC_TYPE macType, KOR_ADAPTER_OPERATIONS& ops) {
    if (macType < KOR_MAC_TYPE_PARVOX_TQB) {
        return;
    }
    ops.GetSystemTime = _GetSystemTime;
    ops.GetTxTimestamp = _GetTxTimestamp;
    ops.GetRxTimestamp = _GetRxTimestamp;
    ops.CheckTxTimestamp = _CheckTxTimestamp;
    ops.CheckRxTimestamp = _CheckRxTimestamp;
    ops.GetRxTimestampSequenceId = _GetRxTimestampSequenceId;
    ops.SetTimeIncrement = _SetTimeIncrement;
    ops.AdjustSystemTime = _AdjustSystemTime;
    ops.ReadPtpTimestamps = _ReadPtpTimestamps;
}
