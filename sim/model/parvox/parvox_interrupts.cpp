/*
 * Models the interrupt cause registers and turns causes into MSI or MSI-X messages. Register
 * writes that raise or enable causes go through deliver, which picks the message kind from the
 * function's configuration space at that moment; MSI-X messages then pass through fire. A masked
 * vector leaves a pending bit there, which the table write that unmasks it turns back into a
 * message. Both paths share the cause and mask bits, but only the MSI-X path clears causes
 * automatically.
 */
#include "parvox_interrupts.h"

#include <algorithm>

#include "host/host.h"
#include "model/function.h"
#include "model/msix_message.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kMsiCapabilityOffset = 0x50;
constexpr uint32_t kMsiCapabilityId = 0x05;
constexpr uint32_t kMsiEnabled = 1u << 16;  // Message Control bit 0
constexpr uint32_t kMsiMessageData = 0xFFFF;
constexpr uint32_t kMsixEnabled = 1u << 31;        // Message Control bit 15
constexpr uint32_t kMsixFunctionMasked = 1u << 30;  // Message Control bit 14
constexpr uint32_t kGpieMultipleVectors = 1u << 4;
constexpr uint32_t kWordsPerVector = 4;
constexpr uint32_t kVectorControlWord = 3;
constexpr uint32_t kVectorMasked = 1u << 0;
constexpr uint32_t kPendingBitsAt = 0x2000;
constexpr uint32_t kCauseVectors = 32;

}  // namespace

Interrupts::Interrupts(uint8_t msixCapability, uint32_t vectors)
    : msixCapability_(msixCapability), table_(vectors * kWordsPerVector), pending_((vectors + 31) / 32) {}

// The two message counters run on over a reset.
void Interrupts::reset() {
    causes_ = 0;
    mask_ = 0;
    autoClear_ = 0;
    gpie_ = 0;
    std::fill(pending_.begin(), pending_.end(), 0);
}

bool Interrupts::read(uint32_t offset, uint32_t* value) {
    switch (offset) {
    case kRegEicr:
        *value = causes_;
        causes_ = 0;
        return true;
    case kRegEims: *value = mask_; return true;
    case kRegEiac: *value = autoClear_; return true;
    case kRegGpie: *value = gpie_; return true;
    case kRegPbacl: *value = pending_.empty() ? 0 : pending_[0]; return true;
    default: return false;
    }
}

bool Interrupts::write(Function& function, uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegEicr: causes_ &= ~value; break;
    case kRegEics: {
        // The knob is one-based so that 0 means off: 1 drops bit 0 and 32 drops bit 31, the last
        // shift that fits the word.
        const int64_t dead = function.fault("interrupt_cause_dead");
        if (dead > 0 && dead <= 32) {
            value &= ~(1u << (dead - 1));
        }
        causes_ |= value;
        // Only the bits of this write are delivered, so causes still waiting from earlier are not
        // sent again.
        deliver(function, value);
        break;
    }
    case kRegEims: {
        // Bits already enabled are left out, or their messages would repeat: with mask 0x1 and
        // causes 0x3, writing 0x3 sends for cause 1 alone.
        const uint32_t enabled = value & ~mask_;
        mask_ |= value;
        deliver(function, causes_ & enabled);  // causes that waited for their enable go out now
        break;
    }
    case kRegEimc: mask_ &= ~value; break;
    case kRegEiac: autoClear_ = value; break;
    case kRegGpie: gpie_ = value; break;
    case kRegPbacl: break;  // read-only
    default: return false;
    }
    return true;
}

uint32_t Interrupts::readWindow(uint32_t at) const {
    if (at / 4 < table_.size()) {
        return table_[at / 4];
    }
    if (at >= kPendingBitsAt && (at - kPendingBitsAt) / 4 < pending_.size()) {
        return pending_[(at - kPendingBitsAt) / 4];
    }
    return 0;
}

void Interrupts::writeWindow(Function& function, uint32_t at, uint32_t value) {
    const uint32_t word = at / 4;
    if (word >= table_.size()) {
        return;  // the pending bits and the rest are read-only
    }
    table_[word] = value;
    const uint32_t vector = word / kWordsPerVector;
    const uint32_t bit = 1u << (vector % 32);
    // Only a write to the control dword that leaves its mask bit clear releases a waiting message.
    // The causes are looked up afresh because the pending bit does not record them; if EICR was
    // read meanwhile, the message still goes but has no causes to clear.
    if (word % kWordsPerVector == kVectorControlWord && (value & kVectorMasked) == 0 &&
        (pending_[vector / 32] & bit) != 0) {
        pending_[vector / 32] &= ~bit;
        fire(function, vector, causesOf(vector));
    }
}

bool Interrupts::msixEnabled(Function& function) const {
    const uint32_t control = function.readConfig32(msixCapability_);
    // The low byte is the capability id, 0x11 for MSI-X. Message Control fills the upper half of
    // the dword, so its bit 15 is tested as bit 31.
    return (control & 0xFF) == 0x11 && (control & kMsixEnabled) != 0 && (control & kMsixFunctionMasked) == 0;
}

void Interrupts::deliver(Function& function, uint32_t raised) {
    const uint32_t due = raised & mask_;
    if (due == 0) {
        return;
    }
    if (!msixEnabled(function)) {
        sendMsi(function);
        return;
    }
    if ((gpie_ & kGpieMultipleVectors) == 0) {
        fire(function, 0, due);
        return;
    }
    for (uint32_t vector = 0; vector < kCauseVectors; ++vector) {
        if ((due & (1u << vector)) != 0) {
            fire(function, vector, 1u << vector);
        }
    }
}

uint32_t Interrupts::causesOf(uint32_t vector) const {
    if ((gpie_ & kGpieMultipleVectors) == 0) {
        return vector == 0 ? causes_ : 0;
    }
    return vector < kCauseVectors ? causes_ & (1u << vector) : 0;
}

void Interrupts::fire(Function& function, uint32_t vector, uint32_t causes) {
    // A vector beyond the table is dropped without a pending bit: with 16 vectors, cause 20 under
    // GPIE bit 4 stays in EICR and sends nothing.
    if (vector * kWordsPerVector >= table_.size() || function.fault("msix_none") != 0) {
        return;
    }
    const uint32_t* entry = &table_[vector * kWordsPerVector];
    if ((entry[kVectorControlWord] & kVectorMasked) != 0) {
        pending_[vector / 32] |= 1u << (vector % 32);
        return;
    }
    bool landed = false;
    // Auto-clear follows the returned result while the counter follows landed, so a true result
    // without landing clears the causes but is not counted.
    if (sendMsixMessage(function, entry, vector, &landed)) {
        msixMessages_ += landed ? 1 : 0;
        causes_ &= ~(causes & autoClear_);
    }
}

void Interrupts::sendMsi(Function& function) {
    if (function.fault("msi_none") != 0) {
        return;
    }
    const uint32_t control = function.readConfig32(kMsiCapabilityOffset);
    if ((control & 0xFF) != kMsiCapabilityId || (control & kMsiEnabled) == 0) {
        return;  // MSI off: the cause shows in EICR alone
    }
    PhysicalMemory* memory = function.host().physicalMemory();
    const uint64_t address = (uint64_t)function.readConfig32(kMsiCapabilityOffset + 8) << 32 |
                             function.readConfig32(kMsiCapabilityOffset + 4);
    const uint16_t data = (uint16_t)(function.readConfig32(kMsiCapabilityOffset + 0xC) & kMsiMessageData);
    if (memory != nullptr && address != 0 && memory->write(address, &data, sizeof(data))) {
        messages_++;
    }
}

}  // namespace hostsim::parvox
