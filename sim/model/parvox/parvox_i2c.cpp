// The simulated 10-gigabit I2C bus, its module EEPROM and its thermal sensor.
#include "model/parvox/parvox_i2c.h"

#include <cstring>

namespace hostsim::parvox {

namespace {

// SFF-8472 bytes of page 0xA0.
constexpr uint32_t kIdentifier = 0;       // 0x03: SFP or SFP+
constexpr uint32_t kConnector = 2;        // 0x07 LC, 0x21 copper pigtail
constexpr uint32_t kCompliance10G = 3;    // bit 4 SR, bit 5 LR
constexpr uint32_t kCompliance1G = 6;     // bit 0 SX, bit 3 1000BASE-T
constexpr uint32_t kCableTechnology = 8;  // bit 2 passive, bit 3 active
constexpr uint32_t kVendorName = 20;      // 16 characters
constexpr uint32_t kVendorOui = 37;       // 3 bytes
constexpr uint32_t kPartNumber = 40;      // 16 characters
constexpr uint32_t kCableSpec = 60;       // direct attach: compliance bits; optics: wavelength
constexpr uint32_t kDiagnosticType = 92;
constexpr uint32_t kEnhancedOptions = 93;  // bit 3 soft rate select
constexpr uint32_t kComplianceLevel = 94;
// Page 0xA2: status/control (bit 3 RS0) and extended status/control (bit 3 RS1).
constexpr uint32_t kRateSelect0 = 110;
constexpr uint32_t kRateSelect1 = 118;

// The vendor identity the simulated modules report (a placeholder: no real vendor's).
constexpr char kModuleVendor[] = "SIMULATED MODULE";
constexpr uint8_t kModuleOui[3] = {0x02, 0x1E, 0x6C};

// The thermal sensor's readings (degrees) and its limits at power-on.
constexpr uint8_t kThermalReadings[4] = {45, 50, 55, 60};
constexpr uint8_t kThermalLimit = 0x55;

void putText(std::array<uint8_t, 512>& m, uint32_t at, const char* text) {
    for (uint32_t i = 0; i < 16; ++i) {
        m[at + i] = i < strlen(text) ? (uint8_t)text[i] : (uint8_t)' ';
    }
}

}  // namespace

const char* moduleKindName(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::Default: return "default";
    case ModuleKind::None: return "none";
    case ModuleKind::Sr: return "10GBASE-SR";
    case ModuleKind::Lr: return "10GBASE-LR";
    case ModuleKind::DirectPassive: return "direct attach, passive";
    case ModuleKind::DirectActive: return "direct attach, active";
    case ModuleKind::Sx: return "1000BASE-SX";
    case ModuleKind::BaseT: return "1000BASE-T";
    case ModuleKind::DualRate: return "10GBASE-SR/1000BASE-SX";
    case ModuleKind::Unknown: return "unknown";
    }
    return "unknown";
}

std::array<uint8_t, 512> moduleEepromContents(ModuleKind kind) {
    std::array<uint8_t, 512> m{};
    if (kind == ModuleKind::None || kind == ModuleKind::Default) {
        m.fill(0xFF);
        return m;
    }
    m[kIdentifier] = 0x03;
    m[1] = 0x04;
    const bool copper = kind == ModuleKind::DirectPassive || kind == ModuleKind::DirectActive;
    m[kConnector] = copper ? 0x21 : kind == ModuleKind::BaseT ? 0x22 : 0x07;
    switch (kind) {
    case ModuleKind::Sr: m[kCompliance10G] = 0x10; break;
    case ModuleKind::Lr: m[kCompliance10G] = 0x20; break;
    case ModuleKind::DirectPassive: m[kCableTechnology] = 0x04; break;
    case ModuleKind::DirectActive: m[kCableTechnology] = 0x08; break;
    case ModuleKind::Sx: m[kCompliance1G] = 0x01; break;
    case ModuleKind::BaseT: m[kCompliance1G] = 0x08; break;
    case ModuleKind::DualRate:
        m[kCompliance10G] = 0x10;
        m[kCompliance1G] = 0x01;
        break;
    default: break;
    }
    putText(m, kVendorName, kModuleVendor);
    memcpy(&m[kVendorOui], kModuleOui, sizeof(kModuleOui));
    putText(m, kPartNumber, moduleKindName(kind));
    if (copper) {
        m[kCableSpec] = kind == ModuleKind::DirectPassive ? 0x01 : 0x04;
    } else if (kind != ModuleKind::BaseT) {
        m[kCableSpec] = kind == ModuleKind::Lr ? 0x05 : 0x03;  // 1310 or 850 nm
        m[kCableSpec + 1] = kind == ModuleKind::Lr ? 0x1E : 0x52;
    }
    m[kDiagnosticType] = 0x68;
    m[kEnhancedOptions] = kind == ModuleKind::DualRate ? 0xF8 : 0xF0;
    m[kComplianceLevel] = 0x03;
    (void)kRateSelect0;
    (void)kRateSelect1;
    return m;
}

I2cLines i2cLines(const RegisterMap& map) {
    return {map[kMapI2cClockIn],          map[kMapI2cClockOut],      map[kMapI2cDataIn],           map[kMapI2cDataOut],
            map[kMapI2cDataOutputEnable], map[kMapI2cBitBangEnable], map[kMapI2cClockOutputEnable]};
}

bool I2cBus::hostPullsClock() const {
    if (lines_.bitBangEnable != 0 && (control_ & lines_.bitBangEnable) == 0) {
        return false;
    }
    if (lines_.clockOutputEnable != 0 && (control_ & lines_.clockOutputEnable) != 0) {
        return false;
    }
    return (control_ & lines_.clockOut) == 0;
}

bool I2cBus::hostPullsData() const {
    if (lines_.bitBangEnable != 0 && (control_ & lines_.bitBangEnable) == 0) {
        return false;
    }
    if (lines_.dataOutputEnable != 0 && (control_ & lines_.dataOutputEnable) != 0) {
        return false;
    }
    return (control_ & lines_.dataOut) == 0;
}

void I2cBus::loadDevices(const I2cKnobs& knobs) {
    if (knobs.module != loadedKind_) {
        loadedKind_ = knobs.module;
        module_ = moduleEepromContents(knobs.module);
    }
    if (!thermalLoaded_) {
        thermalLoaded_ = true;
        thermal_.fill(0);
        for (size_t i = 0; i < kThermalDataRegisters.size(); ++i) {
            thermal_[kThermalDataRegisters[i]] = kThermalReadings[i];
            thermal_[kThermalLimitRegisters[i]] = kThermalLimit;
        }
    }
}

bool I2cBus::answers(uint8_t address, const I2cKnobs& knobs) const {
    const uint8_t device = address & 0xFE;
    if (peripheral_ != nullptr && peripheral_->answers(device)) {
        return true;
    }
    if (device == kModuleAddress || device == kModuleDiagnosticsAddress) {
        return knobs.module != ModuleKind::None && knobs.module != ModuleKind::Default;
    }
    return device == kThermalSensorAddress && knobs.thermalSensor;
}

uint8_t I2cBus::readDevice() {
    const uint8_t device = address_ & 0xFE;
    if (toPeripheral()) {
        return peripheral_->transmit(device);
    }
    const uint8_t at = offset_++;
    if (device == kModuleAddress) {
        return module_[at];
    }
    if (device == kModuleDiagnosticsAddress) {
        return module_[256 + at];
    }
    return thermal_[at];
}

void I2cBus::writeDevice(uint8_t value) {
    if (toPeripheral()) {
        peripheral_->receive(address_ & 0xFE, value);
        return;
    }
    if (!offsetSet_) {
        offset_ = value;
        offsetSet_ = true;
        return;
    }
    const uint8_t device = address_ & 0xFE;
    const uint8_t at = offset_++;
    if (device == kModuleDiagnosticsAddress) {
        module_[256 + at] = value;  // control bytes; page 0xA0 is read-only
    } else if (device == kThermalSensorAddress) {
        for (uint8_t limit : kThermalLimitRegisters) {
            if (limit == at) {
                thermal_[at] = value;
            }
        }
    }
}

void I2cBus::clockRise() {
    switch (state_) {
    case State::Address:
    case State::Receive:
        shift_ = (uint8_t)(shift_ << 1 | (data_ ? 1 : 0));
        ++bits_;
        break;
    case State::HostAck: hostAcked_ = !data_; break;
    default: break;
    }
}

void I2cBus::clockFall(const I2cKnobs& knobs) {
    switch (state_) {
    case State::Address:
        if (bits_ == 8) {
            address_ = shift_;
            const bool acknowledged =
                answers(address_, knobs) && !(knobs.takeNoAcknowledge && knobs.takeNoAcknowledge());
            state_ = acknowledged ? State::AddressAck : State::Done;
            devicePullsData_ = acknowledged;
            if (acknowledged && toPeripheral()) {
                peripheral_->addressed(address_ & 0xFE, (address_ & 1) != 0);
            }
        }
        break;
    case State::AddressAck:
        bits_ = 0;
        if ((address_ & 1) != 0) {
            state_ = State::Transmit;
            shift_ = readDevice();
            devicePullsData_ = (shift_ & 0x80) == 0;
        } else {
            state_ = State::Receive;
            offsetSet_ = false;
            shift_ = 0;
            devicePullsData_ = false;
        }
        break;
    case State::Receive:
        if (bits_ == 8) {
            writeDevice(shift_);
            devicePullsData_ = true;
            state_ = State::ReceiveAck;
        }
        break;
    case State::ReceiveAck:
        devicePullsData_ = false;
        state_ = State::Receive;
        bits_ = 0;
        shift_ = 0;
        break;
    case State::Transmit:
        ++bits_;
        if (bits_ < 8) {
            devicePullsData_ = ((shift_ << bits_) & 0x80) == 0;
        } else {
            devicePullsData_ = false;
            state_ = State::HostAck;
        }
        break;
    case State::HostAck:
        if (hostAcked_) {
            shift_ = readDevice();
            bits_ = 0;
            state_ = State::Transmit;
            devicePullsData_ = (shift_ & 0x80) == 0;
        } else {
            state_ = State::Done;
            devicePullsData_ = false;
        }
        break;
    default: break;
    }
}

void I2cBus::settle(const I2cKnobs& knobs) {
    loadDevices(knobs);
    const bool hostClock = hostPullsClock();
    if (hostClock) {
        clockHeld_ = 0;
    } else if (wasHostPullingClock_) {
        clockHeld_ = knobs.clockHeldReads;  // a device stretches the clock the host let go
    }
    wasHostPullingClock_ = hostClock;
    const bool clock = !hostClock && clockHeld_ == 0;
    const bool data = !(hostPullsData() || devicePullsData_);
    if (clock_ && clock && data != data_) {
        data_ = data;
        if (!data) {  // start (or a repeated start)
            state_ = State::Address;
            bits_ = 0;
            shift_ = 0;
            devicePullsData_ = false;
        } else {  // stop
            state_ = State::Idle;
            devicePullsData_ = false;
        }
    }
    data_ = !(hostPullsData() || devicePullsData_);
    if (clock && !clock_) {
        clock_ = true;
        clockRise();
    } else if (!clock && clock_) {
        clock_ = false;
        clockFall(knobs);
    }
    data_ = !(hostPullsData() || devicePullsData_);
}

uint32_t I2cBus::read(const I2cKnobs& knobs) {
    settle(knobs);
    const uint32_t in = (clock_ ? lines_.clockIn : 0) | (data_ ? lines_.dataIn : 0);
    const uint32_t value = (control_ & ~(lines_.clockIn | lines_.dataIn)) | in;
    if (clockHeld_ > 0 && --clockHeld_ == 0) {
        settle(knobs);  // the device lets the clock go: it rises now
    }
    return value;
}

void I2cBus::write(uint32_t value, const I2cKnobs& knobs) {
    control_ = value & ~(lines_.clockIn | lines_.dataIn);
    settle(knobs);
}

}  // namespace hostsim::parvox
