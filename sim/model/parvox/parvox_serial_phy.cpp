// The simulated external serial PHY on a 10-gigabit function's I2C bus.
#include "model/parvox/parvox_serial_phy.h"

#include <cstdio>

namespace hostsim::parvox {

namespace {

constexpr uint8_t kAddresses[] = {0, 0xB0, 0xBE};  // by the knob's value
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

uint8_t SerialPhy::address() const {
    const int64_t at = placement_();
    return at > 0 && at < (int64_t)sizeof(kAddresses) ? kAddresses[at] : 0;
}

bool SerialPhy::answers(uint8_t device) const {
    return (device != 0 && device == address()) || (next_ != nullptr && next_->answers(device));
}

uint16_t SerialPhy::value(uint16_t reg) const {
    if (reg == 0) {
        return kSerialPhyId;
    }
    const auto it = registers_.find(reg);
    return it == registers_.end() ? 0 : it->second;
}

void SerialPhy::addressed(uint8_t device, bool read) {
    if (device != address()) {
        if (next_ != nullptr) {
            next_->addressed(device, read);
        }
        return;
    }
    if (read) {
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
    if (++count_ != kWriteLength || (request_[0] & kReadBit) != 0 || xsum(request_.data(), 4) != request_[4]) {
        return;
    }
    const uint16_t reg = requestedRegister(request_);
    const uint16_t v = (uint16_t)(request_[2] << 8 | request_[3]);
    if (reg == kSerialPhyReload && v == kSerialPhyReloadKey) {
        registers_.clear();
        ++reloads_;
    } else if (reg != 0) {
        registers_[reg] = v;
    }
}

uint8_t SerialPhy::transmit(uint8_t device) {
    if (device != address()) {
        return next_ != nullptr ? next_->transmit(device) : 0xFF;
    }
    return count_ < answer_.size() ? answer_[count_++] : 0xFF;
}

nlohmann::json SerialPhy::report() const {
    nlohmann::json out;
    char text[16];
    std::snprintf(text, sizeof(text), "0x%02X", address());
    out["address"] = text;
    out["reloads"] = reloads_;
    nlohmann::json registers = nlohmann::json::object();
    for (const auto& [reg, v] : registers_) {
        if (v != 0) {
            char name[8];
            std::snprintf(name, sizeof(name), "0x%04X", reg);
            std::snprintf(text, sizeof(text), "0x%04X", v);
            registers[name] = text;
        }
    }
    out["registers"] = registers;
    return out;
}

}  // namespace hostsim::parvox
