// The compliance test signals of a simulated 10-gigabit function: what its MAC pattern
// generator and its external copper PHY's test registers start, as the registers hold them.
// - MAC: register 0x42B8 bits 31..29 non-zero select a serial test pattern (7 square wave,
//   6 low-frequency pattern, 4 the user pattern of the words 0x42C4 and 0x42C8); 0x42A0 bit 0
//   turns the generator on.
// - PHY (by identifier high word): 1.0x0084 bits 15..13 a 10GBASE-T test mode (bits 12..10
//   its transmitter frequency); 0x03A1 and 0x0154 PHYs: 29.0xC501 bits 15..13 a 1000BASE-T
//   test mode and bits 1..0 a 100 Mb/s test pattern; 0x00A1 PHYs: 30.0x013B bits 15..13 a
//   1000BASE-T test mode.
// While a signal runs the function has no link. The report is {"mode": "normal"} or the
// signal's name and its settings (hexadecimal texts).
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

namespace hostsim::parvox {

class Phy;

// The function's MAC registers as stored (register → value).
using StoredRegister = std::function<uint32_t(uint32_t)>;

bool testSignalRunning(const StoredRegister& mac, const Phy* phy);
nlohmann::json testModeReport(const StoredRegister& mac, const Phy* phy);

}  // namespace hostsim::parvox
