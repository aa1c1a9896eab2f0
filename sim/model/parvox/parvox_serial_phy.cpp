// The simulated external serial PHY on a 10-gigabit function's I2C bus.
#include "model/parvox/parvox_serial_phy.h"

namespace hostsim::parvox {

namespace {

// Puts a register-based PHY on the I2C bus ahead of an optional next peripheral, to which traffic
// for other addresses is forwarded. A write phase gathers bytes in request_; the fifth byte may
// commit a register write, while a read phase after three bytes builds answer_ for transmit().
// count_ serves both directions, so addressed() must run before either begins.
constexpr uint8_t kReadBit = 0x01;
constexpr uint32_t kWriteLength = 5;        // register high, low, value high, low, checksum
constexpr uint32_t kReadRequestLength = 3;  // register high, low, checksum

// The inverted ones'-complement sum of the bytes (the carry added back in).
uint8_t xsum(const uint8_t* bytes, uint32_t count) {
    uint32_t total = 0;
    for (const uint8_t* b = bytes; b != bytes + count; ++b) {
        total += *b;
        total = (total >> 8) + (total & 0xFF);
    }
    return (uint8_t)(total ^ 0xFF);
}

uint16_t requestedRegister(const std::array<uint8_t, 5>& request) {
    return (uint16_t)((uint16_t)(request[0] >> 1) << 8 | request[1]);
}

}  // namespace

uint8_t SerialPhy::address() const { return serialPhyAddress(placement_()); }

bool SerialPhy::answers(uint8_t device) const {
    // Address 0 means the PHY is absent, so it claims nothing then. When both devices share an
    // address, the PHY wins.
    return (device != 0 && device == address()) || (next_ != nullptr && next_->answers(device));
}

void SerialPhy::addressed(uint8_t device, bool read) {
    if (device != address()) {
        if (next_ != nullptr) {
            next_->addressed(device, read);
        }
        return;
    }
    if (read) {
        // Bytes left from the preceding write phase are judged before count_ is cleared. Any other
        // length, a clear read bit or a bad checksum answers 0xFF three times.
        const bool asked =
            count_ == kReadRequestLength && (request_[0] & kReadBit) != 0 && xsum(request_.data(), 2) == request_[2];
        const uint16_t v = asked ? value(requestedRegister(request_)) : 0xFFFF;
        answer_ = {(uint8_t)(v >> 8), (uint8_t)(v & 0xFF), 0};
        answer_[2] = asked ? xsum(answer_.data(), 2) : 0xFF;
    }
    count_ = 0;
}

void SerialPhy::receive(uint8_t device, uint8_t byte) {
    if (device != address()) {
        if (next_ != nullptr) {
            next_->receive(device, byte);
        }
        return;
    }
    if (count_ < request_.size()) {
        request_[count_] = byte;
    }
    // The exact match on the fifth byte commits a write at most once per transfer; further bytes
    // are ignored.
    if (++count_ != kWriteLength || (request_[0] & kReadBit) != 0 || xsum(request_.data(), 4) != request_[4]) {
        return;
    }
    registers_.write(requestedRegister(request_), (uint16_t)(request_[2] << 8 | request_[3]));
}

uint8_t SerialPhy::transmit(uint8_t device) {
    if (device != address()) {
        return next_ != nullptr ? next_->transmit(device) : 0xFF;
    }
    return count_ < answer_.size() ? answer_[count_++] : 0xFF;
}

}  // namespace hostsim::parvox
