// The 40-gigabit port and VSI statistics: 107 counters in the module context, each the sum of
// the differences of its register (32 or 40 bits wide) since the last read, from one table of
// registers; the CRC error count.
#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "selk_i_internal.h"
#include "selk_i_txrx.h"

namespace {

constexpr uint32_t kStatisticsBytes = sizeof(KOR_SELK_STATISTICS);
constexpr uint32_t kCrcCounter = 14;
constexpr uint32_t kCrcRegister = 0x300080;
constexpr uint32_t kPortStride = 8;
constexpr uint32_t kVsiStride = 8;
// Where the VSI's statistics index sits in the VSI properties (a placeholder place: the
// properties block's layout of that field is not given).
constexpr uint32_t kVsiStatisticsIndexAt = 0x7C;

enum SelkStatGroup : uint8_t { kReceive = 1, kTransmit = 2, kAll = 3 };

// A run of counters: the first counter, its register, the distance to the next register of the
// run, the run's length, the register width, the group, and whether it is indexed by VSI.
struct SelkStatRow {
    uint8_t Counter;
    uint32_t Register;
    uint32_t Step;
    uint8_t Count;
    uint8_t Width;
    uint8_t Group;
    bool Vsi;
};

constexpr SelkStatRow kRows[] = {
    {0, 0x300000, 0, 1, 40, kReceive, false},     {1, 0x3005A0, 0x20, 3, 40, kReceive, false},
    {4, 0x300600, 0, 1, 32, kReceive, false},     {6, 0x300680, 0, 1, 40, kTransmit, false},
    {7, 0x3009C0, 0x20, 3, 40, kTransmit, false}, {10, 0x348000, 0, 1, 32, kTransmit, false},
    {14, 0x300080, 0, 1, 32, kAll, false},        {15, 0x3000E0, 0, 1, 32, kAll, false},
    {16, 0x3000C0, 0, 1, 32, kAll, false},        {17, 0x300020, 0, 1, 32, kAll, false},
    {18, 0x300040, 0, 1, 32, kAll, false},        {19, 0x3000A0, 0, 1, 32, kAll, false},
    {20, 0x300140, 0x20, 2, 32, kAll, false},     {22, 0x300180, 0x20, 8, 32, kAll, false},
    {30, 0x300280, 0x20, 8, 32, kAll, false},     {38, 0x300980, 0x20, 2, 32, kAll, false},
    {40, 0x300780, 0x20, 8, 32, kAll, false},     {48, 0x300880, 0x20, 8, 32, kAll, false},
    {56, 0x300380, 0x20, 8, 32, kAll, false},     {64, 0x300480, 0x20, 5, 40, kReceive, false},
    {70, 0x300520, 0, 1, 40, kReceive, false},    {71, 0x300100, 0, 1, 32, kAll, false},
    {72, 0x300560, 0, 1, 32, kAll, false},        {73, 0x300120, 0, 1, 32, kAll, false},
    {75, 0x300580, 0, 1, 32, kAll, false},        {76, 0x3006A0, 0x20, 5, 40, kTransmit, false},
    {82, 0x300740, 0, 1, 40, kTransmit, false},   {83, 0x300060, 0, 1, 32, kAll, false},
    {94, 0x358000, 0, 1, 40, kReceive, true},     {95, 0x36C000, 0xC00, 3, 40, kReceive, true},
    {98, 0x310000, 0, 1, 32, kReceive, true},     {99, 0x36E400, 0, 1, 32, kReceive, true},
    {100, 0x328000, 0, 1, 40, kTransmit, true},   {101, 0x33C000, 0xC00, 3, 40, kTransmit, true},
    {105, 0x344000, 0, 1, 32, kTransmit, true},
};

uint64_t _KorSelkReadCounter(KorAdapter* adapter, uint32_t reg, uint8_t width) {
    uint64_t value = _KorSelkReadOr(adapter, reg, 0);
    if (width == 40) {
        value |= (uint64_t)(_KorSelkReadOr(adapter, reg + 4, 0) & 0xFF) << 32;
    }
    return value;
}

void _KorSelkUpdate(KorAdapter* adapter, KOR_SELK_ADAPTER_INTERFACE* context, uint8_t groups) {
    const uint32_t port = context->Hw.port;
    const uint32_t vsi = context->MainVsi.info[kVsiStatisticsIndexAt];
    for (const SelkStatRow& row : kRows) {
        if ((row.Group & groups) == 0) {
            continue;
        }
        const uint64_t mask = row.Width == 40 ? 0xFFFFFFFFFFull : 0xFFFFFFFFull;
        for (uint8_t i = 0; i < row.Count; ++i) {
            const uint32_t reg = row.Register + i * row.Step + (row.Vsi ? kVsiStride * vsi : kPortStride * port);
            const uint64_t now = _KorSelkReadCounter(adapter, reg, row.Width);
            uint64_t& last = context->StatisticsRaw.Counter[row.Counter + i];
            context->Statistics.Counter[row.Counter + i] += (now - last) & mask;
            last = now;
        }
    }
}

KOR_STATUS _KorSelkSlotUpdatePacketCounters(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkUpdate(adapter, context, kReceive | kTransmit);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotGetAdapterStatistics(KOR_ADAPTER_HANDLE handle, void* buffer) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkUpdate(adapter, context, kAll);
    memcpy(buffer, &context->Statistics, kStatisticsBytes);
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkSlotClearAdapterStatistics(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkUpdate(adapter, context, kAll);
    memset(&context->Statistics, 0, kStatisticsBytes);  // the raw values stay: counting resumes from zero
    return KOR_SUCCESS;
}

uint32_t _KorSelkSlotGetCrcErrorCount(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return 0;
    }
    const uint32_t now = _KorSelkReadOr(adapter, kCrcRegister + kPortStride * context->Hw.port, 0);
    const uint32_t last = (uint32_t)context->StatisticsRaw.Counter[kCrcCounter];
    context->StatisticsRaw.Counter[kCrcCounter] = now;
    context->Statistics.Counter[kCrcCounter] += now - last;  // the counter keeps what was read here
    return now - last;
}

}  // namespace

void _KorSelkInstallStatisticsOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.UpdatePacketCounters = _KorSelkSlotUpdatePacketCounters;
    ops.GetAdapterStatistics = _KorSelkSlotGetAdapterStatistics;
    ops.ClearAdapterStatistics = _KorSelkSlotClearAdapterStatistics;
    ops.GetCrcErrorCount = _KorSelkSlotGetCrcErrorCount;
}
