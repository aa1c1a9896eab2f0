// The serial NOR flash chip of the simulated adapters and the bit-banged pins in front of it.
#include "model/serial_nor_chip.h"

#include <algorithm>
#include <cstring>

namespace hostsim {

namespace {
// Models a serial flash that can be driven in two ways. A controller model calls command with the
// address and data at hand, while SerialNorPins turns clock edges into select, receive, answer and
// deselect. Both ways end in the same program and erase, which change the FlashStore and start the
// busy time, and they share the write-enable, protection and busy state. In the pin form answers
// are made while bytes are clocked, but writes wait for deselect.
constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kPageProgram = 0x02;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kEnableWriteStatus = 0x50;
constexpr uint8_t kReadJedecId = 0x9F;
constexpr uint8_t kReadId90 = 0x90;
constexpr uint8_t kReadIdAB = 0xAB;
constexpr uint8_t kReadId15 = 0x15;
constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kStatusWriteEnabled = 0x02;
constexpr uint8_t kStatusWritable = 0xBC;  // block protect 2..5 and the protect bit 7
constexpr size_t kAddressEnd = 4;          // opcode and three address bytes

// A command without its three address bytes yields 0, so callers check the size where address 0
// would do harm.
uint32_t addressOf(const std::vector<uint8_t>& in) {
    return in.size() >= kAddressEnd ? ((uint32_t)in[1] << 16 | (uint32_t)in[2] << 8 | in[3]) : 0;
}

// Id 0x1234 gives 0x12, then 0x34, then 0xFF.
uint8_t idByte(const std::optional<uint16_t>& id, size_t which) {
    if (!id || which > 1) {
        return 0xFF;
    }
    return which == 0 ? (uint8_t)(*id >> 8) : (uint8_t)*id;
}

const std::vector<SerialNorErase> kDefaultErases = {{0x20, kFlashSector}, {0x60, 0}, {0xC7, 0}};
}  // namespace

SerialNorChip::SerialNorChip(FlashStore& chip, std::optional<SerialNorPart> part, std::function<uint64_t()> nowNs)
    : chip_(chip),
      part_(std::move(part)),
      nowNs_(std::move(nowNs)) {}

bool SerialNorChip::busy() const {
    // No method clears stuck_, so from then on only status reads are answered.
    if (stuck_) {
        return true;
    }
    if (!nowNs_) {
        return wip_;
    }
    // The clock is read only while a program or erase may still run: the chip is polled far
    // more often than it is busy.
    if (busyUntilNs_ == 0) {
        return false;
    }
    if (nowNs_() < busyUntilNs_) {
        return true;
    }
    busyUntilNs_ = 0;
    return false;
}

uint8_t SerialNorChip::status() const {
    // Calling this uses up none of the extra busy reads; command(kReadStatus) counts them down.
    return (uint8_t)((busy() || busyReadsLeft_ > 0 ? kStatusBusy : 0) | (wel_ ? kStatusWriteEnabled : 0) | statusBits_);
}

void SerialNorChip::startBusy(uint64_t ns) {
    // Both forms of busy are set, and busy() looks at wip_ only when there is no clock.
    wip_ = true;
    busyUntilNs_ = (nowNs_ ? nowNs_() : 0) + ns;
    busyReadsLeft_ = faults_.extraBusyReads;
}

const SerialNorErase* SerialNorChip::eraseFor(uint8_t opcode) const {
    const std::vector<SerialNorErase>& erases = part_ ? part_->erases : kDefaultErases;
    for (const SerialNorErase& e : erases) {
        // Opcode 0 matches nothing, so a default-made entry does not become an erase command.
        if (e.opcode == opcode && opcode != 0) {
            return &e;
        }
    }
    return nullptr;
}

void SerialNorChip::countProgram() {
    ++programs_;
    if (faults_.failingPage != 0 && programs_ == faults_.failingPage) {
        stuck_ = true;
    }
}

bool SerialNorChip::program(uint32_t address, const uint8_t* data, uint32_t length, bool paged) {
    if (!wel_) {
        return false;
    }
    // Counting comes before the write, so the program that gets stuck leaves the array as it was.
    // Programs of a protected array count too.
    countProgram();
    if (!stuck_ && !protectedArray()) {
        const uint32_t page = address & ~(kFlashPage - 1);
        for (uint32_t i = 0; i < length; ++i) {
            // Four bytes at 0x1FE land at 0x1FE, 0x1FF, 0x100 and 0x101 when paged.
            const uint32_t at = paged ? page + ((address - page + i) % kFlashPage) : address + i;
            chip_.program(at, &data[i], 1);
        }
    }
    // Word programming keeps write enable, as the following words are sent without a new 0x06.
    if (paged) {
        wel_ = false;
    }
    // A page program takes its time by the bytes it programs, as the cells are programmed a few
    // at a time: the few bytes of a sequencer cycle do not take a whole page's time.
    const uint64_t bytes = std::max<uint64_t>(1, std::min<uint64_t>(length, kFlashPage));
    // 64 bytes take a quarter of the page time. Multiplying before dividing keeps that share from
    // rounding to zero.
    startBusy(part_ ? (paged ? part_->pageProgramNs * bytes / kFlashPage : part_->wordProgramNs) : 0);
    return true;
}

bool SerialNorChip::erase(uint8_t opcode, uint32_t address) {
    const SerialNorErase* e = eraseFor(opcode);
    if (e == nullptr || !wel_) {
        return false;
    }
    wel_ = false;
    // The address is rounded down to its unit: 0x12345 with a 0x1000 unit erases from 0x12000.
    const uint32_t start = e->unit == 0 ? 0 : address - address % e->unit;
    const uint32_t length = e->unit == 0 ? chip_.size() : e->unit;
    if (faults_.eraseFails) {
        stuck_ = true;
    } else if (!protectedArray() && start < chip_.size()) {
        chip_.erase(start, std::min(length, chip_.size() - start));
    }
    startBusy(part_ ? part_->eraseNsPerKiB * (length / 1024) : 0);
    return true;
}

bool SerialNorChip::writeStatus(uint8_t value) {
    // On a part that insists on 0x50, wel_ does not count here; on others either latch will do. A
    // refused write leaves both latches as they were.
    const bool enabled = part_ && part_->statusWriteNeedsEnableWriteStatus ? ewsr_ : (wel_ || ewsr_);
    if (!enabled) {
        return false;
    }
    statusBits_ = value & kStatusWritable;
    wel_ = false;
    ewsr_ = false;
    return true;
}

bool SerialNorChip::command(uint8_t opcode, uint32_t address, uint8_t* data, uint32_t length) {
    address &= kAddressMask;
    if (opcode == kReadStatus) {
        if (length > 0) {
            data[0] = status();
        }
        // Extra reads are used up only after the work is done. Without a clock and with two extra
        // reads, the host sees busy three times: once for the work, then twice more. Clearing wip_
        // before this test would lose one.
        if (busyReadsLeft_ > 0 && !busy()) {
            --busyReadsLeft_;
        }
        wip_ = false;  // without a clock the work finishes while the host polls
        return true;
    }
    if (busy()) {
        return false;
    }
    switch (opcode) {
    case kRead:
        if (!chip_.read(address, data, length)) {
            memset(data, 0xFF, length);  // beyond the chip: the bus floats high
        }
        return true;
    case kWriteEnable: wel_ = true; return true;
    case kWriteDisable:
        wel_ = false;
        wordAddress_.reset();
        return true;
    case kPageProgram: return program(address, data, length, true);
    // Other opcodes are tried as erases and give false when the part has no such erase.
    default: return erase(opcode, address);
    }
}

void SerialNorChip::select() { in_.clear(); }

uint8_t SerialNorChip::answer(size_t index) {
    if (in_.empty() || index == 0) {
        return 0xFF;
    }
    const uint8_t opcode = in_[0];
    if (opcode == kReadStatus) {
        uint8_t s = 0;
        // Each status byte clocked out under one chip select counts as a separate status read, so
        // a host may poll without releasing the chip.
        command(kReadStatus, 0, &s, 1);
        return s;
    }
    if (busy()) {
        return 0xFF;
    }
    switch (opcode) {
    case kReadJedecId: {
        if (index > 3) {
            return 0xFF;
        }
        if (part_) {
            return part_->jedec ? (*part_->jedec)[index - 1] : 0xFF;
        }
        // The capacity code is the exponent of the first power of two not below the size: 1 MiB
        // gives 20.
        uint8_t capacity = 0;
        while ((1ull << capacity) < chip_.size()) {
            ++capacity;
        }
        const uint8_t id[3] = {kSerialNorDefaultMaker, kSerialNorDefaultType, capacity};
        return id[index - 1];
    }
    // Index 4 is the first byte after the opcode and three address bytes, so it maps to id byte 0.
    case kReadId90: return part_ && index >= kAddressEnd ? idByte(part_->id90, index - kAddressEnd) : 0xFF;
    case kReadIdAB: return part_ && index >= kAddressEnd ? idByte(part_->idAB, index - kAddressEnd) : 0xFF;
    case kReadId15: return part_ ? idByte(part_->id15, index - 1) : 0xFF;
    case kRead:
        if (index >= kAddressEnd) {
            uint8_t data = 0xFF;
            command(kRead, addressOf(in_) + (uint32_t)(index - kAddressEnd), &data, 1);
            return data;
        }
        return 0xFF;
    default: return 0xFF;
    }
}

void SerialNorChip::deselect() {
    if (in_.empty()) {
        return;
    }
    const uint8_t opcode = in_[0];
    opcodes_.push_back(opcode);
    // A command sent while busy is still logged in opcodes_ but has no effect. A status read has
    // already acted in answer.
    if (opcode == kReadStatus || busy()) {
        in_.clear();
        return;
    }
    const uint8_t word = part_ ? part_->wordProgramOpcode : 0;
    if (word != 0 && opcode == word) {
        // The first command has six bytes and sets the address; later ones have three and continue
        // from it. A first word at 0x101 goes to 0x100 and the next to 0x102. Write enable is
        // tested for the first word so that a refused one does not open a sequence.
        if (wordAddress_ && in_.size() == 3) {
            program(*wordAddress_, &in_[1], 2, false);
            *wordAddress_ += 2;
        } else if (!wordAddress_ && in_.size() == kAddressEnd + 2 && wel_) {
            const uint32_t address = addressOf(in_) & ~1u;
            program(address, &in_[kAddressEnd], 2, false);
            wordAddress_ = address + 2;
        }
    } else {
        switch (opcode) {
        case kEnableWriteStatus: ewsr_ = true; break;
        case kWriteStatus:
            if (in_.size() >= 2) {
                writeStatus(in_[1]);
            }
            break;
        case kPageProgram:
            // At least one data byte is required, which also keeps the index of the first data
            // byte valid.
            if (in_.size() > kAddressEnd) {
                command(opcode, addressOf(in_), &in_[kAddressEnd], (uint32_t)(in_.size() - kAddressEnd));
            }
            break;
        case kWriteEnable:
        case kWriteDisable: command(opcode, 0, nullptr, 0); break;
        default: {
            const SerialNorErase* e = eraseFor(opcode);
            // Without the size test, a unit erase cut short would hit address 0, because addressOf
            // returns 0 for it.
            if (e != nullptr && (e->unit == 0 || in_.size() >= kAddressEnd)) {
                erase(opcode, addressOf(in_));
            }
            break;
        }
        }
    }
    in_.clear();
}

uint32_t SerialNorPins::read() const {
    uint32_t value = value_ & ~(masks_.dataIn | masks_.grant);
    if (!selected_ || so_) {
        value |= masks_.dataIn;
    }
    // The grant is worked out on each read, so setGrantable shows here at once, while the chip
    // select reacts at the next write.
    if (masks_.request != 0 && (value_ & masks_.request) != 0 && grantable_) {
        value |= masks_.grant;
    }
    return value;
}

void SerialNorPins::write(uint32_t value) {
    const uint32_t old = value_;
    value_ = value & ~(masks_.dataIn | masks_.grant);
    // Dropping the request bit releases the chip like raising chip select does, and so ends the
    // running command.
    const bool granted = masks_.request == 0 || ((value & masks_.request) != 0 && grantable_);
    const bool selected = granted && (value & masks_.chipSelect) == 0;
    if (selected_ && !selected) {
        chip_.deselect();
    }
    if (!selected_ && selected) {
        chip_.select();
        // Restarting the counters on selection keeps bytes aligned even if the previous command
        // stopped in mid-byte.
        bitsIn_ = 0;
        bitsOut_ = 0;
        shift_ = 0;
        out_ = 0xFF;
        so_ = true;
    }
    selected_ = selected;
    if (!selected) {
        return;
    }
    const bool rising = (old & masks_.clock) == 0 && (value & masks_.clock) != 0;
    const bool falling = (old & masks_.clock) != 0 && (value & masks_.clock) == 0;
    if (rising) {
        shift_ = (uint8_t)(shift_ << 1 | ((value & masks_.dataOut) != 0 ? 1 : 0));
        // The eighth rising edge delivers the byte before the eighth falling edge asks for
        // answer(1), so the chip knows the opcode by then. That edge puts out bit 7 of the answer
        // and the ninth puts out bit 6.
        if (++bitsIn_ % 8 == 0) {
            chip_.receive(shift_);
            shift_ = 0;
        }
    }
    if (falling) {
        ++bitsOut_;
        if (bitsOut_ % 8 == 0) {
            out_ = chip_.answer(bitsOut_ / 8);
        }
        so_ = ((out_ >> (7 - bitsOut_ % 8)) & 1) != 0;
    }
}

void applySerialNorKnobs(SerialNorChip& chip, const ChipKnobReader& fault) {
    SerialNorFaults& f = chip.faults();
    f.extraBusyReads = (uint32_t)fault("nor_busy_reads");
    f.eraseFails = fault("nor_erase_fail") != 0;
    const uint32_t failAt = (uint32_t)fault("nor_program_fail_at");
    // The knobs are applied on every access, and failProgramAt restarts the program count. Calling
    // it for an unchanged value would keep the count from reaching N.
    if (failAt != f.failingPage) {
        chip.failProgramAt(failAt);
    }
}

uint8_t serialNorPowerOnStatus(const ChipKnobReader& fault) { return (uint8_t)fault("nor_protect_at_power_on"); }

}  // namespace hostsim
