// The 10-gigabit adapter statistics: the hardware counters (cleared when read) added into the
// module context's 202 software counters, the record copied out whole, and the clear.
#include <cstring>

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "shared/parvox_api.h"

namespace {

constexpr uint32_t kStatisticsBytes = KOR_PARVOX_STATISTICS_COUNTERS * sizeof(uint64_t);
static_assert(kStatisticsBytes == 1616, "the statistics record is 1616 bytes");

// Counter indexes.
constexpr uint32_t kCrcErrors = 0;
constexpr uint32_t kMissedTotal = 4;
constexpr uint32_t kMissedFirst = 5;
constexpr uint32_t kGoodReceived = KOR_PARVOX_STAT_GOOD_RECEIVED;
constexpr uint32_t kMulticastReceived = KOR_PARVOX_STAT_MULTICAST_RECEIVED;
constexpr uint32_t kBroadcastReceived = 61;
constexpr uint32_t kGoodOctetsReceived = KOR_PARVOX_STAT_GOOD_OCTETS_RECEIVED;
constexpr uint32_t kGoodOctetsTransmitted = KOR_PARVOX_STAT_GOOD_OCTETS_TRANSMITTED;
constexpr uint32_t kNoBufferFirst = 66;
constexpr uint32_t kTotalOctetsReceived = 81;
constexpr uint32_t kTotalReceived = KOR_PARVOX_STAT_TOTAL_RECEIVED;
constexpr uint32_t kTotalTransmitted = KOR_PARVOX_STAT_TOTAL_TRANSMITTED;
constexpr uint32_t kQueueReceivedPackets = 93;
constexpr uint32_t kQueueTransmittedPackets = 109;
constexpr uint32_t kQueueReceivedBytes = 125;
constexpr uint32_t kQueueTransmittedBytes = 141;
constexpr uint32_t kTqdPhyPairA = 196;
constexpr uint32_t kTqdPhyPairB = 197;
constexpr uint32_t kPriorities = 8;
constexpr uint32_t kQueues = 16;

// Registers.
constexpr uint32_t kRegCrcErrors = 0x4000;
constexpr uint32_t kRegTotalReceived = 0x40D0;
constexpr uint32_t kRegTotalTransmitted = 0x40D4;
constexpr uint32_t kRegMissed = 0x3FA0;
constexpr uint32_t kRegNoBuffer = 0x3FC0;
constexpr uint32_t kRegPriorityXonTx = 0x3F00;
constexpr uint32_t kRegPriorityXoffTx = 0x3F20;
constexpr uint32_t kRegPriorityXonRxTqa = 0xCF00;
constexpr uint32_t kRegPriorityXoffRxTqa = 0xCF20;
constexpr uint32_t kRegPriorityXonRx = 0x4140;
constexpr uint32_t kRegPriorityXoffRx = 0x4160;
constexpr uint32_t kRegQueueTxBytes = 0x8700;
constexpr uint32_t kTqdPhyDevice = 3;
constexpr uint32_t kTqdPhyA = 59424;
constexpr uint32_t kTqdPhyB = 59408;

// One counter fed from one register.
struct CounterRow {
    uint32_t Index;
    uint32_t Register;
};

// The plain counters both variants read (the receive XON/XOFF pair differs by variant).
constexpr CounterRow kCommonRows[] = {
    {1, 0x4004},  {2, 0x4008},  {3, 0x4010},  {13, 0x4034}, {14, 0x4038}, {15, 0x4040}, {18, 0x3F60}, {20, 0x3F68},
    {54, 0x405C}, {55, 0x4060}, {56, 0x4064}, {57, 0x4068}, {58, 0x406C}, {59, 0x4070}, {63, 0x4080}, {74, 0x40A4},
    {75, 0x40A8}, {76, 0x40AC}, {77, 0x40B0}, {78, 0x40B4}, {79, 0x40B8}, {80, 0xCF90}, {84, 0x40D8}, {85, 0x40DC},
    {86, 0x40E0}, {87, 0x40E4}, {88, 0x40E8}, {89, 0x40EC}, {90, 0x40F0}, {91, 0x40F4}, {92, 0x4120},
};
constexpr CounterRow kLinkFlowRxTqa[] = {{19, 0xCF60}, {21, 0xCF68}};
constexpr CounterRow kLinkFlowRx[] = {{19, 0x41A4}, {21, 0x41A8}};

uint32_t _Read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }
uint64_t _Read64(KorAdapter* adapter, uint32_t low) {
    const uint64_t l = _Read(adapter, low);
    return l + ((uint64_t)_Read(adapter, low + 4) << 32);
}

KOR_STATUS _KorParvoxUpdatePacketCounters(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    context->Statistics[kTotalTransmitted] += _Read(adapter, kRegTotalTransmitted);
    context->Statistics[kTotalReceived] += _Read(adapter, kRegTotalReceived);
    return KOR_SUCCESS;
}

uint32_t _KorParvoxGetCrcErrorCount(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return 0;
    }
    context->Statistics[kCrcErrors] += _Read(adapter, kRegCrcErrors);
    return (uint32_t)context->Statistics[kCrcErrors];
}

void _ReadRows(KorAdapter* adapter, uint64_t* c, const CounterRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        c[rows[i].Index] += _Read(adapter, rows[i].Register);
    }
}

// The tqa variant: octets from the high words alone, the good and multicast received counts
// corrected by the missed and broadcast packets of this read.
void _ReadTqa(KorAdapter* adapter, uint64_t* c) {
    uint64_t missed = 0;
    for (uint32_t i = 0; i < kPriorities; ++i) {
        const uint32_t v = _Read(adapter, kRegMissed + 4 * i);
        c[kMissedFirst + i] += v;
        missed += v;
    }
    c[kMissedTotal] += missed;
    c[kGoodReceived] += _Read(adapter, 0x4074);
    if (c[kGoodReceived] >= missed) {
        c[kGoodReceived] -= missed;
    }
    const uint32_t broadcast = _Read(adapter, 0x4078);
    c[kBroadcastReceived] += broadcast;
    c[kMulticastReceived] += _Read(adapter, 0x407C);
    if (c[kMulticastReceived] >= broadcast) {
        c[kMulticastReceived] -= broadcast;
    }
    _ReadRows(adapter, c, kCommonRows, sizeof(kCommonRows) / sizeof(kCommonRows[0]));
    _ReadRows(adapter, c, kLinkFlowRxTqa, 2);
    c[kGoodOctetsReceived] += _Read(adapter, 0x408C);
    c[kGoodOctetsTransmitted] += _Read(adapter, 0x4094);
    c[kTotalOctetsReceived] += _Read(adapter, 0x40C4);
    for (uint32_t i = 0; i < kPriorities; ++i) {
        c[kNoBufferFirst + i] += _Read(adapter, kRegNoBuffer + 4 * i);
        c[22 + i] += _Read(adapter, kRegPriorityXonTx + 4 * i);
        c[30 + i] += _Read(adapter, kRegPriorityXonRxTqa + 4 * i);
        c[38 + i] += _Read(adapter, kRegPriorityXoffTx + 4 * i);
        c[46 + i] += _Read(adapter, kRegPriorityXoffRxTqa + 4 * i);
    }
    for (uint32_t n = 0; n < kQueues; ++n) {
        c[kQueueReceivedPackets + n] += _Read(adapter, _KorParvoxRxQueueRegister(n, 0x30));
        c[kQueueReceivedBytes + n] += _Read(adapter, _KorParvoxRxQueueRegister(n, 0x34));
        c[kQueueTransmittedPackets + n] += _Read(adapter, _KorParvoxTxQueueRegister(n, 0x30));
        c[kQueueTransmittedBytes + n] += _Read(adapter, _KorParvoxTxQueueRegister(n, 0x34));
    }
}

void _ReadGeneric(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context, uint64_t* c) {
    _ReadRows(adapter, c, kCommonRows, sizeof(kCommonRows) / sizeof(kCommonRows[0]));
    _ReadRows(adapter, c, kLinkFlowRx, 2);
    c[kGoodReceived] += _Read(adapter, 0x4074);
    c[kBroadcastReceived] += _Read(adapter, 0x4078);
    c[kMulticastReceived] += _Read(adapter, 0x407C);
    c[kGoodOctetsReceived] += _Read64(adapter, 0x4088);
    c[kGoodOctetsTransmitted] += _Read64(adapter, 0x4090);
    c[kTotalOctetsReceived] += _Read64(adapter, 0x40C0);
    for (uint32_t i = 0; i < kPriorities; ++i) {
        c[kNoBufferFirst + i] += _Read(adapter, kRegNoBuffer + 4 * i);
        c[kMissedFirst + i] += _Read(adapter, kRegMissed + 4 * i);
        c[22 + i] += _Read(adapter, kRegPriorityXonTx + 4 * i);
        c[30 + i] += _Read(adapter, kRegPriorityXonRx + 4 * i);
        c[38 + i] += _Read(adapter, kRegPriorityXoffTx + 4 * i);
        c[46 + i] += _Read(adapter, kRegPriorityXoffRx + 4 * i);
    }
    const bool tqa = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA;
    for (uint32_t n = 0; n < kQueues; ++n) {
        c[kQueueReceivedPackets + n] += _Read(adapter, _KorParvoxRxQueueRegister(n, 0x30));
        c[kQueueReceivedBytes + n] += _Read(adapter, _KorParvoxRxQueueRegister(n, 0x34));
        c[kQueueTransmittedPackets + n] += _Read(adapter, _KorParvoxTxQueueRegister(n, 0x30));
        c[kQueueTransmittedBytes + n] +=
            tqa ? _Read(adapter, _KorParvoxTxQueueRegister(n, 0x34)) : _Read64(adapter, kRegQueueTxBytes + 8 * n);
    }
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQD && context->Hw.mac.special_device == 0) {
        uint16_t v[4] = {};
        (void)KorReadPhyRegister16Ex(handle, kTqdPhyDevice, kTqdPhyB, &v[0]);
        (void)KorReadPhyRegister16Ex(handle, kTqdPhyDevice, kTqdPhyB + 1, &v[1]);
        (void)KorReadPhyRegister16Ex(handle, kTqdPhyDevice, kTqdPhyA, &v[2]);
        (void)KorReadPhyRegister16Ex(handle, kTqdPhyDevice, kTqdPhyA + 1, &v[3]);
        c[kTqdPhyPairB] += (((uint32_t)v[1] << 16) & 0x1F0000) | v[0];
        c[kTqdPhyPairA] += ((uint64_t)v[3] << 16) + v[2];
    }
}

KOR_STATUS _KorParvoxGetStatistics(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t length, bool tqaVariant) {
    if (length < kStatisticsBytes) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!KorIsAdapterHandleValid(handle) || !_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)_KorParvoxUpdatePacketCounters(handle);
    (void)_KorParvoxGetCrcErrorCount(handle);
    if (tqaVariant) {
        _ReadTqa(adapter, context->Statistics);
    } else {
        _ReadGeneric(handle, adapter, context, context->Statistics);
    }
    memcpy(buffer, context->Statistics, kStatisticsBytes);
    return KOR_SUCCESS;
}

// The access layer passes the record without its length: it is the whole 1616-byte record.
KOR_STATUS _KorParvoxGetAdapterStatistics(KOR_ADAPTER_HANDLE handle, void* buffer) {
    return buffer == nullptr ? 1 : _KorParvoxGetStatistics(handle, buffer, kStatisticsBytes, false);
}

KOR_STATUS _KorParvoxTqaGetAdapterStatistics(KOR_ADAPTER_HANDLE handle, void* buffer) {
    return buffer == nullptr ? 1 : _KorParvoxGetStatistics(handle, buffer, kStatisticsBytes, true);
}

KOR_STATUS _KorParvoxClearAdapterStatistics(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)parvox_clear_hw_cntrs(&context->Hw);
    memset(context->Statistics, 0, sizeof(context->Statistics));
    return KOR_SUCCESS;
}

}  // namespace

void _KorParvoxInstallStatisticsOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const bool tqaVariant = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA && adapter->PciRevision != 0;
    ops.GetAdapterStatistics = tqaVariant ? _KorParvoxTqaGetAdapterStatistics : _KorParvoxGetAdapterStatistics;
    ops.ClearAdapterStatistics = _KorParvoxClearAdapterStatistics;
    ops.UpdatePacketCounters = _KorParvoxUpdatePacketCounters;
    ops.GetCrcErrorCount = _KorParvoxGetCrcErrorCount;
}
