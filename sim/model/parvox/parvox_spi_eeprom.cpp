// The simulated serial EEPROM's SPI protocol.
#include "model/parvox/parvox_spi_eeprom.h"

namespace hostsim::parvox {

namespace {

uint8_t baseOpcode(uint8_t opcode) { return (uint8_t)(opcode & ~kSpiAddress8); }

}  // namespace

bool SpiEeprom::busy() const { return now_() < busyUntil_; }

uint8_t SpiEeprom::status() const {
    return (uint8_t)((busy() ? kSpiStatusBusy : 0) | (writeEnabled_ ? kSpiStatusWriteEnabled : 0));
}

bool SpiEeprom::addressed() const {
    const uint8_t op = baseOpcode(opcode_);
    return rises_ >= 8 && (op == kSpiRead || op == kSpiWrite);
}

uint32_t SpiEeprom::headerBits() const { return 8 + (addressed() ? geometry_.addressBits : 0); }

void SpiEeprom::select() {
    selected_ = true;
    ignored_ = false;
    rises_ = 0;
    opcode_ = 0;
    address_ = 0;
    shift_ = 0;
    dataBytes_ = 0;
    page_.clear();
}

void SpiEeprom::deselect() {
    selected_ = false;
    if (ignored_ || rises_ < 8) {
        return;
    }
    const uint8_t op = baseOpcode(opcode_);
    if (opcode_ == kSpiWriteEnable && rises_ == 8) {
        writeEnabled_ = true;
    } else if (opcode_ == kSpiWriteDisable && rises_ == 8) {
        writeEnabled_ = false;
    } else if (op == kSpiWrite && writeEnabled_ && !page_.empty()) {
        if (!program_ || program_()) {
            for (const auto& [address, value] : page_) {
                store_.setByte(address, value);
            }
        }
        writeEnabled_ = false;
        busyUntil_ = now_() + kEepromWriteCycleNs;
    }
    page_.clear();
}

void SpiEeprom::rise(bool dataIn) {
    const uint32_t index = rises_++;
    if (index < 8) {
        opcode_ = (uint8_t)(opcode_ << 1 | (dataIn ? 1 : 0));
        if (index == 7 && opcode_ != kSpiReadStatus && busy()) {
            ignored_ = true;  // the chip takes nothing but the status read while it writes
        }
        return;
    }
    if (ignored_ || !addressed()) {
        return;
    }
    const uint32_t header = headerBits();
    if (index < header) {
        address_ = address_ << 1 | (dataIn ? 1 : 0);
        if (index + 1 == header && geometry_.addressBits == 8) {
            address_ |= (opcode_ & kSpiAddress8) != 0 ? 0x100 : 0;
        }
        return;
    }
    if (baseOpcode(opcode_) != kSpiWrite) {
        return;  // a read: the chip talks, the input is not looked at
    }
    shift_ = shift_ << 1 | (dataIn ? 1 : 0);
    if ((index + 1 - header) % 8 == 0) {
        // The byte goes into the page buffer; the address wraps inside the page.
        const uint32_t page = geometry_.pageBytes;
        const uint32_t base = address_ & ~(page - 1);
        const uint32_t at = (base + ((address_ + dataBytes_) & (page - 1))) % store_.bytes();
        page_[at] = (uint8_t)shift_;
        shift_ = 0;
        ++dataBytes_;
    }
}

void SpiEeprom::drive(bool clock, bool deselected, bool dataIn, const SpiGeometry& geometry) {
    if (!selected_) {
        geometry_ = geometry;
    }
    if (!deselected && !selected_) {
        select();
    }
    if (selected_ && clock && !clock_) {
        rise(dataIn);
    }
    clock_ = clock;
    if (deselected && selected_) {
        deselect();
    }
}

bool SpiEeprom::dataOut() const {
    if (!selected_ || ignored_ || rises_ < 8) {
        return false;
    }
    const uint8_t op = baseOpcode(opcode_);
    if (opcode_ != kSpiReadStatus && op != kSpiRead) {
        return false;
    }
    // The bit on the pin: presented after the fall that follows the header's last bit and
    // moved on at every fall, so while the clock is high it is the one just clocked.
    const int64_t index = (int64_t)rises_ - (clock_ ? 1 : 0) - (int64_t)headerBits();
    if (index < 0) {
        return false;
    }
    const uint8_t byte = opcode_ == kSpiReadStatus ? status() : store_.byte(address_ + (uint32_t)(index / 8));
    return ((byte >> (7 - index % 8)) & 1) != 0;
}

}  // namespace hostsim::parvox
