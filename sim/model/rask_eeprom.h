// The 128 KB EEPROM of the Rask PHY (part 0x31), an I2C part behind the PHY's I2C/MDIO
// bridge. Registers (MDIO device 0x1E unless noted):
//   0xF848  command: writing it starts an operation; bit 8 set reads, clear writes; bit 11 is
//           bit 16 of the EEPROM address; bits 7..0 the bridge's I2C device address
//           (kRaskBridgeDeviceAddress from power-up; an operation sent to another device is not
//           acknowledged), the other bits are kept as written
//   0xF849  address bits 15..0
//   0xF84A  status: bits 10..8 the code (0 done, 2 in progress, 3 not acknowledged, 4 the PHY's
//           own firmware holds the EEPROM), bits 7..0 the byte the last operation read or wrote
//   0xF84B  write data: the low byte is written; the high byte is kept as written
//   device 0x1F, 0xF428  EEPROM status: bit 1 set while the PHY knows its EEPROM is there
// A read is done when the status is first read; a write stays in progress for one status read
// (the EEPROM's write cycle). The bridge serves the tool only while the PHY's arbitration
// register (0xF418 bit 0) says the tool holds the EEPROM; otherwise an operation ends with
// code 4 and changes nothing. The bytes are kept in the function's folder as
// memory/rask_eeprom.bin (erased bytes read 0xFF). Knobs (function):
//   rask_eeprom_absent   flag: no EEPROM on the bridge (operations are not acknowledged, the
//                        EEPROM status bit is clear)
//   rask_eeprom_unknown  flag: the EEPROM is there but the status bit is clear
//   rask_eeprom_stuck    flag: operations never leave "in progress"
//   rask_eeprom_fail_at  N: the N-th operation from when the knob took its value is not
//                        acknowledged
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hostsim {
class Function;
}

namespace hostsim {
class FlashStore;
}  // namespace hostsim

namespace hostsim {

constexpr uint32_t kRaskEepromSize = 0x20000;
constexpr uint16_t kRaskBridgeDeviceAddress = 0x00A0;
constexpr uint8_t kRaskBridgeDevice = 0x1E;
constexpr uint8_t kRaskEepromStatusDevice = 0x1F;
constexpr uint16_t kRaskBridgeCommand = 0xF848;
constexpr uint16_t kRaskBridgeAddress = 0xF849;
constexpr uint16_t kRaskBridgeStatus = 0xF84A;
constexpr uint16_t kRaskBridgeWriteData = 0xF84B;
constexpr uint16_t kRaskEepromStatus = 0xF428;

class RaskEeprom {
public:
    explicit RaskEeprom(Function& function);
    ~RaskEeprom();

    // True when the register belongs to the bridge or the EEPROM status.
    static bool owns(uint8_t device, uint16_t reg);
    uint16_t read(uint8_t device, uint16_t reg);
    // `toolHolds`: the PHY's arbitration bit, set while the tool holds the EEPROM.
    void write(uint8_t device, uint16_t reg, uint16_t value, bool toolHolds);

    // The EEPROM's bytes as the PHY keeps them (for tests and tools).
    static std::string path(Function& function);

private:
    FlashStore& memory();
    void start(uint16_t command, bool toolHolds);
    bool failsNow();

    Function& function_;
    std::unique_ptr<FlashStore> store_;
    uint16_t command_ = kRaskBridgeDeviceAddress;
    uint16_t address_ = 0;
    uint16_t writeData_ = 0;
    uint16_t code_ = 0;
    uint8_t data_ = 0;
    uint32_t busyReads_ = 0;  // status reads left before the running operation is done
    int64_t failKnobSeen_ = 0;
    uint64_t operations_ = 0;  // since the fail knob took its value
};

}  // namespace hostsim
