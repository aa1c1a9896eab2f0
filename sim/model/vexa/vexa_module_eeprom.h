// The EEPROM of the transceiver module in the port's cage, as the simulated 100-gigabit
// firmware reads it for the host (0x06EE, I2C address 0xA0): byte 0 is the module identifier
// (knob `module_identifier`, default kModuleIdentifier), the rest of the page reads 0. Writes
// are kept for this process's firmware. Another I2C address, or an offset and length beyond
// the page, is answered 2.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint16_t kOpSffEeprom = 0x06EE;
// A QSFP28 module (a placeholder for what the cage holds).
constexpr uint8_t kModuleIdentifier = 0x11;

class ModuleEeprom {
public:
    explicit ModuleEeprom(Function& function) : function_(function) {}
    static bool handles(uint16_t opcode) { return opcode == kOpSffEeprom; }
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

private:
    Function& function_;
    std::array<uint8_t, 256> written_{};
    std::array<bool, 256> isWritten_{};
};

}  // namespace hostsim::vexa
