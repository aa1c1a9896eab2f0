// External PHYs behind a simulated 100-gigabit adapter, reached through the firmware's MDIO
// commands. The Rask PHY (netlist part 0x31) answers on MDIO device 31:
//   0x0000  firmware version word (kRaskRegisterVersion)
//   0xF404  reset and EEPROM control (plain register)
//   0xF418  EEPROM arbitration: bit 0 set while the tool reaches the PHY's EEPROM; starts
//           at kRaskArbitrationDefault
//   0xF480..0xF484  the SBus window: receiver address, register, data low and high halves,
//           command (1 read the register into the data halves, 2 write the data halves)
// On its SBus, register 3 of receiver 1 (the SerDes) runs an interrupt of kind 2 with the code
// in the upper half (0 version, 0x3F0000 build); register 7 of receiver 0xFD (the SBus
// module) set to 1 runs the interrupt whose code register 2 of 0xFD holds (0 version,
// 1 build). Each puts its result in register 4 of its receiver: bit 0 ready, bits 31:16 the
// value. Knob (function): rask_sbus_stuck (flag) - results never become ready.
#pragma once

#include <cstdint>
#include <map>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint8_t kPartRask = 0x31;
constexpr uint16_t kRaskRegisterVersion = 0x0213;
constexpr uint16_t kRaskArbitrationDefault = 0x0A50;
constexpr uint16_t kRaskSerdesVersion = 0x10A5;
constexpr uint16_t kRaskSerdesBuild = 0x2047;
constexpr uint16_t kRaskSbusVersion = 0x0019;
constexpr uint16_t kRaskSbusBuild = 0x4001;

class RaskPhy {
public:
    explicit RaskPhy(Function& function);
    // True when the register belongs to the PHY (device 31); `value` holds what it reads.
    bool read(uint8_t device, uint16_t reg, uint16_t& value);
    bool write(uint8_t device, uint16_t reg, uint16_t value);

private:
    void sbusWrite(uint8_t address, uint8_t reg, uint32_t value);
    void finish(uint8_t address, uint16_t value);

    Function& function_;
    std::map<uint16_t, uint16_t> registers_;
    std::map<uint16_t, uint32_t> sbus_;  // receiver << 8 | register
};

}  // namespace hostsim::vexa
