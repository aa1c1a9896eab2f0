// The serial EEPROM behind the gigabit MAC's EEPROM control pins (clock, chip select, data
// in, data out), in either of the two protocols the family's parts carry:
//
// SPI (chip select active low; input sampled on the clock's rise, output moved on its fall,
// most significant bit first): 0x05 read status (bit 0 busy during the write cycle, bit 1
// write enabled), 0x03 read, 0x06 write enable, 0x04 write disable, 0x02 write. A part with 8
// address bits takes address bit 8 in bit 3 of the read and write opcodes (0x0B, 0x0A).
// Addresses are byte addresses; a write latches its bytes into the page buffer (the address
// wrapping inside the page) and programs them when the chip is deselected, which starts the
// write cycle on the virtual clock; during it the chip takes only the status read. Reads run
// on through the chip, wrapping at its end.
//
// Microwire (chip select active high): a start bit 1, two opcode bits and the word address:
// 10 read (16 data bits follow the address, most significant first; the read runs on into
// the next words), 01 write (16 data bits), 11 erase, and 00 with the address's top two bits
// 11 write enable, 00 write disable, 10 erase all, 01 write all. Writes and erases need the
// write enable; they are carried out when the chip is deselected, and while the write cycle
// runs a selected chip without a command shows busy (data out low), then ready (high).
//
// Addresses wrap at the chip's size. Words are kept low byte first (word w at bytes 2w, 2w+1).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "model/parvox/parvox_eeprom_store.h"
#include "model/vosk/vosk_identity.h"

namespace hostsim::vosk {

using parvox::EepromStore;

constexpr uint64_t kSpiWriteCycleNs = 5'000'000;
constexpr uint64_t kMicrowireWriteCycleNs = 3'000'000;

constexpr uint8_t kSpiReadStatus = 0x05;
constexpr uint8_t kSpiRead = 0x03;
constexpr uint8_t kSpiWrite = 0x02;
constexpr uint8_t kSpiWriteEnable = 0x06;
constexpr uint8_t kSpiWriteDisable = 0x04;
constexpr uint8_t kSpiAddress8 = 0x08;
constexpr uint8_t kSpiStatusBusy = 0x01;
constexpr uint8_t kSpiStatusWriteEnabled = 0x02;

struct SerialGeometry {
    uint32_t addressBits = 16;  // SPI 8 or 16; Microwire 6 or 8
    uint32_t pageBytes = 32;    // SPI page, a power of two
};

// What the chip asks of its surroundings (the function's knobs).
// The supply at a program step: on; cut at this step (an SPI page keeps a prefix of its
// bytes, a Microwire word is not written); off since an earlier cut (nothing is written); on, but
// the step fails (`flash_write_fail_after`: nothing is written, the part's error bit shows it
// where it has one).
enum class PowerAtStep { On, Cut, Off, Failed };

struct SerialHooks {
    std::function<uint64_t()> now;             // the host's clock in ns
    std::function<bool()> takeBusyStatus;      // this SPI status read shows busy
    std::function<bool()> takeWriteFailure;    // this program fails (nothing is written)
    std::function<PowerAtStep()> powerStep;    // the supply at this program (none: always on)
    std::function<bool(uint32_t)> byteLocked;  // a program leaves this byte as it is
    std::function<uint64_t()> writeCycleUs;    // a program's busy time in us (0 or none: the part's)
};

class SerialEeprom {
public:
    SerialEeprom(EepromStore& store, NvmKind kind, SerialHooks hooks)
        : store_(store),
          kind_(kind),
          hooks_(std::move(hooks)) {}

    NvmKind kind() const { return kind_; }
    // The pins as the host drives them: clock, the chip-select pin's level, data in.
    void drive(bool clock, bool chipSelectPin, bool dataIn, const SerialGeometry& geometry);
    bool dataOut() const;
    bool busy() const;
    // A program failed since the last clear (the MAC shows it in its control register).
    bool writeFailed() const { return writeFailed_; }
    void clearWriteFailure() { writeFailed_ = false; }

private:
    bool selectedBy(bool chipSelectPin) const { return kind_ == NvmKind::Spi ? !chipSelectPin : chipSelectPin; }
    void select();
    void deselect();
    void rise(bool dataIn);
    void riseSpi(uint32_t index, bool dataIn);
    void riseMicrowire(bool dataIn);
    // The outcome of a program step: all of it, a torn part of it (power cut), or nothing.
    enum class Program { Done, Torn, Failed };
    Program program();
    uint32_t spiHeaderBits() const;
    bool spiAddressed() const;
    bool spiDataOut() const;
    bool microwireDataOut() const;

    EepromStore& store_;
    NvmKind kind_;
    SerialHooks hooks_;
    SerialGeometry geometry_;
    bool clock_ = false;
    bool selected_ = false;
    bool ignored_ = false;
    uint32_t rises_ = 0;
    bool writeEnabled_ = false;
    bool writeFailed_ = false;
    uint64_t busyUntil_ = 0;
    // The busy time of a program: the knob's when it names one, else the part's own.
    uint64_t writeCycleNs(uint64_t part) const;
    // SPI
    uint8_t opcode_ = 0;
    uint32_t address_ = 0;
    uint32_t shift_ = 0;
    uint32_t dataBytes_ = 0;
    bool statusBusy_ = false;  // the status read under way shows busy
    std::map<uint32_t, uint8_t> page_;
    // Microwire
    bool started_ = false;
    uint32_t bits_ = 0;     // bits after the start bit
    uint32_t command_ = 0;  // opcode and address as shifted in
    uint32_t data_ = 0;     // data bits of a write
};

}  // namespace hostsim::vosk
