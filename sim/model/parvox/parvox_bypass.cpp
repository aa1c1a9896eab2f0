// The simulated bypass controller (see parvox_bypass.h).
#include "model/parvox/parvox_bypass.h"

#include <cstdio>

namespace hostsim::parvox {

namespace {

constexpr uint32_t kDataOut = 0x1;
constexpr uint32_t kControlOffset = kBypassEepromBytes;  // the control word after the EEPROM
constexpr uint32_t kStoreBytes = kBypassEepromBytes + 4;
constexpr uint32_t kReadyBit = 0x4;
constexpr uint32_t kStatusAddress = 1;
constexpr uint32_t kNewestAddress = 0;
constexpr uint32_t kLogPresent = 1u << 26;
constexpr uint32_t kFirstLogEntries = 3;

constexpr BypassPins kTqbPins = {0x80, 0x8000, 0x4000, 0x40};
constexpr BypassPins kTqdPins = {0x4, 0x400, 0x200, 0x2};

}  // namespace

// Device id and MAC type must both match; otherwise the result is null and no store is opened at
// the path.
std::unique_ptr<BypassController> BypassController::make(uint16_t deviceId, uint32_t macType, const std::string& path) {
    if (deviceId == kBypassDeviceTqb && macType == 2) {
        return std::make_unique<BypassController>(kTqbPins, path);
    }
    if (deviceId == kBypassDeviceTqd && macType == 4) {
        return std::make_unique<BypassController>(kTqdPins, path);
    }
    return nullptr;
}

BypassController::BypassController(const BypassPins& pins, const std::string& path)
    : pins_(pins),
      store_(std::make_unique<FlashStore>(path, kStoreBytes)) {
    // Seeding is limited to a newly made store, so a log and control word kept from an earlier run
    // survive. Entry 0 becomes 0x04100011 at 0x10, stored as 11 00 10 04 and then E0; entry 1
    // starts at 0x15.
    if (store_->madeNow()) {
        setControlWord(0);
        writeEeprom(kNewestAddress, (uint8_t)(kFirstLogEntries - 1));
        writeEeprom(kStatusAddress, (uint8_t)kBypassLogHead);
        for (uint32_t entry = 0; entry < kFirstLogEntries; entry++) {
            const uint32_t word = kLogPresent | 0x00100000 * (entry + 1) | (0x11 * (entry + 1));
            const uint32_t at = kBypassLogHead + entry * kBypassLogEntryBytes;
            for (uint32_t i = 0; i < 4; i++) {
                writeEeprom(at + i, (uint8_t)(word >> (8 * i)));
            }
            writeEeprom(at + 4, (uint8_t)(0xE0 + entry));
        }
    }
}

uint32_t BypassController::controlWord() const {
    uint32_t word = 0;
    store_->read(kControlOffset, &word, sizeof(word));
    return word & kBypassControlBits;
}

void BypassController::setControlWord(uint32_t word) {
    // execute passes the whole command, so the mask keeps its kind bits 31:29 out of the stored
    // word.
    word &= kBypassControlBits;
    store_->replace(kControlOffset, &word, sizeof(word));
}

uint8_t BypassController::eepromByte(uint32_t address) const {
    // Addresses past the end read as erased; show can reach them when the host has moved the log
    // head.
    uint8_t byte = 0xFF;
    if (address < kBypassEepromBytes) {
        store_->read(address, &byte, 1);
    }
    return byte;
}

void BypassController::writeEeprom(uint32_t address, uint8_t value) {
    // The control word sits directly after the EEPROM in the same store; without this bound a
    // write to address 256 would overwrite it.
    if (address < kBypassEepromBytes) {
        store_->replace(address, &value, 1);
    }
}

// Chooses the answer from the first two command bits, because it must be on the line before the
// third arrives: class 0 covers control-word reads and writes, class 2 both EEPROM kinds. With the
// status address selected, a new log answers 0x00200010.
uint32_t BypassController::answerFor(uint32_t commandClass) const {
    switch (commandClass) {
    case 0: return controlWord() | kReadyBit;
    case 2:
        if (selected_ == kStatusAddress) {
            return (uint32_t)eepromByte(kNewestAddress) << 20 | eepromByte(kStatusAddress);
        }
        return eepromByte(selected_);
    default: return 0;
    }
}

void BypassController::pinsWritten(uint32_t before, uint32_t after, bool noEffect) {
    const bool clockHigh = (after & pins_.clock) != 0;
    const bool clockWasHigh = (before & pins_.clock) != 0;
    const bool data = (after & kDataOut) != 0;
    const bool dataWas = (before & kDataOut) != 0;
    // A data edge with the clock high before and after the write is framing, so within a command
    // the host must change data while the clock is low. A falling edge in mid-frame restarts the
    // exchange and drops the bits taken so far.
    if (clockHigh && clockWasHigh && dataWas && !data) {
        inFrame_ = true;  // start
        bits_ = 0;
        command_ = 0;
        answer_ = 0;
        dataOut_ = false;
        return;
    }
    if (clockHigh && clockWasHigh && !dataWas && data) {
        // A stop after fewer than 32 bits ends the frame without running the command.
        if (inFrame_ && bits_ == 32) {
            execute(command_, noEffect);  // stop
        }
        inFrame_ = false;
        return;
    }
    if (inFrame_ && clockHigh && !clockWasHigh && bits_ < 32) {
        command_ = command_ << 1 | (data ? 1u : 0u);
        bits_++;
        // The answer is fixed at the second rising edge, which already puts its bit 30 on the
        // line; the ready bit, bit 2, follows at the thirtieth.
        if (bits_ == 2) {
            answer_ = answerFor(command_ & 0x3);
        }
        // Bit 31 - (bits_ - 1) of the answer, once the command's class is known.
        dataOut_ = bits_ >= 2 && ((answer_ >> (32 - bits_)) & 1) != 0;
    }
}

uint32_t BypassController::pinsRead(uint32_t stored) const {
    return dataOut_ ? stored | pins_.dataIn : stored & ~pins_.dataIn;
}

void BypassController::execute(uint32_t command, bool noEffect) {
    // Complete exchanges count whatever their kind, including a control write that noEffect
    // discards.
    exchanges_++;
    // 0xA0001000 is kind 5 and selects address 0x10; 0xA0011055 writes 0x55 there. A selection
    // takes effect at the stop, so the selected byte can be read in a later exchange, not in this
    // one.
    const uint32_t kind = command >> 29;
    const uint32_t address = (command >> 8) & 0xFF;
    if (kind == 1) {
        if (!noEffect) {
            setControlWord(command);
        }
    } else if (kind == 5) {
        if ((command & 0x10000) != 0) {
            writeEeprom(address, (uint8_t)command);
        } else {
            selected_ = address;
        }
    }
}

nlohmann::json BypassController::show() const {
    char text[16];
    const uint32_t word = controlWord();
    snprintf(text, sizeof(text), "0x%05x", word);
    nlohmann::json modes = nlohmann::json::array();
    for (uint32_t shift : {0u, 4u, 6u, 8u, 10u, 12u}) {
        modes.push_back((word >> shift) & 3);
    }
    nlohmann::json log;
    log["head"] = eepromByte(kStatusAddress);
    log["newest"] = eepromByte(kNewestAddress);
    uint32_t present = 0;
    for (uint32_t entry = 0; entry <= kBypassLogEntries; entry++) {
        const uint32_t at = eepromByte(kStatusAddress) + entry * kBypassLogEntryBytes;
        const uint32_t top = eepromByte(at + 3);
        present += (top & 0x0C) == 0x04 ? 1 : 0;  // bit 26 set, bit 27 clear
    }
    log["open_entries"] = present;
    return {{"control_word", text},
            {"modes", modes},
            {"watchdog", {{"enabled", (word & 0x4000) != 0}, {"timeout", (word >> 16) & 7}}},
            {"event_log", log}};
}

}  // namespace hostsim::parvox
