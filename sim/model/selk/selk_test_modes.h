// The lane blocks of a simulated 40-gigabit function behind the MAC's indirect window
// (0xA4038 takes a block register's address, 0xA403C reads and writes that register), with the
// lane pattern generator whose test signals stop the MAC's link:
// - the function's signal register (function x 0x800 + 0xC100) bit 31 with bits 30..29 = 3 a
//   square wave, 2 a low-frequency pattern;
// - 0x98A0 bit 0 starts the generator: with 0x9838 bit 0 a PRBS (bits 4..2 the select), else
//   0x989C bits 15..12 words of the user pattern from 0x980C on;
// - 0x9808 bits 23..0 the lanes it drives.
// Every other block register keeps what is written. The report is {"mode": "normal"} or the
// signal's name and its settings (hexadecimal texts).
#pragma once

#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

namespace hostsim::selk {

constexpr uint32_t kRegLaneWindowAddress = 0xA4038;
constexpr uint32_t kRegLaneWindowData = 0xA403C;

class LaneBlocks {
public:
    explicit LaneBlocks(uint32_t pciFunction) : function_(pciFunction) {}
    // True when the register is the window's.
    bool readRegister(uint32_t offset, uint32_t* value) const;
    bool writeRegister(uint32_t offset, uint32_t value);
    uint32_t block(uint32_t address) const;
    bool testSignal() const;
    nlohmann::json report() const;

private:
    uint32_t function_;
    uint32_t address_ = 0;
    std::map<uint32_t, uint32_t> registers_;
};

}  // namespace hostsim::selk
