// The SPI flash controller of a simulated 100-gigabit adapter and the SPI NOR chip behind it.
//
// Controller registers: 0xB70F4 command (0x11000 read, 0x21000 write, 0x41000 sector
// erase), 0xB70F8 flash byte address, 0xB70FC byte count, 0xB7020 control (0x80000003 |
// dwords << 8 starts a read, 0xC0000003 a write or an erase; bit 31 reads 1 while busy),
// 0xB7024 status (bit 31 SPI error, bit 30 data size mismatch), 0xB7100 write data port,
// 0xB7300 read data port. A transfer moves at most 64 bytes, a multiple of 4, inside one
// 64-byte window; anything else ends with the size-mismatch bit.
//
// The chip speaks the usual NOR commands: 0x03 read, 0x06 write enable, 0x04 write disable,
// 0x02 page program (256-byte pages, the address wraps inside the page), 0x20 4 KB sector
// erase, 0x60 bulk erase, 0x05 status (bit 0 write in progress, bit 1 write enabled), with
// 24-bit addresses. Program and erase need write enable and leave write-in-progress set
// until the status has been read once; other commands are ignored meanwhile.
//
// Counted function knobs (each use takes one): spi_busy (the control register reads busy
// once more), spi_error (a transfer ends with the SPI error bit), spi_size_mismatch (a
// transfer ends with the size-mismatch bit).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "model/flash_store.h"
#include "model/serial_nor_chip.h"

namespace hostsim::vexa {

constexpr uint32_t kRegSpiCommand = 0xB70F4;
constexpr uint32_t kRegSpiAddress = 0xB70F8;
constexpr uint32_t kRegSpiCount = 0xB70FC;
constexpr uint32_t kRegSpiControl = 0xB7020;
constexpr uint32_t kRegSpiStatus = 0xB7024;
constexpr uint32_t kRegSpiWriteData = 0xB7100;
constexpr uint32_t kRegSpiReadData = 0xB7300;
constexpr uint32_t kSpiCommandRead = 0x11000;
constexpr uint32_t kSpiCommandWrite = 0x21000;
constexpr uint32_t kSpiCommandErase = 0x41000;
constexpr uint32_t kSpiBusy = 0x80000000u;
constexpr uint32_t kSpiStatusError = 0x80000000u;
constexpr uint32_t kSpiStatusSizeMismatch = 0x40000000u;
constexpr uint32_t kSpiWindow = 64;

// The chip is the simulator's one serial NOR model, with its default part.
class SpiNor : public SerialNorChip {
public:
    explicit SpiNor(FlashStore& chip) : SerialNorChip(chip) {}
};

class SpiController {
public:
    // `reachable` answers false while the chip cannot be reached (globally blank flash):
    // every transfer then ends with the SPI error bit.
    // `takeKnob` takes one use of a counted knob (true when it had one).
    // `endsAtChip` true: a transfer reaching past the chip's last byte ends with the SPI error
    // bit (else such reads find the bus high, as the 100-gigabit controller answers).
    SpiController(FlashStore& chip, std::function<bool()> reachable, std::function<bool(const char*)> takeKnob,
                  bool endsAtChip = false)
        : nor_(chip),
          reachable_(std::move(reachable)),
          takeKnob_(std::move(takeKnob)),
          chipSize_(chip.size()),
          endsAtChip_(endsAtChip) {}

    static bool owns(uint32_t offset) { return offset >= 0xB7000 && offset < 0xB7400; }
    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);
    SpiNor& nor() { return nor_; }

private:
    void start(uint32_t control);
    bool waitWhileWriting();

    SpiNor nor_;
    std::function<bool()> reachable_;
    std::function<bool(const char*)> takeKnob_;
    uint32_t chipSize_ = 0;
    bool endsAtChip_ = false;
    uint32_t command_ = 0, address_ = 0, count_ = 0, control_ = 0, status_ = 0;
    std::deque<uint32_t> writeFifo_, readFifo_;
};

}  // namespace hostsim::vexa
