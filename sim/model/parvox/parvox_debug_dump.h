// The internal debug dump of a simulated Tqk firmware (0xFF08): clusters 0 and 1 of tables
// of 64-byte lines. A chunk asks for (cluster word 16, table word 18, line index word 20)
// and gets as many whole lines as its buffer holds; the answer names the next position in
// the same words: the next line of the table, or index 0xFFFFFFFF with the next table once
// the table is done, and table 0xFFFF with the next cluster (0xFFFF after the last) once the
// cluster is done. A position that does not exist answers 14, a buffer shorter than a line 16.
// Knob (function): dump_stuck flag: every answer names the position asked for (no progress).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/admin_descriptor.h"

namespace hostsim::parvox {

constexpr uint16_t kOpDebugDump = 0xFF08;
constexpr uint32_t kDumpLineBytes = 64;

class DebugDump {
public:
    explicit DebugDump(std::function<bool(const char*)> flag) : flag_(std::move(flag)) {}
    uint16_t execute(admin::Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    // Tables of a cluster and lines of a table (0 when there is none).
    static uint16_t tables(uint16_t cluster);
    static uint32_t lines(uint16_t cluster, uint16_t table);
    // Byte `at` of line `line`.
    static uint8_t lineByte(uint16_t cluster, uint16_t table, uint32_t line, uint32_t at);

private:
    std::function<bool(const char*)> flag_;
};

}  // namespace hostsim::parvox
