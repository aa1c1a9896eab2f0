// The external serial PHY that drives the lanes of some TQF_x and TQF_a boards, on the
// function's I2C bus (function knob `serial_phy`: 0 none, 1 at address 0xB0, 2 at 0xBE).
//
// It takes the checksummed combined transfers of 16-bit registers (the retimer's form, see
// parvox_retimer.h): register 0 reads kSerialPhyId; writing kSerialPhyReloadKey to register
// kSerialPhyReload reloads the PHY (every register written returns to 0); every other register
// keeps what is written. A transfer whose checksum is wrong changes nothing and reads 0xFFFF.
// Devices at other addresses are passed to the bus's next peripheral (the retimer of 0x15AC).
// `hostsim show` adds `serial_phy` (address, the registers written and not 0) while it is on
// the bus.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "model/parvox/parvox_retimer.h"

namespace hostsim::parvox {

constexpr uint16_t kSerialPhyId = 0x03E5;
constexpr uint16_t kSerialPhyReload = 13;
constexpr uint16_t kSerialPhyReloadKey = 0xDEAD;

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
    uint16_t value(uint16_t reg) const;
    uint32_t reloads() const { return reloads_; }
    nlohmann::json report() const;

private:
    std::function<int64_t()> placement_;
    I2cPeripheral* next_;
    std::map<uint16_t, uint16_t> registers_;
    uint32_t reloads_ = 0;
    uint32_t count_ = 0;
    std::array<uint8_t, 5> request_{};
    std::array<uint8_t, 3> answer_{};
};

}  // namespace hostsim::parvox
