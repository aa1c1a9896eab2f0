// The receive VLAN handling of the simulated 100-gigabit adapter, by the port's VLAN filter
// (register 0x286000 bit 23) and the receiving VSI's properties (vexa_switch_vsis.h):
// - the filter: with the port's bit set and the VSI's security flags (byte 6) without bit 4
//   (any VLAN), the VSI admits only VLAN-tagged frames, those whose first tag names a VLAN id
//   from 1 to 4095; an untagged or priority-tagged (id 0) frame is dropped;
// - the tag: with bits 3-4 of the VSI's VLAN mode flags (byte 12) clear the first tag is taken
//   out of the frame and reported in the write-back (quadword 0 bits 16-31 the tag, quadword 1
//   bit 2 present); with them set the tag stays in the frame.
// Knobs (flags): `vlan_filter_blind` the filter drops nothing; `vlan_strip_blind` every tag
// stays in the frame.
#pragma once

#include <cstdint>
#include <vector>

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

struct Vsi;

constexpr uint32_t kRegVlanFilterControl = 0x286000;
constexpr uint32_t kVlanFilterOn = 1u << 23;

struct RxVlanResult {
    bool drop = false;
    bool stripped = false;
    uint16_t tag = 0;  // the tag taken out, when stripped
};

// Applies the VSI's VLAN settings to a received frame (its data bytes, without the FCS); a
// stripped tag leaves `data`. A VSI the switch does not have filters and strips nothing.
RxVlanResult rxVlan(Function& function, const Vsi* vsi, bool portFilter, std::vector<uint8_t>& data);

}  // namespace hostsim::vexa
