// The cable test of the simulated 10-gigabit copper PHYs of the later generations.
#include "model/parvox/parvox_copper_tdr.h"

#include <algorithm>

namespace hostsim::parvox {

namespace {

constexpr uint32_t kCopperPhyIds[] = {0x01540200, 0x01540220, 0x03A1B420, 0x01540240, 0x01540250};
constexpr uint32_t kVendor = 30;
constexpr uint32_t kRegControl = 0xC470;
constexpr uint32_t kRegVerdicts = 0xC800;
constexpr uint32_t kRegLastLength = 0xC807;  // pair 0; pair i at 0xC807 - 2i
constexpr uint16_t kStart = 0x10;
constexpr uint16_t kNoFault = 0x8;
constexpr uint16_t kShort = 0x4;
constexpr uint16_t kOpen = 0x7;
constexpr uint16_t kUntested = 0x1;
constexpr uint64_t kNsPerMs = 1000000;

}  // namespace

bool CopperPhyCableTest::servesPhy(uint32_t phyId) {
    return std::find(std::begin(kCopperPhyIds), std::end(kCopperPhyIds), phyId) != std::end(kCopperPhyIds);
}

void CopperPhyCableTest::observe(uint32_t device, uint32_t reg, uint16_t value, const CableView& view) {
    if (device != kVendor || reg != kRegControl || (value & kStart) == 0) {
        return;
    }
    running_ = true;
    stuck_ = view.stuck;
    doneNs_ = view.nowNs + kParvoxTdrMeasureMs * kNsPerMs;
    measure(view.cable, view.untestedPairs);
}

bool CopperPhyCableTest::owns(uint32_t device, uint32_t reg) const {
    return device == kVendor && (reg == kRegControl || (reg >= kRegVerdicts && reg <= kRegLastLength));
}

uint16_t CopperPhyCableTest::answer(uint32_t device, uint32_t reg, uint16_t stored, const CableView& view) {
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
    for (uint32_t i = 0; i < wire::kCablePairs; i++) {
        if (reg == kRegLastLength - 2 * i) {
            return done ? metres_[i] : 0;
        }
    }
    return stored;
}

void CopperPhyCableTest::measure(const wire::CableRecord& cable, uint32_t untestedPairs) {
    verdicts_ = 0;
    for (uint32_t i = 0; i < wire::kCablePairs; i++) {
        const wire::CablePair& p = cable.pair[i];
        uint16_t nibble = kNoFault;
        uint32_t metres = cable.lengthMetres;
        if ((untestedPairs >> i & 1) != 0) {
            nibble = kUntested;
        } else if (i >= cable.pairs) {
            nibble = kOpen;
            metres = 0;
        } else if (p.fault == wire::PairFault::Open) {
            nibble = kOpen;
            metres = p.atMetres;
        } else if (p.fault == wire::PairFault::Short || p.fault == wire::PairFault::Crossed) {
            nibble = kShort;
            metres = p.atMetres;
        }
        verdicts_ |= (uint16_t)(nibble << (4 * i));
        metres_[i] = (uint16_t)metres;
    }
}

}  // namespace hostsim::parvox
