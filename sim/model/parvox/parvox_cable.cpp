// The cable test of the simulated 10-gigabit copper PHY.
#include "model/parvox/parvox_cable.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kTnxPhyId = 0x00A19410;
constexpr uint32_t kVendor = 30;
constexpr uint32_t kRegControl = 0;
constexpr uint32_t kRegVerdicts = 17;
constexpr uint32_t kRegFirstLength = 18;
constexpr uint16_t kStart = 0x1000;
constexpr uint16_t kFault = 0x2;
constexpr uint16_t kShort = 0x1;
constexpr uint32_t kDecimetresPerMetre = 10;
constexpr uint64_t kNsPerMs = 1000000;

}  // namespace

bool PhyCableTest::servesPhy(uint32_t phyId) { return phyId == kTnxPhyId; }

void PhyCableTest::observe(uint32_t device, uint32_t reg, uint16_t value, const CableView& view) {
    if (device != kVendor || reg != kRegControl || (value & kStart) == 0) {
        return;
    }
    running_ = true;
    stuck_ = view.stuck;
    doneNs_ = view.nowNs + kParvoxTdrMeasureMs * kNsPerMs;
    measure(view.cable);
}

uint16_t PhyCableTest::answer(uint32_t device, uint32_t reg, uint16_t stored, const CableView& view) {
    if (device != kVendor) {
        return stored;
    }
    const bool busy = running_ && (stuck_ || view.nowNs < doneNs_);
    if (reg == kRegControl) {
        return busy ? (uint16_t)(stored | kStart) : (uint16_t)(stored & ~kStart);
    }
    const bool done = running_ && !busy;
    if (reg == kRegVerdicts) {
        return done ? verdicts_ : 0;
    }
    if (reg >= kRegFirstLength && reg < kRegFirstLength + wire::kCablePairs) {
        return done ? decimetres_[reg - kRegFirstLength] : 0;
    }
    return stored;
}

void PhyCableTest::measure(const wire::CableRecord& cable) {
    verdicts_ = 0;
    for (uint32_t i = 0; i < wire::kCablePairs; i++) {
        const wire::CablePair& p = cable.pair[i];
        uint16_t nibble = 0;
        uint32_t metres = cable.lengthMetres;
        if (i >= cable.pairs) {
            nibble = kFault;
            metres = 0;
        } else if (p.fault == wire::PairFault::Open) {
            nibble = kFault;
            metres = p.atMetres;
        } else if (p.fault == wire::PairFault::Short || p.fault == wire::PairFault::Crossed) {
            nibble = kFault | kShort;
            metres = p.atMetres;
        }
        verdicts_ |= (uint16_t)(nibble << (4 * i));
        decimetres_[i] = (uint16_t)(metres * kDecimetresPerMetre);
    }
}

}  // namespace hostsim::parvox
