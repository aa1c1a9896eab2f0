// The SPI flash controller and the SPI NOR chip of the simulated 100-gigabit adapter.
#include "model/vexa/vexa_spi_flash.h"

#include <cstring>

namespace hostsim::vexa {

uint32_t SpiController::read(uint32_t offset) {
    switch (offset) {
    case kRegSpiCommand: return command_;
    case kRegSpiAddress: return address_;
    case kRegSpiCount: return count_;
    case kRegSpiControl:
        // Transfers finish at once, unless a knob keeps the controller busy a while.
        return takeKnob_("spi_busy") ? control_ | kSpiBusy : control_ & ~kSpiBusy;
    case kRegSpiStatus: return status_;
    case kRegSpiReadData: {
        if (readFifo_.empty()) {
            // Reading past the last queued word returns all ones and leaves the empty queue
            // untouched.
            return 0xFFFFFFFFu;
        }
        const uint32_t v = readFifo_.front();
        readFifo_.pop_front();
        return v;
    }
    default: return 0;
    }
}

void SpiController::write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegSpiCommand: command_ = value; break;
    case kRegSpiAddress: address_ = value; break;
    case kRegSpiCount: count_ = value; break;
    case kRegSpiStatus: status_ = value; break;
    case kRegSpiWriteData: writeFifo_.push_back(value); break;
    case kRegSpiControl:
        control_ = value;
        // The transfer runs inside this register write, so command, address, count and write data
        // must be in place before bits 0, 1 and 31 are set together. Other control values are just
        // stored.
        if ((value & 0x3) == 0x3 && (value & kSpiBusy) != 0) {
            start(value);
        }
        break;
    default: break;
    }
}

bool SpiController::waitWhileWriting() {
    for (int i = 0; i < 1000; ++i) {
        uint8_t s = 0;
        // By the chip's rule that one status read ends a write, the second poll sees bit 0 clear.
        // Running out of polls makes start report the SPI error bit.
        nor_.command(0x05, 0, &s, 1);
        if ((s & 1) == 0) {
            return true;
        }
    }
    return false;
}

void SpiController::start(uint32_t control) {
    status_ = 0;
    readFifo_.clear();
    const bool isRead = (control & 0xC0000000u) == 0x80000000u;
    // Eight bytes at 0x38 end at 0x3F and stay in window 0; at 0x3C they end at 0x43, in window 1,
    // and fail. The zero test comes first because count_ - 1 would wrap.
    const bool windowOk = count_ > 0 && count_ <= kSpiWindow && count_ % 4 == 0 &&
                          (address_ / kSpiWindow) == ((address_ + count_ - 1) / kSpiWindow);
    // The 64-bit sum keeps an address near the top of the range from wrapping to a small one. An
    // unreachable chip ends the test before spi_error loses a use.
    if (!reachable_() || takeKnob_("spi_error") || (endsAtChip_ && (uint64_t)address_ + count_ > chipSize_)) {
        status_ = kSpiStatusError;
        writeFifo_.clear();
        return;
    }
    if (takeKnob_("spi_size_mismatch")) {
        status_ = kSpiStatusSizeMismatch;
        writeFifo_.clear();
        return;
    }
    if (isRead) {
        const uint32_t dwords = (control >> 8) & 0xFF;
        // A control value of 0x80001003 carries 0x10, or 16 dwords, and so agrees with a count of
        // 64.
        if (command_ != kSpiCommandRead || !windowOk || dwords * 4 != count_) {
            status_ = kSpiStatusSizeMismatch;
            return;
        }
        std::vector<uint8_t> data(count_);
        if (!waitWhileWriting() || !nor_.command(0x03, address_, data.data(), count_)) {
            status_ = kSpiStatusError;
            return;
        }
        for (uint32_t i = 0; i < count_; i += 4) {
            uint32_t v;
            memcpy(&v, &data[i], 4);
            readFifo_.push_back(v);
        }
        return;
    }
    if (command_ == kSpiCommandErase) {
        // The chip ignores commands while it writes, hence the wait before write enable; the wait
        // at the end leaves it idle for the next transfer.
        if (!waitWhileWriting() || !nor_.command(0x06, 0, nullptr, 0) || !nor_.command(0x20, address_, nullptr, 0) ||
            !waitWhileWriting()) {
            status_ = kSpiStatusError;
        }
        writeFifo_.clear();
        return;
    }
    if (command_ != kSpiCommandWrite || !windowOk || writeFifo_.size() < (count_ + 3) / 4) {
        status_ = kSpiStatusSizeMismatch;
        writeFifo_.clear();
        return;
    }
    // The queue may hold more words than the count needs; the program command takes the first
    // count_ bytes and the rest are dropped.
    std::vector<uint8_t> data(writeFifo_.size() * 4);
    for (size_t i = 0; i < writeFifo_.size(); ++i) {
        memcpy(&data[i * 4], &writeFifo_[i], 4);
    }
    writeFifo_.clear();
    if (!waitWhileWriting() || !nor_.command(0x06, 0, nullptr, 0) ||
        !nor_.command(0x02, address_, data.data(), count_) || !waitWhileWriting()) {
        status_ = kSpiStatusError;
    }
}

}  // namespace hostsim::vexa
