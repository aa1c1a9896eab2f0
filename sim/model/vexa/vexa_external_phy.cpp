// The Rask PHY behind a simulated 100-gigabit adapter (see vexa_external_phy.h).
#include "model/vexa/vexa_external_phy.h"

#include "model/function.h"
#include "model/vexa/vexa_firmware.h"

namespace hostsim::vexa {

namespace {

constexpr uint8_t kDevice = 31;
constexpr uint16_t kRegVersion = 0x0000;
constexpr uint16_t kRegArbitration = 0xF418;
constexpr uint16_t kWindowAddress = 0xF480;
constexpr uint16_t kWindowRegister = 0xF481;
constexpr uint16_t kWindowLow = 0xF482;
constexpr uint16_t kWindowHigh = 0xF483;
constexpr uint16_t kWindowCommand = 0xF484;
constexpr uint8_t kSerdes = 1;
constexpr uint8_t kSbusModule = 0xFD;

}  // namespace

RaskPhy::RaskPhy(Function& function) : function_(function) {
    registers_[kRegVersion] = kRaskRegisterVersion;
    registers_[kRegArbitration] = kRaskArbitrationDefault;
}

bool RaskPhy::read(uint8_t device, uint16_t reg, uint16_t& value) {
    if (device != kDevice) {
        return false;
    }
    auto it = registers_.find(reg);
    value = it == registers_.end() ? 0 : it->second;
    return true;
}

bool RaskPhy::write(uint8_t device, uint16_t reg, uint16_t value) {
    if (device != kDevice) {
        return false;
    }
    if (reg == kRegVersion) {
        return true;  // read-only
    }
    registers_[reg] = value;
    if (reg == kWindowCommand) {
        const uint8_t address = (uint8_t)registers_[kWindowAddress];
        const uint8_t sbusReg = (uint8_t)registers_[kWindowRegister];
        const uint16_t key = (uint16_t)(address << 8 | sbusReg);
        if (value == 1) {
            const uint32_t data = sbus_[key];
            registers_[kWindowLow] = (uint16_t)data;
            registers_[kWindowHigh] = (uint16_t)(data >> 16);
        } else if (value == 2) {
            sbusWrite(address, sbusReg, (uint32_t)registers_[kWindowHigh] << 16 | registers_[kWindowLow]);
        }
        registers_[kWindowCommand] = 0;
    }
    return true;
}

void RaskPhy::sbusWrite(uint8_t address, uint8_t reg, uint32_t value) {
    sbus_[(uint16_t)(address << 8 | reg)] = value;
    if (address == kSerdes && reg == 3) {
        const uint32_t code = value & 0xFFFF0000u;
        finish(address, code == 0x3F0000 ? kRaskSerdesBuild : (code == 0 ? kRaskSerdesVersion : 0));
    } else if (address == kSbusModule && reg == 7 && value == 1) {
        const uint32_t code = sbus_[(uint16_t)(kSbusModule << 8 | 2)] & 0xFFFF;
        finish(address, code == 1 ? kRaskSbusBuild : (code == 0 ? kRaskSbusVersion : 0));
    }
}

void RaskPhy::finish(uint8_t address, uint16_t value) {
    const bool stuck = function_.fault("rask_sbus_stuck") != 0;
    sbus_[(uint16_t)(address << 8 | 4)] = stuck ? 0 : ((uint32_t)value << 16 | 1);
}

// The firmware's MDIO commands reach the external PHY that the function's netlist names.
bool Firmware::externalPhyRead(uint8_t device, uint16_t reg, uint16_t& value) {
    if (function_.fault("netlist_phy_part") != kPartRask) {
        return false;
    }
    if (!raskPhy_) {
        raskPhy_ = std::make_unique<RaskPhy>(function_);
    }
    return raskPhy_->read(device, reg, value);
}

bool Firmware::externalPhyWrite(uint8_t device, uint16_t reg, uint16_t value) {
    if (function_.fault("netlist_phy_part") != kPartRask) {
        return false;
    }
    if (!raskPhy_) {
        raskPhy_ = std::make_unique<RaskPhy>(function_);
    }
    return raskPhy_->write(device, reg, value);
}

}  // namespace hostsim::vexa
