// The serial (SPI) EEPROM chip behind the EEPROM/flash control register: mode 0 (input
// sampled on the clock's rise, output moved on its fall), most significant bit first.
//
// Opcodes: 0x05 read status (bit 0 busy while a write cycle runs, bit 1 write enabled),
// 0x03 read, 0x06 write enable, 0x04 write disable, 0x02 write. On a part with 8 address bits
// bit 3 of the read and write opcodes is address bit 8 (0x0B, 0x0A); a 16-bit part ignores it.
// A write latches its bytes into the page buffer, the address wrapping inside the page, and
// programs them when the chip is deselected, which starts the write cycle; during it only the
// status read is taken. Reads run on through the chip, wrapping at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "model/parvox/parvox_eeprom_store.h"

namespace hostsim::parvox {

// How long the write cycle of a page lasts.
constexpr uint64_t kEepromWriteCycleNs = 5'000'000;

constexpr uint8_t kSpiReadStatus = 0x05;
constexpr uint8_t kSpiRead = 0x03;
constexpr uint8_t kSpiWrite = 0x02;
constexpr uint8_t kSpiWriteEnable = 0x06;
constexpr uint8_t kSpiWriteDisable = 0x04;
constexpr uint8_t kSpiAddress8 = 0x08;  // bit 8 of the address in the opcode of an 8-bit part
constexpr uint8_t kSpiStatusBusy = 0x01;
constexpr uint8_t kSpiStatusWriteEnabled = 0x02;

struct SpiGeometry {
    uint32_t addressBits = 16;  // 8 or 16
    uint32_t pageBytes = 64;    // a power of two
};

class SpiEeprom {
public:
    // `program` is asked before each page is programmed; false loses the page (a failed write).
    SpiEeprom(EepromStore& store, std::function<uint64_t()> now, std::function<bool()> program = nullptr)
        : store_(store),
          now_(std::move(now)),
          program_(std::move(program)) {}

    // The pins as the host drives them: clock, chip select (true = deselected), data in.
    void drive(bool clock, bool deselected, bool dataIn, const SpiGeometry& geometry);
    // The data-out pin.
    bool dataOut() const;
    uint8_t status() const;
    bool busy() const;

private:
    void select();
    void deselect();
    void rise(bool dataIn);
    // Bits of the command before data: the opcode and, for reads and writes, the address.
    uint32_t headerBits() const;
    bool addressed() const;

    EepromStore& store_;
    std::function<uint64_t()> now_;
    std::function<bool()> program_;
    SpiGeometry geometry_;
    bool clock_ = false;
    bool selected_ = false;
    bool ignored_ = false;  // a command that came during a write cycle
    uint32_t rises_ = 0;
    uint8_t opcode_ = 0;
    uint32_t address_ = 0;
    uint32_t shift_ = 0;
    uint32_t dataBytes_ = 0;
    bool writeEnabled_ = false;
    uint64_t busyUntil_ = 0;
    std::map<uint32_t, uint8_t> page_;  // byte address -> latched byte
};

}  // namespace hostsim::parvox
