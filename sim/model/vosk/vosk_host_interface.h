// The simulated manageability firmware's host interface of the server gigabit generations:
// the host interface control register HICR (0x8F00), the 1792-byte command RAM at
// 0x8800-0x8EFF with the DHCP cookie at 0x8EF0, the firmware-load window base (0x8F40), the
// firmware status register (0x1500) and what the firmware shows in FWSM's mode bits.
//
// HICR: bit 0 the host interface enabled (while the firmware runs), bit 1 command issued (set
// by the host, cleared by the firmware when it has answered), bit 2 status valid (the answer is
// in the RAM), bits 6 and 7 the firmware reset: 0x40 then a write with 0x80 restarts the
// firmware, after which 0x1500 shows bit 18 and FWSM bit 15 with mode 4 (the firmware waits for
// an image); a command issued then loads the image and the firmware runs again.
//
// A command is answered in place when it is issued: the firmware checks that the header (byte
// 0 command, byte 1 checksum, bytes 6-7 the data length, little-endian) and its data sum to 0
// modulo 256 and sets header byte 2 to 1 (taken) or 2 (checksum refused), then makes byte 1
// balance the header and data again. The RAM keeps everything else written.
//
// The cookie at RAM offset 0x6F0 at power-on: "IQRP" (first character lowest), status byte 4,
// the manageability VLAN id in bytes 6-7, the checksum in byte 15 (all 16 bytes sum to 0).
//
// Knobs of the function:
//   mng_mode          FWSM bits 3..1 at power-on (0: no manageability mode; 2 pass-through,
//                     3 the manageability mode)
//   mng_cookie_status the cookie's status byte (bit 0: keep transmit filtering on)
//   mng_vlan          the cookie's VLAN id
//   mng_cookie_bad    flag: the cookie's checksum does not balance
//   hi_absent         flag: no host interface (HICR and the RAM read 0, writes are dropped)
//   hi_no_firmware    flag: no firmware runs (HICR bit 0 clear; commands are never answered)
//   hi_never_done     flag: an issued command never finishes (bit 1 stays set)
//   hi_no_status      flag: a command finishes without status valid
#pragma once

#include <array>
#include <cstdint>

#include "model/vosk/vosk_registers.h"

namespace hostsim::vosk {

constexpr uint32_t kRegHostRam = 0x08800;
constexpr uint32_t kHostRamBytes = 1792;
constexpr uint32_t kRegHostWindowBase = 0x08F40;
constexpr uint32_t kRegFirmwareStatus = 0x01500;
constexpr uint32_t kHicrEnable = 0x1;
constexpr uint32_t kHicrCommand = 0x2;
constexpr uint32_t kHicrStatusValid = 0x4;
constexpr uint32_t kHicrResetArm = 0x40;
constexpr uint32_t kHicrReset = 0x80;
constexpr uint32_t kHicrMemoryBase = 0x200;  // the firmware-load window is usable
constexpr uint32_t kFirmwareStatusResetDone = 1u << 18;
constexpr uint32_t kFwsmFirmwareValid = 1u << 15;
constexpr uint32_t kFwsmModeShift = 1;
constexpr uint32_t kFwsmModeMask = 0xE;
constexpr uint32_t kFwsmModeLoading = 4;
constexpr uint32_t kCookieOffset = 0x6F0;
constexpr uint32_t kCookieSignature = 0x50525149;  // "IQRP"
constexpr uint8_t kCommandTaken = 1;
constexpr uint8_t kCommandChecksumRefused = 2;

struct HostInterfaceKnobs {
    bool absent = false;
    bool noFirmware = false;
    bool neverDone = false;
    bool noStatusValid = false;
    uint32_t mode = 0;
    uint8_t cookieStatus = 0;
    uint16_t vlan = 0;
    bool cookieBad = false;
};

class HostInterface {
public:
    HostInterface();

    // The cookie and the enable bit as the firmware leaves them at power-on.
    void powerOn(const HostInterfaceKnobs& knobs);
    // The registers of the host interface (FWSM included, whose mode it shows).
    static bool owns(uint32_t offset) {
        return offset == kRegHicr || offset == kRegHostWindowBase || offset == kRegFirmwareStatus ||
               offset == kRegFwsm || (offset >= kRegHostRam && offset < kRegHostRam + kHostRamBytes);
    }
    // True when the offset is the host interface's (the value then read or taken).
    bool read(uint32_t offset, uint32_t* value, const HostInterfaceKnobs& knobs);
    bool write(uint32_t offset, uint32_t value, const HostInterfaceKnobs& knobs);
    // FWSM as read: the mode the firmware shows over what the register holds.
    uint32_t firmwareSemaphore(uint32_t stored, const HostInterfaceKnobs& knobs) const;

    uint8_t ramByte(uint32_t offset) const { return ram_[offset % kHostRamBytes]; }
    uint32_t commandsAnswered() const { return answered_; }
    uint32_t wordsLoaded() const { return loaded_; }
    uint32_t windowBase() const { return windowBase_; }

private:
    void answer(const HostInterfaceKnobs& knobs);
    uint32_t word(uint32_t at) const;

    std::array<uint8_t, kHostRamBytes> ram_{};
    uint32_t control_ = 0;
    uint32_t windowBase_ = 0;
    bool loading_ = false;  // restarted, waiting for an image
    bool restarted_ = false;
    uint32_t answered_ = 0;
    uint32_t loaded_ = 0;
};

}  // namespace hostsim::vosk
