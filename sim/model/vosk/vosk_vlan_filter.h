// The knobs that break the simulated gigabit MAC's VLAN offloads (function knobs, flags):
// `no_vlan_filter` lets a tagged frame through whatever the filter table holds for its id, as
// if RCTL's filter enable were clear; `no_vlan_strip` leaves a received tag in the frame (and
// out of the descriptor) whatever CTRL's VLAN mode asks.
#pragma once

namespace hostsim::vosk {

constexpr const char* kKnobNoVlanFilter = "no_vlan_filter";
constexpr const char* kKnobNoVlanStrip = "no_vlan_strip";

}  // namespace hostsim::vosk
