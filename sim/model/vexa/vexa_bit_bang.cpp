// Bit-bang pins and RDA access of the simulated 100-gigabit adapter.
#include "model/vexa/vexa_bit_bang.h"

namespace hostsim::vexa {

namespace {
// Turns single pin writes into SPI NOR commands and offers an indirect register window onto the
// same pins. Each pin write is compared with the previous one to find clock edges and the release
// of the chip. Sampled bits build up the command bytes, read answers are fetched byte by byte
// during clocking, and commands that change the chip run at release. On the RDA side the request
// and data registers are filled first, since the command write checks them and then moves the
// data.
constexpr uint32_t kPinChipReleased = 0x02;
constexpr uint32_t kPinClock = 0x08;
constexpr uint32_t kPinDataIn = 0x20;
constexpr uint32_t kRdaBusy = 0x80000000u;
constexpr uint32_t kRdaWrite = 0x80000004u;
constexpr uint32_t kRdaRead = 0x80000103u;
constexpr uint32_t kRdaStatusError = 0x80000000u;
constexpr uint32_t kRdaRequestWrite = 0xC0020002u;
constexpr uint32_t kRdaRequestRead = 0xC0000002u;
constexpr uint32_t kRdaRequest1 = 0x001C000Fu;
constexpr uint32_t kRdaRequest2 = 0x00000300u;
constexpr uint32_t kRdaErrorCode = 5u << 27;

uint32_t address(const std::vector<uint8_t>& in) {
    // Byte 0 is the opcode, so the bytes 03 01 02 03 give address 0x010203.
    return in.size() >= 4 ? (uint32_t)in[1] << 16 | (uint32_t)in[2] << 8 | in[3] : 0;
}
}  // namespace

// The byte the chip shifts out while the host clocks in byte `index` of the command.
uint8_t BitBangPins::answerByte(size_t index) {
    if (in_.empty()) {
        return 0xFF;
    }
    const uint8_t opcode = in_[0];
    if (opcode == 0x05 && index >= 1) {
        uint8_t status = 0;
        nor_.command(0x05, 0, &status, 1);
        return status;
    }
    if (opcode == 0x9F && index >= 1 && index <= 3) {
        uint8_t capacity = 0;
        // Finds the smallest power of two that holds the chip: 0x1000000 bytes give 24, and a size
        // in between rounds up.
        while ((1ull << capacity) < chipSize_) {
            ++capacity;
        }
        const uint8_t id[3] = {kNorManufacturerId, kNorMemoryType, capacity};
        return id[index - 1];
    }
    if (opcode == 0x03 && index >= 4) {
        uint8_t data = 0xFF;
        // Index 4 is the first byte after the opcode and the address, so index 6 reads the start
        // address + 2.
        nor_.command(0x03, address(in_) + (uint32_t)(index - 4), &data, 1);
        return data;
    }
    return 0xFF;
}

void BitBangPins::finish() {
    if (!in_.empty()) {
        const uint8_t opcode = in_[0];
        switch (opcode) {
        case 0x06:
        case 0x04:
        case 0x60:
        case 0xC7: nor_.command(opcode, 0, nullptr, 0); break;
        case 0x20:
            if (in_.size() >= 4) {
                nor_.command(opcode, address(in_), nullptr, 0);
            }
            break;
        case 0x02:
            // A page program without data bytes is dropped, which also keeps in_[4] within the
            // vector.
            if (in_.size() > 4) {
                nor_.command(opcode, address(in_), &in_[4], (uint32_t)(in_.size() - 4));
            }
            break;
        default: break;  // reads and status reads acted while they were clocked
        }
    }
    // Bits of an incomplete last byte are discarded here, so the next command starts on a byte
    // boundary.
    in_.clear();
    bits_ = 0;
    shift_ = 0;
    so_ = true;
}

void BitBangPins::write(uint32_t value) {
    const bool wasSelected = (pins_ & kPinChipReleased) == 0;
    // Clearing the enable bit while CE# is low also ends the command, because selection needs both
    // bits.
    const bool selected = (value & 0x01) != 0 && (value & kPinChipReleased) == 0;
    const bool rising = (pins_ & kPinClock) == 0 && (value & kPinClock) != 0;
    // Bit 7 is masked off since read() supplies it from so_; the edges above must be worked out
    // before the old pins are overwritten.
    pins_ = value & 0x7F;
    if (wasSelected && !selected) {
        finish();
        return;
    }
    if (!selected || !rising) {
        return;
    }
    if (bits_ % 8 == 0) {
        // Fetched on the first bit of a byte, so the answer depends on the complete bytes before
        // it.
        out_ = answerByte(in_.size());
    }
    so_ = (out_ & (0x80 >> (bits_ % 8))) != 0;
    shift_ = (uint8_t)(shift_ << 1 | ((value & kPinDataIn) != 0 ? 1 : 0));
    if (++bits_ % 8 == 0) {
        in_.push_back(shift_);
        shift_ = 0;
    }
}

uint32_t RdaAccess::read(uint32_t offset) const {
    switch (offset) {
    case kRegRdaCommand: return 0;  // transfers finish at once
    case kRegRdaStatus: return status_;
    case kRegRdaRequest0: return request_[0];
    case kRegRdaRequest1: return request_[1];
    case kRegRdaRequest2: return request_[2];
    case kRegRdaDataOutLow: return dataOut_[0];
    case kRegRdaDataOutHigh: return dataOut_[1];
    case kRegRdaError: return error_;
    case kRegRdaDataInLow: return dataIn_[0];
    case kRegRdaDataInHigh: return dataIn_[1];
    default: return 0;
    }
}

void RdaAccess::write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegRdaRequest0: request_[0] = value; return;
    case kRegRdaRequest1: request_[1] = value; return;
    case kRegRdaRequest2: request_[2] = value; return;
    case kRegRdaDataOutLow: dataOut_[0] = value; return;
    case kRegRdaDataOutHigh: dataOut_[1] = value; return;
    case kRegRdaCommand: break;
    default: return;
    }
    if ((value & kRdaBusy) == 0) {
        return;
    }
    status_ = 0;
    error_ = 0;
    const bool write = value == kRdaWrite;
    const bool wellFormed = (write || value == kRdaRead) &&
                            request_[0] == (write ? kRdaRequestWrite : kRdaRequestRead) &&
                            request_[1] == kRdaRequest1 && request_[2] == kRdaRequest2;
    if (!wellFormed) {
        status_ = kRdaStatusError;
        return;
    }
    // A malformed request has already returned, so it does not use up a count of the knob; a
    // transfer failed here leaves the pins untouched.
    if (takeKnob_("rda_error")) {
        error_ = kRdaErrorCode;
        return;
    }
    if (write) {
        pins_.write(dataOut_[0] & 0xFF);
    } else {
        dataIn_[0] = pins_.read();
        dataIn_[1] = 0;
    }
}

}  // namespace hostsim::vexa
