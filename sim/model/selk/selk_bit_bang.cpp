// The bit-banged SPI lines of the simulated 40-gigabit adapter.
#include "model/selk/selk_bit_bang.h"

namespace hostsim::selk {

namespace {

constexpr uint8_t kRead = 0x03;
constexpr uint8_t kStatus = 0x05;
constexpr uint8_t kIdentify = 0x9F;
constexpr uint8_t kProgram = 0x02;
constexpr uint8_t kSectorErase = 0x20;
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kEnableWriteStatus = 0x50;
constexpr size_t kAddressBytes = 3;

uint32_t addressOf(const std::vector<uint8_t>& in) {
    return in.size() > kAddressBytes ? (uint32_t)in[1] << 16 | (uint32_t)in[2] << 8 | in[3] : 0;
}

}  // namespace

// `index` is the number of whole bytes clocked in so far, opcode included, so index 0 has no
// answer yet and reads as 0xFF. The status is asked of the chip again for each byte, so a host
// that stays selected and polls can see it change.
uint8_t BitBangLines::answerByte(size_t index) {
    if (in_.empty()) {
        return 0xFF;
    }
    const uint8_t opcode = in_[0];
    if (opcode == kStatus && index >= 1) {
        uint8_t status = 0;
        nor_.command(kStatus, 0, &status, 1);
        return status;
    }
    if (opcode == kIdentify && index >= 1 && index <= 3) {
        // Rounded up to a power of two: 0x800000 bytes give 23.
        uint8_t capacity = 0;
        while ((1ull << capacity) < chipSize_) {
            ++capacity;
        }
        const uint8_t id[3] = {(uint8_t)(jedecId_ >> 8), (uint8_t)jedecId_, capacity};
        return id[index - 1];
    }
    // Index 4 follows the opcode and three address bytes and reads the address itself; index 5
    // reads the byte after it, and so on for as long as the host clocks.
    if (opcode == kRead && index > kAddressBytes) {
        uint8_t data = 0xFF;
        nor_.command(kRead, addressOf(in_) + (uint32_t)(index - kAddressBytes - 1), &data, 1);
        return data;
    }
    return 0xFF;
}

void BitBangLines::finish() {
    if (!in_.empty()) {
        const uint8_t opcode = in_[0];
        if (opcode == kSectorErase && in_.size() > kAddressBytes) {
            nor_.command(opcode, addressOf(in_), nullptr, 0);
        } else if (opcode == kProgram && in_.size() > kAddressBytes + 1) {
            nor_.command(opcode, addressOf(in_), &in_[kAddressBytes + 1], (uint32_t)(in_.size() - kAddressBytes - 1));
        } else if (opcode == kWriteStatus || opcode == kEnableWriteStatus) {
            // The status write carries its byte: the chip's own byte form takes it.
            nor_.select();
            for (uint8_t byte : in_) {
                nor_.receive(byte);
            }
            nor_.deselect();
        } else if (opcode != kRead && opcode != kStatus && opcode != kIdentify) {
            nor_.command(opcode, 0, nullptr, 0);  // write enable/disable, bulk erase
        }
    }
    // The bits of an incomplete last byte are still in shift_ and are dropped here. With bits_
    // back at 0 the next command starts on a byte boundary.
    in_.clear();
    bits_ = 0;
    shift_ = 0;
    so_ = true;
}

void BitBangLines::drive(bool released, bool clock, bool dataOut) {
    if (selected_ && released) {
        finish();
    }
    selected_ = !released;
    const bool rising = !clock_ && clock;
    const bool falling = clock_ && !clock;
    // Taken over while the chip is released too, so that the first call after a selection is
    // compared with the line's real last level.
    clock_ = clock;
    if (!selected_) {
        return;
    }
    if (rising) {
        shift_ = (uint8_t)(shift_ << 1 | (dataOut ? 1 : 0));
        if (++bits_ % 8 == 0) {
            in_.push_back(shift_);
            shift_ = 0;
        }
    } else if (falling) {
        // After eight rising edges bits_ is 8, so the answer for index 1 is fetched and its top
        // bit shown; after the ninth the mask is 0x40.
        if (bits_ % 8 == 0) {
            out_ = answerByte(bits_ / 8);
        }
        so_ = (out_ & (0x80 >> (bits_ % 8))) != 0;
    }
}

}  // namespace hostsim::selk
