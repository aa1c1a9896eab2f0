// The transmit backpressure of the simulated 40-gigabit MAC (see selk_tx_backpressure.h).
#include "model/selk/selk_tx_backpressure.h"

#include "model/function.h"

namespace hostsim::selk {

// Answers three registers from the state that burst() leaves. A write of the indication register
// arms bits and clears the latch, a large enough burst latches the armed bits, and reading them
// back does not clear them. Arming therefore has to come before the burst.
bool TxBackpressure::read(uint32_t offset, uint32_t* value) {
    switch (offset) {
    case kRegBackpressureConfig: *value = config_; return true;
    case kRegBackpressureState: *value = stuck_ ? kBackpressureBits : 0; return true;
    case kRegBackpressureIndication: *value = latched_; return true;
    default: return false;
    }
}

bool TxBackpressure::write(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kRegBackpressureConfig: config_ = value; return true;
    case kRegBackpressureState: return true;  // read only
    case kRegBackpressureIndication:
        armed_ = value & kBackpressureBits;
        latched_ = 0;
        return true;
    default: return false;
    }
}

void TxBackpressure::burst(uint64_t bytes) {
    // A burst of exactly 65536 bytes still fits. Bursts up to that size change nothing, not even
    // stuck_.
    if (bytes <= kTxFifoBytes) {
        return;
    }
    if (function_.fault("tx_backpressure_none") == 0) {
        latched_ |= armed_;
    }
    stuck_ = function_.fault("tx_backpressure_stuck") != 0;
}

void TxBackpressure::reset() {
    config_ = 0;
    armed_ = 0;
    latched_ = 0;
    stuck_ = false;
}

}  // namespace hostsim::selk
