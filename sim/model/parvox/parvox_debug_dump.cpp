// The simulated firmware debug dump (see parvox_debug_dump.h).
#include "model/parvox/parvox_debug_dump.h"

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

constexpr uint16_t kEndTable = 0xFFFF;
constexpr uint16_t kEndCluster = 0xFFFF;
constexpr uint32_t kEndIndex = 0xFFFFFFFF;
// Lines per table, by cluster (placeholders of a firmware's dump).
constexpr uint32_t kCluster0[] = {40, 3, 17};
constexpr uint32_t kCluster1[] = {10, 25};

}  // namespace

uint16_t DebugDump::tables(uint16_t cluster) {
    return cluster == 0 ? (uint16_t)std::size(kCluster0) : cluster == 1 ? (uint16_t)std::size(kCluster1) : 0;
}

uint32_t DebugDump::lines(uint16_t cluster, uint16_t table) {
    // An unknown cluster has 0 tables, so this check turns it away too, and the choice below is
    // between clusters 0 and 1 alone.
    if (table >= tables(cluster)) {
        return 0;
    }
    return cluster == 0 ? kCluster0[table] : kCluster1[table];
}

uint8_t DebugDump::lineByte(uint16_t cluster, uint16_t table, uint32_t line, uint32_t at) {
    return (uint8_t)(cluster * 0x40 + table * 0x11 + line * 3 + at);
}

uint16_t DebugDump::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    dataBack = false;
    const uint16_t cluster = d.u16(16), table = d.u16(18);
    const uint32_t start = d.u32(20);
    const uint32_t count = lines(cluster, table);
    if (count == 0 || start >= count) {
        return kRcInvalid;
    }
    if (buffer.size() < kDumpLineBytes) {
        return kRcNoSpace;
    }
    // The buffer's size on entry is the room, so it is read before assign changes it. With 1024
    // bytes 16 lines fit, and start 32 of a 40-line table gives the last 8.
    const uint32_t fit = (uint32_t)(buffer.size() / kDumpLineBytes);
    const uint32_t given = count - start < fit ? count - start : fit;
    buffer.assign(given * kDumpLineBytes, 0);
    for (uint32_t l = 0; l < given; ++l) {
        for (uint32_t b = 0; b < kDumpLineBytes; ++b) {
            buffer[l * kDumpLineBytes + b] = lineByte(cluster, table, start + l, b);
        }
    }
    dataBack = true;
    if (flag_("dump_stuck")) {
        return kRcOk;  // the position asked for stands in the answer
    }
    if (start + given < count) {
        d.set32(20, start + given);
        return kRcOk;
    }
    d.set32(20, kEndIndex);
    if (table + 1u < tables(cluster)) {
        d.set16(18, (uint16_t)(table + 1));
        return kRcOk;
    }
    d.set16(18, kEndTable);
    // The 2 is the number of clusters and has to agree with tables() and lines().
    d.set16(16, cluster + 1u < 2 ? (uint16_t)(cluster + 1) : kEndCluster);
    return kRcOk;
}

}  // namespace hostsim::parvox
