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

}  // namespace

bool CopperPhyCableTest::servesPhy(uint32_t phyId) {
    return std::find(std::begin(kCopperPhyIds), std::end(kCopperPhyIds), phyId) != std::end(kCopperPhyIds);
}

void CopperPhyCableTest::observe(uint32_t device, uint32_t reg, uint16_t value, const CableView& view) {
    // The result is computed from the cable as it is at the start; answer() only holds it back
    // until done(), so a cable changed during the test shows up in the next measurement.
    if (device == kVendor && reg == kRegControl && (value & kStart) != 0) {
        begin(view);
        measure(view.cable, view.untestedPairs);
    }
}

bool CopperPhyCableTest::owns(uint32_t device, uint32_t reg) const {
    return device == kVendor && (reg == kRegControl || (reg >= kRegVerdicts && reg <= kRegLastLength));
}

uint16_t CopperPhyCableTest::answer(uint32_t device, uint32_t reg, uint16_t stored, const CableView& view) {
    if (!owns(device, reg)) {
        return stored;
    }
    if (reg == kRegControl) {
        // Bit 4 follows the running test whatever was stored; the register's other bits read back
        // as written.
        return busy(view) ? (uint16_t)(stored | kStart) : (uint16_t)(stored & ~kStart);
    }
    if (!done(view)) {
        return 0;
    }
    if (reg == kRegVerdicts) {
        return verdicts_;
    }
    // owns() has bounded the register, so the subtraction cannot wrap: 0xC805 gives pair 1.
    // Registers at an odd distance, such as 0xC806, read 0.
    const uint32_t pair = (kRegLastLength - reg) / 2;
    return (kRegLastLength - reg) % 2 == 0 ? metres_[pair] : 0;
}

void CopperPhyCableTest::measure(const wire::CableRecord& cable, uint32_t untestedPairs) {
    verdicts_ = 0;
    for (uint32_t i = 0; i < wire::kCablePairs; i++) {
        const PairEcho e = echoOf(cable, i);
        uint16_t nibble = e.echo == Echo::None ? kNoFault : e.echo == Echo::Open ? kOpen : kShort;
        // An untested pair loses only its verdict; its length is still stored below. With four
        // pairs and an open on pair 1 alone, the verdicts read 0x8878.
        if ((untestedPairs >> i & 1) != 0) {
            nibble = kUntested;
        }
        verdicts_ |= (uint16_t)(nibble << (4 * i));
        metres_[i] = (uint16_t)e.metres;
    }
}

}  // namespace hostsim::parvox
