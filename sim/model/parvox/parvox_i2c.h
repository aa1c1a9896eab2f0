// The I2C bus of a simulated 10-gigabit function behind the MAC's I2C control register, and
// the devices on it: the plugged module's EEPROM (addresses 0xA0 and 0xA2, SFF-8472) and,
// on the tqb boards, the thermal sensor at 0xF8.
//
// The register's bits come from the generation's register map: clock and data out (what the
// host drives), clock and data in (the lines as they are), and on the later maps the two
// output-enable bits (set: the host lets the line go) and the bit-bang enable (clear: the
// host drives nothing). Both lines are open drain: a line is low while the host or a device
// pulls it low. The devices follow the standard protocol: start and stop conditions, an
// address byte whose acknowledge the addressed device gives, a byte offset written first,
// reads that run on from it, and each byte acknowledged; a device that has been addressed may
// hold the clock low for a number of register reads after the host lets it rise (clock
// stretching).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "model/parvox/parvox_identity.h"
#include "model/parvox/parvox_retimer.h"

namespace hostsim::parvox {

// Module kinds of the `module` knob (0 takes the generation's default).
enum class ModuleKind : uint8_t {
    Default = 0,
    None = 1,
    Sr = 2,  // 10GBASE-SR
    Lr = 3,  // 10GBASE-LR
    DirectPassive = 4,
    DirectActive = 5,
    Sx = 6,        // 1000BASE-SX
    BaseT = 7,     // 1000BASE-T
    DualRate = 8,  // 10GBASE-SR and 1000BASE-SX
    Unknown = 9,   // an SFP that claims no compliance this family knows
};
const char* moduleKindName(ModuleKind kind);

// The 512 bytes of a module's EEPROM: page 0xA0 (identification) and page 0xA2 (diagnostics).
std::array<uint8_t, 512> moduleEepromContents(ModuleKind kind);

struct I2cLines {
    uint32_t clockIn, clockOut, dataIn, dataOut, dataOutputEnable, bitBangEnable, clockOutputEnable;
};
I2cLines i2cLines(const RegisterMap& map);

// The sensor's data and limit registers, sensor index 0-3.
constexpr std::array<uint8_t, 4> kThermalDataRegisters = {0x00, 0x01, 0x23, 0x2A};
constexpr std::array<uint8_t, 4> kThermalLimitRegisters = {0x20, 0x19, 0x1A, 0x30};
constexpr uint8_t kThermalSensorAddress = 0xF8;
constexpr uint8_t kModuleAddress = 0xA0;
constexpr uint8_t kModuleDiagnosticsAddress = 0xA2;

// What the bus needs of the function at each access.
struct I2cKnobs {
    ModuleKind module = ModuleKind::None;  // the plugged module (None: an empty cage)
    bool thermalSensor = false;
    uint32_t clockHeldReads = 0;              // clock stretching after each release of the clock
    std::function<bool()> takeNoAcknowledge;  // true: this address byte finds no acknowledge
};

class I2cBus {
public:
    explicit I2cBus(const I2cLines& lines) : lines_(lines) {}
    // A board's further devices on the bus (the bus does not own them).
    void attach(I2cPeripheral* peripheral) { peripheral_ = peripheral; }

    uint32_t read(const I2cKnobs& knobs);
    void write(uint32_t value, const I2cKnobs& knobs);
    // A byte of the plugged module's EEPROM as it is now: page 0xA0 at 0-255, 0xA2 at
    // 256-511 (the host may have changed the rate-select bytes 110 and 118 of 0xA2).
    uint8_t moduleByte(uint32_t offset) const { return module_[offset % module_.size()]; }

private:
    enum class State { Idle, Address, AddressAck, Receive, ReceiveAck, Transmit, HostAck, Done };
    bool hostPullsClock() const;
    bool hostPullsData() const;
    // Follows the lines after a change: start, stop, clock edges.
    void settle(const I2cKnobs& knobs);
    void clockRise();
    void clockFall(const I2cKnobs& knobs);
    bool answers(uint8_t address, const I2cKnobs& knobs) const;
    void loadDevices(const I2cKnobs& knobs);
    uint8_t readDevice();
    void writeDevice(uint8_t value);

    bool toPeripheral() const { return peripheral_ != nullptr && peripheral_->answers(address_ & 0xFE); }

    I2cLines lines_;
    I2cPeripheral* peripheral_ = nullptr;
    uint32_t control_ = 0;
    bool clock_ = true;  // the lines as they were last seen
    bool data_ = true;
    uint32_t clockHeld_ = 0;
    bool wasHostPullingClock_ = false;
    State state_ = State::Idle;
    uint32_t bits_ = 0;
    uint8_t shift_ = 0;
    bool devicePullsData_ = false;
    uint8_t address_ = 0;
    bool offsetSet_ = false;
    uint8_t offset_ = 0;
    bool hostAcked_ = false;
    ModuleKind loadedKind_ = ModuleKind::Default;
    std::array<uint8_t, 512> module_{};
    std::array<uint8_t, 256> thermal_{};
    bool thermalLoaded_ = false;
};

}  // namespace hostsim::parvox
