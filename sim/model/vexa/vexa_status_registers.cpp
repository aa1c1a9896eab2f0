/*
 * Serves reads and writes of a handful of status registers and returns false for other offsets, so
 * a caller can tell they were not handled. One register keeps written state; the rest are fixed or
 * come from the function's description. Reads pass through the fault knobs, where an unreadable
 * register takes precedence over stuck bits.
 */
#include "model/vexa/vexa_status_registers.h"

#include "model/function.h"

namespace hostsim::vexa {

uint32_t StatusRegisters::withStuckBits(uint32_t offset, uint32_t value) {
    if (function_.fault("reg_stuck_offset") != (int64_t)offset) {
        return value;
    }
    // Zeros are applied last, so a bit named in both masks reads 0.
    return (value | (uint32_t)function_.fault("reg_stuck_ones")) & ~(uint32_t)function_.fault("reg_stuck_zeros");
}

namespace {

constexpr uint32_t kNoAnswer = 0xDEADBEEF;

}  // namespace

bool StatusRegisters::read(uint32_t offset, uint32_t* value) {
    uint32_t raw = 0;
    switch (offset) {
    case kRegPortGeneralStatus:
    case kRegPciStatus1:
    case kRegMacRxEnable: raw = 1; break;
    case kRegPciVendorId: raw = function_.description().vendorId; break;
    case kRegPfGeneralState: raw = state_; break;
    default: return false;
    }
    *value = function_.fault("reg_unreadable_offset") == (int64_t)offset ? kNoAnswer : withStuckBits(offset, raw);
    return true;
}

bool StatusRegisters::write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegPortGeneralStatus:
    case kRegPciStatus1:
    case kRegMacRxEnable:
    case kRegPciVendorId: return true;  // read-only
    case kRegPfGeneralState: state_ = value; return true;
    default: return false;
    }
}

}  // namespace hostsim::vexa
