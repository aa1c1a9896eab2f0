// The I2C bus a gqm-class MAC drives by bit-bang through its I2C parameter register (0x102C):
// bit 8 bit-bang enable, 9 clock out, 10 data out, 11 data output released, 12 data in,
// 13 clock output released, 14 clock in.
//
// Line levels: the clock follows bit 9 (a released clock keeps the level it had, as the bus's
// keeper holds it); the data line follows bit 10 while bit 11 is clear, else it is high
// unless a device on the bus pulls it low. Bits 12 and 14 read the lines back; a device that
// stretches the clock makes bit 14 read low for a number of reads after each rise.
//
// Devices answer at 8-bit addresses (the direction in bit 0) with a byte register file each:
// a start, the address byte (acknowledged when a device has it), then in the write direction
// an offset and data bytes, in the read direction bytes from the offset last set, each
// acknowledged by the master until its no-acknowledge; a stop ends the transfer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace hostsim::vosk {

constexpr uint32_t kI2cParamsEnable = 1u << 8;
constexpr uint32_t kI2cParamsClockOut = 1u << 9;
constexpr uint32_t kI2cParamsDataOut = 1u << 10;
constexpr uint32_t kI2cParamsDataReleased = 1u << 11;
constexpr uint32_t kI2cParamsDataIn = 1u << 12;
constexpr uint32_t kI2cParamsClockReleased = 1u << 13;
constexpr uint32_t kI2cParamsClockIn = 1u << 14;

// The 8-bit address of the thermal sensor and what its temperature register holds at power-on.
constexpr uint8_t kThermalSensorAddress = 0xF8;
constexpr uint8_t kThermalSensorCelsius = 0x2D;  // 45 degrees

class I2cBus {
public:
    using Bytes = std::array<uint8_t, 256>;
    // A device at this 8-bit address (bit 0 clear) with its registers; nullptr removes it.
    void attach(uint8_t address, Bytes* registers);
    // Reads of the register after each clock rise during which the clock reads low.
    void setStretch(uint32_t reads) { stretch_ = reads; }

    uint32_t read();
    void write(uint32_t value);

private:
    enum class State { Idle, Address, Offset, WriteData, ReadData, MasterAck, Ignore };
    void rise();
    void fall();
    bool dataLine() const;

    std::map<uint8_t, Bytes*> devices_;
    uint32_t value_ = kI2cParamsDataReleased | kI2cParamsClockReleased;
    bool clock_ = true;
    State state_ = State::Idle;
    uint32_t bit_ = 0;
    uint8_t shift_ = 0;
    bool acking_ = false;   // the device pulls data low for the ninth clock
    bool sending_ = false;  // the device drives data bits
    uint8_t out_ = 0;
    Bytes* device_ = nullptr;
    uint8_t offset_ = 0;
    uint32_t stretch_ = 0;
    uint32_t held_ = 0;
};

}  // namespace hostsim::vosk
