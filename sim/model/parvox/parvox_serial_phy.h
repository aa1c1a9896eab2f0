// The external serial PHY (model/serial_phy_registers.h) on a 10-gigabit function's I2C bus,
// in front of the TQF_x SFP board's retimer.
//
// It takes the checksummed combined transfers of 16-bit registers (the retimer's form, see
// parvox_retimer.h). A transfer whose checksum is wrong changes nothing and reads 0xFFFF.
// Devices at other addresses are passed to the bus's next peripheral (the retimer of 0x15AC).
// `hostsim show` adds `serial_phy` (address, the registers written and not 0) while it is on
// the bus.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "model/parvox/parvox_retimer.h"
#include "model/serial_phy_registers.h"

namespace hostsim::parvox {

class SerialPhy : public I2cPeripheral {
public:
    // `placement` gives the knob's value at each access; `next` may be null.
    SerialPhy(std::function<int64_t()> placement, I2cPeripheral* next)
        : placement_(std::move(placement)),
          next_(next) {}

    bool answers(uint8_t device) const override;
    void addressed(uint8_t device, bool read) override;
    void receive(uint8_t device, uint8_t byte) override;
    uint8_t transmit(uint8_t device) override;

    // The PHY's bus address (0 while it is absent) and a register as it reads now.
    uint8_t address() const;
    uint16_t value(uint16_t reg) const { return registers_.read(reg); }
    uint32_t reloads() const { return registers_.reloads(); }
    nlohmann::json report() const { return registers_.report(address()); }

private:
    std::function<int64_t()> placement_;
    I2cPeripheral* next_;
    SerialPhyRegisters registers_;
    uint32_t count_ = 0;
    std::array<uint8_t, 5> request_{};
    std::array<uint8_t, 3> answer_{};
};

}  // namespace hostsim::parvox
