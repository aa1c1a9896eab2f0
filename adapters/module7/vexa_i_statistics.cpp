// Port and VSI statistics of the 100-gigabit module: one table of counter registers (the
// totals each feeds, their widths and refresh groups) read by one engine that keeps 64-bit
// totals across the registers' own wraps.
#include "vexa_i_statistics.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "kor_status.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kFullOnly = 0;
constexpr uint32_t kFirst = KOR_VEXA_STATISTICS_FIRST_GROUP;
constexpr uint32_t kSecond = KOR_VEXA_STATISTICS_SECOND_GROUP;
constexpr uint32_t kPortUnit = 8;  // bytes between two ports' registers
constexpr uint32_t kStatisticsRecordSize = sizeof(KOR_VEXA_STATISTICS);

enum class Owner : uint8_t { Port, Vsi };

// Totals first .. first + count - 1 read base + unit * owner + step * i.
struct STATISTICS_ROW {
    uint8_t First;
    uint8_t Count;
    uint32_t Base;
    uint32_t Step;
    Owner By;
    uint8_t Unit;
    uint8_t Width;
    uint8_t Group;
};

constexpr STATISTICS_ROW kRows[] = {
    {0, 1, 0x380000, 0, Owner::Port, kPortUnit, 40, kSecond},
    {1, 3, 0x381300, 0x40, Owner::Port, kPortUnit, 40, kSecond},
    {6, 1, 0x380B40, 0, Owner::Port, kPortUnit, 40, kFirst},
    {7, 3, 0x3811C0, 0x40, Owner::Port, kPortUnit, 40, kFirst},
    {15, 1, 0x380100, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {16, 1, 0x3801C0, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {17, 1, 0x380180, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {18, 1, 0x380040, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {19, 1, 0x380080, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {20, 1, 0x380140, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {21, 1, 0x380280, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {22, 1, 0x3802C0, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {23, 1, 0x381140, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {24, 1, 0x381180, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {25, 8, 0x380300, 0x40, Owner::Port, kPortUnit, 32, kFullOnly},
    {33, 8, 0x380500, 0x40, Owner::Port, kPortUnit, 32, kFullOnly},
    {41, 8, 0x380D40, 0x40, Owner::Port, kPortUnit, 32, kFullOnly},
    {49, 8, 0x380F40, 0x40, Owner::Port, kPortUnit, 32, kFullOnly},
    {57, 8, 0x380700, 0x40, Owner::Port, kPortUnit, 32, kFullOnly},
    {65, 7, 0x380900, 0x40, Owner::Port, kPortUnit, 40, kSecond},
    {72, 1, 0x380200, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {73, 1, 0x380AC0, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {74, 1, 0x380240, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {75, 1, 0x380B00, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {76, 7, 0x380B80, 0x40, Owner::Port, kPortUnit, 40, kFirst},
    {83, 1, 0x3800C0, 0, Owner::Port, kPortUnit, 32, kFullOnly},
    {87, 4, 0x3B0000, 0x2000, Owner::Vsi, 8, 40, kSecond},
    {91, 1, 0x294C04, 0, Owner::Vsi, 4, 32, kSecond},
    {93, 1, 0x300000, 0, Owner::Vsi, 8, 40, kFirst},
    {94, 3, 0x30A000, 0x2000, Owner::Vsi, 8, 40, kFirst},
    {98, 1, 0x312000, 0, Owner::Vsi, 4, 32, kFirst},
};

// The order in which a full refresh reads the totals of no group, after both groups.
constexpr uint8_t kFullOnlyOrder[] = {23, 24, 15, 16, 17, 83, 18, 19, 20, 72, 73, 74, 75, 21, 22};
constexpr uint8_t kFullOnlyPerClass[] = {57, 41, 49, 25, 33};
constexpr uint32_t kClasses = 8;

const STATISTICS_ROW* _KorVexaStatisticsRow(uint32_t index) {
    for (const STATISTICS_ROW& row : kRows) {
        if (index >= row.First && index < (uint32_t)row.First + row.Count) {
            return &row;
        }
    }
    return nullptr;
}

void _KorVexaRefreshTotal(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t port, uint32_t index) {
    uint32_t width = 0;
    const uint32_t offset = _KorVexaStatisticsRegister(index, port, context->VsiNumber, &width);
    if (width == 0) {
        return;
    }
    uint64_t raw = _KorVexaReadOr(adapter, offset, 0);
    if (width > 32) {
        raw |= (uint64_t)_KorVexaReadOr(adapter, offset + 4, 0) << 32;
    }
    _KorVexaUpdateCounter(raw, width, &context->Statistics.Counter[index], &context->StatisticsLastRaw.Counter[index]);
}

bool _KorVexaStatisticsContext(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter, KOR_VEXA_ADAPTER_INTERFACE** context,
                               uint32_t* port) {
    if (!_KorVexaResolve(handle, adapter, context)) {
        return false;
    }
    *port = _KorVexaGetPfPortNumber(handle);
    return true;
}

KOR_STATUS _KorVexaFullRefresh(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    uint32_t port = 0;
    if (!_KorVexaStatisticsContext(handle, &adapter, &context, &port)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)_KorVexaRefreshStatisticsGroups(handle, kFirst | kSecond);
    for (uint8_t index : kFullOnlyOrder) {
        _KorVexaRefreshTotal(adapter, context, port, index);
    }
    for (uint32_t k = 0; k < kClasses; ++k) {
        for (uint8_t first : kFullOnlyPerClass) {
            _KorVexaRefreshTotal(adapter, context, port, first + k);
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

void _KorVexaUpdateCounter(uint64_t raw, uint32_t width, uint64_t* total, uint64_t* last) {
    const uint64_t mask = width >= 64 ? ~0ull : (1ull << width) - 1;
    *total += (raw - *last) & mask;
    *last = raw;
}

uint32_t _KorVexaStatisticsRegister(uint32_t index, uint32_t port, uint32_t vsi, uint32_t* width) {
    const STATISTICS_ROW* row = _KorVexaStatisticsRow(index);
    if (row == nullptr) {
        *width = 0;
        return 0;
    }
    *width = row->Width;
    const uint32_t owner = row->By == Owner::Port ? port : vsi;
    return row->Base + row->Unit * owner + row->Step * (index - row->First);
}

KOR_STATUS _KorVexaRefreshStatisticsGroups(KOR_ADAPTER_HANDLE handle, uint32_t groups) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    uint32_t port = 0;
    if (!_KorVexaStatisticsContext(handle, &adapter, &context, &port)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    for (const STATISTICS_ROW& row : kRows) {
        if (row.Group == kFullOnly || (groups & row.Group) == 0) {
            continue;
        }
        for (uint32_t i = 0; i < row.Count; ++i) {
            _KorVexaRefreshTotal(adapter, context, port, row.First + i);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaUpdatePacketCounters(KOR_ADAPTER_HANDLE handle) {
    return _KorVexaRefreshStatisticsGroups(handle, kFirst | kSecond);
}

KOR_STATUS _KorVexaGetAdapterStatisticsSized(KOR_ADAPTER_HANDLE handle, void* out, uint32_t length) {
    if (length < kStatisticsRecordSize) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = _KorVexaFullRefresh(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    memcpy(out, &_KorVexaGetContext(handle)->Statistics, kStatisticsRecordSize);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetAdapterStatistics(KOR_ADAPTER_HANDLE handle, void* out) {
    // The public operation's record is the module's 808-byte block.
    return _KorVexaGetAdapterStatisticsSized(handle, out, kStatisticsRecordSize);
}

KOR_STATUS _KorVexaClearAdapterStatistics(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS status = _KorVexaFullRefresh(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The last raw values stay: the next update adds only what happened after the clear.
    memset(&_KorVexaGetContext(handle)->Statistics, 0, kStatisticsRecordSize);
    return KOR_SUCCESS;
}

void _KorVexaInstallStatisticsOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.UpdatePacketCounters = _KorVexaUpdatePacketCounters;
    ops.GetAdapterStatistics = _KorVexaGetAdapterStatistics;
    ops.ClearAdapterStatistics = _KorVexaClearAdapterStatistics;
}
