// The simulated firmware's debug dump.
#include "model/vexa/vexa_debug_dump.h"

#include <algorithm>

#include "model/function.h"

namespace hostsim::vexa {

namespace {
constexpr uint16_t kLastMarker = 0xFFFF;
constexpr uint16_t kShortMarker = 0x00FF;
constexpr uint32_t kTableDone = 0xFFFFFFFFu;
}  // namespace

bool DebugDump::nextClusterReported(Function& function) { return function.fault("dump_next_cluster_absent") == 0; }

std::vector<uint16_t> DebugDump::clusters() const {
    if (function_.description().macType == 0x70003) {
        return {100, 101, 102, 103, 105, 107, 108, 109, 121};
    }
    return {0, 1, 2, 3, 5, 7, 8, 9, 21, 22};
}

void DebugDump::line(uint16_t cluster, uint32_t table, uint32_t index, uint8_t* out) {
    for (uint32_t j = 0; j < kDumpLineBytes; ++j) {
        out[j] = (uint8_t)(cluster * 7 + table * 5 + index * 3 + j);
    }
}

uint16_t DebugDump::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t cluster = d.u16(16);
    const uint16_t table = d.u16(18);
    const uint32_t first = d.u32(20);
    const std::vector<uint16_t> ids = clusters();
    const auto at = std::find(ids.begin(), ids.end(), cluster);
    if (at == ids.end() || table >= tables(cluster) || first >= lines(table)) {
        return kRcInvalid;
    }
    const uint32_t room = (uint32_t)buffer.size() / kDumpLineBytes;
    if (room == 0) {
        return kRcInvalid;
    }
    const uint32_t count = std::min(room, lines(table) - first);
    buffer.assign((size_t)count * kDumpLineBytes, 0);
    for (uint32_t i = 0; i < count; ++i) {
        line(cluster, table, first + i, &buffer[(size_t)i * kDumpLineBytes]);
    }
    uint16_t nextCluster = cluster;
    uint16_t nextTable = table;
    uint32_t nextIndex = first + count;
    if (nextIndex == lines(table)) {
        nextIndex = kTableDone;
        if (table + 1u < tables(cluster)) {
            nextTable = (uint16_t)(table + 1);
        } else {
            const bool full = nextClusterReported(function_);
            nextTable = full ? kLastMarker : kShortMarker;
            nextCluster = at + 1 == ids.end() || !full ? kLastMarker : *(at + 1);
        }
    }
    d.set16(16, nextCluster);
    d.set16(18, nextTable);
    d.set32(20, nextIndex);
    dataBack = true;
    return kRcOk;
}

}  // namespace hostsim::vexa
