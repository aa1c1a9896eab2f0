// The serial NOR flash chip of the simulated adapters, one model for every family, and the
// bit-banged pins in front of it.
//
// The chip keeps its bytes in a FlashStore and speaks the common serial-flash command set with
// 24-bit addresses, most significant byte first:
//   0x9F identification (three bytes: maker, memory type, capacity code), 0x90 and 0xAB (two id
//   bytes after three address bytes) and 0x15 (two id bytes), each answered only when the part
//   has that answer; 0x03 read (continuous, 0xFF beyond the chip); 0x06/0x04 write enable and
//   disable; 0x05 status (bit 0 busy, bit 1 write enabled, bits 2..5 block protect, bit 7
//   status-register protect); 0x50 enable-write-status, then 0x01 status write; 0x02 page
//   program (256-byte pages, the address wraps inside the page, programming only clears bits);
//   word programming with address increment on the parts that have it (the part's opcode, the
//   first command with an address, two bytes each, 0x04 ends it); the part's erase opcodes.
// Program and erase need write enable and clear it. While busy the chip ignores every command
// but the status read.
//
// Busy time: with a clock, the chip is busy for the part's program or erase time on it; without
// one (the controller models that finish at once), busy lasts until the status has been read
// once. Block protect: any block-protect bit set protects the whole array, so programs and
// erases are ignored (they still take their time) until a status write clears the bits.
//
// A chip made without a part answers 0x9F with the default identification and erases 4 KB with
// 0x20 and the whole chip with 0x60 or 0xC7.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/flash_store.h"

namespace hostsim {

// One erase opcode of a part and the bytes it erases (0: the whole chip).
struct SerialNorErase {
    uint8_t opcode = 0;
    uint32_t unit = 0;
};

// What a part answers and how it programs and erases.
struct SerialNorPart {
    // 0x9F answer; absent: the part does not answer it (the bus floats high).
    std::optional<std::array<uint8_t, 3>> jedec;
    std::optional<uint16_t> id90;  // 0x90 answer, maker << 8 | device
    std::optional<uint16_t> idAB;  // 0xAB answer
    std::optional<uint16_t> id15;  // 0x15 answer
    // Word programming with address increment (0: page programming with 0x02 only).
    uint8_t wordProgramOpcode = 0;
    // The status write needs 0x50 first (0x06 does not enable it).
    bool statusWriteNeedsEnableWriteStatus = false;
    std::vector<SerialNorErase> erases;
    uint64_t pageProgramNs = 0;  // a whole page; a shorter program takes its share of it
    uint64_t wordProgramNs = 0;
    uint64_t eraseNsPerKiB = 0;  // erase time per KiB erased (a whole-chip erase included)
};

// The part a chip has when none is given.
constexpr uint8_t kSerialNorDefaultMaker = 0xEF;
constexpr uint8_t kSerialNorDefaultType = 0x40;

// Faults a family model sets on its chip from its knobs.
struct SerialNorFaults {
    uint32_t extraBusyReads = 0;  // status reads that still answer busy after the work is done
    uint32_t failingPage = 0;     // the N-th page or word program (1-based) never completes
    bool eraseFails = false;      // erases never complete
};

// A hosting model's knob reader: the value of a fault knob of its function, 0 when unset.
using ChipKnobReader = std::function<int64_t(const char*)>;

class SerialNorChip {
public:
    explicit SerialNorChip(FlashStore& chip, std::optional<SerialNorPart> part = std::nullopt,
                           std::function<uint64_t()> nowNs = nullptr);

    // ---- Controller form: one command with its address and data phase ---------------------
    // read: `data` filled; program: `data` sent; status: one byte filled. false when the chip
    // ignores the command.
    bool command(uint8_t opcode, uint32_t address, uint8_t* data, uint32_t length);
    uint8_t status() const;

    // ---- Pin form: a command as bytes under one chip select -------------------------------
    void select();
    // The byte the chip drives while the host clocks in byte `index` (0 the opcode) of the
    // command received so far.
    uint8_t answer(size_t index);
    void receive(uint8_t byte) { in_.push_back(byte); }
    // Releasing the chip ends the command: the writing commands act now.
    void deselect();

    SerialNorFaults& faults() { return faults_; }
    // Makes the N-th page or word program from now on (1-based, 0: none) never complete.
    void failProgramAt(uint32_t n) {
        faults_.failingPage = n;
        programs_ = 0;
    }
    // The status register as it is after power-on (block protect set on some boards).
    void setStatusBits(uint8_t bits) { statusBits_ = bits & 0xBC; }
    uint8_t statusBits() const { return statusBits_; }
    FlashStore& store() { return chip_; }
    // Commands seen in the pin form, opcodes in order (for checks of what the host sent).
    const std::vector<uint8_t>& opcodes() const { return opcodes_; }
    void clearOpcodes() { opcodes_.clear(); }

private:
    bool busy() const;
    void startBusy(uint64_t ns);
    bool protectedArray() const { return (statusBits_ & 0x3C) != 0; }
    const SerialNorErase* eraseFor(uint8_t opcode) const;
    bool program(uint32_t address, const uint8_t* data, uint32_t length, bool paged);
    bool erase(uint8_t opcode, uint32_t address);
    bool writeStatus(uint8_t value);
    void countProgram();

    FlashStore& chip_;
    std::optional<SerialNorPart> part_;
    std::function<uint64_t()> nowNs_;
    SerialNorFaults faults_;
    bool wel_ = false;
    bool ewsr_ = false;
    bool wip_ = false;  // without a clock: busy until one status read
    bool stuck_ = false;
    mutable uint64_t busyUntilNs_ = 0;  // 0: no program or erase runs (cleared once it ended)
    uint32_t busyReadsLeft_ = 0;
    uint32_t programs_ = 0;
    uint8_t statusBits_ = 0;
    // Word programming: the next address while the sequence runs.
    std::optional<uint32_t> wordAddress_;
    std::vector<uint8_t> in_;
    std::vector<uint8_t> opcodes_;
};

// The chip's faults from the knobs of the function whose model hosts it, read on every access:
//   nor_busy_reads       status reads that still answer busy after each program or erase
//   nor_program_fail_at  the N-th page or word program from when the value is set never completes
//   nor_erase_fail       flag: erases never complete
// and the status register's protect bits after power-on (nor_protect_at_power_on: block
// protect 0x3C, status-register protect 0x80), which the hosting model gives the chip when it
// powers on (serialNorPowerOnStatus).
void applySerialNorKnobs(SerialNorChip& chip, const ChipKnobReader& fault);
uint8_t serialNorPowerOnStatus(const ChipKnobReader& fault);

// Bit-banged pins in front of a chip: each rising clock edge while the chip is selected
// samples the data line towards the chip, most significant bit first; each falling edge puts
// the next bit of the chip's answer on the line from it, so after a command's last bit the
// first answer bit is there before another clock. Masks say which register bits are which;
// the request bit, when there is one, is granted at once (`grantMask`).
struct SerialNorPinMasks {
    uint32_t clock = 0x1;
    uint32_t chipSelect = 0x2;  // high: released
    uint32_t dataOut = 0x4;     // towards the chip
    uint32_t dataIn = 0x8;      // from the chip
    uint32_t request = 0x10;
    uint32_t grant = 0x20;
};

class SerialNorPins {
public:
    SerialNorPins(SerialNorChip& chip, SerialNorPinMasks masks = {}) : chip_(chip), masks_(masks) {}
    uint32_t read() const;
    void write(uint32_t value);
    // False keeps the grant bit clear (another agent holds the flash).
    void setGrantable(bool grantable) { grantable_ = grantable; }

private:
    SerialNorChip& chip_;
    SerialNorPinMasks masks_;
    uint32_t value_ = 0;
    bool selected_ = false;
    bool so_ = true;
    uint32_t bitsIn_ = 0;
    uint32_t bitsOut_ = 0;
    uint8_t shift_ = 0;
    uint8_t out_ = 0xFF;
    bool grantable_ = true;
};

}  // namespace hostsim
