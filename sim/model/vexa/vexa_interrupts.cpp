#include "model/vexa/vexa_interrupts.h"

#include "host/host.h"
#include "model/function.h"

namespace hostsim::vexa {

namespace {

constexpr uint32_t kMsiCapability = 0x50;
constexpr uint32_t kMsiEnable = 1u << 16;
constexpr uint32_t kMsiDataMask = 0xFFFF;
constexpr uint32_t kMsixCapability = 0x70;
constexpr uint32_t kMsixEnable = 1u << 31;

}  // namespace

bool Interrupts::read(uint32_t offset, uint32_t* value) {
    if (offset == kRegIntCause0) {
        *value = cause_;
        cause_ = 0;  // cleared on read
        return true;
    }
    if (offset == kRegIntControl0) {
        *value = control_;
        return true;
    }
    return false;
}

bool Interrupts::write(uint32_t offset, uint32_t value) {
    if (offset == kRegIntCause0) {
        return true;  // the device's own
    }
    if (offset != kRegIntControl0) {
        return false;
    }
    control_ = value;
    if ((value & (kIntEnable | kIntSoftwareTrigger)) == (kIntEnable | kIntSoftwareTrigger)) {
        fire();
        if (function_.fault("int_control_stuck") == 0) {
            control_ = 0;  // the hardware clears the control after firing
        }
    }
    return true;
}

void Interrupts::reset() {
    cause_ = 0;
    control_ = 0;
}

nlohmann::json Interrupts::report() const { return {{"msi_messages", msiSent_}}; }

void Interrupts::fire() {
    cause_ |= kCauseInterrupt | kCauseSoftware | (uint32_t)function_.fault("int_stray_cause");
    if ((function_.readConfig32(kMsixCapability) & kMsixEnable) != 0 ||
        (function_.readConfig32(kMsiCapability) & kMsiEnable) == 0 || function_.fault("msi_none") != 0) {
        return;
    }
    PhysicalMemory* memory = function_.host().physicalMemory();
    const uint64_t address =
        (uint64_t)function_.readConfig32(kMsiCapability + 8) << 32 | function_.readConfig32(kMsiCapability + 4);
    const uint32_t data = function_.readConfig32(kMsiCapability + 12) & kMsiDataMask;
    if (memory != nullptr && address != 0 && memory->write(address, &data, sizeof(data))) {
        msiSent_++;
    }
}

}  // namespace hostsim::vexa
