// The registers behind the simulated 40-gigabit adapter's sideband fabric (command 0xBE708,
// data 0xBE70C): each destination (command bits 30:28) and port (bit 16) has its own 16-bit
// register space (bits 15:0), every register 32 bits wide and 0 until written. A command makes
// the data register read its target; a write of the data register then writes that target
// (the module writes the command first, then the data of a write). A command that ends with
// an error (knob `sideband_error`) reaches no register. `hostsim show` lists the registers
// written and not 0 under `sideband` (destination.port.register).
#pragma once

#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

namespace hostsim::selk {

class SidebandFabric {
public:
    // A command as the MAC takes it; `failed` when it ends with the error bits.
    void command(uint32_t value, bool failed);
    uint32_t data() const { return data_; }
    void writeData(uint32_t value);
    // A register of the fabric, as last written (0 when never).
    uint32_t target(uint32_t destination, uint32_t port, uint32_t reg) const;
    nlohmann::json report() const;

private:
    static uint32_t key(uint32_t destination, uint32_t port, uint32_t reg) {
        return (destination & 7) << 28 | (port & 1) << 16 | (reg & 0xFFFF);
    }

    bool valid_ = false;
    uint32_t key_ = 0;
    uint32_t data_ = 0;
    std::map<uint32_t, uint32_t> registers_;
};

}  // namespace hostsim::selk
