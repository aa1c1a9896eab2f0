// The VSIs of the simulated 100-gigabit embedded switch, kept per function: the firmware's
// default VSI (there from every reset, reported by the switch configuration, 0x0200) and the
// VSIs the driver adds (0x0210), updates (0x0211), reads (0x0212) and frees (0x0213), each
// with its 128-byte properties block. Every answer carries the VSIs in use and still free.
//
// Answers: a VSI number of 768 or more, or a properties buffer that is not 128 bytes, 14; an
// add under a number in use, 13; no number left for an add from the pool, 16; an update, read
// or free of a VSI that is not there, 2; a free of the firmware's default VSI, 1.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim::vexa {

constexpr uint16_t kOpcodeGetSwitchConfig = 0x0200;
constexpr uint16_t kOpcodeAddVsi = 0x0210;
constexpr uint16_t kOpcodeUpdateVsi = 0x0211;
constexpr uint16_t kOpcodeGetVsiParams = 0x0212;
constexpr uint16_t kOpcodeFreeVsi = 0x0213;
// The VSI numbers the switch has.
constexpr uint16_t kMaxVsis = 768;
constexpr size_t kVsiPropertiesBytes = 128;
// The number of a function's default VSI: this base plus the PF number (a placeholder
// numbering; the device's own is the firmware's).
constexpr uint16_t kDefaultVsiBase = 8;

struct Vsi {
    uint16_t flags = 0;
    std::array<uint8_t, kVsiPropertiesBytes> properties{};
};

class SwitchVsis {
public:
    explicit SwitchVsis(uint8_t pf) : pf_(pf) { clear(); }
    static bool handles(uint16_t opcode) {
        return opcode == kOpcodeGetSwitchConfig || (opcode >= kOpcodeAddVsi && opcode <= kOpcodeFreeVsi);
    }
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

    uint16_t defaultVsi() const { return (uint16_t)(kDefaultVsiBase + pf_); }
    const Vsi* find(uint16_t number) const;
    bool exists(uint16_t number) const { return find(number) != nullptr; }
    size_t count() const { return vsis_.size(); }
    // A reset of the function leaves only the default VSI, with cleared properties.
    void clear();

private:
    uint16_t switchConfig(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) const;
    uint16_t add(Descriptor& d, const std::vector<uint8_t>& buffer);
    void answerCounts(Descriptor& d) const;

    uint8_t pf_;
    std::map<uint16_t, Vsi> vsis_;
};

}  // namespace hostsim::vexa
