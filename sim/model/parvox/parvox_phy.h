// The external PHY of a simulated 10-gigabit function and the MDIO interface in front of it.
//
// The MDIO interface (command 0x425C, data 0x4260) takes clause-45 cycles: an address cycle
// sets the register address of a device of the PHY at the cycle's PHY address, a read cycle
// brings that register into data bits 31:16, a write cycle writes data bits 15:0 to it. Each
// command shows busy (bit 30) for kMdioBusyReads reads of the command register and is then
// done; a PHY address where no PHY answers reads 0xFFFF.
//
// The PHY's registers (device.register): 1.0 PMA control, 1.2/1.3 identifier (revision in
// 1.3 bits 3:0), 1.4 speed ability (10 Gb/s, 1 Gb/s, 100 Mb/s), 1.11 extended abilities
// (10GBASE-T, 1000BASE-T), 1.0x9005 vendor status (bit 3 over-temperature), 1.0xCC02 vendor
// status (bits 0-1 ready); 4.0 PHY XS control (bit 15 reset: the PHY's registers return to
// their power-on values, and the bit reads set for kPhyResetReads reads); 7.0 autonegotiation
// control (bit 9 restart, self-clearing), 7.1 status (bit 2 link, latched low: a read after
// the link was down reads 0 once; bit 5 autonegotiation complete), 7.0x10 advertisement,
// 7.0x13 partner ability, 7.0x17 and 7.0x20 speed advertisement, 7.0xC400 vendor
// advertisement; 30.0 vendor control (bit 11 power down), 30.1 link status (bit 3 up, bit 4
// 1 Gb/s), 30.0x0B and 30.0x20 firmware versions. Other registers keep what is written.
//
// The copper boards whose PHY keeps its firmware in a flash of its own (0x15AD, 0x15C8) carry
// the NVR-interface PHY flash (model/phy_nvr_flash) behind the same MDIO: its registers of
// device 30 (0x100 command and status, 0x102/0x103 address, 0x104/0x105 data, 0xC450
// configuration, the version words 0x20, 0xC885, 0xC88F and the others it names) answer
// before the PHY's own.
#pragma once

#include <cstdint>
#include <map>

#include "model/parvox/parvox_cable.h"

namespace hostsim {
class PhyNvrFlash;
}

namespace hostsim::parvox {

// The identifier of the external PHY with a flash of its own.
constexpr uint32_t kFlashPhyId = 0x01540250;
// The devices whose external PHY has that flash.
inline bool hasFlashPhy(uint16_t deviceId) { return deviceId == 0x15AD || deviceId == 0x15C8; }

constexpr uint32_t kMdioBusyReads = 1;
constexpr uint32_t kPhyResetReads = 1;

class Phy {
public:
    explicit Phy(uint32_t id) : id_(id) { powerOn(); }

    uint32_t id() const { return id_; }
    // `linkUp` and `speed` (a speed flag) are the link as the wire has it now.
    uint16_t read(uint32_t device, uint32_t reg, bool linkUp, uint32_t speed);
    void write(uint32_t device, uint32_t reg, uint16_t value);
    // A register as last written (0 when never), without a read's side effects.
    uint16_t stored(uint32_t device, uint32_t reg) const {
        auto it = registers_.find(key(device, reg));
        return it == registers_.end() ? 0 : it->second;
    }
    // Seen on every MDIO cycle: a link that is down is latched for 7.1.
    void noteLink(bool linkUp);

private:
    void powerOn();
    static uint32_t key(uint32_t device, uint32_t reg) { return device << 16 | reg; }

    uint32_t id_;
    std::map<uint32_t, uint16_t> registers_;
    uint32_t resetReads_ = 0;
    bool wentDown_ = true;  // down since the last read of 7.1 (a PHY starts with its link down)
};

// What the MDIO interface needs of the function each cycle.
struct MdioWire {
    Phy* phy = nullptr;          // the PHY on the bus, or none
    PhyNvrFlash* nvr = nullptr;  // the NVR interface of that PHY, when it has a flash
    uint32_t address = 0;        // its PHY address
    bool stuck = false;          // this command never completes
    bool linkUp = false;
    uint32_t speed = 0;
    PhyCableTest* cable = nullptr;  // the PHY's cable test, when it has one
    CableView cableView;
};

class Mdio {
public:
    uint32_t readCommand();
    uint32_t readData() const { return data_; }
    void writeCommand(uint32_t value, const MdioWire& wire);
    void writeData(uint32_t value) { data_ = value; }

private:
    uint32_t command_ = 0;
    uint32_t data_ = 0;
    uint32_t busyReads_ = 0;
    bool stuck_ = false;
    std::map<uint32_t, uint32_t> addresses_;  // PHY address << 5 | device -> register address
};

}  // namespace hostsim::parvox
