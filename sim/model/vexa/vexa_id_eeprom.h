// The identification EEPROM beside the external PHY of some 100-gigabit boards: 4096 bytes
// behind the firmware's I2C commands (0x06E2 read, 0x06E3 write) at its link-topology node,
// and its write-protect signal, a pin of a GPIO expander that the link-topology pin lookup
// (0x06E1, I/O selector 11 of the EEPROM's node) names: pin 5 of the board's GPIO expander
// (vexa_gpio_expander.h), which the GPIO commands drive. While the pin is high the EEPROM
// ignores writes, as the chip does; it is high on a new board and after a power cycle (the
// expander's pull-up). The netlist setting `netlist_id_eeprom` (0x43 node type 8, 0x10 node
// type 7) puts the EEPROM on the board; only the node-type-8 part has the write-protect pin. The contents are kept in the function's
// folder as memory/id_eeprom.bin (erased bytes read 0xFF). Knobs (function):
//   id_eeprom_write_fail_at  N: the N-th byte write from when the knob took its value fails (5)
//   id_eeprom_no_wp_pin      flag: the board has no write-protect pin (the lookup answers 6)
//   id_eeprom_programmed     flag, when the EEPROM is first made: it holds the factory image (the
//                            default identification of vexa_id_eeprom_image.h), not erased bytes
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim {
class FlashStore;
}  // namespace hostsim

namespace hostsim::vexa {

constexpr uint16_t kIdEepromNodeHandle = 0x0120;
constexpr uint16_t kIdEepromGpioNodeHandle = 0x0130;
constexpr uint32_t kIdEepromSize = 4096;
constexpr uint8_t kIdEepromWriteProtectSelector = 11;
constexpr uint8_t kIdEepromWriteProtectPin = 5;

class IdEeprom {
public:
    explicit IdEeprom(Function& function);
    ~IdEeprom();
    // The node type of the board's identification EEPROM (8 or 7), or 0 when it has none.
    static uint8_t nodeType(Function& function);

    // Commands this part answers: I2C commands to its node and the pin lookup from its node.
    // false leaves the command to the firmware.
    bool answers(const Descriptor& d) const;
    uint16_t execute(Descriptor& d);

    // Writes bytes directly (a board programmed at the factory); false outside the EEPROM.
    bool store(uint32_t offset, const std::vector<uint8_t>& bytes);

    // How the EEPROM sees its write-protect signal (the expander pin's level); unset, it is low.
    void setWriteProtectSignal(std::function<bool()> level) { writeProtectLevel_ = std::move(level); }

private:
    uint16_t read(Descriptor& d);
    uint16_t write(Descriptor& d);
    uint16_t pinLookup(Descriptor& d);
    FlashStore& memory();

    Function& function_;
    std::unique_ptr<FlashStore> store_;
    std::function<bool()> writeProtectLevel_;
    int64_t failKnobSeen_ = 0;
    uint32_t writeCount_ = 0;
};

}  // namespace hostsim::vexa
