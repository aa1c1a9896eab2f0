// The GPIO expander of some 100-gigabit boards, an I/O expander with 16 pins behind a GPIO
// controller of the link topology. The netlist lists both as nodes of type 10: the controller
// (part 0x47) at index 0 and the expander (part 0x21) at index 1. The topology pin lookup
// (0x06E1) from the controller's node with I/O selector 0x14 names the expander; the GPIO
// commands (0x06EC set, 0x06ED get) drive and read its pins. A pin number beyond the expander
// answers 18 (out of range), a command to another node 6 (no such resource).
//
// Pins read high on a new board and after a power cycle (the expander's pull-ups); what a set
// command drives is kept in the function's folder as memory/gpio_expander.bin, so later runs
// see it while the adapter stays powered. The board has
// the expander with the netlist setting `netlist_gpio_expander` (1), and always when its
// identification EEPROM of node type 8 has a write-protect signal: that signal is pin 5 of the
// expander (vexa_id_eeprom.h).
//
// Its registers answer the I2C commands (0x06E2 read, 0x06E3 write, one byte) to its node:
// register 0 the input port, whose bit 4 is clear while a GNSS receiver is fitted (the knob
// `gnss_fitted`), register 9 the I/O map (0xFF at power-on); the others 0 at power-on. They
// are kept in memory while the model lives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim {
class FlashStore;
}  // namespace hostsim

namespace hostsim::vexa {

// Admin return codes of the topology devices: the node or pin does not exist, a value lies
// outside what the device has.
constexpr uint16_t kRcNoSuchResource = 6;
constexpr uint16_t kRcOutOfRange = 18;

constexpr uint8_t kNodeTypeGpio = 10;
constexpr uint8_t kGpioControllerPart = 0x47;
constexpr uint8_t kGpioExpanderPart = 0x21;
constexpr uint16_t kGpioControllerHandle = 0x0140;
constexpr uint16_t kGpioExpanderHandle = 0x0130;
constexpr uint8_t kGpioExpanderPins = 16;
// The controller's I/O selector whose pin lookup names the expander.
constexpr uint8_t kGpioExpanderSelector = 0x14;

class GpioExpander {
public:
    explicit GpioExpander(Function& function);
    ~GpioExpander();
    // The board carries the expander.
    static bool present(Function& function);
    // The netlist nodes of type 10 (index 0 the controller, 1 the expander); false elsewhere.
    static bool topologyNode(Function& function, uint8_t type, uint8_t index, uint16_t& handle, uint8_t& part);

    // GPIO commands to the expander's node and the pin lookup from the controller's node;
    // false leaves the command to the firmware.
    bool answers(const Descriptor& d) const;
    uint16_t execute(Descriptor& d);

    // The level of a pin now (true high); false beyond the expander.
    bool level(uint8_t pin);
    // Power came back: every pin reads high again.
    void powerOn();

private:
    FlashStore& memory();
    uint16_t i2c(Descriptor& d);

    Function& function_;
    std::unique_ptr<FlashStore> store_;
    std::array<uint8_t, 16> registers_{0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0};
};

}  // namespace hostsim::vexa
