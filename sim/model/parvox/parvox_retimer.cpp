// The simulated retimer of the TQF_x SFP board and its port expander.
#include "model/parvox/parvox_retimer.h"

namespace hostsim::parvox {

namespace {

// Emulates two I2C slaves in one object: a retimer with checksummed register transfers and a port
// expander whose output and configuration bytes decide whether that retimer is in reset.
// addressed() opens each phase, and for a retimer read it turns the bytes collected by the
// preceding write phase into an answer; receive() takes bytes in and transmit() hands them out. A
// stored expander byte goes through expanderChanged(), which clears the retimer's registers on
// entry to reset and stamps the release time its load delay is measured from.
constexpr uint8_t kReadFlag = 0x01;
constexpr uint32_t kWriteBytes = 5;  // high, low, value high, value low, checksum
constexpr uint32_t kReadSetUpBytes = 3;
constexpr uint8_t kExpanderInput = 0;
constexpr uint8_t kExpanderOutput = 1;
constexpr uint8_t kExpanderConfiguration = 3;

// The transfer's checksum: the inverted one's-complement sum of the bytes.
uint8_t checksumOf(const uint8_t* bytes, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += bytes[i];
        // Folding after each byte keeps the sum within 8 bits: 0xFF then 0x02 gives 0x101, folds
        // to 0x02, and the result is 0xFD.
        sum = (sum & 0xFF) + (sum >> 8);
    }
    return (uint8_t)~sum;
}

// The flag in bit 0 is shifted out, so 0x03, 0x81 names register 0x0181.
uint16_t registerOf(uint8_t high, uint8_t low) { return (uint16_t)((high >> 1) << 8 | low); }

}  // namespace

bool RetimerBoard::answers(uint8_t device) const { return device == kRetimerAddress || device == kPortExpanderAddress; }

bool RetimerBoard::inReset() const {
    return (expander_[kExpanderConfiguration] & kExpanderRetimerResetPin) == 0 &&
           (expander_[kExpanderOutput] & kExpanderRetimerResetPin) == 0;
}

void RetimerBoard::expanderChanged() {
    const bool reset = inReset();
    // Only the edges count: rewriting the expander while reset is held neither clears again nor
    // moves the release time.
    if (reset && !wasInReset_) {
        registers_.clear();
        ++resets_;
    } else if (!reset && wasInReset_) {
        releasedAtNs_ = around_.nowNs();
    }
    wasInReset_ = reset;
}

uint16_t RetimerBoard::retimerRegister(uint16_t reg) {
    // With no reset so far the part counts as loaded from the start.
    const bool loaded = !inReset() && (resets_ == 0 || around_.nowNs() - releasedAtNs_ >= kRetimerLoadNs);
    switch (reg) {
    case kRetimerEfuseStatus: return loaded ? 1 : 0;
    case kRetimerEepromStatus: return loaded && !(around_.eepromBad && around_.eepromBad()) ? 1 : 0;
    default: break;
    }
    if (inReset()) {
        return 0;
    }
    const auto it = registers_.find(reg);
    return it == registers_.end() ? 0 : it->second;
}

void RetimerBoard::addressed(uint8_t device, bool read) {
    if (device == kPortExpanderAddress) {
        if (!read) {
            expanderBytes_ = 0;  // the offset written last stays for a read
        }
        return;
    }
    if (!read) {
        count_ = 0;
        return;
    }
    // count_ still holds the length of the write phase here; it becomes the transmit index only
    // once zeroed below.
    if (count_ == kReadSetUpBytes && (bytes_[0] & kReadFlag) != 0 && checksumOf(bytes_.data(), 2) == bytes_[2]) {
        readRegister_ = registerOf(bytes_[0], bytes_[1]);
        const uint16_t value = retimerRegister(readRegister_);
        answer_ = {(uint8_t)(value >> 8), (uint8_t)value, 0};
        answer_[2] = checksumOf(answer_.data(), 2);
    } else {
        // The right checksum of 0xFF, 0xFF is 0x00, so the host can tell this refusal from data.
        answer_ = {0xFF, 0xFF, 0xFF};
    }
    count_ = 0;
}

void RetimerBoard::receive(uint8_t device, uint8_t byte) {
    if (device == kPortExpanderAddress) {
        if (expanderBytes_++ == 0) {
            expanderOffset_ = byte & 3;
            return;
        }
        if (expanderOffset_ != kExpanderInput) {
            expander_[expanderOffset_] = byte;
            expanderChanged();
        }
        expanderOffset_ = (uint8_t)((expanderOffset_ + 1) & 3);
        return;
    }
    // Excess bytes are counted but not stored, so a long transfer cannot overrun the buffer.
    if (count_ < bytes_.size()) {
        bytes_[count_] = byte;
    }
    ++count_;
    if (count_ == kWriteBytes && (bytes_[0] & kReadFlag) == 0 && checksumOf(bytes_.data(), 4) == bytes_[4] &&
        !inReset()) {
        registers_[registerOf(bytes_[0], bytes_[1])] = (uint16_t)(bytes_[2] << 8 | bytes_[3]);
    }
}

uint8_t RetimerBoard::transmit(uint8_t device) {
    if (device == kPortExpanderAddress) {
        const uint8_t at = expanderOffset_;
        expanderOffset_ = (uint8_t)((expanderOffset_ + 1) & 3);
        if (at == kExpanderInput) {
            // Inputs float high; outputs read what they drive.
            const uint8_t outputs = (uint8_t)~expander_[kExpanderConfiguration];
            return (uint8_t)((expander_[kExpanderOutput] & outputs) | (uint8_t)~outputs);
        }
        return expander_[at];
    }
    const uint8_t byte = count_ < answer_.size() ? answer_[count_] : 0xFF;
    ++count_;
    return byte;
}

}  // namespace hostsim::parvox
