#include "parvox_interrupts.h"

#include "host/host.h"
#include "model/function.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kMsiCapabilityOffset = 0x50;
constexpr uint32_t kMsiCapabilityId = 0x05;
constexpr uint32_t kMsiEnabled = 1u << 16;  // Message Control bit 0
constexpr uint32_t kMsiMessageData = 0xFFFF;

}  // namespace

void Interrupts::reset() {
    causes_ = 0;
    mask_ = 0;
}

bool Interrupts::read(uint32_t offset, uint32_t* value) {
    if (offset == kRegEicr) {
        *value = causes_;
        causes_ = 0;
    } else if (offset == kRegEims) {
        *value = mask_;
    } else {
        return false;
    }
    return true;
}

bool Interrupts::write(Function& function, uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegEicr: causes_ &= ~value; break;
    case kRegEics: {
        const int64_t dead = function.fault("interrupt_cause_dead");
        if (dead > 0 && dead <= 32) {
            value &= ~(1u << (dead - 1));
        }
        causes_ |= value;
        if ((causes_ & mask_) != 0) {
            signal(function);
        }
        break;
    }
    case kRegEims: {
        const uint32_t enabled = value & ~mask_;
        mask_ |= value;
        if ((causes_ & enabled) != 0) {
            signal(function);
        }
        break;
    }
    case kRegEimc: mask_ &= ~value; break;
    default: return false;
    }
    return true;
}

void Interrupts::signal(Function& function) {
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
