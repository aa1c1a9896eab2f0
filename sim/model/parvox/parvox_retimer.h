// The retimer of the TQF_x SFP board (0x15AC) and the port expander whose pin drives its reset
// line, both on the function's I2C bus.
//
// The retimer answers at bus address 0xBE with 16-bit registers in the combined transfer: a
// write sends the register's high part (register bits 14:8 in bits 7:1, bit 0 clear), its low
// byte, the value's two bytes and a checksum; a read sends the high part with bit 0 set, the
// low byte and a checksum, then (after a repeated start) reads the value's two bytes and a
// checksum. Registers: 0x0002 scratch (cleared by a reset), 0x0181 EFUSE status (1 once the
// part has loaded, 100 ms after its reset line is let go), 0x5001 EEPROM status (bit 0 loaded),
// and every other register kept as written (the line and host side spare registers of each
// slice included), cleared by a reset.
//
// The expander answers at 0xE0 with byte registers: 0 input (the pins as they are), 1 output,
// 3 configuration (a set bit: the pin is an input), 2 polarity; at power-on every pin is an
// input and every output bit set. Pin 1 drives the retimer's reset line: it is held in reset
// while pin 1 is an output driven low.
//
// Knob (function): `retimer_eeprom_bad` (flag: the retimer's EEPROM status never shows loaded).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace hostsim::parvox {

constexpr uint8_t kRetimerAddress = 0xBE;
constexpr uint8_t kPortExpanderAddress = 0xE0;
constexpr uint16_t kRetimerScratch = 0x0002;
constexpr uint16_t kRetimerEfuseStatus = 0x0181;
constexpr uint16_t kRetimerEepromStatus = 0x5001;
constexpr uint64_t kRetimerLoadNs = 100'000'000;  // after the reset line is let go
constexpr uint8_t kExpanderRetimerResetPin = 0x02;
// The part whose board carries them.
constexpr uint16_t kRetimerBoardDeviceId = 0x15AC;

// A device on the bus beside the module EEPROM: it sees its own address phases and bytes.
class I2cPeripheral {
public:
    virtual ~I2cPeripheral() = default;
    virtual bool answers(uint8_t device) const = 0;
    // A new transfer to `device` (read or write) after a start or repeated start.
    virtual void addressed(uint8_t device, bool read) = 0;
    virtual void receive(uint8_t device, uint8_t byte) = 0;
    virtual uint8_t transmit(uint8_t device) = 0;
};

class RetimerBoard : public I2cPeripheral {
public:
    struct Surroundings {
        std::function<uint64_t()> nowNs;
        std::function<bool()> eepromBad;
    };
    explicit RetimerBoard(Surroundings around) : around_(std::move(around)) {}

    bool answers(uint8_t device) const override;
    void addressed(uint8_t device, bool read) override;
    void receive(uint8_t device, uint8_t byte) override;
    uint8_t transmit(uint8_t device) override;

    // The retimer's register as it reads now, and whether it is held in reset.
    uint16_t retimerRegister(uint16_t reg);
    bool inReset() const;
    uint8_t expanderRegister(uint8_t reg) const { return expander_[reg & 3]; }
    uint32_t resets() const { return resets_; }

private:
    void expanderChanged();

    Surroundings around_;
    std::map<uint16_t, uint16_t> registers_;
    std::array<uint8_t, 4> expander_ = {0xFF, 0xFF, 0x00, 0xFF};
    bool wasInReset_ = false;
    uint64_t releasedAtNs_ = 0;
    uint32_t resets_ = 0;
    // The transfer in progress.
    uint32_t count_ = 0;
    std::array<uint8_t, 6> bytes_{};
    uint16_t readRegister_ = 0;
    std::array<uint8_t, 3> answer_{};
    uint8_t expanderOffset_ = 0;
    uint32_t expanderBytes_ = 0;
};

}  // namespace hostsim::parvox
