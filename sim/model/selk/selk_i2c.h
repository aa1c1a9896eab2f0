// The bit-banged I2C bus of the simulated 40-gigabit adapter's I2C parameter register and the
// EEPROM PHY on it, which takes combined transfers with checksums.
//
// Pins of the register (as the host drives them): bit 8 bit-bang enable (clear: both lines
// released), bit 9 clock level, bit 10 data level, bit 11 data released, bit 13 clock
// released; a line is high when released or driven high, and the data line is low while the
// PHY pulls it. Bit 12 reads the data line, bit 14 the clock line.
//
// The PHY answers at device address kEepromPhyI2cAddress: after START, the address (write),
// the register's high byte ((register >> 7) with bit 0 set for a read, clear for a write), its
// low byte, for a write the data high and low bytes, and the checksum (the inverted ones'-
// complement sum of those bytes), a repeated START and the address with bit 0 set, it sends a
// read's data high and low bytes and their checksum, or for a write 0xFF (0x00 when the
// request's checksum was wrong). A read request with a wrong checksum answers 0xBADA with
// checksum byte 0xBD. Every byte sent to it is acknowledged, unless the knob says otherwise.
//
// Knobs: i2c_nack (flag: the PHY acknowledges nothing), i2c_xsum_reject (counted: the next N
// requests are answered as if their checksum were wrong).
//
// Further devices with the same transfer may share the bus (the external serial PHY,
// model/serial_phy_registers.h); each answers at the address it gives at the time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hostsim::selk {

constexpr uint8_t kEepromPhyI2cAddress = 0xBE;
constexpr uint32_t kPinBitBang = 1u << 8;
constexpr uint32_t kPinClock = 1u << 9;
constexpr uint32_t kPinData = 1u << 10;
constexpr uint32_t kPinDataReleased = 1u << 11;
constexpr uint32_t kPinDataIn = 1u << 12;
constexpr uint32_t kPinClockReleased = 1u << 13;
constexpr uint32_t kPinClockIn = 1u << 14;

// The inverted ones'-complement sum of the bytes.
uint8_t i2cChecksum(const uint8_t* bytes, size_t count);

class I2cBitBangBus {
public:
    struct Device {
        std::function<uint16_t(uint16_t)> read;
        std::function<void(uint16_t, uint16_t)> write;
        std::function<bool(const char*)> consume;  // takes one of a counted knob
        std::function<bool()> nack;
        std::function<uint8_t()> address;  // empty: kEepromPhyI2cAddress
    };
    explicit I2cBitBangBus(Device device) { devices_.push_back(std::move(device)); }
    void attach(Device device) { devices_.push_back(std::move(device)); }

    // The host writes the parameter register; `read` gives what it reads back.
    void drive(uint32_t value);
    uint32_t read(uint32_t stored) const;
    // Combined transfers the PHY carried out, and requests it rejected.
    uint32_t transfers() const { return transfers_; }
    uint32_t rejected() const { return rejected_; }

private:
    enum class Phase : uint8_t { Idle, Receive, AckOut, Transmit, AckIn, Ignore };
    void byteReceived();
    void prepareAnswer();

    // The device at an address, or null.
    const Device* deviceAt(uint8_t address) const;

    std::vector<Device> devices_;
    const Device* active_ = nullptr;
    bool scl_ = true;
    bool sdaHost_ = true;
    bool sdaDevice_ = true;
    Phase phase_ = Phase::Idle;
    bool addressed_ = false;  // the first byte after START is the address
    bool readDirection_ = false;
    uint8_t shift_ = 0;
    uint32_t bits_ = 0;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> answer_;
    size_t answerAt_ = 0;
    uint32_t transfers_ = 0;
    uint32_t rejected_ = 0;
};

}  // namespace hostsim::selk
