// The serial-lane test registers of the internal PHY behind the sideband of the embedded
// generations, and the test signals they start:
// - targets 0 and 1, each with a low bank (0x4xxx) and a high bank (0x8xxx): PMD test
//   control 0x4264, test signal 0x4E08 (bit 24 on, with the select in 0x4E3C bits 6..0),
//   pattern control 0x4E50 (bit 8 sends the words of 0x4EA8-0x4ED0, bits 13 and 11 their
//   kind; bit 4 a PRBS with the select in bits 2..0), the pattern words 0x4EA8-0x4ED0;
// - target 2: the test bits 0x6C (bit 0 on), 0x100 the test mode, 0x104 control, 0x10C
//   pattern, 0x110/0x114 the pattern words.
// Each keeps what is written. While a signal runs the function has no link. The report lists
// the running signals by target and bank (hexadecimal texts); empty when none runs.
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

namespace hostsim::parvox {

// A sideband register as the internal PHY holds it (target, register).
using SidebandRegister = std::function<uint32_t(uint32_t, uint32_t)>;

bool isLaneTestRegister(uint32_t target, uint32_t reg);
bool laneTestSignalRunning(const SidebandRegister& sideband);
nlohmann::json laneTestReport(const SidebandRegister& sideband);

}  // namespace hostsim::parvox
