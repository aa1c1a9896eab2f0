// The external PHY with an EEPROM behind its own register interface (10- and 40-gigabit
// adapters), reached over MDIO or I2C at an address the hosting model chooses. Its registers are
// 16 bits wide:
//   0x0000 PHY id 0x03E5; 0x0024 firmware version (bits 15..12 major, 11..8 minor, 7..0 build)
//   0x0011, 0x0014 handshake words the tool writes around an EEPROM write (kept as written)
//   0x000D 0xDEAD starts a reload from the EEPROM: 0x5001 reads 0 for the reload time, then
//          bit 0 (done) or, when the reload fails, bits 1..2
//   0x5005 EEPROM command (1 read, 2 write) on the byte at 0x5007; 0x5006 bit 0 set once the
//          command is done (after the command time); 0x5008 the byte read, 0x5009 the byte to
//          write (low bytes)
// The EEPROM holds 0xFFFF bytes, erased to 0xFF at first, in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace hostsim {

constexpr uint16_t kEepromPhyId = 0x03E5;
constexpr uint32_t kEepromPhyEepromSize = 0xFFFF;

struct PhyI2cEepromFaults {
    bool absent = false;       // nothing answers at the PHY's address: reads give 0xFFFF, writes are lost
    bool busy = false;         // EEPROM commands never complete
    bool reloadFails = false;  // a reload ends with the failure bits
    bool reloadHangs = false;  // a reload never ends
};

class PhyI2cEepromModel;
// The PHY's faults from the knobs of the function whose model hosts it: eeprom_phy_absent,
// eeprom_phy_busy, eeprom_phy_reload_fail and eeprom_phy_reload_hang (flags).
void applyPhyI2cEepromKnobs(PhyI2cEepromModel& phy, const std::function<int64_t(const char*)>& fault);

class PhyI2cEepromModel {
public:
    explicit PhyI2cEepromModel(std::function<uint64_t()> nowNs, uint16_t version = 0x1234)
        : nowNs_(std::move(nowNs)),
          version_(version),
          eeprom_(kEepromPhyEepromSize, 0xFF) {}
    uint16_t read(uint16_t reg);
    void write(uint16_t reg, uint16_t value);

    PhyI2cEepromFaults& faults() { return faults_; }
    std::vector<uint8_t>& eeprom() { return eeprom_; }
    // EEPROM bytes written, in order (address, value).
    const std::vector<std::pair<uint16_t, uint8_t>>& writes() const { return writes_; }
    uint32_t reloads() const { return reloads_; }
    uint16_t handshake(uint16_t reg) const { return reg == 0x0011 ? word11_ : word14_; }

    // Command and reload times.
    static constexpr uint64_t kCommandNs = 50000;
    static constexpr uint64_t kReloadNs = 250000000;

private:
    std::function<uint64_t()> nowNs_;
    uint16_t version_;
    PhyI2cEepromFaults faults_;
    std::vector<uint8_t> eeprom_;
    std::vector<std::pair<uint16_t, uint8_t>> writes_;
    uint16_t address_ = 0;
    uint16_t readData_ = 0;
    uint16_t writeData_ = 0;
    uint64_t commandDoneNs_ = 0;
    bool commandPending_ = false;
    uint64_t reloadDoneNs_ = 0;
    bool reloadStarted_ = false;
    uint32_t reloads_ = 0;
    uint16_t word11_ = 0;
    uint16_t word14_ = 0;
};

}  // namespace hostsim
