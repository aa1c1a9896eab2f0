/*
 * Turns pending, unmasked causes into MSI messages written to the host's memory. The caller holds
 * the cause register and passes its value to write and raised; both test it against the mask and
 * end in signal. That method reads the MSI capability afresh from configuration space, so a change
 * there counts from the next message on. Nothing is queued: a message that cannot be delivered is
 * dropped.
 */
#include "model/vosk/vosk_interrupts.h"

#include "host/host.h"
#include "model/function.h"

namespace hostsim::vosk {

namespace {

constexpr uint32_t kMsiAddressLow = kMsiCapability + 0x4;
constexpr uint32_t kMsiAddressHigh = kMsiCapability + 0x8;
constexpr uint32_t kMsiData = kMsiCapability + 0xC;
constexpr uint32_t kMsiDataMask = 0xFFFF;

}  // namespace

uint32_t Interrupts::messageControl(Function& function, uint32_t stored) {
    return function.fault("msi_enable_stuck") != 0 ? stored & ~kMsiEnable : stored;
}

bool Interrupts::read(uint32_t offset, uint32_t* value) const {
    if (offset != kRegIms) {
        return false;
    }
    *value = mask_;
    return true;
}

bool Interrupts::write(Function& function, uint32_t offset, uint32_t value, uint32_t icr) {
    if (offset == kRegIms) {
        const uint32_t before = mask_;
        mask_ |= value;
        // Only bits this write newly enables count: with mask 0x1 and ICR 0x5, writing 0x4 sends a
        // message, while writing 0x1 again sends none.
        if ((icr & mask_ & ~before) != 0) {
            signal(function, icr);
        }
        return true;
    }
    if (offset == kRegImc) {
        mask_ &= ~value;
        return true;
    }
    return false;
}

void Interrupts::raised(Function& function, uint32_t icr) {
    if ((icr & mask_) != 0) {
        signal(function, icr);
    }
}

void Interrupts::signal(Function& function, uint32_t /*icr*/) {
    if (function.fault("msi_none") != 0) {
        return;
    }
    const uint32_t control = function.readConfig32(kMsiCapability);
    if ((control & kMsiEnable) == 0 || (control & 0xFF) != 0x05) {
        return;  // MSI off (legacy or MSI-X delivery is not modelled here)
    }
    PhysicalMemory* memory = function.host().physicalMemory();
    const uint64_t address =
        (uint64_t)function.readConfig32(kMsiAddressHigh) << 32 | function.readConfig32(kMsiAddressLow);
    const uint32_t data = function.readConfig32(kMsiData) & kMsiDataMask;
    // A zero address counts as not set up, and the counter moves only when the memory write
    // succeeds.
    if (memory != nullptr && address != 0 && memory->write(address, &data, sizeof(data))) {
        messages_++;
    }
}

}  // namespace hostsim::vosk
