// The adapter's statistics: 64-bit running totals of the MAC's statistics registers (which
// clear when read), kept in the module context and copied out as one 688-byte record; on a
// virtual function its free-running 32-bit counters extended to 64 bits by their wraps.
#include <cstring>

#include "kor_ops_logic.h"
#include "private/tremix_i_statistics.h"
#include "shared/gemlo_api.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// Which MAC types read a register of the pass.
enum class Reads : uint8_t {
    All,
    Above2,            // MAC types above 2
    Above2Not70And71,  // above 2 but gqab and gqac
    From3To62,         // MAC types 3 to 62
    From63,            // MAC types 63 and above
    From7,             // MAC types 7 and above
};

// One reading of the pass: a register (or a low/high pair) added to a total.
struct StatisticsFeed {
    uint32_t Register;
    uint32_t HighRegister;  // 0: a single 32-bit register
    uint32_t Total;
    Reads Who;
};

constexpr uint32_t kPacketsReceivedRegister = 0x040D0;
constexpr uint32_t kPacketsTransmittedRegister = 0x040D4;
constexpr uint32_t kCrcErrorsRegister = 0x04000;
constexpr uint32_t kAlignmentErrorsRegister = 0x04004;
constexpr uint32_t kTotalPacketsReceived = 42;
constexpr uint32_t kTotalPacketsTransmitted = 43;
constexpr uint32_t kTotalCrcErrors = 0;
constexpr uint32_t kTotalAlignmentErrors = 1;

// The pass after the packet counters and the CRC error count, in the order the registers are
// read. Total 66 is fed by 0x4100, the register between total 65's 0x4044 and total 67's
// 0x4104 in the block (0x40FC already fed total 53 and reads 0 again by now).
constexpr StatisticsFeed kStatisticsPass[] = {
    {0x4080, 0, 29, Reads::All},
    {0x4018, 0, 6, Reads::All},
    {0x401C, 0, 7, Reads::All},
    {0x4020, 0, 8, Reads::All},
    {0x4028, 0, 9, Reads::All},
    {0x4030, 0, 10, Reads::All},
    {0x40D8, 0, 44, Reads::All},
    {0x40DC, 0, 45, Reads::All},
    {0x40E0, 0, 46, Reads::All},
    {0x40E4, 0, 47, Reads::All},
    {0x40E8, 0, 48, Reads::All},
    {0x40EC, 0, 49, Reads::All},
    {0x40F0, 0, 50, Reads::All},
    {0x40F4, 0, 51, Reads::All},
    {0x404C, 0, 16, Reads::All},
    {0x4054, 0, 18, Reads::All},
    {0x40C8, 0x40CC, 41, Reads::All},
    {0x4090, 0x4094, 31, Reads::All},
    {0x4034, 0, 11, Reads::Above2Not70And71},
    {0x40F8, 0, 52, Reads::Above2},
    {0x40FC, 0, 53, Reads::Above2},
    {0x4074, 0, 26, Reads::All},
    {0x4008, 0, 2, Reads::All},
    {0x4038, 0, 12, Reads::All},
    {0x4010, 0, 4, Reads::All},
    {0x4014, 0, 5, Reads::All},
    {0x4040, 0, 14, Reads::All},
    {0x4048, 0, 15, Reads::All},
    {0x4050, 0, 17, Reads::All},
    {0x4058, 0, 19, Reads::All},
    {0x405C, 0, 20, Reads::All},
    {0x4060, 0, 21, Reads::All},
    {0x4064, 0, 22, Reads::All},
    {0x4068, 0, 23, Reads::All},
    {0x406C, 0, 24, Reads::All},
    {0x4070, 0, 25, Reads::All},
    {0x4078, 0, 27, Reads::All},
    {0x407C, 0, 28, Reads::All},
    {0x40A0, 0, 32, Reads::All},
    {0x40A4, 0, 33, Reads::All},
    {0x40A8, 0, 34, Reads::All},
    {0x40AC, 0, 35, Reads::All},
    {0x40B0, 0, 36, Reads::All},
    {0x4088, 0x408C, 30, Reads::All},
    {0x40C0, 0x40C4, 40, Reads::All},
    {0x400C, 0, 3, Reads::Above2},
    {0x403C, 0, 13, Reads::From3To62},
    {0x402C, 0, 63, Reads::From63},
    {0x403C, 0, 64, Reads::From63},
    {0x4044, 0, 65, Reads::From63},
    {0x4100, 0, 66, Reads::From63},
    {0x4104, 0, 67, Reads::From63},
    {0x4108, 0, 68, Reads::From63},
    {0x410C, 0, 69, Reads::From63},
    {0x4110, 0, 70, Reads::From63},
    {0x411C, 0, 71, Reads::From63},
    {0x4118, 0, 72, Reads::From63},
    {0x4124, 0, 73, Reads::From63},
    {0x4128, 0x412C, 74, Reads::From63},
    {0x4130, 0x4134, 75, Reads::From63},
    {0x4138, 0, 76, Reads::From63},
    {0x40B4, 0, 37, Reads::From7},
    {0x40B8, 0, 38, Reads::From7},
    {0x40BC, 0, 39, Reads::From7},
};

// The virtual function's counters: the free-running register, its extended total, the total it
// is mirrored into for the callers that look where the physical function keeps it, and its
// wrap count's place in the context.
struct VfCounter {
    uint32_t Register;
    uint32_t Total;
    uint32_t Mirror;
    uint32_t Wrap;
};
constexpr VfCounter kVfPacketsReceived = {0x0F10, 42, 26, 0};
constexpr VfCounter kVfPacketsTransmitted = {0x0F14, 43, 29, 1};
constexpr VfCounter kVfOctetsReceived = {0x0F18, 40, 30, 2};
constexpr VfCounter kVfOctetsTransmitted = {0x0F34, 41, 31, 3};
constexpr uint32_t kVfMulticastRegister = 0x0F3C;
constexpr uint32_t kVfMulticastTotal = 28;

bool _KorTremixStatisticsReads(KOR_MAC_TYPE mac, Reads who) {
    switch (who) {
    case Reads::All: return true;
    case Reads::Above2: return mac > 2;
    case Reads::Above2Not70And71: return mac > 2 && mac != KOR_MAC_TYPE_GEMLO_GQAB && mac != KOR_MAC_TYPE_GEMLO_GQAC;
    case Reads::From3To62: return mac >= 3 && mac <= 62;
    case Reads::From63: return mac >= 63;
    case Reads::From7: return mac >= 7;
    }
    return false;
}

// Reads the counters of one pass and keeps the first read that failed, so that the pass
// reports it (a register that cannot be read adds nothing).
struct CounterReader {
    KOR_ADAPTER_HANDLE Handle;
    KOR_STATUS Failure = KOR_SUCCESS;
    uint32_t Read(uint32_t offset) {
        uint32_t value = 0;
        const KOR_STATUS status = KorReadMacRegister32(Handle, offset, &value);
        if (status != KOR_SUCCESS) {
            Failure = Failure != KOR_SUCCESS ? Failure : status;
            return 0;
        }
        return value;
    }
};

bool _KorTremixIsVirtualFunctionType(KOR_MAC_TYPE mac) {
    return mac == KOR_MAC_TYPE_GEMLO_GQN_VF || mac == KOR_MAC_TYPE_GEMLO_GQAI_VF;
}

void _KorTremixExtendVf(CounterReader& reader, KOR_TREMIX_ADAPTER_INTERFACE* context, const VfCounter& counter) {
    _KorTremixExtendVfCounter(&context->Statistics.Total[counter.Total], reader.Read(counter.Register),
                              &context->VfStatisticsWraps[counter.Wrap]);
}

void _KorTremixUpdatePacketTotals(CounterReader& reader, KOR_TREMIX_ADAPTER_INTERFACE* context, KOR_MAC_TYPE mac) {
    if (_KorTremixIsVirtualFunctionType(mac)) {
        _KorTremixExtendVf(reader, context, kVfPacketsTransmitted);
        _KorTremixExtendVf(reader, context, kVfPacketsReceived);
        return;
    }
    uint64_t* t = context->Statistics.Total;
    t[kTotalPacketsTransmitted] += reader.Read(kPacketsTransmittedRegister);
    t[kTotalPacketsReceived] += reader.Read(kPacketsReceivedRegister);
}

uint32_t _KorTremixCrcErrorCount(CounterReader& reader, KOR_TREMIX_ADAPTER_INTERFACE* context, KOR_MAC_TYPE mac) {
    uint64_t* t = context->Statistics.Total;
    t[kTotalCrcErrors] += reader.Read(kCrcErrorsRegister);
    uint32_t sum = (uint32_t)t[kTotalCrcErrors];
    if (mac > 2) {
        t[kTotalAlignmentErrors] += reader.Read(kAlignmentErrorsRegister);
        sum += (uint32_t)t[kTotalAlignmentErrors];
    }
    return sum;
}

// Adds the received- and transmitted-packet counts to their running totals.
KOR_STATUS _KorTremixUpdatePacketCounters(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    CounterReader reader{h};
    _KorTremixUpdatePacketTotals(reader, context, adapter->MacType);
    return reader.Failure;
}

uint32_t _KorTremixGetCrcErrorCount(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return 0;
    }
    CounterReader reader{h};
    return _KorTremixCrcErrorCount(reader, context, adapter->MacType);
}

KOR_STATUS _KorTremixGetAdapterStatistics(KOR_ADAPTER_HANDLE h, void* destination) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    uint64_t* t = context->Statistics.Total;
    CounterReader reader{h};
    _KorTremixUpdatePacketTotals(reader, context, mac);
    if (_KorTremixIsVirtualFunctionType(mac)) {
        t[kVfPacketsTransmitted.Mirror] = t[kVfPacketsTransmitted.Total];
        t[kVfPacketsReceived.Mirror] = t[kVfPacketsReceived.Total];
        _KorTremixExtendVf(reader, context, kVfOctetsReceived);
        t[kVfOctetsReceived.Mirror] = t[kVfOctetsReceived.Total];
        _KorTremixExtendVf(reader, context, kVfOctetsTransmitted);
        t[kVfOctetsTransmitted.Mirror] = t[kVfOctetsTransmitted.Total];
        t[kVfMulticastTotal] = reader.Read(kVfMulticastRegister);
    } else {
        (void)_KorTremixCrcErrorCount(reader, context, mac);
        for (const StatisticsFeed& feed : kStatisticsPass) {
            if (!_KorTremixStatisticsReads(mac, feed.Who)) {
                continue;
            }
            uint64_t reading = reader.Read(feed.Register);
            if (feed.HighRegister != 0) {
                reading |= (uint64_t)reader.Read(feed.HighRegister) << 32;
            }
            t[feed.Total] += reading;
        }
    }
    if (destination == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memcpy(destination, &context->Statistics, sizeof(context->Statistics));
    return reader.Failure;
}

KOR_STATUS _KorTremixClearAdapterStatistics(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    gemlo_clear_hw_cntrs(&context->Hw);
    memset(&context->Statistics, 0, sizeof(context->Statistics));
    return KOR_SUCCESS;
}

}  // namespace

void _KorTremixExtendVfCounter(uint64_t* total, uint32_t reading, uint32_t* wraps) {
    if (reading < (uint32_t)*total) {
        (*wraps)++;
    }
    *total = (uint64_t)*wraps << 32 | reading;
}

void _KorTremixInstallStatisticsOperations(KorAdapter* /*adapter*/, KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetAdapterStatistics = _KorTremixGetAdapterStatistics;
    ops.ClearAdapterStatistics = _KorTremixClearAdapterStatistics;
    ops.UpdatePacketCounters = _KorTremixUpdatePacketCounters;
    ops.GetCrcErrorCount = _KorTremixGetCrcErrorCount;
}
