// The transceiver module's EEPROM behind the simulated 100-gigabit firmware
// (vexa_module_eeprom.h).
#include "model/vexa/vexa_module_eeprom.h"

#include "model/function.h"

namespace hostsim::vexa {

namespace {

// Serves host reads and writes of one 256-byte page from memory, with stored bytes taking
// precedence over the defaults that a read otherwise makes up.
constexpr uint8_t kModuleAddress = 0xA0;
constexpr uint16_t kWriteBit = 0x8000;
constexpr size_t kPageBytes = 256;

}  // namespace

uint16_t ModuleEeprom::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t address = d.u16(18);
    const uint16_t offset = d.u16(20);
    // The low seven bits hold the I2C address, so 0x50 shifted left gives 0xA0. The sum is a
    // size_t and cannot wrap: offset 255 takes one byte, not two.
    if ((uint8_t)((address & 0x7F) << 1) != kModuleAddress || buffer.empty() || offset + buffer.size() > kPageBytes) {
        return kRcNoEntry;
    }
    if ((address & kWriteBit) != 0) {
        for (size_t i = 0; i < buffer.size(); ++i) {
            written_[offset + i] = buffer[i];
            isWritten_[offset + i] = true;
        }
        return kRcOk;
    }
    const int64_t knob = function_.fault("module_identifier");
    for (size_t i = 0; i < buffer.size(); ++i) {
        const size_t at = offset + i;
        // A host write to byte 0 hides the knob.
        buffer[i] = isWritten_[at] ? written_[at] : at == 0 ? (knob > 0 ? (uint8_t)knob : kModuleIdentifier) : 0;
    }
    dataBack = true;
    return kRcOk;
}

}  // namespace hostsim::vexa
