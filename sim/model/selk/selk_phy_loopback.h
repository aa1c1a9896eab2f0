// The loopbacks of the copper PHY on the 0x1589 board, ahead of its flash interface on every PHY
// port (register meanings are this model's placeholders where the firmware's are not given):
// - 1.0xE400 bit 15: the line-side (external) loopback: frames the MAC sends turn back at the
//   PHY's line side.
// - 4.0xC444 bit 11: the system-side (PHY) loopback: frames turn back at the PHY.
// - 4.0xE812 reads 0x3310 while either loopback is on (the PHY's loopback status), else 0.
// - 7.1 reads 0x24 (link and auto-negotiation complete) while either is on, else 0.
// Knob `phy_loopback_ignored` (function): the registers take the bits but no frame turns back.
#pragma once

#include <cstdint>

namespace hostsim {
class Function;
}

namespace hostsim::selk {

class CopperPhyLoopback {
public:
    static bool servesDevice(uint16_t deviceId);
    explicit CopperPhyLoopback(Function& function) : function_(function) {}
    // True when the register is one of the loopbacks' (a read then gives `value`).
    bool read(uint8_t device, uint16_t reg, uint16_t& value) const;
    bool write(uint8_t device, uint16_t reg, uint16_t value);
    // True while a loopback turns the frames back at the PHY.
    bool turnsFrames() const;
    void reset();

private:
    bool on() const;

    Function& function_;
    uint16_t line_ = 0;    // 1.0xE400
    uint16_t system_ = 0;  // 4.0xC444
};

}  // namespace hostsim::selk
