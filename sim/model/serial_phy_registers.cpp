// The external serial PHY's registers (see serial_phy_registers.h).
#include "model/serial_phy_registers.h"

#include <cstdio>

namespace hostsim {

namespace {

// Turns the placement knob into a bus address and keeps a sparse register map, where a register
// that was not written since the last reload reads 0. Writes fill the map, the reload key empties
// it, and the report lists what it holds in ascending register order.
constexpr uint8_t kAddresses[] = {0, 0xB0, 0xBE};  // by the knob's value

}  // namespace

uint8_t serialPhyAddress(int64_t placement) {
    // The elements are one byte each, so sizeof is also their count; a negative or too large knob
    // value counts as absent.
    return placement > 0 && placement < (int64_t)sizeof(kAddresses) ? kAddresses[placement] : 0;
}

uint16_t SerialPhyRegisters::read(uint16_t reg) const {
    if (reg == 0) {
        return kEepromPhyId;
    }
    const auto it = registers_.find(reg);
    return it == registers_.end() ? 0 : it->second;
}

void SerialPhyRegisters::write(uint16_t reg, uint16_t value) {
    // The key itself is not stored, so this register reads 0 after a reload, while any other value
    // written to it is kept.
    if (reg == kSerialPhyReload && value == kSerialPhyReloadKey) {
        registers_.clear();
        ++reloads_;
    } else if (reg != 0) {
        registers_[reg] = value;
    }
}

nlohmann::json SerialPhyRegisters::report(uint8_t address) const {
    nlohmann::json out;
    char text[16];
    std::snprintf(text, sizeof(text), "0x%02X", address);
    out["address"] = text;
    out["reloads"] = reloads_;
    nlohmann::json registers = nlohmann::json::object();
    for (const auto& [reg, v] : registers_) {
        if (v != 0) {
            char name[8];
            std::snprintf(name, sizeof(name), "0x%04X", reg);
            std::snprintf(text, sizeof(text), "0x%04X", v);
            registers[name] = text;
        }
    }
    out["registers"] = registers;
    return out;
}

}  // namespace hostsim
