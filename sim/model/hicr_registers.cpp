// The firmware-restart registers of the plain device model.
#include "model/hicr_registers.h"

#include "model/function.h"

namespace hostsim {

std::optional<HicrLayout> hicrLayout(const FunctionDescription& description) {
    // Gigabit functions carry the adapter MAC type: gqn 0x40, gqs 0x42, gqai 0x43, gqaj 0x45.
    if (description.family == "gigabit" && (description.macType == 0x40 || description.macType == 0x42 ||
                                            description.macType == 0x43 || description.macType == 0x45)) {
        return HicrLayout{0x5B54, 0x8F00, 0};
    }
    // 10-gigabit functions carry the shared code's MAC type: tqb (2) and Tqd (4) have the
    // status and control registers, Tqe (6) also the counter.
    if (description.family == "10g" && (description.macType == 2 || description.macType == 4)) {
        return HicrLayout{0x10148, 0x15F00, 0};
    }
    if (description.family == "10g" && description.macType == 6) {
        return HicrLayout{0x10148, 0x15F00, 0x15F40};
    }
    return std::nullopt;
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
