// The management-pin decoder of the oldest copper part.
#include "model/vosk/vosk_mdio_pins.h"

namespace hostsim::vosk {

namespace {
constexpr uint32_t kHeaderBits = 14;       // start, operation, address, register
constexpr uint32_t kWriteTailBits = 18;    // turnaround and data
constexpr uint32_t kReadAnswerEdges = 18;  // turnaround, 16 data bits, then the release
constexpr uint32_t kOpRead = 0x2;
constexpr uint32_t kOpWrite = 0x1;
}  // namespace

void MdioPins::drive(bool clock, bool data, bool dataIsOutput, const MdioTarget& target) {
    const bool rising = clock && !clock_;
    clock_ = clock;
    if (rising) {
        rise(data, dataIsOutput, target);
    }
}

void MdioPins::rise(bool data, bool dataIsOutput, const MdioTarget& target) {
    if (state_ == State::ReadAnswer) {
        // The PHY drives the pin whatever the host does with its own direction bit.
        ++bits_;
        if (bits_ == 1) {
            driving_ = true;
            driveBit_ = false;  // turnaround
        } else if (bits_ < kReadAnswerEdges) {
            driving_ = true;
            driveBit_ = ((answer_ >> (17 - bits_)) & 1) != 0;
        } else {
            driving_ = false;
            restart();
        }
        return;
    }
    if (!dataIsOutput) {
        restart();  // nothing clocked in: the host is not talking
        return;
    }
    switch (state_) {
    case State::Preamble:
        if (data) {
            ++ones_;
            return;
        }
        if (ones_ < kMdioPreambleBits) {
            ones_ = 0;
            return;
        }
        // The start's first bit.
        state_ = State::Header;
        bits_ = 1;
        shift_ = 0;
        return;
    case State::Header:
        shift_ = shift_ << 1 | (data ? 1 : 0);
        ++bits_;
        if (bits_ < kHeaderBits) {
            return;
        }
        {
            const uint32_t start = (shift_ >> 12) & 0x1;  // the second start bit (the first was 0)
            const uint32_t op = (shift_ >> 10) & 0x3;
            address_ = (shift_ >> 5) & 0x1F;
            reg_ = shift_ & 0x1F;
            if (start != 1 || (op != kOpRead && op != kOpWrite)) {
                restart();
                return;
            }
            if (op == kOpRead) {
                uint16_t value = 0xFFFF;
                if (!target.read || !target.read(address_, reg_, &value)) {
                    value = 0xFFFF;
                }
                answer_ = value;
                state_ = State::ReadAnswer;
                bits_ = 0;
                ++frames_;
                return;
            }
            state_ = State::WriteData;
            bits_ = 0;
            shift_ = 0;
        }
        return;
    case State::WriteData:
        shift_ = shift_ << 1 | (data ? 1 : 0);
        ++bits_;
        if (bits_ < kWriteTailBits) {
            return;
        }
        if (((shift_ >> 16) & 0x3) == 0x2 && target.write) {
            target.write(address_, reg_, (uint16_t)(shift_ & 0xFFFF));
        }
        ++frames_;
        restart();
        return;
    case State::ReadAnswer: return;
    }
}

}  // namespace hostsim::vosk
