// The registers of the external serial PHY that drives the lanes of some 10- and 40-gigabit
// boards from their I2C bus (function knob `serial_phy`: 0 none, 1 at address 0xB0, 2 at
// 0xBE): the part of the EEPROM PHY (phy_i2c_eeprom_model.h) without its EEPROM. Register 0
// reads kEepromPhyId; writing kSerialPhyReloadKey to kSerialPhyReload
// reloads the PHY (every register written returns to 0); every other register keeps what is
// written. Each family's bus carries the 16-bit registers in its combined transfer.
#pragma once

#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

#include "model/phy_i2c_eeprom_model.h"

namespace hostsim {

constexpr uint16_t kSerialPhyReload = 13;
constexpr uint16_t kSerialPhyReloadKey = 0xDEAD;

// The bus address the knob's value places the PHY at (0: absent).
uint8_t serialPhyAddress(int64_t placement);

class SerialPhyRegisters {
public:
    uint16_t read(uint16_t reg) const;
    void write(uint16_t reg, uint16_t value);
    uint32_t reloads() const { return reloads_; }
    // `hostsim show`: the address, the reloads and the registers written and not 0.
    nlohmann::json report(uint8_t address) const;

private:
    std::map<uint16_t, uint16_t> registers_;
    uint32_t reloads_ = 0;
};

}  // namespace hostsim
