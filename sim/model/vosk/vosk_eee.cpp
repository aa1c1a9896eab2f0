// The simulated gigabit MAC's EEE registers and low-power-idle state (vosk_eee.h).
#include "model/vosk/vosk_eee.h"

namespace hostsim::vosk {

bool EeeBlock::owns(uint32_t offset) {
    return offset == kRegEeer || offset == kRegEeeSetup || offset == kRegEeeSetupGqag;
}

// Derived afresh at each call, with no stored idle state to update: traffic() or a lost link ends
// LPI at the next read.
bool EeeBlock::lowPowerIdle(const Inputs& in) const {
    const bool lpiOn = (eeer_ & (kEeerTxLpi | kEeerRxLpi)) == (kEeerTxLpi | kEeerRxLpi);
    const bool inForce = (eeer_ & kEeerForceAutoneg) != 0 || (in.speedsWord & kEeeSpeedsAdvertised) != 0;
    if (!lpiOn || !inForce || !in.linkUp || !in.transmitOn || in.lpiNever) {
        return false;
    }
    // A set-up field of 60 gives 300,000 ns, so traffic at 1,000,000 means LPI from 1,300,000 on;
    // 0 means no wait at all.
    const uint64_t idleNs = (uint64_t)(setup_ & kEeeIdleTimeMask) * kEeeIdleUnitNs;
    return in.nowNs >= lastTrafficNs_ + idleNs;
}

uint32_t EeeBlock::read(uint32_t offset, const Inputs& in) const {
    switch (offset) {
    case kRegEeer: return (eeer_ & ~kEeerStatusBits) | (lowPowerIdle(in) ? kEeerStatusBits : 0);
    case kRegEeeSetup: return setup_;
    // Any other offset lands here, so callers check owns() first.
    default: return setupGqag_;
    }
}

void EeeBlock::write(uint32_t offset, uint32_t value) {
    switch (offset) {
    // Dropping the status bits keeps them purely computed by read().
    case kRegEeer: eeer_ = value & ~kEeerStatusBits; break;
    case kRegEeeSetup: setup_ = value; break;
    default: setupGqag_ = value; break;
    }
}

}  // namespace hostsim::vosk
