// The firmware-restart registers of the plain device model.
#include "model/hicr_registers.h"

#include "model/device_model.h"
#include "model/function.h"

namespace hostsim {

std::optional<HicrLayout> hicrLayout(const FunctionDescription& description) {
    // The generations that have them are the family's business (its hooks).
    return familyHicrLayout(description);
}

void HicrRegisters::settle() {
    if (pending_ && !stuck_ && pendingPolls_ <= 0) {
        pending_ = false;
        firmwareValid_ = true;
        ++counter_;
    }
}

void HicrRegisters::restart(Function& function) {
    firmwareValid_ = false;
    pending_ = true;
    stuck_ = function.fault("hicr_firmware_stuck") != 0;
    pendingPolls_ = function.fault("hicr_restart_polls");
    settle();
}

bool HicrRegisters::read(Function& function, uint32_t offset, uint32_t* value) {
    if (offset == layout_.status) {
        if (pending_ && pendingPolls_ > 0) {
            --pendingPolls_;
        } else {
            settle();
        }
        const uint32_t stored = function.storedRegister(offset) & ~kHicrFirmwareValid;
        *value = stored | (firmwareValid_ ? kHicrFirmwareValid : 0);
        return true;
    }
    if (offset == layout_.control) {
        *value = control_;
        return true;
    }
    if (layout_.counter != 0 && offset == layout_.counter) {
        settle();
        *value = function.fault("hicr_counter_absent") != 0 ? 0xFFFFFFFFu : counter_;
        return true;
    }
    return false;
}

bool HicrRegisters::write(Function& function, uint32_t offset, uint32_t value) {
    if (offset == layout_.control) {
        const bool armed = (control_ & kHicrControlArm) != 0;
        control_ = value;
        if (armed && (value & kHicrControlRestart) != 0) {
            restart(function);
        }
        return true;
    }
    if (layout_.counter != 0 && offset == layout_.counter) {
        return true;  // read-only: the write is taken and dropped
    }
    if (offset == layout_.status) {
        function.storeRegister(offset, value & ~kHicrFirmwareValid);
        return true;
    }
    return false;
}

}  // namespace hostsim
