// The simulated analog (SerDes) registers of tqa and tqb behind their port register: 8-bit
// registers addressed by an 8-bit number. A write of reg << 8 | value stores the value; a
// write with bit 16 set asks for the register, and the port then reads reg << 8 | value. On
// tqb analog register 1 selects the page (0 to 14) that the other registers are read and
// written in; tqa has one page. The registers start at 0 at power-on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "parvox_identity.h"

namespace hostsim::parvox {

constexpr uint32_t kRegAnalogPortTqa = 0x04800;
constexpr uint32_t kRegAnalogPortTqb = 0x14F00;
constexpr uint32_t kAnalogReadRequest = 0x10000;
constexpr uint32_t kAnalogPageRegister = 1;
constexpr uint32_t kAnalogPages = 15;

class AnalogRegisters {
public:
    explicit AnalogRegisters(Generation generation);

    // An access to the port register (false: not the port, or a generation without one).
    bool read(uint32_t offset, uint32_t* value) const;
    bool write(uint32_t offset, uint32_t value);
    // A register as the hardware holds it, for `hostsim show` and the tests.
    uint8_t value(uint32_t page, uint8_t reg) const;
    // A register set by the hardware itself (a measurement's result).
    void set(uint32_t page, uint8_t reg, uint8_t value) { cell(page, reg) = value; }
    // Called after each register write the host makes (page, register, value).
    std::function<void(AnalogRegisters&, uint32_t, uint8_t, uint8_t)> written;

private:
    uint8_t& cell(uint32_t page, uint8_t reg);

    uint32_t port_ = 0;  // 0: none
    bool paged_ = false;
    uint32_t latched_ = 0;
    std::array<std::array<uint8_t, 256>, kAnalogPages> pages_{};
    uint8_t page_ = 0;
};

}  // namespace hostsim::parvox
