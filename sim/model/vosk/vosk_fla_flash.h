// The serial flash of the simulated gigabit parts that reach it through FLA (0x1C): the shared
// serial NOR chip (model/serial_nor_chip.h) behind FLA's bit-banged pins (clock 0x1, chip
// select 0x2, data towards the chip 0x4, data from it 0x8, request 0x10, granted at once as
// 0x20), FLA's chip erase (writing bit 31 erases the whole part; bit 30 reads busy for
// kFlaEraseNs of the host's clock), the flash set-up register (0x5BBC, loaded from the NVM's
// word 0x0F: size exponent in bits 10..8 over 64 KB, bit 13 the whole part usable, from the
// word's bit 5) and the memory-mapped window
// (vosk_flash_window.h) in front of the same chip.
//
// The flash is one per device, kept in memory/fla_flash.bin of the device's folder. It leaves
// the factory with the option ROM at offset 0 (a PXE and a UEFI image with the CIVD record of
// kFactoryOromComboVersion), the rest erased. The chip's knobs (nor_*) and
// "window_writes_ignored" are read from the function that hosts it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/flash_store.h"
#include "model/serial_nor_chip.h"
#include "model/vosk/vosk_flash_window.h"

namespace hostsim::vosk {

constexpr uint32_t kRegFlashAccess = 0x0001C;    // FLA
constexpr uint32_t kRegFlashSetupGqs = 0x05BBC;  // gqs's flash set-up register
constexpr uint32_t kFlaChipErase = 1u << 31;
constexpr uint32_t kFlaBusy = 1u << 30;
constexpr uint32_t kFlaPins = 0x3F;
constexpr uint32_t kFlaSizeExponentShift = 17;  // FLA bits 19..17
constexpr uint32_t kSetupSizeShift = 8;
constexpr uint32_t kSetupFullSize = 1u << 13;
constexpr uint16_t kSetupWordFullSize = 1u << 5;
constexpr uint64_t kFlaEraseNs = 400'000'000;
// The combo version of the factory option ROM (major << 24 | minor << 8 | build): 1.2.0.
constexpr uint32_t kFactoryOromComboVersion = 0x01000200;

// The boards with a flash behind FLA, by physical function device id.
struct FlaFlashBoard {
    uint16_t deviceId;
    uint32_t bytes;  // a power of two, 64 KB or more
};
const FlaFlashBoard* flaFlashBoardOf(uint16_t deviceId);

struct FlaFlashHooks {
    std::function<uint64_t()> now;
    ChipKnobReader knob;
    std::function<uint16_t()> setupWord;  // the NVM's flash-size word (0x0F)
};

class FlaFlash {
public:
    FlaFlash(const FlaFlashBoard& board, const std::string& folder, FlaFlashHooks hooks);
    ~FlaFlash();

    bool owns(uint32_t offset) const { return offset == kRegFlashAccess || offset == kRegFlashSetupGqs; }
    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);
    FlashWindow& window() { return *window_; }
    SerialNorChip& chip() { return *chip_; }
    FlashStore& store() { return *store_; }
    // Power-on: no erase running, the chip's status as the knobs have it at power-on.
    void powerOn();
    void addToShow(nlohmann::json& state);

private:
    bool erasing();
    // The flash's bytes as the window reads them, loaded at the first window access after the
    // pins were last driven (the window is read a byte at a time, the store is a file).
    std::vector<uint8_t>& cached();

    FlaFlashBoard board_;
    FlaFlashHooks hooks_;
    std::unique_ptr<FlashStore> store_;
    std::unique_ptr<SerialNorChip> chip_;
    std::unique_ptr<SerialNorPins> pins_;
    std::unique_ptr<FlashWindow> window_;
    uint64_t eraseDoneAt_ = 0;
    std::vector<uint8_t> cache_;
};

}  // namespace hostsim::vosk
