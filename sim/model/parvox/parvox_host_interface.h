// The host interface of the simulated 10-gigabit manageability firmware (Tqd's driver-version
// report; Tqe and the embedded generations also reach their shadow RAM through it): the
// control register 0x15F00 (bit 0 enabled, bit 1 command set by the host and cleared by the
// firmware, bit 2 status valid), bit 9 of the firmware status register 0x15F0C, and the
// 1792-byte command buffer at 0x15800 that the firmware's reply overwrites.
//
// Commands answered: 0x31 read shadow RAM (byte address and byte length big-endian in bytes
// 4-9, at most 1024 bytes; a 12-byte reply header whose length is byte 1 with bits 5-7 of
// byte 2 as bits 8-10, the data from byte 12), 0x33 write one shadow-RAM word (the word in
// bytes 12-13), 0x36 commit the shadow RAM, 0xDD the driver version (its checksum checked).
// Any other command, or one whose fields do not hold, is answered with status 0.
//
// Function knobs: hi_disabled (flag: the enable bit reads clear and commands are ignored),
// hi_no_status (flag: commands finish without setting status valid), hi_status (a status byte
// the firmware answers instead of its own, 0: its own).
#pragma once

#include <array>
#include <cstdint>

#include "model/parvox/parvox_eeprom_store.h"

namespace hostsim {
class Function;
}

namespace hostsim::parvox {

constexpr uint32_t kHiControl = 0x15F00;
constexpr uint32_t kHiEnabled = 0x1;
constexpr uint32_t kHiCommand = 0x2;
constexpr uint32_t kHiStatusValid = 0x4;
constexpr uint32_t kHiBuffer = 0x15800;
constexpr uint32_t kHiBufferBytes = 1792;
constexpr uint32_t kHiMaxReadBytes = 1024;
// The firmware-restart status and counter registers beside the interface.
constexpr uint32_t kRegFirmwareRestartStatus = 0x10148;
constexpr uint32_t kRegFirmwareRestartCounter = 0x15F40;

class HostInterface {
public:
    // `fullFirmware`: the NVM commands are served (Tqe and later), else only the report.
    HostInterface(Function& function, EepromStore& shadowRam, bool fullFirmware)
        : function_(function),
          shadowRam_(shadowRam),
          fullFirmware_(fullFirmware) {}

    // True when the offset is one of the interface's registers; the value is then answered here.
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // Commands the firmware carried out since power-on, by command byte.
    uint32_t commandsSeen(uint8_t command) const { return seen_[command]; }

private:
    uint8_t byte(uint32_t index) const { return (uint8_t)(buffer_[index / 4] >> (8 * (index % 4))); }
    void setByte(uint32_t index, uint8_t value);
    uint32_t bigEndian(uint32_t first, uint32_t count) const;
    void run();
    uint8_t readShadowRam();
    uint8_t writeShadowRam();
    uint8_t driverVersion();

    Function& function_;
    EepromStore& shadowRam_;
    bool fullFirmware_;
    std::array<uint32_t, kHiBufferBytes / 4> buffer_ = {};
    uint32_t control_ = kHiEnabled;  // with the other bits as the host last wrote them
    std::array<uint32_t, 256> seen_ = {};
};

}  // namespace hostsim::parvox
