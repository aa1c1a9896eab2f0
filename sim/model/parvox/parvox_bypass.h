// The bypass controller of the simulated bypass adapters (0x155C, 0x155D): a small controller
// on the software-definable pin register (0x20) of the MAC, reached by a 32-bit serial
// exchange. The host drives the clock, the data-out line (bit 0) and its direction (bit 8);
// the controller answers on the data-in line. Pins by generation: tqb clock 0x80, direction
// 0x8000 out / 0x4000 in, data in 0x40; Tqd clock 0x4, 0x400 / 0x200, data in 0x2.
//
// An exchange starts when data-out falls while the clock is high and ends when it rises
// while the clock is high; the controller samples a command bit (most significant first) at
// each rising clock edge and, from the second bit on, shows its answer's next bit on
// data-in. It acts on the command at the end of the exchange:
//   bits 31:29 = 000  read the control word: bits 1:0 mode field 0, 5:4 ... 13:12 mode
//                     fields 1-5, 14 watchdog enabled, 18:16 watchdog time-out; the
//                     answer also has bit 2 set (the controller is ready)
//   bits 31:29 = 001  write the control word from bits 18:0 (knob bypass_no_effect: the
//                     write is lost, so a set never confirms)
//   bits 31:29 = 101  bit 16 clear: select EEPROM address bits 15:8 for reading; bit 16
//                     set: write bits 7:0 to EEPROM address bits 15:8
//   bits 31:29 = 100  answers the selected byte; address 1 is the event log's status word
//                     instead: head offset (EEPROM byte 1) in bits 7:0, newest entry
//                     (EEPROM byte 0) in bits 27:20
// The event log holds 43 entries of 5 bytes from the head offset (a 32-bit word, least
// significant byte first, and one more byte). A new controller's log has its head at 0x10
// and three entries (0-2) with bit 26 set and bit 27 clear; erased bytes read 0xFF.
// Kept in memory/bypass.bin: the 256 EEPROM bytes and the control word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "model/flash_store.h"

namespace hostsim::parvox {

constexpr uint16_t kBypassDeviceTqd = 0x155C;
constexpr uint16_t kBypassDeviceTqb = 0x155D;
constexpr uint32_t kBypassEepromBytes = 256;
constexpr uint32_t kBypassLogHead = 0x10;
constexpr uint32_t kBypassLogEntries = 43;
constexpr uint32_t kBypassLogEntryBytes = 5;
constexpr uint32_t kBypassControlBits = 0x773F3;  // mode fields, watchdog enable and time-out

struct BypassPins {
    uint32_t clock;
    uint32_t directionOut;
    uint32_t directionIn;
    uint32_t dataIn;
};

class BypassController {
public:
    // The controller of a bypass device id on a MAC of this generation (tqb 2, Tqd 4), or null.
    static std::unique_ptr<BypassController> make(uint16_t deviceId, uint32_t macType, const std::string& path);
    BypassController(const BypassPins& pins, const std::string& path);

    // The host wrote the pin register: `before` and `after` are its values.
    void pinsWritten(uint32_t before, uint32_t after, bool noEffect);
    // The pin register as read: the stored value with the controller's data-in line.
    uint32_t pinsRead(uint32_t stored) const;

    uint32_t controlWord() const;
    uint8_t eepromByte(uint32_t address) const;
    uint32_t exchanges() const { return exchanges_; }
    nlohmann::json show() const;

private:
    void execute(uint32_t command, bool noEffect);
    uint32_t answerFor(uint32_t commandClass) const;
    void setControlWord(uint32_t word);
    void writeEeprom(uint32_t address, uint8_t value);

    BypassPins pins_;
    std::unique_ptr<FlashStore> store_;
    bool inFrame_ = false;
    uint32_t bits_ = 0;
    uint32_t command_ = 0;
    uint32_t answer_ = 0;
    bool dataOut_ = false;  // the line the controller drives
    uint32_t selected_ = 0;
    uint32_t exchanges_ = 0;
};

}  // namespace hostsim::parvox
