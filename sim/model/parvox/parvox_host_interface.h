// The host interface of the simulated 10-gigabit manageability firmware (Tqd's driver-version
// report; Tqe and the embedded generations also reach their shadow RAM through it): the
// control register 0x15F00 (bit 0 enabled, bit 1 command set by the host and cleared by the
// firmware, bit 2 status valid), bit 9 of the firmware status register 0x15F0C, and the
// 1792-byte command buffer at 0x15800 that the firmware's reply overwrites.
//
// Commands answered: 0x31 read shadow RAM (byte address and byte length big-endian in bytes
// 4-9, at most 1024 bytes; a 12-byte reply header whose length is byte 1 with bits 5-7 of
// byte 2 as bits 8-10, the data from byte 12), 0x33 write one shadow-RAM word (the word in
// bytes 12-13), 0x36 commit the shadow RAM to flash bank 0, 0xDD the driver version (length
// 5 plus any text, at most 48 bytes, its checksum checked), 0xDE (Tqe on) receive stop (length
// 1, checksum 0xFF: the receive enable bit 0 of 0x03000 cleared), and over the flash of parvox_tqe_nvm.h: 0x30 read (big-endian address
// and count in bytes 4-9, at most 1024 bytes, the long reply header), 0x32 write (the data
// from byte 12 programs the flash), 0x35 erase (sector address in bytes 4-7, 1 or 3 sectors in
// byte 8), 0x37 flash id (size @4-7 big-endian, JEDEC id @9-10 with byte 8 bit 7), 0x39 update
// behaviour (byte 4: 1), 0x34 apply (byte 4 the module code: 0xFE option ROM, 5 PHY firmware,
// 6 configuration data, 1 EMP image, 4 PHY configuration; a signed module's free-area copy
// must match the running module's LAD id and device id and carry a security revision not
// below the running one nor the minimum; it is then copied into place), 0x38 restart the
// firmware (no reply; the restart counter 0x15F40 grows), 0x3C opt-in query (byte 4 bit 0
// set), 0x3B minimum security revisions of modules 7, 9, 21 raised to the running ones, 0x0A
// the PHY token (byte 4 the port, byte 5 0 take / 1 give back; answer 1 granted, 0x80 busy
// while held), 0x05 a firmware PHY activity (1-5, 7; big-endian data words from byte 4). Any
// other command, or one whose fields do not hold, is answered with status 0.
//
// Function knobs: hi_disabled (flag: the enable bit reads clear and commands are ignored),
// hi_no_status (flag: commands finish without setting status valid), hi_status (a status byte
// the firmware answers instead of its own, 0: its own), apply_fail (flag: 0x34 answers 0 and
// changes nothing), fw_counter_stuck (flag: 0x38 restarts nothing, the counter stays),
// token_busy (counted: the next N token requests find it busy), update_behaviour (the
// behaviour 0x39 answers, 0: 1; with 3 the apply takes a lower security revision).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "model/flash_store.h"
#include "model/parvox/parvox_eeprom_store.h"
#include "model/parvox/parvox_identity.h"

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
    // `flash`: the NVM commands are served (Tqe and later) over it and the shadow RAM; without
    // one only the report. `restart` restarts the firmware (its counter grows); `program`
    // says whether a write or erase step still has power.
    HostInterface(Function& function, EepromStore& shadowRam, FlashStore* flash, Generation generation,
                  std::function<void()> restart, std::function<bool()> program = nullptr)
        : function_(function),
          shadowRam_(shadowRam),
          flash_(flash),
          generation_(generation),
          restart_(std::move(restart)),
          program_(std::move(program)) {}

    // True when the offset is one of the interface's registers; the value is then answered here.
    // The buffer (a command is written and read back a dword a request) is told in line.
    bool read(uint32_t offset, uint32_t* value) {
        const uint32_t inBuffer = offset - kHiBuffer;  // wraps above the buffer for an offset below it
        if (inBuffer < kHiBufferBytes && offset % 4 == 0) {
            *value = buffer_[inBuffer / 4];
            return true;
        }
        return offset == kHiControl && readControl(value);
    }
    bool write(uint32_t offset, uint32_t value) {
        const uint32_t inBuffer = offset - kHiBuffer;
        if (inBuffer < kHiBufferBytes && offset % 4 == 0) {
            buffer_[inBuffer / 4] = value;
            return true;
        }
        return offset == kHiControl && writeControl(value);
    }
    // Commands the firmware carried out since power-on, by command byte.
    uint32_t commandsSeen(uint8_t command) const { return seen_[command]; }
    // What the receive-stop command does to the function's receive unit.
    void onReceiveStop(std::function<void()> stop) { stopReceive_ = std::move(stop); }

private:
    static_assert(kHiControl - kHiBuffer >= kHiBufferBytes, "the control register lies outside the buffer");
    bool readControl(uint32_t* value);
    bool writeControl(uint32_t value);
    uint8_t byte(uint32_t index) const { return (uint8_t)(buffer_[index / 4] >> (8 * (index % 4))); }
    void setByte(uint32_t index, uint8_t value);
    uint32_t bigEndian(uint32_t first, uint32_t count) const;
    void run();
    uint8_t readShadowRam();
    uint8_t writeShadowRam();
    uint8_t driverVersion();
    uint8_t disableReceive();
    uint8_t readFlash();
    uint8_t writeFlash();
    uint8_t eraseFlash();
    uint8_t flashId();
    uint8_t apply();
    uint8_t raiseMinimumSrevs();
    uint8_t phyToken();
    uint8_t phyActivity();
    bool take(const char* knob);
    uint8_t behaviour() const;
    uint32_t flash32(uint32_t offset) const;

    Function& function_;
    EepromStore& shadowRam_;
    FlashStore* flash_;
    Generation generation_;
    std::function<void()> restart_;
    // Asked before each NVM program or erase step; false: the power is gone, nothing changes.
    std::function<bool()> program_;
    std::function<void()> stopReceive_;
    bool mayProgram() const { return !program_ || program_(); }
    std::array<uint32_t, kHiBufferBytes / 4> buffer_ = {};
    uint32_t control_ = kHiEnabled;  // with the other bits as the host last wrote them
    std::array<uint32_t, 256> seen_ = {};
    std::array<bool, 2> tokenHeld_ = {};  // the PHY token, by port
};

}  // namespace hostsim::parvox
