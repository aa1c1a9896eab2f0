// The cable test (time-domain reflectometry) of the copper PHY on the 40-gigabit boards for
// twisted-pair cables (device ids 0x1586 and 0x1589): the PHY has the same test block in its
// vendor device as the 10-gigabit copper PHYs (model/parvox/parvox_copper_tdr.h), answering
// what the function's cable record (wire/cable_record.h) gives:
// - 30.0xC470 written with bit 4 starts a measurement; bit 4 reads set until it has taken
//   the PHY's measurement time of the host's clock (for ever with the function knob
//   `tdr_stuck`).
// - 30.0xC800 the verdicts, a nibble a pair (pair i in bits 4i+3..4i): 8 no fault, 4 a short
//   (a crossed pair reads as one), 7 an open, 1 a pair of the knob `tdr_untested` (a mask, bit
//   i pair i) that the PHY could not test.
// - 30.(0xC807 - 2i) pair i's worst reflection in metres.
// These registers answer on every PHY port of the board, before the PHY's flash interface.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "model/parvox/parvox_copper_tdr.h"

namespace hostsim {
class Function;
}

namespace hostsim::selk {

class CopperCableTest {
public:
    // True for the device ids whose PHY has the test.
    static bool servesDevice(uint16_t deviceId);
    CopperCableTest(Function& function, std::function<uint64_t()> nowNs);
    // True when the register is the test's (a read then gives `value`).
    bool read(uint8_t device, uint16_t reg, uint16_t& value);
    bool write(uint8_t device, uint16_t reg, uint16_t value);

private:
    parvox::CableView view();

    Function& function_;
    std::function<uint64_t()> nowNs_;
    parvox::CopperPhyCableTest test_;
    std::map<uint32_t, uint16_t> stored_;  // what was last written to the test's registers
};

}  // namespace hostsim::selk
