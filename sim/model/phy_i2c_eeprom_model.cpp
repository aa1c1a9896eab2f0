// The external PHY with an EEPROM behind its register interface.
#include "model/phy_i2c_eeprom_model.h"

namespace hostsim {

uint16_t PhyI2cEepromModel::read(uint16_t reg) {
    if (faults_.absent) {
        return 0xFFFF;
    }
    switch (reg) {
    case 0x0000: return kEepromPhyId;
    case 0x0024: return version_;
    case 0x0011: return word11_;
    case 0x0014: return word14_;
    case 0x5001:
        // Reads 0 before the first reload as well as during one. A hang takes precedence over a
        // failure, which shows only once the time is up.
        if (!reloadStarted_ || faults_.reloadHangs || nowNs_() < reloadDoneNs_) {
            return 0;
        }
        return faults_.reloadFails ? 0x0006 : 0x0001;
    // Reading doesn't clear the done bit; it stays until the next command moves the done time.
    case 0x5006: return commandPending_ && !faults_.busy && nowNs_() >= commandDoneNs_ ? 1 : 0;
    case 0x5007: return address_;
    case 0x5008: return readData_;
    case 0x5009: return writeData_;
    default: return 0;
    }
}

void PhyI2cEepromModel::write(uint16_t reg, uint16_t value) {
    if (faults_.absent) {
        return;
    }
    switch (reg) {
    case 0x0011: word11_ = value; break;
    case 0x0014: word14_ = value; break;
    case 0x000D:
        // Other values are ignored. Repeating 0xDEAD restarts the full reload time and counts
        // again; neither the EEPROM bytes nor the version change.
        if (value == 0xDEAD) {
            reloadStarted_ = true;
            reloadDoneNs_ = nowNs_() + kReloadNs;
            ++reloads_;
        }
        break;
    case 0x5007: address_ = value; break;
    case 0x5009: writeData_ = value; break;
    case 0x5005:
        // An unknown command behaves like a busy EEPROM: its done time is never reached, so the
        // tool's poll has to time out. A later valid command recovers from it.
        if (faults_.busy || (value != 1 && value != 2)) {
            commandPending_ = true;  // never done while busy
            commandDoneNs_ = UINT64_MAX;
            break;
        }
        // The command acts now; its done bit comes after the command time.
        if (address_ < eeprom_.size()) {
            if (value == 1) {
                readData_ = eeprom_[address_];
            } else {
                eeprom_[address_] = (uint8_t)writeData_;
                writes_.emplace_back(address_, (uint8_t)writeData_);
            }
        }
        commandPending_ = true;
        commandDoneNs_ = nowNs_() + kCommandNs;
        break;
    default: break;
    }
}

void applyPhyI2cEepromKnobs(PhyI2cEepromModel& phy, const std::function<int64_t(const char*)>& fault) {
    PhyI2cEepromFaults& f = phy.faults();
    // Each flag is overwritten, so a knob that is back at 0 also clears its fault.
    f.absent = fault("eeprom_phy_absent") != 0;
    f.busy = fault("eeprom_phy_busy") != 0;
    f.reloadFails = fault("eeprom_phy_reload_fail") != 0;
    f.reloadHangs = fault("eeprom_phy_reload_hang") != 0;
}

}  // namespace hostsim
