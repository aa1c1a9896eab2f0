// The simulated 10-gigabit PHY and its MDIO interface.
#include "model/parvox/parvox_phy.h"

#include "model/parvox/parvox_registers.h"
#include "model/phy_nvr_flash.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kPma = 1;
constexpr uint32_t kPhyXs = 4;
constexpr uint32_t kAutoneg = 7;
constexpr uint32_t kVendor = 30;

constexpr uint16_t kResetBit = 0x8000;
constexpr uint16_t kAutonegRestart = 0x0200;
constexpr uint16_t kAutonegLink = 0x0004;
constexpr uint16_t kAutonegAbility = 0x0008;
constexpr uint16_t kAutonegComplete = 0x0020;
constexpr uint16_t kVendorLinkUp = 0x0008;
constexpr uint16_t kVendorLink1G = 0x0010;

// Power-on values of the registers with one.
constexpr uint16_t kPmaControl = 0x2040;
constexpr uint16_t kSpeedAbility = 0x0031;     // 10 Gb/s, 1 Gb/s, 100 Mb/s
constexpr uint16_t kExtendedAbility = 0x0024;  // 10GBASE-T, 1000BASE-T
constexpr uint16_t kVendorReady = 0x0003;
constexpr uint16_t kAutonegControl = 0x3000;  // enabled
constexpr uint16_t kAdvertisement = 0x0D01;   // pause (both), 100 Mb/s, selector 1
constexpr uint16_t kPartnerAbility = 0x0401;  // symmetric pause
constexpr uint16_t kAdvertise1G = 0x4000;
constexpr uint16_t kAdvertise10G = 0x1000;
constexpr uint16_t kVendorAdvertisement = 0x8000;
constexpr uint16_t kFirmwareVersionTnx = 0x0119;
constexpr uint16_t kFirmwareVersion = 0x0312;

// MDIO command fields.
constexpr uint32_t kOpAddress = 0;
constexpr uint32_t kOpWrite = 1;
constexpr uint32_t kOpRead = 3;

// The registers of a PHY's cable test answer before those of its flash interface.
bool ownedByCableTest(const MdioWire& wire, uint32_t device, uint32_t reg) {
    // Without a cable test nothing is claimed, and the flash interface is asked first.
    return wire.cable != nullptr && wire.cable->owns(device, reg);
}

}  // namespace

// Forgets every written register, then fills in the defaults; a register not listed reads 0 again.
// The identifier lives in id_ and so survives a reset.
void Phy::powerOn() {
    registers_.clear();
    registers_[key(kPma, 0)] = kPmaControl;
    registers_[key(kPma, 4)] = kSpeedAbility;
    registers_[key(kPma, 11)] = kExtendedAbility;
    registers_[key(kPma, 0xCC02)] = kVendorReady;
    registers_[key(kPhyXs, 0)] = kPmaControl;
    registers_[key(kAutoneg, 0)] = kAutonegControl;
    registers_[key(kAutoneg, 0x10)] = kAdvertisement;
    registers_[key(kAutoneg, 0x13)] = kPartnerAbility;
    registers_[key(kAutoneg, 0x17)] = kAdvertise1G;
    registers_[key(kAutoneg, 0x20)] = kAdvertise10G;
    registers_[key(kAutoneg, 0xC400)] = kVendorAdvertisement;
    registers_[key(kVendor, 0x0B)] = kFirmwareVersionTnx;
    registers_[key(kVendor, 0x20)] = kFirmwareVersion;
    wentDown_ = true;
}

void Phy::noteLink(bool linkUp) {
    if (!linkUp) {
        wentDown_ = true;
    }
}

uint16_t Phy::read(uint32_t device, uint32_t reg, bool linkUp, uint32_t speed) {
    if (device == kPma && reg == 2) {
        return (uint16_t)(id_ >> 16);
    }
    if (device == kPma && reg == 3) {
        return (uint16_t)id_;
    }
    if (device == kPhyXs && reg == 0) {
        // After a reset the first read gives 0xA040 and the next 0x2040: the reset bit is added to
        // the answer and never stored.
        const uint16_t value = registers_[key(device, reg)];
        if (resetReads_ > 0) {
            --resetReads_;
            return (uint16_t)(value | kResetBit);
        }
        return value;
    }
    if (device == kAutoneg && reg == 1) {
        // The latch must be used before it is updated. After a link loss, the first read with the
        // link back gives 0x0028 (complete, but no link bit) and the second 0x002C.
        const bool reported = linkUp && !wentDown_;
        wentDown_ = !linkUp;
        return (uint16_t)(kAutonegAbility | (reported ? kAutonegLink : 0) | (linkUp ? kAutonegComplete : 0));
    }
    if (device == kVendor && reg == 1) {
        return (uint16_t)((linkUp ? kVendorLinkUp : 0) | (linkUp && speed == kSpeed1G ? kVendorLink1G : 0));
    }
    auto it = registers_.find(key(device, reg));
    return it == registers_.end() ? 0 : it->second;
}

void Phy::write(uint32_t device, uint32_t reg, uint16_t value) {
    if (device == kPma && (reg == 2 || reg == 3)) {
        return;  // the identifier is fixed
    }
    // A write with the reset bit loses its other bits, since the power-on values replace
    // everything. The count is set after powerOn(), which leaves it alone.
    if (device == kPhyXs && reg == 0 && (value & kResetBit) != 0) {
        powerOn();
        resetReads_ = kPhyResetReads;
        return;
    }
    if (device == kAutoneg && reg == 0) {
        value = (uint16_t)(value & ~kAutonegRestart);  // the restart runs at once
    }
    if (device == kPma && reg == 0) {
        value = (uint16_t)(value & ~kResetBit);  // the PMA reset ends at once
    }
    // Values written to 7.1 or 30.1 land here too, but read() computes those registers from the
    // link, so only stored() shows them.
    registers_[key(device, reg)] = value;
}

// Busy is only a countdown on reads, as the command's work was done when it was written. A stuck
// command stays busy until another command is started with the wire no longer stuck.
uint32_t Mdio::readCommand() {
    if (stuck_) {
        return command_ | kMdioBusy;
    }
    if (busyReads_ > 0) {
        --busyReads_;
        return command_ | kMdioBusy;
    }
    return command_ & ~kMdioBusy;
}

void Mdio::writeCommand(uint32_t value, const MdioWire& wire) {
    command_ = value;
    if ((value & kMdioBusy) == 0) {
        return;  // no command started
    }
    stuck_ = wire.stuck;
    busyReads_ = kMdioBusyReads;
    // A stuck command has no effect: the register address, the PHY and the data word all stay as
    // they were.
    if (stuck_) {
        return;
    }
    // For example, 0x4C270000 is a read (3) of device 7 at PHY address 1. The low 16 bits count
    // only in an address cycle; reads and writes use the register address stored earlier.
    const uint32_t reg = value & 0xFFFF;
    const uint32_t device = (value >> 16) & 0x1F;
    const uint32_t phyAddress = (value >> 21) & 0x1F;
    const uint32_t op = (value >> 26) & 0x3;
    Phy* phy = wire.phy != nullptr && wire.address == phyAddress ? wire.phy : nullptr;
    // The link is sampled on cycles that reach the PHY, whatever their operation, so a loss that
    // begins and ends between two such cycles goes unnoticed.
    if (phy != nullptr) {
        phy->noteLink(wire.linkUp);
    }
    // Each device at each PHY address keeps its own register address, so cycles to different
    // devices can interleave. A slot that had no address cycle uses register 0.
    const uint32_t slot = phyAddress << 5 | device;
    switch (op) {
    case kOpAddress: addresses_[slot] = reg; break;
    case kOpWrite:
        // The flash interface gets the first offer unless the cable test owns the register; the
        // PHY is written only when the flash interface returns false. With no PHY at the address
        // the write is dropped.
        if (phy != nullptr && (wire.nvr == nullptr || ownedByCableTest(wire, device, addresses_[slot]) ||
                               !wire.nvr->write((uint8_t)device, (uint16_t)addresses_[slot], (uint16_t)data_))) {
            if (wire.cable != nullptr) {
                wire.cable->observe(device, addresses_[slot], (uint16_t)data_, wire.cableView);
            }
            phy->write(device, addresses_[slot], (uint16_t)data_);
        }
        break;
    case kOpRead: {
        // This value stands when no PHY answers at the address.
        uint16_t v = 0xFFFF;
        if (phy != nullptr && (wire.nvr == nullptr || ownedByCableTest(wire, device, addresses_[slot]) ||
                               !wire.nvr->read((uint8_t)device, (uint16_t)addresses_[slot], v))) {
            // The PHY is read before the cable test may replace the answer, so the side effects of
            // the read, such as clearing the 7.1 latch, happen either way.
            v = phy->read(device, addresses_[slot], wire.linkUp, wire.speed);
            if (wire.cable != nullptr) {
                v = wire.cable->answer(device, addresses_[slot], v, wire.cableView);
            }
        }
        // The lower half keeps the last write data, so a read cycle does not disturb it.
        data_ = (data_ & 0xFFFF) | (uint32_t)v << 16;
        break;
    }
    default: break;
    }
}

}  // namespace hostsim::parvox
