// The bit-banged I2C bus of the gqm-class MACs and the devices on it.
#include "model/vosk/vosk_i2c_bus.h"

namespace hostsim::vosk {

void I2cBus::attach(uint8_t address, Bytes* registers) {
    if (registers == nullptr) {
        devices_.erase((uint8_t)(address & 0xFE));
    } else {
        devices_[(uint8_t)(address & 0xFE)] = registers;
    }
}

bool I2cBus::dataLine() const {
    if (acking_) {
        return false;
    }
    if (sending_) {
        return ((out_ >> (7 - bit_)) & 1) != 0 &&
               ((value_ & kI2cParamsDataReleased) != 0 || (value_ & kI2cParamsDataOut) != 0);
    }
    return (value_ & kI2cParamsDataReleased) != 0 || (value_ & kI2cParamsDataOut) != 0;
}

uint32_t I2cBus::read() {
    uint32_t v = value_ & ~(kI2cParamsDataIn | kI2cParamsClockIn);
    if (dataLine()) {
        v |= kI2cParamsDataIn;
    }
    if (clock_) {
        if (held_ > 0) {
            --held_;
        } else {
            v |= kI2cParamsClockIn;
        }
    }
    return v;
}

void I2cBus::write(uint32_t value) {
    const bool before = dataLine();
    value_ = value & ~(kI2cParamsDataIn | kI2cParamsClockIn);
    const bool clock = (value & kI2cParamsClockOut) != 0;
    if (clock && !clock_) {
        clock_ = true;
        held_ = stretch_;
        rise();
    } else if (!clock && clock_) {
        clock_ = false;
        fall();
    }
    const bool after = dataLine();
    if (clock_ && before != after && !acking_ && !sending_) {
        if (!after) {  // start (or repeated start)
            state_ = State::Address;
            bit_ = 0;
            shift_ = 0;
        } else {  // stop
            state_ = State::Idle;
        }
    }
}

void I2cBus::rise() {
    // The receiving side samples the data line while the clock is high: a received bit is
    // counted at its rise, a sent one at its fall.
    if (acking_ || sending_) {
        return;
    }
    if (state_ == State::MasterAck) {
        // A no-acknowledge ends the read; an acknowledge asks for the next byte.
        state_ = dataLine() ? State::Ignore : State::ReadData;
        return;
    }
    if (state_ == State::Address || state_ == State::Offset || state_ == State::WriteData) {
        shift_ = (uint8_t)(shift_ << 1 | (dataLine() ? 1 : 0));
        ++bit_;
    }
}

void I2cBus::fall() {
    if (acking_) {
        // The ninth clock is over: release the line and go on.
        acking_ = false;
        bit_ = 0;
        shift_ = 0;
        if (state_ == State::ReadData) {
            out_ = (*device_)[offset_++];
            sending_ = true;
        }
        return;
    }
    if (sending_) {
        if (++bit_ == 8) {
            sending_ = false;
            bit_ = 0;
            state_ = State::MasterAck;
        }
        return;
    }
    if (state_ == State::ReadData) {
        // After the master's acknowledge the next byte goes out from this fall on.
        out_ = (*device_)[offset_++];
        sending_ = true;
        bit_ = 0;
        return;
    }
    if ((state_ != State::Address && state_ != State::Offset && state_ != State::WriteData) || bit_ < 8) {
        return;
    }
    switch (state_) {
    case State::Address: {
        auto it = devices_.find((uint8_t)(shift_ & 0xFE));
        if (it == devices_.end()) {
            state_ = State::Ignore;  // nobody acknowledges
            return;
        }
        device_ = it->second;
        state_ = (shift_ & 1) != 0 ? State::ReadData : State::Offset;
        break;
    }
    case State::Offset:
        offset_ = shift_;
        state_ = State::WriteData;
        break;
    case State::WriteData: (*device_)[offset_++] = shift_; break;
    default: break;
    }
    acking_ = true;
}

}  // namespace hostsim::vosk
