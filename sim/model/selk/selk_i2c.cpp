// The bit-banged I2C bus and its checksummed combined transfers (see selk_i2c.h).
#include "model/selk/selk_i2c.h"

namespace hostsim::selk {

namespace {

constexpr uint16_t kRejectedAnswer = 0xBADA;
constexpr uint8_t kRejectedChecksum = 0xBD;
constexpr uint8_t kWriteAccepted = 0xFF;
constexpr uint8_t kWriteRefused = 0x00;
constexpr size_t kReadRequest = 3;   // high, low, checksum
constexpr size_t kWriteRequest = 5;  // high, low, data high, data low, checksum

}  // namespace

uint8_t i2cChecksum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i];
        sum = (sum & 0xFF) + (sum >> 8);
    }
    return (uint8_t)~sum;
}

const I2cBitBangBus::Device* I2cBitBangBus::deviceAt(uint8_t address) const {
    for (const Device& d : devices_) {
        const uint8_t at = d.address ? d.address() : kEepromPhyI2cAddress;
        if (at != 0 && at == address) {
            return &d;
        }
    }
    return nullptr;
}

uint32_t I2cBitBangBus::read(uint32_t stored) const {
    const bool sda = sdaHost_ && sdaDevice_;
    return (stored & ~(kPinDataIn | kPinClockIn)) | (sda ? kPinDataIn : 0) | (scl_ ? kPinClockIn : 0);
}

void I2cBitBangBus::drive(uint32_t value) {
    const bool enabled = (value & kPinBitBang) != 0;
    const bool scl = !enabled || (value & (kPinClockReleased | kPinClock)) != 0;
    const bool sdaHost = !enabled || (value & kPinDataReleased) != 0 || (value & kPinData) != 0;
    const bool sdaBefore = sdaHost_ && sdaDevice_;
    const bool sdaAfter = sdaHost && sdaDevice_;
    const bool sclBefore = scl_;
    scl_ = scl;
    sdaHost_ = sdaHost;
    if (sclBefore && scl && sdaBefore && !sdaAfter) {  // START (or a repeated one)
        phase_ = Phase::Receive;
        addressed_ = false;
        bits_ = 0;
        shift_ = 0;
        sdaDevice_ = true;
        return;
    }
    if (sclBefore && scl && !sdaBefore && sdaAfter) {  // STOP
        phase_ = Phase::Idle;
        sdaDevice_ = true;
        request_.clear();
        return;
    }
    if (!sclBefore && scl) {  // rising edge: the bit on the line is taken
        if (phase_ == Phase::Receive) {
            shift_ = (uint8_t)(shift_ << 1 | (sdaAfter ? 1 : 0));
            ++bits_;
        }
        return;
    }
    if (!(sclBefore && !scl)) {
        return;
    }
    // Falling edge: the device changes what it drives.
    switch (phase_) {
    case Phase::Receive:
        if (bits_ == 8) {
            byteReceived();
        }
        break;
    case Phase::AckOut:
        sdaDevice_ = true;
        if (readDirection_) {
            phase_ = Phase::Transmit;
            bits_ = 0;
            sdaDevice_ = answerAt_ < answer_.size() ? ((answer_[answerAt_] >> 7) & 1) != 0 : true;
        } else {
            phase_ = Phase::Receive;
            bits_ = 0;
            shift_ = 0;
        }
        break;
    case Phase::Transmit:
        ++bits_;
        if (bits_ < 8 && answerAt_ < answer_.size()) {
            sdaDevice_ = ((answer_[answerAt_] >> (7 - bits_)) & 1) != 0;
        } else {
            sdaDevice_ = true;  // the host's acknowledge bit
            phase_ = Phase::AckIn;
        }
        break;
    case Phase::AckIn:
        ++answerAt_;
        bits_ = 0;
        if (answerAt_ < answer_.size()) {
            phase_ = Phase::Transmit;
            sdaDevice_ = ((answer_[answerAt_] >> 7) & 1) != 0;
        } else {
            phase_ = Phase::Ignore;
            sdaDevice_ = true;
        }
        break;
    default: break;
    }
}

void I2cBitBangBus::byteReceived() {
    const uint8_t byte = shift_;
    bits_ = 0;
    shift_ = 0;
    if (!addressed_) {
        addressed_ = true;
        const Device* device = deviceAt(byte & 0xFE);
        if (device == nullptr || device->nack()) {
            phase_ = Phase::Ignore;
            return;
        }
        if (device != active_) {
            request_.clear();  // a request belongs to the device it was sent to
        }
        active_ = device;
        readDirection_ = (byte & 1) != 0;
        if (readDirection_) {
            prepareAnswer();
        } else {
            request_.clear();
        }
    } else {
        if (active_->nack()) {
            phase_ = Phase::Ignore;
            return;
        }
        request_.push_back(byte);
    }
    sdaDevice_ = false;  // acknowledge
    phase_ = Phase::AckOut;
}

void I2cBitBangBus::prepareAnswer() {
    answer_.clear();
    answerAt_ = 0;
    const bool read = request_.size() == kReadRequest && (request_[0] & 1) != 0;
    const bool write = request_.size() == kWriteRequest && (request_[0] & 1) == 0;
    const size_t covered = request_.empty() ? 0 : request_.size() - 1;
    const bool checksumGood = (read || write) && i2cChecksum(request_.data(), covered) == request_.back() &&
                              !active_->consume("i2c_xsum_reject");
    const uint16_t reg = request_.size() >= 2 ? (uint16_t)((request_[0] & 0xFE) << 7 | request_[1]) : 0;
    if (!checksumGood) {
        ++rejected_;
    }
    if (read && checksumGood) {
        const uint16_t value = active_->read(reg);
        const uint8_t data[2] = {(uint8_t)(value >> 8), (uint8_t)value};
        answer_ = {data[0], data[1], i2cChecksum(data, 2)};
        ++transfers_;
    } else if (write && checksumGood) {
        active_->write(reg, (uint16_t)(request_[2] << 8 | request_[3]));
        answer_ = {kWriteAccepted};
        ++transfers_;
    } else if (write) {
        answer_ = {kWriteRefused};
    } else {
        answer_ = {(uint8_t)(kRejectedAnswer >> 8), (uint8_t)kRejectedAnswer, kRejectedChecksum};
    }
    request_.clear();
}

}  // namespace hostsim::selk
