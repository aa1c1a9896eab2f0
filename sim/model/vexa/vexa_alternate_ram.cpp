// Alternate RAM of the simulated firmware.
#include "model/vexa/vexa_alternate_ram.h"

#include "model/function.h"

namespace hostsim::vexa {

namespace {
constexpr uint32_t kMacValid = 0x80000000;
constexpr uint32_t kAlternateMacOffset = 0x400;
}  // namespace

AlternateRam::AlternateRam(Function& function, const std::array<uint8_t, 6>& mac, uint8_t pf)
    : words_(kAltRamWords, 0) {
    if (function.fault("altram_mac") == 0) {
        return;
    }
    uint64_t value = 0;
    for (uint8_t b : mac) {
        value = value << 8 | b;
    }
    value += kAlternateMacOffset;
    uint8_t bytes[6];
    for (int i = 5; i >= 0; --i, value >>= 8) {
        bytes[i] = (uint8_t)value;
    }
    // The address in memory order: four bytes in the first word, two in the second.
    const uint32_t index = (uint32_t)pf * kAltRamWordsPerPf;
    words_[index] = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    words_[index + 1] = kMacValid | (uint32_t)bytes[4] | (uint32_t)bytes[5] << 8;
}

uint16_t AlternateRam::execute(Descriptor& d) {
    switch (d.opcode()) {
    case 0x0900:  // write two words
    case 0x0902:  // read two words
        for (size_t at : {16u, 24u}) {
            const uint32_t address = d.u32(at);
            if (address >= words_.size()) {
                return kRcInvalid;
            }
        }
        // A second address of 0 names no second word (a single-word access).
        if (d.opcode() == 0x0900) {
            words_[d.u32(16)] = d.u32(20);
            if (d.u32(24) != 0) {
                words_[d.u32(24)] = d.u32(28);
            }
        } else {
            d.set32(20, words_[d.u32(16)]);
            d.set32(28, d.u32(24) != 0 ? words_[d.u32(24)] : 0);
        }
        return kRcOk;
    case 0x0904:  // query: bit 1 = the alternate structures hold something
        d.set8(16, (uint8_t)(d.u8(16) & ~0x2));
        for (uint32_t w : words_) {
            if (w != 0) {
                d.set8(16, (uint8_t)(d.u8(16) | 0x2));
                break;
            }
        }
        return kRcOk;
    case 0x0906: std::fill(words_.begin(), words_.end(), 0); return kRcOk;
    default: return kRcBadOpcode;
    }
}

}  // namespace hostsim::vexa
