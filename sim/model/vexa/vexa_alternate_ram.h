// The simulated firmware's alternate structures: 2048 words of alternate RAM read and written
// two at a time (0x0900 write, 0x0902 read, 0x0904 query, 0x0906 clear). The words of PF n
// start at n x 64; the first two hold the PF's alternate MAC address (bit 31 of the second
// word = valid). Knob (function):
//   altram_mac  flag: the firmware starts with the function's MAC address + 0x400 as a valid
//               alternate address of its PF
// Addresses at or beyond the size answer 14 (invalid); a second address of 0 names no second
// word.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint32_t kAltRamWords = 2048;
constexpr uint32_t kAltRamWordsPerPf = 64;

class AlternateRam {
public:
    AlternateRam(Function& function, const std::array<uint8_t, 6>& mac, uint8_t pf);
    static bool handles(uint16_t opcode) { return opcode >= 0x0900 && opcode <= 0x0906; }
    uint16_t execute(Descriptor& d);
    uint32_t word(uint32_t index) const { return index < words_.size() ? words_[index] : 0; }

private:
    std::vector<uint32_t> words_;
};

}  // namespace hostsim::vexa
