// The firmware's debug dump of the simulated 100-gigabit adapter (command 0xFF08): its
// internal data in clusters of tables of 16-byte lines, which the command reads a piece at a
// time. The clusters are 0, 1, 2, 3, 5, 7, 8, 9, 21 and 22 (100, 101, 102, 103, 105, 107, 108,
// 109 and 121 on MAC type 0x70003); cluster c has 2 + c % 2 tables and table t 3 + t lines;
// byte j of line l of table t of cluster c is (c * 7 + t * 5 + l * 3 + j) mod 256.
//
// Request (descriptor bytes 16-17 cluster, 18-19 table, 20-23 the first line, the buffer its
// size): the whole lines that fit, from that line on (a buffer below one line: 14). Answer:
// the data length, and in bytes 16-17, 18-19, 20-23 where the next piece starts: the same
// table and the next line; or, when the table is done, the next table and line 0xFFFFFFFF;
// after the cluster's last table the table marker (0xFFFF, or 0x00FF without the device
// capability 150) and the next cluster, 0xFFFF after the last one. An unknown cluster or
// table answers 14. The device capability 150 (the next cluster is reported) is on unless
// the knob `dump_next_cluster_absent` is set.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint16_t kOpcodeDebugDump = 0xFF08;
constexpr uint32_t kCapabilityNextClusterId = 150;
constexpr uint32_t kDumpLineBytes = 16;

class DebugDump {
public:
    explicit DebugDump(Function& function) : function_(function) {}
    static bool handles(uint16_t opcode) { return opcode == kOpcodeDebugDump; }
    // The device reports the next cluster of a dump (capability 150).
    static bool nextClusterReported(Function& function);
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

    // What the board's dump holds: the cluster ids in order, a cluster's table count and a
    // table's line count, and one line.
    std::vector<uint16_t> clusters() const;
    static uint32_t tables(uint16_t cluster) { return 2 + cluster % 2; }
    static uint32_t lines(uint32_t table) { return 3 + table; }
    static void line(uint16_t cluster, uint32_t table, uint32_t index, uint8_t* out);

private:
    Function& function_;
};

}  // namespace hostsim::vexa
