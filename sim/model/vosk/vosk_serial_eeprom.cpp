// The SPI and Microwire protocols of the simulated gigabit serial EEPROM.
#include "model/vosk/vosk_serial_eeprom.h"

namespace hostsim::vosk {

namespace {

// Takes out the address bit that small parts carry in the opcode: 0x0B becomes 0x03 and 0x0A
// becomes 0x02.
uint8_t baseOpcode(uint8_t opcode) { return (uint8_t)(opcode & ~kSpiAddress8); }

// Microwire opcodes (the two bits after the start bit) and the sub-commands of 00.
constexpr uint32_t kMwRead = 2;
constexpr uint32_t kMwWrite = 1;
constexpr uint32_t kMwErase = 3;
// Same values as the opcodes above but a different field: these are the top two address bits under
// opcode 00.
constexpr uint32_t kMwEnable = 3;
constexpr uint32_t kMwDisable = 0;
constexpr uint32_t kMwEraseAll = 2;
constexpr uint32_t kMwWriteAll = 1;

}  // namespace

bool SerialEeprom::busy() const { return hooks_.now() < busyUntil_; }

uint64_t SerialEeprom::writeCycleNs(uint64_t part) const {
    const uint64_t us = hooks_.writeCycleUs ? hooks_.writeCycleUs() : 0;
    return us != 0 ? us * 1000 : part;
}

// The supply is asked first: with the power off or cut the function returns before
// takeWriteFailure is called, and writeFailed_ stays as it was. That flag is raised for a failed
// step under power and holds until clearWriteFailure().
SerialEeprom::Program SerialEeprom::program() {
    const PowerAtStep power = hooks_.powerStep ? hooks_.powerStep() : PowerAtStep::On;
    if (power == PowerAtStep::Off) {
        return Program::Failed;
    }
    if (power == PowerAtStep::Cut) {
        return Program::Torn;
    }
    if (power == PowerAtStep::Failed || (hooks_.takeWriteFailure && hooks_.takeWriteFailure())) {
        writeFailed_ = true;
        return Program::Failed;
    }
    return Program::Done;
}

// Clears the state of one command. The write enable, the failure flag and the end of the write
// cycle are left alone because they outlast a selection.
void SerialEeprom::select() {
    selected_ = true;
    ignored_ = false;
    rises_ = 0;
    opcode_ = 0;
    address_ = 0;
    shift_ = 0;
    dataBytes_ = 0;
    statusBusy_ = false;
    page_.clear();
    started_ = false;
    bits_ = 0;
    command_ = 0;
    data_ = 0;
}

void SerialEeprom::deselect() {
    selected_ = false;
    if (ignored_) {
        return;
    }
    if (kind_ == NvmKind::Spi) {
        if (rises_ < 8) {
            return;
        }
        const uint8_t op = baseOpcode(opcode_);
        // The enable counts only after exactly eight clocks; a ninth before the deselect voids it.
        if (opcode_ == kSpiWriteEnable && rises_ == 8) {
            writeEnabled_ = true;
        } else if (opcode_ == kSpiWriteDisable && rises_ == 8) {
            writeEnabled_ = false;
        } else if (op == kSpiWrite && writeEnabled_ && !page_.empty()) {
            const Program outcome = program();
            // A page torn by a power cut keeps the first half of its bytes.
            size_t keep = outcome == Program::Done ? page_.size() : outcome == Program::Torn ? page_.size() / 2 : 0;
            // The map is ordered by address, so a torn page keeps its lowest addresses, not the
            // bytes sent first: of 5 bytes 2 are kept. A locked byte uses up its place in that
            // count.
            for (auto it = page_.begin(); keep > 0; ++it, --keep) {
                if (!hooks_.byteLocked || !hooks_.byteLocked(it->first)) {
                    store_.setByte(it->first, it->second);
                }
            }
            // Whatever the outcome, the write enable is used up and the write cycle runs, so the
            // host has to enable again before the next write.
            writeEnabled_ = false;
            busyUntil_ = hooks_.now() + writeCycleNs(kSpiWriteCycleNs);
        }
        page_.clear();
        return;
    }
    // Microwire: the command is carried out as the chip is deselected.
    const uint32_t a = geometry_.addressBits;
    // Without a start bit and a complete opcode and address there is no command to carry out.
    if (!started_ || bits_ < 2 + a) {
        return;
    }
    // With 6 address bits, command 0x45 splits into opcode 1 (write) and word address 5.
    const uint32_t op = command_ >> a;
    const uint32_t address = command_ & ((1u << a) - 1);
    const uint32_t words = store_.words();
    bool programmed = false;
    switch (op) {
    case kMwWrite:
        // A write with fewer than 16 data bits is dropped and starts no write cycle.
        if (writeEnabled_ && bits_ >= 2 + a + 16) {
            if (program() == Program::Done) {
                store_.setWord(address % words, (uint16_t)data_);
            }
            // Set even if the step failed, so the busy time passes as for a good write. Unlike on
            // SPI, the write enable stays on.
            programmed = true;
        }
        break;
    case kMwErase:
        if (writeEnabled_) {
            if (program() == Program::Done) {
                store_.setWord(address % words, 0xFFFF);
            }
            programmed = true;
        }
        break;
    case 0:
        // With 6 address bits, address 0x30 has 3 in its top two bits and enables writes.
        switch (address >> (a - 2)) {
        case kMwEnable: writeEnabled_ = true; break;
        case kMwDisable: writeEnabled_ = false; break;
        case kMwEraseAll:
        case kMwWriteAll:
            if (writeEnabled_ && ((address >> (a - 2)) == kMwEraseAll || bits_ >= 2 + a + 16)) {
                // The whole chip is one program step, so a power cut here leaves all words as they
                // were.
                if (program() == Program::Done) {
                    const uint16_t v = (address >> (a - 2)) == kMwEraseAll ? 0xFFFF : (uint16_t)data_;
                    for (uint32_t w = 0; w < words; ++w) {
                        store_.setWord(w, v);
                    }
                }
                programmed = true;
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
    if (programmed) {
        busyUntil_ = hooks_.now() + writeCycleNs(kMicrowireWriteCycleNs);
    }
}

bool SerialEeprom::spiAddressed() const {
    const uint8_t op = baseOpcode(opcode_);
    return rises_ >= 8 && (op == kSpiRead || op == kSpiWrite);
}

uint32_t SerialEeprom::spiHeaderBits() const { return 8 + (spiAddressed() ? geometry_.addressBits : 0); }

void SerialEeprom::riseSpi(uint32_t index, bool dataIn) {
    if (index < 8) {
        opcode_ = (uint8_t)(opcode_ << 1 | (dataIn ? 1 : 0));
        if (index == 7) {
            // Decided once, at the opcode's last bit: the command stays ignored until the next
            // select even if the write cycle ends meanwhile.
            if (opcode_ != kSpiReadStatus && busy()) {
                ignored_ = true;  // the chip takes nothing but the status read while it writes
            } else if (opcode_ == kSpiReadStatus && hooks_.takeBusyStatus) {
                // Asked once per status read, so the answer holds for every status byte clocked
                // out under this selection.
                statusBusy_ = hooks_.takeBusyStatus();
            }
        }
        return;
    }
    if (ignored_ || !spiAddressed()) {
        return;
    }
    const uint32_t header = spiHeaderBits();
    if (index < header) {
        address_ = address_ << 1 | (dataIn ? 1 : 0);
        if (index + 1 == header && geometry_.addressBits == 8) {
            // Opcode 0x0B with address byte 0x10 gives byte address 0x110.
            address_ = (address_ & 0xFF) | ((opcode_ & kSpiAddress8) != 0 ? 0x100 : 0);
        }
        return;
    }
    if (baseOpcode(opcode_) != kSpiWrite) {
        return;  // a read: the chip talks, the input is not looked at
    }
    shift_ = shift_ << 1 | (dataIn ? 1 : 0);
    if ((index + 1 - header) % 8 == 0) {
        const uint32_t page = geometry_.pageBytes;
        const uint32_t base = address_ & ~(page - 1);
        // The offset wraps inside the page: with 32-byte pages and start address 0x3E, the third
        // byte lands at 0x20. Data longer than a page overwrites the bytes latched first.
        const uint32_t at = (base + ((address_ + dataBytes_) & (page - 1))) % store_.bytes();
        page_[at] = (uint8_t)shift_;
        shift_ = 0;
        ++dataBytes_;
    }
}

void SerialEeprom::riseMicrowire(bool dataIn) {
    if (!started_) {
        if (dataIn) {
            started_ = true;  // leading zeros before the start bit are not looked at
            // Busy is sampled at the start bit and holds for the whole command.
            ignored_ = busy();
        }
        return;
    }
    const uint32_t a = geometry_.addressBits;
    const uint32_t index = bits_++;
    if (ignored_) {
        return;
    }
    if (index < 2 + a) {
        command_ = command_ << 1 | (dataIn ? 1 : 0);
        return;
    }
    const uint32_t op = command_ >> a;
    if (op == kMwWrite || (op == 0 && ((command_ & ((1u << a) - 1)) >> (a - 2)) == kMwWriteAll)) {
        // Bits after the sixteenth are ignored, so extra clocks do not shift the word out of
        // place.
        if (index < 2 + a + 16) {
            data_ = data_ << 1 | (dataIn ? 1 : 0);
        }
    }
}

void SerialEeprom::rise(bool dataIn) {
    if (kind_ == NvmKind::Spi) {
        riseSpi(rises_++, dataIn);
    } else {
        ++rises_;
        riseMicrowire(dataIn);
    }
}

void SerialEeprom::drive(bool clock, bool chipSelectPin, bool dataIn, const SerialGeometry& geometry) {
    const bool select = selectedBy(chipSelectPin);
    // Geometry is taken over only while the chip is deselected, so a change in the middle of a
    // command cannot move its field boundaries.
    if (!selected_) {
        geometry_ = geometry;
    }
    if (select && !selected_) {
        this->select();
    }
    // Select comes before this and deselect after it, so a rise in the same call as either
    // chip-select change still counts for the command.
    if (selected_ && clock && !clock_) {
        rise(dataIn);
    }
    // Tracked while deselected too; otherwise a clock already high at the select would pass for a
    // rise.
    clock_ = clock;
    if (!select && selected_) {
        deselect();
    }
}

bool SerialEeprom::spiDataOut() const {
    if (ignored_ || rises_ < 8) {
        return false;
    }
    const uint8_t op = baseOpcode(opcode_);
    if (opcode_ != kSpiReadStatus && op != kSpiRead) {
        return false;
    }
    // Presented after the fall that follows the header's last bit and moved on at every
    // fall, so while the clock is high it is the bit just clocked.
    const int64_t index = (int64_t)rises_ - (clock_ ? 1 : 0) - (int64_t)spiHeaderBits();
    // With a 24-bit header the index is still -1 while the 24th clock is high; its fall makes it
    // 0, the first byte's top bit.
    if (index < 0) {
        return false;
    }
    uint8_t byte = 0;
    if (opcode_ == kSpiReadStatus) {
        byte = (uint8_t)((busy() || statusBusy_ ? kSpiStatusBusy : 0) | (writeEnabled_ ? kSpiStatusWriteEnabled : 0));
    } else {
        byte = store_.byte(address_ + (uint32_t)(index / 8));
    }
    return ((byte >> (7 - index % 8)) & 1) != 0;
}

bool SerialEeprom::microwireDataOut() const {
    if (!started_) {
        // No start bit yet, so the line carries the ready signal the host polls after a write.
        return !busy();  // ready / busy
    }
    const uint32_t a = geometry_.addressBits;
    if (ignored_ || (command_ >> a) != kMwRead || bits_ < 2 + a) {
        return false;
    }
    const int64_t index = (int64_t)bits_ - (clock_ ? 1 : 0) - (int64_t)(2 + a);
    if (index < 0) {
        return false;
    }
    // Sixteen bits per word: index 17 is bit 14 of the word after the addressed one.
    const uint32_t address = (command_ & ((1u << a) - 1)) + (uint32_t)(index / 16);
    const uint16_t word = store_.word(address % store_.words());
    return ((word >> (15 - index % 16)) & 1) != 0;
}

bool SerialEeprom::dataOut() const {
    if (!selected_) {
        return false;
    }
    return kind_ == NvmKind::Spi ? spiDataOut() : microwireDataOut();
}

}  // namespace hostsim::vosk
