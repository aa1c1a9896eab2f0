// The cable test (time-domain reflectometry) of the simulated 10-gigabit copper PHYs of the
// later generations (identifiers 0x01540200, 0x01540220, 0x03A1B420, 0x01540240 and
// 0x01540250): it answers what the port's cable (wire/cable_record.h) gives.
// - 30.0xC470 written with bit 4 starts a measurement; bit 4 reads set until it has taken
//   kParvoxTdrMeasureMs of the host's clock (for ever with the function knob `tdr_stuck`).
// - 30.0xC800 the verdicts, a nibble a pair (pair i in bits 4i+3..4i): 8 no fault, 4 a short
//   (a crossed pair reads as one), 7 an open; a pair the cable does not carry reads as an open
//   at 0 m, a mismatch as no fault (the PHY has no verdict for it); a pair of the function knob
//   `tdr_untested` (a mask, bit i pair i) reads 1, a pair the PHY could not test.
// - 30.(0xC807 - 2i) pair i's worst reflection in metres: the fault's, or the cable's end for
//   a pair without a fault. (The PHY calls the pair of 0xC801 its pair A.)
// Until the first measurement ends the result registers read 0. On the boards whose PHY has a
// flash of its own these registers answer before the flash interface's.
#pragma once

#include <array>
#include <cstdint>

#include "model/parvox/parvox_cable.h"

namespace hostsim::parvox {

class CopperPhyCableTest : public PhyCableTest {
public:
    static bool servesPhy(uint32_t phyId);
    void observe(uint32_t device, uint32_t reg, uint16_t value, const CableView& view) override;
    uint16_t answer(uint32_t device, uint32_t reg, uint16_t stored, const CableView& view) override;
    bool owns(uint32_t device, uint32_t reg) const override;

private:
    void measure(const wire::CableRecord& cable, uint32_t untestedPairs);

    uint16_t verdicts_ = 0;
    std::array<uint16_t, wire::kCablePairs> metres_{};
};

}  // namespace hostsim::parvox
